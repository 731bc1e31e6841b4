// The collision module's world stage at quality 0 for 10,000 particles falling onto a floor among
// 100 static boxes, half of them crossing a surface in the step: packing the query groups, the
// sweep through the physics interface, the response and the collision events, against the same
// particle groups handed to IRaycast::QueryParticleCollisions directly. Both print how many hits
// they got; the run fails when the counts differ. The closing line gives the ratio of the fastest
// repetitions.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/PhysicsBenchmarkSupport.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "Modules/ParticleSystem/Core/ParticleModuleStages.h"
#include "Modules/ParticleSystem/Core/ParticleSimulation.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/Physics/PhysicsComponents.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/RaycastInterface.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/EngineStart.h"

namespace
{
    // Must equal kGrid x kGrid, so that i / kGrid in ParticlePosition stays within 0 to 99, and
    // must divide by four, because MakeGroups makes kParticles / 4 groups and fills them by i / 4.
    constexpr size_t kParticles = 10000;
    constexpr int kSide = 10;          // 10 x 10 boxes, 2 apart
    constexpr int kGrid = 100;         // 100 x 100 particles, 0.2 apart
    // Together with kFall this makes one step 0.2 long, four times the particle radius.
    constexpr float kStep = 0.02f;
    constexpr float kFall = -10.0f;    // y velocity
    constexpr float kSize = 0.1f;      // radius 0.05 at radius scale 1

