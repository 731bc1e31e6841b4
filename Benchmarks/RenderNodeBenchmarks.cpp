// Render-node preparation of 20,000 renderers through BeginPrepareRenderNodes and
// EndPrepareRenderNodes on a job queue of up to 3 workers (one fewer than the cores the
// process may use), against filling the same nodes (the same common
// fill, property sheet and materials) in a plain loop on one thread. Each iteration times the loop
// and then the preparation, so both see the same machine load; the speed-up of the best times is
// printed against the goal: the preparation at least 1.5 times as fast.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/EngineStart.h"
#include "Benchmarks/BenchmarkGoal.h"

// The material data of the benchmark: a reference count.
struct SharedMaterialData
{
    std::atomic<int> references{0};
};

namespace
{
    const int kRendererCount = 20000;
    const int kMostWorkers = 3;

    // One fewer than the cores the process may use, at most kMostWorkers: the main thread keeps one.
    int WorkerCount() { return std::max(1, std::min(kMostWorkers, benchmark_goal::UsableCores() - 1)); }
    const int kType = 5;
    const double kRequiredSpeedUp = 1.5;

    class BenchRenderer : public BaseRenderer
    {
    public:
        BenchRenderer() : BaseRenderer(kType), sheet(VELTO_NEW(ShaderPropertySheet, kMemDefault, kMemDefault)) {}
        ~BenchRenderer() override { sheet->Release(); }
        int AddAsRenderNode(RenderNodeQueue&, const RenderNodeAddContext&) override { return -1; }
        int GetLayer() const override { return 0; }
        int GetMaterialCount() const override { return 2; }
        int32_t GetMaterial(int) const override { return 0; }
        ShaderPropertySheet* sheet;
    };

    SharedMaterialData g_EmptySlot;

    // The fill both sides do for one renderer.
    bool FillNode(BenchRenderer& renderer, RenderNode& node, PerThreadPageAllocator& pages, MaterialReferenceBatch& batch)
    {
        renderer.FillRenderNodeCommon(node, 0);
        if (!CopyCustomPropertiesToRenderNode(&renderer.sheet, 1, pages, node))
            return false;
        if (!CopyLoadedRendererMaterialsToRenderNode(renderer, pages, node, &batch))
            return false;
        node.meshID = 1;
        return true;
    }

    void PrepareOnJob(RenderNodePrepareContext& context)
    {
        while (context.position < context.end)
        {
            BenchRenderer& renderer = static_cast<BenchRenderer&>(*context.CurrentSceneNode().renderer);
            RenderNodeSources sources;
            sources.sheets = &renderer.sheet;
            sources.sheetCount = 1;
            if (BuildRenderNodeCommon(context, renderer, sources, false))
            {
                context.nodes[context.nodeIndex].meshID = 1;
                ++context.nodeIndex;
            }
            ++context.position;
        }
    }
    void PrepareOnMainThread(RenderNodePrepareContext& context) { PrepareOnJob(context); }

    typedef std::chrono::steady_clock Clock;
    double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

    double g_BestSerial = 0, g_BestParallel = 0;

