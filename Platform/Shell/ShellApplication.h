#pragma once
// The shell's Linux layer: an application object that runs its delegate's life cycle from one event
// loop, with an event-injection interface for tests; the paced main-loop timer that stands in for
// the display link (headless, a tick whose frame ran on a fixed clock is followed by the next at
// once); the main screen. When a display exists the application opens a window and maps
// its events (focus lost and gained, minimised and restored, close) onto the life cycle; without one
// the loop runs headless. Either way the application becomes active right after launch. SIGINT and
// SIGTERM take the terminate path; SIGPIPE is ignored.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "Platform/Shell/ShellInput.h"

struct ShellWindowMetrics;

// The life-cycle messages the application object delivers, in the order of a normal run, and the
// window system's screens that connect and disconnect.
class ShellAppDelegate
{
public:
    virtual ~ShellAppDelegate() = default;
    virtual void DidFinishLaunching() = 0;
    virtual void DidBecomeActive() = 0;
    virtual void WillResignActive() = 0;
    virtual void DidEnterBackground() = 0;
    virtual void WillEnterForeground() = 0;
    virtual void WillTerminate() = 0;
    // A screen connected at the window system's display index (later ones move up), with its size
    // and density; a screen went away (later ones move down). Nothing by default.
    virtual void ScreenDidConnect(int /*index*/, const ShellWindowMetrics& /*screen*/) {}
    virtual void ScreenDidDisconnect(int /*index*/) {}
};

enum ShellEventKind : uint8_t
{
    kShellEventResignActive,   // focus lost
    kShellEventBecomeActive,   // focus gained
    kShellEventEnterBackground, // minimised
    kShellEventEnterForeground, // restored
    kShellEventTerminate,      // window closed, SIGINT, SIGTERM, frame limit
};

// The paced timer of the main loop: calls its tick at the preferred rate while not paused.
class ShellFrameTimer
{
public:
    explicit ShellFrameTimer(std::function<void()> tick) : m_Tick(std::move(tick)) {}
    void SetPreferredFramesPerSecond(int fps) { m_PreferredFPS = fps; }
    int GetPreferredFramesPerSecond() const { return m_PreferredFPS; }
    void SetPaused(bool paused) { m_Paused = paused; }
    bool IsPaused() const { return m_Paused; }
    // Runs the tick unless paused.
    void Fire();
    // Seconds between ticks at the preferred rate (a rate of 0 or less counts as 60).
    double Interval() const;
    // Said from inside a tick: its frame stepped the engine's clock by a fixed time, so what it
    // showed does not follow the real time. Forgotten as the next tick fires.
    void NoteFixedClockFrame() { m_FixedClockFrame = true; }
    bool TickRanFixedClockFrame() const { return m_FixedClockFrame; }

private:
    std::function<void()> m_Tick;
    int m_PreferredFPS = 60;
    bool m_Paused = false;
    bool m_FixedClockFrame = false;
};

// Whether the loop waits for the real time of the timer's next tick after a tick: always in a
// window, where a person watches the frames at their pace; headless only when the tick ran no frame
// on a fixed clock (a tick while the engine is paused, a movie over the paused game, which keep the
// real time), for nobody watches a headless frame on a fixed clock and the next may follow at once.
bool TickWaitsForRealTime(bool inWindow, bool tickRanFixedClockFrame);

// The fallback frame interval of a timer without a preferred-rate setting: 60 divided by the rate in
// single precision, truncated (60 gives 1, 30 gives 2, 20 gives 3, 40 gives 1).
int FrameIntervalForRate(int fps);

// The main screen's maximum frame rate for a display mode's refresh rate: the rate itself, 60 when
// it is unknown (0 or less).
int MaximumFramesPerSecondForRefreshRate(int refreshRate);
// The main screen: the refresh rate of the open window's display mode as the maximum, 60 when
// unknown or headless.
int MainScreenMaximumFramesPerSecond();
// The open window's display refresh rate; 0 when unknown or headless.
int MainScreenRefreshRate();

struct ShellWindowOptions
{
    // Open a window when a display exists; otherwise the application stays headless.
    bool openWindow = false;
    // Take a video driver without a display (SDL's "dummy" and "offscreen") as a display: tests
    // drive the window's event mapping through it.
    bool acceptDriverWithoutDisplay = false;
    const char* title = "Velto";
    int width = 960;
    int height = 540;
    // The window system's display the window is centred on (-1: the system's choice).
    int screenIndex = -1;
};

