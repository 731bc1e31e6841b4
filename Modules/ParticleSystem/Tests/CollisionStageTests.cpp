// The collision module's stage: planes from transforms, the world sweep through a recording
// ray-cast double (query groups, settings, budget window, cache), the response (reflection,
// dampening, bounce, lifetime loss, kill speeds, speed modifiers), events and collision
// sub-emitters, and whole updates that let particles fall onto a plane.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleModuleStages.h"
#include "Modules/ParticleSystem/Core/ParticleUpdate.h"
#include "Modules/ParticleSystem/ParticleModules/CollisionModule.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleCollisionCache.h"
#include "Modules/ParticleSystem/Tests/ParticlePhysicsSceneSupport.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/ParticleSystem/Tests/SimulationTestSupport.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/RaycastInterface.h"

namespace collision_stage_tests
{

namespace
{
    constexpr float kTolerance = 1e-4f;

    // A world of one floor at y = floorY: a segment whose sphere starts on or above it and ends
    // below it hits it where the sphere reaches it. Records every query.
    class RecordingRaycast final : public IRaycast
    {
    public:
        struct Query
        {
            float timeStep;
            std::vector<ParticleGroup> groups;
            size_t particleCount;
            ParticleCollisionParams params;
        };

        void QueryParticleCollisions(float timeStep, const ParticleGroup* groups, size_t groupCount, size_t particleCount,
                                     const ParticleCollisionParams& params, std::vector<ParticleCollision>& collisions,
                                     std::vector<ParticleForce>& forces) override
        {
            queries.push_back(Query{timeStep, std::vector<ParticleGroup>(groups, groups + groupCount), particleCount, params});
            if (collider == 0)
                return;
            for (size_t g = 0; g < groupCount; ++g)
                for (int lane = 0; lane < 4; ++lane)
                {
                    const ParticleGroup& group = groups[g];
                    if (group.Index(lane) < 0 || size_t(group.Index(lane)) >= particleCount)
                        continue;
                    const Vector3f from(group.rows[1][lane], group.rows[2][lane], group.rows[3][lane]);
                    const Vector3f to(group.rows[4][lane], group.rows[5][lane], group.rows[6][lane]);
                    const float radius = group.rows[7][lane];
                    const bool crosses = from.y - radius >= floorY && to.y - radius < floorY;
                    if (!crosses && !touching)
                        continue;
                    Vector3f point(from.x, floorY + radius, from.z);
                    Vector3f direction(0.0f, 0.0f, 0.0f);
                    if (crosses)
                    {
                        point = from + (to - from) * ((from.y - radius - floorY) / (from.y - to.y));
                        direction = Normalize(to - from);
                    }
                    ParticleCollision hit;
                    hit.particleIndex = group.Index(lane);
                    for (int c = 0; c < 3; ++c)
                    {
                        hit.origin[c] = from[c];
                        hit.direction[c] = direction[c];
                        hit.point[c] = point[c];
                    }
                    hit.normal[1] = 1.0f;
                    hit.collider = collider;
                    hit.body = body;
                    collisions.push_back(hit);
                    if (params.colliderForce > 0.0f)
                    {
                        ParticleForce push;
                        push.force[1] = -params.colliderForce;
                        push.point[0] = point.x;
                        push.body = bodyObject;
                        forces.push_back(push);
                    }
                }
        }
        void ApplyParticleForces(const std::vector<ParticleForce>&) override {}
        void QueryParticleTriggers(ParticleGroup*, size_t, size_t, Object* const*, size_t) override {}
        bool Raycast(const RaycastRay&, int32_t, int, RaycastHit&, float) override { return false; }
        void RaycastAll(const RaycastRay&, int32_t, int, std::vector<RaycastHit>&, float) override {}
        GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }

        float floorY = 0.0f;
        int32_t collider = 0;  // 0: the world is empty
        // Every particle meets the floor, also one that does not cross it (as one starting inside a
        // collider does): pushed out to its radius above it.
        bool touching = false;
        int32_t body = 0;
        Object* bodyObject = nullptr;
        std::vector<Query> queries;
    };

    // Installs a ray-cast double for a scope.
    class RaycastScope
    {
    public:
        explicit RaycastScope(IRaycast* raycast) : m_Previous(GetIRaycast()) { SetIRaycast(raycast); }
        ~RaycastScope() { SetIRaycast(m_Previous); }
        RaycastScope(const RaycastScope&) = delete;
        RaycastScope& operator=(const RaycastScope&) = delete;

    private:
        IRaycast* m_Previous;
    };

    // Every setting the stage reads, at its default, with the module on.
    void Configure(CollisionModule& module, int type)
    {
        module.enabled = true;
        module.type = type;
        module.collisionMode = CollisionModule::kCollision3D;
        module.colliderForce = 0.0f;
        module.multiplyColliderForceByCollisionAngle = true;
        module.multiplyColliderForceByParticleSpeed = false;
        module.multiplyColliderForceByParticleSize = false;
        module.m_Dampen.Reset(kMinMaxCurveScalar, 0.0f);
        module.m_Bounce.Reset(kMinMaxCurveScalar, 1.0f);
        module.m_EnergyLossOnCollision.Reset(kMinMaxCurveScalar, 0.0f);
        module.minKillSpeed = 0.0f;
        module.maxKillSpeed = 10000.0f;
        module.radiusScale = 1.0f;
        module.collidesWithDynamic = true;
        module.maxCollisionShapes = 256;
        module.collidesWith = 0xFFFFFFFFu;
        module.quality = 0;
        module.voxelSize = 0.5f;
        module.collisionMessages = false;
    }

    struct Particle
    {
        Vector3f position;
        Vector3f velocity;
        float age = 50.0f;   // percent of a 1 s life
        float size = 1.0f;   // radius 0.5 at radius scale 1
    };

    // n particles 1 apart along x falling through y 0.5 in a step of 0.1: each in a cell of its own
    // at voxel size 1.
    std::vector<Particle> FallingRow(int n)
    {
        std::vector<Particle> particles;
        for (int i = 0; i < n; ++i)
            particles.push_back({Vector3f(float(i) + 0.25f, 0.45f, 0.25f), Vector3f(0, -1, 0)});
        return particles;
    }

