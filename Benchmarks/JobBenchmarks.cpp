// A parallel for over 1,000,000 cheap items on the job system against the same loop on one thread,
// for every worker count (the job system's own, one fewer than the cores the process may use, and
// one, unless that is the same count), against the goal of at least 1.6 times as fast; a goal line
// for each count. The two are timed in alternating rounds of one loop each (wall-clock time: the
// jobs run on the workers), and the goal reads the median of round pairs in both orders, measured
// for at least twenty seconds in blocks of about two: the parallel for keeps both threads of a
// two-core run busy, so its time goes with how much of the two cores the machine gives the process,
// which moves with the load over seconds: the median of two seconds of iterations that each ran the
// serial loop first (the workers asleep meanwhile) gave 1.11 and 1.88 in two runs side by side.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "Benchmarks/AlternatingRounds.h"
#include "Benchmarks/BenchmarkGoal.h"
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

    // The serial loop, and the parallel for whose per-range sums must add up to the serial sum.
    struct Loops
    {
        Items items;
        uint64_t serialSum = 0;

        bool Serial()
        {
            size_t count = kItemCount;
            benchmark::DoNotOptimize(count);
            uint64_t sum = RunItems(0, count);
            benchmark::DoNotOptimize(sum);
            return sum == serialSum;
        }

        bool Parallel()
        {
            const int rangeCount = ConfigureJobRanges(items.ranges, kItemCount, kMinItemsPerJob);
            JobFence fence;
            ScheduleJobForEach(fence, &Items::RangeJob, &items, rangeCount);
            SyncFence(fence); // the main thread helps, then sleeps until the last job is done
            uint64_t sum = 0;
            for (int i = 0; i < rangeCount; ++i)
                sum += items.sums[i];
            if (sum != serialSum)
                std::printf("the parallel sum differs from the serial one\n");
            return sum == serialSum;
        }
    };

    // The alternating rounds on a job queue of `workers` (0 for the job system's own choice); its goal line.
    bool MeasureWorkers(int workers, Loops& loops)
    {
        CreateJobQueue("Velto Job System", "Worker Thread", workers == 0 ? -1 : workers);
        const int threads = GetJobQueueThreadCount();
        const AlternatingPlan plan{.roundsPerBlock = 1000, .minSeconds = 20.0, .maxSeconds = 50.0, .steady = 1.1};
        const AlternatingResult rounds = TimeAlternatingRounds([&] { return loops.Serial(); }, [&] { return loops.Parallel(); }, RoundClock::kWall, plan);
        DestroyJobSystem();
        const std::string title = "serial loop against the parallel for on " + std::to_string(threads) + (threads == 1 ? " worker" : " workers");
        PrintAlternatingRounds(title.c_str(), rounds);
        if (std::isfinite(rounds.ratio))
            std::printf("parallel for, %d worker%s + main thread on %d cores: %.0f us against %.0f us serial, %.2fx as fast (the median of the round "
                        "pairs)\n",
                        threads, threads == 1 ? "" : "s", benchmark_goal::UsableCores(), 1e6 * rounds.secondSeconds, 1e6 * rounds.firstSeconds,
                        rounds.ratio);
        ReportGoal(WorkersGoalName("Job", threads), rounds.ratio, kRequiredSpeedUp, GoalBound::kAtLeast);
        return std::isfinite(rounds.ratio);
    }
}

int main()
{
    // The job system's own worker count, for the goal line of a run that measured nothing.
    const int ownWorkers = JobQueueThreadCountFor(-1, UsableProcessorCount());
    if (benchmark_goal::UsableCores() < 2)
    {
        printf("one core: the jobs have no second core to run on, nothing to measure\n");
        return ReportUnmeasured(WorkersGoalName("Job", ownWorkers), kRequiredSpeedUp, GoalBound::kAtLeast);
    }
    // Started the way the runtime starts: this thread is the main thread, with its allocators.
    if (!StartEngine(EngineStartProfile::kCore))
        return ReportUnmeasured(WorkersGoalName("Job", ownWorkers), kRequiredSpeedUp, GoalBound::kAtLeast);
    Loops loops;
    loops.serialSum = RunItems(0, kItemCount);
    // The job system's own worker count, and one worker where that is another count: on two cores
    // both are one worker, measured once.
    bool ok = MeasureWorkers(0, loops);
    if (ownWorkers != 1)
        ok = MeasureWorkers(1, loops) && ok;
    return ok ? 0 : 1;
}
