// The collision module's simulation: the plane records of an update, the world sweep through the
// physics queries with the collision cache answering the particles outside the budgeted window, and
// the response that puts colliding particles back on the near side of the surface with their
// velocity reflected, dampened and bounced, takes lifetime off them, kills them outside the speed
// range, fires the collision sub-emitters and records collision events.
#include "Modules/ParticleSystem/ParticleModules/CollisionModule.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleModuleStages.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/Core/SubEmitterTriggering.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleCollisionCache.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/RaycastInterface.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    // A killed particle's age: just past the end of its life.
    const float kCollideKilledAge = std::bit_cast<float>(0x42C80001u);
    // Speed modifiers at most this far from 0 do not divide the reflected velocity.
    constexpr float kCollideSmallestModifier = 1e-9f;
    // The per-hit factors live on the stack up to this many hits (three buffers under 2000 bytes).
    constexpr size_t kCollideStackHits = 496;

    Vector3f CollideLoad(const dynamic_array<float> (&arrays)[3], size_t i) { return Vector3f(arrays[0][i], arrays[1][i], arrays[2][i]); }

    void CollideStoreVector(dynamic_array<float> (&arrays)[3], size_t i, const Vector3f& v)
    {
        arrays[0][i] = v.x;
        arrays[1][i] = v.y;
        arrays[2][i] = v.z;
    }

    Vector3f CollideVector(const float v[3]) { return Vector3f(v[0], v[1], v[2]); }

    void CollideCopy(const Vector3f& v, float out[3])
    {
        out[0] = v.x;
        out[1] = v.y;
        out[2] = v.z;
    }

    // (velocity + animated velocity) × speed modifier (when the store has modifiers).
    Vector3f CollideParticleVelocity(const ParticleStore& store, size_t i)
    {
        Vector3f v = CollideLoad(store.velocity, i) + CollideLoad(store.animatedVelocity, i);
        if (store.hasSpeedModifier)
            v = v * store.speedModifier[i];
        return v;
    }

    // The direction's unit vector, (0, 0, 1) when its squared length is at most 1e-30.
    Vector3f CollideUnitNormal(const Vector3f& n)
    {
        const float length2 = SqrMagnitude(n);
        return length2 > 1e-30f ? n / std::sqrt(length2) : Vector3f(0.0f, 0.0f, 1.0f);
    }

    // The index goes into the float row as raw bits. Converting it to a float would round particle
    // indices above 16777216.
    void CollideSetIndex(ParticleGroup& group, int lane, uint32_t index) { std::memcpy(&group.rows[0][lane], &index, 4); }

    // What one Update works with.
    struct CollideFrame
    {
        // The frame borrows its pointers from Update's arguments and the playback state, so it
        // must not outlive that call.
        ParticleStore* store;
        size_t from;
        // Taken before the stage starts, so particles added to the store later are not visited by
        // the loops over the frame.
        size_t count;
        const float* deltaTimes;
        float radiusFactor;
        bool worldSpace;
        const Matrix4x4f* toWorld;   // the simulation space's local-to-world matrix
        const Matrix4x4f* toLocal;   // and its inverse
        // The lane is counted from `from`, not from particle 0: with from = 5, particle 10 uses
        // deltaTimes[1].
        float DeltaTime(size_t i) const { return deltaTimes[(i - from) & 3]; }
    };

    // Planes: the first plane, in list order, within the particle's radius whose normal the velocity
    // is not parallel to gives the hit (whatever the velocity's direction).
    void CollideFindPlaneHits(const CollideFrame& frame, const ParticleCollisionPlane* planes, size_t planeCount,
                              std::vector<ParticleCollision>& hits)
    {
        const ParticleStore& store = *frame.store;
        for (size_t i = frame.from; i < frame.count; ++i)
        {
            const Vector3f p = CollideLoad(store.position, i);
            const Vector3f v = CollideParticleVelocity(store, i);
            // GetLargestSize times radiusFactor, which is half the radius scale: a largest size of
            // 2 at scale 1 gives a radius of 1.
            const float radius = store.GetLargestSize(i) * frame.radiusFactor;
            for (size_t k = 0; k < planeCount; ++k)
            {
                const ParticleCollisionPlane& plane = planes[k];
                const Vector3f n = CollideVector(plane.normal);
                // Signed distance of the particle's centre from the plane, positive on the side
                // the normal points to. A centre far behind the plane has a large negative d and
                // so still counts as within the radius.
                const float d = Dot(n, p) + plane.distance;
                if (d > radius)
                    continue;
                const float vn = Dot(v, n);
                // The division by vn below needs a velocity component along the normal. A particle
                // at rest or sliding along this plane is left to the next plane in the list.
                if (vn == 0.0f)
                    continue;
                ParticleCollision hit;
                hit.particleIndex = int32_t(i);
                CollideCopy(p, hit.origin);
                CollideCopy(v, hit.direction);
                CollideCopy(n, hit.normal);
                // Moves along the velocity line to where the centre is exactly one radius from the
                // plane. With radius 0.5, d = 0.2 and vn = -3 the factor is 0.3 / -3 = -0.1, so
                // the contact lies a tenth of a second back on the path.
                CollideCopy(p + v * ((radius - d) / vn), hit.point);
                // Planes have no collider or body, so the transform's instance ID fills both
                // fields and the events are grouped by plane.
                hit.collider = plane.instanceID;
                hit.body = plane.instanceID;
                hits.push_back(hit);
                // One hit per particle at most, so the order of the planes decides which one
                // answers in a corner.
                break;
            }
        }
    }

    // The query groups of particles [start, end): segment start p - v dt, segment end the particle's
    // position, or `probe` along the way towards it when probe > 0; in world space. The last group's
    // spare lanes copy its lane 0 with the index `end`.
    void CollideBuildGroups(const CollideFrame& frame, size_t start, size_t end, float probe, std::vector<ParticleGroup>& groups)
    {
        const ParticleStore& store = *frame.store;
        const size_t n = end - start;
        // Rounded up to whole groups of four: 5 particles need 2 groups, the second with three
        // spare lanes.
        groups.resize((n + 3) / 4);
        for (size_t i = start; i < end; ++i)
        {
            const Vector3f p = CollideLoad(store.position, i);
            const Vector3f v = CollideParticleVelocity(store, i);
            // The stored position is the end of this step, so the start is found by going back
            // along the velocity for the particle's own step time.
            Vector3f from = p - v * frame.DeltaTime(i);
            Vector3f to = p;
            if (probe > 0.0f)
            {
                const Vector3f along = p - from;
                const float length2 = SqrMagnitude(along);
                // A particle that barely moved has no usable direction. Its segment shrinks to a
                // point instead of dividing by a length near 0.
                to = length2 < 1e-30f ? from : from + along * (probe / std::sqrt(length2));
            }
            if (!frame.worldSpace)
            {
                // The physics scene works in world space, so both ends are converted after the
                // segment has been built in the simulation space.
                from = frame.toWorld->MultiplyPoint3(from);
                to = frame.toWorld->MultiplyPoint3(to);
            }
            ParticleGroup& group = groups[(i - start) >> 2];
            const int lane = int((i - start) & 3);
            CollideSetIndex(group, lane, uint32_t(i));
            group.rows[1][lane] = from.x;
            group.rows[2][lane] = from.y;
            group.rows[3][lane] = from.z;
            group.rows[4][lane] = to.x;
            group.rows[5][lane] = to.y;
            group.rows[6][lane] = to.z;
            group.rows[7][lane] = store.GetLargestSize(i) * frame.radiusFactor;
        }
        if ((n & 3) != 0)
        {
            // A remainder means at least one group exists, so back() is valid here. For 5
            // particles, lanes 1 to 3 of the second group are filled.
            ParticleGroup& last = groups.back();
            for (int lane = int(n & 3); lane < 4; ++lane)
            {
                for (int row = 1; row < 8; ++row)
                    last.rows[row][lane] = last.rows[row][0];
                // `end` is one past the swept particles and is also handed to the query, so a
                // spare lane never carries the index of a particle in the window.
                CollideSetIndex(last, lane, uint32_t(end));
            }
        }
    }

    // The sweep of particles [start, end); the hits' contacts and normals come back in the simulation
    // space (their start and delta stay in world space). The forces go to the state's list.
    void CollideSweep(const CollideFrame& frame, IRaycast& raycast, const ParticleCollisionParams& params, size_t start, size_t end, float probe,
                      PlaybackState& state, std::vector<ParticleCollision>& hits)
    {
        std::vector<ParticleGroup> groups;
        CollideBuildGroups(frame, start, end, probe, groups);
        std::vector<ParticleForce> forces;
        // The list may already hold hits. Remembering its size keeps the conversion below from
        // being applied to those a second time.
        const size_t first = hits.size();
        raycast.QueryParticleCollisions(frame.deltaTimes[0], groups.data(), groups.size(), end, params, hits, forces);
        if (!frame.worldSpace)
            for (size_t h = first; h < hits.size(); ++h)
            {
                ParticleCollision& hit = hits[h];
                CollideCopy(frame.toLocal->MultiplyPoint3(CollideVector(hit.point)), hit.point);
                // The matrix can carry scale, which changes the normal's length. The response
                // needs a unit normal, because its reflection formula assumes one.
                CollideCopy(CollideUnitNormal(frame.toLocal->MultiplyVector3(CollideVector(hit.normal))), hit.normal);
            }
        // Forces are not applied here but queued in the playback state. The body is recorded by
        // instance ID rather than by pointer, and entries without a body are dropped.
        for (const ParticleForce& push : forces)
            if (push.body != nullptr)
                state.collisionForces.push_back(
                    ParticleCollisionForce{push.body->GetInstanceID(), CollideVector(push.point), CollideVector(push.force)});
    }

    // Cache answers for the particles [from, to): a hit with the particle's segment of this update
    // and the stored surface of its cell and direction.
    void CollideLookUp(const CollideFrame& frame, const ParticleCollisionCache& cache, float voxelSize, size_t from, size_t to,
                       std::vector<ParticleCollision>& hits)
    {
        const ParticleStore& store = *frame.store;
        for (size_t i = from; i < to; ++i)
        {
            const Vector3f v = CollideParticleVelocity(store, i);
            Vector3f delta = v * frame.DeltaTime(i);
            // The same segment start as in CollideBuildGroups, so that looked-up and swept
            // particles are keyed from comparable world-space segments.
            Vector3f start = CollideLoad(store.position, i) - delta;
            if (!frame.worldSpace)
            {
                start = frame.toWorld->MultiplyPoint3(start);
                // The step is a direction with a length, so it is converted without the matrix's
                // translation, unlike the start point.
                delta = frame.toWorld->MultiplyVector3(delta);
            }
            ParticleCollision hit;
            CollideCopy(start, hit.origin);
            CollideCopy(delta, hit.direction);
            // The key is built from world-space values, while the stored normal and contact are in
            // the simulation space, as CollideSweep returns them. Both sides of the cache must
            // keep to this split.
            const ParticleCollisionCache::Entry* entry = cache.Find(ParticleCollisionCache::MakeKey(hit.origin, hit.direction, voxelSize));
            // Without a stored surface the particle simply has no hit in this update.
            if (entry == nullptr)
                continue;
            hit.particleIndex = int32_t(i);
            std::copy(entry->normal, entry->normal + 3, hit.normal);
            std::copy(entry->contact, entry->contact + 3, hit.point);
            hit.collider = entry->colliderInstanceID;
            hit.body = entry->bodyInstanceID;
            hits.push_back(hit);
        }
    }

    // Three per-hit buffers on the stack for few hits, else in temporary memory.
    class CollideFactors
    {
    public:
        explicit CollideFactors(size_t hits) : m_Heap(kMemTempAlloc)
        {
            float* base = m_Stack;
            if (hits > kCollideStackHits)
            {
                // The memory is left uninitialized, so the response must fill all three factors
                // for every hit before reading them.
                m_Heap.resize_uninitialized(hits * 3);
                base = m_Heap.data();
            }
            bounce = base;
            // The buffers lie one after another. With 600 hits the heap holds 1800 floats, with
            // energyLoss at 600 and dampen at 1200. Up to 496 hits the spacing stays 496 whatever
            // the count.
            energyLoss = base + (hits > kCollideStackHits ? hits : kCollideStackHits);
            dampen = energyLoss + (hits > kCollideStackHits ? hits : kCollideStackHits);
        }
        // For few hits these point into the object's own m_Stack, so a copied object would still
        // refer to the original's memory.
        float* bounce;
        float* energyLoss;
        float* dampen;

    private:
        float m_Stack[kCollideStackHits * 3];
        dynamic_array<float> m_Heap;
    };

    // The response to the hits, last hit first. The three curves are evaluated at time 0 once per
    // group of four hits, with one draw of the module's generator per curve and group.
    void CollideRespond(CollisionModule& module, ParticleUpdateContext& context, const CollideFrame& frame, const std::vector<ParticleCollision>& hits,
                        bool cached)
    {
        ParticleStore& store = *frame.store;
        const size_t hitCount = hits.size();
        CollideFactors factors(hitCount);
        const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (size_t g = 0; g < hitCount; g += 4)
        {
            // Row 0 is for bounce, row 1 for energy loss, row 2 for dampen. The draws follow that
            // order, so swapping rows or curves changes the result for a given seed.
            float r[3][4];
            for (float (&lanes)[4] : r)
            {
                uint32_t bits[4];
                // All four lanes are drawn even when the last group is partly filled: 5 hits make
                // 2 groups and 6 draws.
                module.m_Random.Next(bits);
                for (int k = 0; k < 4; ++k)
                    lanes[k] = ParticleRandomBitsTo01(bits[k]);
            }
            float values[3][4];
            module.m_Bounce.Evaluate4(zero, r[0], values[0]);
            module.m_EnergyLossOnCollision.Evaluate4(zero, r[1], values[1]);
            module.m_Dampen.Evaluate4(zero, r[2], values[2]);
            for (size_t k = 0; k < 4 && g + k < hitCount; ++k)
            {
                // Bounce is kept as the share of the normal component to remove: a curve value of
                // 0.25 is stored as 0.75, and values above 1 turn negative and so add speed.
                factors.bounce[g + k] = 1.0f - values[0][k];
                factors.energyLoss[g + k] = values[1][k];
                // Dampen is kept as the share that remains: a curve value of 0.2 is stored as 0.8.
                factors.dampen[g + k] = 1.0f - values[2][k];
            }
        }

        // Squared limits are compared with the squared speed, which avoids a square root per hit.
        const float minSpeed2 = module.minKillSpeed * module.minKillSpeed;
        const float maxSpeed2 = module.maxKillSpeed * module.maxKillSpeed;
        const size_t countBefore = store.GetParticleCount();
        for (size_t h = hitCount; h-- > 0;)
        {
            const ParticleCollision& hit = hits[h];
            const size_t i = size_t(hit.particleIndex);
            const Vector3f n = CollideVector(hit.normal);
            // The effective velocity, with animation and modifier, is the one that moved the
            // particle. It is read before the store is changed and also serves the kill test and
            // the event.
            const Vector3f v = CollideParticleVelocity(store, i);
            Vector3f contact = CollideVector(hit.point);
            if (cached)
            {
                // The surface may come from an earlier update or a probe longer than this update's
                // path: the crossing is found again on the path, and a hit off it is ignored.
                const Vector3f s = v * frame.DeltaTime(i);
                const Vector3f previous = CollideLoad(store.position, i) - s;
                const float j = Dot(n, s);
                // A step that leaves the surface or runs along it cannot cross it. The second test
                // also keeps the division below away from values near 0.
                if (j >= 0.0f || std::fabs(j) < 1.1920929e-7f)
                    continue;
                // The fraction of the step at which the path meets the surface. With an upward
                // normal, the contact at height 0, a start at 0.3 and a step of -0.5, tau is 0.3 /
                // 0.5 = 0.6.
                const float tau = -Dot(previous - contact, n) / j;
                if (tau < 0.0f || tau > 1.0f)
                    continue;
                contact = previous + s * tau;
            }

            const float bounce = factors.bounce[h];
            const float dampen = factors.dampen[h];
            const float ageBefore = store.ageFraction[i];
            // Age runs from 0 to 100, so the loss is scaled to percent: a loss of 0.25 moves a
            // particle from 60 to 85, while one at 80 reaches 105 and is killed.
            const float age = ageBefore + factors.energyLoss[h] * 100.0f;
            const float speed2 = SqrMagnitude(v);
            // The speed tested is the one before the bounce. A killed particle is just given the
            // end age and stays in the store, so the indices of the remaining hits hold.
            store.ageFraction[i] = age > 100.0f || speed2 < minSpeed2 || speed2 > maxSpeed2 ? kCollideKilledAge : age;

            // The part of the path beyond the contact, which is folded back to the near side. For
            // an upward normal, an overshoot of (1, -1, 0) with a stored dampen of 0.8 and a
            // stored bounce of 0.5 becomes (0.8, 0.8, 0), then (0.8, 0.4, 0).
            Vector3f offset = CollideLoad(store.position, i) - contact;
            offset = dampen * (offset - 2.0f * Dot(offset, n) * n);
            offset = offset - bounce * Dot(offset, n) * n;
            CollideStoreVector(store.position, i, contact + offset);

            // The velocity gets the same treatment as the overshoot, so the particle leaves in the
            // direction in which it was displaced.
            Vector3f w = dampen * (v - 2.0f * Dot(v, n) * n);
            w = w - bounce * Dot(w, n) * n;
            // A speed modifier of (about) 0 keeps the reflected velocity as it is: dividing by it
            // would make the velocity infinite or NaN.
            if (store.hasSpeedModifier && std::fabs(store.speedModifier[i]) > kCollideSmallestModifier)
                w = w / store.speedModifier[i];
            // Undoes CollideParticleVelocity so that the next read yields w. With w = 4, a
            // modifier of 2 and an animated velocity of 0.5, 1.5 is stored, and (1.5 + 0.5) × 2 is
            // 4 again.
            CollideStoreVector(store.velocity, i, w - CollideLoad(store.animatedVelocity, i));

            // Tests the age before this hit: a particle killed by the hit still fires its
            // sub-emitters and event, one that was already dead does not. The negated form also
            // skips a NaN age.
            if (!(ageBefore <= 100.0f))
                continue;
            TriggerEventSubEmitters(context, store, kSubEmitterCollision, i);
            if (store.collectCollisionEvents && hit.collider != 0)
            {
                ParticleCollisionEvent event;
                Vector3f at = contact, normal = n, velocity = v;
                // Events are recorded in world space, and the velocity is the incoming one, not
                // the reflected one.
                if (!frame.worldSpace)
                {
                    at = frame.toWorld->MultiplyPoint3(at);
                    normal = frame.toWorld->MultiplyVector3(normal);
                    velocity = frame.toWorld->MultiplyVector3(velocity);
                }
                CollideCopy(at, event.intersection);
                CollideCopy(normal, event.normal);
                CollideCopy(velocity, event.velocity);
                event.bodyInstanceID = hit.body;
                event.colliderInstanceID = hit.collider;
                store.collisionEvents.push_back(event);
            }
        }
        // If the particle count changed while sub-emitters were triggered, it is put back, so the
        // stage ends with as many particles as it began with.
        if (store.GetParticleCount() != countBefore)
            store.Resize(countBefore);
    }
}

