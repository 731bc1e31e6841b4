// A camera's render: the order of its script messages, its guards, the rendering path it draws
// with, its command-buffer events, the standalone render, and the set-up and clear it gives the
// device.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/CullingTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/MathServices.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    // A recording device whose viewport and scissor are kept and logged.
    class RenderTestDevice : public TestGfxDevice
    {
    public:
        RenderTestDevice() : TestGfxDevice(11) {}
        // The rectangle is stored as well as logged, so GetViewport hands back what was last set.
        // The standalone-render test reads it after a render to see whether the earlier viewport
        // came back.
        void SetViewport(const RectInt& rect) override
        {
            viewport = rect;
            calls.push_back("SetViewport " + Text(rect));
        }
        RectInt GetViewport() const override { return viewport; }
        // Only the enabled flag is kept as state. The rectangle itself goes into the call log as
        // text, so tests look for it there, for instance as "SetScissorRect 0 0 640 480".
        void SetScissorRect(const RectInt& rect) override
        {
            scissorEnabled = true;
            calls.push_back("SetScissorRect " + Text(rect));
        }
        void DisableScissor() override
        {
            scissorEnabled = false;
            calls.push_back("DisableScissor");
        }
        // Gives x, y, width and height with single spaces between, so RectInt{1, 2, 30, 40}
        // becomes "1 2 30 40". Expected strings in the tests are written in this form, and a
        // change of order or spacing breaks them.
        static std::string Text(const RectInt& r)
        {
            return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " + std::to_string(r.height);
        }
        RectInt viewport;
    };

    // A renderer in the scene that wants OnWillRenderObject and logs it.
    struct WillRenderDouble : CullingRendererDouble
    {
        // Writes to the same log as the cameras' script messages, so that one list shows where the
        // renderer's callback falls between OnPreCull and OnPreRender.
        void SendWillRenderObject() override { GetCameraMessageLog().messages.push_back("OnWillRenderObject"); }
    };

    // A render function that logs the camera and the path it draws with.
    class LoggingRenderFunction : public Camera::PerformRenderFunction
    {
    public:
        // Ends up as "render Main 1" for a camera named Main on path 1. The doRenderLoop service
        // writes "render loop 1" instead, so the log tells a render through this function from a
        // standalone one.
        void Perform(Camera& camera, int renderingPath, CullResults&) override
        {
            GetCameraMessageLog().messages.push_back("render " + std::string(camera.GetName()) + " " + std::to_string(renderingPath));
        }
    };

    // The number is the buffer's whole identity. The pointer leads to no object, so the recording
    // service turns it back into a number instead of reading through it: FakeBuffer(0x20) is
    // logged as "buffer 32".
    RenderingCommandBuffer* FakeBuffer(uintptr_t value) { return reinterpret_cast<RenderingCommandBuffer*>(value); }

    // Its address alone is used, as a non-null render loop handle. Nothing may be read or written
    // through that handle as a RenderLoop.
    unsigned char s_RenderLoopStorage;

    // Puts a recording device and recording services under the real camera code. Two logs result:
    // the message log holds the order of script callbacks, renders and buffers, and the service
    // log holds the details of a buffer call.
    class CameraRenderTest : public CameraFixture
    {
    protected:
        void SetUp() override
        {
            CameraFixture::SetUp();
            // Viewport expectations for the back buffer come from this size: a full camera gives
            // "0 0 640 480" and one on the right half gives "320 0 320 480".
            GetCameraServiceLog().screenWidth = 640;
            GetCameraServiceLog().screenHeight = 480;
            CreateJobQueue("Test Job System", "Worker Thread", 2);
            // The device is installed before the global pass context is made. TearDown goes the
            // opposite way and destroys the context while the device is still set.
            SetGfxDeviceForTests(&device);
            CreateGlobalPassContext();
            InitBuiltinShaderParamNames();
            // Tests overwrite the global capabilities, such as usesReverseZ and
            // hasDeferredRenderLoop. This copy lets TearDown put them back, so that one test's
            // device features don't leak into the next.
            savedCaps = std::make_unique<GraphicsCaps>(GetGraphicsCaps());

            // Starts from the services already installed, so the entries not assigned below keep
            // working as they did.
            CameraServices services = GetCameraServices();
            services.createRenderLoop = [](Camera&) { return reinterpret_cast<RenderLoop*>(&s_RenderLoopStorage); };
            // Does nothing because the handle is the address of a static byte, which must not be
            // freed.
            services.deleteRenderLoop = [](RenderLoop*) {};
            // Reached by the standalone renders below, which pass no render function of their own.
            // The path number is logged to show which one the camera settled on.
            services.doRenderLoop = [](RenderLoop&, int path, CullResults& results, ShadowMapCache*, bool) {
                (void)results;
                GetCameraMessageLog().messages.push_back("render loop " + std::to_string(path));
            };
            // Logs twice on purpose. The service log gets the buffer, the camera's instance ID and
            // whether a node queue came along; the message log gets the short form, which can be
            // ordered against the script messages.
            services.executeCommandBuffer = [](RenderingCommandBuffer& buffer, ShaderPassContext&, RenderNodeQueue* queue, int32_t camera) {
                GetCameraServiceLog().calls.push_back("buffer " + std::to_string(reinterpret_cast<uintptr_t>(&buffer)) + " camera " +
                                                      std::to_string(camera) + (queue != nullptr ? " queue" : ""));
                GetCameraMessageLog().messages.push_back("buffer " + std::to_string(reinterpret_cast<uintptr_t>(&buffer)));
            };
            InstallCameraServices(services);
        }
        void TearDown() override
        {
            GetGraphicsCaps() = *savedCaps;
            // Takes the fake buffers off the cameras before the base fixture tears down, so no
            // camera still holds a pointer that leads nowhere. The lists are walked as copies
            // because RemoveCommandBuffer changes the list being iterated.
            for (Camera* camera : std::vector<Camera*>(Camera::GetAllCameras()))
                for (int event = 0; event < kCameraEventCount; ++event)
                    for (const CameraCommandBuffer& entry : std::vector<CameraCommandBuffer>(camera->GetCommandBuffers(event)))
                        camera->RemoveCommandBuffer(event, entry.buffer);
            // The renderers belong to willRender, which is destroyed with the fixture after
            // TearDown. Emptying the scene first keeps it from referring to dead renderers.
            GetRendererScene().Clear();
            DestroyGlobalPassContext();
            SetGfxDeviceForTests(nullptr);
            if (IsJobQueueCreated())
                DestroyJobSystem();
            CameraFixture::TearDown();
        }
        // A camera whose game object receives the camera messages.
        Camera* NewRecordingCamera(const char* name)
        {
            Camera* camera = NewCamera(name);
            // Without the recorder component a camera adds no "Main:OnPreCull" or similar entries.
            // Tests that use plain NewCamera rely on that silence.
            camera->GetGameObjectPtr()->AddComponentInternal(CreateObjectOfType<CameraMessageRecorder>());
            return camera;
        }
        // Each renderer lives in its own heap allocation, so the returned reference and the one
        // given to the scene stay valid when the vector grows.
        WillRenderDouble& AddWillRenderRenderer(const Vector3f& center)
        {
            willRender.push_back(std::make_unique<WillRenderDouble>());
            WillRenderDouble& r = *willRender.back();
            RendererScene& scene = GetRendererScene();
            r.SetSceneHandle(scene.AddRenderer(r));
            // The bounds and flags can be written only once the renderer has its scene handle,
            // since both are looked up by it. The centre has to lie in the camera's view for the
            // cull to reach the renderer.
            scene.GetBounds(r.GetSceneHandle()) = AABB(center, Vector3f(0.5f, 0.5f, 0.5f));
            scene.GetNode(r.GetSceneHandle()).flags |= 1 << 28;
            return r;
        }
        // Culls and renders as the render manager does.
        void CullAndRender(Camera& camera, uint32_t flags = 0, void (*postFlare)(Camera&) = nullptr)
        {
            // The results object must outlive both calls: Cull fills it and Render draws from it.
            CullResults results;
            // Cull sends OnPreCull and receives no flags here. A render flag that turns script
            // callbacks off therefore can't hold back this message.
            camera.Cull(results);
            camera.Render(results, *GetGlobalPassContext(), flags, renderFunction, postFlare);
        }
        std::vector<std::string>& Messages() { return GetCameraMessageLog().messages; }

        // The global device setting points at this member, so TearDown must clear that setting
        // before the fixture is destroyed.
        RenderTestDevice device;
        LoggingRenderFunction renderFunction;
        std::unique_ptr<GraphicsCaps> savedCaps;
        std::vector<std::unique_ptr<WillRenderDouble>> willRender;
    };

    void LogPostFlare(Camera&) { GetCameraMessageLog().messages.push_back("after flares"); }
}

