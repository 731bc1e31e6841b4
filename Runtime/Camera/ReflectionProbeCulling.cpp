/*
 * Culls reflection probes for a camera, blends up to two of them for a renderer and keeps the
 * positions of anchor transforms. Probe data is copied from the manager into the cull results,
 * tested in range jobs, packed by a combine step, and turned into the visible list by a last job
 * that frees the shared state. That list may be read only once results.probeCullingFence is
 * synced. The blend functions then address probes by their place in that list, while anchors name
 * them by the manager's index. Anchor positions live in one global manager that UpdateAnchors
 * refreshes, so blend code can use a cached position instead of a transform.
 */
#include "Runtime/Camera/ReflectionProbeCulling.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/PerDrawCaches.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
    // Set by CreateProbeAnchorManager and cleared by DestroyProbeAnchorManager. It is still null
    // while the constructor runs, so code reaching the manager through it tests it first.
    ProbeAnchorManager* s_ProbeAnchorManager = nullptr;

    // ---- Culling jobs ---------------------------------------------------------------------------------
    struct ProbeCullingJobData
    {
        // The struct is copied, but its pointers still refer to the caller's arrays, which must
        // live until the combine step has run.
        ReflectionProbeCullingInput input;
        JobRange ranges[kMaxReflectionProbeCullingRanges];
        int rangeCount = 0;
        // Per range: its passing indices (room for the range) and their number.
        dynamic_array<int32_t> passing{kMemTempJobAlloc};
        int32_t passingCounts[kMaxReflectionProbeCullingRanges] = {};
    };

    void ProbeCullingJob(void* userData, unsigned rangeIndex)
    {
        ProbeCullingJobData& job = *static_cast<ProbeCullingJobData*>(userData);
        const JobRange& range = job.ranges[rangeIndex];
        const ReflectionProbeCullingInput& in = job.input;
        // Each range writes from its own start index and can pass at most range.count candidates,
        // so the jobs share one array without touching each other's part.
        int32_t* out = job.passing.data() + range.startIndex;
        int32_t count = 0;
        for (size_t i = range.startIndex; i < range.startIndex + range.count; ++i)
        {
            const int32_t index = in.candidates[i];
            if (ReflectionProbePassesPlanes(in.bounds[index], in.data[index], in.planes, in.planeCount))
                out[count++] = index;
        }
        job.passingCounts[rangeIndex] = count;
    }

    void ProbeCullingCombine(void* userData)
    {
        ProbeCullingJobData* job = static_cast<ProbeCullingJobData*>(userData);
        int32_t total = 0;
        // Closes the gaps the ranges left, and keeps candidate order by walking the ranges in
        // order. With ranges starting at 0 and 4 that passed 2 and 3 indices, entries 0-1 and 4-6
        // land in output 0-1 and 2-4.
        for (int r = 0; r < job->rangeCount; ++r)
        {
            const int32_t* from = job->passing.data() + job->ranges[r].startIndex;
            std::copy(from, from + job->passingCounts[r], job->input.output + total);
            total += job->passingCounts[r];
        }
        *job->input.outputCount = total;
        VELTO_DELETE(job, kMemTempJobAlloc);
    }

    // What a camera's culling keeps until its fence is synced: the candidates and the culled list.
    struct CameraProbeCullingState
    {
        dynamic_array<int32_t> candidates{kMemTempJobAlloc};
        dynamic_array<int32_t> culled{kMemTempJobAlloc};
        dynamic_array<uint8_t> anchored{kMemTempJobAlloc};
        // The combine step writes this through input.outputCount, so the state must stay at one
        // address until the visible list is built.
        int32_t culledCount = 0;
        CullResults* results = nullptr;
    };

    void BuildCameraVisibleProbes(void* userData)
    {
        // Runs after the culling's combine step and is the last reader of the state, which it
        // deletes. The results are only borrowed and must outlive the fence.
        CameraProbeCullingState* state = static_cast<CameraProbeCullingState*>(userData);
        CullResults& results = *state->results;
        BuildVisibleReflectionProbes(results.visibleReflectionProbes, results.reflectionProbeBounds, results.reflectionProbeData,
                                     state->anchored.empty() ? nullptr : state->anchored.data(), state->candidates.data(), int(state->candidates.size()),
                                     state->culled.data(), state->culledCount);
        VELTO_DELETE(state, kMemTempJobAlloc);
    }

    // ---- Blending -------------------------------------------------------------------------------------
    struct BlendCandidate
    {
        const CulledReflectionProbe* probe;
        // The overlap with the renderer's box; for a probe chosen through the anchor it is a fixed
        // 1 that is not read.
        float volume;
    };

    MinMaxAABB ToMinMax(const AABB& box)
    {
        MinMaxAABB out;
        out.m_Min = box.m_Center - box.m_Extent;
        out.m_Max = box.m_Center + box.m_Extent;
        return out;
    }

    // Extents are half sizes, hence the factor 2 x 2 x 2: extents of 1, 1, 1 give a volume of 8.
    float BoxVolume(const AABB& box) { return 8.0f * box.m_Extent.x * box.m_Extent.y * box.m_Extent.z; }

    float SquaredDistance(const Vector3f& a, const Vector3f& b)
    {
        const Vector3f d = a - b;
        return d.x * d.x + d.y * d.y + d.z * d.z;
    }

    void FillBlendEntry(const CulledReflectionProbe& probe, ReflectionProbeBlendEntry& entry)
    {
        entry.boxCenter = probe.bounds.m_Center;
        entry.boxExtents = probe.bounds.m_Extent;
        entry.textureID = int32_t(probe.data.textureID.id);
        entry.hdrDecode = probe.data.hdrDecode;
        // Elements 12 to 14 are the matrix's translation, the same three that the plane test takes
        // as its pivot.
        entry.position = Vector3f(probe.data.probeMatrix.m_Data[12], probe.data.probeMatrix.m_Data[13], probe.data.probeMatrix.m_Data[14]);
        // Held as a float because MakeReflectionProbeBlock packs it into the w of the position.
        entry.boxProjection = probe.data.boxProjection != 0 ? 1.0f : 0.0f;
    }

    // A box-projected entry grows to hold the renderer's corners.
    void GrowBoxToRenderer(ReflectionProbeBlendEntry& entry, const AABB& renderer)
    {
        // Two opposite corners are enough to take in an axis-aligned box. On one axis, an entry
        // with centre 0 and extent 1 and a renderer with centre 1.5 and extent 1 give -1 to 2.5,
        // so centre 0.75 and extent 1.75.
        for (const Vector3f& corner : {renderer.m_Center - renderer.m_Extent, renderer.m_Center + renderer.m_Extent})
        {
            MinMaxAABB box = ToMinMax(AABB(entry.boxCenter, entry.boxExtents));
            box.Encapsulate(corner);
            const AABB grown = box.ToAABB();
            entry.boxCenter = grown.m_Center;
            entry.boxExtents = grown.m_Extent;
        }
    }

    // ---- Anchors --------------------------------------------------------------------------------------
    Transform* FindAnchorTransform(int32_t instanceID)
    {
        // Id 0, an id with no registered object and an object that is not a transform all give
        // null, so callers need only one test for "not there now".
        Object* object = instanceID != 0 ? FindRegisteredObject(instanceID) : nullptr;
        return object != nullptr && object->Is<Transform>() ? static_cast<Transform*>(object) : nullptr;
    }

    void OnAnchorHierarchyChange(const TransformAccess* nodes, uint32_t count)
    {
        // The dispatch calls a plain function, so the manager is reached through the global, which
        // may be null. Entries without a hierarchy or transform are skipped.
        if (s_ProbeAnchorManager == nullptr)
            return;
        for (uint32_t i = 0; i < count; ++i)
            if (nodes[i].hierarchy != nullptr)
                if (Transform* transform = nodes[i].hierarchy->transforms[nodes[i].index])
                    s_ProbeAnchorManager->OnAnchorHierarchyChanged(transform->GetInstanceID());
    }

    // The registered cube probe of a game object, or null.
    const ReflectionProbe* FindCubeProbeOf(const GameObject* gameObject)
    {
        const ReflectionProbes* manager = GetReflectionProbes();
        if (manager == nullptr || gameObject == nullptr)
            return nullptr;
        // A linear scan over the manager's probes on each call; MarkAnchoredProbes pays for it
        // once per resolved anchor. The index test skips probes that hold no slot in the manager's
        // arrays.
        for (const ReflectionProbe* probe : manager->GetProbes())
            if (probe->gameObject == gameObject && probe->type == kReflectionProbeTypeCube && probe->index != -1)
                return probe;
        return nullptr;
    }
}

