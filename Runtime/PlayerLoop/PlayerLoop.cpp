/*
 * Runs one frame as a walk over a flat array of nodes: a root, seven phases and their steps. Most
 * native steps are thin wrappers that call entries of the service table or hooks in the callback
 * table, and skip those that are null. FillPlayerLoopLayer writes the core steps and this layer's
 * services, BuildDefaultPlayerLoop lays out the nodes, and PlayerLoop swaps in a waiting
 * replacement before it walks the current array. These functions share one state object, which
 * also holds the world, rendering, frame rate and fixed clock settings.
 */
#include "Runtime/PlayerLoop/PlayerLoop.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>

#include "Runtime/Jobs/BackgroundWorker.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
    const char* const kPhaseNames[kPlayerLoopPhaseCount] = {
        "Initialization", "EarlyUpdate", "FixedUpdate", "PreUpdate", "Update", "PreLateUpdate", "PostLateUpdate"};
    // The first step of each phase, and the end.
    const int kPhaseFirstStep[kPlayerLoopPhaseCount + 1] = {0, 5, 38, 52, 61, 64, 76, kPlayerLoopStepCount};

    // The position in this table is the step's number, used by kPhaseFirstStep, the callback slots
    // and kCoreStepServices alike. Names repeat, for example "ClearLines" at 14 and 38, so a name
    // alone does not identify a step. Inserting a name shifts the numbers after it and means
    // changing those other tables too.
    const char* const kStepNames[kPlayerLoopStepCount] = {
        // Initialization
        "PlayerUpdateTime", "AsyncUploadTimeSlicedUpdate", "SynchronizeInputs", "SynchronizeState", "XREarlyUpdate",
        // EarlyUpdate
        "PollPlayerConnection", "ProfilerStartFrame", "GpuTimestamp", "VeltoConnectClientUpdate", "CloudWebServicesUpdate",
        "VeltoWebRequestUpdate", "ExecuteMainThreadJobs", "ProcessMouseInWindow", "ClearIntermediateRenderers", "ClearLines",
        "PresentBeforeUpdate", "ResetFrameStatsAfterPresent", "UpdateAllVeltoWebStreams", "UpdateAsyncReadbackManager",
        "UpdateTextureStreamingManager", "UpdatePreloading", "RendererNotifyInvisible", "PlayerCleanupCachedData",
        "UpdateMainGameViewRect", "UpdateCanvasRectTransform", "UpdateInputManager", "ProcessRemoteInput", "XRUpdate",
        "TangoUpdate", "ScriptRunDelayedStartupFrame", "UpdateKinect", "DeliverIosPlatformEvents", "DispatchEventQueueEvents",
        "DirectorSampleTime", "PhysicsResetInterpolatedTransformPosition", "NewInputBeginFrame", "SpriteAtlasManagerUpdate",
        "PerformanceAnalyticsUpdate",
        // FixedUpdate
        "ClearLines", "NewInputEndFixedUpdate", "DirectorFixedSampleTime", "AudioFixedUpdate", "ScriptRunBehaviourFixedUpdate",
        "DirectorFixedUpdate", "LegacyFixedAnimationUpdate", "XRFixedUpdate", "PhysicsFixedUpdate", "Physics2DFixedUpdate",
        "DirectorFixedUpdatePostPhysics", "ScriptRunDelayedFixedFrameRate", "ScriptRunDelayedTasks", "NewInputBeginFixedUpdate",
        // PreUpdate
        "PhysicsUpdate", "Physics2DUpdate", "CheckTexFieldInput", "IMGUISendQueuedEvents", "NewInputUpdate", "SendMouseEvents",
        "AIUpdate", "WindUpdate", "UpdateVideo",
        // Update
        "ScriptRunBehaviourUpdate", "ScriptRunDelayedDynamicFrameRate", "DirectorUpdate",
        // PreLateUpdate
        "AIUpdatePostScript", "DirectorUpdateAnimationBegin", "LegacyAnimationUpdate", "DirectorUpdateAnimationEnd",
        "DirectorDeferredEvaluate", "UpdateNetworkManager", "UpdateMasterServerInterface", "VNetUpdate", "EndGraphicsJobsLate",
        "ParticleSystemBeginUpdateAll", "ScriptRunBehaviourLateUpdate", "ConstraintManagerUpdate",
        // PostLateUpdate
        "PlayerSendFrameStarted", "DirectorLateUpdate", "ScriptRunDelayedDynamicFrameRate", "PhysicsSkinnedClothBeginUpdate",
        "UpdateRectTransform", "UpdateCanvasRectTransform", "PlayerUpdateCanvases", "UpdateAudio",
        "ParticlesLegacyUpdateAllParticleSystems", "ParticleSystemEndUpdateAll", "UpdateCustomRenderTextures",
        "UpdateAllRenderers", "EnlightenRuntimeUpdate", "UpdateAllSkinnedMeshes", "ProcessWebSendMessages",
        "SortingGroupsUpdate", "UpdateVideoTextures", "UpdateVideo", "DirectorRenderImage", "PlayerEmitCanvasGeometry",
        "PhysicsSkinnedClothFinishUpdate", "FinishFrameRendering", "BatchModeUpdate", "PlayerSendFrameComplete",
        "UpdateCaptureScreenshot", "PresentAfterDraw", "ClearImmediateRenderers", "PlayerSendFramePostPresent",
        "UpdateResolution", "InputEndFrame", "TriggerEndOfFrameCallbacks", "GUIClearEvents", "ShaderHandleErrors",
        "ResetInputAxis", "ThreadedLoadingDebug", "ProfilerSynchronizeStats", "MemoryFrameMaintenance",
        "ExecuteGameCenterCallbacks", "ProfilerEndFrame"};

    // constinit guarantees that the table is ready before dynamic initialisers run, so another
    // module can fill its slots at start-up without being overwritten later.
    constinit PlayerLoopCallbacks s_PlayerLoopCallbacks{};

    struct PlayerLoopState
    {
        std::vector<PlayerLoopNode> defaultLoop;
        // Two buffers let a replacement be written while the other one is being walked;
        // replacementIndex names the one to write next.
        std::vector<PlayerLoopNode> replacement[2];
        std::vector<PlayerLoopNode>* currentLoop = nullptr;
        // Null means that no change is waiting. Otherwise the next PlayerLoop call takes it over.
        std::vector<PlayerLoopNode>* pendingLoop = nullptr;
        int replacementIndex = 0;
        // Read once at the start of each frame, so the steps of a frame agree even if the world
        // starts or stops playing halfway through.
        bool worldPlayingThisFrame = false;
        bool rendering = true;
        bool recursionGuard = false;
        // Set in PreUpdate and compared near the end of the frame by StepResetInputAxis.
        bool textFieldInputAtPreUpdate = false;
        // A value of zero or less, such as the initial -1, means no limit; see
        // GetEffectiveTargetFrameRate.
        int targetFrameRate = -1;
        // A fixed frame time (0: none) and the player-loop frames run under it.
        double fixedFrameTime = 0;
        int64_t fixedFrames = 0;
    };
    // Created on first use and never deleted, so code that runs during process exit can still
    // reach it. ReleasePlayerLoopBuffers frees the arrays but keeps the state.
    PlayerLoopState& LoopState()
    {
        static PlayerLoopState* state = new PlayerLoopState();  // lives for the process
        return *state;
    }

    // The table is read on each call, so a service registered later takes effect without
    // rebuilding the loop. A slot without an owner is skipped.
    void RunLoopService(PlayerLoopService service)
    {
        if (void (*run)() = GetPlayerLoopServices().steps[int(service)].run)
            run();
    }
    void InvokeLoopManaged(PlayerLoopManagedCall call)
    {
        if (GetPlayerLoopServices().invokeManaged != nullptr)
            GetPlayerLoopServices().invokeManaged(call);
    }
    // The steps pass different bits: 1 in the fixed update, 2 for the dynamic frame rate, 4 for
    // the start-up frame and 32 when the frame is complete.
    void RunLoopDelayedCalls(int modeMask)
    {
        if (GetPlayerLoopServices().runDelayedCalls != nullptr)
            GetPlayerLoopServices().runDelayedCalls(modeMask);
    }
    void CallLoopHook(PlayerLoopFunction hook)
    {
        if (hook != nullptr)
            hook();
    }
    bool LoopTextFieldInput()
    {
        return GetPlayerLoopServices().getTextFieldInput != nullptr && GetPlayerLoopServices().getTextFieldInput();
    }

    // Repeats the FixedUpdate phase for as long as the time manager reports another fixed step,
    // which may be zero or several times a frame. Without a time manager it returns false, as true
    // would never let the phase end.
    bool StepFixedTimeCondition()
    {
        TimeManager* time = GetTimeManagerPtr();
        return time != nullptr && time->StepFixedTime();
    }

    // Replacement nodes can hold delegates of the domain that is about to unload, so both buffers
    // are emptied. The default loop, which calls native functions, is made pending and takes over
    // at the next frame.
    void OnBeforeDomainUnloadResetLoop()
    {
        PlayerLoopState& state = LoopState();
        state.replacement[0].clear();
        state.replacement[1].clear();
        state.pendingLoop = &state.defaultLoop;
    }

    // The core steps.
    void StepPlayerUpdateTime()
    {
        RunLoopService(PlayerLoopService::AdvanceRendererFrame);
        RunLoopService(PlayerLoopService::PrepareCamerasForFrame);
        // Time advances after the renderer frame and the cameras have been prepared, and before
        // the later steps of the default loop run.
        if (TimeManager* time = GetTimeManagerPtr())
            time->Update();
    }
    void StepAsyncUpload() { RunLoopService(PlayerLoopService::AsyncUploadTimeSliced); }
    // Fills a slot with a function that does nothing; a null slot would be skipped just the same.
    void StepNothing() {}
    void StepExecuteMainThreadJobs()
    {
        // Finished background work is delivered first, then the managed calls queued for the main
        // thread.
        RunLoopService(PlayerLoopService::ExecuteMainThreadJobs);
        RunLoopService(PlayerLoopService::RunManagedMainThreadCalls);
    }
    void StepProcessMouseInWindow()
    {
        if (!IsBatchmode())
            RunLoopService(PlayerLoopService::ProcessMouseInWindow);
    }
    void StepPresentBeforeUpdate()
    {
        if (!IsBatchmode())
            RunLoopService(PlayerLoopService::PresentBeforeUpdate);
    }
    void StepResetFrameStats() { RunLoopService(PlayerLoopService::ResetFrameStats); }
    void StepUpdatePreloading() { RunLoopService(PlayerLoopService::UpdatePreloading); }
    void StepRendererNotifyInvisible()
    {
        if (LoopState().rendering)
            RunLoopService(PlayerLoopService::RendererNotifyInvisible);
    }
    void StepPlayerCleanupCachedData()
    {
        RunLoopService(PlayerLoopService::CleanupRenderBuffers);
        CallLoopHook(s_PlayerLoopCallbacks.cleanupTextCaches);
    }
    void StepUpdateInputManager()
    {
        if (LoopState().worldPlayingThisFrame)
            RunLoopService(PlayerLoopService::UpdateInputManager);
    }
    void StepDelayedStartupFrame() { RunLoopDelayedCalls(4); }
    void StepDeliverPlatformEvents() { RunLoopService(PlayerLoopService::DeliverPlatformEvents); }
    // Runs once per fixed step, not once per frame, because its phase repeats. It is held back
    // while the world is not playing.
    void StepBehaviourFixedUpdate()
    {
        if (LoopState().worldPlayingThisFrame)
            RunLoopService(PlayerLoopService::RunFixedBehaviourUpdate);
    }
    void StepDelayedFixedFrameRate()
    {
        if (LoopState().worldPlayingThisFrame)
            RunLoopDelayedCalls(1);
    }
    void StepDelayedTasks() { InvokeLoopManaged(PlayerLoopManagedCall::ExecuteSynchronizationContextTasks); }
    void StepCheckTextFieldInput() { LoopState().textFieldInputAtPreUpdate = LoopTextFieldInput(); }
    // Three conditions must hold: the world plays, the service that answers the question exists,
    // and it says mouse events are used.
    void StepSendMouseEvents()
    {
        if (LoopState().worldPlayingThisFrame && GetPlayerLoopServices().usesMouseEvents != nullptr &&
            GetPlayerLoopServices().usesMouseEvents())
            InvokeLoopManaged(PlayerLoopManagedCall::SendMouseEvents);
    }
    // Has no check for a playing world, unlike the fixed update, so the service is called in other
    // frames too.
    void StepBehaviourUpdate() { RunLoopService(PlayerLoopService::RunBehaviourUpdate); }
    void StepDelayedDynamicFrameRate() { RunLoopDelayedCalls(2); }
    // The slot tells the shared service which step is calling: 13 for the network manager, 14 for
    // the master server interface.
    void RunNetworkUpdate(int slot)
    {
        if (LoopState().worldPlayingThisFrame && GetPlayerLoopServices().networkUpdate != nullptr)
            GetPlayerLoopServices().networkUpdate(slot);
    }
    void StepUpdateNetworkManager() { RunNetworkUpdate(13); }
    void StepUpdateMasterServerInterface() { RunNetworkUpdate(14); }
    void StepBehaviourLateUpdate() { RunLoopService(PlayerLoopService::RunLateBehaviourUpdate); }
    // The XR hook runs before beforeRender, which RegisterCorePlayerLoopCallbacks points at the
    // managed before-render call.
    void StepPlayerSendFrameStarted()
    {
        CallLoopHook(s_PlayerLoopCallbacks.xrFrameStarted);
        CallLoopHook(s_PlayerLoopCallbacks.beforeRender);
    }
    void StepPlayerUpdateCanvases()
    {
        CallLoopHook(s_PlayerLoopCallbacks.beforeCanvasUpdate);
        CallLoopHook(s_PlayerLoopCallbacks.afterCanvasUpdate);
    }
    void StepUpdateCustomRenderTextures()
    {
        if (LoopState().rendering)
            RunLoopService(PlayerLoopService::UpdateCustomRenderTextures);
    }
    void StepUpdateAllRenderers() { RunLoopService(PlayerLoopService::UpdateAllRenderers); }
    void StepProcessWebSendMessages() { RunLoopService(PlayerLoopService::ProcessWebSendMessages); }
    void StepPlayerEmitCanvasGeometry()
    {
        CallLoopHook(s_PlayerLoopCallbacks.emitCanvasGeometry);
        CallLoopHook(s_PlayerLoopCallbacks.afterEmitCanvasGeometry);
    }
    // This step and StepBatchModeUpdate exclude each other: with rendering on, exactly one of them
    // calls its service, chosen by batch mode. With rendering off, neither does.
    void StepFinishFrameRendering()
    {
        if (LoopState().rendering && !IsBatchmode())
            RunLoopService(PlayerLoopService::RenderFrame);
    }
    void StepBatchModeUpdate()
    {
        if (LoopState().rendering && IsBatchmode())
            RunLoopService(PlayerLoopService::BatchModeFrame);
    }
    void StepPlayerSendFrameComplete()
    {
        // Without rendering the frame has no completion, so neither the delayed calls nor the XR
        // hook run.
        if (!LoopState().rendering)
            return;
        RunLoopDelayedCalls(32);
        CallLoopHook(s_PlayerLoopCallbacks.xrFrameComplete);
    }
    void StepPresentAfterDraw()
    {
        if (LoopState().rendering && !IsBatchmode())
            RunLoopService(PlayerLoopService::PresentAfterDraw);
    }
    void StepClearImmediateRenderers() { RunLoopService(PlayerLoopService::ClearImmediateRenderers); }
    void StepPlayerSendFramePostPresent()
    {
        if (LoopState().rendering)
            CallLoopHook(s_PlayerLoopCallbacks.xrFramePostPresent);
    }
    void StepUpdateResolution() { RunLoopService(PlayerLoopService::UpdateResolution); }
    void StepInputEndFrame() { RunLoopService(PlayerLoopService::InputEndFrame); }
    void StepEndOfFrameCallbacks() { RunLoopService(PlayerLoopService::EndOfFrameCallbacks); }
    void StepGUIClearEvents() { RunLoopService(PlayerLoopService::ClearInputEvents); }
    void StepShaderHandleErrors() { RunLoopService(PlayerLoopService::ShaderHandleErrors); }
    // Resets the input axes only if a text field has taken the input since PreUpdate. If one
    // already had it then, nothing is reset, so the axes are not cleared again on each frame of
    // typing.
    void StepResetInputAxis()
    {
        if (LoopTextFieldInput() && !LoopState().textFieldInputAtPreUpdate)
            RunLoopService(PlayerLoopService::ResetInputAxes);
    }
    void StepMemoryFrameMaintenance() { RunLoopService(PlayerLoopService::MemoryFrameMaintenance); }
    void StepProfilerEndFrame() { RunLoopService(PlayerLoopService::ProfilerEndFrame); }
    void InvokeOnBeforeRender() { InvokeLoopManaged(PlayerLoopManagedCall::InvokeOnBeforeRender); }

    double SteadySeconds()
    {
        // The start is taken at the first call, so the result counts from then and not from
        // process start. The steady clock is unaffected by changes to the system time.
        static const auto start = std::chrono::steady_clock::now();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
}

