/*
 * Arithmetic works channel by channel with alpha treated like the other three, and nothing here
 * clamps or converts between the two types. Results can therefore leave the 0 to 1 range, and the
 * caller has to bring them back.
 */
#pragma once
// Colour value types: four floats, and four bytes (32-bit colour). Both serialize as "ColorRGBA".
#include <cstdint>

struct ColorRGBAf
{
    float r, g, b, a;

    // Leaves the channels uninitialised in a plain declaration; empty braces give zeros, alpha
    // included.
    ColorRGBAf() = default;
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}

    // Indexing from r relies on the declaration order r, g, b, a.
    float* GetPtr() { return &r; }
    const float* GetPtr() const { return &r; }

    // Exact comparison without tolerance: a NaN channel makes a colour unequal even to itself.
    bool operator==(const ColorRGBAf& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBAf& c) const { return !(*this == c); }

    ColorRGBAf& operator+=(const ColorRGBAf& c) { r += c.r; g += c.g; b += c.b; a += c.a; return *this; }
    ColorRGBAf& operator*=(float s) { r *= s; g *= s; b *= s; a *= s; return *this; }
};

inline ColorRGBAf operator+(const ColorRGBAf& x, const ColorRGBAf& y) { return ColorRGBAf(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a); }
// Alpha is subtracted too, so the difference of two opaque colours has alpha 0.
inline ColorRGBAf operator-(const ColorRGBAf& x, const ColorRGBAf& y) { return ColorRGBAf(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a); }
inline ColorRGBAf operator*(const ColorRGBAf& x, float s) { return ColorRGBAf(x.r * s, x.g * s, x.b * s, x.a * s); }
inline ColorRGBAf operator*(const ColorRGBAf& x, const ColorRGBAf& y) { return ColorRGBAf(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a); }

// Four bytes r, g, b, a in memory order; all 255 is opaque white.
struct ColorRGBA32
{
    uint8_t r, g, b, a;

    ColorRGBA32() = default;
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA = 255) : r(inR), g(inG), b(inB), a(inA) {}

    bool operator==(const ColorRGBA32& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBA32& c) const { return !(*this == c); }
};