TEST_F(CameraRenderTest, ScriptMessagesArriveInRenderOrder)
{
    Camera* camera = NewRecordingCamera("Main");
    AddWillRenderRenderer(Vector3f(0, 0, 10));
    // The buffer value 0x20 is 32 in the log. Its entry comes last below, which places event 20
    // behind OnPostRender and the post-flare callback.
    camera->AddCommandBuffer(20, FakeBuffer(0x20));
    CullAndRender(*camera, 0, &LogPostFlare);
    // OnPreCull comes from the cull. OnWillRenderObject reaches the visible renderer before
    // OnPreRender, so a renderer's script runs before the camera's own last callback ahead of
    // drawing.
    const std::vector<std::string> expected = {"Main:OnPreCull", "OnWillRenderObject", "Main:OnPreRender", "render Main 1", "Main:OnPostRender",
                                               "after flares", "buffer 32"};
    EXPECT_EQ(Messages(), expected);
    // The rendering mark has to be gone afterwards, or the next render of this camera would be
    // refused as one started from inside itself.
    EXPECT_FALSE(camera->IsRendering());
    // The device's backface mode is back to normal after the render function.
    EXPECT_EQ(device.CountCalls("SetBackfaceMode 0"), 1);
}

TEST_F(CameraRenderTest, NoScriptCallbacksFlagSkipsPreAndPostRender)
{
    Camera* camera = NewRecordingCamera("Main");
    CullAndRender(*camera, kRenderFlagNoScriptCallbacks);
    // OnPreCull stays because it belongs to the cull, which was not given the flag. OnPreRender
    // and OnPostRender are dropped while the drawing itself goes on.
    const std::vector<std::string> expected = {"Main:OnPreCull", "render Main 1"};
    EXPECT_EQ(Messages(), expected);
}

