#pragma once
// What the player loop and the time manager need from layers above them: the frame services of the
// input, screen, rendering and end-of-frame modules, the managed calls of the core steps, the
// shell's frame-rate callback, the real clock and the core managed classes of the loop's steps. Every
// member may be null: the step that needs it then does nothing.
#include <cstdint>
#include <vector>

// The services the core steps call, one per thing a step reaches in another library. Each has one
// owner in the record's table of steps: the library whose installer registers it.
enum class PlayerLoopService : int32_t
{
    AdvanceRendererFrame,  // the renderer update manager's frame, while a camera asks for motion vectors
    PrepareCamerasForFrame,  // the render manager's per-frame camera preparation
    AsyncUploadTimeSliced,
    ExecuteMainThreadJobs,  // the background worker's queued main-thread callbacks
    RunManagedMainThreadCalls,  // the managed runtime's calls deferred to the main thread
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
    Count
};
inline constexpr int kPlayerLoopServiceCount = int(PlayerLoopService::Count);

// One entry of the table of steps: the owning library (its CMake target name) and what it runs.
struct PlayerLoopServiceEntry
{
    const char* owner = nullptr;
    void (*run)() = nullptr;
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
    // The table of steps, indexed by PlayerLoopService, filled through RegisterPlayerLoopService by
    // the owning libraries' installers; a service without owner does nothing.
    // Filled per entry: each entry names its owner library (ListPlayerLoopServices lists them).
    PlayerLoopServiceEntry steps[kPlayerLoopServiceCount] = {};
    // Invokes the core module's method of the call; nothing while the managed classes do not exist.
    // Filled by VeltoScriptingClasses.
    void (*invokeManaged)(PlayerLoopManagedCall call) = nullptr;
    // Runs the delayed calls of the mode mask.
    // Filled by VeltoPlayer.
    void (*runDelayedCalls)(int modeMask) = nullptr;
    // Invokes a managed delegate's method on its target (the target may be null).
    // Empty in the player: no script can set a player loop of its own yet, so no step has a delegate.
    void (*invokeDelegate)(void* target, void* method) = nullptr;
    // The input manager's text-field state.
    // Filled by VeltoInput.
    bool (*getTextFieldInput)() = nullptr;
    // Whether scripts receive mouse events (build settings).
    // Filled by VeltoSettings.
    bool (*usesMouseEvents)() = nullptr;
    // The network managers' per-frame updates (slots 13 and 14), when loaded.
    // Filled by VeltoNetworking.
    void (*networkUpdate)(int slot) = nullptr;
    // The shell's frame-rate callback.
    // Filled by VeltoAppShell.
    void (*onTargetFrameRateChanged)(int frameRate) = nullptr;
    // The quality level's vSync count and the screen's refresh rate (0 when unknown).
    // Filled by VeltoSettings.
    int (*getVSyncCount)() = nullptr;
    // Filled by VeltoAppShell.
    float (*getScreenRefreshRate)() = nullptr;
    // The real clock in seconds; a monotonic clock of this layer when null.
    // Filled by VeltoAppShell.
    double (*getTimeSinceStartup)() = nullptr;
    // A class of the core module's player-loop namespace by nested name ("Update" or
    // "Update/ScriptRunBehaviourUpdate"); null when the core module lacks it.
    // Filled by VeltoScriptingClasses.
    void* (*findPlayerLoopClass)(const char* nestedName) = nullptr;
};

const PlayerLoopServices& GetPlayerLoopServices();
void InstallPlayerLoopServices(const PlayerLoopServices& services);
void ResetPlayerLoopServices();

// Makes owner the one provider of a service in the record: false, with an error naming the service,
// the owner it has and the refused one, when another library or another function already owns it.
// Registering the same owner and function again changes nothing (an installer may run twice).
[[nodiscard]] bool RegisterPlayerLoopService(PlayerLoopServices& services, PlayerLoopService service, const char* owner, void (*run)());

// The service's name ("UpdatePreloading").
const char* GetPlayerLoopServiceName(PlayerLoopService service);

// The installed table of steps, in service order: each service with its owner (null: none yet).
struct PlayerLoopServiceOwner
{
    PlayerLoopService service;
    const char* name;
    const char* owner;
};
std::vector<PlayerLoopServiceOwner> ListPlayerLoopServices();
