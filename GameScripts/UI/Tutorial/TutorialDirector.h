#pragma once
// The tutorial: a numbered step machine that leads a new player through one guided run and then
// through the first steps of the shop. Each step shows its panel and step markers, waits for one
// thing the player does (reported by the input hub, the player, a weapon, an enemy, a pick-up or a
// button), then hides everything and moves on. The HUD's controls appear one by one. The run part
// ends with a two-second fade, a load of the menu scene (the director lives under a root kept
// across loads) and the lobby steps; the tutorial ends with the tutorial-done flag the launcher
// reads. A skip button and the two-page intro end it early the same way.
//
// Steps in the order they run: 1, 2, 18, 19, 3, 4, 5, 6, 8, 10, 20, 11, 13, 14, 15, 21, 17 (7, 9, 12
// and 16 are never entered). While `finished` or `halted` is set the step machine does nothing.
#include <cstdint>

#include "GameScripts/Game/Core/SingletonBehaviour.h"
#include "Platform/ManagedRuntime/ManagedHandles.h"

struct GameServices;

namespace VeltoEngine::UI
{
    class Graphic;
    class Text;
}

namespace GameTutorial
{
    // The HUD objects the tutorial switches, as GameServices::getGameHudObject indexes them.
    inline constexpr int32_t kHudA = 0, kHudB = 1, kHudC = 2, kHudD = 3, kHudE = 4, kHudF = 5, kHudG = 6, kHudH = 7;
    // The run's step panels name the controls of the scheme that runs (the input hub's scheme kind:
    // stick, tilt, keyboard, mouse) and no other: the keyboard scheme reads no mouse and shows no
    // stick or button, the mouse scheme steers and fires by the mouse alone, a touch screen has no
    // keys. The panels, in this order: steer, climb, side jump, jump, fire, second gun, item; a
    // panel not named keeps its words, which name no control.
    inline constexpr int32_t kSchemeKinds = 4;
    inline constexpr int32_t kSchemePanels = 7;
    inline constexpr const char* kSchemePanelWords[kSchemeKinds][kSchemePanels] = {
        {"Steer: drag the stick left or right", "Climb and dive: drag the stick up or down", "Jump to the side: swipe left or right", "Jump: swipe up",
         "Fire: hold the Fire button", "Second gun: Gun or Special", "Use your item: tap its slot"},
        {"Steer: tilt the device left or right", "Climb and dive: tilt the device forward or back", "Jump to the side: swipe left or right",
         "Jump: swipe up", "Fire: hold the Fire button", "Second gun: Gun or Special", "Use your item: tap its slot"},
        {"Steer: hold Left or Right", "Climb and dive: hold Up or Down", "Jump to the side: Z or C", "Jump: X", "Fire: Left Ctrl",
         "Second gun: Left Shift or Left Alt", "Use your item: 1"},
        {"Steer: move the mouse left or right", "Climb and dive: move the mouse up or down", "Jump to the side: Z or C", "Jump: X",
         "Fire: the left mouse button", "Second gun: the right or middle mouse button", "Use your item: 1"},
    };
    // Seconds of game time between two pick-ups the tutorial spawns.
    inline constexpr float kSpawnInterval = 8.0f;
    // The axis input wanted: the timers fall by |axis| × game delta × this factor.
    inline constexpr float kAxisFactor = 5.0f;
    inline constexpr float kSteerAmount = 4.0f;
    inline constexpr float kClimbAmount = 10.0f;
    // The climb input wanted once steering is done (the step starts afresh from this).
    inline constexpr float kClimbAfterSteer = 4.0f;
    // The revival's place and charge share.
    inline constexpr float kReviveX = 44.7f;
    inline constexpr float kReviveChargeShare = 0.6f;

    // Analytics: the tutorial's event, its parameters and the status values.
    inline constexpr const char* kEvent = "tutorial";
    inline constexpr const char* kStatusParameter = "status";
    inline constexpr const char* kStepParameter = "step";
    inline constexpr const char* kStarted = "started";
    inline constexpr const char* kCompleted = "completed";
    inline constexpr const char* kSkipped = "skipped";
    inline constexpr const char* kNoFacadeText = "TutorialDirector: no analytics facade";

    // The upgrade the tutorial buys, the hint texts and the coin label's prefix.
    inline constexpr const char* kTutorialUpgradeKey = "Pistol";
    inline constexpr const char* kFirstHintText = "Pick the character you like and buy it";
    inline constexpr const char* kSecondHintText = "Your new upgrade:";
    inline constexpr const char* kCoinPrefix = "Coins: ";

