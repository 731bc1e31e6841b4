#include "AppShell/VeltoAppController.h"

#include "AppShell/DeviceInfo.h"
#include "AppShell/FrameCapture.h"
#include "AppShell/InputDelivery.h"
#include "AppShell/InputScript.h"
#include "AppShell/Keyboard.h"
#include "AppShell/LaunchScreen.h"
#include "AppShell/LaunchScreenPainter.h"
#include "AppShell/FullScreenVideoPlayer.h"
#include "AppShell/MainQueue.h"
#include "AppShell/MetalFramework.h"
#include "AppShell/MovieOverlay.h"
#include "AppShell/ViewControllerListeners.h"
#include "AppShell/Sensors.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "ManagedApi/UI/VisibleTexts.h"
#include "Platform/EGL/EGLShell.h"
#include "Platform/Shell/ShellSystem.h"
#include "Platform/Notifications/LocalNotifications.h"
#include "Platform/Notifications/NotificationsLayer.h"
#include "PlatformDependent/rAziduZarezo/ScreenManagerIPhone.h"
#include "PlatformDependent/rAziduZarezo/VeltoDisplays.h"
#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"
#include "PlatformDependent/rAziduZarezo/VeltoLaunchScreen.h"
#include "PlatformDependent/rAziduZarezo/VeltoScreen.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Export/System/TouchKeyboardCalls.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Utilities/ProcessorTime.h"

namespace
{
    VeltoAppController* g_AppController = nullptr;

    // VELTO_FRAME_TIMES=1: after every display-link tick the player prints
    // "frame times: <frames run> <processor ms> <wall ms> <tick ms>" on a line of its own on standard
    // output: the processor time over all the process's threads and the wall time from the end of the
    // previous tick to the end of this one (the whole turn of the loop: its events, its wait for the
    // next tick, in which the graphics worker and the driver may go on drawing, and the tick), then
    // the tick's own wall time.
    bool FrameTimesWanted()
    {
        static const bool wanted = [] {
            const char* value = std::getenv("VELTO_FRAME_TIMES");
            return value != nullptr && *value != '\0' && *value != '0';
        }();
        return wanted;
    }

    // The input script's view of the running player: the application's input, the UI's texts, the
    // main display's picture and the normal end.
    class ControllerScriptHost final : public InputScriptHost
    {
    public:
        ControllerScriptHost(VeltoAppController& controller, int& exitCode) : m_Controller(controller), m_ExitCode(exitCode) {}

        void PointerArea(float& width, float& height) override
        {
            ShellApplication* application = m_Controller.Application();
            ShellWindowMetrics metrics;
            if (application != nullptr && application->HasWindow() && application->ResizeWindow(0, 0, metrics))
            {
                width = float(metrics.width);
                height = float(metrics.height);
                return;
            }
            width = float(ScreenManagerGetWidth());
            height = float(ScreenManagerGetHeight());
        }
        void Post(const ShellMadeEvent& event) override
        {
            if (ShellApplication* application = m_Controller.Application())
                application->Input().Post(event, application->WindowID());
        }
        std::vector<InputScriptText> VisibleTexts(bool measureCut) override
        {
            std::vector<InputScriptText> texts;
            for (VisibleUIText& visible : CollectVisibleUITexts(measureCut))
                texts.push_back(InputScriptText{std::move(visible.words), visible.x, visible.y, visible.width, visible.height, visible.size, visible.cut});
            return texts;
        }
        bool SaveFrame(const std::string& file, std::string& error) override { return m_Controller.CaptureMainDisplay(file, error); }
        void End(int exitCode) override
        {
            if (m_ExitCode == 0)
                m_ExitCode = exitCode;
            ShellApplication* application = m_Controller.Application();
            if (application != nullptr && !application->IsTerminated())
                application->PostEvent(kShellEventTerminate);
        }

    private:
        VeltoAppController& m_Controller;
        int& m_ExitCode;
    };

    float NativeScale(const ShellWindowMetrics& window)
    {
        return window.width > 0 && window.pixelWidth > 0 ? float(window.pixelWidth) / float(window.width) : 1.0f;
    }
}

ScreenAnswer ChooseScreenAnswer(int requestedWidth, int requestedHeight, int requestedOrientation,
                                const ShellWindowMetrics* window, float contentScaleOverride)
{
    ScreenAnswer answer{requestedWidth, requestedHeight, requestedOrientation};
    if (window != nullptr)
    {
        const float scale = contentScaleOverride > 0.0f ? contentScaleOverride : NativeScale(*window);
        answer.width = int(float(window->width) * scale);
        answer.height = int(float(window->height) * scale);
    }
    if (answer.orientation < 1 || answer.orientation > 4)
        answer.orientation = answer.height > answer.width ? 1 : 3;
    return answer;
}

FrameRateChoice ChooseFrameRate(int fps, int targetFPS, int maximumFPS, int processorCount)
{
    if (fps <= 0)
        fps = targetFPS;
    return FrameRateChoice{fps < maximumFPS ? fps : maximumFPS, fps >= maximumFPS && processorCount > 1};
}

VeltoAppController::VeltoAppController(std::string bundlePath, int frameLimit)
    : m_BundlePath(std::move(bundlePath)), m_FrameLimit(frameLimit)
{
    g_AppController = this;
}

