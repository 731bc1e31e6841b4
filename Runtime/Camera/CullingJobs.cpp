/*
 * Culls renderer nodes for a camera and shadow casters for its lights by splitting each scene list
 * into ranges, running one job per range and packing the survivors together in a combine step.
 * Both kinds of culling share one layout: a job writes only inside its own slice of the output
 * index list and its own size slot, so the jobs need no locks. For shadows, the camera's record is
 * first turned into a ShadowCullingInput, from which each light gets the planes bounding where its
 * casters can be. Cascade masks and renderer callbacks work on finished lists, so the fence of the
 * culling must be synced before either runs.
 */
#include "Runtime/Camera/CullingJobs.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"

// ---- Scene lists ----------------------------------------------------------------------------------

void CullSceneListRange(const SceneCullingParameters& parameters, const SceneCullingGroup& group, int first, int end, IndexList& output)
{
    // The range's survivors start at its own first index.
    IndexList range;
    // The slice aliases the shared item array, so ranges running in parallel never touch each
    // other's entries as long as they don't overlap.
    range.items = output.items + first;
    range.size = 0;
    range.reserved = end - first;
    int32_t size = 0;
    for (int i = first; i < end; ++i)
    {
        const RendererSceneNode& node = group.nodes[i];
        if (GetNodeShadowCastingMode(node) != kShadowCastingShadowsOnly && IsNodeVisible(node, parameters))
            range.items[size++] = i;
    }
    range.size = size;
    // Each test shrinks the same slice, so the order decides what later tests see: the custom
    // callback gets only nodes that passed the visibility, frustum and layer distance tests.
    FrustumCullIndexList(parameters, group.bounds, range);
    LayerDistanceCullIndexList(parameters, group.nodes, group.bounds, range);
    if (parameters.customCull != nullptr)
        parameters.customCull(group.nodes, group.bounds, range, parameters.customCullUserData);
    // This is the number of survivors, not an end index; they occupy output.items[first] up to
    // first + size - 1. A caller that passes first above 0 has to remember it to find them.
    output.size = range.size;
}

namespace
{
    // One block per scene list, shared by all its range jobs and freed by CombineCulledRanges. The
    // range jobs treat everything but rangeSizes as read-only.
    struct SceneListJobData
    {
        // Held by pointer, so the parameters must stay alive and unchanged until the culling fence
        // completes.
        const SceneCullingParameters* parameters;
        SceneCullingGroup group;
        IndexList* output;
        JobRange ranges[kMaxJobRanges];
        int32_t rangeSizes[kMaxJobRanges];
        int rangeCount;
    };

    void SceneListRangeJob(void* userData, unsigned index)
    {
        SceneListJobData& data = *static_cast<SceneListJobData*>(userData);
        const JobRange& range = data.ranges[index];
        // Works on a copy of the list header, since CullSceneListRange writes the size. Parallel
        // jobs would otherwise overwrite each other's count in the shared list; the items pointer
        // still leads to the shared array.
        IndexList out = *data.output;
        CullSceneListRange(*data.parameters, data.group, int(range.startIndex), int(range.startIndex + range.count), out);
        data.rangeSizes[index] = out.size;
    }

    // Closes the gaps between the slices once all range jobs are done. With ranges starting at 0
    // and 256 and 100 and 50 survivors, the second block moves from 256 to 100 and the list ends
    // with size 150. Going through the ranges in ascending order keeps node order and never
    // overwrites a block that is still to be moved.
    void CombineCulledRanges(void* userData)
    {
        SceneListJobData* data = static_cast<SceneListJobData*>(userData);
        int32_t* items = data->output->items;
        int32_t total = data->rangeSizes[0];
        for (int r = 1; r < data->rangeCount; ++r)
        {
            const int32_t count = data->rangeSizes[r];
            // Source and destination can overlap when few nodes were culled, for example when 200
            // items move from 256 to 250, hence memmove and not memcpy.
            if (count > 0)
                std::memmove(items + total, items + data->ranges[r].startIndex, sizeof(int32_t) * size_t(count));
            total += count;
        }
        data->output->size = total;
        // The combine step is the last user of the block, so ownership ends here.
        VELTO_DELETE(data, kMemTempJobAlloc);
    }
}

