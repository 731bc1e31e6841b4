#pragma once
// What engine classes see of the physics module (its slot: GetIPhysics): the scripting collision a
// script's OnCollisionEnter, OnCollisionStay and OnCollisionExit receive, and a rigid body's
// velocity (audio sources moving with a body take it from there).
namespace managed { class Object; }
struct CollisionReport;
class Object;

class IPhysics
{
public:
    virtual ~IPhysics() = default;
    // The managed Collision for the receiving side of the pair (null when the physics module's
    // managed classes are not loaded).
    virtual managed::Object* CreateCollision(const CollisionReport& report) = 0;
    // The world velocity (x, y, z) of a Rigidbody; false for any other object.
    virtual bool GetRigidbodyVelocity(Object& body, float velocity[3]) = 0;
};
