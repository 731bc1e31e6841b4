#pragma once
// The flat entry points through which the application shell starts the engine, runs its frames,
// pauses and quits it; and the shell's answers the engine calls back (EngineEntryServices). Main
// thread only, except that a pause call from another thread is answered with a warning.
#include <cstdint>
#include <memory>

struct PlatformView;

enum RenderingAPI
{
    kRenderingAPINone = 0,
    kRenderingAPIOpenGLES2 = 2,
    kRenderingAPIOpenGLES3 = 3,
    kRenderingAPIMetal = 4,
};

// What the engine asks of the shell. A null member does nothing.
struct EngineEntryServices
{
    // Filled by VeltoAppShell.
    void (*quit)() = nullptr;               // after a script quit: the quit handler, else exit(0)
    // Filled by VeltoAppShell.
    void (*destroyDisplayLink)() = nullptr; // after a stop request: frames stop, the process lives
    // The screen manager's request changed (the player settings' window size and orientation at
    // start-up): the shell sizes its window to VeltoGetRequestedWindowSize, takes the content scale
    // (VeltoGetContentScaleOverride, else the window's own) and answers the pixel size and orientation
    // it settled on with VeltoUpdateScreenSize; a shell without a window answers the requested size.
    // Filled by VeltoAppShell.
    void (*screenRequested)() = nullptr;
    // A display's layer size in pixels (its system resolution) and its rendering size, by the
    // screen handle of the display list. A display without a surface gets its window, view and surface
    // first. False (nothing written) for a screen the shell does not know.
    // Filled by VeltoAppShell.
    bool (*getDisplaySystemResolution)(void* screen, int32_t* width, int32_t* height) = nullptr;
    // Filled by VeltoAppShell.
    bool (*getDisplayRenderingResolution)(void* screen, int32_t* width, int32_t* height) = nullptr;
    // The main view, to which touches of main-view-relative views are located. Null: such touches
    // keep their own view.
    // Filled by VeltoAppShell.
    std::shared_ptr<PlatformView> (*getMainView)() = nullptr;
    // The motion sensors at graphics start-up, and their readings at each input step (device motion
    // first, then the accelerometer).
    // Filled by VeltoAppShell.
    void (*startMotionSensors)() = nullptr;
    // Filled by VeltoAppShell.
    void (*pollDeviceMotion)() = nullptr;
    // Filled by VeltoAppShell.
    void (*pollAccelerometer)() = nullptr;
    // The game controllers' buttons and axes, after the touches of each input step.
    // Filled by VeltoAppShell.
    void (*pollGameControllers)() = nullptr;
};
const EngineEntryServices& GetEngineEntryServices();
void InstallEngineEntryServices(const EngineEntryServices& services);
void ResetEngineEntryServices();

// The engine entry's installer (EngineEntryLayer.cpp): the platform-events step of the player loop
// and the settings layer's screen manager (VeltoScreen.h).
void InstallEngineEntryLayer();
struct PlayerLoopServices;
void FillEngineEntryLayer(PlayerLoopServices& loop);

// The shell's preference list from the build's renderer codes (16 Metal, 11 OpenGL ES 3, 8 OpenGL
// ES 2): the first min(count, maxCount) entries are mapped in order, others skipped; an empty result
// becomes the single entry OpenGL ES 2. Returns the number written.
int RenderingAPIsFromRendererCodes(const int32_t* codes, int count, int maxCount, int* out);
// The same over the loaded build settings.
int VeltoGetRenderingAPIs(int maxCount, int* out);

// The runtime's start, once per process before anything else of the engine: the version banner
// "Built from '<branch>' branch, Version '<version>', Build type 'Release', Scripting Backend
// 'aotrun'", the boot configuration "<bundle>/Data/boot.config" with the command line after it
// (without the file: the notice "no boot config - using default values" and the command line alone),
// then the engine core (EngineCoreStartup), whose runtime initialisations read both.
void VeltoInitRuntime(const char* bundlePath, int argc, const char* const* argv);

// The managed runtime over the bundle's "Data/Managed", the player's preference store, then phase 1 over the bundle folder; on
// failure prints "   AOTRUN intialization failed" or "   engine intialization failed" and exits
// with 1. Then the player settings' screen request goes to the screen manager and the shell.
void VeltoInitApplicationNoGraphics(const char* bundlePath);
// The graphics device for the rendering API the shell chose, then phase 2; on failure prints
// "   gfx device intialization failed" or "   gfx intialization failed" and exits with 1.
void VeltoInitApplicationGraphics();
void VeltoLoadApplication();
// The input step before each frame's player loop: nothing unless the player runs; the first time it
// does, the touches are reset once; then device motion, the accelerometer and the touches' frame.
void VeltoUpdateInput();
// Damage a read noted once the player runs (an archive block decoded when first asked for, a scene
// loaded later, a block a loading thread decoded in the last frames) ends the player as a damaged
// start does: the damaged-file line, then exit 1. Nothing when no read found damage.
void VeltoEndOnDamagedData();

void VeltoSetPlayerFocus(int focused);
[[nodiscard]] bool VeltoIsPaused();
// The pause protocol. The shell's resign path calls VeltoWillPause, runs one more frame, then
// VeltoPause(1): scripts receive "OnApplicationPause" true inside that frame (the player loop's
// platform-event step), and after VeltoWillResume and VeltoPause(0), false inside the next frame.
// A VeltoPause without the will-step sends the message at once. Pause state 2 is paused.
void VeltoWillPause();
void VeltoWillResume();
void VeltoPause(int pause);
// The player setting for resigning active: 0 and 1 pause the player, other values leave it running.
[[nodiscard]] int VeltoBackgroundBehaviour();
// The frame rate the shell's frame timer should run at: the target frame rate, 30 when unset.
[[nodiscard]] int VeltoGetTargetFPS();
void VeltoLowMemory();
// One player-loop run, then the quit checks: a quit request cleans up and quits; a stop request
// cleans up and destroys the display link.
void VeltoPlayerLoop();
void VeltoPlayerLoopWithMode(int batchMode);
// Shuts the engine down. Runs at most once per process: after a stop request or a quit handler the
// process lives on, and a later terminate must not shut the engine down a second time.
void VeltoCleanup();
[[nodiscard]] bool VeltoIsCleanedUp();
// Warns (standard output, no newline) when called off the engine's main thread.
void CheckCalledOnMainThread();
