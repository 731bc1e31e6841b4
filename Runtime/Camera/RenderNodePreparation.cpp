/*
 * Turns the visible scene records of one camera into render nodes in a RenderNodeQueue, in two
 * phases. BeginPrepareRenderNodes sizes the node array, splits the visible entries into ranges and
 * runs a job per range; each job writes nodes into its own stretch of the array and notes deferred
 * renderers as pending. CombineRenderNodeBlocks then closes the gaps between stretches.
 * EndPrepareRenderNodes waits for the jobs, builds the pending renderers on the calling thread,
 * appends projector nodes and frees the preparation. A table of callbacks per renderer type
 * decides which function handles a run of records.
 */
#include "Runtime/Camera/RenderNodePreparation.h"

#include <algorithm>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    // The jobs read this table without a lock and EndPrepareRenderNodes reads it again, so entries
    // must not change between Begin and End.
    RendererTypeCallbacks s_TypeCallbacks[kRendererTypeCount];

    int TypeOf(const SceneNode& record) { return record.renderer != nullptr ? record.renderer->GetRendererType() & (kRendererTypeCount - 1) : 0; }

    // Calls the table entry of the type at the position until the context's run ends. A callback
    // that consumes nothing (it must consume its run) is stepped past, so that the walk ends.
    void WalkRun(RenderNodePrepareContext& context, RenderNodePrepareFunction* const table[kRendererTypeCount])
    {
        while (context.position < context.end)
        {
            const SceneNode& record = context.CurrentSceneNode();
            // Empty records are skipped here, so a callback can rely on a renderer at the position
            // where it is entered.
            if (record.renderer == nullptr)
            {
                ++context.position;
                continue;
            }
            const uint32_t before = context.position;
            table[TypeOf(record)](context);
            if (context.position == before)
                ++context.position;
        }
    }

    void PointContextAtList(RenderNodePrepareContext& context, const RenderNodePreparation& preparation, uint32_t list)
    {
        context.listIndex = list;
        context.indices = preparation.visibleLists[list].indices;
        context.listCount = preparation.visibleLists[list].count;
        context.sceneList = preparation.sceneLists[list];
    }

    void PrepareRenderNodesJob(void* userData, unsigned rangeIndex)
    {
        RenderNodePreparation& preparation = *static_cast<RenderNodePreparation*>(userData);
        RenderNodePrepareFunction* table[kRendererTypeCount];
        // A type's own job callback runs only when a main-thread callback is registered as well,
        // since whatever the job defers is handed to the main-thread entry. Other types go through
        // DefaultJobPrepare, which builds no nodes itself.
        for (int type = 0; type < kRendererTypeCount; ++type)
            table[type] = s_TypeCallbacks[type].mainThreadPrepare != nullptr && s_TypeCallbacks[type].jobPrepare != nullptr
                              ? s_TypeCallbacks[type].jobPrepare
                              : &DefaultJobPrepare;

        RenderNodePrepareContext& context = preparation.contexts[rangeIndex];
        const size_t start = preparation.ranges[rangeIndex].startIndex;
        const size_t end = start + preparation.ranges[rangeIndex].count;
        // Ranges count through all lists laid end to end, and this loop maps them back. If the
        // first lists hold 10, 5 and 20 entries, a range of 10 starting at 8 covers entries 8 to 9
        // of the first, 0 to 4 of the second and 0 to 2 of the third.
        size_t listBegin = 0;
        for (uint32_t list = 0; list < kRenderNodeListCount; ++list)
        {
            const size_t listEnd = listBegin + preparation.visibleLists[list].count;
            const size_t low = std::max(start, listBegin);
            const size_t high = std::min(end, listEnd);
            if (low < high)
            {
                PointContextAtList(context, preparation, list);
                context.position = uint32_t(low - listBegin);
                context.end = uint32_t(high - listBegin);
                WalkRun(context, table);
            }
            listBegin = listEnd;
        }
        FlushMaterialReferenceBatch(context.materialBatch);
    }

    // Fills each gap with nodes from the end of the last non-empty block, so node order is not
    // preserved. Take ranges starting at 0, 100 and 200 with 60, 100 and 30 nodes: the first takes
    // 30 from the third and 10 from the second, which leaves 100, 90 and 0, a dense run of 190.
    void CombineRenderNodeBlocks(void* userData)
    {
        RenderNodePreparation& preparation = *static_cast<RenderNodePreparation*>(userData);
        const int jobs = preparation.jobCount;
        int start[kMaxRenderNodeJobs];
        int built[kMaxRenderNodeJobs];
        for (int i = 0; i < jobs; ++i)
        {
            start[i] = int(preparation.ranges[i].startIndex);
            built[i] = preparation.contexts[i].nodeIndex - start[i];
        }
        RenderNode* nodes = preparation.queue->GetNodes();
        for (int i = 0; i + 1 < jobs; ++i)
        {
            bool exhausted = false;
            // A block is full when it reaches the next block's start. The search runs from the
            // back and stops above i, so only later blocks give nodes; if none has any left,
            // everything after this point is empty and the work is done.
            while (start[i] + built[i] < start[i + 1])
            {
                int donor = -1;
                for (int j = jobs - 1; j > i; --j)
                {
                    if (built[j] > 0)
                    {
                        donor = j;
                        break;
                    }
                }
                if (donor < 0)
                {
                    exhausted = true;
                    break;
                }
                nodes[start[i] + built[i]] = nodes[start[donor] + built[donor] - 1];
                --built[donor];
                ++built[i];
            }
            if (exhausted)
                break;
        }
        int count = 0;
        // The nodes are contiguous by now, so the end of the last non-empty block is the total;
        // with no nodes at all it stays 0.
        for (int j = jobs - 1; j >= 0; --j)
        {
            if (built[j] > 0)
            {
                count = start[j] + built[j];
                break;
            }
        }
        preparation.queue->nodeCountAfterJobs = count;
    }
}

