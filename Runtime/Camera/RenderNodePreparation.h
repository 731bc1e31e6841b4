#pragma once
// Turning the visible renderers of a culling pass into render nodes: the per-renderer-type
// preparation callbacks, the parallel preparation (range jobs on the job system, then the combine
// step that closes the holes deferred renderers leave) and the main-thread finish that builds the
// deferred renderers and the projectors' nodes.
#include <cstdint>
#include <memory>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Utilities/dynamic_array.h"

class JobBatchDispatcher;
struct RenderNodePreparation;

// A lightmap's texture ids.
struct LightmapRecord
{
    int32_t colorTextureID = 0;
    int32_t directionTextureID = 0;
    int32_t shadowMaskTextureID = 0;
};

// The scene's lightmaps as the nodes' drawing reads them.
struct RenderNodeLightmapData
{
    const LightmapRecord* lightmaps = nullptr;
    int32_t lightmapCount = 0;
    const LightmapRecord* realtimeLightmaps = nullptr;
    int32_t realtimeLightmapCount = 0;
    int32_t workflowWord = 0;   // the word before the mode (2: no directional lightmaps)
    int32_t lightmapsMode = 0;  // 1: directional
};

// The scene settings captured for one preparation.
struct SceneRenderSettings
{
    float ambientProbe[27] = {};
    Vector4f ambientShaderConstants[7] = {};
    RenderNodeLightmapData lightmaps;
    // Keeps the block the lightmap records live in while this snapshot or a copy of it exists.
    std::shared_ptr<const void> lightmapsHolder;
    bool hasBakedLightmaps = false;
    bool hasRealtimeLightmaps = false;
};

// One job block's state. Each block has cache lines of its own: the jobs advance their blocks' counters
// for every renderer.
struct alignas(64) RenderNodePrepareContext
{
    RenderNode* nodes = nullptr;
    int32_t nodeIndex = 0;            // the next node to fill
    uint32_t listIndex = 0;           // the visible list being walked
    uint32_t position = 0;            // in that list
    const int32_t* indices = nullptr; // the list's index array
    uint32_t end = 0;                 // exclusive
    uint32_t listCount = 0;
    RenderNodeSceneList sceneList;
    PerThreadPageAllocator pages;
    struct PendingEntry
    {
        uint32_t listIndex;
        uint32_t position;
    };
    dynamic_array<PendingEntry> pending;
    RenderNodePreparation* preparation = nullptr;
    MaterialReferenceBatch materialBatch;

    RenderNodePrepareContext();
    // The scene record at the current position.
    const SceneNode& CurrentSceneNode() const { return sceneList.nodes[indices[position]]; }
    // Defers the renderer at the current position to the main thread.
    void AddPendingRenderer();
};

typedef void RenderNodePrepareFunction(RenderNodePrepareContext& context);
typedef void* RendererTypeDataCreateFunction();
typedef void RendererTypeDataDestroyFunction(void* data);

struct RendererTypeCallbacks
{
    RendererTypeDataCreateFunction* createTypeData = nullptr;
    RendererTypeDataDestroyFunction* destroyTypeData = nullptr;
    RenderNodePrepareFunction* mainThreadPrepare = nullptr;
    RenderNodePrepareFunction* jobPrepare = nullptr;
};

enum RenderNodePreparationFlags : uint32_t
{
    kPrepareProjectorNodes = 1u << 0,
    kPrepareProbeData = 1u << 1,
};

enum { kMaxRenderNodeJobs = 16, kMinRenderersPerNodeJob = 128 };

struct RenderNodePreparation
{
    RenderNodeQueue* queue = nullptr;
    int32_t nodeCountAtStart = 0;
    RenderNodeSceneList sceneLists[kRenderNodeListCount];
    RenderNodeVisibleList visibleLists[kRenderNodeListCount];
    const void* lodFadeData = nullptr;
    int32_t jobCount = 0;
    RenderNodePrepareContext contexts[kMaxRenderNodeJobs];
    JobFence fence;
    JobRange ranges[kMaxRenderNodeJobs];
    uint32_t flags = 0;
    void* typeData[kRendererTypeCount] = {};
    SceneRenderSettings sceneSettings;
};

// Overwrites the type's entry (types below 16). The table is empty at start-up.
void RegisterRendererTypeCallbacks(int type, RenderNodePrepareFunction* mainThreadPrepare, RenderNodePrepareFunction* jobPrepare,
                                   RendererTypeDataCreateFunction* createTypeData = nullptr,
                                   RendererTypeDataDestroyFunction* destroyTypeData = nullptr);
const RendererTypeCallbacks& GetRendererTypeCallbacks(int type);
// Empties the table (clean-up, tests).
void ClearRendererTypeCallbacks();

// Starts the preparation of the visible renderers of the five lists into the queue; none when the
// lists hold no renderer. Without a dispatcher the jobs are scheduled directly.
RenderNodePreparation* BeginPrepareRenderNodes(RenderNodeQueue& queue, const RenderNodeSceneList sceneLists[kRenderNodeListCount],
                                               const RenderNodeVisibleList visibleLists[kRenderNodeListCount], const void* lodFadeData,
                                               uint32_t flags, JobBatchDispatcher* dispatcher);
// Waits for the jobs, builds the deferred renderers and the projectors' nodes and frees the
// preparation. True when the final count differs from the count after the jobs at the start.
bool EndPrepareRenderNodes(RenderNodePreparation* preparation);
// Both at once, for a camera's culling output.
bool PrepareRenderNodesForCamera(const RenderNodeSceneList sceneLists[kRenderNodeListCount], const RenderNodeVisibleList visibleLists[kRenderNodeListCount],
                                 const void* lodFadeData, uint32_t flags, RenderNodeQueue& queue);

// The callbacks of types that registered none: every renderer is deferred to the main thread, where
// its own AddAsRenderNode builds its node.
void DefaultJobPrepare(RenderNodePrepareContext& context);
void DefaultMainThreadPrepare(RenderNodePrepareContext& context);

// The LOD fade of the scene record at the context's position (0 without LOD or fade).
float GetRenderNodeLODFade(const RenderNodePrepareContext& context, const SceneNode& record);

// What a renderer type hands to the renderer-independent part of building one node.
struct RenderNodeSources
{
    ShaderPropertySheet* const* sheets = nullptr; // one per material slot when perMaterialSheets
    int sheetCount = 0;
    int32_t rendererInstanceID = 0;
    int32_t probeAnchorID = 0;
    int16_t lightProbeVolumeIndex = -1;
    int32_t* tetrahedronHint = nullptr;
};

class Renderer;
// What a renderer's node is built from: per material slot its own property sheet where it set one and
// its custom properties elsewhere, or only the custom properties without per-slot sheets (held in
// `single`, which must outlive the sources' use), its instance id, probe anchor, light-probe volume
// and tetrahedron hint. False when the per-slot sheet list got no page.
[[nodiscard]] bool GatherRendererNodeSources(Renderer& renderer, PerThreadPageAllocator& pages, ShaderPropertySheet*& single, RenderNodeSources& sources);

// Builds the renderer-independent part of the node of the record at the context's position into the
// node at the context's node index (LOD fade, common fill, custom properties, fade mode, instance id,
// probe data when asked, materials). On a job thread a material that is not loaded defers the
// renderer instead (false, nothing built); a node whose data gets no page is not built (false). The
// type then fills its own part and advances the node index.
[[nodiscard]] bool BuildRenderNodeCommon(RenderNodePrepareContext& context, BaseRenderer& renderer, const RenderNodeSources& sources, bool onMainThread);