void ScheduleSceneListCulling(JobFence& outFence, const JobFence& dependency, const SceneCullingParameters& parameters,
                              const SceneCullingGroup groups[kSceneCullingListCount], CullingOutput& output)
{
    JobFence fences[kSceneCullingListCount];
    int fenceCount = 0;
    {
        JobBatchDispatcher dispatcher;
        for (int g = 0; g < kSceneCullingListCount; ++g)
        {
            // Cleared before the early continue, so a list without nodes or storage reads as empty
            // and not as a leftover from an earlier cull.
            output.visible[g].size = 0;
            if (groups[g].count == 0 || output.visible[g].items == nullptr)
                continue;
            SceneListJobData* data = VELTO_NEW(SceneListJobData, kMemTempJobAlloc);
            data->parameters = &parameters;
            data->group = groups[g];
            data->output = &output.visible[g];
            data->rangeCount = ConfigureJobRanges(data->ranges, groups[g].count, kMinNodesPerSceneCullingJob);
            dispatcher.ScheduleJobForEach(fences[fenceCount++], SceneListRangeJob, data, data->rangeCount, CombineCulledRanges, dependency);
        }
        // A single fence is handed over directly and several are merged into one. If no list had
        // work, outFence keeps the value the caller gave it.
        if (fenceCount == 1)
            outFence = fences[0];
        else if (fenceCount > 1)
            dispatcher.ScheduleDependencies(outFence, fences, fenceCount);
    }
}

// ---- Shadow culling input -------------------------------------------------------------------------

float GetShadowFadeFraction(bool orthographic, float fieldOfView)
{
    if (orthographic)
        return 0.4f;
    // A 60 degree field of view gives 1 - 60 / 180 = 0.667 and so a fraction of 0.267. Wider views
    // give smaller fractions, reaching 0 at 180 degrees; the min keeps a negative angle from
    // exceeding 0.4.
    const float f = 1.0f - fieldOfView / 180.0f;
    if (f < 0)
        return 0;
    return 0.4f * std::min(f, 1.0f);
}

// Flattens the camera record into the struct that the light and cascade functions read. The scene
// parameters are kept by pointer, so they must outlive the filled input.
void FillShadowCullingInput(const CameraCullingParameters& info, int32_t replacementShader, int32_t replacementTag,
                            const SceneCullingParameters& sceneParameters, bool sphereFit, ShadowCullingInput& out, float shadowDistance)
{
    out.cameraToWorld = info.cameraToWorld;
    out.projection = info.rebuiltProjection;
    out.clipToWorld = info.clipToWorld;
    out.worldToCamera = info.worldToCamera;
    // No VR device exists: the cull is never stereo, so the eye matrices stay as they are.
    out.worldToClip = info.worldToClip;
    out.cullingMatrix = info.shadowCullingMatrix;
    out.cullingLayerMask = info.common.cullingMask;
    out.cameraPosition = info.common.position;
    out.farPlaneWorldWidth = info.farPlaneWorldWidth;
    out.aspect = info.aspect;
    out.cameraKind = info.cameraKind;
    out.viewportX = info.pixelRect.x;
    out.viewportY = info.pixelRect.y;
    out.cameraInstanceID = uint32_t(info.key.cameraInstanceID);
    out.viewportWidth = uint32_t(info.pixelRect.width);
    out.viewportHeight = uint32_t(info.pixelRect.height);
    out.orthographic = info.common.lodParameters.orthographic != 0 ? 1 : 0;
    out.layerCullMode = info.common.layerCullMode;
    out.cullingOptions = info.cullingOptions;
    out.orthographicSize = info.common.lodParameters.orthoSize;
    for (int i = 0; i < 6; ++i)
    {
        out.receiverPlanes[i] = info.shadowReceiverPlanes[i];
        out.cameraPlanes[i] = info.shadowCullingPlanes[i];
    }
    // Replaces the distance copied in the loop above, so this must stay after it. Only the
    // receiver set changes; the far plane in cameraPlanes keeps its own distance.
    out.receiverPlanes[kPlaneFrustumFar].distance = info.shadowFarBase + info.farClip;
    out.shadowDistance = shadowDistance;
    out.projectionNear = info.projectionNear;
    out.projectionFar = info.projectionFar;
    out.nearClip = info.nearClip;
    out.farClip = info.farClip;
    out.fieldOfView = info.common.lodParameters.fieldOfView;
    // Scales a corner on the projection's far plane back to the shadow distance: 100 over a far
    // distance of 1000 gives 0.1. A zero far distance yields 0 instead of a division by zero.
    out.shadowDistanceRatio = info.projectionFar != 0 ? shadowDistance / info.projectionFar : 0;
    if (sphereFit)
    {
        const float f = GetShadowFadeFraction(out.orthographic != 0, out.fieldOfView);
        // The camera looks along its negative Z axis, hence the sign.
        const Vector3f forward = NormalizeSafe(-info.cameraToWorld.GetAxisZ());
        // The centre lies f of the shadow distance ahead and the radius is the remainder, so the
        // sphere ends exactly at the shadow distance straight ahead. At 60 degrees and distance
        // 150 the centre is 40 ahead and the radius 110.
        out.fadeCenter = info.common.position + forward * (f * shadowDistance);
        out.fadeRadius = (1.0f - f) * shadowDistance;
        out.sphereFit = 1;
    }
    else
    {
        out.fadeCenter = Vector3f(0, 0, 0);
        // Large enough to hold any practical scene, while its square, 1e30, still fits in a float
        // for fadeRadiusSquared below.
        out.fadeRadius = 1e15f;
        out.sphereFit = 0;
    }
    out.fadeRadiusSquared = out.fadeRadius * out.fadeRadius;
    // Caster eligibility: the camera position, the shadow far plane's base and plane, the layer
    // shadow distances.
    out.shadowOrigin = info.common.position;
    out.farPlaneOffset = info.shadowFarBase;
    out.shadowDistancePlane = info.shadowCullingPlanes[kPlaneFrustumFar];
    for (int i = 0; i < kCullingLayerCount; ++i)
        out.layerShadowDistances[i] = info.layerCullDistances[i];
    out.sphericalLayerCulling = info.sphericalLayerCulling != 0 ? 1 : 0;
    out.useShadowSphere = out.sphereFit;
    out.replacementShader = replacementShader;
    out.replacementTag = replacementTag;
    out.sceneParameters = &sceneParameters;
}

