#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <csignal>
#include <stdlib.h>
#include <string>
#include <vector>

#include "Platform/Shell/ShellApplication.h"

namespace
{
    struct ShellRecordingDelegate : ShellAppDelegate
    {
        void DidFinishLaunching() override { calls.push_back("launch"); }
        void DidBecomeActive() override { calls.push_back("active"); }
        void WillResignActive() override { calls.push_back("resign"); }
        void DidEnterBackground() override { calls.push_back("background"); }
        void WillEnterForeground() override { calls.push_back("foreground"); }
        void WillTerminate() override { calls.push_back("terminate"); }
        void ScreenDidConnect(int index, const ShellWindowMetrics& screen) override
        {
            calls.push_back("screen " + std::to_string(index) + " " + std::to_string(screen.pixelWidth) + "x" + std::to_string(screen.pixelHeight));
        }
        void ScreenDidDisconnect(int index) override { calls.push_back("screen gone " + std::to_string(index)); }
        std::vector<std::string> calls;
    };

    // SDL's video driver without a display, for the test's lifetime.
    class ShellDummyVideo
    {
    public:
        ShellDummyVideo() { setenv("SDL_VIDEODRIVER", "dummy", 1); }
        ~ShellDummyVideo() { unsetenv("SDL_VIDEODRIVER"); }
    };

    void PushShellWindowEvent(uint32_t windowID, uint8_t kind)
    {
        SDL_Event event = {};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = windowID;
        event.window.event = kind;
        ASSERT_EQ(1, SDL_PushEvent(&event));
    }
}

// Injected events reach the delegate in order; focus and background changes are only delivered when
// they change the state; SIGTERM takes the terminate path and nothing is delivered after it.
TEST(ShellApplicationTest, InjectedEventsAndSIGTERMDriveTheLifeCycle)
{
    ShellRecordingDelegate delegate;
    ShellApplication application(delegate);
    ShellApplication::InstallSignalHandlers();
    for (ShellEventKind kind : {kShellEventBecomeActive, kShellEventBecomeActive, kShellEventResignActive, kShellEventEnterForeground,
                                kShellEventEnterBackground, kShellEventEnterBackground, kShellEventEnterForeground, kShellEventBecomeActive})
        application.PostEvent(kind);
    EXPECT_TRUE(application.ProcessPending());
    EXPECT_EQ((std::vector<std::string>{"active", "resign", "background", "foreground", "active"}), delegate.calls);
    ASSERT_EQ(0, raise(SIGTERM));
    application.PostEvent(kShellEventResignActive);
    EXPECT_FALSE(application.ProcessPending());
    EXPECT_EQ("terminate", delegate.calls.back());
    EXPECT_EQ(6u, delegate.calls.size());
    EXPECT_TRUE(application.IsTerminated());
    application.PostEvent(kShellEventBecomeActive);
    EXPECT_FALSE(application.ProcessPending());
    EXPECT_EQ(6u, delegate.calls.size());
}

TEST(ShellFrameTimerTest, APausedTimerTicksNothingAndTheFallbackIntervalIsTruncated)
{
    int ticks = 0;
    ShellFrameTimer timer([&] { ++ticks; });
    timer.Fire();
    timer.SetPaused(true);
    timer.Fire();
    EXPECT_EQ(1, ticks);
    for (auto [fps, interval] : {std::pair{60, 1}, {30, 2}, {20, 3}, {40, 1}, {120, 0}})
        EXPECT_EQ(interval, FrameIntervalForRate(fps)) << fps;
    EXPECT_DOUBLE_EQ(1.0 / 60, ShellFrameTimer([] {}).Interval());
}

// A tick that takes the timer away (a stop request during a frame) stops the ticks; the loop goes on
// delivering events until the terminate.
TEST(ShellApplicationTest, ATickThatTakesTheTimerAwayStopsTheFramesNotTheLoop)
{
    ShellRecordingDelegate delegate;
    ShellApplication application(delegate);
    int ticks = 0;
    ShellFrameTimer timer([&] {
        if (++ticks < 3)
            return;
        application.SetTimer(nullptr);
        application.PerformOnNextTurn([&] {
            application.PostEvent(kShellEventResignActive);
            application.PostEvent(kShellEventTerminate);
        });
    });
    timer.SetPreferredFramesPerSecond(1000);
    application.SetTimer(&timer);
    application.Run();
    EXPECT_EQ(3, ticks);
    EXPECT_EQ(nullptr, application.GetTimer());
    EXPECT_EQ((std::vector<std::string>{"launch", "active", "resign", "terminate"}), delegate.calls);
}