PlayerLoopCallbacks& GetPlayerLoopCallbacks() { return s_PlayerLoopCallbacks; }

// The caller must pass a step from 0 to kPlayerLoopStepCount - 1; the index is not checked.
const char* GetPlayerLoopStepName(int step) { return kStepNames[step]; }
const char* GetPlayerLoopPhaseName(int phase) { return kPhaseNames[phase]; }
// Moves forward while the step reaches the next phase's first step. Step 61 passes the starts 5,
// 38, 52 and 61 but not 64, which gives phase 4, "Update". The step must be below
// kPlayerLoopStepCount, or the search would run past the table.
int GetPlayerLoopStepPhase(int step)
{
    int phase = 0;
    while (step >= kPhaseFirstStep[phase + 1])
        ++phase;
    return phase;
}

namespace
{
    // The table services each core step calls, for diagnostics and the start-up check of owners.
    struct StepServices
    {
        int step;
        // Two is the capacity shared with the array that GetPlayerLoopStepServices fills; a step
        // with more services needs both enlarged.
        PlayerLoopService services[2];
        int count;
    };
    // Kept by hand in agreement with the step functions above; nothing checks it when compiling.
    // It lists calls made through RunLoopService, so steps that use just hooks, managed calls or
    // delayed calls do not appear.
    constexpr StepServices kCoreStepServices[] = {
        {0, {PlayerLoopService::AdvanceRendererFrame, PlayerLoopService::PrepareCamerasForFrame}, 2},
        {1, {PlayerLoopService::AsyncUploadTimeSliced}, 1},
        {11, {PlayerLoopService::ExecuteMainThreadJobs, PlayerLoopService::RunManagedMainThreadCalls}, 2},
        {12, {PlayerLoopService::ProcessMouseInWindow}, 1},
        {15, {PlayerLoopService::PresentBeforeUpdate}, 1},
        {16, {PlayerLoopService::ResetFrameStats}, 1},
        {20, {PlayerLoopService::UpdatePreloading}, 1},
        {21, {PlayerLoopService::RendererNotifyInvisible}, 1},
        {22, {PlayerLoopService::CleanupRenderBuffers}, 1},
        {25, {PlayerLoopService::UpdateInputManager}, 1},
        {31, {PlayerLoopService::DeliverPlatformEvents}, 1},
        {42, {PlayerLoopService::RunFixedBehaviourUpdate}, 1},
        {61, {PlayerLoopService::RunBehaviourUpdate}, 1},
        {74, {PlayerLoopService::RunLateBehaviourUpdate}, 1},
        {86, {PlayerLoopService::UpdateCustomRenderTextures}, 1},
        {87, {PlayerLoopService::UpdateAllRenderers}, 1},
        {90, {PlayerLoopService::ProcessWebSendMessages}, 1},
        {97, {PlayerLoopService::RenderFrame}, 1},
        {98, {PlayerLoopService::BatchModeFrame}, 1},
        {101, {PlayerLoopService::PresentAfterDraw}, 1},
        {102, {PlayerLoopService::ClearImmediateRenderers}, 1},
        {104, {PlayerLoopService::UpdateResolution}, 1},
        {105, {PlayerLoopService::InputEndFrame}, 1},
        {106, {PlayerLoopService::EndOfFrameCallbacks}, 1},
        {107, {PlayerLoopService::ClearInputEvents}, 1},
        {108, {PlayerLoopService::ShaderHandleErrors}, 1},
        {109, {PlayerLoopService::ResetInputAxes}, 1},
        {112, {PlayerLoopService::MemoryFrameMaintenance}, 1},
        {114, {PlayerLoopService::ProfilerEndFrame}, 1},
    };

