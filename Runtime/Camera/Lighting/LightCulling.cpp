/*
 * Builds a camera's list of active lights. CullLightsForCamera runs the stages in order: it clears
 * the old list, gathers the usable lights, appends the directional records, tests the spheres of
 * spots and points against the culling planes, in jobs where a job queue exists, and appends the
 * local records. LightCullingJobData carries state between the stages; its arrays share one index
 * per local light and get their size before the jobs start. A record with shared data holds a
 * count on it until ActiveLightList::Clear. The finished list runs directional lights, visible
 * spots, visible points, off-screen spots, off-screen points.
 */
#include "Runtime/Camera/Lighting/LightCulling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    const float kInfinity = std::numeric_limits<float>::infinity();

    bool IsMixedSubtractive(const CulledLight& record) { return record.lightmapBakeType == kLightBakeMixed && record.mixedLightingMode == 2; }

    // Takes a count on the data for the record, which ActiveLightList::Clear gives back. Callers
    // must reset the record before this call, since a reset afterwards would drop the pointer and
    // leave the count behind.
    void CopyCommonFields(SharedLightData& data, CulledLight& record)
    {
        data.AddRef();
        record.lightData = &data;
        record.probeOcclusionLightIndex = data.m_BakingOutput.probeOcclusionLightIndex;
        record.occlusionMaskChannel = data.m_BakingOutput.occlusionMaskChannel;
        record.lightmapBakeType = data.m_BakingOutput.lightmapBakeType;
        record.mixedLightingMode = data.m_BakingOutput.mixedLightingMode;
        record.isBaked = data.m_BakingOutput.isBaked;
        record.bakeStatus = data.GetBakeStatus();
        record.cullingMask = data.m_CullingMask;
        record.hasCookie = data.m_HasCookie;
        record.renderMode = data.m_RenderMode;
        record.type = data.m_Type;
        record.importance = data.GetImportance();
        // Stays -1, meaning no shadow entry, until CullLightsForCamera numbers the shadowed
        // records.
        record.shadowIndex = -1;
    }

    void FillDirectionalRecord(Light& light, CulledLight& record)
    {
        // The sync must come before the pointer is fetched: a change to a shared record makes the
        // light switch to a copy, so a pointer read earlier could be to the old record.
        light.SyncTransform();
        SharedLightData& data = *light.GetSharedLightData();
        record = CulledLight();
        CopyCommonFields(data, record);
        // A directional light has no distance to test, so this is unconditional; whether it gets a
        // shadow index still depends on its shadow type.
        record.castsShadowsHere = true;
        record.boundsCenter = Vector3f(0, 0, 0);
        // Infinite extents keep the light from being bounded to any region, and the full
        // rectangles below cover the whole screen for both eyes.
        record.boundsExtents = Vector3f(kInfinity, kInfinity, kInfinity);
        record.onScreen = true;
        record.screenRects[0] = record.screenRects[1] = LightScreenRect{0.0f, 0.0f, 1.0f, 1.0f};
        // Built into the record: the shared data may be held by jobs and is not written here.
        record.cookie = BuildLightCookieRecord(data.m_Cookie);
        record.offScreen = false;
        record.fade = 1.0f;
    }

    // The spot light's apex and four far corners.
    void SpotPyramid(const SharedLightData& data, Vector3f points[5])
    {
        const Matrix4x4f& m = data.m_LocalToWorld;
        const Vector3f apex = m.GetPosition();
        // Half the side of the square at the far end. With a range of 10 and a cotangent of 2, s
        // is 5, so the corners lie 5 to each side of the axis, 10 units from the apex.
        const float s = data.m_Range / data.m_SpotCotangent;
        const Vector3f far = apex + m.GetAxisZ() * data.m_Range;
        const Vector3f x = m.GetAxisX() * s, y = m.GetAxisY() * s;
        points[0] = apex;
        // Corners 1 to 4 go round the square, so neighbours in the array share an edge.
        // ComputeLightScreenRects relies on this to build the base quad and the four side
        // triangles.
        points[1] = far - x - y;
        points[2] = far + x - y;
        points[3] = far + x + y;
        points[4] = far - x + y;
    }

    // Clips a convex polygon in clip space against -w <= x, y, z <= w and widens the NDC bounds.
    void ClipAndBound(const Vector4f* input, int count, float bounds[4])
    {
        // Clips against one plane after another, each pass reading polygon and writing next. An
        // empty polygon ends the loop early and leaves bounds as they were, so several faces can
        // be accumulated into the same bounds.
        std::vector<Vector4f> polygon(input, input + count), next;
        for (int plane = 0; plane < 6 && !polygon.empty(); ++plane)
        {
            // Planes come in pairs per axis: an even number keeps w + axis >= 0, an odd one w -
            // axis >= 0. Plane 3, for example, gives axis 1 and sign -1, which keeps y <= w.
            const int axis = plane / 2;
            const float sign = (plane & 1) ? -1.0f : 1.0f;
            auto distance = [&](const Vector4f& p) { return p.w + sign * (axis == 0 ? p.x : axis == 1 ? p.y : p.z); };
            next.clear();
            for (size_t i = 0; i < polygon.size(); ++i)
            {
                const Vector4f& a = polygon[i];
                const Vector4f& b = polygon[(i + 1) % polygon.size()];
                const float da = distance(a), db = distance(b);
                if (da >= 0.0f)
                    next.push_back(a);
                // The edge crosses the plane, so the crossing point joins the polygon. The signs
                // differ here, so da - db cannot be zero.
                if ((da >= 0.0f) != (db >= 0.0f))
                {
                    // Fraction of the way from a to b at which the distance is zero: da = 3 and db
                    // = -1 give t = 0.75. Interpolating all four components before the division by
                    // w keeps points behind the camera from being projected.
                    const float t = da / (da - db);
                    next.push_back(Vector4f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t));
                }
            }
            polygon.swap(next);
        }
        for (const Vector4f& p : polygon)
        {
            // Clipping leaves w at zero or above; a vertex with w of zero has no finite projection
            // and would spoil the bounds.
            if (p.w <= 0.0f)
                continue;
            const float x = p.x / p.w, y = p.y / p.w;
            bounds[0] = std::min(bounds[0], x);
            bounds[1] = std::min(bounds[1], y);
            bounds[2] = std::max(bounds[2], x);
            bounds[3] = std::max(bounds[3], y);
        }
    }

    Vector4f ToClip(const Matrix4x4f& m, const Vector3f& p)
    {
        return Vector4f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
                        m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
                        m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3),
                        m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3));
    }

    // Shared by all range jobs of one culling run. It is allocated in ScheduleLightCulling and
    // deleted at the end of CombineRanges, so nothing may touch it after that.
    struct CullingJob
    {
        LightCullingJobData* work;
        JobRange ranges[kMaxJobRanges];
        int rangeCount;
    };

    // Tests one range of local lights. Each call writes its own RangeOutput and the mask and
    // rectangle slots of its own light indices, so ranges can run in parallel without locks as
    // long as the arrays are not resized meanwhile.
    void CullRange(void* userData, unsigned index)
    {
        CullingJob& job = *static_cast<CullingJob*>(userData);
        LightCullingJobData& work = *job.work;
        const LightCullingParameters& parameters = *work.parameters;
        LightCullingJobData::RangeOutput& out = work.ranges[index];
        out.visible.clear();
        out.offScreen.clear();
        out.offScreenFades.clear();
        const JobRange& range = job.ranges[index];
        for (size_t n = 0; n < range.count; ++n)
        {
            const int i = int(range.startIndex + n);
            const Vector4f& sphere = work.spheres[size_t(i)];
            const float r = sphere.w;
            // ComputeLightScreenRects only adds bits to the mask, so it has to start from zero.
            work.visibilityMasks[size_t(i)] = 0;
            const float d = DistanceOutsidePlanes(parameters.planes, parameters.planeCount, Vector3f(sphere.x, sphere.y, sphere.z));
            // A sphere that reaches inside all planes counts as visible. This is a coarse test:
            // BuildLocalCulledLights later demotes lights whose screen rectangle turns out empty.
            if (d < r)
            {
                out.visible.push_back(i);
                SharedLightData* data = work.sharedData[size_t(i)];
                if (data != nullptr && (data->m_Type == kLightSpot || data->m_Type == kLightPoint))
                    ComputeLightScreenRects(parameters, *data, &work.screenRects[size_t(i) * 2], work.visibilityMasks[size_t(i)]);
            }
            else if (d < 2.0f * r)
            {
                // Lights up to one radius beyond the visible limit are kept with a fade that falls
                // from 1 to 0. With r = 10 and d = 15 the fade is 1 - 5 / 10 = 0.5; from d = 20 on
                // the light is dropped. A zero radius never gets here, so the division is by a
                // positive number.
                out.offScreen.push_back(i);
                out.offScreenFades.push_back(1.0f - (d - r) / r);
            }
        }
    }

    // Runs once after all ranges are done and joins their outputs in range order, so the result
    // does not depend on which job finished first. Fades move from their position in a range's
    // list to the slot of the light index.
    void CombineRanges(void* userData)
    {
        CullingJob* job = static_cast<CullingJob*>(userData);
        LightCullingJobData& work = *job->work;
        work.visible.clear();
        work.offScreen.clear();
        for (int r = 0; r < job->rangeCount; ++r)
        {
            const LightCullingJobData::RangeOutput& out = work.ranges[r];
            work.visible.insert(work.visible.end(), out.visible.begin(), out.visible.end());
            for (size_t k = 0; k < out.offScreen.size(); ++k)
            {
                work.offScreen.push_back(out.offScreen[k]);
                work.fades[size_t(out.offScreen[k])] = out.offScreenFades[k];
            }
        }
        delete job;
    }
}