TEST_F(CameraRenderTest, RenderingTheSameCameraFromItsOnPreRenderIsRefused)
{
    Camera* camera = NewRecordingCamera("Main");
    GetCameraMessageLog().onMessage = [camera](const std::string& entry) {
        // The size test bounds the recursion. Every nested render adds messages, so even if the
        // refusal didn't happen the condition would soon turn false and the test would fail
        // instead of overflowing the stack.
        if (entry == "Main:OnPreRender" && GetCameraMessageLog().messages.size() < 4)
            camera->RenderFromScript(kRenderFlagSetViewport, 0, 0);
    };
    GfxLogCapture log;
    CullAndRender(*camera);
    EXPECT_TRUE(log.Contains("Attempting to render from camera 'Main' that is currently being used to render. Create a copy of the camera "
                             "(Camera.CopyFrom) if you wish to do this."));
    // The inner render culled (OnPreCull) and stopped; the outer one went on.
    const std::vector<std::string> expected = {"Main:OnPreCull", "Main:OnPreRender", "Main:OnPreCull", "render Main 1", "Main:OnPostRender"};
    // The second OnPreCull shows that the refusal comes in the render step, after the inner cull
    // has run. No second OnPreRender follows, and the outer render still draws and sends
    // OnPostRender.
    EXPECT_EQ(Messages(), expected);
    // The refused inner call must also take back its standalone mark, as otherwise later manager
    // renders would be treated as standalone.
    EXPECT_FALSE(camera->IsStandaloneRendering());
}

TEST_F(CameraRenderTest, DisablingInOnPreRenderStopsAManagerRenderButNotAStandaloneOne)
{
    Camera* camera = NewRecordingCamera("Main");
    GetCameraMessageLog().onMessage = [camera](const std::string& entry) {
        if (entry == "Main:OnPreRender")
            camera->SetEnabled(false);
    };
    {
        // This capture ends with its block, so the first half's warning can't be found by the
        // second half's check that no such warning was logged.
        GfxLogCapture log;
        CullAndRender(*camera);
        EXPECT_TRUE(log.Contains("After executing OnPreRender callback, Camera 'Main' is no longer valid to use for rendering."));
        const std::vector<std::string> expected = {"Main:OnPreCull", "Main:OnPreRender"};
        EXPECT_EQ(Messages(), expected);
        // Leaving early must still clear the rendering mark, or the camera could not be rendered
        // again in the second half.
        EXPECT_FALSE(camera->IsRendering());
    }

    Messages().clear();
    // The callback is still installed and disables the camera again during the render below, so
    // both halves meet the same situation.
    camera->SetEnabled(true);
    GfxLogCapture log;
    camera->RenderFromScript(kRenderFlagSetViewport, 0, 0);
    EXPECT_FALSE(log.Contains("no longer valid"));
    // The camera is disabled at OnPreRender here too, yet the draw and OnPostRender follow.
    // Scripts commonly keep a camera disabled and render it on request, so being disabled must not
    // stop a standalone render.
    const std::vector<std::string> expected = {"Main:OnPreCull", "Main:OnPreRender", "render loop 1", "Main:OnPostRender"};
    EXPECT_EQ(Messages(), expected);
}

TEST_F(CameraRenderTest, StandaloneRenderFromAnotherCamerasOnPostRenderRendersCompletely)
{
    Camera* first = NewRecordingCamera("First");
    Camera* second = NewRecordingCamera("Second");
    second->SetEnabled(false);  // a script's camera: rendered only on request
    // The second render starts while the first camera's render is still on the call stack. It is
    // allowed because the guard concerns the camera being rendered, not rendering as a whole.
    GetCameraMessageLog().onMessage = [second](const std::string& entry) {
        if (entry == "First:OnPostRender")
            second->RenderFromScript(kRenderFlagSetViewport, 0, 0);
    };
    CullAndRender(*first);
    // The two draws are worded differently because First draws through the function handed to
    // Render, while Second, rendered from script, goes through the doRenderLoop service.
    const std::vector<std::string> expected = {"First:OnPreCull",     "First:OnPreRender",  "render First 1",
                                               "First:OnPostRender",  "Second:OnPreCull",   "Second:OnPreRender",
                                               "render loop 1",       "Second:OnPostRender"};
    EXPECT_EQ(Messages(), expected);
    EXPECT_FALSE(second->IsStandaloneRendering());
}

