// Per-object light and reflection-probe lists, culling groups and the culling results' shared data.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/PerObjectLights.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/Tests/CullingTestSupport.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Jobs/Jobs.h"

namespace
{
    struct PerObjectListsTest : ::testing::Test
    {
        RenderNodeQueue queue{kMemTempJobAlloc};
        void SetUp() override { CreateJobQueue("Test Job System", "Worker Thread", 4); }
        void TearDown() override
        {
            // The queue is a fixture member and outlives TearDown, so its nodes are dropped here
            // while the job system still exists.
            queue.GetNodeArray().clear();
            DestroyJobSystem();
            ResetCameraServices();
        }
        // The reference points into the node array, and a later AddNode may move that array. Use
        // it at once, as the probe test does.
        RenderNode& AddNode(const Vector3f& center, int layer = 0, uint16_t lightmap = kLightmapIndexNone)
        {
            RenderNode node;
            // Fields not set below are read as zero by the culling code instead of holding stack
            // garbage.
            std::memset(&node, 0, sizeof(node));
            node.worldMatrix.SetTranslate(center);
            node.worldBounds = AABB(center, Vector3f(0.5f, 0.5f, 0.5f));
            node.localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
            node.probeBlendBounds = node.worldBounds;
            node.layer = layer;
            node.lightmapIndex = lightmap;
            // -1 stands for no override. The zero left by memset would not do, because the probe
            // test uses a non-negative value to name a probe.
            node.lightProbeProxyVolumeIndex = -1;
            // A usage value of 1 switches reflection probes on for the node; the probe test clears
            // these bits to switch them off.
            node.rendererFlags = kRendererDefaultFlags | (1u << kRendererReflectionProbeUsageShift);
            queue.GetNodeArray().push_back(node);
            return queue.GetNodeArray().back();
        }
        static ActiveLightRecord Light(int type, float importance, uint32_t mask = ~0u)
        {
            ActiveLightRecord light;
            light.type = type;
            light.importance = importance;
            light.cullingMask = mask;
            light.worldToLight.SetIdentity();
            return light;
        }
        // Position, range, sphere and box describe the same volume and have to be changed
        // together.
        static ActiveLightRecord PointLight(const Vector3f& position, float range)
        {
            ActiveLightRecord light = Light(kLightPoint, 1);
            light.position = position;
            light.range = range;
            light.sphere = Sphere(position, range);
            light.bounds = AABB(position, Vector3f(range, range, range));
            return light;
        }
        // The caller has to set runCounts to match the lights it pushed, and needs at least one
        // light: without lights no offsets are written, and the slicing below would index an empty
        // array.
        std::vector<std::vector<LightEntry>> Run(ActiveLights& lights, PerObjectLightingLists& out, int path = 1)
        {
            PerObjectLightingSettings settings;
            settings.renderingPath = path;
            SchedulePerObjectLightCulling(settings, queue, lights, out);
            // The lists are filled by jobs, so they may be read only after this wait.
            SyncFence(out.lightFence);
            std::vector<std::vector<LightEntry>> result;
            // Node i owns the entries from offset i up to offset i + 1. The top bit is masked off
            // at both ends because an offset can also carry the late-run flag.
            for (int i = 0; i < queue.GetNodeCount(); ++i)
                result.emplace_back(out.lightEntries.begin() + (out.lightOffsets[size_t(i)] & 0x7FFFFFFF),
                                    out.lightEntries.begin() + (out.lightOffsets[size_t(i) + 1] & 0x7FFFFFFF));
            return result;
        }
    };
}

