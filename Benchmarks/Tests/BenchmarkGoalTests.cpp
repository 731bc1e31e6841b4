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