    // The services this layer serves itself from the libraries below it.
    const char kPlayerLoopOwner[] = "VeltoPlayerLoop";
    // The worker may not exist, in which case there are no callbacks to run.
    void RunBackgroundWorkerCallbacks()
    {
        if (BackgroundWorker* worker = GetBackgroundWorker())
            worker->RunMainThreadCallbacks();
    }
    void RunPreloadManagerUpdate() { GetPreloadManager().UpdatePreloading(); }
    void RunMemoryFrameMaintenance() { GetMemoryManager().FrameMaintenance(false); }

    // Claims the three services under this layer's owner name, so the ordinary steps reach them
    // through the table like the services of other modules.
    void RegisterOwnPlayerLoopServices(PlayerLoopServices& services)
    {
        // A second owner is reported by the registration.
        (void)RegisterPlayerLoopService(services, PlayerLoopService::ExecuteMainThreadJobs, kPlayerLoopOwner, &RunBackgroundWorkerCallbacks);
        (void)RegisterPlayerLoopService(services, PlayerLoopService::UpdatePreloading, kPlayerLoopOwner, &RunPreloadManagerUpdate);
        (void)RegisterPlayerLoopService(services, PlayerLoopService::MemoryFrameMaintenance, kPlayerLoopOwner, &RunMemoryFrameMaintenance);
    }