TEST_F(PerObjectListsTest, DirectionalLightsByLayerBakingAndImportance)
{
    AddNode(Vector3f(0, 0, 0), 2);                      // 0: a layer no light has
    AddNode(Vector3f(0, 0, 0), 0, 3);                   // 1: lightmapped
    AddNode(Vector3f(0, 0, 0), 0);                      // 2: plain
    ActiveLights lights;
    // The mask has every bit but 2 set, so node 0 on layer 2 is refused by this light, as it is by
    // the two below.
    lights.lights.push_back(Light(kLightDirectional, 1, ~(1u << 2)));   // no shadows
    ActiveLightRecord shadowed = Light(kLightDirectional, 0.1f, ~(1u << 2));
    shadowed.shadowType = 1;
    lights.lights.push_back(shadowed);
    ActiveLightRecord baked = Light(kLightDirectional, 50, ~(1u << 2));
    // Marks the light as baked. Node 1 has a lightmap and must skip it in spite of its importance
    // of 50, while node 2 has none and must take it.
    baked.bakeValue = 1;
    lights.lights.push_back(baked);
    lights.runCounts[kRunDirectional] = 3;
    PerObjectLightingLists out;
    const auto lists = Run(lights, out);
    EXPECT_TRUE(lists[0].empty());
    ASSERT_EQ(lists[1].size(), 2u);  // never the baked one
    EXPECT_EQ(lists[1][0].lightIndex, 1);  // 16 x 0.1 ranks above 1
    EXPECT_FLOAT_EQ(lists[1][0].importance, 1.6f);
    EXPECT_EQ(lists[1][1].lightIndex, 0);
    ASSERT_EQ(lists[2].size(), 3u);
    // Node 2 ranks the lights 50, 1.6, 1, so the baked light leads.
    EXPECT_EQ(lists[2][0].lightIndex, 2);
    // One offset more than nodes, ending with the total.
    ASSERT_EQ(out.lightOffsets.size(), 4u);
    EXPECT_EQ(out.lightOffsets[3], uint32_t(out.lightEntries.size()));
}

TEST_F(PerObjectListsTest, TheRenderModeBiasComesLast)
{
    ActiveLightRecord important = Light(kLightDirectional, 0);
    important.renderMode = 1;
    ActiveLightRecord unimportant = Light(kLightDirectional, 500);
    unimportant.renderMode = 2;
    unimportant.shadowType = 1;
    EXPECT_FLOAT_EQ(CalculateLightImportance(important, Vector3f(0, 0, 0)), 1000);
    // 16 x 500 = 8000, then - 1000 gives 7000. Were the bias added before the shadow factor, the
    // result would be 16 x (500 - 1000) = -8000.
    EXPECT_FLOAT_EQ(CalculateLightImportance(unimportant, Vector3f(0, 0, 0)), 16 * 500 - 1000.0f);
    // The queried origin lies exactly at the light's range, where the importance has fallen to
    // 1/26 but not to zero.
    ActiveLightRecord point = PointLight(Vector3f(0, 0, 10), 10);
    point.renderMode = 1;
    // 1 / (1 + 25 x 100 / 100), then + 1000.
    EXPECT_FLOAT_EQ(CalculateLightImportance(point, Vector3f(0, 0, 0)), 1.0f / 26.0f + 1000);
}

TEST_F(PerObjectListsTest, APointLightOnlyTouchingABoxIsNotTaken)
{
    AddNode(Vector3f(0, 0, 0));
    AddNode(Vector3f(0, 0, 1));
    ActiveLights lights;
    // The sphere reaches down to 5.5 - 5 = 0.5, values a float holds exactly, so this is true
    // contact and not rounding. Node 1 spans z 0.5 to 1.5 and really overlaps.
    lights.lights.push_back(PointLight(Vector3f(0, 0, 5.5f), 5));  // touches node 0's face z = 0.5
    lights.runCounts[kRunPoint] = 1;
    PerObjectLightingLists out;
    const auto lists = Run(lights, out);
    EXPECT_TRUE(lists[0].empty());
    EXPECT_EQ(lists[1].size(), 1u);
    // A light in the ordinary point run leaves the flag clear; the next test shows the opposite
    // case.
    EXPECT_EQ(out.lightOffsets[1] & kLightOffsetLateRunBit, 0u);
}

TEST_F(PerObjectListsTest, LateRunsMarkTheOffsetAndEmptyInputsScheduleNothing)
{
    AddNode(Vector3f(0, 0, 0));
    ActiveLights lights;
    PerObjectLightingLists out;
    // There is a node but no light, so the call returns with an empty fence and leaves the offsets
    // unwritten.
    SchedulePerObjectLightCulling(PerObjectLightingSettings(), queue, lights, out);
    EXPECT_TRUE(out.lightFence.IsEmpty());
    EXPECT_TRUE(out.lightOffsets.empty());
    lights.lights.push_back(PointLight(Vector3f(0, 0, 2), 5));
    // The light is an ordinary point light; counting it in the late run is what sets the flag on
    // the node's offset.
    lights.runCounts[kRunPointLate] = 1;
    const auto lists = Run(lights, out);
    EXPECT_EQ(lists[0].size(), 1u);
    EXPECT_NE(out.lightOffsets[0] & kLightOffsetLateRunBit, 0u);
}

