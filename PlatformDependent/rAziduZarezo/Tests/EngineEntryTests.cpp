#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <ftw.h>
#include <functional>
#include <string>
#include <sys/stat.h>

#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include <vector>

#include "PlatformDependent/rAziduZarezo/ScreenManagerIPhone.h"
#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"
#include "PlatformDependent/rAziduZarezo/VeltoScreen.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Misc/PlayerStartup/PlayerStartup.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Utilities/EngineStart.h"
#include "Testing/ContentBuilder/ContentBuilder.h"
#include "Testing/Harness/FreshProcess.h"

namespace
{
    int g_Shutdowns = 0;
    void CountShutdown() { ++g_Shutdowns; }

    // Console lines to standard error, where a death test reads them.
    bool PrintToStandardError(int, const char* format, va_list args)
    {
        std::vfprintf(stderr, format, args);
        return true;
    }

    int RemoveBundleEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

    // New player settings at their defaults; null when the type cannot be produced.
    PlayerSettings* NewDefaultPlayerSettings()
    {
        auto* settings = static_cast<PlayerSettings*>(
            ProduceObjectFromType(TYPEOF(PlayerSettings), TYPEOF(PlayerSettings), 0, kMemBaseObject, kCreateObjectDefault));
        if (settings != nullptr)
            settings->Reset();
        return settings;
    }
}

// The build's renderer codes against the shell's preference list (at most three examined).
TEST(EngineEntryTest, RendererCodesMapToThePreferenceList)
{
    struct Case
    {
        std::vector<int32_t> codes;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{16, 11, 8}, {4, 3, 2}},
        {{16, 8}, {4, 2}},
        {{}, {2}},
        {{17, 20, 21, 8}, {2}},  // the known code lies beyond the examined three
        {{11, 99}, {3}},
    };
    for (const Case& c : cases)
    {
        int out[3] = {};
        const int count = RenderingAPIsFromRendererCodes(c.codes.data(), int(c.codes.size()), 3, out);
        EXPECT_EQ(c.expected, std::vector<int>(out, out + count)) << ::testing::PrintToString(c.codes);
    }
}

