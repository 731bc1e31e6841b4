/*
 * Manages the memory and job lifetime of one culling pass, and turns its output into the data that
 * render jobs share. Visible lists are sized from the scene groups; once the culling jobs are
 * done, GetOrCreateSharedSceneRenderData copies nodes, lights and probes into a reference-counted
 * block and schedules the per-object jobs on those copies. Each stage waits for its own culling
 * fence before it reads that stage's results. Both destructors wait for their jobs before any
 * memory goes away.
 */
#include "Runtime/Camera/CullResults.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraRenderInfo.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"

// ---- Shared scene render data ---------------------------------------------------------------------

SharedSceneRenderData::SharedSceneRenderData(MemLabelId memLabel)
    : label(memLabel), queue(memLabel), reflectionProbes(memLabel), visibleReflectionProbes(memLabel)
{
    for (dynamic_array<SceneNode>& nodes : sceneNodes)
        nodes.set_memory_label(memLabel);
    lights.lights.set_memory_label(memLabel);
}

SharedSceneRenderData::~SharedSceneRenderData()
{
    // The per-object jobs were given references to this object's queue, lights and probes, so they
    // must finish before the members are destroyed.
    SyncFence(perObjectLists.lightFence);
    SyncFence(perObjectLists.probeFence);
    queue.WaitForFences();
    VELTO_DELETE(sceneSettings, label);
}

void SharedSceneRenderData::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this call dropped the last
    // reference. The acquire-release order makes other threads' earlier writes visible before the
    // destructor runs.
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // The label is a member of the object being deleted, so it is copied out first.
        const MemLabelId memLabel = label;
        VELTO_DELETE(this, memLabel);
    }
}

// ---- Culling results ------------------------------------------------------------------------------

CullResults::CullResults()
    : willRenderObjectRenderers(kMemTempJobAlloc), reflectionProbeBounds(kMemTempJobAlloc), reflectionProbeData(kMemTempJobAlloc), visibleReflectionProbes(kMemTempJobAlloc), lodMaskSets(kMemTempJobAlloc)
{
    for (dynamic_array<BaseRenderer*>& list : willRenderLists)
        list.set_memory_label(kMemTempJobAlloc);
    visibleLights.lights.set_memory_label(kMemTempJobAlloc);
}

CullResults::~CullResults()
{
    // Culling jobs may still be writing to the lists freed below, so this wait has to come first.
    WaitForAllJobs();
    // Drops the reference the block has held since creation. The shared data lives on if someone
    // else called AddRef.
    if (sharedData != nullptr)
        sharedData->Release();
    sharedData = nullptr;
    // No occlusion module exists: a query handle is never made.
    occlusionQuery = nullptr;
    FreeCullingOutputLists(output);
    VELTO_DELETE(shadowCullingBlock, kMemTempJobAlloc);
    shadowCullingBlock = nullptr;
}

// Covers the culling fences alone. The per-object list fences belong to the shared data, whose
// destructor waits for them.
void CullResults::WaitForAllJobs()
{
    SyncFence(cullingGroupFence);
    SyncFence(sceneCullingFence);
    SyncFence(lightCullingFence);
    SyncFence(gatherFence);
    SyncFence(probeCullingFence);
}

void CullResults::AllocateVisibleLists(CullResults& results, const SceneCullingGroup groups[kSceneCullingListCount])
{
    for (int i = 0; i < kSceneCullingListCount; ++i)
    {
        // With an occlusion query, list 0 is neither freed nor resized here.
        if (i == 0 && results.occlusionQuery != nullptr)
            continue;
        // Freeing first lets the same block be set up again without leaking its earlier list. The
        // group's full count leaves room for the case where every node is visible.
        IndexList::Free(results.output.visible[i]);
        IndexList::Allocate(results.output.visible[i], groups[i].count);
    }
}

// Frees all five visible lists, so AllocateVisibleLists has to run after this and before a cull
// writes its indices.
void CullResults::PrepareOcclusionQueries(CullResults& results, const void* occlusionData)
{
    for (IndexList& list : results.output.visible)
        IndexList::Free(list);
    // Without an occlusion module there is no query to make, whatever the data.
    (void)occlusionData;
    results.occlusionQuery = nullptr;
}

// Unlike CullResults::AllocateVisibleLists, this releases nothing beforehand and does not skip
// list 0, so the output should hold no lists yet.
void AllocateCullingOutputLists(CullingOutput& output, const SceneCullingGroup groups[kSceneCullingListCount])
{
    for (int i = 0; i < kSceneCullingListCount; ++i)
        IndexList::Allocate(output.visible[i], groups[i].count);
}

void FreeCullingOutputLists(CullingOutput& output)
{
    for (IndexList& list : output.visible)
        IndexList::Free(list);
}

void GetRendererSceneCullingGroups(const RendererScene& scene, SceneCullingGroup groups[kSceneCullingListCount])
{
    // Resetting every entry is what leaves groups 3 and 4 empty.
    for (int i = 0; i < kSceneCullingListCount; ++i)
        groups[i] = SceneCullingGroup();
    const RendererSceneNode* nodes = scene.GetNodeArray();
    const AABB* bounds = scene.GetBoundsArray();
    const int staticCount = scene.GetStaticCount();
    groups[0].nodes = nodes;
    groups[0].bounds = bounds;
    groups[0].count = staticCount;
    // Static and dynamic nodes share one array, static first. With 100 static nodes, group 1
    // starts at node 100, and its index 5 means node 105 of the scene. The null test avoids
    // offsetting a null array.
    groups[1].nodes = nodes != nullptr ? nodes + staticCount : nullptr;
    groups[1].bounds = bounds != nullptr ? bounds + staticCount : nullptr;
    groups[1].count = scene.GetDynamicCount();
    groups[2].nodes = scene.GetIntermediateNodes();
    groups[2].bounds = scene.GetIntermediateBounds();
    groups[2].count = scene.GetIntermediateCount();
}

