/*
 * Rewrites curve segments as cubic coefficients, so that a curve and its first and second integral
 * over time can be evaluated in closed form. Build stores the plain cubics; Integrate or
 * DoubleIntegrate then rescales them in place, after which the matching integral evaluator has to
 * be used, so an object serves one purpose per Build. OptimizedCurve holds two segments,
 * SegmentedCurve a longer list with constant pieces around the keys, and the pair types apply the
 * same steps to both curves of a MinMaxCurve. The remaining functions find cubic roots and value
 * ranges.
 */
#include "Modules/ParticleSystem/Curves/PolynomialCurves.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/MathUtility.h"

namespace
{
    const float kCurvesInfinity = std::numeric_limits<float>::infinity();
    // Shortest key distance a segment divides by (as the curve's own segment cache does).
    const float kCurvesMinSegmentLength = 0.0001f;
    // How close the first and last key must lie to 0 and 1 for the two-segment form.
    const float kCurvesEndTolerance = 0.0001f;
    // The last piece of a segmented curve ends here, so that time 1 always falls inside.
    const float kCurvesSegmentedEnd = 1.01f;

    // Cubic, quadratic, linear and constant coefficient in x = t - k0.time; a stepped key holds
    // k0's value.
    void CurvesSegmentCoefficients(const Keyframe& k0, const Keyframe& k1, float out[4])
    {
        const float m0 = k0.outSlope;
        const float m1 = k1.inSlope;
        // An infinite slope marks a stepped key; it has to be caught before the formulas below,
        // where it would turn coefficients into infinities or NaN.
        if (m0 == kCurvesInfinity || m1 == kCurvesInfinity)
        {
            out[0] = out[1] = out[2] = 0.0f;
            out[3] = k0.value;
            return;
        }
        const float dx = std::max(k1.time - k0.time, kCurvesMinSegmentLength);
        const float dv = k1.value - k0.value;
        // The cubic meets both values with both slopes: from (0, 0) to (1, 1) with slopes 0 the
        // coefficients are -2, 3, 0, 0, which gives 0.5 at x = 0.5.
        out[0] = (m0 * dx + m1 * dx - 2.0f * dv) / (dx * dx * dx);
        out[1] = (3.0f * dv - 2.0f * m0 * dx - m1 * dx) / (dx * dx);
        out[2] = m0;
        out[3] = k0.value;
    }

    void CurvesScale(float coefficients[4], float s0, float s1, float s2, float s3)
    {
        coefficients[0] *= s0;
        coefficients[1] *= s1;
        coefficients[2] *= s2;
        coefficients[3] *= s3;
    }

    float CurvesHorner(const float s[4], float x) { return s[3] + x * (s[2] + x * (s[1] + x * s[0])); }

    // The first integral of the cubic s over [0, length].
    float CurvesSegmentIntegral(const float s[4], float length)
    {
        // Expects the plain cubic, so it has to run before Integrate or DoubleIntegrate rescales
        // the coefficients.
        return length * (s[3] + length * (s[2] / 2.0f + length * (s[1] / 3.0f + length * s[0] / 4.0f)));
    }

    void CurvesExtend(std::pair<float, float>& range, float value)
    {
        range.first = std::min(range.first, value);
        range.second = std::max(range.second, value);
    }

    // Roots of a * x^2 + b * x + c in double precision, with the thresholds of the cubic solver.
    int CurvesSolveQuadratic(double a, double b, double c, float roots[2])
    {
        if (std::fabs(a) < 0.00001)
        {
            if (std::fabs(b) > 0.00001)
            {
                roots[0] = float(-c / b);
                return 1;
            }
            return 0;
        }
        const double disc = b * b - 4.0 * a * c;
        if (disc < 0.0)
            return 0;
        const double root = std::sqrt(disc);
        roots[0] = float((root - b) / (2.0 * a));
        roots[1] = float((-root - b) / (2.0 * a));
        return 2;
    }
}

// ---------------------------------------------------------------------------------------------
// OptimizedCurve

OptimizedCurve::OptimizedCurve() : segment0{0, 0, 0, 0}, segment1{0, 0, 0, 0}, splitTime(1.0f), splitIntegral(0.0f)
{
}

bool OptimizedCurve::CanBuild(const AnimationCurve& curve)
{
    const int n = curve.GetKeyCount();
    // Three keys fill the two segments, and weighted keys are refused because the coefficients are
    // computed from slopes alone.
    if (n > 3 || curve.HasWeightedKeys())
        return false;
    if (n <= 1)
        return true;
    return std::fabs(curve.GetKey(0).time) <= kCurvesEndTolerance && std::fabs(curve.GetKey(n - 1).time - 1.0f) <= kCurvesEndTolerance;
}