VeltoAppController::~VeltoAppController()
{
    m_StartMovie.reset();
    DisplayManager::Instance().Shutdown();  // its connections point at this controller's screens
    HideActivityIndicator();
    HideSplashScreen();
    ReleaseShownLaunchScreenPicture();
    ReleaseMovieOverlayPainter();
    if (g_AppController == this)
        g_AppController = nullptr;
}

VeltoAppController* VeltoAppController::Get() { return g_AppController; }

void VeltoAppController::DidFinishLaunching()
{
    std::puts("-> applicationDidFinishLaunching()");
    // With a window the main display's surface is the window's; headless a pbuffer.
    void* nativeDisplay = nullptr;
    uint64_t nativeWindow = 0;
    if (m_Application != nullptr && m_Application->GetX11Window(nativeDisplay, nativeWindow))
        (void)AttachMainWindowForGLES(nativeDisplay, nativeWindow);  // refused once drawing started
    KeyboardDelegate::Initialize();
    if (m_Application != nullptr)
        KeyboardDelegate::Instance().SetTextInput(&m_Application->Input());
    VeltoInitApplicationNoGraphics(m_BundlePath.c_str());
    // Notices that fell due while the player was closed arrive now, as a launch hands one over.
    OpenLocalNotificationsBesidePreferences();
    (void)DeliverDueLocalNotifications(LocalNotificationNow());
    SelectRenderingAPI();
    CreateUI();
}

void VeltoAppController::CreateUI()
{
    // The launch screen over the window, and the loading indicator on it, until the game's view shows.
    LaunchScreenEnvironment launch;
    launch.bundlePath = m_BundlePath;
    // The main screen as the shell reported it to the engine (the window's pixels, or headless the
    // requested size; the surface's without a report), at the window's scale or headless 2.
    int width = ScreenManagerGetWidth();
    int height = ScreenManagerGetHeight();
    if ((width <= 0 || height <= 0) && !GetMainSurfaceSize(width, height))
        width = height = 0;
    ShellWindowMetrics window;
    const bool inWindow = m_Application != nullptr && m_Application->ResizeWindow(0, 0, window);  // sizes of 0: only reports
    double scale = inWindow ? double(NativeScale(window)) : 2.0;
    if (inWindow)
    {
        const float contentScale = VeltoGetContentScaleOverride(window.density, NativeScale(window));
        if (contentScale > 0.0f)
            scale = contentScale;
    }
    launch.scale = scale;
    launch.screenWidth = width / scale;
    launch.screenHeight = height / scale;
    launch.supportedOrientationMask = VeltoGetLaunchSupportedOrientations();
    launch.controllerOrientation = [] { return ScreenManagerGetOrientation(); };
    launch.updateScreenSize = [](int w, int h, int o) { (void)VeltoUpdateScreenSize(w, h, o); };
    launch.setSafeArea = [](float x, float y, float w, float h) { VeltoSetSafeArea(x, y, w, h); };
    launch.surfaceSize = [](int& w, int& h) { return GetMainSurfaceSize(w, h); };
    launch.present = &PaintLaunchScreenPicture;
    launch.time = [] { return GetTimeSinceStartup(); };
    SetLaunchScreenEnvironment(std::move(launch));
    ShowSplashScreen();
    ShowActivityIndicator(shell::SplashScreen::Instance(), VeltoGetLoadingActivityIndicatorStyle());
}

void VeltoAppController::SelectRenderingAPI()
{
    int apis[3] = {};
    const int count = VeltoGetRenderingAPIs(3, apis);
    m_RenderingAPI = ::SelectRenderingAPI(apis, count, &LoadMetalFrameworkAndCreateDevice);
    if (m_RenderingAPI != 4)
        ForgetMetalDevice();
}

void VeltoAppController::DidBecomeActive()
{
    std::puts("-> applicationDidBecomeActive()");
    if (m_Flags.appReady)
    {
        if (VeltoIsPaused() && !m_Flags.pausedBeforeResign)
        {
            VeltoWillResume();
            VeltoPause(0);
        }
        // A movie over the game paused the player before the resign: the movie plays on.
        if (m_Flags.pausedBeforeResign && VeltoIsMoviePlaying())
            VeltoMovieTryResume();
        VeltoSetPlayerFocus(1);
    }
    else if (!m_StartScheduled)
    {
        m_StartScheduled = true;
        if (m_Application != nullptr)
            m_Application->PerformOnNextTurn([this] { StartVelto(); });
        else
            StartVelto();
    }
    m_Flags.didResignActive = false;
}

void VeltoAppController::WillResignActive()
{
    std::puts("-> applicationWillResignActive()");
    if (m_Flags.appReady)
    {
        VeltoSetPlayerFocus(0);
        m_Flags.pausedBeforeResign = VeltoIsPaused();
        // Behaviours 0 and 1 pause; others (negative ones too, compared unsigned) keep the player
        // running, though no frames are drawn while inactive.
        if (!m_Flags.pausedBeforeResign && unsigned(VeltoBackgroundBehaviour()) <= 1u)
        {
            VeltoWillPause();
            Repaint();  // the last frame, in which scripts hear of the pause
            VeltoPause(1);
        }
    }
    m_Flags.didResignActive = true;
}

void VeltoAppController::DidEnterBackground() { std::puts("-> applicationDidEnterBackground()"); }