// ---- Culling ------------------------------------------------------------------------------------------

void GatherReflectionProbeCandidates(const ReflectionProbeData* data, int count, uint64_t sceneMask, dynamic_array<int32_t>& candidates)
{
    candidates.clear();
    // One shared bit is enough: mask 6 meets sceneMask 4, while a probe with mask 0 is never a
    // candidate. Indices come out ascending and without duplicates.
    for (int i = 0; i < count; ++i)
        if ((data[i].sceneCullingMask & sceneMask) != 0)
            candidates.push_back(i);
}

// Rather than turning the box, this carries each plane into the probe's unrotated frame, where the
// plain box test applies. For a probe at (10, 0, 0) whose rotation takes z to x, the plane with
// normal x and distance -5 becomes normal z with distance -5 + 10 - 0 = 5: the world plane x = 5
// is z = -5 in that frame.
bool ReflectionProbePassesPlanes(const AABB& bounds, const ReflectionProbeData& data, const Plane* planes, int planeCount)
{
    const Matrix4x4f& m = data.probeMatrix;
    const Vector3f p(m.m_Data[12], m.m_Data[13], m.m_Data[14]);
    Plane local[kMaxCullingPlanes];
    // Bounded by the size of the local array; planes past that limit take no part in the test.
    const int count = std::min(planeCount, int(kMaxCullingPlanes));
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& n = planes[i].normal;
        // n' = R^T n: the plane's normal in the probe's rotated frame.
        Vector3f turned(m.Get(0, 0) * n.x + m.Get(1, 0) * n.y + m.Get(2, 0) * n.z, m.Get(0, 1) * n.x + m.Get(1, 1) * n.y + m.Get(2, 1) * n.z,
                        m.Get(0, 2) * n.x + m.Get(1, 2) * n.y + m.Get(2, 2) * n.z);
        // A box point x stands for the world point p + R(x - p). Putting that into n.w + d and
        // collecting the terms without x gives this distance, so the box turns about the probe's
        // position and not about the origin.
        float distance = planes[i].distance + Dot(n, p) - Dot(turned, p);
        const float length = std::sqrt(Dot(turned, turned));
        // A scale in the matrix makes the turned normal longer or shorter than 1. Dividing normal
        // and distance by the same length keeps the plane where it is; a zero length is left alone
        // to avoid dividing by zero.
        if (length > 0.0f)
            turned = turned / length, distance /= length;
        local[i] = Plane(turned, distance);
    }
    return IntersectAABBPlanes(bounds, local, count);
}