TEST_F(PerObjectListsTest, JobsHoldAbout500NodeLightOr2000NodeProbePairs)
{
    EXPECT_EQ(CalculatePerObjectMinNodesPerJob(1000, 4, 500), 125);   // 4000 pairs in 8 jobs
    EXPECT_EQ(CalculatePerObjectMinNodesPerJob(1000, 4, 2000), 500);  // 4000 pairs in 2 jobs
    // 10 x 1000 = 10000 pairs would ask for 20 jobs, more than there are nodes, so the result is
    // held at one node per job.
    EXPECT_EQ(CalculatePerObjectMinNodesPerJob(10, 1000, 500), 1);
    // With no nodes the answer is still 1, never 0.
    EXPECT_EQ(CalculatePerObjectMinNodesPerJob(0, 4, 500), 1);
    // Many nodes: the joined lists come out in node order across the jobs.
    for (int i = 0; i < 3000; ++i)
        AddNode(Vector3f(float(i % 20), 0, 0), i % 3);
    ActiveLights lights;
    // The mask holds layer 1 alone, so every third node gets one entry and its neighbours none. At
    // 500 pairs per job the 3000 pairs need about 6 jobs.
    lights.lights.push_back(Light(kLightDirectional, 1, 1u << 1));
    lights.runCounts[kRunDirectional] = 1;
    PerObjectLightingLists out;
    const auto lists = Run(lights, out);
    // Offsets counted within one job must be shifted by the entries of the jobs before it; without
    // that, slices past the first job would come out wrong.
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(lists[size_t(i)].size(), i % 3 == 1 ? 1u : 0u) << i;
}

TEST_F(PerObjectListsTest, ProbeListsFollowUsageOverrideAndOverlap)
{
    AddNode(Vector3f(0, 0, 0));                                           // 0: overlaps probes 0 and 1
    AddNode(Vector3f(0, 0, 0)).rendererFlags &= ~kRendererReflectionProbeUsageMask;  // 1: usage off
    // The box overlaps both probes like node 0, yet the override must leave it with a single
    // entry.
    AddNode(Vector3f(0, 0, 0)).lightProbeProxyVolumeIndex = 7;             // 2: override names probe 7
    AddNode(Vector3f(50, 0, 0));                                           // 3: no overlap
    dynamic_array<ReflectionProbeRecord> probes(kMemTempJobAlloc);
    // The second value is the id that an override is matched against. This probe spans x 0 to 2
    // and the next one -2 to 0, so a node at the origin reaches into both.
    probes.push_back(ReflectionProbeRecord{AABB(Vector3f(1, 0, 0), Vector3f(1, 1, 1)), 3});
    probes.push_back(ReflectionProbeRecord{AABB(Vector3f(-1, 0, 0), Vector3f(1, 1, 1)), 7});
    PerObjectLightingLists out;
    SchedulePerObjectReflectionProbeCulling(queue, probes, out);
    SyncFence(out.probeFence);
    ASSERT_EQ(out.probeOffsets.size(), 5u);
    const std::vector<uint32_t> offsets(out.probeOffsets.begin(), out.probeOffsets.end());
    // The per-node counts 2, 0, 1, 0 add up to these offsets; a node without probes repeats the
    // previous one.
    EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 2, 2, 3, 3}));
    // Entry 2 belongs to node 2 and holds the probe's position in the array, 1, not its id 7.
    EXPECT_EQ(out.probeIndices[2], 1);
}

// ---- Culling groups -------------------------------------------------------------------------------

namespace
{
    std::vector<std::string> s_GroupEvents;
    // Turns one callback into one string, so the number of calls can be checked too. A call
    // without events still records a bare "call".
    void RecordEvents(CullingGroup&, const CullingGroupEvent* events, int count)
    {
        std::string call = "call";
        for (int i = 0; i < count; ++i)
            call += " " + std::to_string(events[i].index) + ":" + std::to_string(events[i].previousState) + ">" + std::to_string(events[i].currentState);
        s_GroupEvents.push_back(call);
    }

    struct CullingGroupTest : ::testing::Test
    {
        void SetUp() override
        {
            CreateJobQueue("Test Job System", "Worker Thread", 4);
            CameraServices services;
            services.sendCullingGroupEvents = &RecordEvents;
            InstallCameraServices(services);
            s_GroupEvents.clear();
        }
        void TearDown() override
        {
            ResetCameraServices();
            DestroyJobSystem();
        }
    };
}

TEST_F(CullingGroupTest, ZeroSpheresScheduleNothing)
{
    CullingGroup group;
    // Registering puts the group in the global list, so the scheduler does see it and has to skip
    // it for having no spheres.
    group.SetRegistered(true);
    JobFence fence;
    ScheduleCullingGroupJobs(fence, MakeBoxParameters(), 1, GetCullingGroups(), JobFence());
    EXPECT_TRUE(fence.IsEmpty());
    // The group lives on the stack and must leave the global list before it goes out of scope; -1
    // confirms it has.
    group.SetRegistered(false);
    EXPECT_EQ(group.GetListIndex(), -1);
}

