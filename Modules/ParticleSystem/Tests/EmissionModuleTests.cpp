// The emission module on its own: the continuous counts over time and distance with their carry,
// interval and generator, the burst window rule and counts, the stored form in every transfer kind
// with its older forms and list repairs, the consistency check, the animation bindings and what the
// module gives the capacity estimate.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/Curves/ClampedTransfers.h"
#include "Modules/ParticleSystem/ParticleModules/EmissionModule.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Modules/ParticleSystem/Tests/GradientTransferTestSupport.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"

namespace
{
    // Checks how many particles an emission module asks for in a step, comparing its results with
    // numbers worked out by hand, and then how it is stored, bound to animation and used by a
    // system. The first fixture gives a test a default module and a state restarted at seed 12345.
    // That state holds carry, interval and generator and is changed by the emit calls, so the
    // order of calls in a test matters. The storage tests write the module, or small structs with
    // other layouts under the same type name, and read them into new modules. The last tests reach
    // the module through a whole particle system.
    class EmissionModuleTest : public ::testing::Test
    {
    protected:
        EmissionModuleTest() : module(kMemParticles) { state.Restart(12345u); }

        // A plain generator at the state's seed, to count the draws the module takes.
        static Random SeededLike(uint32_t seed) { return Random(seed); }
        // Compares the four words of generator state instead of a next value, so a draw too many
        // or too few shows up even where the emitted count would be the same.
        static bool SameGenerator(const EmissionState& s, const Random& r)
        {
            return s.random[0] == r.x && s.random[1] == r.y && s.random[2] == r.z && s.random[3] == r.w;
        }

        EmissionModule module;
        EmissionState state;
    };

    TEST_F(EmissionModuleTest, StartsOnAtTenPerSecondWithEightDefaultSlotsAndNoActiveBurst)
    {
        EXPECT_TRUE(module.enabled);
        EXPECT_EQ(kMinMaxCurveScalar, module.rateOverTime.GetMode());
        EXPECT_EQ(10.0f, module.rateOverTime.scalar);
        EXPECT_EQ(0.0f, module.rateOverDistance.scalar);
        EXPECT_EQ(0, module.m_BurstCount);
        // The loop covers all eight slots although the count is 0. A slot that becomes active
        // later, by raising m_BurstCount alone, starts with these values, and other tests rely on
        // the 30.
        for (const ParticleSystemEmissionBurst& burst : module.m_Bursts)
        {
            EXPECT_EQ(0.0f, burst.time);
            EXPECT_EQ(kMinMaxCurveScalar, burst.countCurve.GetMode());
            EXPECT_EQ(30.0f, burst.countCurve.scalar);
            EXPECT_EQ(1, burst.cycleCount);
            EXPECT_EQ(0.01f, burst.repeatInterval);
        }

        // The live state starts seeded with 0 and a restart seeds it like the engine's generator.
        PlaybackState playback(kMemParticles);
        const EmissionState fresh = EmissionState::LoadFrom(playback);
        EXPECT_TRUE(SameGenerator(fresh, Random(0u)));
        EXPECT_EQ(0.0f, fresh.carry);
        EmissionState restarted;
        // Carry and interval are set to non-zero values first, so the two zeros read back below
        // can only come from Restart.
        restarted.carry = 0.7f;
        restarted.interval = 3.0f;
        restarted.Restart(99u);
        restarted.StoreTo(playback);
        EXPECT_EQ(0.0f, playback.emissionCarry[0]);
        EXPECT_EQ(0.0f, playback.emissionCarry[1]);
        EXPECT_TRUE(SameGenerator(EmissionState::LoadFrom(playback), Random(99u)));
    }

    TEST_F(EmissionModuleTest, TheRateOverTimeCarriesItsFractionAndDrawsOncePerStep)
    {
        // 10 per second stepped by 0.25 s: 2.5 a step.
        const struct
        {
            uint64_t count;
            float carry;
        } steps[] = {{2, 0.5f}, {3, 0.0f}, {2, 0.5f}, {3, 0.0f}};
        Random reference = SeededLike(12345u);
        float t = 0.0f;
        // The first step makes 0 + 2.5, which gives 2 and leaves 0.5; the second makes 0.5 + 2.5,
        // which gives 3 and leaves 0. These numbers are exact in binary, so the carry can be
        // compared for equality.
        for (const auto& step : steps)
        {
            // The 99 must be overwritten: the call assigns the continuous count and does not add
            // to it. With no active burst it equals the returned total.
            uint64_t continuous = 99;
            EXPECT_EQ(step.count, module.EmitOverTime(state, continuous, t, t + 0.25f, 5.0f));
            EXPECT_EQ(step.count, continuous);
            EXPECT_EQ(step.carry, state.carry);
            // The interval is the reciprocal of the amount the step adds before the carry, 1 / 2.5
            // = 0.4, so it stays the same while the count alternates between 2 and 3.
            EXPECT_FLOAT_EQ(0.4f, state.interval);
            // The reference draws once per step although a constant rate has no use for a random
            // value.
            reference.Get();
            EXPECT_TRUE(SameGenerator(state, reference));
            t += 0.25f;
        }
    }

