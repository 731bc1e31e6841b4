/*
 * Splits a forward loop's pass entries into render jobs and draws each job's range, merging nodes
 * into batches while their state stays equal. Scheduling gives each job a scratch with its own
 * copy of the pass context, an entry range and a position among the callback nodes. The job walks
 * its range, and a tracker decides per draw whether to flush the batch and set lights, shadows,
 * lightmaps and shader pass again, or just to add the node. Callback nodes run between entries as
 * the render queue rises. The jobs share the loop, which a reference in each scratch keeps alive.
 */
#include "Runtime/Camera/RenderLoops/ForwardRenderJobs.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingJobs.h"
#include "Runtime/Camera/ReflectionProbeCulling.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LightProbeParameters.h"
#include "Runtime/Camera/RenderLoops/PerDrawCaches.h"
#include "Runtime/Camera/RenderLoops/ScreenSpaceShadows.h"
#include "Runtime/Camera/Lighting/ShaderLightValues.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Camera/RenderNodeDrawing.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
    // Indices into the pass context's keyword set. The shadow range includes both ends, so
    // ShadowKeywordsOff clears six keywords, 5 to 10.
    enum
    {
        kKeywordShadowsFirst = 5,   // "SHADOWS_DEPTH" .. "SHADOWS_SINGLE_CASCADE"
        kKeywordShadowsLast = 10,
        kKeywordInstancing = 26,
        kKeywordProceduralInstancing = 27,
    };

    void ShadowKeywordsOff(ShaderPassContext& state)
    {
        for (int k = kKeywordShadowsFirst; k <= kKeywordShadowsLast; ++k)
            state.keywords.Disable(k);
    }

    // Needed before anything that is not drawn by the batch renderer, such as a callback, so that
    // no instancing keyword is left on from the last batch.
    void InstancingModeOff(ShaderPassContext& state)
    {
        state.keywords.Disable(kKeywordInstancing);
        state.keywords.Disable(kKeywordProceduralInstancing);
    }

    int RenderQueueOf(const ForwardShaderRenderLoop& loop, const RenderPassEntry& entry) { return loop.records[size_t(entry.recordIndex)].renderQueue; }

    // The render queue of a callback node.
    int CallbackQueue(const RenderNode& node) { return node.layer; }
}

// ---- Scratches -------------------------------------------------------------------------------------

ForwardShaderRenderLoopScratch::ForwardShaderRenderLoopScratch(ForwardShaderRenderLoop& owner) : loop(&owner) { owner.AddRef(); }

ForwardShaderRenderLoopScratch::~ForwardShaderRenderLoopScratch()
{
    // Gives back the reference taken in the constructor; the loop may be gone after this call.
    if (loop->Release())
        loop = nullptr;
}

// ---- State comparison ------------------------------------------------------------------------------

bool ForwardLightBlocksEqual(const ForwardLightBlock& a, const ForwardLightBlock& b)
{
    const ObjectLightRecord& x = a.lights;
    const ObjectLightRecord& y = b.lights;
    if (x.mainLight != y.mainLight || x.pixelLightCount != y.pixelLightCount || x.vertexLightCount != y.vertexLightCount)
        return false;
    // Only zero against non-zero counts here: classes 1 and 2 compare equal, 0 and 1 do not.
    if ((a.lightingClass == 0) != (b.lightingClass == 0))
        return false;
    // The lights must match exactly and in order. Equal fade counts also make the index in the
    // loop below valid for both blocks.
    if (x.lights != y.lights || x.fades.size() != y.fades.size())
        return false;
    // Fades may differ by rounding: 0.5 and 0.5000005 are equal, 0.5 and 0.50001 are not. The
    // spherical harmonics are not compared, because DrawEntry applies them for each base pass draw
    // anyway.
    for (size_t i = 0; i < x.fades.size(); ++i)
        if (std::fabs(x.fades[i] - y.fades[i]) > 1e-6f)
            return false;
    return std::fabs(x.lastPixelLightFade - y.lastPixelLightFade) <= 1e-6f && std::fabs(x.mainLightFade - y.mainLightFade) <= 1e-6f;
}

