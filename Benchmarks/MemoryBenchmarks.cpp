// Temporary allocations from the calling thread's stack allocator (the "TempAlloc" label entry
// point) against the system heap, for the same sizes and the same last-in-first-out order. Both run
// in one process; the closing line gives the ratio of their fastest repetitions (the machine may be
// shared, so the minimum is the steadiest figure).
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/CurrentThread.h"

namespace
{
    // Sizes from 16 to 256 bytes, eight blocks live at a time.
    const size_t kSizes[] = {16, 48, 256, 32, 128, 64, 200, 96};
    const int kBlocks = sizeof(kSizes) / sizeof(kSizes[0]);

    void TempAllocStack(benchmark::State& state)
    {
        void* blocks[kBlocks];
        for (auto _ : state)
        {
            for (int i = 0; i < kBlocks; ++i)
            {
                blocks[i] = AllocateWithLabel(kSizes[i], 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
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
        void* blocks[kBlocks];
        for (auto _ : state)
        {
            for (int i = 0; i < kBlocks; ++i)
            {
                blocks[i] = malloc(kSizes[i]);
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
                    times[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
            ConsoleReporter::ReportRuns(runs);
        }
        std::map<std::string, std::vector<double>> times;
    };
}

BENCHMARK(TempAllocStack)->Repetitions(15);
BENCHMARK(SystemMallocFree)->Repetitions(15);

int main(int argc, char** argv)
{
    // Started the way the runtime starts: the main thread gets its 1 MB temporary stack.
    SetMainThreadID(CurrentThreadID());
    GetMemoryManager().InitializeMainThreadAllocators();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto stack = reporter.times.find("TempAllocStack");
    auto heap = reporter.times.find("SystemMallocFree");
    if (stack != reporter.times.end() && heap != reporter.times.end())
        printf("TempAlloc stack vs malloc/free (fastest repetitions): %.2fx faster\n", Minimum(heap->second) / Minimum(stack->second));
    return 0;
}
