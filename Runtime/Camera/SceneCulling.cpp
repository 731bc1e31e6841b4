/*
 * Reduces the renderer scene's nodes to index lists of what a camera sees or a light needs as
 * shadow casters. The two range functions append surviving indices from a span of nodes; the list
 * passes then narrow such a list in place and keep its order. Camera passes build on IsNodeVisible
 * and the layer distance tests, while the per-light passes share IsShadowCaster and add the
 * light's own volume. Nodes and boxes are read by the same index, so neither array may move during
 * a pass. Appending does not check the reserved size: the caller must allocate enough room.
 */
#include "Runtime/Camera/SceneCulling.h"

#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Memory/MemoryMacros.h"

void IndexList::Allocate(IndexList& list, int count)
{
    // A zero or negative count gives an empty list with null items. Storage the list already had
    // is not released here, so it must be freed first.
    const int n = count > 0 ? count : 0;
    list.items = n > 0 ? static_cast<int32_t*>(VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, size_t(n) * sizeof(int32_t), 16)) : nullptr;
    list.size = 0;
    list.reserved = n;
}

void IndexList::Free(IndexList& list)
{
    VELTO_FREE(kMemTempJobAlloc, list.items);
    list.items = nullptr;
    list.size = 0;
    list.reserved = 0;
}

void SceneCullingParameters::Init(SceneCullingParameters& parameters, const LODParameters& lod, uint32_t cullingMask, const Plane* planes, int planeCount)
{
    parameters.lodParameters = lod;
    // The count is clamped to 0..kMaxCullingPlanes; planes beyond the limit are dropped. Layer
    // distance culling starts switched off, so a caller that wants it sets the mode and distances
    // afterwards.
    const int count = planeCount < 0 ? 0 : (planeCount > kMaxCullingPlanes ? kMaxCullingPlanes : planeCount);
    parameters.cullingPlaneCount = count;
    for (int i = 0; i < count; ++i)
        parameters.cullingPlanes[i] = planes[i];
    parameters.cullingMask = cullingMask;
    parameters.sceneMask = kDefaultSceneCullingMask;
    parameters.layerCullMode = kCullingModeNone;
}

bool GetSceneNodeRendererInfo(const RendererSceneNode& node, SceneNodeRendererInfo& out)
{
    // A node without a renderer or without a data block gives false and leaves the output
    // untouched.
    BaseRenderer* renderer = node.renderer != nullptr ? node.renderer->GetBaseRenderer() : nullptr;
    if (renderer == nullptr)
        return false;
    const BaseRendererData& data = renderer->GetRendererData();
    out.lightmapIndex = data.lightmapIndex;
    out.localBounds = data.localBounds;
    out.worldMatrix = data.worldMatrix;
    return true;
}

bool IsNodeVisible(const RendererSceneNode& node, const SceneCullingParameters& parameters)
{
    // Masking keeps the shift below 32: layer 33 would test bit 1.
    const uint32_t layer = uint32_t(node.layer) & 31u;
    if ((parameters.cullingMask & (1u << layer)) == 0)
        return false;
    if ((node.sceneCullingMask & parameters.sceneMask) == 0)
        return false;
    if (node.renderer == nullptr)
        return false;
    if ((node.flags & kSceneNodeRemovalPending) != 0)
        return false;
    // Group 0 means the node belongs to no LOD group. Such nodes, and any node when no mask sets
    // are supplied, skip the LOD test.
    const uint32_t group = uint32_t(node.flags) & kSceneNodeLODGroupMask;
    if (group == 0 || parameters.lodMaskSets == nullptr)
        return true;
    // rendererValue picks the mask set and the group picks the mask inside it; an index outside
    // either range hides the node instead of reading past the array.
    if (node.rendererValue >= parameters.lodMaskSetCount)
        return false;
    const LODMaskSet& lod = parameters.lodMaskSets[node.rendererValue];
    if (lod.masks == nullptr || group >= lod.count)
        return false;
    // The node shows when one of its LOD bits is active: lodByte 3 against mask 2 shares bit 1 and
    // passes, against mask 4 it does not.
    return (lod.masks[group] & node.lodByte) != 0;
}