void VeltoAppController::WillEnterForeground() { std::puts("-> applicationWillEnterForeground()"); }

void VeltoAppController::WillTerminate()
{
    // Damage a read found in the last frames ends the player before it says it terminates cleanly.
    VeltoEndOnDamagedData();
    std::puts("-> applicationWillTerminate()");
    // A movie still playing ends (and resumes the engine) before the engine goes.
    m_StartMovie.reset();
    // The engine's handles of the displays' buffers go back before the device does.
    DisplayManager::Instance().Shutdown();
    if (m_MainSurface.systemFB != 0 && IsGfxDeviceCreated())
        DestroySurfaceGLES(GetGfxDevice(), m_MainSurface);
    if (m_RenderingAPI == 4 && IsGfxDeviceCreated())
    {
        WaitForRenderWorker();
        DestroySurfaceMTL(m_MainSurfaceMTL);
    }
    m_LastSeenPresented.reset();
    GetShellSensors().StopMotionSensors();
    HideActivityIndicator();
    HideSplashScreen();
    ReleaseShownLaunchScreenPicture();  // its context goes before the display does
    ReleaseMovieOverlayPainter();
    VeltoCleanup();
    // The window's surface goes before the window and its connection do.
    DetachMainWindowForGLES();
}

void VeltoAppController::ScreenDidConnect(int index, const ShellWindowMetrics& metrics)
{
    // Screens at this index and above move up one.
    std::map<int, std::unique_ptr<ShellScreen>> moved;
    for (auto& [at, screen] : m_FurtherScreens)
    {
        screen->windowSystemIndex = at >= index ? at + 1 : at;
        moved[screen->windowSystemIndex] = std::move(screen);
    }
    m_FurtherScreens = std::move(moved);
    auto screen = std::make_unique<ShellScreen>();
    screen->windowSystemIndex = index;
    screen->pixelWidth = metrics.pixelWidth;
    screen->pixelHeight = metrics.pixelHeight;
    screen->scale = metrics.width > 0 ? float(metrics.pixelWidth) / float(metrics.width) : 1.0f;
    screen->density = metrics.density;
    ShellScreen* added = screen.get();
    m_FurtherScreens[index] = std::move(screen);
    DisplayManager::Instance().ScreenDidConnect(added);
}

void VeltoAppController::ScreenDidDisconnect(int index)
{
    auto found = m_FurtherScreens.find(index);
    if (found == m_FurtherScreens.end())
        return;  // the main screen's, or one never reported
    DisplayManager::Instance().ScreenDidDisconnect(found->second.get());
    m_FurtherScreens.erase(found);
    std::map<int, std::unique_ptr<ShellScreen>> moved;
    for (auto& [at, screen] : m_FurtherScreens)
    {
        screen->windowSystemIndex = at > index ? at - 1 : at;
        moved[screen->windowSystemIndex] = std::move(screen);
    }
    m_FurtherScreens = std::move(moved);
}

void VeltoAppController::StartVelto()
{
    if (m_Flags.appReady)
    {
        ErrorString("[VeltoAppController startVelto:] called after Velto has been initialized");
        return;
    }
    if (m_RenderingAPI == 4)
    {
        // The device asks the main display for its surface while it is made.
        m_MainLayer.SetFramebufferOnly(false);
        DisplayManager::Instance().SetMainDisplayMTL(&m_MainScreen, &m_MainSurfaceMTL, &m_MainLayer);
    }
    VeltoInitApplicationGraphics();
    m_Flags.renderingInited = true;
    RecreateRenderingSurface();
    // The main screen's display, then the engine's display list.
    m_MainScreen.pixelWidth = int(m_RenderingAPI == 4 ? m_MainSurfaceMTL.systemW : m_MainSurface.systemW);
    m_MainScreen.pixelHeight = int(m_RenderingAPI == 4 ? m_MainSurfaceMTL.systemH : m_MainSurface.systemH);
    // The window's display at the window's own scale; headless the virtual screen at scale 2.
    ShellWindowMetrics window;
    const bool inWindow = m_Application != nullptr && m_Application->ResizeWindow(0, 0, window);  // sizes of 0: only reports
    m_MainScreen.scale = inWindow ? NativeScale(window) : 2.0f;
    m_MainScreen.density = inWindow ? window.density : 0.0f;
    if (m_RenderingAPI == 4)
        DisplayManager::Instance().SetMainDisplayMTL(&m_MainScreen, &m_MainSurfaceMTL, &m_MainLayer);
    else
        DisplayManager::Instance().SetMainDisplay(&m_MainScreen, &m_MainSurface, m_Application);
    // The window system's other screens, then the engine's display list.
    if (m_Application != nullptr)
    {
        const int windowScreen = m_Application->WindowScreenIndex();
        ShellWindowMetrics screen;
        for (int i = 0; i < m_Application->CountScreens(); ++i)
            if (i != windowScreen && m_FurtherScreens.count(i) == 0 && m_Application->GetScreenMetrics(i, screen))
                ScreenDidConnect(i, screen);
    }
    DisplayManager::Instance().UpdateDisplayListInVelto();
    VeltoLoadApplication();
    ShowGameUI();
    CreateDisplayLink();
    VeltoSetPlayerFocus(1);
    if (!m_StartMovieFile.empty())
    {
        std::printf("-> movie '%s'\n", m_StartMovieFile.c_str());
        const float black[4] = {0, 0, 0, 1};
        m_StartMovie = std::make_unique<AVKitVideoPlayback>(NSURL::fileURLWithPath(m_StartMovieFile), black, false,
                                                            kAVLayerVideoGravityResizeAspect, true);
    }
}

