#pragma once
// What every benchmark tells its reader in one shape: the machine's load when it starts, and each
// ratio beside its goal with "met" or "missed", one line a goal:
//   load: <the three averages of /proc/loadavg> on <cores> cores
//   goal: <name>: <ratio> against <goal> (<= or >=): met|missed
// scripts/benchmarks.py collects those lines from every benchmark into docs/benchmarks.md's table.
#include <cstdio>
#include <string>
#include <thread>

namespace benchmark_goal
{
    // Prints the load line; run once at start-up by the static below.
    inline bool ReportMachineLoad()
    {
        double one = -1, five = -1, fifteen = -1;
        if (std::FILE* file = std::fopen("/proc/loadavg", "r"))
        {
            if (std::fscanf(file, "%lf %lf %lf", &one, &five, &fifteen) != 3)
                one = five = fifteen = -1;
            std::fclose(file);
        }
        if (one < 0)
            std::printf("load: unknown on %u cores\n", std::thread::hardware_concurrency());
        else
            std::printf("load: %.2f %.2f %.2f on %u cores\n", one, five, fifteen, std::thread::hardware_concurrency());
        std::fflush(stdout);
        return true;
    }

    inline const bool kLoadReported = ReportMachineLoad();
}

enum class GoalBound
{
    kAtMost,   // the ratio must not exceed the goal (a time against a baseline's)
    kAtLeast,  // the ratio must reach the goal (a speed-up, a rate against a baseline's)
};

// Prints the goal line of one ratio and answers whether it met its goal. A ratio that is not a finite
// positive number (a path that did not run) misses.
inline bool ReportGoal(const std::string& name, double ratio, double goal, GoalBound bound)
{
    const bool measured = ratio > 0 && ratio < 1e300;
    const bool met = measured && (bound == GoalBound::kAtMost ? ratio <= goal : ratio >= goal);
    std::printf("goal: %s: %.3g against %g (%s): %s\n", name.c_str(), ratio, goal, bound == GoalBound::kAtMost ? "<=" : ">=",
                met ? "met" : "missed");
    std::fflush(stdout);
    return met;
}

// For a benchmark of two functions doing the same work, the engine's and its baseline's: a main that
// runs them and prints the baseline's best processor time per iteration over the engine's (how
// many times as fast the engine is) against a goal of at least minimumSpeedUp.
#include <benchmark/benchmark.h>

#include <map>
#include <vector>

class BestTimeReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.run_type == Run::RT_Aggregate || run.error_occurred || run.iterations <= 0)
                continue;
            const double seconds = run.cpu_accumulated_time / double(run.iterations);
            double& best = m_Best[run.run_name.function_name];
            if (best == 0 || seconds < best)
                best = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Best(const std::string& function) const
    {
        auto it = m_Best.find(function);
        return it != m_Best.end() ? it->second : 0.0;
    }

private:
    std::map<std::string, double> m_Best;
};

inline int RunSpeedUpGoalMain(int argc, char** argv, const char* goalName, const char* engine, const char* baseline, double minimumSpeedUp)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double engineTime = reporter.Best(engine), baselineTime = reporter.Best(baseline);
    if (engineTime > 0 && baselineTime > 0)
    {
        std::printf("%s / %s, processor time: %.2fx as fast\n", engine, baseline, baselineTime / engineTime);
        ReportGoal(goalName, baselineTime / engineTime, minimumSpeedUp, GoalBound::kAtLeast);
    }
    return 0;
}
