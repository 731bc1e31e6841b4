/*
 * Backs the Rigidbody component with a physkit dynamic actor that lives either in the physics
 * scene or outside it. The fields hold the settings; most setters store a value and pass it on if
 * an actor exists, so they also work before one is created. AwakeAfterLoad builds the actor,
 * pushes the settings and then the transform pose, while Deactivate normally swaps in an actor
 * outside the scene. Such a swap carries velocities and tuning over and reattaches the colliders.
 * Changes to mass, centre of mass and constraints meet in UpdateMassDistribution, which reapplies
 * frozen axes after recomputing inertia.
 */
#include <cmath>
#include <vector>

#include "Modules/Physics/PhysicsComponents.h"
#include "Modules/Physics/PhysicsGlue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/MathUtility.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // The tolerance applies to the length, not its square: a length of 1.005 passes and 1.02
    // fails.
    bool IsNormalizedQuaternion(const Quaternionf& q)
    {
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
            return false;
        return std::fabs(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) - 1.0f) < 0.01f;
    }

    // Compares squared distances, so 1e-10 stands for a gap of 1e-5 in position and in quaternion
    // space.
    bool PosesEqual(const physkit::Pose& a, const physkit::Pose& b)
    {
        const float dx = a.p.x - b.p.x, dy = a.p.y - b.p.y, dz = a.p.z - b.p.z;
        if (dx * dx + dy * dy + dz * dz > 1e-10f)
            return false;
        const float d[4] = {a.q.x - b.q.x, a.q.y - b.q.y, a.q.z - b.q.z, a.q.w - b.q.w};
        // q and -q describe the same rotation, so the sum is tested as well as the difference. For
        // (0,0,0,1) and (0,0,0,-1), d2 is 4 but s2 is 0, and the rotations count as equal.
        const float s[4] = {a.q.x + b.q.x, a.q.y + b.q.y, a.q.z + b.q.z, a.q.w + b.q.w};
        const float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3];
        const float s2 = s[0] * s[0] + s[1] * s[1] + s[2] * s[2] + s[3] * s[3];
        return d2 <= 1e-10f || s2 <= 1e-10f;
    }

    // Returns a copy with one entry per shape that has a collider in userData, so callers can
    // detach or rebuild colliders without walking the actor's live shape list. A collider owning
    // two shapes appears twice.
    std::vector<Collider*> CollidersOf(physkit::RigidActor& actor)
    {
        std::vector<physkit::Shape*> shapes(actor.getNbShapes());
        if (!shapes.empty())
            (void)actor.getShapes(shapes.data(), uint32_t(shapes.size()));
        std::vector<Collider*> colliders;
        for (physkit::Shape* shape : shapes)
            if (shape->userData != nullptr)
                colliders.push_back(static_cast<Collider*>(shape->userData));
        return colliders;
    }

    physkit::Vec3 Kit(const Vector3f& v) { return physkit::Vec3{v.x, v.y, v.z}; }
    Vector3f Engine(const physkit::Vec3& v) { return Vector3f(v.x, v.y, v.z); }
}

// Modes 2 and 5 are rewritten as an impulse and a force by scaling the vector in place with the
// mass, which cancels the mass in the resulting motion. Mode 2 with vector (3,0,0) and mass 4
// becomes an impulse of (12,0,0). Mode 1 passes through as 1, and other values, including those
// out of range, fall back to 0.
void ConvertForceMode(Vector3f& vector, int mode, float mass, physkit::ForceMode& kitMode)
{
    static const int kTable[6] = {0, 1, 2, 0, 0, 3};
    const int converted = mode >= 1 && mode <= 5 ? kTable[mode] : 0;
    kitMode = physkit::ForceMode(converted);
    if (converted == 2)
    {
        kitMode = physkit::ForceMode::kImpulse;
        vector = vector * mass;
    }
    else if (converted == 3)
    {
        kitMode = physkit::ForceMode::kForce;
        vector = vector * mass;
    }
}

Rigidbody::Rigidbody(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode), m_Mass(1), m_Drag(0), m_AngularDrag(0.05f), m_UseGravity(true), m_IsKinematic(false), m_Constraints(0),
      m_CollisionDetection(0), m_Interpolate(0)
{
    // The node is embedded in the component, so it has to be unlinked before the component's
    // memory goes away; DestroyActor and Deactivate both do that.
    m_DepthNode.body = this;
}

// Releases neither the actor nor the interpolation node; CleanupBeforeDelete does, and has to run
// first.
Rigidbody::~Rigidbody() {}

Transform& Rigidbody::GetComponentTransform() const { return *static_cast<Transform*>(GetGameObject().GetTransformComponent()); }

