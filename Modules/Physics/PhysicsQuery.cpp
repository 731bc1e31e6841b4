/*
 * Runs ray, sphere and box queries against the physics scene and tests moving particles against
 * colliders. A scene query syncs transforms, fetches the scene, builds a filter and passes it to
 * the kit with a collector that fills vectors kept in the PhysicsQuery object, so a returned
 * reference shows the latest call only. Particle queries work in two stages: they gather candidate
 * shapes near all the particles, then sweep each particle as a small sphere against the candidates
 * its own box touches. Pushes on bodies are recorded during the collision query and take effect
 * only when ApplyParticleForces runs. At the end, a stateless adapter exposes all this through the
 * IRaycast interface.
 */
#include "Modules/Physics/PhysicsQuery.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Modules/Physics/PhysicsComponents.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    // Sizes the touch buffers and the first reservation of the result vectors. It does not cap the
    // results, because those vectors can grow past it.
    constexpr size_t kTouchCapacity = 128;
    // OverlapSphere clamps its radius to this, so an infinite radius reaches the kit as a finite
    // one whose square, about 8.5e37, still fits a float.
    constexpr float kMaxSphereRadius = 9.2233715e18f;
    constexpr uint16_t kRayHitFlags = physkit::kHitPosition | physkit::kHitNormal | physkit::kHitDistance | physkit::kHitUV;

    // Only positive infinity is replaced, by the largest finite float. Finite values, negative
    // infinity and NaN pass through unchanged.
    float KitDistance(float distance) { return std::isinf(distance) && distance > 0 ? FLT_MAX : distance; }
    physkit::Vec3 ToKit(const Vector3f& v) { return physkit::Vec3{v.x, v.y, v.z}; }

    // The backface setting is read on each call, so a change applies from the next ray. With no
    // manager, mesh backfaces are not requested.
    uint16_t RayHitFlags()
    {
        PhysicsManager* manager = GetPhysicsManagerPtr();
        return kRayHitFlags | (manager != nullptr && manager->GetQueriesHitBackfaces() ? physkit::kHitMeshBothSides : 0);
    }

    void SyncBeforeQuery()
    {
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->AutoSyncTransforms();
    }

    // Relies on every shape's userData being null or a Collider pointer. The cast is unchecked, so
    // storing another type there would break every query that reports colliders.
    Collider* ColliderOf(const physkit::Shape* shape) { return shape != nullptr ? static_cast<Collider*>(shape->userData) : nullptr; }

    // Hands each hit to the caller and keeps nothing in the kit.
    class PostFilteredUserCollector : public CastFilter
    {
    public:
        PostFilteredUserCollector(int32_t layerMask, bool hitTriggers, PhysicsQuery::OverlapCallback& callback)
            : CastFilter(physkit::QueryHitType::kTouch, layerMask, hitTriggers), m_Callback(callback)
        {
        }
        // Replaces the distance test of CastFilter, so a shape is reported whatever its hit
        // distance. Process runs inside the scene's overlap call, and its collider argument is
        // null for a shape without one.
        physkit::QueryHitType postFilter(const physkit::FilterData&, const physkit::QueryHit& hit) override
        {
            m_Callback.Process(ColliderOf(hit.shape), hit);
            return physkit::QueryHitType::kNone;
        }

    private:
        // Borrowed, not owned: the callback must outlive the query that uses this filter.
        PhysicsQuery::OverlapCallback& m_Callback;
    };
}

// Rejects a shape at the first failed test and otherwise answers with the hit type given to the
// constructor. The same filter therefore serves blocking rays and touch-collecting queries.
physkit::QueryHitType CastFilter::preFilter(const physkit::FilterData& filterData, const physkit::Shape* shape, const physkit::RigidActor* actor,
                                            uint16_t&)
{
    if ((shape->getFlags() & physkit::kShapeTrigger) != 0 && !m_HitTriggers)
        return physkit::QueryHitType::kNone;
    // The actor's userData is read as a Rigidbody. An actor with none skips this test and can
    // still be hit.
    if (actor != nullptr && actor->userData != nullptr && !static_cast<const Rigidbody*>(actor->userData)->GetDetectCollisions())
        return physkit::QueryHitType::kNone;
    const physkit::FilterData shapeData = shape->getQueryFilterData();
    if (Collider::IsPairIgnored(filterData, shapeData))
        return physkit::QueryHitType::kNone;
    // The low five bits of word0 hold the layer, so the shift below stays within 0 to 31. For
    // example, word0 = 40 gives layer 8, which passes a mask of 0x100 and fails a mask of 0xFF.
    const uint32_t layer = shapeData.word0 & 31u;
    // The mask is converted to unsigned so that layer 31, the sign bit of the signed mask, is
    // tested like the others. A mask of -1 accepts all layers.
    return (uint32_t(m_LayerMask) & (1u << layer)) != 0 ? m_HitType : physkit::QueryHitType::kNone;
}

