#include "Testing/GIWriter/GIPrecompute.h"

namespace giwriter
{
    bool PrecomputeSystemFiles(const std::string&, const PrecomputeSystem&) { return false; }
    bool PrecomputeProbeSetFiles(const std::string&, const PrecomputeProbeSet&, const std::vector<PrecomputeSystem>&) { return false; }
    PrecomputeSystem RoomSystem(const Hash128& systemHash, const Hash128& inputSystemHash, AtlasRect rect)
    {
        PrecomputeSystem system;
        system.systemHash = systemHash;
        system.inputSystemHash = inputSystemHash;
        system.rect = rect;
        return system;
    }
    const PrecomputeMesh& RoomFloorMesh()
    {
        static PrecomputeMesh mesh;
        return mesh;
    }
    const PrecomputeMesh& RoomWallMesh()
    {
        static PrecomputeMesh mesh;
        return mesh;
    }
    Hash128 RoomFloorInstance() { return Hash128(1, 0); }
    Hash128 RoomWallInstance() { return Hash128(2, 0); }
    PrecomputeProbeSet RoomProbeSet(const Hash128& hash, const Hash128& guid)
    {
        PrecomputeProbeSet set;
        set.hash = hash;
        set.guid = guid;
        return set;
    }
}
