/*
 * Pins the random generator to known sequences and checks its ranges at their edges. Most tests
 * set the state by seed or write the four words directly, so each draw is predictable. The
 * four-lane generator is compared with four single ones seeded 367 apart, first in its state and
 * then step by step. The global generator is reseeded through a fixed clock and compared with a
 * local one of the same seed.
 */
#include <gtest/gtest.h>
#include <cstdint>

#include "Runtime/Math/Random.h"

namespace
{
    bool SameState(const Random& a, const Random& b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
}

TEST(Random, SeedAndSequence)
{
    Random random;
    random.SetSeed(0);
    EXPECT_EQ(random.x, 0u);
    EXPECT_EQ(random.y, 1u);
    EXPECT_EQ(random.z, 1812433254u);
    // Each seed word is the previous one times 1812433253 plus 1. The product is formed in 64
    // bits, and the cast keeps its low 32.
    EXPECT_EQ(random.w, (uint32_t)(1812433253ull * 1812433254ull + 1));

    // The xorshift128 sequence of seed 0 and of seed 42.
    const uint32_t expectedSeed0[] = { 1900725526u, 1900725046u, 559298752u, 107093222u, 556206921u, 106114856u };
    for (uint32_t expected : expectedSeed0)
        EXPECT_EQ(random.Get(), expected);

    random.SetSeed(42);
    const uint32_t expectedSeed42[] = { 4076870683u, 2922739962u, 1700172395u, 2620808347u, 1864723394u, 1792162932u };
    for (uint32_t expected : expectedSeed42)
        EXPECT_EQ(random.Get(), expected);
}

TEST(Random, FloatsAndRanges)
{
    Random random;
    // State whose next draw is 0: GetFloat gives 0, so Range returns its max.
    random.x = 0; random.y = 5; random.z = 6; random.w = 0;
    EXPECT_EQ(random.Range(0.0f, 1.0f), 1.0f);
    // State whose next draw has 23 low bits set: the largest float stays below 1.
    random.x = 0; random.y = 0; random.z = 0; random.w = 0x7FFFF0;
    // With x at 0 the draw is w ^ (w >> 19) = 0x7FFFF0 ^ 0xF = 0x7FFFFF, or 8388607, which divided
    // by 8388608 gives the expected value.
    EXPECT_EQ(random.GetFloat(), 1.0f - 1.0f / 8388608.0f);

    random.SetSeed(7);
    for (int i = 0; i < 1000; ++i)
    {
        const float f = random.GetFloat();
        EXPECT_TRUE(f >= 0.0f && f < 1.0f);
        const float r = random.Range(-2.0f, 3.0f);
        // The float range excludes min and includes max, the reverse of the integer range below.
        EXPECT_TRUE(r > -2.0f && r <= 3.0f);
        const int32_t up = random.RangeInt(-3, 4);
        EXPECT_TRUE(up >= -3 && up < 4);
        // With the bounds reversed the first one is still included and the second still excluded,
        // so 10 can occur and 0 cannot.
        const int32_t down = random.RangeInt(10, 0);
        EXPECT_TRUE(down > 0 && down <= 10);
    }

    // Equal bounds return min without drawing.
    random.SetSeed(9);
    const Random before = random;
    EXPECT_EQ(random.RangeInt(5, 5), 5);
    EXPECT_TRUE(SameState(random, before));

    // The whole int32 range does not overflow.
    for (int i = 0; i < 100; ++i)
    {
        // The distance between the bounds is 4294967295, which fits an unsigned 32-bit integer but
        // not a signed one.
        random.RangeInt(INT32_MIN, INT32_MAX);
        random.RangeInt(INT32_MAX, INT32_MIN);
    }
}

TEST(Random, FourLanesAreSeededLikeSingleGenerators)
{
    // The high seeds make the lane offsets wrap around: 0xFFFFFFFF + 367 becomes 366.
    for (const uint32_t seed : { 0u, 1u, 12345u, 0xFFFFFFFFu, 0xFFFFFF00u })
    {
        RandomX4 lanes;
        lanes.SetSeed(seed);
        for (uint32_t k = 0; k < 4; ++k)
        {
            Random single;
            single.SetSeed(seed + 367u * k);
            EXPECT_EQ(lanes.x[k], single.x);
            EXPECT_EQ(lanes.y[k], single.y);
            EXPECT_EQ(lanes.z[k], single.z);
            EXPECT_EQ(lanes.w[k], single.w) << "seed " << seed << " lane " << k;
        }
    }
    RandomX4 lanes;
    lanes.SetSeed(100);
    EXPECT_EQ(lanes.x[2], 834u);
}

TEST(Random, FourLanesStepLikeSingleGenerators)
{
    RandomX4 lanes;
    lanes.SetSeed(1234u);
    Random single[4] = {Random(1234u), Random(1234u + 367u), Random(1234u + 734u), Random(1234u + 1101u)};
    for (int i = 0; i < 3; ++i)
    {
        uint32_t out[4];
        lanes.Next(out);
        for (uint32_t k = 0; k < 4; ++k)
        {
            EXPECT_EQ(single[k].Get(), out[k]) << "step " << i << " lane " << k;
            // The newest draw is kept in w, so comparing it checks the stored state as well as the
            // output.
            EXPECT_EQ(single[k].w, lanes.w[k]);
        }
    }
}

TEST(Random, GlobalGeneratorIsSeededFromTheCalendarClock)
{
    Random& global = GetGlobalRandom();
    EXPECT_EQ(&global, &GetGlobalRandom());
    // Seeded at start-up: the state is not the all-zero state a missing seed would leave.
    EXPECT_FALSE(global.x == 0 && global.y == 0 && global.z == 0 && global.w == 0);

    // The state is compared before anything is drawn, since a draw through the returned reference
    // advances the shared generator.
    SeedGlobalRandomFromClock([]() -> int64_t { return 1234; });
    EXPECT_TRUE(SameState(GetGlobalRandom(), Random(1234)));
    const uint32_t first = GetGlobalRandom().Get();
    Random expected(1234);
    EXPECT_EQ(first, expected.Get());
}
