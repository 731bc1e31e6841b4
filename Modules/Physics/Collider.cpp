/*
 * Keeps one kit shape in step with a collider component. The shape goes on the nearest active
 * Rigidbody at or above the collider, or on a static actor of its own when there is none.
 * CreateWithGeometry picks the actor, CreateShape fills in flags and filter words, and Cleanup
 * undoes the result. The actor's userData tells the two cases apart: it holds the Rigidbody, or
 * null for a collider's own static actor. The filter words carry layer, report flags, collider
 * address and detection bits, which CollisionFilterShader reads back when two shapes meet.
 */
#include <algorithm>
#include <cmath>

#include "Modules/Physics/PhysicsComponents.h"
#include "Modules/Physics/PhysicsGlue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ComponentRules/GameObjectUtility.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // The range test comes first because shifting a 32-bit mask by a negative count, or by 32 or
    // more, is undefined. A message outside 0..31 counts as not handled.
    bool Handles(uint32_t mask, const MessageDescriptor& message)
    {
        return message.index >= 0 && message.index < 32 && ((mask >> message.index) & 1) != 0;
    }

    bool FiniteVector(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
    bool FiniteQuaternion(const Quaternionf& q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

    // The collider's address is split over two filter words, the low half in word1 and the high
    // half in word3. ColliderFromFilter joins them again, so the three functions must change
    // together.
    uint32_t AddressLow(const Collider* c) { return uint32_t(reinterpret_cast<uintptr_t>(c) & 0xFFFFFFFFu); }
    // Widening to 64 bits before the shift keeps it defined where pointers have 32 bits; the high
    // half is then 0.
    uint32_t AddressHigh(const Collider* c) { return uint32_t(uint64_t(reinterpret_cast<uintptr_t>(c)) >> 32); }
    Collider* ColliderFromFilter(const physkit::FilterData& data)
    {
        return reinterpret_cast<Collider*>(uintptr_t((uint64_t(data.word3) << 32) | data.word1));
    }

    // Works out the flags for a solid or a trigger and returns them without changing the shape.
    // For solids the answer depends on the actor, so the shape must already be on its actor when
    // this is called.
    uint8_t SolidOrTriggerFlags(uint8_t flags, bool trigger, const physkit::Shape& shape)
    {
        // The low three bits are replaced and the upper five kept: flags 0x0B become 0x08 | 6 =
        // 0x0E.
        if (trigger)
            return uint8_t((flags & 0xF8) | 6);
        const physkit::RigidActor* actor = shape.getActor();
        const bool dynamic = actor != nullptr && actor->isDynamic();
        const bool meshLike = shape.getGeometryType() == physkit::GeometryType::kTriangleMesh ||
                              shape.getGeometryType() == physkit::GeometryType::kHeightField;
        const bool kinematic = dynamic && (static_cast<const physkit::RigidDynamic*>(actor)->getRigidBodyFlags() & physkit::kRigidBodyKinematic);
        // A triangle mesh or height field on a non-kinematic dynamic body is left out of the
        // simulation but still answers scene queries. The same geometry on a static or kinematic
        // actor does simulate.
        if (dynamic && meshLike && !kinematic)
            flags &= ~physkit::kShapeSimulation;
        else
            flags |= physkit::kShapeSimulation;
        flags |= physkit::kShapeSceneQuery;
        flags &= ~physkit::kShapeTrigger;
        return flags;
    }
}

physkit::Pose ToKitPose(const Vector3f& position, const Quaternionf& rotation)
{
    return physkit::Pose{physkit::Quat{rotation.x, rotation.y, rotation.z, rotation.w}, physkit::Vec3{position.x, position.y, position.z}};
}

void FromKitPose(const physkit::Pose& pose, Vector3f& position, Quaternionf& rotation)
{
    position = Vector3f(pose.p.x, pose.p.y, pose.p.z);
    rotation = Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w);
}

// Stay is tested first because its value contains the other one: 0x21C00 is 0x21400 plus 0x800.
// The low byte is zero in both, which leaves room for the layer in word0.
uint32_t ReportFlagsForMask(uint32_t mask)
{
    if (Handles(mask, kOnCollisionStayMessage))
        return 0x21C00;
    if (Handles(mask, kOnCollisionEnterMessage) || Handles(mask, kOnCollisionExitMessage))
        return 0x21400;
    return 0;
}

