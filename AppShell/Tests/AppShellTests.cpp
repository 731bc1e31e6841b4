#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ctime>
#include <iterator>
#include <ftw.h>
#include <poll.h>
#include <regex>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <syslog.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "AppShell/AppShellLayer.h"
#include "AppShell/DeviceInfo.h"
#include "Testing/Harness/FreshProcess.h"
#include "AppShell/VeltoAppController.h"
#include "AppShell/VeltoShellInit.h"
#include "Platform/EGL/EGLShell.h"
#include "Platform/Shell/ShellSystem.h"
#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"
#include "PlatformDependent/rAziduZarezo/VeltoScreen.h"
#include "Runtime/Misc/PlayerStartup/PlayerStartup.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Utilities/CoreServices.h"
#include "Testing/HttpServer/HttpServer.h"
#include "Runtime/Utilities/Version.h"
#include "Testing/Harness/ScopedServices.h"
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

    // The shell's layer installed as the engine's start installs it, for one test; the records it
    // fills are put back after it.
    class ScopedAppShellLayer
    {
    public:
        ScopedAppShellLayer() { InstallAppShellLayer(); }

    private:
        ScopedServices<PlayerLoopServices, GetPlayerLoopServices, InstallPlayerLoopServices> m_Loop{GetPlayerLoopServices()};
        ScopedServices<EngineEntryServices, GetEngineEntryServices, InstallEngineEntryServices> m_Entry{GetEngineEntryServices()};
    };

    // Records its engine frames (and whether each was the silent one) into a log, asking to present
    // after each as the engine's rendering will; no engine runs.
    class FrameRecordingController : public VeltoAppController
    {
    public:
        FrameRecordingController() : VeltoAppController("/nonexistent", 0) {}
        void SetResignedActive() { MutableFlags().didResignActive = true; }
        std::vector<std::string> steps;
        std::vector<std::string>* log = &steps;

    protected:
        void CheckOrientationRequest() override { log->push_back("orientation"); }
        void RecreateRenderingSurfaceIfNeeded() override { log->push_back("surface"); }
        void DeliverUIRequests() override { log->push_back("ui requests"); }
        void RunEngineFrame() override
        {
            log->push_back(Flags().skipPresent ? "silent frame" : "frame");
            VeltoNotifyPresent(nullptr);
        }
    };

    // The sample's engine behind the frame driver: records, per display-link tick, the requests run and
    // whether an engine frame ran; pauses the player at the first tick and resumes it at the fourth.
    class PausingController : public VeltoAppController
    {
    public:
        using VeltoAppController::VeltoAppController;
        struct Tick
        {
            int requests = 0;
            bool frame = false;
        };
        std::vector<Tick> ticks;

    protected:
        void CheckOrientationRequest() override
        {
            ticks.emplace_back();
            ++ticks.back().requests;
        }
        void RecreateRenderingSurfaceIfNeeded() override { ++ticks.back().requests; }
        void DeliverUIRequests() override
        {
            ++ticks.back().requests;
            if (ticks.size() == 1)
                VeltoPause(1);
            else if (ticks.size() == 4)
                VeltoPause(0);
        }
        void RunEngineFrame() override
        {
            VeltoAppController::RunEngineFrame();  // the device presents through the shell
            if (!ticks.empty())
                ticks.back().frame = true;
        }
    };

    struct PlayerRun
    {
        bool exited = false;
        int exitCode = -1;
        std::string output;  // standard output and error
    };

    // A folder of its own under /tmp, removed with everything in it when the object goes.
    struct TemporaryFolder
    {
        TemporaryFolder()
        {
            char pattern[] = "/tmp/velto-player-XXXXXX";
            if (mkdtemp(pattern) != nullptr)
                path = pattern;
        }
        ~TemporaryFolder()
        {
            if (!path.empty())
                std::filesystem::remove_all(path);
        }
        std::string path;
    };

    // Runs the player executable (never with a window: SDL gets its dummy video and audio drivers) and sends the signal
    // (0: none) once the application became active. Gives up after two minutes. The environment's
    // "NAME=value" entries replace the inherited ones; without a HOME of its own the player gets an
    // empty temporary one, so that its preferences land nowhere else.
    PlayerRun RunPlayerProcess(const std::vector<std::string>& arguments, int signalWhenActive,
                               std::vector<std::string> environment = {},
                               const std::string& signalAt = "-> applicationDidBecomeActive()")
    {
        std::vector<std::string> argumentText{VELTO_PLAYER_EXECUTABLE};
        argumentText.insert(argumentText.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : argumentText)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        TemporaryFolder home;
        environment.push_back("SDL_VIDEODRIVER=dummy");
        environment.push_back("SDL_AUDIODRIVER=dummy");  // no sound card here: SDL's real-time dummy device
        environment.push_back("HOME=" + home.path);  // unless the caller named one
        std::vector<std::string> environmentText;
        auto named = [&environmentText](std::string_view variable) {
            const std::string_view name = variable.substr(0, variable.find('=') + 1);
            for (const std::string& taken : environmentText)
                if (std::string_view(taken).substr(0, name.size()) == name)
                    return true;
            return false;
        };
        for (const std::string& variable : environment)
            if (!named(variable))
                environmentText.push_back(variable);
        for (char** variable = environ; *variable != nullptr; ++variable)
        {
            if (!named(*variable))
                environmentText.emplace_back(*variable);
        }
        std::vector<char*> envp;
        for (std::string& variable : environmentText)
            envp.push_back(variable.data());
        envp.push_back(nullptr);

        PlayerRun run;
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return run;
        const pid_t pid = fork();
        if (pid == 0)
        {
            dup2(pipeEnds[1], STDOUT_FILENO);
            dup2(pipeEnds[1], STDERR_FILENO);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(pipeEnds[1]);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        bool signalled = signalWhenActive == 0;
        for (;;)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                kill(pid, SIGKILL);
                break;
            }
            pollfd readable{pipeEnds[0], POLLIN, 0};
            if (poll(&readable, 1, 100) <= 0)
                continue;
            char buffer[4096];
            const ssize_t count = read(pipeEnds[0], buffer, sizeof buffer);
            if (count <= 0)
                break;
            run.output.append(buffer, size_t(count));
            if (!signalled && run.output.find(signalAt) != std::string::npos)
            {
                kill(pid, signalWhenActive);
                signalled = true;
            }
        }
        close(pipeEnds[0]);
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        {
            run.exited = true;
            run.exitCode = WEXITSTATUS(status);
        }
        return run;
    }

    size_t CountOccurrences(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
            ++count;
        return count;
    }

    // Every line appears in the text in the given order, from position from on; a line may share its
    // first character with the last character of the one before (lines framed by newlines).
    ::testing::AssertionResult ContainsInOrder(const std::string& text, const std::vector<std::string>& lines, size_t from = 0)
    {
        size_t at = from;
        for (const std::string& line : lines)
        {
            const size_t found = text.find(line, at);
            if (found == std::string::npos)
                return ::testing::AssertionFailure() << "missing in order: " << line << "\n" << text;
            at = found + (line.empty() ? 0 : line.size() - 1);
        }
        return ::testing::AssertionSuccess();
    }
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
}

// The silent frame of the game UI asks to present like any other frame: only the second frame is shown.
// Inactive, a present is ignored and a display-link tick does nothing at all.
TEST(FrameDriverTest, APresentDuringTheSilentFrameOrWhileInactiveIsIgnored)
{
    RecordingDelegate delegate;
    ShellApplication application(delegate);
    FrameRecordingController controller;
    controller.SetApplication(&application);
    controller.ShowGameUI();
    EXPECT_EQ((std::vector<std::string>{"silent frame", "frame"}), controller.steps);
    EXPECT_EQ(1, application.PresentCount());
    EXPECT_TRUE(controller.Flags().appReady);
    EXPECT_FALSE(controller.Flags().skipPresent);

    controller.CreateDisplayLink();
    ASSERT_EQ(controller.DisplayLink(), application.GetTimer());
    application.GetTimer()->Fire();
    EXPECT_EQ(2, application.PresentCount());
    controller.SetResignedActive();
    controller.steps.clear();
    application.GetTimer()->Fire();
    VeltoNotifyPresent(nullptr);
    EXPECT_TRUE(controller.steps.empty());
    EXPECT_EQ(2, application.PresentCount());
    EXPECT_FALSE(application.GetTimer()->IsPaused());
    controller.DestroyDisplayLink();
    EXPECT_EQ(nullptr, application.GetTimer());
}

// At the screen's full rate (and on more than one processor) the input pending after a frame is
// delivered at once, inside the tick; below it, it waits for the loop's next turn.
TEST(FrameDriverTest, PendingInputIsDeliveredAfterTheFrameOnlyAtTheScreensFullRate)
{
    if (VeltoCPUCount() < 2)
        GTEST_SKIP() << "the input drain needs a machine of more than one processor";
    for (auto [fps, preferred, drained] : {std::tuple{60, 60, true}, {120, 60, true}, {30, 30, false}, {-1, 30, false}})
    {
        RecordingDelegate delegate;
        ShellApplication application(delegate);
        FrameRecordingController controller;
        controller.log = &delegate.calls;
        controller.SetApplication(&application);
        controller.CreateDisplayLink();
        VeltoNotifyFramerateChange(fps);  // as the engine calls it
        EXPECT_EQ(preferred, application.GetTimer()->GetPreferredFramesPerSecond()) << fps;
        EXPECT_EQ(drained, controller.ProcessTouchEventsEnabled()) << fps;
        application.PostEvent(kShellEventBecomeActive);
        application.GetTimer()->Fire();
        std::vector<std::string> expected{"orientation", "surface", "ui requests", "frame"};
        if (drained)
            expected.push_back("active");
        EXPECT_EQ(expected, delegate.calls) << fps;
    }
}

// After a display-link tick the loop waits for the next one's real time, except headless after a
// frame on a fixed clock: nobody watches, and the next frame follows at once. In a window the frames
// keep the display's pace, whatever the clock.
TEST(FrameDriverTest, OnlyAHeadlessFrameOnAFixedClockGoesOnWithoutWaitingForTheRealTime)
{
    class EndingController : public FrameRecordingController
    {
    public:
        ShellApplication* application = nullptr;
        bool inWindow = false;

    protected:
        void RunEngineFrame() override
        {
            FrameRecordingController::RunEngineFrame();
            inWindow = application->HasWindow();
            if (std::count(steps.begin(), steps.end(), std::string("frame")) == 3)
                application->PostEvent(kShellEventTerminate);
        }
    };
    struct Case
    {
        bool inWindow;
        double frameTime;
        int waits;  // after the three ticks
    };
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ScopedAppShellLayer shellLayer;
    for (const Case& c : {Case{false, 0.02, 0}, Case{false, 0.0, 3}, Case{true, 0.02, 3}, Case{true, 0.0, 3}})
    {
        SCOPED_TRACE(std::string(c.inWindow ? "window" : "headless") + ", frame time " + std::to_string(c.frameTime));
        SetFixedFrameTime(c.frameTime);
        RecordingDelegate delegate;
        ShellWindowOptions options;
        options.openWindow = c.inWindow;
        options.acceptDriverWithoutDisplay = true;
        ShellApplication application(delegate, options);
        EndingController controller;
        controller.application = &application;
        controller.SetApplication(&application);
        controller.CreateDisplayLink();
        application.Run();
        EXPECT_EQ(3, std::count(controller.steps.begin(), controller.steps.end(), std::string("frame")));
        EXPECT_EQ(c.inWindow, controller.inWindow);
        EXPECT_EQ(c.waits, application.RealTimeWaits());
        controller.DestroyDisplayLink();
    }
    SetFixedFrameTime(0);
    unsetenv("SDL_VIDEODRIVER");
}

// A stop request inside a display-link frame (the engine's stop path calls the shell's display-link
// destruction from within the player loop): frames stop at once, the application's loop lives on
// until the terminate, and nothing touches the destroyed display link.
TEST(FrameDriverTest, AStopRequestInsideAFrameStopsTheFramesCleanly)
{
    class StoppingController : public FrameRecordingController
    {
    public:
        ShellApplication* application = nullptr;

    protected:
        void RunEngineFrame() override
        {
            FrameRecordingController::RunEngineFrame();
            if (steps.size() < 4 * 3)  // orientation, surface, UI requests and the frame, per tick
                return;
            GetEngineEntryServices().destroyDisplayLink();
            application->PerformOnNextTurn([app = application] { app->PostEvent(kShellEventTerminate); });
        }
    };
    ScopedAppShellLayer shellLayer;
    RecordingDelegate delegate;
    ShellApplication application(delegate);
    StoppingController controller;
    controller.application = &application;
    controller.SetApplication(&application);
    controller.CreateDisplayLink();
    application.Run();
    EXPECT_EQ(3, std::count(controller.steps.begin(), controller.steps.end(), std::string("frame")));
    EXPECT_EQ(nullptr, application.GetTimer());
    EXPECT_EQ(nullptr, controller.DisplayLink());
    EXPECT_EQ((std::vector<std::string>{"launch", "active", "terminate"}), delegate.calls);
}

