#pragma once
// Small scene components of the menus and the levels:
// - MenuShortcuts: shows the coins, the last score and the best score in three labels (found by
//   their object names when not assigned) and offers button actions that load fixed scenes, some
//   after writing the 0/1 menu flag (GameNames::kMenuFlagKey, flushed before the load).
// - HazardContact: the contact rule of world objects: a touching collider whose object carries the
//   player tag, or whose parent actor's statistics count is at least 1, ends the run through the
//   director's level-end step.
// - LevelEndTrigger: a trigger volume at the end of a level whose enter message applies the rule.
// - AimGuide: stretches a guide object to the first hit straight ahead and shows a near object only
//   while the player is within its depth distance.
#include <cstdint>

#include "GameScripts/Game/Core/GameNames.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedHandles.h"

namespace VeltoEngine
{
    class Collider;
    namespace UI
    {
        class Text;
    }
}

namespace GameFlow
{
    // The labels' object names.
    inline constexpr const char* kCoinsLabelName = "CoinsLabel";
    inline constexpr const char* kLastScoreLabelName = "LastScoreLabel";
    inline constexpr const char* kBestScoreLabelName = "BestScoreLabel";
    // The shortcuts' scenes: 1 to 4, then the main and the other scene.
    inline constexpr const char* kShortcutScenes[] = {GameNames::kTimedRunScene, GameNames::kTargetRunScene, GameNames::kWeaponRunScene,
                                                      GameNames::kTransferTestScene};
    inline constexpr const char* kShortcutMainScene = GameNames::kMenuScene;
    inline constexpr const char* kShortcutOtherScene = GameNames::kTutorialScene;
    // The log line of a collider of the runner entering the level's end, followed by its name.
    inline constexpr const char* kLevelEndReachedText = "LevelEnd: reached by ";
    // AimGuide's ray length.
    inline constexpr float kAimRayLength = 500.0f;
}

class MenuShortcuts : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::UI::Text* coinsLabel;
    VeltoEngine::UI::Text* lastScoreLabel;
    VeltoEngine::UI::Text* bestScoreLabel;

    void Start();
    void FindLabels();
    void ShowNumbers();
    void LoadScene1();
    void LoadScene2();
    void LoadScene3();
    void LoadScene4();
    void ClearFlagAndLoadMain();
    void SetFlagAndLoadMain();
    void ClearFlagAndLoadOther();
    void SetFlagAndLoadOther();
    void LoadOther();
};

// HazardContact(collider): true when the contact ended the run (the collider as a component).
bool HazardContact(VeltoEngine::Component* collider);

class LevelEndTrigger : public VeltoEngine::MonoBehaviour
{
public:
    void OnTriggerEnter(VeltoEngine::Collider* other);
};

class AimGuide : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::LayerMask rayMask;
    VeltoEngine::Transform* guide;
    VeltoEngine::Component* nearObject;
    VeltoEngine::Transform* player;
    float showDistance;  // [100]
    VeltoEngine::GameObject* optionObject;

    void Start();
    void Update();
};
void AimGuide_ctor(AimGuide* self);

void DeclareMenuShortcutClasses(managed::Image* image);
