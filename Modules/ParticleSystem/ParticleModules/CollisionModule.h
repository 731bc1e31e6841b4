#pragma once
// Collision of particles with up to six planes given by transforms, or with the colliders of the
// physics scene: the module's settings with their stored form and animatable properties, and the
// stage that puts colliding particles back on the near side of the surface with their velocity
// reflected, dampened and bounced, takes lifetime off them, kills them outside the speed range,
// fires the collision sub-emitters and records collision events for scripts.
#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/Core/PPtr.h"

class ParticleCollisionCache;
class ParticleStore;
class ParticleSystem;
class Transform;
struct ParticleUpdateContext;

// One collision plane of an update, in the simulation space: a point p lies on it when
// normal · p + distance = 0. The update context holds at most six.
struct ParticleCollisionPlane
{
    float normal[3];
    float distance;
    int32_t instanceID; // of the plane's transform
};

class CollisionModule final : public ParticleSystemModule
{
public:
    enum Type : int32_t
    {
        kCollisionPlanes = 0,
        kCollisionWorld = 1,
    };
    enum Mode : int32_t
    {
        kCollision3D = 0,
        kCollision2D = 1,
    };
    static constexpr int kPlaneCount = 6;

    // The curves with the label, no cache, the planes cleared, the generator seeded with 0, then
    // Reset.
    explicit CollisionModule(MemLabelId label);
    // Frees the collision cache when there is one.
    ~CollisionModule() override;
    CollisionModule(const CollisionModule&) = delete;
    CollisionModule& operator=(const CollisionModule&) = delete;

    // Every setting but the planes to its default; the planes, the cache and the generator stay.
    void Reset();
    // Reseeds the generator from the system's random seed (lane k from seed + 367 k).
    void SetRandomSeed(uint32_t seed);

    static const char* GetTypeString() { return "CollisionModule"; }

    // Node version 3, with the clamps after every field in every kind; older data is converted
    // after the read.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- Simulation (main thread before the update job, then the stage in the job) -----------
    // Creates the cache when the world type's quality needs one and builds the plane records into
    // the update context (world space).
    void PrepareUpdate(ParticleUpdateContext& context);
    // The plane records into the simulation space when it is not world.
    void TransformPlanesToLocal(ParticleUpdateContext& context) const;
    // The collision stage over the particles [from, particle count) with the lanes' step times.
    void Update(ParticleUpdateContext& context, ParticleStore& store, size_t from, const float deltaTimes[4]);

    ParticleCollisionCache* GetCache() const { return m_Cache; }

    // Fields in declaration order.
    int32_t type = kCollisionPlanes;
    int32_t collisionMode = kCollision3D;
    float colliderForce = 0.0f;
    bool multiplyColliderForceByCollisionAngle = true;
    bool multiplyColliderForceByParticleSpeed = false;
    bool multiplyColliderForceByParticleSize = false;
    MinMaxCurve m_Dampen;                 // 0..1
    MinMaxCurve m_Bounce;                 // 0..2
    MinMaxCurve m_EnergyLossOnCollision;  // 0..1
    float minKillSpeed = 0.0f;
    float maxKillSpeed = 10000.0f;
    float radiusScale = 1.0f;
    bool collidesWithDynamic = true;
    int32_t maxCollisionShapes = 256;
    bool interiorCollisions = false;
    uint32_t collidesWith = 0xFFFFFFFFu;  // layer mask
    int32_t quality = 0;                  // 0 high, 1 medium, 2 low
    float voxelSize = 0.5f;
    bool collisionMessages = false;
    PPtr<Transform> planes[kPlaneCount];

    // Run time, never stored.
    MemLabelId m_Label;
    ParticleCollisionCache* m_Cache = nullptr;
    RandomX4 m_Random;
};

class CollisionModulePropertyBindings : public IParticleSystemModulePropertyBindings
{
public:
    static constexpr uint32_t kPropertyCount = 12;

    void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const override;
    float GetFloatValue(const ParticleSystem& system, uint32_t index) const override;
    void SetFloatValue(ParticleSystem& system, uint32_t index, float value) const override;
};

// Main thread, after an update, with immediate destruction forbidden: "OnParticleCollision" to the
// system's game object and to each distinct game object whose collider its particles hit, when the
// module is on and sends collision messages.
void SendParticleCollisionMessages(ParticleSystem& system);
