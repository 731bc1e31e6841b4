#pragma once
// "VeltoEngine.PhysicsModule.dll": the physics components' managed classes (Collider and its box,
// capsule, sphere and mesh forms, Rigidbody), the collision a script's OnCollision messages receive
// with its contact points, the character controller's hit, the ray-hit record and the Physics
// queries. Each member that reaches the engine resolves its internal call by full name with the
// parameter list; each instance member refuses a null receiver with System.NullReferenceException.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    class Collider : public Component
    {
    };
    class BoxCollider : public Collider
    {
    };
    class CapsuleCollider : public Collider
    {
    };
    class SphereCollider : public Collider
    {
    };
    class MeshCollider : public Collider
    {
    };
    class Rigidbody : public Component
    {
    };
    class Joint : public Component
    {
    };
    class SpringJoint : public Joint
    {
    };

    // One contact of a collision, seen from the receiving collider (36 bytes).
    struct ContactPoint
    {
        Vector3 m_Point;
        Vector3 m_Normal;
        int32_t m_ThisColliderInstanceID;
        int32_t m_OtherColliderInstanceID;  // 0: the other collider is gone
        float m_Separation;
    };
    static_assert(sizeof(ContactPoint) == 36);

    // What OnCollisionEnter/Stay/Exit receive: the pair seen from the receiving side.
    class Collision : public managed::Object
    {
    public:
        Vector3 m_Impulse;
        Vector3 m_RelativeVelocity;
        Rigidbody* m_Rigidbody;  // the other body, null without one
        Collider* m_Collider;    // the other collider
        managed::Array* m_Contacts;  // ContactPoint[]
    };
    Vector3 Collision_get_impulse(Collision* self);
    Vector3 Collision_get_relativeVelocity(Collision* self);
    Rigidbody* Collision_get_rigidbody(Collision* self);
    Collider* Collision_get_collider(Collision* self);
    managed::Array* Collision_get_contacts(Collision* self);
    int32_t Collision_get_contactCount(Collision* self);
    // contacts[index]; raises System.IndexOutOfRangeException outside the array.
    ContactPoint Collision_GetContact(Collision* self, int32_t index);

    Vector3 ContactPoint_get_point(ContactPoint* self);
    Vector3 ContactPoint_get_normal(ContactPoint* self);
    float ContactPoint_get_separation(ContactPoint* self);

    // The character controller's hit; the controller manager makes none yet.
    class ControllerColliderHit : public managed::Object
    {
    public:
        managed::Object* m_Controller;
        Collider* m_Collider;
        Vector3 m_Point;
        Vector3 m_Normal;
        Vector3 m_MoveDirection;
        float m_MoveLength;
        int32_t m_Push;
    };

    // One ray hit (44 bytes).
    struct RaycastHit
    {
        Vector3 m_Point;
        Vector3 m_Normal;
        uint32_t m_FaceID;
        float m_Distance;
        Vector2 m_UV;
        int32_t m_ColliderID;
    };
    static_assert(sizeof(RaycastHit) == 44);

    // RaycastHit.point, normal, distance; collider and rigidbody resolve the stored collider ID (null
    // when it names no live collider).
    Vector3 RaycastHit_get_point(RaycastHit* self);
    Vector3 RaycastHit_get_normal(RaycastHit* self);
    float RaycastHit_get_distance(RaycastHit* self);
    Collider* RaycastHit_get_collider(RaycastHit* self);
    Rigidbody* RaycastHit_get_rigidbody(RaycastHit* self);

    // The ray queries' defaults: every distance, every layer but 2, the settings' trigger choice.
    constexpr float kPhysicsInfinity = __builtin_huge_valf();
    constexpr int32_t kDefaultRaycastLayers = -5;
    constexpr int32_t kAllLayers = -1;

    // Physics.Raycast(origin, direction[, maxDistance[, layerMask[, queryTriggerInteraction]]]):
    // whether the ray hits a collider; the forms with a hit record fill it. The ray forms take the
    // ray's origin and direction. The direction is normalised by the engine (a zero one hits nothing).
    bool Physics_Raycast(Vector3 origin, Vector3 direction, float maxDistance = kPhysicsInfinity, int32_t layerMask = kDefaultRaycastLayers,
                         int32_t queryTriggerInteraction = 0);
    bool Physics_Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance = kPhysicsInfinity,
                         int32_t layerMask = kDefaultRaycastLayers, int32_t queryTriggerInteraction = 0);
    bool Physics_Raycast(Ray ray, float maxDistance = kPhysicsInfinity, int32_t layerMask = kDefaultRaycastLayers, int32_t queryTriggerInteraction = 0);
    bool Physics_Raycast(Ray ray, RaycastHit* hitInfo, float maxDistance = kPhysicsInfinity, int32_t layerMask = kDefaultRaycastLayers,
                         int32_t queryTriggerInteraction = 0);
    // Physics.RaycastAll: every hit along the ray, in the order the scene reports them.
    managed::Array* Physics_RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = kPhysicsInfinity,
                                       int32_t layerMask = kDefaultRaycastLayers, int32_t queryTriggerInteraction = 0);
    managed::Array* Physics_RaycastAll(Ray ray, float maxDistance = kPhysicsInfinity, int32_t layerMask = kDefaultRaycastLayers,
                                       int32_t queryTriggerInteraction = 0);
    // The ray forms Physics.Raycast(Ray, out RaycastHit, float, int) and RaycastAll(Ray, float, int)
    // as scripts declare them, with the settings' trigger choice.
    bool Physics_RaycastRay(Ray ray, RaycastHit& hitInfo, float maxDistance = kPhysicsInfinity, int32_t layerMask = kDefaultRaycastLayers);
    managed::Array* Physics_RaycastAllRay(Ray ray, float maxDistance = kPhysicsInfinity, int32_t layerMask = kDefaultRaycastLayers);
    // Physics.OverlapSphere(position, radius[, layerMask]): the colliders in the sphere (Collider[]).
    managed::Array* Physics_OverlapSphere(Vector3 position, float radius, int32_t layerMask = kAllLayers);

    // Collider.enabled and Collider.attachedRigidbody.
    bool Collider_get_enabled(Collider* self);
    void Collider_set_enabled(Collider* self, bool value);
    Rigidbody* Collider_get_attachedRigidbody(Collider* self);
    // Rigidbody.velocity (set), angularVelocity, drag, angularDrag, isKinematic, maxAngularVelocity
    // (set) and AddRelativeTorque.
    void Rigidbody_set_velocity(Rigidbody* self, Vector3 value);
    Vector3 Rigidbody_get_angularVelocity(Rigidbody* self);
    void Rigidbody_set_angularVelocity(Rigidbody* self, Vector3 value);
    float Rigidbody_get_drag(Rigidbody* self);
    void Rigidbody_set_drag(Rigidbody* self, float value);
    float Rigidbody_get_angularDrag(Rigidbody* self);
    void Rigidbody_set_angularDrag(Rigidbody* self, float value);
    bool Rigidbody_get_isKinematic(Rigidbody* self);
    void Rigidbody_set_isKinematic(Rigidbody* self, bool value);
    void Rigidbody_set_maxAngularVelocity(Rigidbody* self, float value);
    void Rigidbody_AddRelativeTorque(Rigidbody* self, Vector3 torque, int32_t mode);
    // Joint.connectedBody and Joint.anchor (set); SpringJoint.spring, damper and maxDistance (set).
    Rigidbody* Joint_get_connectedBody(Joint* self);
    void Joint_set_connectedBody(Joint* self, Rigidbody* body);
    void Joint_set_anchor(Joint* self, Vector3 value);
    void SpringJoint_set_spring(SpringJoint* self, float value);
    void SpringJoint_set_damper(SpringJoint* self, float value);
    void SpringJoint_set_maxDistance(SpringJoint* self, float value);
}

// Declares "VeltoEngine.PhysicsModule.dll" with the managed runtime (once).
void RegisterPhysicsModuleImage();