void VeltoAppController::ReleaseFinishedStartMovie()
{
    if (!m_StartMovie || !m_StartMovie->isFinished())
        return;
    m_StartMovie.reset();
    std::printf("-> movie finished (engine frames: %d)\n", m_FramesRun);
}

void VeltoAppController::ShowGameUI()
{
    HideActivityIndicator();
    HideSplashScreen();
    if (m_RootController == nullptr)
        TransitionToViewController(CreateRootViewController());
    if (m_RootController != nullptr)
        UpdateAppOrientation(m_RootController->LockedOrientation() != 0 ? m_RootController->LockedOrientation() : m_DeviceOrientation);
    m_Flags.appReady = true;
    m_Flags.skipPresent = true;
    RunFrame();
    m_Flags.skipPresent = false;
    RunFrame();
}

void VeltoAppController::CreateDisplayLink()
{
    if (!m_InDisplayLinkTick)
        m_RetiredDisplayLink.reset();
    m_DisplayLink = std::make_unique<ShellFrameTimer>([this] { RepaintDisplayLink(); });
    FramerateChange(-1);
    if (m_Application != nullptr)
        m_Application->SetTimer(m_DisplayLink.get());
}

void VeltoAppController::DestroyDisplayLink()
{
    if (m_Application != nullptr)
        m_Application->SetTimer(nullptr);
    if (m_InDisplayLinkTick && m_DisplayLink)
        m_RetiredDisplayLink = std::move(m_DisplayLink);
    m_DisplayLink.reset();
}

void VeltoAppController::FramerateChange(int fps)
{
    const int target = GetTargetFrameRate() > 0 ? GetTargetFrameRate() : 30;
    // The machine's processor count, as the device reports it: the input drain is a matter of the
    // device, the same for a process started on fewer of its cores.
    const FrameRateChoice choice = ChooseFrameRate(fps, target, MainScreenMaximumFramesPerSecond(), int(VeltoCPUCount()));
    m_ProcessTouchEvents = choice.drainInput;
    if (m_DisplayLink)
        m_DisplayLink->SetPreferredFramesPerSecond(choice.preferredFPS);
}

void VeltoAppController::RepaintDisplayLink()
{
    const bool timed = FrameTimesWanted();
    const auto tickStart = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    static double s_LastTickProcessor = -1;
    static std::chrono::steady_clock::time_point s_LastTickEnd;
    if (timed && s_LastTickProcessor < 0)
    {
        s_LastTickProcessor = ProcessProcessorSeconds();
        s_LastTickEnd = tickStart;
    }
    if (m_DisplayLink)
        m_DisplayLink->SetPaused(true);
    m_InDisplayLinkTick = true;
    (void)RunMainQueue();
    ReleaseFinishedStartMovie();
    if (!m_Flags.didResignActive)
    {
        Repaint();
        ProcessTouchEvents();
    }
    m_InDisplayLinkTick = false;
    if (m_DisplayLink)
        m_DisplayLink->SetPaused(false);
    if (timed)
    {
        const double processor = ProcessProcessorSeconds();
        const auto end = std::chrono::steady_clock::now();
        std::printf("frame times: %d %.3f %.3f %.3f\n", m_FramesRun, 1e3 * (processor - s_LastTickProcessor),
                    1e3 * std::chrono::duration<double>(end - s_LastTickEnd).count(), 1e3 * std::chrono::duration<double>(end - tickStart).count());
        s_LastTickProcessor = processor;
        s_LastTickEnd = end;
    }
}

void VeltoAppController::Repaint()
{
    CheckOrientationRequest();
    RecreateRenderingSurfaceIfNeeded();
    DeliverUIRequests();
    if (!VeltoIsPaused())
        RunFrame();
    // A movie over the paused game: its picture is the frame shown.
    if (TopMovieOverlay() != nullptr && !m_Flags.skipPresent && DrawMovieOverlays(true) && m_Application != nullptr)
        m_Application->Present();
}

void VeltoAppController::SetApplication(ShellApplication* application)
{
    m_Application = application;
    GetInputDelivery().SetApplication(application);
    SetShellSensorsApplication(application);
    if (application != nullptr)
        application->Input().SetListener(&GetInputDelivery());
}

void VeltoAppController::DeliverUIRequests()
{
    DeliverTouchKeyboardRequests();
    if (KeyboardDelegate::Exists())
        KeyboardDelegate::Instance().RunDelayedRequests(GetTimeSinceStartup());
}

void VeltoAppController::RunEngineFrame()
{
    VeltoUpdateInput();
    VeltoPlayerLoop();
}

void VeltoAppController::SetInputScript(std::unique_ptr<InputScriptRunner> script)
{
    m_InputScript = std::move(script);
    if (m_InputScript)
        m_InputScript->ListenToLog();
}

void VeltoAppController::RunInputScript()
{
    if (!m_InputScript || m_InputScript->Ended())
        return;
    ControllerScriptHost host(*this, m_ExitCode);
    if (m_InputScript->RunFrame(host) && m_Application != nullptr)
        m_Application->PumpInput();
}