// The order of the calls is part of the serialized layout, so fields cannot be reordered freely.
template<class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Align();
    if (transfer.IsSafeRead() && transfer.IsVersion(1))
    {
        bool freezeRotation = false;
        transfer.Transfer(freezeRotation, "m_FreezeRotation");
        // Version 1 data has a single flag for rotation. It maps to 112 = 16 + 32 + 64, the three
        // rotation bits that ApplyConstraints tests; if the property is absent, nothing is frozen.
        m_Constraints = transfer.DidReadLastProperty() && freezeRotation ? 112 : 0;
    }
    else
        transfer.Transfer(m_Constraints, "m_Constraints", 0xC00001);
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection", 0x800000);
    // The applied copy is what SetCollisionDetectionMode compares against, so it must not keep a
    // value from before the read.
    if (transfer.IsReading())
        m_AppliedCollisionDetection = m_CollisionDetection;
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(Rigidbody)

void Rigidbody::CheckConsistency()
{
    Component::CheckConsistency();
    // Written as a negated comparison so that NaN also ends up at the minimum.
    if (!(m_Mass > 1e-7f))
        m_Mass = 1e-7f;
}

void Rigidbody::Reset()
{
    Component::Reset();
    // With a live actor the values go through the setters so that the actor follows; without one,
    // writing the fields is enough because CreateActor reads them later.
    if (m_Actor != nullptr)
    {
        SetMass(1);
        SetAngularDrag(0.05f);
        SetDrag(0);
        SetConstraints(0);
        SetIsKinematic(false);
        SetUseGravity(true);
        SetCollisionDetectionMode(0);
    }
    else
    {
        m_Mass = 1;
        m_Drag = 0;
        m_AngularDrag = 0.05f;
        m_Constraints = 0;
        m_IsKinematic = false;
        m_UseGravity = true;
        m_CollisionDetection = m_AppliedCollisionDetection = 0;
        m_DetectCollisions = m_AppliedDetectCollisions = true;
    }
    m_Interpolate = 0;
}

void Rigidbody::CleanupBeforeDelete()
{
    ForgetNonConvexMeshColliders();
    // The body is going away, so its colliders are cleaned up but not recreated.
    DestroyActor(false);
    Component::CleanupBeforeDelete();
}

// Ensures an actor exists in the requested state, in or out of the scene. A matching actor is
// kept; otherwise a new one is built and, if there was an old one, takes over its state. Without a
// ready physics kit or a scene m_Actor can stay null, which is why the other methods test it.
void Rigidbody::CreateActor(bool inScene)
{
    PhysicsGlobals& globals = GetPhysicsGlobals();
    if (!globals.kitReady || globals.scene == nullptr)
        return;
    if (m_Actor != nullptr && m_InScene == inScene)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    physkit::RigidDynamic* actor = globals.physics->createRigidDynamic(physkit::Pose());
    if (actor == nullptr)
        return;
    // These defaults last only for a first actor; on a swap the old actor's values replace them
    // below.
    if (manager != nullptr)
    {
        actor->setSolverIterationCounts(uint32_t(manager->GetDefaultSolverIterations()), uint32_t(manager->GetDefaultSolverVelocityIterations()));
        actor->setSleepThreshold(manager->GetSleepThreshold());
    }
    actor->userData = this;
    actor->setRigidBodyFlag(physkit::kRigidBodyCCD, m_CollisionDetection != 0);
    if (m_Actor == nullptr)
    {
        m_InScene = inScene;
        m_Actor = actor;
        actor->setMassSpaceInertiaTensor(physkit::Vec3{1, 1, 1});
        actor->setMass(m_Mass);
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        actor->setActorFlag(physkit::kActorDisableGravity, !m_UseGravity);
        actor->setRigidBodyFlag(physkit::kRigidBodyKinematic, m_IsKinematic);
        m_AppliedCollisionDetection = m_CollisionDetection;
    }
    else
    {
        physkit::RigidDynamic& old = *m_Actor;
        // Everything needed from the old actor is copied out here, because DestroyActor releases
        // it and leaves this reference dangling.
        const physkit::Pose cmass = old.getCMassLocalPose();
        const physkit::Vec3 inertia = old.getMassSpaceInertiaTensor();
        const physkit::Vec3 velocity = old.getLinearVelocity();
        const physkit::Vec3 angular = old.getAngularVelocity();
        uint32_t position = 0, velocityIterations = 0;
        old.getSolverIterationCounts(position, velocityIterations);
        const float sleep = old.getSleepThreshold();
        const float maxAngular = old.getMaxAngularVelocity();
        const float maxDepenetration = old.getMaxDepenetrationVelocity();
        DestroyActor(true);
        // Changed only after DestroyActor, which reads the old value to decide whether the actor
        // must be removed from its scene.
        m_InScene = inScene;
        m_Actor = actor;
        // The two setters switch automatic inertia off, so they may run only if it was off
        // already. The same holds for SetCenterOfMass below.
        if (!m_AutomaticInertia)
        {
            SetInertiaTensorRotation(Quaternionf(cmass.q.x, cmass.q.y, cmass.q.z, cmass.q.w));
            SetInertiaTensor(Engine(inertia));
        }
        if (!m_AutomaticCenterOfMass)
            SetCenterOfMass(Engine(cmass.p));
        actor->setLinearVelocity(velocity, false);
        actor->setAngularVelocity(angular, false);
        actor->setSolverIterationCounts(position, velocityIterations);
        actor->setSleepThreshold(sleep);
        actor->setRigidBodyFlag(physkit::kRigidBodyKinematic, m_IsKinematic);
        SetMass(m_Mass);
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        actor->setActorFlag(physkit::kActorDisableGravity, !m_UseGravity);
        actor->setMaxAngularVelocity(maxAngular);
        actor->setMaxDepenetrationVelocity(maxDepenetration);
    }
    if (inScene)
    {
        globals.scene->addActor(*actor);
        // Writes the report flags for the current message mask into the filter data of the shapes
        // on the new actor.
        SupportedMessagesDidChange(GetGameObject().GetSupportedMessages());
    }
    // DestroyActor deleted the interpolation node during a swap, so it is created again here if
    // still wanted.
    UpdateInterpolationNode();
}

