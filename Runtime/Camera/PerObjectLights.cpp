/*
 * Builds, for the nodes of a render queue, compact lists of the lights and reflection probes that
 * affect them, using parallel jobs. A schedule call fills a temporary record, splits the nodes
 * into ranges and starts one job per range; each job appends to its own output array and notes
 * where each node's entries begin. A join step then concatenates the outputs in range order, turns
 * the local starts into global offsets and frees the record. The lists are therefore readable only
 * once the matching fence has completed, and the queue, lights, probes and output must stay alive
 * and unchanged until then.
 */
#include "Runtime/Camera/PerObjectLights.h"

#include <algorithm>
#include <new>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"

PerObjectLightingLists::PerObjectLightingLists()
    : lightEntries(kMemTempJobAlloc), lightOffsets(kMemTempJobAlloc), probeIndices(kMemTempJobAlloc), probeOffsets(kMemTempJobAlloc)
{
}

// Picks the smallest node range worth a job, so that one job tests roughly pairsPerJob node-item
// pairs. With 1000 nodes, 20 items and 500 pairs, the divisor is 20000 / 500 = 40 and the result
// is 25 nodes.
int CalculatePerObjectMinNodesPerJob(int nodeCount, int itemCount, int pairsPerJob)
{
    // Rounds up, and multiplies in 64 bits because the pair count can exceed an int.
    const int64_t divisor = (int64_t(itemCount) * nodeCount + pairsPerJob - 1) / pairsPerJob;
    // The divisor is zero when there are no pairs at all; returning here avoids dividing by it.
    if (divisor == 0)
        return 1;
    // With more items than pairsPerJob the quotient can drop to 0, so at least one node is kept.
    return std::max<int>(1, int(nodeCount / divisor));
}

// Gives the sort key that orders a node's lights, larger first. It uses only the node's centre, so
// a large node touched at its edge still gets the falloff of its middle.
float CalculateLightImportance(const ActiveLightRecord& light, const Vector3f& nodeCenter)
{
    float importance = light.importance;
    if (light.type == kLightDirectional)
    {
        if (light.shadowType != 0)
            importance *= 16.0f;
    }
    else
    {
        const float d2 = SqrMagnitude(nodeCenter - light.position);
        const float r2 = light.range * light.range;
        // The falloff goes from 1 at the light's position to 1/26 at its range, where d2 equals
        // r2.
        importance *= 1.0f / (1.0f + 25.0f * d2 / r2);
    }
    // The offset of 1000 is added after the scaling, so distance cannot weaken it: mode 1 lifts a
    // light above ordinary importances and mode 2 pushes it below them.
    if (light.renderMode == 1)
        importance += 1000.0f;
    else if (light.renderMode == 2)
        importance -= 1000.0f;
    return importance;
}

namespace
{
    // Shared by all jobs of one schedule call and deleted by the join. Jobs need no locking
    // because each writes only its own outputs element and the startOffsets slots of its own
    // nodes.
    template<class Entry>
    struct PerObjectJobData
    {
        const RenderNode* nodes = nullptr;
        int nodeCount = 0;
        JobRange ranges[kMaxJobRanges];
        int rangeCount = 0;
        dynamic_array<Entry> outputs[kMaxJobRanges];
        // Relative to the output of the range that holds the node, until JoinRanges adds the
        // range's base.
        uint32_t* startOffsets = nullptr;     // one per node
        // Lights.
        const ActiveLights* lights = nullptr;
        const uint8_t* needsLights = nullptr; // one per node
        // Probes.
        const ReflectionProbeRecord* probes = nullptr;
        int probeCount = 0;
        PerObjectLightingLists* output = nullptr;

        PerObjectJobData()
        {
            for (dynamic_array<Entry>& a : outputs)
                a.set_memory_label(kMemTempJobAlloc);
        }
    };
    typedef PerObjectJobData<LightEntry> LightJobData;
    typedef PerObjectJobData<int32_t> ProbeJobData;

