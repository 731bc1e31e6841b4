/*
 * Brings the graphics device up and down and keeps the file-scope state that engine code reads
 * through the accessors: the front and real device pointers, the real device thread, the threading
 * mode and the device generation. InitializeGfxDevice picks a mode and a renderer, then
 * CreateGfxDevice adjusts the mode and CreateClientGfxDevice either builds the real device itself
 * or asks the client factory for a stack. DestroyGfxDevice undoes this, deleting the device before
 * the render texture list, the fence queue and the texture id map. In between, EndGraphicsJobsLate
 * runs from the player loop and closes the dynamic VBO's frame.
 */
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <atomic>
#include <cstring>

#include "Runtime/GfxDevice/AsyncReadbackManager.h"
#include "Runtime/GfxDevice/FrameTimingManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    GfxDevice* s_GfxDevice = nullptr;
    std::atomic<uint32_t> s_DeviceGeneration{0};
    GfxDevice* s_RealGfxDevice = nullptr;
    // The thread that runs static initialisation, until device creation names another.
    ThreadId s_RealGfxDeviceThread = CurrentThreadID();
    GfxThreadingMode s_GfxThreadingMode = kGfxThreadingModeDirect;
    int s_CreatedRendererId = kGfxRendererNull;

    // constinit makes this a compile-time initialisation, so static constructors in other source
    // files can add callbacks before this file's dynamic initialisers run without their entries
    // being overwritten.
    constinit GfxDeviceResourceCallbacks s_GfxDeviceResourceCallbacks;
    Mutex s_DynamicVBOCreationMutex;
    MemoryPool* s_GfxDeviceSmallBlockPools[2] = {nullptr, nullptr};

    void CreateGfxDeviceSmallBlockPoolsCallback(void*) { CreateGfxDeviceSmallBlockPools(); }
    void DestroyGfxDeviceSmallBlockPoolsCallback(void*) { DestroyGfxDeviceSmallBlockPools(); }
    // Constructing this object registers the pair during static initialisation, so the pools
    // follow runtime start-up and clean-up without a call from InitializeGfxDevice. The two
    // wrappers adapt the pool functions to the void* parameter.
    RegisterRuntimeInitializeAndCleanup s_GfxDeviceSmallBlockPoolsRegistration(&CreateGfxDeviceSmallBlockPoolsCallback, &DestroyGfxDeviceSmallBlockPoolsCallback);

    // Looks the step up by name and phase, so it does not depend on a fixed index in the step
    // table. Both names must match; without a match the table stays unchanged and this function
    // installs nothing.
    void InstallEndGraphicsJobsLate()
    {
        for (int step = 0; step < kPlayerLoopStepCount; ++step)
        {
            if (std::strcmp(GetPlayerLoopStepName(step), "EndGraphicsJobsLate") == 0 &&
                std::strcmp(GetPlayerLoopPhaseName(GetPlayerLoopStepPhase(step)), "PreLateUpdate") == 0)
            {
                GetPlayerLoopCallbacks().steps[step] = &EndGraphicsJobsLate;
                return;
            }
        }
    }
}

GfxDeviceResourceCallbacks& GetGfxDeviceResourceCallbacks() { return s_GfxDeviceResourceCallbacks; }

Mutex& GetDynamicVBOCreationMutex() { return s_DynamicVBOCreationMutex; }

MemoryPool* GetGfxDeviceSmallBlockPool(int index) { return (index == 0 || index == 1) ? s_GfxDeviceSmallBlockPools[index] : nullptr; }

void CreateGfxDeviceSmallBlockPools()
{
    const int blockSizes[2] = {72, 80};
    // A slot is filled just when it is null, so a repeated call keeps the existing pools and the
    // blocks handed out from them.
    for (int i = 0; i < 2; ++i)
        if (s_GfxDeviceSmallBlockPools[i] == nullptr)
            s_GfxDeviceSmallBlockPools[i] = VELTO_NEW(MemoryPool, kMemGfxDevice, kMemGfxDevice, "mempoolalloc", blockSizes[i], 32768, 16);
}

