#pragma once
// VeltoEngine.Mathf (scalar math computed here, gamma conversions through the engine),
// VeltoEngine.Random (every number from the engine's generator) and FloatLimits, from which Mathf
// takes its epsilon. All arithmetic is single precision in the order written: these sources build
// without contraction of products into sums, so results match bit for bit.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace managed
{
    struct Image;
}

namespace VeltoEngine
{
    // FloatLimits: written once by its static initialiser.
    struct FloatLimitsStatics
    {
        volatile float smallestNormal;    // bits 0x00800000
        volatile float smallestDenormal;  // bits 0x00000001
        bool flushesDenormalsToZero;
    };
    const FloatLimitsStatics& FloatLimits();

    // Mathf.Epsilon, set by Mathf's static initialiser from FloatLimits.
    float Mathf_get_Epsilon();

    constexpr float kDegreesToRadians = 0.017453292f;
    constexpr float kRadiansToDegrees = 57.29578f;

    // The float's bits read as a signed integer: the hash of one float.
    inline int32_t FloatHash(float value)
    {
        int32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }
    // A hash shifted left (bits shifted out are lost, as for any 32-bit integer).
    inline int32_t HashShiftLeft(int32_t hash, int bits) { return int32_t(uint32_t(hash) << bits); }
    // The class library's single equality: NaN equals NaN, otherwise ==.
    inline bool SingleEquals(float a, float b) { return a == b || (a != a && b != b); }

    // A float to a 32-bit int: out-of-range values saturate, NaN gives 0.
    inline int32_t SaturatingToInt(double value)
    {
        if (!(value == value))
            return 0;
        if (value >= 2147483647.0)
            return std::numeric_limits<int32_t>::max();
        if (value <= -2147483648.0)
            return std::numeric_limits<int32_t>::min();
        return int32_t(value);
    }

    inline float Mathf_Sin(float f) { return float(std::sin(double(f))); }
    inline float Mathf_Cos(float f) { return float(std::cos(double(f))); }
    inline float Mathf_Tan(float f) { return float(std::tan(double(f))); }
    inline float Mathf_Acos(float f) { return float(std::acos(double(f))); }
    inline float Mathf_Exp(float f) { return float(std::exp(double(f))); }
    inline float Mathf_Log(float f) { return float(std::log(double(f))); }
    inline float Mathf_LogBase(float f, float p) { return float(std::log(double(f)) / std::log(double(p))); }
    inline float Mathf_Atan2(float y, float x) { return float(std::atan2(double(y), double(x))); }
    inline float Mathf_Pow(float f, float p) { return float(std::pow(double(f), double(p))); }
    inline float Mathf_Sqrt(float f) { return std::sqrt(f); }
    inline float Mathf_Abs(float f) { return std::fabs(f); }
    inline float Mathf_Ceil(float f) { return std::ceil(f); }
    inline float Mathf_Floor(float f) { return std::floor(f); }
    inline int32_t Mathf_CeilToInt(float f) { return SaturatingToInt(std::ceil(double(f))); }
    inline int32_t Mathf_FloorToInt(float f) { return SaturatingToInt(std::floor(double(f))); }

    // Rounding half to even, in double.
    inline double MathfRoundHalfEven(float f)
    {
        const double value = f;
        double integral;
        const double fraction = std::modf(value, &integral);
        const bool odd = std::fmod(integral, 2.0) != 0.0;
        if (value >= 0.0)
            return fraction != 0.5 ? std::floor(value + 0.5) : (odd ? integral + 1.0 : integral);
        return fraction != -0.5 ? std::ceil(value - 0.5) : (odd ? integral - 1.0 : integral);
    }
    inline float Mathf_Round(float f) { return float(MathfRoundHalfEven(f)); }
    inline int32_t Mathf_RoundToInt(float f) { return SaturatingToInt(MathfRoundHalfEven(f)); }