    void BM_PrepareRenderNodes(benchmark::State& state)
    {
        CreateJobQueue("Velto Job System", "Worker Thread", WorkerCount());
        CameraServices services;
        services.acquireEmptySlotMaterialData = []() -> SharedMaterialData* {
            g_EmptySlot.references.fetch_add(1, std::memory_order_relaxed);
            return &g_EmptySlot;
        };
        services.releaseSharedMaterialData = [](SharedMaterialData* data) { data->references.fetch_sub(1, std::memory_order_relaxed); };
        services.retainSharedMaterialData = [](SharedMaterialData* data, int count) { data->references.fetch_add(count, std::memory_order_relaxed); };
        InstallCameraServices(services);
        RegisterRendererTypeCallbacks(kType, &PrepareOnMainThread, &PrepareOnJob);

        std::vector<std::unique_ptr<BenchRenderer> > renderers;
        std::vector<SceneNode> records(kRendererCount);
        std::vector<int32_t> visible(kRendererCount);
        for (int i = 0; i < kRendererCount; ++i)
        {
            renderers.emplace_back(new BenchRenderer());
            records[size_t(i)].renderer = renderers.back().get();
            visible[size_t(i)] = i;
        }
        RenderNodeSceneList scenes[kRenderNodeListCount];
        RenderNodeVisibleList lists[kRenderNodeListCount];
        scenes[1].count = kRendererCount;
        scenes[1].nodes = records.data();
        lists[1].indices = visible.data();
        lists[1].count = kRendererCount;

        // Both queues live across the iterations, as a camera's queues reuse their memory from frame to
        // frame: the timings compare filling nodes, not the first touch of fresh memory.
        RenderNodeQueue serialQueue(kMemTempJobAlloc);
        RenderNodeQueue queue(kMemTempJobAlloc);
        serialQueue.ReserveNodes(kRendererCount);
        queue.ReserveNodes(kRendererCount);
        double bestSerial = 1e9, bestParallel = 1e9;
        for (auto _ : state)
        {
            serialQueue.ReleaseNodes();
            serialQueue.GetPageAllocator().ReleaseAll();
            queue.ReleaseNodes();
            queue.GetPageAllocator().ReleaseAll();
            queue.nodeCountAfterJobs = 0;

            // The plain loop, into the reserved nodes with one page cursor.
            serialQueue.GetNodeArray().resize_uninitialized(kRendererCount);
            Clock::time_point start = Clock::now();
            PerThreadPageAllocator pages;
            pages.Initialize(serialQueue.GetPageAllocator());
            int built = 0;
            MaterialReferenceBatch batch;
            for (int i = 0; i < kRendererCount; ++i)
                built += FillNode(*renderers[size_t(i)], serialQueue.GetNode(built), pages, batch) ? 1 : 0;
            FlushMaterialReferenceBatch(batch);
            serialQueue.GetNodeArray().resize_uninitialized(size_t(built));
            Clock::time_point middle = Clock::now();

            Clock::time_point parallelStart = Clock::now();
            EndPrepareRenderNodes(BeginPrepareRenderNodes(queue, scenes, lists, nullptr, 0, nullptr));
            Clock::time_point end = Clock::now();
            if (queue.GetNodeCount() != kRendererCount || built != kRendererCount || g_EmptySlot.references.load() != 4 * kRendererCount)
                state.SkipWithError("not every renderer got its node");
            const double serial = Seconds(start, middle), parallel = Seconds(parallelStart, end);
            state.SetIterationTime(parallel);
            bestSerial = std::min(bestSerial, serial);
            bestParallel = std::min(bestParallel, parallel);
        }
        state.counters["serial_best_us"] = bestSerial * 1e6;
        state.counters["parallel_best_us"] = bestParallel * 1e6;
        state.counters["speedup_best"] = bestSerial / bestParallel;
        state.SetItemsProcessed(state.iterations() * kRendererCount);
        g_BestSerial = bestSerial;
        g_BestParallel = bestParallel;
        serialQueue.ReleaseNodes();
        queue.ReleaseNodes();
        ClearRendererTypeCallbacks();
        ResetCameraServices();
        renderers.clear();
        DestroyJobSystem();
    }

    BENCHMARK(BM_PrepareRenderNodes)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(2.0);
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
    if (g_BestParallel <= 0)
        return 1;
    const double speedUp = g_BestSerial / g_BestParallel;
    printf("render-node preparation of %d renderers, %d workers + main thread on %d cores: best %.0f us against %.0f us in a plain loop: "
           "%.2fx as fast\n",
           kRendererCount, WorkerCount(), cores, g_BestParallel * 1e6, g_BestSerial * 1e6, speedUp);
    ReportGoal("RenderNode", speedUp, kRequiredSpeedUp, GoalBound::kAtLeast);
    return 0;
}
