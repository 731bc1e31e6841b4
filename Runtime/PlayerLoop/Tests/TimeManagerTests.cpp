/*
 * Drives TimeManager directly, without the loop: each test moves the injected clock, calls Update
 * for a frame, then takes the due fixed steps. Most tests first get past the special frames after
 * a reset with StartTimeManager, so that the next Update measures real clock time. The fixture
 * supplies the manager, already reset, and the clock.
 */
#include <cmath>
#include <limits>

#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/PlayerLoop/Tests/PlayerLoopTestSupport.h"
#include "Runtime/SceneLoading/LoadingServices.h"

namespace
{
    // Calls StepFixedTime until it returns false. That last call matters as well: it ends the
    // fixed step and brings the frame's time back for readers.
    int RunDueFixedSteps(TimeManager& time)
    {
        int runs = 0;
        while (time.StepFixedTime())
            ++runs;
        return runs;
    }

    // Past the reset's first frame, its nominal frame and the first fixed step.
    void StartTimeManager(TimeManager& time)
    {
        time.Update();
        gPlayerLoopTestClock += 0.02;
        time.Update();
        RunDueFixedSteps(time);
    }
}

using TimeManagerTest = PlayerLoopFixture;

TEST_F(TimeManagerTest, FixedStepsRunForEachDueFixedTimestep)
{
    struct Case
    {
        double frame;
        int runs;
        double lag;
    };
    // From 0.02, a frame of 0.05 leads to 0.07: fixed steps at 0.04 and 0.06 run and 0.01 is left
    // over. A frame of 0.01 leads to 0.03, short of the next step at 0.04, so none runs.
    const Case cases[] = {{0.05, 2, 0.01}, {0.01, 0, 0.01}, {0.02, 1, 0.0}, {0.1, 5, 0.0}};
    for (const Case& c : cases)
    {
        time->ResetTime(true);
        StartTimeManager(*time);
        gPlayerLoopTestClock += c.frame;
        time->Update();
        EXPECT_EQ(time->ShouldRunFixedStep(), c.runs > 0) << c.frame;
        EXPECT_EQ(RunDueFixedSteps(*time), c.runs) << c.frame;
        EXPECT_NEAR(time->GetDynamicTime() - time->GetFixedTime(), c.lag, 1e-6) << c.frame;
        EXPECT_FALSE(time->IsUsingFixedTimeStep());
        EXPECT_EQ(time->GetCurTime(), time->GetDynamicTime()) << "after the last test the frame's time is back";
    }

    // Inside a fixed step readers see the fixed clock.
    gPlayerLoopTestClock += 0.02;
    time->Update();
    ASSERT_TRUE(time->StepFixedTime());
    EXPECT_TRUE(time->IsUsingFixedTimeStep());
    EXPECT_EQ(time->GetCurTime(), time->GetFixedTime());
    EXPECT_FLOAT_EQ(time->GetDeltaTime(), 0.02f);
}

TEST_F(TimeManagerTest, ALongFrameAdvancesByTheMaximumAllowedTimestepAndRunsAtMost17FixedSteps)
{
    StartTimeManager(*time);
    const double before = time->GetCurTime();
    gPlayerLoopTestClock += 2.0;
    time->Update();
    EXPECT_NEAR(time->GetCurTime() - before, 0.33333334, 1e-7);
    // From 0.02 the frame reaches about 0.3533. The last step that fits is 0.34, and (0.34 - 0.02)
    // / 0.02 = 16.
    EXPECT_EQ(RunDueFixedSteps(*time), 16);

    // The most runs any frame can get: the fixed time's lag under one step plus a full frame.
    int most = 0;
    for (int frame = 0; frame < 50; ++frame)
    {
        // These varied frame lengths leave a different lag each time. The 5 s frame after them is
        // cut to 0.3333, so a lag of at least 0.0067 brings it to 0.34, which is 17 steps. An 18th
        // would need 0.36, more than a lag below 0.02 can add.
        gPlayerLoopTestClock += 0.29 + frame * 0.001;
        time->Update();
        int runs = RunDueFixedSteps(*time);
        most = runs > most ? runs : most;
        gPlayerLoopTestClock += 5.0;
        time->Update();
        runs = RunDueFixedSteps(*time);
        most = runs > most ? runs : most;
    }
    EXPECT_LE(most, 17);
    EXPECT_EQ(most, 17);
}

