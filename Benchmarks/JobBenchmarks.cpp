// A parallel for over 1,000,000 cheap items on the job system against the same loop on one thread.
// Each iteration times the serial loop and then the parallel for, so both see the same machine
// load; the goal reads the median of the iterations' own speed-ups (the speed-up of the best times,
// which swung 2x between two runs of a loaded machine as the best serial and the best parallel
// time fell in different stretches, and of the mean times are printed beside it), for every worker
// count (the job system's own, one fewer than the cores the process may use, and one, unless that
// is the same count) against the goal of at least 1.6 times as fast; a goal line for each count.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>
#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/SpeedUpRuns.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Threads/ProcessorCount.h"
#include "Runtime/Utilities/EngineStart.h"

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
    // memory bandwidth. Both sides run this same out-of-line loop.
    __attribute__((noinline)) uint64_t RunItems(size_t begin, size_t end)
    {
        uint64_t sum = 0;
        for (size_t i = begin; i < end; ++i)
            sum += Work(Work(uint32_t(i) * 2654435761U));
        return sum;
    }

    struct Items
    {
        JobRange ranges[kMaxJobRanges];
        uint64_t sums[kMaxJobRanges];

        static void RangeJob(void* userData, unsigned index)
        {
            Items* items = static_cast<Items*>(userData);
            const JobRange& range = items->ranges[index];
            items->sums[index] = RunItems(range.startIndex, range.startIndex + range.count);
        }
    };

    typedef std::chrono::steady_clock Clock;

    double Seconds(Clock::time_point from, Clock::time_point to)
    {
        return std::chrono::duration<double>(to - from).count();
    }

    // Argument: the number of worker threads, 0 for the job system's own choice (processors - 1).
    void BM_ParallelForAgainstSerial(benchmark::State& state)
    {
        int workers = int(state.range(0));
        CreateJobQueue("Velto Job System", "Worker Thread", workers == 0 ? -1 : workers);
        Items items;
        SpeedUpTimes times;
        for (auto _ : state)
        {
            Clock::time_point start = Clock::now();
            size_t count = kItemCount;
            benchmark::DoNotOptimize(count);
            uint64_t serialSum = RunItems(0, count);
            benchmark::DoNotOptimize(serialSum);

            Clock::time_point middle = Clock::now();
            int rangeCount = ConfigureJobRanges(items.ranges, kItemCount, kMinItemsPerJob);
            JobFence fence;
            ScheduleJobForEach(fence, &Items::RangeJob, &items, rangeCount);
            SyncFence(fence); // the main thread helps, then sleeps until the last job is done
            uint64_t parallelSum = 0;
            for (int i = 0; i < rangeCount; ++i)
                parallelSum += items.sums[i];
            Clock::time_point end = Clock::now();

            if (parallelSum != serialSum)
                state.SkipWithError("the parallel sum differs from the serial one");
            double serial = Seconds(start, middle), parallel = Seconds(middle, end);
            state.SetIterationTime(parallel);
            times.Add(serial, parallel);
        }
        times.WriteCounters(state, GetJobQueueThreadCount());
        state.SetItemsProcessed(state.iterations() * kItemCount);
        DestroyJobSystem();
    }

}

int main(int argc, char** argv)
{
    // The job system's own worker count, for the goal line of a run that measured nothing.
    const int ownWorkers = JobQueueThreadCountFor(-1, UsableProcessorCount());
    const std::string ownGoal = "Job, " + std::to_string(ownWorkers) + (ownWorkers == 1 ? " worker" : " workers");
    if (benchmark_goal::UsableCores() < 2)
    {
        printf("one core: the jobs have no second core to run on, nothing to measure\n");
        return ReportUnmeasured(ownGoal, kRequiredSpeedUp, GoalBound::kAtLeast);
    }
    // Started the way the runtime starts: this thread is the main thread, with its allocators.
    if (!StartEngine(EngineStartProfile::kCore))
        return ReportUnmeasured(ownGoal, kRequiredSpeedUp, GoalBound::kAtLeast);
    // The job system's own worker count, and one worker where that is another count: on two cores
    // both are one worker, measured once.
    auto* parallelFor = benchmark::RegisterBenchmark("BM_ParallelForAgainstSerial", &BM_ParallelForAgainstSerial);
    parallelFor->Arg(0)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(2.0);
    if (JobQueueThreadCountFor(-1, UsableProcessorCount()) != 1)
        parallelFor->Arg(1);
    benchmark::Initialize(&argc, argv);
    SpeedUpReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const int cores = benchmark_goal::UsableCores();
    bool ok = !reporter.failed && !reporter.results.empty();
    if (reporter.results.empty())
        ReportGoal(ownGoal, kNotMeasured, kRequiredSpeedUp, GoalBound::kAtLeast);
    for (const SpeedUpResult& r : reporter.results)
    {
        printf("parallel for, %d worker%s + main thread on %d cores: the median iteration %.2fx as fast as its serial loop "
               "(best %.0f us against %.0f us serial: %.2fx; mean times: %.2fx)\n",
               r.workers, r.workers == 1 ? "" : "s", cores, r.speedUpMedian, r.parallelBest, r.serialBest, r.speedUpBest, r.speedUpMean);
        ReportGoal("Job, " + std::to_string(r.workers) + (r.workers == 1 ? " worker" : " workers"), r.speedUpMedian, kRequiredSpeedUp, GoalBound::kAtLeast);
    }
    return ok ? 0 : 1;
}
