// Temporary allocations from the calling thread's stack allocator (the "TempAlloc" label entry
// point) against the system heap, for the same sizes and the same last-in-first-out order. Both run
// in one process, their repetitions interleaved; the closing lines give the ratio of their fastest
// repetitions (the machine may be shared, so the minimum is the steadiest figure) for each burst size,
// against a goal of at least twice as fast.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include "Benchmarks/InterleavedRepetitions.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/EngineStart.h"
#include "Benchmarks/BenchmarkGoal.h"

namespace
{
    // The stack allocator is expected at least this many times as fast as malloc and free.
    const double kRequiredSpeedUp = 2.0;

    // Sizes from 16 to 256 bytes; a burst of blocks live at a time, freed last-in-first-out.
    const size_t kSizeCycle[] = {16, 48, 256, 32, 128, 64, 200, 96, 144, 80, 240, 112, 176, 24, 224, 160};
    const int kSizeCycleLength = sizeof(kSizeCycle) / sizeof(kSizeCycle[0]);
    const int kMaxBlocks = 256;
    size_t BlockSize(int i) { return kSizeCycle[i % kSizeCycleLength]; }

    void TempAllocStack(benchmark::State& state)
    {
        const int kBlocks = static_cast<int>(state.range(0));
        void* blocks[kMaxBlocks];
        for (auto _ : state)
        {
            for (int i = 0; i < kBlocks; ++i)
            {
                blocks[i] = AllocateWithLabel(BlockSize(i), 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
                static_cast<char*>(blocks[i])[0] = static_cast<char>(i);
                benchmark::DoNotOptimize(blocks[i]);
            }
            for (int i = kBlocks - 1; i >= 0; --i)
                FreeWithLabel(blocks[i], kMemTempAlloc);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * kBlocks);
    }

    void SystemMallocFree(benchmark::State& state)
    {
        const int kBlocks = static_cast<int>(state.range(0));
        void* blocks[kMaxBlocks];
        for (auto _ : state)
        {
            for (int i = 0; i < kBlocks; ++i)
            {
                blocks[i] = malloc(BlockSize(i));
                static_cast<char*>(blocks[i])[0] = static_cast<char>(i);
                benchmark::DoNotOptimize(blocks[i]);
            }
            for (int i = kBlocks - 1; i >= 0; --i)
                free(blocks[i]);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * kBlocks);
    }

    double Minimum(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

    // Prints as usual and keeps every repetition's time per iteration.
    class RatioReporter : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns(const std::vector<Run>& runs) override
        {
            for (const Run& run : runs)
                if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                    times[run.run_name.function_name + "/" + run.run_name.args].push_back(run.GetAdjustedCPUTime());
            ConsoleReporter::ReportRuns(runs);
        }
        std::map<std::string, std::vector<double>> times;
    };
}

BENCHMARK(TempAllocStack)->Arg(8)->Arg(64)->Arg(256)->Repetitions(15);
BENCHMARK(SystemMallocFree)->Arg(8)->Arg(64)->Arg(256)->Repetitions(15);

int main(int argc, char** argv)
{
    // Started the way the runtime starts: the main thread gets its 1 MB temporary stack.
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    InitializeInterleaved(argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char* burst : {"8", "64", "256"})
    {
        auto stack = reporter.times.find(std::string("TempAllocStack/") + burst);
        auto heap = reporter.times.find(std::string("SystemMallocFree/") + burst);
        const double speedUp = stack != reporter.times.end() && heap != reporter.times.end() ? MeasuredRatio(Minimum(heap->second), Minimum(stack->second))
                                                                                           : kNotMeasured;
        if (std::isfinite(speedUp))
            printf("TempAlloc stack vs malloc/free, %s live blocks (fastest repetitions): %.2fx faster\n", burst, speedUp);
        ReportGoal(std::string("Memory, ") + burst + " live blocks", speedUp, kRequiredSpeedUp, GoalBound::kAtLeast);
    }
    return 0;
}