    TEST_F(EmissionModuleTest, ARateOfZeroStillDrawsAndBurstsStillFire)
    {
        module.rateOverTime.Reset(kMinMaxCurveScalar, -4.0f);
        ClampCurveAtLeastZero(module.rateOverTime);
        EXPECT_EQ(0.0f, module.rateOverTime.scalar);
        module.m_BurstCount = 1;
        // A carry that is already there must survive a step whose rate is 0, so it starts at 0.25
        // and is expected unchanged below.
        state.carry = 0.25f;
        uint64_t continuous = 99;
        // The return value is the continuous count plus the bursts: 0 from the rate and 30 from
        // slot 0, whose default time 0 lies in the window from 0 to 0.1. The continuous output
        // leaves the bursts out.
        EXPECT_EQ(30u, module.EmitOverTime(state, continuous, 0.0f, 0.1f, 5.0f));
        EXPECT_EQ(0u, continuous);
        // An amount of 0 has no reciprocal, so the interval becomes 1 instead of the result of a
        // division by zero.
        EXPECT_EQ(1.0f, state.interval);
        EXPECT_EQ(0.25f, state.carry);
        Random reference = SeededLike(12345u);
        reference.Get(); // the step's draw; a constant burst count draws nothing
        EXPECT_TRUE(SameGenerator(state, reference));
    }

    TEST_F(EmissionModuleTest, AWrappingStepSamplesTheRateAtTheEndOfEachPieceWithOneRandomValue)
    {
        // A ramp from 0 to 10 over the 5 s cycle: 4.95 to 0.05 samples 0.01 and 1.0 of it.
        module.rateOverTime.Reset(kMinMaxCurveCurve, 10.0f);
        uint64_t continuous = 0;
        // An end below the start marks a step that wraps: it covers 4.95 to 5 and then 0 to 0.05,
        // two pieces of 0.05 s.
        module.EmitOverTime(state, continuous, 4.95f, 0.05f, 5.0f);
        // The piece before the wrap is sampled at the cycle's end, where the ramp gives 10, and
        // the piece after it at 0.05 / 5 = 0.01. The sum is well below 1, so the count is 0 and
        // the whole amount stays in the carry.
        const float amount = 0.05f * module.rateOverTime.Evaluate(0.01f, 0.0f) + 0.05f * 10.0f;
        EXPECT_EQ(0u, continuous);
        EXPECT_NEAR(amount, state.carry, 1e-5f);
        EXPECT_NEAR(1.0f / amount, state.interval, 1e-3f);

        // A constant 10: 0.05 x 10 + 0.05 x 10 is one particle.
        module.rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
        // The restart clears the carry the ramp left behind; with it, the expected remainder of 0
        // would not come out.
        state.Restart(1u);
        EXPECT_EQ(1u, module.EmitOverTime(state, continuous, 4.95f, 0.05f, 5.0f));
        EXPECT_NEAR(0.0f, state.carry, 1e-5f);

        // Two constants 5 and 20 draw one value, used for both pieces.
        module.rateOverTime.Reset(kMinMaxCurveTwoScalars, 20.0f);
        module.rateOverTime.minScalar = 5.0f;
        state.Restart(7u);
        Random reference = SeededLike(7u);
        // Repeats the module's own draw: the generator's bits become a value r from 0 to 1 that
        // blends from minScalar to scalar. With r = 0.5 the rate would be 5 + 0.5 x 15 = 12.5.
        const float r = ParticleRandomBitsTo01(reference.Get());
        const float rate = 5.0f + r * 15.0f;
        const uint64_t n = module.EmitOverTime(state, continuous, 4.9f, 0.1f, 5.0f);
        EXPECT_TRUE(SameGenerator(state, reference));
        // Count and carry together give back the whole amount because the carry was 0 after the
        // restart. At a rate of 12.5 that would be 2.5, split into 2 and 0.5. A second draw for
        // the second piece would already have failed the generator comparison.
        EXPECT_NEAR(0.1f * rate + 0.1f * rate, float(n) + state.carry, 1e-4f);
    }