void DestroyGfxDeviceSmallBlockPools()
{
    for (MemoryPool*& pool : s_GfxDeviceSmallBlockPools)
    {
        if (pool != nullptr)
            VELTO_DELETE(pool, kMemGfxDevice);
        pool = nullptr;
    }
}

bool IsGfxDeviceCreated() { return s_GfxDevice != nullptr; }
GfxDevice& GetGfxDevice() { return *s_GfxDevice; }
GfxDevice& GetRealGfxDevice() { return *s_RealGfxDevice; }
GfxDevice* GetGfxDevicePointer() { return s_GfxDevice; }
GfxDevice* GetFrontGfxDevicePointer() { return s_GfxDevice != nullptr ? s_GfxDevice : s_RealGfxDevice; }
GfxDevice* GetRealGfxDevicePointer() { return s_RealGfxDevice; }
void SetRealGfxDevice(GfxDevice* device) { s_RealGfxDevice = device; }
void SetGfxDeviceForTests(GfxDevice* device)
{
    s_GfxDevice = device;
    s_RealGfxDevice = device;
}

bool IsRealGfxDeviceThread() { return pthread_equal(CurrentThreadID(), s_RealGfxDeviceThread) != 0; }

// The thread is stored even while no real device is set, but SetMainThread then has no device to
// reach. A thread named before creation therefore has to be passed again once the pointer is in
// place.
void SetRealGfxDeviceThread(ThreadId thread)
{
    s_RealGfxDeviceThread = thread;
    if (s_RealGfxDevice != nullptr)
        s_RealGfxDevice->SetMainThread(thread);
}

GfxThreadingMode GetGfxThreadingMode()
{
    if (kBootForceGfxDirect.Get())
        return kGfxThreadingModeDirect;
    if (kBootForceGfxST.Get())
        return kGfxThreadingModeNonThreadedClient;
    if (kBootForceGfxMT.Get())
        return kGfxThreadingModeThreaded;
    if (IsInteractive())
    {
        if (kBootGfxDisableMTRendering.Get() || QueryGfxShell(GfxShellQuery::ProcessorCount) < 2)
            return kGfxThreadingModeDirect;
        return kGfxThreadingModeThreaded;
    }
    return kGfxThreadingModeNonThreadedClient;
}

GfxThreadingMode GetCurrentGfxThreadingMode() { return s_GfxThreadingMode; }
void SetCurrentGfxThreadingMode(GfxThreadingMode mode) { s_GfxThreadingMode = mode; }

GfxThreadingMode AdjustThreadingModeForRenderer(GfxThreadingMode requested, int renderer)
{
    // Renderers outside this list lose the requested mode: 11 with mode 2 gives 0, so
    // CreateClientGfxDevice builds the real device itself.
    switch (renderer)
    {
        case 2: case 4: case 12: case 13: case 14: case 16: case 18: case 21: case 22: case 23:
            break;
        default:
            return kGfxThreadingModeDirect;  // no client for this renderer (the OpenGL ES ones among them)
    }
    int mode = requested;
    if ((renderer == 8 || renderer == 11 || renderer == 22) && (mode == 3 || mode == 4 || mode == 5))
        mode = kGfxThreadingModeThreaded;
    // Runs after the step above, which has already turned mode 4 into 2 for renderer 22. Otherwise
    // mode 4 stays for renderer 13 and drops to 3 for renderer 16, which moves creation from the
    // real device alone to the client factory.
    if (mode == kGfxThreadingModeClientWorkerNativeJobs)
    {
        bool nativeJobs = renderer == 13 || renderer == 18 || renderer == 21 || renderer == 23;
        mode = nativeJobs ? kGfxThreadingModeClientWorkerNativeJobs : kGfxThreadingModeClientWorkerJobs;
    }
    return (GfxThreadingMode)mode;
}

