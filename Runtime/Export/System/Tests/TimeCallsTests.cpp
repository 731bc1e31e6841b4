/*
 * Drives a real TimeManager from a hand-moved clock and reads it back through the time calls. The
 * fixture installs the clock, puts the manager into its slot and runs the first frames, so that a
 * test starts from a settled state. A test then moves g_TimeCallsClock, calls Update for a frame
 * and StepFixedTime for the fixed steps within it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Export/System/TimeCalls.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Utilities/CoreServices.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    double g_TimeCallsClock = 0;
    double TimeCallsClock() { return g_TimeCallsClock; }

    std::vector<std::string> g_TimeCallLogs;
    void RecordTimeCallLog(const LogEntry& entry, LogType, bool) { g_TimeCallLogs.push_back(entry.message); }

    class TimeCallsTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            PlayerLoopServices services = GetPlayerLoopServices();
            services.getTimeSinceStartup = &TimeCallsClock;
            // The fake clock goes in before the manager is created and reset, so its start time is
            // taken from 10.0 and not from the real clock.
            clockScope = std::make_unique<ClockScope>(services);
            g_TimeCallsClock = 10.0;
            time = CreateObjectOfType<TimeManager>();
            time->Reset();
            time->AwakeAfterLoad(AwakeFromLoadMode(0));
            time->ResetTime(true);
            SetManagerInSlot(kTimeManagerSlot, time);
            // Past the reset's first frame and its nominal frame.
            time->Update();
            g_TimeCallsClock += 0.02;
            time->Update();
            // Uses up the fixed steps that the first frames left due; otherwise they would mix
            // with the steps a test counts on.
            while (time->StepFixedTime())
            {
            }
        }
        void TearDown() override
        {
            // Undoes the setup backwards: the slot is emptied before the object is deleted, so it
            // doesn't keep a dangling pointer, and the clock goes last.
            SetManagerInSlot(kTimeManagerSlot, nullptr);
            DeleteEngineObject(time);
            clockScope.reset();
        }

        typedef ScopedServices<PlayerLoopServices, GetPlayerLoopServices, InstallPlayerLoopServices> ClockScope;
        std::unique_ptr<ClockScope> clockScope;
        TimeManager* time = nullptr;
    };
}

TEST_F(TimeCallsTest, TimeScaleRange)
{
    CoreServices services = GetCoreServices();
    services.logEntryHandlersInvoker = &RecordTimeCallLog;
    ScopedServices<CoreServices, GetCoreServices, InstallCoreServices> scope(services);
    g_TimeCallLogs.clear();

    TimeCall_SetTimeScale(100.0f);
    EXPECT_EQ(100.0f, TimeCall_GetTimeScale());
    TimeCall_SetTimeScale(0.0f);
    EXPECT_EQ(0.0f, TimeCall_GetTimeScale());
    EXPECT_TRUE(g_TimeCallLogs.empty());
    // 2 is neither limit, so clamping 100.5 to 100 or -0.1 to 0 would show as a change.
    TimeCall_SetTimeScale(2.0f);
    for (float bad : { 100.5f, -0.1f, std::nanf("") })
    {
        // NaN fails every ordered comparison, so it must be caught as well as values beyond the
        // two ends.
        TimeCall_SetTimeScale(bad);
        EXPECT_EQ(2.0f, TimeCall_GetTimeScale()) << bad;
    }
    ASSERT_EQ(3u, g_TimeCallLogs.size());
    for (const std::string& message : g_TimeCallLogs)
        EXPECT_EQ("Time.timeScale is out of range. Needs to be between 0 and 100.", message);
}

TEST_F(TimeCallsTest, FixedStepReadsTheFixedClockAndFramesTheFrameClock)
{
    time->SetTimeScale(0.5f);
    g_TimeCallsClock += 0.1;
    time->Update();
    // At scale 0.5 the clock's 0.1 becomes 0.05 of scaled time, and the unscaled delta stays 0.1.
    EXPECT_FLOAT_EQ(0.05f, TimeCall_GetDeltaTime());
    EXPECT_FLOAT_EQ(0.1f, TimeCall_GetUnscaledDeltaTime());
    EXPECT_FLOAT_EQ((float)time->GetDynamicTime(), TimeCall_GetTime());
    EXPECT_EQ(time->GetFrameCount(), TimeCall_GetFrameCount());
    EXPECT_FLOAT_EQ(0.02f, TimeCall_GetFixedDeltaTime());

    // The frame's 0.05 covers at least one fixed step of 0.02. Until stepping ends, the delta and
    // time calls answer from the fixed clock.
    ASSERT_TRUE(time->StepFixedTime());
    EXPECT_EQ(TimeCall_GetFixedDeltaTime(), TimeCall_GetDeltaTime());
    EXPECT_FLOAT_EQ((float)time->GetFixedTime(), TimeCall_GetTime());
    while (time->StepFixedTime())
    {
    }
    // The StepFixedTime that returned false also switched the calls back to the frame's delta.
    EXPECT_FLOAT_EQ(0.05f, TimeCall_GetDeltaTime());

    // Scaled time stands still at scale 0; real time goes on, within a frame too.
    time->SetTimeScale(0.0f);
    const float before = TimeCall_GetTime();
    const float realBefore = TimeCall_GetRealtimeSinceStartup();
    g_TimeCallsClock += 0.5;
    // No Update has run since the clock moved, so real time is read from the clock itself and not
    // from a value stored per frame.
    EXPECT_FLOAT_EQ(realBefore + 0.5f, TimeCall_GetRealtimeSinceStartup());
    time->Update();
    EXPECT_EQ(before, TimeCall_GetTime());
    EXPECT_GT(TimeCall_GetUnscaledTime(), 0.5f);
}
