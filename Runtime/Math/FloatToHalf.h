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
