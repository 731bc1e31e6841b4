#pragma once
// The flat entry points through which the application shell starts the engine, runs its frames,
// pauses and quits it; and the shell's answers the engine calls back (EngineEntryServices). Main
// thread only, except that a pause call from another thread is answered with a warning.
#include <cstdint>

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
    void (*quit)() = nullptr;               // after a script quit: the quit handler, else exit(0)
    void (*destroyDisplayLink)() = nullptr; // after a stop request: frames stop, the process lives
};
const EngineEntryServices& GetEngineEntryServices();
void InstallEngineEntryServices(const EngineEntryServices& services);
void ResetEngineEntryServices();

// The shell's preference list from the build's renderer codes (16 Metal, 11 OpenGL ES 3, 8 OpenGL
// ES 2): the first min(count, maxCount) entries are mapped in order, others skipped; an empty result
// becomes the single entry OpenGL ES 2. Returns the number written.
int RenderingAPIsFromRendererCodes(const int32_t* codes, int count, int maxCount, int* out);
// The same over the loaded build settings.
int VeltoGetRenderingAPIs(int maxCount, int* out);

// Phase 1 over the bundle folder; on failure prints "   engine intialization failed" and exits with 1.
void VeltoInitApplicationNoGraphics(const char* bundlePath);
// Phase 2 and the first scene; on failure prints the reason and exits with 1.
void VeltoInitApplicationGraphics();
void VeltoLoadApplication();

void VeltoSetPlayerFocus(int focused);
[[nodiscard]] bool VeltoIsPaused();
void VeltoPause(int pause);
void VeltoLowMemory();
// One player-loop run, then the quit checks: a quit request cleans up and quits; a stop request
// cleans up and destroys the display link.
void VeltoPlayerLoop();
// Shuts the engine down. Runs at most once per process: after a stop request or a quit handler the
// process lives on, and a later terminate must not shut the engine down a second time.
void VeltoCleanup();
[[nodiscard]] bool VeltoIsCleanedUp();
// Warns (standard output, no newline) when called off the engine's main thread.
void CheckCalledOnMainThread();
