/*
 * Holds a joint's settings in the component and mirrors them into a kit joint that exists only
 * while it is needed. Setters store the value first and push it only to a live, unbroken kit
 * joint; values set earlier are pushed by SetupJoint once Create has made one. UpdateAnchors turns
 * anchor and axis into the two local frames, one per side, with the world standing in for an
 * absent connected body. SpringJoint supplies the distance joint and its own limits on top.
 * WaitForJointJobs comes before changes to the kit joint, so they don't overlap running physics
 * jobs.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "Modules/Physics/PhysicsComponents.h"
#include "Modules/Physics/PhysicsGlue.h"
#include "Modules/Physics/PhysicsServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/VectorUtility.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // The spring limit lies just below the largest float and the distance limit near a hundredth
    // of it, so an infinite input is clamped to a finite value.
    constexpr float kFloatMax = 3.4028235e38f;
    constexpr float kSpringMax = 3.40282326e38f;
    constexpr float kDistanceMax = 3.40282296e36f;
    constexpr float kToleranceMin = 1.00000005e-20f;

    // NaN fails both comparisons and is returned unchanged.
    float Clamp(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }
    // Infinite thresholds reach the kit as the largest float.
    float KitThreshold(float value) { return value > kFloatMax ? kFloatMax : value; }

    physkit::Vec3 JointVector(const Vector3f& v) { return physkit::Vec3{v.x, v.y, v.z}; }

    // The rotation whose columns are x, y and x × y.
    physkit::Quat FrameRotation(const Vector3f& x, const Vector3f& y)
    {
        const Vector3f z = Cross(x, y);
        // The matrix takes its values row by row, so each axis ends up in a column. x and y must
        // be unit length and perpendicular, or the matrix is no rotation.
        Matrix3x3f m(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
        Quaternionf q;
        MatrixToQuaternion(m, q);
        q = Normalize(q);
        return physkit::Quat{q.x, q.y, q.z, q.w};
    }

    void WaitForJointJobs()
    {
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->WaitForPhysicsJobs();
    }

    Transform& TransformOfComponent(const Component& component) { return *static_cast<Transform*>(component.GetGameObject().GetTransformComponent()); }
}

Joint::Joint(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode), m_Anchor(0, 0, 0), m_Axis(1, 0, 0), m_ConnectedAnchor(0, 0, 0),
      m_BreakForce(std::numeric_limits<float>::infinity()), m_BreakTorque(std::numeric_limits<float>::infinity())
{
}

// Carries the fields shared by joints. The order of the calls sets the data layout, and the break
// and mass settings are left to the derived class, which puts them after its own fields.
template<class TransferFunction>
void Joint::TransferJoint(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    PPtr<Object> connected(m_ConnectedBody);
    transfer.TransferWithTypeString(connected, "m_ConnectedBody", "PPtr<Rigidbody>");
    // The ID is copied back only when the transfer can have changed it; a plain write leaves the
    // member alone.
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
        m_ConnectedBody = connected.GetInstanceID();
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
    transfer.Align();
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor", 0x800000);
}

Rigidbody* Joint::OwnBody() const { return GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Rigidbody>() : nullptr; }

// Returns null for an unset ID, a missing object or one that isn't a Rigidbody. Callers read null
// as a joint to the world.
Rigidbody* Joint::ConnectedBody() const
{
    Object* object = PPtr<Object>(m_ConnectedBody);
    return object != nullptr && object->Is(TYPEOF(Rigidbody)) ? static_cast<Rigidbody*>(object) : nullptr;
}

// Creates the body's actor on demand, so the joint can be made whether or not the body has woken
// first. A null result tells Create to give up.
physkit::RigidActor* Joint::OwnActorForJoint()
{
    Rigidbody* own = OwnBody();
    if (own == nullptr)
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "The joint on '%s' has no Rigidbody to join; no joint is made.",
                             GetGameObject().GetName());
        return nullptr;
    }
    own->CreateActor(true);
    return own->GetActor();
}

void Joint::CleanupBeforeDelete()
{
    DestroyKitJoint();
    Component::CleanupBeforeDelete();
}

void Joint::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    WaitForJointJobs();
    Component::AwakeAfterLoad(mode);
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy())
        Create();
    else
        DestroyKitJoint();
}

void Joint::Deactivate(int operation)
{
    Component::Deactivate(operation);
    WaitForJointJobs();
    DestroyKitJoint();
}

void Joint::CheckConsistency()
{
    Component::CheckConsistency();
    // A body joined to itself falls back to the world. The null test keeps an ID that can't be
    // resolved from matching a missing own body and being wiped.
    if (m_ConnectedBody != 0 && ConnectedBody() != nullptr && ConnectedBody() == OwnBody())
        m_ConnectedBody = 0;
    for (float* scale : {&m_MassScale, &m_ConnectedMassScale})
    {
        // Written as a negated comparison so that NaN lands here along with zero and negatives.
        // Thus -2 and NaN become 0, and infinity becomes the largest float below.
        if (!(*scale > 0))
            *scale = 0;
        else if (*scale >= kFloatMax)
            *scale = kFloatMax;
    }
}

// Puts the anchor at the top of the object's local bounds when they are available: a centre height
// of 0.5 and a half height of 1 give (0, 1.5, 0). Otherwise it stays at the origin.
void Joint::Reset()
{
    Component::Reset();
    m_Anchor = Vector3f(0, 0, 0);
    const PhysicsServices& services = GetPhysicsServices();
    AABB bounds;
    if (services.calculateLocalRendererBounds != nullptr && GetGameObjectPtr() != nullptr &&
        services.calculateLocalRendererBounds(GetGameObject(), bounds))
        m_Anchor = Vector3f(0, bounds.m_Center.y + bounds.m_Extent.y, 0);
    m_ConnectedAnchor = Vector3f(0, 0, 0);
    m_AutoConfigureConnectedAnchor = true;
    m_Axis = Vector3f(1, 0, 0);
    m_MassScale = m_ConnectedMassScale = 1;
}

void Joint::DestroyKitJoint()
{
    WaitForJointJobs();
    if (m_Joint == nullptr)
        return;
    m_Joint->release();
    m_Joint = nullptr;
    // The next kit joint starts with default frames, so SetupJoint has to compute them even if its
    // actors already match.
    m_AnchorsDirty = true;
    // A body that came to rest held by the joint would otherwise stay asleep in place once the
    // joint is gone.
    if (Rigidbody* connected = ConnectedBody())
        connected->WakeUpIfSleeping();
    if (Rigidbody* own = OwnBody())
        own->WakeUpIfSleeping();
}

// Pushes the stored settings to the kit joint, then makes its actors and frames match the two
// bodies. actorIndex is the slot the own body takes and the other side gets the remaining one:
// index 0 means own in 0, connected in 1.
void Joint::SetupJoint(int actorIndex)
{
    WaitForJointJobs();
    if (m_Joint == nullptr || IsKitJointBroken())
        return;
    m_Joint->setBreakForce(KitThreshold(m_BreakForce), KitThreshold(m_BreakTorque));
    m_Joint->userData = this;
    // The setters store the same value again and do the push, which keeps the kit calls in one
    // place.
    SetEnablePreprocessing(m_EnablePreprocessing);
    SetMassScale(m_MassScale);
    SetConnectedMassScale(m_ConnectedMassScale);
    m_Joint->setConstraintFlag(physkit::kConstraintCollisionEnabled, m_EnableCollision);
    m_Joint->setConstraintFlag(physkit::kConstraintVisualization, true);

    physkit::RigidActor* own = nullptr;
    if (Rigidbody* body = OwnBody())
    {
        body->CreateActor(true);
        // The transform's pose is handed to the body before the actors are compared and the frames
        // set, so both work from the same position.
        body->PushTransformPose();
        own = body->GetActor();
    }
    physkit::RigidActor* connected = nullptr;
    Rigidbody* other = ConnectedBody();
    // An inactive connected body counts as none. Create doesn't make this test, so a joint just
    // made to such a body has that side replaced by null below.
    if (other != nullptr && other->GetGameObjectPtr() != nullptr && other->GetGameObject().IsActiveInHierarchy())
    {
        other->CreateActor(true);
        other->PushTransformPose();
        connected = other->GetActor();
    }
    physkit::RigidActor* actors[2];
    m_Joint->getActors(actors[0], actors[1]);
    if (actors[actorIndex & 1] != own || actors[(actorIndex + 1) & 1] != connected)
    {
        actors[actorIndex & 1] = own;
        actors[(actorIndex + 1) & 1] = connected;
        m_Joint->setActors(actors[0], actors[1]);
        // Frames are relative to the actors, so a change of actor makes the old ones meaningless.
        UpdateAnchors(3);
    }
    if (m_AnchorsDirty)
    {
        UpdateAnchors(3);
        m_AnchorsDirty = false;
    }
}

// Gives the anchor and two perpendicular axes in world space, computed from the stored fields
// without altering them.
void Joint::CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal)
{
    WaitForJointJobs();
    // An axis shorter than about 0.003 has no usable direction, so x stands in for it.
    Vector3f a = SqrMagnitude(m_Axis) < 1e-5f ? Vector3f(1, 0, 0) : m_Axis;
    Vector3f n = Cross(a, m_Anchor);
    OrthoNormalize(&a, &n);
    Transform& own = TransformOfComponent(*this);
    anchor = own.TransformPoint(m_Anchor);
    axis = own.TransformDirection(a);
    normal = own.TransformDirection(n);
}

// Returns the connected anchor in world space. With autoConfigure it first overwrites
// m_ConnectedAnchor so that both anchors coincide, which means a value given by SetConnectedAnchor
// lasts only while that setting is off.
Vector3f Joint::GetConnectedAnchorWorld(bool autoConfigure)
{
    WaitForJointJobs();
    Object* object = PPtr<Object>(m_ConnectedBody);
    Transform* other = nullptr;
    if (object != nullptr && object->Is(TYPEOF(Component)) && static_cast<Component*>(object)->GetGameObjectPtr() != nullptr)
        other = &TransformOfComponent(*static_cast<Component*>(object));
    if (autoConfigure)
    {
        const Vector3f point = TransformOfComponent(*this).TransformPoint(m_Anchor);
        // Stored in the other object's space, or in world space without one: a world point (1,2,3)
        // and an unrotated, unscaled object at (1,0,0) give (0,2,3).
        m_ConnectedAnchor = other != nullptr ? other->InverseTransformPoint(point) : point;
    }
    return other != nullptr ? other->TransformPoint(m_ConnectedAnchor) : m_ConnectedAnchor;
}

// Rebuilds the joint's two local frames from the stored fields. Bit 2 of flags asks for positions
// and bit 1 for rotations, so 3 does both; whatever isn't asked for keeps the value read back from
// the kit.
void Joint::UpdateAnchors(int flags)
{
    WaitForJointJobs();
    if (m_Joint == nullptr)
        return;
    Vector3f anchor, axis, normal;
    CalculateGlobalHingeSpace(anchor, axis, normal);
    const Vector3f connectedAnchor = GetConnectedAnchorWorld(m_AutoConfigureConnectedAnchor);

    Transform& own = TransformOfComponent(*this);
    physkit::Pose frame0 = m_Joint->getLocalPose(0);
    // The offset is rotated into the object's frame as a direction, so its scale stays in the
    // length. On an object scaled by 2, an anchor of (0,1,0) becomes (0,2,0).
    if (flags & 2)
        frame0.p = JointVector(own.InverseTransformDirection(anchor - own.GetPosition()));
    // Both frames are built from the same world axis and normal, so the two sides agree in
    // orientation at the moment of the update.
    if (flags & 1)
        frame0.q = FrameRotation(own.InverseTransformDirection(axis), own.InverseTransformDirection(normal));
    m_Joint->setLocalPose(0, frame0);

    physkit::Pose frame1 = m_Joint->getLocalPose(1);
    Object* object = PPtr<Object>(m_ConnectedBody);
    if (object != nullptr && object->Is(TYPEOF(Component)) && static_cast<Component*>(object)->GetGameObjectPtr() != nullptr)
    {
        Transform& other = TransformOfComponent(*static_cast<Component*>(object));
        if (flags & 2)
            frame1.p = JointVector(other.InverseTransformDirection(connectedAnchor - other.GetPosition()));
        if (flags & 1)
            frame1.q = FrameRotation(other.InverseTransformDirection(axis), other.InverseTransformDirection(normal));
    }
    else
    {
        // With no connected object the second frame is relative to the world, so the world values
        // go in as they are.
        if (flags & 2)
            frame1.p = JointVector(connectedAnchor);
        if (flags & 1)
            frame1.q = FrameRotation(axis, normal);
    }
    m_Joint->setLocalPose(1, frame1);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    WaitForJointJobs();
    m_Anchor = anchor;
    ApplyAnchorChange(2);
}

void Joint::SetConnectedAnchor(const Vector3f& anchor)
{
    WaitForJointJobs();
    m_ConnectedAnchor = anchor;
    ApplyAnchorChange(2);
}

void Joint::SetAxis(const Vector3f& axis)
{
    WaitForJointJobs();
    m_Axis = axis;
    // Only the rotation part of the frames is redone for a new axis.
    ApplyAnchorChange(1);
}

void Joint::SetAutoConfigureConnectedAnchor(bool value)
{
    WaitForJointJobs();
    m_AutoConfigureConnectedAnchor = value;
    // Both parts are refreshed, and turning the setting on replaces the stored connected anchor at
    // once if the joint is live.
    ApplyAnchorChange(3);
}

void Joint::SetEnableCollision(bool value)
{
    WaitForJointJobs();
    m_EnableCollision = value;
    if (m_Joint != nullptr && !IsKitJointBroken())
        m_Joint->setConstraintFlag(physkit::kConstraintCollisionEnabled, value);
}

void Joint::SetEnablePreprocessing(bool value)
{
    WaitForJointJobs();
    m_EnablePreprocessing = value;
    if (m_Joint == nullptr || IsKitJointBroken())
        return;
    // The kit's flag has the opposite sense, hence the negation.
    m_Joint->setConstraintFlag(physkit::kConstraintDisablePreprocessing, !value);
    m_Joint->setMinResponseThreshold(value ? 0.0f : 1e-8f);
}

void Joint::SetMassScale(float scale)
{
    WaitForJointJobs();
    m_MassScale = scale;
    if (m_Joint == nullptr || IsKitJointBroken())
        return;
    // The scale applies to inverse mass and inertia, so a larger value makes the own body seem
    // lighter to this joint, and 0 makes it act as immovable.
    m_Joint->setInvMassScale0(scale);
    m_Joint->setInvInertiaScale0(scale);
}

void Joint::SetConnectedMassScale(float scale)
{
    WaitForJointJobs();
    m_ConnectedMassScale = scale;
    if (m_Joint == nullptr || IsKitJointBroken())
        return;
    m_Joint->setInvMassScale1(scale);
    m_Joint->setInvInertiaScale1(scale);
}

void Joint::SetBreakForce(float force)
{
    WaitForJointJobs();
    m_BreakForce = force;
    // The kit takes both thresholds in one call, so the unchanged one is sent along.
    if (m_Joint != nullptr && !IsKitJointBroken())
        m_Joint->setBreakForce(KitThreshold(m_BreakForce), KitThreshold(m_BreakTorque));
}

void Joint::SetBreakTorque(float torque)
{
    WaitForJointJobs();
    m_BreakTorque = torque;
    if (m_Joint != nullptr && !IsKitJointBroken())
        m_Joint->setBreakForce(KitThreshold(m_BreakForce), KitThreshold(m_BreakTorque));
}

// Rejects the joint's own body with an error and keeps the previous connection. An ID that
// resolves to nothing is still stored.
void Joint::SetConnectedBody(int32_t instanceID)
{
    WaitForJointJobs();
    if (instanceID != m_ConnectedBody)
    {
        Object* object = PPtr<Object>(instanceID);
        if (object != nullptr && object == OwnBody())
            ErrorString("A joint can't connect the body to itself.");
        else
            m_ConnectedBody = instanceID;
    }
    // Create runs even if the ID didn't change; it reuses a live kit joint and lets SetupJoint
    // swap the actors.
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy())
        Create();
}

void Joint::GetConstraintForce(Vector3f& linear, Vector3f& angular) const
{
    // Without a kit joint the caller gets zeros, not stale values.
    linear = angular = Vector3f(0, 0, 0);
    if (m_Joint == nullptr)
        return;
    physkit::Vec3 force, torque;
    m_Joint->getForce(force, torque);
    linear = Vector3f(force.x, force.y, force.z);
    angular = Vector3f(torque.x, torque.y, torque.z);
}

// ---- Spring joint ------------------------------------------------------------------------------

SpringJoint::SpringJoint(MemLabelId label, ObjectCreationMode mode) : Joint(label, mode) {}

// Field order is the data layout: the shared joint fields come first, then the spring's own. Align
// pads after the two bools, so the floats that follow start on a boundary.
template<class TransferFunction>
void SpringJoint::Transfer(TransferFunction& transfer)
{
    TransferJoint(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_Damper, "m_Damper");
    transfer.Transfer(m_MinDistance, "m_MinDistance");
    transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    transfer.Transfer(m_Tolerance, "m_Tolerance");
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    transfer.Transfer(m_EnablePreprocessing, "m_EnablePreprocessing");
    transfer.Align();
    transfer.Transfer(m_MassScale, "m_MassScale", 0x800000);
    transfer.Transfer(m_ConnectedMassScale, "m_ConnectedMassScale", 0x800000);
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(SpringJoint)

void SpringJoint::CheckConsistency()
{
    // The base class settles the connection and mass scales first. Below, minimum and maximum are
    // limited separately and may still be in the wrong order; they are sorted when handed to the
    // kit.
    Joint::CheckConsistency();
    m_Spring = Clamp(m_Spring, 0, kSpringMax);
    m_Damper = Clamp(m_Damper, 0, kSpringMax);
    m_MinDistance = Clamp(m_MinDistance, 0, kDistanceMax);
    m_MaxDistance = Clamp(m_MaxDistance, 0, kDistanceMax);
    // The lower bound keeps the tolerance above zero.
    m_Tolerance = Clamp(m_Tolerance, kToleranceMin, kSpringMax);
}

void SpringJoint::Reset()
{
    Joint::Reset();
    m_MinDistance = 0;
    m_MaxDistance = 0;
    m_Spring = 10;
    m_Damper = 0.2f;
    m_Tolerance = 0.025f;
}

// Makes the kit joint if there is none and otherwise only refreshes its settings, so it can be
// called repeatedly. Early returns leave m_Joint null, and a later call tries again.
void SpringJoint::Create()
{
    WaitForJointJobs();
    // A broken joint can't be reused, and the setters skip it. Releasing it here lets the block
    // below make a fresh one.
    if (IsKitJointBroken())
        DestroyKitJoint();
    if (m_Joint == nullptr)
    {
        PhysicsGlobals& globals = GetPhysicsGlobals();
        if (!globals.kitReady || globals.physics == nullptr)
            return;
        physkit::RigidActor* own = OwnActorForJoint();
        if (own == nullptr)
            return;
        Rigidbody* other = ConnectedBody();
        physkit::RigidActor* connected = nullptr;
        if (other != nullptr)
        {
            other->CreateActor(true);
            connected = other->GetActor();
        }
        // Both frames start at the default pose and are filled in by SetupJoint. A null connected
        // actor ties the spring to the world.
        m_Joint = physkit::DistanceJointCreate(*globals.physics, own, physkit::Pose(), connected, physkit::Pose());
        if (m_Joint == nullptr)
            return;
    }
    m_Joint->setStiffness(m_Spring);
    m_Joint->setDamping(m_Damper);
    m_Joint->setTolerance(m_Tolerance);
    // The kit takes the smaller stored distance as its minimum and the larger as its maximum, as
    // SetMaxDistance hands them over.
    m_Joint->setMinDistance(std::min(m_MinDistance, m_MaxDistance));
    m_Joint->setMaxDistance(std::max(m_MinDistance, m_MaxDistance));
    // The three flags are added to those already set, so other flags survive.
    m_Joint->setDistanceJointFlags(m_Joint->getDistanceJointFlags() | physkit::kDistanceMaxEnabled | physkit::kDistanceMinEnabled |
                                   physkit::kDistanceSpringEnabled);
    // Index 0 matches the order used at creation, with the own actor in the first slot.
    SetupJoint(0);
}

// Skips the push while inactive or without a live joint. The field is already stored by then, and
// Create brings the frames up to date for a new joint.
void SpringJoint::ApplyAnchorChange(int flags)
{
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy() && m_Joint != nullptr && !IsKitJointBroken())
        UpdateAnchors(flags);
}

void SpringJoint::SetSpring(float value)
{
    WaitForJointJobs();
    // Clamped before it is stored, so the field and the kit hold the same value.
    m_Spring = Clamp(value, 0, kSpringMax);
    if (m_Joint != nullptr && !IsKitJointBroken())
        m_Joint->setStiffness(m_Spring);
}

void SpringJoint::SetDamper(float value)
{
    WaitForJointJobs();
    m_Damper = Clamp(value, 0, kSpringMax);
    if (m_Joint != nullptr && !IsKitJointBroken())
        m_Joint->setDamping(m_Damper);
}

// Both distances are sent again because a new maximum can swap their roles. With a minimum of 5, a
// maximum of 2 gives the kit 2 and 5; raising it to 8 gives 5 and 8. The fields keep the values as
// set.
void SpringJoint::SetMaxDistance(float value)
{
    WaitForJointJobs();
    m_MaxDistance = Clamp(value, 0, kDistanceMax);
    if (m_Joint != nullptr && !IsKitJointBroken())
    {
        m_Joint->setMinDistance(std::min(m_MinDistance, m_MaxDistance));
        m_Joint->setMaxDistance(std::max(m_MinDistance, m_MaxDistance));
    }
}
