/*
 * Copies an array of badge objects into the display references of the registered tracker's slots.
 * Start makes the first attempt and Update repeats it while the live tracker differs from
 * handedTo, so a start that finds no tracker is made up for in a later frame.
 */
#include "GameScripts/UI/Screens/GameUIRoot.h"

#include "GameScripts/Game/Flow/AchievementTracker.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace ve = VeltoEngine;

namespace
{
    // Only the root whose stack registered is the game's; a newcomer's stack stood down in Awake.
    bool IsTheGamesRoot(GameUIRoot* self)
    {
        // Without a live registered stack there is nothing to compare with, and the root counts as
        // the game's.
        UIScreenStack* stack = UIScreenStack::GetInstance();
        return !ve::Object_op_Implicit(stack) || ve::Component_get_gameObject(stack) == ve::Component_get_gameObject(self);
    }
}

void GameUIRoot_Start(GameUIRoot* self)
{
    ve::RequireReceiver(self);
    if (IsTheGamesRoot(self))
        GameUIRoot_HandBadges(self);
}

void GameUIRoot_Update(GameUIRoot* self)
{
    ve::RequireReceiver(self);
    AchievementTracker* tracker = AchievementTracker::GetInstance();
    if (ve::Object_op_Implicit(tracker) && static_cast<ve::MonoBehaviour*>(tracker) != self->handedTo && IsTheGamesRoot(self))
        GameUIRoot_HandBadges(self);
}

void GameUIRoot_HandBadges(GameUIRoot* self)
{
    ve::RequireReceiver(self);
    AchievementTracker* tracker = AchievementTracker::GetInstance();
    if (!ve::Object_op_Implicit(tracker) || self->badges == nullptr)
        return;
    // Recorded only past the check above, so a call without a tracker or badges leaves Update free
    // to try again.
    self->handedTo = tracker;
    const int32_t count = int32_t(managed::ArrayGetLength(self->badges));
    // The shorter side sets the end: three badges fill slots 0 to 2 and leave the later slots'
    // references as they were.
    for (int32_t i = 0; i < count && i < GameFlow::kAchievementSlotCount; ++i)
        if (tracker->slots[i] != nullptr)
            tracker->slots[i]->displayRef = self->badges->Elements<ve::GameObject*>()[i];
}

void DeclareGameUIRootClasses(managed::Image* image)
{
    using namespace managed;
    auto root = DeclareClass<GameUIRoot>(image, "", "GameUIRoot", ClassOf<ve::MonoBehaviour>());
    // The element class is given here because managed::Array* does not carry it.
    root.FieldOf("badges", &GameUIRoot::badges, TypeRef{ArrayOf(ClassOf<ve::GameObject>())});
    root.FieldOf("handedTo", &GameUIRoot::handedTo, TypeRef{ClassOf<ve::MonoBehaviour>()}, kFieldPrivate | kFieldNotSerialized);
    root.InstanceMethod<&GameUIRoot_Start>("Start", kMethodPrivate);
    root.InstanceMethod<&GameUIRoot_Update>("Update", kMethodPrivate);
    root.InstanceMethod<&GameUIRoot_HandBadges>("HandBadges");
}
