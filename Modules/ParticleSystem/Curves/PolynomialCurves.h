#pragma once
// Polynomial forms of keyed curves that particle stages evaluate four particles at a time without
// key search or caches: the two-segment OptimizedCurve of curves with at most three keys spanning
// 0 to 1, and the SegmentedCurve of up to eight pieces that velocity and force integrate in closed
// form. Also the root solver and the value ranges that bounds computation uses.
#include <cstdint>
#include <utility>

template<class T> class AnimationCurveTpl;
typedef AnimationCurveTpl<float> AnimationCurve;
class MinMaxCurve;

// Two cubics split at splitTime; every coefficient already includes the owner's multiplier.
// A segment (a, b, c, d) gives d + x * (c + x * (b + x * a)): segment0 at x = t for t <= splitTime,
// segment1 at x = t - splitTime after it.
struct alignas(16) OptimizedCurve
{
    float segment0[4];
    float segment1[4];
    float splitTime;
    // After DoubleIntegrate: the first integral of segment 0 over [0, splitTime].
    float splitIntegral;

    OptimizedCurve();

    // At most three keys, none weighted (with two keys or more), the first within 0.0001 of time 0
    // and the last within 0.0001 of time 1.
    static bool CanBuild(const AnimationCurve& curve);
    // Rebuilds the coefficients scaled by scale; false (coefficients unchanged) when the curve
    // does not qualify. A curve without keys gives 0.
    bool Build(const AnimationCurve& curve, float scale);

    float Evaluate(float t) const
    {
        const float* s = t > splitTime ? segment1 : segment0;
        const float x = t > splitTime ? t - splitTime : t;
        return s[3] + x * (s[2] + x * (s[1] + x * s[0]));
    }
    void Evaluate4(const float t[4], float out[4]) const
    {
        for (int i = 0; i < 4; ++i)
        {
            const bool late = t[i] > splitTime;
            const float x = late ? t[i] - splitTime : t[i];
            const float a = late ? segment1[0] : segment0[0];
            const float b = late ? segment1[1] : segment0[1];
            const float c = late ? segment1[2] : segment0[2];
            const float d = late ? segment1[3] : segment0[3];
            out[i] = d + x * (c + x * (b + x * a));
        }
    }

    // Turns the segments into their first integrals (from each segment's start), for
    // EvaluateIntegral.
    void Integrate();
    // Turns the segments into their second integrals, keeping splitIntegral first, for
    // EvaluateDoubleIntegral.
    void DoubleIntegrate();
    // The first integral from 0 to t (after Integrate).
    float EvaluateIntegral(float t) const;
    // The second integral from 0 to t (after DoubleIntegrate).
    float EvaluateDoubleIntegral(float t) const;
};

// Up to eight cubic pieces covering 0 to 1.01, with the first and second integral at each piece's
// start once integrated. Built on demand into the caller's memory.
struct alignas(16) SegmentedCurve
{
    enum { kMaxSegments = 8 };
    enum SupportResult
    {
        kSupported = 0,
        kUnsupportedStartWrap = 1,
        kUnsupportedEndWrap = 2,
        kTooManySegments = 3,
    };

    float coefficients[kMaxSegments][4];  // cubic, quadratic, linear, constant in x = t - segment start
    float integralBase[kMaxSegments];
    float doubleIntegralBase[kMaxSegments];
    float segmentEnd[kMaxSegments];
    int32_t segmentCount;

    SegmentedCurve();

    // What Build cannot represent (SupportResult).
    static int CheckSupported(const AnimationCurve& curve);
    // Pieces of the curve scaled by scale: a leading constant before a first key later than 0, one
    // cubic per neighbouring key pair, a trailing constant after a last key before 1; the last piece
    // ends at 1.01. A curve without keys is the constant scale. Pieces beyond eight are dropped.
    void Build(const AnimationCurve& curve, float scale);

    float GetSegmentStart(int i) const { return i == 0 ? 0.0f : segmentEnd[i - 1]; }
    // The piece holding t: the first whose end is at or after t; segmentCount when t is past the end.
    int FindSegment(float t) const;

    // The curve's value (before integration); 1 past the end.
    float Evaluate(float t) const;
    void Integrate();
    void DoubleIntegrate();
    // After Integrate / DoubleIntegrate: the first / second integral from 0 to t; 1 past the end.
    float EvaluateIntegral(float t) const;
    float EvaluateDoubleIntegral(float t) const;
    void EvaluateIntegral4(const float t[4], float out[4]) const;
    void EvaluateDoubleIntegral4(const float t[4], float out[4]) const;

private:
    // integralBase from the coefficients before integration.
    void ComputeIntegralBases();
};

// A stage's copy of one MinMaxCurve's optimised forms: the max curve's, then the min curve's (the
// max curve's again when the mode is not two curves).
struct OptimizedCurvePair
{
    OptimizedCurve max;
    OptimizedCurve min;

    void Load(const MinMaxCurve& curve);
    void Integrate();
    void DoubleIntegrate();
};

struct SegmentedCurvePair
{
    SegmentedCurve max;
    SegmentedCurve min;

    // Both curves segmented and scaled by the curve's scalar.
    void Build(const MinMaxCurve& curve);
    void Integrate();
    void DoubleIntegrate();
};

// Real roots of a * t^3 + b * t^2 + c * t + d, computed in double precision; answers how many
// (0 to 3) were written to roots.
int SolveCubic(float a, float b, float c, float d, float roots[3]);

// Extends range (min, max) by every value the curve takes between its first and last key.
void FindCurveValueRange(const AnimationCurve& curve, std::pair<float, float>& range);

// (scale, offset) so that t = value * scale + offset maps min to 0 and max to 1; a range narrower
// than 1e-9 gives scale = min.
std::pair<float, float> RangeToUnitScaleOffset(float min, float max);