namespace
{
    class RotatingController : public VeltoAppController
    {
    public:
        RotatingController() : VeltoAppController("/nonexistent", 0) {}
        void Ready()
        {
            MutableFlags().renderingInited = true;
            MutableFlags().appReady = true;
        }
        std::vector<std::string> steps;

    protected:
        void RunEngineFrame() override
        {
            steps.push_back(Flags().skipPresent ? "silent frame" : "frame");
            VeltoNotifyPresent(nullptr);
        }
    };
}

// A turn by the transform's angle from each orientation: +90 gives 3, 4, 2, 1; -90 gives 4, 3, 1, 2;
// +-180 gives 2, 1, 4, 3; no turn keeps it; an unknown orientation is printed and kept.
TEST(OrientationTest, TurnsFollowTheTableAndUnknownOrientationsArePrinted)
{
    const struct
    {
        double degrees;
        int after[4];
    } cases[] = {{90, {3, 4, 2, 1}}, {-90, {4, 3, 1, 2}}, {180, {2, 1, 4, 3}}, {-180, {2, 1, 4, 3}}, {0, {1, 2, 3, 4}}};
    for (const auto& c : cases)
    {
        ShellTransform turn;
        const double radians = c.degrees / 57.29577951308232;
        turn.a = std::cos(radians);
        turn.b = std::sin(radians);
        turn.c = -turn.b;
        turn.d = turn.a;
        for (int o = 1; o <= 4; ++o)
            EXPECT_EQ(c.after[o - 1], OrientationAfterTransform(o, turn)) << c.degrees << " from " << o;
    }
    // Between orientations: from portrait to landscape right is a quarter turn.
    EXPECT_EQ(3, OrientationAfterTransform(1, TransformBetweenOrientations(1, 3)));
    EXPECT_EQ(4, OrientationAfterTransform(3, TransformBetweenOrientations(3, 4)));  // a half turn
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(0, OrientationAfterTransform(0, OrientationTransform(3)));
    EXPECT_EQ(7, OrientationAfterTransform(7, OrientationTransform(2)));
    EXPECT_EQ("rotation unhandled: 90\nrotation unhandled: 180\n", ::testing::internal::GetCapturedStdout());
}

// Locked to landscape right the root controller is the landscape-right one; autorotating with only
// portrait enabled while the device is held in landscape, the refresh swaps in the spare
// autorotating controller instead of asking for a rotation.
TEST(OrientationTest, RootControllersFollowTheEnginesRequest)
{
    ResetScreenManager();
    {
        VeltoAppController controller("/nonexistent", 0);
        ScreenManagerRequestOrientation(3);
        VeltoViewController* root = controller.CreateRootViewController();
        ASSERT_NE(nullptr, root);
        EXPECT_EQ("VeltoLandscapeRightOnlyViewController", root->ClassName());
        EXPECT_EQ(8, root->SupportedInterfaceOrientations());
        controller.TransitionToViewController(root);
        EXPECT_EQ(3, controller.MainView().curOrientation);
        EXPECT_EQ(3, controller.CurOrientation());
        // A later fixed request turns the interface and clears the request.
        ScreenManagerRequestOrientation(1);
        EXPECT_TRUE(VeltoOrientationChangeRequested());
        controller.TransitionToViewController(controller.CreateRootViewController());  // as the frame's check would
        EXPECT_EQ(1, controller.MainView().curOrientation);
        VeltoClearOrientationRequest();
    }
    ResetScreenManager();
    {
        RotatingController controller;
        ScreenManagerRequestOrientation(5);
        ScreenManagerSetAllowedOrientation(2 | 4 | 8, false);
        VeltoViewController* autorotating = controller.CreateRootViewController();
        controller.TransitionToViewController(autorotating);
        ScreenManagerRequestOrientation(5);
        controller.SetDeviceOrientation(3);
        controller.Repaint();
        EXPECT_NE(autorotating, controller.RootController());
        EXPECT_EQ("VeltoDefaultViewController", controller.RootController()->ClassName());
        EXPECT_EQ(0, controller.AttemptedRotations());
        EXPECT_FALSE(VeltoOrientationChangeRequested());
        // Held in portrait, the refresh asks for a rotation instead.
        controller.SetDeviceOrientation(1);
        ScreenManagerRequestOrientation(5);
        controller.Repaint();
        EXPECT_EQ(1, controller.AttemptedRotations());
    }
    ResetScreenManager();
}

// A surface rebuild that falls into a rotation with the player running renders two silent frames and
// presents neither; outside a rotation one.
TEST(OrientationTest, RecreationDuringARotationRendersTwoSilentFrames)
{
    // Runs before the in-process sample's clean-up, which leaves the player paused.
    ASSERT_FALSE(VeltoIsPaused());
    RecordingDelegate delegate;
    ShellApplication application(delegate);
    RotatingController controller;
    controller.SetApplication(&application);
    controller.Ready();
    controller.MainView().shouldRecreateView = true;
    controller.InterfaceWillChangeOrientationTo(3);
    EXPECT_TRUE(controller.MainView().viewIsRotating);
    controller.InterfaceDidChangeOrientationFrom(1);
    EXPECT_EQ((std::vector<std::string>{"silent frame", "silent frame"}), controller.steps);
    EXPECT_EQ(0, application.PresentCount());
    EXPECT_FALSE(controller.MainView().viewIsRotating);
    EXPECT_FALSE(controller.MainView().shouldRecreateView);
    EXPECT_EQ(3, controller.MainView().curOrientation);

    controller.steps.clear();
    controller.RecreateRenderingSurface();
    EXPECT_EQ((std::vector<std::string>{"silent frame"}), controller.steps);
    EXPECT_FALSE(controller.Flags().skipPresent);
}

// The shell's answers reach the engine: its target frame rate re-times the display link, its real clock
// is the start-up clock (both through the shell's layer), and without a debugger its console also goes
// to the system log (the shell's process set-up).
TEST(ShellInitTest, TheEnginesFrameServicesAndConsoleReachTheShell)
{
    ScopedAppShellLayer shellLayer;
    ScopedServices<CoreServices, GetCoreServices, InstallCoreServices> core(GetCoreServices());
    VeltoInitShell("velto-shell-test");
    EXPECT_EQ(IsDebuggerAttached() ? nullptr : &LogToSystemLog, GetCoreServices().logPrintHook);

    RecordStartupTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double before = GetTimeSinceStartup();
    const double engine = GetPlayerLoopTimeSinceStartup();
    const double after = GetTimeSinceStartup();
    EXPECT_LE(before, engine);
    EXPECT_LE(engine, after);

    RecordingDelegate delegate;
    ShellApplication application(delegate);
    FrameRecordingController controller;
    controller.SetApplication(&application);
    controller.CreateDisplayLink();
    const int savedTarget = GetTargetFrameRate();
    for (auto [target, preferred] : {std::pair{20, 20}, {-1, 30}, {90, 60}})
    {
        SetTargetFrameRate(target);
        EXPECT_EQ(preferred, application.GetTimer()->GetPreferredFramesPerSecond()) << target;
    }
    SetTargetFrameRate(savedTarget);
    closelog();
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

// The shell's answer to the screen request: the window's size under the content scale (the override,
// else the window's pixel ratio), headless the requested size; auto-rotation and none follow the shape.
TEST(AppControllerTest, TheScreenAnswerIsTheWindowUnderTheContentScaleOrTheRequest)
{
    ShellWindowMetrics doubled;
    doubled.width = 720;
    doubled.height = 1280;
    doubled.pixelWidth = 1440;
    doubled.pixelHeight = 2560;
    struct Case
    {
        const char* what;
        const ShellWindowMetrics* window;
        int requestedOrientation;
        float contentScaleOverride;
        ScreenAnswer expected;
    };
    const Case cases[] = {
        {"headless", nullptr, 1, -1.0f, {1280, 720, 1}},
        {"headless, auto-rotation", nullptr, 5, -1.0f, {1280, 720, 3}},
        {"window's own scale", &doubled, 1, -1.0f, {1440, 2560, 1}},
        {"override", &doubled, 5, 1.5f, {1080, 1920, 1}},
        {"no orientation", &doubled, 0, 0.5f, {360, 640, 1}},
    };
    for (const Case& c : cases)
    {
        const ScreenAnswer answer = ChooseScreenAnswer(1280, 720, c.requestedOrientation, c.window, c.contentScaleOverride);
        EXPECT_EQ(c.expected.width, answer.width) << c.what;
        EXPECT_EQ(c.expected.height, answer.height) << c.what;
        EXPECT_EQ(c.expected.orientation, answer.orientation) << c.what;
    }
}

// The engine's request reaches the window: it is sized to the requested size turned to the
// orientation, and its size becomes the screen's. A size taller than the display (SDL's dummy
// display: 1024 x 768) is made as large as fits with its aspect kept, and the screen follows the
// fitted window.
TEST(AppControllerTest, TheScreenRequestSizesTheWindowAndTheScreenFollows)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    RecordingDelegate delegate;
    ShellWindowOptions options;
    options.acceptDriverWithoutDisplay = true;
    ShellApplication application(delegate, options);
    ASSERT_TRUE(application.OpenWindow());
    ScopedAppShellLayer shellLayer;
    VeltoAppController controller("/nonexistent", 0);
    controller.SetApplication(&application);
    struct Case
    {
        int requestedWidth, requestedHeight;
        int width, height;  // the window's and the screen's
    };
    for (const Case& c : {Case{640, 480, 480, 640}, Case{1280, 720, 432, 768}})
    {
        ResetScreenManager();
        ScreenManagerRequestWindowSize(c.requestedWidth, c.requestedHeight, 1);
        ScreenManagerRequestOrientation(1);
        ::testing::internal::CaptureStdout();
        GetEngineEntryServices().screenRequested();  // as the engine asks
        EXPECT_EQ("-> screen " + std::to_string(c.width) + " x " + std::to_string(c.height) + ", orientation 1 (window)\n",
                  ::testing::internal::GetCapturedStdout());
        ShellWindowMetrics metrics;
        ASSERT_TRUE(application.ResizeWindow(0, 0, metrics));
        EXPECT_EQ(c.width, metrics.width);
        EXPECT_EQ(c.height, metrics.height);
        EXPECT_EQ(1, ScreenManagerGetOrientation());
    }
    application.CloseWindow();
    ResetScreenManager();
    unsetenv("SDL_VIDEODRIVER");
}

// The whole life cycle on the sample, driven by the application object: launch, activation, the
// deferred start, frames up to the limit, then the terminate path, which cleans up once. Headless,
// each tick waits for the display link's next one while the engine's clock follows the real time;
// on a fixed clock only the paused ticks wait, which ran no frame.
TEST(AppControllerTest, TheSampleRunsToTheFrameLimitAndTerminates)
{
    for (const double frameTime : {0.0, 0.02})
    {
        RunInFreshProcess([&] {
            SCOPED_TRACE(frameTime);
            SetFixedFrameTime(frameTime);
            char pattern[] = "/tmp/velto-shell-XXXXXX";
            ASSERT_NE(nullptr, mkdtemp(pattern));
            const std::string bundle = pattern;
            std::string error;
            ASSERT_TRUE(contentbuilder::StartEngineAndWriteSampleBundle(bundle, error)) << error;

            // The player's preferences go into the test's own folder.
            const std::string savedHome = getenv("HOME") != nullptr ? getenv("HOME") : "";
            ASSERT_EQ(0, setenv("HOME", bundle.c_str(), 1));
            PausingController controller(bundle, 5);
            ShellApplication application(controller);
            controller.SetApplication(&application);
            ::testing::internal::CaptureStdout();
            application.Run();
            (void)setenv("HOME", savedHome.c_str(), 1);
            const std::string output = ::testing::internal::GetCapturedStdout();
            const size_t launched = output.find("-> applicationDidFinishLaunching()");
            const size_t active = output.find("-> applicationDidBecomeActive()");
            ASSERT_NE(std::string::npos, launched) << output;
            EXPECT_GT(active, launched);
            EXPECT_NE(std::string::npos, output.find("-> applicationWillTerminate()"));
            EXPECT_TRUE(controller.Flags().appReady);
            EXPECT_EQ(5, controller.FramesRun());
            EXPECT_TRUE(VeltoIsCleanedUp());
            // Two frames at the start (the first silent), then the display link: paused by the first tick and
            // resumed by the fourth, the timer goes on ticking and orientation, surface and UI requests run on
            // every tick, but engine frames only when not paused. The device presents each frame at the next
            // one's start: four of the five frames are shown.
            ASSERT_EQ(6u, controller.ticks.size());
            for (size_t i = 0; i < controller.ticks.size(); ++i)
            {
                EXPECT_EQ(3, controller.ticks[i].requests) << i;
                EXPECT_EQ(i >= 3, controller.ticks[i].frame) << i;
            }
            EXPECT_EQ(4, application.PresentCount());
            EXPECT_EQ(frameTime > 0 ? 3 : 6, application.RealTimeWaits());

            // The engine starts once per process.
            ::testing::internal::CaptureStdout();
            controller.StartVelto();
            EXPECT_NE(std::string::npos, ::testing::internal::GetCapturedStdout().find("[VeltoAppController startVelto:] called after Velto has been initialized"));
            nftw(bundle.c_str(), RemoveShellEntry, 16, FTW_DEPTH | FTW_PHYS);
        });
    }
}

