/*
 * Holds the collision settings of a particle system, stores them, exposes some as animated floats
 * and reports collisions to the objects involved. Transfer reads every current field first and
 * only then applies the corrections for older data, which depend on fields already read. The
 * bindings find a setting by its index in a path table and apply the same lower bounds as Transfer
 * when they write. SendParticleCollisionMessages works from the events already in the store: it
 * gathers the distinct colliders, then tells both sides of each pair.
 */
#include "Modules/ParticleSystem/ParticleModules/CollisionModule.h"

#include <algorithm>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Curves/ClampedTransfers.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialize/BitFieldTransfer.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PPtrTransfer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Shared by Transfer and the property binding, so that neither loading nor animation can bring
    // the radius scale down to 0.
    constexpr float kCollideMinRadiusScale = 0.0001f;
    constexpr float kCollideMinVoxelSize = 0.0001f;
    // These ranges repeat the bounds given to TransferClampedCurveField in Transfer; change both
    // together.
    constexpr ParticleCurveRange kCollideRange01{0.0f, 1.0f};
    constexpr ParticleCurveRange kCollideRange02{0.0f, 2.0f};

    // A NaN fails the comparison and so becomes lo.
    inline float CollideClampAtLeast(float v, float lo) { return v > lo ? v : lo; }

    // The older form kept each of the three collision values as one float; a record without one of
    // them leaves that curve's scalar as it is.
    template<class TransferFunction>
    void CollideReadLegacyScalar(MinMaxCurve& curve, const char* name, TransferFunction& transfer)
    {
        // Starting from the present scalar is what keeps it unchanged when the record has no such
        // field.
        float value = curve.scalar;
        transfer.Transfer(value, name);
        curve.scalar = value;
        // The optimised coefficients already include the scalar, so they would be stale without a
        // rebuild.
        curve.RebuildOptimized();
    }
}

// Planes and the random generator are set here because Reset leaves them alone.
CollisionModule::CollisionModule(MemLabelId label) : m_Dampen(label), m_Bounce(label), m_EnergyLossOnCollision(label), m_Label(label)
{
    enabled = false;
    for (PPtr<Transform>& plane : planes)
        plane.SetInstanceID(0);
    m_Random.SetSeed(0);
    Reset();
}

// Assigned planes and the state of the generator survive a reset; the other settings return to
// their defaults.
void CollisionModule::Reset()
{
    enabled = false;
    type = kCollisionPlanes;
    collisionMode = kCollision3D;
    colliderForce = 0.0f;
    multiplyColliderForceByCollisionAngle = true;
    multiplyColliderForceByParticleSpeed = false;
    multiplyColliderForceByParticleSize = false;
    m_Dampen.Reset(kMinMaxCurveScalar, 0.0f);
    m_Bounce.Reset(kMinMaxCurveScalar, 1.0f);
    m_EnergyLossOnCollision.Reset(kMinMaxCurveScalar, 0.0f);
    minKillSpeed = 0.0f;
    maxKillSpeed = 10000.0f;
    radiusScale = 1.0f;
    collidesWithDynamic = true;
    maxCollisionShapes = 256;
    interiorCollisions = false;
    // All 32 layer bits are set, so no layer is left out by default.
    collidesWith = 0xFFFFFFFFu;
    quality = 0;
    voxelSize = 0.5f;
    collisionMessages = false;
}

void CollisionModule::SetRandomSeed(uint32_t seed) { m_Random.SetSeed(seed); }

