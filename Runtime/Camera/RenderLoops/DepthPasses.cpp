/*
 * Draws a camera's scene either as depth, through the shaders' shadow caster passes, or with a
 * replacement shader. Both routes run alike: an entry point gets the shared scene data from the
 * cull results, builds one entry per drawable node and material slot, and drops the pass if
 * nothing is left. Otherwise the entries are sorted on a worker while the device is handed render
 * jobs that wait on the sort's fence, each drawing its own slice. The reference-counted pass
 * argument carries entries, view matrix and fence between these steps, and holds the shared scene
 * data alive. The depth job merges neighbouring entries into batches, while the replacement job
 * draws entry by entry.
 */
#include "Runtime/Camera/RenderLoops/DepthPasses.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/PerDrawCaches.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopSort.h"
#include "Runtime/Camera/RenderLoops/ScreenSpaceShadows.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeDrawing.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
    enum
    {
        kDepthPassKeywordInstancing = 26,
        kDepthPassKeywordProceduralInstancing = 27,
        kDepthPassLightDirectional = 1,
        kDepthPassHardShadows = 1,
        // The value of the two-bit cast-shadows field in the renderer flags that marks a node as
        // shadows only.
        kDepthPassRendererShadowsOnly = 3,
        // Up to this many jobs keep their scratch pointers in a stack array. At one job more per
        // 256 entries, a pass needs at least 63744 entries to exceed it.
        kDepthPassMaxStackJobs = 249,
    };

    // Reinterprets the float's bits without breaking aliasing rules. Among floats of the same sign
    // these bits, read as an integer, grow with the magnitude, which is what lets the sort key
    // hold a depth.
    uint32_t DepthPassFloatBits(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }

    // The static batch id of a node: its mesh inside a static-batch range, none outside one.
    uint32_t DepthPassStaticBatchID(const RenderNode& node) { return node.staticBatchSubsetCount != 0 ? node.meshID : 0u; }

    // Picks the submesh for a material slot. Inside a static batch the slot is clamped to the
    // node's subsets, so surplus materials draw the last one again: first subset 10, three subsets
    // and slot 5 give 10 + min(5, 2) = 12. Outside a batch the slot is added unclamped.
    int DepthPassSubMesh(const RenderNode& node, uint32_t materialIndex)
    {
        const int count = node.staticBatchSubsetCount;
        const int offset = count != 0 ? std::min(int(materialIndex), count - 1) : int(materialIndex);
        return int(node.staticBatchFirstSubset) + offset;
    }

    // The world-to-camera matrix of the camera being rendered, else the device's view.
    Matrix4x4f DepthPassViewMatrix()
    {
        if (RenderManager* manager = GetRenderManager())
            if (Camera* camera = manager->GetCurrentCamera())
                return camera->GetWorldToCameraMatrix();
        return GetGfxDevice().GetViewMatrix();
    }

    // View-space z of the bounds centre (negative in front of the camera).
    float DepthPassViewDepth(const Matrix4x4f& view, const Vector3f& p)
    {
        return view.Get(2, 0) * p.x + view.Get(2, 1) * p.y + view.Get(2, 2) * p.z + view.Get(2, 3);
    }

    // The queue of the chosen subshader, or the shader-wide one when the index is out of range. A
    // missing shader, or one without runtime data, counts as 2000.
    int DepthPassShaderQueue(const Shader* shader, int subShader)
    {
        const Prism::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr)
            return 2000;
        return subShader >= 0 && subShader < runtime->GetSubShaderCount() ? runtime->GetQueue(subShader) : runtime->m_Queue;
    }

    // The material's override tags as the subshader choice reads them (sorted by tag id).
    void DepthPassMaterialTags(const SharedMaterialData* material, std::vector<ShaderTagPair>& tags)
    {
        // The callers pass one vector through a whole build, so clearing it here drops the
        // previous material's tags while its storage is reused.
        tags.clear();
        if (material != nullptr)
            for (const SharedMaterialData::TagOverride& entry : material->tagOverrides)
                tags.push_back(ShaderTagPair{entry.first, entry.second});
    }

    // Chooses the subshader from the material's own shader, its override tags and the replacement
    // request. The material is dereferenced, so callers check it for null first; they treat a
    // negative result as "not drawn".
    int DepthPassSubShader(const SharedMaterialData* material, const ReplacementRequest& replacement, std::vector<ShaderTagPair>& tags)
    {
        DepthPassMaterialTags(material, tags);
        return GetReplacementSubShaderIndex(material->shader, replacement.shader, replacement.tagID, tags.data(), int(tags.size()));
    }

    // Without build settings dynamic batching counts as off.
    bool BuildSettingsAllowDynamicBatching()
    {
        const BuildSettings* build = GetBuildSettingsPtr();
        return build != nullptr && build->EnableDynamicBatching();
    }

    // Falls back to 1 when there are no quality settings or no levels, since the current level
    // can't be read then. The depth job passes the value on to the shadow keyword setup.
    int DepthPassQualityShadowProjection()
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        return quality != nullptr && quality->GetLevelCount() > 0 ? quality->GetCurrent().shadowProjection : 1;
    }
}