    // Writes the core native steps into the callback table; the other modules write theirs before.
    void RegisterCorePlayerLoopCallbacks()
    {
        // Each assignment replaces what the slot held before. Slots not named here are left as
        // they are, and the walk skips those that are null.
        PlayerLoopFunction* steps = s_PlayerLoopCallbacks.steps;
        steps[0] = &StepPlayerUpdateTime;
        steps[1] = &StepAsyncUpload;
        steps[7] = &StepNothing;
        steps[11] = &StepExecuteMainThreadJobs;
        steps[12] = &StepProcessMouseInWindow;
        steps[14] = &StepNothing;
        steps[15] = &StepPresentBeforeUpdate;
        steps[16] = &StepResetFrameStats;
        steps[20] = &StepUpdatePreloading;
        steps[21] = &StepRendererNotifyInvisible;
        steps[22] = &StepPlayerCleanupCachedData;
        steps[25] = &StepUpdateInputManager;
        steps[29] = &StepDelayedStartupFrame;
        steps[31] = &StepDeliverPlatformEvents;
        steps[38] = &StepNothing;
        steps[42] = &StepBehaviourFixedUpdate;
        steps[49] = &StepDelayedFixedFrameRate;
        steps[50] = &StepDelayedTasks;
        steps[54] = &StepCheckTextFieldInput;
        steps[57] = &StepSendMouseEvents;
        steps[61] = &StepBehaviourUpdate;
        steps[62] = &StepDelayedDynamicFrameRate;
        steps[69] = &StepUpdateNetworkManager;
        steps[70] = &StepUpdateMasterServerInterface;
        steps[74] = &StepBehaviourLateUpdate;
        steps[76] = &StepPlayerSendFrameStarted;
        // The same function serves steps 62 and 78, so delayed calls with mode 2 get a chance both
        // after Update and again in PostLateUpdate.
        steps[78] = &StepDelayedDynamicFrameRate;
        steps[82] = &StepPlayerUpdateCanvases;
        steps[86] = &StepUpdateCustomRenderTextures;
        steps[87] = &StepUpdateAllRenderers;
        steps[90] = &StepProcessWebSendMessages;
        steps[95] = &StepPlayerEmitCanvasGeometry;
        steps[97] = &StepFinishFrameRendering;
        steps[98] = &StepBatchModeUpdate;
        steps[99] = &StepPlayerSendFrameComplete;
        steps[101] = &StepPresentAfterDraw;
        steps[102] = &StepClearImmediateRenderers;
        steps[103] = &StepPlayerSendFramePostPresent;
        steps[104] = &StepUpdateResolution;
        steps[105] = &StepInputEndFrame;
        steps[106] = &StepEndOfFrameCallbacks;
        steps[107] = &StepGUIClearEvents;
        steps[108] = &StepShaderHandleErrors;
        steps[109] = &StepResetInputAxis;
        steps[112] = &StepMemoryFrameMaintenance;
        steps[114] = &StepProfilerEndFrame;
        s_PlayerLoopCallbacks.beforeRender = &InvokeOnBeforeRender;
    }
}

