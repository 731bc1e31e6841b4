#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"
#include "PlatformDependent/rAziduZarezo/VeltoScreen.h"
#include "PlatformDependent/rAziduZarezo/VeltoTouches.h"
#include "Runtime/Logging/LogAssert.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    std::string g_Log;
    bool CaptureLog(int, const char* format, va_list args)
    {
        char line[512];
        std::vsnprintf(line, sizeof line, format, args);
        g_Log += line;
        return true;
    }

    // A 200 x 100 point view on a 400 x 200 pixel screen.
    class TouchTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ResetScreenManager();
            (void)VeltoUpdateScreenSize(400, 200, 3);
            ResetInput();
            m_View = std::make_shared<PlatformView>(PlatformView{0, 0, 200, 100});
        }
        void TearDown() override
        {
            InputCleanup();
            ResetScreenManager();
        }

        PlatformTouchRef MakeTouch(float x, float y, double time, std::shared_ptr<PlatformView> view = nullptr)
        {
            PlatformTouchRef touch = std::make_shared<PlatformTouch>();
            touch->view = view ? view : m_View;
            touch->windowX = touch->previousWindowX = x;
            touch->windowY = touch->previousWindowY = y;
            touch->timestamp = time;
            touch->phase = kTouchBegan;
            touch->tapCount = 1;
            return touch;
        }
        // The touch's next event: moved to (x, y) at time, with the given phase.
        static void Step(const PlatformTouchRef& touch, float x, float y, double time, int32_t phase)
        {
            touch->previousWindowX = touch->windowX;
            touch->previousWindowY = touch->windowY;
            touch->windowX = x;
            touch->windowY = y;
            touch->timestamp = time;
            touch->phase = phase;
        }
        void Send(const PlatformTouchRef& touch) { Send(touch, {touch}); }
        void Send(const PlatformTouchRef& touch, std::vector<PlatformTouchRef> all)
        {
            const PlatformTouchRef one[] = {touch};
            RecordTouches(one, all);
        }
        static Touch Published(uint32_t index)
        {
            Touch touch;
            EXPECT_TRUE(GetTouch(index, touch));
            return touch;
        }

        std::shared_ptr<PlatformView> m_View;
    };
}

// A touch that begins and ends in one frame: began, then ended with zero delta, then gone, in its slot.
TEST_F(TouchTest, TouchBeganAndEndedInOneFrameIsPublishedTwice)
{
    const PlatformTouchRef first = MakeTouch(10, 10, 1.0);
    Send(first);
    AdvanceTouchFrame();  // the first touch holds slot 0 from here on
    const PlatformTouchRef touch = MakeTouch(50, 25, 2.0);
    Send(touch, {first, touch});
    Step(touch, 60, 25, 2.01, kTouchEnded);
    Send(touch, {first, touch});
    AdvanceTouchFrame();
    ASSERT_EQ(2u, GetTouchCount());
    EXPECT_EQ(1, Published(1).fingerId);
    EXPECT_EQ(kTouchBegan, Published(1).phase);
    AdvanceTouchFrame();
    ASSERT_EQ(2u, GetTouchCount());
    EXPECT_EQ(1, Published(1).fingerId);
    EXPECT_EQ(kTouchEnded, Published(1).phase);
    EXPECT_EQ(0.0f, Published(1).deltaX);
    EXPECT_EQ(0.0f, Published(1).deltaY);
    AdvanceTouchFrame();
    EXPECT_EQ(1u, GetTouchCount());
    EXPECT_EQ(0, Published(0).fingerId);
    Touch none;
    EXPECT_FALSE(GetTouch(1, none));
}

// Positions are screen pixels from the bottom left; two moves in a frame add their deltas; a frame
// without events publishes the touch as stationary with zero delta and its last time delta.
TEST_F(TouchTest, MovesAddUpAndQuietFramesAreStationary)
{
    const PlatformTouchRef touch = MakeTouch(50, 25, 1.0);
    Send(touch);
    AdvanceTouchFrame();
    Touch began = Published(0);
    EXPECT_EQ(100.0f, began.positionX);
    EXPECT_EQ(150.0f, began.positionY);
    EXPECT_EQ(50.0f, began.rawPositionX);
    EXPECT_EQ(25.0f, began.rawPositionY);
    EXPECT_EQ(1.0f, began.pressure);
    EXPECT_EQ(1.0f, began.maximumPossiblePressure);

    Step(touch, 60, 25, 1.25, kTouchMoved);
    Send(touch);
    Step(touch, 60, 35, 1.5, kTouchMoved);
    Send(touch);
    AdvanceTouchFrame();
    const Touch moved = Published(0);
    EXPECT_EQ(kTouchMoved, moved.phase);
    EXPECT_FLOAT_EQ(20.0f, moved.deltaX);
    EXPECT_FLOAT_EQ(-20.0f, moved.deltaY);
    EXPECT_FLOAT_EQ(0.5f, moved.deltaTime);

    AdvanceTouchFrame();
    const Touch still = Published(0);
    EXPECT_EQ(kTouchStationary, still.phase);
    EXPECT_EQ(0.0f, still.deltaX);
    EXPECT_EQ(0.0f, still.deltaY);
    EXPECT_FLOAT_EQ(0.5f, still.deltaTime);
    EXPECT_EQ(1u, GetTouchCountExcludingEnded());
}

