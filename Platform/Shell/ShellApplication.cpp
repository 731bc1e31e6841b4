#include "Platform/Shell/ShellApplication.h"

#include <chrono>
#include <csignal>
#include <thread>

namespace
{
    volatile std::sig_atomic_t g_TerminateSignalled = 0;

    void OnTerminateSignal(int) { g_TerminateSignalled = 1; }
}

void ShellFrameTimer::Fire()
{
    if (!m_Paused && m_Tick)
        m_Tick();
}

double ShellFrameTimer::Interval() const { return 1.0 / (m_PreferredFPS > 0 ? m_PreferredFPS : 60); }

int FrameIntervalForRate(int fps) { return fps > 0 ? int(60.0f / float(fps)) : 1; }

int MainScreenMaximumFramesPerSecond() { return 60; }

void ShellApplication::InstallSignalHandlers()
{
    std::signal(SIGINT, OnTerminateSignal);
    std::signal(SIGTERM, OnTerminateSignal);
    std::signal(SIGPIPE, SIG_IGN);
}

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
        case kShellEventEnterBackground: m_Delegate.DidEnterBackground(); break;
        case kShellEventEnterForeground: m_Delegate.WillEnterForeground(); break;
        case kShellEventTerminate:
            m_Terminated = true;
            m_Delegate.WillTerminate();
            break;
    }
}

bool ShellApplication::ProcessPending()
{
    if (g_TerminateSignalled != 0)
    {
        g_TerminateSignalled = 0;
        m_Events.push_front(kShellEventTerminate);  // ahead of anything queued
    }
    while (!m_Terminated && (!m_Events.empty() || !m_Deferred.empty()))
    {
        if (!m_Events.empty())
        {
            const ShellEventKind kind = m_Events.front();
            m_Events.pop_front();
            Deliver(kind);
        }
        else
        {
            std::function<void()> function = std::move(m_Deferred.front());
            m_Deferred.pop_front();
            function();
        }
    }
    return !m_Terminated;
}

void ShellApplication::Run()
{
    m_Delegate.DidFinishLaunching();
    // Headless: active right after launch.
    PostEvent(kShellEventBecomeActive);
    auto next = std::chrono::steady_clock::now();
    while (ProcessPending())
    {
        if (m_Timer != nullptr)
        {
            m_Timer->Fire();
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(m_Timer->Interval()));
            std::this_thread::sleep_until(next);
        }
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
