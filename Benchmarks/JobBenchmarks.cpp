// A parallel for over 1,000,000 cheap items on the job system against the same loop on one thread.
// Prints the speed-up for every worker count it tried and checks it: with 2 or more processors the
// jobs must be at least 1.6 times as fast as the serial loop.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Threads/CurrentThread.h"

namespace
{
    const int kItemCount = 1000000;
    const int kMinItemsPerJob = 1024;
    const double kRequiredSpeedUp = 1.6;

    // A few nanoseconds of integer mixing per item.
    inline uint32_t Work(uint32_t value)
    {
        value ^= value >> 16;
        value *= 0x7feb352dU;
        value ^= value >> 15;
        value *= 0x846ca68bU;
        value ^= value >> 16;
        return value;
    }

    // The items are computed from their index and summed per range: the loop measures work, not
    // memory bandwidth.
    struct Items
    {
        JobRange ranges[kMaxJobRanges];
        uint64_t sums[kMaxJobRanges];

        // One out-of-line loop for both sides, so that both run the same machine code.
        __attribute__((noinline)) static uint64_t Run(size_t begin, size_t end)
        {
            uint64_t sum = 0;
            for (size_t i = begin; i < end; ++i)
                sum += Work(Work(uint32_t(i) * 2654435761U));
            return sum;
        }

        static void RangeJob(void* userData, unsigned index)
        {
            Items* items = static_cast<Items*>(userData);
            const JobRange& range = items->ranges[index];
            items->sums[index] = Run(range.startIndex, range.startIndex + range.count);
        }
    };

    uint64_t s_SerialSum = 0;

    Items& SharedItems()
    {
        static Items s_Items;
        return s_Items;
    }

    void BM_SerialLoop(benchmark::State& state)
    {
        uint64_t sum = 0;
        for (auto _ : state)
        {
            size_t count = kItemCount;
            benchmark::DoNotOptimize(count);
            sum = Items::Run(0, count);
            benchmark::DoNotOptimize(sum);
        }
        s_SerialSum = sum;
        state.SetItemsProcessed(state.iterations() * kItemCount);
    }

    // Argument: the number of worker threads, 0 for the job system's own choice.
    void BM_ParallelFor(benchmark::State& state)
    {
        int workers = int(state.range(0));
        CreateJobQueue("Velto Job System", "Worker Thread", workers == 0 ? -1 : workers);
        state.counters["workers"] = GetJobQueueThreadCount();
        Items& items = SharedItems();
        for (auto _ : state)
        {
            int rangeCount = ConfigureJobRanges(items.ranges, kItemCount, kMinItemsPerJob);
            JobFence fence;
            ScheduleJobForEach(fence, &Items::RangeJob, &items, rangeCount);
            SyncFence(fence); // the main thread helps, then sleeps until the last job is done
            uint64_t sum = 0;
            for (int i = 0; i < rangeCount; ++i)
                sum += items.sums[i];
            benchmark::DoNotOptimize(sum);
            if (s_SerialSum != 0 && sum != s_SerialSum)
                state.SkipWithError("the parallel sum differs from the serial one");
        }
        state.SetItemsProcessed(state.iterations() * kItemCount);
        DestroyJobSystem();
    }

    // Other processes share the machine: each side is measured several times and its best time
    // is compared.
    const int kRepetitions = 5;
    BENCHMARK(BM_SerialLoop)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(kRepetitions);
    BENCHMARK(BM_ParallelFor)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(kRepetitions);

    // Keeps the best real time of every benchmark beside the usual console output.
    class RecordingReporter : public benchmark::ConsoleReporter
    {
    public:
        RecordingReporter() : ConsoleReporter(OO_Tabular) {}
        std::map<std::string, double> realTimes;

        void ReportRuns(const std::vector<Run>& runs) override
        {
            for (const Run& run : runs)
            {
                if (run.error_occurred || run.run_type != Run::RT_Iteration)
                    continue;
                std::string name = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
                double time = run.GetAdjustedRealTime();
                auto found = realTimes.find(name);
                if (found == realTimes.end() || time < found->second)
                    realTimes[name] = time;
            }
            ConsoleReporter::ReportRuns(runs);
        }
    };
}

int main(int argc, char** argv)
{
    SetMainThreadID(CurrentThreadID());
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    int cores = int(sysconf(_SC_NPROCESSORS_ONLN));
    auto serial = reporter.realTimes.find("BM_SerialLoop");
    if (serial == reporter.realTimes.end())
        return 0; // filtered out: nothing to compare
    bool ok = true;
    for (const auto& entry : reporter.realTimes)
    {
        if (entry.first.rfind("BM_ParallelFor/", 0) != 0)
            continue;
        int workers = atoi(entry.first.c_str() + strlen("BM_ParallelFor/"));
        int threads = (workers == 0 ? JobQueueThreadCountFor(-1, cores) : workers) + 1; // workers + the waiting main thread
        double speedUp = serial->second / entry.second;
        bool checked = cores >= 2;
        bool passed = speedUp >= kRequiredSpeedUp;
        printf("parallel for, %d worker%s (%d threads on %d cores): best %.0f us against %.0f us serial: %.2fx%s\n",
               threads - 1, threads - 1 == 1 ? "" : "s", threads, cores, entry.second, serial->second, speedUp,
               !checked ? " (not checked: 1 core)" : passed ? " (ok, at least 1.6x)" : " (FAILED: below 1.6x)");
        if (checked && !passed)
            ok = false;
    }
    return ok ? 0 : 1;
}