TEST_F(CullingGroupTest, VisibilityAndBandsAreReportedVisibleFirstInTwoCalls)
{
    // The box frustum x, y in [-10, 10], z in [-100, -1].
    std::vector<Vector4f> spheres = {
        Vector4f(0, 0, -10, 1),   // 0: visible, near band
        Vector4f(11, 0, -10, 1),  // 1: exactly on the right plane: visible
        Vector4f(0, 0, 30, 1),    // 2: behind, far band: invisible
        Vector4f(0, 0, -50, 1),   // 3: visible, far band
    };
    // Allocated from the culling heap because FinalizerFailure takes the group over at the end;
    // nothing may use the pointer after that.
    CullingGroup* group = new (VELTO_MALLOC(kMemCulling, sizeof(CullingGroup))) CullingGroup();
    group->SetBoundingSpheres(spheres.data());
    group->SetBoundingSphereCount(4);
    // One distance makes two bands: 0 up to 20 and 1 beyond it.
    const float distances[1] = {20};
    group->SetBoundingDistances(distances, 1);
    group->SetTargetCamera(5);
    // Sphere 3 lies past the only distance, so it can be visible only while this is true.
    group->SetKeepVisibleBeyondLastBand(true);
    group->SetRegistered(true);

    ProcessCullingGroups(GetCullingGroups(), MakeBoxParameters(), 5, JobFence());
    ASSERT_EQ(s_GroupEvents.size(), 2u);
    // A state is the band plus 128 when visible: 128 is visible in band 0, 129 visible in band 1.
    EXPECT_EQ(s_GroupEvents[0], "call 0:0>128 1:0>128 3:0>129");
    // Sphere 2 is invisible, but its band went from 0 to 1, which is enough for an event in the
    // second call.
    EXPECT_EQ(s_GroupEvents[1], "call 2:0>1");

    // Nothing changed: two empty calls. Another camera: no events; its cull clears visibility.
    s_GroupEvents.clear();
    ProcessCullingGroups(GetCullingGroups(), MakeBoxParameters(), 5, JobFence());
    EXPECT_EQ(s_GroupEvents, (std::vector<std::string>{"call", "call"}));
    s_GroupEvents.clear();
    ProcessCullingGroups(GetCullingGroups(), MakeBoxParameters(), 6, JobFence());
    EXPECT_TRUE(s_GroupEvents.empty());
    // The visible bit is gone and the band stays: 128 becomes 0 for sphere 0, and 129 becomes 1
    // for sphere 3.
    EXPECT_EQ(group->GetStates()[0], 0);
    EXPECT_EQ(group->GetStates()[3], 1);

    // Beyond the last band with the flag in force: never visible.
    group->SetKeepVisibleBeyondLastBand(false);
    s_GroupEvents.clear();
    ProcessCullingGroups(GetCullingGroups(), MakeBoxParameters(), 5, JobFence());
    // Events compare with the state last reported for camera 5, not with the one cleared by camera
    // 6. Spheres 0 and 1 are back at 128 and stay silent, while sphere 3 goes from 129 to 1.
    EXPECT_EQ(s_GroupEvents, (std::vector<std::string>{"call", "call 3:129>1"}));

    // The capture has to exist before the failing call for the message to be caught.
    GfxLogCapture log;
    CullingGroup::FinalizerFailure(group);
    EXPECT_TRUE(log.Contains("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will likely result in a crash."));
    // The group was still registered, so the failure path itself has to take it off the global
    // list.
    EXPECT_TRUE(GetCullingGroups().empty());
}

// ---- Shared scene render data ---------------------------------------------------------------------

TEST_F(PerObjectListsTest, SharedSceneRenderDataIsCreatedOnce)
{
    CullResults results;
    SharedSceneRenderData* first = CullResults::GetOrCreateSharedSceneRenderData(results);
    ASSERT_NE(first, nullptr);
    // A second request on the same results must hand back the existing object, not build another.
    EXPECT_EQ(CullResults::GetOrCreateSharedSceneRenderData(results), first);
    EXPECT_EQ(first->queue.GetNodeCount(), 0);
    // A balanced pair: a Release without the AddRef would give up a reference this test does not
    // own.
    first->AddRef();
    first->Release();
}