    void Fill(ParticleStore& store, const std::vector<Particle>& particles)
    {
        store.Reserve(particles.size() + 4);
        store.Resize(particles.size());
        for (size_t i = 0; i < particles.size(); ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                store.position[c][i] = particles[i].position[c];
                store.velocity[c][i] = particles[i].velocity[c];
                store.animatedVelocity[c][i] = 0.0f;
            }
            store.size[0][i] = particles[i].size;
            store.ageFraction[i] = particles[i].age;
            store.invStartLifetime[i] = 1.0f;
            store.randomSeed[i] = uint32_t(i) * 2654435761u + 1u;
        }
    }

    Vector3f Position(const ParticleStore& store, size_t i) { return Vector3f(store.position[0][i], store.position[1][i], store.position[2][i]); }
    Vector3f Velocity(const ParticleStore& store, size_t i) { return Vector3f(store.velocity[0][i], store.velocity[1][i], store.velocity[2][i]); }

    void ExpectVector(const Vector3f& expected, const Vector3f& actual, const char* what, float tolerance = kTolerance)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
        EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
        EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
    }

    Vector3f GroupLane(const ParticleGroup& group, int firstRow, int lane)
    {
        return Vector3f(group.rows[firstRow][lane], group.rows[firstRow + 1][lane], group.rows[firstRow + 2][lane]);
    }

    class CollisionStageTest : public SimulationFixture
    {
    protected:
        // The physics layer's queries unless a test installs a double.
        ParticlePhysicsRaycastScope m_Raycast;

        // A stopped system with the module configured for the type and the particles in its store.
        ParticleSystem& System(int type, const std::vector<Particle>& particles)
        {
            ParticleSystem& system = StartedSystem();
            Configure(system.GetModules().collision, type);
            Fill(system.GetStore(), particles);
            return system;
        }

        // A game object at the position, turned by the rotation, as a collision plane of the system.
        Transform& AddPlane(ParticleSystem& system, int slot, const Vector3f& position, const Quaternionf& rotation = Quaternionf::identity)
        {
            Transform& plane = TransformOf(*NewGameObject("Plane"));
            plane.SetPosition(position);
            plane.SetRotation(rotation);
            system.GetModules().collision.planes[slot] = &plane;
            return plane;
        }

        // A static box of the physics scene, as the scene sees it.
        BoxCollider& AddBox(const char* name, const Vector3f& position, const Vector3f& size)
        {
            return AddParticleTestBox(*NewGameObject(name), position, size, kParticleTestBoxStatic);
        }

        // One preparation and collision stage over [from, count) with the budget, as one update's
        // step of dt gives them; `collisionChild` (when given) is the update's one collision
        // sub-emitter.
        void RunStage(ParticleSystem& system, float dt, int32_t budget = 0, size_t from = 0, ParticleSystem* collisionChild = nullptr)
        {
            ParticleUpdateContext context;
            BuildUpdateContext(context, system, dt);
            ParticleUpdateContext childContext;
            ParticleSubEmitterEntry entry{0u, collisionChild, &childContext};
            if (collisionChild != nullptr)
            {
                BuildUpdateContext(childContext, *collisionChild, dt);
                context.subEmittersOfKind[kSubEmitterCollision] = &entry;
                context.subEmitterCountOfKind[kSubEmitterCollision] = 1;
            }
            PrepareCollisionStage(context);
            system.GetState().collisionBudget = budget;
            const float deltaTimes[4] = {dt, dt, dt, dt};
            RunCollisionStage(context, system.GetStore(), from, deltaTimes);
            context.subEmittersOfKind[kSubEmitterCollision] = nullptr;
            context.subEmitterCountOfKind[kSubEmitterCollision] = 0;
            DestroyUpdateContext(context);
            if (collisionChild != nullptr)
                DestroyUpdateContext(childContext);
        }
    };
}

// ---- Planes -------------------------------------------------------------------------------------

TEST_F(CollisionStageTest, PlanesReflectParticlesWithinTheirRadiusThatMoveAlongTheNormal)
{
    // Floor plane y = 0, radius 0.5.
    const struct
    {
        const char* what;
        Particle particle;
        Vector3f position;
        Vector3f velocity;
    } cases[] = {
        {"falling into it", {Vector3f(1, 0.2f, 0), Vector3f(1, -2, 0)}, Vector3f(1, 0.8f, 0), Vector3f(1, 2, 0)},
        // Leaving, yet inside the radius: reflected back towards the plane.
        {"leaving within the radius", {Vector3f(0, 0.1f, 0), Vector3f(0, 1, 0)}, Vector3f(0, 0.9f, 0), Vector3f(0, -1, 0)},
        {"resting within the radius", {Vector3f(0, 0.1f, 0), Vector3f(3, 0, 0)}, Vector3f(0, 0.1f, 0), Vector3f(3, 0, 0)},
        {"above its reach", {Vector3f(0, 0.6f, 0), Vector3f(0, -1, 0)}, Vector3f(0, 0.6f, 0), Vector3f(0, -1, 0)},
        // Far behind it: put back as far in front of the contact at 0.5.
        {"below, moving down", {Vector3f(0, -3, 0), Vector3f(0, -1, 0)}, Vector3f(0, 4, 0), Vector3f(0, 1, 0)},
    };
    for (const auto& c : cases)
    {
        ParticleSystem& system = System(CollisionModule::kCollisionPlanes, {c.particle});
        system.GetSettings().moveWithTransform = kParticleSimulationWorld;
        AddPlane(system, 0, Vector3f(0, 0, 0));
        RunStage(system, 0.1f);
        ExpectVector(c.position, Position(system.GetStore(), 0), c.what);
        ExpectVector(c.velocity, Velocity(system.GetStore(), 0), c.what);
    }
}

