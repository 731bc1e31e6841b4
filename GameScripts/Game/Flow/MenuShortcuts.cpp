/*
 * Fills the menu's number labels, turns button presses into scene loads, ends a run when the
 * player touches a trigger, and drives an aiming aid. The button actions differ just in the scene
 * and flag they hand to two file-local helpers, which keeps the order of write, flush and load in
 * one place. LevelEndTrigger has no rule of its own: it passes its collider to HazardContact,
 * which asks the game director to complete the run. Missing scene objects, services or a missing
 * director make the affected step do nothing.
 */
#include "GameScripts/Game/Flow/MenuShortcuts.h"

#include <string>

#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Flow/FlowData.h"
#include "GameScripts/Game/Flow/FlowSupport.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using GameFlow::Live;
    using GameFlow::Text;

    // A name that finds no live object gives null, which ShortcutsShow then ignores, so a menu may
    // leave out a label.
    ve::UI::Text* ShortcutsFindLabel(const char* name)
    {
        ve::GameObject* object = ve::GameObject_Find(Text(name));
        if (!Live(object))
            return nullptr;
        return ve::GameObject_GetComponent<ve::UI::Text>(object);
    }

    void ShortcutsShow(ve::UI::Text* label, int32_t value)
    {
        if (Live(label))
            ve::UI::Text_set_text(label, Text(std::to_string(value)));
    }

    void ShortcutsLoad(const char* scene) { ve::SceneManager_LoadScene(Text(scene)); }

    // The flag is stored before the load is asked for, so code that starts with the new scene can
    // already read it.
    void ShortcutsFlagAndLoad(int32_t flag, const char* scene)
    {
        ve::PlayerPrefs_SetInt(Text(GameNames::kMenuFlagKey), flag);
        ve::PlayerPrefs_Save();
        ShortcutsLoad(scene);
    }

}

void MenuShortcuts::Start()
{
    FindLabels();
    ShowNumbers();
}

void MenuShortcuts::FindLabels()
{
    // An assigned label that is still live is kept; the search by name is the fallback for the
    // others.
    if (!Live(coinsLabel))
        coinsLabel = ShortcutsFindLabel(GameFlow::kCoinsLabelName);
    if (!Live(lastScoreLabel))
        lastScoreLabel = ShortcutsFindLabel(GameFlow::kLastScoreLabelName);
    if (!Live(bestScoreLabel))
        bestScoreLabel = ShortcutsFindLabel(GameFlow::kBestScoreLabelName);
}

void MenuShortcuts::ShowNumbers()
{
    ShortcutsShow(coinsLabel, FlowData::Coins());
    ShortcutsShow(lastScoreLabel, FlowData::LastScore());
    ShortcutsShow(bestScoreLabel, FlowData::BestScore());
}

void MenuShortcuts::LoadScene1() { ShortcutsLoad(GameFlow::kShortcutScenes[0]); }
void MenuShortcuts::LoadScene2() { ShortcutsLoad(GameFlow::kShortcutScenes[1]); }
void MenuShortcuts::LoadScene3() { ShortcutsLoad(GameFlow::kShortcutScenes[2]); }
void MenuShortcuts::LoadScene4() { ShortcutsLoad(GameFlow::kShortcutScenes[3]); }
void MenuShortcuts::ClearFlagAndLoadMain() { ShortcutsFlagAndLoad(0, GameFlow::kShortcutMainScene); }
void MenuShortcuts::SetFlagAndLoadMain() { ShortcutsFlagAndLoad(1, GameFlow::kShortcutMainScene); }
void MenuShortcuts::ClearFlagAndLoadOther() { ShortcutsFlagAndLoad(0, GameFlow::kShortcutOtherScene); }
void MenuShortcuts::SetFlagAndLoadOther() { ShortcutsFlagAndLoad(1, GameFlow::kShortcutOtherScene); }
void MenuShortcuts::LoadOther() { ShortcutsLoad(GameFlow::kShortcutOtherScene); }

bool HazardContact(ve::Component* collider)
{
    if (!Live(collider))
        return false;
    // The tag decides first. The actor lookup runs just for an untagged collider, such as a limb
    // of the runner: a parent actor with a statistics count of 0 is ignored, one with 1 ends the
    // run.
    bool ends = managed::StringEquals(ve::Component_get_tag(collider), GameNames::kPlayerTag);
    if (!ends)
    {
        const GameServices& services = GameFlow::Services();
        ve::MonoBehaviour* actor = services.getParentActorOf != nullptr ? services.getParentActorOf(collider) : nullptr;
        ends = Live(actor) && services.getActorStatsCount != nullptr && services.getActorStatsCount(actor) >= 1;
    }
    if (!ends)
        return false;
    // Without a director there is no run to end, so even a matching contact reports false.
    GameDirector* director = GameDirector_Find();
    if (director == nullptr)
        return false;
    // Each of the runner's colliders that enters says so; the director ends the level once.
    LogTool_LogPlain(std::string(GameFlow::kLevelEndReachedText) + GameFlow::ToStd(ve::Object_get_name(collider)));
    director->CompleteRun();
    // True means that the director was asked; whether this contact or an earlier one ended the
    // level is not told apart.
    return true;
}

