// One Update pass over 10,000 script components through the behaviour manager, against invoking the
// same 10,000 Update methods directly through the runtime invoke, in one run. The closing line gives
// the ratio of the median repetitions, nine of each, interleaved (the machine may be shared: the
// fastest ones swung 1.6x between two runs of a loaded machine).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/EngineStart.h"

namespace
{
    constexpr int kBehaviours = 10000;
    constexpr int kPerGameObject = 100;

    struct UpdateFixture
    {
        std::vector<ScriptingObjectPtr> instances;  // also held by the behaviours' strong handles
        ScriptingMethodPtr update = nullptr;

        void Build()
        {
            ScriptingClassPtr ticker = script_fixtures::GetClasses().ticker;
            GameObject* gameObject = nullptr;
            for (int i = 0; i < kBehaviours; ++i)
            {
                if (i % kPerGameObject == 0)
                {
                    gameObject = CreateObjectOfType<GameObject>();
                    Transform* transform = CreateObjectOfType<Transform>();
                    transform->Reset();
                    gameObject->AddComponentInternal(transform);
                    gameObject->SetActive(true);
                }
                MonoBehaviour* behaviour = CreateObjectOfType<MonoBehaviour>();
                gameObject->AddComponentInternal(behaviour);
                behaviour->SetScriptClass(ticker);
                behaviour->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
                instances.push_back(behaviour->GetInstance());
                update = behaviour->GetScriptCache()->GetMethod(kSlotUpdate);
            }
            GetBehaviourManager().Update();  // runs every Start and merges the added lists
        }
    };
    UpdateFixture gUpdate;

    void BM_BehaviourManagerUpdatePass(benchmark::State& state)
    {
        const int64_t before = script_fixtures::Ticks();
        for (auto _ : state)
            GetBehaviourManager().Update();
        if (script_fixtures::Ticks() - before != int64_t(state.iterations()) * kBehaviours)
            state.SkipWithError("not every Update ran once per pass");
        state.SetItemsProcessed(int64_t(state.iterations()) * kBehaviours);
    }

    void BM_DirectRuntimeInvoke(benchmark::State& state)
    {
        for (auto _ : state)
            for (ScriptingObjectPtr instance : gUpdate.instances)
            {
                managed::Object* exception = nullptr;
                benchmark::DoNotOptimize(managed::RuntimeInvoke(gUpdate.update, instance, nullptr, &exception));
            }
        state.SetItemsProcessed(int64_t(state.iterations()) * kBehaviours);
    }
}

BENCHMARK(BM_BehaviourManagerUpdatePass)->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(9);
BENCHMARK(BM_DirectRuntimeInvoke)->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(9);

int main(int argc, char** argv)
{
    // The core of the engine's start, as the test processes run it, before their environment.
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    InitializeInterleaved(argc, argv);
    // The script component tests' world: the object model, the runtime with the core module and the
    // test scripts, the layer's wiring, a woken script manager and a delayed-call manager.
    ScriptComponentTestEnvironment environment;
    environment.SetUp();
    SetManagerInSlot(kDelayedCallManagerSlot, CreateObjectOfType<DelayedCallManager>());
    CreateWokenScriptManager();
    gUpdate.Build();

    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double pass = reporter.MedianRate("BM_BehaviourManagerUpdatePass"), direct = reporter.MedianRate("BM_DirectRuntimeInvoke");
    const double ratio = MeasuredRatio(pass, direct);
    if (std::isfinite(ratio))
        std::printf("Update pass through the behaviour manager / direct runtime invoke, calls per second: %.2f\n", ratio);
    ReportGoal("ScriptComponent", ratio, 0.5, GoalBound::kAtLeast);
    benchmark::Shutdown();
    environment.TearDown();
    return 0;
}