// On false the object keeps its former contents. The scale is baked into the coefficients, so a
// change of it needs another Build.
bool OptimizedCurve::Build(const AnimationCurve& curve, float scale)
{
    if (!CanBuild(curve))
        return false;
    *this = OptimizedCurve();
    const int n = curve.GetKeyCount();
    if (n == 0)
        return true;
    if (n == 1)
    {
        segment0[3] = segment1[3] = curve.GetKey(0).value * scale;
        return true;
    }
    CurvesSegmentCoefficients(curve.GetKey(0), curve.GetKey(1), segment0);
    // With two keys splitTime stays 1 and segment0 covers the whole curve; with three, the middle
    // key's time is the split and segment1 counts x from there.
    if (n == 3)
    {
        CurvesSegmentCoefficients(curve.GetKey(1), curve.GetKey(2), segment1);
        splitTime = curve.GetKey(1).time;
    }
    else
        std::copy(segment0, segment0 + 4, segment1);
    CurvesScale(segment0, scale, scale, scale, scale);
    CurvesScale(segment1, scale, scale, scale, scale);
    return true;
}

void OptimizedCurve::Integrate()
{
    // Integrating a * x^3 gives a / 4 * x^4, and likewise down to the constant; one factor x is
    // left out here and multiplied back in EvaluateIntegral. A second call would divide again.
    CurvesScale(segment0, 1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f);
    CurvesScale(segment1, 1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f);
}

void OptimizedCurve::DoubleIntegrate()
{
    // Taken first, because it needs the plain coefficients that the next two lines divide by 4 *
    // 5, 3 * 4, 2 * 3 and 1 * 2.
    splitIntegral = CurvesSegmentIntegral(segment0, splitTime);
    CurvesScale(segment0, 1.0f / 20.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 2.0f);
    CurvesScale(segment1, 1.0f / 20.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 2.0f);
}

float OptimizedCurve::EvaluateIntegral(float t) const
{
    // With the split at 0.4, t = 0.7 gives g = 0.4 and f = 0.3; up to the split f is 0, which
    // removes segment1's share.
    const float g = std::min(t, splitTime);
    const float f = std::max(t - splitTime, 0.0f);
    return g * CurvesHorner(segment0, g) + f * CurvesHorner(segment1, f);
}

float OptimizedCurve::EvaluateDoubleIntegral(float t) const
{
    const float g = std::min(t, splitTime);
    const float f = std::max(t - splitTime, 0.0f);
    // The middle term carries on the first integral reached at the split. A constant 2 with the
    // split at 0.4 has splitIntegral 0.8, so t = 0.7 gives 0.16 + 0.24 + 0.09 = 0.49, which is 0.7
    // squared.
    return g * g * CurvesHorner(segment0, g) + f * splitIntegral + f * f * CurvesHorner(segment1, f);
}

// ---------------------------------------------------------------------------------------------
// SegmentedCurve

SegmentedCurve::SegmentedCurve() : coefficients{}, integralBase{}, doubleIntegralBase{}, segmentEnd{}, segmentCount(1)
{
    segmentEnd[0] = kCurvesSegmentedEnd;
}

int SegmentedCurve::CheckSupported(const AnimationCurve& curve)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return kSupported;
    // Compared exactly, unlike in OptimizedCurve::CanBuild: a first key at 0.00005 already counts
    // as leading and costs a constant piece.
    const bool leading = curve.GetKey(0).time != 0.0f;
    const bool trailing = curve.GetKey(n - 1).time != 1.0f;
    // Ping-pong (4) and loop (2) repeat the keys, which a constant piece cannot stand for.
    const int pre = curve.GetPreWrapMode(), post = curve.GetPostWrapMode();
    if (leading && (pre == 4 || pre == 2))
        return kUnsupportedStartWrap;
    if (trailing && (post == 4 || post == 2))
        return kUnsupportedEndWrap;
    if (n - 1 + (leading ? 1 : 0) + (trailing ? 1 : 0) > kMaxSegments)
        return kTooManySegments;
    return kSupported;
}