void VeltoAppController::RunFrame()
{
    (void)DeliverDueLocalNotifications(LocalNotificationNow());
    RunInputScript();
    RunEngineFrame();
    ++m_FramesRun;
    // On a fixed clock the frame does not follow the real time: headless, the display link's next
    // tick need not wait for it.
    if (m_DisplayLink && GetFixedFrameTime() > 0)
        m_DisplayLink->NoteFixedClockFrame();
    if (m_RenderingAPI == 4)
        ReportMetalFrame();
    for (SavedFrame& saved : m_SaveFrames)
    {
        if (saved.frame != m_FramesRun)
            continue;
        std::string error;
        if (CaptureMainDisplay(saved.file, error))
            saved.saved = true;
        else
        {
            std::fprintf(stderr, "velto-player: cannot write the frame to '%s': %s\n", saved.file.c_str(), error.c_str());
            m_ExitCode = 1;
            if (m_Application != nullptr && !m_Application->IsTerminated())
                m_Application->PostEvent(kShellEventTerminate);
        }
    }
    if (m_FrameLimit > 0 && m_FramesRun >= m_FrameLimit && m_Application != nullptr && !m_Application->IsTerminated())
        m_Application->PostEvent(kShellEventTerminate);
}

void VeltoAppController::PutPictureOnMainSurface()
{
    // The layer's picture put onto the main surface's back buffer again, without a swap: a silent
    // frame was never presented, a presented one was swapped away from the back buffer, and a
    // headless one is put there only now.
    if (m_MainSurface.systemFB != 0 && IsGfxDeviceCreated())
    {
        PreparePresentGLES(GetGfxDevice(), m_MainSurface, VeltoGetSRGBRequested());
        PresentSurfaceGLES(GetGfxDevice(), m_MainSurface);
    }
}

bool VeltoAppController::CaptureMainDisplay(const std::string& file, std::string& error)
{
    if (m_RenderingAPI == 4)
        return CaptureMainDrawable(file, error);
    // Until the game's first frame is presented the display still shows the launch screen.
    if (IsLaunchScreenPictureShown())
    {
        if (!RepaintShownLaunchScreenPicture())
        {
            error = "the launch screen's picture could not be drawn";
            return false;
        }
    }
    else
        PutPictureOnMainSurface();
    return WriteMainDisplayPNG(file, error);
}

void VeltoAppController::SetSaveFrame(int frame, std::string file)
{
    SavedFrame saved;
    saved.frame = frame;
    saved.file = std::move(file);
    m_SaveFrames.push_back(std::move(saved));
}

int VeltoAppController::FinishRun()
{
    if (m_ExitCode != 0)
        return m_ExitCode;
    for (const SavedFrame& saved : m_SaveFrames)
        if (!saved.saved)
        {
            std::fprintf(stderr, "velto-player: frame %d was not reached; '%s' was not written\n", saved.frame, saved.file.c_str());
            m_ExitCode = 1;
        }
    return m_ExitCode;
}

void VeltoAppController::CallbackPresent()
{
    if (m_Flags.skipPresent || m_Flags.didResignActive)
        return;
    if (m_RenderingAPI == 4)
    {
        // On the device's thread: every display's drawable presented on the device's command buffer.
        DisplayManager::Instance().PresentMetal();
        return;
    }
    ReleaseShownLaunchScreenPicture();  // the game's picture replaces it
    DisplayManager::Instance().PresentFurtherDisplays();
    // Headless the main surface is a buffer nobody looks at: the picture is put onto it only when
    // it is read (CaptureMainDisplay), not at every frame, where the two full-screen copies would
    // cost the software rasteriser more than the frame's own drawing.
    if (m_MainSurface.systemFB != 0 && IsGfxDeviceCreated() && IsMainSurfaceInWindow())
    {
        PreparePresentGLES(GetGfxDevice(), m_MainSurface, VeltoGetSRGBRequested());
        PresentSurfaceGLES(GetGfxDevice(), m_MainSurface);
        if (!SwapMainSurface())
            ErrorString("The main display's surface could not be shown");
    }
    if (m_Application != nullptr)
        m_Application->Present();
}

void VeltoAppController::ProcessTouchEvents()
{
    if (m_ProcessTouchEvents && m_Application != nullptr)
        m_Application->DrainInput();
}

void VeltoNotifyPresent(const VeltoFrameStats* frameStats)
{
    (void)frameStats;  // not read by the shell
    if (g_AppController != nullptr)
        g_AppController->CallbackPresent();
}

void VeltoNotifyFramerateChange(int fps)
{
    if (g_AppController != nullptr)
        g_AppController->FramerateChange(fps);
}