// Writes just the first entries of the array, as many as it returns, and leaves the rest
// untouched. A step without table services returns 0.
int GetPlayerLoopStepServices(int step, PlayerLoopService (&services)[2])
{
    for (const StepServices& entry : kCoreStepServices)
    {
        if (entry.step != step)
            continue;
        for (int i = 0; i < entry.count; ++i)
            services[i] = entry.services[i];
        return entry.count;
    }
    return 0;
}

// Must run before the first frame for the core steps to do their work. The loop may already be
// built, since nodes refer to the callback slots and not to the functions in them.
void FillPlayerLoopLayer(PlayerLoopServices& loop)
{
    RegisterCorePlayerLoopCallbacks();
    RegisterOwnPlayerLoopServices(loop);
}

void BuildDefaultPlayerLoop()
{
    PlayerLoopState& state = LoopState();
    state.defaultLoop.clear();
    // Clearing first makes the nodes start from their defaults on a rebuild. Sizing the array up
    // front keeps the references taken below valid, but the constant must cover the root, the
    // phases and the steps.
    state.defaultLoop.resize(kDefaultPlayerLoopNodeCount);

    void* (*findClass)(const char*) = GetPlayerLoopServices().findPlayerLoopClass;
    for (int step = 0; step < kPlayerLoopStepCount; ++step)
    {
        // The class name is the phase and the step joined by a slash, such as
        // "Update/ScriptRunBehaviourUpdate", which keeps equal step names in different phases
        // apart.
        std::string nested = std::string(kPhaseNames[GetPlayerLoopStepPhase(step)]) + "/" + kStepNames[step];
        s_PlayerLoopCallbacks.types[step] = findClass != nullptr ? findClass(nested.c_str()) : nullptr;
    }

    PlayerLoopNode& root = state.defaultLoop[0];
    // Starts at 1 for the first phase. The loop adds one for each step and one for each phase that
    // follows, so the final count is phases plus steps, without the root itself.
    root.descendantCount = 1;
    size_t at = 1;
    for (int phase = 0; phase < kPlayerLoopPhaseCount; ++phase)
    {
        PlayerLoopNode& phaseNode = state.defaultLoop[at++];
        phaseNode.type = findClass != nullptr ? findClass(kPhaseNames[phase]) : nullptr;
        // Counts the phase's own steps and not the phase node; FixedUpdate has 52 - 38 = 14. The
        // walk uses this number to skip over the phase.
        phaseNode.descendantCount = uint64_t(kPhaseFirstStep[phase + 1] - kPhaseFirstStep[phase]);
        // FixedUpdate is the one phase that repeats; the others have no condition and run once.
        if (phase == 2)
            phaseNode.loopCondition = &StepFixedTimeCondition;
        for (int step = kPhaseFirstStep[phase]; step < kPhaseFirstStep[phase + 1]; ++step)
        {
            PlayerLoopNode& stepNode = state.defaultLoop[at++];
            stepNode.type = s_PlayerLoopCallbacks.types[step];
            // Stores the address of the slot, not the function in it, so a callback installed or
            // cleared after the build takes effect at the next run.
            stepNode.nativeFunction = &s_PlayerLoopCallbacks.steps[step];
            ++root.descendantCount;
        }
        if (phase + 1 < kPlayerLoopPhaseCount)
            ++root.descendantCount;
    }
    state.currentLoop = &state.defaultLoop;
    CallbackArray<>& domainUnload = GetGlobalCallbacks().onBeforeDomainUnload;
    // The loop can be built more than once, so the reset is registered only if it is not there
    // yet.
    if (!domainUnload.IsRegistered(&OnBeforeDomainUnloadResetLoop) && !domainUnload.Register(&OnBeforeDomainUnloadResetLoop))
        ErrorString("The player loop could not register its domain-unload reset");
}

