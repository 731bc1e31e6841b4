/*
 * Drives the delayed call manager with a hand-set clock and checks when, how often and in which
 * order its calls run. Each test queues calls through a helper, moves the clock and runs passes
 * with a flag that selects the calls; the callbacks log their names and a counter records
 * clean-ups. Repeats, cancelling, clearing, the owner's death and delayed destruction are covered
 * the same way. Calls refer to their owner by instance id, so an owner can die while its calls are
 * waiting.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/Tests/ObjectTestSupport.h"

namespace
{
    // The three times can be set apart from each other, which shows which of them a call is
    // measured against; Set moves them together.
    class FakeClock : public DelayedCallTimeSource
    {
    public:
        double GetFixedTime() override { return fixedTime; }
        double GetFrameTime() override { return frameTime; }
        double GetCurTime() override { return curTime; }
        int32_t GetFrameCount() override { return frame; }
        void Set(double t, int32_t f) { fixedTime = frameTime = curTime = t; frame = f; }

        double fixedTime = 0, frameTime = 0, curTime = 0;
        int32_t frame = 0;
    };

    std::vector<std::string> gRan;
    int gCleanups = 0;

    // Returning 1 lets the manager run the clean-up on the user data.
    int Named(Object*, void* userData)
    {
        gRan.push_back(static_cast<const char*>(userData));
        return 1;
    }
    // Returning 0 tells the manager that the data is still in use, so the clean-up is not run
    // after the call.
    int KeepsData(Object*, void* userData)
    {
        gRan.push_back(static_cast<const char*>(userData));
        return 0;
    }
    void CountCleanup(void*) { ++gCleanups; }

    class DelayedCallTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_PreviousServices = GetObjectServices();
            ObjectServices services = m_PreviousServices;
            services.delayedCallTimeSource = &clock;
            InstallObjectServices(services);
            manager = CreateObjectOfType<DelayedCallManager>();
            // Puts the manager in its slot, where GetDelayedCallManager and the code behind
            // DestroyObjectDelayed can reach it.
            SetManagerInSlot(kDelayedCallManagerSlot, manager);
            owner = CreateObjectOfType<GameObject>();
            gRan.clear();
            gCleanups = 0;
        }
        void TearDown() override
        {
            // A test that deletes the owner itself must set it to null. The services go back last,
            // because deleting the manager still clears its waiting calls.
            if (owner)
                DeleteEngineObject(owner);
            DeleteEngineObject(manager);
            InstallObjectServices(m_PreviousServices);
        }
        ObjectServices m_PreviousServices;

    public:
        // The name itself is the user data and is not copied here, so it must outlive the call;
        // string literals do. This part of the fixture is public so that callbacks can reach it
        // through gTest.
        void Call(const char* name, int flags, float delay, float rate = 0, DelayedCallFunction f = &Named,
                  DelayedCallCleanupFunction cleanup = nullptr)
        {
            manager->CallDelayed(f, owner->GetInstanceID(), const_cast<char*>(name), cleanup, flags, delay, rate);
        }

        FakeClock clock;
        DelayedCallManager* manager = nullptr;
        GameObject* owner = nullptr;
    };

    // Lets captureless callbacks reach the running fixture; a test whose callbacks use it must set
    // it first.
    DelayedCallTest* gTest = nullptr;
}

TEST_F(DelayedCallTest, CallsRunByTimeModeAndCreationOrder)
{
    EXPECT_EQ(&GetDelayedCallManager(), manager);
    clock.Set(10.0, 1);
    Call("second-at-11", kRunDynamicFrameRate, 1.0f);
    Call("fixed-at-10.5", kRunFixedFrameRate, 0.5f);
    Call("first-at-10.5", kRunDynamicFrameRate, 0.5f);
    Call("also-10.5", kRunDynamicFrameRate, 0.5f);
    // The negative delay puts the due time at 10 - 10 = 0, long past. Of the calls queued here,
    // only this one carries the startup flag, so the startup pass runs nothing else.
    Call("startup", kRunFixedFrameRate | kRunDynamicFrameRate | kRunStartupFrame, -10.0f);

    clock.Set(10.5, 2);
    manager->Update(kRunStartupFrame);
    EXPECT_EQ(gRan, (std::vector<std::string>{"startup"}));
    gRan.clear();
    manager->Update(kRunDynamicFrameRate);
    EXPECT_EQ(gRan, (std::vector<std::string>{"first-at-10.5", "also-10.5"}));  // exactly now runs
    gRan.clear();
    manager->Update(kRunFixedFrameRate);
    EXPECT_EQ(gRan, (std::vector<std::string>{"fixed-at-10.5"}));
    // Only the call due at 11 is left.
    EXPECT_EQ(manager->GetCallCount(), 1u);

    // Without flag 1 or 2 the current time is the base.
    clock.curTime = 20.0;
    // Had the frame or fixed time been the base, the call would be due at 0.25. With the current
    // time it is due at 20.25, so the pass at 20.0 must not run it.
    clock.fixedTime = clock.frameTime = 0.0;
    Call("after-scene-load", kAfterSceneLoad, 0.25f);
    gRan.clear();
    manager->Update(kAfterSceneLoad);
    EXPECT_TRUE(gRan.empty());
    clock.curTime = 20.25;
    manager->Update(kAfterSceneLoad);
    EXPECT_EQ(gRan, (std::vector<std::string>{"after-scene-load"}));
}

TEST_F(DelayedCallTest, ANaNDelayIsNeverDueAndLeavesTheOtherCallsInOrder)
{
    clock.Set(1.0, 1);
    // Every ordered comparison with NaN is false, so a NaN due time could upset the sorting of its
    // neighbours. It is queued between the others to test that.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Call("at-3", kRunDynamicFrameRate, 2.0f);
    Call("never", kRunDynamicFrameRate, nan, 0.0f, &Named, &CountCleanup);
    Call("at-1.5", kRunDynamicFrameRate, 0.5f);
    Call("repeats-never", kRunDynamicFrameRate, 0.0f, nan);
    Call("at-2", kRunDynamicFrameRate, 1.0f);

    // Later than any finite due time in this test, so whatever is still waiting afterwards can
    // never become due.
    clock.Set(1e300, 2);
    manager->Update(kRunDynamicFrameRate);
    EXPECT_EQ(gRan, (std::vector<std::string>{"repeats-never", "at-1.5", "at-2", "at-3"}));
    EXPECT_EQ(manager->GetCallCount(), 2u);  // the NaN call and the repeat with a NaN period wait
    EXPECT_EQ(gCleanups, 0);
    // Drops both waiting calls, but only "never" was queued with a clean-up, so the count goes to
    // 1.
    manager->CancelCalls(owner->GetInstanceID(), &Named);
    EXPECT_EQ(gCleanups, 1);
}

TEST_F(DelayedCallTest, ACallMadeDuringAPassWaitsForALaterPass)
{
    gTest = this;
    clock.Set(5.0, 3);
    Call("creator", kRunDynamicFrameRate, 0.0f, 0.0f, [](Object*, void*) {
        gRan.push_back("creator");
        // Due at 5.0, which is already now; only the rule about calls made during a pass holds it
        // back.
        gTest->Call("created", kRunDynamicFrameRate, 0.0f);
        return 1;
    });
    manager->Update(kRunDynamicFrameRate);  // the Update pass
    EXPECT_EQ(gRan, (std::vector<std::string>{"creator"}));
    manager->Update(kRunDynamicFrameRate);  // the PostLateUpdate pass of the same frame
    EXPECT_EQ(gRan, (std::vector<std::string>{"creator", "created"}));
}

TEST_F(DelayedCallTest, NotBeforeNextFrameWaitsForTheNextFrame)
{
    clock.Set(1.0, 10);
    Call("next-frame", kRunDynamicFrameRate | kNotBeforeNextFrame, 0.0f);
    manager->Update(kRunDynamicFrameRate);
    // Time moves on but the frame number stays 10: being past the due time is not enough.
    clock.Set(2.0, 10);
    manager->Update(kRunDynamicFrameRate);
    EXPECT_TRUE(gRan.empty());
    clock.Set(2.0, 11);
    manager->Update(kRunDynamicFrameRate);
    EXPECT_EQ(gRan, (std::vector<std::string>{"next-frame"}));
}

TEST_F(DelayedCallTest, ALateRepeatingCallRunsOncePerMissedPeriod)
{
    clock.Set(0.0, 1);
    Call("early", kRunDynamicFrameRate, 1.0f);
    Call("tick", kRunDynamicFrameRate, 1.0f, 0.1f);  // due at T = 1.0
    Call("after", kRunDynamicFrameRate, 1.33f);

    // The tick is due at 1.0, 1.1, 1.2 and 1.3, all before 1.35. Its last run comes before "after"
    // at 1.33, so repeats are sorted in with the other calls by due time. "early" leads because it
    // was created first.
    clock.Set(1.35, 2);
    manager->Update(kRunDynamicFrameRate);
    EXPECT_EQ(gRan, (std::vector<std::string>{"early", "tick", "tick", "tick", "tick", "after"}));
    // Now due at T + 0.4.
    ASSERT_EQ(manager->GetCallCount(), 1u);
    gRan.clear();
    clock.Set(1.39, 3);
    manager->Update(kRunDynamicFrameRate);
    EXPECT_TRUE(gRan.empty());
    clock.Set(1.41, 4);
    manager->Update(kRunDynamicFrameRate);
    EXPECT_EQ(gRan, (std::vector<std::string>{"tick"}));

    // With flag 8 the copy waits for the next frame instead of catching up.
    manager->CancelCalls(owner->GetInstanceID(), &Named);
    // Made at 1.41, so due at 0.41. At 1.8 it is more than a dozen periods behind, yet it runs
    // only once.
    Call("framed", kRunDynamicFrameRate | kNotBeforeNextFrame, -1.0f, 0.1f);
    gRan.clear();
    clock.Set(1.8, 5);
    manager->Update(kRunDynamicFrameRate);
    EXPECT_EQ(gRan, (std::vector<std::string>{"framed"}));
}

namespace
{
    // Counts the runs of a single pass; the test sets it to zero before each one.
    int gRepeats = 0;
    // Counts its runs; past 100 in one pass it cancels itself, so a pass that would never end
    // fails the test instead of hanging it.
    int CountedRepeat(Object* object, void*)
    {
        if (++gRepeats > 100)
            gTest->manager->CancelCalls(object->GetInstanceID(), &CountedRepeat);
        return 1;
    }
}

TEST_F(DelayedCallTest, ARepeatingCallCatchesUpOncePerPeriodButRunsOncePerPassWhenItsTimeCannotAdvance)
{
    gTest = this;
    struct Case
    {
        const char* name;
        double clock;      // when the call is made, due at once
        float rate;
        double passAt;     // the clock of each of the three passes
        int runsPerPass;
    };
    // The last three cases cannot move forward. Near 1e14 neighbouring doubles lie about 0.016
    // apart, so adding 0.001 rounds back to the same time; a rate of -1 moves the next due time to
    // 99, which is also past. Such a repeat must wait for the next pass instead of running again
    // in this one.
    const Case cases[] = {
        // Behind by 0.35 s at a rate of 0.1 s: T, T + 0.1, T + 0.2 and T + 0.3 in the first pass.
        {"catch-up", 1.0, 0.1f, 1.35, 4},
        {"rate below the clock's resolution", 100.0, 1e-30f, 100.0, 1},
        {"rate far below the clock's resolution", 1e14, 1e-3f, 1e14, 1},
        {"negative rate", 100.0, -1.0f, 100.0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        clock.Set(c.clock, 1);
        Call("tick", kRunDynamicFrameRate, 0.0f, c.rate, &CountedRepeat);
        for (int pass = 0; pass < 3; ++pass)
        {
            gRepeats = 0;
            clock.Set(c.passAt, 2 + pass);
            manager->Update(kRunDynamicFrameRate);
            // Catching up leaves the next due time at 1.4 while the clock stays at 1.35, so passes
            // two and three run nothing. A repeat that cannot advance is due again in each pass.
            EXPECT_EQ(gRepeats, pass == 0 ? c.runsPerPass : (c.runsPerPass == 1 ? 1 : 0)) << "pass " << pass;
        }
        // Some of these repeats stay due for good and would run on into the next case.
        manager->CancelCalls(owner->GetInstanceID(), &CountedRepeat);
    }
}

TEST_F(DelayedCallTest, CleanUpRunsForDroppedAndFinishedCallsButNotForKeptData)
{
    clock.Set(0.0, 1);
    // Both calls run once and then end. The count of 1 comes from the first alone, because
    // KeepsData returns 0.
    Call("one-shot", kRunDynamicFrameRate, 0.0f, 0.0f, &Named, &CountCleanup);
    Call("keeps", kRunDynamicFrameRate, 0.0f, 0.0f, &KeepsData, &CountCleanup);
    manager->Update(kRunDynamicFrameRate);
    EXPECT_EQ(gRan, (std::vector<std::string>{"one-shot", "keeps"}));
    EXPECT_EQ(gCleanups, 1);

    // The owner dies before the call is due: no call, one clean-up.
    Call("orphan", kRunDynamicFrameRate, 1.0f, 0.0f, &Named, &CountCleanup);
    DeleteEngineObject(owner);
    // TearDown deletes any owner that is still set, so the dead one must be forgotten here.
    owner = nullptr;
    clock.Set(2.0, 2);
    gRan.clear();
    manager->Update(kRunDynamicFrameRate);
    EXPECT_TRUE(gRan.empty());
    EXPECT_EQ(gCleanups, 2);
    EXPECT_EQ(manager->GetCallCount(), 0u);
}

TEST_F(DelayedCallTest, CancellingTheNextCallFromACallbackSkipsIt)
{
    gTest = this;
    clock.Set(0.0, 1);
    Call("canceller", kRunDynamicFrameRate, 0.0f, 0.0f, [](Object*, void*) {
        gRan.push_back("canceller");
        // "victim" and "survivor" share one function and one owner, so the predicate picks by user
        // data. The cancelled call is the very next in line, which the running pass has to cope
        // with.
        gTest->manager->CancelCalls(gTest->owner->GetInstanceID(), &Named,
                                    [](void* data, void*) { return std::string(static_cast<const char*>(data)) == "victim"; }, nullptr);
        return 1;
    });
    Call("victim", kRunDynamicFrameRate, 0.0f, 0.0f, &Named, &CountCleanup);
    Call("survivor", kRunDynamicFrameRate, 0.0f);
    manager->Update(kRunDynamicFrameRate);
    EXPECT_EQ(gRan, (std::vector<std::string>{"canceller", "survivor"}));
    EXPECT_EQ(gCleanups, 1);
}

TEST_F(DelayedCallTest, CancelQueriesAndClearing)
{
    clock.Set(0.0, 1);
    Call("a", kRunDynamicFrameRate, 5.0f, 0.0f, &Named, &CountCleanup);
    Call("b", kRunDynamicFrameRate, 5.0f, 0.0f, &KeepsData, &CountCleanup);
    Call("cleared", kRunDynamicFrameRate | kRunWhenCleared, 5.0f, 0.0f, &Named);
    EXPECT_TRUE(manager->HasDelayedCall(owner->GetInstanceID(), &KeepsData));
    // A matching owner and function are not enough: the predicate has the last word.
    EXPECT_FALSE(manager->HasDelayedCall(owner->GetInstanceID(), &Named, [](void*, void*) { return false; }, nullptr));

    // The null third argument does not narrow the match, since the call carries "b" as its data
    // and is dropped all the same.
    manager->CancelCallsForObjectAndFunction(owner->GetInstanceID(), &KeepsData, nullptr);
    EXPECT_FALSE(manager->HasDelayedCall(owner->GetInstanceID(), &KeepsData));
    EXPECT_EQ(gCleanups, 1);

    manager->ClearAll();
    EXPECT_EQ(gRan, (std::vector<std::string>{"cleared"}));  // only the run-when-cleared call runs
    // One clean-up came from the cancelled "b" and one from "a", which is dropped without running;
    // "cleared" has none.
    EXPECT_EQ(gCleanups, 2);
    EXPECT_EQ(manager->GetCallCount(), 0u);
}

TEST_F(DelayedCallTest, DelayedDestructionRunsByTimeOrWhenTheManagerIsCleared)
{
    clock.Set(0.0, 1);
    GameObject* doomed = CreateObjectOfType<GameObject>();
    // Kept because the pointer cannot be used to ask about the object after it has been destroyed.
    int32_t doomedID = doomed->GetInstanceID();
    DestroyObjectDelayed(doomed, 2.0f);
    clock.Set(1.0, 2);
    manager->Update(kRunDynamicFrameRate);
    EXPECT_EQ(ResolveInstanceID(doomedID), doomed);
    clock.Set(2.0, 3);
    // A fixed pass triggers the destruction as well; the dynamic pass at 1.0 left the object alone
    // only because the delay had not run out.
    manager->Update(kRunFixedFrameRate);
    EXPECT_EQ(ResolveInstanceID(doomedID), nullptr);

    // Cleared before the delay ran out: still destroyed, through the installed destroy.
    static int destroys;
    // Static so that the captureless callback can count in it, and set here because a static keeps
    // its value if the test is run again.
    destroys = 0;
    ObjectServices services = GetObjectServices();
    services.delayedDestroy = [](Object* o) { ++destroys; DeleteEngineObject(o); };
    InstallObjectServices(services);
    GameObject* second = CreateObjectOfType<GameObject>();
    int32_t secondID = second->GetInstanceID();
    DestroyObjectDelayed(second, 100.0f);
    DeleteEngineObject(manager);  // clean-up before deletion clears the calls
    // TearDown deletes whatever manager points to, so it needs a live one. This one is not put in
    // the slot, which is why the slot must be empty at the end.
    manager = CreateObjectOfType<DelayedCallManager>();
    services.delayedDestroy = nullptr;
    InstallObjectServices(services);
    EXPECT_EQ(ResolveInstanceID(secondID), nullptr);
    EXPECT_EQ(destroys, 1);
    EXPECT_FALSE(IsManagerInSlot(kDelayedCallManagerSlot));
}