int ScheduleReflectionProbeCulling(JobFence& fence, const ReflectionProbeCullingInput& input, const JobFence& dependency, int workerThreads)
{
    ProbeCullingJobData* job = VELTO_NEW(ProbeCullingJobData, kMemTempJobAlloc);
    job->input = input;
    job->passing.resize_uninitialized(size_t(std::max(input.candidateCount, 0)));
    job->rangeCount = workerThreads < 0 ? ConfigureJobRanges(job->ranges, input.candidateCount, 1) : ConfigureJobRanges(job->ranges, input.candidateCount, 1, workerThreads);
    job->rangeCount = std::min(job->rangeCount, int(kMaxReflectionProbeCullingRanges));
    // Read before scheduling, because the combine step deletes the job data and may have run by
    // the time this function returns.
    const int ranges = job->rangeCount;
    // With no ranges no combine step would run, so the count, the job memory and the fence are
    // settled here, without waiting for the dependency.
    if (ranges == 0)
    {
        *input.outputCount = 0;
        VELTO_DELETE(job, kMemTempJobAlloc);
        fence = JobFence();
        return 0;
    }
    ScheduleJobForEachDepends(fence, ProbeCullingJob, job, ranges, dependency, ProbeCullingCombine);
    return ranges;
}

void BuildVisibleReflectionProbes(dynamic_array<CulledReflectionProbe>& visible, const dynamic_array<AABB>& bounds,
                                  const dynamic_array<ReflectionProbeData>& data, const uint8_t* anchoredFlags, const int32_t* candidates,
                                  int candidateCount, const int32_t* culled, int culledCount)
{
    visible.clear();
    (void)visible.reserve(size_t(candidateCount));
    for (int i = 0; i < candidateCount; ++i)
    {
        const int32_t index = candidates[i];
        CulledReflectionProbe probe;
        probe.data = data[size_t(index)];
        probe.bounds = bounds[size_t(index)];
        probe.index = index;
        // A linear search per candidate, so the cost grows with candidates times culled probes. A
        // probe that failed the planes still gets its entry, with 0 here.
        probe.passedFrustumCulling = std::find(culled, culled + culledCount, index) != culled + culledCount ? 1 : 0;
        probe.anchoredByVisibleRenderer = anchoredFlags != nullptr ? anchoredFlags[index] : 0;
        visible.push_back(probe);
    }
}

