// MinMaxCurve values, their polynomial forms, integrals and ranges against the keyed curves they
// stand for, and the stored form through every transfer kind, including old data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Curves/PolynomialCurves.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Serialize/Tests/MemoryTransferTestSupport.h"

namespace
{
    // A plain aggregate, so the case tables can write a key as { time, value, inSlope, outSlope }.
    // It has no weights; the one weighted case edits Keyframe objects directly.
    struct CurvesKey
    {
        float time, value, inSlope, outSlope;
    };

    // Replaces the keys of the curve with the given ones in list order, without sorting them, so
    // callers list them by time. An empty list hands Assign an empty range and leaves a curve
    // without keys. Wrap modes are not touched here.
    void CurvesSetKeys(AnimationCurve& curve, const std::vector<CurvesKey>& keys)
    {
        std::vector<Keyframe> frames;
        for (const CurvesKey& k : keys)
        {
            // The constructor takes just time and value, so both slopes are written afterwards. An
            // infinite outSlope passes through unchanged and marks a stepped segment.
            Keyframe frame(k.time, k.value);
            frame.inSlope = k.inSlope;
            frame.outSlope = k.outSlope;
            frames.push_back(frame);
        }
        curve.Assign(frames.data(), frames.data() + frames.size());
    }

    // A curve mode with the given keys on the max curve (and the min curve in mode 2).
    MinMaxCurve CurvesMake(int mode, float scalar, const std::vector<CurvesKey>& maxKeys, const std::vector<CurvesKey>& minKeys = {})
    {
        // The order matters: the mode and scalar are set first, then the keys, and
        // RebuildOptimized comes last because the polynomial form and its flag are derived from
        // the finished keys. In a one-curve mode minKeys is ignored and no min block is asked for.
        MinMaxCurve curve(kMemParticles);
        curve.SetMode(mode);
        curve.scalar = scalar;
        CurvesSetKeys(curve.GetOrCreateMaxCurve(), maxKeys);
        if (mode == kMinMaxCurveTwoCurves)
            CurvesSetKeys(curve.GetOrCreateMinCurve(), minKeys);
        curve.RebuildOptimized();
        return curve;
    }

    // The curve's value as the keyed curves give it.
    float CurvesReference(const MinMaxCurve& curve, float t, float r)
    {
        // Works only in the two curve modes, since it dereferences the max block without a check.
        // The scalar multiplies both curves, and r blends from min to max: with lo = 2, hi = 6 and
        // r = 0.25 the result is 3. With one curve r has no effect.
        const float hi = curve.GetMaxCurve()->Evaluate(t) * curve.scalar;
        if (curve.GetMode() != kMinMaxCurveTwoCurves)
            return hi;
        const float lo = curve.GetMinCurve()->Evaluate(t) * curve.scalar;
        return lo + r * (hi - lo);
    }

    // Simpson's rule on 1000 intervals of [0, t].
    template<class F>
    double CurvesIntegrate(F f, double t)
    {
        // Must stay even, because Simpson's rule pairs the intervals. With t = 0 the step is 0 and
        // so is the result.
        const int n = 1000;
        const double h = t / n;
        double sum = f(0.0) + f(t);
        // Interior points get weight 4 at odd i and 2 at even i, while both ends were added once
        // above. The final h / 3 turns the weighted sum into the area.
        for (int i = 1; i < n; ++i)
            sum += f(i * h) * (i % 2 != 0 ? 4.0 : 2.0);
        return sum * h / 3.0;
    }

    // The second integral from 0 to t as one integral of (t - s) * f(s).
    template<class F>
    double CurvesDoubleIntegrate(F f, double t)
    {
        // Swapping the order of integration turns the nested integral into a single one, which
        // avoids integrating numerically inside another integration. For f = 1 and t = 1 it gives
        // the integral of 1 - s, which is 0.5.
        return CurvesIntegrate([&](double s) { return (t - s) * f(s); }, t);
    }

    // Shared key sets, all running from time 0 to 1. Two and three keys fit the two-segment
    // polynomial form; four keys do not and force the keyed path. The three-key set has its middle
    // key off centre at 0.4, so a split wrongly assumed at 0.5 would show up.
    const std::vector<CurvesKey> kCurvesThreeKeys = { { 0.0f, 0.5f, 0.0f, 2.0f }, { 0.4f, 1.5f, -1.0f, -1.0f }, { 1.0f, -0.25f, 0.5f, 0.0f } };
    const std::vector<CurvesKey> kCurvesTwoKeys = { { 0.0f, 1.0f, 0.0f, -3.0f }, { 1.0f, 0.2f, 1.5f, 0.0f } };
    const std::vector<CurvesKey> kCurvesFourKeys = { { 0.0f, 0.0f, 0.0f, 1.0f }, { 0.3f, 1.0f, 0.0f, 0.0f }, { 0.6f, -0.5f, 0.0f, 0.0f }, { 1.0f, 0.8f, 0.0f, 0.0f } };

    TEST(MinMaxCurve, DefaultAndResetGiveTheirValuesAndFlags)
    {
        struct Case
        {
            const char* name;
            // A mode of -1 means the curve stays as constructed, with no Reset call.
            int mode;
            float value;
            float expected[3];  // at t = 0, 0.5, 1 with r = 0.5
            bool optimized;
            bool maxBlock, minBlock;
        };
        // With r = 0.5 these rows also show that Reset gives both ends of a pair the same value:
        // had minScalar kept its default of 1, "two constants" would give 2 instead of 3. A ramp
        // runs from 0 to 1 and is scaled by the value, so 5 gives 2.5 halfway.
        const Case cases[] = {
            { "default", -1, 0.0f, { 1.0f, 1.0f, 1.0f }, false, false, false },
            { "constant", kMinMaxCurveScalar, -2.0f, { -2.0f, -2.0f, -2.0f }, false, false, false },
            { "ramp", kMinMaxCurveCurve, 5.0f, { 0.0f, 2.5f, 5.0f }, true, true, false },
            { "two ramps", kMinMaxCurveTwoCurves, 4.0f, { 0.0f, 2.0f, 4.0f }, true, true, true },
            { "two constants", kMinMaxCurveTwoScalars, 3.0f, { 3.0f, 3.0f, 3.0f }, false, false, false },
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            MinMaxCurve curve(kMemParticles);
            if (c.mode >= 0)
                curve.Reset(c.mode, c.value);
            const float times[3] = { 0.0f, 0.5f, 1.0f };
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(c.expected[i], curve.Evaluate(times[i], 0.5f), 1e-6f) << times[i];
            EXPECT_EQ(c.optimized, curve.IsOptimized());
            EXPECT_EQ(c.maxBlock, curve.GetMaxCurve() != nullptr);
            EXPECT_EQ(c.minBlock, curve.GetMinCurve() != nullptr);
            // The mode word packs the mode into the low 16 bits and the optimized flag into bit
            // 16, so an optimized curve in mode 2 reads 0x10002.
            EXPECT_EQ(uint32_t(curve.GetMode()) | (c.optimized ? 0x10000u : 0u), curve.GetModeWord());
        }
    }