    // The top of what a falling particle meets at (x, z): a unit box standing on the floor when it
    // is within the box's footprint grown by its radius, else the floor at 0.
    float SurfaceTop(float x, float z)
    {
        // 0.55 is the box's half width 0.5 plus the radius 0.05. Box centres are 2 apart and the
        // grown footprints 1.1 wide, so at most one box can match and the first match decides.
        // Grid points lie 0.1, 0.3, 0.5, 0.7 or 0.9 from the nearest centre along an axis, so
        // rounding cannot carry one across the limit.
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j)
            {
                const float cx = -9.0f + 2.0f * float(i), cz = -9.0f + 2.0f * float(j);
                if (std::fabs(x - cx) < 0.55f && std::fabs(z - cz) < 0.55f)
                    return 1.0f;
            }
        return 0.0f;
    }

    // Particle i: on the grid, at the end of its step; even ones just went through their surface,
    // odd ones are well above it.
    Vector3f ParticlePosition(size_t i)
    {
        // x runs fastest: i = 0 lands at (-9.9, -9.9) and i = 101 at (-9.7, -9.7).
        const float x = -10.0f + 0.2f * float(i % kGrid) + 0.1f;
        const float z = -10.0f + 0.2f * float(i / kGrid) + 0.1f;
        const float top = SurfaceTop(x, z);
        // Half of kSize cancels the 0.05, so an even particle's centre ends level with the
        // surface; it began 0.2 higher, with its underside 0.15 clear, and so crosses during the
        // step. An odd one sinks from 1.2 to 1.0 above the surface and touches nothing.
        return Vector3f(x, (i % 2) == 0 ? top + 0.5f * kSize - 0.05f : top + 1.0f, z);
    }

    ParticleSystem* g_System = nullptr;
    std::vector<GameObject*> g_Objects;
    // -1 means that the benchmark has not run, for example because a filter left it out. Otherwise
    // each holds the hits of the last iteration.
    int g_EngineHits = -1, g_QueryHits = -1;

    GameObject& MakeBox(const char* name, const Vector3f& position, const Vector3f& size)
    {
        const TypeRecord* types[] = {TYPEOF(Transform)};
        GameObject* go = CreateGameObjectWithComponents(name, types, 1);
        static_cast<Transform*>(go->GetTransformComponent())->SetPosition(position);
        BoxCollider* box = static_cast<BoxCollider*>(AddComponentWithRequirements(*go, TYPEOF(BoxCollider), nullptr, nullptr));
        box->SetSize(size);
        g_Objects.push_back(go);
        return *go;
    }

    void MakeScene()
    {
        // A centre at -0.5 with height 1 puts the top at 0, the height SurfaceTop falls back to.
        // The floor reaches 20 each way, well past the particles' 9.9.
        MakeBox("Floor", Vector3f(0, -0.5f, 0), Vector3f(40, 1, 40));
        // These centres repeat the ones in SurfaceTop. The two must change together, or the
        // particles no longer end their step at the tops of the boxes.
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j)
                MakeBox("Box", Vector3f(-9.0f + 2.0f * float(i), 0.5f, -9.0f + 2.0f * float(j)), Vector3f(1, 1, 1));
        // main runs no physics step, so the placed transforms are synced explicitly before
        // anything queries the scene.
        GetPhysicsManager().SyncTransforms();
    }

    void MakeSystem()
    {
        const TypeRecord* types[] = {TYPEOF(Transform)};
        GameObject* go = CreateGameObjectWithComponents("Emitter", types, 1);
        g_Objects.push_back(go);
        ParticleSystem* system = static_cast<ParticleSystem*>(AddComponentWithRequirements(*go, TYPEOF(ParticleSystem), nullptr, nullptr));
        system->GetSettings().playOnAwake = false;
        // In world space ResetParticles can write positions in the same coordinates as the
        // colliders and the groups from MakeGroups.
        system->GetSettings().moveWithTransform = kParticleSimulationWorld;
        CollisionModule& collision = system->GetModules().collision;
        collision.enabled = true;
        collision.type = CollisionModule::kCollisionWorld;
        collision.collisionMode = CollisionModule::kCollision3D;
        collision.quality = 0;
        collision.colliderForce = 0.0f;
        collision.m_Dampen.Reset(kMinMaxCurveScalar, 0.0f);
        collision.m_Bounce.Reset(kMinMaxCurveScalar, 1.0f);
        collision.m_EnergyLossOnCollision.Reset(kMinMaxCurveScalar, 0.0f);
        collision.minKillSpeed = 0.0f;
        collision.maxKillSpeed = 10000.0f;
        collision.radiusScale = 1.0f;
        // Above the 101 colliders of the scene and equal to maxCandidates in BM_QueryDirect, so
        // both paths work under the same limit.
        collision.maxCollisionShapes = 256;
        collision.collidesWith = 0xFFFFFFFFu;
        collision.collidesWithDynamic = true;
        // BM_CollisionStage takes its hit count from the collision events, so they must be on.
        collision.collisionMessages = true;
        system->GetStore().Reserve(kParticles + 4);
        g_System = system;
    }

    // The particles as every repetition starts them.
    void ResetParticles()
    {
        ParticleStore& store = g_System->GetStore();
        store.Resize(kParticles);
        for (size_t i = 0; i < kParticles; ++i)
        {
            const Vector3f p = ParticlePosition(i);
            for (int axis = 0; axis < 3; ++axis)
            {
                store.position[axis][i] = p[axis];
                store.velocity[axis][i] = axis == 1 ? kFall : 0.0f;
                store.animatedVelocity[axis][i] = 0.0f;
            }
            store.size[0][i] = kSize;
            store.ageFraction[i] = 10.0f;
            store.invStartLifetime[i] = 0.2f;
            // The product wraps at 32 bits; as the multiplier is odd, no two particles get the
            // same seed.
            store.randomSeed[i] = uint32_t(i) * 2654435761u;
        }
        // The size of this list is read as the hit count after the stage, so it must start empty
        // in each iteration.
        store.collisionEvents.clear();
    }

    double SecondsSince(std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    void BM_CollisionStage(benchmark::State& state)
    {
        const float deltaTimes[4] = {kStep, kStep, kStep, kStep};
        for (auto _ : state)
        {
            // The collision response changes the particles, so they are put back before each stage
            // run, ahead of the clock. The budget is set again too, large enough for all of them.
            ResetParticles();
            g_System->GetState().collisionBudget = int32_t(kParticles);
            const auto start = std::chrono::steady_clock::now();
            // The timed span covers building and destroying the context as well as the stage
            // itself, so the ratio charges the stage for its own setup.
            ParticleUpdateContext context;
            BuildUpdateContext(context, *g_System, kStep);
            PrepareCollisionStage(context);
            RunCollisionStage(context, g_System->GetStore(), 0, deltaTimes);
            DestroyUpdateContext(context);
            state.SetIterationTime(SecondsSince(start));
            g_EngineHits = int(g_System->GetStore().collisionEvents.size());
        }
        std::printf("  stage: %d hits\n", g_EngineHits);
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
    }

    // The groups the stage hands over: each particle's step from p - v dt to p with its radius.
    std::vector<ParticleGroup> MakeGroups()
    {
        // A group holds four particles side by side: row 0 the index, rows 1 to 3 the start, rows
        // 4 to 6 the end and row 7 the radius. Particle 6 goes to group 1, lane 2.
        std::vector<ParticleGroup> groups(kParticles / 4);
        for (size_t i = 0; i < kParticles; ++i)
        {
            ParticleGroup& group = groups[i / 4];
            const int lane = int(i % 4);
            const uint32_t index = uint32_t(i);
            // Copies the index's bits unchanged; an assignment would convert it to the row's
            // number type.
            std::memcpy(&group.rows[0][lane], &index, 4);
            const Vector3f to = ParticlePosition(i);
            // kFall is negative, so the start lies 0.2 above the end: an even particle over bare
            // floor goes from y = 0.2 to y = 0.
            const Vector3f from = to - Vector3f(0, kFall * kStep, 0);
            for (int axis = 0; axis < 3; ++axis)
            {
                group.rows[1 + axis][lane] = from[axis];
                group.rows[4 + axis][lane] = to[axis];
            }
            group.rows[7][lane] = kSize * 0.5f;
        }
        return groups;
    }

    void BM_QueryDirect(benchmark::State& state)
    {
        const std::vector<ParticleGroup> groups = MakeGroups();
        ParticleCollisionParams params;
        params.maxCandidates = 256;
        IRaycast& raycast = *GetIRaycast();
        std::vector<ParticleCollision> hits;
        std::vector<ParticleForce> forces;
        for (auto _ : state)
        {
            // Clearing keeps the vectors' capacity, so later iterations can reuse it inside the
            // timed call.
            hits.clear();
            forces.clear();
            const auto start = std::chrono::steady_clock::now();
            raycast.QueryParticleCollisions(kStep, groups.data(), groups.size(), kParticles, params, hits, forces);
            state.SetIterationTime(SecondsSince(start));
            g_QueryHits = int(hits.size());
        }
        std::printf("  query: %d hits\n", g_QueryHits);
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
    }
}