// Returns the first difference found, in a fixed order, so a result names one reason even when
// several things changed. The plain comparisons come first and the light block, which may need its
// lists walked, comes last.
int ForwardLightStateDiffers(const ForwardDrawState& next, const ForwardDrawState& last)
{
    if (next.material != last.material)
        return kForwardStateMaterial;
    if (next.pass != last.pass)
        return kForwardStatePass;
    if (next.flags != last.flags)
    {
        // The exclusive or leaves just the bits that changed. If both negative scale and shadow
        // receiving changed, negative scale is reported; a changed subshader index or LOD fade bit
        // ends up as kForwardStateFlags.
        const uint32_t changed = next.flags ^ last.flags;
        if ((changed & ForwardDrawState::kOddNegativeScale) != 0)
            return kForwardStateNegativeScale;
        if ((changed & ForwardDrawState::kReceivesShadows) != 0)
            return kForwardStateReceivesShadows;
        return kForwardStateFlags;
    }
    if (next.lightmapIndices != last.lightmapIndices)
        return kForwardStateLightmaps;
    // Two objects usually have separate blocks, so differing pointers are not enough: blocks with
    // equal contents still share a batch. One null block against a real one differs, and two null
    // blocks are equal.
    if (next.lightBlock != last.lightBlock &&
        (next.lightBlock == nullptr || last.lightBlock == nullptr || !ForwardLightBlocksEqual(*next.lightBlock, *last.lightBlock)))
        return kForwardStateLightBlock;
    return kForwardStateEqual;
}

// Call once per draw, in draw order, since it also records the pass type for the next call. For
// base, add, base, base with equal states and fitting properties, the first three calls return
// true and the fourth false.
bool ForwardJobReapplyTracker::NeedsReapply(int passType, const ForwardDrawState& next, bool propertiesFitBatch)
{
    const bool afterForwardAdd = m_LastWasForwardAdd;
    m_LastWasForwardAdd = passType == kPassForwardAdd;
    // A forward add draw sets its own light, shadow and pass state, so it needs a full setup, and
    // so does the draw that follows it.
    if (passType == kPassForwardAdd || afterForwardAdd || !m_HasLast)
        return true;
    return ForwardLightStateDiffers(next, m_Last) != kForwardStateEqual || !propertiesFitBatch;
}

// Called only when state is applied, so later draws are compared with what was really set. Small
// fade differences therefore cannot add up over a long run of draws.
void ForwardJobReapplyTracker::Remember(const ForwardDrawState& state)
{
    m_Last = state;
    m_HasLast = true;
}

// After this the next draw sets everything again, whatever its state.
void ForwardJobReapplyTracker::Forget()
{
    m_Last = ForwardDrawState();
    m_HasLast = false;
}

// ---- Scheduling ------------------------------------------------------------------------------------

void PrepareForwardJobCursors(ForwardShaderRenderLoopScratch* const* scratches, int count, const ForwardShaderRenderLoop& loop, int firstQueue,
                              int entriesPerJob)
{
    // Replays the queue changes of the whole entry list to find where each job starts among the
    // callbacks. With callbacks at queues 2000 and 2450, entries at 2000, 2000, 2450, 2450 and two
    // entries per job, job 0 starts at the first callback and job 1 at the second with start queue
    // 2000.
    const RenderNodeQueue& queue = *loop.context->queue;
    const int cbEnd = queue.callbackNodeFirst + queue.callbackNodeCount;
    int cursor = queue.callbackNodeFirst;
    int currentQueue = firstQueue;
    const bool callbacksDisabled = loop.context->callbacksDisabled != 0;
    for (int i = 0; i < int(loop.entries.size()); ++i)
    {
        const int job = entriesPerJob > 0 ? i / entriesPerJob : 0;
        // The position is stored before this entry moves the cursor. Callbacks due just before a
        // job's first entry are thus called by that job and not by the one before it.
        if (job < count && i == job * entriesPerJob)
        {
            scratches[job]->callbackCursor = cursor;
            scratches[job]->startQueue = currentQueue;
        }
        const int entryQueue = RenderQueueOf(loop, loop.entries[size_t(i)]);
        if (entryQueue > currentQueue)
        {
            // Must pass over the same callbacks that CallCallbacksUpTo calls, the entry's own
            // queue included; otherwise a callback would be called twice or left out at a job
            // boundary.
            if (!callbacksDisabled)
                while (cursor < cbEnd && CallbackQueue(queue.GetNode(cursor)) <= entryQueue)
                    ++cursor;
            currentQueue = entryQueue;
        }
    }
}

