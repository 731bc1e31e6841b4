#pragma once
// Device creation: the threading mode chosen from the boot options, the renderer of the rendering
// API the shell chose, the real device and (in the client modes) the threaded client in front of
// it, and the two global pointers through which the engine reaches them.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/CallbackArray.h"

class GfxDevice;
class MemoryPool;
class Mutex;

bool IsGfxDeviceCreated();
// What engine code draws through: the client when one stands in front of the real device.
GfxDevice& GetGfxDevice();
// The real device itself.
GfxDevice& GetRealGfxDevice();
GfxDevice* GetGfxDevicePointer();
// The device the engine's own calls go through: the threaded client where one stands in front of
// the real device, else the real device (also where only a real device is set, as device tests do).
GfxDevice* GetFrontGfxDevicePointer();
GfxDevice* GetRealGfxDevicePointer();
void SetRealGfxDevice(GfxDevice* device);
// Makes the device the engine's device and the real one without creating it (tests; null clears both).
void SetGfxDeviceForTests(GfxDevice* device);
// The one thread that may use the real device.
bool IsRealGfxDeviceThread();
void SetRealGfxDeviceThread(ThreadId thread);

// The mode the boot options and the session ask for (first match wins): "force-gfx-direct" 0,
// "force-gfx-st" 1, "force-gfx-mt" 2; an interactive run 0 with "gfx-disable-mt-rendering" or
// fewer than 2 processors, else 2; a non-interactive run 1.
GfxThreadingMode GetGfxThreadingMode();
// The mode the device creation currently uses.
GfxThreadingMode GetCurrentGfxThreadingMode();
void SetCurrentGfxThreadingMode(GfxThreadingMode mode);
GfxThreadingMode AdjustThreadingModeForRenderer(GfxThreadingMode requested, int renderer);
// API 2 -> 8, 3 -> 11, 4 -> 16, anything else 4.
GfxDeviceRenderer GetRendererForRenderingAPI(int api);

// The real device for the renderer (null when it has none); the calling thread becomes the real
// device thread.
GfxDevice* CreateRealGfxDevice(int renderer);
// The device stack of the current threading mode: modes 0 and 4 the real device alone (made the
// real device), the others through the client factory. Null when it cannot be created.
GfxDevice* CreateClientGfxDevice(int renderer, int flags);
// CreateClientGfxDevice under the mode adjusted for the renderer; on failure the mode is restored.
GfxDevice* CreateGfxDevice(int renderer, int flags);
// Graphics start-up; null when no device could be created (the caller then reports
// "gfx device intialization failed" and exits).
GfxDevice* InitializeGfxDevice();
// Destroys the device (and, through the client, the real device) and the device-side objects.
void DestroyGfxDevice();
// Counts the devices destroyed: what was obtained from a device before a change of it is stale.
uint32_t GetGfxDeviceGeneration();
void DestroyRealGfxDevice();
void WaitForGfxDeviceGeometryJobs();
// The late-frame step "PreLateUpdate/EndGraphicsJobsLate": ends the dynamic VBO's frame for a
// device that does not end it itself.
void EndGraphicsJobsLate();
// Ends the frame of the dynamic vertex buffers once every chunk of the frame is drawn: the device's
// buffer starts its next frame (in order with the recorded commands on a threaded device) and the
// main-thread chunk numbering starts again, so the next frame's chunks take the same positions and
// their buffers again. The render-thread frame the device starts equals the new main-thread frame, so
// the chunks a client records stay valid on its worker.
void EndDynamicVBOFrame(GfxDevice& device);
// After a context loss: bit 2 reloads every texture, bit 1 reports that shaders cannot be
// reloaded, bit 0 makes the back buffer active and re-creates every render texture.
void ReloadGfxResources(int flags);

// The device unit's two lists for modules that hold GPU resources (particle and sprite renderers and
// fonts register in both; texture owners that rebuild their GPU objects in the second). Empty at
// static initialisation.
struct GfxDeviceResourceCallbacks
{
    CallbackArray<> first;
    CallbackArray<> second;
};
GfxDeviceResourceCallbacks& GetGfxDeviceResourceCallbacks();
// Guards the first-use creation of a device's dynamic VBO.
Mutex& GetDynamicVBOCreationMutex();
// The device unit's pools of small records: index 0 holds 72-byte blocks, 1 80-byte blocks (32 KB
// bubbles, 16-byte aligned). Created at runtime start-up, destroyed at clean-up; null outside.
MemoryPool* GetGfxDeviceSmallBlockPool(int index);
void CreateGfxDeviceSmallBlockPools();
void DestroyGfxDeviceSmallBlockPools();

// Records the renderer id of the created device (event 0) and raises the device-event callbacks.
void NotifyGfxDeviceCreated(GfxDevice* caller, int renderer, int eventType);
int QueryRendererId();