// The player executable on the sample bundle: the frame limit, SIGTERM and SIGINT take the terminate
// path, which cleans up, and the process exits with 0.
TEST(PlayerProcessTest, TheFrameLimitAndTheSignalsEndThePlayerWithExitCodeZero)
{
    struct Case
    {
        const char* what;
        const char* frames;
        int signal;
    };
    const Case cases[] = {
        {"frame limit", "3", 0},
        {"SIGTERM", "0", SIGTERM},
        {"SIGINT", "0", SIGINT},
    };
    for (const Case& c : cases)
    {
        const PlayerRun run = RunPlayerProcess({"--bundle", VELTO_SAMPLE_BUNDLE, "--frames", c.frames}, c.signal);
        EXPECT_TRUE(run.exited) << c.what << "\n" << run.output;
        EXPECT_EQ(0, run.exitCode) << c.what << "\n" << run.output;
        const size_t launched = run.output.find("-> applicationDidFinishLaunching()");
        const size_t active = run.output.find("-> applicationDidBecomeActive()");
        const size_t terminated = run.output.find("-> applicationWillTerminate()");
        EXPECT_NE(std::string::npos, launched) << c.what;
        EXPECT_LT(launched, active) << c.what;
        EXPECT_NE(std::string::npos, terminated) << c.what << "\n" << run.output;
        EXPECT_LT(active, terminated) << c.what;
        EXPECT_EQ(0u, CountOccurrences(run.output, "no boot config - using default values")) << c.what;
    }
}

// VELTO_FRAME_TIMES=1: one "frame times:" line after each display-link tick, numbered by the frames
// run (the start's two frames run before the ticks), each figure a time that cannot be negative and
// the turn of the loop's wall time at least its tick's; without it no such line.
TEST(PlayerProcessTest, TheFrameTimesLineFollowsEveryTickOnlyWhenAsked)
{
    const PlayerRun timed = RunPlayerProcess({"--bundle", VELTO_SAMPLE_BUNDLE, "--frames", "6"}, 0, {"VELTO_FRAME_TIMES=1"});
    ASSERT_EQ(0, timed.exitCode) << timed.output;
    static const std::regex line(R"(frame times: (\d+) ([0-9.]+) ([0-9.]+) ([0-9.]+)\n)");
    std::vector<int> frames;
    for (auto it = std::sregex_iterator(timed.output.begin(), timed.output.end(), line); it != std::sregex_iterator(); ++it)
    {
        const std::smatch& match = *it;
        frames.push_back(std::stoi(match[1]));
        EXPECT_GE(std::stod(match[2]), 0.0) << match[0];
        EXPECT_GE(std::stod(match[3]) + 0.001, std::stod(match[4])) << "the turn's wall time is less than its tick's: " << match[0];
    }
    EXPECT_EQ((std::vector<int>{3, 4, 5, 6}), frames) << timed.output;
    EXPECT_EQ(CountOccurrences(timed.output, "frame times: "), frames.size()) << timed.output;
    const PlayerRun plain = RunPlayerProcess({"--bundle", VELTO_SAMPLE_BUNDLE, "--frames", "4"}, 0, {"VELTO_FRAME_TIMES=0"});
    ASSERT_EQ(0, plain.exitCode) << plain.output;
    EXPECT_EQ(0u, CountOccurrences(plain.output, "frame times: ")) << plain.output;
}

// A bundle without "Data/boot.config": one notice, and the engine's command-line options still apply
// (-force-clamped names the device's context level without extensions). The sample script's lines
// reach standard output headless, one Update per frame up to the frame limit, then the process exits 0.
TEST(PlayerProcessTest, WithoutBootConfigOneNoticeAndTheCommandLineStillApplies)
{
    char pattern[] = "/tmp/velto-player-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string bundle = std::string(pattern) + "/bundle";
    std::filesystem::copy(VELTO_SAMPLE_BUNDLE, bundle, std::filesystem::copy_options::recursive);
    ASSERT_TRUE(std::filesystem::remove(bundle + "/Data/boot.config"));

    const PlayerRun run = RunPlayerProcess({"--bundle", bundle, "--frames", "4", "-force-clamped"}, 0);
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1u, CountOccurrences(run.output, "no boot config - using default values")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("(no extensions)")) << run.output;
    const size_t awake = run.output.find("SampleScript: Awake");
    const size_t start = run.output.find("SampleScript: Start");
    ASSERT_NE(std::string::npos, awake) << run.output;
    EXPECT_LT(awake, start);
    EXPECT_LT(start, run.output.find("SampleScript: Update"));
    EXPECT_EQ(4u, CountOccurrences(run.output, "SampleScript: Update")) << run.output;
    EXPECT_EQ(1u, CountOccurrences(run.output, "SampleScript: OnApplicationFocus(True)")) << run.output;
    std::filesystem::remove_all(pattern);
}

// The sample script moves its object half a unit to the right each Update (forward turned a quarter
// about y), logs the position, and on the third Update logs that it arrived at (1.5, 0, 0).
TEST(PlayerProcessTest, TheSampleScriptMovesItsObjectWithTheValueTypes)
{
    const PlayerRun run = RunPlayerProcess({"--bundle", VELTO_SAMPLE_BUNDLE, "--frames", "3"}, 0);
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(3u, CountOccurrences(run.output, "SampleScript: Update")) << run.output;
    EXPECT_TRUE(ContainsInOrder(run.output, {"(0.5, 0.0, 0.0)\n", "(1.0, 0.0, 0.0)\n", "(1.5, 0.0, 0.0)\n", "True\n"}));
    EXPECT_EQ(0u, CountOccurrences(run.output, "False\n")) << run.output;
}

// The sample script's Start spawns a child carrying a Sample.Spinner and finds it with the typed
// child query ("True"); the spinner turns a quarter each Update and logs its angles; the coroutine
// destroys the spawned object, and a frame later its handle equals null ("True") with instance id 0.
TEST(PlayerProcessTest, TheSampleSpawnsASpinnerAndItsCoroutineDestroysIt)
{
    const PlayerRun run = RunPlayerProcess({"--bundle", VELTO_SAMPLE_BUNDLE, "--frames", "4"}, 0);
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_TRUE(ContainsInOrder(run.output, {"SampleScript: Start", "\nTrue\n", "\n(0.0, 90.0, 0.0)\n", "\nTrue\n", "\n0\n"}));
    EXPECT_EQ(0u, CountOccurrences(run.output, "False\n")) << run.output;
    EXPECT_EQ(0u, CountOccurrences(run.output, "FailedToLoadScriptObject")) << run.output;
}

// The sample script keeps its object across scene loads and listens to the scene and quit events:
// the callback Start posts to the main thread's synchronization context runs once, in a later
// frame; the second Update loads "Second", whose load and activation the handlers log; at the end
// the quit is asked, then announced. The start finds every managed member these reach.
TEST(PlayerProcessTest, TheSampleLoadsTheSecondSceneAndHearsTheSceneAndQuitEvents)
{
    const PlayerRun run = RunPlayerProcess({"--bundle", VELTO_SAMPLE_BUNDLE, "--frames", "5"}, 0);
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1u, CountOccurrences(run.output, "\nposted callback ran\n")) << run.output;
    EXPECT_TRUE(ContainsInOrder(run.output, {"SampleScript: Start\n", "posted callback ran\n", "activeSceneChanged ", " -> Second\n",
                                             "sceneLoaded Second 0\n", "SampleScript: Update\n", "wantsToQuit\n", "quitting\n"}))
        << run.output;
    const size_t lastUpdate = run.output.rfind("SampleScript: Update\n");
    EXPECT_LT(lastUpdate, run.output.find("wantsToQuit\n")) << run.output;
    // Each "Unable to find" line names its class last, after the assembly in brackets.
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("Unable to find", 0) != 0)
            continue;
        const std::string named = line.substr(line.rfind(']') + 1);
        for (const char* found : {"VeltoEngine.Application", "VeltoEngine.AttributeHelperEngine", "VeltoEngine.SceneManagement.SceneManager",
                                  "VeltoEngine.Display", "VeltoEngine.VeltoSynchronizationContext", "VeltoEngine.UnhandledExceptionHandler",
                                  "VeltoEngine.U2D.SpriteAtlasManager", "VeltoEngine.ClassLibraryInitializer", "VeltoEngine.ResourceRequest",
                                  "VeltoEngine.iOS.LocalNotification", "VeltoEngine.iOS.RemoteNotification"})
            EXPECT_NE(found, named) << line;
    }
}

// The sample scene stores one persistent call in the script's score event (the script's own
// OnScore with the fixed argument 7); Start adds a run-time listener and the first Update raises the
// event with 1: the stored call runs first, then the listener, once each. The start-up finds the
// serialization and event classes the engine's class table names.
TEST(PlayerProcessTest, TheSampleScoreEventCallsItsStoredCallThenItsRuntimeListener)
{
    const PlayerRun run = RunPlayerProcess({"--bundle", VELTO_SAMPLE_BUNDLE, "--frames", "2"}, 0);
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1u, CountOccurrences(run.output, "SampleScript: OnScore(7)\n")) << run.output;
    EXPECT_EQ(1u, CountOccurrences(run.output, "\n1\n")) << run.output;
    const size_t stored = run.output.find("SampleScript: OnScore(7)\n");
    ASSERT_NE(std::string::npos, stored) << run.output;
    EXPECT_LT(stored, run.output.find("\n1\n")) << run.output;
    EXPECT_EQ(0u, CountOccurrences(run.output, "VeltoEngine.Serialization.FormerlySerializedAsAttribute")) << run.output;
    EXPECT_EQ(0u, CountOccurrences(run.output, "VeltoEngine.Events.VeltoEventBase")) << run.output;
}

// A script computes with Mathf, Random, Color32 and Quaternion, and sets Time.timeScale: 101 is
// refused with the engine's message and leaves the scale alone, 0 and 100 are taken.
TEST(PlayerProcessTest, AScriptComputesWithTheMathTypesAndTheTimeScaleKeepsItsRange)
{
    const PlayerRun run = RunPlayerProcess({"--bundle", std::string(VELTO_TEST_BUNDLES) + "/MathScript", "--frames", "3"}, 0);
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_TRUE(ContainsInOrder(run.output, {"MathScript: RoundToInt(2.5)=2 RoundToInt(-2.5)=-2 Sign(-0)=1 Repeat(-1,3)=2 LerpAngle(350,10,0.5)=360\n",
                             "MathScript: Range(5,5)=5 draws in range=100\n", "MathScript: Color32 RGBA(127, 255, 0, 255)\n",
                             "MathScript: Euler(0,370,0).eulerAngles (0.0, 10.0, 0.0)\n",
                             "Time.timeScale is out of range. Needs to be between 0 and 100.", "MathScript: timeScale=1 after setting 101\n",
                             "MathScript: timeScale=0 after setting 0\n", "MathScript: timeScale=100 after setting 100\n"}));
    EXPECT_EQ(1u, CountOccurrences(run.output, "Time.timeScale is out of range")) << run.output;
}

// A start that fails ends the player with exit code 1 after its reason, though the start left
// threads running (the managed runtime's finalizer thread, the batch deletion and job threads).
// "   AOTRUN intialization failed" has no row: starting the managed runtime cannot fail.
TEST(PlayerProcessTest, AFailedStartEndsThePlayerWithExitCodeOne)
{
    struct Case
    {
        const char* damage;  // the content builder's damaged copy of the sample
        std::vector<std::string> lines;
    };
    const std::string bundles = VELTO_TEST_BUNDLES;
    const std::string managersData = std::filesystem::canonical(bundles + "/no-managers").string() + "/Data";
    const Case cases[] = {
        {"no-managers", {"No GlobalGameManagers file was found at " + managersData + ", quitting player!\n", "   engine intialization failed\n"}},
        {"no-manager-assets", {"PlayerInitEngineGraphics: PreloadData is missing. It should always be there.\n", "   gfx intialization failed\n"}},
        {"metal-only", {"-> applicationDidBecomeActive()\n", "   gfx device intialization failed\n"}},  // no context for Metal
    };
    for (const Case& c : cases)
    {
        const PlayerRun run = RunPlayerProcess({"--bundle", bundles + "/" + c.damage, "--frames", "3"}, 0);
        EXPECT_TRUE(run.exited) << c.damage << "\n" << run.output;
        EXPECT_EQ(1, run.exitCode) << c.damage << "\n" << run.output;
        EXPECT_TRUE(ContainsInOrder(run.output, c.lines)) << c.damage;
        EXPECT_TRUE(run.output.ends_with(c.lines.back())) << c.damage << "\n" << run.output;
    }
}

namespace
{
    // Runs the player on the bundle with the arguments (a shell's words), standard output and
    // standard error each to a file of its own in the folder: the wait status, and what each got.
    int RunPlayerWithStreamsApart(const std::string& folder, const std::string& bundle, const std::string& arguments, std::string& out,
                                  std::string& err)
    {
        const std::string output = folder + "/output.txt";
        const std::string errors = folder + "/errors.txt";
        const std::string command = "env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME='" + folder + "' '" VELTO_PLAYER_EXECUTABLE "' --bundle '" +
                                    bundle + "' " + arguments + " > '" + output + "' 2> '" + errors + "'";
        const int status = std::system(command.c_str());
        std::ifstream outputFile(output);
        out.assign(std::istreambuf_iterator<char>(outputFile), std::istreambuf_iterator<char>());
        std::ifstream errorFile(errors);
        err.assign(std::istreambuf_iterator<char>(errorFile), std::istreambuf_iterator<char>());
        return status;
    }
}

