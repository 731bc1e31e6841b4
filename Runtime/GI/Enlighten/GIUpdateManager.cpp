/*
 * Runs the realtime GI work of a frame and builds the kit update manager it feeds. A player loop
 * callback reaches EnlightenRuntimeUpdate, which wraps the runtime manager in GIManagerFrameSteps
 * and passes it to RunEnlightenFrameUpdate; that function decides the order, while the steps
 * object does the work. Environment, lights, solver parameters and albedos go in before the kit's
 * update, and textures and probe results are collected after it. A changed thread count,
 * irradiance format or lightmaps mode makes the frame rebuild the kit through BuildUpdateManager.
 */
#include "Runtime/GI/Enlighten/GIUpdateManager.h"

#include <chrono>
#include <cstring>
#include <new>

#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/GI/Enlighten/GIInputHashes.h"
#include "Runtime/GI/Enlighten/GIInputUpdates.h"
#include "Runtime/GI/Enlighten/GIRealtimeLights.h"
#include "Runtime/GI/Enlighten/GIManager.h"
#include "Runtime/GI/Enlighten/GIManagerAtlasedSystem.h"
#include "Runtime/Graphics/Mesh/Renderers/LightingSettings.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

namespace
{
    // Both the step's and its phase's name must match, so a step of the same name in another phase
    // is passed over. Returns -1 when there is none, and then installing and uninstalling do
    // nothing.
    int FindEnlightenRuntimeUpdateStep()
    {
        for (int step = 0; step < kPlayerLoopStepCount; ++step)
            if (std::strcmp(GetPlayerLoopStepName(step), "EnlightenRuntimeUpdate") == 0 &&
                std::strcmp(GetPlayerLoopPhaseName(GetPlayerLoopStepPhase(step)), "PostLateUpdate") == 0)
                return step;
        return -1;
    }

    // Gives the callback table one fixed address, which uninstalling compares against.
    void EnlightenRuntimeUpdateStep() { EnlightenRuntimeUpdate(); }
}

// A frame that stops at one of the first checks leaves state as it was, so the postponement logic
// compares only frames that got past them.
void RunEnlightenFrameUpdate(GIFrameSteps& steps, GIFrameUpdateState& state)
{
    if (!steps.IsRealtimeGIEnabled() || !steps.HasKit())
        return;
    if (steps.NeedsRebuild())
        steps.Rebuild();
    if (steps.IsSuspended())
        return;
    if (steps.IsKitBusy())
        return;

    // The kit waits while re-rendering makes progress, and is fed at least every fifth frame while
    // it does not.
    const int32_t pending = steps.GetPendingMaterialRenderCount();
    // The count is taken before this frame's renders, so progress means that fewer were waiting
    // now than at the start of the last counted frame. Going from 10 to 7 is progress and the kit
    // waits; 7 followed by 7 is not, and the counter decides.
    const int32_t previous = state.previousPendingMaterialRenders;
    state.previousPendingMaterialRenders = pending;
    if (!steps.ProcessMaterialRenders(kGIMaterialRenderBudgetMilliseconds))
    {
        ++state.postponements;
        if (pending < previous)
            return;
        // Frames with progress were counted too, so the first stalled frame after a long run of
        // them can go ahead at once.
        if (state.postponements < kGIMaxPostponedFrames)
            return;
        state.postponements = 0;
    }

    // The inputs come before UpdateKit so that this frame's kit update already sees them.
    steps.UpdateEnvironment();
    steps.UpdateLights();
    steps.PushSolverParameters();
    steps.ApplyAlbedos();
    steps.UpdateKit();

    // Both results are taken before they are tested. Calling ReadProbeOutputs inside the || would
    // skip it after an upload and leave the stored probe versions behind.
    const bool uploaded = steps.UploadTextures();
    const bool probesChanged = steps.ReadProbeOutputs();
    steps.ReleaseUnusedAtlases();
    if (uploaded || probesChanged)
        steps.NotifyOptionalGIListener();
    if (probesChanged)
        steps.RaiseLightProbesChanged();
}