RenderNodePrepareContext::RenderNodePrepareContext() : pending(kMemTempJobAlloc) {}

// Stores the list and position rather than the renderer, so that EndPrepareRenderNodes can point
// the context at the same record again. listIndex must therefore match the list being walked.
void RenderNodePrepareContext::AddPendingRenderer() { pending.push_back(PendingEntry{listIndex, position}); }

void RegisterRendererTypeCallbacks(int type, RenderNodePrepareFunction* mainThreadPrepare, RenderNodePrepareFunction* jobPrepare,
                                   RendererTypeDataCreateFunction* createTypeData, RendererTypeDataDestroyFunction* destroyTypeData)
{
    if (type < 0 || type >= kRendererTypeCount)
        return;
    RendererTypeCallbacks& entry = s_TypeCallbacks[type];
    entry.mainThreadPrepare = mainThreadPrepare;
    entry.jobPrepare = jobPrepare;
    entry.createTypeData = createTypeData;
    entry.destroyTypeData = destroyTypeData;
}

const RendererTypeCallbacks& GetRendererTypeCallbacks(int type) { return s_TypeCallbacks[type & (kRendererTypeCount - 1)]; }

void ClearRendererTypeCallbacks()
{
    for (RendererTypeCallbacks& entry : s_TypeCallbacks)
        entry = RendererTypeCallbacks();
}

