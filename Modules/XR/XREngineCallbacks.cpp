/*
 * Connects the player loop to the callback lists of one process-wide object. Constructing the
 * object writes the XR functions into the loop's slots and registers the pause handler; destroying
 * it takes them out again. Each of those functions reads the shared pointer, does nothing while it
 * is null, and otherwise invokes its lists.
 */
#include "Modules/XR/XREngineCallbacks.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // The XR steps in the default loop's step numbering.
    const int kXREarlyUpdateStep = 4;
    const int kXRUpdateStep = 27;
    const int kXRFixedUpdateStep = 45;

    XREngineCallbacks* s_XREngineCallbacks = nullptr;

    void XROnPauseChanged(bool paused)
    {
        if (s_XREngineCallbacks != nullptr)
            s_XREngineCallbacks->pauseChanged.Invoke(paused);
    }

    // Whatever the slot held is overwritten and not remembered, so removal leaves an empty slot
    // instead of an earlier function.
    void XRInstallHook(PlayerLoopFunction& slot, PlayerLoopFunction function) { slot = function; }
    void XRRemoveHook(PlayerLoopFunction& slot, PlayerLoopFunction function)
    {
        // A slot that other code has taken over since the install keeps its new function.
        if (slot == function)
            slot = nullptr;
    }

    void XREngineCallbacksInitialize(void*) { (void)GetXREngineCallbacks(); }
    void XREngineCallbacksCleanup(void*)
    {
        if (s_XREngineCallbacks != nullptr)
            VELTO_DELETE(s_XREngineCallbacks, kMemVR);
        // From here the hooks do nothing, while a new call to GetXREngineCallbacks would build a
        // second object.
        s_XREngineCallbacks = nullptr;
    }

    // Before every other XR object: the input manager registers its processing in these lists.
    RegisterRuntimeInitializeAndCleanup s_XREngineCallbacksRegistration(&XREngineCallbacksInitialize, &XREngineCallbacksCleanup, -100);
}

XREngineCallbacks::XREngineCallbacks()
{
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    XRInstallHook(loop.steps[kXREarlyUpdateStep], &XREarlyUpdate);
    XRInstallHook(loop.steps[kXRUpdateStep], &XRUpdate);
    XRInstallHook(loop.steps[kXRFixedUpdateStep], &XRFixedUpdate);
    XRInstallHook(loop.xrFrameStarted, &XRFrameStarted);
    XRInstallHook(loop.xrFrameComplete, &XRFrameComplete);
    XRInstallHook(loop.xrFramePostPresent, &XRFramePostPresent);
    // The pause event takes registrations, not a single function, so the test keeps the handler
    // from being entered twice.
    if (!GetGlobalCallbacks().onPauseChanged.IsRegistered(&XROnPauseChanged))
        (void)GetGlobalCallbacks().onPauseChanged.Register(&XROnPauseChanged);
}

XREngineCallbacks::~XREngineCallbacks()
{
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    XRRemoveHook(loop.steps[kXREarlyUpdateStep], &XREarlyUpdate);
    XRRemoveHook(loop.steps[kXRUpdateStep], &XRUpdate);
    XRRemoveHook(loop.steps[kXRFixedUpdateStep], &XRFixedUpdate);
    XRRemoveHook(loop.xrFrameStarted, &XRFrameStarted);
    XRRemoveHook(loop.xrFrameComplete, &XRFrameComplete);
    XRRemoveHook(loop.xrFramePostPresent, &XRFramePostPresent);
    GetGlobalCallbacks().onPauseChanged.Unregister(&XROnPauseChanged);
}

XREngineCallbacks& GetXREngineCallbacks()
{
    // The pointer is set only after the constructor has finished. Nothing the constructor calls
    // may come back here, because it would still find null and start another object.
    if (s_XREngineCallbacks == nullptr)
        s_XREngineCallbacks = VELTO_NEW(XREngineCallbacks, kMemVR);
    return *s_XREngineCallbacks;
}

XREngineCallbacks* GetXREngineCallbacksIfCreated() { return s_XREngineCallbacks; }

void XREarlyUpdate()
{
    // One test covers both lists, so an earlyUpdate callback must not destroy the object.
    if (s_XREngineCallbacks == nullptr)
        return;
    s_XREngineCallbacks->earlyUpdate.Invoke();
    s_XREngineCallbacks->lateEarlyUpdate.Invoke();
}

void XRUpdate()
{
    if (s_XREngineCallbacks != nullptr)
        s_XREngineCallbacks->update.Invoke();
}

void XRFixedUpdate()
{
    if (s_XREngineCallbacks != nullptr)
        s_XREngineCallbacks->fixedUpdate.Invoke();
}

void XRFrameStarted()
{
    XREngineCallbacks* callbacks = s_XREngineCallbacks;
    if (callbacks == nullptr)
        return;
    // An empty list skips the ownership handover altogether.
    if (!callbacks->suppressRenderList && callbacks->beforeFrameStarted.GetCount() != 0)
    {
        // With rendering on its own thread the render list's callbacks may use the device: the main
        // thread owns it while they run.
        GfxDevice* device = GetCurrentGfxThreadingMode() == kGfxThreadingModeThreaded ? GetGfxDevicePointer() : nullptr;
        if (device != nullptr)
            device->AcquireThreadOwnership();
        callbacks->beforeFrameStarted.Invoke(0);
        // Ownership is given back before frameStarted runs, so those callbacks must not count on
        // holding the device.
        if (device != nullptr)
            device->ReleaseThreadOwnership();
    }
    // Runs whether or not the render list was skipped; the input manager relies on it for its
    // processing at frame start.
    callbacks->frameStarted.Invoke();
}

void XRFrameComplete()
{
    if (s_XREngineCallbacks != nullptr)
        s_XREngineCallbacks->frameComplete.Invoke();
}

void XRFramePostPresent()
{
    if (s_XREngineCallbacks != nullptr)
        s_XREngineCallbacks->framePostPresent.Invoke();
}
