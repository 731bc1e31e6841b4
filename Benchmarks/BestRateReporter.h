#pragma once
// A console reporter that also keeps, per benchmark function, the best items-per-second rate of its
// repetitions and its best wall-clock time per iteration (which, unlike the processor-time rates,
// includes work on other threads: a rasterizer's, a render worker's), for the ratios a benchmark
// prints at the end of its run.
#include <map>
#include <string>
#include <vector>
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkGoal.h"

class BestRateReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.run_type == Run::RT_Aggregate)
                continue;
            if (run.iterations > 0)
            {
                const double seconds = run.real_accumulated_time / double(run.iterations);
                double& bestWall = m_BestWall[run.run_name.function_name];
                if (bestWall == 0 || seconds < bestWall)
                    bestWall = seconds;
            }
            auto it = run.counters.find("items_per_second");
            if (it == run.counters.end())
                continue;
            double& best = m_BestRate[run.run_name.function_name];
            if (it->second > best)
                best = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The best rate of the named benchmark function; 0 when it did not run.
    double BestRate(const std::string& function) const
    {
        auto it = m_BestRate.find(function);
        return it != m_BestRate.end() ? it->second : 0.0;
    }

    // The best wall-clock seconds per iteration of the named benchmark function; 0 when it did not run.
    double BestWallSeconds(const std::string& function) const
    {
        auto it = m_BestWall.find(function);
        return it != m_BestWall.end() ? it->second : 0.0;
    }

private:
    std::map<std::string, double> m_BestRate;
    std::map<std::string, double> m_BestWall;
};
