/*
 * Bridges the managed physics classes to the engine's physics code. Collision, contact and ray-hit
 * accessors read records that are already filled in, while component members and scene queries go
 * out through internal calls found by their signature string. A ray hit stores only a collider id,
 * so its collider and rigidbody are looked up at the time of asking. RegisterPhysicsModuleImage
 * hands DeclarePhysicsModule to the runtime, and that function ties the managed names, fields and
 * base classes to the C++ types and functions above it. It needs the core module's image first,
 * because the physics classes derive from classes declared there.
 */
#include "ManagedApi/PhysicsModule/PhysicsModule.h"

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/ValueTypeSupport.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    Vector3 Collision_get_impulse(Collision* self)
    {
        // The check has to come before the field read: a null self would otherwise be dereferenced
        // here in native code instead of raising the managed exception.
        RequireReceiver(self);
        return self->m_Impulse;
    }
    Vector3 Collision_get_relativeVelocity(Collision* self)
    {
        RequireReceiver(self);
        return self->m_RelativeVelocity;
    }
    Rigidbody* Collision_get_rigidbody(Collision* self)
    {
        RequireReceiver(self);
        // Null is a normal answer here, so callers have to test the result before using the body.
        return self->m_Rigidbody;
    }
    Collider* Collision_get_collider(Collision* self)
    {
        RequireReceiver(self);
        return self->m_Collider;
    }
    managed::Array* Collision_get_contacts(Collision* self)
    {
        RequireReceiver(self);
        // Hands out the collision's own array, not a copy, so a write to an element through the
        // result changes what GetContact returns later.
        return self->m_Contacts;
    }
    int32_t Collision_get_contactCount(Collision* self)
    {
        RequireReceiver(self);
        // Takes the length from the same helper as GetContact, so the indices GetContact accepts
        // are exactly 0 to this count minus 1. The cast narrows the length to the managed Int32.
        return int32_t(managed::ArrayGetLengthOrZero(self->m_Contacts));
    }
    ContactPoint Collision_GetContact(Collision* self, int32_t index)
    {
        RequireReceiver(self);
        // The sign is tested first so that the cast to size_t only ever sees a non-negative index.
        // With three contacts, 0 to 2 pass and 3 raises; with a length of zero even index 0
        // raises. The element read below has no check of its own and relies on the raise not
        // returning.
        if (index < 0 || size_t(index) >= managed::ArrayGetLengthOrZero(self->m_Contacts))
            RaiseIndexOutOfRange("Index was outside the bounds of the array.");
        // The stride must equal the managed element size, which the 36-byte assertion on
        // ContactPoint pins: index 2 lies 72 bytes after the first element. The contact is
        // returned by value, so changing the result leaves the array alone.
        return *static_cast<ContactPoint*>(managed::ArrayElementAddress(self->m_Contacts, sizeof(ContactPoint), size_t(index)));
    }

    // The record accessors take the address of a value type and make no receiver check, unlike the
    // class members above. The pointer must therefore refer to a real record.
    Vector3 ContactPoint_get_point(ContactPoint* self) { return self->m_Point; }
    Vector3 ContactPoint_get_normal(ContactPoint* self) { return self->m_Normal; }
    float ContactPoint_get_separation(ContactPoint* self) { return self->m_Separation; }

    Vector3 RaycastHit_get_point(RaycastHit* self) { return self->m_Point; }
    Vector3 RaycastHit_get_normal(RaycastHit* self) { return self->m_Normal; }
    float RaycastHit_get_distance(RaycastHit* self) { return self->m_Distance; }

    // Resolves the id on each call instead of keeping a pointer, so the answer follows the
    // collider's present state: the same record can give a collider now and null after that
    // collider is gone.
    Collider* RaycastHit_get_collider(RaycastHit* self)
    {
        // The class argument limits the lookup to Collider and classes derived from it, which is
        // what makes the unchecked static_cast valid. An id that names another kind of object
        // gives null.
        return static_cast<Collider*>(FindObjectOfClassFromInstanceID(self->m_ColliderID, managed::ClassOf<Collider>()));
    }

    // Goes from the id to the collider and from there to its body, so null can mean either that
    // the collider did not resolve or that the engine reported no attached body.
    Rigidbody* RaycastHit_get_rigidbody(RaycastHit* self)
    {
        Collider* collider = RaycastHit_get_collider(self);
        // Uses the engine's own object comparison rather than a plain pointer test. Without this
        // exit a hit with no collider would reach the receiver check in
        // Collider_get_attachedRigidbody and raise, where callers expect null.
        if (!Object_op_Inequality(collider, nullptr))
            return nullptr;
        return Collider_get_attachedRigidbody(RaycastHit_get_collider(self));
    }

    // The yes-or-no form uses an internal call of its own that has no hit parameter, so no record
    // has to be supplied or filled.
    bool Physics_Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
    {
        // The string and the function type given to CallInternal describe the same call twice, and
        // the compiler cannot compare them. Change both together: each "&" parameter is a pointer
        // in the function type, System.Single is float, and the enum travels as int32_t.
        static InternalCallSlot slot{"VeltoEngine.Physics::INTERNAL_CALL_Internal_RaycastTest(VeltoEngine.Vector3&,VeltoEngine.Vector3&,System.Single,System.Int32,VeltoEngine.QueryTriggerInteraction)"};
        // The vectors are by-value parameters, so these addresses point at this call's own copies.
        // They are valid only until the function returns.
        return CallInternal<bool(const void*, const void*, float, int32_t, int32_t)>(slot, &origin, &direction, maxDistance, layerMask,
                                                                                          queryTriggerInteraction);
    }

    bool Physics_Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
    {
        static InternalCallSlot slot{"VeltoEngine.Physics::INTERNAL_CALL_Internal_Raycast(VeltoEngine.Vector3&,VeltoEngine.Vector3&,VeltoEngine.RaycastHit&,System.Single,System.Int32,VeltoEngine.QueryTriggerInteraction)"};
        RaycastHit local{};
        // A null hitInfo is allowed: the engine then writes to the zeroed local, which is dropped
        // on return. A caller's record is passed on without being cleared first, so read it only
        // when the result is true.
        RaycastHit* out = hitInfo != nullptr ? hitInfo : &local;
        return CallInternal<bool(const void*, const void*, void*, float, int32_t, int32_t)>(slot, &origin, &direction, out, maxDistance,
                                                                                                       layerMask, queryTriggerInteraction);
    }

    bool Physics_Raycast(Ray ray, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
    {
        // Passing a float in third place selects the overload without a hit record. A RaycastHit
        // pointer there selects the other one, as the next function does.
        return Physics_Raycast(ray.origin, ray.direction, maxDistance, layerMask, queryTriggerInteraction);
    }

    bool Physics_Raycast(Ray ray, RaycastHit* hitInfo, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
    {
        return Physics_Raycast(ray.origin, ray.direction, hitInfo, maxDistance, layerMask, queryTriggerInteraction);
    }

    managed::Array* Physics_RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
    {
        static InternalCallSlot slot{"VeltoEngine.Physics::INTERNAL_CALL_RaycastAll(VeltoEngine.Vector3&,VeltoEngine.Vector3&,System.Single,System.Int32,VeltoEngine.QueryTriggerInteraction)"};
        return CallInternal<managed::Array*(const void*, const void*, float, int32_t, int32_t)>(slot, &origin, &direction, maxDistance,
                                                                                                    layerMask, queryTriggerInteraction);
    }

    managed::Array* Physics_RaycastAll(Ray ray, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
    {
        return Physics_RaycastAll(ray.origin, ray.direction, maxDistance, layerMask, queryTriggerInteraction);
    }

    // A separate name with no overloads, so its address can be registered without a cast. The
    // reference stands for the managed out parameter and always gives the pointer form a record to
    // fill.
    bool Physics_RaycastRay(Ray ray, RaycastHit& hitInfo, float maxDistance, int32_t layerMask)
    {
        // The trigger argument is left out, so the default of 0 from the declaration applies.
        return Physics_Raycast(ray, &hitInfo, maxDistance, layerMask);
    }

    managed::Array* Physics_RaycastAllRay(Ray ray, float maxDistance, int32_t layerMask) { return Physics_RaycastAll(ray, maxDistance, layerMask); }

    managed::Array* Physics_OverlapSphere(Vector3 position, float radius, int32_t layerMask)
    {
        static InternalCallSlot slot{"VeltoEngine.Physics::INTERNAL_CALL_OverlapSphere(VeltoEngine.Vector3&,System.Single,System.Int32,VeltoEngine.QueryTriggerInteraction)"};
        // The trigger choice is fixed at 0, the value the ray queries use by default, since this
        // function offers no parameter for it.
        return CallInternal<managed::Array*(const void*, float, int32_t, int32_t)>(slot, &position, radius, layerMask, 0);
    }

    // The pattern for the component members from here on: the receiver check runs before the
    // internal call, so a null self raises here and is never handed to the engine. The static slot
    // belongs to this one member and is shared by its calls for all objects.
    bool Collider_get_enabled(Collider* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Collider::get_enabled()"};
        return CallInternal<bool(managed::Object*)>(slot, self);
    }
    void Collider_set_enabled(Collider* self, bool value)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Collider::set_enabled(System.Boolean)"};
        CallInternal<void(managed::Object*, bool)>(slot, self, value);
    }
    Rigidbody* Collider_get_attachedRigidbody(Collider* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Collider::get_attachedRigidbody()"};
        // The cast is unchecked and relies on the internal call returning a Rigidbody or null, as
        // its name in the slot promises.
        return static_cast<Rigidbody*>(CallInternal<managed::Object*(managed::Object*)>(slot, self));
    }
    void Rigidbody_set_velocity(Rigidbody* self, Vector3 value)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Rigidbody::INTERNAL_set_velocity(VeltoEngine.Vector3&)"};
        // Vectors cross by address, matching the "&" in the signature, whereas the bool and float
        // setters pass their value directly.
        CallInternal<void(managed::Object*, const void*)>(slot, self, &value);
    }
    bool Rigidbody_get_isKinematic(Rigidbody* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Rigidbody::get_isKinematic()"};
        return CallInternal<bool(managed::Object*)>(slot, self);
    }

    void Rigidbody_set_isKinematic(Rigidbody* self, bool value)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Rigidbody::set_isKinematic(System.Boolean)"};
        CallInternal<void(managed::Object*, bool)>(slot, self, value);
    }

    Vector3 Rigidbody_get_angularVelocity(Rigidbody* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Rigidbody::INTERNAL_get_angularVelocity(VeltoEngine.Vector3&)"};
        // The engine returns the vector through this out parameter, not as a result. Starting from
        // zero keeps the returned value defined even if the call writes nothing.
        Vector3 value{};
        CallInternal<void(managed::Object*, void*)>(slot, self, &value);
        return value;
    }

    void Rigidbody_set_angularVelocity(Rigidbody* self, Vector3 value)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Rigidbody::INTERNAL_set_angularVelocity(VeltoEngine.Vector3&)"};
        CallInternal<void(managed::Object*, const void*)>(slot, self, &value);
    }

    float Rigidbody_get_drag(Rigidbody* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Rigidbody::get_drag()"};
        return CallInternal<float(managed::Object*)>(slot, self);
    }

    void Rigidbody_set_drag(Rigidbody* self, float value)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Rigidbody::set_drag(System.Single)"};
        CallInternal<void(managed::Object*, float)>(slot, self, value);
    }

    float Rigidbody_get_angularDrag(Rigidbody* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Rigidbody::get_angularDrag()"};
        return CallInternal<float(managed::Object*)>(slot, self);
    }

    void Rigidbody_set_angularDrag(Rigidbody* self, float value)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Rigidbody::set_angularDrag(System.Single)"};
        CallInternal<void(managed::Object*, float)>(slot, self, value);
    }

    void Rigidbody_set_maxAngularVelocity(Rigidbody* self, float value)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Rigidbody::set_maxAngularVelocity(System.Single)"};
        CallInternal<void(managed::Object*, float)>(slot, self, value);
    }

    // The mode is passed on unchecked as the integer behind the managed ForceMode enum, so any
    // range check is up to the engine side.
    void Rigidbody_AddRelativeTorque(Rigidbody* self, Vector3 torque, int32_t mode)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Rigidbody::INTERNAL_CALL_AddRelativeTorque(VeltoEngine.Rigidbody,VeltoEngine.Vector3&,VeltoEngine.ForceMode)"};
        CallInternal<void(managed::Object*, const void*, int32_t)>(slot, self, &torque, mode);
    }

    Rigidbody* Joint_get_connectedBody(Joint* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Joint::get_connectedBody()"};
        return static_cast<Rigidbody*>(CallInternal<managed::Object*(managed::Object*)>(slot, self));
    }

    // Only the joint is checked for null. The body is passed on as it is, so a null one reaches
    // the engine.
    void Joint_set_connectedBody(Joint* self, Rigidbody* body)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Joint::set_connectedBody(VeltoEngine.Rigidbody)"};
        CallInternal<void(managed::Object*, managed::Object*)>(slot, self, body);
    }

    void Joint_set_anchor(Joint* self, Vector3 value)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.Joint::INTERNAL_set_anchor(VeltoEngine.Vector3&)"};
        CallInternal<void(managed::Object*, const void*)>(slot, self, &value);
    }

    void SpringJoint_set_spring(SpringJoint* self, float value)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.SpringJoint::set_spring(System.Single)"};
        CallInternal<void(managed::Object*, float)>(slot, self, value);
    }

    void SpringJoint_set_damper(SpringJoint* self, float value)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.SpringJoint::set_damper(System.Single)"};
        CallInternal<void(managed::Object*, float)>(slot, self, value);
    }

    void SpringJoint_set_maxDistance(SpringJoint* self, float value)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.SpringJoint::set_maxDistance(System.Single)"};
        CallInternal<void(managed::Object*, float)>(slot, self, value);
    }
}