Collider::Collider(MemLabelId label, ObjectCreationMode mode) : Component(label, mode)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        m_ContactOffset = manager->GetDefaultContactOffset();
}

Collider::~Collider() {}

Transform& Collider::GetComponentTransform() const { return *static_cast<Transform*>(GetGameObject().GetTransformComponent()); }

// Takes this collider out of the ignore lists of the colliders it lists itself. That reaches every
// holder of this pointer only if ignores are entered on both sides, since IgnoreCollision edits
// one list per call.
void Collider::CleanupBeforeDelete()
{
    std::vector<Collider*> ignored;
    // With the list moved into a local, the loop walks a vector that no call on this collider can
    // change.
    ignored.swap(m_IgnoreSet);
    for (Collider* other : ignored)
        other->IgnoreCollision(*this, false);
    // A collider deleted without being disabled first still has its shape on a body.
    Cleanup();
    Component::CleanupBeforeDelete();
}

// Brings the shape in line with the loaded fields: none while inactive or disabled, refreshed if
// one exists, created otherwise. It can run repeatedly on the same collider, because m_Registered
// and the m_Shape tests prevent a second registration or shape.
void Collider::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Component::AwakeAfterLoad(mode);
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActiveInHierarchy() || !m_Enabled)
    {
        Cleanup();
        return;
    }
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (!m_Registered && manager != nullptr)
    {
        manager->RegisterColliderTransform(*this, true);
        m_Registered = true;
    }
    if (m_Shape != nullptr)
    {
        // The stored values are passed back to their own setters, so that a shape made before the
        // load picks up the new fields.
        SetMaterial(m_Material);
        SetIsTrigger(m_IsTrigger);
    }
    CreateIfNeeded();
    UpdateRigidbodyMassDistribution();
}

void Collider::SetEnabled(bool value)
{
    if (value == m_Enabled)
        return;
    // Must be set before the steps below, since CreateIfNeeded reads it: when disabling, Cleanup
    // removes the shape and CreateIfNeeded then does nothing.
    m_Enabled = value;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy() && m_Enabled && !m_Registered)
    {
        manager->RegisterColliderTransform(*this, true);
        m_Registered = true;
    }
    if (!m_Enabled && manager != nullptr)
    {
        if (m_Registered)
        {
            manager->RegisterColliderTransform(*this, false);
            m_Registered = false;
        }
        manager->RemoveTriggerPairsOfCollider(*this);
    }
    Cleanup();
    CreateIfNeeded();
}

void Collider::Deactivate(int operation)
{
    Component::Deactivate(operation);
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr)
    {
        if (m_Registered && GetGameObjectPtr() != nullptr)
            manager->RegisterColliderTransform(*this, false);
        manager->RemoveTriggerPairsOfCollider(*this);
    }
    // Cleared even when no manager was there to unregister from, so the next AwakeAfterLoad or
    // SetEnabled registers again.
    m_Registered = false;
    Cleanup();
}

// Recomputes the report bits of a collider on its own static actor. Colliders without a shape need
// nothing here, since CreateShape reads the current mask itself.
void Collider::SupportedMessagesDidChange(uint32_t mask)
{
    Component::SupportedMessagesDidChange(mask);
    if (m_Shape == nullptr || !GetPhysicsGlobals().kitReady)
        return;
    physkit::RigidActor* actor = m_Shape->getActor();
    if (actor != nullptr && actor->userData != nullptr)
        return;  // the body applies the mask to all its shapes
    if (Handles(mask, kOnTriggerStayMessage))
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->PromoteTriggerPairsOfCollider(*this);
    physkit::FilterData data = m_Shape->getSimulationFilterData();
    // Only the layer byte survives from the old word: layer 5 with a stay handler gives 0x21C00 |
    // 5 = 0x21C05.
    data.word0 = ReportFlagsForMask(mask) | (data.word0 & 0xFF);
    m_Shape->setSimulationFilterData(data);
}

// Derived from the shape's actor, not from the hierarchy, so it names the body the shape is on
// now. The result is null without a shape and for a static collider.
Rigidbody* Collider::GetRigidbody() const
{
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr)
        return nullptr;
    return static_cast<Rigidbody*>(m_Shape->getActor()->userData);
}

