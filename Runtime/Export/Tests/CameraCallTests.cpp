// VeltoEngine.Camera's static members over the render manager's lists: the count, the filled array
// and the current camera.
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Mono/Tests/ScriptComponentFixtures.h"
#include "Testing/Harness/ScopedServices.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
    // Finds an engine call by its full script name and gives it the signature the caller names.
    // The cast checks nothing, so that signature has to match the registered function. A missing
    // name fails the test but doesn't stop it, so callers check for null before calling.
    template<class Function>
    Function* CameraCall(const char* name)
    {
        const void* function = managed::LookupInternalCall(name);
        EXPECT_NE(nullptr, function) << name;
        return reinterpret_cast<Function*>(const_cast<void*>(function));
    }

    // A render manager is enough here: these tests read and change its lists and draw nothing, so
    // no device or job queue is made.
    class CameraCallTest : public ExportCallTest
    {
    protected:
        void SetUp() override
        {
            ExportCallTest::SetUp();
            CreateRenderManager();
        }
        void TearDown() override
        {
            DestroyRenderManager();
            ExportCallTest::TearDown();
        }

        // The camera gets no game object and is put in the list by hand. Depth and target are set
        // before AddCamera, so it is added with its final values.
        Camera* ListedCamera(float depth, bool offscreen)
        {
            Camera* camera = CreateObjectOfType<Camera>();
            camera->Reset();
            camera->SetDepth(depth);
            if (offscreen)
            {
                // Only the id decides the list: any object stands in for the target texture here.
                GameObject* target = NewGameObject("Target");
                camera->SetTargetBuffers(target->GetInstanceID(), 0, nullptr, nullptr, nullptr);
            }
            GetRenderManager()->AddCamera(*camera);
            return camera;
        }
    };
}

TEST_F(CameraCallTest, AllCamerasFillTheArrayOnScreenFirstAndClearTheRest)
{
    auto count = CameraCall<int32_t()>("VeltoEngine.Camera::get_allCamerasCount");
    auto getAll = CameraCall<int32_t(ScriptingArrayPtr)>("VeltoEngine.Camera::GetAllCameras");
    auto current = CameraCall<ScriptingObjectPtr()>("VeltoEngine.Camera::get_current");
    ASSERT_TRUE(count != nullptr && getAll != nullptr && current != nullptr);
    // Before any camera is added the count is 0, so the 3 below comes from these cameras alone.
    EXPECT_EQ(count(), 0);

    // Added out of order on purpose: depths 2, -5 and 1, the second with a target texture. The
    // result is 1, 2, -5: on-screen cameras come first by rising depth, and the offscreen one
    // follows although its depth is the lowest.
    Camera* back = ListedCamera(2, false);
    Camera* texture = ListedCamera(-5, true);
    Camera* front = ListedCamera(1, false);
    EXPECT_EQ(count(), 3);

    const CoreScriptingClasses* classes = GetCoreScriptingClasses();
    ScriptingArrayPtr array = ScriptingArrayNew(classes->object, sizeof(ScriptingObjectPtr), 5);
    // Fills all five slots with a live object, so the nulls expected in slots 3 and 4 prove that
    // the call cleared them; a new array would be null anyway.
    ScriptingObjectPtr stale = Wrap<managed::Object>(NewGameObject("Stale"));
    for (size_t i = 0; i < 5; ++i)
        ScriptingArraySetRef(array, i, stale);
    EXPECT_EQ(getAll(array), 3);
    EXPECT_EQ(ScriptingArrayGetRef(array, 0), Wrap<managed::Object>(front));
    EXPECT_EQ(ScriptingArrayGetRef(array, 1), Wrap<managed::Object>(back));
    EXPECT_EQ(ScriptingArrayGetRef(array, 2), Wrap<managed::Object>(texture));
    EXPECT_EQ(ScriptingArrayGetRef(array, 3), nullptr);
    EXPECT_EQ(ScriptingArrayGetRef(array, 4), nullptr);

    // Two slots for three cameras: the call must raise and not fill what fits.
    ScriptingArrayPtr shortArray = ScriptingArrayNew(classes->object, sizeof(ScriptingObjectPtr), 2);
    const RaisedException raised = CatchManaged([&] { getAll(shortArray); });
    EXPECT_EQ(raised.className, "System.ArgumentException");
    EXPECT_EQ(raised.message, "Passed in array to fill with cameras is to small to hold the number of cameras. Use Camera.allCamerasCount to get the "
                              "needed size.");
    EXPECT_EQ(CatchManaged([&] { getAll(nullptr); }).className, "System.NullReferenceException");

    // Being in the list doesn't make a camera current; that takes SetCurrentCamera.
    EXPECT_EQ(current(), nullptr);
    GetRenderManager()->SetCurrentCamera(back, nullptr);
    EXPECT_EQ(current(), Wrap<managed::Object>(back));
}

TEST_F(CameraCallTest, BehavioursWithOnRenderObjectGetItFromTheRenderManagerWhileEnabled)
{
    MonoServices mono = GetMonoServices();
    // The behaviours register through this service, so it has to be in place before the first
    // script is added.
    mono.getOnRenderObjectList = [] { return &GetRenderManager()->GetRenderObjectBehaviours(); };
    ScopedServices<MonoServices, GetMonoServices, InstallMonoServices> scoped(mono);

    GameObject* gameObject = NewGameObject("Receiver");
    MonoBehaviour* receiver = AddScript(gameObject, script_fixtures::GetClasses().messages);
    ASSERT_NE(receiver, nullptr);
    NewGameObject("Other");
    AddScript(NewGameObject("Ticker"), script_fixtures::GetClasses().ticker);  // no OnRenderObject: not listed
    // Of the three game objects one has no script and one has a script without the message, which
    // leaves one entry.
    EXPECT_EQ(GetRenderManager()->GetRenderObjectBehaviours().size(), 1u);

    script_fixtures::Log().clear();
    GetRenderManager()->InvokeOnRenderObjectCallbacks();
    EXPECT_EQ(script_fixtures::Log(), std::vector<std::string>({"Receiver.OnRenderObject"}));
    EXPECT_EQ(GetRenderManager()->GetRenderObjectBehaviours().size(), 1u) << "the list is whole again after the calls";

    // Disabling takes the behaviour out of the list itself, so the second round has nobody to call
    // and the list ends up empty.
    receiver->SetEnabled(false);
    script_fixtures::Log().clear();
    GetRenderManager()->InvokeOnRenderObjectCallbacks();
    EXPECT_TRUE(script_fixtures::Log().empty());
    EXPECT_TRUE(GetRenderManager()->GetRenderObjectBehaviours().empty());
}
