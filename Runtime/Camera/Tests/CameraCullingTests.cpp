// The camera's culling record, its cull over the renderer scene, and the shadow fade values.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraRenderInfo.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingJobs.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/CullingTestSupport.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/GlobalCallbacks.h"

namespace
{
    // Compares entry by entry with an absolute tolerance, so large translation or depth terms get
    // no more slack than the small ones. Callers with less exact values, such as an inverse, pass
    // a wider epsilon.
    bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon = 1e-5f)
    {
        for (int i = 0; i < 16; ++i)
            if (std::fabs(a.m_Data[i] - b.m_Data[i]) > epsilon)
                return false;
        return true;
    }

    class CameraCullingTest : public CameraFixture
    {
    protected:
        void SetUp() override
        {
            // The base set-up runs first, so the screen size and the four workers are added to a
            // fixture that is already in place. 640 by 480 is also where the expected pixel height
            // of 480 in the LOD parameters comes from.
            CameraFixture::SetUp();
            GetCameraServiceLog().screenWidth = 640;
            GetCameraServiceLog().screenHeight = 480;
            CreateJobQueue("Test Job System", "Worker Thread", 4);
        }
        void TearDown() override
        {
            // The scene refers to the doubles, which this fixture owns as members. Members are
            // destroyed only after TearDown, so clearing here drops the scene's entries while the
            // doubles still exist.
            GetRendererScene().Clear();
            if (IsJobQueueCreated())
                DestroyJobSystem();
            CameraFixture::TearDown();
        }
        // A renderer double in the renderer scene with its box.
        CullingRendererDouble& AddToScene(const Vector3f& center, int type = 5)
        {
            // Each double is allocated on its own, so its address stays good when the vector
            // grows. Both the scene and the returned reference depend on that across several
            // calls.
            doubles.push_back(std::make_unique<CullingRendererDouble>(type));
            CullingRendererDouble& r = *doubles.back();
            RendererScene& scene = GetRendererScene();
            // The handle has to be stored before the next line, which uses it to find the bounds
            // entry to write.
            r.SetSceneHandle(scene.AddRenderer(r));
            scene.GetBounds(r.GetSceneHandle()) = AABB(center, Vector3f(0.5f, 0.5f, 0.5f));
            added.push_back(&r);
            return r;
        }
        std::vector<std::unique_ptr<CullingRendererDouble>> doubles;
        std::vector<SceneRenderer*> added;
    };

    // The counters are globals because the callbacks that write them are a plain function and a
    // lambda without captures. The test sets the two that accumulate to zero; the visible count is
    // simply overwritten.
    int s_PreCulls = 0;
    int s_AfterCulling = 0;
    int s_AfterCullingVisible = 0;
    // Notes the size of the visible list at the moment of the callback, which shows that the list
    // is already filled when the after-culling callback runs.
    void CountAfterCulling(CullingOutput& output, const SceneCullingParameters&)
    {
        ++s_AfterCulling;
        s_AfterCullingVisible = output.visible[1].size;
    }
}

TEST_F(CameraCullingTest, AnInvalidCameraLeavesTheRecordUntouched)
{
    Camera* camera = NewCamera("Invalid");
    // A viewport this narrow covers less than a thousandth of a pixel on the 640 wide screen, so
    // there is nothing to cull for.
    camera->SetNormalizedViewportRect(Rectf(0, 0, 0.000001f, 1));
    CameraCullingParameters record;
    // A known byte pattern makes any write visible, even one made before the camera is found
    // invalid. The comparison covers the whole record, padding included.
    std::memset(&record, 0xAB, sizeof(record));
    std::vector<unsigned char> before(sizeof(record));
    std::memcpy(before.data(), &record, sizeof(record));
    EXPECT_FALSE(camera->PrepareCullingParameters(record));
    EXPECT_EQ(std::memcmp(before.data(), &record, sizeof(record)), 0);
    // The full viewport comes back first, so the second refusal can only come from the clip
    // planes: with far equal to near the frustum has no depth.
    camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    camera->SetFar(camera->GetNear());
    EXPECT_FALSE(camera->PrepareCullingParameters(record));
    EXPECT_EQ(std::memcmp(before.data(), &record, sizeof(record)), 0);
}