// A copy of the sample whose data archive is cut in half, or has 64 bytes flipped in its first or a
// middle block, reads its header but not every object the start needs (the settings, the default
// resources, the first scene): the start ends with exit code 1 after a line naming the archive and
// what was wrong with it, instead of running on without them. The reader's error lines also reach
// standard error when it is not where standard output goes. The copy is of the sample without eye
// adaptation (PlainSample), for whose archive the middle case's place was chosen: there the middle
// block holds objects the start reads.
TEST(PlayerProcessTest, ADamagedDataArchiveEndsTheStartWithExitCodeOneNamingIt)
{
    struct Case
    {
        const char* name;
        int cutPercent;   // 0: not cut
        int flipPercent;  // -1: nothing flipped; else where the 64 flipped bytes start, in percent
    };
    const Case cases[] = {{"cut in half", 50, -1}, {"flipped near the start", 0, 0}, {"flipped in the middle", 0, 45}};
    TemporaryFolder folder;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string bundle = folder.path + "/" + c.name;
        std::filesystem::copy(VELTO_PLAIN_SAMPLE_BUNDLE, bundle, std::filesystem::copy_options::recursive);
        const std::string archive = std::filesystem::canonical(bundle).string() + "/Data/data.velto3d";
        const uintmax_t size = std::filesystem::file_size(archive);
        if (c.cutPercent > 0)
            std::filesystem::resize_file(archive, size * uintmax_t(c.cutPercent) / 100);
        if (c.flipPercent >= 0)
        {
            std::fstream file(archive, std::ios::in | std::ios::out | std::ios::binary);
            // Near the start: past the header, block table and directory, inside the first block.
            const std::streamoff at = c.flipPercent == 0 ? std::streamoff(1024) : std::streamoff(size * uintmax_t(c.flipPercent) / 100);
            char bytes[64];
            file.seekg(at);
            ASSERT_TRUE(file.read(bytes, sizeof bytes));
            for (char& byte : bytes)
                byte = char(~byte);
            file.seekp(at);
            ASSERT_TRUE(file.write(bytes, sizeof bytes));
        }
        std::string out, err;
        const int status = RunPlayerWithStreamsApart(folder.path, bundle, "--frames 3", out, err);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(1, WEXITSTATUS(status)) << out;
        EXPECT_TRUE(ContainsInOrder(out, {"The player data file '" + archive + "' could not be read (", "), quitting player!\n"})) << out;
        EXPECT_TRUE(out.ends_with(" failed\n")) << out;
        EXPECT_EQ(std::string::npos, out.find("-> applicationWillTerminate()")) << out;
        // The reader's error line, on both streams; plain lines stay on standard output.
        EXPECT_NE(std::string::npos, out.find("The file '" + archive + "' is corrupted!")) << out;
        EXPECT_NE(std::string::npos, err.find("The file '" + archive + "' is corrupted!")) << err;
        EXPECT_EQ(std::string::npos, err.find("Loading player data from")) << err;
    }
}

// A copy of the sample whose archive's directory names its second scene's shared-assets file
// otherwise (one letter of the entry's path changed): the sample's script loads that scene at its
// second update, and the start ends there with exit code 1 after the line naming the file the data
// lacks, on both streams, instead of running the scene without its assets.
TEST(PlayerProcessTest, ASceneWhoseSharedAssetsFileIsMissingEndsTheRunNamingIt)
{
    TemporaryFolder folder;
    const std::string bundle = folder.path + "/sample";
    std::filesystem::copy(VELTO_SAMPLE_BUNDLE, bundle, std::filesystem::copy_options::recursive);
    const std::string data = std::filesystem::canonical(bundle).string() + "/Data";
    {
        std::fstream file(data + "/data.velto3d", std::ios::in | std::ios::out | std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The directory comes first and is stored as it is.
        const size_t at = bytes.find("sharedassets1.assets");
        ASSERT_NE(std::string::npos, at);
        file.clear();
        file.seekp(std::streamoff(at + 12));
        ASSERT_TRUE(file.put('7'));
    }
    std::string out, err;
    const int status = RunPlayerWithStreamsApart(folder.path, bundle, "--frames 6 --graphics-api metal --frame-time 0.02 --random-seed 1", out, err);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(1, WEXITSTATUS(status)) << out;
    const std::string line = "The player data file '" + data +
                             "/sharedassets1.assets' could not be read (The scene's shared-assets file is not in the player data), quitting player!\n";
    EXPECT_EQ(1u, CountOccurrences(out, line)) << out;
    EXPECT_EQ(1u, CountOccurrences(err, line)) << err;
    EXPECT_NE(std::string::npos, out.find("SampleScript: Update")) << "the first scene ran: " << out;
}

// The player's own options are checked before anything starts. --help prints the usage (exit code
// 0); a bad value or a "--" word that is no player option ends it with exit code 2 (words with a
// single "-" are the engine's); a bundle folder that cannot be used is named, exit code 1.
TEST(PlayerProcessTest, TheOptionsAreCheckedBeforeThePlayerStarts)
{
    char pattern[] = "/tmp/velto-player-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    struct Case
    {
        std::vector<std::string> arguments;
        int exitCode;
        std::vector<std::string> messages;
    };
    const std::string usage =
        "usage: velto-player [--frames N] [--frame-time SECONDS] [--random-seed N] [--resolution-scale SCALE|auto] [--save-frame N FILE] [--bundle FOLDER] [--screen WIDTHxHEIGHT] [--movie FILE] [--input-script FILE] [-engine-option [value ...]] ...\n";
    std::vector<Case> cases = {
        {{"--frames", "ten"}, 2, {"--frames needs a number of frames (0 or more), not 'ten'"}},
        {{"--frames", "-1"}, 2, {"not '-1'"}},
        {{"--frames", "3x"}, 2, {"not '3x'"}},
        {{"--frames", "99999999999"}, 2, {"not '99999999999'"}},
        {{"--bundle", VELTO_SAMPLE_BUNDLE, "--frames"}, 2, {"--frames needs a value"}},
        {{"--bundle"}, 2, {"--bundle needs a value"}},
        {{"--save-frame", "0", "x.png"}, 2, {"--save-frame needs a frame number (1 or more), not '0'"}},
        {{"--save-frame", "two", "x.png"}, 2, {"not 'two'"}},
        {{"--bundle", VELTO_SAMPLE_BUNDLE, "--save-frame", "2"}, 2, {"--save-frame needs a frame number and a file"}},
        {{"--save-frame", "2", ""}, 2, {"--save-frame needs a frame number and a file"}},
        {{"--frames", "3", "--save-frame", "4", "x.png"}, 2, {"--save-frame 4 comes after the --frames limit of 3"}},
        // Every frame of a repeated --save-frame is checked.
        {{"--frames", "3", "--save-frame", "2", "x.png", "--save-frame", "4", "y.png"}, 2, {"--save-frame 4 comes after the --frames limit of 3"}},
        // Only a plain decimal above 0 is a frame time.
        {{"--frame-time", "0"}, 2, {"--frame-time needs a number of seconds above 0, not '0'"}},
        {{"--frame-time", "-0.02"}, 2, {"not '-0.02'"}},
        {{"--frame-time", "1e-2"}, 2, {"not '1e-2'"}},
        {{"--frame-time", "inf"}, 2, {"not 'inf'"}},
        {{"--frame-time", "."}, 2, {"not '.'"}},
        {{"--bundle", VELTO_SAMPLE_BUNDLE, "--frame-time"}, 2, {"--frame-time needs a number of seconds above 0, not ''"}},
        // A seed is a whole number that fits 32 bits, digits only.
        {{"--random-seed", "4294967296"}, 2, {"--random-seed needs a whole number from 0 to 4294967295, not '4294967296'"}},
        {{"--random-seed", "-1"}, 2, {"not '-1'"}},
        {{"--random-seed", "+7"}, 2, {"not '+7'"}},
        {{"--random-seed", "0x10"}, 2, {"not '0x10'"}},
        {{"--random-seed", "99999999999999999999"}, 2, {"not '99999999999999999999'"}},
        {{"--random-seed", ""}, 2, {"not ''"}},
        {{"--bundle", VELTO_SAMPLE_BUNDLE, "--random-seed"}, 2, {"--random-seed needs a whole number from 0 to 4294967295, not ''"}},
        {{"--resolution-scale", "0.1"}, 2, {"--resolution-scale needs auto or a number from 0.125 to 1, not '0.1'"}},
        {{"--resolution-scale", "1.5"}, 2, {"--resolution-scale needs auto or a number from 0.125 to 1, not '1.5'"}},
        {{"--resolution-scale", "half"}, 2, {"--resolution-scale needs auto or a number from 0.125 to 1, not 'half'"}},
        {{"--bundle", VELTO_SAMPLE_BUNDLE, "--resolution-scale"}, 2, {"--resolution-scale needs auto or a number from 0.125 to 1, not ''"}},
        // The engine option (as a bundle's boot.config gives it) is checked once the bundle is read.
        {{"--bundle", VELTO_SAMPLE_BUNDLE, "-frame-time", "fast"}, 1,
         {"velto-player: the engine option frame-time (from '", "/Data/boot.config' or -frame-time) needs a number of seconds above 0, not 'fast'\n"}},
        // A screen is two whole numbers of pixels, each from 1 to 8192, joined by an x.
        {{"--screen", "375"}, 2, {"--screen needs WIDTHxHEIGHT in pixels, each from 1 to 8192 (such as 375x667), not '375'"}},
        {{"--screen", "0x667"}, 2, {"not '0x667'"}},
        {{"--screen", "375x"}, 2, {"not '375x'"}},
        {{"--screen", "x667"}, 2, {"not 'x667'"}},
        {{"--screen", "375X667"}, 2, {"not '375X667'"}},
        {{"--screen", "-375x667"}, 2, {"not '-375x667'"}},
        {{"--screen", "375x667x2"}, 2, {"not '375x667x2'"}},
        {{"--screen", "375x8193"}, 2, {"not '375x8193'"}},
        {{"--screen", "99999999999x667"}, 2, {"not '99999999999x667'"}},
        {{"--screen", " 375x667"}, 2, {"not ' 375x667'"}},
        {{"--bundle", VELTO_SAMPLE_BUNDLE, "--screen"}, 2, {"--screen needs WIDTHxHEIGHT in pixels, each from 1 to 8192 (such as 375x667), not ''"}},
        {{"--bundle", VELTO_SAMPLE_BUNDLE, "--movie"}, 2, {"--movie needs a file"}},
        {{"--movie", ""}, 2, {"--movie needs a file"}},
        {{"--bundle", VELTO_SAMPLE_BUNDLE, "--input-script"}, 2, {"--input-script needs a file"}},
        {{"--input-script", "/nonexistent/velto-script.txt"}, 2, {"velto-player: the input script '/nonexistent/velto-script.txt' does not exist\n"}},
        {{"-force-clamped", "--fast"}, 2, {"velto-player: unknown option '--fast'\n" + usage}},
        {{"-stackTraceLogType", "Full", "--"}, 2, {"velto-player: unknown option '--'\n"}},
        {{"-force-clamped", "--help", "--fast"}, 0, {usage, "  --frames N ", "counting the two frames every start", "  --frame-time SECONDS\n", "  --random-seed N ", "  --resolution-scale SCALE|auto\n", "  --save-frame N FILE", "  --bundle FOLDER ", "  --screen WIDTHxHEIGHT\n",
                                                      "  --movie FILE ", "  --input-script FILE\n", "are engine\noptions"}},
        {{"--bundle", "/nonexistent/velto-bundle"}, 1, {"velto-player: the bundle folder '/nonexistent/velto-bundle' does not exist\n"}},
        {{"--bundle", VELTO_PLAYER_EXECUTABLE}, 1, {std::string("the bundle folder '") + VELTO_PLAYER_EXECUTABLE + "' is not a folder\n"}},
    };
    const std::string unreadable = std::string(pattern) + "/unreadable";
    ASSERT_EQ(0, mkdir(unreadable.c_str(), 0));
    if (geteuid() != 0)  // permissions do not hold back root
        cases.push_back({{"--bundle", unreadable}, 1, {"the bundle folder '" + unreadable + "' cannot be read (Permission denied)\n"}});
    for (const Case& c : cases)
    {
        const std::string what = ::testing::PrintToString(c.arguments);
        const PlayerRun run = RunPlayerProcess(c.arguments, 0);
        EXPECT_TRUE(run.exited) << what;
        EXPECT_EQ(c.exitCode, run.exitCode) << what << "\n" << run.output;
        for (const std::string& message : c.messages)
            EXPECT_NE(std::string::npos, run.output.find(message)) << what << ": " << message << "\n" << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("-> applicationDidFinishLaunching()")) << what;
    }
    std::filesystem::remove_all(pattern);
}

