#pragma once
// What engine classes see of the physics scene queries (their slot: GetIRaycast): single rays, all
// hits along a ray and the game object a hit belongs to. Set while the physics kit is running.
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <vector>

class GameObject;
class Object;

// One ray hit, laid out as the managed RaycastHit struct (44 bytes, little-endian).
struct RaycastHit
{
    float point[3] = {0, 0, 0};
    float normal[3] = {0, 0, 0};
    // A triangle mesh's source triangle; 0xFFFFFFFF for any other shape.
    uint32_t faceID = 0xFFFFFFFFu;
    float distance = 0;
    // Barycentric coordinates of the hit on a mesh triangle.
    float uv[2] = {0, 0};
    // Instance ID of the hit collider (0 when none).
    int32_t collider = 0;
};
static_assert(sizeof(RaycastHit) == 44, "RaycastHit is 44 bytes");
static_assert(offsetof(RaycastHit, normal) == 12 && offsetof(RaycastHit, faceID) == 24 && offsetof(RaycastHit, distance) == 28 &&
                  offsetof(RaycastHit, uv) == 32 && offsetof(RaycastHit, collider) == 40,
              "RaycastHit field offsets");

// A ray in world space; the direction is a unit vector.
struct RaycastRay
{
    float origin[3] = {0, 0, 0};
    float direction[3] = {0, 0, 1};
};

// Trigger policies of the queries: the physics settings' choice, never triggers, always triggers.
enum QueryTriggerInteraction : int
{
    kQueryTriggerUseGlobal = 0,
    kQueryTriggerIgnore = 1,
    kQueryTriggerCollide = 2,
};

// What the particle collision module asks for: the layers to collide with, the most candidate
// shapes to consider, the force colliders' bodies take and how it scales.
struct ParticleCollisionParams
{
    int32_t layerMask = -1;
    int32_t maxCandidates = 0;
    float colliderForce = 0;
    uint8_t collideWithDynamic = 1;
    uint8_t multiplyBySize = 0;
    uint8_t multiplyBySpeed = 0;
    uint8_t multiplyByAngle = 0;
};

// Four particles in column form: row 0 the particle indices (int32), rows 1-3 the old positions,
// rows 4-6 the new positions, row 7 the radii, row 8 (trigger queries) the int32 results. A lane
// whose index is not below the particle count carries no particle.
struct ParticleGroup
{
    float rows[9][4] = {};
    int32_t Index(int lane) const;
    void SetResult(int lane, int32_t value);
    int32_t Result(int lane) const;
};

// One particle's collision: where it met the collider, along what, and the instance IDs of the
// collider and of its body (the collider's own without one).
struct ParticleCollision
{
    int32_t particleIndex = 0;
    float origin[3] = {0, 0, 0};
    float direction[3] = {0, 0, 0};
    float normal[3] = {0, 0, 0};
    float point[3] = {0, 0, 0};
    int32_t collider = 0;
    int32_t body = 0;
};

// A force a particle puts on a rigid body at a point.
struct ParticleForce
{
    float force[3] = {0, 0, 0};
    float point[3] = {0, 0, 0};
    Object* body = nullptr;
};

class IRaycast
{
public:
    virtual ~IRaycast() = default;
    // The collisions of the particles' moves of this step with the scene's colliders, and the
    // forces they put on the bodies hit (only while the world plays). Runs on job workers while no
    // physics step runs: it only reads the scene.
    virtual void QueryParticleCollisions(float timeStep, const ParticleGroup* groups, size_t groupCount, size_t particleCount,
                                         const ParticleCollisionParams& params, std::vector<ParticleCollision>& collisions,
                                         std::vector<ParticleForce>& forces) = 0;
    // Main thread: the forces go to their bodies (kinematic ones take none).
    virtual void ApplyParticleForces(const std::vector<ParticleForce>& forces) = 0;
    // Row 8 of each lane becomes 1 when the particle's move touches one of the colliders, else 0;
    // groups away from every collider keep their values.
    virtual void QueryParticleTriggers(ParticleGroup* groups, size_t groupCount, size_t particleCount, Object* const* colliders,
                                       size_t colliderCount) = 0;
    virtual bool Raycast(const RaycastRay& ray, int32_t layerMask, int triggerPolicy, RaycastHit& hit, float maxDistance) = 0;
    // Appends every hit along the ray, in the order the scene reports them.
    virtual void RaycastAll(const RaycastRay& ray, int32_t layerMask, int triggerPolicy, std::vector<RaycastHit>& hits, float maxDistance) = 0;
    // The game object of the hit collider's rigid body, else of the collider; null once it is gone.
    virtual GameObject* GetHitGameObject(const RaycastHit& hit) = 0;
};

inline int32_t ParticleGroup::Index(int lane) const
{
    int32_t value;
    std::memcpy(&value, &rows[0][lane], 4);
    return value;
}
inline void ParticleGroup::SetResult(int lane, int32_t value) { std::memcpy(&rows[8][lane], &value, 4); }
inline int32_t ParticleGroup::Result(int lane) const
{
    int32_t value;
    std::memcpy(&value, &rows[8][lane], 4);
    return value;
}