GfxDeviceRenderer GetRendererForRenderingAPI(int api)
{
    switch (api)
    {
        case 2: return kGfxRendererOpenGLES20;
        case 3: return kGfxRendererOpenGLES3x;
        case 4: return kGfxRendererMetal;
        default: return kGfxRendererNull;
    }
}

GfxDevice* CreateRealGfxDevice(int renderer)
{
    // Set before the factory runs, so that IsRealGfxDeviceThread already holds on this thread
    // while the device is being constructed.
    SetRealGfxDeviceThread(CurrentThreadID());
    const GfxDeviceServices& services = GetGfxDeviceServices();
    switch (renderer)
    {
        case kGfxRendererOpenGLES20:
        case kGfxRendererOpenGLES3x:
        case kGfxRendererOpenGLCore:
            return services.createGLESDevice != nullptr ? services.createGLESDevice(renderer) : nullptr;
        case kGfxRendererMetal:
            return services.createMetalDevice != nullptr ? services.createMetalDevice() : nullptr;
        default:
            return nullptr;
    }
}

GfxDevice* CreateClientGfxDevice(int renderer, int flags)
{
    GfxThreadingMode mode = s_GfxThreadingMode;
    if (mode == kGfxThreadingModeDirect || mode == kGfxThreadingModeClientWorkerNativeJobs)
    {
        GfxDevice* device = CreateRealGfxDevice(renderer);
        if (device != nullptr)
        {
            SetRealGfxDevice(device);
            // Repeated because the call inside CreateRealGfxDevice ran before s_RealGfxDevice
            // pointed at this device; this time SetMainThread reaches it.
            SetRealGfxDeviceThread(CurrentThreadID());
        }
        return device;
    }
    const GfxDeviceServices& services = GetGfxDeviceServices();
    if (services.createClientDevice == nullptr)
        return nullptr;
    return services.createClientDevice(renderer, flags, mode);
}

GfxDevice* CreateGfxDevice(int renderer, int flags)
{
    // CreateClientGfxDevice reads the mode from the global, so the adjusted value has to be stored
    // before the call and the old one kept for the failure case.
    GfxThreadingMode kept = s_GfxThreadingMode;
    s_GfxThreadingMode = AdjustThreadingModeForRenderer(kept, renderer);
    GfxDevice* device = CreateClientGfxDevice(renderer, flags);
    if (device == nullptr)
        s_GfxThreadingMode = kept;
    return device;
}

GfxDevice* InitializeGfxDevice()
{
    s_GfxThreadingMode = GetGfxThreadingMode();
    // Runs after the mode is chosen but before the device is created, so a listener can still
    // change the mode with SetCurrentGfxThreadingMode and CreateGfxDevice picks the new value up.
    GetGlobalCallbacks().onGfxDeviceInitialize.Invoke();

    int api = (int)QueryGfxShell(GfxShellQuery::SelectedRenderingAPI);
    GfxDeviceRenderer renderer = GetRendererForRenderingAPI(api);
    TextureIdMap::Create();
    GfxDevice* device = CreateGfxDevice(renderer, 0);
    if (device == nullptr)
    {
        TextureIdMap::Destroy();
        return nullptr;
    }

    s_GfxDevice = device;
    if (s_GfxThreadingMode == kGfxThreadingModeDirect)
    {
        s_RealGfxDevice = device;
        s_RealGfxDeviceThread = CurrentThreadID();
        device->SetMainThread(s_RealGfxDeviceThread);
    }

    GraphicsCaps& caps = GetGraphicsCaps();
    // The renderer is stored before FinishInitialization so that step can depend on it, and
    // hasGPUFences is read from the finished caps.
    caps.renderer = device->GetRenderer();
    caps.FinishInitialization();
    RunGfxTextureService(GfxTextureService::CreateRenderTextureList);
    if (caps.hasGPUFences)
        RunGfxTextureService(GfxTextureService::CreateGpuFenceQueue);

    RunGfxTextureService(GfxTextureService::ActivateBackBuffer);
    InstallEndGraphicsJobsLate();
    CreateAsyncReadbackManager();
    QueryGfxShell(GfxShellQuery::NotifyGfxInited);
    return device;
}

