#pragma once
// The engine's side of the GI kit's update manager: building (and rebuilding) the kit instance with
// the worker-thread count of the active graphics tier, sending the scene's solver parameters, and
// the per-frame step "EnlightenRuntimeUpdate", which feeds the kit, kicks its update on the worker
// threads and uploads what the previous update wrote.
#include <cstdint>

#include "Platform/GIKit/KitRuntime.h"
#include "Runtime/GI/Enlighten/GIWorkerThreads.h"

class EnlightenRuntimeManager;

// The engine's kit update manager: it tears the kit down on destruction (releasing the thread group
// it was given) and makes every system as the engine's kind of system.
class HLRTManager : public Enlighten::MultithreadCpuUpdateManager
{
public:
    explicit HLRTManager(const Enlighten::UpdateManagerProperties& properties) : MultithreadCpuUpdateManager(properties) {}
    ~HLRTManager() override;
    void Release() override;
    void Update() override;

protected:
    Enlighten::CpuSystem* ConstructSystem() override;
};

// The kit's properties for a manager of that irradiance texture format (22 shared-exponent, else
// RGBM), lightmaps mode and thread group.
Enlighten::UpdateManagerProperties MakeGIUpdateManagerProperties(int32_t irradianceTextureFormat, int32_t lightmapsMode,
                                                                 Enlighten::IThreadGroup* threadGroup);

// Whether the solver record must be sent for these scene values: when forced, changed, asked for
// again (flag 0x40) or never sent. Then the record holds the values, state 2 and the fourth value
// 0.2, and the resend flag is cleared.
[[nodiscard]] bool PrepareGISolverParameters(Enlighten::UpdateManagerWorkerProperties& record, float bounceScale, float indirectOutputScale,
                                             float temporalCoherenceThreshold, bool force);

// What the frame step does, one operation per piece, on the runtime manager (or a test's double).
class GIFrameSteps
{
public:
    virtual ~GIFrameSteps() = default;
    virtual bool IsRealtimeGIEnabled() = 0;
    virtual bool HasKit() = 0;
    virtual bool NeedsRebuild() = 0;
    virtual void Rebuild() = 0;
    virtual bool IsSuspended() = 0;
    // True while the kit's previous update still runs.
    virtual bool IsKitBusy() = 0;
    virtual int32_t GetPendingMaterialRenderCount() = 0;
    // Re-renders pending materials within the budget; true when the list was emptied.
    virtual bool ProcessMaterialRenders(int budgetMilliseconds) = 0;
    virtual void UpdateEnvironment() = 0;
    virtual void UpdateLights() = 0;
    virtual void PushSolverParameters() = 0;
    // Hands the pending albedo buffers to the kit (ApplyPendingAlbedos below).
    virtual void ApplyAlbedos() = 0;
    // The kit's Update: queued commands and one solve on the worker threads.
    virtual void UpdateKit() = 0;
    // Applies the atlas textures the kit marked; true when any mark was cleared.
    virtual bool UploadTextures() = 0;
    // Reads every probe set's output count; true when any changed.
    virtual bool ReadProbeOutputs() = 0;
    virtual void ReleaseUnusedAtlases() = 0;
    virtual void NotifyOptionalGIListener() = 0;
    virtual void RaiseLightProbesChanged() = 0;
};

// What the frame step keeps from frame to frame: the pending material count seen at the start of
// the previous frame, and how many frames in a row the kit's feeding waited for re-rendering.
struct GIFrameUpdateState
{
    int32_t previousPendingMaterialRenders = 0;
    int32_t postponements = 0;
};

// Re-rendering and albedo applies each get this much time a frame.
const int kGIMaterialRenderBudgetMilliseconds = 8;
const int64_t kGIAlbedoApplyBudgetNanoseconds = 8000000;
// While re-rendering stalls, the kit is still fed every this many frames.
const int32_t kGIMaxPostponedFrames = 5;

// One frame: returns when realtime GI is off, there is no kit, updates are suspended or the kit is
// still busy; otherwise feeds the kit (unless re-rendering made progress since the last frame and
// has not waited five frames), updates it and publishes what it wrote.
void RunEnlightenFrameUpdate(GIFrameSteps& steps, GIFrameUpdateState& state);

// Hands pending albedo entries to the kit from the front until none is left or the budget is spent
// (tested after each entry). An entry that succeeds is erased; one that fails is logged ("Failed to
// issue albedo update.") and kept for the next frame, and the entries behind it still go this frame.
// Answers true when every entry was tried, so the kit's inputs are marked changed; false when the
// budget ran out first.
class GIAlbedoApplier
{
public:
    virtual ~GIAlbedoApplier() = default;
    virtual size_t GetPendingCount() = 0;
    [[nodiscard]] virtual bool Apply(size_t index) = 0;
    virtual void Erase(size_t index) = 0;
    virtual int64_t GetNanoseconds() = 0;
};
[[nodiscard]] bool ApplyPendingAlbedos(GIAlbedoApplier& applier);

// True when the kit instance was built for another worker count, irradiance format or lightmaps mode.
bool NeedsRebuild(const EnlightenRuntimeManager& manager);
// Builds the kit instance, releasing the current one first, and adds every committed system and
// probe set to it.
void BuildUpdateManager(EnlightenRuntimeManager& manager);
// Sends the scene's bounce scale, indirect output scale and temporal coherence threshold when forced,
// changed, asked for again or never sent; then every output is rewritten once.
void PushSolverParameters(EnlightenRuntimeManager& manager, bool force);

// The frame step of "PostLateUpdate/EnlightenRuntimeUpdate", on the manager of GetIEnlighten.
void EnlightenRuntimeUpdate();
// The frame step on the given manager.
void EnlightenRuntimeUpdate(EnlightenRuntimeManager& manager);

// Puts the frame step into its player-loop entry, and takes it out again.
void InstallEnlightenRuntimeUpdateStep();
void UninstallEnlightenRuntimeUpdateStep();