void ScheduleForwardRenderJobs(ForwardShaderRenderLoop& loop, JobFence& dependency, bool opaque, bool shadowmask, const ShaderPassContext& state)
{
    GfxDevice& device = GetGfxDevice();
    const int entryCount = int(loop.entries.size());
    int jobCount = std::max(1, device.GetParallelRenderJobCount(entryCount));
    const int batchSize = device.GetParallelRenderJobBatchSize();
    // A loop with grab passes is kept in one job, so its entries are drawn in order by a single
    // batch renderer.
    if ((loop.flags & kForwardLoopHasGrabPass) != 0)
        jobCount = 1;
    // Example with 10 entries, 4 jobs allowed and a batch size of 8: perJob is max(8, 10 / 4 + 1)
    // = 8, and the line below cuts the jobs to 2, with ranges 0 to 8 and 8 to 10. The lower bound
    // of 1 keeps that division valid for an empty loop.
    const int perJob = jobCount == 1 ? std::max(entryCount, 1) : std::max(batchSize, entryCount / jobCount + 1);
    // Jobs beyond the entries would have empty ranges; one job always runs (callback nodes).
    jobCount = std::max(1, std::min(jobCount, (entryCount + perJob - 1) / perJob));

    // The opaque and transparent passes split the queues at kTransparentRenderQueueFirst. The end
    // is exclusive, so a callback exactly at the border belongs to the transparent pass.
    const int firstQueue = opaque ? 0 : kTransparentRenderQueueFirst;
    const int endQueue = opaque ? kTransparentRenderQueueFirst : kRenderQueueEnd;
    const RenderNodeQueue& queue = *loop.context->queue;
    std::vector<ForwardShaderRenderLoopScratch*> scratches(size_t(jobCount), nullptr);
    for (int j = 0; j < jobCount; ++j)
    {
        ForwardShaderRenderLoopScratch* scratch = new ForwardShaderRenderLoopScratch(loop);
        // Each job changes keywords and properties while it draws, so it works on a copy and
        // leaves the caller's context and the other jobs alone.
        scratch->state.CopyFrom(state);
        scratch->first = std::min(j * perJob, entryCount);
        scratch->end = std::min(scratch->first + perJob, entryCount);
        // These start values are already right for a single job; with several jobs
        // PrepareForwardJobCursors replaces them.
        scratch->callbackCursor = queue.callbackNodeFirst;
        scratch->startQueue = firstQueue;
        scratch->firstQueue = firstQueue;
        scratch->endQueue = endQueue;
        scratch->shadowmask = shadowmask;
        // Callbacks behind the last entry have no entry to trigger them, so one job, the last, is
        // chosen to call them.
        scratch->lastJob = j == jobCount - 1;
        scratch->surfaceWidth = device.GetActiveRenderSurfaceWidth();
        scratch->surfaceHeight = device.GetActiveRenderSurfaceHeight();
        scratches[size_t(j)] = scratch;
    }
    if (jobCount > 1 && entryCount > 0 && queue.callbackNodeCount > 0)
    {
        // The cursors are read from the entries in their final order, so the work behind the fence
        // has to finish first. With one job or no callback nodes this wait is avoided and the jobs
        // depend on the fence instead.
        SyncFence(dependency);
        PrepareForwardJobCursors(scratches.data(), jobCount, loop, firstQueue, perJob);
    }
    std::vector<GfxDeviceAsyncCommandArg*> arguments(scratches.begin(), scratches.end());
    // The loop is passed as a bare pointer; the references held by the scratches keep it alive
    // while the jobs run.
    device.ExecuteAsyncJobs(jobCount, &ForwardRenderJob, arguments.data(), &loop, dependency);
    // This function gives up its hold on the scratches and must not touch them afterwards.
    for (ForwardShaderRenderLoopScratch* scratch : scratches)
        device.ReleaseAsyncCommandArg(scratch);
}

// ---- The render job --------------------------------------------------------------------------------

namespace
{
    // Needs both a loop with shadows and a renderer that receives them.
    bool ReceivesShadows(const ForwardShaderRenderLoop& loop, const RenderNode& node)
    {
        return (loop.flags & kForwardLoopAnyShadows) != 0 && (node.rendererFlags & kRendererReceiveShadowsBit) != 0;
    }