void ScheduleCameraReflectionProbeCulling(CullResults& results, const JobFence& sceneCullingFence)
{
    // Jobs of an earlier call may still read the copied arrays and write the visible list, so they
    // must finish before any of these is changed.
    SyncFence(results.probeCullingFence);
    results.visibleReflectionProbes.clear();
    const ReflectionProbes* manager = GetReflectionProbes();
    if (manager == nullptr)
        return;
    // The jobs work on these copies, so the manager's own arrays may change while the culling is
    // in flight. The copies themselves must stay untouched until the fence is synced.
    results.reflectionProbeBounds.assign(manager->GetProbeBounds().begin(), manager->GetProbeBounds().end());
    results.reflectionProbeData.assign(manager->GetProbeData().begin(), manager->GetProbeData().end());
    results.defaultReflectionBlend = manager->GetDefaultBlendData();
    const int count = int(results.reflectionProbeData.size());
    if (count == 0)
        return;

    // Handed over to BuildCameraVisibleProbes, which deletes it. The input below points into its
    // arrays, so they must have their final size before the pointers are taken.
    CameraProbeCullingState* state = VELTO_NEW(CameraProbeCullingState, kMemTempJobAlloc);
    state->results = &results;
    GatherReflectionProbeCandidates(results.reflectionProbeData.data(), count, results.sceneCullingParameters.sceneMask, state->candidates);
    // The probes the renderers' anchors carry are in use whether or not they are seen.
    state->anchored.resize_initialized(size_t(count), 0);
    // Done before scheduling, on the calling thread, since it looks up live transforms and game
    // objects. The flags are addressed by the manager's probe index, not by candidate position,
    // hence their size of count.
    if (const ProbeAnchorManager* anchors = GetProbeAnchorManager())
        anchors->MarkAnchoredProbes(state->anchored.data(), count);
    state->culled.resize_uninitialized(state->candidates.size());

    ReflectionProbeCullingInput input;
    input.planes = results.sceneCullingParameters.cullingPlanes;
    input.planeCount = results.sceneCullingParameters.cullingPlaneCount;
    input.bounds = results.reflectionProbeBounds.data();
    input.data = results.reflectionProbeData.data();
    input.candidates = state->candidates.data();
    input.candidateCount = int(state->candidates.size());
    input.output = state->culled.data();
    input.outputCount = &state->culledCount;
    JobFence culling;
    ScheduleReflectionProbeCulling(culling, input, sceneCullingFence);
    // The visible list is built by a job after the culling, so the list is whole at the fence.
    ScheduleJobDepends(results.probeCullingFence, BuildCameraVisibleProbes, state, culling);
}

// ---- Blending -----------------------------------------------------------------------------------------