    TEST(MinMaxCurve, BlocksStayAfterAModeChangeAndTurnFlatOnReset)
    {
        // Resetting to a mode without curves keeps both blocks allocated and only flattens them.
        // Code that wants to know whether a curve is in use must therefore ask the mode and not
        // test the pointer.
        MinMaxCurve curve(kMemParticles);
        curve.Reset(kMinMaxCurveTwoCurves, 2.0f);
        curve.minScalar = 0.0f;
        curve.Reset(kMinMaxCurveScalar, 0.0f);
        ASSERT_NE(nullptr, curve.GetMaxCurve());
        ASSERT_NE(nullptr, curve.GetMinCurve());
        // Flat at 0 because the new scalars are 0; a new block with scalar 3 is flat at 1.
        EXPECT_EQ(0.0f, curve.GetMaxCurve()->GetKey(1).value);
        // A flat block still has two keys.
        EXPECT_EQ(2, curve.GetMaxCurve()->GetKeyCount());
        MinMaxCurve fresh(kMemParticles);
        fresh.scalar = 3.0f;
        // The block holds the curve before scaling: a value of 1 times the scalar 3 gives back the
        // constant 3, so switching a constant to a curve mode keeps its value.
        EXPECT_EQ(1.0f, fresh.GetOrCreateMaxCurve().GetKey(0).value);
        // A new block also starts with these settings, which are part of the stored form of a
        // curve.
        EXPECT_EQ(kCurveWrapClamp, fresh.GetMaxCurve()->GetPreInfinity());
        EXPECT_EQ(4, fresh.GetMaxCurve()->GetRotationOrder());

        // Copies are deep and follow the source's blocks.
        MinMaxCurve copy(curve);
        // Different addresses show that the copy owns its own block, so editing or destroying one
        // curve cannot affect the other.
        EXPECT_NE(curve.GetMaxCurve(), copy.GetMaxCurve());
        // The copy held both blocks before this assignment. As the source has no min block, the
        // one in the copy is dropped instead of being left over.
        copy = fresh;
        EXPECT_EQ(nullptr, copy.GetMinCurve());
        EXPECT_EQ(1.0f, copy.GetMaxCurve()->GetKey(0).value);
    }

    // A curve qualifies when it has at most three unweighted keys that start at about 0 and end at
    // 1, or fewer than two keys, which make it constant. In two-curve mode both curves must
    // qualify, so one four-key curve sends the pair to the keyed path.
    TEST(MinMaxCurve, WhichCurvesTakeThePolynomialForm)
    {
        const float inf = std::numeric_limits<float>::infinity();
        struct Case
        {
            const char* name;
            int mode;
            std::vector<CurvesKey> maxKeys, minKeys;
            bool optimized;
            // Read only for optimized rows; the 0 in the other rows is a filler. It is the time of
            // the middle key, or 1 when one segment covers the whole range.
            float splitTime;
        };
        // The two early first keys bracket the tolerance at the start: 0.00005 still counts as 0,
        // while 0.001 does not. The row ending at 0.999 shows that the end is held to a similarly
        // tight limit.
        const Case cases[] = {
            { "two keys", kMinMaxCurveCurve, kCurvesTwoKeys, {}, true, 1.0f },
            { "three keys split at the middle key", kMinMaxCurveCurve, kCurvesThreeKeys, {}, true, 0.4f },
            { "first key at 0.00005", kMinMaxCurveCurve, { { 0.00005f, 1, 0, 0 }, { 1, 2, 0, 0 } }, {}, true, 1.0f },
            { "first key at 0.001", kMinMaxCurveCurve, { { 0.001f, 1, 0, 0 }, { 1, 2, 0, 0 } }, {}, false, 0.0f },
            { "last key at 0.999", kMinMaxCurveCurve, { { 0, 1, 0, 0 }, { 0.999f, 2, 0, 0 } }, {}, false, 0.0f },
            { "four keys", kMinMaxCurveCurve, kCurvesFourKeys, {}, false, 0.0f },
            { "one key", kMinMaxCurveCurve, { { 0.3f, 2, 0, 0 } }, {}, true, 1.0f },
            { "no keys", kMinMaxCurveCurve, {}, {}, true, 1.0f },
            { "two curves", kMinMaxCurveTwoCurves, kCurvesThreeKeys, kCurvesTwoKeys, true, 0.4f },
            { "two curves, four-key min", kMinMaxCurveTwoCurves, kCurvesTwoKeys, kCurvesFourKeys, false, 0.0f },
            { "stepped middle key", kMinMaxCurveCurve, { { 0, 1, 0, 0 }, { 0.5f, 3, 0, inf }, { 1, 0, 0, 0 } }, {}, true, 0.5f },
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            MinMaxCurve curve = CurvesMake(c.mode, 2.0f, c.maxKeys, c.minKeys);
            EXPECT_EQ(c.optimized, curve.IsOptimized());
            if (c.optimized)
                EXPECT_EQ(c.splitTime, curve.GetMaxOptimized()->splitTime);
        }

        // A weighted key falls back to the keys.
        MinMaxCurve weighted = CurvesMake(kMinMaxCurveCurve, 1.0f, kCurvesTwoKeys);
        // The keys are copied out, one is marked as weighted on its outgoing side, and both are
        // assigned back. The times alone would still qualify, so the weight is what makes the
        // rebuild refuse the polynomial form.
        Keyframe keys[2] = { weighted.GetMaxCurve()->GetKey(0), weighted.GetMaxCurve()->GetKey(1) };
        keys[0].weightedMode = kKeyframeOutWeighted;
        weighted.GetOrCreateMaxCurve().Assign(keys, keys + 2);
        weighted.RebuildOptimized();
        EXPECT_FALSE(weighted.IsOptimized());

        // Two keys: both segments equal. An infinite out-slope: the segment after is constant.
        const MinMaxCurve twoKeys = CurvesMake(kMinMaxCurveCurve, 1.0f, kCurvesTwoKeys);
        // Refers into twoKeys, so that curve has to outlive it. With equal segments the result is
        // the same on whichever side of the split a time falls.
        const OptimizedCurve& two = *twoKeys.GetMaxOptimized();
        EXPECT_TRUE(std::equal(two.segment0, two.segment0 + 4, two.segment1));
        MinMaxCurve stepped = CurvesMake(kMinMaxCurveCurve, 2.0f, { { 0, 1, 0, 0 }, { 0.5f, 3, 0, inf }, { 1, 0, 0, 0 } });
        // The middle key's 3 times the scalar 2 is held at 6 right up to t = 1, where the last
        // key's value of 0 has no effect on this form.
        for (float t : { 0.55f, 0.8f, 1.0f })
            EXPECT_EQ(6.0f, stepped.Evaluate(t, 0.0f)) << t;
        // Coefficients run from the cubic term down, with the constant at index 3. Zeros in the
        // first three leave just the held value, and keep the infinite slope from reaching the
        // arithmetic as an infinity or NaN.
        const float* late = stepped.GetMaxOptimized()->segment1;
        EXPECT_EQ(0.0f, late[0]);
        EXPECT_EQ(0.0f, late[1]);
        EXPECT_EQ(0.0f, late[2]);
    }

