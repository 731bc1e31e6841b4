// The camera's cull: its culling record, OnPreCull, and the jobs of one culling pass in their fence
// order (culling groups, scene culling, render-node gathering, light and probe culling), then the
// after-culling callbacks and OnWillRenderObject.
#include "Runtime/Camera/CameraCulling.h"

#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/CullingJobs.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StringFormat.h"

namespace
{
    // Gives a unit vector, or the zero vector when v is shorter than 0.00001 or its length is NaN,
    // since neither passes the comparison. A degenerate matrix therefore yields a zero axis
    // instead of a division by almost nothing, and scale in the matrix drops out of the result.
    Vector3f NormalizeAxis(const Vector3f& v)
    {
        const float length = Magnitude(v);
        return length > 0.00001f ? v / length : Vector3f(0, 0, 0);
    }

    // The camera's forward axis (the negated third column of camera-to-world).
    Vector3f ForwardOf(const Matrix4x4f& cameraToWorld) { return -NormalizeAxis(cameraToWorld.GetAxisZ()); }
}

// ---- Culling record -------------------------------------------------------------------------------

void Camera::FillCullingKey(CameraCullingKey& key) const
{
    key.cullingMask = m_CullingMask;
    key.cameraInstanceID = GetInstanceID();
    key.flag = 0;
}

// Planes keep a point p when Dot(normal, p) + distance is not negative. The returned base is the
// camera position measured along its forward axis; CalculateCullingParameters adds it to per-layer
// distances to get plane distances in world space.
float Camera::CalculateCullingPlanes(Plane out[6], const Matrix4x4f& cullingMatrix, bool replaceNearFar, float farDistance) const
{
    ExtractProjectionPlanes(cullingMatrix, out);
    // The matrix's own near and far planes stay. A far plane lying farDistance ahead of the camera
    // has the distance base + farDistance, so subtracting farDistance recovers the base term that
    // the other branch computes directly.
    if (!replaceNearFar)
        return out[kPlaneFrustumFar].distance - farDistance;
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f forward = ForwardOf(cameraToWorld);
    // For a camera at z = 10 looking along +z, with near 0.3 and far 1000, base is 10, the near
    // distance is -10.3 and the far distance is 1010. A point at z = 20 then scores 9.7 and 990
    // and is inside both planes.
    const float base = Dot(cameraToWorld.GetPosition(), forward);
    out[kPlaneFrustumNear] = Plane(forward, -base - m_NearClip);
    out[kPlaneFrustumFar] = Plane(-forward, base + farDistance);
    return base;
}

void Camera::CalculateCullingParameters(SceneCullingParameters& out) const
{
    LODParameters lod;
    lod.orthographic = m_Orthographic ? 1 : 0;
    lod.cameraPosition = GetPosition();
    lod.fieldOfView = m_FieldOfView;
    lod.orthoSize = m_OrthographicSize;
    // The viewport height is a float and is truncated here, so 719.6 counts as 719 pixels.
    lod.cameraPixelHeight = int32_t(GetScreenViewportRect().height);
    Plane planes[6];
    const Matrix4x4f& cullingMatrix = GetCullingMatrix();
    const float base = CalculateCullingPlanes(planes, cullingMatrix, m_ImplicitWorldToCamera, m_FarClip);
    SceneCullingParameters::Init(out, lod, m_CullingMask, planes, 6);
    // The two modes store different things in layerCullDistances. Spherical mode takes the raw
    // distances, where 0 stays 0 and is left for the reader to interpret. Planar mode stores
    // finished far-plane distances, so readers must look at layerCullMode first.
    if (m_LayerCullSpherical)
    {
        for (int i = 0; i < kCullingLayerCount; ++i)
            out.layerCullDistances[i] = m_LayerCullDistances[i];
        out.layerCullMode = kCullingModeSpherical;
    }
    else
    {
        // A layer distance of 0 is replaced by the far clip before base is added. With base 10 and
        // far 1000, a layer set to 50 gets 60 and a layer set to 0 gets 1010, the same distance as
        // the common far plane.
        for (int i = 0; i < kCullingLayerCount; ++i)
            out.layerCullDistances[i] = base + (m_LayerCullDistances[i] != 0 ? m_LayerCullDistances[i] : m_FarClip);
        out.layerCullMode = kCullingModePlanar;
    }
    out.cullingMatrix = cullingMatrix;
    out.position = lod.cameraPosition;
}

