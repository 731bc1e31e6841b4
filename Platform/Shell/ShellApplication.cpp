/*
 * Runs the application as a single loop: each turn delivers what is queued to the delegate, fires
 * the frame timer, then waits for the next tick. Window events, signals and callers only fill
 * queues or set a flag; ProcessPending is where they reach the delegate. Run calls it once per
 * turn until a terminate has been delivered. The termination flag and the main screen's refresh
 * rate are kept per process, the latter following the window as it opens and closes.
 */
#include "Platform/Shell/ShellApplication.h"

#include <chrono>
#include <csignal>
#include <thread>

#include "Platform/Shell/ShellWindow.h"

namespace
{
    // The one type a signal handler may portably write. ProcessPending reads and clears it on the
    // loop's side.
    volatile std::sig_atomic_t g_TerminateSignalled = 0;
    // The open window's display refresh rate (one main screen per process); 0 when headless.
    int g_MainScreenRefreshRate = 0;

    // Does nothing but set the flag, because a handler can interrupt any code, an allocation
    // included; the queue and the delegate are touched later, from the loop.
    void OnTerminateSignal(int) { g_TerminateSignalled = 1; }
}

void ShellFrameTimer::Fire()
{
    // Cleared even when paused, so after Fire the flag speaks of this call alone: a paused timer
    // reads as no fixed-clock frame, and the loop waits in real time.
    m_FixedClockFrame = false;
    if (!m_Paused && m_Tick)
        m_Tick();
}

bool TickWaitsForRealTime(bool inWindow, bool tickRanFixedClockFrame) { return inWindow || !tickRanFixedClockFrame; }

double ShellFrameTimer::Interval() const { return 1.0 / (m_PreferredFPS > 0 ? m_PreferredFPS : 60); }

int FrameIntervalForRate(int fps) { return fps > 0 ? int(60.0f / float(fps)) : 1; }

int MaximumFramesPerSecondForRefreshRate(int refreshRate) { return refreshRate > 0 ? refreshRate : 60; }

int MainScreenMaximumFramesPerSecond() { return MaximumFramesPerSecondForRefreshRate(g_MainScreenRefreshRate); }

int MainScreenRefreshRate() { return g_MainScreenRefreshRate; }

ShellApplication::ShellApplication(ShellAppDelegate& delegate, const ShellWindowOptions& windowOptions)
    : m_Delegate(delegate), m_WindowOptions(windowOptions)
{
}

ShellApplication::~ShellApplication() { CloseWindow(); }

// An open window is kept and only its refresh rate is read again. After a failure the pointer
// stays null, so a later call tries once more.
bool ShellApplication::OpenWindow()
{
    if (m_Window == nullptr)
        m_Window = ShellWindow::Open(m_WindowOptions);
    g_MainScreenRefreshRate = m_Window != nullptr ? m_Window->RefreshRate() : 0;
    return m_Window != nullptr;
}

void ShellApplication::CloseWindow()
{
    // Without a window the process-wide refresh rate is left alone, which also makes a second
    // call, such as the destructor's after Run, do nothing.
    if (m_Window == nullptr)
        return;
    m_Window.reset();
    g_MainScreenRefreshRate = 0;
}

uint32_t ShellApplication::WindowID() const { return m_Window != nullptr ? m_Window->ID() : 0; }

int ShellApplication::CountScreens() const { return m_Window != nullptr ? ShellWindow::CountScreens() : 0; }

int ShellApplication::WindowScreenIndex() const { return m_Window != nullptr ? m_Window->ScreenIndex() : -1; }

bool ShellApplication::GetScreenMetrics(int index, ShellWindowMetrics& screen) const
{
    return m_Window != nullptr && ShellWindow::GetScreenMetrics(index, screen);
}

bool ShellApplication::GetX11Window(void*& display, uint64_t& window) const
{
    return m_Window != nullptr && m_Window->GetX11Handles(display, window);
}

bool ShellApplication::ResizeWindow(int width, int height, ShellWindowMetrics& metrics)
{
    if (m_Window == nullptr)
        return false;
    m_Window->Resize(width, height, metrics);
    return true;
}

// Run does not call this; a program that wants the signals handled installs them itself.
void ShellApplication::InstallSignalHandlers()
{
    std::signal(SIGINT, OnTerminateSignal);
    std::signal(SIGTERM, OnTerminateSignal);
    // With the signal ignored, writing to a closed pipe or socket fails with an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
}