// Tears down in a fixed order: colliders let go of their shapes, the actor leaves the scene, then
// it is released. With rehomeColliders set, the colliders are recreated afterwards, told to ignore
// this body.
void Rigidbody::DestroyActor(bool rehomeColliders)
{
    if (m_Actor != nullptr)
    {
        std::vector<Collider*> colliders = CollidersOf(*m_Actor);
        for (Collider* collider : colliders)
            collider->Cleanup();
        if (m_InScene && m_Actor->getScene() != nullptr)
            m_Actor->getScene()->removeActor(*m_Actor, true);
        m_Actor->release();
        // Cleared before the colliders are recreated, so nothing they call on this body can reach
        // the released actor.
        m_Actor = nullptr;
        if (rehomeColliders)
            for (Collider* collider : colliders)
                collider->RecreateIgnoringRigidbody(this);
    }
    if (m_InterpolationNode != nullptr)
    {
        // A null prev means the node was never linked. A linked node must be taken out of the list
        // before deletion, or its neighbours would point at freed memory.
        if (m_InterpolationNode->prev != nullptr)
        {
            m_InterpolationNode->prev->next = m_InterpolationNode->next;
            m_InterpolationNode->next->prev = m_InterpolationNode->prev;
        }
        delete m_InterpolationNode;
        m_InterpolationNode = nullptr;
    }
    m_AppliedCollisionDetection = m_CollisionDetection;
    m_AppliedDetectCollisions = m_DetectCollisions;
    m_DepthNode.Unlink();
}

// Recomputes whichever of centre of mass and inertia is automatic and leaves manual values as they
// were. Triggers do not count as mass, so a body with only trigger shapes is treated like one with
// no shapes.
void Rigidbody::UpdateMassDistribution()
{
    if (m_Actor == nullptr)
        return;
    // A kinematic body gets only its mass. Inertia and constraints wait until SetIsKinematic turns
    // it dynamic and calls this again.
    if (m_IsKinematic)
    {
        m_Actor->setMass(m_Mass);
        return;
    }
    if (!m_AutomaticInertia && !m_AutomaticCenterOfMass)
        return;
    std::vector<physkit::Shape*> shapes(m_Actor->getNbShapes());
    if (!shapes.empty())
        (void)m_Actor->getShapes(shapes.data(), uint32_t(shapes.size()));
    bool anySolid = false;
    for (physkit::Shape* shape : shapes)
        anySolid = anySolid || !(shape->getFlags() & physkit::kShapeTrigger);
    if (anySolid)
    {
        // Saved first because the update below overwrites both the mass frame and the tensor.
        const physkit::Pose cmass = m_Actor->getCMassLocalPose();
        const physkit::Vec3 tensor = m_Actor->getMassSpaceInertiaTensor();
        (void)physkit::SetMassAndUpdateInertia(*m_Actor, m_Mass, m_AutomaticCenterOfMass ? nullptr : &cmass.p, false);
        if (!m_AutomaticInertia)
        {
            // The new centre in pose.p stays, while the manual frame rotation and tensor are put
            // back.
            physkit::Pose pose = m_Actor->getCMassLocalPose();
            pose.q = cmass.q;
            m_Actor->setCMassLocalPose(pose);
            m_Actor->setMassSpaceInertiaTensor(tensor);
        }
        // The update may have given frozen axes a non-zero inertia again, so they must be cleared
        // once more.
        if (m_Constraints != 0)
            ApplyConstraints();
        return;
    }
    // With no solid shape there is nothing to derive from: the centre goes to the body's origin
    // and the inertia to (1,1,1).
    if (m_AutomaticCenterOfMass)
    {
        physkit::Pose pose = m_Actor->getCMassLocalPose();
        pose.p = physkit::Vec3{0, 0, 0};
        m_Actor->setCMassLocalPose(pose);
    }
    if (m_AutomaticInertia)
    {
        m_Actor->setMass(m_Mass);
        m_Actor->setMassSpaceInertiaTensor(physkit::Vec3{1, 1, 1});
        if (m_Constraints != 0)
            ApplyConstraints();
    }
}