// Fills the whole record on the calling thread from the camera's present state. CustomCull copies
// the common part into the results and derives the shadow input from the rest, so a setting
// changed after this call does not reach the current pass.
bool Camera::PrepareCullingParameters(CameraCullingParameters& out)
{
    if (!IsValidToRender())
        return false;
    // Goes first because later steps build on the common part: the frustum test further down reads
    // the camera position stored in its LOD parameters.
    CalculateCullingParameters(out.common);
    out.farClip = m_FarClip;
    out.cullingOptions = 4u | (m_OcclusionCulling ? 2u : 0u);
    out.reserved = 0;
    FillCullingKey(out.key);
    out.common.cullingMask = m_CullingMask;
    out.common.sceneMask = kDefaultSceneCullingMask;
    out.pixelRect = GetScreenViewportRect(true, true);
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    out.viewDirection = ForwardOf(cameraToWorld);
    out.projectionNear = GetProjectionNear();
    out.projectionFar = GetProjectionFar();
    out.nearClip = m_NearClip;
    out.farClipPlane = m_FarClip;
    out.aspect = m_Aspect;
    out.worldToCamera = GetWorldToCameraMatrix();
    out.worldToClip = GetWorldToClipMatrix();
    // A singular matrix gives the zero matrix.
    (void)InvertMatrix4x4Full(out.worldToCamera, out.cameraToWorld);
    (void)InvertMatrix4x4Full(out.worldToClip, out.clipToWorld);

    Transform* transform = GetTransformPtr();
    // Without a transform the four orientation fields keep what the record already held.
    if (transform != nullptr)
    {
        // World up is taken into local space and its z removed, which leaves the part
        // perpendicular to the view axis. Looking straight up or down leaves nothing, and
        // NormalizeAxis then makes up, and with it right, the zero vector.
        Vector3f up = transform->InverseTransformDirection(Vector3f(0, 1, 0));
        up.z = 0;
        out.up = NormalizeAxis(transform->TransformDirection(up));
        const Vector3f b = transform->TransformDirection(Vector3f(0, 0, -1));
        const Vector3f& u = out.up;
        // This is the cross product of the backward axis and up. For an unrotated camera, (0, 0,
        // -1) and (0, 1, 0) give (1, 0, 0).
        out.right = NormalizeAxis(Vector3f(b.y * u.z - b.z * u.y, b.z * u.x - b.x * u.z, b.x * u.y - b.y * u.x));
        out.forward = transform->TransformDirection(Vector3f(0, 0, 1));
        out.eulerAngles = QuaternionToEuler(transform->GetRotation(), 4);
    }
    out.velocity = m_Velocity;
    out.farPlaneWorldWidth = GetFarPlaneWidth();

    // The shadow culling matrix: the world-to-clip matrix when the frustum is regular (every far
    // corner is its near corner scaled from the camera by far / near), else rebuilt from the clip
    // planes, field of view and aspect.
    const float k = out.projectionFar / out.projectionNear;
    // Corners 0 to 3 lie on the near plane and 4 to 7 on the far plane, in matching order, so
    // corner i pairs with corner i + 4.
    Vector3f corners[8];
    ::CalculateFrustumCorners(out.clipToWorld, corners);
    const Vector3f& p = out.common.lodParameters.cameraPosition;
    bool regular = true;
    for (int i = 0; i < 4 && regular; ++i)
    {
        const Vector3f e = p + (corners[i] - p) * k;
        const float lhs = SqrMagnitude(e - corners[i + 4]);
        // Both sides are squared lengths, so 0.01 allows an error of a tenth of the near-to-far
        // edge. With near 1 and far 10, an orthographic corner at (5, 5, 1) scales to (50, 50, 10)
        // while the real one is (5, 5, 10): 4050 against 0.81, not regular. A NaN also fails the
        // comparison and leads to the rebuilt matrix.
        const float rhs = 0.01f * SqrMagnitude(corners[i + 4] - corners[i]);
        regular = lhs <= rhs;
    }
    if (regular)
        out.shadowCullingMatrix = out.worldToClip;
    else
    {
        // This branch overwrites clipToWorld as well, so afterwards it is the inverse of
        // shadowCullingMatrix and no longer that of worldToClip. The pairing holds in both
        // branches: clipToWorld always belongs to the shadow matrix.
        out.shadowCullingMatrix = CalculateProjectionMatrix(out.nearClip, out.farClipPlane, m_FieldOfView, out.aspect) * out.worldToCamera;
        (void)InvertMatrix4x4Full(out.shadowCullingMatrix, out.clipToWorld);
    }
    out.rebuiltProjection = CalculateProjectionMatrix(out.projectionNear, out.projectionFar, m_FieldOfView, out.aspect);

    // No render pipeline is ever assigned here, so the shadow far plane is the smaller of the far
    // clip plane and the quality level's shadow distance.
    float shadowDistance = out.farClip;
    const float qualityDistance = GetQualityShadowDistance();
    // The negated comparison picks the smaller value and falls to the quality distance if the far
    // clip is NaN. A far clip of 1000 with a quality distance of 150 gives 150; a far clip of 100
    // stays 100.
    if (!(shadowDistance < qualityDistance))
        shadowDistance = qualityDistance;
    // Near and far are always replaced here, even when the world-to-camera matrix was set
    // explicitly, because the far plane must sit at the shadow distance and not at the far clip.
    out.shadowFarBase = CalculateCullingPlanes(out.shadowCullingPlanes, out.shadowCullingMatrix, true, shadowDistance);
    for (int i = 0; i < 6; ++i)
        out.shadowReceiverPlanes[i] = out.shadowCullingPlanes[i];
    for (int i = 0; i < kCullingLayerCount; ++i)
        out.layerCullDistances[i] = m_LayerCullDistances[i];
    out.sphericalLayerCulling = m_LayerCullSpherical ? 1 : 0;
    // No VR device: both eyes see the camera's own world-to-clip matrix.
    out.stereoWorldToClip[0] = out.worldToClip;
    out.stereoWorldToClip[1] = out.worldToClip;
    out.cameraKind = m_CameraKind;
    if (m_SceneHandle >= 0)
        out.common.sceneMask = kDefaultSceneCullingMask;
    return true;
}