// Gives back the counts held by the records before dropping them; clearing the vector directly
// would leak them. Records without shared data are skipped.
void ActiveLightList::Clear()
{
    for (CulledLight& light : lights)
        if (light.lightData != nullptr)
            light.lightData->Release();
    lights.clear();
    indices.clear();
    hasMainLight = false;
    directionalCount = visibleSpotCount = visiblePointCount = offScreenSpotCount = offScreenPointCount = 0;
    shadowedLightCount = 0;
    anyDirectionalShadows = localMixedSubtractive = directionalMixedSubtractive = false;
}

// Rejects lights that could add nothing to this camera's image. Range is tested only for points
// and spots, and the angle only for spots, so a directional light passes whatever its range.
bool IsLightValidToRender(const SharedLightData& data, uint32_t cameraCullingMask)
{
    if (data.GetBakeStatus() == 2)
        return false;
    if ((data.m_CullingMask & cameraCullingMask) == 0)
        return false;
    if (data.m_Intensity < 0.001f)
        return false;
    if (data.m_Type == kLightPoint && data.m_Range < 1e-8f)
        return false;
    if (data.m_Type == kLightSpot && (data.m_Range < 0.001f || data.m_SpotAngle < 0.001f))
        return false;
    return true;
}

// Returns how far the point lies beyond the plane it violates most, or zero when it is inside all
// of them. Signed distances of 3, -2 and -5 give 5. The planes must face inwards and have unit
// normals for the result to compare with a radius.
float DistanceOutsidePlanes(const Vector4f* planes, int count, const Vector3f& point)
{
    float worst = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float distance = planes[i].x * point.x + planes[i].y * point.y + planes[i].z * point.z + planes[i].w;
        worst = std::min(worst, distance);
    }
    return -worst;
}

