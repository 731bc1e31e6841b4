#pragma once
// The player as main starts it, headless (drawing into its EGL pbuffer, audio on the dummy driver),
// on one bundle with the sample scripts registered, for benchmarks that time whole frames or scenes.
#include <cstdlib>

#include "AppShell/VeltoAppController.h"
#include "AppShell/VeltoShellInit.h"
#include "GameScripts/Sample/SampleScript.h"
#include "Platform/Shell/ShellApplication.h"
#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"

class HeadlessPlayer
{
public:
    explicit HeadlessPlayer(const char* bundle) : m_Controller(Prepared(bundle), 0), m_Application(m_Controller, ShellWindowOptions())
    {
        m_Controller.SetApplication(&m_Application);
        m_Controller.DidFinishLaunching();
        m_Application.PostEvent(kShellEventBecomeActive);
        m_Started = m_Application.ProcessPending() && m_Controller.Flags().appReady && m_Controller.DisplayLink() != nullptr;
        if (m_Started)
            m_Controller.DisplayLink()->Fire();  // the first frame
    }
    HeadlessPlayer(const HeadlessPlayer&) = delete;
    HeadlessPlayer& operator=(const HeadlessPlayer&) = delete;
    ~HeadlessPlayer()
    {
        m_Application.PostEvent(kShellEventTerminate);
        (void)m_Application.ProcessPending();
    }

    // Whether the player started, became ready and drew its first frame.
    [[nodiscard]] bool Started() const { return m_Started; }

private:
    static const char* Prepared(const char* bundle)
    {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        static const char* const arguments[] = {"velto-player"};
        VeltoInitShell("velto-player");
        VeltoInitRuntime(bundle, 1, arguments);
        RegisterSampleScripts();
        return bundle;
    }

    VeltoAppController m_Controller;
    ShellApplication m_Application;
    bool m_Started = false;
};