TEST_F(CameraRenderTest, ReplacementShaderStandaloneRenderSendsNoRenderMessages)
{
    Camera* camera = NewRecordingCamera("Main");
    camera->AddCommandBuffer(20, FakeBuffer(0x20));
    // A non-zero second argument asks for a replacement shader; the other standalone renders pass
    // 0 for none.
    camera->RenderFromScript(kRenderFlagSetViewport, 1234, 0);
    // Culling still runs OnPreCull; the render sends neither OnPreRender nor OnPostRender, and the
    // events after the render still run.
    const std::vector<std::string> expected = {"Main:OnPreCull", "render loop 1", "buffer 32"};
    EXPECT_EQ(Messages(), expected);
}

TEST_F(CameraRenderTest, StandaloneRenderPutsTheDeviceStateBack)
{
    Camera* camera = NewCamera("Main");
    // Neither this rectangle nor the view translation below matches what the camera sets up, so a
    // restore that didn't happen would show as "0 0 640 480".
    const RectInt before{1, 2, 30, 40};
    device.SetViewport(before);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1, 2, 3));
    device.SetViewMatrix(view);
    camera->RenderFromScript(kRenderFlagSetViewport, 0, 0);
    EXPECT_EQ(RenderTestDevice::Text(device.GetViewport()), "1 2 30 40");
    EXPECT_EQ(device.GetViewMatrix().GetPosition(), Vector3f(1, 2, 3));

    // With flag 0x10 the camera's own set-up stays.
    camera->RenderFromScript(kRenderFlagSetViewport | kRenderFlagKeepDeviceState, 0, 0);
    // The first render had put "1 2 30 40" back, so the full-screen rectangle can come only from
    // this second render's set-up.
    EXPECT_EQ(RenderTestDevice::Text(device.GetViewport()), "0 0 640 480");
}

TEST_F(CameraRenderTest, RenderingPathFollowsCapabilitiesProjectionAndTier)
{
    Camera* camera = NewCamera("Main");
    struct Case
    {
        int path;
        bool orthographic;
        bool oblique;
        bool prepass;
        bool deferred;
        int expected;
    };
    // Columns are path, orthographic, oblique, pre-pass support, deferred support, result. Path 3
    // without deferred support gives 1, not 2, even though pre-pass is available: the fallback
    // goes straight to forward. An orthographic or oblique projection turns path 3 into 1 even
    // with full support.
    const Case cases[] = {
        {0, false, false, true, true, 0},   {1, false, false, true, true, 1},  {2, false, false, true, true, 2},
        {2, false, false, false, true, 1},  {3, false, false, true, true, 3},  {3, false, false, true, false, 1},
        {3, true, false, true, true, 1},    {2, true, false, true, true, 1},   {3, false, true, true, true, 1},
        {-1, false, false, true, true, 1},  // no graphics settings: forward
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().hasPrePassRenderLoop = c.prepass;
        GetGraphicsCaps().hasDeferredRenderLoop = c.deferred;
        camera->SetRenderingPath(c.path);
        camera->SetOrthographic(c.orthographic);
        // Drops the oblique matrix an earlier case may have set. It must come before
        // CalculateObliqueMatrix, which builds on the camera's current projection.
        camera->ResetProjectionMatrix();
        // The plane's normal (0, 0.5, -1) is tilted against the view axis, so the resulting near
        // plane is no longer square to it and the projection counts as oblique.
        if (c.oblique)
            camera->SetProjectionMatrix(camera->CalculateObliqueMatrix(Vector4f(0, 0.5f, -1, -2)));
        EXPECT_EQ(camera->CalculateRenderingPath(), c.expected) << "path " << c.path << " ortho " << c.orthographic << " oblique " << c.oblique;
    }

    // The render draws with the path the cull chose: an orthographic deferred camera renders forward.
    camera->ResetProjectionMatrix();
    camera->SetOrthographic(true);
    // The last table row left both capabilities on, so the orthographic projection is the sole
    // reason for falling back from 3 to 1.
    camera->SetRenderingPath(3);
    CullAndRender(*camera);
    // The draw is the last entry because this camera has no message recorder, so no OnPostRender
    // line follows it.
    EXPECT_EQ(Messages().back(), "render Main 1");
}

