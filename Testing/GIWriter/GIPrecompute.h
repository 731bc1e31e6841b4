#pragma once
// The GI precompute: from a system's meshes (positions, normals, realtime-lightmap UVs) and their
// placements, the GI data files of the system ("iws", "vis", "caw", "rsc", "rgb", "ecm") and of a
// probe set ("rpc", "pos"), written under a GI data folder by their hash names. The result depends
// only on the input.
#include <array>
#include <string>
#include <vector>

#include "Runtime/Utilities/Hash128.h"

namespace giwriter
{
    struct PrecomputeMesh
    {
        std::vector<std::array<float, 3>> positions;
        std::vector<std::array<float, 3>> normals;
        std::vector<std::array<float, 2>> lightmapUVs; // realtime-lightmap UVs in 0 … 1
        std::vector<uint32_t> indices;                 // triangles
    };

    // One renderer of a system: its mesh, its local-to-world matrix (column-major 4 × 4), its
    // instance hash (the material key's first half) and where its UVs land in the system's
    // rectangle (uv × scale + offset, in 0 … 1 of the rectangle).
    struct PrecomputePlacement
    {
        const PrecomputeMesh* mesh = nullptr;
        std::array<float, 16> localToWorld = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        Hash128 instanceHash;
        std::array<float, 4> scaleOffset = {1, 1, 0, 0};
    };

    // A system's rectangle in its atlas (the output size is its width and height; both even).
    struct AtlasRect
    {
        int x = 0, y = 0, width = 0, height = 0;
    };

    struct PrecomputeSystem
    {
        Hash128 systemHash;      // names the files (the data hash)
        Hash128 inputSystemHash; // the system's id in the kit (the core's first 16 bytes)
        std::vector<PrecomputePlacement> placements;
        AtlasRect rect;
    };

    struct PrecomputeProbeSet
    {
        Hash128 hash;
        Hash128 guid;
        std::vector<std::array<float, 3>> positions;
    };

    // Writes the six files of the system into folder; false when a file cannot be written or the
    // rectangle is not a positive even size.
    [[nodiscard]] bool PrecomputeSystemFiles(const std::string& folder, const PrecomputeSystem& system);
    // Writes the probe set's "rpc" and "pos"; its probes link to the clusters of the given systems.
    [[nodiscard]] bool PrecomputeProbeSetFiles(const std::string& folder, const PrecomputeProbeSet& probeSet,
                                               const std::vector<PrecomputeSystem>& systems);

    // The fixtures.
    // "room": a 4 × 4 m floor (y = 0, x and z in -2 … 2) and a wall (x = -2, facing +x), one system
    // of 64 × 64 output; the floor renderer is instance 1, the wall instance 2.
    PrecomputeSystem RoomSystem(const Hash128& systemHash, const Hash128& inputSystemHash, AtlasRect rect = {0, 0, 64, 64});
    // The room's meshes (shared by every room system).
    const PrecomputeMesh& RoomFloorMesh();
    const PrecomputeMesh& RoomWallMesh();
    // The instance hashes of the room's floor and wall renderers.
    Hash128 RoomFloorInstance();
    Hash128 RoomWallInstance();
    // A probe set of 4 probes in the room at height 1: one by the wall, three further out.
    PrecomputeProbeSet RoomProbeSet(const Hash128& hash, const Hash128& guid);

    // The fixture scenes' systems, each a room: "room" alone in its 64 × 64 atlas; two systems
    // sharing one 128 × 64 atlas (at x 0 and 64); a system whose atlas the scene does not list; and
    // the 4-probe set over the room. The hashes are fixed; the atlases are the scene's to record.
    struct GIFixtures
    {
        PrecomputeSystem room;
        PrecomputeSystem sharedLeft, sharedRight;
        PrecomputeSystem withoutAtlas;
        PrecomputeProbeSet probes;
    };
    GIFixtures MakeGIFixtures();
    // Writes every fixture's files into folder.
    [[nodiscard]] bool WriteGIFixtures(const std::string& folder, const GIFixtures& fixtures);
}