// Takes part only in queries that set kQueryPostfilter, which here are the three ray queries.
// OverlapSphere leaves the flag out, so its touches never meet this distance test.
physkit::QueryHitType CastFilter::postFilter(const physkit::FilterData&, const physkit::QueryHit& hit)
{
    return hit.distance > 0 ? m_HitType : physkit::QueryHitType::kNone;
}

// Appends one RaycastHit per touch to the RaycastAll results.
class RaycastCollector : public physkit::QueryHitCallback
{
public:
    // The base class gets a raw pointer into m_RayTouches, so that vector must not be resized
    // while a collector exists. Two simultaneous RaycastAll calls on one PhysicsQuery would write
    // to the same buffer.
    explicit RaycastCollector(PhysicsQuery& query) : QueryHitCallback(query.m_RayTouches.data(), uint32_t(query.m_RayTouches.size())), m_Query(query) {}
    bool processTouches(const physkit::QueryHit* hits, uint32_t count) override
    {
        // Hits are appended in the order they arrive, and nothing here sorts them by distance. A
        // caller that needs the nearest first must sort them.
        for (uint32_t i = 0; i < count; ++i)
        {
            RaycastHit hit;
            FillRaycastHit(hits[i], hit);
            // FillRaycastHit leaves the UV alone, so it has to be copied separately.
            hit.uv[0] = hits[i].u;
            hit.uv[1] = hits[i].v;
            m_Query.m_RaycastAllResults.push_back(hit);
        }
        return true;
    }

private:
    PhysicsQuery& m_Query;
};

// Appends each touch's collider to the overlap results.
class OverlapCollector : public physkit::QueryHitCallback
{
public:
    // Borrows m_OverlapTouches on the same terms as RaycastCollector borrows its buffer: fixed
    // size, and one query at a time.
    explicit OverlapCollector(PhysicsQuery& query)
        : QueryHitCallback(query.m_OverlapTouches.data(), uint32_t(query.m_OverlapTouches.size())), m_Query(query)
    {
    }
    bool processTouches(const physkit::QueryHit* hits, uint32_t count) override
    {
        // Adds one entry per touched shape, without removing duplicates. A shape with no collider
        // adds a null pointer, so readers of the list must allow for null.
        for (uint32_t i = 0; i < count; ++i)
            m_Query.m_OverlapResults.push_back(ColliderOf(hits[i].shape));
        return true;
    }

private:
    PhysicsQuery& m_Query;
};

// The touch vectors get real elements, because the collectors pass their data and size as a ready
// buffer. The result vectors only reserve memory and start empty.
PhysicsQuery::PhysicsQuery()
    : m_SweepTouches(kTouchCapacity), m_RayTouches(kTouchCapacity), m_OverlapTouches(kTouchCapacity)
{
    m_OverlapResults.reserve(kTouchCapacity);
    m_RaycastAllResults.reserve(kTouchCapacity);
}

// An explicit ignore or collide wins over the project setting. Any other value asks the manager,
// and with no manager triggers are hit.
bool PhysicsQuery::HitTriggers(int triggerPolicy)
{
    if (triggerPolicy == kQueryTriggerIgnore)
        return false;
    if (triggerPolicy == kQueryTriggerCollide)
        return true;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager == nullptr || manager->GetQueriesHitTriggers();
}

void FillRaycastHit(const physkit::QueryHit& kitHit, RaycastHit& hit)
{
    const Collider* collider = ColliderOf(kitHit.shape);
    // Stores the instance ID instead of a pointer, with 0 for no collider. GetHitGameObject later
    // looks the collider up again from this ID.
    hit.collider = collider != nullptr ? collider->GetInstanceID() : 0;
    hit.point[0] = kitHit.position.x;
    hit.point[1] = kitHit.position.y;
    hit.point[2] = kitHit.position.z;
    hit.normal[0] = kitHit.normal.x;
    hit.normal[1] = kitHit.normal.y;
    hit.normal[2] = kitHit.normal.z;
    hit.distance = kitHit.distance;
    // Only triangle meshes keep the kit's face index. Every other shape, and a missing one,
    // reports kNoFaceIndex.
    hit.faceID = kitHit.shape != nullptr && kitHit.shape->getGeometryType() == physkit::GeometryType::kTriangleMesh ? kitHit.faceIndex
                                                                                                                  : physkit::kNoFaceIndex;
}

// Reports one blocking hit. When it returns false, hit has not been written, so the caller must
// check the result first. The direction goes to the kit as given, without being normalised here.
bool PhysicsQuery::Raycast(const Vector3f& origin, const Vector3f& unitDirection, RaycastHit& hit, int32_t layerMask, int triggerPolicy,
                           float maxDistance)
{
    // Comes before the ray so that, with auto-sync on, the scene is tested at the current
    // transforms and not at stale positions.
    SyncBeforeQuery();
    physkit::Scene* scene = PhysicsManager::GetScene();
    if (scene == nullptr)
        return false;
    CastFilter filter(physkit::QueryHitType::kBlock, layerMask, HitTriggers(triggerPolicy));
    physkit::QueryFilterData data;
    // Both filter flags are set: the pre-filter applies layers, triggers and ignored pairs, and
    // the post-filter drops hits that have no positive distance.
    data.flags = physkit::kQueryStatic | physkit::kQueryDynamic | physkit::kQueryPrefilter | physkit::kQueryPostfilter;
    physkit::QueryBlockBuffer buffer;
    (void)scene->raycast(ToKit(origin), ToKit(unitDirection), KitDistance(maxDistance), buffer, RayHitFlags(), data, &filter);
    if (!buffer.hasBlock)
        return false;
    FillRaycastHit(buffer.block, hit);
    hit.uv[0] = buffer.block.u;
    hit.uv[1] = buffer.block.v;
    return true;
}