TEST_F(CameraRenderTest, EventsRunTheCamerasNativeCallbacksOfTheirKindThenTheBuffers)
{
    Camera* camera = NewCamera("Main");
    // Static because the callback lambda captures nothing and can reach only static storage. It is
    // emptied at once since its contents would survive a repeated run.
    static std::vector<std::string> ran;
    ran.clear();
    auto callback = [](Camera&, void* userData) { ran.push_back(static_cast<const char*>(userData)); };
    // The user data is a string literal passed as void*. The cast removes const for the
    // parameter's sake, and the callback reads it back as const char* without writing to it.
    camera->AddRenderCallback({callback, const_cast<char*>("kind 0"), 0});
    camera->AddRenderCallback({callback, const_cast<char*>("kind 1"), 1});
    camera->AddRenderCallback({callback, const_cast<char*>("kind 2"), 2});
    // These numbers are buffer values, not events: 0x10 and 0x11 are logged as "buffer 16" and
    // "buffer 17", both under event 10. They are expected in the order they were added.
    camera->AddCommandBuffer(10, FakeBuffer(0x10));
    camera->AddCommandBuffer(10, FakeBuffer(0x11));
    struct Case
    {
        int event;
        std::vector<std::string> callbacks;
        std::vector<std::string> buffers;
    };
    const std::string id = std::to_string(camera->GetInstanceID());
    // Event 10 selects kind 1, event 16 kind 0 and event 17 kind 2, while event 14 has no
    // callbacks. The " queue" ending proves that the node queue given to ExecuteCommandBuffers
    // reached the buffer.
    const Case cases[] = {
        {10, {"kind 1"}, {"buffer 16 camera " + id + " queue", "buffer 17 camera " + id + " queue"}},
        {16, {"kind 0"}, {}},
        {17, {"kind 2"}, {}},
        {14, {}, {}},
    };
    for (const Case& c : cases)
    {
        ran.clear();
        GetCameraServiceLog().calls.clear();
        RenderNodeQueue queue(kMemTempAlloc);
        camera->ExecuteCommandBuffers(c.event, *GetGlobalPassContext(), queue);
        EXPECT_EQ(ran, c.callbacks) << "event " << c.event;
        EXPECT_EQ(GetCameraServiceLog().calls, c.buffers) << "event " << c.event;
    }
}

TEST_F(CameraRenderTest, ZBufferParamsUseDoublePrecisionForBothDepthDirections)
{
    // With far / near = 1000 / 0.3 = 3333.3333, x is 1 - 3333.3333, y is 3333.3333, and z and w
    // are those two divided by far. Then 1 / (x * depth + y) gives near / far at depth 0 and 1 at
    // depth 1.
    const Vector4f conventional = CalculateZBufferParams(0.3f, 1000.0f, false);
    // Neighbouring floats are about 0.00024 apart at this size, so 0.001 allows just a few steps
    // of rounding.
    EXPECT_NEAR(conventional.x, -3332.3333f, 0.001f);
    EXPECT_NEAR(conventional.y, 3333.3333f, 0.001f);
    EXPECT_NEAR(conventional.z, -3.3323333f, 1e-6f);
    EXPECT_NEAR(conventional.w, 3.3333333f, 1e-6f);
    // Reversed depth has 1 at the near plane: x is 3333.3333 - 1, y is 1, z is x / far and w is 1
    // / far = 0.001. The same formula now gives near / far at depth 1 and 1 at depth 0.
    const Vector4f reversed = CalculateZBufferParams(0.3f, 1000.0f, true);
    EXPECT_NEAR(reversed.x, 3332.3333f, 0.001f);
    EXPECT_FLOAT_EQ(reversed.y, 1.0f);
    EXPECT_NEAR(reversed.z, 3.3323333f, 1e-6f);
    EXPECT_NEAR(reversed.w, 0.001f, 1e-7f);
}