TEST_F(TimeManagerTest, AfterAResetTheFirstFrameStaysTheSecondIsNominalTheThirdIsReal)
{
    // The scale shows which clocks it affects: the nominal frame becomes 0.02 * 0.5 = 0.01 and the
    // real one 0.1 * 0.5 = 0.05, while the unscaled delta stays 0.1.
    time->SetTimeScale(0.5f);
    time->ResetTime(true);
    gPlayerLoopTestClock += 1.0;
    time->Update();
    EXPECT_EQ(time->GetCurTime(), 0.0);
    EXPECT_EQ(time->GetFrameCount(), 1);
    EXPECT_DOUBLE_EQ(time->GetTimeSinceStartup(), 0.0) << "the first frame leaves the active holder alone";
    EXPECT_NEAR(time->GetRealtimeSinceStartup(), 1.0, 1e-9);

    // One fixed step runs at fixed time 0 before fixed time advances.
    ASSERT_TRUE(time->StepFixedTime());
    EXPECT_EQ(time->GetFixedTime(), 0.0);
    EXPECT_FALSE(time->StepFixedTime());

    // The 3 s that pass here must not show up in frame time, as the second frame ignores the
    // clock.
    gPlayerLoopTestClock += 3.0;
    time->Update();
    EXPECT_NEAR(time->GetCurTime(), 0.01, 1e-7);
    EXPECT_EQ(time->GetFrameCount(), 2);

    gPlayerLoopTestClock += 0.1;
    time->Update();
    EXPECT_NEAR(time->GetCurTime(), 0.01 + 0.05, 1e-6);
    EXPECT_NEAR(time->GetDeltaTime(), 0.05, 1e-6);
    EXPECT_NEAR(time->GetUnscaledDeltaTime(), 0.1, 1e-6);
}

TEST_F(TimeManagerTest, ScaleZeroStopsFrameTimeNotUnscaledTime)
{
    StartTimeManager(*time);
    time->SetTimeScale(0.0f);
    const double frameTime = time->GetCurTime();
    const double unscaled = time->GetTimeSinceStartup();
    for (int frame = 0; frame < 3; ++frame)
    {
        gPlayerLoopTestClock += 0.1;
        time->Update();
        // Fixed steps become due through frame time, so none runs while it stands still.
        EXPECT_EQ(RunDueFixedSteps(*time), 0);
    }
    EXPECT_EQ(time->GetCurTime(), frameTime);
    EXPECT_EQ(time->GetDeltaTime(), 0.0f);
    // With a delta of 0 there is no inverse to compute, and the getter gives 1.
    EXPECT_EQ(time->GetInverseDeltaTime(), 1.0f);
    EXPECT_NEAR(time->GetTimeSinceStartup() - unscaled, 0.3, 1e-6);
}

TEST_F(TimeManagerTest, SetTimeScaleAcceptsZeroToOneHundred)
{
    struct Case
    {
        float scale;
        bool accepted;
    };
    // Both limits are allowed values. NaN has its own case because every ordered comparison with
    // it is false, so a check for "below 0 or above 100" alone would let it through.
    const Case cases[] = {{100.0f, true},  {0.0f, true},  {2.5f, true},
                          {100.5f, false}, {-0.1f, false}, {std::numeric_limits<float>::quiet_NaN(), false}};
    for (const Case& c : cases)
    {
        // A known value is set before each case, so a refused scale can be recognised by the 1
        // that stays.
        time->SetTimeScale(1.0f);
        PlayerLoopLogRecorder log;
        time->SetTimeScale(c.scale);
        EXPECT_EQ(time->GetTimeScale(), c.accepted ? c.scale : 1.0f) << c.scale;
        EXPECT_EQ(log.Count("Time.timeScale is out of range. Needs to be between 0 and 100."), c.accepted ? 0u : 1u)
            << c.scale;
    }
}

TEST_F(TimeManagerTest, TimeSinceLevelLoadIsZeroOnTheFrameAfterALoad)
{
    StartTimeManager(*time);
    gPlayerLoopTestClock += 0.25;
    time->Update();
    ASSERT_GT(time->GetCurTime(), 0.2);
    time->MarkFirstFrame();
    gPlayerLoopTestClock += 0.1;
    time->Update();
    EXPECT_EQ(time->GetTimeSinceLevelLoad(), 0.0f);
    gPlayerLoopTestClock += 0.1;
    time->Update();
    // The clock moved by 0.1, yet time advances by 0.02: a marked first frame is followed by a
    // nominal one, just as after a reset.
    EXPECT_NEAR(time->GetTimeSinceLevelLoad(), 0.02f, 1e-6) << "the next frame advances by the nominal step";
}

