#pragma once
// A console reporter that also keeps, per benchmark function, the best and the median items-per-second
// rate of its repetitions and its best and median wall-clock time per iteration (which, unlike the
// processor-time rates, includes work on other threads: a rasterizer's, a render worker's), for the
// ratios a benchmark prints at the end of its run. On a loaded machine the median of interleaved
// repetitions moves less from run to run than the best.
#include <algorithm>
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
                m_Walls[run.run_name.function_name].push_back(seconds);
                double& bestWall = m_BestWall[run.run_name.function_name];
                if (bestWall == 0 || seconds < bestWall)
                    bestWall = seconds;
            }
            auto it = run.counters.find("items_per_second");
            if (it == run.counters.end())
                continue;
            m_Rates[run.run_name.function_name].push_back(it->second);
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

    // The median rate of the named function's repetitions; 0 when it did not run.
    double MedianRate(const std::string& function) const { return Median(m_Rates, function); }

    // The median wall-clock seconds per iteration of the named function's repetitions; 0 when it did not run.
    double MedianWallSeconds(const std::string& function) const { return Median(m_Walls, function); }

private:
    static double Median(const std::map<std::string, std::vector<double>>& values, const std::string& function)
    {
        auto it = values.find(function);
        if (it == values.end() || it->second.empty())
            return 0.0;
        return MedianOf(it->second);
    }

    std::map<std::string, double> m_BestRate;
    std::map<std::string, double> m_BestWall;
    std::map<std::string, std::vector<double>> m_Rates;
    std::map<std::string, std::vector<double>> m_Walls;
};