namespace
{
    using namespace VeltoEngine;

    // Runs as a callback with the image to fill. The order of declarations matters: a class must
    // exist before another derives from it or names it as a field, parameter, return or array
    // element type.
    void DeclarePhysicsModule(managed::Image* image)
    {
        using namespace managed;
        // Tested before anything is declared, so the image is either left empty or filled in full.
        // The ClassOf lookups below depend on the core classes.
        if (ImageFromName("VeltoEngine.CoreModule.dll") == nullptr)
            return;  // the engine classes are not there to derive from
        Class* single = GetCoreClass("System", "Single");
        Class* int32 = GetCoreClass("System", "Int32");
        Class* vector3 = ClassOf<Vector3>();
        Class* vector2 = ClassOf<Vector2>();

        // Declared without the sealed flag because the four shapes below derive from it; they are
        // sealed in turn. Joint and SpringJoint follow the same rule.
        auto collider = DeclareClass<Collider>(image, "VeltoEngine", "Collider", ClassOf<Component>());
        collider.InstanceMethod<&Collider_get_enabled>("get_enabled");
        collider.InstanceMethod<&Collider_set_enabled>("set_enabled");
        DeclareClass<BoxCollider>(image, "VeltoEngine", "BoxCollider", collider, kClassPublic | kClassSealed);
        DeclareClass<CapsuleCollider>(image, "VeltoEngine", "CapsuleCollider", collider, kClassPublic | kClassSealed);
        DeclareClass<SphereCollider>(image, "VeltoEngine", "SphereCollider", collider, kClassPublic | kClassSealed);
        DeclareClass<MeshCollider>(image, "VeltoEngine", "MeshCollider", collider, kClassPublic | kClassSealed);
        auto rigidbody = DeclareClass<Rigidbody>(image, "VeltoEngine", "Rigidbody", ClassOf<Component>(), kClassPublic | kClassSealed);
        rigidbody.InstanceMethod<&Rigidbody_set_velocity>("set_velocity");
        rigidbody.InstanceMethod<&Rigidbody_get_isKinematic>("get_isKinematic");
        rigidbody.InstanceMethod<&Rigidbody_set_isKinematic>("set_isKinematic");
        rigidbody.InstanceMethod<&Rigidbody_get_angularVelocity>("get_angularVelocity");
        rigidbody.InstanceMethod<&Rigidbody_set_angularVelocity>("set_angularVelocity");
        rigidbody.InstanceMethod<&Rigidbody_get_drag>("get_drag");
        rigidbody.InstanceMethod<&Rigidbody_set_drag>("set_drag");
        rigidbody.InstanceMethod<&Rigidbody_get_angularDrag>("get_angularDrag");
        rigidbody.InstanceMethod<&Rigidbody_set_angularDrag>("set_angularDrag");
        rigidbody.InstanceMethod<&Rigidbody_set_maxAngularVelocity>("set_maxAngularVelocity");
        rigidbody.InstanceMethod<&Rigidbody_AddRelativeTorque>("AddRelativeTorque");
        auto joint = DeclareClass<Joint>(image, "VeltoEngine", "Joint", ClassOf<Component>());
        joint.InstanceMethod<&Joint_get_connectedBody>("get_connectedBody").Returns(rigidbody);
        // Param(0, ...) gives the managed class of the first argument after the receiver, so self
        // is not counted.
        joint.InstanceMethod<&Joint_set_connectedBody>("set_connectedBody").Param(0, rigidbody);
        joint.InstanceMethod<&Joint_set_anchor>("set_anchor");
        auto springJoint = DeclareClass<SpringJoint>(image, "VeltoEngine", "SpringJoint", joint, kClassPublic | kClassSealed);
        springJoint.InstanceMethod<&SpringJoint_set_spring>("set_spring");
        springJoint.InstanceMethod<&SpringJoint_set_damper>("set_damper");
        springJoint.InstanceMethod<&SpringJoint_set_maxDistance>("set_maxDistance");
        // Added here and not beside the other collider members, because its return type needs the
        // rigidbody class declared in between.
        collider.InstanceMethod<&Collider_get_attachedRigidbody>("get_attachedRigidbody").Returns(rigidbody);

        // Each field is bound to its C++ member so that both sides agree on one layout. The
        // collider ids are declared although no accessor here reads them: two vectors, two ids and
        // a float make up the 36 bytes.
        auto contact = DeclareValueType<ContactPoint>(image, "VeltoEngine", "ContactPoint");
        contact.FieldOf("m_Point", &ContactPoint::m_Point, TypeRef{vector3}, kFieldPrivate);
        contact.FieldOf("m_Normal", &ContactPoint::m_Normal, TypeRef{vector3}, kFieldPrivate);
        contact.FieldOf("m_ThisColliderInstanceID", &ContactPoint::m_ThisColliderInstanceID, TypeRef{int32}, kFieldPrivate);
        contact.FieldOf("m_OtherColliderInstanceID", &ContactPoint::m_OtherColliderInstanceID, TypeRef{int32}, kFieldPrivate);
        contact.FieldOf("m_Separation", &ContactPoint::m_Separation, TypeRef{single}, kFieldPrivate);
        contact.InstanceMethod<&ContactPoint_get_point>("get_point");
        contact.InstanceMethod<&ContactPoint_get_normal>("get_normal");
        contact.InstanceMethod<&ContactPoint_get_separation>("get_separation");
        // The array class is made once the element type is declared and before Collision, which
        // uses it both for a field and for the return type of get_contacts.
        Class* contactArray = ArrayClassOf(contact, 1);

        auto collision = DeclareClass<Collision>(image, "VeltoEngine", "Collision", GetCoreClass("System", "Object"));
        collision.FieldOf("m_Impulse", &Collision::m_Impulse, TypeRef{vector3}, kFieldPrivate);
        collision.FieldOf("m_RelativeVelocity", &Collision::m_RelativeVelocity, TypeRef{vector3}, kFieldPrivate);
        collision.FieldOf("m_Rigidbody", &Collision::m_Rigidbody, TypeRef{rigidbody}, kFieldPrivate);
        collision.FieldOf("m_Collider", &Collision::m_Collider, TypeRef{collider}, kFieldPrivate);
        collision.FieldOf("m_Contacts", &Collision::m_Contacts, TypeRef{contactArray}, kFieldPrivate);
        collision.InstanceMethod<&Collision_get_impulse>("get_impulse");
        collision.InstanceMethod<&Collision_get_relativeVelocity>("get_relativeVelocity");
        collision.InstanceMethod<&Collision_get_rigidbody>("get_rigidbody").Returns(rigidbody);
        collision.InstanceMethod<&Collision_get_collider>("get_collider").Returns(collider);
        // managed::Array* says nothing about its elements, so Returns has to supply the
        // ContactPoint[] class. The same holds for the query results below.
        collision.InstanceMethod<&Collision_get_contacts>("get_contacts").Returns(contactArray);
        collision.InstanceMethod<&Collision_get_contactCount>("get_contactCount");
        collision.InstanceMethod<&Collision_GetContact>("GetContact");

        // Only fields are declared for this class, so native code can fill an instance but no
        // accessor is offered through this image.
        auto hit = DeclareClass<ControllerColliderHit>(image, "VeltoEngine", "ControllerColliderHit", GetCoreClass("System", "Object"));
        hit.FieldOf("m_Controller", &ControllerColliderHit::m_Controller, TypeRef{ClassOf<Component>()}, kFieldPrivate);
        hit.FieldOf("m_Collider", &ControllerColliderHit::m_Collider, TypeRef{collider}, kFieldPrivate);
        hit.FieldOf("m_Point", &ControllerColliderHit::m_Point, TypeRef{vector3}, kFieldPrivate);
        hit.FieldOf("m_Normal", &ControllerColliderHit::m_Normal, TypeRef{vector3}, kFieldPrivate);
        hit.FieldOf("m_MoveDirection", &ControllerColliderHit::m_MoveDirection, TypeRef{vector3}, kFieldPrivate);
        hit.FieldOf("m_MoveLength", &ControllerColliderHit::m_MoveLength, TypeRef{single}, kFieldPrivate);
        hit.FieldOf("m_Push", &ControllerColliderHit::m_Push, TypeRef{int32}, kFieldPrivate);

        // Field types must match the C++ members in size: 12 + 12 + 4 + 4 + 8 + 4 gives the 44
        // bytes that the engine fills through the raw pointer in Physics_Raycast. The face id and
        // UV have no accessor but still hold their place.
        auto raycastHit = DeclareValueType<RaycastHit>(image, "VeltoEngine", "RaycastHit");
        raycastHit.FieldOf("m_Point", &RaycastHit::m_Point, TypeRef{vector3}, kFieldPrivate);
        raycastHit.FieldOf("m_Normal", &RaycastHit::m_Normal, TypeRef{vector3}, kFieldPrivate);
        raycastHit.FieldOf("m_FaceID", &RaycastHit::m_FaceID, TypeRef{GetCoreClass("System", "UInt32")}, kFieldPrivate);
        raycastHit.FieldOf("m_Distance", &RaycastHit::m_Distance, TypeRef{single}, kFieldPrivate);
        raycastHit.FieldOf("m_UV", &RaycastHit::m_UV, TypeRef{vector2}, kFieldPrivate);
        raycastHit.FieldOf("m_ColliderID", &RaycastHit::m_ColliderID, TypeRef{int32}, kFieldPrivate);

        raycastHit.InstanceMethod<&RaycastHit_get_point>("get_point");
        raycastHit.InstanceMethod<&RaycastHit_get_normal>("get_normal");
        raycastHit.InstanceMethod<&RaycastHit_get_distance>("get_distance");
        raycastHit.InstanceMethod<&RaycastHit_get_collider>("get_collider").Returns(collider);
        raycastHit.InstanceMethod<&RaycastHit_get_rigidbody>("get_rigidbody").Returns(rigidbody);

        // Physics has no C++ type behind it, so it is declared by name and parent alone. Its
        // functions take no receiver and are added with Method, not InstanceMethod.
        auto physics = DeclareDerivedClass(image, "VeltoEngine", "Physics", GetCoreClass("System", "Object"), kClassPublic);
        using RaycastTest = bool (*)(Vector3, Vector3, float, int32_t, int32_t);
        using RaycastAllHits = managed::Array* (*)(Vector3, Vector3, float, int32_t, int32_t);
        // The casts pick one overload each, since the bare name is ambiguous as a template
        // argument. Default arguments are not part of a function pointer type, so this managed
        // form takes all five arguments.
        physics.Method<static_cast<RaycastTest>(&Physics_Raycast)>("Raycast");
        physics.Method<static_cast<RaycastAllHits>(&Physics_RaycastAll)>("RaycastAll").Returns(ArrayClassOf(raycastHit, 1));
        // Shares the managed name with the entry above and differs in its parameters: four here,
        // starting with a ray, against five there. A lookup by name must therefore also give the
        // parameter count or types.
        physics.Method<&Physics_RaycastRay>("Raycast");
        physics.Method<&Physics_RaycastAllRay>("RaycastAll").Returns(ArrayClassOf(raycastHit, 1));
        physics.Method<&Physics_OverlapSphere>("OverlapSphere").Returns(ArrayClassOf(collider, 1));
    }

    bool g_Registered = false;
}

void RegisterPhysicsModuleImage()
{
    // Later calls do nothing, so modules that depend on this one can each call it without
    // registering the contents twice. The flag is set before the registration and nothing here
    // clears it.
    if (g_Registered)
        return;
    g_Registered = true;
    managed::RegisterImageContents("VeltoEngine.PhysicsModule.dll", &DeclarePhysicsModule);
}
