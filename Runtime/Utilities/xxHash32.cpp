/*
 * Turns a byte range and a seed into a 32-bit hash. Whole 16-byte stripes feed four running lanes
 * that are then merged; the length and the leftover bytes go in next, and a last mix spreads the
 * bits. Nothing is kept between calls, so one call must see the whole range.
 */
#include "Runtime/Utilities/xxHash32.h"

namespace
{
    const uint32_t kPrime1 = 2654435761u;
    const uint32_t kPrime2 = 2246822519u;
    const uint32_t kPrime3 = 3266489917u;
    const uint32_t kPrime4 = 668265263u;
    const uint32_t kPrime5 = 374761393u;

    // Needs bits from 1 to 31; a shift by 32 would be undefined.
    inline uint32_t RotateLeft(uint32_t v, int bits) { return (v << bits) | (v >> (32 - bits)); }

    // Little-endian 32-bit read from any address.
    inline uint32_t Read32(const uint8_t* p)
    {
        return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
    }

    inline uint32_t Round(uint32_t acc, uint32_t input)
    {
        acc += input * kPrime2;
        acc = RotateLeft(acc, 13);
        return acc * kPrime1;
    }
}

uint32_t ComputeXXHash32(const void* data, size_t length, uint32_t seed)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint8_t* const end = p + length;
    uint32_t h;

    if (length >= 16)
    {
        // The last position with a full stripe left: 40 bytes run stripes at 0 and 16 and leave 8
        // for the tail.
        const uint8_t* const limit = end - 16;
        uint32_t v1 = seed + kPrime1 + kPrime2;
        uint32_t v2 = seed + kPrime2;
        uint32_t v3 = seed;
        uint32_t v4 = seed - kPrime1;
        do
        {
            v1 = Round(v1, Read32(p));
            v2 = Round(v2, Read32(p + 4));
            v3 = Round(v3, Read32(p + 8));
            v4 = Round(v4, Read32(p + 12));
            p += 16;
        } while (p <= limit);
        h = RotateLeft(v1, 1) + RotateLeft(v2, 7) + RotateLeft(v3, 12) + RotateLeft(v4, 18);
    }
    else
    {
        h = seed + kPrime5;
    }

    h += (uint32_t)length;

    // At most 15 bytes remain: 7 would give one word and three single bytes.
    while (p + 4 <= end)
    {
        h += Read32(p) * kPrime3;
        h = RotateLeft(h, 17) * kPrime4;
        p += 4;
    }
    while (p < end)
    {
        h += (*p) * kPrime5;
        h = RotateLeft(h, 11) * kPrime1;
        ++p;
    }

    h ^= h >> 15;
    h *= kPrime2;
    h ^= h >> 13;
    h *= kPrime3;
    h ^= h >> 16;
    return h;
}