    TEST_F(EmissionModuleTest, TheRateOverDistanceCountsTheVelocityTimesTheStep)
    {
        const EmissionState before = state;
        // Carry and interval get values the call would not produce itself, so that a reset or a
        // recomputation would be noticed.
        state.carry = 0.3f;
        state.interval = 5.0f;
        // A scalar of exactly 0: nothing drawn, nothing changed.
        EXPECT_EQ(0u, module.EmitOverDistance(state, Vector3f(3.0f, 0.0f, 0.0f), 1.0f, 0.1f, 5.0f));
        EXPECT_EQ(0.3f, state.carry);
        EXPECT_EQ(5.0f, state.interval);
        // The generator still stands at its seed. This differs from the rate over time, which
        // takes its draw even at a rate of 0.
        EXPECT_TRUE(SameGenerator(state, Random(12345u)));
        (void)before;

        module.rateOverDistance.Reset(kMinMaxCurveScalar, 2.0f);
        state.carry = 0.0f;
        // An emitter at rest emits nothing, but with a rate other than 0 the step still draws and
        // sets the interval to 1. What skips the work is the curve's zero scalar, not a zero
        // distance.
        EXPECT_EQ(0u, module.EmitOverDistance(state, Vector3f(0.0f, 0.0f, 0.0f), 1.0f, 0.1f, 5.0f));
        EXPECT_EQ(1.0f, state.interval);
        Random reference = SeededLike(12345u);
        reference.Get();
        EXPECT_TRUE(SameGenerator(state, reference));

        // 2 per unit at 3-4-0 (5 units a second) over 0.15 s: 1.5 particles.
        EXPECT_EQ(1u, module.EmitOverDistance(state, Vector3f(3.0f, 4.0f, 0.0f), 1.0f, 0.15f, 5.0f));
        EXPECT_NEAR(0.5f, state.carry, 1e-5f);
        EXPECT_NEAR(1.0f / 1.5f, state.interval, 1e-5f);
    }

    // The windows of a stepped cycle in which slot 0 fires, as (from, to) pairs.
    std::vector<std::pair<float, float>> EmissionFiringWindows(const EmissionModule& module, float step, float end, float duration)
    {
        std::vector<std::pair<float, float>> windows;
        // A state of its own keeps the caller's generator and carry out of the search.
        EmissionState state;
        // The bounds are computed from k instead of being summed up, so each window ends on
        // exactly the value where the next one starts, without gap or overlap. The 1e-4 keeps
        // rounding from adding a window past the end.
        for (int k = 0; float(k) * step < end - 1e-4f; ++k)
        {
            const float from = float(k) * step;
            const float to = float(k + 1) * step;
            if (module.CountBursts(state, true, duration, from, to) > 0)
                windows.emplace_back(from, to);
        }
        return windows;
    }

    TEST_F(EmissionModuleTest, ABurstFiresFirstInItsHalfOpenWindowThenAtItsRepeatsUpToItsCycleCount)
    {
        module.m_BurstCount = 1;
        ParticleSystemEmissionBurst& burst = module.m_Bursts[0];
        burst.time = 1.0f;
        burst.cycleCount = 3;
        burst.repeatInterval = 0.5f;
        burst.countCurve.Reset(kMinMaxCurveScalar, 1.0f);

        // Three cycles mean the first firing at 1.0 and repeats at 1.5 and 2.0; a further one at
        // 2.5 would still lie inside the 3 s and must not appear.
        const auto windows = EmissionFiringWindows(module, 0.1f, 3.0f, 3.0f);
        ASSERT_EQ(3u, windows.size());
        // The first firing belongs to the window that starts at its time, 1.0 to 1.1, and not to
        // the one that ends there.
        EXPECT_FLOAT_EQ(1.0f, windows[0].first);
        for (int i = 1; i < 3; ++i)
        {
            const float repeat = 1.0f + 0.5f * float(i);
            // Repeats use the opposite bounds: the window's start is excluded and its end
            // included, so the repeat at 1.5 fires in the step from 1.4 to 1.5. The small
            // tolerance allows for rounding of the products.
            EXPECT_LT(windows[i].first, repeat);
            EXPECT_GE(windows[i].second + 1e-5f, repeat);
        }

        // Steps of 2 s: [0, 2) fires the first time; in [2, 4) k0 = 2 is not below 3 - 1.
        EXPECT_EQ(1, module.CountBursts(state, true, 4.0f, 0.0f, 2.0f));
        // At time 2 the burst is (2 - 1) / 0.5 = 2 repeats past its first time, and with three
        // cycles no repeat is left. Those at 1.5 and 2.0 fell into the first step, which counted
        // one firing, and they are not made up later.
        EXPECT_EQ(0, module.CountBursts(state, true, 4.0f, 2.0f, 4.0f));

        // Without limit a tiny interval fires once per step after its first time.
        burst.cycleCount = 0;
        // 0.02 / 0.0001 = 200 repeats fall into each step, yet a slot adds its count once per
        // step, so 50 steps give 50.
        burst.repeatInterval = 0.0001f;
        int firings = 0;
        for (int k = 0; k < 50; ++k)
            firings += int(module.CountBursts(state, true, 3.0f, 1.0f + 0.02f * float(k), 1.0f + 0.02f * float(k + 1)));
        EXPECT_EQ(50, firings);

        // A burst at 3: not in [2, 3), in [3, 4); repeats are not counted without permission.
        burst.time = 3.0f;
        burst.cycleCount = 1;
        EXPECT_EQ(0, module.CountBursts(state, true, 5.0f, 2.0f, 3.0f));
        EXPECT_EQ(1, module.CountBursts(state, true, 5.0f, 3.0f, 4.0f));
        burst.cycleCount = 0;
        // With no cycle limit and the tiny interval still set, this window would hold many
        // repeats; the false argument alone keeps the count at 0.
        EXPECT_EQ(0, module.CountBursts(state, false, 5.0f, 3.5f, 4.0f));

        // A burst at the cycle's end fires only in a step that wraps.
        burst.cycleCount = 1;
        burst.time = 5.0f;
        uint64_t continuous = 0;
        // The continuous rate is switched off so that the totals returned below are burst counts
        // alone.
        module.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        // The window from 4.9 to 5.0 excludes its end, so a burst at 5.0 is not in it. In the
        // wrapping call after it, the piece before the wrap includes the cycle's end.
        EXPECT_EQ(0u, module.EmitOverTime(state, continuous, 4.9f, 5.0f, 5.0f));
        EXPECT_EQ(1u, module.EmitOverTime(state, continuous, 4.95f, 0.05f, 5.0f));
    }