CollisionModule::~CollisionModule()
{
    if (m_Cache != nullptr)
        VELTO_DELETE(m_Cache, m_Label);
    m_Cache = nullptr;
}

void CollisionModule::PrepareUpdate(ParticleUpdateContext& context)
{
    // Created once and then kept, even if the type or quality changes later. Update therefore
    // checks the settings again before using it.
    if (m_Cache == nullptr && type == kCollisionWorld && quality >= 1)
        m_Cache = VELTO_NEW(ParticleCollisionCache, m_Label, m_Label);
    if (type != kCollisionPlanes)
        return;
    // Allocated at full size on first need and reused if the context already has a block, so the
    // loop below can never write past it.
    if (context.collisionPlanes == nullptr)
        context.collisionPlanes = static_cast<ParticleCollisionPlane*>(VELTO_MALLOC(kMemTempJobAlloc, sizeof(ParticleCollisionPlane) * kPlaneCount));
    // The count restarts at 0 because the block may hold records from an earlier call.
    context.collisionPlaneCount = 0;
    for (const PPtr<Transform>& reference : planes)
    {
        Transform* transform = reference;
        // Empty slots are skipped and the records closed up: with slots 0 and 3 set, they become
        // records 0 and 1.
        if (transform == nullptr)
            continue;
        // The plane faces along the transform's local up axis and passes through its position. An
        // unrotated transform at height 2 gives the normal (0, 1, 0) and the distance -2.
        Vector3f normal = RotateVectorByQuat(transform->GetRotation(), Vector3f(0.0f, 1.0f, 0.0f));
        float distance = -Dot(normal, transform->GetPosition());
        const float length = Magnitude(normal);
        normal = normal / length;
        // Normal and distance are divided by the same length, which leaves the plane itself
        // unchanged.
        distance /= length;
        ParticleCollisionPlane& plane = context.collisionPlanes[context.collisionPlaneCount++];
        CollideCopy(normal, plane.normal);
        plane.distance = distance;
        plane.instanceID = transform->GetInstanceID();
    }
}

