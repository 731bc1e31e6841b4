#pragma once
// Writes GI data files for tests: the byte layouts of the eight kinds ("iws", "vis", "caw", "rsc",
// "rgb", "ecm", "rpc", "pos"), small sample contents of each, the files under a GI data folder by
// their hash names, and damaged copies that the loaders must refuse or accept as the layouts say.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Utilities/Hash128.h"

namespace giwriter
{
    typedef std::vector<uint8_t> Bytes;

    // A kit data block: tag, solver index, the length (the byte count unless overridden), the bytes.
    struct Block
    {
        uint16_t tag = 0;
        uint16_t solver = 5;
        Bytes bytes;
        bool overrideLength = false;
        int32_t length = 0;
    };

    struct InputWorkspaceContent
    {
        uint8_t identifier[16] = {};
        Block main;
        Block optional[3];
    };
    struct MaterialDataContent
    {
        uint8_t identifier[16] = {};
        Block first;
        Block second;
    };
    struct SystemCoreContent
    {
        uint8_t header[48] = {}; // words 16 and 20: the output width and height
        Block main;
        Block optional[3];
    };
    struct ProbeSetCoreContent
    {
        uint8_t header[192] = {}; // bytes 0 … 15: the probe set's id; word 16: the probe count
        Block optional[5];
    };
    struct Chunk
    {
        char id[4];
        Bytes content;
    };
    struct RGBXContent
    {
        uint32_t width = 0, height = 0;
        uint32_t extra[2] = {};
        Bytes texels;                 // width × height × 4
        std::vector<Chunk> before;    // chunks placed between "VERS" and "BODY"
    };
    struct ChartIndexMapContent
    {
        int32_t width = 0, height = 0;
        std::vector<int32_t> values;
    };
    typedef std::vector<std::array<float, 4>> PositionsContent;

    Bytes WriteInputWorkspace(const InputWorkspaceContent& content);
    Bytes WriteMaterialData(const MaterialDataContent& content);
    Bytes WriteSystemCore(const SystemCoreContent& content);
    Bytes WriteProbeSetCore(const ProbeSetCoreContent& content);
    Bytes WriteVisibilityData(const Bytes& content);
    Bytes WriteRGBXTexture(const RGBXContent& content);
    Bytes WriteChartIndexMap(const ChartIndexMapContent& content);
    Bytes WriteProbeSetPositions(const PositionsContent& content);

    // Small, distinct sample contents (the bytes of every block follow from its tag).
    InputWorkspaceContent SampleInputWorkspace();
    MaterialDataContent SampleMaterialData();
    SystemCoreContent SampleSystemCore(int32_t outputWidth, int32_t outputHeight);
    ProbeSetCoreContent SampleProbeSetCore(int32_t probeCount);
    Bytes SampleVisibilityData();
    RGBXContent SampleRGBXTexture();
    ChartIndexMapContent SampleChartIndexMap();
    PositionsContent SampleProbeSetPositions(int count);
    // The sample bytes of a block of the tag and size.
    Bytes SampleBlockBytes(uint16_t tag, size_t size);

    // The kinds' tags as the files carry them ("iws.neo", "vis", ...).
    extern const char* const kInputWorkspaceTag;
    extern const char* const kVisibilityTag;
    extern const char* const kMaterialDataTag;
    extern const char* const kSystemCoreTag;
    extern const char* const kRGBXTextureTag;
    extern const char* const kChartIndexMapTag;
    extern const char* const kProbeSetCoreTag;
    extern const char* const kProbeSetPositionsTag;

    // "3f/3f07….iws.neo": the first two hash characters, "/", the 32, ".", the tag.
    std::string RelativePath(const Hash128& hash, const std::string& tag);
    // Writes the bytes to folder/RelativePath(hash, tag), making the two-character folder.
    bool WriteFile(const std::string& folder, const Hash128& hash, const std::string& tag, const Bytes& bytes);
    // The six files of a system (all kinds but "rpc" and "pos") from the samples.
    bool WriteSampleSystem(const std::string& folder, const Hash128& hash, int32_t outputWidth, int32_t outputHeight);
    // The two files of a probe set.
    bool WriteSampleProbeSet(const std::string& folder, const Hash128& hash, int probeCount);

    // Damaged copies of sample files.
    enum Damage
    {
        kDamageWrongMagic,          // "iws" with another magic
        kDamageVersion16,           // "iws" of version 16
        kDamageTruncatedMaterial,   // "caw" cut inside its second block
        kDamageTruncatedVisibility, // "vis" cut inside its bytes
        kDamageNegativeBlockLength, // "iws" whose main block length is -1
        kDamageHugeBlockLength,     // "rsc" whose main block claims 0x7FFFFFFF bytes
        kDamageHugeVisibility,      // "vis" that claims 0x7FFFFFFF bytes
        kDamageUnknownRGBXChunk,    // "rgb" with a "JUNK" chunk before "BODY" (still loads)
        kDamageChartMapWidth0,      // "ecm" of width 0 (loads as an empty map)
        kDamagePositionsCount0,     // "pos" of count 0 (loads as an empty record)
        kDamageCount
    };
    struct DamagedFile
    {
        const char* name; // for test traces
        const char* tag;  // the kind's file tag
        Bytes bytes;
    };
    DamagedFile MakeDamagedFile(Damage damage);
}
