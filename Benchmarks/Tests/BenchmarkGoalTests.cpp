// The verdict every benchmark's goal line gives, the figure of alternating rounds, the cores the
// benchmarks count, and the frames a played run of the game gives them.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

#include "Benchmarks/AlternatingRounds.h"
#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/PlayedFrameReader.h"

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

    // Alternating rounds of two scripted sides: each call answers the seconds its script gives for
    // that call (the warm-up calls first), so the rounds' figures follow from the scripts alone.
    struct ScriptedSide
    {
        std::vector<double> seconds;
        std::string* calls = nullptr;
        char name = 'a';
        size_t next = 0;

        double operator()()
        {
            if (calls != nullptr)
                *calls += name;
            const double value = next < seconds.size() ? seconds[next] : seconds.back();
            ++next;
            return value;
        }
    };

    AlternatingPlan ScriptedPlan(int maxBlocks)
    {
        AlternatingPlan plan;
        plan.warmUp = 1;
        plan.roundsPerBlock = 5;
        plan.maxBlocks = maxBlocks;
        plan.minSeconds = 0;      // the blocks' agreement alone ends the rounds
        plan.maxSeconds = 1e9;
        return plan;
    }

    TEST(AlternatingRounds, TheFigureIsTheMedianOfRoundPairsInBothOrders)
    {
        // Blocks of three pairs. The first side pays fourfold when it runs right after the second
        // (the second round of each pair): its rounds' ratios are 1 and 4 by turns, each pair's 2. The
        // second pair runs under a load that slows both sides fourfold, the third has the first side
        // alone slowed threefold: the pairs give 2, 2 and 6, and their median 2, where the median of
        // the rounds' own ratios (1, 4, 1, 4, 3, 12) would give 3.5 and that of the sides' times 4.
        // The warm-up's calls are slow and left out.
        std::string calls;
        ScriptedSide first{{9, 1, 4, 4, 16, 3, 12, 1, 4, 4, 16, 3, 12}, &calls, 'a'};
        ScriptedSide second{{9, 1, 1, 4, 4, 1, 1, 1, 1, 4, 4, 1, 1}, &calls, 'b'};
        const AlternatingResult result = TimeAlternatingRoundsTimedBySides(std::ref(first), std::ref(second), ScriptedPlan(6));
        EXPECT_DOUBLE_EQ(2.0, result.ratio);
        EXPECT_DOUBLE_EQ(4.0, result.firstSeconds);
        EXPECT_DOUBLE_EQ(1.0, result.secondSeconds);
        EXPECT_EQ(2, result.blocks);
        EXPECT_EQ(12, result.rounds);  // five rounds a block, rounded up to whole pairs
        EXPECT_TRUE(result.steady);
        // The warm-up, then each pair's four calls, its two rounds in turned order.
        EXPECT_EQ("ab" "abba" "abba" "abba" "abba" "abba" "abba", calls);
    }

    TEST(AlternatingRounds, BlocksThatDisagreeAreMeasuredForLongerAndASideThatFailsLeavesNoFigure)
    {
        // Blocks of ratio 1 and 3 by turns never agree: the rounds go on to the last block.
        ScriptedSide first{{1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3}};
        ScriptedSide second{{1}};
        const AlternatingResult swinging = TimeAlternatingRoundsTimedBySides(std::ref(first), std::ref(second), ScriptedPlan(4));
        EXPECT_EQ(4, swinging.blocks);
        EXPECT_EQ(24, swinging.rounds);
        EXPECT_FALSE(swinging.steady);
        EXPECT_DOUBLE_EQ(2.0, swinging.ratio);

        struct Case { const char* what; std::vector<double> first, second; };
        const Case cases[] = {
            {"a failed warm-up", {kNotMeasured}, {1}},
            {"a failed round of the first side", {1, 1, 1, kNotMeasured}, {1}},
            {"a failed round of the second side", {1}, {1, 1, 1, 1, 1, 1, kNotMeasured}},
            {"a round of no time", {1, 1, 0}, {1}},
        };
        for (const Case& c : cases)
        {
            ScriptedSide a{c.first}, b{c.second};
            const AlternatingResult result = TimeAlternatingRoundsTimedBySides(std::ref(a), std::ref(b), ScriptedPlan(4));
            EXPECT_FALSE(std::isfinite(result.ratio)) << c.what;
            EXPECT_FALSE(ReportGoal("case", result.ratio, 1e9, GoalBound::kAtMost)) << c.what;
        }
    }

    TEST(AlternatingRounds, FewBlocksOfShortRoundsStillMeasureTheLeastSeconds)
    {
        // Two blocks of two rounds whose calls sleep a millisecond take well under the plan's 30 ms:
        // the rounds go on past the blocks' limit until the least seconds are measured. Sleeping only
        // lengthens a call, so a slow machine meets the bound sooner, never later.
        const auto side = [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 1.0;
        };
        AlternatingPlan plan = ScriptedPlan(2);
        plan.roundsPerBlock = 2;
        plan.minSeconds = 0.03;
        const auto started = std::chrono::steady_clock::now();
        const AlternatingResult result = TimeAlternatingRoundsTimedBySides(side, side, plan);
        EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), plan.minSeconds);
        EXPECT_DOUBLE_EQ(1.0, result.ratio);
        EXPECT_EQ(2 * result.blocks, result.rounds);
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
    // A played run's frames are those after the run's start a person sees, the frame in which the
    // HUD's pause button first shows, that frame left out: the input script's echo of its wait for
    // the button comes before the level has loaded, and frames counted from it would hold the load
    // and its memory. The game's own log is off as a person plays, so no line of it marks the start;
    // and a wait that timed out starts no run.
    TEST(PlayedFrameReader, TheFramesBeginWithTheStepAfterTheWaitForTheHudNotWithTheWaitsEcho)
    {
        struct Case { bool player; const char* frameLine; };
        const Case cases[] = {
            {false, "game frame: on 30.000 20.000 %d 0.350\n"},
            {true, "frame times: 7 30.000 %d.000\n"},
        };
        for (const Case& c : cases)
        {
            PlayedRun::FrameReader reader;
            reader.player = c.player;
            reader.wanted = 10;
            auto feed = [&](const std::string& text) { reader.Feed(text.data(), text.size()); };
            auto frame = [&](int figure) {
                char line[96];
                std::snprintf(line, sizeof line, c.frameLine, figure);
                feed(line);
            };
            feed("Input script: step 5: click-text PLAY\nInput script: step 6: wait-text Pause within 1500\n");
            frame(1000);  // the level loads
            feed("Input script: text \"Pause\" at (0.0200, 0.0075, 0.1200, 0.0600) size 0.0180\n");
            frame(1500);
            EXPECT_FALSE(reader.run.begun) << c.frameLine;
            feed("Input script: step 7: key-down Left Ctrl\n");
            frame(2000);  // the frame in which the run began
            frame(3000);
            feed("Input script: step 8: hold Left 12\n");
            frame(3100);
            ASSERT_TRUE(reader.run.begun) << c.frameLine;
            ASSERT_EQ(2u, reader.run.frames.size()) << c.frameLine;
            const auto figure = [&](const PlayedRun::Frame& f) { return c.player ? long(f.wallMs) : f.residentKB; };
            EXPECT_EQ(3000, figure(reader.run.frames[0])) << c.frameLine;
            EXPECT_EQ(3100, figure(reader.run.frames[1])) << c.frameLine;

            PlayedRun::FrameReader timedOut;
            timedOut.player = c.player;
            timedOut.wanted = 10;
            const std::string lines = "Input script: step 6: wait-text Pause within 1500\nInput script: step 6 timed out: wait-text Pause within 1500\n";
            timedOut.Feed(lines.data(), lines.size());
            EXPECT_FALSE(timedOut.run.begun) << c.frameLine;
        }
    }
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