    void SetVertexLightsFromBlock(const ForwardLightBlock& block, const ActiveLightList& lights, const Matrix4x4f& view, BuiltinShaderParamValues& builtins,
                                  ShaderKeywordSet& keywords)
    {
        const ObjectLightRecord& record = block.lights;
        LightVectors vectors[kMaxVertexLights];
        int count = 0;
        for (int i = 0; i < record.vertexLightCount && count < kMaxVertexLights; ++i)
        {
            // Vertex lights follow the pixel lights in the list: with 2 pixel and 3 vertex lights
            // they are in slots 2, 3 and 4.
            const size_t slot = size_t(record.pixelLightCount + i);
            const CulledLight& light = lights.lights[size_t(record.lights[slot])];
            // A light without data takes no place in the output, so count can end below
            // vertexLightCount.
            if (light.lightData == nullptr)
                continue;
            LightVectors v = light.lightData->m_LightVectors;
            // The fade is multiplied into values 8 to 11 of a local copy, which leaves the light
            // data shared with other jobs unchanged.
            for (int c = 8; c < 12; ++c)
                v.v[c] *= record.fades[slot];
            vectors[count++] = v;
        }
        SetVertexLightConstants(count, vectors, view, builtins, keywords);
    }

    // The working state of one job, built on the stack and run once. It owns the batch renderer,
    // the caches of per-draw values and the tracker, so nothing of these is shared between jobs.
    class ForwardJob
    {
    public:
        ForwardJob(ForwardShaderRenderLoopScratch& scratch, ForwardShaderRenderLoop& loop)
            : m_Scratch(scratch), m_Loop(loop), m_Context(*loop.context), m_Device(*scratch.device), m_State(scratch.state),
              m_Builtins(m_Device.GetBuiltinParamValues()), m_Queue(*m_Context.queue),
              m_Batch(m_Queue, (loop.flags & kForwardLoopDynamicBatching) != 0, (loop.flags & kForwardLoopInstancing) != 0)
        {
            m_Batch.BindDevice(m_Device);
            // Forward add draws narrow the scissor to a light's area; the state found here is what
            // RestoreScissor returns to.
            m_ScissorWasOn = m_Device.IsScissorEnabled();
            m_Scissor = m_Device.GetScissorRect();
            InitLightmapScaleOffsetCache(m_Lightmaps, m_Batch, m_Builtins);
            InitLODFadeCache(m_LODFade, m_Batch, m_Builtins);
            InitSHCache(m_SH, m_Batch, m_Builtins, m_State);
            InitLightColorCache(m_LightColor, m_Batch, m_Builtins);
            InitReflectionProbeCache(m_ReflectionProbes, m_Batch, m_Builtins);
            // Scale 1 and offset 0 leave lightmap coordinates unchanged until a node brings its
            // own.
            SetLightmapScaleOffsets(m_Lightmaps, Vector4f(1, 1, 0, 0), Vector4f(1, 1, 0, 0));
            m_CbEnd = m_Queue.callbackNodeFirst + m_Queue.callbackNodeCount;
            m_Cursor = scratch.callbackCursor;
            m_CurrentQueue = scratch.startQueue;
        }

        void Run()
        {
            // Callbacks below the start queue belong to an earlier pass or job. A transparent job,
            // for example, passes over all callbacks of the opaque queues here.
            while (m_Cursor < m_CbEnd && CallbackQueue(m_Queue.GetNode(m_Cursor)) < m_Scratch.startQueue)
                ++m_Cursor;
            for (int i = m_Scratch.first; i < m_Scratch.end; ++i)
                DrawEntry(m_Loop.entries[size_t(i)]);
            // The nodes still collected must be drawn before the lines below change the state they
            // were collected for.
            m_Batch.Flush();
            InstancingModeOff(m_State);
            m_Device.SetBackfaceMode(false);
            ShadowKeywordsOff(m_State);
            RestoreScissor();
            // Runs after the clean-up, so the trailing callbacks do not see this job's shadow
            // keywords, scissor or backface mode.
            if (m_Scratch.lastJob && m_Context.callbacksDisabled == 0)
                CallCallbacksBelow(m_Scratch.endQueue);
        }