// A script quit (the input manager's quit byte) cleans up once, then calls the quit handler; the
// process lives on, and a later terminate must not shut the engine down again.
TEST(EngineEntryTest, AScriptQuitCleansUpOnceThenCallsTheQuitHandler)
{
    RunInFreshProcess([] {
        GetGlobalCallbacks().onPlayerShutdown.Register(&CountShutdown);
        VeltoCleanup();  // before the engine started: nothing to do
        EXPECT_FALSE(VeltoIsCleanedUp());
        ASSERT_TRUE(StartEngine(EngineStartProfile::kEngine));
        InputManager* input = static_cast<InputManager*>(ProduceObjectFromType(TYPEOF(InputManager), TYPEOF(InputManager), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, input);
        input->Reset();
        SetManagerInSlot(kInputManagerSlot, input);
        input->RequestQuitAndStop();
        static int quits = 0;
        EngineEntryServices services;
        services.quit = [] { ++quits; };
        InstallEngineEntryServices(services);

        VeltoPlayerLoop();
        EXPECT_EQ(1, quits);
        EXPECT_TRUE(VeltoIsCleanedUp());
        VeltoCleanup();  // the later terminate
        EXPECT_EQ(1, g_Shutdowns);
        ResetEngineEntryServices();
        GetGlobalCallbacks().onPlayerShutdown.Unregister(&CountShutdown);
    });
}

TEST(EngineEntryTest, PauseCallsOffTheMainThreadWarn)
{
    ::testing::internal::CaptureStdout();
    std::thread other([] { CheckCalledOnMainThread(); });
    other.join();
    CheckCalledOnMainThread();
    EXPECT_EQ("Warning: Calling VeltoPause functions should be done on the main thread!", ::testing::internal::GetCapturedStdout());
}

// After the start at launch on the sample, no rendering API could be chosen (the shell answers 0),
// so no device can be made: the graphics start prints its reason and ends the process with 1.
TEST(EngineEntryDeathTest, ADeviceThatCannotBeMadeEndsTheGraphicsStart)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string bundle = ::testing::TempDir() + "velto-entry-graphics-bundle";
    EXPECT_EXIT(
        {
            SetLogPrintHook(&PrintToStandardError);
            std::string error;
            if (!contentbuilder::StartEngineAndWriteSampleBundle(bundle, error))
                std::exit(3);
            (void)setenv("HOME", bundle.c_str(), 1);  // the preference store in the bundle's folder
            VeltoInitApplicationNoGraphics(bundle.c_str());
            std::fprintf(stderr, "launched\n");
            ResetGfxDeviceServices();
            VeltoInitApplicationGraphics();
        },
        ::testing::ExitedWithCode(1), "launched\n(.|\n)*   gfx device intialization failed");
    nftw(bundle.c_str(), RemoveBundleEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Target frame rates the shell's frame timer follows: unset (0 or -1) gives 30.
TEST(EngineEntryTest, TheTargetFrameRateDefaultsTo30)
{
    for (auto [target, expected] : {std::pair{0, 30}, {-1, 30}, {120, 120}, {45, 45}})
    {
        SetTargetFrameRate(target);
        EXPECT_EQ(expected, VeltoGetTargetFPS()) << target;
    }
    SetTargetFrameRate(-1);
}

// The player settings' screen request at start-up reaches the shell through its record: the window
// size turned to the default orientation, the orientation request and the allowed orientations; the
// shell's answer becomes the screen size, its shape winning over a reported orientation.
TEST(EngineEntryScreenTest, ThePlayerSettingsScreenRequestReachesTheShellOnce)
{
    RunInFreshProcess([] {
        EngineCoreStartup();
        ASSERT_TRUE(InitializeEngine());
        PlayerSettings* settings = NewDefaultPlayerSettings();
        ASSERT_NE(nullptr, settings);
        SettingsServices savedSettings = GetSettingsServices();
        SettingsServices screen = savedSettings;
        FillScreenSettingsServices(screen);
        InstallSettingsServices(screen);

        struct Request
        {
            int calls = 0;
            int32_t width = 0, height = 0, orientation = 0;
            bool sized = false;
        };
        static Request request;
        EngineEntryServices shell;
        shell.screenRequested = [] {
            ++request.calls;
            request.sized = VeltoGetRequestedWindowSize(&request.width, &request.height);
            request.orientation = VeltoRequestedOrientation();
            (void)VeltoUpdateScreenSize(request.width, request.height, request.orientation == 5 ? 3 : request.orientation);
        };
        InstallEngineEntryServices(shell);

        ApplyPlayerSettingsToScreen();  // no player settings loaded: nothing
        EXPECT_EQ(0, request.calls);
        SetManagerInSlot(kPlayerSettingsSlot, settings);

        struct Case
        {
            int32_t width, height, stored;
            int32_t requestedWidth, requestedHeight, requestedOrientation;
        };
        const Case cases[] = {
            {1280, 720, 0, 720, 1280, 1},  // portrait: the taller side becomes the height
            {600, 800, 3, 800, 600, 3},    // landscape left
            {800, 600, 2, 800, 600, 4},    // landscape right
            {1024, 768, 4, 1024, 768, 5},  // auto-rotation keeps the size as given
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.stored);
            ResetScreenManager();
            request = Request();
            settings->Values().defaultScreenWidth = c.width;
            settings->Values().defaultScreenHeight = c.height;
            settings->Values().defaultScreenOrientation = c.stored;
            settings->Values().allowedAutorotateToPortraitUpsideDown = false;
            ApplyPlayerSettingsToScreen();
            EXPECT_EQ(1, request.calls);
            EXPECT_TRUE(request.sized);
            EXPECT_EQ(c.requestedWidth, request.width);
            EXPECT_EQ(c.requestedHeight, request.height);
            EXPECT_EQ(c.requestedOrientation, request.orientation);
            EXPECT_EQ(c.requestedOrientation == 5, VeltoShouldAutorotate());
            EXPECT_EQ(c.requestedWidth, ScreenManagerGetWidth());
            EXPECT_EQ(c.requestedHeight, ScreenManagerGetHeight());
            EXPECT_TRUE(VeltoIsOrientationEnabled(1));
            EXPECT_FALSE(VeltoIsOrientationEnabled(2));
        }

        // The shell's answer: the size's shape wins over a reported portrait or landscape orientation.
        const struct
        {
            int32_t width, height, reported, settled;
        } answers[] = {{1334, 750, 1, 3}, {1334, 750, 2, 4}, {750, 1334, 3, 2}, {750, 1334, 4, 1}, {750, 1334, 1, 1}, {640, 480, 0, 0}};
        for (const auto& a : answers)
        {
            EXPECT_EQ(a.settled, VeltoUpdateScreenSize(a.width, a.height, a.reported)) << a.width << "x" << a.height << " " << a.reported;
            EXPECT_EQ(a.settled, ScreenManagerGetOrientation());
            EXPECT_EQ(a.width, ScreenManagerGetWidth());
        }

        // No window size asked for: the shell keeps its own.
        ResetScreenManager();
        settings->Values().defaultScreenWidth = 0;
        ApplyPlayerSettingsToScreen();
        EXPECT_FALSE(request.sized);

        SetManagerInSlot(kPlayerSettingsSlot, nullptr);
        DeleteEngineObject(settings);
        ResetScreenManager();
        ResetEngineEntryServices();
        InstallSettingsServices(savedSettings);
    });
}

namespace
{
    class IPhoneScreenTests : public ::testing::Test
    {
    protected:
        void SetUp() override { ResetScreenManager(); }
        void TearDown() override { ResetScreenManager(); }
        ScreenManagerIPhone screen;
    };
}

TEST_F(IPhoneScreenTests, ResolutionRequestIsTurnedToTheOrientationAndBecomesTheRenderingSize)
{
    (void)VeltoUpdateScreenSize(750, 1334, 1);
    int32_t width = 0, height = 0;
    VeltoGetRenderingResolution(&width, &height);
    EXPECT_EQ(750, width);
    EXPECT_EQ(1334, height);
    screen.RequestResolution(1280, 720, 1, 60);
    EXPECT_EQ(720, screen.GetWidth());
    EXPECT_EQ(1280, screen.GetHeight());
    VeltoGetRenderingResolution(&width, &height);
    EXPECT_EQ(720, width);
    EXPECT_EQ(1280, height);
    // A landscape request turns the kept size again.
    screen.SetRequestedOrientation(3);
    EXPECT_EQ(1280, screen.GetWidth());
    EXPECT_EQ(3, VeltoRequestedOrientation());
    const ScreenResolution current = screen.GetCurrentResolution();
    EXPECT_EQ(750, current.width);
    EXPECT_EQ(60, current.refreshRate);
    EXPECT_EQ(1, screen.SetResolutionImmediate(1, 2, 3, 4));
}

TEST_F(IPhoneScreenTests, SleepTimeoutFollowsTheIdleTimerAndOrientationIsTheShells)
{
    screen.SetSleepTimeout(30);
    EXPECT_EQ(15, screen.GetSleepTimeout());
    screen.SetSleepTimeout(-1);
    EXPECT_EQ(-1, screen.GetSleepTimeout());

    (void)VeltoUpdateScreenSize(1334, 750, 1);
    EXPECT_EQ(3, screen.GetScreenOrientation());
    ::testing::internal::CaptureStdout();
    screen.SetScreenOrientation(1);
    EXPECT_EQ("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n", ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(3, screen.GetScreenOrientation());
}

TEST_F(IPhoneScreenTests, SurfaceParametersFromQualityAndPlayerSettings)
{
    EXPECT_EQ(4, VeltoGetDesiredMSAASampleCount(8));  // no quality settings: the fallback, clamped
    EXPECT_EQ(0, VeltoGetDesiredMSAASampleCount(-2));
    EXPECT_FALSE(VeltoGetSRGBRequested());
    EXPECT_TRUE(IsWideColorFormatAllowed(0));
    EXPECT_FALSE(IsWideColorFormatAllowed(3));
    EXPECT_FALSE(IsWideColorFormatAllowed(1));
    SetDisplayHasP3Gamut(true);
    EXPECT_TRUE(IsWideColorFormatAllowed(3));
}

namespace
{
    // Player settings with a gamut list and, when asked for, a time manager whose frame the tests
    // step by hand; both leave their slots when the test ends. Each test starts the engine in a
    // fresh process of its own (Run), so the test runner's process never starts it.
    class IPhoneColorGamutTests : public ::testing::Test
    {
    protected:
        void Run(const std::function<void()>& body)
        {
            RunInFreshProcess([&] {
                Start();
                if (!::testing::Test::HasFatalFailure())
                    body();
                Finish();
            });
        }
        void Start()
        {
            EngineCoreStartup();
            ASSERT_TRUE(InitializeEngine());
            ResetScreenManager();
            settings = NewDefaultPlayerSettings();
            ASSERT_NE(nullptr, settings);
            SetManagerInSlot(kPlayerSettingsSlot, settings);
        }
        void Finish()
        {
            ResetScreenManager();
            SetManagerInSlot(kPlayerSettingsSlot, nullptr);
            if (settings != nullptr)
                DeleteEngineObject(settings);
            if (time != nullptr)
            {
                SetManagerInSlot(kTimeManagerSlot, nullptr);
                DeleteEngineObject(time);
            }
        }
        void StartTime()
        {
            time = static_cast<TimeManager*>(ProduceObjectFromType(TYPEOF(TimeManager), TYPEOF(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
            ASSERT_NE(nullptr, time);
            time->Reset();
            SetManagerInSlot(kTimeManagerSlot, time);
        }
        void SetGamuts(const std::vector<int32_t>& gamuts)
        {
            settings->GetColorGamuts().clear();
            for (int32_t gamut : gamuts)
                settings->GetColorGamuts().push_back(gamut);
        }

        PlayerSettings* settings = nullptr;
        TimeManager* time = nullptr;
    };
}

TEST_F(IPhoneColorGamutTests, TheFirstAllowedGamutOfTheListIsRequested)
{
    Run([this] {
        StartTime();
        struct Case
        {
            std::vector<int32_t> gamuts;
            bool hasP3;
            int32_t expected;
        };
        const Case cases[] = {
            {{3, 0}, false, 0}, {{3, 0}, true, 3}, {{0, 3}, true, 0}, {{1, 3}, true, 3}, {{1, 2}, true, 0}, {{}, true, 0},
        };
        for (const Case& c : cases)
        {
            SetGamuts(c.gamuts);
            SetDisplayHasP3Gamut(c.hasP3);
            time->Update();  // a new frame: the list is read again
            EXPECT_EQ(c.expected, GetRequestedColorGamut()) << "P3 " << c.hasP3 << ", first " << (c.gamuts.empty() ? -1 : c.gamuts[0]);
            EXPECT_EQ(c.expected == 3, VeltoGetWideColorRequested());
        }
        SetManagerInSlot(kPlayerSettingsSlot, nullptr);
        time->Update();
        EXPECT_EQ(0, GetRequestedColorGamut());  // no player settings
    });
}

TEST_F(IPhoneColorGamutTests, TheAnswerIsWorkedOutOnceAFrameAndIsZeroWithoutATimeManager)
{
    Run([this] {
        SetGamuts({3, 0});
        SetDisplayHasP3Gamut(true);
        EXPECT_EQ(0, GetRequestedColorGamut());
        EXPECT_FALSE(VeltoGetWideColorRequested());

        StartTime();
        time->Update();
        EXPECT_EQ(3, GetRequestedColorGamut());
        // Within the frame the list is not walked again, whatever changed since.
        SetGamuts({0});
        EXPECT_EQ(3, GetRequestedColorGamut());
        time->Update();
        EXPECT_EQ(0, GetRequestedColorGamut());
    });
}

TEST(IPhoneScreenSettingsTests, HomeIndicatorAndDeferredEdgesFollowTheOverrideElseTheSettings)
{
    RunInFreshProcess([] {
        EngineCoreStartup();
        ASSERT_TRUE(InitializeEngine());
        PlayerSettings* settings = NewDefaultPlayerSettings();
        ASSERT_NE(nullptr, settings);
        SetManagerInSlot(kPlayerSettingsSlot, settings);
        ResetScreenManager();
        settings->Values().hideHomeButton = true;
        settings->Values().deferSystemGesturesMode = 1 | 8;
        settings->Values().accelerometerFrequency = 30;
        settings->Values().useOSAutorotation = false;
        EXPECT_TRUE(VeltoHideHomeButton());  // no override: the setting
        EXPECT_TRUE(VeltoDeferSystemGesturesTop());
        EXPECT_FALSE(VeltoDeferSystemGesturesLeft());
        EXPECT_FALSE(VeltoDeferSystemGesturesBottom());
        EXPECT_TRUE(VeltoDeferSystemGesturesRight());
        EXPECT_EQ(30, VeltoAccelerometerFrequency());
        EXPECT_FALSE(VeltoUseOSAutorotation());
        VeltoSetHideHomeButtonOverride(0);
        VeltoSetDeferSystemGesturesOverride(2 | 4);
        EXPECT_FALSE(VeltoHideHomeButton());
        EXPECT_FALSE(VeltoDeferSystemGesturesTop());
        EXPECT_TRUE(VeltoDeferSystemGesturesLeft());
        EXPECT_TRUE(VeltoDeferSystemGesturesBottom());
        EXPECT_FALSE(VeltoDeferSystemGesturesRight());
        VeltoSetHideHomeButtonOverride(-1);
        EXPECT_TRUE(VeltoHideHomeButton());
        ResetScreenManager();
        SetManagerInSlot(kPlayerSettingsSlot, nullptr);
        DeleteEngineObject(settings);
    });
}