void VeltoAppController::ApplyScreenRequest()
{
    int32_t width = 0;
    int32_t height = 0;
    if (!VeltoGetRequestedWindowSize(&width, &height))
        width = height = 0;
    ShellWindowMetrics metrics;
    const bool hasWindow = m_Application != nullptr && m_Application->ResizeWindow(width, height, metrics);
    if (!hasWindow && m_HeadlessScreenWidth > 0)
    {
        width = m_HeadlessScreenWidth;
        height = m_HeadlessScreenHeight;
    }
    const float contentScale = hasWindow ? VeltoGetContentScaleOverride(metrics.density, NativeScale(metrics)) : -1.0f;
    const ScreenAnswer answer = ChooseScreenAnswer(width, height, VeltoRequestedOrientation(), hasWindow ? &metrics : nullptr, contentScale);
    const int orientation = VeltoUpdateScreenSize(answer.width, answer.height, answer.orientation);
    // No insets here: the safe area is the whole screen.
    VeltoSetSafeArea(0.0f, 0.0f, float(answer.width), float(answer.height));
    std::printf("-> screen %d x %d, orientation %d (%s)\n", ScreenManagerGetWidth(), ScreenManagerGetHeight(), orientation,
                hasWindow ? "window" : "headless");
    LaunchScreenScreenChanged(answer.width, answer.height);  // a splash that is up follows the screen
}

bool VeltoAppController::SetHeadlessScreen(int width, int height)
{
    if (!SetHeadlessDisplaySize(width, height))
        return false;
    m_HeadlessScreenWidth = width;
    m_HeadlessScreenHeight = height;
    return true;
}

void VeltoAppController::Quit()
{
    m_Flags.didResignActive = true;
    if (m_QuitHandler)
    {
        m_QuitHandler();
        return;
    }
    // The run's outcome as at any other end: a frame still to be saved makes it a failure.
    std::exit(FinishRun());
}

// ---- Views and orientation ----

VeltoViewController* VeltoAppController::CreateRootViewControllerForOrientation(int orientation)
{
    if (orientation < 1 || orientation > 4)
    {
        ErrorString(orientation == 0 ? "Bad UIInterfaceOrientation provided" : "bad UIInterfaceOrientation provided");
        return nullptr;
    }
    if (!m_ViewControllerForOrientation[orientation])
        m_ViewControllerForOrientation[orientation] = std::make_unique<VeltoViewController>(orientation);
    return m_ViewControllerForOrientation[orientation].get();
}

VeltoViewController* VeltoAppController::CreateRootViewController()
{
    if (VeltoShouldAutorotate())
    {
        if (!m_ViewControllerForOrientation[0])
            m_ViewControllerForOrientation[0] = std::make_unique<VeltoViewController>(0);
        return m_ViewControllerForOrientation[0].get();
    }
    int requested = VeltoRequestedOrientation();
    if (requested >= 5 || requested < 1)
        requested = 1;
    return CreateRootViewControllerForOrientation(requested);
}

VeltoViewController* VeltoAppController::CreateSecondaryAutorotatingViewController()
{
    if (!m_SpareAutorotatingController)
        m_SpareAutorotatingController = std::make_unique<VeltoViewController>(0);
    std::swap(m_SpareAutorotatingController, m_ViewControllerForOrientation[0]);
    return m_ViewControllerForOrientation[0].get();
}

void VeltoAppController::TransitionToViewController(VeltoViewController* controller)
{
    if (controller == nullptr)
        return;
    // The root view changes hands: the old controller's view goes, the new one's appears and lays
    // out its subviews; listeners hear of each step.
    const bool changes = controller != m_RootController;
    const bool hadRoot = m_RootController != nullptr;
    if (changes && hadRoot)
        VeltoPostViewControllerNotification(kVeltoViewWillDisappear);
    m_RootController = controller;
    controller->ViewWillAppear(*this);
    if (!changes)
        return;
    VeltoPostViewControllerNotification(kVeltoViewWillAppear);
    VeltoPostViewControllerNotification(kVeltoViewWillLayoutSubviews);
    VeltoPostViewControllerNotification(kVeltoViewDidLayoutSubviews);
    if (hadRoot)
        VeltoPostViewControllerNotification(kVeltoViewDidDisappear);
    VeltoPostViewControllerNotification(kVeltoViewDidAppear);
}

void VeltoAppController::PresentViewController(std::shared_ptr<ShellPresentedController> controller)
{
    if (!controller || m_PresentedController)
        return;
    // Without animation the presentation is over at once.
    m_PresentedController = std::move(controller);
    m_PresentedController->DidPresent();
}

void VeltoAppController::DismissPresentedViewController()
{
    if (!m_PresentedController || m_PresentedController->m_BeingDismissed)
        return;
    // Held here while its delegate runs: the delegate may release its own reference.
    const std::shared_ptr<ShellPresentedController> controller = std::move(m_PresentedController);
    m_PresentedController.reset();
    controller->m_BeingDismissed = true;
    controller->DidDismiss();
    if (controller->dismissalDelegate)
    {
        const auto delegate = controller->dismissalDelegate;
        delegate(*controller);
    }
    controller->m_BeingDismissed = false;
}

void VeltoAppController::UpdateAppOrientation(int orientation)
{
    m_CurOrientation = orientation;
    m_MainView.WillRotateToOrientation(orientation, 0);
    DidRotate();
}

void VeltoAppController::InterfaceWillChangeOrientationTo(int orientation)
{
    const int old = m_CurOrientation;
    m_CurOrientation = orientation;
    m_MainView.WillRotateToOrientation(orientation, old);
    VeltoPostViewControllerNotification(kVeltoInterfaceWillChangeOrientation);
}

void VeltoAppController::InterfaceDidChangeOrientationFrom(int)
{
    // The turned view lays out its subviews at its new bounds.
    VeltoPostViewControllerNotification(kVeltoViewWillLayoutSubviews);
    DidRotate();
    VeltoPostViewControllerNotification(kVeltoViewDidLayoutSubviews);
    VeltoPostViewControllerNotification(kVeltoInterfaceDidChangeOrientation);
}