    private:
        // The batch must be flushed before this call, as both callers' paths do, so that collected
        // nodes are drawn ahead of the callback.
        void CallCallback(int index)
        {
            const RenderNode& node = m_Queue.GetNode(index);
            InstancingModeOff(m_State);
            // A callback may change any device state, so the tracker can no longer vouch for what
            // is set.
            m_Tracker.Forget();
            if (node.drawCallback != nullptr)
                node.drawCallback(m_Queue.GetNodes(), index, -1, &m_State);
        }

        // The callback nodes up to and including the queue.
        void CallCallbacksUpTo(int renderQueue)
        {
            while (m_Cursor < m_CbEnd && CallbackQueue(m_Queue.GetNode(m_Cursor)) <= renderQueue)
                CallCallback(m_Cursor++);
        }

        void CallCallbacksBelow(int endQueue)
        {
            while (m_Cursor < m_CbEnd && CallbackQueue(m_Queue.GetNode(m_Cursor)) < m_CurrentQueue)
                ++m_Cursor;
            while (m_Cursor < m_CbEnd && CallbackQueue(m_Queue.GetNode(m_Cursor)) < endQueue)
                CallCallback(m_Cursor++);
        }

        void RestoreScissor()
        {
            if (m_ScissorWasOn)
                m_Device.SetScissorRect(m_Scissor);
            else
                m_Device.DisableScissor();
        }

