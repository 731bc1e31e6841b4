#include "Runtime/GameCode/Tests/CloneTestSupport.h"
#include "Runtime/Objects/Tests/EngineClassStartup.h"

#include <string>

#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Runtime/Transform/TransformServices.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

std::vector<std::string>& AwakeLog()
{
    static std::vector<std::string> log;
    return log;
}

namespace
{
    void Record(const Object& object, AwakeFromLoadMode mode)
    {
        AwakeLog().push_back(std::string(object.GetClassName()) + ":" + object.GetName() + ":" + std::to_string(int(mode)));
    }

    // One scene: a circular list of root links.
    Transform::SceneRootLink gSceneHead;
    RuntimeScene* TheScene() { return reinterpret_cast<RuntimeScene*>(&gSceneHead); }
    void AddRoot(RuntimeScene*, Transform& root)
    {
        Transform::SceneRootLink& link = root.GetSceneRootLink();
        link.prev = gSceneHead.prev;
        link.next = &gSceneHead;
        gSceneHead.prev->next = &link;
        gSceneHead.prev = &link;
    }
    void RemoveRoot(Transform& root)
    {
        Transform::SceneRootLink& link = root.GetSceneRootLink();
        link.prev->next = link.next;
        link.next->prev = link.prev;
        link.next = link.prev = nullptr;
    }
    TransformSceneHooks MakeSceneHooks()
    {
        TransformSceneHooks hooks;
        hooks.getSceneForNewRoot = TheScene;
        hooks.getActiveScene = TheScene;
        hooks.addRoot = AddRoot;
        hooks.removeRoot = RemoveRoot;
        return hooks;
    }
    TransformSceneHooks gSceneHooks = MakeSceneHooks();

    template<class T>
    EngineClassImplementation Implementation()
    {
        EngineClassImplementation implementation;
        implementation.factory = &ProduceEngineObject<T>;
        implementation.size = int32_t(sizeof(T));
        return implementation;
    }
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(RefComponent)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(TagComponent)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(MaterialDouble)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(ScriptDouble)

void RefComponent::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Component::AwakeAfterLoad(mode);
    if (GameObject* go = GetGameObjectPtr())
    {
        sawGameObjectAwake = go->IsInActiveList();
        Transform* transform = static_cast<Transform*>(go->GetTransformComponent());
        sawTransformAwake = transform != nullptr && transform->IsInSceneRootList();
    }
    Record(*this, mode);
}

void TagComponent::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Component::AwakeAfterLoad(mode);
    Record(*this, mode);
}

void MaterialDouble::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeAfterLoad(mode);
    Record(*this, mode);
}

void EnsureCloneTestStartup()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    CreateTransformChangeDispatch();
    CreateTransformHierarchyChangeDispatch();
    ProvideTransformClassImplementations();
    ProvideEngineClassImplementation(23, Implementation<RefComponent>());
    ProvideEngineClassImplementation(33, Implementation<TagComponent>());
    ProvideEngineClassImplementation(21, Implementation<MaterialDouble>());
    ProvideEngineClassImplementation(114, Implementation<ScriptDouble>());
    StartEngineClassesForTests();
    GetMessageHandlerTable().CheckParameterTypes();
}

void InstallSceneDouble()
{
    gSceneHead.next = gSceneHead.prev = &gSceneHead;
    TransformServices services = GetTransformServices();
    services.scene = gSceneHooks;
    InstallTransformServices(services);
}

void RemoveSceneDouble()
{
    // Roots still listed are unlinked so that the list can be dropped.
    while (gSceneHead.next != &gSceneHead && gSceneHead.next != nullptr)
        RemoveRoot(*gSceneHead.next->owner);
    TransformServices services = GetTransformServices();
    services.scene = TransformSceneHooks();
    InstallTransformServices(services);
}

GameObject* NewObject(const char* name, const TypeRecord* transformType)
{
    GameObject* go = CreateObjectOfType<GameObject>();
    go->SetName(name);
    const TypeRecord* type = transformType != nullptr ? transformType : TYPEOF(Transform);
    Object* transform = ProduceObjectFromType(type, type, 0, kMemBaseObject, kCreateObjectDefault);
    transform->Reset();
    go->AddComponentInternal(static_cast<Component*>(transform));
    go->SetActive(true);
    return go;
}

Transform& TransformOf(GameObject* go) { return *static_cast<Transform*>(go->GetTransformComponent()); }

void DestroyObject(GameObject* go)
{
    if (Transform* t = static_cast<Transform*>(go->GetTransformComponent()))
    {
        while (t->GetChildCount() > 0)
            DestroyObject(t->GetChild(t->GetChildCount() - 1).GetGameObjectPtr());
    }
    go->MarkBeingDestroyed();
    if (Transform* t = static_cast<Transform*>(go->GetTransformComponent()))
        RemoveFromHierarchyForDestroy(*t);
    while (go->GetComponentCount() > 0)
    {
        Component* component = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
        go->GetComponentContainerInternal().pop_back();
        DeleteEngineObject(component);
    }
    DeleteEngineObject(go);
}