// Returns null when nothing is visible, though the reflection probe update has run by then. Any
// other result must be passed to EndPrepareRenderNodes, which waits for the jobs and frees it.
// Until then the queue and lodFadeData must stay alive, because only their addresses are kept.
RenderNodePreparation* BeginPrepareRenderNodes(RenderNodeQueue& queue, const RenderNodeSceneList sceneLists[kRenderNodeListCount],
                                               const RenderNodeVisibleList visibleLists[kRenderNodeListCount], const void* lodFadeData,
                                               uint32_t flags, JobBatchDispatcher* dispatcher)
{
    const CameraServices& services = GetCameraServices();
    if (services.updateReflectionProbeData)
        services.updateReflectionProbeData();

    size_t total = 0;
    for (int list = 0; list < kRenderNodeListCount; ++list)
        total += visibleLists[list].count;
    if (total == 0)
        return nullptr;

    RenderNodePreparation* preparation = VELTO_NEW(RenderNodePreparation, kMemTempJobAlloc);
    for (int type = 0; type < kRendererTypeCount; ++type)
        preparation->typeData[type] = s_TypeCallbacks[type].createTypeData != nullptr ? s_TypeCallbacks[type].createTypeData() : nullptr;
    preparation->flags = flags;
    for (int list = 0; list < kRenderNodeListCount; ++list)
    {
        preparation->sceneLists[list] = sceneLists[list];
        preparation->visibleLists[list] = visibleLists[list];
    }
    preparation->lodFadeData = lodFadeData;
    preparation->queue = &queue;

    // One slot per visible entry, plus one per projector if asked for: 100 entries and 3
    // projectors reserve 103. The contexts below hold the raw node pointer, so the array has to
    // reach its size before they are set up and must not be reallocated while jobs run.
    int reserve = int(total);
    if ((flags & kPrepareProjectorNodes) != 0 && services.getProjectorCount)
        reserve += services.getProjectorCount();
    queue.ReserveNodes(reserve);
    queue.GetNodeArray().resize_uninitialized(size_t(reserve));

    preparation->jobCount = ConfigureJobRanges(preparation->ranges, int(total), kMinRenderersPerNodeJob);
    if (services.captureSceneRenderSettings)
        services.captureSceneRenderSettings(preparation->sceneSettings);

    for (int i = 0; i < preparation->jobCount; ++i)
    {
        RenderNodePrepareContext& context = preparation->contexts[i];
        context.nodes = queue.GetNodes();
        context.pages.Initialize(queue.GetPageAllocator());
        // Each job writes from its own range's start, so the jobs need no lock on the node array
        // as long as an entry yields at most one node.
        context.nodeIndex = int32_t(preparation->ranges[i].startIndex);
        context.position = 0;
        context.preparation = preparation;
    }
    // Read before any job starts, as CombineRenderNodeBlocks overwrites the count.
    preparation->nodeCountAtStart = queue.nodeCountAfterJobs;

    if (!IsJobQueueCreated())
    {
        // Without a job system the ranges run here, in order.
        for (int i = 0; i < preparation->jobCount; ++i)
            PrepareRenderNodesJob(preparation, unsigned(i));
        CombineRenderNodeBlocks(preparation);
    }
    else if (dispatcher != nullptr)
        dispatcher->ScheduleJobForEach(preparation->fence, &PrepareRenderNodesJob, preparation, preparation->jobCount, &CombineRenderNodeBlocks);
    else
        ScheduleJobForEach(preparation->fence, &PrepareRenderNodesJob, preparation, preparation->jobCount, &CombineRenderNodeBlocks);
    return preparation;
}

// Returns whether the node total, projectors included, differs from the count noted at Begin; a
// null preparation gives false and leaves the queue untouched.
bool EndPrepareRenderNodes(RenderNodePreparation* preparation)
{
    if (preparation == nullptr)
        return false;
    SyncFence(preparation->fence);

    RenderNodePrepareFunction* table[kRendererTypeCount];
    for (int type = 0; type < kRendererTypeCount; ++type)
        table[type] = s_TypeCallbacks[type].mainThreadPrepare != nullptr ? s_TypeCallbacks[type].mainThreadPrepare : &DefaultMainThreadPrepare;

    RenderNodeQueue& queue = *preparation->queue;
    int count = queue.nodeCountAfterJobs;
    for (int i = 0; i < preparation->jobCount; ++i)
    {
        RenderNodePrepareContext& context = preparation->contexts[i];
        // Pending nodes go after the combined ones, and each context carries on where the previous
        // one stopped, which keeps the array dense.
        context.nodeIndex = count;
        for (const RenderNodePrepareContext::PendingEntry& entry : context.pending)
        {
            PointContextAtList(context, *preparation, entry.listIndex);
            context.position = entry.position;
            // The run is a single entry, because neighbours of the same type may already have been
            // handled by the job.
            context.end = entry.position + 1;
            WalkRun(context, table);
        }
        count = context.nodeIndex;
    }
    queue.nodeCountAfterJobs = count;

    const CameraServices& services = GetCameraServices();
    // Nodes of projectors of an earlier preparation are not kept: their slots are written anew.
    queue.projectorNodeCount = 0;
    if ((preparation->flags & kPrepareProjectorNodes) != 0 && services.getProjectorCount && services.getProjectorCount() > 0 && services.addProjectorNodes)
    {
        count += services.addProjectorNodes(queue, count, preparation->contexts[0].pages);
        queue.projectorNodeCount = count - queue.nodeCountAfterJobs;
    }
    // The projectors' nodes are the queue's callback nodes, already in render-queue order.
    queue.callbackNodeFirst = queue.nodeCountAfterJobs;
    queue.callbackNodeCount = queue.projectorNodeCount;
    const int total = queue.nodeCountAfterJobs + queue.projectorNodeCount;
    if (total > int(queue.GetNodeArray().capacity()))
        queue.ReserveNodes(total);
    queue.GetNodeArray().resize_uninitialized(size_t(total));

    // This waits until the main-thread callbacks are done, as they can still reach the type data
    // through the context. A type without a create callback passes null here.
    for (int type = 0; type < kRendererTypeCount; ++type)
        if (s_TypeCallbacks[type].destroyTypeData != nullptr)
            s_TypeCallbacks[type].destroyTypeData(preparation->typeData[type]);
    const int atStart = preparation->nodeCountAtStart;
    VELTO_DELETE(preparation, kMemTempJobAlloc);
    return total != atStart;
}