        // Draws one entry in a fixed order: callbacks due before it, its state and the reapply
        // decision, the per-draw values, then the lights and shader pass if needed. Forward add
        // entries are drawn at once per light; others join the batch.
        void DrawEntry(const RenderPassEntry& entry)
        {
            const RenderObjectData& record = m_Loop.records[size_t(entry.recordIndex)];
            const RenderNode& node = m_Queue.GetNode(int(record.nodeIndex));
            // The queue only moves up. Nodes of the lower queue are flushed first, so they are
            // drawn before the callbacks that come after them.
            if (record.renderQueue > m_CurrentQueue)
            {
                m_Batch.Flush();
                if (m_Context.callbacksDisabled == 0)
                    CallCallbacksUpTo(record.renderQueue);
                m_CurrentQueue = record.renderQueue;
            }

            const SharedMaterialData* material = node.materials[record.materialIndex].sharedData;
            const ForwardLightBlock* block = m_Loop.GetLightBlock(entry.recordIndex);
            const int type = entry.GetPassType();
            ForwardDrawState state;
            state.material = material;
            state.shader = record.shader;
            state.pass = entry.pass;
            // The subshader index fills the low bits and the drawing flags lie above it, so one
            // integer comparison covers both.
            state.flags = uint32_t(record.subShaderIndex) & ForwardDrawState::kSubShaderMask;
            if ((node.transformType & 4u) != 0)
                state.flags |= ForwardDrawState::kOddNegativeScale;
            // Only the kind of fade is part of the state: 0.3 sets kLODFade, -0.3 sets both bits,
            // 0 sets none. Fades 0.3 and 0.6 therefore share a state, and the exact value is set
            // per draw further down.
            if (node.lodFade != 0.0f)
                state.flags |= ForwardDrawState::kLODFade;
            if (node.lodFade < 0.0f)
                state.flags |= ForwardDrawState::kLODFadeNegative;
            if (ReceivesShadows(m_Loop, node))
                state.flags |= ForwardDrawState::kReceivesShadows;
            // Both 16-bit indices in one value: lightmap 2 and realtime lightmap 1 give
            // 0x00010002.
            state.lightmapIndices = uint32_t(node.lightmapIndex) | (uint32_t(node.realtimeLightmapIndex) << 16);
            state.lightBlock = block;

            const ShaderPropertySheet* properties = node.GetSingleCustomProperties();
            // With a per-material array, the sheet of this entry's material replaces the node's
            // single sheet.
            if (const RenderNodeCustomProperties* entries = node.GetCustomPropertiesArray())
                properties = entries[record.materialIndex].sheet;
            // Forward add entries never join the batch, so the question whether their properties
            // fit is not asked.
            const bool fits = type == kPassForwardAdd || m_Batch.CustomPropertiesFitBatch(properties, node.batchFlags) == kCustomPropertiesFit;
            const bool reapply = m_Tracker.NeedsReapply(type, state, fits);
            if (reapply)
            {
                // Flush before any new value is set, or the nodes collected so far would be drawn
                // with this entry's state.
                m_Batch.Flush();
                m_Tracker.Remember(state);
                SetLODFadeKeywordMode(m_State, (state.flags & ForwardDrawState::kLODFade) == 0 ? 0
                                               : (state.flags & ForwardDrawState::kLODFadeNegative) != 0 ? -1
                                                                                                         : 1);
                SetNegativeScaleSign(m_Builtins, (state.flags & ForwardDrawState::kOddNegativeScale) != 0);
            }

            // Per-draw values.
            ApplyNodeLightmapScaleOffsets(m_Lightmaps, node);
            if (type == kPassVertexLM)
                ApplyVertexLitLightmapMatrix(m_Lightmaps, node);
            SetLODFade(m_LODFade, node.lodFade);
            ApplyNodeReflectionProbes(int(record.nodeIndex), node);
            // Harmonics and main light fade vary per object even when the light lists are equal,
            // so they are applied outside the reapply block.
            if (type == kPassForwardBase && block != nullptr)
            {
                SHBlock sh;
                for (int v = 0; v < 7; ++v)
                    sh.vectors[v] = block->lights.shConstants[v];
                ApplySHBlock(m_SH, sh, block->lightingClass == 0);
                SetMainLightFade(m_LightColor, block->lights, *m_Loop.lights);
                m_ZeroSHApplied = false;
            }
            else if (!m_ZeroSHApplied)
            {
                // Other passes get zero harmonics, set once and not again until a base pass draw
                // has replaced them. For base, add, add the zeros are set at the first add only.
                ApplySHBlock(m_SH, SHBlock{}, true);
                m_ZeroSHApplied = true;
            }

            Shader* shader = record.shader;
            Prism::Pass& pass = *entry.pass;
            // The batch is already empty here, because the tracker asks for a reapply, and so a
            // flush, for every forward add entry.
            if (type == kPassForwardAdd)
            {
                DrawForwardAdd(entry, record, block, *material, shader, pass);
                return;
            }
            if (reapply)
            {
                const ActiveLightList& lights = *m_Loop.lights;
                if ((type == kPassVertex || type == kPassVertexLM) && block != nullptr)
                    SetVertexLightsFromBlock(*block, lights, m_Context.viewMatrix, m_Builtins, m_State.keywords);
                else if (type == kPassForwardBase && block != nullptr)
                {
                    SetForwardBaseLights(block->lights, lights, m_Builtins, m_State.keywords, &m_State.properties, m_Loop.attenuationTexture,
                                         m_Loop.spotCookie);
                    // The main light's shadows: the main record's when it is the main shadow light,
                    // else its own record's.
                    const int32_t main = block->lights.mainLight;
                    // Null when there is no main light, the node receives no shadows or the light
                    // has no record; the shadow keywords are then switched off so none remain from
                    // the previous object.
                    const ForwardShadowRecord* record = main >= 0 && ReceivesShadows(m_Loop, node) ? FindForwardShadowRecord(m_Loop, main) : nullptr;
                    if (record != nullptr)
                        ApplyForwardShadowMap(m_State, m_Builtins, m_Loop, lights.lights[size_t(main)], record);
                    else
                        ShadowKeywordsOff(m_State);
                }
                const uint16_t indices[2] = {node.lightmapIndex, node.realtimeLightmapIndex};
                ApplyRenderNodeLightmaps(m_Loop.sceneSettings.lightmaps, indices, m_State.keywords, m_Builtins);
                // Comes after the light, shadow and lightmap calls, because those set the keywords
                // and values that the pass is applied with.
                m_Batch.ApplyShaderPass(m_State, *material, shader, pass, entry.GetPassIndex(), node.batchFlags, (entry.flags & kPassEntryMultiPass) != 0,
                                        false, m_Loop.grabPasses);
                // Asked only now, since whether the batch is instancing is settled by applying the
                // pass.
                if (type == kPassForwardBase && block != nullptr && m_Batch.IsInstancing())
                    SetMainLightColorDirect(m_LightColor, block->lights, lights);
            }
            // The node is only collected here; Run's last flush makes sure that none is left
            // undrawn.
            m_Batch.Add(int(record.nodeIndex), record.subMeshIndex);
        }