// ---- Sort keys and orders --------------------------------------------------------------------------

uint64_t MakeDepthPassSortKey(const RenderNode& node, int subShaderIndex, float depth, const SharedMaterialData* material)
{
    // Key layout from the top: subshader (8 bits), static batch (14), coarse depth (10), material
    // (8), first subset (8), static batch again (16). The low 14 batch bits sit high to keep a
    // batch together; the 16 at the bottom still separate ids such as 0x0001 and 0x4001, whose low
    // 14 bits agree.
    const uint32_t staticBatch = DepthPassStaticBatchID(node);
    // Nodes outside a static batch get all ones, which places them behind the batched nodes of the
    // same subshader.
    const uint64_t batchHigh = node.staticBatchSubsetCount != 0 ? uint64_t(staticBatch & 0x3FFFu) : 0x3FFFu;
    // Keeps the sign, the exponent and one mantissa bit. View depths are negative in front of the
    // camera, so nearer goes first: -1 gives 0x2FE and -10 gives 0x304. The steps are wide: -11
    // also gives 0x304, and -12 starts 0x305.
    const uint64_t coarseDepth = DepthPassFloatBits(depth) >> 22;
    // Bits 1 to 8 of the material id reach the key, so different materials can share a value:
    // 0x006 and 0x206 both give 3. Equal keys therefore don't prove equal materials, and the depth
    // job compares the real pointers before it batches.
    const uint32_t materialKey = material != nullptr ? uint32_t(material->ownerMaterial) & 0xFFFu : 0u;
    return (uint64_t(uint32_t(subShaderIndex) & 0xFFu) << 56) | (batchHigh << 42) | (coarseDepth << 32) | (uint64_t((materialKey >> 1) & 0xFFu) << 24) |
           (uint64_t(node.staticBatchFirstSubset & 0xFFu) << 16) | uint64_t(staticBatch & 0xFFFFu);
}

// Equal keys fall back to the material slot, compared as signed, lower slot first.
bool DepthPassEntryLess(const DepthPassEntry& a, const DepthPassEntry& b)
{
    if (a.sortKey != b.sortKey)
        return a.sortKey < b.sortKey;
    return int32_t(a.materialIndex) < int32_t(b.materialIndex);
}

// The node's sorting key outranks everything, so subshader, batch and depth matter just among
// nodes that share it. The last tie goes to the higher canvas order.
bool ReplacementPassEntryLess(const ReplacementPassEntry& a, const ReplacementPassEntry& b)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.sortKey != b.sortKey)
        return a.sortKey < b.sortKey;
    return a.canvasOrder > b.canvasOrder;
}

