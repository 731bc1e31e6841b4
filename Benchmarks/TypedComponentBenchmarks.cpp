// GetComponent<T> of a script class on 10,000 game objects through the typed fast path
// (GameObject::GetComponentFastPath writing into the caller's result slot), against
// GetComponentFromScript called directly on the same objects, in one run. The closing line gives the
// ratio of the median repetitions, nine of each, interleaved (the machine may be shared: the
// fastest ones swung 1.7x between two runs of a loaded machine).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Runtime/Export/Tests/ExportTestSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectQueries.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/EngineStart.h"

namespace
{
    constexpr int kGameObjects = 10000;

    struct ScriptFixture
    {
        std::vector<GameObject*> gameObjects;
        std::vector<VeltoEngine::GameObject*> wrappers;  // also held by the game objects' handles
        ScriptingObjectPtr systemType = nullptr;

        bool Build()
        {
            ScriptingClassPtr scriptClass = export_fixtures::ReceiverClass();
            systemType = ScriptingClassGetSystemType(scriptClass);
            for (int i = 0; i < kGameObjects; ++i)
            {
                GameObject* gameObject = CreateObjectOfType<GameObject>();
                Transform* transform = CreateObjectOfType<Transform>();
                transform->Reset();
                gameObject->AddComponentInternal(transform);
                MonoBehaviour* behaviour = CreateObjectOfType<MonoBehaviour>();
                gameObject->AddComponentInternal(behaviour);
                behaviour->SetScriptClass(scriptClass);
                gameObject->SetActive(true);
                gameObjects.push_back(gameObject);
                wrappers.push_back(reinterpret_cast<VeltoEngine::GameObject*>(GetOrCreateScriptingWrapper(gameObject)));
                if (wrappers.back() == nullptr || GetComponentFromScript(*gameObject, systemType) == nullptr)
                    return false;
            }
            return true;
        }
    };
    ScriptFixture gScripts;

    // GetComponent<T>'s steps for the fixture's script class (its C++ template takes T's type
    // object the same way): the receiver check, a result slot set to null, the fast-path call with
    // the address just past the slot, the slot returned as it is.
    VeltoEngine::MonoBehaviour* TypedGetComponent(VeltoEngine::GameObject* gameObject, ScriptingObjectPtr type)
    {
        VeltoEngine::RequireReceiver(gameObject);
        VeltoEngine::TypedComponentSlot slot{nullptr, nullptr};
        VeltoEngine::GameObject_GetComponentFastPath(gameObject, reinterpret_cast<managed::Object*>(type), &slot.resultAnchor);
        return static_cast<VeltoEngine::MonoBehaviour*>(slot.typedResult);
    }

    void BM_TypedGetComponent(benchmark::State& state)
    {
        for (auto _ : state)
            for (VeltoEngine::GameObject* gameObject : gScripts.wrappers)
                benchmark::DoNotOptimize(TypedGetComponent(gameObject, gScripts.systemType));
        if (TypedGetComponent(gScripts.wrappers[0], gScripts.systemType) == nullptr)
            state.SkipWithError("the typed query found no script");
        state.SetItemsProcessed(int64_t(state.iterations()) * kGameObjects);
    }

    void BM_GetComponentFromScriptDirect(benchmark::State& state)
    {
        for (auto _ : state)
            for (GameObject* gameObject : gScripts.gameObjects)
                benchmark::DoNotOptimize(GetComponentFromScript(*gameObject, gScripts.systemType));
        state.SetItemsProcessed(int64_t(state.iterations()) * kGameObjects);
    }
}

BENCHMARK(BM_TypedGetComponent)->Unit(benchmark::kMicrosecond)->Iterations(50)->Repetitions(9);
BENCHMARK(BM_GetComponentFromScriptDirect)->Unit(benchmark::kMicrosecond)->Iterations(50)->Repetitions(9);

int main(int argc, char** argv)
{
    // The core of the engine's start, as the test processes run it, before their environment.
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    InitializeInterleaved(argc, argv);
    // The export tests' world: the object model, the runtime with the core module, the layers' wiring.
    ExportTestEnvironment environment;
    environment.SetUp();
    CreateWokenScriptManager();
    if (!gScripts.Build())
    {
        std::fprintf(stderr, "a game object has no wrapper or no script component\n");
        return 1;
    }

    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double typed = reporter.MedianRate("BM_TypedGetComponent"), direct = reporter.MedianRate("BM_GetComponentFromScriptDirect");
    const double ratioFigure = MeasuredRatio(typed, direct);
    if (std::isfinite(ratioFigure))
    {
        std::printf("GetComponent<T> through the fast path / GetComponentFromScript, lookups per second: %.2f\n",
                    ratioFigure);
    }
    ReportGoal("TypedComponent", ratioFigure, 0.5, GoalBound::kAtLeast);
    benchmark::Shutdown();
    environment.TearDown();
    return 0;
}
