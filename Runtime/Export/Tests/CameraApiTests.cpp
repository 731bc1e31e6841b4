// Scripts drive real cameras through VeltoEngine.Camera: the depth-texture flags and their warning,
// an explicit aspect, the main camera, the projection and its non-jittered twin, the oblique matrix,
// screen rays, the ray test's masks, the camera list, and the three handler fields the engine fires
// around every camera it renders.
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ManagedApi/CoreModule/CameraApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Export/Tests/CameraCallTestSupport.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/GfxDevice/DynamicScaleManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Mono/Tests/ScriptComponentFixtures.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Testing/Harness/ScopedServices.h"

namespace ve = VeltoEngine;

namespace
{
    using CameraServicesScope = ScopedServices<CameraServices, GetCameraServices, InstallCameraServices>;

    // The messages posted while it lives.
    class LogCapture
    {
    public:
        // The address of this object is the key of the registration, so a capture has to stay
        // where it was built. The destructor hands the same function and address back.
        LogCapture()
        {
            InstallMiscLayer();
            GetGlobalCallbacks().onLogEntry.Register(&OnLogEntry, this);
        }
        // Without this the callback list would keep a pointer to a capture that has left its
        // scope, and the next log entry would write into it.
        ~LogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&OnLogEntry, this); }
        // A copy would have an address that was never registered, and its destructor would try to
        // unregister it.
        LogCapture(const LogCapture&) = delete;
        LogCapture& operator=(const LogCapture&) = delete;

        std::vector<std::pair<std::string, int>> entries;  // text and mode

    private:
        // The callback gets its user data as a const pointer. The capture was registered as a
        // non-const object, so casting the const away to append an entry is allowed.
        static void OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
        {
            const_cast<LogCapture*>(static_cast<const LogCapture*>(self))->entries.emplace_back(entry.message, entry.mode);
        }
    };

    // A script's handler object: each handler records its name and the camera it was given.
    class HandlerListener : public managed::Object
    {
    public:
        // The recorded text is the name of the handler field, not of the method, so a log line
        // shows which of the three fields fired.
        void PreCull(ve::Camera* camera) { Record("preCullHandlers", camera); }
        void PreRender(ve::Camera* camera) { Record("preRenderHandlers", camera); }
        void PostRender(ve::Camera* camera) { Record("postRenderHandlers", camera); }
        void First(ve::Camera* camera) { Record("first", camera); }
        void Second(ve::Camera* camera) { Record("second", camera); }
        // Records before it asks for the nested render, so the entry appears even when that render
        // is refused. A nested render that did run would fire the handlers again and leave extra
        // entries.
        void RenderAgain(ve::Camera* camera)
        {
            Record("renderAgain", camera);
            ve::Camera_Render(camera);
        }

        // One list for the whole process, shared by all listener objects and kept from test to
        // test; SetUp empties it.
        static std::vector<std::pair<std::string, ve::Camera*>>& Heard()
        {
            static std::vector<std::pair<std::string, ve::Camera*>> heard;
            return heard;
        }

    private:
        // Writes to two logs: Heard() keeps the camera for identity checks, while the fixtures'
        // log puts the name in one sequence with the script messages and the "render" entry of
        // NothingDrawn.
        static void Record(const char* name, ve::Camera* camera)
        {
            Heard().emplace_back(name, camera);
            script_fixtures::Log().push_back(name);
        }
    };

    // SetUp registers this function before each test, so it can run more than once in a process
    // and looks for the class before declaring it. Handler() finds methods by the names given
    // here; a new handler method needs its own line.
    void DeclareHandlerListener(managed::Image* image)
    {
        if (managed::ClassFromName(image, "CameraApiTests", "HandlerListener") != nullptr)
            return;  // declared by an earlier test of this run
        auto listener = managed::DeclareClass<HandlerListener>(image, "CameraApiTests", "HandlerListener");
        listener.Method<&HandlerListener::PreCull>("PreCull");
        listener.Method<&HandlerListener::PreRender>("PreRender");
        listener.Method<&HandlerListener::PostRender>("PostRender");
        listener.Method<&HandlerListener::First>("First");
        listener.Method<&HandlerListener::Second>("Second");
        listener.Method<&HandlerListener::RenderAgain>("RenderAgain");
    }

    // Gives each test a render manager, job queue, graphics device and pass context, which culling
    // and rendering a real camera use, and takes them down in the reverse order.
    class CameraApiTest : public ExportCallTest
    {
    protected:
        void SetUp() override
        {
            ExportCallTest::SetUp();
            CreateRenderManager();
            CreateJobQueue("Test Job System", "Worker Thread", 2);
            // The device is a member of the fixture and is installed by address, so TearDown has
            // to uninstall it before the fixture is destroyed.
            SetGfxDeviceForTests(&device);
            CreateGlobalPassContext();
            managed::RegisterImageContents("CameraApiTests.dll", &DeclareHandlerListener);
            // Both logs are static and may still hold entries of an earlier test, which would
            // break the exact comparisons below.
            HandlerListener::Heard().clear();
            script_fixtures::Log().clear();
        }
        void TearDown() override
        {
            // The handler fields are static and outlive the test. A delegate left in one would be
            // called by the next test that renders a camera, on a listener that belongs to this
            // test.
            ve::Camera_preCullHandlers() = nullptr;
            ve::Camera_preRenderHandlers() = nullptr;
            ve::Camera_postRenderHandlers() = nullptr;
            GetRendererScene().Clear();
            DestroyGlobalPassContext();
            SetGfxDeviceForTests(nullptr);
            if (IsJobQueueCreated())
                DestroyJobSystem();
            DestroyRenderManager();
            ExportCallTest::TearDown();
        }

        // A camera on its own game object.
        Camera* NewCamera(const char* name)
        {
            // Reset runs before the camera joins its game object, so the component is attached
            // with its default settings in place. Joining also puts the camera in the render
            // manager's list, without a call to AddCamera.
            GameObject* go = NewGameObject(name);
            Camera* camera = CreateObjectOfType<Camera>();
            camera->Reset();
            go->AddComponentInternal(camera);
            return camera;
        }
        // Wrapping the same native camera again gives the same managed object, which is why the
        // tests can compare wrappers by pointer.
        ve::Camera* Script(Camera* camera) { return Wrap<ve::Camera>(camera); }

        // Builds a delegate of the camera handler type on the test's one listener, which is
        // created at the first call. The last argument of the method lookup, 1, is the parameter
        // count: the camera.
        managed::Delegate* Handler(const char* method)
        {
            if (listener == nullptr)
                listener = managed::ObjectNew(managed::ClassOf<HandlerListener>());
            return managed::DelegateNew(ve::Camera_CameraRenderHandlerClass(), listener,
                                        managed::ClassGetMethodFromName(managed::ClassOf<HandlerListener>(), method, 1));
        }

        TestGfxDevice device{11};
        managed::Object* listener = nullptr;
    };

    // A screen of 640 x 480 pixels for the cameras without a target texture.
    CameraServices WithScreen()
    {
        // Starts from the installed services and replaces just the screen size, so the other
        // services keep working. Nothing changes until the caller installs the result with a
        // CameraServicesScope, which puts the old ones back at the end of the test.
        CameraServices services = GetCameraServices();
        services.getScreenSize = [](int, int& width, int& height) {
            width = 640;
            height = 480;
        };
        return services;
    }

    // A tolerance of 0 asks for equal components; the callers use it where two results must not
    // differ at all.
    void ExpectSameVector(const ve::Vector3& a, const ve::Vector3& b, float tolerance)
    {
        EXPECT_NEAR(a.x, b.x, tolerance);
        EXPECT_NEAR(a.y, b.y, tolerance);
        EXPECT_NEAR(a.z, b.z, tolerance);
    }
}