// An introsort is not stable: entries that compare equal have no guaranteed order between them.
void SortDepthPassEntries(DepthPassEntry* entries, int count) { RenderLoopIntroSort(entries, count, &DepthPassEntryLess); }
void SortReplacementPassEntries(ReplacementPassEntry* entries, int count) { RenderLoopIntroSort(entries, count, &ReplacementPassEntryLess); }

// ---- Job split -------------------------------------------------------------------------------------

int GetDepthPassJobCount(const GfxDevice& device, int entryCount)
{
    // Caps the device's suggestion at one job per started block of 256 entries, and never goes
    // below one. With 600 entries the cap is 600 / 256 + 1 = 3.
    return std::max(1, std::min(device.GetParallelRenderJobCount(entryCount), entryCount / 256 + 1));
}

// Splits the entries into equal slices, with the remainder going to the last job: 10 entries over
// 3 jobs give 0-2, 3-5 and 6-9. The job count must not be zero.
void GetDepthPassJobRange(int entryCount, int jobCount, int job, int& first, int& count)
{
    const int perJob = entryCount / jobCount;
    first = job * perJob;
    count = job == jobCount - 1 ? entryCount - first : perJob;
}

// ---- Pass arguments --------------------------------------------------------------------------------

DepthPass::DepthPass(SharedSceneRenderData& data) : shared(&data), entries(kMemTempJobAlloc) { data.AddRef(); }
DepthPass::~DepthPass() { shared->Release(); }
ReplacementPass::ReplacementPass(SharedSceneRenderData& data) : shared(&data), entries(kMemTempJobAlloc) { data.AddRef(); }
ReplacementPass::~ReplacementPass() { shared->Release(); }

// ---- Building entries ------------------------------------------------------------------------------

namespace
{
    // Appends an entry if the slot can draw depth: it needs material data, a matching subshader, a
    // render queue in the opaque range and a shadow caster pass. A slot that fails a test is
    // dropped silently, so the entry count can be far below the number of slots.
    void AddDepthPassEntry(DepthPass& pass, const RenderNode& node, uint32_t nodeIndex, uint32_t slot, float depth, const ReplacementRequest& replacement,
                           std::vector<ShaderTagPair>& tags)
    {
        if (node.materials == nullptr || int(slot) >= node.materialCount)
            return;
        const RenderNodeMaterial& material = node.materials[slot];
        if (material.sharedData == nullptr)
            return;
        const int subShader = DepthPassSubShader(material.sharedData, replacement, tags);
        if (subShader < 0)
            return;
        // A replacement shader takes the place of the material's own shader for the queue and
        // caster pass lookups as well as for the drawing.
        Shader* shader = replacement.shader != nullptr ? replacement.shader : material.sharedData->shader;
        if (shader == nullptr)
            return;
        // A custom queue on the material wins over the shader's; a negative value means none is
        // set. A transparent custom queue thus keeps an opaque shader out of the depth pass.
        const int queue = material.customRenderQueue >= 0 ? material.customRenderQueue : DepthPassShaderQueue(shader, subShader);
        if (queue > kOpaqueRenderQueueLast)
            return;
        int passIndex = 0;
        if (shader->GetShadowCasterPassToUse(subShader, passIndex) == nullptr)
            return;
        DepthPassEntry entry;
        entry.sortKey = MakeDepthPassSortKey(node, subShader, depth, material.sharedData);
        entry.nodeIndex = nodeIndex;
        // Kept in full here, because the sort key holds just the low 8 bits of the index.
        entry.subShaderIndex = uint32_t(subShader);
        entry.shader = shader;
        entry.materialIndex = slot;
        pass.entries.push_back(entry);
    }