    TEST_F(EmissionModuleTest, BurstCountsPickIntegersBetweenTwoConstantsAndNeverGoBelowZero)
    {
        ParticleSystemEmissionBurst burst(kMemParticles);
        // The two constants are given in reverse, with the larger one in minScalar. The order
        // makes no difference: the ends truncate to 3 and 7, and both can be picked.
        burst.countCurve.Reset(kMinMaxCurveTwoScalars, 3.2f);
        burst.countCurve.minScalar = 7.9f;
        std::set<int32_t> seen;
        // The fixed seed makes the run repeatable, and 400 draws are ample for all five integers
        // from 3 to 7 to turn up.
        for (int i = 0; i < 400; ++i)
        {
            const int32_t count = burst.EvaluateCount(state, 0.5f);
            EXPECT_GE(count, 3);
            EXPECT_LE(count, 7);
            seen.insert(count);
        }
        EXPECT_EQ(5u, seen.size());

        // A constant draws nothing and truncates.
        const EmissionState before = state;
        burst.countCurve.Reset(kMinMaxCurveScalar, 4.9f);
        EXPECT_EQ(4, burst.EvaluateCount(state, 0.5f));
        EXPECT_TRUE(std::equal(before.random, before.random + 4, state.random));

        // A curve below 0 gives no particles, so a burst cannot shrink the step's total.
        burst.countCurve.Reset(kMinMaxCurveCurve, -50.0f);
        EXPECT_EQ(0, burst.EvaluateCount(state, 1.0f));
        module.m_BurstCount = 2;
        module.m_Bursts[0].countCurve.Reset(kMinMaxCurveCurve, -50.0f);
        module.m_Bursts[1].countCurve.Reset(kMinMaxCurveScalar, 5.0f);
        module.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        uint64_t continuous = 0;
        // Both active slots fire at time 0. The slot below 0 adds nothing, so the total is 5; a
        // sum of -45 in the unsigned total would turn into a huge count.
        EXPECT_EQ(5u, module.EmitOverTime(state, continuous, 0.0f, 0.5f, 1.0f));

        // Two constants spanning every int stay defined.
        burst.countCurve.Reset(kMinMaxCurveTwoScalars, 3.0e9f);
        // The result is dropped because the point is that the call completes. Both ends lie
        // outside the int32 range of about 2.147e9 either way, where a plain float to int
        // conversion is undefined in C++.
        burst.countCurve.minScalar = -3.0e9f;
        (void)burst.EvaluateCount(state, 0.5f);
    }

    TEST_F(EmissionModuleTest, TheConsistencyCheckKeepsEverySlotWithinTheDuration)
    {
        module.m_Bursts[0].time = 3.5f;
        module.m_Bursts[6].time = -1.0f;
        module.m_Bursts[7].repeatInterval = 0.001f;
        // With one active slot, slots 6 and 7 are inactive, and the check must correct them all
        // the same.
        module.m_BurstCount = 1;
        module.CheckConsistency(2.0f);
        EXPECT_EQ(2.0f, module.m_Bursts[0].time);
        EXPECT_EQ(0.0f, module.m_Bursts[6].time);
        // This minimum of 0.01 is stricter than the 0.0001 that the transfer and the animation
        // bindings enforce, so an interval accepted there can still be raised by the check.
        EXPECT_EQ(0.01f, module.m_Bursts[7].repeatInterval);
    }

    // ---- stored form ------------------------------------------------------------------------------

    void EmissionFillDistinct(EmissionModule& m)
    {
        m.enabled = false;
        m.rateOverTime.Reset(kMinMaxCurveTwoScalars, 12.0f);
        m.rateOverTime.minScalar = 4.0f;
        m.rateOverDistance.Reset(kMinMaxCurveCurve, 3.0f);
        m.m_BurstCount = 3;
        // All eight slots are filled although three are active. Slot 3 holds a count of 13, so a
        // reader that still has its default 30 there shows that inactive slots were not stored.
        for (int i = 0; i < 8; ++i)
        {
            m.m_Bursts[i].time = 0.5f * float(i);
            m.m_Bursts[i].countCurve.Reset(kMinMaxCurveScalar, float(10 + i));
            m.m_Bursts[i].cycleCount = i;
            m.m_Bursts[i].repeatInterval = 0.25f + float(i);
        }
    }

