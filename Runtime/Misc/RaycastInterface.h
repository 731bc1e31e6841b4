#pragma once
// What engine classes see of the physics scene queries (their slot: GetIRaycast): single rays, all
// hits along a ray and the game object a hit belongs to. Set while the physics kit is running.
#include <cstddef>
#include <cstdint>
#include <vector>

class GameObject;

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

class IRaycast
{
public:
    virtual ~IRaycast() = default;
    virtual bool Raycast(const RaycastRay& ray, int32_t layerMask, int triggerPolicy, RaycastHit& hit, float maxDistance) = 0;
    // Appends every hit along the ray, in the order the scene reports them.
    virtual void RaycastAll(const RaycastRay& ray, int32_t layerMask, int triggerPolicy, std::vector<RaycastHit>& hits, float maxDistance) = 0;
    // The game object of the hit collider's rigid body, else of the collider; null once it is gone.
    virtual GameObject* GetHitGameObject(const RaycastHit& hit) = 0;
};