// Without sphere fit the radius returned is the shadow distance and not the 1e15 stored in the
// input, which would push a fade computed from it out of reach.
void GetShadowFadeCenterAndType(const ShadowCullingInput& input, Vector4f& outVector, float& outShadowDistance, float& outFadeRadius)
{
    outVector = Vector4f(input.fadeCenter.x, input.fadeCenter.y, input.fadeCenter.z, input.sphereFit ? 1.0f : 0.0f);
    outShadowDistance = input.shadowDistance;
    outFadeRadius = input.sphereFit ? input.fadeRadius : input.shadowDistance;
}

// Encodes a linear ramp, distance * z + w, that is 0 where the fade starts and 1 at the fade
// radius; the fade covers the last fifth of the shadow distance. With both distance and radius 100
// it starts at 80, z is 0.05 and w is -4, so a distance of 90 gives 0.5.
void ComputeLightShadowFadeVector(float farClip, Vector4f& out, float strength, float shadowDistance, float fadeRadius)
{
    out.x = 1.0f - strength;
    if (fadeRadius > 0)
    {
        out.y = farClip / shadowDistance;
        const float fadeStart = fadeRadius - 0.2f * shadowDistance;
        out.z = 1.0f / (fadeRadius - fadeStart);
        out.w = -fadeStart * out.z;
    }
    else
    {
        // With no fade radius the ramp is constant: z of 0 and w of 1 give 1 at every distance.
        out.y = std::numeric_limits<float>::infinity();
        out.z = 0;
        out.w = 1;
    }
}

// ---- Caster volume planes -------------------------------------------------------------------------

