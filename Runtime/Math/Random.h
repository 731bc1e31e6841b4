#pragma once
// The engine's pseudo-random generator: xorshift with 128 bits of state.
#include <cstdint>

class Random
{
public:
    uint32_t x, y, z, w;

    Random() : x(0), y(0), z(0), w(0) {}
    explicit Random(uint32_t seed) { SetSeed(seed); }

    void SetSeed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }

    // One xorshift128 step; the result is the new w.
    uint32_t Get()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }

    // [0, 1) from 23 random bits.
    float GetFloat()
    {
        return (float)(Get() & 0x7FFFFFu) * (1.0f / 8388608.0f);
    }

    // f * min + (1 - f) * max: can return max but not min (unless they are equal).
    float Range(float minValue, float maxValue)
    {
        const float f = GetFloat();
        return f * minValue + (1.0f - f) * maxValue;
    }

    // [min, max) when min < max, (max, min] when min > max, min without drawing when equal.
    int32_t RangeInt(int32_t minValue, int32_t maxValue)
    {
        // Differences in unsigned arithmetic, so the full int32 range does not overflow.
        if (minValue < maxValue)
            return (int32_t)((uint32_t)minValue + Get() % ((uint32_t)maxValue - (uint32_t)minValue));
        if (minValue > maxValue)
            return (int32_t)((uint32_t)minValue - Get() % ((uint32_t)minValue - (uint32_t)maxValue));
        return minValue;
    }
};

// The generator the script API's Random draws from: seeded once during start-up from the calendar
// time in seconds. It has no lock.
Random& GetGlobalRandom();

// Re-seeds the global generator from a clock giving calendar time in seconds. Start-up seeds it with
// the C time function; tests seed it from a fixed clock.
typedef int64_t (*CalendarSecondsClock)();
void SeedGlobalRandomFromClock(CalendarSecondsClock clock);

// Re-seeds the global generator with a chosen seed (the player's --random-seed), so that a run
// draws the same numbers every time it is started with it.
void SeedGlobalRandom(uint32_t seed);

// Four lanes of the generator for vector code, stored by component: x of lanes 0..3, then y, z, w.
struct RandomX4
{
    uint32_t x[4];
    uint32_t y[4];
    uint32_t z[4];
    uint32_t w[4];

    // Lane k is seeded like Random::SetSeed(seed + 367 * k).
    void SetSeed(uint32_t seed)
    {
        for (uint32_t k = 0; k < 4; ++k)
        {
            const uint32_t s = seed + 367u * k;
            x[k] = s;
            y[k] = s * 1812433253u + 1u;
            z[k] = s * 88293849u + 1812433254u;
            w[k] = s * 1790253981u + 1900727103u;
        }
    }

    // One xorshift128 step of every lane; out[k] is lane k's new w.
    void Next(uint32_t out[4])
    {
        for (uint32_t k = 0; k < 4; ++k)
        {
            const uint32_t t = x[k] ^ (x[k] << 11);
            x[k] = y[k];
            y[k] = z[k];
            z[k] = w[k];
            w[k] = w[k] ^ (w[k] >> 19) ^ t ^ (t >> 8);
            out[k] = w[k];
        }
    }
};
