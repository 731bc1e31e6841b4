/*
 * Registers the engine classes these tests need, then gives each test fresh services and helpers
 * that build and delete game object trees. The environment also hooks the mesh filter message,
 * whose name lands in the list that SetUp empties and ReceivedRendererMessages hands out. Objects
 * are remembered by instance ID rather than by pointer, so whatever a test has already deleted is
 * skipped in clean-up. The animation double's job function can run on any thread, so the jobs it
 * records sit in one static list behind a mutex.
 */
#include "Runtime/Graphics/Mesh/Renderers/Tests/MeshRenderersTestSupport.h"

#include <mutex>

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
    // Sent before the base clean-up, so that listeners drop their bindings while this is still a
    // complete Behaviour.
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

// A component already deleted is not found by its ID, and dynamic_cast turns both that null and a
// component of another class into null, so just the surviving LOD groups unregister. The manager
// goes after them.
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
    // Activation comes last, when the transform is attached and in position.
    if (active)
        go->SetActive(true);
    return go;
}

Transform& MeshRenderersFixture::NewNode(const char* name, Transform* parent, const Vector3f& localPosition, std::vector<int32_t>& roots)
{
    GameObject* go = NewGameObject(name);
    if (parent == nullptr)
        roots.push_back(go->GetInstanceID());
    Transform& t = *go->QueryComponent<Transform>();
    if (parent != nullptr)
        EXPECT_TRUE(SetParent(t, parent, kLocalPositionStays));
    // Set after parenting, so the value is relative to the new parent.
    t.SetLocalPosition(localPosition);
    return t;
}

// Trees go before meshes, so no renderer outlives the mesh it uses.
void MeshRenderersFixture::DestroyTracked(const std::vector<int32_t>& roots, const std::vector<int32_t>& meshes)
{
    for (int32_t id : roots)
        if (GameObject* go = dynamic_cast<GameObject*>(FindRegisteredObject(id)))
            DestroyGameObjectTree(go);
    for (int32_t id : meshes)
        if (Object* mesh = FindRegisteredObject(id))
            DeleteEngineObject(mesh);
}

void MeshRenderersFixture::DestroyGameObjectTree(GameObject* go)
{
    Transform& t = *go->QueryComponent<Transform>();
    // Each recursive call takes the child's transform out of the hierarchy, which lowers the count
    // and ends the loop.
    while (t.GetChildCount() > 0)
        DestroyGameObjectTree(t.GetChild(t.GetChildCount() - 1).GetGameObjectPtr());
    go->MarkBeingDestroyed();
    // The component leaves the container before it is deleted, so the container never holds a
    // dangling pointer.
    auto deleteLast = [go] {
        Component* component = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
        go->GetComponentContainerInternal().pop_back();
        DeleteEngineObject(component);
    };
    // Stops at one component: NewGameObject adds the Transform first, so it is the one left at
    // index 0.
    while (go->GetComponentCount() > 1)
        deleteLast();
    RemoveFromHierarchyForDestroy(t);
    while (go->GetComponentCount() > 0)
        deleteLast();
    DeleteEngineObject(go);
}

namespace
{
    std::mutex s_RanJobsMutex;
    std::vector<SkinMatrixJobData> s_RanJobs;
}

AnimationModuleDouble::AnimationModuleDouble() { skinMatrices = &AnimationModuleDouble::Run; }

// With the skeleton {Root, B0, B1, B2}, the hashes of {B2, B0, B1} give 3, 1, 2. An unknown hash
// returns false at once, with the entries before it already written. Of equal hashes in the
// skeleton the first wins.
bool AnimationModuleDouble::GetSkeletonBoneIndices(Animator&, const uint32_t* hashes, int count, void* out, bool sixteenBit)
{
    for (int i = 0; i < count; ++i)
    {
        size_t index = 0;
        while (index < skeleton.size() && skeleton[index] != hashes[i])
            ++index;
        if (index == skeleton.size())
            return false;
        if (sixteenBit)
            static_cast<uint16_t*>(out)[i] = uint16_t(index);
        else
            static_cast<uint32_t*>(out)[i] = uint32_t(index);
    }
    return true;
}

void AnimationModuleDouble::Run(SkinMatrixJobData& job)
{
    {
        // The copy is taken before a self-owned job is destroyed below. The lock covers the list
        // alone, so matrices are written without holding up other workers.
        std::lock_guard<std::mutex> lock(s_RanJobsMutex);
        s_RanJobs.push_back(job);
    }
    for (int i = 0; i < job.boneCount; ++i)
        job.output[i].SetTranslate(Vector3f(float(job.skeletonIndices[i]), 0, 0));
    // A job that is not self-owned stays with its creator, who must destroy it.
    if (job.selfOwned)
        DestroySkinMatrixJobData(&job);
}

std::vector<SkinMatrixJobData> AnimationModuleDouble::RanJobs()
{
    // The lock is held while the list is copied, so the caller can read its copy while workers go
    // on adding jobs.
    std::lock_guard<std::mutex> lock(s_RanJobsMutex);
    return s_RanJobs;
}

void AnimationModuleDouble::ClearRanJobs()
{
    std::lock_guard<std::mutex> lock(s_RanJobsMutex);
    s_RanJobs.clear();
}
