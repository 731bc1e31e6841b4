// Scene culling's range jobs and their join, caster culling of one light, and the caster volume
// planes of lights.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingJobs.h"
#include "Runtime/Camera/Tests/CullingTestSupport.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/Jobs.h"

namespace
{
    // Each test gets its own job system with four workers. A test has to sync its fences before it
    // ends, because TearDown destroys the workers.
    struct CullingJobsTest : ::testing::Test
    {
        void SetUp() override { CreateJobQueue("Test Job System", "Worker Thread", 4); }
        void TearDown() override { DestroyJobSystem(); }
    };

    // Nodes lie within 30 of the z = -60 axis point in x, y and z, on layers 0 to 3. Nodes 0, 17,
    // 34 and so on are marked as pending removal, so the filters also meet flagged nodes.
    void FillRandomScene(CullingSceneFixture& scene, int count, unsigned seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> position(-30, 30);
        std::uniform_int_distribution<int> layer(0, 3);
        for (int i = 0; i < count; ++i)
        {
            // C++ leaves the order in which these arguments draw from the generator open, so
            // positions can differ between compilers. The tests therefore compare with Serial on
            // the same scene, not with stored indices.
            RendererSceneNode& node = scene.Add(Vector3f(position(random), position(random), -60 + position(random)), layer(random));
            if (i % 17 == 0)
                node.flags |= kSceneNodeRemovalPending;
        }
    }

    // The reference result: the three filters run one after another on the calling thread, over
    // all nodes as a single range. The first fills the list and the other two shrink it in place.
    std::vector<int> Serial(const CullingSceneFixture& scene, const SceneCullingParameters& p)
    {
        // Room for every node, since the first filter may keep them all. The list only points into
        // this buffer, so the survivors are copied out on return.
        std::vector<int32_t> items(scene.nodes.size());
        IndexList list{items.data(), 0, int32_t(items.size())};
        CullSceneNodeRange(p, scene.nodes.data(), 0, int(scene.nodes.size()), list);
        FrustumCullIndexList(p, scene.bounds.data(), list);
        LayerDistanceCullIndexList(p, scene.nodes.data(), scene.bounds.data(), list);
        return std::vector<int>(list.items, list.items + list.size);
    }

    Matrix4x4f PerspectiveViewProjection()
    {
        Matrix4x4f projection, worldToCamera;
        projection.SetPerspective(60, 1.5f, 0.3f, 100);
        worldToCamera.SetScale(Vector3f(1, 1, -1));  // at the origin, looking along +z
        // The world flip applies first: a point at (0, 0, 10) becomes (0, 0, -10) in camera space,
        // which is in front of the projection.
        return projection * worldToCamera;
    }
}

TEST_F(CullingJobsTest, RangesJoinInNodeOrderAsTheSerialFilterGives)
{
    // At least 256 nodes per range and never more than 16 ranges.
    JobRange ranges[kMaxJobRanges];
    // 300 nodes are more than one range of 256 and give two, while 255 fit in one. 100000 nodes
    // would fill 391 such ranges but stop at 16, even with 100 as the last argument.
    EXPECT_EQ(ConfigureJobRanges(ranges, 300, kMinNodesPerSceneCullingJob, 4), 2);
    EXPECT_EQ(ConfigureJobRanges(ranges, 255, kMinNodesPerSceneCullingJob, 4), 1);
    EXPECT_EQ(ConfigureJobRanges(ranges, 100000, kMinNodesPerSceneCullingJob, 100), 16);

    // The counts lie on both sides of 256, so the result is checked for small scenes as well as
    // for ones large enough to split.
    for (int count : {1, 255, 1000, 5000})
    {
        CullingSceneFixture scene;
        FillRandomScene(scene, count, unsigned(count));
        SceneCullingParameters p = MakeBoxParameters();
        p.layerCullMode = kCullingModeSpherical;
        // Only layer 2 gets a distance here, so the layer distance filter has a random share of
        // the nodes to judge.
        p.layerCullDistances[2] = 50;
        SceneCullingGroup groups[kSceneCullingListCount];
        // Only list 1 has nodes. List 0 keeps an empty group and must come out with size 0.
        groups[1] = scene.Group();
        CullingOutput output;
        // The lists must exist before scheduling because the jobs write into them, and they may be
        // read or freed only after SyncFence.
        AllocateCullingOutputLists(output, groups);
        JobFence fence;
        ScheduleSceneListCulling(fence, JobFence(), p, groups, output);
        SyncFence(fence);
        // Comparing whole vectors checks the order too: joining the ranges must leave the indices
        // as one serial pass lists them.
        EXPECT_EQ(std::vector<int>(output.visible[1].items, output.visible[1].items + output.visible[1].size), Serial(scene, p)) << count;
        EXPECT_EQ(output.visible[0].size, 0);
        FreeCullingOutputLists(output);
    }
}