template<class TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    TransferEnabled(transfer);
    TransferAndClamp(type, "type", transfer, [](int32_t v) { return ClampIntRange(v, 1); });
    TransferAndClamp(collisionMode, "collisionMode", transfer, [](int32_t v) { return ClampIntRange(v, 1); });
    TransferNonNegativeFloat(colliderForce, "colliderForce", transfer);
    // Stored in the reverse of their declaration order.
    TransferBoolField(multiplyColliderForceByParticleSize, "multiplyColliderForceByParticleSize", transfer);
    // The order of these calls is the stored order, so sorting them to match the class would swap
    // the flags in existing data that is read by position.
    TransferBoolField(multiplyColliderForceByParticleSpeed, "multiplyColliderForceByParticleSpeed", transfer);
    TransferBoolField(multiplyColliderForceByCollisionAngle, "multiplyColliderForceByCollisionAngle", transfer);
    // Three single-byte switches precede this, so the position is aligned before the plane
    // references.
    transfer.Align();
    static const char* const kPlaneNames[kPlaneCount] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
    for (int i = 0; i < kPlaneCount; ++i)
        transfer.Transfer(planes[i], kPlaneNames[i]);
    // Dampening and energy loss are shares from 0 to 1, while bounce may go up to 2 and so return
    // more speed than came in.
    TransferClampedCurveField(m_Dampen, "m_Dampen", 0.0f, 1.0f, transfer);
    TransferClampedCurveField(m_Bounce, "m_Bounce", 0.0f, 2.0f, transfer);
    TransferClampedCurveField(m_EnergyLossOnCollision, "m_EnergyLossOnCollision", 0.0f, 1.0f, transfer);
    TransferNonNegativeFloat(minKillSpeed, "minKillSpeed", transfer);
    TransferNonNegativeFloat(maxKillSpeed, "maxKillSpeed", transfer);
    TransferAndClamp(radiusScale, "radiusScale", transfer, [](float v) { return CollideClampAtLeast(v, kCollideMinRadiusScale); });
    // The mask goes through a bit field wrapper instead of being transferred as a plain integer.
    BitFieldTransfer layers{collidesWith};
    transfer.Transfer(layers, "collidesWith");
    TransferNonNegativeInt(maxCollisionShapes, "maxCollisionShapes", transfer);
    TransferAndClamp(quality, "quality", transfer, [](int32_t v) { return ClampIntRange(v, 2); });
    TransferAndClamp(voxelSize, "voxelSize", transfer, [](float v) { return CollideClampAtLeast(v, kCollideMinVoxelSize); });
    TransferBoolField(collisionMessages, "collisionMessages", transfer);
    TransferBoolField(collidesWithDynamic, "collidesWithDynamic", transfer);
    TransferBoolField(interiorCollisions, "interiorCollisions", transfer);
    transfer.Align();

    // Older data, after every field is read. The legacy values are taken as they were stored,
    // without the curve clamps.
    if (transfer.IsOldVersion(1))
    {
        // The older names have no m_ prefix. Reading them after the m_ curves lets the legacy
        // scalar replace what those fields left behind.
        CollideReadLegacyScalar(m_Dampen, "dampen", transfer);
        CollideReadLegacyScalar(m_Bounce, "bounce", transfer);
        CollideReadLegacyScalar(m_EnergyLossOnCollision, "energyLossOnCollision", transfer);
    }
    // World collision in 3D measured its radius differently before version 3.
    if (transfer.IsOldVersion(2) && type == kCollisionWorld && collisionMode == kCollision3D)
        radiusScale = 0.01f;
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(CollisionModule)

// ---- property bindings ----------------------------------------------------------------------------

namespace
{
    // The position of a path is the index used by the enum and the two lookup functions below. A
    // new path in the middle would shift them all.
    constexpr ParticlePropertyPath kCollideBindingPaths[CollisionModulePropertyBindings::kPropertyCount] = {
        {"CollisionModule.enabled", true},
        {"CollisionModule.m_Dampen.scalar", false},
        {"CollisionModule.m_Dampen.minScalar", false},
        {"CollisionModule.m_Bounce.scalar", false},
        {"CollisionModule.m_Bounce.minScalar", false},
        {"CollisionModule.m_EnergyLossOnCollision.scalar", false},
        {"CollisionModule.m_EnergyLossOnCollision.minScalar", false},
        {"CollisionModule.minKillSpeed", false},
        {"CollisionModule.maxKillSpeed", false},
        // A switch, though animated as a float.
        {"CollisionModule.collidesWithDynamic", false},
        {"CollisionModule.radiusScale", false},
        {"CollisionModule.colliderForce", false},
    };

    // Names only the entries that are not curves; indices 1 to 6 are handled by CollideBoundCurve.
    enum : uint32_t
    {
        kCollideBindEnabled = 0,
        kCollideBindMinKillSpeed = 7,
        kCollideBindMaxKillSpeed = 8,
        kCollideBindCollidesWithDynamic = 9,
        kCollideBindRadiusScale = 10,
        kCollideBindColliderForce = 11,
    };

    // The curve of indices 1 to 6 (scalar at the odd index, minScalar at the even one) with its range.
    template<class Module, class Curve>
    Curve* CollideBoundCurve(Module& module, uint32_t index, const ParticleCurveRange*& range)
    {
        // The range is written only when a curve is found, so callers set it to null beforehand.
        switch (index)
        {
            case 1: case 2: range = &kCollideRange01; return &module.m_Dampen;
            case 3: case 4: range = &kCollideRange02; return &module.m_Bounce;
            case 5: case 6: range = &kCollideRange01; return &module.m_EnergyLossOnCollision;
            default: return nullptr;
        }
    }

    // The float field of indices 7, 8, 10 and 11.
    template<class Module, class Value>
    Value* CollideBoundFloat(Module& module, uint32_t index)
    {
        switch (index)
        {
            case kCollideBindMinKillSpeed: return &module.minKillSpeed;
            case kCollideBindMaxKillSpeed: return &module.maxKillSpeed;
            case kCollideBindRadiusScale: return &module.radiusScale;
            case kCollideBindColliderForce: return &module.colliderForce;
            // Reached for the curves, the two switches and indices past the table.
            default: return nullptr;
        }
    }
}