TEST_F(CollisionStageTest, PlanesComeFromTheirTransformsInOrderAndFollowALocalSimulationSpace)
{
    // A wall facing -x at x = 2 (y turned onto -x), unresolved slots skipped, then the floor.
    ParticleSystem& system = System(CollisionModule::kCollisionPlanes, {{Vector3f(1.8f, 5, 0), Vector3f(1, -1, 0)}});
    system.GetSettings().moveWithTransform = kParticleSimulationWorld;
    Transform& wall = AddPlane(system, 1, Vector3f(2, 0, 0), Quaternionf(0.0f, 0.0f, 0.70710678f, 0.70710678f));
    AddPlane(system, 4, Vector3f(0, 0, 0));

    ParticleUpdateContext context;
    BuildUpdateContext(context, system, 0.1f);
    PrepareCollisionStage(context);
    ASSERT_EQ(context.collisionPlaneCount, 2u);
    const ParticleCollisionPlane& first = context.collisionPlanes[0];
    EXPECT_NEAR(first.normal[0], -1.0f, kTolerance);
    EXPECT_NEAR(first.normal[1], 0.0f, kTolerance);
    EXPECT_NEAR(first.distance, 2.0f, kTolerance);
    EXPECT_EQ(first.instanceID, wall.GetInstanceID());
    EXPECT_NEAR(context.collisionPlanes[1].normal[1], 1.0f, kTolerance);
    DestroyUpdateContext(context);

    // The wall reflects x and keeps y.
    RunStage(system, 0.1f);
    ExpectVector(Vector3f(-1, -1, 0), Velocity(system.GetStore(), 0), "off the wall");

    // Local space: the emitter at y = 5 sees the world floor at its own y = -5.
    ParticleSystem& local = System(CollisionModule::kCollisionPlanes, {{Vector3f(0, -4.8f, 0), Vector3f(0, -1, 0)}});
    local.GetSettings().moveWithTransform = kParticleSimulationLocal;
    TransformOf(local).SetPosition(Vector3f(0, 5, 0));
    UpdateEmitterTransform(local);
    AddPlane(local, 0, Vector3f(0, 0, 0));
    RunStage(local, 0.1f);
    ExpectVector(Vector3f(0, -4.2f, 0), Position(local.GetStore(), 0), "local position");
    ExpectVector(Vector3f(0, 1, 0), Velocity(local.GetStore(), 0), "local velocity");
}

// ---- The response -------------------------------------------------------------------------------

TEST_F(CollisionStageTest, DampenAndBounceShapeTheReflectedVelocityAndTheModifiersAreUndone)
{
    const struct
    {
        const char* what;
        float dampen, bounce, modifier;
        Vector3f animated;
        Vector3f velocity;  // stored afterwards
    } cases[] = {
        // v = (1, -2, 0): reflected (1, 2, 0), × (1 - dampen), normal part × bounce.
        {"full bounce", 0.0f, 1.0f, 0.0f, Vector3f(0, 0, 0), Vector3f(1, 2, 0)},
        {"half dampen, half bounce", 0.5f, 0.5f, 0.0f, Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0)},
        {"no bounce slides", 0.0f, 0.0f, 0.0f, Vector3f(0, 0, 0), Vector3f(1, 0, 0)},
        {"double bounce", 0.0f, 2.0f, 0.0f, Vector3f(0, 0, 0), Vector3f(1, 4, 0)},
        // The animated velocity is part of the motion and is taken off the stored velocity.
        {"animated velocity", 0.0f, 1.0f, 0.0f, Vector3f(0.5f, -1, 0), Vector3f(1, 2, 0) - Vector3f(0.5f, -1, 0)},
        // Speed modifier 2: the motion (2, -4, 0) reflects to (2, 4, 0), stored as (1, 2, 0).
        {"speed modifier", 0.0f, 1.0f, 2.0f, Vector3f(0, 0, 0), Vector3f(1, 2, 0)},
    };
    for (const auto& c : cases)
    {
        ParticleSystem& system = System(CollisionModule::kCollisionPlanes, {{Vector3f(0, 0.2f, 0), Vector3f(1, -2, 0) - c.animated}});
        system.GetSettings().moveWithTransform = kParticleSimulationWorld;
        ParticleStore& store = system.GetStore();
        for (int a = 0; a < 3; ++a)
            store.animatedVelocity[a][0] = c.animated[a];
        if (c.modifier != 0.0f)
        {
            store.EnsureSpeedModifier();
            store.speedModifier[0] = c.modifier;
        }
        CollisionModule& module = system.GetModules().collision;
        module.m_Dampen.Reset(kMinMaxCurveScalar, c.dampen);
        module.m_Bounce.Reset(kMinMaxCurveScalar, c.bounce);
        AddPlane(system, 0, Vector3f(0, 0, 0));
        RunStage(system, 0.1f);
        ExpectVector(c.velocity, Velocity(store, 0), c.what);
    }
}

TEST_F(CollisionStageTest, AHitOnAParticleWithSpeedModifierZeroKeepsItsVelocityFinite)
{
    // A still particle the world answers with a hit (it starts inside a collider): the reflected
    // motion is 0, and 0 over a modifier of 0 would be NaN.
    ParticleSystem& system = System(CollisionModule::kCollisionWorld, {{Vector3f(0, 0.2f, 0), Vector3f(0, -3, 0)}});
    system.GetSettings().moveWithTransform = kParticleSimulationWorld;
    ParticleStore& store = system.GetStore();
    store.EnsureSpeedModifier();
    store.speedModifier[0] = 0.0f;
    for (int a = 0; a < 3; ++a)
        store.animatedVelocity[a][0] = 0.25f;

    // The world answers the particle with a floor contact at y = 0.5.
    RecordingRaycast still;
    still.collider = still.body = 5;
    still.touching = true;
    RaycastScope stillScope(&still);
    RunStage(system, 0.1f);
    const Vector3f v = Velocity(store, 0);
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    ExpectVector(Vector3f(-0.25f, -0.25f, -0.25f), v, "the reflected motion 0, less the animated velocity");
    // The position is still put back on the near side.
    EXPECT_NEAR(store.position[1][0], 0.8f, kTolerance);
}

