/*
 * Holds two floats as a plain value type with component-wise arithmetic, exact comparison, a dot
 * product and named constants. The operators build new values, the compound ones change the object
 * in place, and Transfer hands both components to a serializer.
 */
#pragma once
// Two-component float vector.
#include <limits>

struct Vector2f
{
    float x, y;

    // Leaves x and y uninitialised in a plain declaration, so assign them before reading.
    Vector2f() = default;
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    // Index 0 is x and 1 is y, which relies on the two floats being adjacent; the index is not
    // checked.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector2f& operator+=(const Vector2f& v) { x += v.x; y += v.y; return *this; }
    Vector2f& operator-=(const Vector2f& v) { x -= v.x; y -= v.y; return *this; }
    Vector2f& operator*=(float s) { x *= s; y *= s; return *this; }
    Vector2f& operator/=(float s) { x /= s; y /= s; return *this; }

    // Exact comparison: -0 equals 0, and a NaN component makes a vector unequal even to itself.
    bool operator==(const Vector2f& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2f& v) const { return !(*this == v); }

    // Serialized form: "x", "y".
    static const char* GetTypeString() { return "Vector2f"; }
    static constexpr bool kSerializedAsFloats = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The name strings are part of the serialized form, so renaming one changes the format.
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }

    static const Vector2f zero;
    static const Vector2f one;
    static const Vector2f infinity;
    static const Vector2f xAxis;
    static const Vector2f yAxis;
};

// The constants are defined here because the type is still incomplete inside its own body; inline
// lets several source files include the definitions.
inline constexpr Vector2f Vector2f::zero(0.0f, 0.0f);
inline constexpr Vector2f Vector2f::one(1.0f, 1.0f);
inline constexpr Vector2f Vector2f::infinity(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
inline constexpr Vector2f Vector2f::xAxis(1.0f, 0.0f);
inline constexpr Vector2f Vector2f::yAxis(0.0f, 1.0f);

inline Vector2f operator+(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x + b.x, a.y + b.y); }
inline Vector2f operator-(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
inline Vector2f operator-(const Vector2f& a) { return Vector2f(-a.x, -a.y); }
inline Vector2f operator*(const Vector2f& a, float s) { return Vector2f(a.x * s, a.y * s); }
inline Vector2f operator*(float s, const Vector2f& a) { return Vector2f(a.x * s, a.y * s); }
inline Vector2f operator/(const Vector2f& a, float s) { return Vector2f(a.x / s, a.y / s); }

inline float Dot(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
inline float SqrMagnitude(const Vector2f& a) { return Dot(a, a); }