// Preferences persist across runs: a first run's script finds none, stores an int, a float, a string
// and a quality level, and quits (the store is written at clean-up into the persistent data folder
// under HOME); a second run's script reads the same values back.
TEST(PlayerProcessTest, PreferencesAndTheQualityLevelAScriptStoresAreReadBackByTheNextRun)
{
    TemporaryFolder home;
    const std::string bundle = std::string(VELTO_TEST_BUNDLES) + "/PrefsScript";
    const PlayerRun first = RunPlayerProcess({"--bundle", bundle, "--frames", "20"}, 0, {"HOME=" + home.path});
    EXPECT_TRUE(first.exited) << first.output;
    EXPECT_EQ(0, first.exitCode) << first.output;
    EXPECT_NE(std::string::npos, first.output.find("PrefsScript: read int=-1 float=-1 string=none quality=5")) << first.output;
    EXPECT_NE(std::string::npos, first.output.find("PrefsScript: stored")) << first.output;
    // The script's quit ended the run before the frame limit.
    EXPECT_EQ(std::string::npos, first.output.find("-> applicationWillTerminate()")) << first.output;
    EXPECT_TRUE(std::filesystem::exists(home.path + "/.local/share/velto3d/Documents/PrefsScript.prefs"));

    const PlayerRun second = RunPlayerProcess({"--bundle", bundle, "--frames", "20"}, 0, {"HOME=" + home.path});
    EXPECT_EQ(0, second.exitCode) << second.output;
    EXPECT_NE(std::string::npos, second.output.find("PrefsScript: read int=42 float=2.5 string=wired player quality=2")) << second.output;
}

// Local notifications are kept beside the preferences: a notice that fell due while the player was
// closed is delivered when it starts (no notification service on this bus: the log line), and a
// later one stays on the schedule.
TEST(PlayerProcessTest, ANoticeThatFellDueWhileClosedIsDeliveredAtTheStart)
{
    TemporaryFolder home;
    const std::string folder = home.path + "/.local/share/velto3d/Documents";
    std::filesystem::create_directories(folder);
    const double now = double(std::time(nullptr)) - 978307200.0;  // seconds since 2001-01-01 UTC
    {
        std::ofstream schedule(folder + "/SampleBundle.notifications");
        schedule << "{\"next\": 3, \"notifications\": [{\"id\": 1, \"fireDate\": " << std::fixed << now - 60.0
                 << ", \"alertBody\": \"Your energy is full\"}, {\"id\": 2, \"fireDate\": " << now + 86400.0
                 << ", \"alertBody\": \"Tomorrow\"}]}";
    }
    const PlayerRun run = RunPlayerProcess({"--bundle", VELTO_SAMPLE_BUNDLE, "--frames", "3"}, 0,
                                           {"HOME=" + home.path, "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/velto-bus"});
    EXPECT_EQ(0, run.exitCode) << run.output;
    size_t count = 0;
    for (size_t at = run.output.find("Notification: Your energy is full"); at != std::string::npos;
         at = run.output.find("Notification: Your energy is full", at + 1))
        ++count;
    EXPECT_EQ(1u, count) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Notification: Tomorrow")) << run.output;
    std::ifstream kept(folder + "/SampleBundle.notifications");
    const std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string::npos, text.find("Your energy is full")) << text;
    EXPECT_NE(std::string::npos, text.find("Tomorrow")) << text;
}

// A schedule file of a million nested arrays is refused as it is read, not by running out of stack:
// the player starts, names the file and moves it aside, and runs its frames.
TEST(PlayerProcessTest, AScheduleNestedAMillionDeepIsMovedAsideAndThePlayerRuns)
{
    TemporaryFolder home;
    const std::string folder = home.path + "/.local/share/velto3d/Documents";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/SampleBundle.notifications";
    std::ofstream(file) << std::string(1000000, '[') << std::string(1000000, ']');
    const PlayerRun run = RunPlayerProcess({"--bundle", VELTO_SAMPLE_BUNDLE, "--frames", "3"}, 0,
                                           {"HOME=" + home.path, "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/velto-bus"});
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("The scheduled notifications in '" + file +
                                                 "' are damaged (nested deeper than 256 levels); the file was moved to '" + file +
                                                 ".damaged'"))
        << run.output;
    ASSERT_TRUE(std::filesystem::exists(file + ".damaged"));
    EXPECT_EQ(2000000u, std::filesystem::file_size(file + ".damaged"));
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Quit asked by a script: the quit message, managed code's quit notice, then the behaviour's
// OnDisable and OnDestroy once each, then the core's runtime clean-ups (the higher order first), and
// the process exits with 0.
TEST(PlayerProcessTest, AQuitThroughAScriptEndsEveryBehaviourOnceThenRunsTheRuntimeCleanups)
{
    const std::string bundle = std::string(VELTO_TEST_BUNDLES) + "/QuitScript";
    const PlayerRun run = RunPlayerProcess({"--bundle", bundle, "--frames", "0"}, 0);
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    const char* const order[] = {"QuitScript: Awake", "QuitScript: Quit", "QuitScript: OnApplicationQuit", "QuitScript: quitting",
                                 "QuitScript: OnDisable", "QuitScript: OnDestroy", "QuitScript: runtime clean-up 5",
                                 "QuitScript: runtime clean-up -5"};
    size_t previous = 0;
    for (const char* line : order)
    {
        EXPECT_EQ(1u, CountOccurrences(run.output, line)) << line << "\n" << run.output;
        const size_t at = run.output.find(line);
        EXPECT_LE(previous, at) << line << "\n" << run.output;
        if (at != std::string::npos)
            previous = at;
    }
}

// A mouse press, drag and release pushed into SDL's queue reach a script as one touch (began, moved,
// ended, then gone, finger 0 throughout, in screen pixels from the bottom left) and, through the
// mouse emulation, as "mouse 0" held until the release.
TEST(PlayerProcessTest, AMouseDragReachesAScriptAsOneTouch)
{
    const std::string bundle = std::string(VELTO_TEST_BUNDLES) + "/TouchScript";
    const PlayerRun run = RunPlayerProcess({"--bundle", bundle, "--frames", "0"}, 0);
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    const char* const order[] = {"TouchScript: touches 1 phase 0 finger 0 taps 1 at (100, 718) delta (0, 0) mouse 0 held",
                                 "TouchScript: touches 1 phase 1 finger 0 taps 1 at (130, 718) delta (30, 0) mouse 0 held",
                                 "TouchScript: touches 1 phase 3 finger 0 taps 1 at (130, 718) delta (0, 0) mouse 0 up",
                                 "TouchScript: touches 0 ", "TouchScript: done"};
    size_t previous = 0;
    for (const char* line : order)
    {
        const size_t at = run.output.find(line, previous);
        EXPECT_NE(std::string::npos, at) << line << "\n" << run.output;
        if (at != std::string::npos)
            previous = at;
    }
}

// Keys, mouse buttons and typed text pushed into SDL's queue by a script reach the scripts in the next
// frame through Input: a held key is down in its first frame and held until the frame after its
// release, when it is up; a press and release before one frame are down, up and held in that frame;
// the right and left mouse buttons likewise; anyKey follows them, and the typed text is the next
// frame's alone.
TEST(PlayerProcessTest, KeysAndMouseButtonsReachScriptsAtTheNextFrame)
{
    const std::string bundle = std::string(VELTO_TEST_BUNDLES) + "/KeyScript";
    const PlayerRun run = RunPlayerProcess({"--bundle", bundle, "--frames", "0"}, 0);
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    const std::vector<std::string> lines = {
        "KeyScript: step 1 w=- space=- mouse0=- mouse1=- anyKey=0 text=\"\"\n",
        "KeyScript: step 2 w=down held space=- mouse0=- mouse1=- anyKey=1 text=\"\"\n",
        "KeyScript: step 3 w=held space=- mouse0=- mouse1=- anyKey=1 text=\"\"\n",
        "KeyScript: step 4 w=held space=- mouse0=- mouse1=- anyKey=1 text=\"\"\n",
        "KeyScript: step 5 w=up space=- mouse0=- mouse1=- anyKey=0 text=\"\"\n",
        "KeyScript: step 6 w=- space=down up held mouse0=- mouse1=- anyKey=1 text=\"\"\n",
        "KeyScript: step 7 w=- space=- mouse0=- mouse1=down held anyKey=1 text=\"\"\n",
        "KeyScript: step 8 w=- space=- mouse0=- mouse1=up anyKey=0 text=\"\"\n",
        "KeyScript: step 9 w=- space=- mouse0=down up held mouse1=- anyKey=1 text=\"\"\n",
        "KeyScript: step 10 w=- space=- mouse0=- mouse1=- anyKey=0 text=\"h\xC3\xA9\"\n",
        "KeyScript: step 11 w=- space=- mouse0=- mouse1=- anyKey=0 text=\"\"\n",
        "KeyScript: done",
    };
    EXPECT_TRUE(ContainsInOrder(run.output, lines));
    EXPECT_EQ(0u, CountOccurrences(run.output, "cannot push")) << run.output;
}

// Quitting with a web request in flight: the web-request clean-up aborts the request the server keeps
// stalled and waits for its steps before the managed runtime and the job system stop, so the
// request ends aborted (state 4, code 17), the player exits with 0 and the stalled connection does
// not hold the exit.
TEST(PlayerProcessTest, QuittingWithAWebRequestInFlightAbortsItAndExitsCleanly)
{
    HttpServer server;
    ASSERT_TRUE(server.Start());
    HttpRoute stall;
    stall.kind = HttpRoute::kStall;
    server.SetRoute("/stall", stall);
    const std::string bundle = std::string(VELTO_TEST_BUNDLES) + "/WebRequestScript";
    const auto start = std::chrono::steady_clock::now();
    const PlayerRun run = RunPlayerProcess({"--bundle", bundle, "--frames", "0"}, 0, {"VELTO_TEST_WEB_URL=" + server.Url("/stall")});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1u, CountOccurrences(run.output, "WebRequestScript: sent with code 0")) << run.output;
    EXPECT_EQ(1u, CountOccurrences(run.output, "WebRequestScript: in flight in state 2")) << run.output;
    EXPECT_EQ(1u, CountOccurrences(run.output, "WebRequestScript: ended in state 4 with code 17")) << run.output;
    EXPECT_EQ(std::vector<std::string>{"/stall"}, server.RequestedPaths());
    EXPECT_LT(seconds, 30.0) << run.output;
}

// Scripts send web requests through the managed API: a coroutine waits on each operation of a GET, a
// form POST, a GET of a missing page and a stalled GET it aborts, while the frames go on; the player
// then takes SIGTERM and exits with 0.
TEST(PlayerProcessTest, ScriptsSendWebRequestsThroughTheManagedApi)
{
    HttpServer server;
    ASSERT_TRUE(server.Start());
    HttpRoute text;
    text.body = "h\xC3\xA9llo";
    text.headers.push_back({"Content-Type", "text/plain; charset=utf-8"});
    server.SetRoute("/text", text);
    HttpRoute echo;
    echo.kind = HttpRoute::kEcho;
    server.SetRoute("/echo", echo);
    HttpRoute missing;
    missing.status = 404;
    missing.body = "missing";
    server.SetRoute("/missing", missing);
    HttpRoute stall;
    stall.kind = HttpRoute::kStall;
    server.SetRoute("/stall", stall);
    const std::string bundle = std::string(VELTO_TEST_BUNDLES) + "/ManagedWebScript";
    const PlayerRun run = RunPlayerProcess({"--bundle", bundle, "--frames", "0"}, SIGTERM, {"VELTO_TEST_WEB_BASE=" + server.Url("")},
                                           "ManagedWebScript: web done");
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    const std::vector<std::string> lines = {
        "ManagedWebScript: GET 200 text \"h\xC3\xA9llo\"",
        "ManagedWebScript: POST 200 text \"POST ",
        "ManagedWebScript: GET 404 error \"Generic/unknown HTTP error\" text \"missing\"",
        "ManagedWebScript: stalled GET network error true ",
        "error \"Request aborted\"",
        "ManagedWebScript: web done",
    };
    ASSERT_TRUE(ContainsInOrder(run.output, lines));
    EXPECT_GE(CountOccurrences(run.output, "ManagedWebScript: update while stalled"), 2u) << run.output;
    const std::vector<EchoRecord> echoes = server.Echoes();
    ASSERT_EQ(1u, echoes.size());
    EXPECT_EQ("POST", echoes[0].method);
    EXPECT_EQ("application/x-www-form-urlencoded", echoes[0].Header("Content-Type"));
    const std::string body = "say%3dhello%20world%26more";
    EXPECT_EQ(Sha256Hex(body.data(), body.size()), echoes[0].bodyDigest);
    EXPECT_EQ(0u, CountOccurrences(run.output, "Unable to find method ValidateCertificateNative")) << run.output;
    EXPECT_EQ(0u, CountOccurrences(run.output, "Unable to find method RedirectTo")) << run.output;
}