// Walks the pending list until its end or until the time budget is spent. True means the walk
// reached the end, not that the list is empty: with three entries of which the second fails, two
// are erased, index ends at 1 and one entry stays.
bool ApplyPendingAlbedos(GIAlbedoApplier& applier)
{
    const int64_t start = applier.GetNanoseconds();
    size_t index = 0;
    while (index < applier.GetPendingCount())
    {
        // Erasing moves the next entry to the same index, so index advances only past an entry
        // that is kept.
        if (applier.Apply(index))
            applier.Erase(index);
        else
        {
            // Kept for the next frame; trying it again now would only spend the budget on it.
            ErrorString("Failed to issue albedo update.");
            ++index;
        }
        // Checked after an attempt, so a call with pending entries handles at least one, however
        // small the budget, and a slow entry can exceed it.
        if (applier.GetNanoseconds() - start >= kGIAlbedoApplyBudgetNanoseconds)
            return index >= applier.GetPendingCount();
    }
    return true;
}

namespace
{
    const uint8_t kGISolverResendFlag = 0x40;
    const int32_t kGIRGB9E5TextureFormat = 22;

    // Mode 0 stands in for missing settings. NeedsRebuild and BuildUpdateManager both read the
    // mode here, so a scene without settings does not look changed in every frame.
    int32_t GIScenesLightmapsMode()
    {
        const LightmapSettings* settings = GetLightmapSettings();
        return settings != nullptr ? settings->GetLightmapsMode() : 0;
    }

    // Leaves the table as it was when the scene has no light probes.
    void GIProbeTableOfScene(ProbeSetIndexMap& table)
    {
        const LightmapSettings* settings = GetLightmapSettings();
        const LightProbes* probes = settings != nullptr ? settings->GetLightProbes() : nullptr;
        if (probes != nullptr)
            BuildProbeSetIndexMap(probes->GetData(), table);
    }


    // The pending albedo list of the manager, handed to the kit entry by entry.
    class GIManagerAlbedoApplier : public GIAlbedoApplier
    {
    public:
        explicit GIManagerAlbedoApplier(EnlightenRuntimeManager& manager) : m_Manager(manager) {}
        size_t GetPendingCount() override { return m_Manager.m_PendingAlbedoApplies.size(); }
        // The system's albedo and emissive buffers go to its kit system on the worker.
        bool Apply(size_t index) override { return ApplyAlbedo(m_Manager, m_Manager.m_PendingAlbedoApplies.items[index]); }
        void Erase(size_t index) override
        {
            auto& items = m_Manager.m_PendingAlbedoApplies.items;
            items.erase(items.begin() + std::ptrdiff_t(index));
        }
        // A steady clock, so adjusting the system time cannot stretch or cut the budget.
        int64_t GetNanoseconds() override
        {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
        }

    private:
        EnlightenRuntimeManager& m_Manager;
    };

    // The frame step's pieces on the runtime manager.
    class GIManagerFrameSteps : public GIFrameSteps
    {
    public:
        explicit GIManagerFrameSteps(EnlightenRuntimeManager& manager) : m_Manager(manager) {}

