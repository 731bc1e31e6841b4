#pragma once
// What the Metal device's benchmarks share: their run with the best-rate reporter, and the line each
// prints for a pair of sides, the engine's time against its baseline's, saying which way the ratio
// reads, with its goal line.
#include <cmath>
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

// "<what>: <t1> ns <first>, <t2> ns <second>: <first> is <ratio>x as fast as <second>" from the two
// sides' rates (items per second) and the ratio read (first's rate over second's, against a goal of at
// least expected), or with invert "...: the time <first> is <ratio>x the time <second>" (second's
// rate over first's, against a goal of at most expected); then the goal line, which misses when the
// ratio was not measured.
inline void PrintMetalRatioOf(const char* what, double first, const char* firstText, double second, const char* secondText, double ratio,
                              double expected, bool invert)
{
    const int digits = ratio < 10 ? 2 : 1;
    const bool measured = std::isfinite(ratio);
    if (measured && invert)
        std::printf("%s: %.1f ns %s, %.1f ns %s: the time %s is %.*fx the time %s\n", what, 1e9 / first, firstText, 1e9 / second, secondText, firstText, digits,
                    ratio, secondText);
    else if (measured)
        std::printf("%s: %.1f ns %s, %.1f ns %s: %s is %.*fx as fast as %s\n", what, 1e9 / first, firstText, 1e9 / second, secondText, firstText, digits,
                    ratio, secondText);
    ReportGoal(what, ratio, expected, invert ? GoalBound::kAtMost : GoalBound::kAtLeast);
}

// The same line from the best rates of the two benchmark functions.
inline void PrintMetalRatio(const BestRateReporter& reporter, const char* what, const char* firstFunction, const char* firstText, const char* secondFunction,
                            const char* secondText, double expected, bool invert)
{
    const double first = reporter.BestRate(firstFunction);
    const double second = reporter.BestRate(secondFunction);
    PrintMetalRatioOf(what, first, firstText, second, secondText, invert ? MeasuredRatio(second, first) : MeasuredRatio(first, second), expected, invert);
}