// Answers only whether something is hit. It therefore accepts any hit through kQueryAnyHit and
// requests no hit details, unlike Raycast.
bool PhysicsQuery::RaycastTest(const Vector3f& origin, const Vector3f& unitDirection, int32_t layerMask, int triggerPolicy, float maxDistance)
{
    SyncBeforeQuery();
    physkit::Scene* scene = PhysicsManager::GetScene();
    if (scene == nullptr)
        return false;
    CastFilter filter(physkit::QueryHitType::kBlock, layerMask, HitTriggers(triggerPolicy));
    physkit::QueryFilterData data;
    data.flags = physkit::kQueryStatic | physkit::kQueryDynamic | physkit::kQueryPrefilter | physkit::kQueryPostfilter | physkit::kQueryAnyHit;
    physkit::QueryBlockBuffer buffer;
    (void)scene->raycast(ToKit(origin), ToKit(unitDirection), KitDistance(maxDistance), buffer, 0, data, &filter);
    return buffer.hasBlock;
}

// Returns a reference to a member vector. The next RaycastAll on this object overwrites it, so
// copy the hits to keep them longer.
const std::vector<RaycastHit>& PhysicsQuery::RaycastAll(const Vector3f& origin, const Vector3f& unitDirection, int32_t layerMask, int triggerPolicy,
                                                         float maxDistance)
{
    // Cleared before the scene check, so a missing scene gives an empty list and not the hits of
    // the previous call. Clearing keeps the allocated memory for reuse.
    m_RaycastAllResults.clear();
    SyncBeforeQuery();
    physkit::Scene* scene = PhysicsManager::GetScene();
    if (scene == nullptr)
        return m_RaycastAllResults;
    // Hits are marked as touches, not blocks, so that one hit does not hide those behind it and
    // each reaches the collector.
    CastFilter filter(physkit::QueryHitType::kTouch, layerMask, HitTriggers(triggerPolicy));
    physkit::QueryFilterData data;
    data.flags = physkit::kQueryStatic | physkit::kQueryDynamic | physkit::kQueryPrefilter | physkit::kQueryPostfilter;
    RaycastCollector collector(*this);
    (void)scene->raycast(ToKit(origin), ToKit(unitDirection), KitDistance(maxDistance), collector, RayHitFlags(), data, &filter);
    return m_RaycastAllResults;
}

// The returned list belongs to this object and is overwritten by the next OverlapSphere. Without a
// scene it is empty.
const std::vector<Collider*>& PhysicsQuery::OverlapSphere(const Vector3f& centre, float radius, int32_t layerMask, int triggerPolicy)
{
    m_OverlapResults.clear();
    SyncBeforeQuery();
    physkit::Scene* scene = PhysicsManager::GetScene();
    if (scene == nullptr)
        return m_OverlapResults;
    CastFilter filter(physkit::QueryHitType::kTouch, layerMask, HitTriggers(triggerPolicy));
    physkit::QueryFilterData data;
    // The post-filter flag is left out on purpose of the query type: an overlap asks whether
    // shapes meet, not how far away they are.
    data.flags = physkit::kQueryStatic | physkit::kQueryDynamic | physkit::kQueryPrefilter;
    OverlapCollector collector(*this);
    physkit::Pose pose;
    pose.p = ToKit(centre);
    (void)scene->overlap(physkit::Geometry::Sphere(std::min(radius, kMaxSphereRadius)), pose, collector, data, &filter);
    return m_OverlapResults;
}

// Delivers shapes straight to the callback and stores nothing in this object, so it leaves the
// lists of the other queries intact. Without a scene the callback is not called.
void PhysicsQuery::OverlapBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& rotation, int32_t layerMask, int triggerPolicy,
                              OverlapCallback& callback)
{
    SyncBeforeQuery();
    physkit::Scene* scene = PhysicsManager::GetScene();
    if (scene == nullptr)
        return;
    PostFilteredUserCollector filter(layerMask, HitTriggers(triggerPolicy), callback);
    physkit::QueryFilterData data;
    // Without the pre-filter flag, CastFilter::preFilter and its layer, trigger, body and
    // ignored-pair tests are not requested. The mask and policy given to the filter have no effect
    // here.
    data.flags = physkit::kQueryStatic | physkit::kQueryDynamic | physkit::kQueryPostfilter;
    physkit::QueryHit single;
    // One slot is enough because the filter answers kNone for each shape, after the callback has
    // already seen it.
    class OneHit : public physkit::QueryHitCallback
    {
    public:
        explicit OneHit(physkit::QueryHit* buffer) : QueryHitCallback(buffer, 1) {}
        bool processTouches(const physkit::QueryHit*, uint32_t) override { return true; }
    } buffer(&single);
    const physkit::Pose pose{physkit::Quat{rotation.x, rotation.y, rotation.z, rotation.w}, ToKit(centre)};
    (void)scene->overlap(physkit::Geometry::Box(halfExtents.x, halfExtents.y, halfExtents.z), pose, buffer, data, &filter);
}

