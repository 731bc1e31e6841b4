#pragma once
// What the Metal device's benchmarks share: their run with the best-rate reporter, and the line each
// prints for a pair of benchmarks, the faster one's time against the slower one's with the expected
// ratio.
#include <cstdio>

#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/BenchmarkGoal.h"

// Runs the benchmarks the command line selects; the reporter then holds their best rates.
inline void RunMetalBenchmarks(int argc, char** argv, BestRateReporter& reporter)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

// "<what>: <t1> ns <first>, <t2> ns <second>: <text> <ratio>x<note>" from the best rates of the two
// benchmark functions, the ratio being first's rate over second's (inverted when invert is set); the
// note names the expectation when the ratio misses it (at least expected, or at most when invert).
// Nothing when either did not run.
inline void PrintMetalRatio(const BestRateReporter& reporter, const char* what, const char* firstFunction, const char* firstText, const char* secondFunction,
                            const char* secondText, const char* ratioText, double expected, bool invert)
{
    const double first = reporter.BestRate(firstFunction);
    const double second = reporter.BestRate(secondFunction);
    if (first <= 0 || second <= 0)
        return;
    const double ratio = invert ? second / first : first / second;
    const bool met = invert ? ratio <= expected : ratio >= expected;
    char note[64] = "";
    if (!met)
        std::snprintf(note, sizeof(note), " (%s the expected %gx)", invert ? "above" : "below", expected);
    std::printf("%s: %.1f ns %s, %.1f ns %s: %s %.*fx%s\n", what, 1e9 / first, firstText, 1e9 / second, secondText, ratioText, ratio < 10 ? 2 : 1, ratio, note);
    ReportGoal(what, ratio, expected, invert ? GoalBound::kAtMost : GoalBound::kAtLeast);
}