// Without a shape the result is a box of zero size at the transform's position. Otherwise the
// kit's world bounds are taken at the pose the shape has in the scene.
AABB Collider::GetBounds()
{
    if (m_Shape == nullptr)
        return AABB(GetComponentTransform().GetPosition(), Vector3f(0, 0, 0));
    // Must precede the pose reads below, so that any actor this call moves is measured at its new
    // place.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->AutoSyncTransforms();
    const physkit::Pose actor = m_Shape->getActor()->getGlobalPose();
    const physkit::Pose local = m_Shape->getLocalPose();
    Vector3f actorPosition, localPosition;
    Quaternionf actorRotation, localRotation;
    FromKitPose(actor, actorPosition, actorRotation);
    FromKitPose(local, localPosition, localRotation);
    // The shape's world pose is the actor's pose applied to the local one: the local offset is
    // turned by the actor's rotation before the actor's position is added.
    const Vector3f position = actorPosition + RotateVectorByQuat(actorRotation, localPosition);
    const Quaternionf rotation = actorRotation * localRotation;
    const physkit::Bounds bounds = physkit::GetWorldBounds(m_Shape->getGeometry(), ToKitPose(position, rotation), 1.0f);
    const Vector3f minimum(bounds.minimum.x, bounds.minimum.y, bounds.minimum.z);
    const Vector3f maximum(bounds.maximum.x, bounds.maximum.y, bounds.maximum.z);
    // The box is stored as centre and half size: corners (1,0,0) and (3,4,2) give centre (2,2,1)
    // and extent (1,2,1).
    return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

// Ownership decides what goes. A Rigidbody's actor may carry other shapes, so only this one is
// detached; a static actor was made for this collider alone and is released whole. The pointer is
// cleared in both cases, which makes a second call harmless.
void Collider::Cleanup()
{
    if (m_Shape == nullptr)
        return;
    physkit::RigidActor* actor = m_Shape->getActor();
    if (actor != nullptr && actor->userData != nullptr)
        actor->detachShape(*m_Shape, true);
    else if (actor != nullptr)
        actor->release();
    m_Shape = nullptr;
}

// Does nothing without a shape, so it can't bring a disabled collider to life. RecreateIfActive
// covers the case where none exists yet.
void Collider::Recreate()
{
    if (m_Shape == nullptr)
        return;
    Cleanup();
    Create(nullptr);
}

void Collider::CreateIfNeeded()
{
    if (m_Shape == nullptr && GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy() && m_Enabled)
        Create(nullptr);
}

// Compares the body the hierarchy asks for with the one the shape is on. Both are null for a
// collider that stays static, and then nothing is rebuilt.
void Collider::ReattachIfRigidbodyChanged()
{
    if (m_Shape != nullptr && FindNewAttachedRigidbody(nullptr) != GetRigidbody())
        Recreate();
}

void Collider::GetShapePose(Transform& transform, Vector3f& position, Quaternionf& rotation)
{
    transform.GetPositionAndRotation(position, rotation);
}

// Moves the whole actor, so it suits only a collider with its own static actor; on a Rigidbody it
// would drag the body along. Both callers take this path only when there is no body.
void Collider::FetchPoseFromTransform()
{
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    GetShapePose(GetComponentTransform(), position, rotation);
    // With a non-finite pose the actor keeps the one it has.
    if (!FiniteVector(position) || !FiniteQuaternion(rotation))
        return;
    m_Shape->getActor()->setGlobalPose(ToKitPose(position, Normalize(rotation)), true);
}

// Starts at the collider's own object and climbs, so the nearest body wins. Passing ignoreBody
// skips one candidate and lets a body further up, or none, be chosen.
Rigidbody* Collider::FindNewAttachedRigidbody(Rigidbody* ignoreBody)
{
    for (Transform* transform = &GetComponentTransform(); transform != nullptr; transform = transform->GetParent())
    {
        GameObject& go = transform->GetGameObject();
        Rigidbody* body = go.QueryComponent<Rigidbody>();
        if (body != nullptr && body != ignoreBody && go.IsActiveInHierarchy())
            return body;
    }
    return nullptr;
}

// Expresses the collider's pose in the body's frame using position and rotation only, so the
// offset stays in world units. With an unrotated body at (10,0,0) and the collider at (12,1,0),
// the position is (2,1,0), whatever the body's scale. On failure it logs, leaves out untouched and
// returns false.
bool Collider::GetRelativeShapePose(Transform& bodyTransform, physkit::Pose& out)
{
    Vector3f shapePosition, bodyPosition;
    Quaternionf shapeRotation, bodyRotation;
    GetShapePose(GetComponentTransform(), shapePosition, shapeRotation);
    bodyTransform.GetPositionAndRotation(bodyPosition, bodyRotation);
    const Quaternionf inverse = Inverse(bodyRotation);
    const Vector3f position = RotateVectorByQuat(inverse, shapePosition - bodyPosition);
    Quaternionf rotation = inverse * shapeRotation;
    if (!FiniteVector(position) || !FiniteQuaternion(rotation))
    {
        core::string text("Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. ");
        text += GetSceneHierarchyPathText(this);
        ErrorStringObject(text.c_str(), GetInstanceID());
        return false;
    }
    out = ToKitPose(position, Normalize(rotation));
    return true;
}

void Collider::SetShapeLocalPose(physkit::RigidActor& actor, const physkit::Pose& pose)
{
    m_Shape->setLocalPose(pose);
    // The order of the tests matters: the cast to RigidDynamic is valid only once isDynamic has
    // held. Static, kinematic and out-of-scene actors are not woken.
    if (actor.isDynamic() && actor.getScene() != nullptr &&
        !(static_cast<physkit::RigidDynamic&>(actor).getRigidBodyFlags() & physkit::kRigidBodyKinematic))
        static_cast<physkit::RigidDynamic&>(actor).wakeUp();
}

void Collider::UpdateRigidbodyMassDistribution()
{
    if (Rigidbody* body = GetRigidbody())
        body->UpdateMassDistribution();
}

// Puts the shape on a body's actor or on a new static one. If it returns early, m_Shape is null
// when it was null on entry, so callers can test it.
void Collider::CreateWithGeometry(const physkit::Geometry& geometry, Rigidbody* ignoreBody)
{
    PhysicsGlobals& globals = GetPhysicsGlobals();
    if (!globals.kitReady || globals.scene == nullptr)
        return;  // physics is off
    Rigidbody* body = FindNewAttachedRigidbody(ignoreBody);
    if (globals.physics->getNbShapes() >= 262143)
    {
        ErrorStringObject("Could not create Collider. You cannot have more than 262143 Colliders enabled in total, including Tree Colliders. Try to disable some Colliders or merge adjacent Colliders together.",
                          GetInstanceID());
        return;
    }
    if (body != nullptr)
    {
        // The body may not have made its actor yet, as components can wake in any order.
        body->CreateActor(true);
        if (body->GetActor() == nullptr)
        {
            ErrorStringObject("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?", GetInstanceID());
            return;
        }
        CreateShape(geometry, *body->GetActor(), body->GetCollisionDetectionMode(), !body->GetDetectCollisions());
        if (m_Shape == nullptr)
            return;
        physkit::Pose pose;
        if (GetRelativeShapePose(body->GetComponentTransform(), pose))
            m_Shape->setLocalPose(pose);
        // Comes after the local pose is set, so that the body computes its mass distribution with
        // the shape in its final place.
        body->UpdateMassDistribution();
        return;
    }
    physkit::RigidStatic* actor = globals.physics->createRigidStatic(physkit::Pose());
    if (actor == nullptr)
    {
        ErrorStringObject("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?", GetInstanceID());
        return;
    }
    // Null marks the actor as this collider's own; GetRigidbody, Cleanup and CreateShape all rely
    // on it.
    actor->userData = nullptr;
    CreateShape(geometry, *actor, 0, false);
    if (m_Shape == nullptr)
    {
        // The kit refused the geometry: the static actor made for it goes again.
        actor->release();
        return;
    }
    // The pose is set before the actor joins the scene, so it never appears there at the default
    // pose.
    FetchPoseFromTransform();
    globals.scene->addActor(*actor);
    SupportedMessagesDidChange(GetGameObject().GetSupportedMessages());
}

void Collider::CreateShape(const physkit::Geometry& geometry, physkit::RigidActor& actor, int collisionDetectionMode, bool suppressCollisions)
{
    PhysicsGlobals& globals = GetPhysicsGlobals();
    physkit::Material* material = nullptr;
    (void)globals.physics->getMaterials(&material, 1, 0);
    m_Shape = actor.createShape(geometry, &material, 1, physkit::kShapeSimulation | physkit::kShapeSceneQuery | physkit::kShapeVisualization);
    if (m_Shape == nullptr)
        return;
    // Leads from the kit's shape back to its collider.
    m_Shape->userData = this;
    const uint8_t flags = SolidOrTriggerFlags(m_Shape->getFlags(), m_IsTrigger, *m_Shape);
    uint32_t mask = GetGameObject().GetSupportedMessages();
    // On a body, a handler on either object is enough to turn reports on, so the two masks are
    // joined.
    if (actor.userData != nullptr)
        mask |= static_cast<Rigidbody*>(actor.userData)->GetGameObject().GetSupportedMessages();
    physkit::FilterData simulation;
    simulation.word0 = GetGameObject().GetLayer() | ReportFlagsForMask(mask);
    simulation.word1 = AddressLow(this);
    simulation.word3 = AddressHigh(this);
    // The low two bits of word2 say what the shape is: 2 on a dynamic actor, 1 otherwise. The
    // filter shader matches the detection bits against them.
    simulation.word2 = actor.getConcreteType() == physkit::kConcreteRigidDynamic ? 2 : 1;
    physkit::FilterData query = simulation;
    query.word2 = 0;
    m_Shape->setSimulationFilterData(simulation);
    m_Shape->setQueryFilterData(query);
    m_Shape->setFlags(flags);
    m_Shape->setRestOffset(0);
    m_Shape->setContactOffset(m_ContactOffset);
    // These two read word2 back and change their own bits, so they must follow the filter data
    // above. A dynamic shape with suppression and mode 2 goes from 2 to 0x12 and then to 0x1E.
    SetSuppressCollisions(suppressCollisions);
    SetCollisionDetectionMode(collisionDetectionMode);
}

void Collider::PoseChanged(bool bodyMassChanged)
{
    if (m_Shape == nullptr)
        return;
    Rigidbody* body = GetRigidbody();
    if (body == nullptr)
    {
        FetchPoseFromTransform();
        return;
    }
    physkit::Pose pose;
    if (GetRelativeShapePose(body->GetComponentTransform(), pose))
        SetShapeLocalPose(*m_Shape->getActor(), pose);
    // If the body is on the collider's own object, the two move together and the mass layout holds
    // unless the caller says otherwise. On a child object the shape may have shifted within the
    // body.
    if (body->GetGameObjectPtr() != GetGameObjectPtr() || bodyMassChanged)
        UpdateRigidbodyMassDistribution();
}

void Collider::SetMaterial(int32_t materialID)
{
    if (!SupportsMaterial())
        ErrorStringFormat("Setting the Material property is not supported for Colliders of type %s.", GetType()->className);
    m_Material = materialID;
    if (m_Shape == nullptr)
        return;
    physkit::Material* material = nullptr;
    (void)GetPhysicsGlobals().physics->getMaterials(&material, 1, 0);
    m_Shape->setMaterials(&material, 1);
}

void Collider::SetIsTrigger(bool value)
{
    m_IsTrigger = value;
    if (m_Shape == nullptr)
        return;
    m_Shape->setFlags(SolidOrTriggerFlags(m_Shape->getFlags(), value, *m_Shape));
    UpdateRigidbodyMassDistribution();
}

void Collider::SetSuppressCollisions(bool value)
{
    if (m_Shape == nullptr)
        return;
    physkit::FilterData data = m_Shape->getSimulationFilterData();
    const uint32_t word2 = value ? (data.word2 | 0x10) : (data.word2 & ~0x10u);
    if (word2 == data.word2)
        return;
    data.word2 = word2;
    m_Shape->setSimulationFilterData(data);
}

void Collider::SetCollisionDetectionMode(int mode)
{
    if (m_Shape == nullptr)
        return;
    physkit::FilterData data = m_Shape->getSimulationFilterData();
    // Bits 2 and 3 hold the mode and are cleared first, so lowering it works too. Mode 1 sets
    // 0x04, mode 2 sets 0x0C, and other values leave both clear.
    uint32_t word2 = data.word2 & ~0x0Cu;
    if (mode == 2)
        word2 |= 0x0C;
    else if (mode == 1)
        word2 |= 0x04;
    if (word2 == data.word2)
        return;
    data.word2 = word2;
    m_Shape->setSimulationFilterData(data);
}

void Collider::ApplyLayer()
{
    if (m_Shape == nullptr)
        return;
    const uint32_t layer = GetGameObject().GetLayer();
    physkit::FilterData simulation = m_Shape->getSimulationFilterData();
    // Replaces the layer byte and keeps the report flags: 0x21C05 moved to layer 8 becomes
    // 0x21C08. The layer must fit in eight bits or it would spill into the flags.
    simulation.word0 = (simulation.word0 & ~0xFFu) | layer;
    simulation.word1 = AddressLow(this);
    simulation.word3 = AddressHigh(this);
    m_Shape->setSimulationFilterData(simulation);
    physkit::FilterData query = m_Shape->getQueryFilterData();
    query.word0 = (query.word0 & ~0xFFu) | layer;
    query.word1 = AddressLow(this);
    query.word3 = AddressHigh(this);
    m_Shape->setQueryFilterData(query);
}

void Collider::RecreateIfActive()
{
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy() && m_Enabled)
        Create(nullptr);
}