TEST_F(TimeManagerTest, CheckConsistencyLimitsTheTimestepsAndTheTimeScale)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float fixed, maximum, scale;
        float expectedFixed, expectedMaximum, expectedScale;
    };
    // The fixed timestep is limited to 0.0001 to 10, then the maximum is raised to at least that
    // limited value: 50 becomes 10 and pulls 0.5 up to 10. NaN falls back to 0.02 for the timestep
    // and 1 for the scale, while other scales are limited to 0 to 100.
    const Case cases[] = {
        {0.00001f, 0.5f, 1.0f, 0.0001f, 0.5f, 1.0f},
        {0.0f, 0.5f, 1.0f, 0.0001f, 0.5f, 1.0f},
        {50.0f, 0.5f, 1.0f, 10.0f, 10.0f, 1.0f},
        {0.1f, 0.05f, 1.0f, 0.1f, 0.1f, 1.0f},
        {nan, 0.5f, nan, 0.02f, 0.5f, 1.0f},
        {0.02f, 0.5f, 250.0f, 0.02f, 0.5f, 100.0f},
        {0.02f, 0.5f, -3.0f, 0.02f, 0.5f, 0.0f},
    };
    for (const Case& c : cases)
    {
        time->Reset();
        time->SetFixedDeltaTime(c.fixed);
        time->SetMaximumDeltaTime(c.maximum);
        // Stores the scale without the range check of SetTimeScale, which would refuse 250 or NaN
        // before CheckConsistency could see it.
        time->SetStoredTimeScale(c.scale);
        time->CheckConsistency();
        EXPECT_FLOAT_EQ(time->GetFixedDeltaTime(), c.expectedFixed) << c.fixed;
        EXPECT_FLOAT_EQ(time->GetMaximumDeltaTime(), c.expectedMaximum) << c.fixed;
        // The particle limit is raised with the fixed timestep too: it stays 0.03 for a timestep
        // of 0.02 but becomes 0.1 for one of 0.1.
        EXPECT_FLOAT_EQ(time->GetMaximumParticleDeltaTime(), std::fmax(0.03f, c.expectedFixed)) << c.fixed;
        EXPECT_FLOAT_EQ(time->GetTimeScale(), c.expectedScale) << c.scale;
    }
}

TEST_F(TimeManagerTest, AfterAPauseTheNextFrameAdvancesByTheNominalStep)
{
    StartTimeManager(*time);
    time->SetTimeScale(2.0f);
    const double before = time->GetCurTime();
    time->ResetDeltaAfterPause();
    gPlayerLoopTestClock += 30.0;
    time->Update();
    // The nominal step is scaled, 0.02 * 2 = 0.04, and the 30 s pause is left out.
    EXPECT_NEAR(time->GetCurTime() - before, 0.04, 1e-6);
}

TEST_F(TimeManagerTest, TheDelayedCallClocksAndTheLoadingFirstFrameMarkReachTheTimeManager)
{
    const ObjectServices savedObjects = GetObjectServices();
    const LoadingServices savedLoading = GetLoadingServices();
    InstallTimeManagerServices();
    StartTimeManager(*time);
    gPlayerLoopTestClock += 0.05;
    time->Update();
    DelayedCallTimeSource& clocks = *GetObjectServices().delayedCallTimeSource;
    EXPECT_EQ(clocks.GetFrameTime(), time->GetDynamicTime());
    EXPECT_EQ(clocks.GetCurTime(), time->GetCurTime());
    EXPECT_EQ(clocks.GetFrameCount(), 3);
    // The 0.05 frame makes two steps due. One is taken here to read the clocks inside it, and
    // RunDueFixedSteps below takes the other and returns to frame time.
    ASSERT_TRUE(time->StepFixedTime());
    EXPECT_EQ(clocks.GetFixedTime(), time->GetFixedTime());
    EXPECT_EQ(clocks.GetCurTime(), time->GetFixedTime()) << "scripts see the fixed clock inside a fixed step";
    RunDueFixedSteps(*time);

    GetLoadingServices().markFirstFrame();
    const double before = time->GetDynamicTime();
    gPlayerLoopTestClock += 0.5;
    time->Update();
    EXPECT_EQ(time->GetDynamicTime(), before);
    EXPECT_EQ(time->GetTimeSinceLevelLoad(), 0.0f);

    // The clocks look the manager up in its slot on each call, so the reference taken earlier
    // stays usable and gives zeros once the slot is empty.
    SetManagerInSlot(kTimeManagerSlot, nullptr);
    EXPECT_EQ(clocks.GetFrameTime(), 0.0);
    EXPECT_EQ(clocks.GetFrameCount(), 0);
    GetLoadingServices().markFirstFrame();  // no time manager: nothing happens
    SetManagerInSlot(kTimeManagerSlot, time);
    InstallObjectServices(savedObjects);
    InstallLoadingServices(savedLoading);
}