namespace
{
    // Outward clip space direction of each frustum plane, indexed like the plane arrays. Adding
    // two entries gives the middle of the edge the two planes share, so this order must match the
    // plane order.
    const Vector3f kPlaneAxes[6] = {Vector3f(-1, 0, 0), Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1), Vector3f(0, 0, 1)};
    // Walks around the four side planes so that neighbours in the list, including last to first,
    // share an edge. In plain index order, 0 and 1 would be opposite sides.
    const int kSideOrder[4] = {0, 2, 1, 3};

    Vector3f ProjectCorner(const Matrix4x4f& inverseViewProjection, const Vector3f& ndc)
    {
        const Matrix4x4f& m = inverseViewProjection;
        const Vector4f p(m.Get(0, 0) * ndc.x + m.Get(0, 1) * ndc.y + m.Get(0, 2) * ndc.z + m.Get(0, 3),
                         m.Get(1, 0) * ndc.x + m.Get(1, 1) * ndc.y + m.Get(1, 2) * ndc.z + m.Get(1, 3),
                         m.Get(2, 0) * ndc.x + m.Get(2, 1) * ndc.y + m.Get(2, 2) * ndc.z + m.Get(2, 3),
                         m.Get(3, 0) * ndc.x + m.Get(3, 1) * ndc.y + m.Get(3, 2) * ndc.z + m.Get(3, 3));
        // A point with w near zero has no finite position, so the origin is returned instead of
        // infinities or NaN.
        if (std::fabs(p.w) <= 1e-7f)
            return Vector3f(0, 0, 0);
        return Vector3f(p.x / p.w, p.y / p.w, p.z / p.w);
    }

    // Carries the fixed inputs of one BuildCasterVolumePlanes call along with the output cursor,
    // so edge planes can be built from three plane indices alone. It owns none of the arrays it
    // points to.
    struct CasterPlaneBuilder
    {
        bool orthographic;
        const Plane* planes;
        const Matrix4x4f* inverseViewProjection;
        Vector3f cameraPosition;
        int lightType;
        Vector3f lightVector;
        float nearFraction, farFraction;
        Plane* out;
        int count;

        // Builds the plane through the edge shared by planes p and q and the light. Axis k runs
        // along that edge and separates its two ends: p = 0, q = 2 and k = 5 give the clip space
        // corners (-1, -1, -1) and (-1, -1, 1). Returns false, leaving result unset, when edge and
        // light don't span a plane.
        bool BuildEdgePlane(int p, int q, int k, Plane& result) const
        {
            const Vector3f base = kPlaneAxes[p] + kPlaneAxes[q];
            Vector3f corners[2] = {ProjectCorner(*inverseViewProjection, base - kPlaneAxes[k]), ProjectCorner(*inverseViewProjection, base + kPlaneAxes[k])};
            const Vector3f ndc[2] = {base - kPlaneAxes[k], base + kPlaneAxes[k]};
            if (!orthographic)
                for (int c = 0; c < 2; ++c)
                {
                    // Slides each corner along its ray from the camera, so planes cut at another
                    // depth get matching corners without a new projection matrix. A far fraction
                    // of 0.1 moves a corner at depth 1000 to depth 100. Orthographic corners have
                    // no common ray origin and are left alone.
                    const float fraction = ndc[c].z < 0 ? nearFraction : farFraction;
                    corners[c] = cameraPosition + (corners[c] - cameraPosition) * fraction;
                }
            Vector3f e = corners[1] - corners[0];
            const Vector3f sideNormals = planes[p].normal + planes[q].normal;
            if (lightType == 1)
            {
                const float length = Magnitude(e);
                e = length > 1e-5f ? e / length : Vector3f(1, 0, 0);
                Vector3f n = Cross(e, lightVector);
                const float nLength = Magnitude(n);
                // Both inputs are expected to be unit length here, which makes nLength the sine of
                // the angle between edge and light. Near zero they are parallel and the normal
                // would be mostly rounding noise.
                if (nLength < 0.001f)
                    return false;
                n = n / nLength;
                // The cross product's sign depends on the edge's direction. Comparing with the sum
                // of the neighbouring normals makes the new plane face the same way as they do.
                if (Dot(n, sideNormals) < 0)
                    n = -n;
                result = Plane(n, -Dot(n, corners[0]));
                return true;
            }
            // For spot and point lights lightVector is a position, so the plane is spanned by the
            // edge and the line from one of its corners to the light.
            Vector3f n = Cross(e, lightVector - corners[0]);
            const float nLength = Magnitude(n);
            if (nLength < 1e-5f)
                return false;
            n = n / nLength;
            result = Plane(n, -Dot(n, corners[0]));
            if (Dot(n, sideNormals) < 0)
                result = Plane(-result.normal, -result.distance);
            return true;
        }
        // Drops planes once the array is full. That only loosens the volume: with fewer planes
        // more casters pass, but no caster is lost.
        void Append(const Plane& plane)
        {
            if (count < kMaxCullingPlanes)
                out[count++] = plane;
        }
    };
}

