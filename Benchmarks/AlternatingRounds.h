#pragma once
// Two sides of a benchmark, the engine's path and its baseline, timed in alternating rounds: each
// round runs both, one right after the other, their order turned every round. A side that runs
// right after the other often pays for it (caches the other filled, its workers gone to sleep
// meanwhile), so a round's ratio depends on its order: the rounds come in pairs, one in each order,
// a pair's figure is the geometric mean of its two rounds' ratios, and the figure is the median of
// the pairs'. (The median of the rounds' own ratios falls between the two orders' clusters, or into
// either, as the run happens to go.) A busy stretch of a shared machine that lasts longer than a
// pair falls on both sides of it alike, and the median leaves out the pairs on which one side alone
// was slowed; a ratio of two separately timed bests, or of two medians measured seconds apart,
// moves with the load instead.
// Rounds come in blocks of whole pairs, at least two blocks and at least `minSeconds` of them
// (however few blocks `maxBlocks` allows), and more while the last two blocks' ratios lie more than
// `steady` apart (up to `maxBlocks`, or `maxSeconds` once two blocks are in, so that a slow
// benchmark's run stays within minutes): a figure that still swings is measured for longer, and a
// short one over stretches of the machine's load long enough to meet the next run's. The first
// calls of each side (cold caches, first allocations, lazily made state) are left out.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include <time.h>

#include "Benchmarks/BenchmarkGoal.h"

enum class RoundClock
{
    kWall,              // steady wall-clock time: work on other threads (workers, a rasterizer's) counts
    kThreadProcessor,   // the calling thread's processor time: single-threaded work, what other processes take left out
};

struct AlternatingPlan
{
    int warmUp = 2;           // untimed calls of each side first
    int roundsPerBlock = 16;  // rounds a block (an odd count is rounded up to whole pairs)
    int maxBlocks = 40;       // blocks at most, once minSeconds are measured
    double minSeconds = 3.0;  // wall-clock seconds of rounds at least
    double maxSeconds = 60.0; // and no more blocks after these (two blocks at the least)
    double steady = 1.2;      // the last two blocks' ratios within this factor end the measuring
};

struct AlternatingResult
{
    double firstSeconds = kNotMeasured;   // the median time of a call of each side
    double secondSeconds = kNotMeasured;
    double ratio = kNotMeasured;          // the median of the pairs' figures (first / second)
    int rounds = 0;
    int blocks = 0;
    bool steady = false;                  // whether the last two blocks' ratios agreed within the plan's factor
};

namespace alternating_rounds
{
    inline double Now(RoundClock clock)
    {
        if (clock == RoundClock::kThreadProcessor)
        {
            timespec time{};
            if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time) == 0)
                return double(time.tv_sec) + 1e-9 * double(time.tv_nsec);
            return kNotMeasured;
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // The median of the values; not measured for none.
    inline double Median(std::vector<double> values) { return values.empty() ? kNotMeasured : MedianOf(std::move(values)); }

    // The seconds one call of the side took; not measured when it reports a failure.
    inline double Time(const std::function<bool()>& side, RoundClock clock)
    {
        const double start = Now(clock);
        const bool ok = side();
        const double end = Now(clock);
        return ok ? end - start : kNotMeasured;
    }
}

// Each side does one call's work and answers the seconds of it that count (a side that prepares or
// checks its work times the rest itself), not measured where it failed; a side that fails leaves the
// figures unmeasured (its goal then misses).
inline AlternatingResult TimeAlternatingRoundsTimedBySides(const std::function<double()>& first, const std::function<double()>& second,
                                                           const AlternatingPlan& plan = AlternatingPlan())
{
    using namespace alternating_rounds;
    AlternatingResult result;
    for (int i = 0; i < plan.warmUp; ++i)
        if (!std::isfinite(first()) || !std::isfinite(second()))
            return result;
    std::vector<double> firstTimes, secondTimes, pairs, blockRatios;
    const int roundsPerBlock = std::max(2, plan.roundsPerBlock + plan.roundsPerBlock % 2);
    bool whole = true;  // every round gave a ratio (a zero time gives none)
    const auto started = std::chrono::steady_clock::now();
    for (int block = 0;; ++block)
    {
        std::vector<double> blockPairs;
        for (int round = 0; round < roundsPerBlock; round += 2)
        {
            // A pair: the first side first, then the second side first.
            const double a1 = first(), b1 = second(), b2 = second(), a2 = first();
            if (!std::isfinite(a1) || !std::isfinite(b1) || !std::isfinite(b2) || !std::isfinite(a2))
                return result;
            firstTimes.insert(firstTimes.end(), {a1, a2});
            secondTimes.insert(secondTimes.end(), {b1, b2});
            const double ratio = std::sqrt(MeasuredRatio(a1, b1) * MeasuredRatio(a2, b2));
            if (std::isfinite(ratio))
            {
                pairs.push_back(ratio);
                blockPairs.push_back(ratio);
            }
            else
                whole = false;
        }
        blockRatios.push_back(Median(blockPairs));
        result.blocks = block + 1;
        if (blockRatios.size() >= 2)
        {
            const double last = blockRatios.back(), before = blockRatios[blockRatios.size() - 2];
            const double apart = MeasuredRatio(std::max(last, before), std::min(last, before));
            result.steady = std::isfinite(apart) && apart <= plan.steady;
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            if (seconds >= plan.maxSeconds || (seconds >= plan.minSeconds && (result.steady || result.blocks >= plan.maxBlocks)))
                break;
        }
    }
    result.rounds = int(firstTimes.size());
    result.firstSeconds = Median(firstTimes);
    result.secondSeconds = Median(secondTimes);
    if (whole)
        result.ratio = Median(pairs);
    return result;
}

// Each side does one call's work, all of it timed by the clock, and answers whether it did it right.
inline AlternatingResult TimeAlternatingRounds(const std::function<bool()>& first, const std::function<bool()>& second, RoundClock clock,
                                               const AlternatingPlan& plan = AlternatingPlan())
{
    return TimeAlternatingRoundsTimedBySides([&] { return alternating_rounds::Time(first, clock); },
                                             [&] { return alternating_rounds::Time(second, clock); }, plan);
}

// The seconds on the clock now, for a side that times its own work.
inline double RoundClockSeconds(RoundClock clock) { return alternating_rounds::Now(clock); }

// "<what>: <rounds> alternating rounds in <blocks> blocks, ..." for the reader of the log.
inline void PrintAlternatingRounds(const char* what, const AlternatingResult& result)
{
    std::printf("%s: %d alternating rounds in %d blocks (%s), median %.4g ms against %.4g ms, the median of the ratios of round pairs in "
                "both orders %.3g\n",
                what,
                result.rounds, result.blocks, result.steady ? "the last two agreeing" : "still swinging at the last block", 1e3 * result.firstSeconds,
                1e3 * result.secondSeconds, result.ratio);
    std::fflush(stdout);
}