TEST_F(CollisionStageTest, KillSpeedsAndEnergyLossDecideWhoDiesAndTheLivingFireSubEmittersAndRecordEvents)
{
    const float kKilled = std::bit_cast<float>(0x42C80001u);
    const struct
    {
        const char* what;
        float minKill, maxKill, energyLoss, age;
        Vector3f velocity;  // falling onto the floor, |v| as given
        float ageAfter;
        size_t childParticles;
    } cases[] = {
        {"default kill speeds kill nothing", 0.0f, 10000.0f, 0.0f, 50.0f, Vector3f(0, -50, 0), 50.0f, 1},
        {"exactly the largest speed lives", 0.0f, 5.0f, 0.0f, 50.0f, Vector3f(3, -4, 0), 50.0f, 1},
        {"faster than the largest dies", 0.0f, 4.9f, 0.0f, 50.0f, Vector3f(3, -4, 0), kKilled, 1},
        {"exactly the smallest speed lives", 5.0f, 10000.0f, 0.0f, 50.0f, Vector3f(3, -4, 0), 50.0f, 1},
        {"slower than the smallest dies", 5.1f, 10000.0f, 0.0f, 50.0f, Vector3f(3, -4, 0), kKilled, 1},
        {"energy loss takes lifetime", 0.0f, 10000.0f, 0.25f, 50.0f, Vector3f(0, -1, 0), 75.0f, 1},
        // Killed by the loss, but alive before the hit: its sub-emitters fire.
        {"energy loss 1 kills the aged", 0.0f, 10000.0f, 1.0f, 1.0f, Vector3f(0, -1, 0), kKilled, 1},
        {"energy loss 1 at age 0 reaches 100", 0.0f, 10000.0f, 1.0f, 0.0f, Vector3f(0, -1, 0), 100.0f, 1},
        // Dead before the hit: moved, but no sub-emitter.
        {"already dead", 0.0f, 10000.0f, 0.0f, 100.5f, Vector3f(0, -1, 0), kKilled, 0},
    };
    // The floor y = 0 as a plane, then as the top of a box of the physics scene.
    for (const bool onScene : {false, true})
    {
        if (onScene)
            AddBox("Ground", Vector3f(0, -0.5f, 0), Vector3f(10, 1, 10));
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.what << (onScene ? " on the scene" : " on a plane"));
            ParticleSystem& child = StartedSystem(3);
            child.GetModules().emission.m_BurstCount = 1;
            child.GetModules().emission.m_Bursts[0].countCurve.Reset(kMinMaxCurveScalar, 1.0f);
            ParticleSystem& system =
                System(onScene ? CollisionModule::kCollisionWorld : CollisionModule::kCollisionPlanes, {{Vector3f(0, 0.4f, 0), c.velocity, c.age}});
            system.GetSettings().moveWithTransform = kParticleSimulationWorld;
            CollisionModule& module = system.GetModules().collision;
            module.minKillSpeed = c.minKill;
            module.maxKillSpeed = c.maxKill;
            module.m_EnergyLossOnCollision.Reset(kMinMaxCurveScalar, c.energyLoss);
            module.collisionMessages = true;
            if (!onScene)
                AddPlane(system, 0, Vector3f(0, 0, 0));
            RunStage(system, 0.1f, 4, 0, &child);
            const ParticleStore& store = system.GetStore();
            EXPECT_EQ(store.ageFraction[0], c.ageAfter);
            EXPECT_GT(store.velocity[1][0], 0.0f) << "reflected";
            EXPECT_GT(store.position[1][0], 0.5f) << "put back above the floor";
            EXPECT_EQ(child.GetStore().GetParticleCount(), c.childParticles);
            EXPECT_EQ(store.collisionEvents.size(), c.childParticles);
        }
    }
}

TEST_F(CollisionStageTest, RandomCurvesTakeOneDrawPerCurveAndGroupOfFourHitsLaneByLane)
{
    // Six particles falling straight onto the floor plane: hit h is particle h. Dampen between 0.2
    // and 0.8; the bounce and energy loss draws come first in every group all the same.
    std::vector<Particle> particles;
    for (int i = 0; i < 6; ++i)
        particles.push_back({Vector3f(float(i), 0.2f, 0), Vector3f(0, -1, 0)});
    ParticleSystem& system = System(CollisionModule::kCollisionPlanes, particles);
    system.GetSettings().moveWithTransform = kParticleSimulationWorld;
    CollisionModule& module = system.GetModules().collision;
    module.m_Dampen.Reset(kMinMaxCurveTwoScalars, 0.8f);
    module.m_Dampen.minScalar = 0.2f;
    module.m_Random.SetSeed(5);
    AddPlane(system, 0, Vector3f(0, 0, 0));
    RunStage(system, 0.1f);

    RandomX4 expected;
    expected.SetSeed(5);
    for (size_t group = 0; group < 2; ++group)
    {
        uint32_t bounce[4], loss[4], dampen[4];
        expected.Next(bounce);
        expected.Next(loss);
        expected.Next(dampen);
        for (size_t lane = 0; lane < 4 && group * 4 + lane < 6; ++lane)
        {
            const float d = 0.2f + ParticleRandomBitsTo01(dampen[lane]) * 0.6f;
            EXPECT_NEAR(system.GetStore().velocity[1][group * 4 + lane], 1.0f - d, kTolerance) << group * 4 + lane;
        }
    }
}

TEST_F(CollisionStageTest, ABounceCurveIsReadAtItsStartWhateverTheParticlesAge)
{
    // The ramp 0 → 1: at its start the bounce is 0 and the particle slides; at age 80 % it would
    // be 0.8.
    ParticleSystem& system = System(CollisionModule::kCollisionPlanes, {{Vector3f(0, 0.2f, 0), Vector3f(1, -2, 0), 80.0f}});
    system.GetSettings().moveWithTransform = kParticleSimulationWorld;
    system.GetModules().collision.m_Bounce.Reset(kMinMaxCurveCurve, 1.0f);
    ASSERT_NEAR(system.GetModules().collision.m_Bounce.Evaluate(0.8f, 0.0f), 0.8f, 1e-3f);
    AddPlane(system, 0, Vector3f(0, 0, 0));
    RunStage(system, 0.1f);
    ExpectVector(Vector3f(1, 0, 0), Velocity(system.GetStore(), 0), "slides along the floor");
}

