/*
 * Provides the three-component vector that the other math code builds on: a plain value type, its
 * constants, and free functions for products, lengths, normalising, interpolation and comparison.
 * The length functions rest on Dot, and both normalising functions rest on Magnitude, so they
 * share its float range. They differ in how they treat short input: Normalize divides regardless,
 * while NormalizeSafe switches to a fallback.
 */
#pragma once
// Three-component float vector and its small inline operations.
#include <cmath>
#include <limits>

struct Vector3f
{
    float x, y, z;

    Vector3f() = default; // left uninitialised, like the other math value types
    constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
    // Reads three consecutive floats, so v must point to at least that many.
    explicit Vector3f(const float* v) : x(v[0]), y(v[1]), z(v[2]) {}

    void Set(float inX, float inY, float inZ) { x = inX; y = inY; z = inZ; }
    // Exposes the components as an array of three floats in x, y, z order, valid as long as the
    // vector lives.
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    // Index 0 to 2 selects x, y or z by stepping from x; the range is not checked, and the members
    // must stay adjacent and in this order.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector3f& operator+=(const Vector3f& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vector3f& operator-=(const Vector3f& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vector3f& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vector3f& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }

    // Exact comparison, so results that carry rounding belong in CompareApproximately instead.
    bool operator==(const Vector3f& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3f& v) const { return !(*this == v); }

    // Serialized form: "x", "y", "z".
    static const char* GetTypeString() { return "Vector3f"; }
    static constexpr bool kSerializedAsFloats = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Component order and names both define the serialized form; keep them stable.
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }

    static const Vector3f zero;
    static const Vector3f one;
    static const Vector3f infinity;
    static const Vector3f xAxis;
    static const Vector3f yAxis;
    static const Vector3f zAxis;
};

// Defined after the class because a constexpr object needs the complete type.
inline constexpr Vector3f Vector3f::zero(0.0f, 0.0f, 0.0f);
inline constexpr Vector3f Vector3f::one(1.0f, 1.0f, 1.0f);
inline constexpr Vector3f Vector3f::infinity(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
inline constexpr Vector3f Vector3f::xAxis(1.0f, 0.0f, 0.0f);
inline constexpr Vector3f Vector3f::yAxis(0.0f, 1.0f, 0.0f);
inline constexpr Vector3f Vector3f::zAxis(0.0f, 0.0f, 1.0f);

inline Vector3f operator+(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3f operator-(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3f operator-(const Vector3f& a) { return Vector3f(-a.x, -a.y, -a.z); }
inline Vector3f operator*(const Vector3f& a, float s) { return Vector3f(a.x * s, a.y * s, a.z * s); }
inline Vector3f operator*(float s, const Vector3f& a) { return Vector3f(a.x * s, a.y * s, a.z * s); }
inline Vector3f operator/(const Vector3f& a, float s) { return Vector3f(a.x / s, a.y / s, a.z / s); }

// Component-wise product.
inline Vector3f Scale(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }

inline float Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    // Swapping a and b flips the sign, and parallel inputs give zero. For x cross y only the last
    // term survives: 1 * 1 - 0 * 0 = 1, the z axis.
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

inline float SqrMagnitude(const Vector3f& a) { return Dot(a, a); }
// The squares are computed as floats, so components beyond about 1.8e19 give infinity;
// NormalizeRobust handles such sizes.
inline float Magnitude(const Vector3f& a) { return std::sqrt(Dot(a, a)); }

// Divides by the length; the caller makes sure it is not 0.
inline Vector3f Normalize(const Vector3f& a) { return a / Magnitude(a); }

// Unit vector, or the given fallback when the length is at most 1e-5.
inline Vector3f NormalizeSafe(const Vector3f& a, const Vector3f& fallback = Vector3f::zero)
{
    float mag = Magnitude(a);
    // A NaN length fails this comparison too, so it also yields the fallback.
    return mag > 1e-5f ? a / mag : fallback;
}

inline Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t)
{
    // t is not clamped: values outside 0 to 1 extrapolate along the line. From 2 to 6, t = 0.25
    // gives 2 + 4 * 0.25 = 3 and t = 2 gives 10.
    return Vector3f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

inline Vector3f Abs(const Vector3f& a) { return Vector3f(std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)); }
inline Vector3f Min(const Vector3f& a, const Vector3f& b)
{
    // Picks per component, so the result may equal neither input: (1, 5, 0) and (2, 3, 0) give (1,
    // 3, 0). When a comparison involves NaN, the component of b is taken.
    return Vector3f(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
}
inline Vector3f Max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z);
}

// Every component within epsilon (inclusive); NaN never compares equal.
inline bool CompareApproximately(const Vector3f& a, const Vector3f& b, float epsilon = 1e-5f)
{
    // Two equal infinities also fail, because their difference is NaN.
    return std::fabs(a.x - b.x) <= epsilon && std::fabs(a.y - b.y) <= epsilon && std::fabs(a.z - b.z) <= epsilon;
}
