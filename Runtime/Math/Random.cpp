#include "Runtime/Math/Random.h"

#include <ctime>

namespace
{
    int64_t CalendarSeconds()
    {
        return (int64_t)std::time(nullptr);
    }

    Random MakeStartupRandom()
    {
        return Random((uint32_t)CalendarSeconds());
    }

    // Seeds the global generator during static initialisation, before any scene loads.
    struct GlobalRandomStartup
    {
        GlobalRandomStartup() { GetGlobalRandom(); }
    };
    GlobalRandomStartup s_GlobalRandomStartup;
}

Random& GetGlobalRandom()
{
    // Created on first use, so a static constructor elsewhere never draws from an unseeded state.
    static Random s_GlobalRandom = MakeStartupRandom();
    return s_GlobalRandom;
}

void SeedGlobalRandomFromClock(CalendarSecondsClock clock)
{
    GetGlobalRandom().SetSeed((uint32_t)clock());
}

void SeedGlobalRandom(uint32_t seed)
{
    GetGlobalRandom().SetSeed(seed);
}