TEST_F(CollisionStageTest, EventsRecordTheLivingParticlesHitsInWorldSpaceSortedByBody)
{
    // Local space, the emitter at y = 5: three particles onto the world floor, one of them dead.
    RecordingRaycast raycast;
    raycast.collider = 40;
    raycast.body = 30;
    RaycastScope scope(&raycast);
    ParticleSystem& system = System(CollisionModule::kCollisionWorld, {{Vector3f(0, -4.6f, 0), Vector3f(0, -2, 0)},
                                                                         {Vector3f(1, -4.6f, 0), Vector3f(0, -2, 0), 100.5f},
                                                                         {Vector3f(2, -4.6f, 0), Vector3f(1, -2, 0)}});
    system.GetSettings().moveWithTransform = kParticleSimulationLocal;
    TransformOf(system).SetPosition(Vector3f(0, 5, 0));
    UpdateEmitterTransform(system);
    system.GetModules().collision.collisionMessages = true;
    RunStage(system, 0.1f, 12);

    const ParticleStore& store = system.GetStore();
    ASSERT_TRUE(store.collectCollisionEvents);
    ASSERT_EQ(store.collisionEvents.size(), 2u);
    // Last hit first.
    const ParticleCollisionEvent& event = store.collisionEvents[0];
    ExpectVector(Vector3f(1.95f, 0.5f, 0), Vector3f(event.intersection[0], event.intersection[1], event.intersection[2]), "intersection");
    ExpectVector(Vector3f(0, 1, 0), Vector3f(event.normal[0], event.normal[1], event.normal[2]), "normal");
    ExpectVector(Vector3f(1, -2, 0), Vector3f(event.velocity[0], event.velocity[1], event.velocity[2]), "velocity before the hit");
    EXPECT_EQ(event.bodyInstanceID, 30);
    EXPECT_EQ(event.colliderInstanceID, 40);
    // The particle was put back in its own space.
    EXPECT_NEAR(store.position[1][0], -4.4f, kTolerance);

    // Sorted by body: a second body with a smaller id comes first, and switching messages off
    // empties the list.
    Fill(system.GetStore(), {{Vector3f(0, -4.6f, 0), Vector3f(0, -2, 0)}});
    raycast.body = 10;
    RunStage(system, 0.1f, 4);
    ASSERT_EQ(store.collisionEvents.size(), 3u);
    EXPECT_EQ(store.collisionEvents[0].bodyInstanceID, 10);
    EXPECT_EQ(store.collisionEvents[2].bodyInstanceID, 30);
    system.GetModules().collision.collisionMessages = false;
    Fill(system.GetStore(), {{Vector3f(0, -4.6f, 0), Vector3f(0, -2, 0)}});
    RunStage(system, 0.1f, 4);
    EXPECT_FALSE(store.collectCollisionEvents);
    EXPECT_TRUE(store.collisionEvents.empty());
}

// ---- World queries ------------------------------------------------------------------------------

TEST_F(CollisionStageTest, TheSweepGetsEveryParticlesPathInWorldSpaceWithTheModulesSettings)
{
    RecordingRaycast raycast;
    RaycastScope scope(&raycast);
    GameObject* crate = NewGameObject("Crate");
    raycast.collider = 41;
    raycast.body = crate->GetInstanceID();
    raycast.bodyObject = crate;
    ParticleSystem& system = System(CollisionModule::kCollisionWorld, {{Vector3f(0, 1, 0), Vector3f(0, -1, 0)},
                                                                         {Vector3f(1, 1, 0), Vector3f(2, 0, 0), 50.0f, 3.0f},
                                                                         {Vector3f(2, 1, 0), Vector3f(0, -1, 0)},
                                                                         {Vector3f(3, 1, 0), Vector3f(0, -1, 0)},
                                                                         {Vector3f(4, -4.9f, 0), Vector3f(0, -4, 0)}});
    system.GetSettings().moveWithTransform = kParticleSimulationLocal;
    TransformOf(system).SetPosition(Vector3f(0, 5, 0));
    UpdateEmitterTransform(system);
    CollisionModule& module = system.GetModules().collision;
    module.collidesWith = 0x5u;
    module.maxCollisionShapes = 9;
    module.colliderForce = 2.5f;
    module.multiplyColliderForceByCollisionAngle = false;
    module.multiplyColliderForceByParticleSpeed = true;
    module.multiplyColliderForceByParticleSize = true;
    module.radiusScale = 0.5f;
    RunStage(system, 0.5f, 12);

    ASSERT_EQ(raycast.queries.size(), 1u);
    const RecordingRaycast::Query& query = raycast.queries[0];
    EXPECT_EQ(query.timeStep, 0.5f);
    EXPECT_EQ(query.particleCount, 5u);
    EXPECT_EQ(query.params.layerMask, 5);
    EXPECT_EQ(query.params.maxCandidates, 9);
    EXPECT_EQ(query.params.colliderForce, 2.5f);
    EXPECT_EQ(query.params.collideWithDynamic, 1);
    EXPECT_EQ(query.params.multiplyByAngle, 0);
    EXPECT_EQ(query.params.multiplyBySpeed, 1);
    EXPECT_EQ(query.params.multiplyBySize, 1);
    ASSERT_EQ(query.groups.size(), 2u);
    const ParticleGroup& first = query.groups[0];
    EXPECT_EQ(first.Index(1), 1);
    // From p - v dt to p, in world space; radius = size × radius scale × 0.5.
    ExpectVector(Vector3f(0, 6, 0), GroupLane(first, 1, 1), "segment start");
    ExpectVector(Vector3f(1, 6, 0), GroupLane(first, 4, 1), "segment end");
    EXPECT_NEAR(first.rows[7][1], 0.75f, kTolerance);
    // The last group's spare lanes copy its lane 0 and carry the end index.
    const ParticleGroup& last = query.groups[1];
    EXPECT_EQ(last.Index(0), 4);
    for (int lane = 1; lane < 4; ++lane)
    {
        EXPECT_EQ(last.Index(lane), 5);
        ExpectVector(GroupLane(last, 1, 0), GroupLane(last, 1, lane), "spare lane");
        EXPECT_EQ(last.rows[7][lane], last.rows[7][0]);
    }

    // Particle 4 went through the floor at world y = 0 (its radius 0.25): the contact at local
    // -4.75, the particle put back as far above it.
    const ParticleStore& store = system.GetStore();
    EXPECT_NEAR(store.position[1][4], -4.6f, 1e-3f);
    EXPECT_GT(store.velocity[1][4], 0.0f);
    // Its force is queued for the crate by instance id; the budget left is rounded up to 4.
    const dynamic_array<ParticleCollisionForce>& forces = system.GetState().collisionForces;
    ASSERT_EQ(forces.size(), 1u);
    EXPECT_EQ(forces[0].rigidbodyInstanceID, crate->GetInstanceID());
    EXPECT_EQ(forces[0].force.y, -2.5f);
    EXPECT_EQ(system.GetState().collisionBudget, 8);

    // Past medium quality, dynamic colliders are left out.
    module.quality = 1;
    RunStage(system, 0.5f, 12);
    ASSERT_EQ(raycast.queries.size(), 2u);
    EXPECT_EQ(raycast.queries[1].params.collideWithDynamic, 0);
}