bool PrepareRenderNodesForCamera(const RenderNodeSceneList sceneLists[kRenderNodeListCount], const RenderNodeVisibleList visibleLists[kRenderNodeListCount],
                                 const void* lodFadeData, uint32_t flags, RenderNodeQueue& queue)
{
    return EndPrepareRenderNodes(BeginPrepareRenderNodes(queue, sceneLists, visibleLists, lodFadeData, flags, nullptr));
}

// A record without LOD index bits or without a fade mode has a fade of 0, as has any record when
// the service or the preparation is absent.
float GetRenderNodeLODFade(const RenderNodePrepareContext& context, const SceneNode& record)
{
    if ((record.lodIndexWord & SceneNode::kLodIndexMask) == 0 || record.lodFadeMode == 0)
        return 0.0f;
    const CameraServices& services = GetCameraServices();
    if (services.getLODFade == nullptr || context.preparation == nullptr)
        return 0.0f;
    return services.getLODFade(context.preparation->lodFadeData, record);
}

// Defers a whole run of one type to EndPrepareRenderNodes. Removed records are consumed without
// being deferred.
void DefaultJobPrepare(RenderNodePrepareContext& context)
{
    const int type = TypeOf(context.CurrentSceneNode());
    while (context.position < context.end)
    {
        const SceneNode& record = context.CurrentSceneNode();
        // The null test is needed besides the type test: TypeOf gives 0 for an empty record, so a
        // run of type 0 would otherwise go on through it.
        if (record.renderer == nullptr || TypeOf(record) != type)
            break;
        if (!record.IsRemoved())
            context.AddPendingRenderer();
        ++context.position;
    }
}

void DefaultMainThreadPrepare(RenderNodePrepareContext& context)
{
    const int type = TypeOf(context.CurrentSceneNode());
    RenderNodeQueue& queue = *context.preparation->queue;
    while (context.position < context.end)
    {
        const SceneNode& record = context.CurrentSceneNode();
        if (record.renderer == nullptr || TypeOf(record) != type)
            break;
        if (!record.IsRemoved())
        {
            RenderNodeAddContext add;
            add.lodFade = GetRenderNodeLODFade(context, record);
            add.nodeIndex = context.nodeIndex;
            add.pages = &context.pages;
            add.sceneSettings = &context.preparation->sceneSettings;
            // A result of -1 means that no node was added. The index then stays put and the next
            // renderer takes the same slot.
            const int result = record.renderer->AddAsRenderNode(queue, add);
            if (result != -1)
                context.nodeIndex = result + 1;
        }
        ++context.position;
    }
}

namespace
{
    void ReleaseNodeSheets(RenderNode& node)
    {
        if (const RenderNodeCustomProperties* entries = node.GetCustomPropertiesArray())
        {
            for (int s = 0; s < node.materialCount; ++s)
                if (entries[s].sheet != nullptr)
                    entries[s].sheet->Release();
        }
        else if (ShaderPropertySheet* sheet = node.GetSingleCustomProperties())
            sheet->Release();
        node.customProperties = nullptr;
        node.customPropertiesFlags = 0;
        node.customPropertiesHash = 0;
    }
}