// Extends a view volume toward the light: planes that casters cannot shadow across are kept, the
// others are opened, and each edge between a kept and an opened plane gets a plane through the
// light. With light pointing straight down and a level camera, the bottom plane stays, the top
// plane goes, and vertical planes close the sides along the outline.
int BuildCasterVolumePlanes(bool orthographic, const Plane planes[6], const Matrix4x4f& inverseViewProjection, const Vector3f& cameraPosition,
                            int lightType, const Vector3f& lightVector, Plane out[kMaxCullingPlanes], const bool skip[6], float nearFraction,
                            float farFraction)
{
    CasterPlaneBuilder builder{orthographic, planes, &inverseViewProjection, cameraPosition, lightType, lightVector, nearFraction, farFraction, out, 0};
    bool back[6], valid[6];
    for (int i = 0; i < 6; ++i)
    {
        const float dot = Dot(planes[i].normal, lightVector);
        Plane plane = planes[i];
        bool keep;
        if (lightType == 1)
        {
            // Normals point into the volume, so a negative dot means the light leaves through this
            // plane. A caster beyond it can't throw a shadow back inside, while one beyond an
            // opened plane can.
            back[i] = dot < 0;
            valid[i] = true;
            keep = dot < 0;
        }
        else
        {
            // Signed distance from the light to the plane. A light on the inner side can't be
            // blocked by anything outside that plane, so the plane is kept.
            const float s = plane.distance + dot;
            back[i] = false;
            valid[i] = true;
            keep = s > -0.01f;
            if (keep)
            {
                back[i] = true;
                // A light within 0.01 of the plane is nearly coplanar with its edges, so their
                // planes would be unstable; the flag suppresses them.
                valid[i] = !(s < 0.01f);
                // Moves the plane outward until it passes through the light: with s = -0.005 the
                // distance grows by 0.005, which puts the light at distance 0.
                if (s < 0)
                    plane.distance -= s;
            }
        }
        // A skipped plane is not output, but its back and valid flags are already set, because the
        // edge passes below still need them to find the outline.
        if (keep && !skip[i])
        {
            if (builder.count >= kMaxCullingPlanes)
                return builder.count;
            builder.Append(plane);
        }
    }
    Plane edge;
    // Edges between neighbouring side planes, which run from near to far; the far axis therefore
    // separates their ends.
    for (int i = 0; i < 4; ++i)
    {
        const int p = kSideOrder[i], q = kSideOrder[(i + 1) % 4];
        if (!skip[p] && back[p] != back[q] && valid[p] && valid[q] && builder.BuildEdgePlane(p, q, kPlaneFrustumFar, edge))
            builder.Append(edge);
    }
    // The four edges around the near plane, then those around the far plane. The next side in the
    // order is perpendicular to q, so it supplies the axis along each edge.
    for (int p = kPlaneFrustumNear; p <= kPlaneFrustumFar; ++p)
    {
        if (skip[p])
            continue;
        for (int i = 0; i < 4; ++i)
        {
            const int q = kSideOrder[i];
            if (back[p] != back[q] && valid[p] && valid[q] && builder.BuildEdgePlane(p, q, kSideOrder[(i + 1) % 4], edge))
                builder.Append(edge);
        }
    }
    return builder.count;
}

// ---- Light casters --------------------------------------------------------------------------------

void PrepareLightCasterCulling(const ShadowCasterLight& light, const ShadowCullingInput& input, SceneCullingParameters& outParameters)
{
    // Directional lights are described by their direction and all others by their position;
    // BuildCasterVolumePlanes tells them apart by the same type value.
    const Vector3f lightVector = light.type == 1 ? light.localToWorld.GetAxisZ() : light.localToWorld.GetPosition();
    const bool skip[6] = {false, false, false, false, false, false};
    Plane planes[kMaxCullingPlanes];
    const int count = BuildCasterVolumePlanes(input.orthographic != 0, input.cameraPlanes, input.clipToWorld, input.cameraPosition, light.type,
                                              lightVector, planes, skip, 1.0f, input.shadowDistanceRatio);
    // Only the fields that differ for casters are written. The rest must already hold the scene
    // parameters, which ScheduleLightCasterCulling copies in beforehand.
    outParameters.cullingMatrix = input.cullingMatrix;
    outParameters.position = input.cameraPosition;
    outParameters.lodParameters.orthographic = input.orthographic;
    outParameters.lodParameters.fieldOfView = input.fieldOfView;
    outParameters.cullingMask = input.cullingLayerMask;
    outParameters.cullingPlaneCount = count;
    for (int i = 0; i < count; ++i)
        outParameters.cullingPlanes[i] = planes[i];
}

namespace
{
    // Component-wise minimum of minima and maximum of maxima (an empty box changes nothing).
    void Unite(MinMaxAABB& box, const MinMaxAABB& other)
    {
        box.m_Min = Vector3f(std::min(box.m_Min.x, other.m_Min.x), std::min(box.m_Min.y, other.m_Min.y), std::min(box.m_Min.z, other.m_Min.z));
        box.m_Max = Vector3f(std::max(box.m_Max.x, other.m_Max.x), std::max(box.m_Max.y, other.m_Max.y), std::max(box.m_Max.z, other.m_Max.z));
    }

