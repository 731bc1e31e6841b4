// The render manager: the camera lists by depth, the frame's camera order, changes queued while a
// pass renders, the current camera, projectors and the per-frame camera hooks.
#include <gtest/gtest.h>

#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"

namespace
{
    // Filled by the pre-cull hook that SetUp installs, so it holds camera names in the order the
    // cameras were culled. Tests that compare a second pass clear it first, or expect both passes
    // in it.
    std::vector<std::string> s_Culled;
    // What a test does from a camera's pre-cull callback (the camera being culled is given).
    void (*s_OnPreCull)(Camera& camera) = nullptr;

    class RenderManagerTest : public CameraFixture
    {
    protected:
        // The two statics outlive a test, so they are reset here before the hook that uses them is
        // installed. The base set-up runs first because the services changed below are read from
        // what it leaves in place.
        void SetUp() override
        {
            CameraFixture::SetUp();
            s_Culled.clear();
            s_OnPreCull = nullptr;
            // 640 by 480 is the starting screen size that the aspect test divides: 640 / 480 is
            // about 1.33.
            GetCameraServiceLog().screenWidth = 640;
            GetCameraServiceLog().screenHeight = 480;
            // This is a copy of the installed services with one entry replaced, so every other
            // service keeps its present answer.
            CameraServices services = GetCameraServices();
            services.invokeManagedPreCull = [](Camera& camera) {
                // The name is recorded before the test's callback runs, so a camera is already in
                // the list when its callback disables something or fails an assertion.
                s_Culled.push_back(camera.GetName());
                if (s_OnPreCull != nullptr)
                    s_OnPreCull(camera);
            };
            InstallCameraServices(services);
            CreateJobQueue("Test Job System", "Worker Thread", 2);
        }

        // The scene is emptied while the workers still exist, then the job system goes, and the
        // base fixture comes last. The check lets a test end without a job queue.
        void TearDown() override
        {
            GetRendererScene().Clear();
            if (IsJobQueueCreated())
                DestroyJobSystem();
            CameraFixture::TearDown();
        }

        static RenderManager& Manager() { return *GetRenderManager(); }

        // Follows the order of a real frame: off-screen targets first, because the screen cameras
        // may sample them, then the cameras of display 0.
        static void RenderFrame()
        {
            Manager().RenderTextureCameras();
            Manager().RenderDisplayCameras(0);
        }

        // The depth is set while the camera is disabled, so enabling it puts it in the lists at
        // its final depth. Cameras of equal depth therefore rank by the order of these calls.
        Camera* NewCameraAtDepth(const char* name, float depth)
        {
            Camera* camera = NewCamera(name);
            camera->SetEnabled(false);
            camera->SetDepth(depth);
            camera->SetEnabled(true);
            return camera;
        }

        // Three screen cameras added at depths 0, -1 and 0, then a texture camera at depth 5: the
        // frame draws "Texture 5", "Minus 1", "First 0", "Second 0".
        void AddScreenCamerasAndATextureCamera()
        {
            NewCameraAtDepth("First 0", 0);
            NewCameraAtDepth("Minus 1", -1);
            NewCameraAtDepth("Second 0", 0);
            Camera* texture = NewCameraAtDepth("Texture 5", 5);
            RenderTextureDouble* target = CreateObjectOfType<RenderTextureDouble>();
            // The target is assigned while the camera is enabled, so this also moves it from the
            // on-screen list to the off-screen one.
            texture->SetTargetTexture(target->GetInstanceID());
        }
    };
}