    // Compares single and four-lane evaluation with the keyed reference. The rows named as keyed
    // path have a four-key curve, so the fallback is tested in one-curve and two-curve mode as
    // well.
    TEST(MinMaxCurve, EveryModeAgreesWithTheKeyedCurvesTimesTheScalar)
    {
        struct Case
        {
            const char* name;
            int mode;
            std::vector<CurvesKey> maxKeys, minKeys;
        };
        const Case cases[] = {
            { "three keys", kMinMaxCurveCurve, kCurvesThreeKeys, {} },
            { "two keys", kMinMaxCurveCurve, kCurvesTwoKeys, {} },
            { "one key", kMinMaxCurveCurve, { { 0.2f, -1.5f, 0, 0 } }, {} },
            { "no keys", kMinMaxCurveCurve, {}, {} },
            { "two curves", kMinMaxCurveTwoCurves, kCurvesThreeKeys, kCurvesTwoKeys },
            { "four keys (keyed path)", kMinMaxCurveCurve, kCurvesFourKeys, {} },
            { "two curves (keyed path)", kMinMaxCurveTwoCurves, kCurvesFourKeys, kCurvesThreeKeys },
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The negative scalar turns the curves upside down, which would expose code that
            // applies it to only one curve or takes its magnitude.
            for (float scalar : { 1.0f, -3.5f })
            {
                MinMaxCurve curve = CurvesMake(c.mode, scalar, c.maxKeys, c.minKeys);
                // Each pass covers four neighbouring times, so i steps by 4. In the last pass, i =
                // 40, the later lanes would be 1.025 and up and are held at 1 to stay inside the
                // tested range.
                for (int i = 0; i <= 40; i += 4)
                {
                    const float t[4] = { i / 40.0f, std::min((i + 1) / 40.0f, 1.0f), std::min((i + 2) / 40.0f, 1.0f), std::min((i + 3) / 40.0f, 1.0f) };
                    // Each lane gets its own random value, so a lane that used its neighbour's
                    // value would fail. The set includes both ends, 0 for the pure min curve and 1
                    // for the pure max curve.
                    const float r[4] = { 0.0f, 1.0f, 0.25f, 0.8f };
                    float four[4];
                    curve.Evaluate4(t, r, four);
                    for (int k = 0; k < 4; ++k)
                    {
                        const float expected = CurvesReference(curve, t[k], r[k]);
                        // A tolerance is needed because the polynomial and keyed forms round
                        // differently even where they describe the same curve.
                        EXPECT_NEAR(expected, curve.Evaluate(t[k], r[k]), 1e-5f) << t[k];
                        EXPECT_NEAR(expected, four[k], 1e-5f) << t[k];
                    }
                }
            }
        }

        // Two constants, including the random value of exactly 1.
        MinMaxCurve constants(kMemParticles);
        constants.Reset(kMinMaxCurveTwoScalars, 0.0f);
        // Set after Reset, which writes both scalars in this mode and would overwrite an earlier
        // value.
        constants.minScalar = 2.0f;
        constants.scalar = 6.0f;
        // The times are irrelevant for constants. The blend is 2 + r * (6 - 2), giving 2, 4, 6 and
        // 3, all exact in floating point, so the checks need no tolerance.
        const float t[4] = { 0, 0, 0, 0 }, r[4] = { 0.0f, 0.5f, 1.0f, 0.25f };
        float four[4];
        constants.Evaluate4(t, r, four);
        EXPECT_EQ(2.0f, four[0]);
        EXPECT_EQ(4.0f, four[1]);
        EXPECT_EQ(6.0f, four[2]);
        EXPECT_EQ(3.0f, constants.Evaluate(0.0f, 0.25f));
    }