    // Counterpart of SceneListJobData for casters, with a box per range so that bounds can be
    // gathered without sharing. CombineShadowCasterRanges frees it.
    struct CasterJobData
    {
        const SceneCullingParameters* parameters;
        SceneCullingGroup group;
        IndexList* output;
        MinMaxAABB* bounds;
        ShadowCasterCullContext context;
        int lightType;
        bool wantsBounds;
        JobRange ranges[kMaxJobRanges];
        int32_t rangeSizes[kMaxJobRanges];
        MinMaxAABB rangeBounds[kMaxJobRanges];
        int rangeCount;
    };

    void LightCasterRangeJob(void* userData, unsigned index)
    {
        CasterJobData& data = *static_cast<CasterJobData*>(userData);
        const JobRange& range = data.ranges[index];
        IndexList list;
        list.items = data.output->items + range.startIndex;
        list.size = 0;
        list.reserved = int32_t(range.count);
        IndexList shifted = list;
        // Indices are written relative to the group, from the range's start.
        shifted.items = data.output->items;
        // Starting with the size at the range's first index makes new entries land in this job's
        // slice. If the size ends at 4196 for a range starting at 4096, the slice holds 100
        // casters, which is the subtraction below.
        shifted.size = int32_t(range.startIndex);
        CullShadowCasterRange(shifted, *data.parameters, data.group.nodes, data.group.bounds, int(range.startIndex), int(range.startIndex + range.count));
        list.size = shifted.size - int32_t(range.startIndex);
        if (data.lightType == 0)
            CullShadowCastersSpot(list, data.group.nodes, data.group.bounds, data.context);
        else if (data.lightType == 2)
            CullShadowCastersPoint(list, data.group.nodes, data.group.bounds, data.context);
        else
            CullShadowCastersDirectional(list, data.group.nodes, data.group.bounds, data.context);
        // Taken after the light type's own test, which works on the same list, so both the count
        // and the box describe the final casters.
        data.rangeSizes[index] = list.size;
        if (data.wantsBounds)
            data.rangeBounds[index] = CalculateIndexListBounds(data.group.bounds, list);
    }

    // Packs the slices as CombineCulledRanges does and merges their boxes. Each scene list has its
    // own target box, so the combine steps of different lists can run at the same time.
    void CombineShadowCasterRanges(void* userData)
    {
        CasterJobData* data = static_cast<CasterJobData*>(userData);
        int32_t* items = data->output->items;
        int32_t total = data->rangeSizes[0];
        MinMaxAABB box = data->rangeBounds[0];
        for (int r = 1; r < data->rangeCount; ++r)
        {
            const int32_t count = data->rangeSizes[r];
            if (count > 0)
                std::memmove(items + total, items + data->ranges[r].startIndex, sizeof(int32_t) * size_t(count));
            total += count;
            Unite(box, data->rangeBounds[r]);
        }
        data->output->size = total;
        if (data->wantsBounds)
            *data->bounds = box;
        VELTO_DELETE(data, kMemTempJobAlloc);
    }

    // Runs after every list has been combined, since it reads all the list boxes. Lists that had
    // no nodes still hold the empty box set at scheduling.
    void UniteCasterBounds(void* userData)
    {
        ShadowCasterCullRecord* record = static_cast<ShadowCasterCullRecord*>(userData);
        MinMaxAABB box;
        for (const MinMaxAABB& list : record->listBounds)
            Unite(box, list);
        record->bounds = box;
    }
}

