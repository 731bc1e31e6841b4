#pragma once
// The kit's per-system runtime material state, sized and laid out from a system's loaded objects:
// the dynamic material workspace (per cluster, from the material data), the albedo and emissive
// buffers (per input point, from the input workspace), and the albedo texture size of a core.
// The host allocates each block (16-byte aligned) with the size the kit answers and hands it to the
// kit's Create, which lays out the block and answers it (null when the object is unusable).
#include <cstdint>

#include "Platform/GIKit/KitObjects.h"
#include "Platform/GIKit/KitRuntime.h"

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

    // A texture the host rendered for a system: texels of the albedo texture size, row pitch in
    // bytes (RGBA8 albedo: 4 bytes a texel; emission: four 16-bit floats a texel).
    struct InputTextureParams
    {
        const void* m_Pixels = nullptr;
        int32_t m_Width = 0;
        int32_t m_Height = 0;
        int32_t m_RowPitch = 0;
    };

    // The material key of a texel: the renderer's and the system's ids.
    struct MaterialGuids
    {
        Geo::GeoGuid m_Instance;
        Geo::GeoGuid m_System;
    };
    // Matches any id in a key.
    const Geo::GeoGuid kWildcardGuid = {{~uint64_t(0), ~uint64_t(0)}};

    // Averages the texture's texels per cluster (as the material data lists them) into the
    // workspace and the buffer; false for a texture smaller than the clusters need or a buffer or
    // workspace that was not made for this system.
    [[nodiscard]] bool InitialiseAlbedoBufferFromTexture(void* workspace, const ClusterAlbedoWorkspaceMaterialData& material,
                                                         const InputTextureParams& texture, int32_t flags, void* albedoBuffer);
    // The same for emission; texels of a material marked dynamic take its colour instead.
    [[nodiscard]] bool InitialiseEmissiveBufferFromTexture(void* workspace, const ClusterAlbedoWorkspaceMaterialData& material,
                                                           const InputTextureParams& texture, int32_t flags, void* emissiveBuffer);
    // Copies the workspace's cluster values into the buffer the system reads.
    [[nodiscard]] bool UpdateAlbedoBuffer(void* workspace, const ClusterAlbedoWorkspaceMaterialData& material, void* albedoBuffer);
    [[nodiscard]] bool UpdateEmissiveBuffer(void* workspace, const ClusterAlbedoWorkspaceMaterialData& material, void* emissiveBuffer);

    // Scratch memory for the two calls below.
    uint32_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData& material);
    // Marks the materials that match the key (kWildcardGuid matches any id) dynamic, or sets their
    // emission colour (linear RGBA); false when no material matches.
    [[nodiscard]] bool InitialiseMaterialEmissiveAsDynamic(void* workspace, const ClusterAlbedoWorkspaceMaterialData& material,
                                                           const MaterialGuids& key, Geo::GeoGuid instanceWildcard,
                                                           Geo::GeoGuid systemWildcard, void* lookupMemory);
    [[nodiscard]] bool SetMaterialEmissiveColour(void* workspace, const ClusterAlbedoWorkspaceMaterialData& material,
                                                 const MaterialGuids& key, Geo::GeoGuid instanceWildcard,
                                                 Geo::GeoGuid systemWildcard, const float* linearColour, void* lookupMemory);
}
