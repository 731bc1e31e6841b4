// Destroying a hierarchy of 10,000 game objects with their transforms through DestroyObjectChecked
// (the batch deletion runs the destructors on its own thread) against deleting the same objects one by
// one with DeleteEngineObject, in one run. Only the main thread's time counts: each repetition builds
// a fresh hierarchy untimed, and the worker is drained untimed. The closing line gives the ratio of
// the median repetitions, nine of each, interleaved (the machine may be shared: the fastest ones
// swung 1.8x between two runs of a loaded machine).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "Runtime/Misc/ComponentRules/BatchDelete.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"
#include "Runtime/Utilities/EngineStart.h"

namespace
{
    constexpr int kGameObjects = 10000;
    constexpr int kFanOut = 10;

    class RulesBenchmarkEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
        }
        void AfterEngineClasses() override { InstallComponentRulesLayer(); }
    };

    Transform& TransformOf(GameObject& gameObject) { return *static_cast<Transform*>(gameObject.GetTransformComponent()); }

    // Children after their parent, so a reverse walk visits children first.
    std::vector<GameObject*> BuildHierarchy()
    {
        std::vector<GameObject*> objects;
        objects.reserve(kGameObjects);
        for (int i = 0; i < kGameObjects; ++i)
        {
            GameObject* gameObject = CreateObjectOfType<GameObject>();
            gameObject->SetName("Node");
            Transform* transform = CreateObjectOfType<Transform>();
            transform->Reset();
            gameObject->AddComponentInternal(transform);
            gameObject->Activate();
            if (i > 0 && !SetParent(*transform, &TransformOf(*objects[size_t((i - 1) / kFanOut)]), 0))
                std::printf("the hierarchy could not be built\n");
            objects.push_back(gameObject);
        }
        return objects;
    }

    double SecondsSince(std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    void BM_DestroyObjectChecked(benchmark::State& state)
    {
        for (auto _ : state)
        {
            std::vector<GameObject*> objects = BuildHierarchy();
            const auto start = std::chrono::steady_clock::now();
            if (!DestroyObjectChecked(objects.front(), false))
                state.SkipWithError("the hierarchy was not destroyed");
            state.SetIterationTime(SecondsSince(start));
            // Drains the worker: every committed object is destroyed before the next repetition.
            ShutdownBatchDeleteThread();
            CreateBatchDeleteThread();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kGameObjects);
    }

    void BM_DeleteEngineObjectOneByOne(benchmark::State& state)
    {
        for (auto _ : state)
        {
            std::vector<GameObject*> objects = BuildHierarchy();
            const auto start = std::chrono::steady_clock::now();
            for (GameObject* gameObject : objects)
                gameObject->MarkBeingDestroyed();
            RemoveFromHierarchyForDestroy(TransformOf(*objects.front()));
            for (size_t i = objects.size(); i-- > 0;)
            {
                GameObject* gameObject = objects[i];
                for (const ComponentPair& pair : gameObject->GetComponentContainer())
                    DeleteEngineObject(pair.component);
                DeleteEngineObject(gameObject);
            }
            state.SetIterationTime(SecondsSince(start));
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kGameObjects);
    }
}

BENCHMARK(BM_DestroyObjectChecked)->UseManualTime()->Iterations(3)->Repetitions(9);
BENCHMARK(BM_DeleteEngineObjectOneByOne)->UseManualTime()->Iterations(3)->Repetitions(9);

int main(int argc, char** argv)
{
    // The core of the engine's start, as the test processes run it, before their environment.
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    InitializeInterleaved(argc, argv);
    RulesBenchmarkEnvironment environment;
    environment.SetUp();
    CreateBatchDeleteThread();

    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double rules = reporter.MedianRate("BM_DestroyObjectChecked"), plain = reporter.MedianRate("BM_DeleteEngineObjectOneByOne");
    const double ratioFigure = MeasuredRatio(plain, rules);
    if (std::isfinite(ratioFigure))
    {
        std::printf("DestroyObjectChecked / DeleteEngineObject one by one, main-thread time for 10,000 game objects: %.2fx\n",
                    ratioFigure);
    }
    ReportGoal("ComponentRules", ratioFigure, 0.8, GoalBound::kAtMost);
    ShutdownBatchDeleteThread();
    benchmark::Shutdown();
    environment.TearDown();
    return 0;
}