TEST_F(CollisionStageTest, ThePhysicsInterfaceIsNotAskedInTwoDimensionalModeAndNothingCollides)
{
    RecordingRaycast raycast;
    raycast.collider = raycast.body = 3;
    RaycastScope scope(&raycast);
    ParticleSystem& system = System(CollisionModule::kCollisionWorld, {{Vector3f(0, 0.4f, 0), Vector3f(0, -2, 0)}});
    system.GetSettings().moveWithTransform = kParticleSimulationWorld;
    system.GetModules().collision.collisionMode = CollisionModule::kCollision2D;
    RunStage(system, 0.1f, 4);
    EXPECT_TRUE(raycast.queries.empty());
    ExpectVector(Vector3f(0, -2, 0), Velocity(system.GetStore(), 0), "untouched");

    // Without any physics interface the 3D mode finds nothing either.
    system.GetModules().collision.collisionMode = CollisionModule::kCollision3D;
    {
        RaycastScope none(nullptr);
        RunStage(system, 0.1f, 4);
    }
    ExpectVector(Vector3f(0, -2, 0), Velocity(system.GetStore(), 0), "no physics");
    // Back with the physics interface, the same particle bounces.
    RunStage(system, 0.1f, 4);
    ExpectVector(Vector3f(0, 2, 0), Velocity(system.GetStore(), 0), "3D");
}

TEST_F(CollisionStageTest, TheCacheIsMadeForMediumAndLowWorldQualityAndKeptUntilTheModuleGoes)
{
    ParticleSystem& system = System(CollisionModule::kCollisionWorld, {});
    CollisionModule& module = system.GetModules().collision;
    RunStage(system, 0.1f);
    EXPECT_EQ(module.GetCache(), nullptr);
    module.quality = 2;
    module.type = CollisionModule::kCollisionPlanes;
    RunStage(system, 0.1f);
    EXPECT_EQ(module.GetCache(), nullptr);
    module.type = CollisionModule::kCollisionWorld;
    RunStage(system, 0.1f);
    ParticleCollisionCache* cache = module.GetCache();
    ASSERT_NE(cache, nullptr);
    // Planes and quality 0 keep it; the system's destruction frees it.
    module.type = CollisionModule::kCollisionPlanes;
    module.quality = 0;
    RunStage(system, 0.1f);
    EXPECT_EQ(module.GetCache(), cache);
    module.enabled = false;
    module.quality = 1;
    module.type = CollisionModule::kCollisionWorld;
    RunStage(system, 0.1f);
    EXPECT_EQ(module.GetCache(), cache);
}

