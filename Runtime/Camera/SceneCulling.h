#pragma once
// The per-node tests of culling and the in-place filters the culling jobs run over the renderer
// scene's node and bounds arrays: the basic layer, scene, removal and LOD test, the frustum and
// per-layer distance filters of a camera, the shadow-caster filters of directional, point and spot
// lights, the bounds of a caster list and the shadow-range test. Every filter reads items 0 to
// size - 1 of its index list in order and writes the survivors back to the front in the same order.
// No filter allocates.
#include <cmath>
#include <cstdint>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

// Node indices that culling shrinks in place: room for `reserved` items, `size` in use.
struct IndexList
{
    int32_t* items = nullptr;
    int32_t size = 0;
    int32_t reserved = 0;

    // Items for count entries (16-byte aligned, "TempJobAlloc"); size 0.
    static void Allocate(IndexList& list, int count);
    static void Free(IndexList& list);
};

enum CullingMode : int32_t
{
    kCullingModeNone = 0,
    kCullingModePlanar = 1,
    kCullingModeSpherical = 2,
};

enum { kMaxCullingPlanes = 10, kCullingLayerCount = 32, kSceneCullingListCount = 5 };
// The scene mask of a camera bound to no scene.
inline constexpr uint64_t kDefaultSceneCullingMask = 1ull << 63;

// What LOD selection needs of the viewer.
struct LODParameters
{
    int32_t orthographic = 0;
    Vector3f cameraPosition = Vector3f(0, 0, 0);
    float fieldOfView = 0;
    float orthoSize = 0;
    int32_t cameraPixelHeight = 0;
};

// The active-LOD masks one LOD group manager selected for the camera: byte g is the mask of the
// manager's group g.
struct LODMaskSet
{
    const uint8_t* masks = nullptr;
    uint32_t count = 0;
};

// A last culling stage a caller may install: it may shrink the list.
typedef void CustomCullFunction(const RendererSceneNode* nodes, const AABB* bounds, struct IndexList& list, void* userData);

// The parameters of one cull. The leading part (LOD parameters to position) is the common culling
// record of a camera.
struct SceneCullingParameters
{
    LODParameters lodParameters;
    Plane cullingPlanes[kMaxCullingPlanes];
    int32_t cullingPlaneCount = 0;
    uint32_t cullingMask = 0;
    uint64_t sceneMask = kDefaultSceneCullingMask;
    float layerCullDistances[kCullingLayerCount] = {};
    int32_t layerCullMode = kCullingModeNone;
    Matrix4x4f cullingMatrix;
    Vector3f position = Vector3f(0, 0, 0);

    // The LOD input: one mask set per LOD group manager (a node's LOD array index picks one). Null:
    // no LOD selection ran, and nodes pass the LOD step.
    const LODMaskSet* lodMaskSets = nullptr;
    uint32_t lodMaskSetCount = 0;
    CustomCullFunction* customCull = nullptr;
    void* customCullUserData = nullptr;

    // Copies the LOD parameters and count planes (at most the capacity), stores the mask, sets the
    // scene mask to bit 63 only and the layer cull mode to none. Planes past count keep their values.
    static void Init(SceneCullingParameters& parameters, const LODParameters& lod, uint32_t cullingMask, const Plane* planes, int planeCount);
};

// The five visible index lists of one cull, one per scene group: 0 static, 1 dynamic, 2 the
// intermediate renderers, 3 and 4 unused.
struct CullingOutput
{
    IndexList visible[kSceneCullingListCount];
};

// One scene group as culling sees it: its nodes and their bounds.
struct SceneCullingGroup
{
    const RendererSceneNode* nodes = nullptr;
    const AABB* bounds = nullptr;
    int32_t count = 0;
};

// Shadow casting mode of a node (flags bits 30..31): 0 off, 1 and 2 cast, 3 shadows only.
inline uint32_t GetNodeShadowCastingMode(const RendererSceneNode& node) { return uint32_t(node.flags) >> 30; }
enum { kShadowCastingOff = 0, kShadowCastingShadowsOnly = 3 };
inline constexpr uint32_t kSceneNodeLODGroupMask = 0x0FFFFFFFu;

