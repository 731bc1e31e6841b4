#pragma once
// Real physics scenes for the particle tests: the physics layer's scene queries in the IRaycast
// slot for a scope, and boxes built on game objects the test owns (static, trigger, or on a dynamic
// or kinematic rigid body), already seen by the scene when the helper returns. The test environment
// provides the physics classes and a physics manager in its slot.
#include "Modules/Physics/PhysicsComponents.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/RaycastInterface.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"

// The physics layer's IRaycast while it lives (whatever a test installed before), the previous one
// back after.
class ParticlePhysicsRaycastScope
{
public:
    ParticlePhysicsRaycastScope() : m_Previous(GetIRaycast()) { CreatePhysicsRaycast(); }
    ~ParticlePhysicsRaycastScope() { SetIRaycast(m_Previous); }
    ParticlePhysicsRaycastScope(const ParticlePhysicsRaycastScope&) = delete;
    ParticlePhysicsRaycastScope& operator=(const ParticlePhysicsRaycastScope&) = delete;

private:
    IRaycast* m_Previous;
};

enum ParticleTestBoxKind
{
    kParticleTestBoxStatic = 0,
    kParticleTestBoxTrigger = 1,
    kParticleTestBoxDynamic = 2,   // on a rigid body without gravity
    kParticleTestBoxKinematic = 3, // on a kinematic rigid body
};

// Moves the game object to the position and adds a box collider of the size (after a rigid body for
// the two body kinds); the scene takes the transforms before the box is returned. The body is the
// game object's Rigidbody component.
inline BoxCollider& AddParticleTestBox(GameObject& go, const Vector3f& position, const Vector3f& size, ParticleTestBoxKind kind)
{
    static_cast<Transform*>(go.GetTransformComponent())->SetPosition(position);
    if (kind == kParticleTestBoxDynamic || kind == kParticleTestBoxKinematic)
    {
        Rigidbody* body = static_cast<Rigidbody*>(go.CreateAndAddComponent(TYPEOF(Rigidbody)));
        body->SetUseGravity(false);
        body->SetIsKinematic(kind == kParticleTestBoxKinematic);
    }
    BoxCollider* box = static_cast<BoxCollider*>(go.CreateAndAddComponent(TYPEOF(BoxCollider)));
    box->SetSize(size);
    box->SetIsTrigger(kind == kParticleTestBoxTrigger);
    GetPhysicsManager().SyncTransforms();
    return *box;
}