// Does not ask CheckSupported, so that test belongs to the caller: pieces beyond kMaxSegments are
// dropped and the last one kept is stretched to the end time.
void SegmentedCurve::Build(const AnimationCurve& curve, float scale)
{
    *this = SegmentedCurve();
    const int n = curve.GetKeyCount();
    if (n == 0)
    {
        coefficients[0][3] = scale;
        return;
    }
    if (n == 1)
    {
        coefficients[0][3] = curve.GetKey(0).value * scale;
        return;
    }

    int count = 0;
    const Keyframe& first = curve.GetKey(0);
    const Keyframe& last = curve.GetKey(n - 1);
    if (first.time != 0.0f)
    {
        coefficients[count][3] = first.value;
        segmentEnd[count++] = first.time;
    }
    for (int k = 0; k + 1 < n && count < kMaxSegments; ++k)
    {
        CurvesSegmentCoefficients(curve.GetKey(k), curve.GetKey(k + 1), coefficients[count]);
        segmentEnd[count++] = curve.GetKey(k + 1).time;
    }
    if (last.time != 1.0f && count < kMaxSegments)
    {
        coefficients[count][3] = last.value;
        segmentEnd[count++] = kCurvesSegmentedEnd;
    }
    // A last key at exactly 1 adds no tail, so the last cubic is stretched instead. The integral
    // bases use the ends of earlier pieces only and are not affected.
    segmentEnd[count - 1] = kCurvesSegmentedEnd;
    segmentCount = count;
    for (int i = 0; i < count; ++i)
        CurvesScale(coefficients[i], scale, scale, scale, scale);
}

int SegmentedCurve::FindSegment(float t) const
{
    int i = 0;
    // A time equal to an end belongs to the earlier piece: with ends 0.2, 0.8 and 1.01, t = 0.2
    // gives 0 and 0.5 gives 1. Past 1.01 the result is segmentCount, which the evaluators have to
    // catch before indexing.
    while (i < segmentCount && segmentEnd[i] < t)
        ++i;
    return i;
}

float SegmentedCurve::Evaluate(float t) const
{
    const int i = FindSegment(t);
    if (i == segmentCount)
        return 1.0f;
    return CurvesHorner(coefficients[i], t - GetSegmentStart(i));
}

void SegmentedCurve::ComputeIntegralBases()
{
    // Base i is the integral over all pieces before i, taken from the plain coefficients, so this
    // runs before any rescaling.
    integralBase[0] = 0.0f;
    for (int i = 1; i < segmentCount; ++i)
        integralBase[i] = integralBase[i - 1] + CurvesSegmentIntegral(coefficients[i - 1], segmentEnd[i - 1] - GetSegmentStart(i - 1));
}

void SegmentedCurve::Integrate()
{
    ComputeIntegralBases();
    for (int i = 0; i < segmentCount; ++i)
        CurvesScale(coefficients[i], 1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f);
}

void SegmentedCurve::DoubleIntegrate()
{
    ComputeIntegralBases();
    for (int i = 0; i < segmentCount; ++i)
        CurvesScale(coefficients[i], 1.0f / 20.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 2.0f);
    // Needs the rescaled coefficients, unlike integralBase: each step adds the first integral so
    // far times the length, plus the piece's own second integral.
    doubleIntegralBase[0] = 0.0f;
    for (int i = 1; i < segmentCount; ++i)
    {
        const float length = std::max(segmentEnd[i - 1] - GetSegmentStart(i - 1), 0.0f);
        doubleIntegralBase[i] = doubleIntegralBase[i - 1] + integralBase[i - 1] * length + length * length * CurvesHorner(coefficients[i - 1], length);
    }
}

float SegmentedCurve::EvaluateIntegral(float t) const
{
    const int i = FindSegment(t);
    if (i == segmentCount)
        return 1.0f;
    const float x = t - GetSegmentStart(i);
    return integralBase[i] + x * CurvesHorner(coefficients[i], x);
}

float SegmentedCurve::EvaluateDoubleIntegral(float t) const
{
    const int i = FindSegment(t);
    if (i == segmentCount)
        return 1.0f;
    const float x = t - GetSegmentStart(i);
    return doubleIntegralBase[i] + x * integralBase[i] + x * x * CurvesHorner(coefficients[i], x);
}

void SegmentedCurve::EvaluateIntegral4(const float t[4], float out[4]) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = EvaluateIntegral(t[i]);
}

void SegmentedCurve::EvaluateDoubleIntegral4(const float t[4], float out[4]) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = EvaluateDoubleIntegral(t[i]);
}

// ---------------------------------------------------------------------------------------------
// Pairs

void OptimizedCurvePair::Load(const MinMaxCurve& curve)
{
    // The forms are copied, so integrating the pair leaves the curve's own forms untouched. Their
    // validity is not checked here; IsOptimized tells it.
    const OptimizedCurve* maxForm = curve.GetMaxOptimized();
    max = maxForm != nullptr ? *maxForm : OptimizedCurve();
    const OptimizedCurve* minForm = curve.GetMinOptimized();
    // Without a min curve in use min equals max, so a blend of the two gives the max curve at any
    // weight.
    min = curve.UsesMinCurve() && minForm != nullptr ? *minForm : max;
}

void OptimizedCurvePair::Integrate()
{
    max.Integrate();
    min.Integrate();
}

void OptimizedCurvePair::DoubleIntegrate()
{
    max.DoubleIntegrate();
    min.DoubleIntegrate();
}

