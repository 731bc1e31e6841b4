/*
 * Turns a segment into a 64-bit key and keeps one surface per key in a hash map. MakeKey reduces
 * the start to a voxel cell and mixes in the direction of travel; Store and Find work on that key
 * alone, so both sides must use the same voxel size.
 */
#include "Modules/ParticleSystem/ParticleModules/ParticleCollisionCache.h"

#include <cmath>

#include "Runtime/Utilities/CityHash.h"

namespace
{
    // floor(v) as a cell index; values beyond the int range (and NaN) are held to its ends (0) so
    // that far-off particles share the outermost cells instead of converting out of range.
    int32_t CollideCacheCell(float v)
    {
        const float f = std::floor(v);
        if (!(f == f))
            return 0;
        if (f <= -2147483648.0f)
            return INT32_MIN;
        // INT32_MAX has no exact float; this bound is the next float above it.
        if (f >= 2147483648.0f)
            return INT32_MAX;
        return int32_t(f);
    }

    uint64_t CollideCacheDirection(const float d[3])
    {
        const float ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
        int axis = 0;
        if (ay > ax)
            axis = az > ay ? 2 : 1;
        else if (az > ax)
            axis = 2;
        return uint64_t(axis * 2 + (d[axis] > 0.0f ? 0 : 1));
    }
}

ParticleCollisionCache::ParticleCollisionCache(MemLabelId label) : m_Table(label) {}

uint64_t ParticleCollisionCache::MakeKey(const float start[3], const float delta[3], float voxelSize)
{
    // With a voxel size of 0.5, the start (1.2, 3, -0.1) falls in cell (2, 1, -1).
    const int32_t cell[3] = {CollideCacheCell(start[0] / voxelSize), CollideCacheCell(start[1] / (4.0f * voxelSize)),
                             CollideCacheCell(start[2] / voxelSize)};
    // The code changes only the low three bits, so the six directions of one cell get six
    // different keys.
    return CityHash64(cell, sizeof(cell)) ^ CollideCacheDirection(delta);
}

void ParticleCollisionCache::Store(uint64_t key, const Entry& entry)
{
    const auto inserted = m_Table.insert(key, entry);
    // The insert leaves an existing entry untouched, so the newer surface is written over it here.
    if (!inserted.second && inserted.first != m_Table.end())
        inserted.first->second = entry;
}

const ParticleCollisionCache::Entry* ParticleCollisionCache::Find(uint64_t key) const
{
    const auto found = m_Table.find(key);
    return found != m_Table.end() ? &found->second : nullptr;
}