    // Log lines.
    inline constexpr const char* kMarkerText = "TutorialDirector: marker ";
    inline constexpr const char* kStepText = "TutorialDirector: step ";
    inline constexpr const char* kFirstHintLogText = "TutorialDirector: first hint";
    inline constexpr const char* kShopHintLogText = "TutorialDirector: shop hint shown";
    inline constexpr const char* kCompletedText = "TutorialDirector: completed";
    inline constexpr const char* kSkipText = "TutorialDirector: skipped";
    inline constexpr const char* kSkipSavedText = "TutorialDirector: tutorial done saved";
    inline constexpr const char* kSkipHostText = "TutorialDirector: removing the transfer host's root";
    inline constexpr const char* kSkipLobbyText = "TutorialDirector: removing the lobby";
    inline constexpr const char* kSkipLoadText = "TutorialDirector: loading the menu";
    inline constexpr const char* kSkipEndText = "TutorialDirector: gone";
    inline constexpr const char* kIntroFinishText = "TutorialIntroPages: finished";
    inline constexpr const char* kIntroHostText = "TutorialIntroPages: removing the transfer host's root";
    inline constexpr const char* kIntroEndText = "TutorialIntroPages: gone";
}

class StepMarker : public managed::Object
{
public:
    int32_t stepNumber;
    VeltoEngine::GameObject* target;
};

class TutorialDirector : public SingletonBehaviour<TutorialDirector>
{
public:
    int32_t step;  // [1]
    VeltoEngine::GameObject* loadingPanel;
    managed::Object* stepMarkers;  // List<StepMarker>
    bool finished;
    float steerTimer;  // [4]
    float climbTimer;  // [10]
    bool step18Done, step19Done, step3Done;
    bool step4Entered, chargeFull, chargeSpent;
    bool step5Done, step6Done, step7Done, step8Done, step9Done, step10Done, step20Done;
    VeltoEngine::GameObject* steerPanel;
    VeltoEngine::GameObject* climbPanel;
    VeltoEngine::GameObject* actionPanelA;
    VeltoEngine::GameObject* actionPanelB;
    VeltoEngine::GameObject* primaryPanel;
    VeltoEngine::GameObject* weaponPanel;
    VeltoEngine::GameObject* secondaryPanel;
    VeltoEngine::GameObject* shopPanel;  // its parent holds all panels
    VeltoEngine::GameObject* itemPanel;
    float lastSpawnTime;
    VeltoEngine::Transform* spawnPoint;
    VeltoEngine::GameObject* healthPickupPrefab;
    VeltoEngine::GameObject* chargePickupPrefab;
    bool step11Done, step12Done, step13Done, step14Done, step15Done, step16Done, step21Done;
    VeltoEngine::GameObject* tutorialEnemy;
    VeltoEngine::MonoBehaviour* hud;
    VeltoEngine::UI::Text* coinLabel;
    VeltoEngine::UI::Graphic* fadeOverlay;
    bool halted;  // while set the step machine does nothing
    bool fading;  // the fade to the lobby runs: step 20 is over, though the number stays until it ends

    void Start();
    void Update();
    // Notifications.
    void OnSteer(float axis);
    void OnClimb(float axis);
    void OnPrimaryPress();
    void OnSecondaryPress();
    void MarkStep4EventA();
    void MarkStep4EventB();
    void MarkStep6Done();
    void MarkStep18Done();
    void MarkStep19Done();
    void MarkStep20Done();
    void NoteHealthPickup();
    void NoteChargePickup();
    void RevivePlayer();
    void StartFirstHint();
    // Button handlers.
    void OpenShop();
    void BuyFirstCharacter();
    void BuyUpgrade();
    void CloseShopDetails();
    void FinishLobbyStep();
    void Complete();
    void Skip();
    void MarkStep7Done();
    void MarkStep9Done();
    void MarkStep12Done();
    void MarkStep16Done();
    void MarkStep4Entered();
    // Step actions.
    void HideAllPanels();
    void HideStepMarkers();
    void ShowStepMarkers();
    void ShowCoinLabel();
    managed::Object* StartRoutine();     // IEnumerator
    managed::Object* FadeRoutine();      // IEnumerator
    managed::Object* LoadLobbyRoutine(); // IEnumerator
    managed::Object* ShopHintRoutine();  // IEnumerator
    managed::Object* CompleteRoutine();  // IEnumerator
    managed::Object* SkipRoutine();      // IEnumerator
};
void TutorialDirector_ctor(TutorialDirector* self);
StepMarker* NewStepMarker(int32_t stepNumber, VeltoEngine::GameObject* target);
managed::Class* StepMarkerListClass();

class TutorialIntroPages : public VeltoEngine::MonoBehaviour
{
public:
    int32_t page;
    VeltoEngine::GameObject* pageOneObjectA;
    VeltoEngine::GameObject* alwaysShown;
    VeltoEngine::GameObject* pageZeroObject;
    VeltoEngine::GameObject* pageOneObjectB;
    VeltoEngine::GameObject* loadingPanel;

    void Start();
    void Next();
    void Previous();
    void ShowPage();
    managed::Object* IntroFinishRoutine();  // IEnumerator
};

// The tutorial's members of the game's service record.
void FillTutorialServices(GameServices& services);

void DeclareTutorialClasses(managed::Image* image);