TEST_F(RenderManagerTest, CamerasRenderByDepthEqualDepthsInTheOrderAddedTextureCamerasFirst)
{
    AddScreenCamerasAndATextureCamera();
    // The prefix tells the list, "on" for on-screen and "off" for off-screen. The texture camera
    // is listed last here although it is drawn first below.
    EXPECT_EQ(ListedCameras(), std::vector<std::string>({"on Minus 1", "on First 0", "on Second 0", "off Texture 5"}));

    RenderFrame();
    EXPECT_EQ(s_Culled, std::vector<std::string>({"Texture 5", "Minus 1", "First 0", "Second 0"}));
    EXPECT_STREQ(Manager().GetCurrentCamera()->GetName(), "Second 0") << "the last rendered camera stays current";
    // The stack state exists while a stack renders, whereas the current camera outlasts the pass.
    EXPECT_EQ(Manager().GetCurrentStackState(), nullptr);

    // A camera of another display is not drawn for display 0; -1 draws every display's.
    Camera* other = NewCameraAtDepth("Display 1", 9);
    // The new camera has the greatest depth, so if the display were ignored it would appear at the
    // end of the next pass.
    other->SetTargetDisplay(1);
    s_Culled.clear();
    Manager().RenderDisplayCameras(0);
    EXPECT_EQ(s_Culled, std::vector<std::string>({"Minus 1", "First 0", "Second 0"}));
    s_Culled.clear();
    Manager().RenderDisplayCameras(1);
    EXPECT_TRUE(s_Culled.empty()) << "only display 0 is active";
}

TEST_F(RenderManagerTest, EachCameraRendersAsTheCurrentCameraOfItsStack)
{
    NewCameraAtDepth("A", 0);
    NewCameraAtDepth("B", 1);
    // s_OnPreCull is a plain function pointer, so this lambda cannot capture and reaches the
    // manager through the global getter.
    s_OnPreCull = [](Camera& camera) {
        EXPECT_EQ(GetRenderManager()->GetCurrentCamera(), &camera);
        const CameraStackRenderingState* state = GetRenderManager()->GetCurrentStackState();
        // A failed ASSERT returns from this lambda and not from the test, which is enough to keep
        // the null state from being read below.
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->currentCamera, &camera);
        // First and last describe the whole stack, so they are A and B during both calls while
        // currentCamera changes.
        EXPECT_STREQ(state->firstCamera->GetName(), "A");
        EXPECT_STREQ(state->lastCamera->GetName(), "B");
        EXPECT_TRUE(GetRenderManager()->IsInsideRendering());
    };
    RenderFrame();
    // Proves that the checks in the callback ran, once for each of the two cameras.
    EXPECT_EQ(s_Culled.size(), 2u);
    EXPECT_FALSE(Manager().IsInsideRendering());
}

TEST_F(RenderManagerTest, ACameraDisabledDuringThePassIsSkippedAndLeavesTheListsWhenThePassEnds)
{
    NewCameraAtDepth("A", 0);
    NewCameraAtDepth("B", 1);
    s_OnPreCull = [](Camera& camera) {
        // A has the lower depth and is culled first, so B is disabled before its turn comes.
        if (std::string(camera.GetName()) != "A")
            return;
        Camera* b = nullptr;
        for (Camera* listed : GetRenderManager()->GetAllCameras())
            if (std::string(listed->GetName()) == "B")
                b = listed;
        ASSERT_NE(b, nullptr);
        b->SetEnabled(false);
        // The list stays unchanged while the pass walks it. B is skipped because it is disabled,
        // not because it has left the list.
        EXPECT_EQ(ListedCameras(), std::vector<std::string>({"on A", "on B"})) << "the removal waits for the pass to end";
    };
    RenderFrame();
    EXPECT_EQ(s_Culled, std::vector<std::string>({"A"}));
    EXPECT_EQ(ListedCameras(), std::vector<std::string>({"on A"}));
}

TEST_F(RenderManagerTest, ACameraEnabledAndDisabledAgainDuringThePassEndsInNoList)
{
    // A static local can be used by lambdas without a capture. It is assigned on a separate line
    // so that each run of the test gets its own camera.
    static Camera* s_Late;
    s_Late = NewCameraAtDepth("Late", 2);
    s_Late->SetEnabled(false);
    NewCameraAtDepth("A", 0);
    // The second change has to cancel the queued addition. If the addition alone were applied when
    // the pass ends, a disabled camera would stay listed.
    s_OnPreCull = [](Camera&) {
        s_Late->SetEnabled(true);
        s_Late->SetEnabled(false);
    };
    Manager().RenderDisplayCameras(0);
    EXPECT_EQ(ListedCameras(), std::vector<std::string>({"on A"}));

    // Enabled during a pass: listed for the next one.
    s_OnPreCull = [](Camera&) { s_Late->SetEnabled(true); };
    Manager().RenderDisplayCameras(0);
    EXPECT_EQ(ListedCameras(), std::vector<std::string>({"on A", "on Late"}));
    // The list was not cleared between the two passes, so this is one "A" from each. Late is
    // missing even from the second pass, in which it was enabled.
    EXPECT_EQ(s_Culled, std::vector<std::string>({"A", "A"}));
}

