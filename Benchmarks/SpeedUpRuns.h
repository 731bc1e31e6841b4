#pragma once
// A serial baseline timed against a parallel path over a benchmark's iterations: the best and the
// summed times, written as the run's counters, and a console reporter that keeps each run's counters
// for the check after the runs.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkGoal.h"

#include <algorithm>
#include <vector>

// The workers a benchmark runs its jobs on: at most `most`, and one fewer than the cores the process
// may use (the main thread keeps one).
inline int WorkersOnUsableCores(int most) { return std::max(1, std::min(most, benchmark_goal::UsableCores() - 1)); }

// The speed-up a goal set for four threads (three workers and the main thread) asks of `threads`:
// the same share of parallel work, by Amdahl's law. A goal of 2x on four threads is two thirds of
// the work in parallel, which gives 1.5x on two.
inline double SpeedUpGoalOnThreads(double goalOnFour, int threads)
{
    const double parallelShare = (1.0 - 1.0 / goalOnFour) / 0.75;
    return 1.0 / ((1.0 - parallelShare) + parallelShare / double(threads));
}

struct SpeedUpTimes
{
    double bestSerial = 1e9, bestParallel = 1e9, totalSerial = 0, totalParallel = 0;
    // serial / parallel of each iteration: the two times of one iteration run back to back, so a busy
    // stretch of a shared machine falls on both, and the median of these pairs leaves the stretches
    // that fell on one of them out.
    std::vector<double> pairSpeedUps;

    void Add(double serial, double parallel)
    {
        bestSerial = std::min(bestSerial, serial);
        bestParallel = std::min(bestParallel, parallel);
        totalSerial += serial;
        totalParallel += parallel;
        if (parallel > 0)
            pairSpeedUps.push_back(serial / parallel);
    }

    // "workers", "serial_best_us", "parallel_best_us", "speedup_best", "speedup_mean" and
    // "speedup_median" (of the iterations' own pairs).
    void WriteCounters(benchmark::State& state, int workers) const
    {
        state.counters["workers"] = workers;
        state.counters["serial_best_us"] = bestSerial * 1e6;
        state.counters["parallel_best_us"] = bestParallel * 1e6;
        state.counters["speedup_best"] = bestSerial / bestParallel;
        state.counters["speedup_mean"] = totalSerial / totalParallel;
        state.counters["speedup_median"] = MedianOf(pairSpeedUps);
    }
};

struct SpeedUpResult
{
    int workers;
    double serialBest, parallelBest, speedUpBest, speedUpMean, speedUpMedian;
};

// Keeps the counters SpeedUpTimes wrote for every run beside the usual console output; failed tells
// whether a run reported an error.
class SpeedUpReporter : public benchmark::ConsoleReporter
{
public:
    SpeedUpReporter() : ConsoleReporter(OO_Tabular) {}
    std::vector<SpeedUpResult> results;
    bool failed = false;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                failed = true;
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            auto counter = [&](const char* name) { return double(run.counters.at(name)); };
            // No pair (or no counter) gives no median: its goal misses rather than reading a zero.
            const double median = run.counters.count("speedup_median") != 0 && counter("speedup_median") > 0 ? counter("speedup_median") : kNotMeasured;
            results.push_back(SpeedUpResult{int(counter("workers")), counter("serial_best_us"), counter("parallel_best_us"),
                                            counter("speedup_best"), counter("speedup_mean"), median});
        }
        ConsoleReporter::ReportRuns(runs);
    }
};