// The camera side of shadow culling, copied by every light's caster culling and shadow map.
struct ShadowCullingInput
{
    Matrix4x4f cameraToWorld;
    Matrix4x4f projection;              // the rebuilt projection of sphere-fit cascades
    Matrix4x4f clipToWorld;             // the inverse view-projection of frustum corners
    Matrix4x4f worldToCamera;
    Matrix4x4f stereoWorldToClip[2];    // only when culling in stereo
    Matrix4x4f worldToClip;
    Matrix4x4f cullingMatrix;
    uint32_t cullingLayerMask = 0;
    Vector3f cameraPosition = Vector3f(0, 0, 0);
    float farPlaneWorldWidth = 0;
    float aspect = 0;
    int32_t cameraKind = 0;
    float viewportX = 0, viewportY = 0;
    uint32_t cameraInstanceID = 0;
    uint32_t viewportWidth = 0, viewportHeight = 0;
    uint8_t stereo = 0;
    uint8_t orthographic = 0;
    int32_t layerCullMode = 0;
    uint32_t cullingOptions = 0;
    float orthographicSize = 0;
    Plane receiverPlanes[6];            // the far plane at the far clip distance
    Plane cameraPlanes[6];              // the shadow culling planes
    Vector3f fadeCenter = Vector3f(0, 0, 0);
    float fadeRadius = 0;
    float fadeRadiusSquared = 0;
    uint8_t sphereFit = 0;
    float shadowDistance = 0;
    float projectionNear = 0, projectionFar = 0, nearClip = 0, farClip = 0;
    float fieldOfView = 0;
    float shadowDistanceRatio = 0;      // shadow distance / projection far
    int32_t renderingPath = 0;
    // What caster eligibility reads: the shadow origin, the far-plane offset and the
    // shadow-distance plane, the per-layer shadow distances (0 unlimited) and their mode.
    Vector3f shadowOrigin = Vector3f(0, 0, 0);
    float farPlaneOffset = 0;
    Plane shadowDistancePlane;
    float layerShadowDistances[kCullingLayerCount] = {};
    uint8_t sphericalLayerCulling = 0;
    uint8_t useShadowSphere = 0;        // receivers are tested against the fade sphere
    int32_t replacementShader = 0;
    int32_t replacementTag = 0;
    const SceneCullingParameters* sceneParameters = nullptr;
};

// One light's caster test: the camera's shadow data, whether lightmapped casters are dropped, the
// caster layer mask, and the light sphere (point lights) or six light planes (spot lights).
struct ShadowCasterCullContext
{
    const ShadowCullingInput* shadowData = nullptr;
    uint8_t excludeLightmapped = 0;
    uint32_t casterLayerMask = 0;
    Sphere lightSphere;
    Plane lightPlanes[6];
};

// What a caster test reads of a renderer: its lightmap index and local box and world matrix (spot
// lights). Null renderer data: no lightmap and no local box test.
struct SceneNodeRendererInfo
{
    uint16_t lightmapIndex = 0xFFFF;
    AABB localBounds;
    Matrix4x4f worldMatrix;
};
// The renderer data of a node (false without a renderer block).
bool GetSceneNodeRendererInfo(const RendererSceneNode& node, SceneNodeRendererInfo& out);

bool IsNodeVisible(const RendererSceneNode& node, const SceneCullingParameters& parameters);
// Survivors of [first, end) that pass the basic test and are not shadows-only, written at
// output.items[output.size...].
void CullSceneNodeRange(const SceneCullingParameters& parameters, const RendererSceneNode* nodes, int first, int end, IndexList& output);
void FrustumCullIndexList(const SceneCullingParameters& parameters, const AABB* bounds, IndexList& list);
void LayerDistanceCullIndexList(const SceneCullingParameters& parameters, const RendererSceneNode* nodes, const AABB* bounds, IndexList& list);
bool IsWithinLayerCullDistance(const RendererSceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters);
bool IsNodeVisibleWithinDistance(const RendererSceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters);
// The occlusion path (no occlusion module exists in this program, so culling never takes it): the
// static list's occlusion result keeps the nodes visible within distance that are not shadows-only;
// the dynamic list keeps its dynamic occludees and moves the others to the second list.
void CullOccludedStaticNodes(const SceneCullingParameters& parameters, const RendererSceneNode* nodes, const AABB* bounds, IndexList& list);
void SplitDynamicOccludees(const RendererSceneNode* nodes, IndexList& list, IndexList& second);
void BasicAndDistanceCullIndexList(const SceneCullingParameters& parameters, const RendererSceneNode* nodes, const AABB* bounds, IndexList& list);
bool IsBeyondSphericalLayerDistance(uint32_t layer, const AABB& bounds, const SceneCullingParameters& parameters);
// Survivors of [first, end) for shadow casting: basic test (shadows-only kept), layer distance by
// mode, then the planes. The parameters carry at least one plane.
void CullShadowCasterRange(IndexList& output, const SceneCullingParameters& parameters, const RendererSceneNode* nodes, const AABB* bounds, int first,
                           int end);

bool IsShadowCaster(const ShadowCasterCullContext& context, const RendererSceneNode& node, const AABB& bounds);
void CullShadowCastersDirectional(IndexList& list, const RendererSceneNode* nodes, const AABB* bounds, const ShadowCasterCullContext& context);
void CullShadowCastersPoint(IndexList& list, const RendererSceneNode* nodes, const AABB* bounds, const ShadowCasterCullContext& context);
void CullShadowCastersSpot(IndexList& list, const RendererSceneNode* nodes, const AABB* bounds, const ShadowCasterCullContext& context);
// The min/max box of the listed bounds; the inverted infinite box for an empty list.
MinMaxAABB CalculateIndexListBounds(const AABB* bounds, const IndexList& list);
bool IsInShadowRange(const ShadowCullingInput& shadowData, const AABB& bounds);

// The box rule: outside when n.c + d + |n|.e < 0.
inline bool IsAABBOutsidePlane(const AABB& box, const Plane& p)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    const float distance = p.normal.x * c.x + p.normal.y * c.y + p.normal.z * c.z + p.distance;
    const float radius = std::fabs(p.normal.x) * e.x + std::fabs(p.normal.y) * e.y + std::fabs(p.normal.z) * e.z;
    return distance + radius < 0;
}
