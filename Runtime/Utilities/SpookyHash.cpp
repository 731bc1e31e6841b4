#include "Runtime/Utilities/SpookyHash.h"

#include <cstring>

namespace
{
    const size_t kSpookyLanes = 12;                       // 64-bit state words of the long path
    const size_t kSpookyBlockBytes = kSpookyLanes * 8;    // 96: one block of the long path
    const size_t kSpookyShortLimit = 2 * kSpookyBlockBytes; // below this, the short path
    const uint64_t kSpookyConstant = 0xDEADBEEFDEADBEEFull; // odd, and not too regular

    inline uint64_t SpookyRotate(uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }

    // Little-endian loads that do not care about alignment.
    inline uint64_t SpookyLoad64(const uint8_t* p)
    {
        uint64_t value;
        memcpy(&value, p, 8);
        return value;
    }
    inline uint32_t SpookyLoad32(const uint8_t* p)
    {
        uint32_t value;
        memcpy(&value, p, 4);
        return value;
    }

    // The short path's mixing of four lanes after each 32-byte piece.
    inline void SpookyShortMix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
    {
        h2 = SpookyRotate(h2, 50); h2 += h3; h0 ^= h2;
        h3 = SpookyRotate(h3, 52); h3 += h0; h1 ^= h3;
        h0 = SpookyRotate(h0, 30); h0 += h1; h2 ^= h0;
        h1 = SpookyRotate(h1, 41); h1 += h2; h3 ^= h1;
        h2 = SpookyRotate(h2, 54); h2 += h3; h0 ^= h2;
        h3 = SpookyRotate(h3, 48); h3 += h0; h1 ^= h3;
        h0 = SpookyRotate(h0, 38); h0 += h1; h2 ^= h0;
        h1 = SpookyRotate(h1, 37); h1 += h2; h3 ^= h1;
        h2 = SpookyRotate(h2, 62); h2 += h3; h0 ^= h2;
        h3 = SpookyRotate(h3, 34); h3 += h0; h1 ^= h3;
        h0 = SpookyRotate(h0, 5);  h0 += h1; h2 ^= h0;
        h1 = SpookyRotate(h1, 36); h1 += h2; h3 ^= h1;
    }

    // The short path's final avalanche.
    inline void SpookyShortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
    {
        h3 ^= h2; h2 = SpookyRotate(h2, 15); h3 += h2;
        h0 ^= h3; h3 = SpookyRotate(h3, 52); h0 += h3;
        h1 ^= h0; h0 = SpookyRotate(h0, 26); h1 += h0;
        h2 ^= h1; h1 = SpookyRotate(h1, 51); h2 += h1;
        h3 ^= h2; h2 = SpookyRotate(h2, 28); h3 += h2;
        h0 ^= h3; h3 = SpookyRotate(h3, 9);  h0 += h3;
        h1 ^= h0; h0 = SpookyRotate(h0, 47); h1 += h0;
        h2 ^= h1; h1 = SpookyRotate(h1, 54); h2 += h1;
        h3 ^= h2; h2 = SpookyRotate(h2, 32); h3 += h2;
        h0 ^= h3; h3 = SpookyRotate(h3, 25); h0 += h3;
        h1 ^= h0; h0 = SpookyRotate(h0, 63); h1 += h0;
    }

    void SpookyShort(const uint8_t* p, size_t length, uint64_t* hash1, uint64_t* hash2)
    {
        uint64_t a = *hash1;
        uint64_t b = *hash2;
        uint64_t c = kSpookyConstant;
        uint64_t d = kSpookyConstant;
        size_t remainder = length % 32;
        if (length > 15)
        {
            // Whole 32-byte pieces, then one 16-byte piece when that much is left.
            for (const uint8_t* end = p + (length / 32) * 32; p < end; p += 32)
            {
                c += SpookyLoad64(p);
                d += SpookyLoad64(p + 8);
                SpookyShortMix(a, b, c, d);
                a += SpookyLoad64(p + 16);
                b += SpookyLoad64(p + 24);
            }
            if (remainder >= 16)
            {
                c += SpookyLoad64(p);
                d += SpookyLoad64(p + 8);
                SpookyShortMix(a, b, c, d);
                p += 16;
                remainder -= 16;
            }
        }
        // The last 0 to 15 bytes: the first eight into c, the rest into d, with the length on top
        // of d. Nothing left adds the constant to both.
        d += uint64_t(length) << 56;
        if (remainder == 0)
        {
            c += kSpookyConstant;
            d += kSpookyConstant;
        }
        else if (remainder >= 12)
        {
            c += SpookyLoad64(p);
            d += SpookyLoad32(p + 8);
            for (size_t i = 12; i < remainder; ++i)
                d += uint64_t(p[i]) << (8 * (i - 8));
        }
        else if (remainder >= 8)
        {
            c += SpookyLoad64(p);
            for (size_t i = 8; i < remainder; ++i)
                d += uint64_t(p[i]) << (8 * (i - 8));
        }
        else if (remainder >= 4)
        {
            c += SpookyLoad32(p);
            for (size_t i = 4; i < remainder; ++i)
                c += uint64_t(p[i]) << (8 * i);
        }
        else
        {
            for (size_t i = 0; i < remainder; ++i)
                c += uint64_t(p[i]) << (8 * i);
        }
        SpookyShortEnd(a, b, c, d);
        *hash1 = a;
        *hash2 = b;
    }