TEST_F(CameraCullingTest, AnImplicitPerspectiveCameraIsRegularAndAnIrregularOneIsRebuilt)
{
    Camera* camera = NewCamera("Main Camera", Vector3f(1, 2, 3));
    CameraCullingParameters record;
    ASSERT_TRUE(camera->PrepareCullingParameters(record));
    // While the projection agrees with the camera's own settings, shadows are culled with the same
    // matrix as the view.
    EXPECT_TRUE(SameMatrix(record.shadowCullingMatrix, record.worldToClip));
    EXPECT_TRUE(SameMatrix(record.worldToClip, camera->GetWorldToClipMatrix()));
    EXPECT_EQ(record.common.cullingPlaneCount, 6);
    EXPECT_EQ(record.common.sceneMask, kDefaultSceneCullingMask);
    EXPECT_EQ(record.key.cameraInstanceID, camera->GetInstanceID());
    EXPECT_EQ(record.key.flag, 0);
    EXPECT_EQ(record.cullingOptions, 6u);  // 4, and 2 with occlusion culling (on by default)
    EXPECT_NEAR(record.viewDirection.z, 1, 1e-5f);
    EXPECT_EQ(record.common.lodParameters.cameraPixelHeight, 480);
    // Near and far perpendicular to the view, far at the far clip plane from the camera.
    EXPECT_NEAR(record.common.cullingPlanes[kPlaneFrustumFar].normal.z, -1, 1e-5f);
    // The camera sits at z 3. The far plane faces back, so -z + d = 0 at z = 3 + far gives d = 3 +
    // far, or 1003 with a far distance of 1000. The near plane faces forward, so z + d = 0 at 3 +
    // near gives -3 - near, or -3.3 with 0.3.
    EXPECT_NEAR(record.common.cullingPlanes[kPlaneFrustumFar].distance, 3 + camera->GetFar(), 1e-3f);
    EXPECT_NEAR(record.common.cullingPlanes[kPlaneFrustumNear].distance, -3 - camera->GetNear(), 1e-4f);

    // An orthographic projection on a perspective camera: the corners are not regular.
    Matrix4x4f ortho;
    ortho.SetOrtho(-5, 5, -5, 5, 0.3f, 1000);
    // Only the matrix changes; the camera still counts as perspective, and that mismatch is what
    // the test is after.
    camera->SetProjectionMatrix(ortho);
    ASSERT_TRUE(camera->PrepareCullingParameters(record));
    // The view keeps the explicit matrix, while the shadow matrix is rebuilt from the field of
    // view, aspect and clip planes. From here on the two matrices must not be swapped for each
    // other.
    EXPECT_TRUE(SameMatrix(record.worldToClip, camera->GetWorldToClipMatrix()));
    EXPECT_FALSE(SameMatrix(record.shadowCullingMatrix, record.worldToClip));
    const Matrix4x4f rebuilt = camera->CalculateProjectionMatrix(camera->GetNear(), camera->GetFar(), camera->GetFov(), camera->GetAspect()) *
                               camera->GetWorldToCameraMatrix();
    EXPECT_TRUE(SameMatrix(record.shadowCullingMatrix, rebuilt));
    Matrix4x4f inverse;
    ASSERT_TRUE(InvertMatrix4x4Full(rebuilt, inverse));
    // In the irregular case clipToWorld is the inverse of the rebuilt matrix, not of worldToClip.
    // The tolerance is wider because inverting a projection with a small near and a large far
    // distance magnifies rounding errors.
    EXPECT_TRUE(SameMatrix(record.clipToWorld, inverse, 1e-2f));
}

TEST_F(CameraCullingTest, BasisVectorsAndLayerDistances)
{
    Camera* camera = NewCamera("Up");
    // This is the sine and cosine of 45 degrees, half the angle of a quarter turn. Turning by -90
    // degrees about x takes +z to +y.
    const float h = std::sqrt(0.5f);
    camera->GetGameObject().QueryComponent<Transform>()->SetRotation(Quaternionf(-h, 0, 0, h));  // looks straight up
    CameraCullingParameters record;
    ASSERT_TRUE(camera->PrepareCullingParameters(record));
    // When the view runs parallel to the world's up axis, the record holds zero vectors for up and
    // right instead of an arbitrary pair. Code that reads them has to cope with zero length;
    // forward stays valid.
    EXPECT_EQ(SqrMagnitude(record.up), 0);
    EXPECT_EQ(SqrMagnitude(record.right), 0);
    EXPECT_NEAR(record.forward.y, 1, 1e-5f);

    // Planar mode: item 40 keeps 0, the common part holds base + far (or + the layer's distance).
    EXPECT_EQ(record.layerCullDistances[0], 0);
    EXPECT_EQ(record.common.layerCullMode, kCullingModePlanar);
    EXPECT_NEAR(record.common.layerCullDistances[0], record.common.cullingPlanes[kPlaneFrustumFar].distance, 1e-3f);
}