// Jobs keep pointers to the record and to input, so neither may move or be destroyed until
// record.fence completes. Set wantsBounds before the call, because it is copied into the job data
// and also selects the final job.
void ScheduleLightCasterCulling(const ShadowCasterLight& light, const ShadowCullingInput& input, const SceneCullingParameters& sceneParameters,
                                const SceneCullingGroup groups[kSceneCullingListCount], const JobFence& dependency, ShadowCasterCullRecord& record)
{
    record.parameters = sceneParameters;
    PrepareLightCasterCulling(light, input, record.parameters);
    record.bounds = MinMaxAABB();
    for (MinMaxAABB& box : record.listBounds)
        box = MinMaxAABB();
    AllocateCullingOutputLists(record.casters, groups);
    int candidates = 0;
    for (int g = 0; g < kSceneCullingListCount; ++g)
        candidates += groups[g].count;
    // Nothing to cull: the lists are allocated and empty, and handing on the dependency lets
    // callers wait on the fence and free the record as usual.
    if (candidates == 0)
    {
        record.fence = dependency;
        return;
    }
    ShadowCasterCullContext context;
    context.shadowData = &input;
    context.excludeLightmapped = light.excludeLightmapped ? 1 : 0;
    // A caster must be on a layer that both the camera and the light include.
    context.casterLayerMask = input.cullingLayerMask & light.cullingMask;
    context.lightSphere = Sphere(light.localToWorld.GetPosition(), light.range);
    if (light.type == 0)
    {
        Matrix4x4f projection, scale;
        projection.SetPerspectiveCotan(light.spotCotangent, 0.0001f, light.range);
        // The light shines along its local +Z while the projection looks down -Z, so Z is flipped
        // between the two transforms.
        scale.SetScale(Vector3f(1, 1, -1));
        ExtractProjectionPlanes(projection * scale * light.worldToLocal, context.lightPlanes);
    }
    JobFence fences[kSceneCullingListCount];
    int fenceCount = 0;
    JobBatchDispatcher dispatcher;
    for (int g = 0; g < kSceneCullingListCount; ++g)
    {
        if (groups[g].count == 0)
            continue;
        CasterJobData* data = VELTO_NEW(CasterJobData, kMemTempJobAlloc);
        data->parameters = &record.parameters;
        data->group = groups[g];
        data->output = &record.casters.visible[g];
        data->bounds = &record.listBounds[g];
        data->context = context;
        data->lightType = light.type;
        data->wantsBounds = record.wantsBounds;
        data->rangeCount = ConfigureJobRanges(data->ranges, groups[g].count, kMinNodesPerCasterCullingJob);
        dispatcher.ScheduleJobForEach(fences[fenceCount++], LightCasterRangeJob, data, data->rangeCount, CombineShadowCasterRanges, dependency);
    }
    JobFence combined;
    if (fenceCount == 1)
        combined = fences[0];
    else
        dispatcher.ScheduleDependencies(combined, fences, fenceCount);
    // The record's fence has to cover the bounds job too, otherwise a waiting caller could read
    // record.bounds before it is written.
    if (record.wantsBounds)
        dispatcher.ScheduleJob(record.fence, UniteCasterBounds, &record, combined);
    else
        record.fence = combined;
}

// ---- Directional cascades --------------------------------------------------------------------------

float DistanceToReceiverVolume(const Vector3f& direction, const Vector3f& center, const Plane* planes, int planeCount, float radius)
{
    int index = -1;
    const float b = IntersectRayPlanes(Ray(center, direction), planes, planeCount, &index);
    if (index < 0)
        return 0;
    const float s = planes[index].GetDistanceToPoint(center);
    const float c = std::fabs(s) / (b + 0.0001f);
    const float sine = std::sqrt(std::max(1.0f - c * c, 0.0f));
    return b + radius / (c / sine + 0.0001f);
}

bool IsSweptSphereInsideSphere(const Vector3f& a, const Vector3f& b, float r, const Vector3f& c, float R)
{
    const float R2 = R * R, r2 = r * r;
    return R2 > r2 + SqrMagnitude(c - a) && R2 > r2 + SqrMagnitude(c - b);
}

