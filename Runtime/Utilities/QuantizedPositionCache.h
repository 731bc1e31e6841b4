#pragma once
// A cache keyed by a quantised position and a coarse direction: positions in the same cell (cell size
// on x and z, four times the cell size on y) travelling along the same dominant axis share an entry.
// The owner chooses the cell size and the meaning of the payload's two vectors and two values.
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/hash_map.h"

class QuantizedPositionCache
{
public:
    explicit QuantizedPositionCache(MemLabelId label) : m_Entries(label) {}

    // Inserts the payload, or overwrites the payload of an existing key. Positions and vectors are
    // three floats each.
    bool Store(const float position[3], const float direction[3], const float vectorA[3], const float vectorB[3],
               int32_t valueA, int32_t valueB, float cellSize);
    // Copies the payload out; false when the key is absent.
    [[nodiscard]] bool Find(const float position[3], const float direction[3], float vectorA[3], float vectorB[3],
                            int32_t& valueA, int32_t& valueB, float cellSize) const;

    size_t GetEntryCount() const { return m_Entries.size(); }

    static uint64_t ComputeKey(const float position[3], const float direction[3], float cellSize);

private:
    struct Payload
    {
        float vectorA[3];
        float vectorB[3];
        int32_t valueA;
        int32_t valueB;
    };
    struct KeyHash
    {
        uint32_t operator()(uint64_t key) const { return (uint32_t)(key ^ (key >> 32)); }
    };

    hash_map<uint64_t, Payload, KeyHash> m_Entries;
};