TEST_F(CullingJobsTest, ACustomCallbackShrinksEachRange)
{
    CullingSceneFixture scene;
    FillRandomScene(scene, 1000, 7);
    SceneCullingParameters p = MakeBoxParameters();
    // Compacts the list in place. size never passes i, so no unread entry is overwritten and the
    // order stays: 1, 4, 6, 7 becomes 4, 6 with size 2. Ranges shrink by different amounts, and
    // the join has to close the gaps.
    p.customCull = [](const RendererSceneNode*, const AABB*, IndexList& list, void*) {
        int32_t size = 0;
        for (int32_t i = 0; i < list.size; ++i)
            if (list.items[i] % 2 == 0)
                list.items[size++] = list.items[i];
        list.size = size;
    };
    SceneCullingGroup groups[kSceneCullingListCount];
    groups[0] = scene.Group();
    CullingOutput output;
    AllocateCullingOutputLists(output, groups);
    JobFence fence;
    ScheduleSceneListCulling(fence, JobFence(), p, groups, output);
    SyncFence(fence);
    // The same even-index rule applied to the serial result, which must match because the callback
    // judges each index on its own.
    std::vector<int> expected;
    for (int index : Serial(scene, p))
        if (index % 2 == 0)
            expected.push_back(index);
    EXPECT_EQ(std::vector<int>(output.visible[0].items, output.visible[0].items + output.visible[0].size), expected);
    FreeCullingOutputLists(output);
}

TEST_F(CullingJobsTest, CasterVolumePlanesOfDirectionalAndPointLights)
{
    const Matrix4x4f viewProjection = PerspectiveViewProjection();
    Matrix4x4f inverse;
    ASSERT_TRUE(InvertMatrix4x4Full(viewProjection, inverse));
    Plane frustum[6];
    ExtractProjectionPlanes(viewProjection, frustum);
    const bool skip[6] = {};
    Plane out[kMaxCullingPlanes];

    // A directional light shining along the view: the far plane and its four edges.
    const int directional = BuildCasterVolumePlanes(false, frustum, inverse, Vector3f(0, 0, 0), 1, Vector3f(0, 0, 1), out, skip, 1, 1);
    EXPECT_EQ(directional, 5);
    // Plane normals point into the volume, so the far plane of a camera looking along +z faces
    // back along -z.
    EXPECT_NEAR(out[0].normal.z, -1, 1e-4f);

    // A point light inside the frustum: every plane kept, no silhouette.
    const int point = BuildCasterVolumePlanes(false, frustum, inverse, Vector3f(0, 0, 0), 2, Vector3f(0, 0, 10), out, skip, 1, 1);
    EXPECT_EQ(point, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i].distance, frustum[i].distance) << i;

    // A point light just in front of the near plane: kept, moved through the light, not valid for
    // silhouettes; behind the near plane, the plane is dropped.
    const int nearLight = BuildCasterVolumePlanes(false, frustum, inverse, Vector3f(0, 0, 0), 2, Vector3f(0, 0, 0.295f), out, skip, 1, 1);
    EXPECT_EQ(nearLight, 6);
    // The near plane measures z - 0.3, which is -5.3 for this light, so the light is on its outer
    // side. The loop below looks for that plane by its normal and its distance of -0.3.
    const int behind = BuildCasterVolumePlanes(false, frustum, inverse, Vector3f(0, 0, 0), 2, Vector3f(0, 0, -5), out, skip, 1, 1);
    EXPECT_LT(behind, 10);
    for (int i = 0; i < behind; ++i)
        EXPECT_FALSE(out[i].normal.z > 0.99f && std::fabs(out[i].distance + 0.3f) < 1e-3f) << "near plane kept";
}

