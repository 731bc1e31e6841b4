/*
 * Describes each physics class to the object model by class ID: how to make an instance, its size,
 * and which hooks to run. The provider function at the end only passes the hooks' addresses; the
 * message handlers are registered when a hook is run. From then on a message reaches a small free
 * function, which casts the receiver to its component type and forwards to one method.
 */
#include "Modules/Physics/PhysicsModule.h"

#include "Modules/Physics/PhysicsComponents.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/EngineClassImplementation.h"

namespace
{
    // The static_cast is unchecked, so this handler must be registered only for Collider or a type
    // derived from it. The same holds for each handler below and the type it casts to.
    void OnLayersChanged(Component* receiver, int, MessageData&) { static_cast<Collider*>(receiver)->ApplyLayer(); }
    void OnForceRecreateCollider(Component* receiver, int, MessageData&) { static_cast<Collider*>(receiver)->RecreateIfActive(); }

    void OnDidModifyMesh(Component* receiver, int, MessageData&) { static_cast<MeshCollider*>(receiver)->MarkMeshChanged(); }
    void OnDidModifyMeshDelete(Component* receiver, int, MessageData&) { static_cast<MeshCollider*>(receiver)->OnMeshDeleted(); }

    void OnAnimatorMoveBuiltin(Component* receiver, int, MessageData& data)
    {
        // A message with a null motion pointer is ignored, since the method takes a reference and
        // needs a real object.
        if (RootMotionData* motion = data.GetData<RootMotionData*>())
            static_cast<Rigidbody*>(receiver)->ApplyBuiltinRootMotion(*motion);
    }

    void InitializeRigidbodyClass()
    {
        // Names RootMotionData as the payload type because the handler reads one from the message.
        // The other registrations pass null, as their handlers ignore the message data.
        GetMessageHandlerTable().RegisterHandler(TYPEOF(Rigidbody), kOnAnimatorMoveBuiltinMessage, &OnAnimatorMoveBuiltin, TYPEOF_BUILTIN(RootMotionData));
    }

    void InitializeMeshColliderClass()
    {
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.RegisterHandler(TYPEOF(MeshCollider), kOnDidModifyMeshMessage, &OnDidModifyMesh, nullptr);
        table.RegisterHandler(TYPEOF(MeshCollider), kOnDidModifyMeshDeleteMessage, &OnDidModifyMeshDelete, nullptr);
    }

    void InitializeColliderClass()
    {
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.RegisterHandler(TYPEOF(Collider), kOnLayersChangedMessage, &OnLayersChanged, nullptr);
        table.RegisterHandler(TYPEOF(Collider), kForceRecreateColliderMessage, &OnForceRecreateCollider, nullptr);
    }

    // For classes that exist only as bases. The factory is ProduceNothing, so T is never
    // constructed here; sizeof needs just its full definition and works even when T has pure
    // virtual methods.
    template<class T>
    EngineClassImplementation AbstractClass(TypeCallback init)
    {
        EngineClassImplementation implementation;
        implementation.factory = &ProduceNothing;
        implementation.size = int32_t(sizeof(T));
        implementation.initCallback = init;
        return implementation;
    }
}

void ProvidePhysicsClassImplementations()
{
    ProvideEngineClassImplementation(ClassID::Rigidbody, ConcreteClassImplementation<Rigidbody>(&InitializeRigidbodyClass));
    // The one entry here with a clean-up hook as well, so whatever InitializeClass sets up for the
    // process can be taken down by its counterpart.
    ProvideEngineClassImplementation(ClassID::PhysicsManager,
                                     ConcreteClassImplementation<PhysicsManager>(&PhysicsManager::InitializeClass, &PhysicsManager::CleanupClass));
    ProvideEngineClassImplementation(ClassID::Collider, AbstractClass<Collider>(&InitializeColliderClass));
    ProvideEngineClassImplementation(ClassID::BoxCollider, ConcreteClassImplementation<BoxCollider>());
    ProvideEngineClassImplementation(ClassID::SphereCollider, ConcreteClassImplementation<SphereCollider>());
    ProvideEngineClassImplementation(ClassID::CapsuleCollider, ConcreteClassImplementation<CapsuleCollider>());
    ProvideEngineClassImplementation(ClassID::MeshCollider, ConcreteClassImplementation<MeshCollider>(&InitializeMeshColliderClass));
    // A null hook means Joint registers no handlers of its own from this file.
    ProvideEngineClassImplementation(ClassID::Joint, AbstractClass<Joint>(nullptr));
    ProvideEngineClassImplementation(ClassID::SpringJoint, ConcreteClassImplementation<SpringJoint>());
}