void CalculateReflectionProbeBlend(const ReflectionProbeBlendData& defaultBlend, const CulledReflectionProbe* probes, const ReflectionProbeRendererInput& renderer,
                                   const int32_t* candidates, int candidateCount, ReflectionProbeBlendData& out)
{
    // Starting from the default means each early return below leaves a complete result: usage off,
    // no candidates, or no candidate that overlaps.
    out = defaultBlend;
    if (renderer.usage == kReflectionProbeUsageOff || candidates == nullptr || candidateCount <= 0)
        return;

    BlendCandidate chosen[2] = {{nullptr, 0.0f}, {nullptr, 0.0f}};
    int chosenCount = 0;
    bool blending = renderer.usage != kReflectionProbeUsageSimple;
    // The anchor's probe wins without regard to importance or overlap, but only if it is among the
    // candidates; otherwise the choice falls back to overlap. The comparison uses the stored
    // manager index, because a candidate's number is its place in the visible list.
    if (renderer.anchorProbeIndex >= 0)
        for (int i = 0; i < candidateCount; ++i)
            if (probes[candidates[i]].index == renderer.anchorProbeIndex)
            {
                chosen[0] = {&probes[candidates[i]], 1.0f};
                chosenCount = 1;
                blending = false;
                break;
            }

    const MinMaxAABB rendererBox = ToMinMax(renderer.bounds);
    if (chosenCount == 0)
    {
        std::vector<BlendCandidate> list;
        list.reserve(size_t(candidateCount));
        for (int i = 0; i < candidateCount; ++i)
        {
            const CulledReflectionProbe& probe = probes[candidates[i]];
            MinMaxAABB overlap;
            if (!IntersectionOfMinMaxAABB(ToMinMax(probe.bounds), rendererBox, overlap))
                continue;
            const Vector3f size = overlap.m_Max - overlap.m_Min;
            // The floor keeps a flat overlap from having volume 0, so it still counts as a probe
            // and the later sum v1 + v2 cannot be 0.
            list.push_back({&probe, std::max(size.x * size.y * size.z, 1e-5f)});
        }
        if (list.empty())
            return;
        const Vector3f center = renderer.bounds.m_Center;
        std::sort(list.begin(), list.end(), [&](const BlendCandidate& a, const BlendCandidate& b) {
            // Importance comes before overlap: a probe of importance 2 that reaches one corner of
            // the renderer precedes one of importance 1 that covers it whole.
            if (a.probe->data.importance != b.probe->data.importance)
                return a.probe->data.importance > b.probe->data.importance;
            const float dv = a.volume - b.volume;
            if (dv * dv > 1e-5f)
                return a.volume > b.volume;
            return SquaredDistance(a.probe->bounds.m_Center, center) < SquaredDistance(b.probe->bounds.m_Center, center);
        });
        chosenCount = std::min<int>(int(list.size()), 2);
        for (int i = 0; i < chosenCount; ++i)
            chosen[i] = list[size_t(i)];
    }

    FillBlendEntry(*chosen[0].probe, out.probes[0]);
    if (chosenCount > 1)
        FillBlendEntry(*chosen[1].probe, out.probes[1]);
    else
        out.probes[1] = defaultBlend.probes[1];

    // The factor is the first probe's weight. Simple usage and an anchor's probe give that probe
    // full weight, even when a second entry was filled in above.
    if (!blending)
        out.blendFactor = 1.0f;
    else
    {
        // The floor keeps the divisions by the renderer's volume defined for flat bounds, such as
        // those of a plane with an extent of 0.
        const float r = std::max(BoxVolume(renderer.bounds), 1e-5f);
        const float v1 = chosen[0].volume;
        if (chosenCount > 1 && chosen[1].volume > 0.0f)
        {
            // With a renderer volume of 8, overlaps of 6 and 3, equal importance and neither box
            // inside the other, the first probe gets 6 / 9, about 0.67. Were it the more important
            // one, it would get the share of the renderer it covers, 6 / 8 = 0.75, whatever the
            // second overlaps.
            const float v2 = chosen[1].volume;
            const int i1 = chosen[0].probe->data.importance, i2 = chosen[1].probe->data.importance;
            if (i1 > i2)
                out.blendFactor = v1 / r;
            else if (i2 > i1)
                out.blendFactor = 1.0f - v2 / r;
            else if (IsAABBInsideAABB(chosen[0].probe->bounds, chosen[1].probe->bounds))
                out.blendFactor = v1 / r;
            else if (IsAABBInsideAABB(chosen[1].probe->bounds, chosen[0].probe->bounds))
                out.blendFactor = 1.0f - v2 / r;
            else
                out.blendFactor = v1 / (v1 + v2);
        }
        else if (renderer.usage == kReflectionProbeUsageBlendProbesAndSkybox)
            out.blendFactor = std::clamp(v1 / r, 0.0f, 1.0f);
        else
            out.blendFactor = 1.0f;
    }

    // Comes after the choice and the weights, which use the probes' own boxes. Only chosen entries
    // grow; a second entry taken from the default keeps its box.
    for (int i = 0; i < chosenCount; ++i)
        if (out.probes[i].boxProjection != 0.0f)
            GrowBoxToRenderer(out.probes[i], renderer.bounds);
}