TEST_F(CollisionStageTest, CacheKeysAreTallCellsAndTheDominantDirection)
{
    const float origin[3] = {0.1f, 0.1f, 0.1f};
    const float down[3] = {0.0f, -1.0f, 0.0f};
    const uint64_t base = ParticleCollisionCache::MakeKey(origin, down, 0.5f);
    const struct
    {
        const char* what;
        float start[3];
        float delta[3];
        bool same;
    } cases[] = {
        {"same cell, other magnitude", {0.4f, 1.9f, 0.4f}, {0.2f, -5.0f, 0.1f}, true},
        {"next cell along x", {0.6f, 0.1f, 0.1f}, {0.0f, -1.0f, 0.0f}, false},
        {"next cell up (cells are 2 tall)", {0.1f, 2.1f, 0.1f}, {0.0f, -1.0f, 0.0f}, false},
        {"below zero is another cell", {0.1f, -0.1f, 0.1f}, {0.0f, -1.0f, 0.0f}, false},
        {"upwards", {0.1f, 0.1f, 0.1f}, {0.0f, 1.0f, 0.0f}, false},
        {"x wins a tie with y", {0.1f, 0.1f, 0.1f}, {-1.0f, -1.0f, 0.0f}, false},
        // A zero component counts as negative: 0 along y is "-y".
        {"zero counts as negative", {0.1f, 0.1f, 0.1f}, {0.0f, 0.0f, 0.0f}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParticleCollisionCache::MakeKey(c.start, c.delta, 0.5f) == base, c.same) << c.what;
    // The direction codes sit in the low bits: x ties go to x, zero to the negative code.
    const float minusX[3] = {-1.0f, -1.0f, 0.0f};
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(ParticleCollisionCache::MakeKey(origin, minusX, 0.5f) ^ base, uint64_t(1 ^ 3));
    EXPECT_EQ(ParticleCollisionCache::MakeKey(origin, zero, 0.5f) ^ base, uint64_t(1 ^ 3));
    // Far-off positions still give a key.
    const float far[3] = {3e38f, -3e38f, NAN};
    (void)ParticleCollisionCache::MakeKey(far, down, 0.0001f);

    // Storing under a present key replaces the value.
    ParticleCollisionCache cache(kMemTempAlloc);
    ParticleCollisionCache::Entry entry{{0, 1, 0}, {1, 2, 3}, 5, 6};
    cache.Store(base, entry);
    entry.colliderInstanceID = 9;
    cache.Store(base, entry);
    EXPECT_EQ(cache.GetEntryCount(), 1u);
    ASSERT_NE(cache.Find(base), nullptr);
    EXPECT_EQ(cache.Find(base)->colliderInstanceID, 9);
    EXPECT_EQ(cache.Find(base ^ 2), nullptr);
}

TEST_F(CollisionStageTest, ABudgetedWindowRollsOverTheParticlesAndTheCacheAnswersTheRest)
{
    // 10 particles falling onto the floor, side by side 1 apart in x: each its own cell.
    RecordingRaycast raycast;
    raycast.collider = raycast.body = 8;
    RaycastScope scope(&raycast);
    const std::vector<Particle> particles = FallingRow(10);
    ParticleSystem& system = System(CollisionModule::kCollisionWorld, particles);
    system.GetSettings().moveWithTransform = kParticleSimulationWorld;
    CollisionModule& module = system.GetModules().collision;
    module.quality = 1;
    module.voxelSize = 1.0f;
    const float dt = 0.1f;

    // The window [0, 4): the probe runs 4 voxel sizes from p - v dt towards p.
    RunStage(system, dt, 4);
    ASSERT_EQ(raycast.queries.size(), 1u);
    const ParticleGroup& group = raycast.queries[0].groups[0];
    ExpectVector(Vector3f(0.25f, 0.55f, 0.25f), GroupLane(group, 1, 0), "probe start");
    ExpectVector(Vector3f(0.25f, 0.55f - 4.0f, 0.25f), GroupLane(group, 4, 0), "probe end");
    EXPECT_EQ(raycast.queries[0].particleCount, 4u);
    EXPECT_EQ(system.GetState().collisionBudget, 0);
    ParticleStore& store = system.GetStore();
    // The probe found the floor; the crossing is recomputed on the particle's own path.
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(store.position[1][i], 0.5f + 0.05f, kTolerance) << i;
        EXPECT_GT(store.velocity[1][i], 0.0f) << i;
    }
    for (size_t i = 4; i < 10; ++i)
        EXPECT_LT(store.velocity[1][i], 0.0f) << i;
    ASSERT_NE(module.GetCache(), nullptr);
    EXPECT_EQ(module.GetCache()->GetEntryCount(), 4u);

    // The next window starts at 4 with a budget of 8: [4, 10) is swept, the rest left over;
    // particles 0 to 3, falling again in their cells, are answered from the cache.
    Fill(store, particles);
    RunStage(system, dt, 8);
    ASSERT_EQ(raycast.queries.size(), 2u);
    EXPECT_EQ(raycast.queries[1].groups[0].Index(0), 4);
    EXPECT_EQ(raycast.queries[1].particleCount, 10u);
    EXPECT_EQ(system.GetState().collisionBudget, 4);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_GT(store.velocity[1][i], 0.0f) << i;

    // No budget: no sweep, every particle from the cache. One moving up in its cell, or one moved
    // to a cell never swept, finds nothing; the window went past the end, so it starts again at 0.
    Fill(store, particles);
    store.velocity[1][2] = 1.0f;
    store.position[2][5] = 3.5f;
    RunStage(system, dt, 0);
    EXPECT_EQ(raycast.queries.size(), 2u);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(store.velocity[1][i] > 0.0f, i != 5) << i;
    EXPECT_EQ(store.velocity[1][2], 1.0f);
    RunStage(system, dt, 4);
    ASSERT_EQ(raycast.queries.size(), 3u);
    EXPECT_EQ(raycast.queries[2].groups[0].Index(0), 0);
}

TEST_F(CollisionStageTest, QualityTwoSweepsOneFrameInFiveAndTheCacheCollidesInBetween)
{
    RecordingRaycast raycast;
    raycast.collider = raycast.body = 8;
    RaycastScope scope(&raycast);
    const std::vector<Particle> particles = FallingRow(8);
    ParticleSystem& system = System(CollisionModule::kCollisionWorld, particles);
    system.GetSettings().moveWithTransform = kParticleSimulationWorld;
    CollisionModule& module = system.GetModules().collision;
    module.voxelSize = 1.0f;
    ParticleSystem* const systems[] = {&system};

    // What the per-frame update does: share the budget (256), then the system's update.
    std::vector<size_t> sweeps;
    std::vector<int> bounced;
    for (int frame = 0; frame < 12; ++frame)
    {
        if (frame == 1)
            module.quality = 2;
        const ParticleCollisionBudgetInput input{module.quality, true};
        ShareParticleCollisionBudget(systems, &input, 1, 256);
        Fill(system.GetStore(), particles);
        const size_t before = raycast.queries.size();
        RunStage(system, 0.1f, int32_t((system.collisionBudget + 3) & ~3));
        sweeps.push_back(raycast.queries.size() - before);
        int up = 0;
        for (size_t i = 0; i < particles.size(); ++i)
            up += system.GetStore().velocity[1][i] > 0.0f ? 1 : 0;
        bounced.push_back(up);
    }
    // Frame 0 at quality 0 sweeps; after the change four frames without, then one in five.
    EXPECT_EQ(sweeps, (std::vector<size_t>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));
    // Before the first sweep at quality 2 nothing is cached; from then on every frame collides.
    EXPECT_EQ(bounced, (std::vector<int>{8, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8}));
}