void GatherLightsForCamera(std::vector<Light*>& directional, LightCullingJobData& work, const LightCullingParameters& parameters)
{
    LightManager* manager = GetLightManager();
    if (manager == nullptr)
        return;
    for (Light* light = manager->First(); light != nullptr; light = manager->Next(*light))
    {
        GameObject* gameObject = light->GetGameObjectPtr();
        // The scene's culling mask as renderer nodes carry it: the scene handle, bit 63 without one.
        const int scene = gameObject != nullptr ? gameObject->GetSceneHandle() : -1;
        const uint64_t sceneMask = scene >= 0 ? uint64_t(scene) : kSceneNodeNoScene;
        if ((sceneMask & parameters.sceneMask) == 0)
            continue;
        // Syncing may move the light to another record, so the data pointer is read only
        // afterwards. Gathering does this before any job is scheduled, and the jobs then just read
        // the records.
        light->SyncTransform();
        SharedLightData& data = *light->GetSharedLightData();
        // Area lights are bake-only (and so never valid to render): they are reported first.
        if (data.m_Type != kLightSpot && data.m_Type != kLightPoint && data.m_Type != kLightDirectional)
        {
            ErrorStringObject("Unsupported light type", light->GetInstanceID());
            continue;
        }
        if (!IsLightValidToRender(data, parameters.cullingMask))
            continue;
        if (data.m_Type == kLightDirectional)
        {
            directional.push_back(light);
            continue;
        }
        // The sphere is centred on the light's position; for a spot, the secant lengthens the
        // radius past the range, because the rim of the far end lies farther from the apex than
        // its centre does.
        float radius = data.m_Range;
        if (data.m_Type == kLightSpot)
            radius *= data.m_SpotSecant;
        const Vector3f centre = data.m_LocalToWorld.GetPosition();
        const size_t index = size_t(work.localLightCount);
        work.spheres.resize(index + 1);
        work.sharedData.resize(index + 1);
        work.spheres[index] = Vector4f(centre.x, centre.y, centre.z, radius);
        // Keeps the record alive for the jobs, and makes a later edit of the light copy it instead
        // of writing to it. CullLightsForCamera releases this count at the end.
        data.AddRef();
        work.sharedData[index] = &data;
        work.fullShadows.push_back(data.m_Shadows.m_Type != 0 && data.m_Shadows.m_Strength >= 1.0f ? 1 : 0);
        ++work.localLightCount;
    }
    const size_t count = size_t(work.localLightCount);
    // Sized once the number of local lights is known, so that the jobs can write by index. There
    // are two rectangles per light, one for each eye, at index * 2 and index * 2 + 1.
    work.fades.assign(count, 1.0f);
    work.screenRects.assign(count * 2, LightScreenRect());
    work.visibilityMasks.assign(count, 0);
}

