#pragma once
// The scene queries of the physics manager's kit scene: rays, all hits along a ray, colliders in a
// sphere and shapes in an oriented box, filtered by layer mask and trigger policy. Every query first
// brings moved transforms into the scene when auto-sync is on. Results of one query stay valid until
// the next query of the same kind.
#include <cstdint>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/RaycastInterface.h"

class Collider;

// The kit's query filter of the engine: layer mask, trigger policy, bodies that detect no
// collisions, ignored pairs; the post-filter drops hits at distance 0 (rays starting inside).
class CastFilter : public physkit::QueryFilterCallback
{
public:
    CastFilter(physkit::QueryHitType hitType, int32_t layerMask, bool hitTriggers) : m_HitType(hitType), m_LayerMask(layerMask), m_HitTriggers(hitTriggers) {}
    physkit::QueryHitType preFilter(const physkit::FilterData& filterData, const physkit::Shape* shape, const physkit::RigidActor* actor,
                                    uint16_t& hitFlags) override;
    physkit::QueryHitType postFilter(const physkit::FilterData& filterData, const physkit::QueryHit& hit) override;

protected:
    physkit::QueryHitType m_HitType;
    int32_t m_LayerMask;
    bool m_HitTriggers;
};

class PhysicsQuery
{
public:
    // Receives each shape of an OverlapBox with its collider.
    class OverlapCallback
    {
    public:
        virtual ~OverlapCallback() = default;
        virtual void Process(Collider* collider, const physkit::QueryHit& hit) = 0;
    };

    PhysicsQuery();

    [[nodiscard]] bool Raycast(const Vector3f& origin, const Vector3f& unitDirection, RaycastHit& hit, int32_t layerMask, int triggerPolicy,
                               float maxDistance);
    [[nodiscard]] bool RaycastTest(const Vector3f& origin, const Vector3f& unitDirection, int32_t layerMask, int triggerPolicy, float maxDistance);
    const std::vector<RaycastHit>& RaycastAll(const Vector3f& origin, const Vector3f& unitDirection, int32_t layerMask, int triggerPolicy,
                                              float maxDistance);
    const std::vector<Collider*>& OverlapSphere(const Vector3f& centre, float radius, int32_t layerMask, int triggerPolicy);
    // Every shape overlapping the box goes to the callback; layer mask and triggers are not filtered.
    void OverlapBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& rotation, int32_t layerMask, int triggerPolicy,
                    OverlapCallback& callback);

    // The hit-triggers flag of a trigger policy (other values act as the settings' choice).
    static bool HitTriggers(int triggerPolicy);

private:
    friend class RaycastCollector;
    friend class OverlapCollector;
    std::vector<physkit::QueryHit> m_SweepTouches;
    std::vector<physkit::QueryHit> m_RayTouches;
    std::vector<physkit::QueryHit> m_OverlapTouches;
    std::vector<Collider*> m_OverlapResults;
    std::vector<RaycastHit> m_RaycastAllResults;
};

// Point, normal, face ID, distance and collider ID of a kit hit (the UV is the caller's).
void FillRaycastHit(const physkit::QueryHit& kitHit, RaycastHit& hit);

// The IRaycast of the running kit: set at kit start-up, cleared at shutdown.
void CreatePhysicsRaycast();
void DestroyPhysicsRaycast();

// The particle queries behind the ray-cast interface (see IRaycast).
void QueryParticleCollisions(float timeStep, const ParticleGroup* groups, size_t groupCount, size_t particleCount,
                             const ParticleCollisionParams& params, std::vector<ParticleCollision>& collisions, std::vector<ParticleForce>& forces);
void ApplyParticleForces(const std::vector<ParticleForce>& forces);
void QueryParticleTriggers(ParticleGroup* groups, size_t groupCount, size_t particleCount, Object* const* colliders, size_t colliderCount);