// The sample script, given a server through VELTO_SAMPLE_WEB_URL, sends a GET, a form POST, a GET of
// a missing page and a stalled GET it aborts while its Updates go on; the player then takes SIGTERM
// and exits with 0. Without the variable it sends nothing.
TEST(PlayerProcessTest, TheSampleSendsItsWebRequestsWhenGivenAServer)
{
    HttpServer server;
    ASSERT_TRUE(server.Start());
    HttpRoute text;
    text.body = "h\xC3\xA9llo";
    text.headers.push_back({"Content-Type", "text/plain; charset=utf-8"});
    server.SetRoute("/text", text);
    HttpRoute echo;
    echo.kind = HttpRoute::kEcho;
    echo.echoBody = true;
    server.SetRoute("/echo", echo);
    HttpRoute missing;
    missing.status = 404;
    server.SetRoute("/missing", missing);
    HttpRoute stall;
    stall.kind = HttpRoute::kStall;
    server.SetRoute("/stall", stall);
    const PlayerRun run = RunPlayerProcess({"--bundle", VELTO_SAMPLE_BUNDLE, "--frames", "0"}, SIGTERM, {"VELTO_SAMPLE_WEB_URL=" + server.Url("")},
                                           "SampleScript: web done");
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    const std::vector<std::string> lines = {
        "SampleScript: web GET 200 text \"h\xC3\xA9llo\"\n",
        "SampleScript: web POST 200 text \"greeting=hello%20world%20%26%20more\"\n",
        "SampleScript: web GET 404 error \"Generic/unknown HTTP error\" text \"\"\n",
        "SampleScript: Update\n",
        "SampleScript: web stalled GET 200 network error error \"Request aborted\"",
        "SampleScript: web done\n",
    };
    ASSERT_TRUE(ContainsInOrder(run.output, lines));
    // The Updates go on while the request stalls.
    const size_t missingLine = run.output.find("SampleScript: web GET 404");
    const size_t stalledLine = run.output.find("SampleScript: web stalled GET");
    EXPECT_GE(CountOccurrences(run.output.substr(missingLine, stalledLine - missingLine), "SampleScript: Update\n"), 3u) << run.output;
    const std::vector<EchoRecord> echoes = server.Echoes();
    ASSERT_EQ(1u, echoes.size());
    EXPECT_EQ("POST", echoes[0].method);
    EXPECT_EQ("application/x-www-form-urlencoded", echoes[0].Header("Content-Type"));
    // The abort closed the stalled connection, and the server saw it.
    for (int i = 0; i < 100 && server.ClosedStalls().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(std::vector<std::string>{"/stall"}, server.ClosedStalls());
    // The module's classes and methods the engine's class table names are all found.
    EXPECT_EQ(0u, CountOccurrences(run.output, "in [VeltoEngine.VeltoWebRequestModule.dll]")) << run.output;
    EXPECT_EQ(0u, CountOccurrences(run.output, "Unable to find type [VeltoEngine.VeltoWebRequestModule.dll]")) << run.output;

    const PlayerRun quiet = RunPlayerProcess({"--bundle", VELTO_SAMPLE_BUNDLE, "--frames", "2"}, 0);
    EXPECT_EQ(0, quiet.exitCode) << quiet.output;
    EXPECT_EQ(0u, CountOccurrences(quiet.output, "SampleScript: web")) << quiet.output;
}

// On a machine without OpenGL ES 3 (withheld through the EGL glue's seam) the player starts its
// device on OpenGL ES 2 and runs; a script reads the device's answers through SystemInfo.
TEST(PlayerProcessTest, WithoutES3ThePlayerStartsOnES2AndScriptsReadSystemInfo)
{
    const std::string bundle = std::string(VELTO_TEST_BUNDLES) + "/SystemInfoScript";
    struct Case
    {
        const char* what;
        std::vector<std::string> environment;
        const char* contextLevel;
        int deviceType;
    };
    const Case cases[] = {
        // The highest ES 3 context Mesa offers, 3.2, which holds the extension pack.
        {"ES 3", {}, "Creating OpenGL ES 3.2 graphics device ; Context level  <OpenGL ES 3.1 AEP> ;", 11},
        {"ES 3 withheld", {std::string(kEGLWithholdES3Variable) + "=1"}, "Context level  <OpenGL ES 2.0> ;", 8},
    };
    for (const Case& c : cases)
    {
        const PlayerRun run = RunPlayerProcess({"--bundle", bundle, "--frames", "3"}, 0, c.environment);
        EXPECT_TRUE(run.exited) << c.what << "\n" << run.output;
        EXPECT_EQ(0, run.exitCode) << c.what << "\n" << run.output;
        EXPECT_NE(std::string::npos, run.output.find(c.contextLevel)) << c.what << "\n" << run.output;
        const size_t renderer = run.output.find("Renderer: ");
        ASSERT_NE(std::string::npos, renderer) << c.what << "\n" << run.output;
        const std::string device = run.output.substr(renderer + 10, run.output.find('\n', renderer) - renderer - 10);
        const std::string expected = "SystemInfoScript: device=" + device + " type=" + std::to_string(c.deviceType) + " maxTextureSize=";
        const size_t line = run.output.find(expected);
        ASSERT_NE(std::string::npos, line) << c.what << "\n" << run.output;
        EXPECT_GT(std::atoi(run.output.c_str() + line + expected.size()), 256) << c.what;  // the context's, not the default
    }
}

// The device's facts through SystemInfo in the real player: the operating system and the model are
// uname's, the name is the host name, the memory is this machine's, the ES 3 context makes 3D
// textures, and the unique identifier is a UUID made once per HOME and kept there, so that two
// players with one HOME read the same and another HOME reads another.
TEST(PlayerProcessTest, ScriptsReadTheDevicesFactsAndItsIdentifierLastsPerHome)
{
    const std::string bundle = std::string(VELTO_TEST_BUNDLES) + "/SystemInfoScript";
    utsname names{};
    ASSERT_EQ(0, uname(&names));
    const long long memory = (long long)sysconf(_SC_PHYS_PAGES) * sysconf(_SC_PAGESIZE) / (1024 * 1024);
    const std::string expected = std::string("SystemInfoScript: os=") + names.sysname + " " + names.release + " model=" + names.machine +
                                 " memory=" + std::to_string(memory) + " type=1 gyro=False id=";
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    auto identifierInOutput = [&](const PlayerRun& run) {
        EXPECT_EQ(0, run.exitCode) << run.output;
        const size_t line = run.output.find(expected);
        if (line == std::string::npos)
        {
            ADD_FAILURE() << expected << "\n" << run.output;
            return std::string();
        }
        const size_t begin = line + expected.size();
        const std::string identifier = run.output.substr(begin, run.output.find('\n', begin) - begin);
        EXPECT_TRUE(std::regex_match(identifier, uuid)) << identifier;
        return identifier;
    };
    char host[256] = {};
    ASSERT_EQ(0, gethostname(host, sizeof host - 1));
    const std::string nameLine = std::string("SystemInfoScript: name=") + host + " family=0 supports3DTextures=True\n";
    auto identifierOfRun = [&](const std::string& home) {
        const PlayerRun run = RunPlayerProcess({"--bundle", bundle, "--frames", "3"}, 0, {"HOME=" + home});
        EXPECT_EQ(1u, CountOccurrences(run.output, nameLine)) << run.output;
        return identifierInOutput(run);
    };
    TemporaryFolder home, otherHome;
    const std::string first = identifierOfRun(home.path);
    EXPECT_EQ(first, identifierOfRun(home.path));
    const std::string other = identifierOfRun(otherHome.path);
    EXPECT_NE(first, other);
    std::ifstream kept(home.path + "/.local/share/velto3d/Documents/vendor-identifier");
    std::string keptText;
    std::getline(kept, keptText);
    EXPECT_EQ(first, keptText);
}

// The player's data carries the built-in error and clear shaders in its default resources, named
// by the shader name table: the start loads them without a complaint, and a script finds both by
// name (an unknown name finds nothing).
TEST(PlayerProcessTest, TheBuiltinShadersLoadAtTheStartAndAreFoundByName)
{
    const PlayerRun run = RunPlayerProcess({"--bundle", std::string(VELTO_TEST_BUNDLES) + "/ShaderScript", "--frames", "2"}, 0);
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    for (const char* line : {"ShaderScript: Hidden/InternalErrorShader found\n", "ShaderScript: Hidden/InternalClear found\n",
                             "ShaderScript: Hidden/NoSuchShader missing\n"})
        EXPECT_EQ(1u, CountOccurrences(run.output, line)) << line << "\n" << run.output;
    for (const char* complaint : {"not supported on this GPU", "Setting to default shader", "Failed to find expected binary shader data"})
        EXPECT_EQ(0u, CountOccurrences(run.output, complaint)) << complaint << "\n" << run.output;
}

// Render textures from a script on the real player: one is made, made active, cleared and read
// back; the back buffer is active again after; a blit copies the render texture into another.
TEST(PlayerProcessTest, AScriptRendersIntoRenderTexturesAndBlitsBetweenThem)
{
    const PlayerRun run = RunPlayerProcess({"--bundle", std::string(VELTO_TEST_BUNDLES) + "/RenderTargetScript", "--frames", "2"}, 0);
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1u, CountOccurrences(run.output, "RenderTargetScript: created=1 active=1 cleared=0,0,255,255 screen=1 blit=0,0,255,255\n")) << run.output;
}

// The start-up order: the version banner, then the boot configuration (whose absence is noticed)
// before the engine core's initialisations, then the launch.
TEST(PlayerProcessTest, TheBannerAndTheBootConfigurationComeBeforeTheLaunch)
{
    TemporaryFolder folder;
    const std::string bundle = folder.path + "/bundle";
    std::filesystem::copy(VELTO_SAMPLE_BUNDLE, bundle, std::filesystem::copy_options::recursive);
    ASSERT_TRUE(std::filesystem::remove(bundle + "/Data/boot.config"));
    const PlayerRun run = RunPlayerProcess({"--bundle", bundle, "--frames", "1"}, 0);
    EXPECT_EQ(0, run.exitCode) << run.output;
    const std::string banner = std::string("Built from '") + GetVeltoBuildBranch() + "' branch, Version '" + GetVeltoBuildFullVersion() +
                               "', Build type 'Release', Scripting Backend 'aotrun'";
    const size_t bannerAt = run.output.find(banner);
    const size_t noticeAt = run.output.find("no boot config - using default values");
    ASSERT_NE(std::string::npos, bannerAt) << run.output;
    EXPECT_LT(bannerAt, noticeAt);
    EXPECT_LT(noticeAt, run.output.find("-> applicationDidFinishLaunching()"));
}

// The player settings' screen reaches the running player: a bundle asking for 1280 x 720 held in
// portrait runs headless on a 720 x 1280 portrait screen, the sample on its 750 x 1334
// auto-rotating one (portrait by its shape).
TEST(PlayerProcessTest, ThePlayerSettingsScreenSizeAndOrientationAreApplied)
{
    struct Case
    {
        std::string bundle;
        const char* screen;
    };
    const Case cases[] = {
        {std::string(VELTO_TEST_BUNDLES) + "/PortraitScreen", "-> screen 720 x 1280, orientation 1 (headless)"},
        {VELTO_SAMPLE_BUNDLE, "-> screen 750 x 1334, orientation 1 (headless)"},
    };
    for (const Case& c : cases)
    {
        const PlayerRun run = RunPlayerProcess({"--bundle", c.bundle, "--frames", "2"}, 0);
        EXPECT_EQ(0, run.exitCode) << run.output;
        const size_t screen = run.output.find(c.screen);
        ASSERT_NE(std::string::npos, screen) << run.output;
        EXPECT_EQ(1u, CountOccurrences(run.output, "-> screen ")) << run.output;
        // Applied as the early managers load, before the graphics start.
        EXPECT_LT(run.output.find("-> applicationDidFinishLaunching()"), screen);
        EXPECT_LT(screen, run.output.find("Initialize engine version"));
    }
}

// A script asks for the second scene with LoadSceneAsync and waits for the operation in a coroutine:
// the running player's preloading step completes it within a few frames, and the new scene is the
// active one when the coroutine goes on.
TEST(PlayerProcessTest, ASceneLoadAskedByAScriptCompletesWithinAFewFrames)
{
    const std::string bundle = std::string(VELTO_TEST_BUNDLES) + "/SceneLoadScript";
    const PlayerRun run = RunPlayerProcess({"--bundle", bundle, "--frames", "30"}, 0);
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("SceneLoadScript: loading Second from Sample")) << run.output;
    std::smatch done;
    ASSERT_TRUE(std::regex_search(run.output, done, std::regex("SceneLoadScript: done after ([0-9]+) frames, active scene (\\w+)")))
        << run.output;
    EXPECT_LE(std::stoi(done[1].str()), 5) << run.output;
    EXPECT_EQ("Second", done[2].str());
}

// Coroutines started and finished by the thousand over some frames leave nothing behind once the
// managed heap is collected: the managed handles are gone, and the engine's records their
// finalizers released are freed by the running player's main-thread calls.
TEST(PlayerProcessTest, TenThousandFinishedCoroutinesLeaveTheLiveCountsWhereTheyBegan)
{
    const std::string bundle = std::string(VELTO_TEST_BUNDLES) + "/CoroutineScript";
    const PlayerRun run = RunPlayerProcess({"--bundle", bundle, "--frames", "20"}, 0);
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("CoroutineScript: started 10000,")) << run.output;
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(run.output, counts,
                                  std::regex("CoroutineScript: engine records before ([0-9]+) after ([0-9]+), managed coroutines alive ([0-9]+)")))
        << run.output;
    EXPECT_EQ(counts[1].str(), counts[2].str());
    EXPECT_EQ("0", counts[3].str());
}