TEST_F(CameraCullingTest, ShadowFadeOfAnOrthographicSphereFitAndAWideFieldOfView)
{
    Camera* camera = NewCamera("Ortho", Vector3f(0, 0, 5));
    camera->SetOrthographic(true);
    CameraCullingParameters record;
    ASSERT_TRUE(camera->PrepareCullingParameters(record));
    ShadowCullingInput input;
    // The last argument is the shadow distance, 50, and the flag before the input selects the
    // sphere fit.
    FillShadowCullingInput(record, 0, 0, record.common, true, input, 50);
    EXPECT_FLOAT_EQ(GetShadowFadeFraction(true, 60), 0.4f);
    // A fraction of 0.4 moves the centre 0.4 * 50 = 20 ahead of the camera, to z 5 + 20 = 25, and
    // leaves a radius of 50 - 20 = 30. The far side of the sphere then lies at z 55, exactly the
    // shadow distance from the camera.
    EXPECT_FLOAT_EQ(input.fadeRadius, 30);
    EXPECT_NEAR(input.fadeCenter.z, 25, 1e-4f);
    Vector4f center;
    float distance = 0, radius = 0;
    GetShadowFadeCenterAndType(input, center, distance, radius);
    // The fourth component carries the fade type, and the sphere fit reports 1.
    EXPECT_EQ(center.w, 1);
    Vector4f fade;
    ComputeLightShadowFadeVector(camera->GetFar(), fade, 1, distance, radius);
    // Read as a scale and an offset, 0.1 * d - 2 is 0 at distance 20 and reaches 1 at 30, the
    // sphere's radius, so the fade takes up the outer third.
    EXPECT_FLOAT_EQ(fade.z, 0.1f);
    EXPECT_FLOAT_EQ(fade.w, -2);
    EXPECT_FLOAT_EQ(fade.x, 0);

    // Box fit: the input's radius is huge, the reported one the shadow distance.
    FillShadowCullingInput(record, 0, 0, record.common, false, input, 50);
    EXPECT_EQ(input.fadeRadius, 1e15f);
    GetShadowFadeCenterAndType(input, center, distance, radius);
    EXPECT_EQ(radius, 50);
    // A field of view over 180 degrees gives 0 and not a negative fraction, which would put the
    // fade centre behind the camera.
    EXPECT_EQ(GetShadowFadeFraction(false, 200), 0);
    EXPECT_FLOAT_EQ(GetShadowFadeFraction(false, 90), 0.2f);
    // The receiver far plane lies at the far clip distance.
    EXPECT_NEAR(input.receiverPlanes[kPlaneFrustumFar].distance, 5 + camera->GetFar(), 1e-3f);
}

TEST_F(CameraCullingTest, DeletingNullResultsDoesNothingAndUnculledResultsFreeOnlyEmptyArrays)
{
    DeleteCullingResults(nullptr);
    // The record is allocated on its own because DeleteCullingResults takes it over; it must not
    // be touched after that call. One that never went through a cull must be deletable too.
    CullResults* results = VELTO_NEW(CullResults, kMemTempJobAlloc);
    EXPECT_EQ(results->cullingDone, 0);
    DeleteCullingResults(results);
}