void CollisionModulePropertyBindings::AddBindings(dynamic_array<PropertyBindingEntry>& entries) const
{
    AppendParticlePropertyBindings(entries, *this, kCollideBindingPaths, kPropertyCount);
}

float CollisionModulePropertyBindings::GetFloatValue(const ParticleSystem& system, uint32_t index) const
{
    const CollisionModule& module = system.GetModules().collision;
    if (index == kCollideBindEnabled)
        return ParticleSwitchToFloat(module.enabled);
    if (index == kCollideBindCollidesWithDynamic)
        return ParticleSwitchToFloat(module.collidesWithDynamic);
    const ParticleCurveRange* range = nullptr;
    // The three curve pairs follow each other from index 1, so parity alone tells the two values
    // apart: 3 is the scalar of m_Bounce and 4 its minScalar.
    if (const MinMaxCurve* curve = CollideBoundCurve<const CollisionModule, const MinMaxCurve>(module, index, range))
        return index % 2 == 0 ? curve->minScalar : curve->scalar;
    if (const float* value = CollideBoundFloat<const CollisionModule, const float>(module, index))
        return *value;
    // An index outside the table reads as 0.
    return 0.0f;
}

void CollisionModulePropertyBindings::SetFloatValue(ParticleSystem& system, uint32_t index, float value) const
{
    CollisionModule& module = system.GetModules().collision;
    const ParticleCurveRange* range = nullptr;
    // Curves come first; the setter gets the curve's own range, so bounce is held to 0 to 2 and
    // the other two to 0 to 1.
    if (MinMaxCurve* curve = CollideBoundCurve<CollisionModule, MinMaxCurve>(module, index, range))
    {
        if (index % 2 == 0)
            SetParticleCurveMinScalar(system, *curve, value, range);
        else
            SetParticleCurveScalar(system, *curve, value, range);
        return;
    }
    if (index == kCollideBindEnabled || index == kCollideBindCollidesWithDynamic)
    {
        // Jobs are synced before the write so that none of them reads the module while it changes.
        system.SyncJobs(true);
        (index == kCollideBindEnabled ? module.enabled : module.collidesWithDynamic) = ParticleFloatToSwitch(value);
        return;
    }
    float* field = CollideBoundFloat<CollisionModule, float>(module, index);
    if (field == nullptr)
        return;
    // Comes after the null test, so an unknown index does not wait for jobs. Writing 0 then stores
    // 0.0001 for the radius scale but 0 for the other three fields.
    system.SyncJobs(true);
    *field = index == kCollideBindRadiusScale ? CollideClampAtLeast(value, kCollideMinRadiusScale) : ClampNonNegativeFloat(value);
}

// ---- messages -------------------------------------------------------------------------------------

void SendParticleCollisionMessages(ParticleSystem& system)
{
    const CollisionModule& module = system.GetModules().collision;
    GameObject* self = system.GetGameObjectPtr();
    // Without a GameObject there is nothing to receive the message or to name as the other side.
    if (!module.enabled || !module.collisionMessages || self == nullptr)
        return;

    // The distinct colliders first, in the order of the events: a receiver may touch the system
    // (and its event list) while it is told.
    const dynamic_array<ParticleCollisionEvent>& events = system.GetStore().collisionEvents;
    // Keeps instance IDs and not pointers, because a receiver may destroy a collider before its
    // turn comes.
    dynamic_array<int32_t> colliders(kMemTempAlloc);
    // 0 stands for no collider, so it can also mean that nothing has been seen yet.
    int32_t previous = 0;
    for (const ParticleCollisionEvent& event : events)
    {
        const int32_t id = event.colliderInstanceID;
        // Comparing with the previous ID is a cheap way past runs of hits on one collider, before
        // the linear search below.
        if (id == 0 || id == previous)
            continue;
        previous = id;
        // Catches repeats that are not adjacent: events with IDs 7, 7, 0, 9, 7 leave 7 and 9.
        if (std::find(colliders.begin(), colliders.end(), id) == colliders.end())
            colliders.push_back(id);
    }

    for (int32_t id : colliders)
    {
        // Looked up only now, so a collider that an earlier message removed is found to be gone
        // and is skipped.
        Object* found = FindRegisteredObject(id);
        // The cast below is unchecked, so the type has to be tested first.
        if (found == nullptr || !found->Is<Component>())
            continue;
        // Colliders are distinct by their own ID, not by their GameObject, so an object with two
        // colliders that were hit gets two messages.
        GameObject* other = static_cast<Component*>(found)->GetGameObjectPtr();
        if (other == nullptr)
            continue;
        // Each side is given the other's GameObject, the particle system's own object first.
        MessageData toSelf;
        toSelf.SetData<Object*>(other, TYPEOF(GameObject));
        self->SendEngineMessage(kOnParticleCollisionMessage, toSelf);
        MessageData toOther;
        toOther.SetData<Object*>(self, TYPEOF(GameObject));
        other->SendEngineMessage(kOnParticleCollisionMessage, toOther);
    }
}
