// 100,000 rays with a layer mask into 1,000 static box colliders (a 10 x 10 x 10 grid 3 m apart,
// alternate boxes on layer 2, which the mask leaves out): PhysicsQuery::Raycast (the transform
// sync, the layer and trigger filter, the kit's tree walk and exact tests, the hit record), against
// the rigid-body library over the same boxes built directly: its tree's ray walk, the same layer
// skipped, and the library's slab test of the ray in each box's frame, keeping the closest hit.
// (The library's own narrow phase casts a point against a box's convex form: it takes rays that
// pass a box within its tolerance as hits, some at far-off distances, so it would answer other
// hits than the exact tests.) Both print how many rays hit and the sum of the hit distances; the
// run fails when the hit counts differ. The closing line gives the ratio of the fastest repetitions.
#include <benchmark/benchmark.h>

#include <LinearMath/btAabbUtil2.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/PhysicsBenchmarkSupport.h"
#include "Modules/Physics/PhysicsComponents.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/EngineStart.h"

namespace
{
    constexpr int kSide = 10;
    constexpr int kBoxes = kSide * kSide * kSide;
    constexpr int kRays = 100000;
    constexpr int32_t kMask = ~(1 << 2);

    Vector3f GridPosition(int i)
    {
        const int x = i % kSide, y = (i / kSide) % kSide, z = i / (kSide * kSide);
        return Vector3f(float(x) * 3.0f, float(y) * 3.0f, float(z) * 3.0f);
    }
    int LayerOf(int i) { return (i % 2) == 0 ? 0 : 2; }

    // The hits and distance sums of the last repetition of each side (-1: not run).
    int g_LayerHits = -1, g_LibraryHits = -1;
    double g_LayerDistances = 0, g_LibraryDistances = 0;

    // Rays from points around the grid towards points inside it, the same for both runs.
    struct RaySet
    {
        std::vector<Vector3f> origins, directions;
        RaySet()
        {
            uint32_t seed = 12345;
            auto next = [&seed] {
                seed = seed * 1664525u + 1013904223u;
                return float(seed >> 8) / float(1 << 24);
            };
            for (int i = 0; i < kRays; ++i)
            {
                const Vector3f from(next() * 40 - 5, next() * 40 - 5, -10);
                const Vector3f to(next() * 27, next() * 27, next() * 27);
                Vector3f d = to - from;
                d = d / Magnitude(d);
                origins.push_back(from);
                directions.push_back(d);
            }
        }
    };
    const RaySet& Rays()
    {
        static RaySet rays;
        return rays;
    }

    double SecondsSince(std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    void BM_PhysicsQueryRaycast(benchmark::State& state)
    {
        const TypeRecord* types[] = {TYPEOF(Transform)};
        std::vector<GameObject*> boxes;
        for (int i = 0; i < kBoxes; ++i)
        {
            // Placed and on its layer before its collider is made.
            GameObject* box = CreateGameObjectWithComponents("Box", types, 1);
            static_cast<Transform*>(box->GetTransformComponent())->SetPosition(GridPosition(i));
            box->SetLayer(LayerOf(i));
            (void)AddComponentWithRequirements(*box, TYPEOF(BoxCollider), nullptr, nullptr);
            boxes.push_back(box);
        }
        PhysicsManager& manager = GetPhysicsManager();
        manager.SyncTransforms();
        PhysicsQuery& query = manager.GetPhysicsQuery();
        const RaySet& rays = Rays();
        for (auto _ : state)
        {
            int hits = 0;
            double distances = 0;
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kRays; ++i)
            {
                RaycastHit hit;
                if (query.Raycast(rays.origins[i], rays.directions[i], hit, kMask, 0, 1000.0f))
                {
                    ++hits;
                    distances += hit.distance;
                }
            }
            state.SetIterationTime(SecondsSince(start));
            std::printf("  layer:   %d hits, distance sum %.1f\n", hits, distances);
            g_LayerHits = hits;
            g_LayerDistances = distances;
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kRays);
        for (GameObject* box : boxes)
            (void)DestroyObjectChecked(box, true);
        PhysicsManager::GetScene()->fetchResults(true);
    }

    // The closest box along a ray whose object is not on the skipped layer (kept in the user index):
    // each box the tree's walk meets is tested exactly, the ray brought into the box's frame and cut
    // at the closest hit so far; a ray that starts inside a box does not hit it (as in the layer).
    struct ClosestBoxOnLayers : btBroadphaseRayCallback
    {
        btVector3 from, direction;
        btScalar closest;
        bool hit = false;

