#pragma once
// The render loop driver: one camera's culled scene becomes two lists of per-(node, material)
// records, opaque (render queues up to 2500) and transparent (from 2501), which the loop of the
// camera's rendering path draws, with the skybox, the opaque image effects and the later passes
// between them in a fixed order. Each camera owns one RenderLoop (its current context and its
// image-filter lists); a RenderLoopContext lives for one render and is shared, reference counted,
// with the render jobs.
#include <atomic>
#include <cstdint>

#include "Runtime/Camera/RenderLoops/LightProbeParameters.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/Material/ImageEffects.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class RenderNodeQueue;
class Shader;
class ShadowMapCache;
struct CullResults;
struct SharedSceneRenderData;
struct ShaderPassContext;

// The render queue boundary between the opaque and the transparent list.
enum { kOpaqueRenderQueueLast = 2500, kTransparentRenderQueueFirst = 2501, kRenderQueueEnd = 5000 };

// Transparency sort modes (0 "default" is resolved by the camera's projection).
enum TransparencySortMode
{
    kTransparencySortDefault = 0,
    kTransparencySortPerspective = 1,
    kTransparencySortOrthographic = 2,
    kTransparencySortCustomAxis = 3,
};

// Sorting-group words above this mean "no group".
inline constexpr uint32_t kNoSortingGroup = 0xFFFFEFFFu;

// One record per (visible render node, material slot).
struct RenderObjectData
{
    Shader* shader = nullptr;           // the replacement shader when one is in use
    uint32_t materialKey = 0;           // material key << 20 | low 20 bits of the node's property hash
    uint32_t nodeIndex = 0;
    int16_t renderQueue = 0;
    uint16_t subMeshIndex = 0;
    int16_t subShaderIndex = -1;        // -1 until the loop chooses one
    uint16_t materialIndex = 0;
    float sortDistance = 0.0f;          // larger is nearer
    float viewDepth = 0.0f;
    uint32_t staticBatchKey = 0;        // static batch id << 16 | sub-mesh, for static-batch-aware materials
    uint32_t sortingKey = 0;
    uint32_t sortingGroup = 0xFFFFFFFFu;
    uint8_t vertexLit = 0;              // the loop chose the shader's vertex-lit subshader
};

class RenderLoop;

// One camera render's context.
struct RenderLoopContext
{
    explicit RenderLoopContext(Camera& renderCamera);
    ~RenderLoopContext();
    RenderLoopContext(const RenderLoopContext&) = delete;
    RenderLoopContext& operator=(const RenderLoopContext&) = delete;

    void AddRef() { references.fetch_add(1, std::memory_order_relaxed); }
    // The last reference drops the shared culling output and frees the context.
    void Release();

    std::atomic<int> references{1};
    Camera* camera;
    // The scene render settings captured with the culling output (ambient probe, lightmaps).
    SceneRenderSettings sceneSettings;
    // The scene's ambient and light probes captured with the context, which the loops light their
    // objects with (no probe data without scene probes).
    ProbeContext probes;
    ShadowMapCache* shadowMaps = nullptr;
    Matrix4x4f viewMatrix;
    RectInt viewport;
    Vector3f cameraPosition = Vector3f(0, 0, 0);
    Vector3f sortAxis = Vector3f(0, 0, 1);
    int32_t sortMode = kTransparencySortPerspective;
    int32_t cameraKind = 0;
    uint8_t callbacksDisabled = 0;
    uint8_t replacementShaderInUse = 0;
    // The current camera stack's target type when the context was made.
    int32_t stackTargetType = 2;
    SharedSceneRenderData* shared = nullptr;
    RenderNodeQueue* queue = nullptr;
    RenderNodeQueue* secondQueue = nullptr;
    dynamic_array<RenderObjectData> opaque;
    dynamic_array<RenderObjectData> transparent;
    RenderLoop* slot = nullptr;
};

// A camera's render loop: the context of the render in progress and its image filters.
class RenderLoop
{
public:
    explicit RenderLoop(Camera& owner) : camera(&owner) {}
    Camera* camera;
    RenderLoopContext* context = nullptr;
    ImageFilters filters;
};

RenderLoop* CreateRenderLoop(Camera& camera);
// Null allowed.
void DeleteRenderLoop(RenderLoop* loop);
ImageFilters& GetRenderLoopImageFilters(RenderLoop& loop);

// The pass context the loops draw in: the global one.
ShaderPassContext& GetRenderLoopPassContext();

// Makes the loop's context for a render over the shared culling output (one reference taken).
RenderLoopContext* CreateRenderLoopContext(Camera& camera, SharedSceneRenderData* shared, RenderLoop& slot);
// Releases the frame's grab textures, then the loop's reference on its context; the slot is emptied.
void ReleaseRenderLoopContext(RenderLoop& loop);
// The context of a camera render over the culling output's shared scene data (made when missing).
void CreateRenderLoopContextForCull(RenderLoop& loop, Camera& camera, CullResults& results);
// Whether the loop has opaque or final image filters.
bool RenderLoopHasImageFilters(const RenderLoop& loop);

// Draws the camera's culled scene on the rendering path.
void DoRenderLoop(RenderLoop& loop, int renderingPath, CullResults& results, ShadowMapCache* shadowMaps, bool callbacksDisabled);
// The context's camera block: view matrix, position, viewport, kind, sort mode and axis.
void PrepareRenderLoopCamera(RenderLoopContext& context, bool callbacksDisabled, bool replacementShaderInUse);
// Sort distance and view depth of a bounds centre with the sort bias for the context's sort mode.
void CalculateRenderObjectSortDistance(const RenderLoopContext& context, const Vector3f& center, float& sortDistance, float& viewDepth, float sortBias);
// Fills the context's opaque and transparent lists from its node queue.
void BuildRenderObjectLists(RenderLoopContext& context, const CullResults& results);
// Runs the camera's opaque or final image filters with their command-buffer events.
void RenderCameraImageFilters(RenderLoop& loop, bool opaque);
// Loads the camera's view and projection (jittered or not) into the device.
void SetupCameraViewProjection(Camera& camera, bool jittered);
// The forward loop over what a deferred loop left to it (nothing for an empty list).
void RenderDeferredLeftovers(int renderingPath, RenderLoopContext& context, CullResults& results, const dynamic_array<RenderObjectData>& leftovers);