TEST_F(CameraCullingTest, ACullListsTheVisibleRenderersRaisesItsCallbacksAndReportsToTheScene)
{
    // The installed services are copied and one entry is replaced, so the other services keep
    // working during the cull.
    CameraServices services = GetCameraServices();
    services.invokeManagedPreCull = [](Camera& camera) {
        ++s_PreCulls;
        GetRenderManager()->SetCurrentCamera(&camera, nullptr);  // the handler renders with the culling camera
    };
    InstallCameraServices(services);
    s_PreCulls = s_AfterCulling = 0;
    // The registration is global and outlives the fixture's camera, so it is paired with the
    // Unregister at the end; otherwise later culls would call the counter too.
    GetGlobalCallbacks().onAfterCulling.Register(&CountAfterCulling);

    Camera* camera = NewCamera("Main Camera");
    CullingRendererDouble& seen = AddToScene(Vector3f(0, 0, 10));
    CullingRendererDouble& behind = AddToScene(Vector3f(0, 0, -10));
    CullingRendererDouble& wantsMessage = AddToScene(Vector3f(1, 0, 10));
    // Bit 28 of the node flags asks for the will-render message. Further down, this renderer hears
    // it once, while the equally visible one without the bit does not.
    GetRendererScene().GetNode(wantsMessage.GetSceneHandle()).flags |= 1 << 28;
    AddToScene(Vector3f(2, 0, 10));

    Camera* current = NewCamera("Current");
    // A different camera is current before the cull, so the test can tell restoring the current
    // camera from leaving the culling one in place.
    GetRenderManager()->SetCurrentCamera(current, nullptr);
    CullResults results;
    camera->Cull(results);
    EXPECT_EQ(results.cullingDone, 1);
    EXPECT_EQ(s_PreCulls, 1);
    // The pre-cull handler made the culling camera current. The cull has to put the earlier one
    // back, or the caller would carry on with the wrong camera.
    EXPECT_EQ(GetRenderManager()->GetCurrentCamera(), current);
    EXPECT_EQ(s_AfterCulling, 1);
    // Four renderers were added and the one at z -10 is behind the camera, which leaves three.
    EXPECT_EQ(s_AfterCullingVisible, 3);
    // An ASSERT, because the next line reads the first item.
    ASSERT_EQ(results.output.visible[1].size, 3);
    EXPECT_EQ(results.output.visible[1].items[0], seen.GetSceneHandle());
    EXPECT_EQ(seen.visible, 1);
    EXPECT_EQ(behind.visible, 0);
    EXPECT_EQ(wantsMessage.willRender, 1);
    EXPECT_EQ(seen.willRender, 0);
    // No light and no gathering callback: nothing lit, no light job.
    EXPECT_TRUE(results.visibleLights.lights.empty());
    EXPECT_TRUE(results.lightCullingFence.IsEmpty());
    EXPECT_FALSE(camera->IsCulling());
    GetGlobalCallbacks().onAfterCulling.Unregister(&CountAfterCulling);
}

TEST_F(CameraCullingTest, ADisabledCameraIsCulledOnlyByAStandaloneRender)
{
    Camera* camera = NewCamera("Disabled");
    AddToScene(Vector3f(0, 0, 10));
    camera->SetEnabled(false);
    {
        // Cull on a disabled camera leaves cullingDone at 0, so a caller has to look at that field
        // before it uses the results.
        CullResults results;
        camera->Cull(results);
        EXPECT_EQ(results.cullingDone, 0);
    }
    CullResults results;
    // CullForRender goes ahead although the camera is still disabled, which lets a render
    // requested explicitly work with a camera that is switched off.
    camera->CullForRender(0, 0, results);
    EXPECT_EQ(results.cullingDone, 1);
    EXPECT_EQ(results.output.visible[1].size, 1);
}

namespace
{
    // Starts a second cull of the same camera from inside the first one, through the will-render
    // message that the cull sends to visible renderers with bit 28 set.
    struct RecursiveRenderer : CullingRendererDouble
    {
        Camera* camera = nullptr;
        void SendWillRenderObject() override
        {
            CullResults inner;
            camera->Cull(inner);
            innerDone = inner.cullingDone;
        }
        // Starts at -1 so that a handler that never ran differs from a refused cull, which gives
        // 0.
        int innerDone = -1;
    };
}

TEST_F(CameraCullingTest, CullingFromAWillRenderHandlerOfTheSameCameraIsRefused)
{
    Camera* camera = NewCamera("Recursive Camera");
    RecursiveRenderer renderer;
    renderer.camera = camera;
    RendererScene& scene = GetRendererScene();
    // Added by hand because AddToScene creates plain doubles, and this one needs its own message
    // handler.
    renderer.SetSceneHandle(scene.AddRenderer(renderer));
    added.push_back(&renderer);
    scene.GetBounds(renderer.GetSceneHandle()) = AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1));
    scene.GetNode(renderer.GetSceneHandle()).flags |= 1 << 28;
    // The capture has to exist before the cull, since the message is logged while the outer cull
    // is still running.
    GfxLogCapture log;
    CullResults results;
    camera->Cull(results);
    EXPECT_EQ(renderer.innerDone, 0);
    EXPECT_TRUE(log.Contains("Recursive culling with the same camera is not possible for camera with name 'Recursive Camera'."));
    // Only the inner cull is refused; the outer one must still run to its end with its results
    // intact.
    EXPECT_EQ(results.cullingDone, 1);
}

