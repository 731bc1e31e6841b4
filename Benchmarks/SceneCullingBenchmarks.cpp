// Scene culling of 100,000 renderers (basic test, frustum and layer distance in range jobs with
// their in-order join) on a job queue of up to 3 workers (one fewer than the cores the process may
// use), against a plain single-threaded loop testing the same 100,000 boxes against the same six
// planes; the 10,000-renderer figure is printed as well.
// Each iteration times the loop and then the jobs, so both see the same machine load; the speed-up of
// the best times at 100,000 renderers has the goal: at least 1.5 times.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingJobs.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Utilities/EngineStart.h"
#include "Benchmarks/BenchmarkGoal.h"

namespace
{
    const int kMostWorkers = 3;

    // One fewer than the cores the process may use, at most kMostWorkers: the main thread keeps one.
    int WorkerCount() { return std::max(1, std::min(kMostWorkers, benchmark_goal::UsableCores() - 1)); }
    const double kRequiredSpeedUp = 1.5;

    struct BenchRenderer : SceneRenderer
    {
        int GetSceneLayer() const override { return 0; }
        void SetSceneHandle(int) override {}
        int GetSceneHandle() const override { return -1; }
        void RefreshSceneRegistration() override {}
        void BecameVisible() override {}
        void BecameInvisible() override {}
    };

    typedef std::chrono::steady_clock Clock;
    double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

    struct Result
    {
        double serial = 0, parallel = 0;
    };
    Result g_Results[2];

    void BM_SceneCulling(benchmark::State& state)
    {
        const int count = int(state.range(0));
        CreateJobQueue("Velto Job System", "Worker Thread", WorkerCount());
        BenchRenderer renderer;
        std::vector<RendererSceneNode> nodes(static_cast<size_t>(count));
        std::vector<AABB> bounds(static_cast<size_t>(count));
        std::mt19937 random(1);
        std::uniform_real_distribution<float> position(-200, 200);
        for (int i = 0; i < count; ++i)
        {
            nodes[size_t(i)].renderer = &renderer;
            nodes[size_t(i)].layer = i % 8;
            bounds[size_t(i)] = AABB(Vector3f(position(random), position(random), position(random)), Vector3f(1, 1, 1));
        }
        // A perspective camera at the origin looking along +z, far 150.
        Matrix4x4f projection, worldToCamera;
        projection.SetPerspective(60, 1.5f, 0.3f, 150);
        worldToCamera.SetScale(Vector3f(1, 1, -1));
        Plane planes[6];
        ExtractProjectionPlanes(projection * worldToCamera, planes);
        SceneCullingParameters parameters;
        SceneCullingParameters::Init(parameters, LODParameters(), 0xFFFFFFFFu, planes, 6);
        parameters.layerCullMode = kCullingModePlanar;
        for (float& distance : parameters.layerCullDistances)
            distance = 150;
        SceneCullingGroup groups[kSceneCullingListCount];
        groups[1].nodes = nodes.data();
        groups[1].bounds = bounds.data();
        groups[1].count = count;
        CullingOutput output;
        AllocateCullingOutputLists(output, groups);
        std::vector<int32_t> serialOut(static_cast<size_t>(count));

        double bestSerial = 1e9, bestParallel = 1e9;
        for (auto _ : state)
        {
            Clock::time_point start = Clock::now();
            int visible = 0;
            for (int i = 0; i < count; ++i)
            {
                const AABB& box = bounds[size_t(i)];
                bool inside = true;
                for (const Plane& p : planes)
                    inside = inside && !IsAABBOutsidePlane(box, p);
                if (inside)
                    serialOut[size_t(visible++)] = i;
            }
            Clock::time_point middle = Clock::now();
            benchmark::DoNotOptimize(serialOut.data());

            Clock::time_point parallelStart = Clock::now();
            JobFence fence;
            ScheduleSceneListCulling(fence, JobFence(), parameters, groups, output);
            SyncFence(fence);
            Clock::time_point end = Clock::now();
            if (output.visible[1].size != visible)
                state.SkipWithError("the jobs and the loop disagree");
            const double serial = Seconds(start, middle), parallel = Seconds(parallelStart, end);
            state.SetIterationTime(parallel);
            bestSerial = std::min(bestSerial, serial);
            bestParallel = std::min(bestParallel, parallel);
        }
        state.counters["serial_best_us"] = bestSerial * 1e6;
        state.counters["parallel_best_us"] = bestParallel * 1e6;
        state.counters["speedup_best"] = bestSerial / bestParallel;
        state.SetItemsProcessed(state.iterations() * count);
        Result& result = g_Results[count >= 100000 ? 0 : 1];
        result.serial = bestSerial;
        result.parallel = bestParallel;
        FreeCullingOutputLists(output);
        DestroyJobSystem();
    }

    BENCHMARK(BM_SceneCulling)->Arg(100000)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(1.0);
}

int main(int argc, char** argv)
{
    if (benchmark_goal::UsableCores() < 2)
    {
        printf("one core: the jobs have no second core to run on, nothing to measure\n");
        return 1;
    }
    // Started the way the runtime starts: this thread is the main thread, with its allocators.
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const int cores = benchmark_goal::UsableCores();
    if (g_Results[0].parallel <= 0)
        return 1;
    const double speedUp = g_Results[0].serial / g_Results[0].parallel;
    if (g_Results[1].parallel > 0)
        printf("scene culling of 10000 renderers: best %.0f us against %.0f us in a plain loop: %.2fx\n", g_Results[1].parallel * 1e6,
               g_Results[1].serial * 1e6, g_Results[1].serial / g_Results[1].parallel);
    printf("scene culling of 100000 renderers, %d workers + main thread on %d cores: best %.0f us against %.0f us in a plain loop: %.2fx as fast\n",
           WorkerCount(), cores, g_Results[0].parallel * 1e6, g_Results[0].serial * 1e6, speedUp);
    ReportGoal("SceneCulling", speedUp, kRequiredSpeedUp, GoalBound::kAtLeast);
    return 0;
}
