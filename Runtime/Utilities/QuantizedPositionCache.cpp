/*
 * Stores and finds payloads under a 64-bit key made from a position's grid cell and a direction's
 * dominant axis. Store and Find both build the key with ComputeKey, so they must be given the same
 * cell size to meet. Positions are not kept or compared, so inputs with equal keys share one
 * entry.
 */
#include "Runtime/Utilities/QuantizedPositionCache.h"
#include "Runtime/Utilities/CityHash.h"
#include <cmath>
#include <cstring>

namespace
{
    // floor(v / size) as a 32-bit cell index; values beyond the range (and NaN) are clamped.
    int32_t CellIndex(float v, float size)
    {
        double cell = std::floor((double)v / (double)size);
        // The negated test also catches NaN, which fails every comparison, and sends it to
        // INT32_MIN; casting an out-of-range double would be undefined.
        if (!(cell >= -2147483648.0))
            return INT32_MIN;
        if (cell > 2147483647.0)
            return INT32_MAX;
        return (int32_t)cell;
    }

    // Two codes per axis, chosen by sign: (1, -3, 2) gives 3. Ties prefer x, then y, and a zero
    // vector gives 1.
    uint32_t DirectionCode(const float d[3])
    {
        float ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
        if (ax >= ay && ax >= az)
            return d[0] > 0 ? 0 : 1;
        if (ay >= az)
            return d[1] > 0 ? 2 : 3;
        return d[2] > 0 ? 4 : 5;
    }
}

uint64_t QuantizedPositionCache::ComputeKey(const float position[3], const float direction[3], float cellSize)
{
    // With a cell size of 2, position (5, 5, -1) falls in cell (2, 0, -1): y is divided by 8, and
    // floor rounds negatives down.
    int32_t cell[3] = {
        CellIndex(position[0], cellSize),
        CellIndex(position[1], 4.0f * cellSize),
        CellIndex(position[2], cellSize),
    };
    return CityHash64(cell, sizeof(cell)) ^ DirectionCode(direction);
}

bool QuantizedPositionCache::Store(const float position[3], const float direction[3], const float vectorA[3], const float vectorB[3],
                                   int32_t valueA, int32_t valueB, float cellSize)
{
    Payload payload;
    memcpy(payload.vectorA, vectorA, sizeof(payload.vectorA));
    memcpy(payload.vectorB, vectorB, sizeof(payload.vectorB));
    payload.valueA = valueA;
    payload.valueB = valueB;
    auto result = m_Entries.insert(ComputeKey(position, direction, cellSize), payload);
    // The insertion leaves an existing entry's payload as it was, so it is replaced here.
    if (!result.second && result.first != m_Entries.end())
        result.first->second = payload;
    return true;
}

bool QuantizedPositionCache::Find(const float position[3], const float direction[3], float vectorA[3], float vectorB[3],
                                  int32_t& valueA, int32_t& valueB, float cellSize) const
{
    auto it = m_Entries.find(ComputeKey(position, direction, cellSize));
    if (it == m_Entries.end())
        return false;
    memcpy(vectorA, it->second.vectorA, sizeof(it->second.vectorA));
    memcpy(vectorB, it->second.vectorB, sizeof(it->second.vectorB));
    valueA = it->second.valueA;
    valueB = it->second.valueB;
    return true;
}
