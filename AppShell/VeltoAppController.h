#pragma once
// The application controller: starts the engine in two steps (without graphics at launch, with
// graphics at the first activation), drives frames from the shell's paced timer, pauses and resumes
// the player with the application's activity and ends the process on a quit request.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AppShell/DisplayManager.h"
#include "AppShell/GlesHelper.h"
#include "AppShell/OrientationSupport.h"
#include "Platform/Shell/ShellApplication.h"

// The shell's global flags.
struct VeltoShellFlags
{
    bool renderingInited = false;
    bool appReady = false;
    bool pausedBeforeResign = false;
    bool skipPresent = false;
    bool didResignActive = false;
};

// A view controller presented modally over the root one: whether a dismissal is under way, and the
// transitioning delegate told of its dismissal (it answers no animation).
class ShellPresentedController
{
public:
    virtual ~ShellPresentedController() = default;
    // Presentations run without animation: none is ever under way when asked.
    bool IsBeingPresented() const { return false; }
    bool IsBeingDismissed() const { return m_BeingDismissed; }
    std::function<void(ShellPresentedController&)> dismissalDelegate;
    // Its view goes on top of the root view / away.
    virtual void DidPresent() {}
    virtual void DidDismiss() {}

private:
    friend class VeltoAppController;
    bool m_BeingDismissed = false;
};

class AVKitVideoPlayback;
class InputScriptRunner;

class VeltoAppController : public ShellAppDelegate
{
public:
    // frameLimit: engine frames after which the terminate path runs (0: no limit).
    VeltoAppController(std::string bundlePath, int frameLimit);
    ~VeltoAppController() override;

    void DidFinishLaunching() override;
    void DidBecomeActive() override;
    void WillResignActive() override;
    void DidEnterBackground() override;
    void WillEnterForeground() override;
    void WillTerminate() override;
    // Further screens become display connections (the window's own is the main display).
    void ScreenDidConnect(int index, const ShellWindowMetrics& screen) override;
    void ScreenDidDisconnect(int index) override;

    // Once at launch: the first API of the engine's preference list whose context can be made (0:
    // none; the graphics start then fails).
    void SelectRenderingAPI();
    int RenderingAPI() const { return m_RenderingAPI; }
    // At launch: the launch screen over the window with the player settings' loading indicator on
    // it, shown until ShowGameUI.
    void CreateUI();
    // The deferred engine start (once; a second call reports an assertion failure).
    void StartVelto();
    // The game UI: the launch screen goes, appReady, then one silent frame (its present is ignored)
    // and a normal one.
    void ShowGameUI();
    // One tick of the frame timer: paused for the tick; unless inactive, repaint, then drain input.
    void RepaintDisplayLink();
    // Orientation, surface and UI requests, then an engine frame unless the player is paused.
    void Repaint();
    // One engine frame; the frame limit posts the terminate after the last.
    void RunFrame();
    // The engine's present request: shown unless the frame is silent or the application inactive.
    void CallbackPresent();
    // After a frame at the screen's full rate: pending input is delivered without waiting.
    void ProcessTouchEvents();
    void CreateDisplayLink();
    // Frames stop. Inside a tick (a stop request during a frame) the timer is only taken from the
    // application: the tick running on it is not pulled from under itself.
    void DestroyDisplayLink();
    // The engine's target rate, capped at the screen's maximum.
    void FramerateChange(int fps);
    // The engine's quit: the quit handler, else exit(0).
    void Quit();
    // The screen manager's request (the player settings' window size and orientation): the window
    // is sized to it and its size in pixels, under the content scale, answered; without a window the
    // requested size is, or the headless screen's size where one was set. Prints "-> screen <width> x <height>, orientation <o> (window|headless)".
    void ApplyScreenRequest();