// ---- Particle queries ----------------------------------------------------------------------------

namespace
{
    // Collects the shapes that pass the query's filter into the candidate list (at most its
    // capacity) and keeps none in the kit.
    class CollectCandidates : public CastFilter
    {
    public:
        // The pointers are borrowed from the scene for the length of one query. Centre and extents
        // describe a world-space box and stay zero until CandidateBounds fills them.
        struct Candidate
        {
            const physkit::Shape* shape;
            const physkit::RigidActor* actor;
            Vector3f centre, extents;
        };
        // Passes false for triggers, so the inherited pre-filter rejects trigger shapes whatever
        // the global setting says.
        CollectCandidates(int32_t layerMask, size_t capacity, std::vector<Candidate>& out)
            : CastFilter(physkit::QueryHitType::kTouch, layerMask, false), m_Capacity(capacity), m_Out(out)
        {
        }
        physkit::QueryHitType preFilter(const physkit::FilterData& data, const physkit::Shape* shape, const physkit::RigidActor* actor,
                                        uint16_t& flags) override
        {
            // Once the list is full, further shapes are dropped silently. Which ones survive
            // depends on the order in which the kit visits them, not on distance to the particles.
            if (CastFilter::preFilter(data, shape, actor, flags) != physkit::QueryHitType::kNone && m_Out.size() < m_Capacity)
                m_Out.push_back(Candidate{shape, actor, Vector3f(), Vector3f()});
            return physkit::QueryHitType::kNone;
        }

    private:
        size_t m_Capacity;
        std::vector<Candidate>& m_Out;
    };

    struct Box
    {
        Vector3f minimum, maximum;
        // Two boxes overlap when, on each axis, their centres are no further apart than the sum of
        // their half sizes; touching counts. For x from 0 to 2 against centre 3 and extent 1, the
        // distance 2 equals 1 + 1, so they overlap.
        bool Overlaps(const Vector3f& centre, const Vector3f& extents) const
        {
            return std::fabs(centre.x - (minimum.x + maximum.x) * 0.5f) <= extents.x + (maximum.x - minimum.x) * 0.5f &&
                   std::fabs(centre.y - (minimum.y + maximum.y) * 0.5f) <= extents.y + (maximum.y - minimum.y) * 0.5f &&
                   std::fabs(centre.z - (minimum.z + maximum.z) * 0.5f) <= extents.z + (maximum.z - minimum.z) * 0.5f;
        }
    };

    // Each row holds one component for four particles, so a vector is read from three rows in the
    // same lane. Here row 1 starts the old position, row 4 the new one, and row 7 is the radius.
    Vector3f Lane(const ParticleGroup& group, int row, int lane) { return Vector3f(group.rows[row][lane], group.rows[row + 1][lane], group.rows[row + 2][lane]); }

    // The groups' old and new positions, grown by the largest radius.
    bool ParticleBounds(const ParticleGroup* groups, size_t groupCount, size_t particleCount, Box& box)
    {
        // Stays false when no lane has an index inside the particle array. The box is then inside
        // out and meaningless, so callers must stop on a false result.
        bool any = false;
        float radius = 0;
        // Starts inside out, so the first point sets both corners.
        box.minimum = Vector3f(FLT_MAX, FLT_MAX, FLT_MAX);
        box.maximum = -box.minimum;
        for (size_t g = 0; g < groupCount; ++g)
            for (int lane = 0; lane < 4; ++lane)
            {
                if (groups[g].Index(lane) < 0 || size_t(groups[g].Index(lane)) >= particleCount)
                    continue;
                any = true;
                for (int row : {1, 4})
                {
                    const Vector3f p = Lane(groups[g], row, lane);
                    box.minimum = Min(box.minimum, p);
                    box.maximum = Max(box.maximum, p);
                }
                radius = std::max(radius, groups[g].rows[7][lane]);
            }
        // One radius serves the whole box: with radii 0.1 and 0.5, every side grows by 0.50001.
        // That may admit extra candidates but does not miss any for the smaller particles.
        const Vector3f grow(radius + 1e-5f, radius + 1e-5f, radius + 1e-5f);
        box.minimum = box.minimum - grow;
        box.maximum = box.maximum + grow;
        return any;
    }