// Rewrites the records in place, so it must run exactly once after PrepareUpdate. A second call
// would apply the matrix again.
void CollisionModule::TransformPlanesToLocal(ParticleUpdateContext& context) const
{
    if (type != kCollisionPlanes || context.settings->moveWithTransform == kParticleSimulationWorld)
        return;
    const Matrix4x4f& toLocal = context.state->worldToSimulation;
    for (size_t k = 0; k < context.collisionPlaneCount; ++k)
    {
        ParticleCollisionPlane& plane = context.collisionPlanes[k];
        const Vector3f normal = CollideVector(plane.normal);
        Vector3f n = toLocal.MultiplyVector3(normal);
        // A distance depends on the origin and cannot be converted by itself, so a point on the
        // plane is. As the normal is a unit vector, normal × -distance lies on the plane: (0, 2,
        // 0) for a distance of -2.
        const Vector3f point = toLocal.MultiplyPoint3(normal * -plane.distance);
        const float length = Magnitude(n);
        // A matrix that flattens the normal to almost nothing leaves no direction, so a fixed axis
        // stands in and the division by a tiny length is avoided.
        n = length > 1e-5f ? n / length : Vector3f(0.0f, 0.0f, 1.0f);
        float distance = -Dot(point, n);
        const float again = Magnitude(n);
        n = n / again;
        distance /= again;
        CollideCopy(n, plane.normal);
        plane.distance = distance;
    }
}

