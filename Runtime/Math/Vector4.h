/*
 * Holds four floats as a plain value type with exact comparison, basic arithmetic and a four-way
 * dot product. It can extend a Vector3f by a fourth component, and pointer or index access treats
 * the members as one array.
 */
#pragma once
// Four-component float vector (shader constants, column lanes).
#include "Runtime/Math/Vector3.h"

struct Vector4f
{
    float x, y, z, w;

    Vector4f() = default;
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    // Copies the three components of v and appends inW as the fourth.
    constexpr Vector4f(const Vector3f& v, float inW) : x(v.x), y(v.y), z(v.z), w(inW) {}

    void Set(float inX, float inY, float inZ, float inW) { x = inX; y = inY; z = inZ; w = inW; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    // Valid indices are 0 to 3, unchecked; x, y, z, w must remain adjacent in that order.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    bool operator==(const Vector4f& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const Vector4f& v) const { return !(*this == v); }

    static const Vector4f zero;
};

inline constexpr Vector4f Vector4f::zero(0.0f, 0.0f, 0.0f, 0.0f);

inline Vector4f operator+(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline Vector4f operator-(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline Vector4f operator*(const Vector4f& a, float s) { return Vector4f(a.x * s, a.y * s, a.z * s, a.w * s); }
// w takes part like the other components.
inline float Dot(const Vector4f& a, const Vector4f& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