TEST_F(CameraApiTest, MotionVectorsWithoutDepthGetDepthAddedWithAWarning)
{
    // The object's name is part of the expected warning text, so the two have to change together.
    ve::Camera* camera = Script(NewCamera("Eye"));
    const std::string warning = "Motion vectors require depth texture for camera with name 'Eye'. Adding this flag to depthTextureMode.";
    struct Case
    {
        int32_t value;
        int32_t kept;
        bool warns;
    };
    // Value 4 asks for motion vectors and 1 is the depth flag: 4 becomes 4 | 1 = 5 and 6 becomes 6
    // | 1 = 7, each with a warning. 2 has no motion vectors and 5 already has depth, so both are
    // kept silently.
    for (const Case& each : {Case{4, 5, true}, Case{6, 7, true}, Case{2, 2, false}, Case{5, 5, false}})
    {
        // A new capture for each case, so that the count below covers this one setter call and not
        // the warnings of earlier cases.
        LogCapture log;
        ve::Camera_set_depthTextureMode(camera, each.value);
        EXPECT_EQ(ve::Camera_get_depthTextureMode(camera), each.kept) << each.value;
        int warnings = 0;
        // An entry counts only if both its text and its warning bit match, so other messages
        // logged meanwhile don't disturb the count, and the same text posted with another severity
        // isn't accepted.
        for (const auto& entry : log.entries)
            warnings += entry.first == warning && (entry.second & kLogModeWarning) != 0 ? 1 : 0;
        EXPECT_EQ(warnings, each.warns ? 1 : 0) << each.value;
    }
}