// Starts from the keys, not from the polynomial forms, so the scalar has to be applied here; a
// missing max curve becomes constant 0.
void SegmentedCurvePair::Build(const MinMaxCurve& curve)
{
    const AnimationCurve* maxCurve = curve.GetMaxCurve();
    max = SegmentedCurve();
    if (maxCurve != nullptr)
        max.Build(*maxCurve, curve.scalar);
    const AnimationCurve* minCurve = curve.GetMinCurve();
    if (curve.UsesMinCurve() && minCurve != nullptr)
        min.Build(*minCurve, curve.scalar);
    else
        min = max;
}

void SegmentedCurvePair::Integrate()
{
    max.Integrate();
    min.Integrate();
}

void SegmentedCurvePair::DoubleIntegrate()
{
    max.DoubleIntegrate();
    min.DoubleIntegrate();
}

// ---------------------------------------------------------------------------------------------
// Roots and ranges

int SolveCubic(float af, float bf, float cf, float df, float roots[3])
{
    const double a = af, b = bf, c = cf, d = df;
    if (std::fabs(a) < 0.0001)
        return CurvesSolveQuadratic(b, c, d, roots);

    // t = y - p turns the cubic into y^3 + 3q * y + 2s = 0.
    const double p = b / (3.0 * a);
    // Coefficients 1, -6, 11, -6 give p = -2, q = -1/3 and s = 0, so y^3 - y = 0 with roots -1, 0
    // and 1, shifted by 2 to 1, 2 and 3.
    const double q = c / (3.0 * a) - p * p;
    const double h = q * q * q;
    const double s = d / (2.0 * a) + p * p * p - p * c / (2.0 * a);
    const double discriminant = h + s * s;
    double t0;
    if (discriminant > 0.0)
    {
        t0 = DepressedCubicSingleRealRoot(q, s) - p;  // one real root
    }
    else if (q == 0.0)
        t0 = -p;  // a triple root
    else
    {
        // Here q is negative, so the square root and the division by w are defined; the clamp
        // keeps rounding from leaving the domain of acos. The loop keeps the largest root, 3 in
        // the example.
        const double theta = std::acos(std::clamp(-s / std::sqrt(-h), -1.0, 1.0));
        const double w = std::cbrt(std::sqrt(-h));
        const double m = w - q / w;
        const double kTwoPi = 6.283185307179586;
        t0 = -std::numeric_limits<double>::infinity();
        for (int k = 0; k < 3; ++k)
            t0 = std::max(t0, m * std::cos((theta + kTwoPi * k) / 3.0) - p);
    }
    roots[0] = float(t0);

    // Dividing out (t - t0) leaves a * t^2 + e * t + f.
    const double e = a * t0 + b;
    // In the example e = -3 and f = 2, which yields 2 and 1 as the remaining roots and a count of
    // 3.
    const double f = t0 * b + c + t0 * t0 * a;
    return 1 + CurvesSolveQuadratic(a, e, f, roots + 1);
}

// Widens range without resetting it, so the caller chooses the start value and can gather several
// curves; an empty curve changes nothing.
void FindCurveValueRange(const AnimationCurve& curve, std::pair<float, float>& range)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return;
    CurvesExtend(range, curve.GetKey(0).value);
    for (int k = 0; k + 1 < n; ++k)
    {
        const Keyframe& k0 = curve.GetKey(k);
        const Keyframe& k1 = curve.GetKey(k + 1);
        float s[4];
        CurvesSegmentCoefficients(k0, k1, s);
        float extrema[2];
        // Extrema lie where the derivative is zero. Keys of value 0 at times 0 and 1 with slopes 4
        // and -4 form 4x - 4x^2, whose peak of 1 at x = 0.5 the key values alone would miss.
        const int count = CurvesSolveQuadratic(3.0 * s[0], 2.0 * s[1], s[2], extrema);
        for (int i = 0; i < count; ++i)
        {
            const float r = extrema[i];
            if (r >= 0.0f && k0.time + r < k1.time)
                CurvesExtend(range, CurvesHorner(s, r));
        }
        CurvesExtend(range, CurvesHorner(s, k1.time - k0.time));
        // A stepped segment holds k0's value up to k1, where the curve takes k1's value.
        CurvesExtend(range, k1.value);
    }
}

std::pair<float, float> RangeToUnitScaleOffset(float min, float max)
{
    const float span = max - min;
    // The result maps v to v * scale + offset: the range 2 to 6 gives 0.25 and -0.5, so 2 becomes
    // 0 and 6 becomes 1. A range without width skips the division, and min still maps to 0.
    const float scale = std::fabs(span) > 0.000000001f ? 1.0f / span : min;
    return std::make_pair(scale, -min * scale);
}