namespace
{
    // A renderer that notes, when it hears it became visible, whether the cull had waited for its
    // gathering jobs (which read every visible renderer on the workers): their fence is then cleared.
    const CullResults* s_GatheringCull = nullptr;
    struct GatheringWatcher : CullingRendererDouble
    {
        void BecameVisible() override
        {
            // The base call keeps the visible count going, which the test checks to know that the
            // message arrived at all.
            CullingRendererDouble::BecameVisible();
            // An empty fence means the wait is over. Without a cull being watched the answer is
            // false, so a message from elsewhere cannot pass for a good one.
            gatheringDone = s_GatheringCull != nullptr && s_GatheringCull->gatherFence.IsEmpty();
        }
        bool gatheringDone = false;
    };
}

// The renderers hear that they became visible (which writes their flags and runs the scripts'
// handlers, which may change or destroy them) only once the cull waited for the gathering jobs that
// read them: enough renderers that the gathering runs in several ranges.
TEST_F(CameraCullingTest, RenderersHearTheyBecameVisibleOnlyOnceTheGatheringEnded)
{
    Camera* camera = NewCamera("Gathering Camera");
    // i % 7 - 3 spreads the boxes over x -3 to 3 at z 10, all inside the frustum, so every one
    // reaches the gathering. Taken about 500 at a time, they need more than one range.
    for (int i = 0; i < 1500; ++i)
        AddToScene(Vector3f(float(i % 7) - 3.0f, 0, 10), 6);
    GatheringWatcher watcher;
    RendererScene& scene = GetRendererScene();
    watcher.SetSceneHandle(scene.AddRenderer(watcher));
    added.push_back(&watcher);
    scene.GetBounds(watcher.GetSceneHandle()) = AABB(Vector3f(0, 0, 10), Vector3f(0.5f, 0.5f, 0.5f));
    CullResults results;
    // The pointer leads to a local record, so it is set only around the cull and cleared before
    // that record goes away.
    s_GatheringCull = &results;
    camera->Cull(results);
    s_GatheringCull = nullptr;
    EXPECT_EQ(watcher.visible, 1);
    EXPECT_TRUE(watcher.gatheringDone) << "a renderer heard it became visible while the gathering jobs still read the renderers";
}

// The count rises with the number of renderers in steps of 500, rounded up: 1200 / 500 = 2.4 gives
// 3. For 20000 that would be 40, but four workers cap it at 2 * (4 + 1) = 10. Without workers it
// is a single range, and with no renderers there is none.
TEST(CameraGatheringTest, RangesOfAtLeast500RenderersAndAtMostTwiceTheWorkersPlusTwo)
{
    EXPECT_EQ(CalculateGatherRangeCount(1200, 4), 3);
    EXPECT_EQ(CalculateGatherRangeCount(20000, 4), 10);
    EXPECT_EQ(CalculateGatherRangeCount(20000, 0), 1);
    EXPECT_EQ(CalculateGatherRangeCount(0, 4), 0);
}

namespace
{
    // One mask per LOD group, indexed by the group number. Entry 0 belongs to renderers without a
    // group; group 1 has bit 0x02 active and group 2 bit 0x01.
    const uint8_t s_ActiveMasks[3] = {0, 0x02, 0x01};
    int32_t s_LODCamera = 0;
    // Stands in for the LOD selection: it notes which camera asked and adds one mask set, which
    // the cull then uses to filter the renderers.
    void SelectLODsDouble(const CameraCullingKey& key, const LODParameters&, float, CullResults& results)
    {
        s_LODCamera = key.cameraInstanceID;
        results.lodMaskSets.push_back(LODMaskSet{s_ActiveMasks, 3});
    }
}

