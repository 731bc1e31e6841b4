// The persistent UI root: a later scene's copy removes itself and leaves the first root, its stack
// and its history alone; the first root hands its badges to the tracker's records in order, and
// again to a tracker registered after the first one went (a later scene's own).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Flow/AchievementTracker.h"
#include "GameScripts/UI/Screens/GameUIRoot.h"
#include "GameScripts/UI/Screens/SingleInstanceGuard.h"
#include "GameScripts/UI/Tests/ScreensTestSupport.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace ve = VeltoEngine;

namespace
{
    class GameUIRootTest : public ScreensTest
    {
    protected:
        struct Root
        {
            ve::GameObject* object = nullptr;
            UIScreenStack* stack = nullptr;
            GameUIRoot* root = nullptr;
            std::vector<ve::GameObject*> badges;
        };
        // A "GameUI" root as a scene brings it: the stack, the guard and the root component with
        // eight badges, listing two screens of its own; activated as the scene's load does.
        Root LoadRoot(const char* tag)
        {
            Root made;
            made.object = NewUIObject("GameUI", nullptr, false);
            made.stack = AddGameScript<UIScreenStack>("UIScreenStack", made.object);
            AddGameScript<SingleInstanceGuard>("SingleInstanceGuard", made.object);
            made.root = AddGameScript<GameUIRoot>("GameUIRoot", made.object);
            made.root->badges = managed::ArrayNew(managed::ClassOf<ve::GameObject>(), GameFlow::kAchievementSlotCount);
            for (int i = 0; i < GameFlow::kAchievementSlotCount; ++i)
            {
                made.badges.push_back(NewUIObject((std::string(tag) + "Badge" + std::to_string(i)).c_str(), made.object, false));
                made.root->badges->Elements<ve::GameObject*>()[i] = made.badges.back();
            }
            UIScreen* first = NewScreen({.name = GameNames::kMenuScreen});
            UIScreen* second = NewScreen({.name = GameNames::kAchievementScreen});
            managed::ListOf<UIScreen*> list(made.stack->screens);
            list.Add(first);
            list.Add(second);
            Native(made.object)->Activate();
            return made;
        }
        static int LiveGuards()
        {
            managed::Array* guards = ve::Object_FindObjectsOfType<SingleInstanceGuard>();
            return guards == nullptr ? 0 : int(managed::ArrayGetLength(guards));
        }
    };
}

TEST_F(GameUIRootTest, ALaterScenesCopyRemovesItselfAndTheFirstRootKeepsItsHistoryAndBadges)
{
    auto* tracker = AddGameScript<AchievementTracker>("AchievementTracker", NewUIObject("Tracker", nullptr, false));
    AchievementTracker::InstanceSlot() = tracker;
    Root first = LoadRoot("First");
    Step();
    ASSERT_EQ(first.stack, UIScreenStack::GetInstance());
    UIScreenStack_OpenScreen(first.stack, Text(GameNames::kAchievementScreen));
    Step();
    const std::vector<std::string> history = {GameNames::kMenuScreen, GameNames::kAchievementScreen};
    ASSERT_EQ(history, History(first.stack));
    for (int i = 0; i < GameFlow::kAchievementSlotCount; ++i)
        EXPECT_EQ(static_cast<managed::Object*>(first.badges[size_t(i)]), tracker->slots[i]->displayRef) << "record " << i;

    Root second = LoadRoot("Second");
    Step();
    Step();
    EXPECT_FALSE(ve::Object_op_Implicit(second.object)) << "the newcomer removed itself";
    EXPECT_TRUE(ve::Object_op_Implicit(first.object));
    EXPECT_EQ(1, LiveGuards());
    EXPECT_EQ(first.stack, UIScreenStack::GetInstance()) << "the stack stays single";
    EXPECT_EQ(history, History(first.stack));
    for (int i = 0; i < GameFlow::kAchievementSlotCount; ++i)
        EXPECT_EQ(static_cast<managed::Object*>(first.badges[size_t(i)]), tracker->slots[i]->displayRef) << "record " << i;
    AchievementTracker::InstanceSlot() = nullptr;
}

TEST_F(GameUIRootTest, ANewTrackerGetsTheBadgesInItsFirstFrame)
{
    auto* first = AddGameScript<AchievementTracker>("AchievementTracker", NewUIObject("FirstTracker", nullptr, false));
    AchievementTracker::InstanceSlot() = first;
    Root root = LoadRoot("Root");
    Step();
    ASSERT_EQ(static_cast<managed::Object*>(root.badges[0]), first->slots[0]->displayRef);

    // The first tracker's scene goes; the next scene's tracker registers with empty records.
    auto* next = AddGameScript<AchievementTracker>("AchievementTracker", NewUIObject("NextTracker", nullptr, false));
    AchievementTracker::InstanceSlot() = next;
    ASSERT_EQ(nullptr, next->slots[0]->displayRef);
    Step();
    for (int i = 0; i < GameFlow::kAchievementSlotCount; ++i)
        EXPECT_EQ(static_cast<managed::Object*>(root.badges[size_t(i)]), next->slots[i]->displayRef) << "record " << i;
    AchievementTracker::InstanceSlot() = nullptr;
}