void VeltoAppController::DidRotate()
{
    if (m_MainView.shouldRecreateView)
        RecreateRenderingSurface();
    m_MainView.viewIsRotating = false;
}

void VeltoAppController::OrientInterface(int orientation)
{
    if (orientation == m_CurOrientation && m_RootController != m_ViewControllerForOrientation[0].get())
        return;
    if (m_Flags.appReady)
        VeltoBeforeOrientationChange();  // the engine finishes what it queued before the turn
    const int old = m_CurOrientation;
    InterfaceWillChangeOrientationTo(orientation);
    TransitionToViewController(CreateRootViewControllerForOrientation(orientation));
    InterfaceDidChangeOrientationFrom(old);
}

void VeltoAppController::ForceAutorotatingControllerToRefreshEnabledOrientationsIfNeeded()
{
    if (!VeltoShouldAutorotate())
        return;
    if ((AutorotationMask() & (1 << m_DeviceOrientation)) != 0)
        ++m_AttemptedRotations;
    else
        TransitionToViewController(CreateSecondaryAutorotatingViewController());
}

void VeltoAppController::CheckOrientationRequest()
{
    if (!VeltoOrientationChangeRequested())
        return;
    if (VeltoShouldAutorotate())
    {
        if (m_RootController != nullptr && m_RootController == m_ViewControllerForOrientation[0].get())
            ForceAutorotatingControllerToRefreshEnabledOrientationsIfNeeded();
        else
        {
            TransitionToViewController(CreateRootViewController());
            ++m_AttemptedRotations;
        }
    }
    else
    {
        int requested = VeltoRequestedOrientation();
        if (requested >= 5 || requested < 1)
            requested = 1;
        OrientInterface(requested);
    }
    VeltoClearOrientationRequest();
}

namespace
{
    RenderingSurfaceParams RequestedSurfaceParams()
    {
        RenderingSurfaceParams params;
        params.msaaSamples = VeltoGetDesiredMSAASampleCount(0);
        int32_t width = 0, height = 0;
        VeltoGetRenderingResolution(&width, &height);
        params.renderW = width > 0 ? width : -1;
        params.renderH = height > 0 ? height : -1;
        params.srgb = VeltoGetSRGBRequested() ? 1 : 0;
        params.wideColor = VeltoGetWideColorRequested() ? 1 : 0;
        params.disableDepthAndStencil = VeltoDisableDepthAndStencilBuffers() ? 1 : 0;
        return params;
    }
}

void VeltoAppController::RecreateRenderingSurfaceIfNeeded()
{
    if (m_RenderingAPI == 4)
    {
        bool changed = m_MainView.shouldRecreateView;
        if (!changed && m_MainSurfaceMTL.drawableProxyRT[0] != nullptr)
        {
            const RenderingSurfaceParams params = RequestedSurfaceParams();
            const uint32_t width = params.renderW > 0 ? uint32_t(params.renderW) : m_MainSurfaceMTL.systemW;
            const uint32_t height = params.renderH > 0 ? uint32_t(params.renderH) : m_MainSurfaceMTL.systemH;
            const int samples = params.msaaSamples > 1 ? params.msaaSamples : 0;
            changed = width != m_MainSurfaceMTL.targetW || height != m_MainSurfaceMTL.targetH || samples != m_MainSurfaceMTL.msaaSamples ||
                      params.srgb != m_MainSurfaceMTL.srgb || params.wideColor != m_MainSurfaceMTL.wideColor;
        }
        if (changed)
            RecreateRenderingSurface();
        return;
    }
    bool differs = m_MainView.shouldRecreateView;
    int layerW = 0, layerH = 0;
    // A window resized by its user brings a layer of another size: the screen takes it too.
    if (!differs && m_MainSurface.systemFB != 0 && GetMainSurfaceSize(layerW, layerH) &&
        (uint32_t(layerW) != m_MainSurface.systemW || uint32_t(layerH) != m_MainSurface.systemH))
    {
        differs = true;
        (void)VeltoUpdateScreenSize(layerW, layerH, ScreenManagerGetOrientation());
        VeltoSetSafeArea(0.0f, 0.0f, float(layerW), float(layerH));
        m_MainScreen.pixelWidth = layerW;
        m_MainScreen.pixelHeight = layerH;
        VeltoInvalidateDisplayResolution(&m_MainScreen);
        // The root view lays out its subviews at the window's new size.
        VeltoPostViewControllerNotification(kVeltoViewWillLayoutSubviews);
        RecreateRenderingSurface();
        VeltoPostViewControllerNotification(kVeltoViewDidLayoutSubviews);
        return;
    }
    if (!differs && m_MainSurface.systemFB != 0)
    {
        const RenderingSurfaceParams params = RequestedSurfaceParams();
        const uint32_t width = params.renderW > 0 ? uint32_t(params.renderW) : m_MainSurface.systemW;
        const uint32_t height = params.renderH > 0 ? uint32_t(params.renderH) : m_MainSurface.systemH;
        const int samples = m_RenderingAPI >= 3 && params.msaaSamples > 1 ? params.msaaSamples : 0;
        differs = width != m_MainSurface.targetW || height != m_MainSurface.targetH || samples != m_MainSurface.msaaSamples ||
                  params.disableDepthAndStencil != m_MainSurface.disableDepthAndStencil;
    }
    if (differs)
        RecreateRenderingSurface();
}

