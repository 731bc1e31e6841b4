/*
 * Checks animation curves of floats, vectors and quaternions against independently computed
 * values. Most tests build a curve from a short key list with MakeCurve, then compare Evaluate,
 * EvaluateClamped and EvaluateUncached with HermiteValue, the Smooth polynomial or a bisected
 * Bezier. Cache tests read the cached interval, or alter a cached coefficient and see whether the
 * next result shows it. Every test builds its own curves and shares only constants and helpers, so
 * the tests can run in any order.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Tests/NonFiniteFloats.h"

using testutil::kInf;
using testutil::kNaN;

namespace
{

    // One float drives every component, each differently (and linearly, so slopes map the same way).
    template<class T> T MakeValue(float v);
    template<> float MakeValue<float>(float v) { return v; }
    // A value of 2 becomes (2, -2, 4). As the components differ, code that swaps them or evaluates
    // just one of them fails the comparison.
    template<> Vector3f MakeValue<Vector3f>(float v) { return Vector3f(v, -v, 2.0f * v); }
    // A value of 2 becomes (2, 1, -2, 6), which is not of unit length. Comparisons with such
    // values therefore also require that evaluation does not normalize its result.
    template<> Quaternionf MakeValue<Quaternionf>(float v) { return Quaternionf(v, 0.5f * v, -v, 3.0f * v); }

    // Compares component by component and gathers all of them into the message, so a failure shows
    // the whole value and not just the first component that differs.
    template<class T>
    ::testing::AssertionResult ValuesNear(const T& actual, const T& expected, float tolerance)
    {
        typedef AnimationCurveValueTraits<T> Traits;
        const float* a = Traits::Components(actual);
        const float* e = Traits::Components(expected);
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        bool ok = true;
        for (int i = 0; i < Traits::kComponents; ++i)
        {
            failure << "[" << i << "] " << a[i] << " vs " << e[i] << "  ";
            // Written as a negated <= so that a NaN difference counts as a failure; a plain >
            // would let NaN pass. Two equal infinities fail as well, since their difference is
            // NaN.
            if (!(std::fabs(a[i] - e[i]) <= tolerance))
                ok = false;
        }
        return ok ? ::testing::AssertionSuccess() : failure;
    }

    // One key in scalar form. MakeCurve widens value and slopes to the curve's type through
    // MakeValue, while the weights and the weighted mode keep the constructor's defaults.
    struct KeyDesc
    {
        float time;
        float value;
        float inSlope;
        float outSlope;
    };

    // The keys go through Assign, which drops keys with a non-finite time or value, so only slopes
    // can usefully be infinite here. Callers list the keys in rising time. The wrap modes are
    // plain ints so that tests can pass numbers without a name.
    template<class T>
    AnimationCurveTpl<T> MakeCurve(std::initializer_list<KeyDesc> descs, int pre = kCurveWrapClamp, int post = kCurveWrapClamp)
    {
        std::vector<KeyframeTpl<T>> keys;
        for (const KeyDesc& s : descs)
        {
            KeyframeTpl<T> key(s.time, MakeValue<T>(s.value));
            key.inSlope = MakeValue<T>(s.inSlope);
            key.outSlope = MakeValue<T>(s.outSlope);
            keys.push_back(key);
        }
        AnimationCurveTpl<T> curve;
        curve.Assign(keys.data(), keys.data() + keys.size());
        curve.SetPreInfinity(pre);
        curve.SetPostInfinity(post);
        return curve;
    }

    // Flat tangents between (0, 0) and (1, 1): 3s² - 2s³.
    float Smooth(float s) { return s * s * (3.0f - 2.0f * s); }

    // A start time of +infinity leaves an interval that holds no finite time. T appears only
    // inside a nested type and cannot be deduced, which is why callers write IsInvalid<float>.
    template<class T>
    bool IsInvalid(const typename AnimationCurveTpl<T>::Cache& c)
    {
        return c.index == 0 && c.time == kInf;
    }

    // Time of the Bezier with time control points 0, b, c, 1 at parameter u.
    float BezierTime(float u, float b, float c)
    {
        const float r = 1.0f - u;
        // The term of the first control point is missing because that point is 0. With b = 0.1, c
        // = 0.9 and u = 0.5 the sum is 0.0375 + 0.3375 + 0.125 = 0.5.
        return 3.0f * u * r * r * b + 3.0f * u * u * r * c + u * u * u;
    }

    // Weighted segment by bisection on the (monotonic) time curve: a reference free of the closed form.
    float ReferenceBezier(float s, float y1, float m1, float w1, float y2, float m2, float w2)
    {
        double lo = 0.0, hi = 1.0;
        // Sixty halvings shrink the interval to 2^-60, so the float arithmetic in BezierTime
        // limits the accuracy and not the number of steps.
        for (int i = 0; i < 60; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            (BezierTime(float(mid), w1, 1.0f - w2) < s ? lo : hi) = mid;
        }
        const double u = 0.5 * (lo + hi), r = 1.0 - u;
        // m1 and m2 are slopes per whole segment, that is, slope times segment length. The inner
        // control values are y1 + m1 * w1 and y2 - m2 * w2: with y1 = 0, m1 = 3 and w1 = 0.8 the
        // first is 2.4.
        return float(y1 * r * r * r + 3 * u * r * r * (y1 + m1 * w1) + 3 * u * u * r * (y2 - m2 * w2) + y2 * u * u * u);
    }
}

TEST(AnimationCurve, KeyframeDefaultsAndNewCurve)
{
    const Keyframe key(2.0f, 5.0f);
    EXPECT_EQ(key.time, 2.0f);
    EXPECT_EQ(key.value, 5.0f);
    EXPECT_EQ(key.inSlope, 0.0f);
    EXPECT_EQ(key.outSlope, 0.0f);
    EXPECT_EQ(key.weightedMode, 0);
    // One third is the weight at which a Bezier segment equals the Hermite one, so setting a
    // weighted bit without touching the weights leaves the shape alone.
    EXPECT_EQ(key.inWeight, 0.33333334f);
    EXPECT_EQ(key.outWeight, 0.33333334f);

    // Keys added by growing the array: everything zero but the weights.
    dynamic_array<KeyframeTpl<Vector3f>> grown;
    grown.resize(2);
    for (const KeyframeTpl<Vector3f>& k : grown)
    {
        EXPECT_EQ(k.time, 0.0f);
        EXPECT_EQ(k.value, Vector3f::zero);
        EXPECT_EQ(k.inSlope, Vector3f::zero);
        EXPECT_EQ(k.outSlope, Vector3f::zero);
        EXPECT_EQ(k.weightedMode, 0);
        EXPECT_EQ(k.inWeight, Vector3f(0.33333334f, 0.33333334f, 0.33333334f));
        EXPECT_EQ(k.outWeight, k.inWeight);
    }

    AnimationCurve curve(kMemAnimation);
    EXPECT_EQ(curve.GetKeyCount(), 0);
    EXPECT_EQ(curve.GetKeys().label(), kMemAnimation);
    EXPECT_EQ(curve.GetPreInfinity(), kCurveWrapClamp);
    EXPECT_EQ(curve.GetPostInfinity(), kCurveWrapClamp);
    EXPECT_EQ(curve.GetRotationOrder(), 4);
    EXPECT_TRUE(IsInvalid<float>(curve.GetCache()));
    EXPECT_TRUE(IsInvalid<float>(curve.GetClampCache()));
    // The range of an empty curve is inverted, start above end, so no time lies inside it.
    EXPECT_EQ(curve.GetRange(), std::make_pair(kInf, -kInf));

    // Nothing to evaluate: zero from every entry point, and nothing is cached.
    EXPECT_EQ(curve.Evaluate(0.5f), 0.0f);
    EXPECT_EQ(curve.EvaluateClamped(0.5f), 0.0f);
    EXPECT_EQ(curve.EvaluateUncached(0.5f), 0.0f);
    // An empty quaternion curve gives four zeros and not the identity, so a caller cannot use the
    // result as a rotation without checking for keys.
    EXPECT_EQ(AnimationCurveQuat().EvaluateClamped(1.0f), Quaternionf(0, 0, 0, 0));
    EXPECT_TRUE(IsInvalid<float>(curve.GetCache()));
}

TEST(AnimationCurve, OneKeyGivesItsValueEverywhere)
{
    const float times[] = { -1e6f, -3.0f, 0.5f, 2.0f, 7.25f, 1e6f };
    for (int mode : { 0, 1, 2, 5 })
    {
        // The slope of 1 must not be extrapolated: a straight line through the key would give 2 at
        // t = -3, yet 7 is expected. The comparisons are exact because a single key needs no
        // interpolation.
        AnimationCurve curve = MakeCurve<float>({ { 2.0f, 7.0f, 1.0f, 1.0f } }, mode, mode);
        AnimationCurveVec3 vec = MakeCurve<Vector3f>({ { 2.0f, 7.0f, 1.0f, 1.0f } }, mode, mode);
        for (float t : times)
        {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " t " << t);
            EXPECT_EQ(curve.Evaluate(t), 7.0f);
            EXPECT_EQ(curve.EvaluateClamped(t), 7.0f);
            EXPECT_EQ(curve.EvaluateUncached(t), 7.0f);
            EXPECT_EQ(vec.EvaluateClamped(t), MakeValue<Vector3f>(7.0f));
            EXPECT_EQ(vec.EvaluateUncached(t), MakeValue<Vector3f>(7.0f));
        }
    }
}

namespace
{
    // Keys (1, 0) and (3, 2) with flat tangents; each case names the time inside [1, 3] whose value t must give.
    struct WrapCase
    {
        // Raw ints rather than an enum type, so that the table can hold numbers such as 7 and -1.
        int pre;
        int post;
        float t;
        float equivalent;
    };
    // The range is 2 long, so repeat has period 2 and ping-pong period 4. Repeat at 6 is 5 past
    // the start, 5 mod 2 = 1, giving 2. Ping-pong at 5.5 is 4.5 past the start, 4.5 mod 4 = 0.5,
    // giving 1.5. No row puts t = 3 under a repeating post mode, because Evaluate and
    // EvaluateUncached differ at the last key and both use this table.
    const WrapCase kWrapCases[] = {
        { kCurveWrapClamp, kCurveWrapClamp, 2.0f, 2.0f },
        { kCurveWrapClamp, kCurveWrapClamp, 5.0f, 3.0f },
        { kCurveWrapClamp, kCurveWrapClamp, -4.0f, 1.0f },
        { kCurveWrapClamp, kCurveWrapRepeat, 3.5f, 1.5f },
        { kCurveWrapClamp, kCurveWrapRepeat, 6.0f, 2.0f },
        { kCurveWrapClamp, kCurveWrapPingPong, 3.5f, 2.5f },
        { kCurveWrapClamp, kCurveWrapPingPong, 5.5f, 1.5f },
        { kCurveWrapClamp, 7, 3.5f, 1.5f },                    // unknown modes repeat
        { kCurveWrapRepeat, kCurveWrapClamp, 0.5f, 2.5f },
        { kCurveWrapRepeat, kCurveWrapClamp, -2.5f, 1.5f },
        { kCurveWrapPingPong, kCurveWrapClamp, 0.5f, 1.5f },
        { kCurveWrapPingPong, kCurveWrapClamp, -2.5f, 1.5f },
        { kCurveWrapPingPong, kCurveWrapClamp, -1.5f, 2.5f },
        { -1, kCurveWrapClamp, 0.5f, 2.5f },
    };

    // Maps [1, 3] to [0, 1] and scales by the rise of 2. For 1.5, s is 0.25, Smooth gives 0.15625
    // and the result is 0.3125.
    float WrapCurveValue(float equivalent) { return 2.0f * Smooth((equivalent - 1.0f) / 2.0f); }

    template<class T>
    void CheckUncachedWrapModes()
    {
        for (const WrapCase& c : kWrapCases)
        {
            SCOPED_TRACE(testing::Message() << "pre " << c.pre << " post " << c.post << " t " << c.t);
            AnimationCurveTpl<T> curve = MakeCurve<T>({ { 1, 0, 0, 0 }, { 3, 2, 0, 0 } }, c.pre, c.post);
            // WrapTime is checked apart from the value, so a failure shows whether the time
            // mapping or the interpolation went wrong. Clamp goes through it too: 5 maps to 3.
            EXPECT_NEAR(curve.WrapTime(c.t), c.equivalent, 1e-5f);
            EXPECT_TRUE(ValuesNear(curve.EvaluateUncached(c.t), MakeValue<T>(WrapCurveValue(c.equivalent)), 1e-5f));
        }
    }
}

TEST(AnimationCurve, EvaluateAppliesEveryWrapMode)
{
    for (const WrapCase& c : kWrapCases)
    {
        SCOPED_TRACE(testing::Message() << "pre " << c.pre << " post " << c.post << " t " << c.t);
        AnimationCurve curve = MakeCurve<float>({ { 1, 0, 0, 0 }, { 3, 2, 0, 0 } }, c.pre, c.post);
        const float expected = WrapCurveValue(c.equivalent);
        EXPECT_NEAR(curve.Evaluate(c.t), expected, 1e-5f);
        // Again, now possibly from the cache the first call left.
        EXPECT_NEAR(curve.Evaluate(c.t), expected, 1e-5f);
        // A caller's cache starts out invalid, so this result cannot come from what the two calls
        // above left in the curve.
        AnimationCurve::Cache fresh;
        EXPECT_NEAR(curve.Evaluate(c.t, &fresh), expected, 1e-5f);
    }

    // Repeat maps the last key's time onto the first key, ping-pong (0..1) mirrors.
    AnimationCurve repeat = MakeCurve<float>({ { 0, 0, 0, 0 }, { 1, 1, 0, 0 } }, kCurveWrapClamp, kCurveWrapRepeat);
    EXPECT_EQ(repeat.Evaluate(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(repeat.Evaluate(1.25f), repeat.Evaluate(0.25f));
    // The uncached form wraps only times past the last key.
    EXPECT_EQ(repeat.EvaluateUncached(1.0f), 1.0f);
    AnimationCurve pingPong = MakeCurve<float>({ { 0, 0, 0, 0 }, { 1, 1, 0, 0 } }, kCurveWrapClamp, kCurveWrapPingPong);
    EXPECT_FLOAT_EQ(pingPong.Evaluate(1.25f), pingPong.Evaluate(0.75f));
    // The line above would also pass if both sides were wrong in the same way. This one pins the
    // value: Smooth(0.75) = 0.5625 * 1.5 = 0.84375.
    EXPECT_FLOAT_EQ(pingPong.Evaluate(1.25f), Smooth(0.75f));
}

TEST(AnimationCurve, UncachedEvaluationWrapsEveryValueType)
{
    CheckUncachedWrapModes<float>();
    CheckUncachedWrapModes<Vector3f>();
    CheckUncachedWrapModes<Quaternionf>();
}

TEST(AnimationCurve, ClampedEvaluationIgnoresWrapModesForEveryValueType)
{
    // Neither mode is clamp, so any wrapping would show. At t = 3.5 ping-pong would go back to 2.5
    // and give 1.6875, while the clamped result is 2.
    AnimationCurveVec3 vec = MakeCurve<Vector3f>({ { 1, 0, 0, 0 }, { 3, 2, 0, 0 } }, kCurveWrapRepeat, kCurveWrapPingPong);
    AnimationCurveQuat quat = MakeCurve<Quaternionf>({ { 1, 0, 0, 0 }, { 3, 2, 0, 0 } }, kCurveWrapRepeat, kCurveWrapPingPong);
    AnimationCurve scalar = MakeCurve<float>({ { 1, 0, 0, 0 }, { 3, 2, 0, 0 } }, kCurveWrapRepeat, kCurveWrapPingPong);
    const struct { float t, equivalent; } cases[] = { { -10, 1 }, { 0.5f, 1 }, { 1, 1 }, { 1.5f, 1.5f }, { 2.75f, 2.75f }, { 3, 3 }, { 3.5f, 3 }, { 100, 3 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.t);
        const float expected = WrapCurveValue(c.equivalent);
        EXPECT_TRUE(ValuesNear(vec.EvaluateClamped(c.t), MakeValue<Vector3f>(expected), 1e-5f));
        EXPECT_TRUE(ValuesNear(quat.EvaluateClamped(c.t), MakeValue<Quaternionf>(expected), 1e-5f));
        EXPECT_NEAR(scalar.EvaluateClamped(c.t), expected, 1e-5f);
    }
}

TEST(AnimationCurve, CachedCubicMatchesHermiteSegment)
{
    // Steep, unequal tangents over a segment that does not start at 0.
    const std::initializer_list<KeyDesc> keys = { { 0.5f, 1.0f, 0.0f, 2.0f }, { 2.0f, -1.0f, -3.0f, 0.5f }, { 2.5f, 4.0f, 1.0f, 0.0f } };
    AnimationCurve f = MakeCurve<float>(keys);
    AnimationCurveVec3 v = MakeCurve<Vector3f>(keys);
    AnimationCurveQuat q = MakeCurve<Quaternionf>(keys);
    // The times rise through both segments on the same curves, so the cache filled for the first
    // segment has to be replaced once t reaches 2.
    for (float t : { 0.5f, 0.8f, 1.3f, 1.99f, 2.0f, 2.2f, 2.49f })
    {
        SCOPED_TRACE(t);
        // A key's time belongs to the segment that starts there. At t = 2 both segments give -1,
        // so the values agree whichever one is used.
        const int seg = t < 2.0f ? 0 : 1;
        EXPECT_NEAR(f.EvaluateClamped(t), HermiteValue(f.GetKey(seg), f.GetKey(seg + 1), t), 1e-4f);
        EXPECT_NEAR(f.Evaluate(t), HermiteValue(f.GetKey(seg), f.GetKey(seg + 1), t), 1e-4f);
        EXPECT_TRUE(ValuesNear(v.EvaluateClamped(t), HermiteValue(v.GetKey(seg), v.GetKey(seg + 1), t), 1e-4f));
        EXPECT_TRUE(ValuesNear(q.EvaluateClamped(t), HermiteValue(q.GetKey(seg), q.GetKey(seg + 1), t), 1e-4f));
    }
    // Hermite at both ends gives the keys' values.
    EXPECT_FLOAT_EQ(HermiteValue(f.GetKey(0), f.GetKey(1), 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(HermiteValue(f.GetKey(0), f.GetKey(1), 2.0f), -1.0f);
}

TEST(AnimationCurve, KeysSharingATime)
{
    AnimationCurve curve = MakeCurve<float>({ { 1, 0, 0, 0 }, { 1, 2, 0, 0 } });
    // With no length to interpolate over, the left key's value is the answer, for the Hermite form
    // here and the Bezier form below.
    EXPECT_EQ(HermiteValue(curve.GetKey(0), curve.GetKey(1), 1.0f), 0.0f);
    KeyframeTpl<float> left = curve.GetKey(0), right = curve.GetKey(1);
    left.weightedMode = kKeyframeBothWeighted;
    right.weightedMode = kKeyframeBothWeighted;
    EXPECT_EQ(BezierValue(left, right, 1.0f), 0.0f);

    // The cached cubic divides by a length of 0.0001 instead of 0.
    AnimationCurve::Cache cache;
    curve.BuildSegmentCache(cache, 0, 1, 0.0f);
    const float dx = 0.0001f;
    EXPECT_EQ(cache.time, 1.0f);
    EXPECT_EQ(cache.timeEnd, 1.0f);
    // For flat tangents and a rise of 2 the cubic term is -2 * 2 / dx^3 = -4e12 and the quadratic
    // term 3 * 2 / dx^2 = 6e8. The tolerances look large but amount to only a few float steps at
    // these sizes.
    EXPECT_NEAR(cache.coeff[0], -4.0f / (dx * dx) / dx, 1e6f);
    EXPECT_NEAR(cache.coeff[1], 6.0f / (dx * dx), 1e2f);
    EXPECT_EQ(cache.coeff[2], 0.0f);
    EXPECT_EQ(cache.coeff[3], 0.0f);

    // All keys at one time leave no range to repeat or mirror: the value stays finite.
    for (int mode : { kCurveWrapRepeat, kCurveWrapPingPong })
    {
        AnimationCurve degenerate = MakeCurve<float>({ { 1, 0, 0, 0 }, { 1, 2, 0, 0 } }, mode, mode);
        for (float t : { -3.0f, 0.5f, 1.0f, 4.0f })
        {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " t " << t);
            EXPECT_TRUE(std::isfinite(degenerate.Evaluate(t)));
            EXPECT_TRUE(std::isfinite(degenerate.EvaluateUncached(t)));
            // A zero-length range would mean dividing by zero when repeating or mirroring, so
            // every time maps to the one key time.
            EXPECT_EQ(degenerate.WrapTime(t), 1.0f);
        }
    }
}

TEST(AnimationCurve, CacheIsHitInsideItsSegmentAndRebuiltOutside)
{
    // A hit returns the cached cubic: shifting the cached constant shows whether the cache served.
    AnimationCurve curve = MakeCurve<float>({ { 0, 0, 0, 0 }, { 1, 1, 0, 0 } });

    // Clamp before the first key: the constant segment reaches 1000 units back from t.
    AnimationCurve::Cache cache;
    EXPECT_EQ(curve.Evaluate(-5.0f, &cache), 0.0f);
    EXPECT_EQ(cache.time, -1005.0f);
    EXPECT_EQ(cache.timeEnd, 0.0f);
    // coeff[3] is the constant term. Only an answer taken from the cache can return 42, since the
    // keys give 0 here.
    cache.coeff[3] = 42.0f;
    EXPECT_EQ(curve.Evaluate(-1004.0f, &cache), 42.0f);
    EXPECT_EQ(curve.Evaluate(-1.0f, &cache), 42.0f);
    // -1006 lies before the cached start of -1005, so the segment is rebuilt from the keys. The
    // marker disappears and the new start is -1006 - 1000.
    EXPECT_EQ(curve.Evaluate(-1006.0f, &cache), 0.0f);
    EXPECT_EQ(cache.time, -2006.0f);

    // Clamp after the last key: from the last key to infinity.
    EXPECT_EQ(curve.Evaluate(1.0f, &cache), 1.0f);
    EXPECT_EQ(cache.time, 1.0f);
    EXPECT_EQ(cache.timeEnd, kInf);
    EXPECT_EQ(cache.index, 1);

    // Inside: the segment, with its left key as index.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f, &cache), 0.5f);
    EXPECT_EQ(cache.index, 0);
    EXPECT_EQ(cache.time, 0.0f);
    EXPECT_EQ(cache.timeEnd, 1.0f);
    // Adding to the constant term keeps the shape, so the next line proves both that the cache
    // served and that its cubic is right: 0.84375 + 100.
    cache.coeff[3] += 100.0f;
    EXPECT_FLOAT_EQ(curve.Evaluate(0.75f, &cache), Smooth(0.75f) + 100.0f);

    // Repeat: one cache covers the whole repeated segment, shifted by the wrap offset.
    AnimationCurve repeat = MakeCurve<float>({ { 0, 0, 0, 0 }, { 1, 1, 0, 0 } }, kCurveWrapClamp, kCurveWrapRepeat);
    AnimationCurve::Cache shifted;
    EXPECT_FLOAT_EQ(repeat.Evaluate(1.25f, &shifted), Smooth(0.25f));
    // The interval is in the caller's time and not in key time: the keys lie at 0 and 1, but the
    // second repetition covers 1 to 2.
    EXPECT_EQ(shifted.time, 1.0f);
    EXPECT_EQ(shifted.timeEnd, 2.0f);
    shifted.coeff[3] += 100.0f;
    EXPECT_NEAR(repeat.Evaluate(1.9f, &shifted), Smooth(0.9f) + 100.0f, 1e-4f);
    // 2.1 is past the cached end of 2, so the cubic is rebuilt for the third repetition and the
    // added 100 is gone.
    EXPECT_NEAR(repeat.Evaluate(2.1f, &shifted), Smooth(0.1f), 1e-4f);
    EXPECT_NEAR(shifted.time, 2.0f, 1e-6f);
}

TEST(AnimationCurve, ClampedCacheSegments)
{
    // Repeat is set on both sides to show that clamped evaluation builds constant segments outside
    // the keys all the same.
    AnimationCurveVec3 curve = MakeCurve<Vector3f>({ { 0, 0, 0, 0 }, { 1, 1, 0, 0 }, { 2, 3, 0, 0 } }, kCurveWrapRepeat, kCurveWrapRepeat);
    AnimationCurveVec3::Cache cache;
    EXPECT_EQ(curve.EvaluateClamped(5.0f, &cache), MakeValue<Vector3f>(3.0f));
    EXPECT_EQ(cache.time, 2.0f);
    EXPECT_EQ(cache.timeEnd, kInf);
    EXPECT_EQ(curve.EvaluateClamped(-2.0f, &cache), MakeValue<Vector3f>(0.0f));
    EXPECT_EQ(cache.time, -1002.0f);
    EXPECT_EQ(cache.timeEnd, 0.0f);
    // The last key's time itself is inside the range.
    EXPECT_EQ(curve.EvaluateClamped(2.0f, &cache), MakeValue<Vector3f>(3.0f));
    // Halfway between the values 1 and 3 with flat tangents: 1 + 2 * 0.5 = 2.
    EXPECT_TRUE(ValuesNear(curve.EvaluateClamped(1.5f, &cache), MakeValue<Vector3f>(1.0f + 2.0f * Smooth(0.5f)), 1e-5f));
    EXPECT_EQ(cache.index, 1);
    EXPECT_EQ(cache.time, 1.0f);
    EXPECT_EQ(cache.timeEnd, 2.0f);
    // At t = 1, the start of the cached segment, the higher terms of the cubic vanish, so a hit
    // returns exactly this constant.
    cache.coeff[3] = Vector3f(9, 9, 9);
    EXPECT_TRUE(ValuesNear(curve.EvaluateClamped(1.0f, &cache), Vector3f(9, 9, 9), 1e-6f));
}

TEST(AnimationCurve, EachEvaluationWritesOnlyItsOwnCache)
{
    AnimationCurve curve = MakeCurve<float>({ { 0, 0, 0, 0 }, { 1, 1, 0, 0 } });
    // With a cache passed in, the curve's own two caches must stay untouched. EvaluateUncached
    // takes no cache and must not fill one either.
    AnimationCurve::Cache mine;
    curve.Evaluate(0.5f, &mine);
    curve.EvaluateClamped(0.5f, &mine);
    curve.EvaluateUncached(0.5f);
    EXPECT_TRUE(IsInvalid<float>(curve.GetCache()));
    EXPECT_TRUE(IsInvalid<float>(curve.GetClampCache()));

    curve.Evaluate(0.5f);
    EXPECT_FALSE(IsInvalid<float>(curve.GetCache()));
    EXPECT_TRUE(IsInvalid<float>(curve.GetClampCache()));
    // Clears what Evaluate has just stored. Without this the check below that EvaluateClamped
    // leaves the other cache alone would fail.
    curve.InvalidateCache();
    curve.EvaluateClamped(0.5f);
    EXPECT_TRUE(IsInvalid<float>(curve.GetCache()));
    EXPECT_FALSE(IsInvalid<float>(curve.GetClampCache()));

    // A caller's cache from a longer curve is only a bad hint, never an index into this one.
    AnimationCurve::Cache stale;
    stale.index = 50;
    EXPECT_FLOAT_EQ(curve.Evaluate(0.25f, &stale), Smooth(0.25f));
    EXPECT_EQ(stale.index, 0);
    stale.index = -7;
    // The call above filled this cache for times 0 to 1, which include 0.75. Resetting the time
    // forces a miss, so that the negative index is really used as a hint.
    stale.time = kInf;
    EXPECT_FLOAT_EQ(curve.EvaluateClamped(0.75f, &stale), Smooth(0.75f));
}

TEST(AnimationCurve, KeyChangesInvalidateBothCaches)
{
    // Each row is one change that must drop both caches. Even the AddKey that is refused with -1
    // does so, and a change of wrap mode counts although it moves no key.
    const struct
    {
        const char* name;
        std::function<void(AnimationCurve&)> change;
    } changes[] = {
        { "AddKey", [](AnimationCurve& c) { c.AddKey(Keyframe(0.5f, 3.0f)); } },
        { "AddKey at an existing time", [](AnimationCurve& c) { EXPECT_EQ(c.AddKey(Keyframe(1.0f, 3.0f)), -1); } },
        { "Assign", [](AnimationCurve& c) { Keyframe k(0, 1); c.Assign(&k, &k + 1); } },
        { "RemoveKeyRange", [](AnimationCurve& c) { c.RemoveKeyRange(0, 1); } },
        { "ScaleTime", [](AnimationCurve& c) { c.ScaleTime(2.0f); } },
        { "SetLinearTangents", [](AnimationCurve& c) { c.SetLinearTangents(); } },
        { "SetLinearTangent", [](AnimationCurve& c) { c.SetLinearTangent(0); } },
        { "SetPostInfinity", [](AnimationCurve& c) { c.SetPostInfinity(kCurveWrapRepeat); } },
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.name);
        AnimationCurve curve = MakeCurve<float>({ { 0, 0, 0, 0 }, { 1, 1, 0, 0 }, { 2, 0, 0, 0 } });
        // The two entry points fill different caches, so both calls are needed before the change.
        curve.Evaluate(0.5f);
        curve.EvaluateClamped(1.5f);
        // Without these checks a curve that never cached anything would pass the test below for
        // every row.
        ASSERT_FALSE(IsInvalid<float>(curve.GetCache()));
        ASSERT_FALSE(IsInvalid<float>(curve.GetClampCache()));
        change.change(curve);
        EXPECT_TRUE(IsInvalid<float>(curve.GetCache()));
        EXPECT_TRUE(IsInvalid<float>(curve.GetClampCache()));
    }
}

TEST(AnimationCurve, FindSegmentFromHint)
{
    std::vector<Keyframe> keys;
    for (int i = 0; i < 10; ++i)
        keys.push_back(Keyframe(float(i), float(i)));
    AnimationCurve curve;
    curve.Assign(keys.data(), keys.data() + keys.size());

    // The hint only steers the search and the result depends on t alone: hints of -1 and 20 both
    // lead to segment 4, 5. Outside the keys, and on the last key, lhs and rhs are the same key
    // because there is no segment to interpolate.
    const struct { int hint; float t; int lhs, rhs; } cases[] = {
        { 3, 3.5f, 3, 4 },   // forward, same segment
        { 3, 5.5f, 5, 6 },   // forward, two segments on
        { 3, 8.5f, 8, 9 },   // too far forward: binary search
        { 5, 5.0f, 5, 6 },   // on a key
        { 5, 3.5f, 3, 4 },   // backward
        { 5, 1.5f, 1, 2 },   // too far back: binary search
        { -1, 4.2f, 4, 5 },  // no hint
        { 20, 4.5f, 4, 5 },  // hint beyond the keys
        { 0, -3.0f, 0, 0 },  // before the first key
        { 2, 9.0f, 9, 9 },   // the last key
        { 9, 12.0f, 9, 9 },  // after the last key
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "hint " << c.hint << " t " << c.t);
        AnimationCurve::Cache hint;
        hint.index = c.hint;
        // Values that no search can return, so an output left unwritten fails the comparison.
        int lhs = -100, rhs = -100;
        curve.FindSegment(hint, c.t, lhs, rhs);
        EXPECT_EQ(lhs, c.lhs);
        EXPECT_EQ(rhs, c.rhs);
    }
}

TEST(AnimationCurve, InfiniteSlopeSteps)
{
    struct StepCase
    {
        const char* name;
        float leftOut;
        float rightIn;
        bool steps;
    };
    // Only +infinity on a slope facing the segment makes it a step. With -infinity the segment is
    // not held at the left value.
    const StepCase cases[] = {
        { "left out +inf", kInf, 0.0f, true },
        { "right in +inf", 0.0f, kInf, true },
        { "left out -inf", -kInf, 0.0f, false },
        { "right in -inf", 0.0f, -kInf, false },
    };
    for (const StepCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationCurve curve = MakeCurve<float>({ { 0, 1, 0, c.leftOut }, { 1, 3, c.rightIn, 0 } });
        for (float t : { 0.0f, 0.5f, 0.999f })
        {
            const float cached = curve.Evaluate(t);
            const float clamped = curve.EvaluateClamped(t);
            const float uncached = curve.EvaluateUncached(t);
            if (c.steps)
            {
                // A step holds the left key's value right up to the next key, hence the sample at
                // 0.999 and the exact comparison.
                EXPECT_EQ(cached, 1.0f);
                EXPECT_EQ(clamped, 1.0f);
                EXPECT_EQ(uncached, 1.0f);
            }
            else if (t > 0.0f)
            {
                // Only a difference from the left value is required; no particular result is
                // promised for -infinity.
                EXPECT_NE(cached, 1.0f);
                EXPECT_NE(uncached, 1.0f);
            }
        }
        // The right key's own time belongs to the next segment.
        if (c.steps)
        {
            EXPECT_EQ(curve.EvaluateClamped(1.0f), 3.0f);
        }
    }

    // Vectors step per component.
    KeyframeTpl<Vector3f> keys[2] = { KeyframeTpl<Vector3f>(0, Vector3f(0, 0, 0)), KeyframeTpl<Vector3f>(1, Vector3f(2, 2, 2)) };
    // x steps through the left key's out slope and z through the right key's in slope, so both
    // stay at 0. y keeps flat tangents and reaches 2 * Smooth(0.5) = 1.
    keys[0].outSlope = Vector3f(kInf, 0, 0);
    keys[1].inSlope = Vector3f(0, 0, kInf);
    AnimationCurveVec3 vec;
    vec.Assign(keys, keys + 2);
    EXPECT_TRUE(ValuesNear(vec.EvaluateClamped(0.5f), Vector3f(0, 1, 0), 1e-6f));
    EXPECT_TRUE(ValuesNear(vec.EvaluateUncached(0.5f), Vector3f(0, 1, 0), 1e-6f));

    // Any of a quaternion's slopes steps the whole quaternion.
    KeyframeTpl<Quaternionf> qkeys[2] = { KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, 0, 1)), KeyframeTpl<Quaternionf>(1, Quaternionf(1, 1, 1, 0)) };
    // Only w has an infinite slope, yet x, y and z must hold as well. Interpolated one by one, the
    // components would all be 0.5 at the middle.
    qkeys[1].inSlope = Quaternionf(0, 0, 0, kInf);
    AnimationCurveQuat quat;
    quat.Assign(qkeys, qkeys + 2);
    EXPECT_EQ(quat.EvaluateClamped(0.5f), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(quat.EvaluateUncached(0.5f), Quaternionf(0, 0, 0, 1));
}

TEST(AnimationCurve, WeightedSegments)
{
    // Weights of a third on both sides are the Hermite segment.
    KeyframeTpl<Vector3f> vkeys[2] = { KeyframeTpl<Vector3f>(1, Vector3f(0, 1, 2)), KeyframeTpl<Vector3f>(3, Vector3f(4, -1, 2)) };
    vkeys[0].outSlope = Vector3f(1, -2, 0.5f);
    vkeys[1].inSlope = Vector3f(-1, 3, 0);
    // The weights keep their default of a third, so this takes the weighted route and must still
    // match HermiteValue.
    vkeys[0].weightedMode = vkeys[1].weightedMode = kKeyframeBothWeighted;
    AnimationCurveVec3 vec;
    vec.Assign(vkeys, vkeys + 2);
    for (float t : { 1.0f, 1.4f, 2.0f, 2.9f })
    {
        SCOPED_TRACE(t);
        EXPECT_TRUE(ValuesNear(vec.EvaluateClamped(t), HermiteValue(vkeys[0], vkeys[1], t), 1e-4f));
    }

    // Only the left key's out weight and the right key's in weight count, each when its bit is set.
    Keyframe keys[2] = { Keyframe(1, 0), Keyframe(3, 2) };
    keys[0].outSlope = 1.5f;
    keys[0].outWeight = 0.8f;
    keys[0].inWeight = 0.05f;  // not used: arriving side of the first key
    keys[0].weightedMode = kKeyframeOutWeighted;
    keys[1].inSlope = -0.5f;
    keys[1].inWeight = 0.9f;   // not used: the right key's in bit is clear
    AnimationCurve curve;
    curve.Assign(keys, keys + 2);
    EXPECT_TRUE(curve.HasWeightedKeys());
    for (float t : { 1.2f, 2.0f, 2.7f })
    {
        SCOPED_TRACE(t);
        const float s = (t - 1.0f) / 2.0f;
        // The slopes are multiplied by the segment length of 2 to fit the unit interval of s. The
        // last weight is the default and not 0.9, because the right key's in bit is clear.
        const float expected = ReferenceBezier(s, 0.0f, 2.0f * 1.5f, 0.8f, 2.0f, 2.0f * -0.5f, kDefaultKeyframeWeight);
        AnimationCurve::Cache cache;
        EXPECT_NEAR(curve.Evaluate(t, &cache), expected, 1e-4f);
        // Weighted segments are never cached.
        EXPECT_TRUE(IsInvalid<float>(cache));
        EXPECT_NEAR(curve.EvaluateClamped(t, &cache), expected, 1e-4f);
        EXPECT_TRUE(IsInvalid<float>(cache));
        EXPECT_NEAR(curve.EvaluateUncached(t), expected, 1e-4f);
    }
    keys[0].weightedMode = kKeyframeInWeighted;  // the arriving side of the first key: not this segment
    curve.Assign(keys, keys + 2);
    AnimationCurve::Cache cache;
    // Neither weight facing this segment counts any more, so it is an ordinary cubic again, 1.5 at
    // the middle, and may be cached.
    EXPECT_NEAR(curve.Evaluate(2.0f, &cache), HermiteValue(keys[0], keys[1], 2.0f), 1e-5f);
    EXPECT_FALSE(IsInvalid<float>(cache));
}

TEST(AnimationCurve, SolveBezierTimeFindsTheParameter)
{
    // Every branch: Cardano with one and with three real roots, the quadratic and the linear case.
    const float controls[][2] = { { 0.1f, 0.9f }, { 0.9f, 0.1f }, { 0.0f, 1.0f }, { 0.25f, 0.25f }, { 0.1f, 0.1f + 1.0f / 3.0f }, { 1.0f / 3.0f, 2.0f / 3.0f }, { 0.7f, 0.95f } };
    for (const auto& bc : controls)
    {
        for (int i = 0; i <= 20; ++i)
        {
            const float x = i / 20.0f;
            SCOPED_TRACE(testing::Message() << "b " << bc[0] << " c " << bc[1] << " x " << x);
            const float u = SolveBezierTime(x, bc[0], bc[1]);
            EXPECT_GE(u, 0.0f);
            EXPECT_LE(u, 1.0f);
            // The check is on time and not on u. For b = 0.9, c = 0.1 the time curve rises by only
            // 0.15 per unit of u at the middle, so a tiny time error means a much larger one in u.
            EXPECT_NEAR(BezierTime(u, bc[0], bc[1]), x, 2e-4f);
        }
    }

    // No root in [0, 1]: 0 below x = 0.5, else 1; the linear case is not clamped.
    const struct { float x, b, c, expected; } fallbacks[] = {
        { -0.5f, 0.1f, 0.9f, 0.0f },
        { 1.5f, 0.1f, 0.9f, 1.0f },
        { -0.5f, 0.1f, 0.1f + 1.0f / 3.0f, 0.0f },
        { 1.5f, 0.1f, 0.1f + 1.0f / 3.0f, 1.0f },
        { 1.5f, 1.0f / 3.0f, 2.0f / 3.0f, 1.5f },
    };
    for (const auto& f : fallbacks)
    {
        SCOPED_TRACE(testing::Message() << "b " << f.b << " c " << f.c << " x " << f.x);
        EXPECT_NEAR(SolveBezierTime(f.x, f.b, f.c), f.expected, 1e-5f);
    }
}

TEST(AnimationCurve, AddKeyKeepsTimeOrder)
{
    AnimationCurve curve = MakeCurve<float>({ { 0, 0, 0, 0 }, { 1, 1, 0, 0 }, { 2, 2, 0, 0 } });
    // The rows run in order on one curve, so counts and indices build on earlier rows: 0.5 is
    // inserted by the first row and refused by the last.
    const struct { float time; int index; int count; } cases[] = {
        { 0.5f, 1, 4 },
        { 3.0f, 4, 5 },
        { -1.0f, 0, 6 },
        { 1.0f, -1, 6 },   // a key at that time exists: nothing inserted
        { 0.5f, -1, 6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(curve.AddKey(Keyframe(c.time, 10.0f + c.time)), c.index);
        EXPECT_EQ(curve.GetKeyCount(), c.count);
    }
    const float expectedTimes[] = { -1, 0, 0.5f, 1, 2, 3 };
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        EXPECT_EQ(curve.GetKey(i).time, expectedTimes[i]);
    EXPECT_EQ(curve.GetKey(1).value, 0.0f);  // the existing key at 1 was not replaced
    // Index 3 is the key at time 1, after -1, 0 and 0.5. Had the refused key replaced it, the
    // value would be 11.
    EXPECT_EQ(curve.GetKey(3).value, 1.0f);
}

TEST(AnimationCurve, AssignDropsNonFiniteKeys)
{
    // Only the keys at 0, 2 and 4 have both a finite time and a finite value, so three of the
    // seven remain.
    Keyframe keys[] = { Keyframe(0, 1), Keyframe(kNaN, 2), Keyframe(1, kInf), Keyframe(2, 3), Keyframe(kInf, 4), Keyframe(3, -kInf), Keyframe(4, 5) };
    keys[3].outSlope = kInf;  // slopes may be infinite: that is a step
    AnimationCurve curve;
    curve.Assign(keys, keys + 7);
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(0).value, 1.0f);
    EXPECT_EQ(curve.GetKey(1).value, 3.0f);
    EXPECT_EQ(curve.GetKey(1).outSlope, kInf);
    EXPECT_EQ(curve.GetKey(2).value, 5.0f);

    // One NaN component is enough to drop the whole key.
    KeyframeTpl<Quaternionf> qkeys[] = { KeyframeTpl<Quaternionf>(0, Quaternionf(0, 0, kNaN, 1)), KeyframeTpl<Quaternionf>(1, Quaternionf::identity) };
    AnimationCurveQuat quat;
    quat.Assign(qkeys, qkeys + 2);
    ASSERT_EQ(quat.GetKeyCount(), 1);
    EXPECT_EQ(quat.GetKey(0).time, 1.0f);
}

TEST(AnimationCurve, NonFiniteRangeEvaluatesToZero)
{
    // Keys added one by one are not filtered.
    for (float bad : { kInf, -kInf, kNaN })
    {
        SCOPED_TRACE(bad);
        AnimationCurve curve = MakeCurve<float>({ { 0, 4, 0, 0 }, { 1, 5, 0, 0 } });
        curve.AddKey(Keyframe(bad, 6.0f));
        // The keys at 0 and 1 alone would give 4.5 here. A non-finite time at either end of the
        // range makes Evaluate return zero instead.
        EXPECT_EQ(curve.Evaluate(0.5f), 0.0f);
        // The other entry points still answer without reading outside the keys.
        (void)curve.EvaluateClamped(0.5f);
        (void)curve.EvaluateUncached(0.5f);
    }
}

TEST(AnimationCurve, RemoveKeyRange)
{
    // The range is half open: 1, 3 removes keys 1 and 2. An empty or reversed range removes
    // nothing.
    const struct { int first, last; std::vector<float> times; } cases[] = {
        { 1, 3, { 0, 3, 4 } },
        { 0, 5, {} },
        { 3, 3, { 0, 1, 2, 3, 4 } },
        { -2, 2, { 2, 3, 4 } },   // clamped to the keys
        { 4, 99, { 0, 1, 2, 3 } },
        { 4, 2, { 0, 1, 2, 3, 4 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first << ", " << c.last);
        AnimationCurve curve = MakeCurve<float>({ { 0, 0, 0, 0 }, { 1, 0, 0, 0 }, { 2, 0, 0, 0 }, { 3, 0, 0, 0 }, { 4, 0, 0, 0 } });
        curve.RemoveKeyRange(c.first, c.last);
        // Fatal on purpose, since the loop below uses the key index to read the expected times.
        ASSERT_EQ(curve.GetKeyCount(), int(c.times.size()));
        for (int i = 0; i < curve.GetKeyCount(); ++i)
            EXPECT_EQ(curve.GetKey(i).time, c.times[i]);
    }
}

TEST(AnimationCurve, ScaleTimeStretchesTheCurve)
{
    AnimationCurve curve = MakeCurve<float>({ { 0, 0, 0, 2 }, { 1, 1, -1, 0 }, { 3, 0, 0.5f, 0 } });
    AnimationCurve scaled = curve;
    // Slopes are divided by the factor that multiplies the times, otherwise the shape would
    // change: 2 / 2.5 = 0.8 and -1 / 2.5 = -0.4.
    scaled.ScaleTime(2.5f);
    EXPECT_EQ(scaled.GetKey(2).time, 7.5f);
    EXPECT_FLOAT_EQ(scaled.GetKey(0).outSlope, 0.8f);
    EXPECT_FLOAT_EQ(scaled.GetKey(1).inSlope, -0.4f);
    for (float t : { 0.3f, 1.0f, 2.2f })
        EXPECT_NEAR(scaled.Evaluate(t * 2.5f), curve.Evaluate(t), 1e-5f);
}

TEST(AnimationCurve, LinearTangents)
{
    AnimationCurve curve = MakeCurve<float>({ { 0, 0, 5, 5 }, { 2, 4, 5, 5 }, { 3, 1, 5, 5 } });
    curve.SetLinearTangents();
    // Rise over run between neighbours: (4 - 0) / (2 - 0) = 2, and (1 - 4) / (3 - 2) = -3 for the
    // second pair.
    EXPECT_EQ(curve.GetKey(0).outSlope, 2.0f);
    EXPECT_EQ(curve.GetKey(1).inSlope, 2.0f);
    EXPECT_EQ(curve.GetKey(1).outSlope, -3.0f);
    EXPECT_EQ(curve.GetKey(2).inSlope, -3.0f);
    EXPECT_EQ(curve.GetKey(0).inSlope, 5.0f);   // outer tangents untouched
    EXPECT_EQ(curve.GetKey(2).outSlope, 5.0f);
    // Straight lines between the keys.
    EXPECT_NEAR(curve.Evaluate(0.5f), 1.0f, 1e-5f);
    EXPECT_NEAR(curve.Evaluate(2.5f), 2.5f, 1e-5f);

    AnimationCurve partial = MakeCurve<float>({ { 0, 0, 5, 5 }, { 2, 4, 5, 5 }, { 3, 1, 5, 5 } });
    // The index names the left key of a pair, so the pair of keys 0 and 1 keeps its slope of 5.
    partial.SetLinearTangent(1);
    EXPECT_EQ(partial.GetKey(0).outSlope, 5.0f);
    EXPECT_EQ(partial.GetKey(1).outSlope, -3.0f);
    // Pairs that do not exist are left alone.
    partial.SetLinearTangent(2);
    partial.SetLinearTangent(-1);
    EXPECT_EQ(partial.GetKey(2).outSlope, 5.0f);
    AnimationCurve single = MakeCurve<float>({ { 0, 0, 5, 5 } });
    single.SetLinearTangents();
    single.SetLinearTangent(0);
    EXPECT_EQ(single.GetKey(0).outSlope, 5.0f);
}

TEST(AnimationCurve, HasWeightedKeys)
{
    Keyframe weighted(1, 1);
    weighted.weightedMode = kKeyframeInWeighted;
    AnimationCurve curve;
    curve.Assign(&weighted, &weighted + 1);
    EXPECT_FALSE(curve.HasWeightedKeys());  // one key has no segment to weight
    curve.AddKey(Keyframe(0, 0));
    EXPECT_TRUE(curve.HasWeightedKeys());
    AnimationCurve plain = MakeCurve<float>({ { 0, 0, 0, 0 }, { 1, 1, 0, 0 } });
    EXPECT_FALSE(plain.HasWeightedKeys());
}

TEST(AnimationCurve, ScriptWrapModeNumbers)
{
    // Stored 2, 4, 7 and -1 all give 8, so the stored number cannot be recovered from the script
    // number.
    const struct { int stored, script; } cases[] = { { 0, 4 }, { 1, 2 }, { 2, 8 }, { 3, 0 }, { 4, 8 }, { 7, 8 }, { -1, 8 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        AnimationCurve curve;
        curve.SetPreInfinity(c.stored);
        curve.SetPostInfinity(c.stored);
        EXPECT_EQ(curve.GetPreWrapMode(), c.script);
        EXPECT_EQ(curve.GetPostWrapMode(), c.script);
    }
}