    inline float Mathf_Min(float a, float b) { return a < b ? a : b; }
    inline float Mathf_Max(float a, float b) { return a > b ? a : b; }
    inline int32_t Mathf_MinInt(int32_t a, int32_t b) { return a < b ? a : b; }
    inline int32_t Mathf_MaxInt(int32_t a, int32_t b) { return a > b ? a : b; }
    inline float Mathf_Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }
    inline float Mathf_Clamp(float value, float min, float max)
    {
        if (value < min)
            return min;
        if (value > max)
            return max;
        return value;
    }
    inline int32_t Mathf_ClampInt(int32_t value, int32_t min, int32_t max)
    {
        if (value < min)
            return min;
        return value < max ? value : max;
    }
    inline float Mathf_Clamp01(float f)
    {
        if (f < 0.0f)
            return 0.0f;
        if (f > 1.0f)
            return 1.0f;
        return f;
    }
    inline float Mathf_Lerp(float a, float b, float t) { return a + (b - a) * Mathf_Clamp01(t); }
    inline float Mathf_LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
    inline float Mathf_Repeat(float t, float length)
    {
        const float r = t - std::floor(t / length) * length;
        if (r < 0.0f)
            return 0.0f;
        if (r > length)
            return length;
        return r;
    }
    inline float Mathf_LerpAngle(float a, float b, float t)
    {
        float d = Mathf_Repeat(b - a, 360.0f);
        if (d > 180.0f)
            d = d - 360.0f;
        return a + d * Mathf_Clamp01(t);
    }
    inline float Mathf_MoveTowards(float current, float target, float maxDelta)
    {
        if (std::fabs(target - current) <= maxDelta)
            return target;
        return target - current < 0.0f ? current - maxDelta : current + maxDelta;
    }
    inline float Mathf_InverseLerp(float a, float b, float value)
    {
        if (a == b)
            return 0.0f;
        return Mathf_Clamp01((value - a) / (b - a));
    }
    inline bool Mathf_Approximately(float a, float b)
    {
        return std::fabs(b - a) < Mathf_Max(1e-6f * Mathf_Max(std::fabs(a), std::fabs(b)), Mathf_get_Epsilon() * 8.0f);
    }

    // A critically damped spring step from current toward target; velocity is updated in place.
    inline float Mathf_SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime)
    {
        if (smoothTime < 0.0001f)
            smoothTime = 0.0001f;
        const float omega = 2.0f / smoothTime;
        const float x = omega * deltaTime;
        const float e = 1.0f / (((1.0f + x) + x * (x * 0.48f)) + x * (x * (x * 0.235f)));
        const float original = current - target;
        const float maxChange = maxSpeed * smoothTime;
        float change = original;
        if (change > maxChange)
            change = maxChange;
        if (original < -maxChange)
            change = -maxChange;
        const float shiftedTarget = current - change;
        const float temp = (omega * change + velocity) * deltaTime;
        float output = shiftedTarget + e * (change + temp);
        if ((target - current > 0.0f) == (output > target))
        {
            output = target;
            // A paused frame (delta time 0) keeps the spring at rest instead of dividing 0 by 0.
            velocity = deltaTime != 0.0f ? (target - target) / deltaTime : 0.0f;
        }
        else
        {
            velocity = e * (velocity - omega * temp);
        }
        return output;
    }
    // The four-argument form: no speed limit, the frame's delta time.
    float Mathf_SmoothDampFrame(float current, float target, float& velocity, float smoothTime);

    float Mathf_GammaToLinearSpace(float value);
    float Mathf_LinearToGammaSpace(float value);

    // VeltoEngine.Random: the engine's one generator.
    float Random_Range(float min, float max);
    int32_t Random_RandomRangeInt(int32_t min, int32_t max);
    inline int32_t Random_Range(int32_t min, int32_t max) { return Random_RandomRangeInt(min, max); }
    float Random_get_value();
    Vector2 Random_get_insideUnitCircle();
}

void DeclareMathfClasses(managed::Image* image);