    TEST_F(EmissionModuleTest, TheStoredFormRoundTripsThroughEveryTransferKindWithTheActiveSlotsOnly)
    {
        EmissionFillDistinct(module);
        TypeTree tree;
        GenerateTypeTreeOf(module, tree);
        EXPECT_EQ(4, tree.Root().GetNode().m_Version);
        const char* const names[] = {"enabled", "rateOverTime", "rateOverDistance", "m_BurstCount", "m_Bursts"};
        const char* const types[] = {"bool", "MinMaxCurve", "MinMaxCurve", "int", "vector"};
        ExpectTreeChildren(tree.Root(), names, types, 5);
        // Goes from the vector node down to its array node, and past that node's first child to
        // the element type.
        const TypeTreeIterator element = tree.Root().FindChild("m_Bursts").Children().Children().Next();
        EXPECT_STREQ("ParticleSystemEmissionBurst", element.Type());
        EXPECT_EQ(2, element.GetNode().m_Version);
        const char* const burstNames[] = {"time", "countCurve", "cycleCount", "repeatInterval"};
        const char* const burstTypes[] = {"float", "MinMaxCurve", "int", "float"};
        ExpectTreeChildren(element, burstNames, burstTypes, 4);

        // Runs once in native byte order and once with swapped bytes; both must give the same
        // values back.
        for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
        {
            SCOPED_TRACE(flags);
            dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(module, flags);
            EmissionModule streamed(kMemParticles);
            // A streamed read has no names to go by, so consuming exactly the number of bytes
            // written shows that fields and padding are in the same order on both sides.
            EXPECT_EQ(int64_t(bytes.size()), gradienttest::ReadStreamed(streamed, bytes, flags));
            EmissionModule safe(kMemParticles);
            // This read finds the fields through the type tree made from the filled module, which
            // is also the path that older layouts take.
            SafeReadStored(safe, tree, bytes, flags);
            for (const EmissionModule* read : {&streamed, &safe})
            {
                EXPECT_FALSE(read->enabled);
                EXPECT_EQ(kMinMaxCurveTwoScalars, read->rateOverTime.GetMode());
                EXPECT_EQ(4.0f, read->rateOverTime.minScalar);
                EXPECT_EQ(kMinMaxCurveCurve, read->rateOverDistance.GetMode());
                EXPECT_EQ(3, read->m_BurstCount);
                for (int i = 0; i < 3; ++i)
                {
                    EXPECT_EQ(0.5f * float(i), read->m_Bursts[i].time);
                    EXPECT_EQ(float(10 + i), read->m_Bursts[i].countCurve.scalar);
                    EXPECT_EQ(i, read->m_Bursts[i].cycleCount);
                    EXPECT_EQ(0.25f + float(i), read->m_Bursts[i].repeatInterval);
                }
                // Slots beyond the stored list keep what they held.
                EXPECT_EQ(30.0f, read->m_Bursts[3].countCurve.scalar);
            }
        }

        // A write stores the values as held, then clamps them; the remapping pass clamps too.
        module.m_BurstCount = 12;
        module.rateOverTime.scalar = -1.0f;
        dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(module);
        EXPECT_EQ(8, module.m_BurstCount);
        EXPECT_EQ(0.0f, module.rateOverTime.scalar);
        module.m_Bursts[2].repeatInterval = 0.0f;
        module.m_Bursts[2].cycleCount = -3;
        module.m_BurstCount = -2;
        gradienttest::Remap(module);
        EXPECT_EQ(0, module.m_BurstCount);
        // Slot 2 has to be active for this pass, so the count is raised from 0 to 3 again before
        // its interval and cycle count are checked. The negative cycle count becomes 0, which
        // means no limit.
        module.m_BurstCount = 3;
        gradienttest::Remap(module);
        EXPECT_EQ(0.0001f, module.m_Bursts[2].repeatInterval);
        EXPECT_EQ(0, module.m_Bursts[2].cycleCount);
    }

    // The current layout with a list of any length, for the repairs of stored lists.
    struct EmissionStoredList
    {
        bool enabled = true;
        MinMaxCurve rateOverTime{kMemParticles};
        MinMaxCurve rateOverDistance{kMemParticles};
        int32_t m_BurstCount = 0;
        // The module has eight fixed slots; a dynamic array here can hold more or fewer,
        // independently of m_BurstCount.
        dynamic_array<ParticleSystemEmissionBurst> m_Bursts{kMemTempAlloc};