// The given body is passed over in the search, so the collider lands on the next active body above
// it or on a static actor.
void Collider::RecreateIgnoringRigidbody(Rigidbody* body)
{
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy() && m_Enabled)
        Create(body);
}

// Edits this collider's list only. The list stays sorted by address and free of duplicates,
// because entries go in at the lower_bound position and only when absent; IsIgnoring's binary
// search depends on that order.
void Collider::IgnoreCollision(Collider& other, bool ignore)
{
    if (&other == this)
        return;
    if (m_Shape != nullptr)
        m_Shape->setSimulationFilterData(m_Shape->getSimulationFilterData());
    auto position = std::lower_bound(m_IgnoreSet.begin(), m_IgnoreSet.end(), &other);
    const bool present = position != m_IgnoreSet.end() && *position == &other;
    if (ignore && !present)
        m_IgnoreSet.insert(position, &other);
    else if (!ignore && present)
        m_IgnoreSet.erase(position);
}

bool Collider::IsIgnoring(const Collider* other) const
{
    return std::binary_search(m_IgnoreSet.begin(), m_IgnoreSet.end(), const_cast<Collider*>(other));
}

// Asks only the first collider of the pair, and the kit's order is not known here, so an ignore
// must be entered on both colliders to hold.
bool Collider::IsPairIgnored(const physkit::FilterData& data0, const physkit::FilterData& data1)
{
    const Collider* c0 = ColliderFromFilter(data0);
    const Collider* c1 = ColliderFromFilter(data1);
    return c0 != nullptr && c1 != nullptr && c0->IsIgnoring(c1);
}