void CalculateRenderNodeReflectionProbeBlend(const ReflectionProbeBlendData& defaultBlend, const dynamic_array<CulledReflectionProbe>& probes,
                                             const RenderNode& node, const dynamic_array<int32_t>& indices, const dynamic_array<uint32_t>& offsets,
                                             int nodeIndex, ReflectionProbeBlendData& out)
{
    ReflectionProbeRendererInput renderer;
    renderer.usage = int((node.rendererFlags & kRendererReflectionProbeUsageMask) >> kRendererReflectionProbeUsageShift);
    renderer.bounds = node.probeBlendBounds;
    renderer.anchorProbeIndex = node.reflectionProbeIndices[0];
    // A node needs its own offset and the next one, so three nodes need four offsets, and node 3
    // of such a list falls in here. Passing null candidates then yields the default blend.
    if (nodeIndex < 0 || size_t(nodeIndex) + 1 >= offsets.size() || probes.empty())
    {
        CalculateReflectionProbeBlend(defaultBlend, probes.data(), renderer, nullptr, 0, out);
        return;
    }
    // Probe offsets carry no flag bit, unlike the light offsets, so they are used unmasked. Equal
    // offsets mean no candidates and give the default blend.
    const uint32_t first = offsets[size_t(nodeIndex)], end = offsets[size_t(nodeIndex) + 1];
    CalculateReflectionProbeBlend(defaultBlend, probes.data(), renderer, indices.data() + first, int(end - first), out);
}

ReflectionProbeBlock MakeReflectionProbeBlock(const ReflectionProbeBlendData& blend)
{
    ReflectionProbeBlock block;
    for (int p = 0; p < 2; ++p)
    {
        const ReflectionProbeBlendEntry& from = blend.probes[p];
        ReflectionProbeEntry& to = block.probes[p];
        to.boxCenter = Vector4f(from.boxCenter.x, from.boxCenter.y, from.boxCenter.z, 0.0f);
        to.boxExtents = Vector4f(from.boxExtents.x, from.boxExtents.y, from.boxExtents.z, 0.0f);
        to.cubeTextureID = from.textureID;
        to.hdrDecode = from.hdrDecode;
        // The w component carries the box-projection switch, 1 or 0, while the w of the centre and
        // extents stays 0.
        to.position = Vector4f(from.position.x, from.position.y, from.position.z, from.boxProjection);
    }
    block.blend = blend.blendFactor;
    return block;
}

// ---- Anchors ------------------------------------------------------------------------------------------

ProbeAnchorManager::ProbeAnchorManager() : m_Pending(kMemRenderer), m_Anchors(kMemRenderer)
{
    // Without a dispatch the system number stays -1. Every later use tests for that, so anchors
    // can still be registered and resolved, only without change tracking.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        m_ChangeSystem = dispatch->RegisterSystem(kTransformInterestPosition | kTransformInterestRotation | kTransformInterestScale);
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
        m_HierarchySystem = hierarchy->RegisterSystem(kHierarchyChangeParentChanged | kHierarchyChangeDestroyed, &OnAnchorHierarchyChange);
}

ProbeAnchorManager::~ProbeAnchorManager()
{
    // Interest is withdrawn while the system numbers are still registered, since SetInterested
    // passes them on; unregistering has to come after this loop.
    for (const auto& anchor : m_Anchors)
        if (Transform* transform = FindAnchorTransform(anchor.first))
            SetInterested(*transform, false);
    if (m_ChangeSystem >= 0)
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
            dispatch->UnregisterSystem(m_ChangeSystem);
    if (m_HierarchySystem >= 0)
        if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
            hierarchy->UnregisterSystem(m_HierarchySystem);
}

