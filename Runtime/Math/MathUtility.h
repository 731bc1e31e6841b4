#pragma once
// Scalar helpers and constants shared by the math value types.
#include <cmath>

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
