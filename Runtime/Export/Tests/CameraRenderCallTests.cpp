// A script on a camera's game object hears one render's messages in order: OnPreCull, the
// renderers' OnWillRenderObject, OnPreRender, OnPostRender, then OnRenderObject from the render
// manager's list. A managed culling group hears the events of its camera's cull.
#include <memory>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/CullingGroupApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/CullingTestSupport.h"
#include "Runtime/Export/Tests/CameraCallTestSupport.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Mono/Tests/ScriptComponentFixtures.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    // A visible renderer of the scene that wants OnWillRenderObject for its game object.
    struct WillRenderRenderer : CullingRendererDouble
    {
        // Has to be set before the cull, since the message is sent through it without a check.
        GameObject* gameObject = nullptr;
        // Passes the call on as an engine message to the game object, where the script on the
        // camera hears it and logs it among the camera's own messages.
        void SendWillRenderObject() override { gameObject->SendEngineMessage(kOnWillRenderObjectMessage); }
    };

    // Builds what a real cull and render need, each test with its own set, and takes it down in
    // the reverse order. The base class is set up first and torn down last.
    class CameraRenderCallTest : public ExportCallTest
    {
    protected:
        void SetUp() override
        {
            ExportCallTest::SetUp();
            CreateRenderManager();
            CreateJobQueue("Test Job System", "Worker Thread", 2);
            SetGfxDeviceForTests(&device);
            CreateGlobalPassContext();
        }
        void TearDown() override
        {
            // A test's renderer lives on the stack of the test body, so the scene has to drop its
            // entry before the rest is taken down.
            GetRendererScene().Clear();
            DestroyGlobalPassContext();
            // The device is a member of this fixture; uninstalling it here keeps the global
            // pointer from outliving it.
            SetGfxDeviceForTests(nullptr);
            if (IsJobQueueCreated())
                DestroyJobSystem();
            DestroyRenderManager();
            ExportCallTest::TearDown();
        }
        TestGfxDevice device{11};
    };
}

TEST_F(CameraRenderCallTest, ScriptMessagesOfOneRenderArriveInOrder)
{
    // Must be installed before the script is added below, or the final OnRenderObject would have
    // no entry in the render manager's list to come from.
    MonoServices mono = GetMonoServices();
    mono.getOnRenderObjectList = [] { return &GetRenderManager()->GetRenderObjectBehaviours(); };
    ScopedServices<MonoServices, GetMonoServices, InstallMonoServices> scoped(mono);

    GameObject* eye = NewGameObject("Eye");
    Camera* camera = CreateObjectOfType<Camera>();
    camera->Reset();
    eye->AddComponentInternal(camera);
    ASSERT_NE(AddScript(eye, script_fixtures::GetClasses().messages), nullptr);

    // The scene refers to this local object, so it has to stay alive through both the cull and the
    // render.
    WillRenderRenderer renderer;
    renderer.gameObject = eye;
    RendererScene& scene = GetRendererScene();
    // The handle returned by the scene is stored in the renderer, and the next two lines use it to
    // reach the renderer's bounds and node.
    renderer.SetSceneHandle(scene.AddRenderer(renderer));
    // A cube with half-size 0.5 centred 10 units ahead of the camera, so it spans z from 9.5 to
    // 10.5 and survives the cull.
    scene.GetBounds(renderer.GetSceneHandle()) = AABB(Vector3f(0, 0, 10), Vector3f(0.5f, 0.5f, 0.5f));
    scene.GetNode(renderer.GetSceneHandle()).flags |= 1 << 28;

    script_fixtures::Log().clear();
    CullResults results;
    // The render takes the results of this cull, and OnPreCull is raised here, so the log is
    // cleared before this call and not after it.
    camera->Cull(results);
    NothingDrawn render;
    camera->Render(results, *GetGlobalPassContext(), kRenderFlagSetViewport, render);
    EXPECT_EQ(script_fixtures::Log(), std::vector<std::string>({"Receiver.OnPreCull", "Receiver.OnWillRenderObject", "Receiver.OnPreRender", "render",
                                                                "Receiver.OnPostRender", "Receiver.OnRenderObject"}));
}