// Reads the scene culling parameters, rendering path and replacement from results, so CustomCull
// has to store the first two before calling this. The replacement is settled later, and CustomCull
// then writes it into shadowCullData itself.
void FillCameraCullingProperties(const CameraCullingParameters& record, CullResults& results)
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    const float shadowDistance = std::min(record.farClip, GetQualityShadowDistance());
    const bool sphereFit = quality != nullptr && quality->GetCurrent().shadowProjection == 1;
    FillShadowCullingInput(record, results.replacementShader, results.replacementTag, results.sceneCullingParameters, sphereFit,
                           results.shadowCullData, shadowDistance);
    results.shadowCullData.renderingPath = results.renderingPath;
}

// ---- Render-node gathering ------------------------------------------------------------------------

int CalculateGatherRangeCount(int visibleCount, int workerThreadCount)
{
    // An empty list gets no ranges, which also keeps GatherRangeJob from dividing by zero.
    // GatherRangeJob is scheduled with kMaxJobRanges indices per list, so a count above that would
    // leave the last ranges unread.
    if (visibleCount <= 0)
        return 0;
    return CalculateJobCountForRange(visibleCount, 500, workerThreadCount);
}

namespace
{
    // Shared by all jobs of one gathering. The range jobs only read the common fields and each
    // appends to its own kept list, so no lock is needed. GatherCombineJob frees it.
    struct GatherJobData
    {
        CullResults* results;
        int workerCount;
        bool typeHasCallbacks[kWillRenderTypeCount];
        // Per group and range: the kept positions, written by the range jobs.
        dynamic_array<int32_t> kept[kSceneCullingListCount][kMaxJobRanges];
    };