    // Runs the cheap rejections first: baked state, layer mask, then world boxes. Only the
    // survivors pay for the frustum test.
    bool SpotLightTouches(const ActiveLightRecord& light, const RenderNode& node, uint32_t layerBit, bool lightmapped)
    {
        if (lightmapped && light.bakeValue != 0)
            return false;
        if ((light.cullingMask & layerBit) == 0)
            return false;
        if (!IntersectAABBAABB(node.worldBounds, light.bounds))
            return false;
        // Keeps the depth range valid for tiny lights: a range of 0 gives near 0.0001 and far
        // 0.0002, while a range of 100 gives near 0.001 and far 100.
        const float nearValue = std::max(light.range * 0.00001f, 0.0001f);
        const float farValue = std::max(light.range, nearValue + 0.0001f);
        Matrix4x4f projection;
        projection.SetPerspectiveCotan(light.spotCotangent, nearValue, farValue);
        Matrix4x4f scale;
        // Flips z, since the light looks along its positive z axis while the projection expects
        // the view along negative z.
        scale.SetScale(Vector3f(1, 1, -1));
        // Including the node's world matrix yields planes in the node's local space, so the tight
        // local box can be tested without transforming it.
        const Matrix4x4f m = projection * scale * light.worldToLight * node.worldMatrix;
        Plane planes[6];
        ExtractProjectionPlanes(m, planes);
        return IntersectAABBFrustum(node.localBounds, planes);
    }

    void LightJob(void* userData, unsigned rangeIndex)
    {
        LightJobData& data = *static_cast<LightJobData*>(userData);
        const JobRange& range = data.ranges[rangeIndex];
        dynamic_array<LightEntry>& out = data.outputs[rangeIndex];
        const ActiveLights& active = *data.lights;
        const ActiveLightRecord* lights = active.lights.data();
        int runStart[kActiveLightRunCount];
        int first = 0;
        // Prefix sums of the run lengths: counts 2, 3, 4 give starts 0, 2, 5. The lights array
        // must be stored run by run in this order.
        for (int r = 0; r < kActiveLightRunCount; ++r)
            runStart[r] = first, first += active.runCounts[r];
        for (size_t i = range.startIndex; i < range.startIndex + range.count; ++i)
        {
            const uint32_t start = uint32_t(out.size());
            if (!data.needsLights[i])
            {
                // A skipped node still needs its start written, as the join reads the slot of
                // every node; it ends up with an empty list.
                data.startOffsets[i] = start;
                continue;
            }
            const RenderNode& node = data.nodes[i];
            const bool lightmapped = node.lightmapIndex < kLightmapIndexNotBaked;
            const uint32_t layerBit = 1u << (uint32_t(node.layer) & 31u);
            const Vector3f center = node.worldBounds.m_Center;
            size_t afterFirstPointRun = out.size();
            for (int run = 0; run < kActiveLightRunCount; ++run)
            {
                for (int l = runStart[run]; l < runStart[run] + active.runCounts[run]; ++l)
                {
                    const ActiveLightRecord& light = lights[l];
                    bool taken = false;
                    if (run == kRunDirectional)
                        taken = !(lightmapped && light.bakeValue != 0) && (light.cullingMask & layerBit) != 0;
                    else if (run == kRunSpot || run == kRunSpotLate)
                        taken = SpotLightTouches(light, node, layerBit, lightmapped);
                    else
                        taken = (!lightmapped || light.bakeValue == 0) && (light.cullingMask & layerBit) != 0 &&
                                IntersectAABBSphere(node.worldBounds, light.sphere) &&
                                IntersectTransformedAABBSphere(node.localBounds, node.worldMatrix, node.transformType, light.sphere);
                    if (taken)
                        out.push_back(LightEntry{l, CalculateLightImportance(light, center)});
                }
                if (run == kRunPoint)
                    afterFirstPointRun = out.size();
            }
            // Sorts only this node's slice. Lights of equal importance come out in no fixed order.
            if (out.size() > start)
                std::sort(out.begin() + start, out.end(), [](const LightEntry& a, const LightEntry& b) { return a.importance > b.importance; });
            // The flag tells that at least one light came from a run after kRunPoint. It rests on
            // entry counts alone, so the sort does not disturb it, but the start must stay small
            // enough to leave that bit free.
            data.startOffsets[i] = start | (out.size() > afterFirstPointRun ? kLightOffsetLateRunBit : 0u);
        }
    }