TEST_F(CameraRenderTest, SetupLoadsTheCamerasBuiltInValues)
{
    Camera* camera = NewCamera("Main", Vector3f(1, 2, -5));
    // Must be set before the set-up, which picks the _ZBufferParams form by it. The table below
    // expects the reversed one.
    GetGraphicsCaps().usesReverseZ = true;
    camera->SetupRenderDefault(*GetGlobalPassContext(), kRenderFlagSetViewport);
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // An unknown name fails the expectation but doesn't stop the test, so the index is checked
    // again and a zero vector returned rather than reading slot -1.
    auto vectorOf = [&](const char* name) {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
        return index >= 0 ? values.GetVector(index) : Vector4f(0, 0, 0, 0);
    };
    auto matrixOf = [&](const char* name) {
        int index = -1;
        EXPECT_TRUE(FindBuiltinMatrixParam(name, &index)) << name;
        return index >= 0 ? values.GetMatrix(index) : Matrix4x4f();
    };
    struct VectorCase
    {
        const char* name;
        Vector4f expected;
    };
    // The last value of _ProjectionParams is 1 / far = 0.001. _ScreenParams holds the size
    // followed by 1 + 1 / size. The ortho entry is half the view's width and height: 5 * 640 / 480
    // = 6.667 and 5.
    const VectorCase vectors[] = {
        {"_WorldSpaceCameraPos", Vector4f(1, 2, -5, 0)},
        {"_ProjectionParams", Vector4f(1, 0.3f, 1000.0f, 0.001f)},
        {"_ScreenParams", Vector4f(640, 480, 1 + 1 / 640.0f, 1 + 1 / 480.0f)},
        {"_ZBufferParams", CalculateZBufferParams(0.3f, 1000.0f, true)},
        {"velto_OrthoParams", Vector4f(5 * 640 / 480.0f, 5, 0, 0)},
    };
    for (const VectorCase& c : vectors)
    {
        const Vector4f v = vectorOf(c.name);
        // The tolerance grows with the expected value. At 3332 a fixed 1e-4 would be finer than a
        // float can hold, while for expected zeros the max keeps it at 1e-4.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(v[i], c.expected[i], 1e-4f * std::max(1.0f, std::fabs(c.expected[i]))) << c.name << " " << i;
    }
    // World-to-camera undoes the view's Z flip: the camera's own position maps to the origin and a
    // point in front of it to +Z.
    const Matrix4x4f worldToCamera = matrixOf("velto_WorldToCamera");
    // The camera stands at z = -5, so this point is 5 units ahead and must come out at +5. A view
    // matrix that looks down -Z would give -5.
    const Vector3f ahead = worldToCamera.MultiplyPoint3(Vector3f(1, 2, 0));
    EXPECT_NEAR(ahead.z, 5.0f, 1e-4f);
    const Vector3f origin = matrixOf("velto_CameraToWorld").MultiplyPoint3(Vector3f(0, 0, 0));
    EXPECT_NEAR(origin.x, 1.0f, 1e-4f);
    EXPECT_NEAR(origin.z, -5.0f, 1e-4f);
    EXPECT_EQ(RenderTestDevice::Text(device.GetViewport()), "0 0 640 480");
}

TEST_F(CameraRenderTest, ClearBySkyboxAndClearFlags)
{
    Camera* camera = NewCamera("Main");
    camera->SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
    // The service lambda captures nothing, so the material it returns has to sit in a static that
    // the loop can change.
    static int32_t s_Skybox = 0;
    CameraServices services = GetCameraServices();
    services.getSkyboxMaterial = [] { return s_Skybox; };
    InstallCameraServices(services);
    struct Case
    {
        int clearFlags;
        int32_t skybox;
        bool onlyColor;
        int expectedFlags;  // -1: no clear
        float red;
    };
    // Flag 7 minus the colour bit 1 leaves 6. Solid colour with onlyColor keeps 1, and clear flags
    // 3, which leave colour alone, then have nothing left to clear. With a skybox the colour
    // handed over is black, not the background's 0.25.
    const Case cases[] = {
        {1, 0, false, 7, 0.25f},  // no skybox material anywhere: as solid colour
        {1, 55, false, 6, 0.0f},  // the skybox covers colour
        {2, 55, false, 7, 0.25f}, {3, 0, false, 6, 0.25f}, {4, 0, false, -1, 0},
        {2, 0, true, 1, 0.25f},   {3, 0, true, -1, 0},
    };
    for (const Case& c : cases)
    {
        s_Skybox = c.skybox;
        camera->SetClearFlags(c.clearFlags);
        // Both logs are emptied for every case because the checks below expect exactly one clear
        // and one scissor call.
        device.clearCalls.clear();
        device.calls.clear();
        camera->Clear(c.onlyColor);
        if (c.expectedFlags < 0)
        {
            EXPECT_TRUE(device.clearCalls.empty()) << "flags " << c.clearFlags;
            // Where no clear is due there is no entry to inspect, so the remaining checks would
            // index an empty list.
            continue;
        }
        ASSERT_EQ(device.clearCalls.size(), 1u) << "flags " << c.clearFlags;
        EXPECT_EQ(device.clearCalls[0].flags, c.expectedFlags) << "flags " << c.clearFlags << " skybox " << c.skybox;
        EXPECT_FLOAT_EQ(device.clearCalls[0].color[0], c.red);
        EXPECT_FLOAT_EQ(device.clearCalls[0].depth, 1.0f);
        EXPECT_EQ(device.clearCalls[0].stencil, 0u);
        // The area goes to the scissor, which is off again afterwards.
        EXPECT_EQ(device.CountCalls("SetScissorRect 0 0 640 480"), 1);
        EXPECT_FALSE(device.IsScissorEnabled());
    }
}