void LevelEndTrigger::OnTriggerEnter(ve::Collider* other) { (void)HazardContact(other); }

void AimGuide_ctor(AimGuide* self) { self->showDistance = 100.0f; }

void AimGuide::Start()
{
    // The player is taken once, here. If no director or player is live yet, the field keeps its
    // assigned value, and Update leaves the near object alone while that is not live.
    if (GameDirector* director = GameDirector_Find(); director != nullptr && Live(director->player))
        player = ve::Component_get_transform(director->player);
    // Without a store the option is unknown, so the object keeps the state the scene gave it.
    if (FlowData::StorePresent())
        GameFlow::SetActive(optionObject, FlowData::AltVisuals());
}

void AimGuide::Update()
{
    const ve::Vector3 own = ve::Transform_get_position(ve::Component_get_transform(this));
    if (Live(guide))
    {
        ve::RaycastHit hit{};
        // The ray starts at the guide and follows its forward axis. On a miss the guide keeps the
        // scale of its last hit.
        if (ve::Physics_Raycast(ve::Transform_get_position(guide), ve::Transform_get_forward(guide), &hit, GameFlow::kAimRayLength,
                                int32_t(rayMask.m_Mask)))
        {
            // The distance runs from this component's own position, not from the guide where the
            // ray starts.
            const float d = ve::Vector3_Distance(own, ve::RaycastHit_get_point(&hit));
            // Width and length grow linearly with the distance: d = 0 gives 0.115 and 2.89, d =
            // 100 gives 2.115 and 8.89.
            ve::Transform_set_localScale(guide, ve::Vector3{2.0f * 0.01f * d + 0.115f, 1.0f, 0.06f * d + 2.89f});
        }
    }
    ve::GameObject* near = GameFlow::ObjectOf(nearObject);
    if (!Live(near) || !Live(player))
        return;
    // Just the depth axis counts, so sideways or vertical offset does not hide the object.
    const float dz = own.z - ve::Transform_get_position(player).z;
    if (ve::GameObject_get_activeSelf(near))
    {
        // The two comparisons test the size of dz without its sign. With a showDistance of 100, dz
        // = -120 hides the object and dz = 99 shows it. SetActive is called just when the state
        // has to change.
        if (dz >= showDistance || -dz >= showDistance)
            ve::GameObject_SetActive(near, false);
    }
    else if (dz < showDistance && -dz < showDistance)
    {
        ve::GameObject_SetActive(near, true);
    }
}

void DeclareMenuShortcutClasses(managed::Image* image)
{
    using namespace managed;
    Class* behaviour = ClassOf<ve::MonoBehaviour>();

    auto shortcuts = DeclareClass<MenuShortcuts>(image, "", "MenuShortcuts", behaviour);
    shortcuts.Field("coinsLabel", &MenuShortcuts::coinsLabel);
    shortcuts.Field("lastScoreLabel", &MenuShortcuts::lastScoreLabel);
    shortcuts.Field("bestScoreLabel", &MenuShortcuts::bestScoreLabel);
    shortcuts.Method<&MenuShortcuts::Start>("Start", kMethodPrivate);
    shortcuts.Method<&MenuShortcuts::FindLabels>("FindLabels");
    shortcuts.Method<&MenuShortcuts::ShowNumbers>("ShowNumbers");
    shortcuts.Method<&MenuShortcuts::LoadScene1>("LoadScene1");
    shortcuts.Method<&MenuShortcuts::LoadScene2>("LoadScene2");
    shortcuts.Method<&MenuShortcuts::LoadScene3>("LoadScene3");
    shortcuts.Method<&MenuShortcuts::LoadScene4>("LoadScene4");
    shortcuts.Method<&MenuShortcuts::ClearFlagAndLoadMain>("ClearFlagAndLoadMain");
    shortcuts.Method<&MenuShortcuts::SetFlagAndLoadMain>("SetFlagAndLoadMain");
    shortcuts.Method<&MenuShortcuts::ClearFlagAndLoadOther>("ClearFlagAndLoadOther");
    shortcuts.Method<&MenuShortcuts::SetFlagAndLoadOther>("SetFlagAndLoadOther");
    shortcuts.Method<&MenuShortcuts::LoadOther>("LoadOther");
    // A free function in C++, registered here as a member of MenuShortcuts.
    shortcuts.Method<&HazardContact>("HazardContact");

    auto trigger = DeclareClass<LevelEndTrigger>(image, "", "LevelEndTrigger", behaviour);
    trigger.Method<&LevelEndTrigger::OnTriggerEnter>("OnTriggerEnter", kMethodPrivate);

    auto aim = DeclareClass<AimGuide>(image, "", "AimGuide", behaviour);
    aim.Field("rayMask", &AimGuide::rayMask);
    aim.Field("guide", &AimGuide::guide);
    aim.Field("nearObject", &AimGuide::nearObject);
    aim.Field("player", &AimGuide::player);
    aim.Field("showDistance", &AimGuide::showDistance);
    aim.Field("optionObject", &AimGuide::optionObject);
    aim.InstanceMethod<&AimGuide_ctor>(".ctor");
    aim.Method<&AimGuide::Start>("Start", kMethodPrivate);
    aim.Method<&AimGuide::Update>("Update", kMethodPrivate);
}