    // The build makes one piece per pair of neighbouring keys, plus a flat lead-in if the first
    // key is after 0 and a flat tail if the last is before 1. Keys at 0.2, 0.5 and 0.7 thus give 1
    // + 2 + 1 = 4 pieces. The final end is 1.01, so that t = 1 falls inside the last piece.
    TEST(SegmentedCurve, PiecesCoverZeroToPastOne)
    {
        struct Case
        {
            const char* name;
            std::vector<CurvesKey> keys;
            int segments;
            std::vector<float> ends;
        };
        const Case cases[] = {
            { "no keys", {}, 1, { 1.01f } },
            { "one key", { { 0.5f, 2.0f, 0, 0 } }, 1, { 1.01f } },
            { "0 to 1", kCurvesThreeKeys, 2, { 0.4f, 1.01f } },
            { "0.2 to 0.7", { { 0.2f, 1.0f, 0, 1 }, { 0.5f, 2.0f, 0, 0 }, { 0.7f, -1.0f, 2, 0 } }, 4, { 0.2f, 0.5f, 0.7f, 1.01f } },
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            AnimationCurve keys;
            CurvesSetKeys(keys, c.keys);
            EXPECT_EQ(int(SegmentedCurve::kSupported), SegmentedCurve::CheckSupported(keys));
            SegmentedCurve segmented;
            // The scale goes into the pieces at build time, since Evaluate takes nothing but a
            // time. Expected values are therefore the keyed ones times 3.
            segmented.Build(keys, 3.0f);
            ASSERT_EQ(c.segments, segmented.segmentCount);
            for (int i = 0; i < c.segments; ++i)
                EXPECT_EQ(c.ends[i], segmented.segmentEnd[i]) << i;
            // Inside 0..1 the pieces give the clamped curve, except that no keys give the scale.
            for (int i = 0; i <= 20; ++i)
            {
                const float t = i / 20.0f;
                const float expected = c.keys.empty() ? 3.0f : keys.Evaluate(t) * 3.0f;
                EXPECT_NEAR(expected, segmented.Evaluate(t), 2e-5f) << t;
            }
        }
        // The keyed and the two-segment form of a curve without keys give 0.
        MinMaxCurve empty = CurvesMake(kMinMaxCurveCurve, 3.0f, {});
        EXPECT_EQ(0.0f, empty.Evaluate(0.5f, 0.0f));
        EXPECT_EQ(0.0f, empty.GetMaxCurve()->Evaluate(0.5f));
    }

    TEST(SegmentedCurve, CheckSupportedReportsWhatThePiecesCannotHold)
    {
        std::vector<CurvesKey> eight;
        // Eight keys spread evenly from 0.1 to 0.9. They need 7 pieces between them plus a lead-in
        // and a tail, 9 in all, which is one more than the limit of 8.
        for (int i = 0; i < 8; ++i)
            eight.push_back({ 0.1f + 0.8f * float(i) / 7.0f, float(i % 3), 0, 0 });
        std::vector<CurvesKey> eightFromZero = eight;
        // Moving the first key to 0 removes the lead-in, so the count drops to 7 + 1 = 8 and just
        // fits.
        eightFromZero.front().time = 0.0f;
        struct Case
        {
            const char* name;
            std::vector<CurvesKey> keys;
            int pre, post;
            int expected;
        };
        // A wrap mode matters only where the keys leave part of 0..1 uncovered: the flat lead-in
        // and tail can stand for clamping but not for looping or ping-pong. A looping curve that
        // starts at 0 and ends at 1 is therefore accepted.
        const Case cases[] = {
            { "8 keys from 0.1 to 0.9", eight, kCurveWrapClamp, kCurveWrapClamp, SegmentedCurve::kTooManySegments },
            { "8 keys from 0 to 0.9", eightFromZero, kCurveWrapClamp, kCurveWrapClamp, SegmentedCurve::kSupported },
            { "late start, ping-pong", { { 0.2f, 1, 0, 0 }, { 1, 2, 0, 0 } }, kCurveWrapPingPong, kCurveWrapClamp, SegmentedCurve::kUnsupportedStartWrap },
            { "late start, loop", { { 0.2f, 1, 0, 0 }, { 1, 2, 0, 0 } }, kCurveWrapRepeat, kCurveWrapClamp, SegmentedCurve::kUnsupportedStartWrap },
            { "start at 0, loop", { { 0, 1, 0, 0 }, { 1, 2, 0, 0 } }, kCurveWrapRepeat, kCurveWrapRepeat, SegmentedCurve::kSupported },
            { "early end, loop", { { 0, 1, 0, 0 }, { 0.8f, 2, 0, 0 } }, kCurveWrapClamp, kCurveWrapRepeat, SegmentedCurve::kUnsupportedEndWrap },
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            AnimationCurve keys;
            CurvesSetKeys(keys, c.keys);
            keys.SetPreInfinity(c.pre);
            keys.SetPostInfinity(c.post);
            EXPECT_EQ(c.expected, SegmentedCurve::CheckSupported(keys));
        }
        // Building such a curve anyway keeps to the eight pieces.
        AnimationCurve keys;
        CurvesSetKeys(keys, eight);
        SegmentedCurve segmented;
        segmented.Build(keys, 1.0f);
        // The count stops at the limit instead of running past the arrays, and the last piece is
        // still stretched to 1.01 so that later times in the range find a piece.
        EXPECT_EQ(8, segmented.segmentCount);
        EXPECT_EQ(1.01f, segmented.segmentEnd[7]);

        // The closed form takes constants and curves whose every used curve passes.
        MinMaxCurve constants(kMemParticles);
        // Constants need no pieces, so they pass without any curve being checked.
        constants.Reset(kMinMaxCurveTwoScalars, 2.0f);
        EXPECT_TRUE(constants.IsIntegrable());
        EXPECT_TRUE(CurvesMake(kMinMaxCurveCurve, 1.0f, eightFromZero).IsIntegrable());
        EXPECT_FALSE(CurvesMake(kMinMaxCurveCurve, 1.0f, eight).IsIntegrable());
        EXPECT_FALSE(CurvesMake(kMinMaxCurveTwoCurves, 1.0f, kCurvesTwoKeys, eight).IsIntegrable());
        // A curve the mode does not use does not count.
        MinMaxCurve unused = CurvesMake(kMinMaxCurveTwoCurves, 1.0f, kCurvesTwoKeys, eight);
        unused.SetMode(kMinMaxCurveCurve);
        EXPECT_TRUE(unused.IsIntegrable());
    }