    // The long path's mixing of one 96-byte block into the twelve lanes.
    inline void SpookyMix(const uint8_t* block, uint64_t* s)
    {
        // Lane i takes word i, then feeds lanes i + 2, i + 11 and i + 1 (indices modulo 12), with
        // a rotation per lane.
        static const int kRotations[kSpookyLanes] = {11, 32, 43, 31, 17, 28, 39, 57, 55, 54, 22, 46};
        for (size_t i = 0; i < kSpookyLanes; ++i)
        {
            s[i] += SpookyLoad64(block + 8 * i);
            s[(i + 2) % kSpookyLanes] ^= s[(i + 10) % kSpookyLanes];
            s[(i + 11) % kSpookyLanes] ^= s[i];
            s[i] = SpookyRotate(s[i], kRotations[i]);
            s[(i + 11) % kSpookyLanes] += s[(i + 1) % kSpookyLanes];
        }
    }

    // One round of the long path's final mixing.
    inline void SpookyEndPartial(uint64_t* h)
    {
        static const int kRotations[kSpookyLanes] = {44, 15, 34, 21, 38, 33, 10, 13, 38, 53, 42, 54};
        for (size_t i = 0; i < kSpookyLanes; ++i)
        {
            h[(i + 11) % kSpookyLanes] += h[(i + 1) % kSpookyLanes];
            h[(i + 2) % kSpookyLanes] ^= h[(i + 11) % kSpookyLanes];
            h[(i + 1) % kSpookyLanes] = SpookyRotate(h[(i + 1) % kSpookyLanes], kRotations[i]);
        }
    }

    void SpookyLong(const uint8_t* p, size_t length, uint64_t* hash1, uint64_t* hash2)
    {
        uint64_t h[kSpookyLanes];
        for (size_t i = 0; i < kSpookyLanes; i += 3)
        {
            h[i] = *hash1;
            h[i + 1] = *hash2;
            h[i + 2] = kSpookyConstant;
        }
        const size_t whole = (length / kSpookyBlockBytes) * kSpookyBlockBytes;
        for (size_t at = 0; at < whole; at += kSpookyBlockBytes)
            SpookyMix(p + at, h);
        // The last partial block, padded with zeros, its length in its last byte, is added to the
        // lanes (not mixed) before the three final rounds.
        uint8_t last[kSpookyBlockBytes] = {};
        const size_t remainder = length - whole;
        memcpy(last, p + whole, remainder);
        last[kSpookyBlockBytes - 1] = uint8_t(remainder);
        for (size_t i = 0; i < kSpookyLanes; ++i)
            h[i] += SpookyLoad64(last + 8 * i);
        SpookyEndPartial(h);
        SpookyEndPartial(h);
        SpookyEndPartial(h);
        *hash1 = h[0];
        *hash2 = h[1];
    }
}

void SpookyHash128(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (length < kSpookyShortLimit)
        SpookyShort(p, length, hash1, hash2);
    else
        SpookyLong(p, length, hash1, hash2);
}

Hash128 SpookyHash128(const void* data, size_t length, uint64_t seed1, uint64_t seed2)
{
    uint64_t hash1 = seed1;
    uint64_t hash2 = seed2;
    SpookyHash128(data, length, &hash1, &hash2);
    return Hash128(hash1, hash2);
}