void CullSceneNodeRange(const SceneCullingParameters& parameters, const RendererSceneNode* nodes, int first, int end, IndexList& output)
{
    // Counting continues from the list's present size, so several ranges can be gathered into one
    // list. Up to end - first more entries must fit.
    int32_t size = output.size;
    for (int i = first; i < end; ++i)
    {
        const RendererSceneNode& node = nodes[i];
        // Nodes that only cast shadows are not drawn by the camera; CullShadowCasterRange still
        // accepts them.
        if (GetNodeShadowCastingMode(node) == kShadowCastingShadowsOnly)
            continue;
        if (IsNodeVisible(node, parameters))
            output.items[size++] = i;
    }
    output.size = size;
}

void FrustumCullIndexList(const SceneCullingParameters& parameters, const AABB* bounds, IndexList& list)
{
    // Planes are packed four to a group, so three groups hold at most 12.
    OptimizedPlaneGroup groups[3];
    const int planeCount = PrepareOptimizedPlanes(parameters.cullingPlanes, parameters.cullingPlaneCount, groups);
    int32_t size = 0;
    for (int32_t i = 0; i < list.size; ++i)
    {
        const int32_t index = list.items[i];
        // Survivors are written back over the same array. The write position never passes the read
        // position, so no unread entry is lost: 3, 5, 8 with 5 rejected becomes 3, 8 and size 2.
        if (IntersectAABBOptimizedPlanes(bounds[index], groups, planeCount))
            list.items[size++] = index;
    }
    list.size = size;
}

bool IsBeyondSphericalLayerDistance(uint32_t layer, const AABB& bounds, const SceneCullingParameters& parameters)
{
    const float distance = parameters.layerCullDistances[layer & 31u];
    // A distance of 0 means the layer has no limit.
    if (distance == 0)
        return false;
    // Measured to the box centre, without its extent. For a distance of 10, a centre offset by (6,
    // 8, 1) gives 101 against 100 and is beyond.
    return SqrMagnitude(bounds.m_Center - parameters.position) > distance * distance;
}

bool IsWithinLayerCullDistance(const RendererSceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters)
{
    const uint32_t layer = uint32_t(node.layer) & 31u;
    if (parameters.layerCullMode == kCullingModeSpherical)
        return !IsBeyondSphericalLayerDistance(layer, bounds, parameters);
    if (parameters.layerCullMode == kCullingModePlanar)
    {
        // The layer's value is used directly as the plane constant, so in planar mode it must
        // already include the camera's offset along the far normal. In spherical mode the same
        // array holds radii around the position, and the zero exemption exists only there.
        const Plane plane(parameters.cullingPlanes[kPlaneFrustumFar].normal, parameters.layerCullDistances[layer]);
        return !IsAABBOutsidePlane(bounds, plane);
    }
    return true;
}

void LayerDistanceCullIndexList(const SceneCullingParameters& parameters, const RendererSceneNode* nodes, const AABB* bounds, IndexList& list)
{
    // In other modes each node would pass, so the list is left as it is.
    if (parameters.layerCullMode != kCullingModePlanar && parameters.layerCullMode != kCullingModeSpherical)
        return;
    int32_t size = 0;
    for (int32_t i = 0; i < list.size; ++i)
    {
        const int32_t index = list.items[i];
        if (IsWithinLayerCullDistance(nodes[index], bounds[index], parameters))
            list.items[size++] = index;
    }
    list.size = size;
}

bool IsNodeVisibleWithinDistance(const RendererSceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters)
{
    return IsNodeVisible(node, parameters) && IsWithinLayerCullDistance(node, bounds, parameters);
}