    // Unlike the depth variant this tests neither the render queue nor a caster pass, so
    // transparent materials are included. A replacement shader is required. The node's fade and
    // sorting values are copied into the entry for the comparison and the render job.
    void AddReplacementPassEntry(ReplacementPass& pass, const RenderNode& node, uint32_t nodeIndex, uint32_t slot, float depth,
                                 const ReplacementRequest& replacement, std::vector<ShaderTagPair>& tags)
    {
        if (replacement.shader == nullptr || node.materials == nullptr || int(slot) >= node.materialCount)
            return;
        const SharedMaterialData* material = node.materials[slot].sharedData;
        if (material == nullptr)
            return;
        const int subShader = DepthPassSubShader(material, replacement, tags);
        if (subShader < 0)
            return;
        ReplacementPassEntry entry;
        entry.sortKey = MakeDepthPassSortKey(node, subShader, depth, material);
        entry.nodeIndex = nodeIndex;
        entry.subShaderIndex = uint32_t(subShader);
        entry.shader = replacement.shader;
        entry.materialIndex = slot;
        entry.lodFade = node.lodFade;
        entry.sortingKey = node.sortingKey;
        entry.sortingGroup = node.rendererWord;
        entry.canvasOrder = node.sortingTieBreak;
        pass.entries.push_back(entry);
    }

    // Such nodes exist to cast shadows and must not show up in the camera's depth.
    bool IsShadowsOnlyNode(const RenderNode& node) { return ((node.rendererFlags >> kRendererCastShadowsShift) & 3u) == kDepthPassRendererShadowsOnly; }
}

// Fills the pass from the whole node queue when `records` is null, otherwise from the given list.
// The settings the render jobs need are captured here as well, so the jobs read them from the pass
// and not from the global settings.
void BuildDepthPassEntries(DepthPass& pass, const RenderObjectData* records, int count, const ReplacementRequest& replacement, bool noDynamicBatching)
{
    pass.shadowProjection = DepthPassQualityShadowProjection();
    pass.instancing = true;
    // The build settings and the caller must both allow dynamic batching.
    pass.dynamicBatching = BuildSettingsAllowDynamicBatching() && !noDynamicBatching;
    pass.viewMatrix = DepthPassViewMatrix();
    const RenderNodeQueue& queue = pass.shared->queue;
    std::vector<ShaderTagPair> tags;
    // Null means the whole queue, not an empty list. Every material slot of a node becomes a
    // candidate, and all slots share the depth of the node's bounds centre.
    if (records == nullptr)
    {
        for (int i = 0; i < queue.GetNodeCount(); ++i)
        {
            const RenderNode& node = queue.GetNode(i);
            // Callback nodes count like any other: their material slots (none for a projector's)
            // are drawn through the batch with the slot's caster pass.
            if (IsShadowsOnlyNode(node))
                continue;
            const float depth = DepthPassViewDepth(pass.viewMatrix, node.worldBounds.m_Center);
            for (int j = 0; j < node.materialCount; ++j)
                AddDepthPassEntry(pass, node, uint32_t(i), uint32_t(j), depth, replacement, tags);
        }
        return;
    }
    for (int r = 0; r < count; ++r)
    {
        const RenderObjectData& record = records[r];
        if (int(record.nodeIndex) >= queue.GetNodeCount())
            continue;
        // A record names one node and one slot, and its sort distance takes the place of the view
        // depth in the key.
        AddDepthPassEntry(pass, queue.GetNode(int(record.nodeIndex)), record.nodeIndex, record.materialIndex, record.sortDistance, replacement, tags);
    }
}

// Works like the depth build, but shadows-only nodes are not filtered out of the whole-queue walk.
void BuildReplacementPassEntries(ReplacementPass& pass, const RenderObjectData* records, int count, const ReplacementRequest& replacement)
{
    pass.viewMatrix = DepthPassViewMatrix();
    pass.dynamicBatching = BuildSettingsAllowDynamicBatching() ? 1 : 0;
    const RenderNodeQueue& queue = pass.shared->queue;
    std::vector<ShaderTagPair> tags;
    if (records == nullptr)
    {
        for (int i = 0; i < queue.GetNodeCount(); ++i)
        {
            const RenderNode& node = queue.GetNode(i);
            const float depth = DepthPassViewDepth(pass.viewMatrix, node.worldBounds.m_Center);
            for (int j = 0; j < node.materialCount; ++j)
                AddReplacementPassEntry(pass, node, uint32_t(i), uint32_t(j), depth, replacement, tags);
        }
        return;
    }
    for (int r = 0; r < count; ++r)
    {
        const RenderObjectData& record = records[r];
        if (int(record.nodeIndex) >= queue.GetNodeCount())
            continue;
        AddReplacementPassEntry(pass, queue.GetNode(int(record.nodeIndex)), record.nodeIndex, record.materialIndex, record.sortDistance, replacement, tags);
    }
}