// Runs the descendants of a node, which must lie directly behind it in the same array, parents
// before children. A node with a condition repeats until the condition fails, and may run zero
// times; one without a condition runs exactly once.
void RunPlayerLoopNodes(const PlayerLoopNode& node)
{
    for (;;)
    {
        if (node.loopCondition != nullptr && !node.loopCondition())
            return;
        const PlayerLoopNode* child = &node + 1;
        for (uint64_t i = 0; i < node.descendantCount; ++i, ++child)
        {
            // A native slot takes precedence over a delegate. If the slot holds null, the node
            // does nothing and the delegate is not tried.
            if (child->nativeFunction != nullptr)
            {
                if (PlayerLoopFunction function = *child->nativeFunction)
                    function();
            }
            else if (child->delegateMethod != nullptr)
            {
                // Kind 2 passes the object directly; other kinds pass it only if their handle is
                // not -1. Otherwise the method is invoked with a null target.
                void* target = nullptr;
                if (child->delegateTarget.kind == 2)
                    target = child->delegateTarget.object;
                else if (child->delegateTarget.handle != -1)
                    target = child->delegateTarget.object;
                if (GetPlayerLoopServices().invokeDelegate != nullptr)
                    GetPlayerLoopServices().invokeDelegate(target, child->delegateMethod);
            }
            else
            {
                // The recursion has already run the group's descendants, so both counters jump
                // over them. After FixedUpdate with 14 steps they move by 14, and the loop's own
                // increment then lands on the next phase.
                RunPlayerLoopNodes(*child);
                i += child->descendantCount;
                child += child->descendantCount;
            }
        }
        if (node.loopCondition == nullptr)
            return;
    }
}