    TEST(MinMaxCurve, IntegralsMatchNumericIntegration)
    {
        // Starts late and ends early, so it cannot take the two-segment form but still fits the
        // segmented one. It tests the integral across the flat lead-in and tail.
        const std::vector<CurvesKey> inside = { { 0.2f, 1.0f, 0, 1 }, { 0.5f, 2.0f, 0, 0 }, { 0.7f, -1.0f, 2, 0 } };
        struct Case
        {
            const char* name;
            std::vector<CurvesKey> maxKeys;
            bool optimized;
        };
        const Case cases[] = {
            { "three keys", kCurvesThreeKeys, true },
            { "two keys", kCurvesTwoKeys, true },
            { "keys 0.2 to 0.7", inside, false },
            { "four keys", kCurvesFourKeys, false },
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            MinMaxCurve curve = CurvesMake(kMinMaxCurveCurve, 1.5f, c.maxKeys);
            // Asserted because this flag decides below whether the optimized results are compared
            // at all.
            ASSERT_EQ(c.optimized, curve.IsOptimized());
            // The lambdas bridge the double arguments of the integrator and the float arguments of
            // the curve. The random value is 0 here, which has no effect with a single curve.
            auto value = [&](double t) { return double(CurvesReference(curve, float(t), 0.0f)); };
            auto integral = [&](double t) { return CurvesIntegrate(value, t); };

            // Single and double integration each need their own pair: Integrate prepares one for
            // EvaluateIntegral and DoubleIntegrate prepares the other for EvaluateDoubleIntegral.
            // Calling the reader before its preparation step would not give an integral.
            SegmentedCurvePair segmentedOnce, segmentedTwice;
            segmentedOnce.Build(curve);
            segmentedTwice.Build(curve);
            segmentedOnce.Integrate();
            segmentedTwice.DoubleIntegrate();
            OptimizedCurvePair optimizedOnce, optimizedTwice;
            // Loaded for every row to keep the setup uniform, but the results are read only when
            // the curve really has a polynomial form.
            optimizedOnce.Load(curve);
            optimizedTwice.Load(curve);
            optimizedOnce.Integrate();
            optimizedTwice.DoubleIntegrate();
            // Includes both ends and 0.4, the split of the three-key curve, where the integral
            // must carry on from the first segment without a jump. At 0 both integrals are 0.
            for (float t : { 0.0f, 0.1f, 0.3f, 0.4f, 0.55f, 0.9f, 1.0f })
            {
                const double once = integral(t);
                const double twice = CurvesDoubleIntegrate(value, t);
                EXPECT_NEAR(once, segmentedOnce.max.EvaluateIntegral(t), 1e-4) << t;
                EXPECT_NEAR(twice, segmentedTwice.max.EvaluateDoubleIntegral(t), 1e-4) << t;
                if (c.optimized)
                {
                    EXPECT_NEAR(once, optimizedOnce.max.EvaluateIntegral(t), 1e-4) << t;
                    EXPECT_NEAR(twice, optimizedTwice.max.EvaluateDoubleIntegral(t), 1e-4) << t;
                }
            }
            // Four lanes at once; a lane past the last piece gives 1.
            const float t4[4] = { 0.25f, 0.6f, 1.0f, 2.0f };
            float out[4];
            segmentedOnce.max.EvaluateIntegral4(t4, out);
            // Exact equality is intended: the four-lane call must give the same float as the
            // single call, not merely a close one.
            EXPECT_EQ(segmentedOnce.max.EvaluateIntegral(0.6f), out[1]);
            EXPECT_EQ(1.0f, out[3]);
            segmentedTwice.max.EvaluateDoubleIntegral4(t4, out);
            EXPECT_EQ(segmentedTwice.max.EvaluateDoubleIntegral(1.0f), out[2]);
        }

        // The pair keeps the max curve twice unless the mode is two curves.
        MinMaxCurve two = CurvesMake(kMinMaxCurveTwoCurves, 1.0f, kCurvesThreeKeys, kCurvesTwoKeys);
        OptimizedCurvePair pair;
        pair.Load(two);
        // Shows that in two-curve mode the min side really comes from the min curve; the constant
        // terms differ, as one curve starts at 0.5 and the other at 1.
        EXPECT_EQ(two.GetMinOptimized()->segment0[3], pair.min.segment0[3]);
        // The curve is a temporary that is gone after this statement, so the next check also
        // relies on the pair holding its own copy of the coefficients.
        pair.Load(CurvesMake(kMinMaxCurveCurve, 1.0f, kCurvesThreeKeys));
        EXPECT_TRUE(std::equal(pair.max.segment1, pair.max.segment1 + 4, pair.min.segment1));
    }

    TEST(MinMaxCurve, IntegralRangesCoverTheIntegralsOverTheLifetime)
    {
        // Constants.
        struct ConstantCase
        {
            int mode;
            float minScalar, scalar;
            // Expected (lowest, highest) of the first and second integral over a lifetime of 0 to
            // 1.
            std::pair<float, float> once, twice;
        };
        // A constant c integrates to c * t and then c * t * t / 2, ending at c and c / 2. A single
        // constant's range also takes in the starting 0, so -2 gives (-2, 0) and (-1, 0). Two
        // constants give their two end values in ascending order, even with minScalar the larger:
        // 3 and 1 give (1, 3) and (0.5, 1.5).
        const ConstantCase constants[] = {
            { kMinMaxCurveScalar, 0, -2.0f, { -2.0f, 0.0f }, { -1.0f, 0.0f } },
            { kMinMaxCurveScalar, 0, 4.0f, { 0.0f, 4.0f }, { 0.0f, 2.0f } },
            { kMinMaxCurveTwoScalars, 3.0f, 1.0f, { 1.0f, 3.0f }, { 0.5f, 1.5f } },
        };
        for (const ConstantCase& c : constants)
        {
            MinMaxCurve curve(kMemParticles);
            curve.Reset(c.mode, c.scalar);
            curve.minScalar = c.minScalar;
            EXPECT_EQ(c.once, curve.FindIntegralRange()) << c.mode << " " << c.scalar;
            EXPECT_EQ(c.twice, curve.FindDoubleIntegralRange()) << c.mode << " " << c.scalar;
        }

        // Curves, through either form: the sampled integrals over 0..1 from (0, 0).
        const std::vector<CurvesKey> dips = { { 0.0f, 1.0f, 0, -6 }, { 0.5f, -1.0f, 0, 0 }, { 1.0f, 0.5f, 3, 0 } };
        // Falls from 1 to -1 and climbs back to 0.5. The integral turns wherever the curve crosses
        // zero, so its extremes can lie inside the lifetime and checking t = 1 alone would miss
        // them.
        struct CurveCase
        {
            const char* name;
            int mode;
            std::vector<CurvesKey> maxKeys, minKeys;
        };
        const CurveCase curves[] = {
            { "crossing zero (optimised)", kMinMaxCurveCurve, dips, {} },
            { "four keys (segmented)", kMinMaxCurveCurve, kCurvesFourKeys, {} },
            { "two curves", kMinMaxCurveTwoCurves, dips, kCurvesThreeKeys },
        };
        for (const CurveCase& c : curves)
        {
            SCOPED_TRACE(c.name);
            // The negative scalar swaps highs and lows, so a search that scaled its ends without
            // reordering them would fail.
            MinMaxCurve curve = CurvesMake(c.mode, -2.0f, c.maxKeys, c.minKeys);
            // Starting at 0 accounts for t = 0, where both integrals are 0; the sampling loops can
            // then begin at i = 1.
            std::pair<double, double> once(0, 0), twice(0, 0);
            // The blend is linear in r, and so are its integrals, so any random value between
            // gives a result between these two. With one curve both passes do the same work.
            for (float r : { 0.0f, 1.0f })
            {
                auto value = [&](double t) { return double(CurvesReference(curve, float(t), r)); };
                auto integral = [&](double t) { return CurvesIntegrate(value, t); };
                for (int i = 1; i <= 200; ++i)
                {
                    const double v = integral(i / 200.0);
                    once = { std::min(once.first, v), std::max(once.second, v) };
                }
                // Coarser than the loop above, in steps of 0.05 up to 1.
                for (int i = 1; i <= 20; ++i)
                {
                    const double v = CurvesDoubleIntegrate(value, i * 0.05);
                    twice = { std::min(twice.first, v), std::max(twice.second, v) };
                }
            }
            const std::pair<float, float> foundOnce = curve.FindIntegralRange();
            const std::pair<float, float> foundTwice = curve.FindDoubleIntegralRange();
            // The segmented search runs on to 1.01, so it may reach a little further.
            EXPECT_NEAR(once.first, foundOnce.first, 0.03);
            EXPECT_NEAR(once.second, foundOnce.second, 0.03);
            // The allowance is one-sided: the found range may be up to 0.03 wider than the
            // samples, but narrower by no more than 1e-4, because a range that is too small would
            // cut off real values.
            EXPECT_LE(foundOnce.first, once.first + 1e-4);
            EXPECT_GE(foundOnce.second, once.second - 1e-4);
            EXPECT_NEAR(twice.first, foundTwice.first, 1e-4);
            EXPECT_NEAR(twice.second, foundTwice.second, 1e-4);
        }
    }