        ClosestBoxOnLayers(const btVector3& origin, const btVector3& unitDirection, btScalar length)
            : from(origin), direction(unitDirection), closest(length)
        {
            for (int i = 0; i < 3; ++i)
            {
                m_rayDirectionInverse[i] = unitDirection[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / unitDirection[i];
                m_signs[i] = m_rayDirectionInverse[i] < 0;
            }
            m_lambda_max = length;
        }

        bool process(const btBroadphaseProxy* proxy) override
        {
            const btCollisionObject* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (((kMask >> object->getUserIndex()) & 1) == 0)
                return true;
            const btTransform inverse = object->getWorldTransform().inverse();
            const btVector3 half = static_cast<const btBoxShape*>(object->getCollisionShape())->getHalfExtentsWithMargin();
            const btVector3 localFrom = inverse * from, localDirection = inverse.getBasis() * direction;
            btVector3 inverseDirection;
            unsigned int signs[3];
            for (int i = 0; i < 3; ++i)
            {
                inverseDirection[i] = localDirection[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / localDirection[i];
                signs[i] = inverseDirection[i] < 0;
            }
            const btVector3 bounds[2] = {-half, half};
            btScalar enter;
            if (btRayAabb2(localFrom, inverseDirection, signs, bounds, enter, 0, closest) && enter > 0)
            {
                closest = enter;
                hit = true;
            }
            return true;
        }
    };

    void BM_LibraryRayTest(benchmark::State& state)
    {
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btCollisionWorld world(&dispatcher, &broadphase, &configuration);
        btBoxShape shape(btVector3(0.5f, 0.5f, 0.5f));
        std::vector<btCollisionObject*> objects;
        for (int i = 0; i < kBoxes; ++i)
        {
            btCollisionObject* object = new btCollisionObject();
            const Vector3f p = GridPosition(i);
            object->setWorldTransform(btTransform(btQuaternion(0, 0, 0, 1), btVector3(p.x, p.y, p.z)));
            object->setCollisionShape(&shape);
            object->setUserIndex(LayerOf(i));
            world.addCollisionObject(object, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter);
            objects.push_back(object);
        }
        world.updateAabbs();
        const RaySet& rays = Rays();
        for (auto _ : state)
        {
            int hits = 0;
            double distances = 0;
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kRays; ++i)
            {
                const btVector3 from(rays.origins[i].x, rays.origins[i].y, rays.origins[i].z);
                const btVector3 direction(rays.directions[i].x, rays.directions[i].y, rays.directions[i].z);
                ClosestBoxOnLayers callback(from, direction, 1000.0f);
                broadphase.rayTest(from, from + direction * 1000.0f, callback);
                if (callback.hit)
                {
                    ++hits;
                    distances += callback.closest;
                }
            }
            state.SetIterationTime(SecondsSince(start));
            std::printf("  library: %d hits, distance sum %.1f\n", hits, distances);
            g_LibraryHits = hits;
            g_LibraryDistances = distances;
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kRays);
        for (btCollisionObject* object : objects)
        {
            world.removeCollisionObject(object);
            delete object;
        }
    }
}

BENCHMARK(BM_PhysicsQueryRaycast)->UseManualTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_LibraryRayTest)->UseManualTime()->Iterations(1)->Repetitions(3);

int main(int argc, char** argv)
{
    if (!StartEngineWithPhysics())
        return 1;

    benchmark::Initialize(&argc, argv);
    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double layer = reporter.BestRate("BM_PhysicsQueryRaycast"), library = reporter.BestRate("BM_LibraryRayTest");
    const double ratioFigure = MeasuredRatio(library, layer);
    if (std::isfinite(ratioFigure))
    {
        std::printf("PhysicsQuery::Raycast / the library's ray walk and box tests, 100,000 rays into 1,000 static boxes: %.2fx the time\n",
                    ratioFigure);
    }
    ReportGoal("PhysicsQuery", ratioFigure, 1.5, GoalBound::kAtMost);
    benchmark::Shutdown();
    // Both sides answer the same rays with the same boxes.
    if (g_LayerHits >= 0 && g_LibraryHits >= 0 && g_LayerHits != g_LibraryHits)
    {
        std::printf("The hit counts differ: the layer %d (distance sum %.1f), the library %d (distance sum %.1f)\n", g_LayerHits, g_LayerDistances,
                    g_LibraryHits, g_LibraryDistances);
        return 1;
    }
    return 0;
}