// Joins the node tests and the layer distance in one pass, for lists whose indices did not come
// through CullSceneNodeRange.
void BasicAndDistanceCullIndexList(const SceneCullingParameters& parameters, const RendererSceneNode* nodes, const AABB* bounds, IndexList& list)
{
    int32_t size = 0;
    for (int32_t i = 0; i < list.size; ++i)
    {
        const int32_t index = list.items[i];
        if (IsNodeVisibleWithinDistance(nodes[index], bounds[index], parameters))
            list.items[size++] = index;
    }
    list.size = size;
}

void CullOccludedStaticNodes(const SceneCullingParameters& parameters, const RendererSceneNode* nodes, const AABB* bounds, IndexList& list)
{
    int32_t size = 0;
    for (int32_t i = 0; i < list.size; ++i)
    {
        const int32_t index = list.items[i];
        // The shadows-only test is repeated here because IsNodeVisible does not make it. No
        // occlusion test takes place in this pass.
        if (GetNodeShadowCastingMode(nodes[index]) != kShadowCastingShadowsOnly && IsNodeVisibleWithinDistance(nodes[index], bounds[index], parameters))
            list.items[size++] = index;
    }
    list.size = size;
}

void SplitDynamicOccludees(const RendererSceneNode* nodes, IndexList& list, IndexList& second)
{
    int32_t size = 0;
    for (int32_t i = 0; i < list.size; ++i)
    {
        const int32_t index = list.items[i];
        // Nodes with a nonzero rendererByte stay, the others move to the second list. That list is
        // appended to, not reset, and needs room for as many entries as the first one holds.
        if (nodes[index].rendererByte != 0)
            list.items[size++] = index;
        else
            second.items[second.size++] = index;
    }
    list.size = size;
}

namespace
{
    // One specialisation per group count and layer distance mode, so the loop does not branch on them.
    template<int GroupCount, int Mode>
    void CullShadowCasterRangeT(IndexList& output, const SceneCullingParameters& parameters, const RendererSceneNode* nodes, const AABB* bounds,
                                const OptimizedPlaneGroup* groups, int first, int end)
    {
        int32_t size = output.size;
        const Vector3f farNormal = parameters.cullingPlanes[kPlaneFrustumFar].normal;
        for (int i = first; i < end; ++i)
        {
            const RendererSceneNode& node = nodes[i];
            if (!IsNodeVisible(node, parameters))
                continue;
            const AABB& box = bounds[i];
            const uint32_t layer = uint32_t(node.layer) & 31u;
            if constexpr (Mode == kCullingModePlanar)
            {
                if (IsAABBOutsidePlane(box, Plane(farNormal, parameters.layerCullDistances[layer])))
                    continue;
            }
            else if constexpr (Mode == kCullingModeSpherical)
            {
                if (IsBeyondSphericalLayerDistance(layer, box, parameters))
                    continue;
            }
            // Whole groups are tested, so unused lanes of the last group take part and must hold
            // planes that reject nothing by themselves.
            if (!IntersectAABBOptimizedPlanes(box, groups, GroupCount * 4))
                continue;
            output.items[size++] = i;
        }
        output.size = size;
    }

    template<int GroupCount>
    void CullShadowCasterRangeByMode(IndexList& output, const SceneCullingParameters& parameters, const RendererSceneNode* nodes, const AABB* bounds,
                                     const OptimizedPlaneGroup* groups, int first, int end)
    {
        switch (parameters.layerCullMode)
        {
            case kCullingModePlanar:
                CullShadowCasterRangeT<GroupCount, kCullingModePlanar>(output, parameters, nodes, bounds, groups, first, end);
                break;
            case kCullingModeSpherical:
                CullShadowCasterRangeT<GroupCount, kCullingModeSpherical>(output, parameters, nodes, bounds, groups, first, end);
                break;
            // Any other mode value is culled without a layer distance.
            default:
                CullShadowCasterRangeT<GroupCount, kCullingModeNone>(output, parameters, nodes, bounds, groups, first, end);
                break;
        }
    }
}