// Decides for one pair whether it is dropped and, if not, what is detected and reported. The
// result depends on the filter words, the manager's layer table and the ignore lists.
uint32_t Collider::CollisionFilterShader(uint32_t attributes0, physkit::FilterData data0, uint32_t attributes1, physkit::FilterData data1,
                                         uint32_t& pairFlags)
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    const bool layerIgnored = manager != nullptr && manager->GetIgnoreCollision(int(data0.word0 & 0xFF), int(data1.word0 & 0xFF));
    if ((data0.word2 & 0x10) || (data1.word2 & 0x10) || layerIgnored || IsPairIgnored(data0, data1))
        return physkit::kFilterSuppress;
    // The shift drops the layer byte and moves the report flags into place: 0x21C05 gives 0x21C.
    // Either side asking for a report is enough.
    pairFlags = (data0.word0 | data1.word0) >> 8;
    pairFlags |= ((attributes0 | attributes1) & physkit::kFilterObjectTrigger) ? 0x414u : 0x401u;
    // Shifting word2 by two lays one shape's mode bits over the other's kind bits. Mode 1 on a
    // dynamic shape is 6, and 6 >> 2 = 1 matches a static shape (1) but not a dynamic one (2).
    // Mode 2 gives 0x0E >> 2 = 3, which matches both. The mask keeps the mode and suppression bits
    // from matching each other.
    if (((data0.word2 & (data1.word2 >> 2)) | (data1.word2 & (data0.word2 >> 2))) & 0x3FF3)
        pairFlags |= 0x801u;
    return 0;
}
