#include "Runtime/Graphics/Mesh/Renderers/Tests/MeshRenderersTestSupport.h"

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/LODGroup.h"
#include "Runtime/Graphics/Mesh/Renderers/LODGroupManager.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderersLayer.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Shaders/Material/MaterialsServices.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class MeshRenderersTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideRendererClassImplementation();
            ProvideMeshClassImplementation();
            ProvideMeshRendererClassImplementations();
            ProvideEngineClassImplementation(ClassID::Animator, ConcreteClassImplementation<AnimatorDouble>());
            // Skin preparation reads the quality level's bones per vertex and the player's GPU skinning.
            ProvideEngineClassImplementation(ClassID::QualitySettings, ConcreteClassImplementation<QualitySettings>());
            ProvideEngineClassImplementation(ClassID::PlayerSettings, ConcreteClassImplementation<PlayerSettings>());
        }
        void AfterEngineClasses() override
        {
            GetMessageHandlerTable().RegisterHandler(TYPEOF(SkinnedMeshRenderer), kOnMeshFilterChangedMessage, &Record, nullptr);
        }
        static void Record(Component*, int messageIndex, MessageData&)
        {
            ReceivedRendererMessages().push_back(GetMessageDescriptor(messageIndex)->name);
        }
    };
}

VELTO_TEST_ENVIRONMENT(MeshRenderersTestEnvironment);

void AnimatorDouble::CleanupBeforeDelete()
{
    Object::InvokeEventCallbacks(this, kObjectEventAnimatorClearEvaluation);
    Behaviour::CleanupBeforeDelete();
}

std::vector<std::string>& ReceivedRendererMessages()
{
    static std::vector<std::string> messages;
    return messages;
}

void MeshRenderersFixture::SetUp()
{
    ReceivedRendererMessages().clear();
    CameraServices camera;
    SettingsServices settings;
    MaterialsServices materials;
    FillMeshRenderersServices(camera, settings, materials);
    InstallCameraServices(camera);
    InstallSettingsServices(settings);
    InstallMaterialsServices(materials);
}

void MeshRenderersFixture::TearDown()
{
    // The groups let go of their renderers before the objects the test left are deleted.
    for (int32_t id : m_Components)
        if (LODGroup* group = dynamic_cast<LODGroup*>(FindRegisteredObject(id)))
            group->Unregister();
    m_Components.clear();
    DestroyLODGroupManager();
    ResetCameraServices();
    ResetSettingsServices();
    ResetMaterialsServices();
}

GameObject* MeshRenderersFixture::NewGameObject(const char* name, const Vector3f& position, bool active)
{
    GameObject* go = CreateObjectOfType<GameObject>();
    go->SetName(name);
    Object* transform = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
    transform->Reset();
    go->AddComponentInternal(static_cast<Component*>(transform));
    static_cast<Transform*>(transform)->SetPosition(position);
    if (active)
        go->SetActive(true);
    return go;
}

void MeshRenderersFixture::DestroyGameObjectTree(GameObject* go)
{
    Transform& t = *go->QueryComponent<Transform>();
    while (t.GetChildCount() > 0)
        DestroyGameObjectTree(t.GetChild(t.GetChildCount() - 1).GetGameObjectPtr());
    go->MarkBeingDestroyed();
    auto deleteLast = [go] {
        Component* component = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
        go->GetComponentContainerInternal().pop_back();
        DeleteEngineObject(component);
    };
    while (go->GetComponentCount() > 1)
        deleteLast();
    RemoveFromHierarchyForDestroy(t);
    while (go->GetComponentCount() > 0)
        deleteLast();
    DeleteEngineObject(go);
}
