#pragma once
// The well-known value names of the animation system and their identifiers (the CRC-32 of the name's
// bytes, the scheme of every animation name identifier). The indices are fixed: callers keep them as
// constants.
#include <cstdint>

namespace jorvane
{
    struct ValueNameID
    {
        uint32_t id = 0;
        const char* name = nullptr;
    };

    enum
    {
        kValueNameCount = 103,
        kGravityWeightValueName = 43,
    };

    // The table of kValueNameCount entries; the first call builds it (concurrent first callers wait),
    // later calls return the same table.
    const ValueNameID* GetValueNameIDTable();
}