// Bits 2, 4 and 8 freeze position on x, y and z; 16, 32 and 64 freeze rotation. Frozen positions
// snap to where the transform puts the centre of mass, and the remaining axes keep the actor's
// value. Frozen rotations are expressed by zero inertia.
void Rigidbody::ApplyConstraints()
{
    if (m_Actor == nullptr)
        return;
    const physkit::Pose cmass = m_Actor->getCMassLocalPose();
    Vector3f position;
    Quaternionf rotation;
    GetComponentTransform().GetPositionAndRotation(position, rotation);
    Vector3f actorPosition;
    Quaternionf actorRotation;
    FromKitPose(m_Actor->getGlobalPose(), actorPosition, actorRotation);
    Vector3f velocity = Engine(m_Actor->getLinearVelocity());
    const Vector3f centreOffset = Engine(cmass.p);
    // Works on the centre of mass, not the origin, since the two move differently when the body
    // turns.
    const Vector3f transformCentre = position + RotateVectorByQuat(rotation, centreOffset);
    const Vector3f actorCentre = actorPosition + RotateVectorByQuat(actorRotation, centreOffset);
    float target[3] = {actorCentre.x, actorCentre.y, actorCentre.z};
    float v[3] = {velocity.x, velocity.y, velocity.z};
    const float frozen[3] = {transformCentre.x, transformCentre.y, transformCentre.z};
    // With m_Constraints = 4 only axis 1 matches, as 2 << 1 is 4. If the transform's centre has y
    // = 5 and the actor's y = 4.8, the target takes y = 5 with zero y velocity, while x and z stay
    // as simulated.
    for (int axis = 0; axis < 3; ++axis)
        if (m_Constraints & (2 << axis))
        {
            target[axis] = frozen[axis];
            v[axis] = 0;
        }
    if (!m_IsKinematic)
        m_Actor->setLinearVelocity(physkit::Vec3{v[0], v[1], v[2]}, false);
    if (m_Constraints & 112)
    {
        // The tensor's components lie along the mass frame, whereas the angular velocity is in
        // world space. The spin is rotated into that frame, cleared per axis, and rotated back
        // below.
        const Quaternionf bodyFrame = actorRotation * Quaternionf(cmass.q.x, cmass.q.y, cmass.q.z, cmass.q.w);
        Vector3f local = RotateVectorByQuat(Inverse(bodyFrame), Engine(m_Actor->getAngularVelocity()));
        physkit::Vec3 tensor = m_Actor->getMassSpaceInertiaTensor();
        float* inertia[3] = {&tensor.x, &tensor.y, &tensor.z};
        float* w[3] = {&local.x, &local.y, &local.z};
        bool changed = false;
        for (int axis = 0; axis < 3; ++axis)
            if ((m_Constraints & (16 << axis)) && *inertia[axis] > 0)
            {
                *inertia[axis] = 0;
                *w[axis] = 0;
                changed = true;
            }
        // Axes already at zero are skipped above, so a repeated call leaves the tensor and spin
        // untouched.
        if (changed)
        {
            m_Actor->setMassSpaceInertiaTensor(tensor);
            if (!m_IsKinematic)
                m_Actor->setAngularVelocity(Kit(RotateVectorByQuat(bodyFrame, local)), true);
        }
    }
    const Vector3f centre(target[0], target[1], target[2]);
    // Turns the centre back into an origin: with offset (0,1,0), no rotation and a centre at y =
    // 5, the origin lands at y = 4.
    m_Actor->setGlobalPose(ToKitPose(centre - RotateVectorByQuat(actorRotation, centreOffset), actorRotation), false);
}

// Clamps to 1e-7 through 1e9: 0 and NaN give 1e-7, and 5e9 gives 1e9.
void Rigidbody::SetMass(float mass)
{
    m_Mass = !(mass >= 1e-7f) ? 1e-7f : std::fmin(mass, 1e9f);
    if (m_Actor == nullptr)
        return;
    // Automatic inertia depends on the mass and has to be derived again; a manual tensor stays, so
    // only the mass is written.
    if (m_AutomaticInertia)
        UpdateMassDistribution();
    else
        m_Actor->setMass(m_Mass);
}

void Rigidbody::SetDrag(float value)
{
    m_Drag = value;
    if (m_Actor != nullptr)
        m_Actor->setLinearDamping(value);
}

float Rigidbody::GetDrag() const { return m_Actor != nullptr ? m_Actor->getLinearDamping() : m_Drag; }

void Rigidbody::SetAngularDrag(float value)
{
    m_AngularDrag = value;
    if (m_Actor != nullptr)
        m_Actor->setAngularDamping(value);
}

float Rigidbody::GetAngularDrag() const { return m_Actor != nullptr ? m_Actor->getAngularDamping() : m_AngularDrag; }

void Rigidbody::SetUseGravity(bool value)
{
    // Has to run before the field is overwritten, since only a change from off to on wakes the
    // body. A sleeping body would otherwise hang still despite gravity.
    if (value && !m_UseGravity)
        WakeUpIfSleeping();
    if (m_Actor != nullptr)
        m_Actor->setActorFlag(physkit::kActorDisableGravity, !value);
    m_UseGravity = value;
}