// Manual time makes the library use the SetIterationTime values, which leave out the particle
// reset and the clearing.
BENCHMARK(BM_CollisionStage)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20)->Repetitions(5);
BENCHMARK(BM_QueryDirect)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20)->Repetitions(5);

int main(int argc, char** argv)
{
    if (!StartEngineWithPhysics())
        return 1;
    // BM_QueryDirect dereferences this interface without a check of its own.
    if (GetIRaycast() == nullptr)
        return 1;
    MakeScene();
    MakeSystem();

    InitializeInterleaved(argc, argv);
    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double stage = reporter.BestRate("BM_CollisionStage"), query = reporter.BestRate("BM_QueryDirect");
    // The rates go in as query over stage, which is the stage's time over the query's. If the
    // stage handles 10 million particles a second and the query 12 million, the figure is 1.2,
    // within the goal of 1.3.
    const double ratioFigure = MeasuredRatio(query, stage);
    if (std::isfinite(ratioFigure))
    {
        std::printf("collision stage / the query alone, 10,000 particles at quality 0 among 100 boxes: %.2fx the time\n",
                    ratioFigure);
    }
    ReportGoal("ParticleCollision", ratioFigure, 1.3, GoalBound::kAtMost);
    benchmark::Shutdown();
    // Reverse order of creation: the emitter goes first, then the boxes, and the floor last.
    for (auto it = g_Objects.rbegin(); it != g_Objects.rend(); ++it)
        (void)DestroyObjectChecked(*it, true);
    if (g_EngineHits >= 0 && g_QueryHits >= 0 && g_EngineHits != g_QueryHits)
    {
        std::printf("The hit counts differ: the stage %d, the query %d\n", g_EngineHits, g_QueryHits);
        return 1;
    }
    return 0;
}