void ProbeAnchorManager::SetInterested(Transform& transform, bool interested)
{
    const TransformAccess access = transform.GetTransformAccess();
    if (access.hierarchy == nullptr)
        return;
    // Setting is skipped when the interest is already there, while clearing is passed on each
    // time. Resolve can therefore be called repeatedly for the same transform.
    if (m_ChangeSystem >= 0)
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
            if (!interested || !dispatch->GetSystemInterested(access, m_ChangeSystem))
                dispatch->SetSystemInterested(access, m_ChangeSystem, interested);
    if (m_HierarchySystem >= 0 && GetTransformHierarchyChangeDispatchPtr() != nullptr)
        TransformHierarchyChangeDispatch::SetSystemInterested(access, m_HierarchySystem, interested);
}

void ProbeAnchorManager::Resolve(int32_t transformInstanceID, Entry& entry, Transform& transform)
{
    // Interest is set before the position is read, so the cached value is the starting point for
    // the changes reported later. Only m_Pending is modified, which lets UpdateAnchors call this
    // while it iterates over m_Anchors.
    SetInterested(transform, true);
    entry.position = transform.GetPosition();
    entry.transform = &transform;
    m_Pending.erase(transformInstanceID);
}

void ProbeAnchorManager::AddAnchor(int32_t transformInstanceID)
{
    if (transformInstanceID == 0)
        return;
    auto found = m_Anchors.find(transformInstanceID);
    if (found == m_Anchors.end())
        found = m_Anchors.insert(transformInstanceID, Entry()).first;
    if (found == m_Anchors.end())
        return;
    Entry& entry = found->second;
    // Only the first reference looks the transform up; later ones just raise the count. An id
    // without a transform yet is kept pending, with its position at the origin, until
    // UpdateAnchors finds it.
    if (entry.count == 0)
    {
        if (Transform* transform = FindAnchorTransform(transformInstanceID))
            Resolve(transformInstanceID, entry, *transform);
        else
            m_Pending.insert(transformInstanceID, 1);
    }
    ++entry.count;
}

void ProbeAnchorManager::RemoveAnchor(int32_t transformInstanceID)
{
    auto found = m_Anchors.find(transformInstanceID);
    if (found == m_Anchors.end())
        return;
    // Each AddAnchor needs its own RemoveAnchor: after two adds, the first removal only lowers the
    // count to 1 and the entry, its position and its interest remain.
    if (--found->second.count > 0)
        return;
    m_Anchors.erase(found);
    if (Transform* transform = FindAnchorTransform(transformInstanceID))
    {
        const TransformAccess access = transform->GetTransformAccess();
        if (m_ChangeSystem >= 0 && access.hierarchy != nullptr && GetTransformChangeDispatch().GetSystemInterested(access, m_ChangeSystem))
            SetInterested(*transform, false);
    }
    m_Pending.erase(transformInstanceID);
}

void ProbeAnchorManager::UpdateAnchors()
{
    // Pending anchors whose transform exists now resolve; a resolved anchor whose transform went
    // away (or is another object now) waits, or resolves to the new one.
    for (auto& anchor : m_Anchors)
    {
        // Looked up by id on each update and compared with the stored pointer, so a destroyed
        // transform, or another one now under the same id, is noticed.
        Transform* transform = FindAnchorTransform(anchor.first);
        Entry& entry = anchor.second;
        if (transform == nullptr)
        {
            // The position is left as it was, so users of the anchor keep the last known place
            // while it waits.
            entry.transform = nullptr;
            if (!m_Pending.contains(anchor.first))
                m_Pending.insert(anchor.first, 1);
        }
        else if (transform != entry.transform || m_Pending.contains(anchor.first))
            Resolve(anchor.first, entry, *transform);
    }
    if (m_ChangeSystem < 0 || GetTransformChangeDispatchPtr() == nullptr)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    GetTransformChangeDispatch().GetChangedTransforms(m_ChangeSystem, changed);
    for (const TransformAccess& access : changed)
    {
        Transform* transform = access.hierarchy->transforms[access.index];
        if (transform == nullptr)
            continue;
        // The pointer must match as well as the id, so that an anchor which is waiting, or bound
        // to another transform, does not take this position.
        auto found = m_Anchors.find(transform->GetInstanceID());
        if (found != m_Anchors.end() && found->second.transform == transform)
            found->second.position = transform->GetPosition();
    }
}