        // The node's blend of its probes (the default reflection without them), applied when it
        // differs from the last one.
        void ApplyNodeReflectionProbes(int nodeIndex, const RenderNode& node)
        {
            const SharedSceneRenderData* shared = m_Context.shared;
            // Without shared scene data the probe values stay as they are.
            if (shared == nullptr)
                return;
            ReflectionProbeBlendData blend;
            CalculateRenderNodeReflectionProbeBlend(shared->defaultReflectionBlend, shared->visibleReflectionProbes, node, shared->perObjectLists.probeIndices,
                                                    shared->perObjectLists.probeOffsets, nodeIndex, blend);
            const ReflectionProbeBlock probes = MakeReflectionProbeBlock(blend);
            // Neighbouring nodes often have the same blend, and setting it again would be wasted
            // work.
            if (probes == m_ReflectionProbes.block)
                return;
            m_ReflectionProbes.block = probes;
            SetReflectionProbes(m_Batch, probes);
        }

        // Draws the object once for each of its pixel lights. Nothing is batched, because the
        // light values change between any two draws.
        void DrawForwardAdd(const RenderPassEntry& entry, const RenderObjectData& record, const ForwardLightBlock* block, const SharedMaterialData& material,
                            Shader* shader, Prism::Pass& pass)
        {
            if (block == nullptr)
                return;
            const ActiveLightList& lights = *m_Loop.lights;
            const ObjectLightRecord& objectLights = block->lights;
            const bool receivesShadows = ReceivesShadows(m_Loop, m_Queue.GetNode(int(record.nodeIndex)));
            for (int i = 0; i < objectLights.pixelLightCount; ++i)
            {
                const CulledLight& light = lights.lights[size_t(objectLights.lights[size_t(i)])];
                if (light.lightData == nullptr)
                    continue;
                float fade = objectLights.fades[size_t(i)];
                // Only the last pixel light gets the extra fade: with fades 1, 0.8, 0.5 and a last
                // fade of 0.4 the third light is drawn at 0.2.
                if (i == objectLights.pixelLightCount - 1)
                    fade *= objectLights.lastPixelLightFade;
                SetPassLight(*light.lightData, m_Builtins, m_State.keywords, &m_State.properties, fade, m_Loop.attenuationTexture, m_Loop.spotCookie);
                const bool directional = light.type == kLightDirectional;
                // A directional light reaches the whole view, so only other light types are
                // limited to a rectangle, which is undone after the draw.
                if (!directional)
                    SetLightScissorRect(m_Device, light, m_Context.viewport, m_Context.stackTargetType != 3, 0, 0);
                const int32_t lightIndex = objectLights.lights[size_t(i)];
                const ForwardShadowRecord* shadows = receivesShadows ? FindForwardShadowRecord(m_Loop, lightIndex) : nullptr;
                if (shadows != nullptr)
                    ApplyForwardShadowMap(m_State, m_Builtins, m_Loop, light, shadows);
                else
                    ShadowKeywordsOff(m_State);
                m_Batch.RenderSingle(m_State, material, shader, pass, entry.GetPassIndex(), int(record.nodeIndex), record.subMeshIndex, m_Loop.grabPasses, 0);
                if (!directional)
                    RestoreScissor();
            }
        }

        // Members are initialised in this order and later ones read earlier ones: m_Loop before
        // m_Context, m_Device before m_Builtins, and m_Queue before m_Batch. Keep it when adding
        // members.
        ForwardShaderRenderLoopScratch& m_Scratch;
        ForwardShaderRenderLoop& m_Loop;
        RenderLoopContext& m_Context;
        GfxDevice& m_Device;
        ShaderPassContext& m_State;
        BuiltinShaderParamValues& m_Builtins;
        RenderNodeQueue& m_Queue;
        BatchRenderer m_Batch;
        LightmapScaleOffsetCache m_Lightmaps;
        LODFadeCache m_LODFade;
        SHCache m_SH;
        LightColorCache m_LightColor;
        ReflectionProbeCache m_ReflectionProbes;
        ForwardJobReapplyTracker m_Tracker;
        bool m_ZeroSHApplied = false;
        bool m_ScissorWasOn = false;
        RectInt m_Scissor;
        int m_Cursor = 0;
        int m_CbEnd = 0;
        int m_CurrentQueue = 0;
    };
}

void ForwardRenderJob(GfxDeviceAsyncCommandArg* argument, void* loop)
{
    ForwardShaderRenderLoopScratch& scratch = *static_cast<ForwardShaderRenderLoopScratch*>(argument);
    // The ForwardJob constructor dereferences the device, so a scratch that carries none gets the
    // current device first.
    if (scratch.device == nullptr)
        scratch.device = &GetGfxDevice();
    ForwardJob job(scratch, *static_cast<ForwardShaderRenderLoop*>(loop));
    job.Run();
}

