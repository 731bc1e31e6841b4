#pragma once
// The collision module's memory of the surfaces its world sweeps found: one entry per voxel cell
// (cells four times taller than wide) and direction of travel, so that particles that are not
// swept in an update still collide with a surface found before. Entries are never removed; storing
// under a key that is present replaces its value. Used only from the owning system's update job.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/hash_map.h"

class ParticleCollisionCache
{
public:
    // A surface as the sweep found it: normal and contact in the simulation space, the instance
    // ids of the collider and of its body.
    struct Entry
    {
        float normal[3];
        float contact[3];
        int32_t colliderInstanceID;
        int32_t bodyInstanceID;
    };

    explicit ParticleCollisionCache(MemLabelId label);
    ParticleCollisionCache(const ParticleCollisionCache&) = delete;
    ParticleCollisionCache& operator=(const ParticleCollisionCache&) = delete;

    // The key of a segment starting at `start` along `delta` (world space): the CityHash64 of the
    // start's cell (floor(x / voxelSize), floor(y / (4 voxelSize)), floor(z / voxelSize)) XOR the
    // code of the delta's dominant axis and sign (+x 0, -x 1, +y 2, -y 3, +z 4, -z 5; ties go to x,
    // then y; a zero component counts as negative).
    static uint64_t MakeKey(const float start[3], const float delta[3], float voxelSize);

    void Store(uint64_t key, const Entry& entry);
    // The entry under the key, null when there is none.
    const Entry* Find(uint64_t key) const;
    size_t GetEntryCount() const { return m_Table.size(); }

private:
    hash_map<uint64_t, Entry> m_Table;
};
