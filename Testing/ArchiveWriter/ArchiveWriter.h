#pragma once
// Writes archive containers for tests: the current "VeltoFS" layout (stored, LZ4 and LZMA blocks,
// streamed LZMA blocks, blocks info stored or compressed, after the header or at the end) and the
// legacy "VeltoWeb", "VeltoRaw" and "VeltoArchive" layouts. Nothing in the engine writes containers;
// this exists so tests can build the files they read.
#include <cstdint>
#include <string>
#include <vector>

namespace archivewriter
{
    enum Compression
    {
        kStored = 0,
        kLzma = 1,
        kLz4 = 2,
        kLz4HC = 3,
    };

    enum Layout
    {
        kLayoutVeltoFS,
        kLayoutVeltoWeb,      // legacy: one LZMA stream (format versions below 6)
        kLayoutVeltoWebV6,    // "VeltoWeb" signature with the "VeltoFS" fields (format version 6)
        kLayoutVeltoRaw,      // legacy: one stored stream
        kLayoutVeltoArchive,  // legacy: format version 5, offset tables
    };

    enum NodeFlags
    {
        kNodeDirectory = 1,
        kNodeSerializedFile = 4,
    };

    struct Node
    {
        std::string path;
        std::vector<uint8_t> data;
        uint32_t flags = kNodeSerializedFile;
    };

    struct Options
    {
        uint32_t formatVersion = 6;               // "VeltoFS"; the legacy layouts pick their own default when 0
        std::string playerVersion = "5.x.x";
        std::string engineRevision = "2018.1.4f1";
        uint32_t blockSize = 128 * 1024;          // uncompressed bytes per block
        std::vector<int> blockCompression = { kLz4 }; // per block, repeated when there are more blocks
        bool streamedLzma = false;                // LZMA blocks carry the streamed flag
        int blocksInfoCompression = kStored;
        bool blocksInfoAtEnd = false;
        bool withDirectory = true;
        uint32_t legacyVersion = 0;               // 0: 3 for web/raw, 5 for "VeltoArchive"
        int lzmaPreset = 1;
    };

    // Where things landed in the last container built, for tests that damage them.
    struct BuildInfo
    {
        uint64_t headerLength = 0;
        uint64_t dataStart = 0;                  // file position of block 0's stored bytes
        std::vector<uint64_t> blockFileOffsets;  // file position of each block's stored bytes
        std::vector<uint32_t> blockStoredSizes;
        std::vector<uint32_t> blockUncompressedSizes;
        std::vector<int> blockTypes;
        uint64_t blocksInfoPosition = 0;
        std::vector<uint8_t> stream;             // the uncompressed data stream
    };

    class ArchiveWriter
    {
    public:
        void AddFile(const std::string& path, std::vector<uint8_t> data, uint32_t flags = kNodeSerializedFile);
        void AddDirectory(const std::string& path);
        const std::vector<Node>& Nodes() const { return m_Nodes; }

        std::vector<uint8_t> Build(Layout layout, BuildInfo* info = nullptr) const;
        [[nodiscard]] bool WriteFile(const std::string& path, Layout layout, BuildInfo* info = nullptr) const;

        Options options;

    private:
        std::vector<uint8_t> BuildCurrent(bool webSignature, BuildInfo& info) const;
        std::vector<uint8_t> BuildLegacyStream(bool web, BuildInfo& info) const;
        std::vector<uint8_t> BuildLegacyArchive(BuildInfo& info) const;

        std::vector<Node> m_Nodes;
    };

    // The compressors behind the blocks, for tests that compare against them.
    std::vector<uint8_t> CompressLz4(const uint8_t* data, size_t size, bool highCompression = false);
    // Five property bytes followed by the raw LZMA stream (with its end mark).
    std::vector<uint8_t> CompressLzma(const uint8_t* data, size_t size, int preset = 1);
    // Five property bytes, the eight-byte uncompressed length, then the stream.
    std::vector<uint8_t> CompressLzmaAlone(const uint8_t* data, size_t size, int preset = 1);

    [[nodiscard]] bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
    // Deterministic test content: compressible text-like bytes from a seed.
    std::vector<uint8_t> MakeTestBytes(size_t size, uint32_t seed);
}