        bool IsRealtimeGIEnabled() override { return GetGISettings().IsRealtimeGIEnabled(); }
        bool HasKit() override { return m_Manager.m_UpdateManager != nullptr; }
        // The leading :: selects the free function; the bare name would find this member.
        bool NeedsRebuild() override { return ::NeedsRebuild(m_Manager); }
        void Rebuild() override { BuildUpdateManager(m_Manager); }
        bool IsSuspended() override { return m_Manager.m_Suspended; }
        bool IsKitBusy() override { return m_Manager.m_UpdateManager->IsUpdateBusy(); }
        int32_t GetPendingMaterialRenderCount() override { return int32_t(m_Manager.m_PendingMaterialRenders.size()); }
        bool ProcessMaterialRenders(int budget) override
        {
            const LightmapSettings* settings = GetLightmapSettings();
            // The free function takes a reference, so an empty mapping stands in when there are no
            // settings.
            static const EnlightenSceneMapping s_NoMapping;
            return ::ProcessMaterialRenders(m_Manager, budget, settings != nullptr ? settings->GetEnlightenSceneMapping() : s_NoMapping);
        }
        void UpdateEnvironment() override { ::UpdateEnvironment(m_Manager); }
        void UpdateLights() override { ::UpdateLights(m_Manager); }
        void PushSolverParameters() override { ::PushSolverParameters(m_Manager, false); }
        void ApplyAlbedos() override
        {
            if (m_Manager.m_PendingAlbedoApplies.empty())
                return;
            GIManagerAlbedoApplier applier(m_Manager);
            // The kit is told of changed inputs only once the whole list has been walked, so a
            // batch spread over several frames is announced at its end. The count below rises in
            // each frame that had pending entries, which also renews the albedo and emission keys
            // of GetSnapshotKey.
            if (ApplyPendingAlbedos(applier))
                m_Manager.m_UpdateManager->MarkInputsChanged();
            ++m_Manager.m_AlbedoApplyCount;
        }
        void UpdateKit() override { m_Manager.m_UpdateManager->Update(); }
        bool UploadTextures() override
        {
            bool cleared = false;
            for (auto& [hash, set] : m_Manager.m_AtlasTextures)
            {
                if (set == nullptr)
                    continue;
                for (int slot = 0; slot < 3; ++slot)
                {
                    if (!__atomic_load_n(&set->needsApply[slot], __ATOMIC_ACQUIRE))
                        continue;
                    // Cleared before the upload, not after it: a flag set again while Apply runs
                    // then survives and causes another upload next frame.
                    __atomic_store_n(&set->needsApply[slot], uint8_t(0), __ATOMIC_RELEASE);
                    cleared = true;
                    if (Texture2D* texture = set->GetTexture(slot))
                        texture->Apply(false, false);
                }
            }
            // Rises once per frame however many textures were uploaded. GetSnapshotKey hashes it
            // for irradiance, directionality and the input workspace.
            if (cleared)
                ++m_Manager.m_TextureUploadCount;
            return cleared;
        }
        bool ReadProbeOutputs() override
        {
            bool changed = false;
            for (auto& [guid, entry] : m_Manager.m_ProbeSets)
            {
                if (entry.probeSet == nullptr)
                    continue;
                // Adding 0 reads the counter atomically without changing it. The loop does not
                // stop at the first difference, because the stored version of each set has to be
                // brought up to date, or the same change would be reported again next frame.
                const int32_t version = entry.probeSet->GetOutputUpdateCounter().fetch_add(0);
                changed = changed || version != entry.outputVersion;
                entry.outputVersion = version;
            }
            return changed;
        }
        void ReleaseUnusedAtlases() override
        {
            for (auto it = m_Manager.m_AtlasTextures.begin(); it != m_Manager.m_AtlasTextures.end();)
            {
                // A set goes only when its use count is 0 and the release succeeds; otherwise it
                // stays in the map and is tried again next frame. erase returns the next iterator,
                // so the loop advances in one branch only.
                if (it->second != nullptr && it->second->useCount.load() == 0 && ReleaseAtlasTextureSet(it->second))
                    it = m_Manager.m_AtlasTextures.erase(it);
                else
                    ++it;
            }
        }
        void NotifyOptionalGIListener() override { (void)::NotifyOptionalGIListener(); }
        void RaiseLightProbesChanged() override { GetGlobalCallbacks().lightProbesChanged.Invoke(); }

    private:
        EnlightenRuntimeManager& m_Manager;
    };

    // Kept outside the steps object, which is made anew for each call, so the pending count and
    // the postponements carry over between frames.
    GIFrameUpdateState s_GIFrameUpdateState;
}

