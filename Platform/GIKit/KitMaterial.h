#pragma once
// The kit's per-system runtime material state, sized and laid out from a system's loaded objects:
// the dynamic material workspace (per cluster, from the material data), the albedo and emissive
// buffers (per input point, from the input workspace), and the albedo texture size of a core.
// The host allocates each block (16-byte aligned) with the size the kit answers and hands it to the
// kit's Create, which lays out the block and answers it (null when the object is unusable).
#include <cstdint>

#include "Platform/GIKit/KitObjects.h"

namespace Enlighten
{
    // One input point of an input workspace's main block.
    struct InputPoint
    {
        float position[3];
        float normal[3];
        int32_t cluster;
        int32_t albedoTexel;
    };

    // Input points of a workspace (its main block's whole points).
    uint32_t GetInputPointCount(const InputWorkspace& workspace);
    // Clusters of the material data: its first block holds (first texel, texel count) per cluster.
    uint32_t GetClusterCount(const ClusterAlbedoWorkspaceMaterialData& material);

    uint32_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData& material);
    void* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData& material, void* memory);
    uint32_t CalcAlbedoBufferSize(const InputWorkspace& workspace);
    void* CreateAlbedoBuffer(const InputWorkspace& workspace, void* memory);
    uint32_t CalcEmissiveBufferSize(const InputWorkspace& workspace);
    void* CreateEmissiveBuffer(const InputWorkspace& workspace, void* memory);

    // The output size of the core shifted right by shift; false and -1 x -1 for a core whose output
    // size is not positive.
    bool GetTextureSize(const RadSystemCore& core, int shift, int32_t& width, int32_t& height);
}