TEST_F(CullingJobsTest, OneLightsCastersAreCulledInRangesWithTheirBounds)
{
    CullingSceneFixture scene;
    // x runs from -15 to 14 and repeats every 30 nodes, giving 300 identical rows at z = 20.
    for (int i = 0; i < 9000; ++i)
        scene.Add(Vector3f(float(i % 30) - 15, 0, 20));
    // Node 15 sits at x = 0, in the middle of the light, so only its cleared flags can keep it
    // out.
    scene.nodes[15].flags = 0;  // casts no shadow
    const Matrix4x4f viewProjection = PerspectiveViewProjection();
    ShadowCullingInput input;
    ExtractProjectionPlanes(viewProjection, input.cameraPlanes);
    ASSERT_TRUE(InvertMatrix4x4Full(viewProjection, input.clipToWorld));
    input.cullingMatrix = viewProjection;
    input.cullingLayerMask = ~0u;
    input.shadowDistanceRatio = 1;
    // The plane measures 100 - z, which is 80 for the row, so the shadow distance rejects none of
    // these nodes.
    input.shadowDistancePlane = Plane(Vector3f(0, 0, -1), 100);
    SceneCullingParameters sceneParameters = MakeBoxParameters();
    ShadowCasterLight light;
    light.type = 2;
    light.localToWorld.SetTranslate(Vector3f(0, 0, 20));
    light.range = 5;
    SceneCullingGroup groups[kSceneCullingListCount];
    groups[1] = scene.Group();
    ShadowCasterCullRecord record;
    ScheduleLightCasterCulling(light, input, sceneParameters, groups, JobFence(), record);
    SyncFence(record.fence);
    // Nodes within 5 of the light: x in -4.5 .. 4.5 on the row, 9 of every 30, without node 15.
    const IndexList& casters = record.casters.visible[1];
    // A box reaches 0.5 to each side, so the one at x = 5 starts at 4.5 and touches the light's
    // radius of 5, while the one at x = 6 starts at 5.5 and misses. That leaves x from -5 to 5: 11
    // per row, 3300 in all, and 3299 without node 15.
    int expected = 0;
    for (int i = 0; i < 9000; ++i)
        expected += (std::fabs(float(i % 30) - 15) < 5.5f && i != 15) ? 1 : 0;
    EXPECT_EQ(casters.size, expected);
    // Strictly rising indices show that the joined ranges kept node order and that no node was
    // listed twice.
    for (int32_t i = 1; i < casters.size; ++i)
        EXPECT_LT(casters.items[i - 1], casters.items[i]);
    // The bounds cover the casters' boxes, not just their centres: -5 and 5, each widened by 0.5.
    // Halves are exact in a float, so equality can be tested.
    EXPECT_EQ(record.bounds.m_Min.x, -5.5f);
    EXPECT_EQ(record.bounds.m_Max.x, 5.5f);
    FreeShadowCasterCullRecord(record);
}