HLRTManager::~HLRTManager()
{
    // The CPU update manager's teardown first, so no worker runs when the threads go.
    StopWorker();
    // The thread group was handed over through the properties, and this releases it together with
    // the manager.
    if (Enlighten::IThreadGroup* group = GetProperties().m_ThreadGroup)
        group->Release();
}

void HLRTManager::Release() { Geo::DeleteObject(this); }

void HLRTManager::Update() { MultithreadCpuUpdateManager::Update(); }

// Makes the kit's systems AtlasedSystem objects, with no texture set attached yet. Null when the
// allocation fails.
Enlighten::CpuSystem* HLRTManager::ConstructSystem()
{
    AtlasedSystem* system = Geo::NewObject<AtlasedSystem>();
    if (system != nullptr)
        system->textures = nullptr;
    return system;
}

// The format and mode arguments are those NeedsRebuild watches, as they are fixed when the kit is
// constructed. Format 22 selects RGB9E5 output; another value selects RGBM.
Enlighten::UpdateManagerProperties MakeGIUpdateManagerProperties(int32_t irradianceTextureFormat, int32_t lightmapsMode,
                                                                 Enlighten::IThreadGroup* threadGroup)
{
    Enlighten::UpdateManagerProperties properties;
    properties.m_GpuTextureAllocator = nullptr;
    properties.m_IrradianceOutputFormat =
        irradianceTextureFormat == kGIRGB9E5TextureFormat ? Enlighten::kIrradianceOutputRGB9E5 : Enlighten::kIrradianceOutputRGBM;
    properties.m_CubemapOutputFormat = 0;
    properties.m_OutputFormatByteOrder = 1;
    properties.m_SolveType = lightmapsMode;
    properties.m_MaxProbeLinkSets = 4;
    properties.m_StatsProfile = nullptr;
    properties.m_ThreadGroup = threadGroup;
    properties.m_Limiter = nullptr;
    properties.m_ThreadCreationCommand = nullptr;
    properties.m_WorkerThreadAffinity = -1;
    properties.m_InputLightingPrecisionHint = 0;
    properties.m_UseEntireProbeSetSolver = false;
    properties.m_UseProbeSetLod = false;
    return properties;
}

// Compares the wanted values with those last recorded and updates the record when they must be
// sent. The resend flag or a state other than 2 forces sending even with equal values; sending
// clears the flag and sets the state, so the next call with the same values returns false.
bool PrepareGISolverParameters(Enlighten::UpdateManagerWorkerProperties& record, float bounceScale, float indirectOutputScale,
                               float temporalCoherenceThreshold, bool force)
{
    const bool send = force || record.m_BounceScale != bounceScale || record.m_IndirectOutputScale != indirectOutputScale ||
                      record.m_TemporalCoherenceThreshold != temporalCoherenceThreshold || (record.m_Flags & kGISolverResendFlag) != 0 ||
                      record.m_State != 2;
    if (!send)
        return false;
    record.m_Reserved0 = 0.2f;
    // Removes just the resend bit: 0x43 becomes 0x03.
    record.m_Flags = uint8_t(record.m_Flags & ~kGISolverResendFlag);
    record.m_BounceScale = bounceScale;
    record.m_IndirectOutputScale = indirectOutputScale;
    record.m_TemporalCoherenceThreshold = temporalCoherenceThreshold;
    record.m_State = 2;
    return true;
}

// The three values are the ones BuildUpdateManager stores, so the answer is false after a build
// until one of them changes.
bool NeedsRebuild(const EnlightenRuntimeManager& manager)
{
    return manager.m_ThreadCount != ComputeThreadCount(manager.m_ProcessorCount) || GetGIIrradianceTextureFormat() != manager.m_OutputFormatAtCreation ||
           GIScenesLightmapsMode() != manager.m_LightmapsModeAtCreation;
}

