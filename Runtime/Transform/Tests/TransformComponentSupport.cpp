/*
 * Sets up the classes and message handlers that the component tests need, and creates and destroys
 * their game objects. The environment provides the class implementations first and hooks the
 * handlers afterwards; from then on each message to a recorder adds a line to the one list behind
 * Messages. That list lives across tests and is not cleared here, so a test has to clear it before
 * the part it checks.
 */
#include "Runtime/Transform/Tests/TransformComponentSupport.h"

#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyOps.h"

std::vector<std::string>& Messages()
{
    static std::vector<std::string> messages;
    return messages;
}

void MessageRecorder::Deactivate(int operation)
{
    // The base class goes first, so the callback runs after its part of the deactivation.
    Component::Deactivate(operation);
    if (onDeactivate)
        onDeactivate(this);
}

namespace
{
    // The message is a template argument because the handler does not take it from its parameters.
    // Each message thus gets a function of its own, and one sent to B is logged as
    // "B:OnTransformParentChanged".
    template<const MessageDescriptor* Message>
    void Record(Component* receiver, int, MessageData&)
    {
        Messages().push_back(std::string(receiver->GetName()) + ":" + Message->name);
    }
}

void TransformComponentTestEnvironment::BeforeEngineClasses()
{
    CreateTransformChangeDispatch();
    CreateTransformHierarchyChangeDispatch();
    ProvideTransformClassImplementations();
    ProvideEngineClassImplementation(ClassID::MeshFilter, ConcreteClassImplementation<MessageRecorder>());
    ProvideEngineClassImplementation(ClassID::SpriteRenderer, ConcreteClassImplementation<FakeSpriteRenderer>());
}

void TransformComponentTestEnvironment::AfterEngineClasses()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    // The handlers are registered for MeshFilter because that is the type a MessageRecorder
    // reports.
    table.RegisterHandler(TYPEOF(MeshFilter), kOnBeforeTransformParentChangedMessage, &Record<&kOnBeforeTransformParentChangedMessage>, nullptr);
    table.RegisterHandler(TYPEOF(MeshFilter), kOnTransformParentChangedMessage, &Record<&kOnTransformParentChangedMessage>, nullptr);
    table.RegisterHandler(TYPEOF(MeshFilter), kOnTransformChildrenChangedMessage, &Record<&kOnTransformChildrenChangedMessage>, nullptr);
    table.RegisterHandler(TYPEOF(MeshFilter), kOnRectTransformDimensionsChangeMessage, &Record<&kOnRectTransformDimensionsChangeMessage>, nullptr);
    table.RegisterHandler(TYPEOF(MeshFilter), kOnRectTransformRemovedMessage, &Record<&kOnRectTransformRemovedMessage>, nullptr);
}

GameObject* NewObject(const char* name, const TypeRecord* transformType)
{
    GameObject* go = CreateObjectOfType<GameObject>();
    go->SetName(name);
    // Created from a type record instead of a template argument, so that a caller can choose the
    // transform class at run time; null means Transform.
    Object* t = ProduceObjectFromType(transformType ? transformType : TYPEOF(Transform), transformType ? transformType : TYPEOF(Transform), 0,
                                      kMemBaseObject, kCreateObjectDefault);
    t->Reset();
    // The transform is added before the recorder. DestroyObject removes components from the back,
    // so the transform is deleted last.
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
    // Each recursive call takes the last child out of this list, which is what ends the loop.
    while (t.GetChildCount() > 0)
        DestroyObject(t.GetChild(t.GetChildCount() - 1).GetGameObjectPtr());
    go->MarkBeingDestroyed();
    // Has to happen while the transform still exists, thus before the components are deleted
    // below.
    RemoveFromHierarchyForDestroy(t);
    while (go->GetComponentCount() > 0)
    {
        Component* component = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
        // Popped before the deletion, so the container does not hold a pointer to a deleted
        // component.
        go->GetComponentContainerInternal().pop_back();
        DeleteEngineObject(component);
    }
    DeleteEngineObject(go);
}