bool ProbeAnchorManager::GetAnchorPosition(int32_t transformInstanceID, Vector3f& position) const
{
    // A pending anchor answers true as well, with its last position, or the origin if it was never
    // resolved. IsPending tells the two cases apart.
    auto found = m_Anchors.find(transformInstanceID);
    if (found == m_Anchors.end())
        return false;
    position = found->second.position;
    return true;
}

int ProbeAnchorManager::GetReferenceCount(int32_t transformInstanceID) const
{
    auto found = m_Anchors.find(transformInstanceID);
    return found != m_Anchors.end() ? found->second.count : 0;
}

void ProbeAnchorManager::OnAnchorHierarchyChanged(int32_t transformInstanceID)
{
    auto found = m_Anchors.find(transformInstanceID);
    if (found == m_Anchors.end())
        return;
    if (Transform* transform = FindAnchorTransform(transformInstanceID))
        SetInterested(*transform, false);
    // Clearing the pointer and marking the id pending makes the next UpdateAnchors resolve it
    // again, which renews the interest and the position. Until then the cached position stays in
    // use.
    found->second.transform = nullptr;
    m_Pending.insert(transformInstanceID, 1);
}

void ProbeAnchorManager::MarkAnchoredProbes(uint8_t* flags, int count) const
{
    for (const auto& anchor : m_Anchors)
    {
        // Pending anchors are passed over, so a probe is marked only through a transform that has
        // been resolved.
        Transform* transform = anchor.second.count > 0 && !m_Pending.contains(anchor.first) ? FindAnchorTransform(anchor.first) : nullptr;
        const ReflectionProbe* probe = transform != nullptr ? FindCubeProbeOf(transform->GetGameObjectPtr()) : nullptr;
        // Flags are only ever set, never cleared, so the caller zeroes the array first. The range
        // test guards against a probe index beyond the count of the caller's copy.
        if (probe != nullptr && probe->index >= 0 && probe->index < count)
            flags[probe->index] = 1;
    }
}

ProbeAnchorManager* GetProbeAnchorManager() { return s_ProbeAnchorManager; }

void CreateProbeAnchorManager()
{
    if (s_ProbeAnchorManager == nullptr)
        s_ProbeAnchorManager = new ProbeAnchorManager();
}

void DestroyProbeAnchorManager()
{
    delete s_ProbeAnchorManager;
    s_ProbeAnchorManager = nullptr;
}

void GetReflectionProbeAnchorBlendInfo(Object* anchor, const AABB& worldBounds, AABB& probeBox, int16_t indices[2])
{
    // These defaults are the answer for a null anchor or one that is not a transform.
    probeBox = worldBounds;
    indices[0] = -1;
    indices[1] = -1;
    Transform* transform = anchor != nullptr && anchor->Is<Transform>() ? static_cast<Transform*>(anchor) : nullptr;
    if (transform == nullptr)
        return;
    if (const ReflectionProbe* probe = FindCubeProbeOf(transform->GetGameObjectPtr()))
    {
        // The box stays the renderer's own here: the probe is named directly, so the anchor's
        // position is not needed to pick one.
        indices[0] = int16_t(probe->index);
        indices[1] = probe->importance;
        return;
    }
    // No terrain module exists, so an anchor never lends a terrain's bounds. The position is the
    // anchor manager's: this runs in the node preparation jobs, which must not read transforms.
    Vector3f position;
    // An anchor that was never registered keeps the world bounds. Otherwise the box moves but
    // keeps its size: extents of 1 with an anchor at x = 10 cover 9 to 11 on that axis.
    const ProbeAnchorManager* anchors = GetProbeAnchorManager();
    if (anchors != nullptr && anchors->GetAnchorPosition(transform->GetInstanceID(), position))
        probeBox = AABB(position, worldBounds.m_Extent);
}