TEST_F(CameraApiTest, AnExplicitAspectNoLongerFollowsTheViewport)
{
    CameraServicesScope scoped(WithScreen());
    Camera* native = NewCamera("Eye");
    ve::Camera* camera = Script(native);
    // Half of the 640 pixel width leaves a viewport of 320 x 480, hence an aspect of about 0.667.
    native->SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    EXPECT_FLOAT_EQ(ve::Camera_get_aspect(camera), 320.0f / 480.0f) << "the aspect follows the viewport until one is set";

    ve::Camera_set_aspect(camera, 2);
    // The full viewport would give 640 / 480, about 1.333. Reading 2 after this change shows that
    // the set value is held and not recomputed.
    native->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    EXPECT_FLOAT_EQ(ve::Camera_get_aspect(camera), 2);
    // The rect is a fraction of the screen while pixelRect is in pixels: a width of 1 corresponds
    // to 640.
    const ve::Rect rect = ve::Camera_get_rect(camera);
    EXPECT_FLOAT_EQ(rect.width, 1);
    const ve::Rect pixels = ve::Camera_get_pixelRect(camera);
    EXPECT_FLOAT_EQ(pixels.width, 640);
    EXPECT_FLOAT_EQ(pixels.height, 480);
    EXPECT_EQ(ve::Camera_get_pixelWidth(camera), 640);
}

// The size a camera draws its scene at: its pixel size at the dynamic resolution's scale, rounded up
// as a scaled target's is, only for a camera that allows dynamic resolution on a device that has it
// (the look's temporaries take it: at the pixel size they were drawn and read at the full size).
TEST_F(CameraApiTest, TheScaledPixelSizeFollowsTheDynamicResolutionForACameraThatAllowsIt)
{
    CameraServicesScope scoped(WithScreen());
    Camera* native = NewCamera("Eye");
    ve::Camera* camera = Script(native);
    // The capability flag and the scale are global, so both are remembered here and put back after
    // the loop for the tests that follow.
    const bool hadDynamicResolution = GetGraphicsCaps().hasDynamicResolution;
    GetGraphicsCaps().hasDynamicResolution = true;
    DynamicScaleManager& scale = GetDynamicScaleManager();
    const float width = scale.GetWidthScale(), height = scale.GetHeightScale();
    ASSERT_TRUE(scale.SetScale(0.35f, 0.5f));
    struct Case { bool allowed, deviceHas; int32_t width, height; };
    // The first case scales 640 * 0.35 = 224 and 480 * 0.5 = 240. The second turns the camera's
    // permission off and the third the device's support, and either one alone brings back the full
    // 640 x 480.
    for (const Case& c : {Case{true, true, 224, 240}, Case{false, true, 640, 480}, Case{true, false, 640, 480}})
    {
        native->SetAllowDynamicResolution(c.allowed);
        GetGraphicsCaps().hasDynamicResolution = c.deviceHas;
        EXPECT_EQ(c.width, ve::Camera_get_scaledPixelWidth(camera)) << c.allowed << c.deviceHas;
        EXPECT_EQ(c.height, ve::Camera_get_scaledPixelHeight(camera)) << c.allowed << c.deviceHas;
        // The plain pixel width must ignore the scale in all three cases, including the one where
        // the scaled width is 224.
        EXPECT_EQ(640, ve::Camera_get_pixelWidth(camera));
    }
    (void)scale.SetScale(width, height);
    GetGraphicsCaps().hasDynamicResolution = hadDynamicResolution;
}