TEST_F(CameraRenderTest, ClearColourIsLinearOnlyInTheLinearColourSpace)
{
    Camera* camera = NewCamera("Main");
    camera->SetBackgroundColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    // Solid colour, so that the background colour is used whatever skybox there may be.
    camera->SetClearFlags(2);
    static int32_t s_ColorSpace = kGammaColorSpace;
    MathServices saved = GetMathServices();
    // A changed copy is installed and the untouched one put back at the end, since the math
    // services are global.
    MathServices math = saved;
    math.activeColorSpaceReader = [](int32_t* out) {
        *out = s_ColorSpace;
        return true;
    };
    InstallMathServices(math);
    for (int space : {int(kGammaColorSpace), int(kLinearColorSpace)})
    {
        s_ColorSpace = space;
        device.clearCalls.clear();
        camera->Clear(false);
        ASSERT_EQ(device.clearCalls.size(), 1u);
        // A gamma value of 0.5 is about 0.214 in linear space. All four background components
        // start at 0.5, so a conversion that also touched alpha would be caught by the check after
        // this one.
        const float expected = space == kLinearColorSpace ? GammaToLinearSpaceValue(0.5f) : 0.5f;
        EXPECT_FLOAT_EQ(device.clearCalls[0].color[0], expected);
        EXPECT_FLOAT_EQ(device.clearCalls[0].color[3], 0.5f);  // alpha is kept
    }
    InstallMathServices(saved);
}

TEST_F(CameraRenderTest, SkyboxRunsItsEventsAroundTheDraw)
{
    Camera* camera = NewCamera("Main");
    static int32_t s_Skybox;
    s_Skybox = 0;  // a repeated run starts without the material again
    CameraServices services = GetCameraServices();
    services.getSkyboxMaterial = [] { return s_Skybox; };
    services.drawSkybox = [](int32_t material, Camera&) { GetCameraMessageLog().messages.push_back("skybox " + std::to_string(material)); };
    InstallCameraServices(services);
    // Buffer numbers equal their events here, so the log reads directly as event 14 before the
    // draw and event 15 after it.
    camera->AddCommandBuffer(14, FakeBuffer(14));
    camera->AddCommandBuffer(15, FakeBuffer(15));
    camera->SetClearFlags(1);
    camera->RenderSkybox();
    // Without a material the events are skipped along with the draw. The same holds in the next
    // step, where a material exists but the clear flags ask for a solid colour.
    EXPECT_TRUE(Messages().empty());  // no skybox material
    s_Skybox = 9;
    camera->SetClearFlags(2);
    camera->RenderSkybox();
    EXPECT_TRUE(Messages().empty());  // not clearing to the skybox
    camera->SetClearFlags(1);
    camera->RenderSkybox();
    const std::vector<std::string> expected = {"buffer 14", "skybox 9", "buffer 15"};
    EXPECT_EQ(Messages(), expected);
}

TEST_F(CameraRenderTest, TargetsViewportAndHDRFollowTheCurrentTarget)
{
    static int s_Format = 0;
    int hdrFormat = -1, ldrFormat = -1;
    // The conditional yields the variable itself, so each format is stored in the one it belongs
    // to and the last of each kind remains. The two assertions afterwards make sure that both
    // kinds were found.
    for (int format = 0; format < 28; ++format)
        (IsHDRRenderTextureFormat(format) ? hdrFormat : ldrFormat) = format;
    ASSERT_GE(hdrFormat, 0);
    ASSERT_GE(ldrFormat, 0);
    CameraServices services = GetCameraServices();
    services.getRenderTextureFormat = [](Object&, int& colorFormat, int& samples, bool& dynamicScale) {
        colorFormat = s_Format, samples = 1, dynamicScale = false;
        return true;
    };
    InstallCameraServices(services);

    Camera* camera = NewCamera("Main");
    // The right half of the target: 0.5 * 640 = 320 gives "320 0 320 480" on the back buffer.
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    ShaderPassContext& context = *GetGlobalPassContext();

    // The back buffer: the camera's pixel rectangle, no HDR.
    context.keywords.Enable(23);
    // The return value tells the camera's own target from an intermediate one: true here, false
    // further down once a stack texture is current.
    EXPECT_TRUE(camera->SetRenderTargetsForCamera());
    EXPECT_EQ(RenderTestDevice::Text(camera->GetViewportForTarget()), "320 0 320 480");
    camera->SetupRenderDefault(context, kRenderFlagSetViewport);
    // The keyword was switched on by hand beforehand, so finding it off proves that the set-up
    // actively clears it instead of leaving it alone.
    EXPECT_FALSE(context.keywords.IsEnabled(23));
    EXPECT_EQ(RenderTestDevice::Text(device.GetViewport()), "320 0 320 480");

    // Its own target texture: bound, still its pixel rectangle of it; HDR by the texture's format.
    RenderTextureDouble* texture = CreateObjectOfType<RenderTextureDouble>();
    texture->color.isColor = 1;
    camera->SetTargetTexture(texture->GetInstanceID());
    s_Format = hdrFormat;
    // Emptied so that the single entry expected below is the binding made by this set-up.
    device.renderTargetCalls.clear();
    camera->SetupRenderDefault(context, kRenderFlagSetViewport);
    ASSERT_EQ(device.renderTargetCalls.size(), 1u);
    EXPECT_EQ(device.renderTargetCalls[0].color[0], &texture->color);
    EXPECT_EQ(device.renderTargetCalls[0].depth, &texture->depth);
    EXPECT_TRUE(context.keywords.IsEnabled(23));
    EXPECT_TRUE(camera->IsHDRActive());
    EXPECT_EQ(RenderTestDevice::Text(camera->GetViewportForTarget()), "64 0 64 64");  // of its scaled 128 x 64
    // The format is asked for anew at each set-up, so the same texture with a low-range format
    // turns the keyword off again.
    s_Format = ldrFormat;
    camera->SetupRenderDefault(context, 0);
    EXPECT_FALSE(context.keywords.IsEnabled(23));

    // An intermediate texture of the stack: the whole texture at its scaled size.
    RenderTextureDouble* intermediate = CreateObjectOfType<RenderTextureDouble>();
    intermediate->color.isColor = 1;
    camera->SetCurrentTargetTexture(intermediate->GetInstanceID());
    EXPECT_FALSE(camera->SetRenderTargetsForCamera());
    // The same 128 x 64 size gave "64 0 64 64" for the camera's own texture. An intermediate
    // target ignores the normalised rectangle and is used whole.
    EXPECT_EQ(RenderTestDevice::Text(camera->GetViewportForTarget()), "0 0 128 64");
}