    // The index encodes the scene list and the range within it: index / kMaxJobRanges is the list,
    // the remainder is the range. Indices past the list's actual range count return at once.
    void GatherRangeJob(void* userData, unsigned index)
    {
        GatherJobData& data = *static_cast<GatherJobData*>(userData);
        const int group = int(index) / kMaxJobRanges;
        const int rangeIndex = int(index) % kMaxJobRanges;
        const IndexList& visible = data.results->output.visible[group];
        const int rangeCount = CalculateGatherRangeCount(visible.size, data.workerCount);
        if (rangeIndex >= rangeCount)
            return;
        // Rounded up so that the ranges cover the list. 1201 entries in 3 ranges give 401 each: 0
        // to 400, 401 to 801 and 802 to 1200. With 5 entries in 4 ranges the size is 2 and the
        // last range starts at 6, beyond its end, so its loop does not run.
        const int per = (visible.size + rangeCount - 1) / rangeCount;
        const int first = rangeIndex * per;
        const int end = std::min(visible.size, first + per);
        const RendererSceneNode* nodes = data.results->groups[group].nodes;
        dynamic_array<int32_t>& kept = data.kept[group][rangeIndex];
        for (int i = first; i < end; ++i)
        {
            const RendererSceneNode& node = nodes[visible.items[i]];
            if (node.renderer == nullptr)
                continue;
            const int type = node.renderer->GetRendererType();
            const bool typeWants = type >= 0 && type < kWillRenderTypeCount && data.typeHasCallbacks[type];
            // A node is kept for either of two reasons: its own bit 28, or a callback registered
            // for its renderer type. Only the position is stored, so GatherCombineJob tests both
            // again to choose the destination lists.
            if ((node.flags & (1 << 28)) != 0 || typeWants)
                kept.push_back(visible.items[i]);
        }
    }

    // Runs once, after every range job, and is the sole writer of the result lists. Walking lists
    // and ranges in index order keeps the renderers in visible-list order, however the range jobs
    // were spread over threads.
    void GatherCombineJob(void* userData)
    {
        GatherJobData* data = static_cast<GatherJobData*>(userData);
        CullResults& results = *data->results;
        for (int g = 0; g < kSceneCullingListCount; ++g)
            for (int r = 0; r < kMaxJobRanges; ++r)
                for (int32_t index : data->kept[g][r])
                {
                    const RendererSceneNode& node = results.groups[g].nodes[index];
                    // One renderer can land in both kinds of list. The null test on node.renderer
                    // is not repeated because GatherRangeJob kept no node without one.
                    if ((node.flags & (1 << 28)) != 0)
                        results.willRenderObjectRenderers.push_back(node.renderer);
                    const int type = node.renderer->GetRendererType();
                    BaseRenderer* renderer = node.renderer->GetBaseRenderer();
                    if (type >= 0 && type < kWillRenderTypeCount && data->typeHasCallbacks[type] && renderer != nullptr)
                        results.willRenderLists[type].push_back(renderer);
                }
        // The last use of the data. ScheduleGathering gives up ownership when it schedules the
        // jobs and must not touch the data afterwards.
        VELTO_DELETE(data, kMemTempJobAlloc);
    }