TEST_F(CameraApiTest, MainIsTheFirstEnabledTaggedCameraAndEveryCameraShowsOnDisplayZero)
{
    // The untagged camera is created first, so a lookup that just took the first camera made would
    // return the wrong one.
    Camera* untagged = NewCamera("Other");
    Camera* tagged = NewCamera("Main");
    tagged->GetGameObjectPtr()->SetTag(kMainCameraTag);
    EXPECT_EQ(ve::Camera_get_main(), Script(tagged));
    tagged->SetEnabled(false);
    EXPECT_EQ(ve::Camera_get_main(), nullptr) << "a disabled tagged camera is no main camera, and an untagged one never is";

    // The display is 0 for the disabled camera too. A null camera raises the managed exception and
    // doesn't return a default.
    EXPECT_EQ(ve::Camera_get_targetDisplay(Script(untagged)), 0);
    EXPECT_EQ(ve::Camera_get_targetDisplay(Script(tagged)), 0);
    EXPECT_EQ(CatchManaged([&] { (void)ve::Camera_get_targetDisplay(nullptr); }).className, "System.NullReferenceException");
}

TEST_F(CameraApiTest, AProjectionWithoutJitterIsAlsoTheNonJitteredOne)
{
    Camera* native = NewCamera("Eye");
    ve::Camera* camera = Script(native);
    // Taken before anything is set, this is the matrix computed from the camera's settings, and
    // the reset at the end is compared with it.
    const Matrix4x4f implicit = native->GetProjectionMatrix();

    Matrix4x4f plain = implicit;
    // Changes the horizontal scale alone. The matrix still carries no jitter, so the setter is
    // expected to store it as the non-jittered projection as well.
    plain.Get(0, 0) = 3;
    ve::Matrix4x4 value{};
    std::copy(plain.m_Data, plain.m_Data + 16, value.m);
    ve::Camera_set_projectionMatrix(camera, value);
    EXPECT_EQ(native->GetNonJitteredProjectionMatrix().Get(0, 0), 3);
    EXPECT_EQ(ve::Camera_get_projectionMatrix(camera).m[0], 3);

    // A jittered projection leaves the non-jittered one where it was.
    Matrix4x4f jittered = plain;
    // Row 2, column 0 lies at flat index 2 + 4 * 0 = 2, which is why the getter is checked at
    // m[2]. This is the only element that differs from the previous matrix.
    jittered.Get(2, 0) = 0.25f;
    std::copy(jittered.m_Data, jittered.m_Data + 16, value.m);
    ve::Camera_set_projectionMatrix(camera, value);
    EXPECT_EQ(ve::Camera_get_projectionMatrix(camera).m[2], 0.25f);
    EXPECT_EQ(native->GetNonJitteredProjectionMatrix().Get(2, 0), 0);
    // The 3 comes from the first set call: the non-jittered matrix keeps that value and doesn't
    // fall back to the implicit one.
    EXPECT_EQ(native->GetNonJitteredProjectionMatrix().Get(0, 0), 3);

    // Reset: both follow the camera's settings again.
    ve::Camera_ResetProjectionMatrix(camera);
    EXPECT_EQ(native->GetProjectionMatrix().Get(0, 0), implicit.Get(0, 0));
    EXPECT_EQ(native->GetNonJitteredProjectionMatrix().Get(0, 0), implicit.Get(0, 0));
}

