#pragma once
// The block one culling pass fills and one render consumes: the visible renderers per scene group,
// the per-renderer-type lists for will-render callbacks, the visible lights and reflection probes,
// the culling parameters and the flags the render loops read; and the shared scene render data that
// a culling result creates once for the render loop's jobs.
#include <atomic>
#include <cstdint>

#include "Runtime/Camera/PerObjectLights.h"
#include "Runtime/Camera/ReflectionProbeTypes.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

class BaseRenderer;
class Camera;
struct CameraRenderInfo;
struct SceneRenderSettings;

enum { kWillRenderTypeCount = 13 };

// The render data of one culled scene that the render loops' jobs share: the render node queue of
// the visible renderers, the lights and probes they read with the per-object lists, and the scene
// settings captured for them. Reference-counted; the last release destroys it.
struct SharedSceneRenderData
{
    explicit SharedSceneRenderData(MemLabelId label);
    ~SharedSceneRenderData();
    SharedSceneRenderData(const SharedSceneRenderData&) = delete;
    SharedSceneRenderData& operator=(const SharedSceneRenderData&) = delete;

    void AddRef() { references.fetch_add(1, std::memory_order_relaxed); }
    // Waits for the per-object list jobs and destroys the data at the last reference.
    void Release();

    std::atomic<int> references{1};
    MemLabelId label;
    RenderNodeQueue queue;
    // The scene groups as render-node preparation reads them.
    dynamic_array<SceneNode> sceneNodes[kSceneCullingListCount];
    ActiveLights lights;
    // The sorting groups of the scene by group index: the bounds and sorting key their members sort
    // by. Empty until sorting groups exist.
    struct SortingGroupRecord
    {
        AABB bounds;
        uint32_t sortingKey = 0;
    };
    dynamic_array<SortingGroupRecord> sortingGroups;
    dynamic_array<ReflectionProbeRecord> reflectionProbes;
    // The culling's visible probes in the same order (the per-object probe lists index both) and
    // the blend a renderer without probes gets.
    dynamic_array<CulledReflectionProbe> visibleReflectionProbes;
    ReflectionProbeBlendData defaultReflectionBlend;
    PerObjectLightingLists perObjectLists;
    SceneRenderSettings* sceneSettings = nullptr;
    bool realtimeGIEnabled = false;
};

// One culling pass's output. Created before the cull, consumed by the render, destroyed after it.
struct CullResults
{
    CullResults();
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    // Waits for every fence of the block.
    void WaitForAllJobs();
    // The five visible lists: 1 to 4 sized by their groups, 0 by group 0 without an occlusion query.
    static void AllocateVisibleLists(CullResults& results, const SceneCullingGroup groups[kSceneCullingListCount]);
    // Without occlusion data the query handle stays null.
    static void PrepareOcclusionQueries(CullResults& results, const void* occlusionData);
    // Created once: the render node queue of the visible lists, the lights and probes with their
    // per-object list jobs, and the scene settings.
    static SharedSceneRenderData* GetOrCreateSharedSceneRenderData(CullResults& results);

    // Fences: scene culling, light culling, render-node gathering, culling groups; reflection probes.
    JobFence sceneCullingFence;
    JobFence lightCullingFence;
    JobFence gatherFence;
    JobFence cullingGroupFence;
    JobFence probeCullingFence;

    CullingOutput output;
    void* occlusionQuery = nullptr;
    // Renderers that want OnWillRenderObject.
    dynamic_array<SceneRenderer*> willRenderObjectRenderers;
    // Per renderer type, the visible renderers whose type has will-render callbacks.
    dynamic_array<BaseRenderer*> willRenderLists[kWillRenderTypeCount];
    // Light culling's output: the lights the scene's nodes may be lit by, each with one reference.
    ActiveLights visibleLights;
    // The reflection-probe manager's block, copied once per camera (bounds and data by probe index,
    // then the default blend data), and the camera's visible probes built from it.
    dynamic_array<AABB> reflectionProbeBounds;
    dynamic_array<ReflectionProbeData> reflectionProbeData;
    ReflectionProbeBlendData defaultReflectionBlend;
    dynamic_array<CulledReflectionProbe> visibleReflectionProbes;

    SceneCullingParameters sceneCullingParameters;
    const void* occlusionData = nullptr;
    int32_t renderingPath = 1;
    uint8_t lightingCulling = 0;
    uint8_t stereo = 0;
    uint8_t shadowMask = 0;
    uint8_t cullingDone = 0;

    // The scene groups culling walked.
    SceneCullingGroup groups[kSceneCullingListCount];
    // LOD selection's output, the parameters' LOD input: one mask set per LOD group manager (by
    // manager id), and the cross-fade data render-node preparation reads.
    dynamic_array<LODMaskSet> lodMaskSets;
    const void* lodFadeData = nullptr;

    // The camera's shadow culling data, and the per-frame block light culling hands its casters
    // (with lighting culling).
    ShadowCullingInput shadowCullData;
    ShadowCullingInput* shadowCullingBlock = nullptr;
    int32_t replacementShader = 0;
    int32_t replacementTag = 0;
    SharedSceneRenderData* sharedData = nullptr;
};

// Invokes, for each renderer type with a non-empty list, that type's will-render callbacks.
void InvokeWillRenderCallbacks(const dynamic_array<BaseRenderer*> lists[kWillRenderTypeCount], const CameraRenderInfo& info);
// The five lists sized from the groups.
void AllocateCullingOutputLists(CullingOutput& output, const SceneCullingGroup groups[kSceneCullingListCount]);
void FreeCullingOutputLists(CullingOutput& output);
// The renderer scene's five culling groups: 0 static nodes, 1 dynamic nodes, 2 intermediate
// renderers, 3 and 4 empty.
void GetRendererSceneCullingGroups(const RendererScene& scene, SceneCullingGroup groups[kSceneCullingListCount]);
// Runs the destructor and frees the block ("TempJobAlloc"); null does nothing.
void DeleteCullingResults(CullResults* results);