// ---- Render jobs -----------------------------------------------------------------------------------

namespace
{
    // What two neighbouring entries must have in common to go into one batch. The subshader index,
    // the mirrored-scale bit and the LOD fade bits are packed into one word so that a single
    // compare covers them: subshader 2, mirrored, with fade -0.5 gives 0x38002.
    struct DepthDrawState
    {
        enum : uint32_t
        {
            kSubShaderMask = 0x7FFF,
            kOddNegativeScale = 1u << 15,
            kLODFade = 1u << 16,
            kLODFadeNegative = 1u << 17,
        };
        const SharedMaterialData* material = nullptr;
        const Shader* shader = nullptr;
        const Prism::Pass* pass = nullptr;
        // Real entries set bits 0 to 17 at most, so this start value matches none of them and the
        // first entry drawn always applies its pass.
        uint32_t flags = 0xFFFFFFFFu;
        int passIndex = -1;

        // The pass index is left out, since it comes from the same lookup as the pass pointer,
        // which is compared.
        bool operator==(const DepthDrawState& other) const
        {
            return material == other.material && shader == other.shader && pass == other.pass && flags == other.flags;
        }
    };

    // A node has either an array with one property sheet per material slot, or a single sheet that
    // serves all its slots.
    const ShaderPropertySheet* DepthPassNodeProperties(const RenderNode& node, uint32_t materialIndex)
    {
        if (const RenderNodeCustomProperties* entries = node.GetCustomPropertiesArray())
            return entries[materialIndex].sheet;
        return node.GetSingleCustomProperties();
    }

    void DepthPassInstancingOff(ShaderPassContext& state)
    {
        state.keywords.Disable(kDepthPassKeywordInstancing);
        state.keywords.Disable(kDepthPassKeywordProceduralInstancing);
    }

    // Looks the name up once, on first use, and keeps the index; -1 means there is no built-in
    // vector of that name. Initialising a function-local static is thread-safe in C++, which
    // matters because several render jobs can get here together.
    int LightShadowBiasIndex()
    {
        static const int index = [] {
            int found = -1;
            return FindBuiltinVectorParam("velto_LightShadowBias", &found) ? found : -1;
        }();
        return index;
    }

    // Consumes the caller's reference on the pass, so the caller must not touch the pass
    // afterwards. One extra reference goes to the sort job, which releases it when done.
    template<class Pass, class Scratch>
    void ScheduleDepthOrReplacementJobs(Pass& pass, JobFunc* sortJob, GfxDeviceAsyncJobFunc* renderJob, const ShaderPassContext& passContext)
    {
        // The sort runs on a worker; the render jobs wait for its fence.
        pass.AddRef();
        // Without a job queue the sort runs right here, and the fence has nothing to wait for.
        if (IsJobQueueCreated())
            ScheduleJob(pass.sortFence, sortJob, &pass);
        else
            sortJob(&pass);

        GfxDevice& device = GetGfxDevice();
        // The size can be read while the sort is still running, since sorting reorders the entries
        // without adding or removing any.
        const int entryCount = int(pass.entries.size());
        const int jobCount = GetDepthPassJobCount(device, entryCount);
        GfxDeviceAsyncCommandArg* onStack[kDepthPassMaxStackJobs];
        std::vector<GfxDeviceAsyncCommandArg*> onHeap;
        GfxDeviceAsyncCommandArg** scratches = onStack;
        if (jobCount > kDepthPassMaxStackJobs)
        {
            onHeap.resize(size_t(jobCount));
            scratches = onHeap.data();
        }
        for (int j = 0; j < jobCount; ++j)
        {
            Scratch* scratch = new Scratch();
            // Each job gets its own copy of the shader state, so keyword changes in one job reach
            // neither the other jobs nor the caller's context.
            scratch->state.CopyFrom(passContext);
            GetDepthPassJobRange(entryCount, jobCount, j, scratch->first, scratch->count);
            scratches[j] = scratch;
        }
        // The slices are positions in the sorted array, so a job that started before the sort had
        // finished would draw the wrong entries or miss some. The fence prevents that.
        device.ExecuteAsyncJobs(jobCount, renderJob, scratches, &pass, pass.sortFence);
        // The fence is a member of the pass, so it is completed before this function gives up its
        // reference. The scratches and the pass are released through the device, which was handed
        // them for its jobs.
        SyncFence(pass.sortFence);
        for (int j = 0; j < jobCount; ++j)
            device.ReleaseAsyncCommandArg(scratches[j]);
        device.ReleaseAsyncCommandArg(&pass);
    }