    // Applies the shape's local pose first and the actor's pose second; swapping qa and qs would
    // give a wrong rotation. With the actor at (10, 0, 0) turned 90 degrees about z, a local
    // offset of (1, 0, 0) ends up at (10, 1, 0).
    physkit::Pose WorldPose(const physkit::Shape& shape, const physkit::RigidActor& actor)
    {
        const physkit::Pose a = actor.getGlobalPose(), s = shape.getLocalPose();
        const Quaternionf qa(a.q.x, a.q.y, a.q.z, a.q.w), qs(s.q.x, s.q.y, s.q.z, s.q.w);
        const Vector3f p = RotateVectorByQuat(qa, Vector3f(s.p.x, s.p.y, s.p.z)) + Vector3f(a.p.x, a.p.y, a.p.z);
        const Quaternionf q = qa * qs;
        return physkit::Pose{physkit::Quat{q.x, q.y, q.z, q.w}, ToKit(p)};
    }

    // Computes the world box once so the later per-lane tests are cheap. It must run before a
    // candidate is tested for overlap. The small margin gives flat shapes some thickness.
    void CandidateBounds(CollectCandidates::Candidate& candidate)
    {
        const physkit::Bounds bounds = physkit::GetWorldBounds(candidate.shape->getGeometry(), WorldPose(*candidate.shape, *candidate.actor), 1.0f);
        candidate.centre = Vector3f(bounds.minimum.x + bounds.maximum.x, bounds.minimum.y + bounds.maximum.y, bounds.minimum.z + bounds.maximum.z) * 0.5f;
        candidate.extents = Vector3f(bounds.maximum.x - bounds.minimum.x, bounds.maximum.y - bounds.minimum.y, bounds.maximum.z - bounds.minimum.z) * 0.5f +
                            Vector3f(1e-5f, 1e-5f, 1e-5f);
    }

    // The lane's move as a box: centre at the middle, extents half the move plus the radius.
    Box SegmentBox(const Vector3f& from, const Vector3f& to, float radius)
    {
        // Min and Max make the result independent of the direction of travel. A move from x = 2 to
        // x = 0 with radius 0.5 covers -0.5 to 2.5.
        const Vector3f r(radius, radius, radius);
        return Box{Min(from, to) - r, Max(from, to) + r};
    }

    bool BoxesTouch(const Box& box, const CollectCandidates::Candidate& candidate) { return box.Overlaps(candidate.centre, candidate.extents); }

    // The nearest solid collider the particle's shrunken sphere meets along its move. A sphere
    // starting inside ends the search with the normal reversed and the point pushed out; one that
    // touches at distance exactly 0 ends it with no collision.
    const CollectCandidates::Candidate* SweepParticle(const std::vector<CollectCandidates::Candidate>& candidates, const Vector3f& origin,
                                                     const Vector3f& direction, const Box& box, float length, float radius,
                                                     ParticleCollision& result)
    {
        // The sphere shrinks by e, the sweep runs e longer, and e is taken off the hit distance
        // again. With radius 1 and a wall 5 units ahead, the 0.849 sphere meets it at 4.151, so
        // the full particle stops at 4. A particle resting against a surface thus does not start
        // inside it.
        const float e = 0.151f * radius;
        const physkit::Geometry sphere = physkit::Geometry::Sphere(std::max(radius - e, 1e-6f));
        const physkit::Pose start{physkit::Quat(), ToKit(origin)};
        // The caller passes a zero direction for a particle that barely moves. The sweep then uses
        // an arbitrary unit direction and length 0, which makes it a test at the starting place.
        const bool moving = Magnitude(direction) > 0;
        float best = FLT_MAX;
        const CollectCandidates::Candidate* found = nullptr;
        for (const CollectCandidates::Candidate& candidate : candidates)
        {
            if (!BoxesTouch(box, candidate))
                continue;
            physkit::QueryHit hit;
            const Vector3f sweepDirection = moving ? direction : Vector3f(0, 1, 0);
            if (!physkit::SweepGeometry(ToKit(sweepDirection), moving ? length + e : 0, sphere, start, candidate.shape->getGeometry(),
                                        WorldPose(*candidate.shape, *candidate.actor), hit,
                                        physkit::kHitNormal | physkit::kHitDistance | physkit::kHitMTD, 0))
                continue;
            Collider* collider = ColliderOf(candidate.shape);
            // On equal distances the earlier candidate stays. A hit at or below distance 0 always
            // passes the comparison, since best only ever comes from a positive hit distance less
            // the same e.
            if (hit.distance - e >= best || collider == nullptr || collider->GetIsTrigger())
                continue;
            const Vector3f normal(hit.normal.x, hit.normal.y, hit.normal.z);
            if (hit.distance > 0)
            {
                best = hit.distance - e;
                found = &candidate;
                result.normal[0] = normal.x, result.normal[1] = normal.y, result.normal[2] = normal.z;
                // This is where the particle's centre stands at contact, not the contact point on
                // the collider's surface.
                const Vector3f point = origin + direction * (hit.distance - e);
                result.point[0] = point.x, result.point[1] = point.y, result.point[2] = point.z;
                continue;
            }
            if (hit.distance < 0)
            {
                // A negative distance is the depth of penetration. With radius 1 and distance
                // -0.2, the centre moves 0.2 + 0.151 = 0.351 along the kit's normal, before that
                // normal is reversed for the result.
                const Vector3f point = origin - normal * (hit.distance - e);
                result.point[0] = point.x, result.point[1] = point.y, result.point[2] = point.z;
                result.normal[0] = -normal.x, result.normal[1] = -normal.y, result.normal[2] = -normal.z;
                return &candidate;
            }
            // This also discards a hit found earlier in the loop, although result may already hold
            // its values. Only the returned pointer says whether there was a collision.
            return nullptr;
        }
        return found;
    }
}

