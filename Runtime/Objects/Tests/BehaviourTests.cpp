/*
 * Checks when behaviours are registered with the update managers and in which order a pass calls
 * them. The fixture provides an active game object; attaching an enabled behaviour registers it,
 * and each callback adds "tag:Method" to a shared event log that the tests compare. Disabling,
 * deactivating, adding and destroying are tried between passes as well as from inside a running
 * Update. The last test covers the list iterator on its own, without any behaviours.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/Tests/ObjectTestSupport.h"

namespace
{
    class BehaviourTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ClearEventLog();
            go = NewGameObjectWithTransform("go");
            go->Activate();
        }
        void TearDown() override { DestroyGameObjectAndComponents(go); }

        // Tag, scene and enabled state are set before attaching, because attaching to an active
        // object registers the behaviour at once. A null on means the fixture's own object.
        TestBehaviour* Add(const char* tag, int scene = -1, bool enabled = true, GameObject* on = nullptr)
        {
            TestBehaviour* behaviour = CreateObjectOfType<TestBehaviour>();
            behaviour->tag = tag;
            behaviour->sceneHandle = scene;
            behaviour->SetEnabledFlagInternal(enabled);
            (on ? on : go)->AddComponentInternal(behaviour);
            return behaviour;
        }
        // Clears the log first, so the result holds the calls of this one pass and nothing from
        // attaching or earlier passes.
        static std::vector<std::string> RunUpdate()
        {
            ClearEventLog();
            GetBehaviourManager().Update();
            return EventLog();
        }
        typedef std::vector<std::string> Names;

        GameObject* go = nullptr;
    };
}

TEST_F(BehaviourTest, EnabledBehavioursRunInEachListInOrder)
{
    Add("a");
    TestBehaviour* b = Add("b");
    Add("off", -1, false);
    EXPECT_TRUE(b->IsAddedToManager());
    EXPECT_TRUE(b->HasEnabledState());

    EXPECT_EQ(RunUpdate(), (Names{"a:Update", "b:Update"}));
    ClearEventLog();
    GetFixedBehaviourManager().Update();
    GetLateBehaviourManager().Update();
    EXPECT_EQ(EventLog(), (Names{"a:FixedUpdate", "b:FixedUpdate", "a:LateUpdate", "b:LateUpdate"}));
    // The order is kept from frame to frame.
    EXPECT_EQ(RunUpdate(), (Names{"a:Update", "b:Update"}));
}

TEST_F(BehaviourTest, RegistrationFollowsEnabledAndActivity)
{
    TestBehaviour* b = Add("b", -1, false);
    EXPECT_FALSE(b->IsAddedToManager());
    b->SetEnabled(true);
    // Repeating a state must not register twice, and addCount stays 1. The same goes for the
    // repeated disable below.
    b->SetEnabled(true);
    EXPECT_EQ(b->addCount, 1);
    b->SetEnabled(false);
    b->SetEnabled(false);
    EXPECT_EQ(b->removeCount, 1);
    b->SetEnabled(true);

    go->Deactivate();
    EXPECT_FALSE(b->IsAddedToManager());
    EXPECT_EQ(b->removeCount, 2);
    EXPECT_TRUE(RunUpdate().empty());
    b->SetEnabled(false);  // inactive: nothing to add or remove
    b->SetEnabled(true);
    EXPECT_EQ(b->addCount, 2);
    // Registrations so far: one from the first enable and one from the enable before Deactivate.
    // The toggling while inactive added none, so this wake-up is the third.
    go->Activate();  // woken with mode 8: registers again
    EXPECT_EQ(b->addCount, 3);
    EXPECT_EQ(RunUpdate(), (Names{"b:Update"}));

    // Without a game object a behaviour is never registered.
    TestBehaviour* loose = CreateObjectOfType<TestBehaviour>();
    loose->SetEnabled(false);
    loose->SetEnabled(true);
    EXPECT_EQ(loose->addCount, 0);
    DeleteEngineObject(loose);
}

TEST_F(BehaviourTest, ChangesDuringAPassFollowTheRemovalSafeRules)
{
    // One change made from a's Update, with the log expected for that pass and for the next one.
    struct Scenario
    {
        const char* name;
        void (*onUpdate)(TestBehaviour*);
        Names firstPass;
        Names secondPass;
    };
    // Each scenario runs behaviours a, b, c; a's Update does something to the others.
    static TestBehaviour* others[3];
    // Captureless lambdas convert to plain function pointers and cannot capture locals, but they
    // can use static ones.
    static GameObject* host;
    const Scenario scenarios[] = {
        {"disable a later behaviour", [](TestBehaviour*) { others[1]->SetEnabled(false); },
         {"a:Update", "c:Update"}, {"a:Update", "c:Update"}},
        {"disable itself", [](TestBehaviour* self) { self->SetEnabled(false); },
         {"a:Update", "b:Update", "c:Update"}, {"b:Update", "c:Update"}},
        {"enable a new behaviour", [](TestBehaviour* self) {
             // The behaviour updates again in the second pass; userData marks the work as done, so
             // only one component is added.
             if (self->userData) return;
             TestBehaviour* fresh = CreateObjectOfType<TestBehaviour>();
             fresh->tag = "new";
             host->AddComponentInternal(fresh);
             self->userData = fresh;
         },
         {"a:Update", "b:Update", "c:Update"}, {"a:Update", "b:Update", "c:Update", "new:Update"}},
        {"destroy itself", [](TestBehaviour* self) {
             if (self->userData) return;
             self->userData = self;
             int index = host->GetComponentIndex(self);
             // Taken off the host before deletion, so that destroying the host later does not
             // reach a dead component. It then leaves the manager's lists, and is deleted last.
             host->RemoveComponentAtIndex(size_t(index));
             self->UpdateEnabledState(false);
             DeleteEngineObject(self);
             others[0] = nullptr;
         },
         {"a:Update", "b:Update", "c:Update"}, {"b:Update", "c:Update"}},
    };
    for (const Scenario& scenario : scenarios)
    {
        SCOPED_TRACE(scenario.name);
        // Each scenario gets its own host, so behaviours from one do not run in the next.
        host = NewGameObjectWithTransform("host");
        host->Activate();
        others[0] = Add("a", -1, true, host);
        others[1] = Add("b", -1, true, host);
        others[2] = Add("c", -1, true, host);
        others[0]->onUpdate = scenario.onUpdate;
        EXPECT_EQ(RunUpdate(), scenario.firstPass);
        EXPECT_EQ(RunUpdate(), scenario.secondPass);
        DestroyGameObjectAndComponents(host);
    }
}

TEST_F(BehaviourTest, NewestSceneRunsFirst)
{
    // The lower handle belongs to the newer scene, so -10 runs before -6. Within one scene, the
    // order of adding holds.
    Add("old", -6);
    Add("new", -10);
    Add("old2", -6);
    EXPECT_EQ(RunUpdate(), (Names{"new:Update", "old:Update", "old2:Update"}));
    // At least two, because lists for other scenes may exist as well.
    EXPECT_GE(GetBehaviourManager().GetSceneCount(), 2u);
}

TEST(BehaviourLists, SafeIteratorKeepsOrderAndSkipsRemovedNodes)
{
    // The node points back at its item, so items must stay where they are while they are linked.
    struct Item
    {
        int value;
        ListNode<Item> node{this};
    };
    Item items[4] = {{1}, {2}, {3}, {4}};
    List<Item> list;
    for (Item& item : items)
        list.push_back(item.node);

    std::vector<int> seen;
    {
        // Trace: 1 runs and removes 3, 2 runs and removes itself, 3 is skipped, and 4 runs. The
        // scope ends the iteration before the list is read again.
        SafeIterator<Item> it(list);
        while (Item* item = it.Next())
        {
            seen.push_back(item->value);
            if (item->value == 1)
                items[2].node.RemoveFromList();  // before its turn: skipped
            if (item->value == 2)
                items[1].node.RemoveFromList();  // during its own turn: stays out
        }
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 4}));
    std::vector<int> remaining;
    list.ForEach([&](Item* item) { remaining.push_back(item->value); });
    EXPECT_EQ(remaining, (std::vector<int>{1, 4}));
}