namespace
{
    // The callback of the managed culling group: records each event it hears.
    class GroupListener : public managed::Object
    {
    public:
        // Writes an event as index:previous>current, with the states as numbers, so one string
        // comparison covers all three fields.
        void OnStateChanged(VeltoEngine::CullingGroupEvent event)
        {
            Heard().push_back(std::to_string(event.m_Index) + ":" + std::to_string(event.m_PrevState) + ">" + std::to_string(event.m_ThisState));
        }
        // Static because the test reads it without going through the listener object; the test
        // empties it before each cull.
        static std::vector<std::string>& Heard()
        {
            static std::vector<std::string> heard;
            return heard;
        }
    };

    // Declares without looking for an existing class, so it may run only once in a process. The
    // static in the test below sees to that.
    void DeclareGroupListener(managed::Image* image)
    {
        managed::DeclareClass<GroupListener>(image, "CameraRenderCallTests", "GroupListener").Method<&GroupListener::OnStateChanged>("OnStateChanged");
    }
}

TEST_F(CameraRenderCallTest, ACullsGroupEventsReachTheManagedCallbackInOrder)
{
    // Once per process: a repeated run finds the listener's class declared already.
    static const bool declared = (managed::RegisterImageContents("CameraRenderCallTests.dll", &DeclareGroupListener), true);
    (void)declared;
    GameObject* eye = NewGameObject("Eye");
    Camera* camera = CreateObjectOfType<Camera>();
    camera->Reset();
    eye->AddComponentInternal(camera);

    // In front of the camera and near; behind it and beyond the one band's distance.
    const Vector4f spheres[2] = {Vector4f(0, 0, 10, 1), Vector4f(0, 0, -30, 1)};
    // One distance makes two bands: the sphere 10 units away is within 20 and falls in band 0, the
    // one 30 units away falls in band 1.
    const float distances[1] = {20};
    // The test doesn't delete the group itself. It is handed to the managed object, and
    // CullingGroup_Dispose ends its life.
    CullingGroup* group = new (VELTO_MALLOC(kMemCulling, sizeof(CullingGroup))) CullingGroup();
    group->SetBoundingSpheres(spheres);
    group->SetBoundingSphereCount(2);
    group->SetBoundingDistances(distances, 1);
    // The group is tied to its camera by instance ID, so only the cull of that camera is meant to
    // drive these events.
    group->SetTargetCamera(camera->GetInstanceID());
    group->SetRegistered(true);

    auto* managedGroup = static_cast<VeltoEngine::CullingGroup*>(managed::ObjectNew(managed::ClassOf<VeltoEngine::CullingGroup>()));
    // The two halves are linked both ways: m_Ptr leads from the managed object to the native
    // group, and SetManagedObject below leads back, so that the cull can find the callback.
    managedGroup->m_Ptr = group;
    managed::Object* listener = managed::ObjectNew(managed::ClassOf<GroupListener>());
    managedGroup->m_OnStateChanged =
        managed::DelegateNew(VeltoEngine::CullingGroup_StateChangedClass(), listener, managed::ClassGetMethodFromName(managed::ClassOf<GroupListener>(), "OnStateChanged", 1));
    group->SetManagedObject(managedGroup);

    GroupListener::Heard().clear();
    CullResults results;
    // Both spheres start in state 0. Sphere 0 is visible in band 0 and goes to 128, the visible
    // bit alone; sphere 1 is behind the camera in band 1 and goes to 1, without that bit.
    camera->Cull(results);
    // The visible sphere's event first, then the other changes.
    EXPECT_EQ(GroupListener::Heard(), std::vector<std::string>({"0:0>128", "1:0>1"}));

    // A second cull changes nothing: the callback hears nothing.
    GroupListener::Heard().clear();
    // Camera and spheres haven't moved, so the new states equal the stored ones and no event is
    // due.
    CullResults again;
    camera->Cull(again);
    EXPECT_TRUE(GroupListener::Heard().empty());

    // Disposing also clears the managed object's pointer, so it can't lead to the released group
    // afterwards.
    VeltoEngine::CullingGroup_Dispose(managedGroup);
    EXPECT_EQ(nullptr, managedGroup->m_Ptr);
}
