#pragma once
// The shell's OpenGL ES glue on EGL: with a window attached, EGL on the window's X11 connection with
// the window's surface as the main surface; without one a display without a window system (Mesa's
// surfaceless platform) with a pbuffer of the virtual screen's size. All contexts live on the one
// display; the calls the OpenGL ES device makes of the shell. Contexts are handed out as
// pointer-sized handles.
//
// Test seam: with the environment variable VELTO_EGL_WITHHOLD_ES3 set (to anything but "" or "0")
// the glue behaves as on a machine without OpenGL ES 3: no config offers it and no ES 3 context can
// be made, so the launch's choice falls back to OpenGL ES 2.
#include <cstdint>
#include <vector>

inline constexpr const char kEGLWithholdES3Variable[] = "VELTO_EGL_WITHHOLD_ES3";

// The virtual screen without a window: 750 x 1334 pixels (375 x 667 points at scale 2) unless set
// otherwise; a side may be from 1 to kEGLMaxDisplaySide pixels.
inline constexpr int kEGLDefaultDisplayWidth = 750;
inline constexpr int kEGLDefaultDisplayHeight = 1334;
inline constexpr int kEGLMaxDisplaySide = 8192;
// Sets the virtual screen's size for the pbuffer made when the display opens without a window; false
// (nothing changed) for a side out of range or once the main surface exists.
[[nodiscard]] bool SetHeadlessDisplaySize(int width, int height);
void GetHeadlessDisplaySize(int& width, int& height);

// The shell's rendering-API choice at launch: the first entry of the preference list (2 OpenGL ES
// 2, 3 OpenGL ES 3, 4 Metal) whose context can be made through the OpenGL ES glue's display start,
// or for Metal whose device the shell's createMetalDevice made (without one Metal is skipped);
// unknown codes are skipped. 0 when nothing could be made. The choice is kept.
int SelectRenderingAPI(const int* apis, int count, bool (*createMetalDevice)() = nullptr);
// The kept choice: 3 (OpenGL ES 3) until SelectRenderingAPI ran.
int GetSelectedRenderingAPI();
// Creates (once) the display, the context for API 2 (ES 2.0) or 3 (ES 3.0) and the main surface on a
// config that renders that API, and makes them current; false when EGL gives no display, config or
// context.
[[nodiscard]] bool InitializeDisplayForGLES(int api);
// The main display's context, 0 before InitializeDisplayForGLES.
intptr_t VeltoGetEAGLContext();
intptr_t GetCurrentEAGLContext();
// A further context on the same display (sharing nothing), 0 on failure; made current by
// SetCurrentEAGLContext.
intptr_t CreateEAGLContext(int api);
[[nodiscard]] bool SetCurrentEAGLContext(intptr_t context);
void DestroyEAGLContext(intptr_t context);
// Makes the main display's context current on the calling thread.
[[nodiscard]] bool EnsureMainRenderingSurface();
// Clears the calling thread's current context.
void AppShellMessageForwarder();
// Whether the context was lost: never on this platform (true: valid).
bool QueryDisplayFlagFalse();
void ResetDisplayRecordForGLES();
float EstimateVideoMemoryMB();
int VeltoDeviceGeneration();
// The main surface's size in pixels; false without one.
[[nodiscard]] bool GetMainSurfaceSize(int& width, int& height);
// The main surface's picture as the display shows it: its size in pixels and RGBA8 pixels with
// alpha 255, bottom row first (a GL read-back of the default framebuffer on the main context; the
// framebuffer binding is put back). False without a main surface or when the read fails.
[[nodiscard]] bool ReadMainSurfacePixels(int& width, int& height, std::vector<uint8_t>& rgba);
// Releases the main context and surface; the EGL display itself stays initialised for the process.
void ShutdownDisplayForGLES();

// The window the main surface goes into: an X11 connection (Display*) and window. Taken only before
// the display opens (false otherwise, or without both); the display then renders into the window,
// or without it when EGL cannot.
[[nodiscard]] bool AttachMainWindowForGLES(void* nativeDisplay, uint64_t nativeWindow);
// Releases the window's surface and context: called before the window and its window-system
// connection close. The glue goes back to drawing without a window.
void DetachMainWindowForGLES();
// Whether the main surface is the window's.
bool IsMainSurfaceInWindow();
// A further window's surface on the main window's display and config (a window of the same window
// system connection); 0 when the main surface is not a window's or the surface cannot be made.
intptr_t CreateWindowSurfaceForGLES(uint64_t nativeWindow);
// Copies the framebuffer (its lower-left width x height) onto the further window's surface and shows
// it, then makes the main surface current again; false when that fails.
[[nodiscard]] bool PresentToWindowSurfaceForGLES(intptr_t surface, uint32_t framebuffer, int width, int height);
void DestroyWindowSurfaceForGLES(intptr_t surface);
// Shows the main surface's back buffer (framebuffer 0): a swap in a window; nothing for a pbuffer.
// False without a main surface or when the swap fails.
[[nodiscard]] bool SwapMainSurface();

// Fills the graphics device's shell hook (the rendering API chosen at launch; this machine's processor
// count and physical memory) and the OpenGL ES device's services, and registers the OpenGL ES device
// for renderers 8, 11 and 17.
void InstallEGLLayer();
// What InstallEGLLayer writes into the records of the layers below (EGLLayer.cpp writes them).
struct GfxDeviceServices;
struct GLESServices;
void FillEGLLayer(GfxDeviceServices& gfx, GLESServices& gles);
