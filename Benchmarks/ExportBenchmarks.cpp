// Reading and setting the positions of 10,000 transforms from managed code through the internal
// calls "INTERNAL_get_position" and "INTERNAL_set_position", against the same loop calling
// Transform::GetPosition and SetPosition directly, in one run. The closing line gives the ratio of
// the fastest repetitions (the machine may be shared).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Runtime/Export/Tests/ExportTestSupport.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/EngineStart.h"

namespace
{
    constexpr int kTransforms = 10000;

    struct PositionFixture
    {
        std::vector<Transform*> transforms;
        std::vector<VeltoEngine::Transform*> wrappers;  // also held by the transforms' handles

        void Build()
        {
            for (int i = 0; i < kTransforms; ++i)
            {
                GameObject* gameObject = CreateObjectOfType<GameObject>();
                Transform* transform = CreateObjectOfType<Transform>();
                transform->Reset();
                gameObject->AddComponentInternal(transform);
                gameObject->SetActive(true);
                transforms.push_back(transform);
                wrappers.push_back(reinterpret_cast<VeltoEngine::Transform*>(GetOrCreateScriptingWrapper(transform)));
                if (wrappers.back() == nullptr)
                    std::fprintf(stderr, "a transform has no managed wrapper\n");
            }
        }
    };
    PositionFixture gPositions;

    void BM_PositionsThroughInternalCalls(benchmark::State& state)
    {
        for (auto _ : state)
            for (VeltoEngine::Transform* transform : gPositions.wrappers)
            {
                VeltoEngine::Vector3 position = VeltoEngine::Transform_get_position(transform);
                position.x += 1.0f;
                VeltoEngine::Transform_set_position(transform, position);
            }
        state.SetItemsProcessed(int64_t(state.iterations()) * kTransforms);
    }

    void BM_PositionsDirect(benchmark::State& state)
    {
        for (auto _ : state)
            for (Transform* transform : gPositions.transforms)
            {
                Vector3f position = transform->GetPosition();
                position.x += 1.0f;
                transform->SetPosition(position);
            }
        state.SetItemsProcessed(int64_t(state.iterations()) * kTransforms);
    }
}

BENCHMARK(BM_PositionsThroughInternalCalls)->Unit(benchmark::kMicrosecond)->Iterations(50)->Repetitions(5);
BENCHMARK(BM_PositionsDirect)->Unit(benchmark::kMicrosecond)->Iterations(50)->Repetitions(5);

int main(int argc, char** argv)
{
    // The core of the engine's start, as the test processes run it, before their environment.
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    benchmark::Initialize(&argc, argv);
    // The export tests' world: the object model, the runtime with the core module, the layers' wiring.
    ExportTestEnvironment environment;
    environment.SetUp();
    CreateWokenScriptManager();  // its class table gives transforms their wrappers
    gPositions.Build();

    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double calls = reporter.BestRate("BM_PositionsThroughInternalCalls"), direct = reporter.BestRate("BM_PositionsDirect");
    const double ratio = MeasuredRatio(calls, direct);
    if (std::isfinite(ratio))
        std::printf("Positions through internal calls / direct, transforms per second: %.2f\n", ratio);
    ReportGoal("Export", ratio, 0.5, GoalBound::kAtLeast);
    benchmark::Shutdown();
    environment.TearDown();
    return 0;
}