// Appends an empty record, doubling the capacity when full. The returned reference is valid only
// until the next append, which may move the storage.
CulledLight& AppendCulledLight(std::vector<CulledLight>& lights)
{
    if (lights.size() == lights.capacity())
        lights.reserve(lights.empty() ? 1 : lights.capacity() * 2);
    lights.emplace_back();
    return lights.back();
}

// Puts the main light first, so it is at index 0 whenever hasMainLight is set; with three lights
// and main = 2 the order becomes 2, 0, 1. The list must be empty on entry, because
// directionalCount is taken from its total size.
void BuildDirectionalCulledLights(Light* const* lights, int count, ActiveLightList& active)
{
    active.directionalMixedSubtractive = false;
    active.localMixedSubtractive = false;
    const int main = SelectMainLightIndex(lights, count);
    active.hasMainLight = false;
    if (main >= 0)
    {
        CulledLight& record = AppendCulledLight(active.lights);
        FillDirectionalRecord(*lights[main], record);
        active.directionalMixedSubtractive = IsMixedSubtractive(record);
        active.hasMainLight = true;
    }
    for (int i = 0; i < count; ++i)
    {
        // Checked before the main light is skipped, so its shadows count too.
        if (lights[i]->GetLightData().m_Shadows.m_Type != 0)
            active.anyDirectionalShadows = true;
        if (i == main)
            continue;
        CulledLight& record = AppendCulledLight(active.lights);
        FillDirectionalRecord(*lights[i], record);
        active.directionalMixedSubtractive = active.directionalMixedSubtractive || IsMixedSubtractive(record);
    }
    active.directionalCount = int(active.lights.size());
}