TEST(ShellMainScreenTest, TheRefreshRateIsTheMaximumAndSixtyWhenUnknown)
{
    for (auto [refresh, maximum] : {std::pair{0, 60}, {-1, 60}, {60, 60}, {75, 75}, {144, 144}})
        EXPECT_EQ(maximum, MaximumFramesPerSecondForRefreshRate(refresh)) << refresh;
}

// Without a display (only SDL's dummy driver starts) the application stays headless: no window, the
// main screen at 60, and the run activates right after launch.
TEST(ShellWindowTest, WithoutADisplayTheApplicationRunsHeadless)
{
    ShellDummyVideo video;
    ShellRecordingDelegate delegate;
    ShellWindowOptions options;
    options.openWindow = true;
    ShellApplication application(delegate, options);
    EXPECT_FALSE(application.OpenWindow());
    EXPECT_FALSE(application.HasWindow());
    EXPECT_EQ(0u, application.WindowID());
    EXPECT_EQ(0, MainScreenRefreshRate());
    EXPECT_EQ(60, MainScreenMaximumFramesPerSecond());

    application.PerformOnNextTurn([&] { application.PostEvent(kShellEventTerminate); });
    application.Run();
    EXPECT_EQ((std::vector<std::string>{"launch", "active", "terminate"}), delegate.calls);
}

// The window's events, through SDL's own queue: focus lost and gained, minimised and restored, close.
TEST(ShellWindowTest, WindowEventsMapOntoTheLifeCycle)
{
    ShellDummyVideo video;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> events;  // pushed in order, for the application's window
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"focus", {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED}, {"resign", "active"}},
        {"minimise", {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_FOCUS_GAINED},
         {"resign", "background", "foreground", "active"}},
        {"a restore from maximised is no foreground", {SDL_WINDOWEVENT_MAXIMIZED, SDL_WINDOWEVENT_RESTORED}, {}},
        {"other events are dropped", {SDL_WINDOWEVENT_MOVED, SDL_WINDOWEVENT_RESIZED, SDL_WINDOWEVENT_EXPOSED}, {}},
        {"close", {SDL_WINDOWEVENT_CLOSE, SDL_WINDOWEVENT_FOCUS_LOST}, {"terminate"}},
    };
    for (const Case& c : cases)
    {
        ShellRecordingDelegate delegate;
        ShellWindowOptions options;
        options.acceptDriverWithoutDisplay = true;
        ShellApplication application(delegate, options);
        ASSERT_TRUE(application.OpenWindow()) << SDL_GetError();
        ASSERT_NE(0u, application.WindowID());
        application.PostEvent(kShellEventBecomeActive);
        ASSERT_TRUE(application.ProcessPending());
        delegate.calls.clear();

        PushShellWindowEvent(application.WindowID() + 1, SDL_WINDOWEVENT_FOCUS_LOST);  // another window's
        for (uint8_t kind : c.events)
            PushShellWindowEvent(application.WindowID(), kind);
        (void)application.ProcessPending();  // false once the case terminates
        EXPECT_EQ(c.calls, delegate.calls) << c.what;
        application.CloseWindow();
        EXPECT_EQ(0, MainScreenRefreshRate()) << c.what;
    }
}

// SDL's quit event (the last window closed, or the session ends) takes the terminate path.
TEST(ShellWindowTest, TheQuitEventTerminates)
{
    ShellDummyVideo video;
    ShellRecordingDelegate delegate;
    ShellWindowOptions options;
    options.acceptDriverWithoutDisplay = true;
    ShellApplication application(delegate, options);
    ASSERT_TRUE(application.OpenWindow()) << SDL_GetError();
    SDL_Event event = {};
    event.type = SDL_QUIT;
    ASSERT_EQ(1, SDL_PushEvent(&event));
    EXPECT_FALSE(application.ProcessPending());
    EXPECT_EQ((std::vector<std::string>{"terminate"}), delegate.calls);
}