    // Concatenates the range outputs in order and rebases the offsets. Node i owns the entries
    // from offsets[i] up to offsets[i + 1], once the keepMask bits are removed from both.
    template<class Entry>
    void JoinRanges(PerObjectJobData<Entry>& data, dynamic_array<Entry>& entries, dynamic_array<uint32_t>& offsets, uint32_t keepMask)
    {
        size_t total = 0;
        for (int j = 0; j < data.rangeCount; ++j)
            total += data.outputs[j].size();
        entries.clear();
        (void)entries.reserve(total);
        offsets.resize_uninitialized(size_t(data.nodeCount) + 1);
        for (int j = 0; j < data.rangeCount; ++j)
        {
            const JobRange& range = data.ranges[j];
            const uint32_t base = uint32_t(entries.size());
            // The flag is taken off before the addition and put back after it. If earlier ranges
            // produced 7 entries, a local start of 3 becomes 10 with its flag unchanged.
            for (size_t i = range.startIndex; i < range.startIndex + range.count; ++i)
                offsets[i] = ((data.startOffsets[i] & ~keepMask) + base) | (data.startOffsets[i] & keepMask);
            entries.insert(entries.end(), data.outputs[j].begin(), data.outputs[j].end());
        }
        // The extra last offset closes the last node's list and carries no flag.
        offsets[size_t(data.nodeCount)] = uint32_t(entries.size());
    }

    // Must run after all light jobs, since it reads their outputs and then frees the record they
    // share.
    void LightJoin(void* userData)
    {
        LightJobData* data = static_cast<LightJobData*>(userData);
        JoinRanges(*data, data->output->lightEntries, data->output->lightOffsets, kLightOffsetLateRunBit);
        VELTO_FREE(kMemTempJobAlloc, data->startOffsets);
        VELTO_FREE(kMemTempJobAlloc, const_cast<uint8_t*>(data->needsLights));
        VELTO_DELETE(data, kMemTempJobAlloc);
    }

    void ProbeJob(void* userData, unsigned rangeIndex)
    {
        ProbeJobData& data = *static_cast<ProbeJobData*>(userData);
        const JobRange& range = data.ranges[rangeIndex];
        dynamic_array<int32_t>& out = data.outputs[rangeIndex];
        for (size_t i = range.startIndex; i < range.startIndex + range.count; ++i)
        {
            data.startOffsets[i] = uint32_t(out.size());
            const RenderNode& node = data.nodes[i];
            if ((node.rendererFlags & kRendererReflectionProbeUsageMask) == 0)
                continue;
            // A value of 0xFFFF in the low 16 bits means no override. Otherwise the value is
            // matched against probe identifiers, not used as an index.
            const uint16_t overrideID = uint16_t(node.lightProbeProxyVolumeIndex);
            if (data.probeCount > 0 && overrideID != 0xFFFF)
            {
                bool found = false;
                for (int p = 0; p < data.probeCount && !found; ++p)
                    if (data.probes[p].identifier == int32_t(overrideID))
                        out.push_back(p), found = true;
                // An override that is found becomes the node's only probe, even if their boxes do
                // not overlap. One that is not found falls through to the overlap test.
                if (found)
                    continue;
            }
            MinMaxAABB nodeBox;
            nodeBox.m_Min = node.probeBlendBounds.m_Center - node.probeBlendBounds.m_Extent;
            nodeBox.m_Max = node.probeBlendBounds.m_Center + node.probeBlendBounds.m_Extent;
            for (int p = 0; p < data.probeCount; ++p)
            {
                MinMaxAABB probeBox, overlap;
                probeBox.m_Min = data.probes[p].box.m_Center - data.probes[p].box.m_Extent;
                probeBox.m_Max = data.probes[p].box.m_Center + data.probes[p].box.m_Extent;
                float volume = -1;
                if (IntersectionOfMinMaxAABB(nodeBox, probeBox, overlap))
                {
                    const Vector3f size = overlap.m_Max - overlap.m_Min;
                    // The floor keeps a flat overlap: boxes that meet in a zero-thickness slab
                    // have volume 0 but still count as touching.
                    volume = std::max(size.x * size.y * size.z, 0.00001f);
                }
                if (volume > 0)
                    out.push_back(p);
            }
        }
    }

    void ProbeJoin(void* userData)
    {
        ProbeJobData* data = static_cast<ProbeJobData*>(userData);
        JoinRanges(*data, data->output->probeIndices, data->output->probeOffsets, 0);
        VELTO_FREE(kMemTempJobAlloc, data->startOffsets);
        VELTO_DELETE(data, kMemTempJobAlloc);
    }

