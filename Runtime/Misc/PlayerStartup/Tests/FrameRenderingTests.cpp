/*
 * Drives the player's frame rendering and presenting against a fake device and a fake screen, and
 * checks the exact order of the calls that reach them. The device overrides and the camera hook
 * append strings to one shared event list, which the tests compare whole or count by entry. The
 * fixture installs the fakes before a test and takes them out afterwards, because the device,
 * screen manager, player services and rendered-not-presented flag live outside it.
 */
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Misc/PlayerStartup/PlayerFrameRendering.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

namespace
{
    // Static storage lets the captureless hook lambdas write here as well as the device; SetUp
    // empties it so that no test sees another's events.
    std::vector<std::string> g_Events;

    // Records the frame's device calls in order, with the events of the cameras' hook.
    class FrameDevice : public TestGfxDevice
    {
    public:
        FrameDevice() : TestGfxDevice(11) {}
        bool valid = true;
        bool recovers = false;
        bool handlesTiming = false;
        bool IsValidState() override { return valid; }
        bool HandleInvalidState() override
        {
            g_Events.push_back("HandleInvalidState");
            // A device that recovers is valid from here on, while one that does not stays invalid
            // and meets the next frame in the same state.
            valid = recovers;
            return recovers;
        }
        bool HandlesPresentTiming() const override { return handlesTiming; }
        void BeginFrame() override
        {
            // This override has to keep the flag itself: a frame left open by one render call is
            // recognised by the next, which then does not begin another.
            m_State.insideFrame = true;
            g_Events.push_back("BeginFrame");
        }
        void EndFrame() override
        {
            m_State.insideFrame = false;
            g_Events.push_back("EndFrame");
        }
        void PresentFrameForEye(int eye) override { g_Events.push_back("Present " + std::to_string(eye)); }
        int SetActiveDisplay(int index) override
        {
            g_Events.push_back("Display " + std::to_string(index));
            return 0;
        }
        void SetStereoTarget(int target) override { g_Events.push_back("StereoTarget " + std::to_string(target)); }
    };

    class FrameScreen : public ScreenManager
    {
    public:
        bool stereo = false;
        int GetWidth() const override { return 750; }
        int GetHeight() const override { return 1334; }
        bool IsStereoscopic() const override { return stereo; }
    };

    std::string s_Printed;
    bool RecordPrint(int, const char* format, va_list args)
    {
        // Text beyond 511 characters is cut, so a searched message has to fit within that.
        char text[512];
        std::vsnprintf(text, sizeof(text), format, args);
        s_Printed += text;
        return true;
    }