// The window's content area: its size in points and in pixels (their ratio is the native scale), and
// the density of its display in dots per inch (0 when unknown).
struct ShellWindowMetrics
{
    int width = 0;
    int height = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    float density = 0.0f;
};

// A screen connected or disconnected (the window system's display index and, when connected, the
// screen's size in points and pixels and its density).
struct ShellScreenEvent
{
    bool connected = false;
    int index = 0;
    ShellWindowMetrics screen;
};

class ShellWindow;

class ShellApplication
{
public:
    explicit ShellApplication(ShellAppDelegate& delegate, const ShellWindowOptions& windowOptions = ShellWindowOptions());
    ~ShellApplication();
    ShellApplication(const ShellApplication&) = delete;
    ShellApplication& operator=(const ShellApplication&) = delete;

    // Window (when asked for and a display exists), launch, activation, then the loop until a
    // terminate: returns after WillTerminate, with the window closed.
    void Run();
    // Opens the window now; false (headless) when no display exists or the window cannot be made.
    [[nodiscard]] bool OpenWindow();
    void CloseWindow();
    bool HasWindow() const { return m_Window != nullptr; }
    // The window's identifier in the window system's events; 0 when headless.
    uint32_t WindowID() const;
    // The open window's X11 connection (a Display*) and window; false (nothing written) when
    // headless or on another window system.
    [[nodiscard]] bool GetX11Window(void*& display, uint64_t& window) const;
    // Sizes the window (in points; a size larger than the display's usable area is fitted into it,
    // its aspect kept) and reports what it became; false (nothing written) when headless.
    [[nodiscard]] bool ResizeWindow(int width, int height, ShellWindowMetrics& metrics);

    // Queues an event for the loop (tests, window events, signals).
    void PostEvent(ShellEventKind kind) { m_Events.push_back(kind); }
    // Queues a screen's connection or disconnection (tests, the window system's display events),
    // delivered after the queued life-cycle events.
    void PostScreenEvent(const ShellScreenEvent& event) { m_ScreenEvents.push_back(event); }
    // The window system's screens while a window is open: their count (0 headless), the display the
    // window is on (-1 headless) and a screen's size and density (false, nothing written, for an index
    // the window system does not have).
    int CountScreens() const;
    int WindowScreenIndex() const;
    [[nodiscard]] bool GetScreenMetrics(int index, ShellWindowMetrics& screen) const;
    // Runs a function on the loop's next turn (the deferred engine start).
    void PerformOnNextTurn(std::function<void()> function) { m_Deferred.push_back(std::move(function)); }
    // Takes the window's pending events and a caught signal into the queue, then delivers everything
    // queued without waiting; false once terminated.
    bool ProcessPending();
    // Delivers pending input once without waiting, between frames (the same as ProcessPending, whose
    // result the caller may ignore: the loop sees the terminate on its next turn).
    void DrainInput() { (void)ProcessPending(); }
    // Hands the input events waiting in SDL's queue to the input's listener now, inside a frame;
    // the window's other events are queued and delivered on the loop's next turn as always.
    void PumpInput();
    // Counts the frames shown (the controller puts them onto the window's surface before).
    void Present() { ++m_PresentCount; }
    int PresentCount() const { return m_PresentCount; }
    // How many times the loop waited for a tick's real time (TickWaitsForRealTime).
    int RealTimeWaits() const { return m_RealTimeWaits; }

    // Pointers, text, editing keys and game controllers (started by Run).
    ShellInput& Input() { return m_Input; }

    void SetTimer(ShellFrameTimer* timer) { m_Timer = timer; }
    ShellFrameTimer* GetTimer() const { return m_Timer; }
    bool IsTerminated() const { return m_Terminated; }
    bool IsActive() const { return m_Active; }
    bool IsInBackground() const { return m_InBackground; }

    // SIGINT and SIGTERM post a terminate to the running application; SIGPIPE is ignored.
    static void InstallSignalHandlers();

private:
    void Deliver(ShellEventKind kind);

    ShellAppDelegate& m_Delegate;
    ShellWindowOptions m_WindowOptions;
    ShellInput m_Input;
    std::unique_ptr<ShellWindow> m_Window;
    std::deque<ShellEventKind> m_Events;
    std::deque<ShellScreenEvent> m_ScreenEvents;
    std::deque<std::function<void()>> m_Deferred;
    ShellFrameTimer* m_Timer = nullptr;
    int m_PresentCount = 0;
    int m_RealTimeWaits = 0;
    bool m_Active = false;
    bool m_InBackground = false;
    bool m_Terminated = false;
};