    void DepthPassSortJob(void* userData)
    {
        DepthPass* pass = static_cast<DepthPass*>(userData);
        SortDepthPassEntries(pass->entries.data(), int(pass->entries.size()));
        // Gives back the reference taken when the job was scheduled. The entries must not be used
        // through this pointer after it.
        pass->Release();
    }

    void ReplacementPassSortJob(void* userData)
    {
        ReplacementPass* pass = static_cast<ReplacementPass*>(userData);
        SortReplacementPassEntries(pass->entries.data(), int(pass->entries.size()));
        pass->Release();
    }
}

// Draws one slice of the sorted entries. It walks them in order, collects nodes in the batch while
// their draw state stays the same, and flushes whenever the state or the custom properties force a
// new pass setup.
void DepthPassRenderJob(GfxDeviceAsyncCommandArg* argument, void* userData)
{
    DepthOrReplacementPassScratch& scratch = *static_cast<DepthOrReplacementPassScratch*>(argument);
    DepthPass& pass = *static_cast<DepthPass*>(userData);
    GfxDevice& device = scratch.device != nullptr ? *scratch.device : GetGfxDevice();
    RenderNodeQueue& queue = pass.shared->queue;
    ShaderPassContext& state = scratch.state;
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();

    BatchRenderer batch(queue, pass.dynamicBatching, pass.instancing);
    batch.BindDevice(device);
    LODFadeCache lodFade;
    InitLODFadeCache(lodFade, batch, builtins);
    DepthDrawState last;

    // The matrix captured when the entries were built, not whatever view this device holds when
    // the job runs.
    device.SetViewMatrix(pass.viewMatrix);
    if (const int bias = LightShadowBiasIndex(); bias >= 0)
    {
        // The x and z parts of the shadow bias are cleared for these draws, as the caster passes
        // render the camera's view here and not a shadow map. The y and w parts keep their values.
        Vector4f value = builtins.GetVector(bias);
        value.x = 0.0f;
        value.z = 0.0f;
        builtins.SetVector(bias, value);
    }
    SetupShadowKeywordFlags(state, kDepthPassLightDirectional, kDepthPassHardShadows, pass.shadowProjection, false, false);

    const int end = std::min(scratch.first + scratch.count, int(pass.entries.size()));
    for (int i = scratch.first; i < end; ++i)
    {
        const DepthPassEntry& entry = pass.entries[size_t(i)];
        const RenderNode& node = queue.GetNode(int(entry.nodeIndex));
        const SharedMaterialData* material = node.materials[entry.materialIndex].sharedData;
        DepthDrawState next;
        next.material = material;
        next.shader = entry.shader;
        // The entry stores no pass, so the lookup made when it was built is repeated to get both
        // the pass and its index.
        next.pass = entry.shader->GetShadowCasterPassToUse(int(entry.subShaderIndex), next.passIndex);
        if (next.pass == nullptr || material == nullptr)
            continue;
        next.flags = entry.subShaderIndex & DepthDrawState::kSubShaderMask;
        // Bit 2 of the transform type marks a mirrored node. Mirrored and unmirrored nodes need a
        // different scale sign and can't share a batch.
        if ((node.transformType & 4u) != 0)
            next.flags |= DepthDrawState::kOddNegativeScale;
        // Only the presence and sign of the fade split the state, because they choose the keyword
        // mode: 0 for none, 1 for positive, -1 for negative. The amount itself goes through the
        // fade cache.
        if (node.lodFade != 0.0f)
            next.flags |= DepthDrawState::kLODFade;
        if (node.lodFade < 0.0f)
            next.flags |= DepthDrawState::kLODFadeNegative;
        SetLODFade(lodFade, node.lodFade);

        // Nodes with equal state can still carry property sheets that don't go together in one
        // batch, which also forces a fresh pass setup.
        const bool fits = batch.CustomPropertiesFitBatch(DepthPassNodeProperties(node, entry.materialIndex), node.batchFlags) == kCustomPropertiesFit;
        if (!(next == last) || !fits)
        {
            // The flush must come first: the nodes collected so far belong to the previous state,
            // and would otherwise be drawn with the new keywords, scale sign and pass.
            batch.Flush();
            last = next;
            SetLODFadeKeywordMode(state, (next.flags & DepthDrawState::kLODFade) == 0 ? 0 : (next.flags & DepthDrawState::kLODFadeNegative) != 0 ? -1 : 1);
            SetNegativeScaleSign(builtins, (next.flags & DepthDrawState::kOddNegativeScale) != 0);
            batch.ApplyShaderPass(state, *material, entry.shader, *const_cast<Prism::Pass*>(next.pass), next.passIndex, node.batchFlags, false, false,
                                  nullptr);
        }
        batch.Add(int(entry.nodeIndex), DepthPassSubMesh(node, entry.materialIndex));
    }
    // Draws the last batch, which no later state change would push out.
    batch.Flush();
    DepthPassInstancingOff(state);
}