TEST_F(RenderManagerTest, WithARenderPipelineThePipelineRendersTheCamerasOfEachList)
{
    static std::vector<std::vector<std::string>> s_Lists;
    s_Lists.clear();
    CameraServices services = GetCameraServices();
    services.isRenderPipelineActive = [] { return true; };
    services.renderCameraListWithRenderPipeline = [](const std::vector<Camera*>& cameras) {
        std::vector<std::string> names;
        for (Camera* camera : cameras)
            names.push_back(camera->GetName());
        s_Lists.push_back(names);
        // The pipeline is called outside the pass, so camera changes it makes are not held back.
        EXPECT_FALSE(GetRenderManager()->IsInsideRendering());
    };
    InstallCameraServices(services);
    // B is added before A, so the order {"A", "B"} expected below comes from the depths and not
    // from the order of creation.
    NewCameraAtDepth("B", 1);
    NewCameraAtDepth("A", 0);
    NewCameraAtDepth("Other display", 2)->SetTargetDisplay(1);
    Manager().RenderTextureCameras();
    EXPECT_TRUE(s_Lists.empty()) << "no texture camera: the pipeline is not called";
    Camera* texture = NewCameraAtDepth("Texture", 0);
    RenderTextureDouble* target = CreateObjectOfType<RenderTextureDouble>();
    texture->SetTargetTexture(target->GetInstanceID());
    RenderFrame();
    // One call for each list that has cameras: the texture cameras, then display 0. The camera of
    // display 1 is in neither.
    EXPECT_EQ(s_Lists, (std::vector<std::vector<std::string>>{{"Texture"}, {"A", "B"}}));
    EXPECT_TRUE(s_Culled.empty()) << "the pipeline culls for itself";
}

// The reflection probes' per-frame update runs once a frame, after the texture cameras and before
// the screen's, while the pass still holds camera changes back; with a render pipeline, before the
// pipeline draws the texture cameras.
TEST_F(RenderManagerTest, ReflectionProbesUpdateBetweenTheTextureCamerasAndTheScreens)
{
    CameraServices services = GetCameraServices();
    services.updateReflectionProbes = [] {
        // The probe update writes into the same list as the cameras, which makes its place among
        // them visible, and the suffix records whether the pass was open.
        s_Culled.push_back(GetRenderManager()->IsInsideRendering() ? "probes (inside the pass)" : "probes");
    };
    InstallCameraServices(services);
    AddScreenCamerasAndATextureCamera();
    RenderFrame();
    EXPECT_EQ(s_Culled, std::vector<std::string>({"Texture 5", "probes (inside the pass)", "Minus 1", "First 0", "Second 0"}));

    s_Culled.clear();
    // The same local copy is changed further, so the probe update installed above stays in place.
    services.isRenderPipelineActive = [] { return true; };
    services.renderCameraListWithRenderPipeline = [](const std::vector<Camera*>& cameras) {
        for (Camera* camera : cameras)
            s_Culled.push_back(std::string("pipeline ") + camera->GetName());
    };
    InstallCameraServices(services);
    RenderFrame();
    EXPECT_EQ(s_Culled, std::vector<std::string>({"probes", "pipeline Texture 5", "pipeline Minus 1", "pipeline First 0", "pipeline Second 0"}));
}

