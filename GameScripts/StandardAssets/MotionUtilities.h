#pragma once
// The standard assets' motion, physics and lifetime tools, in "Assembly-CSharp.dll" (global
// namespace):
// - ConstantMover: translates by moveRate and spins by spinRate (Euler degrees) per second, each in
//   its own space, by the frame delta or (useRealTime) by the real time between frames.
// - RigidbodyDragger: on a primary-button press over a non-kinematic rigidbody, hangs the body on a
//   spring joint of its own (made once, reused) and moves the joint with the pointer while the
//   button is held; the body drags more while it hangs there.
// - TransformRestorer: remembers its world pose and hierarchy at start; a scheduled reset detaches
//   what was added since, restores the pose, stops its rigidbody and tells its components.
// - ParticleGroupDestroyer: after a random life, stops its particle systems' emission, tells its
//   hierarchy and destroys its object once the longest particle life has passed (unless kept alive).
// - SelfDestructTimer: destroys its object timeout seconds after it woke, detaching the children
//   first when asked.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace VeltoEngine
{
    class SpringJoint;
    class Rigidbody;
    class Camera;
}

namespace StandardAssets
{
    // The dragger's joint object.
    inline constexpr const char* kDraggerJointObjectName = "Rigidbody Dragger";
    // The message the restorer sends to its object's components after a reset (a receiver required).
    inline constexpr const char* kTransformRestoredMessage = "OnTransformRestored";
    // The destroyer's log line (followed by the object's name) and the message it broadcasts.
    inline constexpr const char* kParticleGroupStoppingText = "Stopping the particle group ";
    inline constexpr const char* kParticleGroupStoppedMessage = "OnParticleGroupStopped";

    // The dragger's fixed settings.
    inline constexpr float kDragSpring = 50.0f;
    inline constexpr float kDragDamper = 5.0f;
    inline constexpr float kDraggedDrag = 10.0f;
    inline constexpr float kDraggedAngularDrag = 5.0f;
    inline constexpr float kDragMaxDistance = 0.2f;
    inline constexpr float kDragRayLength = 100.0f;
}

// A vector and the space it acts in (a serialized record of the mover).
class VectorInSpace : public managed::Object
{
public:
    VeltoEngine::Vector3 value;
    VeltoEngine::Space space;
};

class ConstantMover : public VeltoEngine::MonoBehaviour
{
public:
    VectorInSpace* moveRate;
    VectorInSpace* spinRate;
    bool useRealTime;
    float lastRealTime;
};
void ConstantMover_Start(ConstantMover* self);
void ConstantMover_Update(ConstantMover* self);

class RigidbodyDragger : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::SpringJoint* springJoint;
};
void RigidbodyDragger_Update(RigidbodyDragger* self);
VeltoEngine::Camera* RigidbodyDragger_PickCamera(RigidbodyDragger* self);
managed::Object* RigidbodyDragger_DragRoutine(RigidbodyDragger* self, float distance);  // IEnumerator

class TransformRestorer : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Vector3 savedPosition;
    VeltoEngine::Quaternion savedRotation;
    managed::Array* startChildren;  // Transform[]
    VeltoEngine::Rigidbody* body;
};
void TransformRestorer_Start(TransformRestorer* self);
void TransformRestorer_ScheduleReset(TransformRestorer* self, float delay);
managed::Object* TransformRestorer_ResetRoutine(TransformRestorer* self, float delay);  // IEnumerator

class ParticleGroupDestroyer : public VeltoEngine::MonoBehaviour
{
public:
    float minLife;
    float maxLife;
    float longestParticleLife;
    bool keepAlive;
};
managed::Object* ParticleGroupDestroyer_Start(ParticleGroupDestroyer* self);  // IEnumerator
void ParticleGroupDestroyer_KeepAlive(ParticleGroupDestroyer* self);

class SelfDestructTimer : public VeltoEngine::MonoBehaviour
{
public:
    float timeout;
    bool detachChildren;
};
void SelfDestructTimer_Awake(SelfDestructTimer* self);
void SelfDestructTimer_SelfDestruct(SelfDestructTimer* self);

void DeclareMotionUtilityClasses(managed::Image* image);