// Draws each entry with all passes of its chosen subshader before going on to the next, so the
// sorted order between objects holds across passes. Nothing is collected over entries, hence no
// state compare; fade and scale sign are set anew for each one.
void ReplacementPassRenderJob(GfxDeviceAsyncCommandArg* argument, void* userData)
{
    DepthOrReplacementPassScratch& scratch = *static_cast<DepthOrReplacementPassScratch*>(argument);
    ReplacementPass& pass = *static_cast<ReplacementPass*>(userData);
    GfxDevice& device = scratch.device != nullptr ? *scratch.device : GetGfxDevice();
    RenderNodeQueue& queue = pass.shared->queue;
    ShaderPassContext& state = scratch.state;
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();

    BatchRenderer batch(queue, pass.dynamicBatching != 0, true);
    batch.BindDevice(device);
    device.SetViewMatrix(pass.viewMatrix);

    const int end = std::min(scratch.first + scratch.count, int(pass.entries.size()));
    for (int i = scratch.first; i < end; ++i)
    {
        const ReplacementPassEntry& entry = pass.entries[size_t(i)];
        const RenderNode& node = queue.GetNode(int(entry.nodeIndex));
        const SharedMaterialData* material = node.materials[entry.materialIndex].sharedData;
        const Prism::RuntimeShader* runtime = entry.shader->GetRuntimeShader();
        if (material == nullptr || runtime == nullptr || int(entry.subShaderIndex) >= runtime->GetSubShaderCount())
            continue;
        SetLODFadeDirect(builtins, state, entry.lodFade);
        SetNegativeScaleSign(builtins, (node.transformType & 4u) != 0);
        const Prism::SubShader& subShader = runtime->GetSubShader(int(entry.subShaderIndex));
        const int subMesh = DepthPassSubMesh(node, entry.materialIndex);
        for (int p = 0; p < subShader.GetPassCount(); ++p)
            batch.RenderSingle(state, *material, entry.shader, *subShader.GetPass(p), p, int(entry.nodeIndex), subMesh, nullptr, 0);
    }
    DepthPassInstancingOff(state);
}