// Appends to both output lists without clearing them, and does not sync transforms first, unlike
// the PhysicsQuery methods. Candidates come from a single overlap over the bounds of all
// particles, which avoids one scene query per particle.
void QueryParticleCollisions(float timeStep, const ParticleGroup* groups, size_t groupCount, size_t particleCount,
                             const ParticleCollisionParams& params, std::vector<ParticleCollision>& collisions, std::vector<ParticleForce>& forces)
{
    physkit::Scene* scene = PhysicsManager::GetScene();
    Box bounds;
    // The order matters: a limit of zero or less must be ruled out before it is converted to
    // size_t below, and bounds holds usable values only once ParticleBounds has returned true.
    if (params.maxCandidates <= 0 || scene == nullptr || !ParticleBounds(groups, groupCount, particleCount, bounds))
        return;
    std::vector<CollectCandidates::Candidate> candidates;
    candidates.reserve(size_t(params.maxCandidates));
    CollectCandidates filter(params.layerMask, size_t(params.maxCandidates), candidates);
    physkit::QueryFilterData data;
    data.flags = physkit::kQueryStatic | physkit::kQueryPrefilter | (params.collideWithDynamic ? physkit::kQueryDynamic : 0);
    physkit::QueryBlockBuffer none;
    // The half sizes get a floor of 1e-5 in the overlap call because the margin in ParticleBounds
    // can vanish in rounding. Near x = 1000 floats are about 6e-5 apart, so a still particle of
    // radius 0 would otherwise give a box of zero width.
    const Vector3f centre = (bounds.minimum + bounds.maximum) * 0.5f, half = (bounds.maximum - bounds.minimum) * 0.5f;
    (void)scene->overlap(physkit::Geometry::Box(std::max(half.x, 1e-5f), std::max(half.y, 1e-5f), std::max(half.z, 1e-5f)),
                         physkit::Pose{physkit::Quat(), ToKit(centre)}, none, data, &filter);
    if (candidates.empty())
        return;
    for (CollectCandidates::Candidate& candidate : candidates)
        CandidateBounds(candidate);
    const bool playing = IsWorldPlaying();
    for (size_t g = 0; g < groupCount; ++g)
    {
        const ParticleGroup& group = groups[g];
        Box boxes[4];
        bool anyOverlap = false;
        for (int lane = 0; lane < 4; ++lane)
        {
            // Boxes are built for all four lanes, even those without a valid index. Such a lane
            // can only cost extra work, since it is skipped before the sweep.
            boxes[lane] = SegmentBox(Lane(group, 1, lane), Lane(group, 4, lane), group.rows[7][lane]);
            for (const CollectCandidates::Candidate& candidate : candidates)
                anyOverlap = anyOverlap || BoxesTouch(boxes[lane], candidate);
        }
        if (!anyOverlap)
            continue;
        for (int lane = 0; lane < 4; ++lane)
        {
            const int32_t index = group.Index(lane);
            if (index < 0 || size_t(index) >= particleCount)
                continue;
            const Vector3f origin = Lane(group, 1, lane);
            const Vector3f segment = Lane(group, 4, lane) - origin;
            const float length = Magnitude(segment);
            // Below a millionth of a unit the move counts as standing still, which also avoids
            // dividing by zero.
            const Vector3f direction = length < 1e-6f ? Vector3f(0, 0, 0) : segment / length;
            ParticleCollision collision;
            const CollectCandidates::Candidate* hit = SweepParticle(candidates, origin, direction, boxes[lane], length, group.rows[7][lane], collision);
            if (hit == nullptr)
                continue;
            Collider* collider = ColliderOf(hit->shape);
            Rigidbody* body = collider->GetRigidbody();
            collision.particleIndex = index;
            collision.origin[0] = origin.x, collision.origin[1] = origin.y, collision.origin[2] = origin.z;
            collision.direction[0] = direction.x, collision.direction[1] = direction.y, collision.direction[2] = direction.z;
            collision.collider = collider->GetInstanceID();
            // A collider without a body reports its own ID here, so this field equals the collider
            // field in that case.
            collision.body = body != nullptr ? body->GetInstanceID() : collider->GetInstanceID();
            collisions.push_back(collision);
            // A push is recorded only while the world is playing and for a non-kinematic body. The
            // negated comparison also turns away a NaN force.
            if (!playing || body == nullptr || body->GetIsKinematic() || !(params.colliderForce > 0))
                continue;
            // A zero time step gives zero velocity and so a zero force, which is still recorded
            // but skipped by ApplyParticleForces.
            const Vector3f velocity = timeStep > 0 ? segment / timeStep : Vector3f(0, 0, 0);
            const float speed = Magnitude(velocity);
            const Vector3f d = speed > 0 ? velocity / speed : Vector3f(0, 0, 0);
            float force = params.colliderForce;
            // Scales by the cosine between the move and the reversed normal: 1 for a head-on hit,
            // 0.5 at 60 degrees from it. The clamp at 0 stops a particle that moves away from
            // pulling the body.
            if (params.multiplyByAngle)
                force *= std::max(0.0f, -Dot(d, Vector3f(collision.normal[0], collision.normal[1], collision.normal[2])));
            float magnitude = params.multiplyBySpeed ? force * speed : force;
            if (params.multiplyBySize)
            {
                const float r = group.rows[7][lane];
                // Multiplies by the volume of the particle's sphere, 4/3 pi r cubed. A force of 2
                // at speed 3 with radius 0.5 gives 6 * 0.5236, about 3.14.
                magnitude *= 4.1887903f * r * r * r;
            }
            ParticleForce push;
            const Vector3f f = d * magnitude;
            push.force[0] = f.x, push.force[1] = f.y, push.force[2] = f.z;
            std::copy(collision.point, collision.point + 3, push.point);
            // Stores a plain pointer, so the body must still exist when the pushes are applied.
            push.body = body;
            forces.push_back(push);
        }
    }
}