void DestroyGfxDevice()
{
    // Requests still in flight are finished and deleted through the device before it goes.
    if (s_GfxDevice != nullptr)
        DestroyAsyncReadbackManager();
    DestroyFrameTimingManager();
    if (s_GfxDevice != nullptr)
    {
        GfxDevice* device = s_GfxDevice;
        // In the direct modes the device is also the real device: clear both pointers, so nothing
        // reaches the freed device through GetRealGfxDevice.
        if (s_RealGfxDevice == device)
            s_RealGfxDevice = nullptr;
        // s_GfxDevice still holds the pointer while the destructor runs and is cleared afterwards.
        // The generation rises last, and a call that finds no device leaves it unchanged.
        VELTO_DELETE(device, kMemGfxDevice);
        s_GfxDevice = nullptr;
        s_DeviceGeneration.fetch_add(1, std::memory_order_relaxed);
    }
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.ClearStrings();
    caps.renderer = kGfxRendererNull;
    RunGfxTextureService(GfxTextureService::DestroyRenderTextureList);
    RunGfxTextureService(GfxTextureService::DestroyGpuFenceQueue);
    TextureIdMap::Destroy();
}

uint32_t GetGfxDeviceGeneration() { return s_DeviceGeneration.load(std::memory_order_relaxed); }

void DestroyRealGfxDevice()
{
    if (s_RealGfxDevice == nullptr)
        return;
    GfxDevice* device = s_RealGfxDevice;
    // Cleared before the delete, so code run by the destructor gets null from
    // GetRealGfxDevicePointer.
    s_RealGfxDevice = nullptr;
    VELTO_DELETE(device, kMemGfxDevice);
}

void WaitForGfxDeviceGeometryJobs() { GetGfxDevice().WaitForPendingGeometryJobs(); }

void EndDynamicVBOFrame(GfxDevice& device)
{
    // The frame number is read before AdvanceFrame, so the device receives the number of the frame
    // that is ending.
    device.FinishDynamicVBOFrame(DynamicVBO::GetMainThreadFrame());
    (void)DynamicVBO::AdvanceFrame();
}

void EndGraphicsJobsLate()
{
    if (s_GfxDevice == nullptr || s_GfxDevice->IsDynamicVBOFrameEndedByDevice())
        return;
    // Pending geometry jobs are finished first, because ending the frame lets the next one take
    // the same buffer positions again.
    s_GfxDevice->WaitForPendingGeometryJobs();
    EndDynamicVBOFrame(*s_GfxDevice);
    if (GetGraphicsCaps().hasGPUFences)
        RunGfxTextureService(GfxTextureService::PollGpuFenceQueue);
}

void ReloadGfxResources(int flags)
{
    // The bits are tested independently and in a fixed order: flags 5 reloads the textures, skips
    // the shader message, then activates the back buffer and re-creates the render textures.
    if (flags & 4)
        RunGfxTextureService(GfxTextureService::ReloadAllTextures);
    if (flags & 2)
        ErrorString("Cannot reload shaders on this platform");
    if (flags & 1)
    {
        RunGfxTextureService(GfxTextureService::ActivateBackBuffer);
        RunGfxTextureService(GfxTextureService::RecreateRenderTextures);
    }
}

void NotifyGfxDeviceCreated(GfxDevice*, int renderer, int eventType)
{
    // Other event types keep the stored id. It is written before the callbacks run, so a listener
    // that calls QueryRendererId during event 0 gets the new renderer.
    if (eventType == 0)
        s_CreatedRendererId = renderer;
    GetGlobalCallbacks().onGfxDeviceEvent.Invoke(eventType);
    // Native plug-ins' device-event functions are called here once plug-ins are supported.
}

int QueryRendererId() { return s_CreatedRendererId; }
