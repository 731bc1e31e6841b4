#include "Runtime/Transform/Tests/TransformComponentSupport.h"
#include "Runtime/Objects/Tests/EngineClassStartup.h"

#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

std::vector<std::string>& Messages()
{
    static std::vector<std::string> messages;
    return messages;
}

void MessageRecorder::Deactivate(int operation)
{
    Component::Deactivate(operation);
    if (onDeactivate)
        onDeactivate(this);
}

namespace
{
    template<const MessageDescriptor* Message>
    void Record(Component* receiver, int, MessageData&)
    {
        Messages().push_back(std::string(receiver->GetName()) + ":" + Message->name);
    }
}

void EnsureTransformObjectModelStarted()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    CreateTransformChangeDispatch();
    CreateTransformHierarchyChangeDispatch();
    ProvideTransformClassImplementations();
    EngineClassImplementation recorder;
    recorder.factory = &ProduceEngineObject<MessageRecorder>;
    recorder.size = int32_t(sizeof(MessageRecorder));
    ProvideEngineClassImplementation(33, recorder);
    EngineClassImplementation sprite;
    sprite.factory = &ProduceEngineObject<FakeSpriteRenderer>;
    sprite.size = int32_t(sizeof(FakeSpriteRenderer));
    ProvideEngineClassImplementation(212, sprite);
    StartEngineClassesForTests();
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(TYPEOF(MeshFilter), kOnBeforeTransformParentChangedMessage, &Record<&kOnBeforeTransformParentChangedMessage>, nullptr);
    table.RegisterHandler(TYPEOF(MeshFilter), kOnTransformParentChangedMessage, &Record<&kOnTransformParentChangedMessage>, nullptr);
    table.RegisterHandler(TYPEOF(MeshFilter), kOnTransformChildrenChangedMessage, &Record<&kOnTransformChildrenChangedMessage>, nullptr);
    table.RegisterHandler(TYPEOF(MeshFilter), kOnRectTransformDimensionsChangeMessage, &Record<&kOnRectTransformDimensionsChangeMessage>, nullptr);
    table.RegisterHandler(TYPEOF(MeshFilter), kOnRectTransformRemovedMessage, &Record<&kOnRectTransformRemovedMessage>, nullptr);
    table.CheckParameterTypes();
}

GameObject* NewObject(const char* name, const TypeRecord* transformType)
{
    GameObject* go = CreateObjectOfType<GameObject>();
    go->SetName(name);
    Object* t = ProduceObjectFromType(transformType ? transformType : TYPEOF(Transform), transformType ? transformType : TYPEOF(Transform), 0,
                                      kMemBaseObject, kCreateObjectDefault);
    t->Reset();
    go->AddComponentInternal(static_cast<Component*>(t));
    MessageRecorder* recorder = CreateObjectOfType<MessageRecorder>();
    go->AddComponentInternal(recorder);
    go->SetActive(true);
    return go;
}

Transform& TransformOf(GameObject* go) { return *static_cast<Transform*>(go->GetTransformComponent()); }

void DestroyObject(GameObject* go)
{
    Transform& t = TransformOf(go);
    while (t.GetChildCount() > 0)
        DestroyObject(t.GetChild(t.GetChildCount() - 1).GetGameObjectPtr());
    go->MarkBeingDestroyed();
    RemoveFromHierarchyForDestroy(t);
    while (go->GetComponentCount() > 0)
    {
        Component* component = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
        go->GetComponentContainerInternal().pop_back();
        DeleteEngineObject(component);
    }
    DeleteEngineObject(go);
}

FakeScene gSceneA;

std::vector<Transform*> FakeScene::Roots() const
{
    std::vector<Transform*> out;
    for (const Transform::SceneRootLink* l = head.next; l != &head; l = l->next)
        out.push_back(l->owner);
    return out;
}

namespace
{
    RuntimeScene* SceneA() { return reinterpret_cast<RuntimeScene*>(&gSceneA); }
    void AddRoot(RuntimeScene* scene, Transform& root)
    {
        FakeScene* s = reinterpret_cast<FakeScene*>(scene);
        Transform::SceneRootLink& link = root.GetSceneRootLink();
        link.prev = s->head.prev;
        link.next = &s->head;
        s->head.prev->next = &link;
        s->head.prev = &link;
    }
    void RemoveRoot(Transform& root)
    {
        Transform::SceneRootLink& link = root.GetSceneRootLink();
        link.prev->next = link.next;
        link.next->prev = link.prev;
    }
    TransformSceneHooks MakeHooks()
    {
        TransformSceneHooks hooks;
        hooks.getSceneForNewRoot = SceneA;
        hooks.getActiveScene = SceneA;
        hooks.addRoot = AddRoot;
        hooks.removeRoot = RemoveRoot;
        return hooks;
    }
    TransformSceneHooks gHooks = MakeHooks();
}

void InstallFakeSceneHooks()
{
    TransformServices services = GetTransformServices();
    services.scene = gHooks;
    InstallTransformServices(services);
}

void RemoveFakeSceneHooks()
{
    TransformServices services = GetTransformServices();
    services.scene = TransformSceneHooks();
    InstallTransformServices(services);
}