// Picks the specialisation from the plane count and the layer mode. Nodes with shadow casting off
// can still pass this stage; IsShadowCaster removes them later.
void CullShadowCasterRange(IndexList& output, const SceneCullingParameters& parameters, const RendererSceneNode* nodes, const AABB* bounds, int first, int end)
{
    // Without planes nothing bounds the casters: every node passing the other tests survives.
    OptimizedPlaneGroup groups[3];
    int planeCount = parameters.cullingPlaneCount;
    if (planeCount < 1)
    {
        // With a zero normal and zero distance the plane equation gives 0 for any box, which is
        // not behind the plane.
        const Plane everything(Vector3f(0, 0, 0), 0);
        planeCount = PrepareOptimizedPlanes(&everything, 1, groups);
    }
    else
        planeCount = PrepareOptimizedPlanes(parameters.cullingPlanes, planeCount, groups);
    // The count is rounded up to whole groups: 6 planes take two groups, 10 take three.
    if (planeCount <= 4)
        CullShadowCasterRangeByMode<1>(output, parameters, nodes, bounds, groups, first, end);
    else if (planeCount <= 8)
        CullShadowCasterRangeByMode<2>(output, parameters, nodes, bounds, groups, first, end);
    else
        CullShadowCasterRangeByMode<3>(output, parameters, nodes, bounds, groups, first, end);
}

bool IsShadowCaster(const ShadowCasterCullContext& context, const RendererSceneNode& node, const AABB& bounds)
{
    if (GetNodeShadowCastingMode(node) == kShadowCastingOff)
        return false;
    if (context.excludeLightmapped)
    {
        SceneNodeRendererInfo info;
        // The index is compared as a signed 16-bit value, so 65535 reads as -1 and counts as not
        // lightmapped. A node without renderer data also remains a caster.
        if (GetSceneNodeRendererInfo(node, info) && int16_t(info.lightmapIndex) != -1)
            return false;
    }
    const uint32_t layer = uint32_t(node.layer) & 31u;
    if ((context.casterLayerMask & (1u << layer)) == 0)
        return false;
    const ShadowCullingInput& data = *context.shadowData;
    const float distance = data.layerShadowDistances[layer];
    // Zero lifts the limit for this layer, in the spherical and the planar case alike.
    if (distance == 0)
        return true;
    if (data.sphericalLayerCulling)
        return SqrMagnitude(bounds.m_Center - data.shadowOrigin) <= distance * distance;
    // The shadow distance plane is moved to the layer's own distance: 50 with a farPlaneOffset of
    // 20 gives a plane constant of 70.
    return !IsAABBOutsidePlane(bounds, Plane(data.shadowDistancePlane.normal, distance + data.farPlaneOffset));
}

// A directional light has no volume to test against here, so the shared caster test alone decides.
void CullShadowCastersDirectional(IndexList& list, const RendererSceneNode* nodes, const AABB* bounds, const ShadowCasterCullContext& context)
{
    int32_t size = 0;
    for (int32_t i = 0; i < list.size; ++i)
    {
        const int32_t index = list.items[i];
        if (IsShadowCaster(context, nodes[index], bounds[index]))
            list.items[size++] = index;
    }
    list.size = size;
}

void CullShadowCastersPoint(IndexList& list, const RendererSceneNode* nodes, const AABB* bounds, const ShadowCasterCullContext& context)
{
    const Vector3f& center = context.lightSphere.center;
    const float rangeSquared = context.lightSphere.radius * context.lightSphere.radius;
    int32_t size = 0;
    for (int32_t i = 0; i < list.size; ++i)
    {
        const int32_t index = list.items[i];
        const AABB& box = bounds[index];
        if (!IsShadowCaster(context, nodes[index], box))
            continue;
        // The gap between light centre and box on one axis, 0 when the centre lies within the
        // box's span. A centre at 0 and a box at 5 with extent 2 leave 3; with no gap on the other
        // axes, 9 is below 16 and a light of radius 4 keeps the box. A box that merely touches the
        // sphere is dropped.
        const float dx = std::max(std::fabs(center.x - box.m_Center.x) - box.m_Extent.x, 0.0f);
        const float dy = std::max(std::fabs(center.y - box.m_Center.y) - box.m_Extent.y, 0.0f);
        const float dz = std::max(std::fabs(center.z - box.m_Center.z) - box.m_Extent.z, 0.0f);
        if (dx * dx + dy * dy + dz * dz < rangeSquared)
            list.items[size++] = index;
    }
    list.size = size;
}