void Rigidbody::SetIsKinematic(bool value)
{
    m_IsKinematic = value;
    if (m_Actor == nullptr)
        return;
    // Compares with the actor's own flag rather than the field, which was just overwritten.
    if (((m_Actor->getRigidBodyFlags() & physkit::kRigidBodyKinematic) != 0) == value)
        return;
    m_Actor->setRigidBodyFlag(physkit::kRigidBodyKinematic, value);
    UpdateInterpolationNode();
    SetConstraints(m_Constraints);
    // Reads the new m_IsKinematic: on turning dynamic, this is where the inertia and constraints
    // skipped while kinematic are worked out.
    UpdateMassDistribution();
    m_IsKinematic = (m_Actor->getRigidBodyFlags() & physkit::kRigidBodyKinematic) != 0;
    m_KinematicMove = false;
    // WakeUpIfSleeping ignores kinematic bodies, so it can only work once the field is false.
    if (!m_IsKinematic)
        WakeUpIfSleeping();
    // Non-convex mesh colliders attach only to kinematic bodies.
    RecreateNonConvexMeshColliders();
}

void Rigidbody::SetConstraints(int32_t bits)
{
    if (bits == m_Constraints)
        return;
    // Non-zero when at least one frozen axis is released. Going from 112 to 48 leaves 64 and wakes
    // the body; going from 2 to 6 leaves 0 and does not.
    if ((m_Constraints & ~bits) != 0)
        WakeUpIfSleeping();
    // Stored before the update, which reads the field. For a dynamic body with automatic inertia,
    // a released axis regains its inertia there before the remaining frozen axes are cleared.
    m_Constraints = bits;
    UpdateMassDistribution();
}

// Checks the applied mode, not the stored one, so that AwakeAfterLoad can force a push by
// invalidating the applied copy.
void Rigidbody::SetCollisionDetectionMode(int mode)
{
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = m_AppliedCollisionDetection = mode;
    if (m_Actor == nullptr)
        return;
    m_Actor->setRigidBodyFlag(physkit::kRigidBodyCCD, mode != 0);
    for (Collider* collider : CollidersOf(*m_Actor))
        collider->SetCollisionDetectionMode(mode);
}

void Rigidbody::SetDetectCollisions(bool value)
{
    if (value == m_AppliedDetectCollisions)
        return;
    m_DetectCollisions = m_AppliedDetectCollisions = value;
    if (m_Actor == nullptr)
        return;
    for (Collider* collider : CollidersOf(*m_Actor))
        collider->SetSuppressCollisions(!value);
}

// The automatic flag is cleared first, so that UpdateMassDistribution passes this centre on
// instead of replacing it with one derived from the shapes.
void Rigidbody::SetCenterOfMass(const Vector3f& position)
{
    m_AutomaticCenterOfMass = false;
    if (m_Actor == nullptr)
        return;
    physkit::Pose pose = m_Actor->getCMassLocalPose();
    pose.p = Kit(position);
    m_Actor->setCMassLocalPose(pose);
    UpdateMassDistribution();
}

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    m_AutomaticInertia = false;
    if (m_Actor == nullptr)
        return;
    // The centre of mass and the inertia frame share one pose, so it is read, changed and written
    // back to keep the centre.
    physkit::Pose pose = m_Actor->getCMassLocalPose();
    pose.q = physkit::Quat{rotation.x, rotation.y, rotation.z, rotation.w};
    m_Actor->setCMassLocalPose(pose);
}

void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    m_AutomaticInertia = false;
    const float epsilon = 1.1920929e-7f;
    // One bad component rejects the whole tensor, and the negated form catches NaN too. For
    // (1,0,1) an error is logged and the actor keeps its tensor.
    if (!(tensor.x > epsilon && tensor.y > epsilon && tensor.z > epsilon))
    {
        ErrorStringObject("Inertia tensor must be larger then zero in all coordinates.", GetInstanceID());
        return;
    }
    if (m_Actor != nullptr)
        m_Actor->setMassSpaceInertiaTensor(Kit(tensor));
}

// Clamps to 1 through 255, so 0 becomes 1 and 300 becomes 255. The actor takes both counts in one
// call, so the velocity count is read first and handed back unchanged.
void Rigidbody::SetSolverIterations(int n)
{
    if (m_Actor == nullptr)
        return;
    n = n <= 0 ? 1 : n >= 256 ? 255 : n;
    uint32_t position = 0, velocity = 0;
    m_Actor->getSolverIterationCounts(position, velocity);
    m_Actor->setSolverIterationCounts(uint32_t(n), velocity);
}

void Rigidbody::SetSolverVelocityIterations(int n)
{
    if (m_Actor == nullptr)
        return;
    n = n <= 0 ? 1 : n >= 256 ? 255 : n;
    uint32_t position = 0, velocity = 0;
    m_Actor->getSolverIterationCounts(position, velocity);
    m_Actor->setSolverIterationCounts(position, uint32_t(n));
}

void Rigidbody::SetInterpolation(uint8_t mode)
{
    m_Interpolate = mode;
    UpdateInterpolationNode();
}

