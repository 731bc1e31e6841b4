#include <gtest/gtest.h>

#include <csignal>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "AppShell/VeltoAppController.h"
#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"
#include "Runtime/Misc/PlayerStartup/PlayerStartup.h"
#include "Testing/ContentBuilder/ContentBuilder.h"

namespace
{
    struct RecordingDelegate : ShellAppDelegate
    {
        void DidFinishLaunching() override { calls.push_back("launch"); }
        void DidBecomeActive() override { calls.push_back("active"); }
        void WillResignActive() override { calls.push_back("resign"); }
        void DidEnterBackground() override { calls.push_back("background"); }
        void WillEnterForeground() override { calls.push_back("foreground"); }
        void WillTerminate() override { calls.push_back("terminate"); }
        std::vector<std::string> calls;
    };

    int RemoveShellEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
}

TEST(FrameDriverTest, TheTargetRateIsCappedAtTheScreenAndDrainsInputAtFullRate)
{
    struct Case
    {
        int fps, target, maximum, processors;
        int preferred;
        bool drain;
    };
    const Case cases[] = {
        {-1, 30, 60, 4, 30, false},  // no target of its own: the engine's 30
        {60, 30, 60, 2, 60, true},
        {60, 30, 60, 1, 60, false},  // one processor: no drain
        {120, 30, 60, 2, 60, true},
    };
    for (const Case& c : cases)
    {
        const FrameRateChoice choice = ChooseFrameRate(c.fps, c.target, c.maximum, c.processors);
        EXPECT_EQ(c.preferred, choice.preferredFPS) << c.fps;
        EXPECT_EQ(c.drain, choice.drainInput) << c.fps;
    }
    for (auto [fps, interval] : {std::pair{60, 1}, {30, 2}, {20, 3}, {40, 1}})
        EXPECT_EQ(interval, FrameIntervalForRate(fps)) << fps;
    EXPECT_EQ(60, MainScreenMaximumFramesPerSecond());  // headless
}

TEST(FrameDriverTest, APausedTimerTicksNothing)
{
    int ticks = 0;
    ShellFrameTimer timer([&] { ++ticks; });
    timer.Fire();
    timer.SetPaused(true);
    timer.Fire();
    EXPECT_EQ(1, ticks);
}

// Injected events reach the delegate in order; focus changes only cross the active state; SIGTERM
// takes the terminate path and nothing is delivered after it.
TEST(ShellApplicationTest, InjectedEventsAndSIGTERMDriveTheLifeCycle)
{
    RecordingDelegate delegate;
    ShellApplication application(delegate);
    ShellApplication::InstallSignalHandlers();
    for (ShellEventKind kind : {kShellEventBecomeActive, kShellEventBecomeActive, kShellEventResignActive, kShellEventEnterBackground,
                                kShellEventEnterForeground, kShellEventBecomeActive})
        application.PostEvent(kind);
    EXPECT_TRUE(application.ProcessPending());
    EXPECT_EQ((std::vector<std::string>{"active", "resign", "background", "foreground", "active"}), delegate.calls);
    ASSERT_EQ(0, raise(SIGTERM));
    application.PostEvent(kShellEventResignActive);
    EXPECT_FALSE(application.ProcessPending());
    EXPECT_EQ("terminate", delegate.calls.back());
    EXPECT_EQ(6u, delegate.calls.size());
    EXPECT_TRUE(application.IsTerminated());
}

// A resign before the first activation only marks the application inactive.
TEST(AppControllerTest, AResignBeforeTheFirstActivationOnlySetsDidResignActive)
{
    VeltoAppController controller("/nonexistent", 0);
    ::testing::internal::CaptureStdout();
    controller.WillResignActive();
    EXPECT_EQ("-> applicationWillResignActive()\n", ::testing::internal::GetCapturedStdout());
    EXPECT_TRUE(controller.Flags().didResignActive);
    EXPECT_FALSE(controller.Flags().appReady);
}

// The whole life cycle on the sample, driven by the application object: launch, activation, the
// deferred start, frames up to the limit, then the terminate path, which cleans up once.
TEST(AppControllerTest, TheSampleRunsToTheFrameLimitAndTerminates)
{
    char pattern[] = "/tmp/velto-shell-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string bundle = pattern;
    EngineCoreStartup();
    // The engine classes start with the first phase 1; the content builder needs them to write.
    ASSERT_EQ(0, mkdir((bundle + "/Data").c_str(), 0755));
    (void)PlayerInitEngineNoGraphics(core::string((bundle + "/Data").c_str()), core::string(bundle.c_str()));
    std::string error;
    ASSERT_TRUE(contentbuilder::WriteSampleBundle(bundle, contentbuilder::SampleOptions(), error)) << error;

    VeltoAppController controller(bundle, 3);
    ShellApplication application(controller);
    controller.SetApplication(&application);
    ::testing::internal::CaptureStdout();
    application.Run();
    const std::string output = ::testing::internal::GetCapturedStdout();
    const size_t launched = output.find("-> applicationDidFinishLaunching()");
    const size_t active = output.find("-> applicationDidBecomeActive()");
    ASSERT_NE(std::string::npos, launched) << output;
    EXPECT_GT(active, launched);
    EXPECT_NE(std::string::npos, output.find("-> applicationWillTerminate()"));
    EXPECT_TRUE(controller.Flags().appReady);
    EXPECT_EQ(3, controller.FramesRun());
    EXPECT_TRUE(VeltoIsCleanedUp());

    // The engine starts once per process.
    ::testing::internal::CaptureStdout();
    controller.StartVelto();
    EXPECT_NE(std::string::npos, ::testing::internal::GetCapturedStdout().find("[VeltoAppController startVelto:] called after Velto has been initialized"));
    nftw(bundle.c_str(), RemoveShellEntry, 16, FTW_DEPTH | FTW_PHYS);
}
