/*
 * Keeps a run's repeatable flag, seed and clock in atomics and answers requests for the date and
 * for generator seeds from them, or from the system's clock and random device while the flag is
 * off.
 */
#include "Runtime/Utilities/RepeatableRun.h"

#include <atomic>
#include <ctime>
#include <random>

namespace
{
    std::atomic<bool> s_Repeatable{false};
    std::atomic<uint32_t> s_Seed{0};
    std::atomic<RunSecondsClock> s_Clock{nullptr};

    // SplitMix64's finaliser: spreads a seed and a stream number over all 64 bits.
    uint64_t Mix(uint64_t z)
    {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
}

void SetRepeatableRun(bool fixedFrameTime, uint32_t seed)
{
    // Stored before the flag, so a thread that sees the flag newly set also sees this seed.
    s_Seed = seed;
    s_Repeatable = fixedFrameTime;
}

void SetRepeatableRunClock(RunSecondsClock clock) { s_Clock = clock; }

bool IsRepeatableRun() { return s_Repeatable; }

uint32_t RepeatableRunSeed() { return s_Seed; }

int64_t RunCalendarSeconds()
{
    if (!s_Repeatable)
        return int64_t(std::time(nullptr));
    const RunSecondsClock clock = s_Clock;
    const double seconds = clock != nullptr ? clock() : 0.0;
    return kRepeatableRunEpoch + (seconds > 0 ? int64_t(seconds) : 0);
}

uint64_t RunGeneratorSeed(uint64_t stream)
{
    // Mix(0) is 0, so the added constant keeps stream 0 from contributing nothing.
    if (s_Repeatable)
        return Mix((uint64_t(s_Seed) << 20) ^ Mix(stream + 0x9E3779B97F4A7C15ull));
    std::random_device device;
    return (uint64_t(device()) << 32) ^ device();
}
