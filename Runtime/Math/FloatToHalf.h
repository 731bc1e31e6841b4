#pragma once
// Float to half conversion through a 256-entry table indexed by the float's exponent field.
// Each entry packs a 16-bit base (bits 0-15) and a shift (bits 16-23) of a doubled half format
// (the half shifted left by one, the extra low bit used for rounding).
#include <cstdint>
#include <cstring>

struct FloatToHalfTable
{
    uint32_t entries[256];
};

// Constant-initialised, so it is ready before any start-up code converts a value.
extern const FloatToHalfTable g_FloatToHalfTable;

// Rounds to nearest with ties away from zero; too large values become infinity, too small ones a
// signed zero, and NaN stays NaN.
inline uint16_t FloatToHalf(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    const uint32_t exponent = (bits >> 23) & 0xFF;
    const uint32_t mantissa = bits & 0x7FFFFF;
    const uint32_t entry = g_FloatToHalfTable.entries[exponent];
    const uint32_t v = (entry & 0xFFFF) | (mantissa >> ((entry >> 16) & 0xFF));
    const uint32_t sign = (bits >> 16) & 0x8000;
    if (exponent == 255 && mantissa != 0)
        return (uint16_t)(sign | (v >> 1) | 0x100);
    return (uint16_t)(sign | ((v + 1) >> 1));
}

// Widens a half to the float of the same value: subnormals are normalised, infinities and NaN kept.
inline float HalfToFloat(uint16_t half)
{
    const uint32_t sign = (uint32_t)(half & 0x8000) << 16;
    const uint32_t exponent = (half >> 10) & 0x1F;
    uint32_t mantissa = half & 0x3FF;
    uint32_t bits;
    if (exponent == 0x1F)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else if (exponent != 0)
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    else if (mantissa == 0)
        bits = sign;
    else
    {
        uint32_t normalised = 113;
        while ((mantissa & 0x400) == 0)
        {
            mantissa <<= 1;
            --normalised;
        }
        bits = sign | (normalised << 23) | ((mantissa & 0x3FF) << 13);
    }
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}
