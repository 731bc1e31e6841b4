#pragma once
// The main of a benchmark on the managed runtime: declares the benchmark's classes into the named
// image, starts the runtime, runs the benchmarks (their repetitions interleaved) with a best-rate
// reporter, lets the benchmark print its ratios from that reporter and shuts the runtime down.
#include <cstdio>
#include <benchmark/benchmark.h>
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

inline int RunManagedBenchmarks(int argc, char** argv, const char* imageName, void (*declare)(managed::Image*),
                                void (*printRatios)(const BestRateReporter&))
{
    InitializeInterleaved(argc, argv);
    managed::RegisterImageContents(imageName, declare);
    managed::StartupOptions options;
    if (!managed::Startup(options))
    {
        std::fprintf(stderr, "the managed runtime did not start\n");
        return 1;
    }
    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    managed::Shutdown();
    benchmark::Shutdown();
    return 0;
}
