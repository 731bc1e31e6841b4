#pragma once
// What the player loop and the time manager need from layers above them: the frame services of the
// input, screen, rendering and end-of-frame modules, the managed calls of the core steps, the
// shell's frame-rate callback, the real clock and the core managed classes of the loop's steps. Every
// member may be null: the step that needs it then does nothing.
#include <cstdint>

// The services the core steps call, one per step that reaches a later module.
enum class PlayerLoopService : int32_t
{
    PrepareCamerasForFrame,  // the render manager's per-frame camera preparation
    AsyncUploadTimeSliced,
    RunMainThreadJobs,
    ProcessMouseInWindow,
    PresentBeforeUpdate,
    ResetFrameStats,
    UpdatePreloading,
    RendererNotifyInvisible,
    CleanupRenderBuffers,
    UpdateInputManager,
    DeliverPlatformEvents,
    RunFixedBehaviourUpdate,
    RunBehaviourUpdate,
    RunLateBehaviourUpdate,
    UpdateCustomRenderTextures,
    UpdateAllRenderers,
    ProcessWebSendMessages,
    RenderFrame,
    BatchModeFrame,
    PresentAfterDraw,
    ClearImmediateRenderers,
    UpdateResolution,
    InputEndFrame,
    EndOfFrameCallbacks,
    ClearInputEvents,
    ShaderHandleErrors,
    ResetInputAxes,
    MemoryFrameMaintenance,
    ProfilerEndFrame,
};

// The managed static methods the core steps invoke.
enum class PlayerLoopManagedCall : int32_t
{
    InvokeOnBeforeRender,
    ExecuteSynchronizationContextTasks,
    SendMouseEvents,  // with the integer argument 1
};

struct PlayerLoopServices
{
    void (*runService)(PlayerLoopService service) = nullptr;
    void (*invokeManaged)(PlayerLoopManagedCall call) = nullptr;
    // Runs the delayed calls of the mode mask.
    void (*runDelayedCalls)(int modeMask) = nullptr;
    // Invokes a managed delegate's method on its target (the target may be null).
    void (*invokeDelegate)(void* target, void* method) = nullptr;
    // The input manager's text-field state.
    bool (*getTextFieldInput)() = nullptr;
    // Whether scripts receive mouse events (build settings).
    bool (*usesMouseEvents)() = nullptr;
    // The network managers' per-frame updates (slots 13 and 14), when loaded.
    void (*networkUpdate)(int slot) = nullptr;
    // The shell's frame-rate callback.
    void (*onTargetFrameRateChanged)(int frameRate) = nullptr;
    // The quality level's vSync count and the screen's refresh rate (0 when unknown).
    int (*getVSyncCount)() = nullptr;
    float (*getScreenRefreshRate)() = nullptr;
    // The real clock in seconds; a monotonic clock of this layer when null.
    double (*getTimeSinceStartup)() = nullptr;
    // A class of the core module's player-loop namespace by nested name ("Update" or
    // "Update/ScriptRunBehaviourUpdate"); null when the core module lacks it.
    void* (*findPlayerLoopClass)(const char* nestedName) = nullptr;
};

const PlayerLoopServices& GetPlayerLoopServices();
void InstallPlayerLoopServices(const PlayerLoopServices& services);
void ResetPlayerLoopServices();

// Puts the runner in front of the record's service chain: the runner handles the steps of its layer
// and hands every other step to `next`, which receives the runner the record held before. Chaining a
// runner that already heads the chain changes nothing, so a layer may be wired more than once.
void ChainPlayerLoopService(PlayerLoopServices& services, void (*runner)(PlayerLoopService), void (*&next)(PlayerLoopService));