    TEST(PolynomialCurves, SolveCubicFindsTheRealRoots)
    {
        struct Case
        {
            const char* name;
            // Coefficients of a * x^3 + b * x^2 + c * x + d.
            float a, b, c, d;
            std::vector<float> roots;
        };
        // A zero lead drops to the quadratic and then the linear case, and a bare constant reports
        // no roots. In the row "after the shift", x = y - 1 turns the cubic into y^3 + 0.001, so
        // the linear term vanishes and the root is -1 - 0.1 = -1.1.
        const Case cases[] = {
            { "three roots", 1, -6, 11, -6, { 1, 2, 3 } },
            { "three roots, negative lead", -2, 0, 2, 0, { -1, 0, 1 } },
            { "one root", 1, 0, 1, 2, { -1 } },
            { "one root with q = 0", 1, 0, 0, 8, { -2 } },
            { "one root with q = 0, negative", 1, 0, 0, -8, { 2 } },
            { "one root with q = 0 after the shift", 1, 3, 3, 1.001f, { -1.0f - std::cbrt(1.001f - 1.0f) } },
            { "triple root", 1, -3, 3, -1, { 1 } },
            { "two roots of a quadratic", 0, 1, -3, 2, { 1, 2 } },
            { "linear", 0, 0, 2, -4, { 2 } },
            { "no root of a quadratic", 0, 1, 0, 1, {} },
            { "constant", 0, 0, 0, 3, {} },
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            float roots[3] = { 0, 0, 0 };
            // The array has room for three roots, and the returned count says how many of them are
            // valid.
            const int count = SolveCubic(c.a, c.b, c.c, c.d, roots);
            std::vector<float> found(roots, roots + count);
            // Puts the roots in the ascending order of the table, so the test does not depend on
            // the order the solver finds them in. It also brings near-equal roots together, which
            // std::unique needs because it compares neighbours only.
            std::sort(found.begin(), found.end());
            // A multiple root may come back more than once.
            found.erase(std::unique(found.begin(), found.end(), [](float x, float y) { return std::fabs(x - y) < 1e-3f; }), found.end());
            // Has to stop the case on a mismatch, since the loop below indexes both lists with one
            // count.
            ASSERT_EQ(c.roots.size(), found.size());
            for (size_t i = 0; i < found.size(); ++i)
                EXPECT_NEAR(c.roots[i], found[i], 1e-3f);
        }
    }

    TEST(PolynomialCurves, ValueRangesAndUnitMapping)
    {
        const float inf = std::numeric_limits<float>::infinity();
        struct Case
        {
            const char* name;
            std::vector<CurvesKey> keys;
            std::pair<float, float> expected;  // before the scalar
        };
        // The stepped row holds 1 until the last key and then reaches 3 at t = 1. The range must
        // include that single end value, which no point before it would show.
        const Case cases[] = {
            { "no keys", {}, { 0.0f, 0.0f } },
            { "one key", { { 0.5f, 2.0f, 0, 0 } }, { 2.0f, 2.0f } },
            { "overshoot", { { 0, 0, 0, 4 }, { 1, 1, 4, 0 } }, { 0.0f, 0.0f } },  // filled from samples below
            { "stepped to the last key", { { 0, 1, 0, inf }, { 1, 3, 0, 0 } }, { 1.0f, 3.0f } },
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            MinMaxCurve curve = CurvesMake(kMinMaxCurveCurve, -2.0f, c.keys);
            std::pair<float, float> expected = c.expected;
            if (std::string(c.name) == "overshoot")
            {
                // Begins inverted, so the first sample sets both ends.
                expected = { inf, -inf };
                for (int i = 0; i <= 1000; ++i)
                {
                    const float v = curve.GetMaxCurve()->Evaluate(i / 1000.0f);
                    expected = { std::min(expected.first, v), std::max(expected.second, v) };
                }
            }
            const std::pair<float, float> range = curve.GetValueRange();
            // The negative scalar swaps the ends.
            EXPECT_NEAR(-2.0f * expected.second, range.first, 1e-4f);
            EXPECT_NEAR(-2.0f * expected.first, range.second, 1e-4f);
        }
        MinMaxCurve constant(kMemParticles);
        constant.Reset(kMinMaxCurveScalar, -3.0f);
        // As with the integral range, one constant is widened to take in 0, so -3 gives (-3, 0).
        // The two-constant result below is not: 1 and 5 give exactly (1, 5).
        EXPECT_EQ(std::make_pair(-3.0f, 0.0f), constant.GetValueRange());
        constant.Reset(kMinMaxCurveTwoScalars, 5.0f);
        constant.minScalar = 1.0f;
        EXPECT_EQ(std::make_pair(1.0f, 5.0f), constant.GetValueRange());
        // The max curve spans 1 to 2 and the min curve -1 to 0; the result is the span covering
        // both.
        MinMaxCurve two = CurvesMake(kMinMaxCurveTwoCurves, 1.0f, { { 0, 1, 0, 0 }, { 1, 2, 0, 0 } }, { { 0, -1, 0, 0 }, { 1, 0, 0, 0 } });
        EXPECT_EQ(std::make_pair(-1.0f, 2.0f), two.GetValueRange());

        // Scale is 1 / (max - min) and offset is -min * scale. For 2 to 6 that is 0.25 and -0.5,
        // which sends 2 to 0 and 6 to 1.
        EXPECT_EQ(std::make_pair(0.25f, -0.5f), RangeToUnitScaleOffset(2.0f, 6.0f));
        // A range without width must not divide by zero. The returned pair still maps the single
        // value to 0, as 3 * 3 - 9 = 0.
        EXPECT_EQ(std::make_pair(3.0f, -9.0f), RangeToUnitScaleOffset(3.0f, 3.0f));
    }