    // Decides whether a node gets a light list at all. The tests go from settings and node fields
    // to the per-material loop, which runs only when nothing earlier has answered yes.
    bool NodeNeedsLights(const PerObjectLightingSettings& settings, const ActiveLights& lights, const RenderNode& node)
    {
        if (settings.renderingPath <= 1)
            return true;
        if (settings.maxColorTargets <= 4 && node.lightmapIndex != kLightmapIndexNone)
            return true;
        if (lights.hasMainLight && !lights.lights.empty() && lights.lights[0].bakeValue == 1 && node.lightmapIndex < kLightmapIndexNotBaked)
            return true;
        if ((node.rendererFlags & kRendererLightProbeUsageMask) != 0)
            return true;
        const CameraServices& services = GetCameraServices();
        const int passType = settings.renderingPath == 2 ? 3 : 4;
        for (int m = 0; m < node.materialCount; ++m)
        {
            const RenderNodeMaterial& material = node.materials[m];
            // Without the service hook, the render queue stands in for the answer: one material
            // above 2500 is enough.
            if (services.materialNeedsForwardLighting)
            {
                if (services.materialNeedsForwardLighting(material.sharedData, material.customRenderQueue, passType))
                    return true;
            }
            else if (material.customRenderQueue > 2500)
                return true;
        }
        return false;
    }
}

void SchedulePerObjectLightCulling(const PerObjectLightingSettings& settings, const RenderNodeQueue& queue, const ActiveLights& lights,
                                   PerObjectLightingLists& output)
{
    const int nodeCount = queue.GetNodeCount();
    const int lightCount = int(lights.lights.size());
    // Nothing is scheduled here and the output keeps its former contents, so callers cannot take
    // an untouched list for a fresh empty one.
    if (nodeCount == 0 || lightCount == 0)
        return;
    LightJobData* data = VELTO_NEW(LightJobData, kMemTempJobAlloc);
    data->nodes = queue.GetNodes();
    data->nodeCount = nodeCount;
    data->lights = &lights;
    data->output = &output;
    data->startOffsets = static_cast<uint32_t*>(VELTO_MALLOC(kMemTempJobAlloc, sizeof(uint32_t) * size_t(nodeCount)));
    uint8_t* needs = static_cast<uint8_t*>(VELTO_MALLOC(kMemTempJobAlloc, size_t(nodeCount)));
    // Worked out before scheduling, on the calling thread, so the service hook is not called from
    // the jobs.
    for (int i = 0; i < nodeCount; ++i)
        needs[i] = NodeNeedsLights(settings, lights, queue.GetNode(i)) ? 1 : 0;
    data->needsLights = needs;
    data->rangeCount = ConfigureJobRanges(data->ranges, nodeCount, CalculatePerObjectMinNodesPerJob(nodeCount, lightCount, 500));
    // Five lights per node is only a starting capacity; the arrays grow if a range collects more.
    for (int j = 0; j < data->rangeCount; ++j)
        (void)data->outputs[j].reserve(data->ranges[j].count * 5);
    ScheduleJobForEach(output.lightFence, LightJob, data, data->rangeCount, LightJoin);
}

void SchedulePerObjectReflectionProbeCulling(const RenderNodeQueue& queue, const dynamic_array<ReflectionProbeRecord>& probes, PerObjectLightingLists& output)
{
    const int nodeCount = queue.GetNodeCount();
    const int probeCount = int(probes.size());
    if (nodeCount == 0 || probeCount == 0)
        return;
    ProbeJobData* data = VELTO_NEW(ProbeJobData, kMemTempJobAlloc);
    data->nodes = queue.GetNodes();
    data->nodeCount = nodeCount;
    // Only the pointer is kept, so the probe array must not be resized before the fence completes.
    data->probes = probes.data();
    data->probeCount = probeCount;
    data->output = &output;
    data->startOffsets = static_cast<uint32_t*>(VELTO_MALLOC(kMemTempJobAlloc, sizeof(uint32_t) * size_t(nodeCount)));
    // Uses 2000 pairs per job: 400 nodes and 10 probes give a divisor of 2 and at least 200 nodes
    // per job.
    data->rangeCount = ConfigureJobRanges(data->ranges, nodeCount, CalculatePerObjectMinNodesPerJob(nodeCount, probeCount, 2000));
    for (int j = 0; j < data->rangeCount; ++j)
        (void)data->outputs[j].reserve(data->ranges[j].count * 2);
    ScheduleJobForEach(output.probeFence, ProbeJob, data, data->rangeCount, ProbeJoin);
}
