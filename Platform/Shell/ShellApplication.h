#pragma once
// The shell's Linux layer: an application object that runs its delegate's life cycle from one event
// loop, with an event-injection interface for tests; the paced main-loop timer that stands in for
// the display link; the main screen. Without a display the loop runs headless and activates right
// after launch. SIGINT and SIGTERM take the terminate path; SIGPIPE is ignored.
#include <cstdint>
#include <deque>
#include <functional>

// The life-cycle messages the application object delivers, in the order of a normal run.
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

private:
    std::function<void()> m_Tick;
    int m_PreferredFPS = 60;
    bool m_Paused = false;
};

// The fallback frame interval of a timer without a preferred-rate setting: 60 divided by the rate in
// single precision, truncated (60 gives 1, 30 gives 2, 20 gives 3, 40 gives 1).
int FrameIntervalForRate(int fps);

// The main screen: its mode's refresh rate as the maximum, 60 when unknown or headless.
int MainScreenMaximumFramesPerSecond();

class ShellApplication
{
public:
    explicit ShellApplication(ShellAppDelegate& delegate) : m_Delegate(delegate) {}

    // Launch, activation, then the loop until a terminate: returns after WillTerminate.
    void Run();
    // Queues an event for the loop (tests, window events, signals).
    void PostEvent(ShellEventKind kind) { m_Events.push_back(kind); }
    // Runs a function on the loop's next turn (the deferred engine start).
    void PerformOnNextTurn(std::function<void()> function) { m_Deferred.push_back(std::move(function)); }
    // Delivers everything queued without waiting; false once terminated.
    bool ProcessPending();

    void SetTimer(ShellFrameTimer* timer) { m_Timer = timer; }
    ShellFrameTimer* GetTimer() const { return m_Timer; }
    bool IsTerminated() const { return m_Terminated; }
    bool IsActive() const { return m_Active; }

    // SIGINT and SIGTERM post a terminate to the running application; SIGPIPE is ignored.
    static void InstallSignalHandlers();

private:
    void Deliver(ShellEventKind kind);

    ShellAppDelegate& m_Delegate;
    std::deque<ShellEventKind> m_Events;
    std::deque<std::function<void()>> m_Deferred;
    ShellFrameTimer* m_Timer = nullptr;
    bool m_Active = false;
    bool m_Terminated = false;
};