    // ------------------------------------------------------------------------------------------
    // Stored form

    void CurvesExpectSame(const MinMaxCurve& expected, const MinMaxCurve& actual)
    {
        // Compares fields and evaluated values, not keys. Equality is exact, because the stored
        // floats come back unchanged and the polynomial form is rebuilt from the same keys.
        EXPECT_EQ(expected.GetMode(), actual.GetMode());
        EXPECT_EQ(expected.scalar, actual.scalar);
        EXPECT_EQ(expected.minScalar, actual.minScalar);
        EXPECT_EQ(expected.IsOptimized(), actual.IsOptimized());
        for (float t : { 0.0f, 0.3f, 0.7f, 1.0f })
            for (float r : { 0.0f, 0.6f })
                EXPECT_EQ(expected.Evaluate(t, r), actual.Evaluate(t, r)) << t << " " << r;
    }

    // Writes each curve once per byte order and reads it back in two ways: the streamed read
    // relies on the current layout, while the safe read is also guided by the type tree. Both must
    // give the same curve.
    TEST(MinMaxCurveTransfer, EveryModeRoundTripsThroughEveryKind)
    {
        MinMaxCurve constant(kMemParticles);
        constant.Reset(kMinMaxCurveScalar, 7.5f);
        MinMaxCurve constants(kMemParticles);
        constants.Reset(kMinMaxCurveTwoScalars, 4.0f);
        constants.minScalar = -1.0f;
        const MinMaxCurve* cases[] = { &constant, &constants };
        MinMaxCurve one = CurvesMake(kMinMaxCurveCurve, 2.5f, kCurvesThreeKeys);
        MinMaxCurve keyed = CurvesMake(kMinMaxCurveCurve, -1.0f, kCurvesFourKeys);
        MinMaxCurve two = CurvesMake(kMinMaxCurveTwoCurves, 3.0f, kCurvesTwoKeys, kCurvesThreeKeys);
        const MinMaxCurve* curveCases[] = { &one, &keyed, &two };

        std::vector<const MinMaxCurve*> all(cases, cases + 2);
        all.insert(all.end(), curveCases, curveCases + 3);
        for (const MinMaxCurve* source : all)
        {
            SCOPED_TRACE(source->GetMode());
            MinMaxCurve original(*source);
            TypeTree tree;
            // One tree serves both byte orders, as it describes the fields and not the bytes.
            GenerateTypeTreeOf(original, tree);
            // The same flags go to the writer and to both readers; a mismatch would read the
            // numbers with their bytes reversed.
            for (uint32_t flags : { 0u, uint32_t(kTransferSwapEndianess) })
            {
                dynamic_array<uint8_t> bytes = WriteStreamed(original, flags);
                MinMaxCurve streamed(kMemParticles);
                ReadStreamed(streamed, bytes, flags);
                CurvesExpectSame(original, streamed);
                MinMaxCurve safe(kMemParticles);
                SafeReadStored(safe, tree, bytes, flags);
                CurvesExpectSame(original, safe);
                // Curves the mode does not use are read into a placeholder and not kept.
                EXPECT_EQ(original.UsesMaxCurve(), safe.GetMaxCurve() != nullptr);
                // So the pointers after a read depend on the stored mode alone, although both
                // curves are present in the data.
                EXPECT_EQ(original.UsesMinCurve(), safe.GetMinCurve() != nullptr);
            }
        }

        // A read over a curve in another mode takes the stored mode and rebuilds the flag.
        dynamic_array<uint8_t> bytes = WriteStreamed(one, 0);
        // Chosen to differ from the stored curve in mode, scalar, keys and optimized flag, so
        // anything left over from the target makes the comparison fail.
        MinMaxCurve target = CurvesMake(kMinMaxCurveTwoCurves, 1.0f, kCurvesFourKeys, kCurvesFourKeys);
        EXPECT_FALSE(target.IsOptimized());
        ReadStreamed(target, bytes, 0);
        CurvesExpectSame(one, target);

        // The remapping pass touches no values and makes the blocks of the current mode.
        MinMaxCurve remapped(kMemParticles);
        // Written straight to the field, which leaves a two-curve mode with no blocks yet. That is
        // the state in which the pass has to create them.
        remapped.minMaxState = kMinMaxCurveTwoCurves;
        PPtrRemapTransfer remap(0, true);
        TransferRoot(remap, remapped);
        EXPECT_NE(nullptr, remapped.GetMaxCurve());
        EXPECT_NE(nullptr, remapped.GetMinCurve());
        EXPECT_EQ(1.0f, remapped.scalar);
    }

