#pragma once
// Scalar helpers and constants shared by the math value types.
#include <cmath>
#include <cstdint>

constexpr float kPI = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPI / 180.0f;
constexpr float kRad2Deg = 180.0f / kPI;

template<class T>
inline T Clamp(T value, T minValue, T maxValue)
{
    return value < minValue ? minValue : (value > maxValue ? maxValue : value);
}

inline float Clamp01(float value)
{
    return Clamp(value, 0.0f, 1.0f);
}

inline float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

// |a - b| <= epsilon; a NaN on either side never compares equal.
inline bool CompareApproximately(float a, float b, float epsilon = 1e-6f)
{
    return std::fabs(a - b) <= epsilon;
}

// A float truncated towards zero into 32 bits, saturated at the ends of the range; NaN gives 0.
inline int32_t TruncateToInt32Saturated(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

// The one real root of the depressed cubic y^3 + 3q y + 2s = 0 when q^3 + s^2 > 0 (Cardano's form
// u - q / u). The cube root is taken of whichever of -s + sqrt(q^3 + s^2) and -s - sqrt(q^3 + s^2)
// is larger in magnitude (both give the same root): the other one vanishes when q does, and would
// make the root 0 / 0.
inline double DepressedCubicSingleRealRoot(double q, double s)
{
    const double root = std::sqrt(q * q * q + s * s);
    const double u = std::cbrt(s > 0.0 ? -s - root : root - s);
    return u == 0.0 ? 0.0 : u - q / u;
}