void PlayerLoop()
{
    PlayerLoopState& state = LoopState();
    // A nested call returns before the reset object below exists, so it does not clear the guard
    // that the outer call still holds.
    if (state.recursionGuard)
    {
        ErrorString("An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. "
                    "Please contact Customer Support with a sample project so that we can reproduce the problem and "
                    "troubleshoot it.");
        return;
    }
    // Clears the guard on each way out, including an exception from a step; a guard left set would
    // block the frames that follow.
    struct GuardReset
    {
        bool& guard;
        ~GuardReset() { guard = false; }
    } guardReset{state.recursionGuard};
    state.recursionGuard = true;
    if (state.fixedFrameTime > 0)
        ++state.fixedFrames;  // the frame clock's step comes before the time manager reads it
    state.worldPlayingThisFrame = IsWorldPlaying();

    if (state.pendingLoop != nullptr)
    {
        // SetPendingPlayerLoop wrote to the buffer of the old index. Flipping the index first
        // makes the other buffer, no longer needed, the one to clear and write next. If buffer 0
        // is pending, the index becomes 1, buffer 1 is emptied and buffer 0 becomes current, so a
        // step may set a new loop without touching the nodes being walked.
        state.replacementIndex ^= 1;
        if (state.pendingLoop != &state.replacement[state.replacementIndex])
            state.replacement[state.replacementIndex].clear();
        state.currentLoop = state.pendingLoop;
        state.pendingLoop = nullptr;
    }
    // Builds the default loop on the first frame, or after ReleasePlayerLoopBuffers has emptied
    // it.
    if (state.defaultLoop.empty())
        BuildDefaultPlayerLoop();
    if (state.currentLoop != nullptr && !state.currentLoop->empty())
        RunPlayerLoopNodes(state.currentLoop->front());
}