TEST_F(CollisionStageTest, InLocalSpaceCachedSurfacesKeepThePoseOfTheEmitterWhenTheyWereFound)
{
    // The emitter at the origin finds the world floor under a particle falling through local
    // y 0.5 (its radius 0.5): contact y 0.5 in its space.
    RecordingRaycast raycast;
    raycast.collider = raycast.body = 8;
    RaycastScope scope(&raycast);
    const Particle falling{Vector3f(0.25f, 0.45f, 0.25f), Vector3f(0, -1, 0)};
    ParticleSystem& system = System(CollisionModule::kCollisionWorld, {falling});
    system.GetSettings().moveWithTransform = kParticleSimulationLocal;
    UpdateEmitterTransform(system);
    CollisionModule& module = system.GetModules().collision;
    module.quality = 1;
    module.voxelSize = 1.0f;
    RunStage(system, 0.1f, 4);
    EXPECT_NEAR(system.GetStore().position[1][0], 0.55f, kTolerance);

    // Raised by 0.2 (the same tall cell), the emitter's particle falls from world 0.75 to 0.65,
    // far from the floor; the cached surface still stands at local 0.5 and turns it there.
    TransformOf(system).SetPosition(Vector3f(0, 0.2f, 0));
    UpdateEmitterTransform(system);
    Fill(system.GetStore(), {falling});
    RunStage(system, 0.1f, 0);
    ASSERT_EQ(raycast.queries.size(), 1u);
    EXPECT_GT(system.GetStore().velocity[1][0], 0.0f);
    EXPECT_NEAR(system.GetStore().position[1][0], 0.55f, kTolerance);
}

// ---- Whole updates ------------------------------------------------------------------------------

TEST_F(CollisionStageTest, ParticlesFallingUnderGravityBounceOffAPlaneOrTheSceneAndStayAboveIt)
{
    for (const bool onScene : {false, true})
    {
        SCOPED_TRACE(onScene ? "a box of the physics scene" : "a plane");
        ParticleSystem& system = StartedSystem();
        ParticleModuleBlock& modules = system.GetModules();
        system.GetSettings().moveWithTransform = kParticleSimulationWorld;
        modules.initial.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
        modules.initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
        modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 10.0f);
        modules.initial.startSize.Reset(kMinMaxCurveScalar, 0.2f);
        modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        modules.emission.m_BurstCount = 1;
        modules.emission.m_Bursts[0].countCurve.Reset(kMinMaxCurveScalar, 4.0f);
        TransformOf(system).SetPosition(Vector3f(onScene ? 20.0f : 0.0f, 2, 0));
        UpdateEmitterTransform(system);
        Configure(modules.collision, onScene ? CollisionModule::kCollisionWorld : CollisionModule::kCollisionPlanes);
        modules.collision.m_Bounce.Reset(kMinMaxCurveScalar, 0.5f);
        if (onScene)
            AddBox("Ground", Vector3f(20, -0.5f, 0), Vector3f(4, 1, 4));
        else
            AddPlane(system, 0, Vector3f(0, 0, 0));

        float lowest = 10.0f, highestAfterBounce = -1.0f;
        bool bounced = false;
        for (int frame = 0; frame < 150; ++frame)
        {
            ParticleUpdateContext context;
            BuildUpdateContext(context, system, 0.02f);
            system.PrepareUpdateContext(context);
            system.GetState().collisionBudget = 4;
            system.collisionBudget = 4;
            UpdateParticleSystem(context, kParticleUpdateFixedSteps);
            DestroyUpdateContext(context);
            const ParticleStore& store = system.GetStore();
            ASSERT_EQ(store.GetParticleCount(), 4u);
            lowest = std::min(lowest, store.position[1][0]);
            if (store.velocity[1][0] > 0.0f)
                bounced = true;
            if (bounced)
                highestAfterBounce = std::max(highestAfterBounce, store.position[1][0]);
        }
        EXPECT_TRUE(bounced);
        // The radius is 0.1: the particle never ends an update inside the floor, and the bounce of
        // 0.5 takes it up again but well under its start.
        EXPECT_GT(lowest, 0.0f);
        EXPECT_LT(highestAfterBounce, 1.5f);
        EXPECT_GT(highestAfterBounce, 0.2f);
    }
}

TEST_F(CollisionStageTest, OnTheSceneTheCacheAnswersParticlesOutsideTheWindowAndTwoDimensionalModeFindsNothing)
{
    // Eight particles falling through y 0.5 onto a box; i and i + 4 share a cell and direction.
    AddBox("Ground", Vector3f(-20, -0.5f, 0), Vector3f(10, 1, 10));
    std::vector<Particle> particles;
    for (int i = 0; i < 8; ++i)
        particles.push_back({Vector3f(-20.0f + float(i % 4) + (i < 4 ? 0.25f : 0.75f), 0.45f, 0.25f), Vector3f(0, -1, 0)});
    ParticleSystem& system = System(CollisionModule::kCollisionWorld, particles);
    system.GetSettings().moveWithTransform = kParticleSimulationWorld;
    CollisionModule& module = system.GetModules().collision;
    module.quality = 1;
    module.voxelSize = 1.0f;
    auto bounced = [&system] {
        std::vector<int> up;
        for (size_t i = 0; i < system.GetStore().GetParticleCount(); ++i)
            up.push_back(system.GetStore().velocity[1][i] > 0.0f ? 1 : 0);
        return up;
    };

    // The window holds the first four; the other four meet the surfaces their cells just stored.
    RunStage(system, 0.1f, 4);
    EXPECT_EQ(bounced(), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(module.GetCache()->GetEntryCount(), 4u);
    // No budget: all from the cache.
    Fill(system.GetStore(), particles);
    RunStage(system, 0.1f, 0);
    EXPECT_EQ(bounced(), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1}));

    // 2D mode: the scene is not asked and the cache is not read.
    module.collisionMode = CollisionModule::kCollision2D;
    Fill(system.GetStore(), particles);
    RunStage(system, 0.1f, 8);
    EXPECT_EQ(bounced(), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0}));
    module.quality = 0;
    Fill(system.GetStore(), particles);
    RunStage(system, 0.1f, 8);
    EXPECT_EQ(bounced(), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace collision_stage_tests