    // The layout is the same in every mode: both curves are stored even when the mode uses
    // neither, and writing or describing them must not allocate blocks in the object.
    TEST(MinMaxCurveTransfer, TheTreeAndAConstantStillWriteBothCurves)
    {
        MinMaxCurve constant(kMemParticles);
        TypeTree tree;
        GenerateTypeTreeOf(constant, tree);
        EXPECT_STREQ("MinMaxCurve", tree.Root().Type());
        EXPECT_EQ(2, tree.Root().GetNode().m_Version);
        const char* const names[] = { "minMaxState", "scalar", "minScalar", "maxCurve", "minCurve" };
        const char* const types[] = { "UInt16", "float", "float", "AnimationCurve", "AnimationCurve" };
        // Field names, types and order together make up the stored form. Changing one of them
        // calls for a new version and a conversion of old data.
        ExpectTreeChildren(tree.Root(), names, types, 5);
        TypeTreeIterator state = tree.Root().FindChild("minMaxState");
        // The mode is only 2 bytes, so the align flag tells readers to skip the 2 bytes of padding
        // before the scalar.
        EXPECT_EQ(2, state.GetNode().m_ByteSize);
        EXPECT_NE(0u, state.GetNode().m_MetaFlag & kMetaFlagAlignBytes);
        // A curve mode lays out the same tree without making blocks.
        MinMaxCurve curve(kMemParticles);
        curve.minMaxState = kMinMaxCurveCurve;
        GenerateTypeTreeOf(curve, tree);
        EXPECT_EQ(nullptr, curve.GetMaxCurve());

        // The mode padded to 4, two floats, then two empty curves of (key count, three ints).
        dynamic_array<uint8_t> bytes = WriteStreamed(constant, 0);
        // This makes 4 + 8 + 32 = 44 bytes.
        EXPECT_EQ(4u + 8u + 2u * 16u, bytes.size());
        EXPECT_EQ(nullptr, constant.GetMaxCurve());
        int32_t firstCurve[4];
        // Offset 12 is just past the padded mode (4) and the two floats (8). The ints can be
        // compared directly because the data was written without byte swapping.
        std::memcpy(firstCurve, bytes.data() + 12, sizeof(firstCurve));
        EXPECT_EQ(0, firstCurve[0]);
        EXPECT_EQ(kCurveWrapClamp, firstCurve[1]);
        EXPECT_EQ(kCurveWrapClamp, firstCurve[2]);
        // The rotation order, the same value a newly created block has. Absent curves are thus
        // written with the usual settings and not with zeros.
        EXPECT_EQ(4, firstCurve[3]);
    }

    // The stored form of version 1: no "minScalar"; mode 3 kept its constants in the curves.
    struct CurvesVersion1
    {
        // With the scalar of 2, values taken from the curves come out doubled, which shows whether
        // the conversion applied it.
        uint16_t minMaxState = kMinMaxCurveTwoScalars;
        float scalar = 2.0f;
        AnimationCurve maxCurve;
        AnimationCurve minCurve;

        // Uses the current type's name, so the reader takes the data for an older MinMaxCurve and
        // the version number alone marks it as old.
        static const char* GetTypeString() { return "MinMaxCurve"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(minMaxState, "minMaxState");
            transfer.Align();
            transfer.Transfer(scalar, "scalar");
            transfer.Transfer(maxCurve, "maxCurve");
            transfer.Transfer(minCurve, "minCurve");
        }
    };

    TEST(MinMaxCurveTransfer, Version1TwoConstantsComeFromTheCurvesFirstKeys)
    {
        struct Case
        {
            const char* name;
            uint16_t mode;
            std::vector<CurvesKey> maxKeys, minKeys;
            float minScalar, scalar;
        };
        // The converted constants are the first keys times the scalar: 0.5 * 2 = 1 and 1.5 * 2 =
        // 3. The second max key of 9 must have no effect. A curve without keys counts as 0.
        const Case cases[] = {
            { "two constants", kMinMaxCurveTwoScalars, { { 0, 1.5f, 0, 0 }, { 1, 9, 0, 0 } }, { { 0, 0.5f, 0, 0 } }, 1.0f, 3.0f },
            { "two constants, no min keys", kMinMaxCurveTwoScalars, { { 0, 1.5f, 0, 0 } }, {}, 0.0f, 3.0f },
            // Other modes read as they stand (minScalar keeps its value).
            { "constant", kMinMaxCurveScalar, { { 0, 1.5f, 0, 0 } }, { { 0, 0.5f, 0, 0 } }, 1.0f, 2.0f },
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            CurvesVersion1 old;
            old.minMaxState = c.mode;
            CurvesSetKeys(old.maxCurve, c.maxKeys);
            CurvesSetKeys(old.minCurve, c.minKeys);
            TypeTree tree;
            GenerateTypeTreeOf(old, tree);
            EXPECT_EQ(1, tree.Root().GetNode().m_Version);
            for (uint32_t flags : { 0u, uint32_t(kTransferSwapEndianess) })
            {
                dynamic_array<uint8_t> bytes = WriteStreamed(old, flags);
                MinMaxCurve curve(kMemParticles);
                // Only the safe read is used, because it is given the old tree and can tell that
                // "minScalar" is absent. The streamed read gets no tree, so it could not detect
                // the different layout.
                SafeReadStored(curve, tree, bytes, flags);
                EXPECT_EQ(c.mode, curve.GetMode());
                EXPECT_EQ(c.minScalar, curve.minScalar);
                EXPECT_EQ(c.scalar, curve.scalar);
                // The old curves served only to supply the constants, and a constant mode keeps no
                // block.
                EXPECT_EQ(nullptr, curve.GetMaxCurve());
            }
        }
        // A version-1 curve mode keeps its curve.
        CurvesVersion1 old;
        old.minMaxState = kMinMaxCurveCurve;
        CurvesSetKeys(old.maxCurve, kCurvesThreeKeys);
        TypeTree tree;
        GenerateTypeTreeOf(old, tree);
        dynamic_array<uint8_t> bytes = WriteStreamed(old, 0);
        MinMaxCurve curve(kMemParticles);
        SafeReadStored(curve, tree, bytes, 0);
        // Asserted, as the next line dereferences the block.
        ASSERT_NE(nullptr, curve.GetMaxCurve());
        EXPECT_EQ(3, curve.GetMaxCurve()->GetKeyCount());
        EXPECT_TRUE(curve.IsOptimized());
        // The time is that of the middle key, so the expected value is its 1.5 times the stored
        // scalar 2.
        EXPECT_NEAR(2.0f * 1.5f, curve.Evaluate(0.4f, 0.0f), 1e-5f);
    }
}
