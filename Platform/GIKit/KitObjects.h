#pragma once
// The GI kit's data objects as the precompute stores them and the solver consumes them, and their
// readers. Every object is a fixed header and a few data blocks; a reader takes a stream at the
// start of the object and answers a new object (from the kit's allocator) or null. Release gives
// the blocks and the object back to the allocator. Integers are little-endian and packed.
#include <cstdint>

#include "Platform/GIKit/GeoStream.h"

namespace Enlighten
{
    const uint32_t kKitObjectMagic = 0xAD105174u;
    const uint32_t kInputWorkspaceVersion = 17;
    const uint32_t kMaterialDataVersion = 12;
    const uint32_t kSystemCoreVersion = 37;
    const uint32_t kProbeSetCoreVersion = 40;

    // One data block: tag, solver index, signed length, then length bytes. The copy is 16-byte
    // aligned; null when the length is below 1 or the block was skipped.
    struct DataBlock
    {
        void* data = nullptr;
        int32_t length = 0;
        uint16_t tag = 0;
        uint16_t solver = 0;
    };

    // Optional blocks a reader is asked for (presence bits).
    enum : uint32_t { kAllOptionalBlocks = 0xFFFFFFFFu };

    struct InputWorkspace
    {
        uint8_t identifier[16] = {};
        DataBlock main;
        DataBlock optional[3]; // presence bits 2, 8, 16
        uint32_t presence = 0;
    };

    struct ClusterAlbedoWorkspaceMaterialData
    {
        uint8_t identifier[16] = {};
        DataBlock first;
        DataBlock second;
    };

    struct RadSystemCore
    {
        enum { kHeaderSize = 48 };
        uint8_t header[kHeaderSize] = {};
        DataBlock main;
        DataBlock optional[3]; // presence bits 8, 4, 1
        uint32_t presence = 0;

        // The system's output size: the header's 32-bit words at offsets 16 and 20.
        int32_t GetOutputWidth() const;
        int32_t GetOutputHeight() const;
    };

    struct RadProbeSetCore
    {
        enum { kHeaderSize = 192 };
        uint8_t header[kHeaderSize] = {};
        DataBlock optional[5]; // presence bits 1, 8, 2, 4, 16
        uint32_t presence = 0;

        // The probe count: the header's 32-bit word at offset 16 (its first 16 bytes are the id).
        int32_t GetProbeCount() const;
    };

    // Per input point, the visibility bits the precompute found: raw bytes owned by the kit.
    struct VisibilityData
    {
        void* data = nullptr;
        int32_t length = 0;
    };

    extern const uint32_t kInputWorkspaceOptionalBits[3];
    extern const uint32_t kSystemCoreOptionalBits[3];
    extern const uint32_t kProbeSetCoreOptionalBits[5];

    InputWorkspace* ReadInputWorkspace(Geo::IGeoInputStream& stream, uint32_t optionalMask);
    ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoInputStream& stream);
    RadSystemCore* ReadRadSystemCore(Geo::IGeoInputStream& stream, uint32_t optionalMask);
    RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoInputStream& stream, uint32_t optionalMask);
    // "vis": a signed 32-bit length, then length bytes.
    VisibilityData* ReadVisibilityData(Geo::IGeoInputStream& stream);

    void ReleaseInputWorkspace(InputWorkspace* object);
    void ReleaseClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* object);
    void ReleaseRadSystemCore(RadSystemCore* object);
    void ReleaseRadProbeSetCore(RadProbeSetCore* object);
    void ReleaseVisibilityData(VisibilityData* object);
}