Vector3f Rigidbody::GetVelocity() const { return m_Actor != nullptr ? Engine(m_Actor->getLinearVelocity()) : Vector3f(0, 0, 0); }

// Drops motion along frozen axes: with m_Constraints = 4, a velocity of (1,2,3) is set as (1,0,3).
void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor == nullptr)
        return;
    Vector3f v = velocity;
    if (m_Constraints & 2)
        v.x = 0;
    if (m_Constraints & 4)
        v.y = 0;
    if (m_Constraints & 8)
        v.z = 0;
    m_Actor->setLinearVelocity(Kit(v), true);
}

Vector3f Rigidbody::GetAngularVelocity() const { return m_Actor != nullptr ? Engine(m_Actor->getAngularVelocity()) : Vector3f(0, 0, 0); }

void Rigidbody::SetMaxAngularVelocity(float value)
{
    if (m_Actor != nullptr)
        m_Actor->setMaxAngularVelocity(value);
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor == nullptr)
        return;
    Vector3f w = velocity;
    if (m_Constraints & 16)
        w.x = 0;
    if (m_Constraints & 32)
        w.y = 0;
    if (m_Constraints & 64)
        w.z = 0;
    m_Actor->setAngularVelocity(Kit(w), true);
}

Vector3f Rigidbody::GetPosition()
{
    // Runs before the read so that transform changes still waiting to be synced can reach the
    // actor.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->AutoSyncTransforms();
    return m_Actor != nullptr ? Engine(m_Actor->getGlobalPose().p) : GetComponentTransform().GetPosition();
}

Quaternionf Rigidbody::GetRotation()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->AutoSyncTransforms();
    if (m_Actor == nullptr)
        return GetComponentTransform().GetRotation();
    const physkit::Quat q = m_Actor->getGlobalPose().q;
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// Does no sync and leaves both outputs untouched without an actor, so callers need to initialise
// them.
void Rigidbody::GetGlobalPose(Vector3f& position, Quaternionf& rotation) const
{
    if (m_Actor != nullptr)
        FromKitPose(m_Actor->getGlobalPose(), position, rotation);
}

void Rigidbody::SetPosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    physkit::Pose pose = m_Actor->getGlobalPose();
    pose.p = Kit(position);
    // A kinematic body's target moves along with its pose, so the two agree. m_KinematicMove is
    // cleared because this target did not come from the transform; TransformChanged and
    // PushTransformPose set it. For a dynamic body the jump is recorded on the interpolation node.
    if (m_IsKinematic)
    {
        SetKinematicTargetPosition(position);
        m_KinematicMove = false;
    }
    else if (m_InterpolationNode != nullptr)
        m_InterpolationNode->teleported = 1;
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (!IsNormalizedQuaternion(rotation))
    {
        ErrorStringObject("Rotation quaternions must be unit length.", GetInstanceID());
        return;
    }
    if (m_Actor == nullptr)
        return;
    physkit::Pose pose = m_Actor->getGlobalPose();
    pose.q = physkit::Quat{rotation.x, rotation.y, rotation.z, rotation.w};
    if (m_IsKinematic)
    {
        SetKinematicTargetRotation(rotation);
        m_KinematicMove = false;
    }
    else if (m_InterpolationNode != nullptr)
        m_InterpolationNode->teleported = 1;
    m_Actor->setGlobalPose(pose, true);
}

// Gentler than SetRotation: a kinematic body only receives a target, and a dynamic body is turned
// without marking its interpolation node as teleported.
void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (!IsNormalizedQuaternion(rotation))
    {
        ErrorStringObject("Rotation quaternions must be unit length.", GetInstanceID());
        return;
    }
    if (m_Actor == nullptr)
        return;
    if (m_IsKinematic)
    {
        SetKinematicTargetRotation(rotation);
        m_KinematicMove = false;
        return;
    }
    physkit::Pose pose = m_Actor->getGlobalPose();
    pose.q = physkit::Quat{rotation.x, rotation.y, rotation.z, rotation.w};
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::SetKinematicTarget(const physkit::Pose& pose)
{
    if (m_InScene && m_Actor != nullptr)
        m_Actor->setKinematicTarget(pose);
}

// Keeps the rotation of a target already set, so separate position and rotation calls combine into
// one target. With no target yet, the actor's current rotation fills in.
void Rigidbody::SetKinematicTargetPosition(const Vector3f& position)
{
    if (!m_InScene || m_Actor == nullptr)
        return;
    physkit::Pose target;
    if (!m_Actor->getKinematicTarget(target))
        target.q = m_Actor->getGlobalPose().q;
    target.p = Kit(position);
    m_Actor->setKinematicTarget(target);
}

void Rigidbody::SetKinematicTargetRotation(const Quaternionf& rotation)
{
    if (!m_InScene || m_Actor == nullptr)
        return;
    physkit::Pose target;
    if (!m_Actor->getKinematicTarget(target))
    {
        // The fallback position comes from the actor, so pending transform changes are synced
        // first to avoid a stale one.
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->AutoSyncTransforms();
        target.p = m_Actor->getGlobalPose().p;
    }
    target.q = physkit::Quat{rotation.x, rotation.y, rotation.z, rotation.w};
    m_Actor->setKinematicTarget(target);
}