TEST_F(CameraApiTest, TheObliqueMatrixReplacesTheThirdRowThroughTheClipPlane)
{
    CameraServicesScope scoped(WithScreen());
    Camera* native = NewCamera("Eye");
    ve::Camera* camera = Script(native);
    // The plane 0x + 0y + 1z - 2 = 0, which is z = 2.
    const float plane[4] = {0, 0, 1, -2};
    const ve::Matrix4x4 oblique = ve::Camera_CalculateObliqueMatrix(camera, ve::Vector4{plane[0], plane[1], plane[2], plane[3]});

    // The four steps: P and its inverse Q; q = Q (sgn a, sgn b, 1, 1); s = 2 / (C . q); row 2 = C s - row 3.
    const Matrix4x4f p = native->GetProjectionMatrix();
    Matrix4x4f q;
    // All expected values depend on the inverse, so a singular projection ends the test here.
    ASSERT_TRUE(InvertMatrix4x4Full(p, q));
    // The signs of a and b are taken from the plane; both are 0 here, and the sign of 0 counts as
    // 0, so the corner is (0, 0, 1, 1).
    const float corner[4] = {0, 0, 1, 1};
    // The sums run in double so that the rounding of the expected values stays well below the 1e-4
    // tolerance. Each pass of the loop adds one row of Q times the corner, multiplied by that
    // row's plane component.
    double dot = 0;
    for (int row = 0; row < 4; ++row)
    {
        double sum = 0;
        for (int column = 0; column < 4; ++column)
            sum += double(q.Get(row, column)) * corner[column];
        dot += plane[row] * sum;
    }
    const double s = 2.0 / dot;
    for (int column = 0; column < 4; ++column)
    {
        for (int row = 0; row < 4; ++row)
        {
            // Rows 0, 1 and 3 must come through unchanged. With this plane row 2 is (-P30, -P31, s
            // - P32, -2s - P33). The result is stored by columns, so element (row, column) is at
            // row + 4 * column.
            const float expected = row == 2 ? float(plane[column] * s - p.Get(3, column)) : p.Get(row, column);
            EXPECT_NEAR(oblique.m[row + 4 * column], expected, 1e-4f) << row << "," << column;
        }
    }
}

TEST_F(CameraApiTest, ScreenRaysIgnoreDepthAndAreParallelForAnOrthographicCamera)
{
    CameraServicesScope scoped(WithScreen());
    ve::Camera* camera = Script(NewCamera("Eye"));
    // The two points share their pixel and differ only in z, 0 against 5, and must give identical
    // rays.
    const ve::Ray flat = ve::Camera_ScreenPointToRay(camera, ve::Vector3{100, 50, 0});
    const ve::Ray deep = ve::Camera_ScreenPointToRay(camera, ve::Vector3{100, 50, 5});
    ExpectSameVector(flat.origin, deep.origin, 0);
    ExpectSameVector(flat.direction, deep.direction, 0);
    // The points are 400 pixels apart in x, far enough for the directions of a perspective camera
    // to differ clearly.
    const ve::Ray other = ve::Camera_ScreenPointToRay(camera, ve::Vector2{500, 400});
    EXPECT_GT(std::fabs(flat.direction.x - other.direction.x), 0.1f) << "a perspective camera's rays spread";

    ve::Camera_set_orthographic(camera, true);
    ve::Camera_set_orthographicSize(camera, 4);
    EXPECT_TRUE(ve::Camera_get_orthographic(camera));
    const ve::Ray a = ve::Camera_ScreenPointToRay(camera, ve::Vector2{10, 20});
    const ve::Ray b = ve::Camera_ScreenPointToRay(camera, ve::Vector2{600, 450});
    ExpectSameVector(a.direction, b.direction, 1e-6f);
    // The camera sits unrotated on its new game object, so its rays run along world +z.
    ExpectSameVector(a.direction, ve::Vector3{0, 0, 1}, 1e-6f);
    // Parallel rays can differ only in where they start, so the pixel position has to show up in
    // the origin.
    EXPECT_GT(std::fabs(a.origin.x - b.origin.x), 1.0f);
}

namespace
{
    // The stubbed ray cast captures nothing, so this object carries data both ways: the stub
    // writes the request into it and returns the answer the test placed there.
    struct RayRequest
    {
        int calls = 0;
        uint32_t mask = 0;
        float distance = 0;
        Ray ray;
        GameObject* answer = nullptr;
    };
    RayRequest g_Request;
}