bool ApplyForwardShadowMap(ShaderPassContext& state, BuiltinShaderParamValues& builtins, const ForwardShaderRenderLoop& loop, const CulledLight& light,
                           const ForwardShadowRecord* record)
{
    // Returns false with the shadow keywords off if the record, its map or the light's data is
    // absent, so the caller has nothing to clean up.
    if (record == nullptr || record->shadowMap == nullptr || light.lightData == nullptr)
    {
        ShadowKeywordsOff(state);
        return false;
    }
    const SharedLightData& data = *light.lightData;
    const RenderTexture& texture = *record->shadowMap;
    builtins.SetMatrix(kShaderMatWorldToShadow, record->worldToShadow[0]);
    // At least 1, because both sizes are divided by below.
    const int width = std::max(1, texture.GetWidth()), height = std::max(1, texture.GetHeight());
    // Looked up once; C++ guarantees a single initialisation even when several jobs get here
    // together.
    static const int32_t shadowMapName = ShaderPropertyNameToID("_ShadowMapTexture");
    state.properties.SetTextureById(ShaderTexturePropertyNames(shadowMapName), int32_t(texture.GetTextureID().id), width, height, 1.0f / float(width),
                                    1.0f / float(height));
    // A point light's map is a cube.
    if (texture.GetDimension() != kTexDim2D)
        state.properties.SetTextureParams(shadowMapName, int32_t(texture.GetTextureID().id), texture.GetDimension(), 0);
    if (light.type == kLightPoint)
    {
        const float range = data.m_Range;
        const float farPlane = range * 1.01f;
        // The light's own near plane wins if it is larger than 1% of the range, itself capped at
        // 0.1. Range 5 gives a floor of 0.05, range 50 a floor of 0.1.
        const float nearPlane = std::max(data.m_Shadows.m_NearPlane, std::min(range * 0.01f, 0.1f));
        // The last component is one over the range, or 0 for a range of 0 to avoid the division.
        SetBuiltinVector(builtins, "_LightPositionRange", Vector4f(light.position.x, light.position.y, light.position.z, range > 0.0f ? 1.0f / range : 0.0f));
        SetBuiltinVector(builtins, "_LightProjectionParams",
                         Vector4f(farPlane / (nearPlane - farPlane), farPlane * nearPlane / (nearPlane - farPlane), data.m_Shadows.m_Bias, 0.97f));
    }
    Vector4f fade;
    ComputeLightShadowFadeVector(loop.shadowFarClip, fade, data.m_Shadows.m_Strength, loop.shadowDistance, loop.shadowFadeRadius);
    // The same vector is set under two names, so both must be kept in step.
    SetBuiltinVector(builtins, "velto_LightmapFade", fade);
    SetBuiltinVector(builtins, "_LightShadowData", fade);
    // Half a texel each way, about 0.00049 for a width of 1024. The four offsets are the corners
    // of a one-texel square around the sample point.
    const float x = 0.5f / float(width), y = 0.5f / float(height);
    SetBuiltinVector(builtins, "_ShadowOffsets0", Vector4f(-x, -y, 0, 0));
    SetBuiltinVector(builtins, "_ShadowOffsets1", Vector4f(x, -y, 0, 0));
    SetBuiltinVector(builtins, "_ShadowOffsets2", Vector4f(-x, y, 0, 0));
    SetBuiltinVector(builtins, "_ShadowOffsets3", Vector4f(x, y, 0, 0));
    SetupShadowKeywordFlags(state, light.type, data.m_Shadows.m_Type, loop.shadowProjection, record->screenSpace,
                            (loop.flags & kForwardLoopSoftShadows) != 0);
    // A directional light's map read directly names its cascade count.
    if (light.type == kLightDirectional && !record->screenSpace)
    {
        // Done after SetupShadowKeywordFlags so that this choice is the final one: a count of 1
        // turns SHADOWS_SINGLE_CASCADE on, a count of 4 turns it off.
        if (record->cascadeCount <= 1)
            state.keywords.Enable(kKeywordShadowsLast);
        else
            state.keywords.Disable(kKeywordShadowsLast);
    }
    return true;
}