bool Rigidbody::IsSleeping() const { return m_Actor != nullptr && m_Actor->isSleeping(); }

void Rigidbody::WakeUpIfSleeping()
{
    if (m_Actor != nullptr && !m_IsKinematic && m_Actor->getScene() != nullptr && m_Actor->isSleeping())
        m_Actor->wakeUp();
}

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    if (!m_InScene || m_Actor == nullptr || m_IsKinematic)
        return;
    // Returning here means a zero force never reaches the actor and cannot disturb a sleeping
    // body.
    if (std::fabs(force.x) == 0 && std::fabs(force.y) == 0 && std::fabs(force.z) == 0)
        return;
    Vector3f vector = force;
    physkit::ForceMode kitMode;
    ConvertForceMode(vector, mode, m_Mass, kitMode);
    m_Actor->addForce(Kit(vector), kitMode, true);
}

// The torque is given in the body's own axes and rotated into world space for the actor.
void Rigidbody::AddRelativeTorque(const Vector3f& torque, int mode)
{
    if (!m_InScene || m_Actor == nullptr || m_IsKinematic)
        return;
    if (std::fabs(torque.x) == 0 && std::fabs(torque.y) == 0 && std::fabs(torque.z) == 0)
        return;
    const physkit::Quat q = m_Actor->getGlobalPose().q;
    const Vector3f world = RotateVectorByQuat(Quaternionf(q.x, q.y, q.z, q.w), torque);
    // Unlike in AddForce, the converted mode goes to the actor unscaled: angular response depends
    // on the inertia tensor, so multiplying by mass would give a wrong result.
    static const int kTable[6] = {0, 1, 2, 0, 0, 3};
    const int converted = mode >= 1 && mode <= 5 ? kTable[mode] : 0;
    m_Actor->addTorque(Kit(world), physkit::ForceMode(converted), true);
}

// Applies animation movement once per motion record: handled stops a second application and stays
// unset when there is no actor, leaving the motion to others.
void Rigidbody::ApplyBuiltinRootMotion(RootMotionData& motion)
{
    if (motion.handled || m_Actor == nullptr)
        return;
    if (m_IsKinematic)
    {
        const Vector3f position = GetPosition() + motion.deltaPosition;
        SetKinematicTarget(ToKitPose(position, motion.targetRotation));
        m_KinematicMove = false;
    }
    else
    {
        // A frame of no length gives no velocity: the body keeps its own.
        const float deltaTime = GetTimeManagerPtr() != nullptr ? GetTimeManager().GetDeltaTime() : 0.0f;
        if (deltaTime > 0.0f)
        {
            // Movement of (0.1, 0.04, 0) over 0.02 s gives (5, 2, 0). With a current y velocity of
            // -3, gravityWeight 1 keeps -3, 0 takes 2 and 0.5 gives -0.5. SetVelocity then drops
            // frozen axes.
            Vector3f velocity = motion.deltaPosition / deltaTime;
            velocity.y = Lerp(velocity.y, GetVelocity().y, motion.gravityWeight);
            SetVelocity(velocity);
        }
        MoveRotation(motion.targetRotation);
    }
    motion.handled = true;
}