void SetupLightCullingPlane(const LightCullingParameters& parameters, LightCullingJobData& work)
{
    const Vector3f& f = parameters.cameraForward;
    const Vector3f& p = parameters.cameraPosition;
    // With this w, the plane's value at a point is its depth along the camera's forward axis. For
    // a camera at z = 5 looking along +z, w is -5 and a point at z = 12 gets 7.
    work.plane = Vector4f(f.x, f.y, f.z, -(f.x * p.x + f.y * p.y + f.z * p.z));
    work.farDistance = parameters.farDistance;
    // When the shadow distance does not reach past the near plane, no local light is marked as
    // casting shadows.
    work.shadowsPossible = parameters.shadowDistance > parameters.nearDistance;
    work.cullingMask = parameters.cullingMask;
}

// Lets callbacks add lights of their own, first spots and then points. Their records wait in
// callbackLights until BuildLocalCulledLights copies them into the active list.
void InvokeCullLightsCallbacks(LightCullingJobData& work, CullingOutput& output, ActiveLightList& active)
{
    CallbackLights& lights = work.callbackLights;
    int spot = 0, point = 0;
    GetGlobalCallbacks().cullLights.Invoke(work, output, lights, spot, kLightSpot);
    GetGlobalCallbacks().cullLights.Invoke(work, output, lights, point, kLightPoint);
    lights.spotCount = spot;
    lights.pointCount = point;
    // Continues the index list, which so far covers the directional and gathered local lights, so
    // that the added records have entries as well.
    for (int i = 0; i < spot + point; ++i)
        active.indices.push_back(int32_t(active.indices.size()));
}

// With no local lights the fence is left untouched. Without a job queue the ranges run here and
// the results are ready on return; otherwise the caller must sync the fence before reading them,
// and work must stay alive until then.
void ScheduleLightCulling(JobFence& fence, const JobFence& dependency, LightCullingJobData& work)
{
    const int count = work.localLightCount;
    if (count == 0)
        return;
    CullingJob* job = new CullingJob();
    job->work = &work;
    const bool jobs = IsJobQueueCreated();
    job->rangeCount = jobs ? ConfigureJobRanges(job->ranges, count, 16) : ConfigureJobRanges(job->ranges, count, 16, 0);
    work.rangeCount = job->rangeCount;
    if (!jobs)
    {
        for (int r = 0; r < job->rangeCount; ++r)
            CullRange(job, unsigned(r));
        CombineRanges(job);
        return;
    }
    ScheduleJobForEachDepends(fence, &CullRange, job, job->rangeCount, dependency, &CombineRanges);
}