namespace
{
    // Copies the whole group, not just its visible nodes, because the visible lists hold indices
    // into the group and each node must keep its position.
    void MirrorSceneNodes(const SceneCullingGroup& group, dynamic_array<SceneNode>& out)
    {
        out.resize_uninitialized(size_t(group.count));
        for (int i = 0; i < group.count; ++i)
        {
            const RendererSceneNode& source = group.nodes[i];
            SceneNode& node = out[size_t(i)];
            // The array was resized without initialisation, so each node is reset before its
            // fields are filled.
            node = SceneNode();
            node.sceneMask = source.sceneCullingMask;
            // A node without a renderer still takes its slot, with a null pointer, so later
            // indices do not shift.
            node.renderer = source.renderer != nullptr ? source.renderer->GetBaseRenderer() : nullptr;
            node.layer = uint32_t(source.layer);
            node.lodGroupIndex = source.rendererValue;  // the LOD group's manager
            node.dynamicOccludee = source.rendererByte;
            node.lodMask = source.lodByte;
            node.lodIndexWord = uint32_t(source.flags) & (SceneNode::kLodIndexMask | SceneNode::kPendingRemovalBit);
        }
    }
}

// Builds the shared data on the first call and returns the same pointer afterwards. No reference
// is added for the caller: whoever needs the data beyond the life of the culling results must call
// AddRef.
SharedSceneRenderData* CullResults::GetOrCreateSharedSceneRenderData(CullResults& results)
{
    if (results.sharedData != nullptr)
        return results.sharedData;
    SharedSceneRenderData* data = VELTO_NEW(SharedSceneRenderData, kMemTempJobAlloc, kMemTempJobAlloc);
    results.sharedData = data;

    // The render node queue of the visible lists.
    SyncFence(results.sceneCullingFence);
    RenderNodeSceneList sceneLists[kRenderNodeListCount];
    RenderNodeVisibleList visibleLists[kRenderNodeListCount];
    for (int i = 0; i < kSceneCullingListCount; ++i)
    {
        const IndexList& visible = results.output.visible[i];
        // An empty list keeps its default scene and visible entries, which also saves copying a
        // group with nothing to draw.
        if (visible.size == 0)
            continue;
        MirrorSceneNodes(results.groups[i], data->sceneNodes[i]);
        sceneLists[i].count = uint32_t(data->sceneNodes[i].size());
        sceneLists[i].nodes = data->sceneNodes[i].data();
        visibleLists[i].indices = visible.items;
        visibleLists[i].count = uint32_t(visible.size);
    }
    (void)PrepareRenderNodesForCamera(sceneLists, visibleLists, results.lodFadeData, kPrepareProjectorNodes | kPrepareProbeData, data->queue);

    // Lights, then the per-object light lists.
    SyncFence(results.lightCullingFence);
    // The light list is copied before scheduling because the per-object jobs work on the shared
    // data's lights, not on the culling block's.
    data->lights.lights.assign(results.visibleLights.lights.begin(), results.visibleLights.lights.end());
    for (int r = 0; r < kActiveLightRunCount; ++r)
        data->lights.runCounts[r] = results.visibleLights.runCounts[r];
    data->lights.hasMainLight = results.visibleLights.hasMainLight;
    data->lights.culledLights = results.visibleLights.culledLights;
    PerObjectLightingSettings settings;
    settings.renderingPath = results.renderingPath;
    SchedulePerObjectLightCulling(settings, data->queue, data->lights, data->perObjectLists);

    // Reflection probes, then the per-object probe lists.
    SyncFence(results.probeCullingFence);
    // Records are pushed in the order of the visible probes, so one index from a per-object probe
    // list fits both arrays.
    data->reflectionProbes.clear();
    for (const CulledReflectionProbe& probe : results.visibleReflectionProbes)
        data->reflectionProbes.push_back(ReflectionProbeRecord{probe.bounds, int32_t(probe.index)});
    data->visibleReflectionProbes.assign(results.visibleReflectionProbes.begin(), results.visibleReflectionProbes.end());
    data->defaultReflectionBlend = results.defaultReflectionBlend;
    SchedulePerObjectReflectionProbeCulling(data->queue, data->reflectionProbes, data->perObjectLists);

    // The sorting groups' records, which sorted members of a group read.
    const CameraServices& services = GetCameraServices();
    // The hook is optional; without it the sorting group records stay as constructed.
    if (services.copySortingGroupRecords)
        services.copySortingGroupRecords(*data);

    // The scene settings.
    data->sceneSettings = VELTO_NEW(SceneRenderSettings, kMemTempJobAlloc);
    if (services.captureSceneRenderSettings && data->sceneSettings != nullptr)
        services.captureSceneRenderSettings(*data->sceneSettings);
    data->realtimeGIEnabled = false;
    return data;
}

void InvokeWillRenderCallbacks(const dynamic_array<BaseRenderer*> lists[kWillRenderTypeCount], const CameraRenderInfo& info)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    // One index selects both the renderer list and its callback set, so the two arrays must use
    // the same type order.
    for (int t = 0; t < kWillRenderTypeCount; ++t)
        if (!lists[t].empty())
            callbacks.rendererWillRender[t].Invoke(lists[t].data(), int(lists[t].size()), info);
}

void DeleteCullingResults(CullResults* results)
{
    if (results == nullptr)
        return;
    // The destructor waits for outstanding jobs, so this call can block. The block must have been
    // allocated under the same label.
    VELTO_DELETE(results, kMemTempJobAlloc);
}
