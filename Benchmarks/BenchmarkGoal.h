#pragma once
// What every benchmark tells its reader in one shape: the machine's load when it starts, and each
// figure beside its goal with "met" or "missed", one line a goal:
//   load: <the three averages of /proc/loadavg> on <cores> cores
//   goal: <name>: <figure> against <goal> (<= or >=): met|missed
// scripts/benchmarks.py collects those lines from every benchmark into docs/benchmarks.md's table.
// The cores are those the process may run on (its affinity mask, as taskset sets it), not the
// machine's: a benchmark pinned to two cores of fifteen has two.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

namespace benchmark_goal
{
    // The cores this process may run on: the count of its affinity mask, or the machine's count
    // where the mask cannot be read.
    inline int UsableCores()
    {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        if (sched_getaffinity(0, sizeof(mask), &mask) == 0)
        {
            const int count = CPU_COUNT(&mask);
            if (count > 0)
                return count;
        }
        const unsigned machine = std::thread::hardware_concurrency();
        return machine > 0 ? int(machine) : 1;
    }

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
            std::printf("load: unknown on %d cores\n", UsableCores());
        else
            std::printf("load: %.2f %.2f %.2f on %d cores\n", one, five, fifteen, UsableCores());
        std::fflush(stdout);
        return true;
    }

    inline const bool kLoadReported = ReportMachineLoad();
}

// Keeps the calling thread, and the threads it starts from then on, to the one core.
inline void KeepThreadOnCore(int core)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    sched_setaffinity(0, sizeof(one), &one);
}

enum class GoalBound
{
    kAtMost,   // the ratio must not exceed the goal (a time against a baseline's)
    kAtLeast,  // the ratio must reach the goal (a speed-up, a rate against a baseline's)
};

// A figure for a path that did not run: it misses whatever its goal.
constexpr double kNotMeasured = NAN;

// Whether a figure meets its goal. Any finite figure is compared as it stands, zero and negative
// ones included (a memory growth of 0 or less meets an upper bound); a figure that is not finite
// (kNotMeasured, or a ratio over a zero time) misses.
inline bool GoalMet(double figure, double goal, GoalBound bound)
{
    if (!std::isfinite(figure))
        return false;
    return bound == GoalBound::kAtMost ? figure <= goal : figure >= goal;
}

// The ratio of two measured quantities (times, rates); kNotMeasured unless both are finite and above
// zero, so that a ratio over a path that did not run misses its goal rather than being left out.
inline double MeasuredRatio(double numerator, double denominator)
{
    if (!std::isfinite(numerator) || !std::isfinite(denominator) || numerator <= 0 || denominator <= 0)
        return kNotMeasured;
    return numerator / denominator;
}

// The median of the values (the mean of the middle two for an even count); 0 for none.
inline double MedianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + long(middle), values.end());
    double median = values[middle];
    if (values.size() % 2 == 0)
        median = (median + *std::max_element(values.begin(), values.begin() + long(middle))) / 2;
    return median;
}

// The median (fraction 0.5, as MedianOf) or the value at the fraction's rank (0.95: the 95th
// percentile, the nearest rank); kNotMeasured without values.
inline double PercentileOf(std::vector<double> values, double fraction)
{
    if (values.empty())
        return kNotMeasured;
    if (fraction == 0.5)
        return MedianOf(std::move(values));
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const size_t rank = std::clamp(size_t(std::ceil(fraction * double(n))), size_t(1), n);
    return values[rank - 1];
}

// The goal line of one figure: "unmeasured" in the figure's place when it is not finite.
inline std::string GoalLine(const std::string& name, double figure, double goal, GoalBound bound)
{
    char figureText[32], goalText[32];
    if (std::isfinite(figure))
        std::snprintf(figureText, sizeof figureText, "%.3g", figure);
    else
        std::snprintf(figureText, sizeof figureText, "unmeasured");
    std::snprintf(goalText, sizeof goalText, "%g", goal);
    return "goal: " + name + ": " + figureText + " against " + goalText + (bound == GoalBound::kAtMost ? " (<=): " : " (>=): ") +
           (GoalMet(figure, goal, bound) ? "met" : "missed");
}

// A goal's name for a run on a worker count: "<what>, 1 worker", "<what>, 3 workers".
inline std::string WorkersGoalName(const std::string& what, int workers)
{
    return what + ", " + std::to_string(workers) + (workers == 1 ? " worker" : " workers");
}

// Prints the goal line of one figure and answers whether it met its goal; the only verdict a
// benchmark prints for it. Every goal a benchmark has is printed, measured or not.
inline bool ReportGoal(const std::string& name, double figure, double goal, GoalBound bound)
{
    std::printf("%s\n", GoalLine(name, figure, goal, bound).c_str());
    std::fflush(stdout);
    return GoalMet(figure, goal, bound);
}

// For a benchmark that cannot measure (no context to draw on, a setup or a check that failed): its
// goal line, unmeasured, so that the goal misses rather than going missing; answers the exit code 1.
inline int ReportUnmeasured(const std::string& name, double goal, GoalBound bound)
{
    ReportGoal(name, kNotMeasured, goal, bound);
    return 1;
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
    const double speedUp = MeasuredRatio(reporter.Best(baseline), reporter.Best(engine));
    if (std::isfinite(speedUp))
        std::printf("%s / %s, processor time: %.2fx as fast\n", engine, baseline, speedUp);
    ReportGoal(goalName, speedUp, minimumSpeedUp, GoalBound::kAtLeast);
    return 0;
}