TEST_F(CullingJobsTest, CascadeMasksFollowTheSplitSpheresAlongTheLight)
{
    // The swept sphere has radius 1 and the outer one radius 3. A sweep to z = 1 reaches 2 and
    // stays inside; a sweep to z = 3 reaches 4 and does not.
    EXPECT_TRUE(IsSweptSphereInsideSphere(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 1, Vector3f(0, 0, 0), 3));
    EXPECT_FALSE(IsSweptSphereInsideSphere(Vector3f(0, 0, 0), Vector3f(0, 0, 3), 1, Vector3f(0, 0, 0), 3));
    const Plane farPlane(Vector3f(0, 0, -1), 10);
    // The plane lies at z = 10, so a ray from the origin along +z travels 10 to it. Along x the
    // ray runs parallel to the plane and the answer is 0.
    EXPECT_NEAR(DistanceToReceiverVolume(Vector3f(0, 0, 1), Vector3f(0, 0, 0), &farPlane, 1, 1), 10, 1e-2f);
    EXPECT_EQ(DistanceToReceiverVolume(Vector3f(1, 0, 0), Vector3f(0, 0, 0), &farPlane, 1, 1), 0);

    // One cascade around the origin; the light shines along +z (light space = world space).
    const AABB boxes[4] = {AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), AABB(Vector3f(20, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)),
                           AABB(Vector3f(0, 0, -100), Vector3f(0.5f, 0.5f, 0.5f)), AABB(Vector3f(0, 0, 100), Vector3f(0.5f, 0.5f, 0.5f))};
    // The records hold pointers to the boxes, so boxes must outlive every use of them.
    CasterNodeRecord casters[4];
    for (int i = 0; i < 4; ++i)
        casters[i].bounds = &boxes[i];
    ShadowCascade cascade;
    cascade.valid = true;
    cascade.splitRadius = 5;
    Matrix4x4f identity;
    identity.SetIdentity();
    ShadowCullingInput input;
    ComputeCascadeCasterMasks(casters, 4, &cascade, 1, identity, Vector3f(0, 0, 1), input, 1);
    // Bit 0 stands for the single cascade, so a mask is either 1 or 0.
    EXPECT_EQ(casters[0].passMask, 1u);
    EXPECT_EQ(casters[1].passMask, 0u);  // beside the cascade
    EXPECT_EQ(casters[2].passMask, 1u);  // upstream: its shadow falls into the cascade
    EXPECT_EQ(casters[3].passMask, 0u);  // downstream of it
    // Other lights keep every cascade's bit.
    ComputeCascadeCasterMasks(casters, 4, &cascade, 1, identity, Vector3f(0, 0, 1), input, 2);
    // This caster's mask was 0 after the directional call, so the function must set the mask
    // afresh and not merely clear bits.
    EXPECT_EQ(casters[1].passMask, 1u);
}

TEST_F(CullingJobsTest, SpotLightCastersMustLieInsideTheLightsFrustum)
{
    CullingSceneFixture scene;
    scene.Add(Vector3f(0, 0, 5));    // 0: in the cone
    scene.Add(Vector3f(0, 0, -5));   // 1: behind the light
    scene.Add(Vector3f(8, 0, 5));    // 2: beside the 90 degree cone
    scene.Add(Vector3f(0, 0, 12));   // 3: beyond the range
    const Matrix4x4f viewProjection = PerspectiveViewProjection();
    ShadowCullingInput input;
    ExtractProjectionPlanes(viewProjection, input.cameraPlanes);
    ASSERT_TRUE(InvertMatrix4x4Full(viewProjection, input.clipToWorld));
    input.cullingLayerMask = ~0u;
    input.shadowDistanceRatio = 1;
    input.shadowDistancePlane = Plane(Vector3f(0, 0, -1), 100);
    ShadowCasterLight light;
    light.type = 0;
    // Both matrices are set because they have to agree: the light sits at the origin and shines
    // along +z, just like the camera.
    light.localToWorld.SetIdentity();
    light.worldToLocal.SetIdentity();
    light.range = 10;
    // A cotangent of 1 means a half angle of 45 degrees, so at z = 5 the cone is 5 wide to each
    // side. Node 2's box starts at x = 7.5 and lies outside. Node 3's box starts at z = 11.5, past
    // the range of 10.
    light.spotCotangent = 1;
    SceneCullingGroup groups[kSceneCullingListCount];
    groups[0] = scene.Group();
    ShadowCasterCullRecord record;
    ScheduleLightCasterCulling(light, input, MakeBoxParameters(), groups, JobFence(), record);
    SyncFence(record.fence);
    // The camera's caster volume keeps every node in front of it; the spot frustum keeps node 0.
    const IndexList& casters = record.casters.visible[0];
    EXPECT_EQ(std::vector<int>(casters.items, casters.items + casters.size), (std::vector<int>{0}));
    FreeShadowCasterCullRecord(record);
}