void CollisionModule::Update(ParticleUpdateContext& context, ParticleStore& store, size_t from, const float deltaTimes[4])
{
    const size_t count = store.GetParticleCount();
    if (from >= count)
        return;
    store.SetCollectCollisionEvents(collisionMessages);

    PlaybackState& state = *context.state;
    const bool worldSpace = context.settings->moveWithTransform == kParticleSimulationWorld;
    CollideFrame frame{&store, from, count, deltaTimes, radiusScale * 0.5f, worldSpace, &state.simulationMatrix, &state.worldToSimulation};
    // Null means that all particles are swept and that the response takes contacts as given,
    // without finding the crossing again.
    ParticleCollisionCache* cache = type == kCollisionWorld && quality >= 1 ? m_Cache : nullptr;
    // The 2D physics module, the other source of world hits, has no particle sweep in this system.
    IRaycast* raycast = collisionMode == kCollision3D ? GetIRaycast() : nullptr;
    const int64_t budget = state.collisionBudget;
    const uint64_t nextWindowStart = state.collisionWindowStart;
    // The window continues where the last one ended. Once that lies at or past the particle count,
    // it starts over at `from`.
    const size_t windowStart = nextWindowStart < count ? std::max<size_t>(from, size_t(nextWindowStart)) : from;

    std::vector<ParticleCollision> hits;
    hits.reserve(std::min<size_t>(count, 32));
    if (type == kCollisionPlanes)
        CollideFindPlaneHits(frame, context.collisionPlanes, context.collisionPlaneCount, hits);
    else if (type == kCollisionWorld && raycast != nullptr)
    {
        ParticleCollisionParams params;
        params.layerMask = int32_t(collidesWith);
        params.maxCandidates = maxCollisionShapes;
        params.colliderForce = colliderForce;
        // Dynamic colliders are requested at quality 0 only, where no surface is remembered from
        // one update to the next.
        params.collideWithDynamic = quality == 0 && collidesWithDynamic ? 1 : 0;
        params.multiplyBySize = multiplyColliderForceByParticleSize ? 1 : 0;
        params.multiplyBySpeed = multiplyColliderForceByParticleSpeed ? 1 : 0;
        params.multiplyByAngle = multiplyColliderForceByCollisionAngle ? 1 : 0;

        const size_t start = cache != nullptr ? windowStart : from;
        // A negative budget counts as 0, which makes the window empty and leaves all particles to
        // the cache.
        const size_t end = cache != nullptr ? size_t(std::min<int64_t>(int64_t(count), int64_t(start) + std::max<int64_t>(budget, 0))) : count;
        const int64_t swept = int64_t(end - start);
        state.collisionWindowStart = uint64_t(int64_t(windowStart) + budget);
        // With 1000 particles, a window start of 900 and a budget of 256, 100 are swept, 156
        // remain and the next start is 1156, which wraps. What is left is rounded up to a multiple
        // of four, so 157 becomes 160.
        state.collisionBudget = budget > swept ? int32_t((budget - swept + 3) & ~int64_t(3)) : 0;

        const size_t firstSwept = hits.size();
        // With a cache, the segment length is four voxels instead of the step, so a sweep also
        // finds surfaces somewhat ahead: 2 units for a voxel size of 0.5.
        if (start < end)
            CollideSweep(frame, *raycast, params, start, end, cache != nullptr ? 4.0f * voxelSize : 0.0f, state, hits);
        if (cache != nullptr)
        {
            // Stored before the look-ups, so a surface found by this sweep can already answer
            // particles outside the window in the same update.
            for (size_t h = firstSwept; h < hits.size(); ++h)
            {
                const ParticleCollision& hit = hits[h];
                ParticleCollisionCache::Entry entry;
                std::copy(hit.normal, hit.normal + 3, entry.normal);
                std::copy(hit.point, hit.point + 3, entry.contact);
                entry.colliderInstanceID = hit.collider;
                entry.bodyInstanceID = hit.body;
                cache->Store(ParticleCollisionCache::MakeKey(hit.origin, hit.direction, voxelSize), entry);
            }
            // The two look-ups cover the particles before and after the window, so a swept
            // particle is not answered a second time from the cache.
            CollideLookUp(frame, *cache, voxelSize, from, start, hits);
            CollideLookUp(frame, *cache, voxelSize, end, count, hits);
        }
    }

    if (!hits.empty())
        CollideRespond(*this, context, frame, hits, cache != nullptr);
    // Puts the events of one body next to each other. The stable sort keeps those of the same body
    // in the order they were recorded.
    if (store.collectCollisionEvents)
        std::stable_sort(store.collisionEvents.begin(), store.collisionEvents.end(),
                         [](const ParticleCollisionEvent& a, const ParticleCollisionEvent& b) { return a.bodyInstanceID < b.bodyInstanceID; });
}

void RunCollisionStage(ParticleUpdateContext& context, ParticleStore& store, size_t from, const float deltaTimes[4])
{
    CollisionModule& collision = context.system->GetModules().collision;
    if (collision.enabled)
        collision.Update(context, store, from, deltaTimes);
}

void PrepareCollisionStage(ParticleUpdateContext& context)
{
    CollisionModule& collision = context.system->GetModules().collision;
    if (!collision.enabled)
        return;
    // The order matters: the first call builds the plane records in world space, the second
    // converts those same records to the simulation space.
    collision.PrepareUpdate(context);
    collision.TransformPlanesToLocal(context);
}