// The ray test's own masks decide: the layer-mask argument is not used and layer 2 is never asked
// for; a too short distance or direction asks nothing. (Physics' answer, a rigidbody's game object
// for its child collider, is shown with the real ray cast in the physics tests.)
TEST_F(CameraApiTest, TheRayTestAsksWithTheCamerasMasksWithoutLayerTwo)
{
    CameraServices services = GetCameraServices();
    services.raycastClosest = [](const Ray& ray, float distance, uint32_t mask) {
        ++g_Request.calls;
        g_Request.ray = ray;
        g_Request.distance = distance;
        g_Request.mask = mask;
        return g_Request.answer;
    };
    CameraServicesScope scoped(services);
    // The object is file-wide, so a repeated run would otherwise start with the old call count and
    // an answer from a test that is over.
    g_Request = RayRequest();
    g_Request.answer = NewGameObject("Hit");

    Camera* native = NewCamera("Eye");
    ve::Camera* camera = Script(native);
    // Layers 0 to 15. The 1 << 20 passed as the layer mask below lies outside them, so a call that
    // used the argument would ask with an empty mask.
    ve::Camera_set_cullingMask(camera, int32_t(0x0000FFFFu));
    const uint32_t eventMask = uint32_t(ve::Camera_get_eventMask(camera));
    const ve::Ray ray{{0, 0, 0}, {0, 0, 4}};
    EXPECT_EQ(ve::Camera_RaycastTry(camera, ray, 10, 1 << 20), Wrap<ve::GameObject>(g_Request.answer));
    // The mask sent is the culling mask and the event mask together, without bit 2 (1 << 2 = 4).
    // The event mask is read from the camera, so the check doesn't depend on its default.
    EXPECT_EQ(g_Request.mask, 0x0000FFFFu & eventMask & ~4u);
    // The direction goes in with length 4 and arrives with length 1, while the distance of 10 is
    // passed on unscaled.
    EXPECT_EQ(g_Request.ray.direction.z, 1) << "the direction is normalised";
    EXPECT_EQ(g_Request.distance, 10);

    // The stub would still answer with the hit object, so the null results and the count of 0 show
    // that the calls return before asking. The first has a distance too short, the second a
    // direction too short.
    g_Request.calls = 0;
    EXPECT_EQ(ve::Camera_RaycastTry(camera, ray, 1e-8f, -1), nullptr);
    EXPECT_EQ(ve::Camera_RaycastTry(camera, ve::Ray{{0, 0, 0}, {0, 0, 1e-5f}}, 10, -1), nullptr);
    EXPECT_EQ(g_Request.calls, 0);
    EXPECT_EQ(ve::Camera_RaycastTry2D(camera, ray, 10, -1), nullptr) << "no 2D physics";
}

TEST_F(CameraApiTest, AllCamerasFillAnArrayOfTheCountAndRefuseAShorterOne)
{
    // Enabled cameras on active game objects are in the render manager's list.
    Camera* first = NewCamera("First");
    Camera* second = NewCamera("Second");
    // The depths run against the order of creation. The filled array is compared with the render
    // manager's own list, so this test doesn't fix the order itself.
    first->SetDepth(1);
    second->SetDepth(-1);
    ASSERT_EQ(ve::Camera_get_allCamerasCount(), 2);
    managed::Class* cameraClass = managed::ClassOf<ve::Camera>();
    managed::Array* full = managed::ArrayNew(cameraClass, 2);
    EXPECT_EQ(ve::Camera_GetAllCameras(full), 2);
    const std::vector<Camera*> listed = GetRenderManager()->GetAllCameras();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(full->Elements<ve::Camera*>()[0], Script(listed[0]));
    EXPECT_EQ(full->Elements<ve::Camera*>()[1], Script(listed[1]));
    EXPECT_NE(listed[0], listed[1]);

    managed::Array* shorter = managed::ArrayNew(cameraClass, 1);
    const RaisedException raised = CatchManaged([&] { (void)ve::Camera_GetAllCameras(shorter); });
    EXPECT_EQ(raised.className, "System.ArgumentException");
    EXPECT_NE(raised.message.find("is to small to hold the number of cameras"), std::string::npos);
    // The size is checked before anything is written: a refused array must come back untouched,
    // not partly filled.
    EXPECT_EQ(shorter->Elements<ve::Camera*>()[0], nullptr);
}

TEST_F(CameraApiTest, TheEntriesRunCombinedHandlersInOrderWithTheCamera)
{
    ve::Camera* camera = Script(NewCamera("Eye"));
    // With all three fields null, firing must do nothing and raise nothing.
    ve::Camera_FireOnPreCull(camera);
    ve::Camera_FireOnPreRender(camera);
    ve::Camera_FireOnPostRender(camera);
    EXPECT_TRUE(HandlerListener::Heard().empty());

    // The reference wrappers let the loop assign to the static fields themselves; a list of plain
    // pointers would hold copies and leave the fields null.
    for (managed::Delegate*& field : {std::ref(ve::Camera_preCullHandlers()), std::ref(ve::Camera_preRenderHandlers()), std::ref(ve::Camera_postRenderHandlers())})
        field = managed::DelegateCombine(Handler("First"), Handler("Second"));
    ve::Camera_FireOnPreCull(camera);
    ve::Camera_FireOnPreRender(camera);
    ve::Camera_FireOnPostRender(camera);
    // Three entries with two handlers each make six calls, and within each entry the handler
    // combined first runs first.
    const std::vector<std::pair<std::string, ve::Camera*>> expected = {{"first", camera}, {"second", camera}, {"first", camera},
                                                                       {"second", camera}, {"first", camera}, {"second", camera}};
    EXPECT_EQ(HandlerListener::Heard(), expected);
}