    void ScheduleGathering(CullResults& results)
    {
        GatherJobData* data = VELTO_NEW(GatherJobData, kMemTempJobAlloc);
        data->results = &results;
        data->workerCount = GetJobQueueThreadCount();
        GlobalCallbacks& callbacks = GetGlobalCallbacks();
        // The registrations are sampled once on the scheduling thread, so the range jobs and the
        // combine job work from the same answer even if callbacks are added or removed meanwhile.
        for (int t = 0; t < kWillRenderTypeCount; ++t)
            data->typeHasCallbacks[t] = callbacks.rendererWillRender[t].GetCount() != 0;
        // The label is set while the lists are still empty, before any job makes them allocate.
        for (auto& group : data->kept)
            for (dynamic_array<int32_t>& list : group)
                list.set_memory_label(kMemTempJobAlloc);
        // The visible counts are unknown until scene culling ends, so an index is scheduled for
        // every possible range of every list and the surplus ones return early. Depending on
        // sceneCullingFence is what makes reading the visible lists valid.
        ScheduleJobForEachDepends(results.gatherFence, GatherRangeJob, data, int(kSceneCullingListCount) * int(kMaxJobRanges), results.sceneCullingFence,
                                  GatherCombineJob);
    }
}

// ---- The cull -------------------------------------------------------------------------------------

void Camera::Cull(CullResults& results, uint32_t extraFlags)
{
    CameraCullingRequest request;
    request.camera = this;
    // extraFlags can only add to the camera's settings; it cannot switch off lighting or occlusion
    // culling.
    request.flags = extraFlags | kCullFlagNeedsLighting | (m_OcclusionCulling ? uint32_t(kCullFlagOcclusionCull) : 0u);
    CustomCull(request, results);
}

void Camera::CullForRender(int32_t replacementShader, int32_t replacementTag, CullResults& results)
{
    CameraCullingRequest request;
    request.camera = this;
    request.flags = kCullFlagForceEvenIfCameraIsNotActive | kCullFlagNeedsLighting | (m_OcclusionCulling ? uint32_t(kCullFlagOcclusionCull) : 0u);
    // Without a shader the tag is ignored as well, and CustomCull falls back to the camera's own
    // replacement shader and tag.
    if (replacementShader != 0)
    {
        request.replacementShader = replacementShader;
        request.replacementTag = replacementTag;
    }
    CustomCull(request, results);
}

// The handlers run before the enabled check, so OnPreCull is sent even when the cull is then
// skipped, and a handler can enable or disable the camera for this very pass.
bool Camera::RunPreCull(uint32_t flags)
{
    const CameraServices& services = GetCameraServices();
    RenderManager* manager = GetRenderManager();
    Camera* current = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr)
        go->SendEngineMessage(kOnPreCullMessage);
    if (services.invokeManagedPreCull)
        services.invokeManagedPreCull(*this);
    // The callbacks may have rendered with another camera: the current one is put back.
    manager = GetRenderManager();
    if (manager != nullptr && manager->GetCurrentCamera() != current)
        manager->SetCurrentCamera(current, manager->GetCurrentStackState());
    // Fetched again because the handlers may have changed the game object or its active state.
    go = GetGameObjectPtr();
    if ((go == nullptr || !go->IsActiveInHierarchy() || !GetEnabled()) && (flags & kCullFlagForceEvenIfCameraIsNotActive) == 0)
        return false;
    return true;
}