// Copies the nodes, so the caller keeps its own array. The change waits for the next PlayerLoop
// call; a second call before then overwrites the first. With an empty list, the following frames
// run no steps.
void SetPendingPlayerLoop(const std::vector<PlayerLoopNode>& nodes)
{
    PlayerLoopState& state = LoopState();
    state.replacement[state.replacementIndex] = nodes;
    state.pendingLoop = &state.replacement[state.replacementIndex];
}

void ReleasePlayerLoopBuffers()
{
    PlayerLoopState& state = LoopState();
    // Swapping with an empty temporary gives the memory back, which clear() would not promise. The
    // two pointers are reset because the arrays they refer to no longer hold nodes, so this must
    // not be called from inside a running frame.
    std::vector<PlayerLoopNode>().swap(state.defaultLoop);
    std::vector<PlayerLoopNode>().swap(state.replacement[0]);
    std::vector<PlayerLoopNode>().swap(state.replacement[1]);
    state.currentLoop = nullptr;
    state.pendingLoop = nullptr;
    state.replacementIndex = 0;
}

// Empty until the loop is first built, and again after the buffers are released.
const std::vector<PlayerLoopNode>& GetDefaultPlayerLoop() { return LoopState().defaultLoop; }

bool IsWorldPlayingThisFrame() { return LoopState().worldPlayingThisFrame; }
bool IsPlayerLoopRendering() { return LoopState().rendering; }
void SetPlayerLoopRendering(bool rendering) { LoopState().rendering = rendering; }

void SetTargetFrameRate(int frameRate)
{
    // The value is stored before the callback runs, so a callback that asks for the target frame
    // rate sees the new one.
    LoopState().targetFrameRate = frameRate;
    if (GetPlayerLoopServices().onTargetFrameRateChanged != nullptr)
        GetPlayerLoopServices().onTargetFrameRateChanged(frameRate);
}

int GetTargetFrameRate() { return LoopState().targetFrameRate; }

// VSync takes precedence over the target frame rate: 144 Hz with a count of 2 gives 72. Without
// VSync the stored target applies. The result is -1 for no limit, or a positive rate of at most
// 1000, so a target of 5000 gives 1000.
float GetEffectiveTargetFrameRate()
{
    const PlayerLoopServices& services = GetPlayerLoopServices();
    int vSync = services.getVSyncCount != nullptr ? services.getVSyncCount() : 0;
    float rate;
    if (vSync >= 1)
    {
        float refresh = services.getScreenRefreshRate != nullptr ? services.getScreenRefreshRate() : 0.0f;
        // Written as a negated comparison so that NaN is replaced by 60 too, along with missing
        // rates and those below 1.
        if (!(refresh >= 1.0f))
            refresh = 60.0f;
        rate = refresh / float(vSync);
    }
    else
        rate = float(LoopState().targetFrameRate);
    return rate > 0.0f ? (rate < 1000.0f ? rate : 1000.0f) : -1.0f;
}

// Ten milliseconds is a minimum; the system may resume the thread later.
void SleepTenMilliseconds() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

// The two sources may count from different starting points, so their values should not be mixed.
double GetPlayerLoopTimeSinceStartup()
{
    if (GetPlayerLoopServices().getTimeSinceStartup != nullptr)
        return GetPlayerLoopServices().getTimeSinceStartup();
    return SteadySeconds();
}

void SetFixedFrameTime(double seconds)
{
    PlayerLoopState& state = LoopState();
    // Zero, negative, infinite and NaN values turn the fixed clock off. The frame count restarts
    // as well, so the fixed clock begins again from zero.
    state.fixedFrameTime = seconds > 0 && std::isfinite(seconds) ? seconds : 0;
    state.fixedFrames = 0;
}

double GetFixedFrameTime() { return LoopState().fixedFrameTime; }

// Multiplies the frame count instead of adding up steps, so rounding errors do not pile up. With
// 0.02 seconds the third frame reads 0.06, however long it really took. PlayerLoop raises the
// count before the steps run, so the first frame reads 0.02.
double GetPlayerLoopFrameClock()
{
    const PlayerLoopState& state = LoopState();
    if (state.fixedFrameTime > 0)
        return double(state.fixedFrames) * state.fixedFrameTime;
    return GetPlayerLoopTimeSinceStartup();
}