// Turns events into changes of state: a repeat is dropped, so two focus losses in a row give one
// WillResignActive. Each flag is set before the delegate is called, so the delegate already sees
// the new state, and a nested ProcessPending from WillTerminate returns at once.
void ShellApplication::Deliver(ShellEventKind kind)
{
    switch (kind)
    {
        case kShellEventResignActive:
            if (m_Active)
            {
                m_Active = false;
                m_Delegate.WillResignActive();
            }
            break;
        case kShellEventBecomeActive:
            if (!m_Active)
            {
                m_Active = true;
                m_Delegate.DidBecomeActive();
            }
            break;
        case kShellEventEnterBackground:
            if (!m_InBackground)
            {
                m_InBackground = true;
                m_Delegate.DidEnterBackground();
            }
            break;
        case kShellEventEnterForeground:
            if (m_InBackground)
            {
                m_InBackground = false;
                m_Delegate.WillEnterForeground();
            }
            break;
        case kShellEventTerminate:
            m_Terminated = true;
            m_Delegate.WillTerminate();
            break;
    }
}

bool ShellApplication::ProcessPending()
{
    if (m_Terminated)
        return false;
    if (m_Window != nullptr)
        m_Window->PumpEvents(*this);
    else
        m_Input.Pump();
    if (g_TerminateSignalled != 0)
    {
        // Several signals caught before this turn count as one terminate.
        g_TerminateSignalled = 0;
        m_Events.push_front(kShellEventTerminate);  // ahead of anything queued
    }
    // The order of the queues is decided anew for each item: a life-cycle event posted by a
    // deferred function is delivered before the next deferred one. A terminate ends the loop and
    // leaves the rest undelivered.
    while (!m_Terminated && (!m_Events.empty() || !m_ScreenEvents.empty() || !m_Deferred.empty()))
    {
        if (!m_Events.empty())
        {
            // Copied and removed before delivery, because the delegate may post events or enter
            // ProcessPending again through DrainInput.
            const ShellEventKind kind = m_Events.front();
            m_Events.pop_front();
            Deliver(kind);
        }
        else if (!m_ScreenEvents.empty())
        {
            const ShellScreenEvent event = m_ScreenEvents.front();
            m_ScreenEvents.pop_front();
            if (event.connected)
                m_Delegate.ScreenDidConnect(event.index, event.screen);
            else
                m_Delegate.ScreenDidDisconnect(event.index);
        }
        else
        {
            // Moved out first: the call may queue more functions, and popping afterwards could
            // remove the wrong one.
            std::function<void()> function = std::move(m_Deferred.front());
            m_Deferred.pop_front();
            function();
        }
    }
    return !m_Terminated;
}

void ShellApplication::PumpInput()
{
    if (m_Terminated)
        return;
    if (m_Window != nullptr)
        m_Window->PumpEvents(*this);
    else
        m_Input.Pump();
}

void ShellApplication::Run()
{
    // Without SDL's event queue there is no input: the loop runs all the same.
    (void)m_Input.Start();
    // Opened before the launch message, so the delegate can already ask for the window there.
    if (m_WindowOptions.openWindow)
        (void)OpenWindow();  // no display: headless
    m_Delegate.DidFinishLaunching();
    // A window is shown in front; headless there is nothing to wait for: active right after launch.
    PostEvent(kShellEventBecomeActive);
    auto next = std::chrono::steady_clock::now();
    while (ProcessPending())
    {
        if (m_Timer != nullptr)
            m_Timer->Fire();
        // A tick can stop the frames (a stop request destroys the display link): the timer is read
        // again, and without one the loop only waits for events.
        if (m_Timer != nullptr)
        {
            const auto now = std::chrono::steady_clock::now();
            if (!TickWaitsForRealTime(m_Window != nullptr, m_Timer->TickRanFixedClockFrame()))
                next = now;  // on at once; a later wait counts its interval from here
            else
            {
                // Counts from the previous due time, not from now, so the tick's own duration does
                // not add up. At 60 per second the step is about 16.7 ms: a tick that took 5 ms is
                // followed by a sleep of about 11.7 ms.
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(m_Timer->Interval()));
                // A late tick does not make the next ones hurry to catch up.
                if (next < now)
                    next = now;
                ++m_RealTimeWaits;
                std::this_thread::sleep_until(next);
            }
        }
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Reached after WillTerminate has returned, so the delegate still had the window while it shut
    // down.
    CloseWindow();
}