// Fills the slot at context.nodeIndex for the record at context.position and advances neither.
// After false the slot holds no finished node and can be written again.
bool BuildRenderNodeCommon(RenderNodePrepareContext& context, BaseRenderer& renderer, const RenderNodeSources& sources, bool onMainThread)
{
    RenderNode& node = context.nodes[context.nodeIndex];
    const SceneNode& record = context.CurrentSceneNode();
    renderer.FillRenderNodeCommon(node, GetRenderNodeLODFade(context, record));
    // Several sheets are one per material slot, and the node's array is read with the material
    // count: slots without a sheet get none, sheets without a slot are dropped.
    ShaderPropertySheet* const* sheets = sources.sheets;
    int sheetCount = sources.sheetCount;
    const int materialCount = renderer.GetMaterialCount();
    // With 2 sheets and 3 materials the third slot gets null; with 5 sheets and 3 materials the
    // last two are dropped. A single sheet skips this step, as it is not tied to a slot.
    if (sheetCount > 1 && sheetCount != materialCount)
    {
        ShaderPropertySheet** perSlot = nullptr;
        if (materialCount > 0)
        {
            perSlot = static_cast<ShaderPropertySheet**>(AllocateRenderNodeData(context.pages, sizeof(ShaderPropertySheet*) * size_t(materialCount)));
            if (perSlot == nullptr)
                return false;
            for (int i = 0; i < materialCount; ++i)
                perSlot[i] = i < sheetCount ? sheets[i] : nullptr;
        }
        sheets = perSlot;
        sheetCount = materialCount;
    }
    if (!CopyCustomPropertiesToRenderNode(sheets, sheetCount, context.pages, node))
        return false;
    // Keep the sheet array and the material count in step until the materials are copied.
    node.materialCount = sheetCount > 1 ? sheetCount : 0;
    node.lodFadeMode = record.lodFadeMode;
    node.rendererInstanceID = sources.rendererInstanceID;
    if (context.preparation != nullptr && (context.preparation->flags & kPrepareProbeData) != 0)
    {
        int32_t hint = sources.tetrahedronHint != nullptr ? *sources.tetrahedronHint : -1;
        FillRenderNodeProbes(sources.probeAnchorID, hint, sources.lightProbeVolumeIndex, node);
        if (sources.tetrahedronHint != nullptr)
            *sources.tetrahedronHint = hint;
    }
    const bool copied = onMainThread ? CopyRendererMaterialsToRenderNode(renderer, context.pages, node)
                                     : CopyLoadedRendererMaterialsToRenderNode(renderer, context.pages, node, &context.materialBatch);
    if (!copied)
    {
        // ReleaseNodeSheets walks materialCount entries, so the count is set back to the sheet
        // array's length after the copy attempt. It then drops to 0, and a job leaves the renderer
        // to the main thread through the pending list.
        node.materialCount = sheetCount > 1 ? sheetCount : 0;
        ReleaseNodeSheets(node);
        node.materialCount = 0;
        if (!onMainThread)
            context.AddPendingRenderer();
        return false;
    }
    return true;
}

// sources.sheets may point at single, which belongs to the caller and must outlive the use of
// sources. The hint points into the renderer, so the value BuildRenderNodeCommon writes back is
// found there next time.
bool GatherRendererNodeSources(Renderer& renderer, PerThreadPageAllocator& pages, ShaderPropertySheet*& single, RenderNodeSources& sources)
{
    single = renderer.GetCustomProperties();
    sources.sheets = &single;
    sources.sheetCount = 1;
    sources.rendererInstanceID = renderer.GetInstanceID();
    sources.probeAnchorID = renderer.GetProbeAnchor();
    int16_t (*volumeIndex)(const Renderer&) = GetCameraServices().getRendererLightProbeVolumeIndex;
    sources.lightProbeVolumeIndex = volumeIndex != nullptr ? volumeIndex(renderer) : int16_t(-1);
    sources.tetrahedronHint = &renderer.GetLightProbeHint();
    const int sheetCount = renderer.GetPropertySheetCount();
    if (sheetCount <= 0)
        return true;
    const int count = renderer.GetMaterialCount();
    auto** sheets = static_cast<ShaderPropertySheet**>(AllocateRenderNodeData(pages, sizeof(ShaderPropertySheet*) * size_t(std::max(count, 1))));
    if (sheets == nullptr)
        return false;
    for (int i = 0; i < count; ++i)
    {
        // A slot without a sheet of its own falls back to the renderer-wide one: with 1 property
        // sheet and 3 materials, slots 1 and 2 get the custom properties.
        ShaderPropertySheet* own = i < sheetCount ? renderer.GetPropertySheet(i) : nullptr;
        sheets[i] = own != nullptr ? own : renderer.GetCustomProperties();
    }
    sources.sheets = sheets;
    sources.sheetCount = count;
    return true;
}
