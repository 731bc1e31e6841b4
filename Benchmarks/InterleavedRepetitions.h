#pragma once
// Starts the benchmark library with the repetitions of all benchmarks interleaved, so that a busy
// stretch of a shared machine falls on a benchmark and its baseline alike rather than on one of them
// (the flag given on the command line still wins).
#include <vector>
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkGoal.h"

inline void InitializeInterleaved(int argc, char** argv)
{
    std::vector<char*> arguments(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
}