TEST_F(CameraCullingTest, TheLODSelectionIsTheCullsLODInput)
{
    CameraServices services = GetCameraServices();
    services.selectLODs = &SelectLODsDouble;
    InstallCameraServices(services);
    Camera* camera = NewCamera("LOD Camera");
    RendererScene& scene = GetRendererScene();
    // All three share the same position, so only the LOD masks can tell them apart.
    const int shown = AddToScene(Vector3f(0, 0, 10)).GetSceneHandle();   // group 1, level 1 active
    const int hidden = AddToScene(Vector3f(0, 0, 10)).GetSceneHandle();  // group 2, level 1 not active
    const int ungrouped = AddToScene(Vector3f(0, 0, 10)).GetSceneHandle();
    // The low flag bits hold the group number, and a grouped renderer stays if its lodByte meets
    // that group's mask. Here 0x02 & 0x02 is not zero, so it is shown; for group 2 below, 0x02 &
    // 0x01 is 0, so it is dropped. The ungrouped one stays although entry 0 is 0.
    scene.GetNode(shown).flags |= 1;
    scene.GetNode(shown).lodByte = 0x02;
    scene.GetNode(hidden).flags |= 2;
    scene.GetNode(hidden).lodByte = 0x02;
    CullResults results;
    camera->Cull(results);
    EXPECT_EQ(s_LODCamera, camera->GetInstanceID());
    ASSERT_EQ(results.output.visible[1].size, 2);
    EXPECT_EQ(results.output.visible[1].items[0], shown);
    EXPECT_EQ(results.output.visible[1].items[1], ungrouped);
}

namespace
{
    // Calls and renderers are counted apart, so one call with two renderers differs from two calls
    // with one each.
    int s_WillRenderCalls = 0;
    int s_WillRenderCount = 0;
    void CountWillRender(BaseRenderer* const*, int count, const CameraRenderInfo&)
    {
        ++s_WillRenderCalls;
        s_WillRenderCount += count;
    }
    int s_LightJobs = 0;
    // Schedules no job: it writes one directional light and the matching run count at once. The
    // two have to agree, as the count says how many entries of that type the list holds.
    void ScheduleLightCullingDouble(CullResults& results, const JobFence&)
    {
        ++s_LightJobs;
        ActiveLightRecord light;
        light.type = kLightDirectional;
        results.visibleLights.lights.push_back(light);
        results.visibleLights.runCounts[kRunDirectional] = 1;
    }
}

TEST_F(CameraCullingTest, VisibleRenderersBecomeRenderNodesWithTheirLightsAndWillRenderLists)
{
    CameraServices services = GetCameraServices();
    // A light count above zero is what makes the cull ask for light culling; with no light it
    // skips that step.
    services.getLightCount = [] { return 1; };
    services.scheduleLightCulling = &ScheduleLightCullingDouble;
    InstallCameraServices(services);
    s_WillRenderCalls = s_WillRenderCount = s_LightJobs = 0;
    // The index is the renderer type. 5 is the type AddToScene uses by default, so the first two
    // renderers fall under this callback.
    GetGlobalCallbacks().rendererWillRender[5].Register(&CountWillRender);
    Camera* camera = NewCamera("Main Camera");
    CullingRendererDouble& quad = AddToScene(Vector3f(0, 0, 10));
    quad.buildsNode = true;
    AddToScene(Vector3f(0, 0, 20));
    AddToScene(Vector3f(0, 0, 30), 6);  // a type without will-render callbacks

    CullResults results;
    camera->Cull(results);
    EXPECT_EQ(s_LightJobs, 1);
    EXPECT_EQ(results.willRenderLists[5].size(), 2u);
    EXPECT_TRUE(results.willRenderLists[6].empty());
    // The cull only collects the lists; the callbacks are raised here, once for the whole type
    // with both renderers.
    InvokeWillRenderCallbacks(results.willRenderLists, CameraRenderInfo::FromCamera(*camera, camera->GetWorldToCameraMatrix()));
    EXPECT_EQ(s_WillRenderCalls, 1);
    EXPECT_EQ(s_WillRenderCount, 2);

    SharedSceneRenderData* shared = CullResults::GetOrCreateSharedSceneRenderData(results);
    // Three renderers are visible, but only the quad builds a node, so the queue holds one.
    ASSERT_EQ(shared->queue.GetNodeCount(), 1);
    EXPECT_EQ(shared->queue.GetNode(0).meshID, 77u);
    EXPECT_EQ(shared->queue.GetNode(0).rendererData, &quad);
    // The per-object light lists may be filled by jobs, so their fence has to be waited for before
    // the offsets are read.
    SyncFence(shared->perObjectLists.lightFence);
    // There is one offset more than there are nodes, so that each node's lights end where the next
    // one's begin. For a single node, a second offset of 1 means one light, the directional one.
    ASSERT_EQ(shared->perObjectLists.lightOffsets.size(), 2u);
    EXPECT_EQ(shared->perObjectLists.lightOffsets[1], 1u);
    GetGlobalCallbacks().rendererWillRender[5].Unregister(&CountWillRender);
}