TEST_F(RenderManagerTest, RemovingTheCurrentCameraMakesTheLowestOnScreenCameraCurrent)
{
    Camera* high = NewCameraAtDepth("High", 3);
    Camera* low = NewCameraAtDepth("Low", -2);
    // Depth -9 is the lowest of all, so this camera would be chosen if off-screen cameras were
    // candidates.
    Camera* texture = NewCameraAtDepth("Texture", -9);
    RenderTextureDouble* target = CreateObjectOfType<RenderTextureDouble>();
    texture->SetTargetTexture(target->GetInstanceID());

    Manager().SetCurrentCamera(high, nullptr);
    low->SetEnabled(false);
    EXPECT_EQ(Manager().GetCurrentCamera(), high) << "another camera leaving changes nothing";
    // Low has to be listed again before High leaves, or there would be no on-screen camera to take
    // over.
    low->SetEnabled(true);
    high->SetEnabled(false);
    EXPECT_EQ(Manager().GetCurrentCamera(), low);
    low->SetEnabled(false);
    EXPECT_EQ(Manager().GetCurrentCamera(), nullptr) << "no on-screen camera is left";
}

TEST_F(RenderManagerTest, AllCamerasListOnScreenThenOffScreen)
{
    NewCameraAtDepth("Back", 1);
    NewCameraAtDepth("Front", 0);
    // Its depth is below both screen cameras, yet it comes last: the lists are joined one after
    // the other, not merged by depth.
    Camera* texture = NewCameraAtDepth("Texture", -1);
    RenderTextureDouble* target = CreateObjectOfType<RenderTextureDouble>();
    texture->SetTargetTexture(target->GetInstanceID());
    EXPECT_EQ(Manager().GetCameraCount(), 3);
    std::vector<std::string> names;
    for (Camera* camera : Manager().GetAllCameras())
        names.push_back(camera->GetName());
    EXPECT_EQ(names, std::vector<std::string>({"Front", "Back", "Texture"}));
}

TEST_F(RenderManagerTest, ProjectorsAreKeyedByRenderQueueWithGeometryMovedPastOpaque)
{
    struct Case
    {
        bool hasMaterial;
        int queue, key;
    };
    // Queue 2000 moves to 2501, while 1000 and 3000 keep their value. Without a material the queue
    // is ignored, so 2000 and 0 both give 2501.
    for (const Case& c : {Case{true, 2000, 2501}, Case{true, 3000, 3000}, Case{true, 1000, 1000}, Case{false, 2000, 2501}, Case{false, 0, 2501}})
        EXPECT_EQ(ProjectorRenderQueueKey(c.hasMaterial, c.queue), c.key) << c.hasMaterial << " " << c.queue;

    Object* a = CreateObjectOfType<GameObject>();
    Object* b = CreateObjectOfType<GameObject>();
    Manager().AddProjector(*a, ProjectorRenderQueueKey(true, 3000));
    Manager().AddProjector(*b, ProjectorRenderQueueKey(true, 2000));
    // Projector a leaves key 3000 and joins 2501 after b, so the list is b then a, with no second
    // entry for a.
    Manager().AddProjector(*a, 2501);  // enabling again replaces the entry
    std::vector<std::pair<int, Object*>> listed(Manager().GetProjectors().begin(), Manager().GetProjectors().end());
    EXPECT_EQ(listed, (std::vector<std::pair<int, Object*>>{{2501, b}, {2501, a}})) << "equal keys keep the order added";
    Manager().RemoveProjector(*b);
    ASSERT_EQ(Manager().GetProjectors().size(), 1u);
    EXPECT_EQ(Manager().GetProjectors().begin()->second, a);
}