void CullShadowCastersSpot(IndexList& list, const RendererSceneNode* nodes, const AABB* bounds, const ShadowCasterCullContext& context)
{
    OptimizedPlaneGroup groups[2];
    const int planeCount = PrepareOptimizedPlanes(context.lightPlanes, 6, groups);
    int32_t size = 0;
    for (int32_t i = 0; i < list.size; ++i)
    {
        const int32_t index = list.items[i];
        const AABB& box = bounds[index];
        if (!IsShadowCaster(context, nodes[index], box))
            continue;
        // The world box gives a cheap first rejection. For a rotated renderer it is larger than
        // the real shape, hence the tighter test that follows.
        if (!IntersectAABBOptimizedPlanes(box, groups, planeCount))
            continue;
        SceneNodeRendererInfo info;
        // Without renderer data there is no oriented box, and the world box result stands.
        if (GetSceneNodeRendererInfo(nodes[index], info))
        {
            // The local box carried into an oriented box by the world matrix.
            const Matrix4x4f& m = info.worldMatrix;
            const Vector3f center = m.MultiplyPoint3(info.localBounds.m_Center);
            const Vector3f axisX = m.GetAxisX() * info.localBounds.m_Extent.x;
            const Vector3f axisY = m.GetAxisY() * info.localBounds.m_Extent.y;
            const Vector3f axisZ = m.GetAxisZ() * info.localBounds.m_Extent.z;
            bool outside = false;
            for (const Plane& p : context.lightPlanes)
            {
                // The radius is the oriented box's half-size measured along the plane normal; the
                // absolute values make the signs of the axes irrelevant.
                const float radius = std::fabs(Dot(p.normal, axisX)) + std::fabs(Dot(p.normal, axisY)) + std::fabs(Dot(p.normal, axisZ));
                // The box is outside once even its nearest point is behind the plane: a centre at
                // -3 with radius 2 gives -1 and is rejected, with radius 4 it gives 1 and is kept.
                if (Dot(p.normal, center) + p.distance + radius < 0)
                {
                    outside = true;
                    break;
                }
            }
            if (outside)
                continue;
        }
        list.items[size++] = index;
    }
    list.size = size;
}

MinMaxAABB CalculateIndexListBounds(const AABB* bounds, const IndexList& list)
{
    // An empty list returns the box as default-constructed, so callers should look at the list
    // size before using it.
    MinMaxAABB result;
    for (int32_t i = 0; i < list.size; ++i)
    {
        const AABB& box = bounds[list.items[i]];
        result.Encapsulate(box.m_Center - box.m_Extent);
        result.Encapsulate(box.m_Center + box.m_Extent);
    }
    return result;
}

bool IsInShadowRange(const ShadowCullingInput& shadowData, const AABB& bounds)
{
    if (!shadowData.useShadowSphere)
        return !IsAABBOutsidePlane(bounds, shadowData.shadowDistancePlane);
    // A centre inside the sphere settles it without the closest-point calculation.
    if (SqrMagnitude(bounds.m_Center - shadowData.fadeCenter) < shadowData.fadeRadiusSquared)
        return true;
    // A large box can reach in although its centre is outside: with radius 10, a centre 12 away
    // along x and an extent of 3, the nearest point is 9 away and 81 is below 100.
    return CalculateSqrDistance(shadowData.fadeCenter, bounds) < shadowData.fadeRadius * shadowData.fadeRadius;
}