    // Views and orientation. The root controller is the autorotating one (slot 0) when the engine
    // autorotates, else the one locked to the requested orientation (slots 1 to 4), made on first use.
    VeltoViewController* CreateRootViewController();
    VeltoViewController* CreateRootViewControllerForOrientation(int orientation);
    // Swaps the spare autorotating controller (made on first use) into slot 0 and answers it.
    VeltoViewController* CreateSecondaryAutorotatingViewController();
    void TransitionToViewController(VeltoViewController* controller);
    void OrientInterface(int orientation);
    void ForceAutorotatingControllerToRefreshEnabledOrientationsIfNeeded();
    void UpdateAppOrientation(int orientation);
    void InterfaceWillChangeOrientationTo(int orientation);
    void InterfaceDidChangeOrientationFrom(int orientation);
    // The end of a rotation: a pending surface rebuild runs while the rotation is still under way.
    void DidRotate();
    // Rebuilds the main surface at the rendering size, sample count and depth setting the engine asks
    // for; with the player ready, one silent frame (two during a rotation) unless paused.
    void RecreateRenderingSurface();
    const VeltoDisplaySurfaceGLES& MainSurface() const { return m_MainSurface; }
    // The main display's Metal surface and its view's layer (Metal chosen).
    const VeltoDisplaySurfaceMTL& MainSurfaceMTL() const { return m_MainSurfaceMTL; }
    const mtl::Layer& MainLayer() const { return m_MainLayer; }
    VeltoViewController* RootController() const { return m_RootController; }
    // The controller presented over the root one (a movie's player view controller), null when none;
    // it is the top-most controller while presented.
    void PresentViewController(std::shared_ptr<ShellPresentedController> controller);
    // Dismisses the presented controller: its transitioning delegate hears of it while it is being
    // dismissed.
    void DismissPresentedViewController();
    ShellPresentedController* PresentedViewController() const { return m_PresentedController.get(); }
    VeltoView& MainView() { return m_MainView; }
    int CurOrientation() const { return m_CurOrientation; }
    // The orientation the device is held in (what an autorotating controller shows); 1 at start.
    void SetDeviceOrientation(int orientation) { m_DeviceOrientation = orientation; }
    int AttemptedRotations() const { return m_AttemptedRotations; }

    // After engine frame `frame` (counted as the frame limit counts them) the main display's picture
    // is written to file as a PNG; a file that cannot be written prints one line naming it and the
    // reason, and the run ends with exit code 1. Each call adds one frame with its file.
    void SetSaveFrame(int frame, std::string file);
    // Writes the main display's picture (the layer as a present shows it) to file as a PNG; false
    // with the reason when it cannot be read or written.
    [[nodiscard]] bool CaptureMainDisplay(const std::string& file, std::string& error);
    // Puts the back buffer's picture onto the main surface as a present would, without showing it:
    // what a reader of the surface sees (headless, frames put nothing there).
    void PutPictureOnMainSurface();
    // The process's exit code after the run: 1 when the frame could not be saved or was not reached.
    int FinishRun();

    // A movie file played full-screen over the paused game once the start's two frames ran (black,
    // no controls, aspect gravity, a touch ends it); the game runs on when it finishes. Prints
    // "-> movie '<file>'" at its start and "-> movie finished (engine frames: <n>)" when it is over.
    void SetStartMovie(std::string file) { m_StartMovieFile = std::move(file); }
    // The screen without a window, in pixels, instead of the player settings' size and the virtual
    // screen's 750 x 1334 (the player's --screen): set before the launch; a window's size is the
    // window's. False (nothing changed) for a side outside 1 to kEGLMaxDisplaySide.
    [[nodiscard]] bool SetHeadlessScreen(int width, int height);
    // The player's input script (InputScript.h): run at the start of every engine frame, before the
    // frame reads its input; its events are pumped into the shell's input at once. Its timed-out
    // wait ends the run with exit code 3, its quit with the run's normal end.
    void SetInputScript(std::unique_ptr<InputScriptRunner> script);

    // Also makes the application's input reach the engine (touches, the keyboard, controllers).
    void SetApplication(ShellApplication* application);
    ShellApplication* Application() const { return m_Application; }
    void SetQuitHandler(std::function<void()> handler) { m_QuitHandler = std::move(handler); }
    const VeltoShellFlags& Flags() const { return m_Flags; }
    ShellFrameTimer* DisplayLink() const { return m_DisplayLink.get(); }
    bool ProcessTouchEventsEnabled() const { return m_ProcessTouchEvents; }
    int FramesRun() const { return m_FramesRun; }