    class FrameRenderingTests : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            g_Events.clear();
            s_Printed.clear();
            SetGfxDeviceForTests(&device);
            screen = new FrameScreen;
            InitializeScreenManager(screen);
            PlayerServices player = saved;
            player.renderDisplayCameras = [](int index) { g_Events.push_back("Cameras " + std::to_string(index)); };
            InstallPlayerServices(player);
            SetFrameRenderedNotPresented(false);
        }
        void TearDown() override
        {
            InstallPlayerServices(saved);
            ReleaseScreenManager();
            ResetDisplayList();
            // The device is a member of the fixture and dies with it, so the global pointer must
            // not outlast the test.
            SetGfxDeviceForTests(nullptr);
            SetLogPrintHook(nullptr);
            SetFrameRenderedNotPresented(false);
        }
        // Matches whole strings: "Present 0" does not count towards "Present -1".
        size_t Count(const std::string& event) const
        {
            size_t count = 0;
            for (const std::string& e : g_Events)
                count += e == event ? 1 : 0;
            return count;
        }
        FrameDevice device;
        FrameScreen* screen = nullptr;
        // Copied when the fixture is constructed, before SetUp installs the camera hook, so
        // TearDown puts back the services as they were.
        PlayerServices saved = GetPlayerServices();
    };

    TEST_F(FrameRenderingTests, DeviceThatStaysInvalidSkipsEachFrameWithOneLine)
    {
        device.valid = false;
        SetLogPrintHook(RecordPrint);
        // Both starting values are tried because a skipped frame must leave the flag as it found
        // it, not merely clear or set it.
        for (bool before : {false, true})
        {
            SetFrameRenderedNotPresented(before);
            s_Printed.clear();
            PlayerRenderFrame(false);
            EXPECT_EQ(before, IsFrameRenderedNotPresented());
            const std::string line = "Skipped rendering frame because GfxDevice is in invalid state (device lost)";
            EXPECT_NE(std::string::npos, s_Printed.find(line));
            // First and last match coincide only if the line was printed once; the check above
            // rules out both being npos.
            EXPECT_EQ(s_Printed.find(line), s_Printed.rfind(line));
        }
        EXPECT_EQ(0u, Count("BeginFrame"));

        // A device that recovers renders the frame.
        device.valid = false;
        device.recovers = true;
        PlayerRenderFrame(false);
        EXPECT_EQ(1u, Count("BeginFrame"));
        EXPECT_TRUE(IsFrameRenderedNotPresented());
    }

    TEST_F(FrameRenderingTests, OnlyActiveDisplaysRenderAndStereoRendersTwice)
    {
        int main = 0, external = 0;
        void* screens[] = {&main, &external};
        UpdateDisplayList(screens, 2);
        PlayerRenderFrame(false);
        // Display 1 is listed but not yet active, so it gets no events. Passing false leaves the
        // device frame open: there is no EndFrame and no present.
        EXPECT_EQ((std::vector<std::string>{"BeginFrame", "Display 0", "Cameras 0"}), g_Events);

        g_Events.clear();
        SetDisplayActive(1, true);
        screen->stereo = true;
        PlayerRenderFrame(true);  // still inside the first frame's device frame: no second begin
        // The camera hook runs once per display even in stereo; the stereo part shows as the
        // target going to 1 and back to 0. Passing true ends the frame and presents once, after
        // both displays.
        EXPECT_EQ((std::vector<std::string>{"Display 0", "Cameras 0", "StereoTarget 1", "StereoTarget 0", "Display 1", "Cameras 1",
                                            "StereoTarget 1", "StereoTarget 0", "EndFrame", "Present -1"}),
                  g_Events);
        EXPECT_FALSE(IsFrameRenderedNotPresented());
    }

    TEST_F(FrameRenderingTests, TheFrameCaptureHookSurroundsThePresent)
    {
        // Starts from the installed services, so the fixture's camera hook stays in place;
        // TearDown undoes the change.
        PlayerServices player = GetPlayerServices();
        player.framePresentHook = [](int before) { g_Events.push_back("Hook " + std::to_string(before)); };
        InstallPlayerServices(player);
        PresentFrameWithHooks();
        EXPECT_EQ((std::vector<std::string>{"Hook 1", "Present -1", "Hook 0"}), g_Events);
        g_Events.clear();
        PresentFrame();  // the plain present leaves the hook out
        EXPECT_EQ((std::vector<std::string>{"Present -1"}), g_Events);
    }

    TEST_F(FrameRenderingTests, WithoutPresentTimingAFrameIsPresentedAtTheNextFramesStart)
    {
        // Two frames of the loop's steps: render, after-draw, then the next frame's before-update.
        RunPresentBeforeUpdateStep();
        // SetUp cleared the flag, so no rendered frame is waiting and the step presents nothing.
        EXPECT_EQ(0u, Count("Present -1"));
        RunRenderFrameStep();
        RunPresentAfterDrawStep();
        EXPECT_EQ(0u, Count("Present -1"));
        // The after-draw step still closes the device frame, although the present is put off.
        EXPECT_EQ(1u, Count("EndFrame"));
        EXPECT_TRUE(IsFrameRenderedNotPresented());
        RunPresentBeforeUpdateStep();
        EXPECT_EQ(1u, Count("Present -1"));
        EXPECT_FALSE(IsFrameRenderedNotPresented());
        // The flag is already cleared, so repeating the step must not present the same frame
        // twice.
        RunPresentBeforeUpdateStep();
        EXPECT_EQ(1u, Count("Present -1"));

        // A device that times its presents presents after drawing.
        device.handlesTiming = true;
        RunRenderFrameStep();
        RunPresentAfterDrawStep();
        // The count goes from 1 to 2 in the after-draw step itself, and the before-update step
        // that follows must leave it at 2.
        EXPECT_EQ(2u, Count("Present -1"));
        RunPresentBeforeUpdateStep();
        EXPECT_EQ(2u, Count("Present -1"));
    }
}