// An asset whose only reference is a local of a suspended coroutine survives the unused-asset
// collection a script asks for with Resources.UnloadUnusedAssets; a resource loaded the same way and
// let go of is unloaded by it. The operation completes in the running player within a few frames.
TEST(PlayerProcessTest, AnAssetHeldOnlyByASuspendedCoroutineSurvivesUnloadUnusedAssets)
{
    const std::string bundle = std::string(VELTO_TEST_BUNDLES) + "/CoroutineAssetScript";
    const PlayerRun run = RunPlayerProcess({"--bundle", bundle, "--frames", "20"}, 0);
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("CoroutineAssetScript: before, held loaded (held-text), dropped loaded (dropped-text)"))
        << run.output;
    std::smatch after;
    ASSERT_TRUE(std::regex_search(run.output, after, std::regex("CoroutineAssetScript: after ([0-9]+) frames, held (.*), dropped (.*)")))
        << run.output;
    EXPECT_LE(std::stoi(after[1].str()), 5) << run.output;
    EXPECT_EQ("loaded (held-text)", after[2].str());
    EXPECT_EQ("unloaded", after[3].str());
    // The holding coroutine was still waiting when the run ended.
    EXPECT_EQ(std::string::npos, run.output.find("CoroutineAssetScript: still holding")) << run.output;
}

// The sample bundle's audio manager starts the sound system on SDL2 audio: on SDL's dummy device and
// on its disk device (which writes the mixed output to a file) with no fall-back; with an audio
// driver SDL does not have, on the emulated no-sound output with its one line. Each run stops the
// system cleanly and exits with 0.
TEST(PlayerProcessTest, TheAudioManagerStartsOnSDLAudioOrTheEmulatedOutputAndStopsCleanly)
{
    const std::string emulated = "FMOD failed to initialize any audio devices, running on emulated software output with no sound.";
    TemporaryFolder folder;
    const std::string diskFile = folder.path + "/mixed.raw";
    struct Case
    {
        const char* what;
        std::vector<std::string> environment;
        size_t emulatedLines;
    };
    const Case cases[] = {
        {"dummy device", {"SDL_AUDIODRIVER=dummy"}, 0},
        {"disk device", {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + diskFile}, 0},
        {"unknown driver", {"SDL_AUDIODRIVER=no-such-driver"}, 1},
    };
    for (const Case& c : cases)
    {
        const PlayerRun run = RunPlayerProcess({"--bundle", VELTO_SAMPLE_BUNDLE, "--frames", "30"}, 0, c.environment);
        EXPECT_TRUE(run.exited) << c.what << "\n" << run.output;
        EXPECT_EQ(0, run.exitCode) << c.what << "\n" << run.output;
        EXPECT_EQ(c.emulatedLines, CountOccurrences(run.output, emulated)) << c.what << "\n" << run.output;
        EXPECT_EQ(0u, CountOccurrences(run.output, "Error executing")) << c.what << "\n" << run.output;
        EXPECT_NE(std::string::npos, run.output.find("-> applicationWillTerminate()")) << c.what;
    }
    // The disk device received the mixed output.
    std::error_code error;
    EXPECT_GT(std::filesystem::file_size(diskFile, error), 0u) << error.message();
}

namespace
{
    // What SDL's disk audio device wrote: 32-bit float samples, channels interleaved.
    std::vector<float> ReadDiskSamples(const std::string& diskFile)
    {
        std::ifstream in(diskFile, std::ios::binary);
        std::vector<float> samples;
        float sample = 0;
        while (in.read(reinterpret_cast<char*>(&sample), sizeof(sample)))
            samples.push_back(sample);
        return samples;
    }

    struct StereoTone
    {
        bool complete = false;       // the output held the whole stretch after its leading silence
        bool channelsEqual = true;   // left and right carried the same samples throughout
        float peak = 0;
        size_t upwardCrossings = 0;
    };

    // Measures half a second (24000 frames at 48000 Hz) of stereo output from its first sound on.
    StereoTone MeasureStereoTone(const std::vector<float>& samples)
    {
        StereoTone tone;
        size_t first = 0;
        while (first + 1 < samples.size() && std::fabs(samples[first]) < 1e-4f && std::fabs(samples[first + 1]) < 1e-4f)
            first += 2;
        const size_t frames = 24000;
        if (samples.size() < first + 2 * frames)
            return tone;
        tone.complete = true;
        for (size_t f = 0; f < frames; ++f)
        {
            const float left = samples[first + 2 * f], right = samples[first + 2 * f + 1];
            if (left != right)
            {
                tone.channelsEqual = false;
                break;
            }
            tone.peak = std::max(tone.peak, std::fabs(left));
            if (f > 0 && samples[first + 2 * (f - 1)] < 0 && left >= 0)
                ++tone.upwardCrossings;
        }
        return tone;
    }
}

// The sample's "Speaker" plays its looping "Tone" clip from its awake to the main camera's listener,
// through the sample script's switch to its second scene: on SDL's disk device the mixed output
// (32-bit float stereo at 48000 Hz) carries a 440 Hz sine at half level in both channels.
TEST(PlayerProcessTest, TheSampleSpeakerPlaysItsToneToTheDiskDevice)
{
    TemporaryFolder folder;
    const std::string diskFile = folder.path + "/mixed.raw";
    // The shipped sample: the speaker goes along into the second scene its script loads.
    const PlayerRun run = RunPlayerProcess({"--bundle", VELTO_SAMPLE_BUNDLE, "--frames", "90"}, 0,
                                           {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + diskFile});
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(0u, CountOccurrences(run.output, "Error executing")) << run.output;
    EXPECT_EQ(0u, CountOccurrences(run.output, "Cannot create FMOD::Sound instance")) << run.output;
    const std::vector<float> samples = ReadDiskSamples(diskFile);
    const StereoTone tone = MeasureStereoTone(samples);
    ASSERT_TRUE(tone.complete) << "the disk device got " << samples.size() << " samples";
    EXPECT_TRUE(tone.channelsEqual);
    EXPECT_NEAR(0.5f, tone.peak, 0.01f);
    EXPECT_NEAR(220.0, double(tone.upwardCrossings), 2.0);  // 440 Hz over half a second
}

// A script on the "Speaker" with OnAudioFilterRead filters the source's signal on the mixer thread:
// its halving leaves the tone at a quarter of full level in both channels.
TEST(PlayerProcessTest, AScriptFilterOnTheSpeakerHalvesItsToneOnTheMixerThread)
{
    TemporaryFolder folder;
    const std::string diskFile = folder.path + "/mixed.raw";
    const PlayerRun run = RunPlayerProcess({"--bundle", std::string(VELTO_TEST_BUNDLES) + "/AudioFilterScript", "--frames", "90"}, 0,
                                           {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + diskFile});
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1u, CountOccurrences(run.output, "AudioFilterScript: filtered on the mixer thread, channels=2")) << run.output;
    const std::vector<float> samples = ReadDiskSamples(diskFile);
    float peakLeft = 0, peakRight = 0;
    for (size_t i = 0; i + 1 < samples.size(); i += 2)
    {
        peakLeft = std::max(peakLeft, std::fabs(samples[i]));
        peakRight = std::max(peakRight, std::fabs(samples[i + 1]));
    }
    EXPECT_NEAR(0.25f, peakLeft, 0.01f);
    EXPECT_NEAR(0.25f, peakRight, 0.01f);
}

// A source without a clip plays the script filter of its game object as its signal: the script's
// constant 0.25 reaches both channels.
TEST(PlayerProcessTest, AClipLessSpeakerPlaysItsScriptFilterAsItsSignal)
{
    TemporaryFolder folder;
    const std::string diskFile = folder.path + "/mixed.raw";
    const PlayerRun run = RunPlayerProcess({"--bundle", std::string(VELTO_TEST_BUNDLES) + "/AudioSignalScript", "--frames", "60"}, 0,
                                           {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + diskFile});
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(0u, CountOccurrences(run.output, "Sound could not be played")) << run.output;
    const std::vector<float> samples = ReadDiskSamples(diskFile);
    size_t constant = 0;
    for (size_t i = 0; i + 1 < samples.size(); i += 2)
        constant += samples[i] == 0.25f && samples[i + 1] == 0.25f ? 1 : 0;
    EXPECT_GT(constant, size_t(4800)) << "of " << samples.size() / 2 << " frames";
}

// A script makes a clip with AudioClip.Create and plays it on the speaker: the engine reads the
// script's reader on the sound system's stream thread in pieces of 0.4 s (38400 floats), and the disk
// device carries its 660 Hz sine at 0.25 in both channels.
TEST(PlayerProcessTest, AClipAScriptMakesIsReadOnTheStreamThreadAndPlays)
{
    TemporaryFolder folder;
    const std::string diskFile = folder.path + "/mixed.raw";
    const PlayerRun run = RunPlayerProcess({"--bundle", std::string(VELTO_TEST_BUNDLES) + "/AudioReaderScript", "--frames", "90"}, 0,
                                           {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + diskFile});
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1u, CountOccurrences(run.output, "AudioReaderScript: playing a clip of 1 s")) << run.output;
    EXPECT_EQ(1u, CountOccurrences(run.output, "AudioReaderScript: read on the stream thread, largest=38400 floats")) << run.output;
    EXPECT_EQ(0u, CountOccurrences(run.output, "Error executing")) << run.output;
    EXPECT_EQ(0u, CountOccurrences(run.output, "[VeltoEngine.AudioModule.dll]")) << run.output;
    const std::vector<float> samples = ReadDiskSamples(diskFile);
    const StereoTone tone = MeasureStereoTone(samples);
    ASSERT_TRUE(tone.complete) << "the disk device got " << samples.size() << " samples";
    EXPECT_TRUE(tone.channelsEqual);
    EXPECT_NEAR(0.25f, tone.peak, 0.01f);
    EXPECT_NEAR(330.0, double(tone.upwardCrossings), 2.0);  // 660 Hz over half a second
}

// A script reaches the speaker's source through the managed audio API: NaN and infinite pitches are
// refused with their script warnings, a null one-shot does nothing, an extension property past the
// count reads 0, and a play delayed by 44100 samples warns once and sounds a second later.
TEST(PlayerProcessTest, AScriptDrivesTheSpeakerThroughTheManagedAudioApi)
{
    TemporaryFolder folder;
    const std::string diskFile = folder.path + "/mixed.raw";
    const PlayerRun run = RunPlayerProcess({"--bundle", std::string(VELTO_TEST_BUNDLES) + "/AudioSourceScript", "--frames", "90"}, 0,
                                           {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + diskFile});
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1u, CountOccurrences(run.output, "AudioSourceScript: pitch=1 clip=1 listener=found extension=0 playing=true")) << run.output;
    EXPECT_EQ(1u, CountOccurrences(run.output, "Attempt to set pitch to NaN value from script ignored!")) << run.output;
    EXPECT_EQ(1u, CountOccurrences(run.output, "Attempt to set pitch to infinite value from script ignored!")) << run.output;
    EXPECT_EQ(1u, CountOccurrences(run.output, "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!")) << run.output;
    // The audio module's image holds every class and hook the engine's tables look for.
    EXPECT_EQ(0u, CountOccurrences(run.output, "[VeltoEngine.AudioModule.dll]")) << run.output;
    const std::vector<float> samples = ReadDiskSamples(diskFile);
    size_t first = 0;
    while (first < samples.size() && std::fabs(samples[first]) < 1e-4f)
        ++first;
    ASSERT_LT(first, samples.size()) << "the tone never sounded";
    EXPECT_GE(first / 2, size_t(48000)) << "the delayed play sounded before a second had passed";
}

// The sample's crate falls onto its ground, after the sample script has switched to its second
// scene: the physics step runs in the player's fixed update and the crate's script hears of the
// landing once.
TEST(PlayerProcessTest, TheSampleCrateLandsAndItsScriptHearsItOnce)
{
    // The shipped sample: the crate and its ground go along into the second scene its script loads.
    const PlayerRun run = RunPlayerProcess({"--bundle", VELTO_SAMPLE_BUNDLE, "--frames", "150"}, 0);
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1u, CountOccurrences(run.output, "sceneLoaded Second 0\n")) << run.output;
    EXPECT_EQ(1u, CountOccurrences(run.output, "Crate: OnCollisionEnter")) << run.output;
    // The script's Collision names the other side of the pair.
    EXPECT_EQ(1u, CountOccurrences(run.output, "Crate: landed on Ground, ")) << run.output;
    // Its ray down in Start names what lies below; the mesh collider beside it loaded its baked
    // kit mesh (a cooking failure would be logged).
    EXPECT_EQ(1u, CountOccurrences(run.output, "Crate: ray down hits Ground")) << run.output;
    EXPECT_EQ(0u, CountOccurrences(run.output, "CollisionMeshData couldn't be created")) << run.output;
    EXPECT_EQ(0u, CountOccurrences(run.output, "createTriangleMesh")) << run.output;
}