// Projects the light's volume for each eye and writes its bounding rectangle. Bit 0 of the mask
// stands for the first eye and bit 1 for the second; a light with neither bit set has no visible
// rectangle.
void ComputeLightScreenRects(const LightCullingParameters& parameters, const SharedLightData& data, LightScreenRect rects[2], int32_t& mask)
{
    const int eyes = parameters.twoEyes ? 2 : 1;
    for (int eye = 0; eye < eyes; ++eye)
    {
        const Matrix4x4f& vp = parameters.twoEyes ? parameters.eyeViewProjection[eye] : parameters.viewProjection;
        // Starts inverted, so that if no face survives clipping the minimum stays above the
        // maximum and the rectangle is taken as empty.
        float bounds[4] = {kInfinity, kInfinity, -kInfinity, -kInfinity};
        const Vector3f position = data.m_LocalToWorld.GetPosition();
        if (data.m_Type == kLightPoint)
        {
            const float r = data.m_Range;
            Vector3f c[8];
            // The three bits of i choose the sign on x, y and z: corner 5 is (+r, -r, +r). The
            // face table lists its corners in this numbering, in order round each face, as the
            // clipper needs a proper polygon outline.
            for (int i = 0; i < 8; ++i)
                c[i] = position + Vector3f((i & 1) ? r : -r, (i & 2) ? r : -r, (i & 4) ? r : -r);
            const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
            for (const auto& face : faces)
            {
                const Vector4f quad[4] = {ToClip(vp, c[face[0]]), ToClip(vp, c[face[1]]), ToClip(vp, c[face[2]]), ToClip(vp, c[face[3]])};
                ClipAndBound(quad, 4, bounds);
            }
        }
        else if (data.m_Type == kLightSpot)
        {
            Vector3f p[5];
            SpotPyramid(data, p);
            const Vector4f quad[4] = {ToClip(vp, p[1]), ToClip(vp, p[2]), ToClip(vp, p[3]), ToClip(vp, p[4])};
            ClipAndBound(quad, 4, bounds);
            // The four sides, each joining the apex to two neighbouring corners; the modulo closes
            // the ring from corner 4 back to corner 1.
            for (int i = 0; i < 4; ++i)
            {
                const Vector4f triangle[3] = {ToClip(vp, p[0]), ToClip(vp, p[1 + i]), ToClip(vp, p[1 + (i + 1) % 4])};
                ClipAndBound(triangle, 3, bounds);
            }
        }
        // A cube holding the whole view frustum crosses none of it: the camera is then inside it.
        if (data.m_Type == kLightPoint && !(bounds[0] < bounds[2] && bounds[1] < bounds[3]))
        {
            const Vector3f d = parameters.cameraPosition - position;
            if (std::fabs(d.x) <= data.m_Range && std::fabs(d.y) <= data.m_Range && std::fabs(d.z) <= data.m_Range)
            {
                bounds[0] = bounds[1] = -1.0f;
                bounds[2] = bounds[3] = 1.0f;
            }
        }
        LightScreenRect& rect = rects[eye];
        if (bounds[0] < bounds[2] && bounds[1] < bounds[3])
        {
            // Turns NDC bounds from -1 to 1 into a corner and a size from 0 to 1. Bounds of -0.5
            // to 0.5 on an axis give a start of 0.25 and a size of 0.5.
            rect = LightScreenRect{(bounds[0] + 1.0f) * 0.5f, (bounds[1] + 1.0f) * 0.5f, (bounds[2] - bounds[0]) * 0.5f, (bounds[3] - bounds[1]) * 0.5f};
            mask |= 1 << eye;
        }
        else
            rect = LightScreenRect();
    }
}

