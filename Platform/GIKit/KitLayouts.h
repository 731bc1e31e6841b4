#pragma once
// The content of the kit's data blocks, as the precompute writes them and the solver reads them.
// Every record is little-endian and packed as declared (all fields are 4 bytes).
//
// "iws" main block: one InputPoint (KitMaterial.h) per covered texel of the albedo texture (the
//   output size shifted right by 1), in texel order.
// "vis": per input point, a 64-bit mask over kVisibilityDirectionCount fixed directions, set where
//   the direction reaches the sky.
// "caw" first block: per cluster, a ClusterTexelRange into the texel list; second block: a
//   MaterialTableHeader, texelCount ClusterTexel, then materialCount MaterialGuids (32 bytes).
// "rsc" header: bytes 0 … 15 the system id, words 16 and 20 the output size, 24 the cluster count,
//   28 the input point count. Main block: one OutputTexelLinks per output texel, row by row.
//   Middle optional block (presence bit 4): a BounceHeader, clusterCount ClusterLinkRange,
//   linkCount ClusterLink, then the directionality basis: clusterCount cluster centres and, per
//   output texel, its position (3 floats each).
// "rpc" header: bytes 0 … 15 the probe-set id, word 16 the probe count, word 20 the count of linked
//   systems. Optional block bit 1: the linked systems' ids (16 bytes each); bit 8: one ProbeLinks
//   per probe; bit 2: per probe, 6 sky faces × 9 SH weights.
#include <cstdint>

namespace Enlighten
{
    constexpr int kVisibilityDirectionCount = 64;
    constexpr int kMaxOutputTexelLinks = 16;
    constexpr int kSkyFaceCount = 6;
    constexpr int kMaxProbeLinks = 32;
    constexpr int kSHCoefficientCount = 9;

    // The fixed direction of visibility bit i (unit length; a spiral over the sphere).
    void GetVisibilityDirection(int index, float direction[3]);
    // The cube face (+x, -x, +y, -y, +z, -z) a direction belongs to.
    int GetSkyFace(const float direction[3]);
    // The nine real SH basis values of a unit direction: 1, y, z, x, xy, yz, 3z² − 1, xz, x² − y².
    void EvaluateSH9(const float direction[3], float basis[9]);

    struct ClusterTexelRange
    {
        uint32_t first;
        uint32_t count;
    };
    struct MaterialTableHeader
    {
        uint32_t texelCount;
        uint32_t materialCount;
    };
    struct ClusterTexel
    {
        uint32_t texel;    // y × albedo width + x
        uint32_t material; // index into the material table
    };

    struct OutputTexelLinks
    {
        uint32_t count;
        uint32_t cluster[kMaxOutputTexelLinks];
        float weight[kMaxOutputTexelLinks];
        float sky[kSkyFaceCount];
    };

    struct BounceHeader
    {
        uint32_t clusterCount;
        uint32_t linkCount;
    };
    struct ClusterLinkRange
    {
        uint32_t first;
        uint32_t count;
    };
    struct ClusterLink
    {
        uint32_t cluster;
        float weight;
    };

    struct ProbeLink
    {
        uint32_t system; // index into the linked systems
        uint32_t cluster;
        float sh[kSHCoefficientCount];
    };
    struct ProbeLinks
    {
        uint32_t count;
        ProbeLink links[kMaxProbeLinks];
    };

    // Header word offsets.
    enum
    {
        kCoreClusterCountOffset = 24,
        kCorePointCountOffset = 28,
        kProbeCountOffset = 16,
        kProbeSystemCountOffset = 20
    };
}