// A touch the event no longer lists is cancelled, then freed.
TEST_F(TouchTest, TouchMissingFromAllTouchesIsCancelled)
{
    const PlatformTouchRef lost = MakeTouch(10, 10, 1.0);
    const PlatformTouchRef kept = MakeTouch(20, 20, 1.0);
    Send(lost, {lost, kept});
    Send(kept, {lost, kept});
    AdvanceTouchFrame();
    Step(kept, 30, 20, 1.1, kTouchMoved);
    Send(kept, {kept});
    AdvanceTouchFrame();
    ASSERT_EQ(2u, GetTouchCount());
    EXPECT_EQ(kTouchCanceled, Published(0).phase);
    EXPECT_EQ(kTouchMoved, Published(1).phase);
    EXPECT_EQ(1u, GetTouchCountExcludingEnded());
    AdvanceTouchFrame();
    ASSERT_EQ(1u, GetTouchCount());
    EXPECT_EQ(1, Published(0).fingerId);
}

// Ignored views' touches never publish; main-view-relative ones are located in the main view.
TEST_F(TouchTest, ViewProcessingModes)
{
    static std::shared_ptr<PlatformView> s_MainView;
    s_MainView = m_View;
    EngineEntryServices entry = GetEngineEntryServices();
    entry.getMainView = [] { return s_MainView; };
    ScopedServices<EngineEntryServices, GetEngineEntryServices, InstallEngineEntryServices> scope(entry);

    auto toolbar = std::make_shared<PlatformView>(PlatformView{0, 60, 200, 40});
    auto strip = std::make_shared<PlatformView>(PlatformView{100, 50, 100, 50});
    SetViewTouchProcessing(toolbar, 0);
    SetViewTouchProcessing(strip, 1);
    const PlatformTouchRef tap = MakeTouch(10, 70, 1.0, toolbar);
    const PlatformTouchRef relative = MakeTouch(150, 75, 1.0, strip);
    Send(tap, {tap, relative});
    Send(relative, {tap, relative});
    AdvanceTouchFrame();
    ASSERT_EQ(1u, GetTouchCount());
    EXPECT_EQ(150.0f, Published(0).rawPositionX);  // main-view points, not the strip's (50, 25)
    EXPECT_EQ(75.0f, Published(0).rawPositionY);
    EXPECT_EQ(300.0f, Published(0).positionX);
    EXPECT_EQ(50.0f, Published(0).positionY);

    // Mode 2 takes the strip out of both sets: its own coordinates again.
    SetViewTouchProcessing(strip, 2);
    SetViewTouchProcessing(toolbar, 2);
    Step(relative, 150, 75, 1.1, kTouchMoved);
    Send(relative, {relative});
    AdvanceTouchFrame();
    EXPECT_EQ(50.0f, Published(0).rawPositionX);
    s_MainView.reset();
}

// The 129th touch logs "Out of free touches!" and is not tracked.
TEST_F(TouchTest, The129thTouchFindsNoSlot)
{
    std::vector<PlatformTouchRef> all;
    for (int i = 0; i < 129; ++i)
        all.push_back(MakeTouch(float(i), 1, 1.0));
    SetLogPrintHook(&CaptureLog);
    g_Log.clear();
    RecordTouches(all, all);
    SetLogPrintHook(nullptr);
    EXPECT_NE(std::string::npos, g_Log.find("Out of free touches!"));
    EXPECT_EQ(g_Log.find("Out of free touches!"), g_Log.rfind("Out of free touches!"));
    AdvanceTouchFrame();
    EXPECT_EQ(128u, GetTouchCount());
    EXPECT_EQ(127, Published(127).fingerId);
}

// Samples are kept per frame up to 120; the 121st only updates the latest value.
TEST_F(TouchTest, AccelerationSamplesPerFrame)
{
    for (int i = 0; i < 121; ++i)
    {
        const float xyz[3] = {float(i), 0, -1};
        PushAccelerationSample(xyz, 1.0 + i / 100.0);
    }
    EXPECT_EQ(120u, GetAccelerationSampleCount());
    float latest[3];
    GetAcceleration(latest);
    EXPECT_EQ(120.0f, latest[0]);
    AccelerationSample sample;
    ASSERT_TRUE(GetAccelerationSample(1, sample));
    EXPECT_NEAR(0.01f, sample.dt, 1e-5);
    AdvanceTouchFrame();
    const float next[3] = {1, 2, 3};
    PushAccelerationSample(next, 3.0);
    EXPECT_EQ(1u, GetAccelerationSampleCount());
}

// The input step: the first one of a running player resets the touches (once); each polls device
// motion, then the accelerometer, then advances the touches, whose frame ends with the controllers.
TEST_F(TouchTest, InputStepPollsInOrderAndResetsTheTouchesOnce)
{
    static std::string s_Calls;
    s_Calls.clear();
    EngineEntryServices entry = GetEngineEntryServices();
    entry.pollDeviceMotion = [] { s_Calls += "motion "; };
    entry.pollAccelerometer = [] { s_Calls += "accelerometer "; };
    entry.pollGameControllers = [] { s_Calls += "controllers "; };
    ScopedServices<EngineEntryServices, GetEngineEntryServices, InstallEngineEntryServices> scope(entry);

    // The reset belongs to the process's first step: a repeated run of this test keeps the touch.
    static bool s_FirstStep = true;
    const bool firstStep = s_FirstStep;
    s_FirstStep = false;

    Send(MakeTouch(10, 10, 1.0));  // before the first step: dropped by its reset
    VeltoUpdateInput();
    EXPECT_EQ("motion accelerometer controllers ", s_Calls);
    EXPECT_EQ(firstStep ? 0u : 1u, GetTouchCount());
    EXPECT_EQ(2u, GetInputFrameNumber());

    Send(MakeTouch(10, 10, 2.0));
    VeltoUpdateInput();
    EXPECT_EQ(firstStep ? 1u : 2u, GetTouchCount());
    EXPECT_EQ(3u, GetInputFrameNumber());
}
