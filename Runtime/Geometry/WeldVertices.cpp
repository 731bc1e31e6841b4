/*
 * Merges equal positions in one pass, using a temporary hash table whose buckets are linked lists
 * of the positions kept so far. All indices are validated first, so a refusal leaves the three
 * arrays alone. The pass then compacts positions in place while filling remap, and the indices are
 * rewritten last.
 */
#include "Runtime/Geometry/WeldVertices.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"

namespace
{
    uint32_t Bits(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }

    // A sign bit times an odd factor stays in bit 31, which 0x7fffffff drops. So +0 and -0, equal
    // under ==, land in the same bucket.
    uint32_t Bucket(const Vector3f& p, uint32_t mask)
    {
        const uint32_t h = (Bits(p.x) + 11u * Bits(p.y) - 17u * Bits(p.z)) & 0x7fffffffu;
        return (h ^ (h >> 12) ^ (h >> 22)) & mask;
    }
}

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices, dynamic_array<int32_t>& remap)
{
    const size_t n = positions.size();
    for (size_t k = 0; k < indices.size(); ++k)
    {
        if (indices[k] >= n)
        {
            ErrorStringFormat("Cannot weld the vertices: index %u at %zu is past the %zu positions", indices[k], k, n);
            return false;
        }
    }
    // The smallest power of two not below n, so that mask selects a bucket: n = 5 gives 8 and mask
    // 7, n = 0 gives 1 and mask 0.
    size_t tableSize = 1;
    while (tableSize < n)
        tableSize <<= 1;
    const uint32_t mask = uint32_t(tableSize - 1);
    dynamic_array<int32_t> heads(tableSize, -1, kMemTempAlloc);
    dynamic_array<int32_t> chain(n, -1, kMemTempAlloc);
    remap.resize_uninitialized(n);

    size_t kept = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3f p = positions[i];
        const uint32_t bucket = Bucket(p, mask);
        int32_t found = -1;
        for (int32_t g = heads[bucket]; g != -1; g = chain[size_t(g)])
        {
            const Vector3f& q = positions[size_t(g)];
            // A NaN component never compares equal, so such a position is kept as distinct.
            if (q.x == p.x && q.y == p.y && q.z == p.z)
            {
                found = g;
                break;
            }
        }
        if (found != -1)
        {
            remap[i] = found;
            continue;
        }
        remap[i] = int32_t(kept);
        // kept never exceeds i, so this write cannot overwrite a position still to be read.
        positions[kept] = p;
        chain[kept] = heads[bucket];
        heads[bucket] = int32_t(kept);
        ++kept;
    }
    if (kept == n)
        return false;
    positions.resize_uninitialized(kept);
    for (uint32_t& index : indices)
        index = uint32_t(remap[index]);
    return true;
}