// Carries a transform change to the actor. A kinematic body gets a target; a dynamic body's actor
// moves only if teleport is set, though its interpolation node is marked either way.
void Rigidbody::TransformChanged(bool teleport)
{
    if (m_Actor == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    GetComponentTransform().GetPositionAndRotation(position, rotation);
    const physkit::Pose pose = ToKitPose(position, Normalize(rotation));
    if (m_IsKinematic)
    {
        // Compared with the pending target where there is one, since that is where the body is
        // already heading.
        physkit::Pose current;
        if (!m_Actor->getKinematicTarget(current))
            current = m_Actor->getGlobalPose();
        if (!PosesEqual(current, pose))
            SetKinematicTarget(pose);
        m_KinematicMove = true;
    }
    else if (m_InterpolationNode != nullptr)
        m_InterpolationNode->teleported = 1;
    if (teleport && !PosesEqual(m_Actor->getGlobalPose(), pose))
        m_Actor->setGlobalPose(pose, true);
}

// Writes the pose without comparing. After CreateActor this is needed because a new actor starts
// at a default pose, even when it replaces an old one.
void Rigidbody::PushTransformPose()
{
    if (m_Actor == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    GetComponentTransform().GetPositionAndRotation(position, rotation);
    const physkit::Pose pose = ToKitPose(position, Normalize(rotation));
    if (m_IsKinematic)
    {
        SetKinematicTarget(pose);
        m_KinematicMove = true;
    }
    m_Actor->setGlobalPose(pose, true);
}

// Keeps the node in existence only while interpolation is on and an actor is in the scene.
// Repeated calls with nothing changed do nothing, so callers may invoke it after each state
// change.
void Rigidbody::UpdateInterpolationNode()
{
    const bool wanted = m_Interpolate != 0 && m_InScene && m_Actor != nullptr;
    if (wanted && m_InterpolationNode == nullptr)
    {
        PhysicsManager* manager = GetPhysicsManagerPtr();
        if (manager == nullptr)
            return;
        m_InterpolationNode = new InterpolationNode();
        m_InterpolationNode->body = this;
        manager->LinkInterpolationNode(*m_InterpolationNode);
    }
    else if (!wanted && m_InterpolationNode != nullptr)
    {
        if (m_InterpolationNode->prev != nullptr)
        {
            m_InterpolationNode->prev->next = m_InterpolationNode->next;
            m_InterpolationNode->next->prev = m_InterpolationNode->prev;
        }
        delete m_InterpolationNode;
        m_InterpolationNode = nullptr;
    }
}

// Unlinks first, so a body whose depth changed is never left under its old depth, and one outside
// the scene ends up unregistered.
void Rigidbody::UpdateDepthRegistration()
{
    m_DepthNode.Unlink();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (m_InScene && manager != nullptr)
        manager->SetRigidbodyDepth(m_DepthNode, GetComponentTransform().GetDepth());
}

void Rigidbody::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Component::AwakeAfterLoad(mode);
    if (GetGameObjectPtr() == nullptr)
        return;
    const bool active = GetGameObject().IsActiveInHierarchy();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr)
        manager->SetRigidbodyTransformInterest(*this, active);
    // An inactive object gets an actor too, kept outside the scene, so its settings have somewhere
    // to go.
    CreateActor(active);
    if ((mode & 1) == 0)
    {
        const bool kinematic = m_IsKinematic;
        m_IsKinematic = !kinematic;  // so that the push reaches the actor
        SetIsKinematic(kinematic);
        m_IsKinematic = kinematic;
        SetMass(m_Mass);
        SetDrag(m_Drag);
        SetAngularDrag(m_AngularDrag);
        if (m_Actor != nullptr)
            m_Actor->setActorFlag(physkit::kActorDisableGravity, !m_UseGravity);
        const int detection = m_CollisionDetection;
        // The applied copies are set to values that differ from the stored ones, -1 here and the
        // inverse for detectCollisions below; otherwise the setters would see no change and return
        // early.
        m_AppliedCollisionDetection = -1;
        SetCollisionDetectionMode(detection);
        const bool detect = m_DetectCollisions;
        m_AppliedDetectCollisions = !detect;
        SetDetectCollisions(detect);
    }
    UpdateInterpolationNode();
    if (active)
        PushTransformPose();
    if (!m_IsKinematic)
        m_KinematicMove = false;
    // Sent after the actor exists and has its pose, so colliders rebuilt in response find the body
    // ready.
    if (mode & kActivateAwakeFromLoad)
    {
        MessageData data;
        GetComponentTransform().BroadcastEngineMessage(kForceRecreateColliderMessage, data);
    }
    UpdateDepthRegistration();
}

// Rewrites the report flags of each shape to match the messages the object now handles.
void Rigidbody::SupportedMessagesDidChange(uint32_t mask)
{
    Component::SupportedMessagesDidChange(mask);
    if (m_Actor == nullptr)
        return;
    const uint32_t flags = ReportFlagsForMask(mask);
    // The range check comes before the shift, because shifting a 32-bit value by a negative amount
    // or by 32 or more is undefined.
    if (kOnTriggerStayMessage.index >= 0 && kOnTriggerStayMessage.index < 32 && ((mask >> kOnTriggerStayMessage.index) & 1))
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->PromoteTriggerPairsOfRigidbody(*this);
    physkit::Shape* shapes[8];
    // Shapes are fetched in batches through a fixed buffer: 20 shapes are read from 0, 8 and 16,
    // giving 8, 8 and 4.
    for (uint32_t start = 0; start < m_Actor->getNbShapes(); start += 8)
    {
        const uint32_t count = m_Actor->getShapes(shapes, 8, start);
        for (uint32_t i = 0; i < count; ++i)
        {
            physkit::FilterData data = shapes[i]->getSimulationFilterData();
            // Only the low byte survives; the rest comes from the new flags. A word0 of 0x0305
            // with flags 0x0400 becomes 0x0405. Shapes whose word would not change are skipped.
            const uint32_t word0 = flags | (data.word0 & 0xFF);
            if (word0 == data.word0)
                continue;
            data.word0 = word0;
            shapes[i]->setSimulationFilterData(data);
        }
    }
}

void Rigidbody::Deactivate(int operation)
{
    Component::Deactivate(operation);
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
    {
        // Done before CreateActor below may release the actor these pairs belong to.
        manager->RemoveTriggerPairsOfRigidbody(*this);
        manager->SetRigidbodyTransformInterest(*this, false);
    }
    if (operation != 2)
        CreateActor(false);
    // CreateActor unlinks the node only when it really swaps actors, so this covers operation 2
    // and a body already outside the scene.
    m_DepthNode.Unlink();
}
