// The verdict every benchmark's goal line gives, and the cores the benchmarks count.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <sched.h>

#include "Benchmarks/BenchmarkGoal.h"

namespace
{
    TEST(BenchmarkGoal, AFigureMeetsOrMissesByItsBoundAlone)
    {
        struct Case { double figure, goal; GoalBound bound; bool met; };
        const double infinity = std::numeric_limits<double>::infinity();
        const Case cases[] = {
            {0.5, 1.0, GoalBound::kAtMost, true},
            {1.0, 1.0, GoalBound::kAtMost, true},
            {1.01, 1.0, GoalBound::kAtMost, false},
            // A growth of nothing or less is within an upper bound.
            {0.0, 2.0, GoalBound::kAtMost, true},
            {-0.7, 2.0, GoalBound::kAtMost, true},
            {2.0, 2.0, GoalBound::kAtLeast, true},
            {1.99, 2.0, GoalBound::kAtLeast, false},
            {0.0, 0.5, GoalBound::kAtLeast, false},
            {-1.0, -2.0, GoalBound::kAtLeast, true},
            // What did not run, or a ratio over a zero time, misses either way.
            {kNotMeasured, 2.0, GoalBound::kAtMost, false},
            {kNotMeasured, 2.0, GoalBound::kAtLeast, false},
            {infinity, 2.0, GoalBound::kAtLeast, false},
            {-infinity, 2.0, GoalBound::kAtMost, false},
        };
        for (const Case& c : cases)
        {
            EXPECT_EQ(c.met, GoalMet(c.figure, c.goal, c.bound)) << c.figure << (c.bound == GoalBound::kAtMost ? " <= " : " >= ") << c.goal;
            EXPECT_EQ(c.met, ReportGoal("case", c.figure, c.goal, c.bound)) << c.figure;
        }
    }

    // A ratio over a path that did not run (a best rate or time of zero, never set) is no figure, and
    // its goal line says so and misses, whichever way the goal reads.
    TEST(BenchmarkGoal, ARatioOverAMissingFigureIsUnmeasuredAndMisses)
    {
        struct Case { double numerator, denominator; bool measured; };
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const Case cases[] = {
            {3.0, 2.0, true}, {0.0, 2.0, false}, {2.0, 0.0, false}, {-1.0, 2.0, false}, {2.0, -1.0, false}, {nan, 2.0, false}, {2.0, nan, false},
        };
        for (const Case& c : cases)
        {
            const double ratio = MeasuredRatio(c.numerator, c.denominator);
            EXPECT_EQ(c.measured, std::isfinite(ratio)) << c.numerator << " / " << c.denominator;
            if (c.measured)
                EXPECT_DOUBLE_EQ(c.numerator / c.denominator, ratio);
            for (GoalBound bound : {GoalBound::kAtMost, GoalBound::kAtLeast})
                if (!c.measured)
                {
                    EXPECT_FALSE(ReportGoal("case", ratio, 1e9, bound));
                    EXPECT_FALSE(ReportGoal("case", ratio, -1e9, bound));
                }
        }
        // The lines scripts/benchmarks.py reads: a measured figure, and a missing one (what a figure of
        // -1 for "nothing measured" once printed as "met").
        EXPECT_EQ("goal: Frame ms: 12.5 against 20 (<=): met", GoalLine("Frame ms", 12.5, 20, GoalBound::kAtMost));
        EXPECT_EQ("goal: Speed: 0.5 against 1.5 (>=): missed", GoalLine("Speed", 0.5, 1.5, GoalBound::kAtLeast));
        EXPECT_EQ("goal: Frame ms: unmeasured against 20 (<=): missed", GoalLine("Frame ms", kNotMeasured, 20, GoalBound::kAtMost));
        EXPECT_EQ("goal: Speed: unmeasured against 1.5 (>=): missed", GoalLine("Speed", MeasuredRatio(0, 3), 1.5, GoalBound::kAtLeast));
    }

    TEST(BenchmarkGoal, CountsTheCoresOfTheAffinityMask)
    {
        cpu_set_t original;
        CPU_ZERO(&original);
        ASSERT_EQ(0, sched_getaffinity(0, sizeof(original), &original));
        EXPECT_EQ(CPU_COUNT(&original), benchmark_goal::UsableCores());
        int first = 0;
        while (!CPU_ISSET(first, &original))
            ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        ASSERT_EQ(0, sched_setaffinity(0, sizeof(one), &one));
        EXPECT_EQ(1, benchmark_goal::UsableCores());
        ASSERT_EQ(0, sched_setaffinity(0, sizeof(original), &original));
    }
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