// A resize reports the window's new content area; headless there is nothing to size. A size larger
// than the display (SDL's dummy display: 1024 x 768) is made as large as fits with its aspect kept,
// and the window is moved into the display.
TEST(ShellWindowTest, AResizeReportsTheWindowsNewSizeFittedIntoTheDisplay)
{
    ShellDummyVideo video;
    ShellRecordingDelegate delegate;
    ShellApplication headless(delegate);
    ShellWindowMetrics metrics;
    EXPECT_FALSE(headless.ResizeWindow(720, 1280, metrics));

    ShellWindowOptions options;
    options.acceptDriverWithoutDisplay = true;
    ShellApplication application(delegate, options);
    ASSERT_TRUE(application.OpenWindow());
    SDL_Rect display;
    ASSERT_EQ(0, SDL_GetDisplayUsableBounds(0, &display));
    ASSERT_EQ(1024, display.w);
    ASSERT_EQ(768, display.h);
    struct Case
    {
        int width, height;          // asked for
        int fittedW, fittedH;       // what the window became
    };
    const Case cases[] = {
        {720, 700, 720, 700},      // fits: unchanged
        {1024, 768, 1024, 768},    // exactly the display
        {720, 1280, 432, 768},     // too tall: the height limits
        {750, 1334, 432, 768},     // 431.78 rounded to the nearest point
        {2048, 512, 1024, 256},    // too wide: the width limits
        {3000, 1000, 1024, 341},   // both too large, the width more so (341.33)
        {100000, 1, 1024, 1},      // never below one point
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(application.ResizeWindow(c.width, c.height, metrics));
        EXPECT_EQ(c.fittedW, metrics.width) << c.width << " x " << c.height;
        EXPECT_EQ(c.fittedH, metrics.height) << c.width << " x " << c.height;
        EXPECT_EQ(c.fittedW, metrics.pixelWidth) << c.width << " x " << c.height;
        EXPECT_EQ(c.fittedH, metrics.pixelHeight) << c.width << " x " << c.height;
        int x = 0, y = 0;
        SDL_GetWindowPosition(SDL_GetWindowFromID(application.WindowID()), &x, &y);
        EXPECT_TRUE(x >= 0 && y >= 0 && x + metrics.width <= 1024 && y + metrics.height <= 768)
            << c.width << " x " << c.height << " at " << x << ", " << y;
    }
    ASSERT_TRUE(application.ResizeWindow(720, 700, metrics));
    ASSERT_TRUE(application.ResizeWindow(0, 0, metrics));  // no size asked for: the window keeps its own
    EXPECT_EQ(720, metrics.width);
    EXPECT_EQ(700, metrics.height);
}

// The window system's display events become screen events for the delegate, a connected screen with
// its size; a screen that cannot be read any more is not reported.
TEST(ShellWindowTest, DisplayEventsReachTheDelegateAsScreens)
{
    ShellDummyVideo video;
    ShellRecordingDelegate delegate;
    ShellWindowOptions options;
    options.acceptDriverWithoutDisplay = true;
    ShellApplication application(delegate, options);
    ASSERT_TRUE(application.OpenWindow()) << SDL_GetError();
    ASSERT_EQ(1, application.CountScreens());
    EXPECT_EQ(0, application.WindowScreenIndex());
    ShellWindowMetrics screen;
    ASSERT_TRUE(application.GetScreenMetrics(0, screen));
    EXPECT_FALSE(application.GetScreenMetrics(5, screen));
    for (const auto& [kind, index] : {std::pair<uint8_t, int>{SDL_DISPLAYEVENT_CONNECTED, 0}, {SDL_DISPLAYEVENT_CONNECTED, 5},
                                      {SDL_DISPLAYEVENT_DISCONNECTED, 3}, {SDL_DISPLAYEVENT_ORIENTATION, 0}})
    {
        SDL_Event event = {};
        event.type = SDL_DISPLAYEVENT;
        event.display.event = kind;
        event.display.display = uint32_t(index);
        ASSERT_EQ(1, SDL_PushEvent(&event));
    }
    ASSERT_TRUE(application.ProcessPending());
    EXPECT_EQ((std::vector<std::string>{"screen 0 " + std::to_string(screen.pixelWidth) + "x" + std::to_string(screen.pixelHeight),
                                        "screen gone 3"}),
              delegate.calls);
    application.CloseWindow();
    EXPECT_EQ(0, application.CountScreens());
}