TEST_F(CameraRenderTest, OneRenderRunsItsStepsInOrderAndCleansUp)
{
    // Serves as the cache's identity: the clearing service compares the pointer it receives with
    // this address, so the log shows whether the cache made for the render is the one given back.
    static unsigned char s_ShadowMaps;
    CameraServices services = GetCameraServices();
    services.createShadowMapCache = [] { return reinterpret_cast<ShadowMapCache*>(&s_ShadowMaps); };
    services.destroyShadowMapCache = [](ShadowMapCache*) {};
    // The log wording depends on sharedData, which must have been filled by the cull before the
    // render loop context is made.
    services.createRenderLoopContext = [](RenderLoop&, Camera&, CullResults& results) {
        GetCameraMessageLog().messages.push_back(results.sharedData != nullptr ? "context of the shared data" : "context");
    };
    services.renderFlareLayer = [](Camera&, const Matrix4x4f&) { GetCameraMessageLog().messages.push_back("flares"); };
    services.renderFinalImageFilters = [](RenderLoop&) { GetCameraMessageLog().messages.push_back("final filters"); };
    services.renderGUILayer = [](Camera&, ShaderPassContext&) { GetCameraMessageLog().messages.push_back("GUI layer"); };
    services.applyPendingShaderUpdates = [] { GetCameraMessageLog().messages.push_back("shader updates"); };
    services.releaseRenderLoopContext = [](RenderLoop&) { GetCameraMessageLog().messages.push_back("release context"); };
    // Stands for a pass that leaves two textures on the camera. The render must release both at
    // its end, which appears as "release 31" and "release 32".
    services.renderDepthTextures = [](Camera& camera, CullResults&, ShaderPassContext&) {
        GetCameraMessageLog().messages.push_back("depth textures");
        camera.SetDepthTexture(31);
        camera.SetDepthNormalsTexture(32);
    };
    services.releaseTemporaryRenderTexture = [](int32_t id) { GetCameraMessageLog().messages.push_back("release " + std::to_string(id)); };
    services.clearShadowMapCache = [](ShadowMapCache* cache) {
        GetCameraMessageLog().messages.push_back(cache == reinterpret_cast<ShadowMapCache*>(&s_ShadowMaps) ? "shadow maps back" : "other cache");
    };
    InstallCameraServices(services);
    Camera* camera = NewRecordingCamera("Main");
    camera->AddCommandBuffer(23, FakeBuffer(23));
    camera->AddCommandBuffer(24, FakeBuffer(24));
    Messages().clear();
    CullAndRender(*camera, kRenderFlagSetViewport, &LogPostFlare);
    // Events 23 and 24 enclose the flares and the post-flare callback. The clean-up keeps to the
    // end: the context goes first, then the depth textures it may still use, and the shadow maps
    // last.
    const std::vector<std::string> expected = {
        "Main:OnPreCull", "Main:OnPreRender", "depth textures", "context of the shared data", "render Main 1", "Main:OnPostRender",
        "shader updates", "buffer 23",      "flares",         "after flares",               "buffer 24",     "final filters",
        "GUI layer",      "release context", "release 31",     "release 32",                 "shadow maps back"};
    EXPECT_EQ(Messages(), expected);

    // A replacement shader draws no flares; no script callbacks means no GUI layer either.
    Messages().clear();
    camera->RenderFromScript(kRenderFlagSetViewport, 77, 0);
    const std::vector<std::string> replaced = {"Main:OnPreCull", "depth textures", "context of the shared data", "render loop 1", "shader updates",
                                               "final filters",  "release context", "release 31",    "release 32",      "shadow maps back"};
    // Buffers 23 and 24 are missing too, so those events go with the flare step. Event 20, by
    // contrast, still runs in a replacement render, as an earlier test shows.
    EXPECT_EQ(Messages(), replaced);
}