// Fills the record of one spot or point light. Off-screen lights pass null rects and get empty
// rectangles. The record is overwritten without a release, so it must not already hold a count.
void FillLocalCulledLight(const LightCullingJobData& work, const LightCullingParameters& parameters, const Vector4f& sphere, const LightScreenRect* rects,
                          bool twoEyes, bool onScreen, SharedLightData& data, CulledLight& record, float fade)
{
    record = CulledLight();
    CopyCommonFields(data, record);
    record.onScreen = onScreen;
    record.twoEyes = twoEyes;
    const int rectCount = twoEyes ? 2 : 1;
    for (int i = 0; i < rectCount; ++i)
        record.screenRects[i] = rects != nullptr ? rects[i] : LightScreenRect();
    record.fade = fade;
    record.sphere = sphere;
    record.position = data.m_LocalToWorld.GetPosition();
    record.range = data.GetEffectiveRange();
    record.cookie = data.m_CookieRecord;
    // Moving the near limit out and the far limit in by a tenth of a percent makes a light that
    // barely touches either plane count as crossing it.
    const float n = parameters.nearDistance * 1.001f;
    const float f = parameters.farDistance * 0.999f;
    const Vector3f centre(sphere.x, sphere.y, sphere.z);
    const float r = sphere.w;
    // Depth of the sphere's centre along the view direction, negative behind the camera.
    const float c = work.plane.x * centre.x + work.plane.y * centre.y + work.plane.z * centre.z + work.plane.w;
    float closest;
    if (data.m_Type != kLightSpot)
    {
        record.boundsCenter = centre;
        record.boundsExtents = Vector3f(r, r, r);
        // The sphere is widened for the crossing tests: at depth 12 with r = 10, 12 - 12.7 is
        // below zero, so the light crosses the near plane, although the plain sphere ends at depth
        // 2.
        record.crossesNearPlane = c - 1.27f * r <= n;
        record.crossesFarPlane = c + 1.27f * r >= f;
        closest = c - r;
    }
    else
    {
        Vector3f p[5];
        SpotPyramid(data, p);
        float lo = kInfinity, hi = -kInfinity;
        Vector3f minimum(kInfinity, kInfinity, kInfinity), maximum(-kInfinity, -kInfinity, -kInfinity);
        for (const Vector3f& point : p)
        {
            const float distance = work.plane.x * point.x + work.plane.y * point.y + work.plane.z * point.z + work.plane.w;
            lo = std::min(lo, distance);
            hi = std::max(hi, distance);
            minimum = Vector3f(std::min(minimum.x, point.x), std::min(minimum.y, point.y), std::min(minimum.z, point.z));
            maximum = Vector3f(std::max(maximum.x, point.x), std::max(maximum.y, point.y), std::max(maximum.z, point.z));
        }
        record.crossesNearPlane = n >= lo;
        record.crossesFarPlane = f <= hi;
        // Sphere and pyramid each give a lower limit for the spot's depth; the larger one is the
        // tighter.
        closest = std::max(c - r, lo);
        if (work.farDistance < closest)
        {
            // A spot wholly beyond the far distance stays in the visible block and its count, but
            // is marked off screen, which also rules out shadows below.
            record.onScreen = false;
            for (int i = 0; i < rectCount; ++i)
                record.screenRects[i] = LightScreenRect();
        }
        record.boundsCenter = (minimum + maximum) * 0.5f;
        record.boundsExtents = (maximum - minimum) * 0.5f;
    }
    record.offScreen = !record.onScreen;
    record.castsShadowsHere = false;
    if (closest < parameters.shadowDistance && work.shadowsPossible)
    {
        record.castsShadowsHere = record.onScreen;
        if (record.castsShadowsHere && parameters.hasShadowCasterSphere)
        {
            const Vector4f& caster = parameters.shadowCasterSphere;
            const Vector3f delta = centre - Vector3f(caster.x, caster.y, caster.z);
            const float reach = r + caster.w;
            // Compares squared lengths to avoid a root. With r = 10 and a caster radius of 5, a
            // distance of 14 passes, as 196 <= 225; touching spheres count as overlapping.
            record.castsShadowsHere = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z <= reach * reach;
        }
    }
}

// Appends the local records after the directional ones and must run after the culling jobs are
// synced. The visible blocks are finished before the off-screen loop starts, because the first
// loop can still add to work.offScreen.
void BuildLocalCulledLights(LightCullingJobData& work, ActiveLightList& active)
{
    active.localMixedSubtractive = false;
    const LightCullingParameters& parameters = *work.parameters;
    const bool twoEyes = parameters.twoEyes;
    int visibleCounts[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass)
    {
        const int type = pass == 0 ? kLightSpot : kLightPoint;
        // Iterate over a snapshot: indices without a visible rectangle move to the off-screen list.
        const std::vector<int32_t> visible = work.visible;
        std::vector<int32_t> stillVisible;
        for (int32_t index : visible)
        {
            SharedLightData& data = *work.sharedData[size_t(index)];
            if (data.m_Type != type)
            {
                // Left for the other pass; dropping it here would lose the points during the spot
                // pass.
                stillVisible.push_back(index);
                continue;
            }
            if (work.visibilityMasks[size_t(index)] == 0)
            {
                work.offScreen.push_back(index);
                // The light passed the plane test, so it goes off screen without any fading.
                work.fades[size_t(index)] = 1.0f;
                continue;
            }
            stillVisible.push_back(index);
            CulledLight& record = AppendCulledLight(active.lights);
            FillLocalCulledLight(work, parameters, work.spheres[size_t(index)], &work.screenRects[size_t(index) * 2], twoEyes, true, data, record, 1.0f);
            active.localMixedSubtractive = active.localMixedSubtractive || IsMixedSubtractive(record);
            ++visibleCounts[pass];
        }
        work.visible = stillVisible;
        for (const CulledLight& light : work.callbackLights.lights)
        {
            if (light.type != type)
                continue;
            CulledLight& record = AppendCulledLight(active.lights);
            record = light;
            // The copied record needs its own count, since CullLightsForCamera releases the one
            // held by the callback list.
            if (record.lightData != nullptr)
                record.lightData->AddRef();
            ++visibleCounts[pass];
        }
    }
    active.visibleSpotCount = visibleCounts[0];
    active.visiblePointCount = visibleCounts[1];
    int offCounts[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass)
    {
        const int type = pass == 0 ? kLightSpot : kLightPoint;
        for (int32_t index : work.offScreen)
        {
            SharedLightData& data = *work.sharedData[size_t(index)];
            if (data.m_Type != type)
                continue;
            CulledLight& record = AppendCulledLight(active.lights);
            FillLocalCulledLight(work, parameters, work.spheres[size_t(index)], nullptr, false, false, data, record, work.fades[size_t(index)]);
            ++offCounts[pass];
        }
    }
    active.offScreenSpotCount = offCounts[0];
    active.offScreenPointCount = offCounts[1];
}

