#pragma once
// The engine side of the shell's displays and rendering surfaces: the display list the shell
// reports (eight slots), each display's resolution fetched from the shell on the first request after
// a change, the rebuilt main surface handed to the device as its back buffer, the shell's
// framebuffers entered in the OpenGL ES device's table, the GL changes the shell makes behind the
// device's back, and a display that goes away. Main thread only.
#include <cstdint>

struct DisplayRecord;
struct RenderSurfaceBase;

// Keeps the eight slots in step with the connected screens (the main screen first); the scripts
// hear of the change at the next frame's platform-event step.
void VeltoUpdateDisplayList(void* const* screens, int count);
// The slot, or null for an index out of range or an empty slot. The first request after a change
// fetches the display's rendering resolution from the shell (which builds the display's window,
// view and surface first when it has none).
DisplayRecord* VeltoGetDisplayRecord(int index);
// Marks the screen's slot for a new resolution fetch.
void VeltoInvalidateDisplayResolution(void* screen);
// Whether a display-list change waits for the platform-event step (tests).
[[nodiscard]] bool VeltoDisplaysChangedPending();
// The platform-event step's part: the pending display-list change is taken.
void DeliverDisplaysChanged();

// The main display's rebuilt surface becomes the device's back buffer (through the framebuffer the
// shell registered for the pair) and its active render target.
void VeltoDisplayRecreateSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// Records in the OpenGL ES device's framebuffer table that the pair draws through the shell's
// framebuffer on the current context. Nothing without an OpenGL ES device.
void VeltoRegisterGLESSurfaceBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer);
// Makes the pair the device's active render target at once (one colour target when colour is set,
// none otherwise; mip level 0, no cube face). Nothing without a device.
void VeltoSetBackBuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// Draws the source colour surface over the whole system pair through the screen manager's blit
// texture (pointed at the source's texture, sized to it), converting linear colour to sRGB when
// asked. True when drawn: false without an OpenGL ES device, a blit texture, a source texture or the
// system colour surface. The system pair stays the active target.
[[nodiscard]] bool VeltoBlitToSystemFramebuffer(RenderSurfaceBase* source, RenderSurfaceBase* systemColor, RenderSurfaceBase* systemDepth,
                                                bool convertToSRGB);
// Whether a frame-capture module wants the frame (it then reads the bound read framebuffer in
// VeltoAfterPresentHook). There is no such module: false, and the after-hook does nothing.
[[nodiscard]] bool VeltoBeforePresentHook();
void VeltoAfterPresentHook();
// Before the interface turns: the device finishes what it has queued.
void VeltoBeforeOrientationChange();
// Whether the OpenGL ES device reports the extension; false without one.
[[nodiscard]] bool VeltoHasGLExtension(const char* name);
// The shell bound a framebuffer (kind 0: draw and read, 1: read), deleted a texture, or made a
// context current: the OpenGL ES device's state cache follows. Nothing without an OpenGL ES device.
void VeltoGLESSetFramebuffer(int kind, uint32_t framebuffer);
void VeltoGLESForgetTexture(uint32_t texture);
void VeltoGLESSetCurrentContext(intptr_t context);
// A display goes away: the device finishes its work, then every camera that draws into the pair
// (either surface) loses its target.
void VeltoDisplayDisconnected(RenderSurfaceBase* color, RenderSurfaceBase* depth);

// The records below this layer that the displays fill: the cameras' screen sizes and the managed
// display sizes.
struct CameraServices;
struct ExportSystemServices;
void FillDisplayServices(CameraServices& cameras, ExportSystemServices& exports);