void VeltoAppController::RecreateRenderingSurface()
{
    int layerW = 0, layerH = 0;
    if (m_RenderingAPI == 4 && m_Flags.renderingInited && IsGfxDeviceCreated() && MainLayerSize(layerW, layerH))
    {
        // The worker is idle while the main thread rebuilds the surfaces it draws into.
        WaitForRenderWorker();
        VeltoInitMainDisplayRendering();
        RenderingSurfaceParams params = RequestedSurfaceParams();
        params.metalFramebufferOnly = 0;  // the main view's layer is made without framebufferOnly
        if (RecreateSurfaceMTL(m_MainSurfaceMTL, params, uint32_t(layerW), uint32_t(layerH)))
        {
            VeltoDisplayRecreateSurface(m_MainSurfaceMTL.engineColorBuffer, m_MainSurfaceMTL.engineDepthBuffer);
            VeltoInvalidateDisplayResolution(&m_MainScreen);
        }
        else
            ErrorString("The main display's rendering surface could not be built");
    }
    else if (m_RenderingAPI != 4 && m_Flags.renderingInited && IsGfxDeviceCreated() && GetMainSurfaceSize(layerW, layerH))
    {
        m_MainSurface.api = m_RenderingAPI;
        if (RecreateSurfaceGLES(GetGfxDevice(), m_MainSurface, RequestedSurfaceParams(), uint32_t(layerW), uint32_t(layerH), m_RenderingAPI >= 3))
        {
            VeltoDisplayRecreateSurface(m_MainSurface.engineColorBuffer, m_MainSurface.engineDepthBuffer);
            VeltoInvalidateDisplayResolution(&m_MainScreen);
        }
        else
            ErrorString("The main display's rendering surface could not be built");
    }
    if (m_Flags.renderingInited && m_Flags.appReady)
    {
        m_Flags.skipPresent = true;
        if (!VeltoIsPaused())
        {
            RunFrame();
            if (m_MainView.viewIsRotating)
                RunFrame();
        }
        m_Flags.skipPresent = false;
    }
    m_MainView.shouldRecreateView = false;
}

bool VeltoAppController::MainLayerSize(int& width, int& height)
{
    // The view's size in pixels: the main screen's once known, before that what the shell reported to
    // the engine (headless: the requested size). No window resizes it: Metal opens none.
    width = m_MainScreen.pixelWidth > 0 ? m_MainScreen.pixelWidth : ScreenManagerGetWidth();
    height = m_MainScreen.pixelHeight > 0 ? m_MainScreen.pixelHeight : ScreenManagerGetHeight();
    if (width <= 0 || height <= 0)
        return false;
    m_MainLayer.SetFramebufferOnly(false);
    m_MainLayer.SetDrawableSize(width, height);
    return true;
}

void VeltoAppController::ReportMetalFrame()
{
    const mtl::DeviceRef& device = VeltoGetMetalDevice();
    if (device == nullptr)
        return;
    WaitForRenderWorker();
    // A frame closes with the commit of the buffer that presents; a frame without a present is
    // closed here.
    const bool presented = m_MainSurfaceMTL.lastPresented != nullptr && m_MainSurfaceMTL.lastPresented != m_LastSeenPresented;
    m_LastSeenPresented = m_MainSurfaceMTL.lastPresented;
    if (!presented)
        device->CloseFrame();
    const std::vector<mtl::FrameSummary> frames = device->Frames();
    if (frames.empty())
        return;
    const mtl::FrameSummary& frame = frames.back();
    std::printf("Metal frame %d: %d command buffers, %d render passes, %d draws, %d dispatches, %d blit passes, %s, %d validation failures\n",
                m_FramesRun, frame.commandBuffers, frame.passes, frame.draws, frame.dispatches, frame.blitPasses,
                frame.presents > 0 ? "drawable presented" : "no drawable presented", frame.validationFailures);
}

bool VeltoAppController::CaptureMainDrawable(const std::string& file, std::string& error)
{
    const mtl::DeviceRef& device = VeltoGetMetalDevice();
    const mtl::DrawableRef drawable = m_MainSurfaceMTL.lastPresented;
    if (device == nullptr || drawable == nullptr || drawable->GetTexture() == nullptr)
    {
        error = "no drawable was presented";
        return false;
    }
    WaitForRenderWorker();
    device->WaitUntilIdle();  // the layer has done the buffer's pixel work
    const mtl::Texture& texture = *drawable->GetTexture();
    const int width = texture.Width();
    const int height = texture.Height();
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    mtl::Region region;
    region.origin = mtl::Origin{0, 0, 0};
    region.size = mtl::Size{width, height, 1};
    texture.GetBytes(pixels.data(), size_t(width) * 4, region, 0);
    // BGRA, top row first, as the layer holds it: RGBA with alpha 255, bottom row first as a read-back.
    std::vector<uint8_t> picture(pixels.size());
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* from = pixels.data() + size_t(y) * size_t(width) * 4;
        uint8_t* to = picture.data() + size_t(height - 1 - y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x, from += 4, to += 4)
        {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = 255;
        }
    }
    return WritePicturePNG(width, height, picture, file, error);
}