TEST_F(RenderManagerTest, MotionVectorsKeepPreviousViewProjectionsAndAspectsFollowTheScreen)
{
    Camera* camera = NewCameraAtDepth("Main", 0);
    Matrix4x4f moved = Matrix4x4f::identity;
    // A value of 3 in one element marks the current matrix, so the test can tell whether it was
    // copied to the previous one.
    moved.m_Data[12] = 3;
    camera->SetCurrentViewProjectionMatrix(moved);
    PrepareCamerasForFrame();
    EXPECT_NE(camera->GetPreviousViewProjectionMatrix().m_Data[12], 3.0f) << "no camera asks for motion vectors";
    EXPECT_FALSE(Manager().AnyCameraNeedsMotionVectors());
    camera->SetDepthTextureMode(kDepthTextureModeDepth | kDepthTextureModeMotionVectors);
    EXPECT_TRUE(Manager().AnyCameraNeedsMotionVectors());
    // The same call now copies the matrix, since the depth texture mode includes motion vectors.
    PrepareCamerasForFrame();
    EXPECT_EQ(camera->GetPreviousViewProjectionMatrix().m_Data[12], 3.0f);
    camera->SetEnabled(false);
    EXPECT_FALSE(Manager().AnyCameraNeedsMotionVectors());
    camera->SetEnabled(true);

    EXPECT_FLOAT_EQ(camera->GetAspect(), 640.0f / 480.0f);
    GetCameraServiceLog().screenWidth = 300;
    GetCameraServiceLog().screenHeight = 600;
    Manager().UpdateAllCameraAspects();
    EXPECT_FLOAT_EQ(camera->GetAspect(), 0.5f);
    camera->SetAspect(2.0f);
    // The screen is now 640 by 600, which would give about 1.07 if the aspect still followed it.
    GetCameraServiceLog().screenWidth = 640;
    Manager().UpdateAllCameraAspects();
    EXPECT_FLOAT_EQ(camera->GetAspect(), 2.0f) << "an aspect set by hand stays";
}

namespace
{
    std::vector<std::string> s_Rendered;
    // A named function, because the same pointer is needed again to unregister it.
    void RecordCameraRender(Camera& camera) { s_Rendered.push_back(camera.GetName()); }

    // The passes with a device and the global pass context: cameras really render.
    class RenderManagerPassTest : public RenderManagerTest
    {
    protected:
        void SetUp() override
        {
            RenderManagerTest::SetUp();
            SetGfxDeviceForTests(&device);
            CreateGlobalPassContext();
            InitBuiltinShaderParamNames();
            s_Rendered.clear();
            GetGlobalCallbacks().onCameraRender.Register(&RecordCameraRender);
        }
        // Undoes SetUp in reverse: the callback goes first, and the device is taken away after the
        // pass context that was created with it.
        void TearDown() override
        {
            GetGlobalCallbacks().onCameraRender.Unregister(&RecordCameraRender);
            DestroyGlobalPassContext();
            SetGfxDeviceForTests(nullptr);
            RenderManagerTest::TearDown();
        }
        Camera* NewRecordingCamera(const char* name, float depth)
        {
            Camera* camera = NewCameraAtDepth(name, depth);
            // The recorder logs the messages its camera object receives as "name:message", for
            // example "A:OnPreRender".
            camera->GetGameObjectPtr()->AddComponentInternal(CreateObjectOfType<CameraMessageRecorder>());
            return camera;
        }
        // The fixture owns the device, which lives until after TearDown has taken it out of use.
        TestGfxDevice device{11};
    };
}

TEST_F(RenderManagerPassTest, TheFrameRendersTextureCamerasFirstThenTheScreensByDepth)
{
    AddScreenCamerasAndATextureCamera();
    RenderFrame();
    EXPECT_EQ(s_Rendered, std::vector<std::string>({"Texture 5", "Minus 1", "First 0", "Second 0"}));
}

TEST_F(RenderManagerPassTest, ACameraDisabledFromAnotherCamerasOnPreRenderIsSkippedAndLeavesTheLists)
{
    NewRecordingCamera("A", 0);
    static Camera* s_B;
    s_B = NewRecordingCamera("B", 1);
    GetCameraMessageLog().onMessage = [](const std::string& entry) {
        // By now A is already rendering, which is later than the pre-cull callback used in the
        // earlier test. B must still be skipped.
        if (entry == "A:OnPreRender")
            s_B->SetEnabled(false);
    };
    Manager().RenderDisplayCameras(0);
    EXPECT_EQ(s_Rendered, std::vector<std::string>({"A"}));
    for (const std::string& message : GetCameraMessageLog().messages)
        EXPECT_NE(message.rfind("B:", 0), 0u) << message;
    EXPECT_EQ(ListedCameras(), std::vector<std::string>({"on A"}));
}