// Takes the old kit down completely before making a new one, then sends the solver parameters and
// reconciles the systems and probe sets with the cache.
void BuildUpdateManager(EnlightenRuntimeManager& manager)
{
    manager.RemoveAll(false);
    if (Enlighten::IUpdateManager* kit = manager.m_UpdateManager)
    {
        // Queued commands are flushed while the worker can still carry them out, then the worker
        // stops, and only then is the object released.
        kit->FlushCommands();
        kit->StopWorker();
        kit->Release();
        manager.m_UpdateManager = nullptr;
    }
    // Forgotten along with the old kit, so nothing remembered about it carries over to the new
    // one.
    manager.m_Lights.Clear();
    manager.m_EnvironmentSource[0] = manager.m_EnvironmentSource[1] = 0;
    manager.m_OutputFormatAtCreation = GetGIIrradianceTextureFormat();
    manager.m_LightmapsModeAtCreation = GIScenesLightmapsMode();

    manager.m_ThreadCount = ComputeThreadCount(manager.m_ProcessorCount);
    HLRTThreadGroup* group = HLRTThreadGroup::Create(manager.m_ThreadCount);
    if (group == nullptr)
        return;
    // The alignment is at least 16: a type aligned to 8 gets 16, one aligned to 32 keeps 32.
    void* memory = Geo::AlignedMalloc(sizeof(HLRTManager), alignof(HLRTManager) < 16 ? 16 : alignof(HLRTManager));
    if (memory == nullptr)
    {
        // No HLRTManager exists yet whose destructor would release the group, so it is done here.
        group->Release();
        return;
    }
    manager.m_UpdateManager =
        new (memory) HLRTManager(MakeGIUpdateManagerProperties(manager.m_OutputFormatAtCreation, manager.m_LightmapsModeAtCreation, group));
    // Forced, because the record may already hold these values although the new kit has never
    // received them.
    PushSolverParameters(manager, true);

    ProbeSetIndexMap probeTable(kMemTempAlloc);
    GIProbeTableOfScene(probeTable);
    manager.ReconcileWithCache(probeTable);
}

void PushSolverParameters(EnlightenRuntimeManager& manager, bool force)
{
    // Used when no lightmap settings exist; GetGISettings is read only when they do.
    float bounce = 1.0f, indirect = 1.0f, threshold = 1.0f;
    if (GetLightmapSettings() != nullptr)
    {
        const GISettings& settings = GetGISettings();
        bounce = settings.m_BounceScale;
        indirect = settings.m_IndirectOutputScale;
        threshold = settings.m_TemporalCoherenceThreshold;
    }
    // The record is updated even without a kit. That loses nothing, as BuildUpdateManager sends
    // with force once a kit exists.
    if (!PrepareGISolverParameters(manager.m_SolverParameters, bounce, indirect, threshold, force) || manager.m_UpdateManager == nullptr)
        return;
    manager.m_UpdateManager->SetSolverParameters(manager.m_SolverParameters);
    manager.m_UpdateManager->SetUpdateCounters(-1);
}

void EnlightenRuntimeUpdate()
{
    if (EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager())
        EnlightenRuntimeUpdate(*manager);
}

void EnlightenRuntimeUpdate(EnlightenRuntimeManager& manager)
{
    GIManagerFrameSteps steps(manager);
    RunEnlightenFrameUpdate(steps, s_GIFrameUpdateState);
}

void InstallEnlightenRuntimeUpdateStep()
{
    const int step = FindEnlightenRuntimeUpdateStep();
    if (step >= 0)
        GetPlayerLoopCallbacks().steps[step] = &EnlightenRuntimeUpdateStep;
}

// Clears the slot only while it still holds this file's callback, so one installed by other code
// stays.
void UninstallEnlightenRuntimeUpdateStep()
{
    const int step = FindEnlightenRuntimeUpdateStep();
    if (step >= 0 && GetPlayerLoopCallbacks().steps[step] == &EnlightenRuntimeUpdateStep)
        GetPlayerLoopCallbacks().steps[step] = nullptr;
}
