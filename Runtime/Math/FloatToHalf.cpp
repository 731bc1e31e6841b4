/*
 * Computes at compile time the 256-entry table that FloatToHalf indexes with a float's exponent
 * bits.
 */
#include "Runtime/Math/FloatToHalf.h"

namespace
{
    constexpr uint32_t MakeEntry(uint32_t base, uint32_t shift)
    {
        return (base & 0xFFFF) | (shift << 16);
    }

    constexpr FloatToHalfTable BuildFloatToHalfTable()
    {
        FloatToHalfTable table{};
        for (int exponentField = 0; exponentField < 256; ++exponentField)
        {
            const int e = exponentField - 127;
            uint32_t entry;
            // Bases are twice the half's bits: 1.0 (e = 0) stores 15 << 11 = 0x7800, and
            // FloatToHalf returns (0x7800 + 1) >> 1 = 0x3C00. Shift 24 clears the whole 23-bit
            // mantissa. At e = -25 the base is 1, which still rounds up to the smallest half
            // denormal.
            if (e <= -26)
                entry = MakeEntry(0, 24);                                    // becomes a signed zero
            else if (e <= -15)
                entry = MakeEntry(0x400u >> (-15 - e), (uint32_t)(-e - 2));  // half denormals
            else if (e <= 15)
                entry = MakeEntry((uint32_t)(e + 15) << 11, 12);             // normal halves
            else if (e <= 127)
                entry = MakeEntry(0xF800, 24);                               // overflows to infinity
            else
                entry = MakeEntry(0xF800, 12);                               // infinity and NaN
            table.entries[exponentField] = entry;
        }
        return table;
    }
}

constinit const FloatToHalfTable g_FloatToHalfTable = BuildFloatToHalfTable();