        static const char* GetTypeString() { return "EmissionModule"; }
        // The order of the fields and the Align calls must match the module's own transfer,
        // because the test also reads these bytes as a plain stream, where nothing but position
        // identifies a field.
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(4);
            transfer.Transfer(enabled, "enabled");
            transfer.Align();
            transfer.Transfer(rateOverTime, "rateOverTime");
            transfer.Transfer(rateOverDistance, "rateOverDistance");
            transfer.Transfer(m_BurstCount, "m_BurstCount");
            transfer.Align();
            transfer.Transfer(m_Bursts, "m_Bursts");
            transfer.Align();
        }
    };

    TEST_F(EmissionModuleTest, StoredListsLongerThanTheSlotsOrShorterThanTheCountAreRepaired)
    {
        const struct
        {
            int32_t storedCount;
            size_t listLength;
            int32_t expectedCount;
            int expectedSlotsRead;
        } cases[] = {{12, 12, 8, 8}, {12, 3, 3, 3}, {5, 2, 2, 2}, {-4, 2, 0, 2}, {2, 5, 2, 5}};
        // The slots read are the smaller of the list length and 8, and the count is the stored one
        // limited to the range from 0 to that number. So 12 of 3 gives a count of 3, while 2 of 5
        // keeps the count of 2 but still fills five slots.
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.storedCount << " of " << c.listLength);
            EmissionStoredList stored;
            stored.m_BurstCount = c.storedCount;
            stored.m_Bursts.resize(c.listLength);
            for (size_t i = 0; i < c.listLength; ++i)
                stored.m_Bursts[i].countCurve.Reset(kMinMaxCurveScalar, float(100 + i));
            // Kind 0 reads by name through a type tree and kind 1 from the plain stream; the
            // repairs must come out the same on both paths.
            for (int kind = 0; kind < 2; ++kind)
            {
                EmissionModule read(kMemParticles);
                if (kind == 0)
                    gradienttest::SafeReadFrom(stored, read);
                else
                    gradienttest::ReadStreamed(read, gradienttest::WriteStreamed(stored));
                EXPECT_EQ(c.expectedCount, read.m_BurstCount);
                for (int i = 0; i < 8; ++i)
                    EXPECT_EQ(i < c.expectedSlotsRead ? float(100 + i) : 30.0f, read.m_Bursts[i].countCurve.scalar) << i;
            }
        }
    }

    // Older layouts: versions 1 to 3 kept four bursts as "cnt"/"cntmax"/"time" fields, versions 1
    // and 2 one "rate" curve with its "m_Type".
    struct EmissionOldForm
    {
        // The version is a field so that one struct covers three layouts: it is declared to the
        // transfer and also decides which fields get written.
        int version = 3;
        bool enabled = true;
        int32_t type = 0;
        MinMaxCurve rate{kMemParticles};
        int32_t cnt0 = 0;
        int32_t cntmax0 = 0;
        float time0 = 0.0f;
        // Two bursts are declared but only the fields of slot 0 are written, which lets a test see
        // what a missing slot turns into.
        int32_t m_BurstCount = 2;

        static const char* GetTypeString() { return "EmissionModule"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            transfer.Transfer(enabled, "enabled");
            transfer.Align();
            transfer.Transfer(m_BurstCount, "m_BurstCount");
            if (version <= 2)
            {
                transfer.Transfer(type, "m_Type");
                transfer.Transfer(rate, "rate");
            }
            transfer.Transfer(cnt0, "cnt0");
            transfer.Transfer(cntmax0, "cntmax0");
            transfer.Transfer(time0, "time0");
        }
    };

    TEST_F(EmissionModuleTest, OlderFormsConvertTheirRateAndBurstCounts)
    {
        // Version 3: counts that differ become two constants; a negative time is raised to 0.
        EmissionOldForm v3;
        v3.cnt0 = 2;
        v3.cntmax0 = 9;
        v3.time0 = -1.0f;
        EmissionModule read(kMemParticles);
        // The time starts at 4, so the 0 expected below must come from the stored -1 after
        // clamping and not from a default left alone.
        read.m_Bursts[0].time = 4.0f;
        gradienttest::SafeReadFrom(v3, read);
        EXPECT_EQ(kMinMaxCurveTwoScalars, read.m_Bursts[0].countCurve.GetMode());
        EXPECT_EQ(2.0f, read.m_Bursts[0].countCurve.minScalar);
        EXPECT_EQ(9.0f, read.m_Bursts[0].countCurve.scalar);
        EXPECT_EQ(0.0f, read.m_Bursts[0].time);
        EXPECT_EQ(0.0f, read.m_Bursts[1].countCurve.scalar); // absent counts are 0
        EXPECT_EQ(2, read.m_BurstCount);
        // This layout writes no rate in version 3, so the reader keeps its default of 10.
        EXPECT_EQ(10.0f, read.rateOverTime.scalar);

        // Version 1: the plain count replaces the two constants.
        EmissionOldForm v1;
        v1.version = 1;
        v1.cnt0 = 4;
        // The 9 must be ignored here; under version 3 the same pair would have become two
        // constants.
        v1.cntmax0 = 9;
        v1.rate.Reset(kMinMaxCurveScalar, 6.0f);
        EmissionModule read1(kMemParticles);
        gradienttest::SafeReadFrom(v1, read1);
        EXPECT_EQ(kMinMaxCurveScalar, read1.m_Bursts[0].countCurve.GetMode());
        EXPECT_EQ(4.0f, read1.m_Bursts[0].countCurve.scalar);
        EXPECT_EQ(6.0f, read1.rateOverTime.scalar);
        EXPECT_EQ(0.0f, read1.rateOverDistance.scalar);

        // Version 2 with "m_Type" 1: the rate is over distance, and there are no bursts.
        EmissionOldForm v2;
        v2.version = 2;
        v2.type = 1;
        v2.rate.Reset(kMinMaxCurveScalar, -3.0f);
        EmissionModule read2(kMemParticles);
        // An old value of 8 makes sure the stored rate really replaces what the reader held.
        read2.rateOverDistance.Reset(kMinMaxCurveScalar, 8.0f);
        gradienttest::SafeReadFrom(v2, read2);
        EXPECT_EQ(0.0f, read2.rateOverDistance.scalar); // clamped
        EXPECT_EQ(0, read2.m_BurstCount);
        // The rate over time is set to 0 instead of keeping its default of 10; otherwise the
        // system would emit by time as well as by distance.
        EXPECT_EQ(0.0f, read2.rateOverTime.scalar);
        // The second read uses a positive rate, because the 0 from the first could not tell a
        // clamped value from one that was never taken over.
        v2.rate.Reset(kMinMaxCurveScalar, 7.0f);
        gradienttest::SafeReadFrom(v2, read2);
        EXPECT_EQ(7.0f, read2.rateOverDistance.scalar);
    }

    // A burst of stored version 1, which kept its count as two unsigned ints.
    struct EmissionOldBurst
    {
        float time = 0.5f;
        uint32_t minCount = 0;
        uint32_t maxCount = 0;

        static const char* GetTypeString() { return "ParticleSystemEmissionBurst"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The declared version 1, against the current 2, is what makes the reader convert the
            // two integer counts into a curve.
            transfer.SetVersion(1);
            transfer.Transfer(time, "time");
            transfer.Transfer(minCount, "minCount");
            transfer.Transfer(maxCount, "maxCount");
        }
    };

    TEST_F(EmissionModuleTest, AVersionOneBurstTakesItsMinAndMaxCounts)
    {
        const struct
        {
            uint32_t minCount, maxCount;
            int mode;
            float minScalar, scalar;
        } cases[] = {{5, 5, kMinMaxCurveScalar, 5.0f, 5.0f}, {2, 9, kMinMaxCurveTwoScalars, 2.0f, 9.0f}};
        // Equal counts collapse into a constant and different ones become two constants. In the
        // constant case minScalar is filled too, so both ends read 5.
        for (const auto& c : cases)
        {
            EmissionOldBurst old;
            old.minCount = c.minCount;
            old.maxCount = c.maxCount;
            ParticleSystemEmissionBurst read(kMemParticles);
            gradienttest::SafeReadFrom(old, read);
            EXPECT_EQ(c.mode, read.countCurve.GetMode());
            EXPECT_EQ(c.minScalar, read.countCurve.minScalar);
            EXPECT_EQ(c.scalar, read.countCurve.scalar);
            EXPECT_EQ(0.5f, read.time);
        }
    }

    // ---- the system's use -------------------------------------------------------------------------

    class EmissionSystemTest : public ParticleFixture
    {
    protected:
        EmissionModulePropertyBindings bindings;
    };

    TEST_F(EmissionSystemTest, BindingsAppendFortySixKeysAndWriteWithTheirConversions)
    {
        dynamic_array<PropertyBindingEntry> entries(kMemTempAlloc);
        bindings.AddBindings(entries);
        // The index order is a contract between adding, reading and writing: 0 enabled, 1 to 4 the
        // two rates, 5 to 20 the count curves with two keys a slot, 21 to 28 times, 29 to 36 cycle
        // counts, 37 to 44 repeat intervals, 45 the burst count. Slot 7's minScalar is 5 + 7 x 2 +
        // 1 = 20.
        ASSERT_EQ(46u, entries.size());
        const struct
        {
            uint32_t index;
            const char* path;
        } samples[] = {
            {0, "EmissionModule.enabled"},
            {2, "EmissionModule.rateOverTime.minScalar"},
            {3, "EmissionModule.rateOverDistance.scalar"},
            {5, "EmissionModule.m_Bursts.Array.data[0].countCurve.scalar"},
            {20, "EmissionModule.m_Bursts.Array.data[7].countCurve.minScalar"},
            {21, "EmissionModule.m_Bursts.Array.data[0].time"},
            {36, "EmissionModule.m_Bursts.Array.data[7].cycleCount"},
            {37, "EmissionModule.m_Bursts.Array.data[0].repeatInterval"},
            {45, "EmissionModule.m_BurstCount"},
        };
        for (const auto& sample : samples)
        {
            EXPECT_EQ(ParticlePropertyKey(sample.path), entries[sample.index].key) << sample.path;
            // Only the enabled flag is bound as a bool. The cycle counts and the burst count are
            // integers bound as floats, so writing them needs a conversion.
            EXPECT_EQ(sample.index == 0 ? ParticleBoolPropertyType() : ParticleFloatPropertyType(), entries[sample.index].valueType);
        }

        ParticleSystem* system = NewParticleSystem("Emitter");
        const struct
        {
            uint32_t index;
            float value;
            float readBack;
        } writes[] = {
            {0, 0.0005f, 0.0f}, {0, -0.002f, 1.0f}, {1, -3.0f, 0.0f}, {1, 250000.0f, 250000.0f}, {4, -1.0f, 0.0f},
            {19, 7.5f, 7.5f},   {21, -1.0f, 0.0f},  {28, 2.5f, 2.5f},  {29, -2.7f, 0.0f},        {36, 3.9f, 3.0f},
            {37, 0.0f, 0.0001f}, {44, 0.5f, 0.5f},  {45, 9.7f, 8.0f},  {45, -1.0f, 0.0f},       {45, 2.9f, 2.0f},
        };
        // A bool is true once the value is far enough from 0 on either side, so 0.0005 reads 0 and
        // -0.002 reads 1. Integers truncate and are then limited: 3.9 gives 3, 9.7 gives 8 and -1
        // gives 0. The last write leaves the burst count at 2, which the end of the test relies
        // on.
        for (const auto& w : writes)
        {
            SCOPED_TRACE(testing::Message() << "index " << w.index << " value " << w.value);
            bindings.SetFloatValue(*system, w.index, w.value);
            EXPECT_EQ(w.readBack, bindings.GetFloatValue(*system, w.index));
        }
        const EmissionModule& module = system->GetModules().emission;
        // Reading back through the bindings would also succeed if reads and writes shared a wrong
        // slot, so the module itself is checked at the last index of three groups: 19, 28 and 44.
        EXPECT_EQ(7.5f, module.m_Bursts[7].countCurve.scalar);
        EXPECT_EQ(2.5f, module.m_Bursts[7].time);
        EXPECT_EQ(0.5f, module.m_Bursts[7].repeatInterval);
        // Index 46 is one past the last key: reading it gives 0, and writing it leaves the module
        // unchanged.
        EXPECT_EQ(0.0f, bindings.GetFloatValue(*system, 46));
        bindings.SetFloatValue(*system, 46, 3.0f); // nothing
        EXPECT_EQ(2, module.m_BurstCount);
    }

    TEST_F(EmissionSystemTest, TheSystemsCheckAndCapacityEstimateUseTheModule)
    {
        ParticleSystem* system = NewParticleSystem("Emitter");
        // The system passes its own length to the module's check as the duration, which is why the
        // time of 3.5 comes back as 2.
        system->GetSettings().lengthInSec = 2.0f;
        EmissionModule& module = system->GetModules().emission;
        module.m_Bursts[4].time = 3.5f;
        module.m_Bursts[4].repeatInterval = 0.001f;
        system->CheckConsistency();
        EXPECT_EQ(2.0f, module.m_Bursts[4].time);
        EXPECT_EQ(0.01f, module.m_Bursts[4].repeatInterval);

        // Both rates' upper ends and the active bursts.
        module.rateOverTime.Reset(kMinMaxCurveTwoScalars, 20.0f);
        module.rateOverTime.minScalar = 5.0f;
        module.rateOverDistance.Reset(kMinMaxCurveScalar, 4.0f);
        module.m_BurstCount = 2;
        module.m_Bursts[0].time = 0.5f;
        module.m_Bursts[1].countCurve.Reset(kMinMaxCurveScalar, 12.0f);
        ParticleEmissionCapacityInput input;
        GetEmissionCapacityInput(system->GetModules(), input);
        // The upper end of the two constants, 20, plus the distance rate of 4. The rate over
        // distance enters with its plain value, without any emitter speed.
        EXPECT_EQ(24.0f, input.maxRate);
        // Only the two active slots are handed over. Slot 4, changed above, is not among them, and
        // slot 0 still has its default count of 30.
        ASSERT_EQ(2u, input.bursts.size());
        EXPECT_EQ(0.5f, input.bursts[0].time);
        EXPECT_EQ(30.0f, input.bursts[0].count);
        EXPECT_EQ(12.0f, input.bursts[1].count);
        // 5 s lifetimes: 120 continuous plus 42 from the bursts, rounded to 192.
        EXPECT_EQ(192u, EstimateParticleCapacity(system->GetModules()));
    }
}