void Camera::CustomCull(const CameraCullingRequest& request, CullResults& results)
{
    // The flag stays set through onAfterCulling and OnWillRenderObject. A handler there that culls
    // this same camera gets the error, and the results it passed in are left untouched.
    if (m_IsCulling)
    {
        GameObject* go = GetGameObjectPtr();
        ErrorStringObject(Format("Recursive culling with the same camera is not possible for camera with name '%s'.", go != nullptr ? go->GetName() : "")
                              .c_str(),
                          GetInstanceID());
        return;
    }
    // Validity is tested first, so a camera that cannot render sends no OnPreCull. A skipped cull
    // leaves results as they were, including cullingDone.
    if (!IsValidToRender() || !RunPreCull(request.flags))
        return;
    m_IsCulling = true;
    const CameraServices& services = GetCameraServices();

    // The culling parameters, reset results first.
    results.WaitForAllJobs();
    // Jobs of an earlier pass may still be writing to these lists, so the wait above has to come
    // before any of them is cleared.
    for (IndexList& list : results.output.visible)
        list.size = 0;
    results.willRenderObjectRenderers.clear();
    for (dynamic_array<BaseRenderer*>& list : results.willRenderLists)
        list.clear();
    results.visibleLights.lights.clear();
    for (int32_t& count : results.visibleLights.runCounts)
        count = 0;
    results.visibleLights.hasMainLight = false;
    results.visibleLights.culledLights.reset();
    results.visibleReflectionProbes.clear();
    results.reflectionProbeBounds.clear();
    results.reflectionProbeData.clear();
    results.defaultReflectionBlend = ReflectionProbeBlendData();
    // The results hold a reference to the shared data. It is given back and the pointer cleared,
    // so that a later pass cannot release it twice.
    if (results.sharedData != nullptr)
        results.sharedData->Release();
    results.sharedData = nullptr;
    results.cullingDone = 0;
    CameraCullingParameters parameters;
    // The OnPreCull handlers may have made the camera invalid since the first check. The culling
    // flag must be cleared on this exit, or every later cull of this camera would be reported as
    // recursive. Nothing is locked yet.
    if (!PrepareCullingParameters(parameters))
    {
        m_IsCulling = false;
        return;
    }
    results.sceneCullingParameters = parameters.common;
    results.occlusionData = nullptr;
    results.lightingCulling = (request.flags & kCullFlagNeedsLighting) != 0 ? 1 : 0;
    results.stereo = (request.flags & kCullFlagStereo) != 0 ? 1 : 0;
    const QualitySettings* quality = GetQualitySettingsPtr();
    results.shadowMask = quality != nullptr && quality->GetCurrent().shadowmaskMode == 0 ? 1 : 0;
    results.renderingPath = CalculateRenderingPath();
    FillCameraCullingProperties(parameters, results);

    // Culling groups that target this camera, behind the (absent) occlusion jobs.
    ProcessCullingGroups(GetCullingGroups(), results.sceneCullingParameters, GetInstanceID(), results.cullingGroupFence);

    // Renderers brought up to date, then the scene's arrays and the LOD input.
    if (services.updateRenderers)
        services.updateRenderers();
    if (services.updateReflectionProbeData)
        services.updateReflectionProbeData();
    RendererScene& scene = GetRendererScene();
    // The groups point straight into the scene's arrays and the jobs read them through those
    // pointers. The lock is therefore held until the jobs are waited for and the scripts' handlers
    // have run.
    scene.Lock();
    GetRendererSceneCullingGroups(scene, results.groups);
    // This camera's own intermediate renderers are the scene's list 3; additions wait until the
    // culling is done.
    PerCameraIntermediateRenderers* cameraLists = GetPerCameraIntermediateRenderers();
    IntermediateRendererList* cameraList = cameraLists != nullptr ? FindCameraIntermediateRenderers(*cameraLists, GetInstanceID()) : nullptr;
    if (cameraList != nullptr)
    {
        cameraList->LockCulling();
        results.groups[3].nodes = cameraList->GetNodes();
        results.groups[3].bounds = cameraList->GetBounds();
        results.groups[3].count = cameraList->GetCount();
    }
    CullResults::PrepareOcclusionQueries(results, nullptr);
    // Comes after list 3 is redirected to this camera's own renderers, so the visible lists are
    // allocated for the final groups.
    CullResults::AllocateVisibleLists(results, results.groups);
    results.lodMaskSets.clear();
    results.lodFadeData = nullptr;
    if (services.selectLODs)
    {
        const TimeManager* time = GetTimeManagerPtr();
        services.selectLODs(parameters.key, parameters.common.lodParameters, time != nullptr ? time->GetDeltaTime() : 0.0f, results);
        // The pointer is taken only after the selection has filled the array, since growth may
        // move its storage. The array must not be resized while the culling jobs run.
        results.sceneCullingParameters.lodMaskSets = results.lodMaskSets.data();
        results.sceneCullingParameters.lodMaskSetCount = uint32_t(results.lodMaskSets.size());
    }

    // Replacement: the request's shader wins, else the camera's own.
    if (request.replacementShader != 0)
        results.replacementShader = request.replacementShader, results.replacementTag = request.replacementTag;
    else if (m_ReplacementShader != 0)
        results.replacementShader = m_ReplacementShader, results.replacementTag = ShaderTagRegistry::GetID(m_ReplacementTag.c_str());

    // shadowCullData was filled before the replacement was decided, so both values are written
    // again here. This has to precede the copy into shadowCullingBlock below.
    results.shadowCullData.replacementShader = results.replacementShader;
    results.shadowCullData.replacementTag = results.replacementTag;

    // With lighting culling, the shadow-culling block the light culling hands its casters.
    if (results.lightingCulling)
    {
        // An existing block is reused. It receives a copy, so later changes to shadowCullData do
        // not reach it.
        if (results.shadowCullingBlock == nullptr)
            results.shadowCullingBlock = VELTO_NEW(ShadowCullingInput, kMemTempJobAlloc);
        if (results.shadowCullingBlock != nullptr)
            *results.shadowCullingBlock = results.shadowCullData;
    }

    // Post-culling work.
    ScheduleSceneListCulling(results.sceneCullingFence, JobFence(), results.sceneCullingParameters, results.groups, results.output);
    ScheduleGathering(results);
    if (results.lightingCulling)
    {
        GlobalCallbacks& callbacks = GetGlobalCallbacks();
        const int lightCount = services.getLightCount ? services.getLightCount() : 0;
        const bool gathering = callbacks.cullLights.GetCount() != 0;
        // With cullLights callbacks registered, the will-render lists are completed before light
        // culling is scheduled. Such callbacks also cause light culling to be scheduled when the
        // light count is 0.
        if (gathering)
            SyncFence(results.gatherFence);
        if ((lightCount > 0 || gathering) && services.scheduleLightCulling)
            services.scheduleLightCulling(results, results.sceneCullingFence);
        // The probe step copies the manager's block (the default blend too, which every renderer
        // needs) and culls only when probes exist.
        if (services.scheduleReflectionProbeCulling)
            services.scheduleReflectionProbeCulling(results, results.sceneCullingFence);
    }
    // From here the visible lists are final. Light and probe culling are not waited for in this
    // function, so cullingDone does not mean that their results are ready.
    SyncFence(results.sceneCullingFence);
    // The gathering jobs read the visible renderers (their flags, which hold their type): they end
    // before the renderers hear that they became visible, which writes those flags and runs the
    // scripts' handlers, which may change or destroy the renderers.
    SyncFence(results.gatherFence);
    // The scene learns which of its renderers a camera saw this frame.
    scene.NotifyVisible(results.output.visible[0].items, results.output.visible[0].size, results.output.visible[1].items,
                        results.output.visible[1].size);
    GetGlobalCallbacks().onAfterCulling.Invoke(results.output, results.sceneCullingParameters);
    // The loop uses an index and reads the size anew each turn, so no iterator is held across a
    // handler that runs script code.
    for (size_t i = 0; i < results.willRenderObjectRenderers.size(); ++i)
        results.willRenderObjectRenderers[i]->SendWillRenderObject();
    if (cameraList != nullptr)
        cameraList->UnlockCulling();
    scene.Unlock();
    // The handlers may have altered renderers, so they are brought up to date a second time, after
    // the locks are released.
    if (services.updateRenderers)
        services.updateRenderers();

    results.cullingDone = 1;
    m_IsCulling = false;
}