void ApplyParticleForces(const std::vector<ParticleForce>& forces)
{
    for (const ParticleForce& push : forces)
    {
        // The push carries a general object pointer, so its type is confirmed before the static
        // cast below.
        if (push.body == nullptr || !push.body->Is(TYPEOF(Rigidbody)))
            continue;
        Rigidbody& body = static_cast<Rigidbody&>(*push.body);
        physkit::RigidDynamic* actor = body.GetActor();
        // A body without an actor in a scene cannot take a force. Zero pushes are dropped here
        // too, before the wait below.
        if (actor == nullptr || actor->getScene() == nullptr || (push.force[0] == 0 && push.force[1] == 0 && push.force[2] == 0))
            continue;
        // Running physics jobs must finish before the actor is changed. The wait comes after the
        // cheap checks, so a push that would do nothing does not cause it.
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->WaitForPhysicsJobs();
        // Tested again because the body may have become kinematic after the push was recorded.
        if (body.GetIsKinematic())
            continue;
        physkit::AddForceAtPos(*actor, physkit::Vec3{push.force[0], push.force[1], push.force[2]}, physkit::Vec3{push.point[0], push.point[1], push.point[2]},
                               physkit::ForceMode::kForce, true);
    }
}

// Tests only the colliders handed in, with no scene query, layer mask or candidate limit, and
// triggers are accepted. Results are written only for groups near a candidate; other groups, and
// all of them on an early return, keep their old results, so the caller must reset them
// beforehand.
void QueryParticleTriggers(ParticleGroup* groups, size_t groupCount, size_t particleCount, Object* const* colliders, size_t colliderCount)
{
    Box bounds;
    if (!ParticleBounds(groups, groupCount, particleCount, bounds))
        return;
    std::vector<CollectCandidates::Candidate> candidates;
    for (size_t i = 0; i < colliderCount; ++i)
    {
        if (colliders[i] == nullptr || !colliders[i]->Is(TYPEOF(Collider)))
            continue;
        Collider& collider = static_cast<Collider&>(*colliders[i]);
        physkit::Shape* shape = collider.GetShape();
        // Colliders without a shape or on an inactive object are left out, so they cannot mark a
        // particle as touched.
        if (shape == nullptr || collider.GetGameObjectPtr() == nullptr || !collider.GetGameObject().IsActiveInHierarchy())
            continue;
        CollectCandidates::Candidate candidate{shape, shape->getActor(), Vector3f(), Vector3f()};
        CandidateBounds(candidate);
        // A collider outside the bounds of all particles is dropped here, which saves testing it
        // against every lane.
        if (bounds.Overlaps(candidate.centre, candidate.extents))
            candidates.push_back(candidate);
    }
    if (candidates.empty())
        return;
    for (size_t g = 0; g < groupCount; ++g)
    {
        ParticleGroup& group = groups[g];
        Box boxes[4];
        bool anyOverlap = false;
        for (int lane = 0; lane < 4; ++lane)
        {
            boxes[lane] = SegmentBox(Lane(group, 1, lane), Lane(group, 4, lane), group.rows[7][lane]);
            for (const CollectCandidates::Candidate& candidate : candidates)
                anyOverlap = anyOverlap || BoxesTouch(boxes[lane], candidate);
        }
        if (!anyOverlap)
            continue;
        for (int lane = 0; lane < 4; ++lane)
        {
            const Vector3f origin = Lane(group, 1, lane);
            const Vector3f segment = Lane(group, 4, lane) - origin;
            const float length = Magnitude(segment);
            // A still particle gets an arbitrary upward unit direction, as the sweep runs over
            // almost no length.
            const Vector3f direction = length < 1e-6f ? Vector3f(0, 1, 0) : segment / length;
            // Uses the full radius, not the shrunken one of SweepParticle, because no resting
            // distance has to be worked out.
            const physkit::Geometry sphere = physkit::Geometry::Sphere(std::max(group.rows[7][lane], 1e-6f));
            bool touched = false;
            for (const CollectCandidates::Candidate& candidate : candidates)
            {
                if (!BoxesTouch(boxes[lane], candidate))
                    continue;
                physkit::QueryHit hit;
                // Only yes or no matters, so no hit details are requested and the first touching
                // candidate ends the search.
                if (physkit::SweepGeometry(ToKit(direction), length, sphere, physkit::Pose{physkit::Quat(), ToKit(origin)}, candidate.shape->getGeometry(),
                                           WorldPose(*candidate.shape, *candidate.actor), hit, 0, 0))
                {
                    touched = true;
                    break;
                }
            }
            // Writes 0 as well as 1, so a result left from an earlier query is replaced in this
            // group.
            group.SetResult(lane, touched ? 1 : 0);
        }
    }
}

