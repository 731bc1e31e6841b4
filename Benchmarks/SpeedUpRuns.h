#pragma once
// A serial baseline timed against a parallel path over a benchmark's iterations: the best and the
// summed times, written as the run's counters, and a console reporter that keeps each run's counters
// for the check after the runs.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkGoal.h"

#include <algorithm>
#include <vector>

struct SpeedUpTimes
{
    double bestSerial = 1e9, bestParallel = 1e9, totalSerial = 0, totalParallel = 0;

    void Add(double serial, double parallel)
    {
        bestSerial = std::min(bestSerial, serial);
        bestParallel = std::min(bestParallel, parallel);
        totalSerial += serial;
        totalParallel += parallel;
    }

    // "workers", "serial_best_us", "parallel_best_us", "speedup_best" and "speedup_mean".
    void WriteCounters(benchmark::State& state, int workers) const
    {
        state.counters["workers"] = workers;
        state.counters["serial_best_us"] = bestSerial * 1e6;
        state.counters["parallel_best_us"] = bestParallel * 1e6;
        state.counters["speedup_best"] = bestSerial / bestParallel;
        state.counters["speedup_mean"] = totalSerial / totalParallel;
    }
};

struct SpeedUpResult
{
    int workers;
    double serialBest, parallelBest, speedUpBest, speedUpMean;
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
            results.push_back(SpeedUpResult{int(counter("workers")), counter("serial_best_us"), counter("parallel_best_us"),
                                            counter("speedup_best"), counter("speedup_mean")});
        }
        ConsoleReporter::ReportRuns(runs);
    }
};
