// 1,000 boxes with rigid bodies (a 10 x 10 x 10 grid 1.5 m apart, from 2 m up) falling onto a static
// box floor, 300 steps of 0.02 s: through PhysicsManager::Simulate (the transform sync, the step
// through the job queue, the write-back to the transforms), against the same scene built in the
// rigid-body library directly with the shapes, masses and solver settings the physics layer gives it,
// stepped on one thread. Both print the mean height and the number of sleeping bodies at the end;
// the closing line gives the ratio of the median repetitions, nine of each (the fastest ones swung
// 1.7x between two runs of a loaded machine). The two benchmarks' repetitions run interleaved, so
// that a busy stretch of a shared machine falls on both alike.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "Benchmarks/PhysicsBenchmarkSupport.h"
#include "Modules/Physics/PhysicsComponents.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/EngineStart.h"

namespace
{
    constexpr int kSide = 10;
    constexpr int kBodies = kSide * kSide * kSide;
    constexpr int kSteps = 300;
    constexpr float kStep = 0.02f;

    Vector3f GridPosition(int i)
    {
        const int x = i % kSide, y = (i / kSide) % kSide, z = i / (kSide * kSide);
        return Vector3f((float(x) - 4.5f) * 1.5f, 2.0f + float(y) * 1.5f, (float(z) - 4.5f) * 1.5f);
    }

    double SecondsSince(std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    void BM_PhysicsManagerSimulate(benchmark::State& state)
    {
        const TypeRecord* floorTypes[] = {TYPEOF(Transform), TYPEOF(BoxCollider)};
        const TypeRecord* crateTypes[] = {TYPEOF(Transform)};
        for (auto _ : state)
        {
            GameObject* floor = CreateGameObjectWithComponents("Floor", floorTypes, 2);
            floor->QueryComponent<BoxCollider>()->SetSize(Vector3f(40, 1, 40));
            std::vector<GameObject*> crates;
            for (int i = 0; i < kBodies; ++i)
            {
                // Placed first, so that the bodies never overlap while they are made.
                GameObject* crate = CreateGameObjectWithComponents("Crate", crateTypes, 1);
                static_cast<Transform*>(crate->GetTransformComponent())->SetPosition(GridPosition(i));
                (void)AddComponentWithRequirements(*crate, TYPEOF(Rigidbody), nullptr, nullptr);
                (void)AddComponentWithRequirements(*crate, TYPEOF(BoxCollider), nullptr, nullptr);
                crates.push_back(crate);
            }
            PhysicsManager& manager = GetPhysicsManager();
            manager.SyncTransforms();
            const auto start = std::chrono::steady_clock::now();
            for (int step = 0; step < kSteps; ++step)
                manager.Simulate(kStep);
            state.SetIterationTime(SecondsSince(start));
            double height = 0;
            int sleeping = 0;
            for (GameObject* crate : crates)
            {
                height += static_cast<Transform*>(crate->GetTransformComponent())->GetPosition().y;
                sleeping += crate->QueryComponent<Rigidbody>()->IsSleeping() ? 1 : 0;
            }
            std::printf("  layer:   mean height %.3f m, %d of %d asleep\n", height / kBodies, sleeping, kBodies);
            for (GameObject* crate : crates)
                (void)DestroyObjectChecked(crate, true);
            (void)DestroyObjectChecked(floor, true);
            PhysicsManager::GetScene()->fetchResults(true);
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kSteps);
    }

    void BM_LibraryDirectly(benchmark::State& state)
    {
        for (auto _ : state)
        {
            btDefaultCollisionConfiguration configuration;
            btCollisionDispatcher dispatcher(&configuration);
            btDbvtBroadphase broadphase;
            btSequentialImpulseConstraintSolver solver;
            btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
            world.setGravity(btVector3(0, -9.81f, 0));
            world.getSolverInfo().m_numIterations = 6;
            world.getSolverInfo().m_restitutionVelocityThreshold = 2;
            gDeactivationTime = 0.4f;

            btBoxShape floorShape(btVector3(20, 0.5f, 20));
            floorShape.setMargin(0.04f);
            btRigidBody floor(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &floorShape));
            floor.setFriction(0.6f);
            floor.setRestitution(0);
            world.addRigidBody(&floor);

            // The layer's settings: unit boxes of mass 1 with their box inertia, friction 0.6, no
            // restitution, angular damping 0.05 per second, the sleep thresholds of 0.005 J/kg.
            btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
            boxShape.setMargin(0.04f);
            const btVector3 inertia(1.0f / 6.0f, 1.0f / 6.0f, 1.0f / 6.0f);
            std::vector<btRigidBody*> bodies;
            for (int i = 0; i < kBodies; ++i)
            {
                const Vector3f p = GridPosition(i);
                btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &boxShape, inertia);
                btRigidBody* body = new btRigidBody(info);
                body->setWorldTransform(btTransform(btQuaternion(0, 0, 0, 1), btVector3(p.x, p.y, p.z)));
                body->setFriction(0.6f);
                body->setRestitution(0);
                body->setDamping(0, 1.0f - std::exp(-0.05f));
                body->setSleepingThresholds(std::sqrt(2.0f * 0.005f), std::sqrt(2.0f * 0.005f * 6.0f));
                world.addRigidBody(body);
                bodies.push_back(body);
            }
            const auto start = std::chrono::steady_clock::now();
            for (int step = 0; step < kSteps; ++step)
                world.stepSimulation(kStep, 0, kStep);
            state.SetIterationTime(SecondsSince(start));
            double height = 0;
            int sleeping = 0;
            for (btRigidBody* body : bodies)
            {
                height += body->getWorldTransform().getOrigin().y();
                sleeping += body->getActivationState() == ISLAND_SLEEPING ? 1 : 0;
            }
            std::printf("  library: mean height %.3f m, %d of %d asleep\n", height / kBodies, sleeping, kBodies);
            for (btRigidBody* body : bodies)
            {
                world.removeRigidBody(body);
                delete body;
            }
            world.removeRigidBody(&floor);
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kSteps);
    }
}

BENCHMARK(BM_PhysicsManagerSimulate)->UseManualTime()->Iterations(1)->Repetitions(9);
BENCHMARK(BM_LibraryDirectly)->UseManualTime()->Iterations(1)->Repetitions(9);

int main(int argc, char** argv)
{
    if (!StartEngineWithPhysics())
        return 1;

    InitializeInterleaved(argc, argv);
    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double layer = reporter.MedianRate("BM_PhysicsManagerSimulate"), library = reporter.MedianRate("BM_LibraryDirectly");
    const double ratioFigure = MeasuredRatio(library, layer);
    if (std::isfinite(ratioFigure))
    {
        std::printf("PhysicsManager::Simulate / the library directly, 300 steps of 1,000 falling boxes: %.2fx the time\n",
                    ratioFigure);
    }
    ReportGoal("Physics", ratioFigure, 1.3, GoalBound::kAtMost);
    benchmark::Shutdown();
    return 0;
}