    static VeltoAppController* Get();

protected:
    // The frame's steps that belong to views, surfaces and the engine's UI requests; nothing to do
    // while frames draw nothing.
    // A pending engine orientation request: autorotating, the autorotating controller refreshes (or
    // replaces the locked root); fixed, the interface turns to the requested orientation; then the
    // request is cleared.
    virtual void CheckOrientationRequest();
    virtual void RecreateRenderingSurfaceIfNeeded();
    // The keyboard opened by a script shows (once), and a delayed keyboard hide whose time came.
    virtual void DeliverUIRequests();
    // The engine's frame: the input step, then the player loop with its quit checks.
    virtual void RunEngineFrame();
    VeltoShellFlags& MutableFlags() { return m_Flags; }

private:
    std::string m_BundlePath;
    int m_FrameLimit;
    int m_FramesRun = 0;
    bool m_StartScheduled = false;
    bool m_ProcessTouchEvents = false;
    int m_RenderingAPI = 0;
    VeltoShellFlags m_Flags;
    ShellApplication* m_Application = nullptr;
    std::unique_ptr<ShellFrameTimer> m_DisplayLink;
    std::unique_ptr<ShellFrameTimer> m_RetiredDisplayLink;  // destroyed inside its own tick
    bool m_InDisplayLinkTick = false;
    std::function<void()> m_QuitHandler;
    VeltoView m_MainView;
    VeltoDisplaySurfaceGLES m_MainSurface;  // the main display's buffers, built once rendering started
    VeltoDisplaySurfaceMTL m_MainSurfaceMTL;  // the same on Metal
    mtl::Layer m_MainLayer;                   // the main view's Metal layer
    mtl::DrawableRef m_LastSeenPresented;     // the last drawable a frame line reported
    // Metal: the frame's line from the layer's record ("Metal frame N: ..."), after the worker ran it.
    void ReportMetalFrame();
    // Metal: the main display's size in pixels (the view's), the layer set to it.
    [[nodiscard]] bool MainLayerSize(int& width, int& height);
    [[nodiscard]] bool CaptureMainDrawable(const std::string& file, std::string& error);
    ShellScreen m_MainScreen;               // the window's display, or the virtual screen
    std::map<int, std::unique_ptr<ShellScreen>> m_FurtherScreens;  // by the window system's index
    std::unique_ptr<VeltoViewController> m_ViewControllerForOrientation[5];
    std::unique_ptr<VeltoViewController> m_SpareAutorotatingController;
    VeltoViewController* m_RootController = nullptr;
    std::shared_ptr<ShellPresentedController> m_PresentedController;
    std::string m_StartMovieFile;
    int m_HeadlessScreenWidth = 0, m_HeadlessScreenHeight = 0;  // 0: the requested size
    std::unique_ptr<AVKitVideoPlayback> m_StartMovie;
    void ReleaseFinishedStartMovie();
    int m_CurOrientation = 0;
    int m_DeviceOrientation = 1;
    int m_AttemptedRotations = 0;
    struct SavedFrame
    {
        int frame = 0;
        std::string file;
        bool saved = false;
    };
    std::vector<SavedFrame> m_SaveFrames;
    int m_ExitCode = 0;
    std::unique_ptr<InputScriptRunner> m_InputScript;
    void RunInputScript();
};

// The frame driver's rate rule: fps <= 0 takes the engine's target; the preferred rate is
// min(fps, maximum); the input drain runs when fps reaches the maximum on more than one processor.
struct FrameRateChoice
{
    int preferredFPS;
    bool drainInput;
};
FrameRateChoice ChooseFrameRate(int fps, int targetFPS, int maximumFPS, int processorCount);

// The shell's answer to the screen manager's request. With a window: its size in points times the
// content scale (the override when above 0, else the window's own pixel ratio), truncated; without
// one: the requested size. The orientation is the requested one (1 to 4); for auto-rotation and none
// the size's shape gives it (taller than wide: 1 portrait, else 3 landscape).
struct ScreenAnswer
{
    int width;
    int height;
    int orientation;
};
ScreenAnswer ChooseScreenAnswer(int requestedWidth, int requestedHeight, int requestedOrientation,
                                const ShellWindowMetrics* window, float contentScaleOverride);

// The statistics of the frame being presented, handed to the shell with it: the player's timing of
// the frame (nanoseconds since start-up, and the displays it rendered), two device totals, then the
// device's draw counters of the frame. The shell does not read it.
struct VeltoFrameStats
{
    uint64_t frameNumber;
    uint64_t presentTime;
    uint64_t previousPresentTime;
    uint64_t frameInterval;
    uint64_t frameStartTime;
    uint64_t mainThreadRenderTime;
    uint64_t workerRenderTime;
    uint64_t screenMemoryBytes;  // the device's estimate of the screen's memory
    uint64_t uploadBytes;        // vertex, index and dynamic vertex data written in the frame
    int32_t displaysRendered;
    int32_t drawCalls;
    uint64_t triangles;
    int32_t batches;
    int32_t setPassCalls;
    int32_t dynamicBatchedDrawCalls;
    uint64_t vertices;
    int32_t instancedBatchedDrawCalls;
    int32_t grabs;
    int32_t shadowCasters;
    int32_t dynamicBatches;
    int32_t dynamicBatchedMeshes;
    int32_t renderTargetChanges;
    int32_t vertexUploads;
    int32_t indexUploads;
};

// What the engine calls on the shell's controller (nothing without one).
void VeltoNotifyPresent(const VeltoFrameStats* frameStats);
void VeltoNotifyFramerateChange(int fps);