TEST_F(CameraApiTest, ARenderRaisesEachMessageThenItsHandlersAndASuppressedOneNeither)
{
    MonoServices mono = GetMonoServices();
    // Installed before the script is added, so that its behaviour is entered in the render
    // manager's list, the source of the last message of the render.
    mono.getOnRenderObjectList = [] { return &GetRenderManager()->GetRenderObjectBehaviours(); };
    ScopedServices<MonoServices, GetMonoServices, InstallMonoServices> scopedMono(mono);
    Camera* native = NewCamera("Eye");
    ASSERT_NE(AddScript(native->GetGameObjectPtr(), script_fixtures::GetClasses().messages), nullptr);
    ve::Camera_preCullHandlers() = Handler("PreCull");
    ve::Camera_preRenderHandlers() = Handler("PreRender");
    ve::Camera_postRenderHandlers() = Handler("PostRender");

    // Drops whatever adding the script has logged, leaving just the entries of this cull and
    // render.
    script_fixtures::Log().clear();
    CullResults results;
    // The cull comes first because Render works on its results. It also raises the two pre-cull
    // entries; the others belong to Render.
    native->Cull(results);
    NothingDrawn render;
    native->Render(results, *GetGlobalPassContext(), kRenderFlagSetViewport, render);
    EXPECT_EQ(script_fixtures::Log(), std::vector<std::string>({"Receiver.OnPreCull", "preCullHandlers", "Receiver.OnPreRender", "preRenderHandlers", "render",
                                                                "Receiver.OnPostRender", "postRenderHandlers", "Receiver.OnRenderObject"}));
    for (const auto& heard : HandlerListener::Heard())
        EXPECT_EQ(heard.second, Script(native)) << heard.first;

    // With the script callbacks suppressed the render raises neither messages nor handlers.
    CullResults again;
    native->Cull(again);
    // Cleared after the cull, which takes no flags and still raises its own message and handler.
    // Only the flagged render is measured.
    script_fixtures::Log().clear();
    native->Render(again, *GetGlobalPassContext(), kRenderFlagSetViewport | kRenderFlagNoScriptCallbacks, render);
    // OnRenderObject still arrives, so the flag covers the camera's own messages and handlers but
    // not the render manager's list.
    EXPECT_EQ(script_fixtures::Log(), std::vector<std::string>({"render", "Receiver.OnRenderObject"}));
}

TEST_F(CameraApiTest, RenderFromAScriptRendersOnceAndNeverFromInsideTheCamerasOwnRender)
{
    CameraServicesScope scoped(WithScreen());
    Camera* native = NewCamera("Eye");
    ve::Camera* camera = Script(native);
    ve::Camera_preRenderHandlers() = Handler("PreRender");
    ve::Camera_Render(camera);
    // A single entry means a single render. There is no "render" entry because that one is logged
    // by NothingDrawn, which a render started by a script doesn't use.
    EXPECT_EQ(script_fixtures::Log(), std::vector<std::string>({"preRenderHandlers"}));

    // A handler of the camera's own render asks for another: nothing more is rendered.
    ve::Camera_preRenderHandlers() = nullptr;
    ve::Camera_postRenderHandlers() = Handler("RenderAgain");
    // Serves as a counter: a nested render would have to cull again and would add a second
    // "preCullHandlers" after "renderAgain".
    ve::Camera_preCullHandlers() = Handler("PreCull");
    script_fixtures::Log().clear();
    CullResults results;
    native->Cull(results);
    NothingDrawn render;
    native->Render(results, *GetGlobalPassContext(), kRenderFlagSetViewport, render);
    EXPECT_EQ(script_fixtures::Log(), std::vector<std::string>({"preCullHandlers", "render", "renderAgain"}));
    EXPECT_EQ(CatchManaged([&] { ve::Camera_Render(nullptr); }).className, "System.NullReferenceException");
}
