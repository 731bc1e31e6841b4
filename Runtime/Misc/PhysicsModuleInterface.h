#pragma once
// What engine classes see of the physics module (its slot: GetIPhysics): the scripting collision a
// script's OnCollisionEnter, OnCollisionStay and OnCollisionExit receive.
namespace managed { class Object; }
struct CollisionReport;

class IPhysics
{
public:
    virtual ~IPhysics() = default;
    // The managed Collision for the receiving side of the pair (null when the physics module's
    // managed classes are not loaded).
    virtual managed::Object* CreateCollision(const CollisionReport& report) = 0;
};