// Directional casters earn their bits through the sphere tests; for other lights all bits start
// set. With several cascades, the volume test then only clears bits.
void ComputeCascadeCasterMasks(CasterNodeRecord* casters, int casterCount, const ShadowCascade* cascades, int cascadeCount,
                               const Matrix4x4f& worldToLight, const Vector3f& lightForward, const ShadowCullingInput& input, int lightType)
{
    cascadeCount = std::min<int>(cascadeCount, kMaxShadowCascades);
    Vector3f circleCenters[kMaxShadowCascades];
    for (int k = 0; k < cascadeCount; ++k)
        if (cascades[k].valid)
            circleCenters[k] = worldToLight.MultiplyVector3(cascades[k].splitCenter);

    // The caster volume of each cascade (several cascades only).
    Plane cascadePlanes[kMaxShadowCascades][kMaxCullingPlanes];
    int cascadePlaneCounts[kMaxShadowCascades] = {};
    if (cascadeCount > 1)
    {
        for (int k = 0; k < cascadeCount; ++k)
        {
            Plane receivers[6];
            // Copied because the distances are shifted per cascade, while the unshifted planes are
            // still needed for the sweep distance of each caster.
            for (int i = 0; i < 6; ++i)
                receivers[i] = input.receiverPlanes[i];
            receivers[kPlaneFrustumNear].distance += cascades[k].nearDistance - input.nearClip;
            receivers[kPlaneFrustumFar].distance += cascades[k].farDistance - input.shadowDistance;
            // Only the planes that separate one cascade from the next are output: the sides are
            // skipped, as are the first cascade's near plane and the last one's far plane.
            const bool skip[6] = {true, true, true, true, k == 0, k == cascadeCount - 1};
            const float nearFraction = input.projectionNear != 0 ? cascades[k].nearDistance / input.projectionNear : 1;
            const float farFraction = input.projectionFar != 0 ? cascades[k].farDistance / input.projectionFar : 1;
            cascadePlaneCounts[k] = BuildCasterVolumePlanes(input.orthographic != 0, receivers, input.clipToWorld, input.cameraPosition, 1, lightForward,
                                                            cascadePlanes[k], skip, nearFraction, farFraction);
        }
    }

    // One bit per cascade, so four cascades give 15.
    const uint32_t all = cascadeCount >= 32 ? ~0u : (1u << cascadeCount) - 1u;
    for (int n = 0; n < casterCount; ++n)
    {
        CasterNodeRecord& caster = casters[n];
        caster.passMask = all;
        const AABB& box = *caster.bounds;
        if (lightType == 1)
        {
            caster.passMask = 0;
            // Half the box diagonal, the radius of the sphere around the box.
            const float r = Magnitude(box.m_Extent);
            const float t = DistanceToReceiverVolume(lightForward, box.m_Center, input.receiverPlanes, 6, r);
            const Vector3f sweptEnd = box.m_Center + lightForward * t;
            const Vector3f p = worldToLight.MultiplyVector3(box.m_Center);
            for (int k = 0; k < cascadeCount; ++k)
            {
                // An unused cascade has no light space centre, and its default radius of -1e9
                // would square to a huge reach and accept nearly every caster.
                if (!cascades[k].valid)
                    continue;
                const Vector3f& cc = circleCenters[k];
                const float reach = r + cascades[k].splitRadius;
                const float dx = p.x - cc.x, dy = p.y - cc.y;
                // Light travels along +Z in light space. With r = 1 and a split radius of 9 the
                // reach is 10; a sideways offset of 6 leaves 64, so the caster is rejected only if
                // it lies more than 8 behind the split centre. There is no limit toward the light,
                // as distant casters still throw shadows.
                const float rest = reach * reach - dx * dx - dy * dy;
                if (rest < 0 || p.z > cc.z + std::sqrt(rest))
                    continue;
                caster.passMask |= 1u << k;
                // Ends the search at the first cascade that passes this test, so later cascades
                // don't get their bit. The order of the cascades therefore affects the result.
                if (IsSweptSphereInsideSphere(box.m_Center, sweptEnd, r, cascades[k].splitCenter, cascades[k].splitRadius))
                    break;
            }
        }
        if (cascadeCount > 1)
            for (int k = 0; k < cascadeCount; ++k)
                if ((caster.passMask & (1u << k)) != 0 && !IntersectAABBPlanes(box, cascadePlanes[k], cascadePlaneCounts[k]))
                    caster.passMask &= ~(1u << k);
    }
}

// Sorts the casters by renderer type first and then makes one call per type. The groups must be
// the ones that were culled, because the list items are indices into their nodes. A renderer with
// several visible nodes is passed once for each.
void InvokeShadowCasterTypeCallbacks(const CullingOutput& casters, const SceneCullingGroup groups[kSceneCullingListCount], const CameraRenderInfo& info)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    dynamic_array<BaseRenderer*> lists[kGlobalCallbackRendererTypeCount];
    for (dynamic_array<BaseRenderer*>& list : lists)
        list.set_memory_label(kMemTempJobAlloc);
    for (int g = 0; g < kSceneCullingListCount; ++g)
        for (int32_t i = 0; i < casters.visible[g].size; ++i)
        {
            const RendererSceneNode& node = groups[g].nodes[casters.visible[g].items[i]];
            if (node.renderer == nullptr)
                continue;
            const int type = node.renderer->GetRendererType();
            BaseRenderer* renderer = node.renderer->GetBaseRenderer();
            // The range check comes first because type indexes both arrays. Types without
            // registered callbacks are not collected, so their lists stay empty and are passed
            // over below.
            if (type >= 0 && type < kGlobalCallbackRendererTypeCount && callbacks.rendererWillRender[type].GetCount() != 0 && renderer != nullptr)
                lists[type].push_back(renderer);
        }
    for (int t = 0; t < kGlobalCallbackRendererTypeCount; ++t)
        if (!lists[t].empty())
            callbacks.rendererWillRender[t].Invoke(lists[t].data(), int(lists[t].size()), info);
}

void FreeShadowCasterCullRecord(ShadowCasterCullRecord& record)
{
    // Running jobs still write to the lists and the record, so they must finish before the memory
    // is released.
    SyncFence(record.fence);
    FreeCullingOutputLists(record.casters);
}