// ---- Entry points ----------------------------------------------------------------------------------

namespace
{
    void RunDepthPass(const RenderObjectData* records, int count, CullResults& results, const ReplacementRequest& replacement, bool noDynamicBatching,
                      ShaderPassContext& passContext)
    {
        SharedSceneRenderData* shared = CullResults::GetOrCreateSharedSceneRenderData(results);
        // Stops before the pass is allocated when there is nothing to walk: an empty queue for the
        // whole scene, or an empty list.
        if (shared == nullptr || (records == nullptr ? shared->queue.GetNodeCount() == 0 : count <= 0))
            return;
        DepthPass* pass = new DepthPass(*shared);
        BuildDepthPassEntries(*pass, records, count, replacement, noDynamicBatching);
        if (pass->entries.empty())
        {
            // Drops the sole reference, which destroys the pass and with it its hold on the shared
            // scene data. After scheduling, the release is done by the scheduler instead.
            pass->Release();
            return;
        }
        ScheduleDepthOrReplacementJobs<DepthPass, DepthOrReplacementPassScratch>(*pass, &DepthPassSortJob, &DepthPassRenderJob, passContext);
    }

    void RunReplacementPass(const RenderObjectData* records, int count, CullResults& results, const ReplacementRequest& replacement,
                            ShaderPassContext& passContext)
    {
        SharedSceneRenderData* shared = CullResults::GetOrCreateSharedSceneRenderData(results);
        // Without a replacement shader the build would reject every slot, so the work is skipped
        // up front.
        if (shared == nullptr || replacement.shader == nullptr || (records == nullptr ? shared->queue.GetNodeCount() == 0 : count <= 0))
            return;
        ReplacementPass* pass = new ReplacementPass(*shared);
        BuildReplacementPassEntries(*pass, records, count, replacement);
        if (pass->entries.empty())
        {
            pass->Release();
            return;
        }
        ScheduleDepthOrReplacementJobs<ReplacementPass, DepthOrReplacementPassScratch>(*pass, &ReplacementPassSortJob, &ReplacementPassRenderJob,
                                                                                        passContext);
    }
}

void RenderDepthPass(CullResults& results, const ReplacementRequest& replacement, bool noDynamicBatching, ShaderPassContext& passContext)
{
    RunDepthPass(nullptr, 0, results, replacement, noDynamicBatching, passContext);
}

void RenderDepthPassForList(const RenderObjectData* records, int count, CullResults& results, const ReplacementRequest& replacement,
                            bool noDynamicBatching, ShaderPassContext& passContext)
{
    // Needed because a null list means "the whole queue" further down: without this test a caller
    // with no records would draw the entire scene.
    if (records == nullptr || count <= 0)
        return;
    RunDepthPass(records, count, results, replacement, noDynamicBatching, passContext);
}

void RenderReplacementPass(CullResults& results, Shader* replacementShader, const char* tagName, ShaderPassContext& passContext)
{
    ReplacementRequest replacement;
    replacement.shader = replacementShader;
    // A null tag name becomes tag id 0; any other name is turned into its registered id.
    replacement.tagID = tagName != nullptr ? ShaderTagRegistry::GetID(tagName) : 0;
    RunReplacementPass(nullptr, 0, results, replacement, passContext);
}

void RenderReplacementPassForList(const RenderObjectData* records, int count, CullResults& results, const ReplacementRequest& replacement,
                                  ShaderPassContext& passContext)
{
    // As in the depth variant, a null list must not turn into a draw of the whole queue.
    if (records == nullptr || count <= 0)
        return;
    RunReplacementPass(records, count, results, replacement, passContext);
}