// level0 carries the "Quad" with a mesh collider, a mesh filter and a mesh renderer: the real player
// loads, wakes and uploads it with the scene, the sample script finds it with its four components,
// the run ends cleanly, and nothing it logs concerns the mesh components (what they hold after the
// load is checked in the wired player's sample-quad test).
TEST(PlayerProcessTest, TheSampleQuadLoadsWithItsFilterAndRendererWithoutAComplaint)
{
    const PlayerRun run = RunPlayerProcess({"--bundle", VELTO_SAMPLE_BUNDLE, "--frames", "5"}, 0);
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1u, CountOccurrences(run.output, "\nQuad: 4 components\n")) << run.output;
    for (const char* text : {"MeshFilter", "MeshRenderer", "abnormal mesh bounds", "LODGroup"})
        EXPECT_EQ(0u, CountOccurrences(run.output, text)) << text << "\n" << run.output;
}

// A script of the bundle subscribes to AudioSettings' configuration-changed event from the audio
// module's managed image, which the player registers and the bundle lists; the audio manager's
// hooks are found there (no lookup error names the audio settings) and the run ends cleanly.
TEST(PlayerProcessTest, AScriptSubscribesToTheAudioConfigurationEventOfTheAudioModule)
{
    const PlayerRun run = RunPlayerProcess({"--bundle", std::string(VELTO_TEST_BUNDLES) + "/AudioConfigScript", "--frames", "30"}, 0,
                                           {"SDL_AUDIODRIVER=dummy"});
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1u, CountOccurrences(run.output, "AudioConfigScript: subscribed with AudioSettings.AudioConfigurationChangeHandler")) << run.output;
    for (const char* missing : {"Unable to find type [VeltoEngine.AudioModule.dll]VeltoEngine.AudioSettings",
                                "Unable to find method InvokeOnAudioConfigurationChanged", "Unable to find method InvokeOnAudioManagerUpdate"})
        EXPECT_EQ(0u, CountOccurrences(run.output, missing)) << missing << "\n" << run.output;
    EXPECT_NE(std::string::npos, run.output.find("-> applicationWillTerminate()")) << run.output;
}

// --save-frame writes the main display's picture after the chosen frame: headless a PNG of the
// virtual screen's 750 x 1334 pixels, written under a temporary name and renamed. A file that cannot
// be written is named with the reason and ends the run with exit code 1.
TEST(PlayerProcessTest, TheChosenFrameIsSavedAsAPNGOfTheDisplaysSize)
{
    TemporaryFolder folder;
    const std::string file = folder.path + "/frame.png";
    const PlayerRun run = RunPlayerProcess({"--bundle", VELTO_SAMPLE_BUNDLE, "--frames", "3", "--save-frame", "2", file}, 0);
    EXPECT_EQ(0, run.exitCode) << run.output;
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> header(24);
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(header.data()), 24)) << run.output;
    const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_TRUE(std::equal(signature, signature + 8, header.begin()));
    auto be32 = [&](int at) { return (uint32_t(header[at]) << 24) | (uint32_t(header[at + 1]) << 16) | (uint32_t(header[at + 2]) << 8) | header[at + 3]; };
    EXPECT_EQ(750u, be32(16));
    EXPECT_EQ(1334u, be32(20));
    // Only the picture is left in the folder: the temporary file was renamed.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(folder.path), std::filesystem::directory_iterator()));

    const std::string unwritable = folder.path + "/missing/frame.png";
    const PlayerRun failed = RunPlayerProcess({"--bundle", VELTO_SAMPLE_BUNDLE, "--frames", "3", "--save-frame", "1", unwritable}, 0);
    EXPECT_EQ(1, failed.exitCode) << failed.output;
    EXPECT_EQ(1u, CountOccurrences(failed.output, "velto-player: cannot write the frame to '" + unwritable + "': No such file or directory\n"))
        << failed.output;
}

// A script's quit ends the run before a --save-frame frame as any other early end does: the
// frame is named and the run fails with exit code 1, no file written. The preferences script quits
// in its start, during frame 2, which so never completes either.
TEST(PlayerProcessTest, AScriptsQuitBeforeASavedFrameEndsTheRunWithExitCode1)
{
    TemporaryFolder folder;
    const std::string bundle = std::string(VELTO_TEST_BUNDLES) + "/PrefsScript";
    for (const int frame : {2, 20})
    {
        SCOPED_TRACE(frame);
        const std::string file = folder.path + "/frame" + std::to_string(frame) + ".png";
        const PlayerRun run =
            RunPlayerProcess({"--bundle", bundle, "--frames", "20", "--save-frame", std::to_string(frame), file}, 0, {"HOME=" + folder.path});
        EXPECT_TRUE(run.exited) << run.output;
        ASSERT_NE(std::string::npos, run.output.find("PrefsScript: stored")) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("-> applicationWillTerminate()")) << "the script's quit ended it\n" << run.output;
        EXPECT_EQ(1, run.exitCode) << run.output;
        EXPECT_EQ(1u, CountOccurrences(run.output, "velto-player: frame " + std::to_string(frame) + " was not reached; '" + file + "' was not written\n"))
            << run.output;
        EXPECT_FALSE(std::filesystem::exists(file)) << run.output;
    }
}

// A mesh whose stored position channel passes its stream's stride (the sample's "Quad", drawn and
// under a mesh collider) is refused when the scene loads, with the mesh, its file and the field named;
// the player runs on without the quad's vertices and ends as usual (exit code 0), never by a signal.
TEST(PlayerProcessTest, AMeshWithADamagedVertexChannelIsRefusedAndThePlayerRunsOn)
{
    const PlayerRun run = RunPlayerProcess({"--bundle", std::string(VELTO_TEST_BUNDLES) + "/quad-channel", "--frames", "3"}, 0);
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1u, CountOccurrences(run.output, "Mesh 'Quad' in file '")) << run.output;
    EXPECT_EQ(1u, CountOccurrences(run.output, "sharedassets0.assets' has damaged vertex data (m_Channels: channel 0 at offset 240 with 12 bytes "
                                               "passes the 32-byte stride of stream 0): the mesh has no vertices\n"))
        << run.output;
    EXPECT_NE(std::string::npos, run.output.find("-> applicationWillTerminate()")) << run.output;
}

namespace
{
    // Expects the run to have ended by itself with exit code 0, nothing corrected on load, and every
    // entry the engine's log printed (each followed by its "(Filename: <file> Line: <n>)" line,
    // warnings and errors among them) to be a script's own Debug.Log line or a class-table line
    // naming a managed class or method the player's images do not have yet. Returns how many script
    // lines it logged.
    size_t ExpectCleanRun(const PlayerRun& run)
    {
        EXPECT_TRUE(run.exited) << run.output;
        EXPECT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(0u, CountOccurrences(run.output, "corrected to")) << run.output;
        const std::regex classTableLine(R"(Unable to find (type|method [A-Za-z_]\w* in) \[[\w.]+\.dll\][A-Za-z_][\w.+/`]*)");
        std::vector<std::string> lines;
        std::istringstream text(run.output);
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        size_t scriptEntries = 0;
        for (size_t i = 0; i < lines.size(); ++i)
        {
            const std::string& place = lines[i];
            if (place.rfind("(Filename: ", 0) != 0)
                continue;
            // The entry's text ends two lines up: its (empty) stack trace and a separator follow it.
            const std::string message = i >= 2 ? lines[i - 2] : std::string();
            if (place.rfind("(Filename: Runtime/Export/Debug.bindings Line: ", 0) == 0)
                ++scriptEntries;
            else if (place.find("Runtime/Scripting/ScriptingLookup.cpp Line: ") == std::string::npos || !std::regex_match(message, classTableLine))
                ADD_FAILURE() << "logged: " << message << "\n" << place;
        }
        return scriptEntries;
    }
}

// A clean headless run of the shipped sample: every entry the engine's log prints is one of the
// sample script's own Debug.Log lines or a class-table line naming a managed class or method the
// player's images do not have yet; nothing is corrected on load. The crate lands and the run ends
// cleanly.
TEST(PlayerProcessTest, ACleanRunOfTheSampleLogsNoWarningOrError)
{
    const PlayerRun run = RunPlayerProcess({"--bundle", VELTO_SAMPLE_BUNDLE, "--frames", "300"}, 0);
    EXPECT_GT(ExpectCleanRun(run), 300u);  // the sample's Update lines and more
    EXPECT_EQ(1u, CountOccurrences(run.output, "Crate: landed on Ground, ")) << run.output;
}

// The sample with its emitter (the particle system of "Emitter", read from its stored form when the
// first scene loads) runs its two start frames and ends with exit code 0, its log as clean as the
// sample's.
TEST(PlayerProcessTest, TheSampleWithItsEmitterRunsCleanly)
{
    const PlayerRun run = RunPlayerProcess({"--bundle", VELTO_EMITTER_BUNDLE, "--frames", "2"}, 0);
    EXPECT_GT(ExpectCleanRun(run), 0u);
    EXPECT_NE(0u, CountOccurrences(run.output, "SampleScript: Update")) << run.output;
}

// The emitter driven by a script (PlayerTests.ParticleScript on "Emitter"): the system plays on awake
// and emits along its edge shape, its particles all die once emission is off, it plays again, an empty SetParticles empties
// it, and a paused system keeps its count; the script quits and the player exits with 0.
TEST(PlayerProcessTest, AScriptDrivesTheEmittersParticleSystem)
{
    const std::string bundle = std::string(VELTO_TEST_BUNDLES) + "/ParticleScript";
    const PlayerRun run = RunPlayerProcess({"--bundle", bundle, "--frames", "2000"}, 0);
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    const std::string& output = run.output;
    const char* const order[] = {"ParticleScript: start count ", "ParticleScript: count ", "ParticleScript: all died",
                                 "ParticleScript: cleared count 0", "ParticleScript: isPaused True", "ParticleScript: paused count stayed True"};
    size_t previous = 0;
    for (const char* line : order)
    {
        const size_t at = output.find(line, previous);
        ASSERT_NE(std::string::npos, at) << line << "\n" << output;
        previous = at + 1;
    }
    EXPECT_EQ(0u, CountOccurrences(output, "ParticleScript: gave up")) << output;
    // The count after 30 updates: the burst of 30 and the rate's particles, some of them.
    const size_t count = output.find("ParticleScript: count ");
    EXPECT_GT(std::atoi(output.c_str() + count + std::strlen("ParticleScript: count ")), 0) << output;
    // They started on the emitter's edge, 2 units wide along x, and spread along it.
    const char* const rangeLine = "ParticleScript: x range ";
    const size_t range = output.find(rangeLine);
    ASSERT_NE(std::string::npos, range) << output;
    float smallest = 0.0f;
    float largest = 0.0f;
    ASSERT_EQ(2, std::sscanf(output.c_str() + range + std::strlen(rangeLine), "%f %f", &smallest, &largest)) << output;
    EXPECT_GE(smallest, -1.0f) << output;
    EXPECT_LE(largest, 1.0f) << output;
    EXPECT_LT(smallest, -0.5f) << output;
    EXPECT_GT(largest, 0.5f) << output;
}

// The emitter whose particles also orbit, drift and are stirred by noise (--emitter-motion), under a
// velocity limit of 1.5 with dampen 1: after 30 updates the script's fastest particle moves, yet no
// faster than the limit, and the run ends as the plain emitter's does.
TEST(PlayerProcessTest, TheEmittersMotionModulesKeepItsParticlesUnderTheirSpeedLimit)
{
    const std::string bundle = std::string(VELTO_TEST_BUNDLES) + "/ParticleMotionScript";
    const PlayerRun run = RunPlayerProcess({"--bundle", bundle, "--frames", "2000"}, 0);
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    const std::string& output = run.output;
    const char* const speedLine = "ParticleScript: largest speed ";
    const size_t at = output.find(speedLine);
    ASSERT_NE(std::string::npos, at) << output;
    float speed = -1.0f;
    ASSERT_EQ(1, std::sscanf(output.c_str() + at + std::strlen(speedLine), "%f", &speed)) << output;
    EXPECT_GT(speed, 0.0f) << output;
    EXPECT_LE(speed, 1.5f + 1e-3f) << output;
    EXPECT_NE(std::string::npos, output.find("ParticleScript: paused count stayed True", at)) << output;
}

// The emitter whose particles collide with the physics scene (--emitter-collision): they fall onto
// "Ground", and the script hears of it once.
TEST(PlayerProcessTest, TheEmittersCollidingParticlesTellTheScriptOfTheGround)
{
    const std::string bundle = std::string(VELTO_TEST_BUNDLES) + "/ParticleCollisionScript";
    const PlayerRun run = RunPlayerProcess({"--bundle", bundle, "--frames", "2000"}, 0);
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.exitCode) << run.output;
    const std::string& output = run.output;
    const std::string line = "ParticleScript: OnParticleCollision with ";
    const size_t at = output.find(line);
    ASSERT_NE(std::string::npos, at) << output;
    EXPECT_EQ(at, output.find(line + "Ground")) << output;
    EXPECT_EQ(std::string::npos, output.find(line, at + line.size())) << "heard once";
}