void CullLightsForCamera(const LightCullingParameters& parameters, CullingOutput* output, ActiveLightList& active)
{
    active.Clear();
    LightManager* manager = GetLightManager();
    const int lightCount = manager != nullptr ? manager->Count() : 0;
    if (lightCount == 0 && GetGlobalCallbacks().cullLights.GetCount() == 0)
        return;
    // Lives until the end of this function and keeps a pointer to parameters, so the fence has to
    // be synced before returning.
    LightCullingJobData* work = new LightCullingJobData();
    work->parameters = &parameters;
    work->spheres.reserve(size_t(lightCount));
    work->sharedData.reserve(size_t(lightCount));
    std::vector<Light*> directional;
    GatherLightsForCamera(directional, *work, parameters);
    active.lights.reserve(directional.size() + size_t(work->localLightCount));
    for (size_t i = 0; i < directional.size() + size_t(work->localLightCount); ++i)
        active.indices.push_back(int32_t(i));
    BuildDirectionalCulledLights(directional.data(), int(directional.size()), active);
    // Records that cast shadows here get the next entry of the camera's shadowed lights.
    auto assignShadowIndex = [&active](CulledLight& record) {
        const bool shadowed = record.onScreen && record.castsShadowsHere && record.lightData->m_Shadows.m_Type != 0;
        // Numbers run without gaps in list order, directional lights first. If only the second and
        // third records cast shadows, the indices are -1, 0, 1.
        record.shadowIndex = shadowed ? active.shadowedLightCount++ : -1;
    };
    for (int i = 0; i < active.directionalCount; ++i)
        assignShadowIndex(active.lights[size_t(i)]);
    SetupLightCullingPlane(parameters, *work);
    if (output != nullptr)
        InvokeCullLightsCallbacks(*work, *output, active);
    JobFence fence, none;
    ScheduleLightCulling(fence, none, *work);
    SyncFence(fence);
    BuildLocalCulledLights(*work, active);
    if (parameters.shadowsEnabled)
    {
        // Off-screen records lie beyond this end and keep -1.
        const size_t end = size_t(active.directionalCount + active.visibleSpotCount + active.visiblePointCount);
        for (size_t i = size_t(active.directionalCount); i < end; ++i)
            if (active.lights[i].lightData != nullptr)
                assignShadowIndex(active.lights[i]);
    }
    // Drops the counts taken while gathering. Records in the active list took their own, so their
    // data stays alive.
    for (SharedLightData* data : work->sharedData)
        data->Release();
    for (CulledLight& light : work->callbackLights.lights)
        if (light.lightData != nullptr)
            light.lightData->Release();
    delete work;
}