// ---- The IRaycast of the running kit ----------------------------------------------------------

namespace
{
    // Holds no state of its own. The ray methods look the manager up on each call and report no
    // hit when there is none, so the object can exist before the manager does.
    class PhysicsRaycast final : public IRaycast
    {
    public:
        bool Raycast(const RaycastRay& ray, int32_t layerMask, int triggerPolicy, RaycastHit& hit, float maxDistance) override
        {
            PhysicsManager* manager = GetPhysicsManagerPtr();
            if (manager == nullptr)
                return false;
            return manager->GetPhysicsQuery().Raycast(Vector3f(ray.origin[0], ray.origin[1], ray.origin[2]),
                                                      Vector3f(ray.direction[0], ray.direction[1], ray.direction[2]), hit, layerMask, triggerPolicy,
                                                      maxDistance);
        }
        void RaycastAll(const RaycastRay& ray, int32_t layerMask, int triggerPolicy, std::vector<RaycastHit>& hits, float maxDistance) override
        {
            PhysicsManager* manager = GetPhysicsManagerPtr();
            if (manager == nullptr)
                return;
            const std::vector<RaycastHit>& found = manager->GetPhysicsQuery().RaycastAll(
                Vector3f(ray.origin[0], ray.origin[1], ray.origin[2]), Vector3f(ray.direction[0], ray.direction[1], ray.direction[2]), layerMask,
                triggerPolicy, maxDistance);
            // Copies the hits out of the query's reused vector and adds them after whatever the
            // caller's list already holds.
            hits.insert(hits.end(), found.begin(), found.end());
        }
        void QueryParticleCollisions(float timeStep, const ParticleGroup* groups, size_t groupCount, size_t particleCount,
                                     const ParticleCollisionParams& params, std::vector<ParticleCollision>& collisions,
                                     std::vector<ParticleForce>& forces) override
        {
            ::QueryParticleCollisions(timeStep, groups, groupCount, particleCount, params, collisions, forces);
        }
        // The leading :: selects the free function. Without it the name would find this member and
        // call itself forever; the other two particle methods need it for the same reason.
        void ApplyParticleForces(const std::vector<ParticleForce>& forces) override { ::ApplyParticleForces(forces); }
        void QueryParticleTriggers(ParticleGroup* groups, size_t groupCount, size_t particleCount, Object* const* colliders,
                                   size_t colliderCount) override
        {
            ::QueryParticleTriggers(groups, groupCount, particleCount, colliders, colliderCount);
        }
        // Prefers the object that carries the rigidbody, so a hit on a child collider of a
        // compound body reports the body's object. A collider without a body reports its own.
        GameObject* GetHitGameObject(const RaycastHit& hit) override
        {
            // The ID may no longer lead to a collider, for instance when the hit had none and
            // stored 0, hence the null check.
            Collider* collider = PPtr<Collider>(hit.collider);
            if (collider == nullptr)
                return nullptr;
            if (Rigidbody* body = collider->GetRigidbody())
                return body->GetGameObjectPtr();
            return collider->GetGameObjectPtr();
        }
    };

    // Has static lifetime, so the interface holds a plain pointer to it and nothing must delete
    // it.
    PhysicsRaycast g_PhysicsRaycast;
}

void CreatePhysicsRaycast() { SetIRaycast(&g_PhysicsRaycast); }

void DestroyPhysicsRaycast()
{
    // Clears the interface only if it still points to this object, so an implementation installed
    // in the meantime stays in place.
    if (GetIRaycast() == &g_PhysicsRaycast)
        SetIRaycast(nullptr);
}
