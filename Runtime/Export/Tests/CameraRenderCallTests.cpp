// A script on a camera's game object hears one render's messages in order: OnPreCull, the
// renderers' OnWillRenderObject, OnPreRender, OnPostRender, then OnRenderObject from the render
// manager's list.
#include <memory>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/CullingTestSupport.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Jobs/Jobs.h"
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
        GameObject* gameObject = nullptr;
        void SendWillRenderObject() override { gameObject->SendEngineMessage(kOnWillRenderObjectMessage); }
    };

    class NothingDrawn : public Camera::PerformRenderFunction
    {
    public:
        void Perform(Camera&, int, CullResults&) override { script_fixtures::Log().push_back("render"); }
    };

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
            GetRendererScene().Clear();
            DestroyGlobalPassContext();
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
    MonoServices mono = GetMonoServices();
    mono.getOnRenderObjectList = [] { return &GetRenderManager()->GetRenderObjectBehaviours(); };
    ScopedServices<MonoServices, GetMonoServices, InstallMonoServices> scoped(mono);

    GameObject* eye = NewGameObject("Eye");
    Camera* camera = CreateObjectOfType<Camera>();
    camera->Reset();
    eye->AddComponentInternal(camera);
    ASSERT_NE(AddScript(eye, script_fixtures::GetClasses().messages), nullptr);

    WillRenderRenderer renderer;
    renderer.gameObject = eye;
    RendererScene& scene = GetRendererScene();
    renderer.SetSceneHandle(scene.AddRenderer(renderer));
    scene.GetBounds(renderer.GetSceneHandle()) = AABB(Vector3f(0, 0, 10), Vector3f(0.5f, 0.5f, 0.5f));
    scene.GetNode(renderer.GetSceneHandle()).flags |= 1 << 28;

    script_fixtures::Log().clear();
    CullResults results;
    camera->Cull(results);
    NothingDrawn render;
    camera->Render(results, *GetGlobalPassContext(), kRenderFlagSetViewport, render);
    EXPECT_EQ(script_fixtures::Log(), std::vector<std::string>({"Receiver.OnPreCull", "Receiver.OnWillRenderObject", "Receiver.OnPreRender", "render",
                                                                "Receiver.OnPostRender", "Receiver.OnRenderObject"}));
}
