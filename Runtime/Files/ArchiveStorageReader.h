#pragma once
// The read side of one archive container: header, block table and directory, and reads of any byte
// range of the container's uncompressed data stream. Stored blocks are read straight from the file;
// compressed blocks are decoded on demand into a small cache shared by every reading thread; streamed
// blocks are decoded forward in windows of at most 64 KiB.
#include <atomic>
#include <mutex>
#include <vector>
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Utilities/dynamic_array.h"

class IDecompressor;
class MemoryFile;

struct ArchiveHeader
{
    core::string signature = core::string("VeltoFS");
    uint32_t formatVersion = 6;
    core::string playerVersion = core::string("5.x.x");
    core::string engineRevision = core::string("2018.1.4f1");
    uint64_t totalSize = 0;
    uint32_t compressedBlocksInfoSize = 0;
    uint32_t uncompressedBlocksInfoSize = 0;
    uint32_t flags = 0;
};

enum ArchiveFlags
{
    kArchiveCompressionTypeMask = 0x3F,
    kArchiveBlocksAndDirectoryInfoCombined = 0x40,
    kArchiveBlocksInfoAtTheEnd = 0x80,
    kArchiveOldWebPluginCompatibility = 0x100,
};

enum ArchiveBlockFlags
{
    kArchiveBlockCompressionTypeMask = 0x3F,
    kArchiveBlockStreamed = 0x40,
};

enum ArchiveNodeFlags
{
    kArchiveNodeDirectory = 1,
    kArchiveNodeSerializedFile = 4,
    // The flags an entry may carry: the two above and bit 1, which this reader ignores.
    kArchiveNodeKnownFlags = 7,
};

struct ArchiveBlockInfo
{
    uint32_t uncompressedSize;
    uint32_t compressedSize;
    uint16_t flags;
};

struct ArchiveNode
{
    uint64_t offset;
    uint64_t size;
    uint32_t flags;
    core::string path;
};

struct ArchiveBlocksInfo
{
    uint8_t hash[16];
    std::vector<ArchiveBlockInfo> blocks;
};

struct CachedBlock
{
    uint32_t blockIndex = 0xFFFFFFFF;
    uint32_t windowStart = 0;
    dynamic_array<uint8_t> data{ kMemFile };
    std::atomic<int32_t> users{0};
    std::atomic<int32_t> busy{1};
    int32_t stamp = 0;
    void* decoderState = nullptr;
    int decoderType = 0;
    dynamic_array<uint8_t> input{ kMemFile };
    uint32_t inputConsumed = 0;
    uint32_t inputTotal = 0;
};

// Reader status codes.
enum ArchiveStatus
{
    kArchiveStatusOk = 0,
    kArchiveStatusShort = 1,        // short read or no progress
    kArchiveStatusInvalid = -1,     // invalid data or decode failure
    kArchiveStatusReadFailed = -2,
};

class ArchiveStorageReader
{
public:
    explicit ArchiveStorageReader(MemLabelId label);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_acq_rel); }
    void Release();

    // 0 on success, 1 on an I/O failure, -1 on an invalid container.
    [[nodiscard]] int Initialize(const FileEntryData& entry, uint64_t offset, bool closeWhenIdle);
    [[nodiscard]] bool AcquireFile();
    void ReleaseFile();

    // Copies size bytes of the uncompressed stream from offset. Fails when a read or a decode fails,
    // also when the container file ends before the bytes asked for; a range that runs past the end
    // of the stream yields the bytes up to the end.
    [[nodiscard]] bool Read(uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead);
    bool FindBlock(uint64_t offset, uint32_t& index) const;
    bool GetUncompressedLocation(const ArchiveNode& node, core::string& path, uint64_t& fileOffset, uint64_t& size);

    const ArchiveHeader& GetHeader() const { return m_Header; }
    const ArchiveBlocksInfo& GetBlocksInfo() const { return m_BlocksInfo; }
    const std::vector<ArchiveNode>& GetNodes() const { return m_Nodes; }
    bool IsDirectoryRead() const { return m_DirectoryRead; }
    uint64_t GetDataStart() const { return m_DataStart; }
    uint64_t GetUncompressedSize() const { return m_UncompressedOffsets.empty() ? 0 : m_UncompressedOffsets.back(); }
    const FileEntryData& GetArchiveEntry() const { return m_ArchiveEntry; }
    size_t GetCachedBlockCount();
    // How many times a whole compressed block was decoded since the reader was made.
    uint32_t GetWholeBlockDecodeCount() const { return m_WholeBlockDecodes.load(); }

    core::string mountPrefix;
    core::string archiveFolder;

private:
    ~ArchiveStorageReader();

    // Both leave a description of what is wrong in problem when they fail on damaged data.
    [[nodiscard]] int ReadHeader(uint64_t offset, core::string& problem);
    [[nodiscard]] int CheckBlockTable(core::string& problem);
    [[nodiscard]] bool CheckNodes(core::string& problem) const;
    void CheckStreamedDirectory();
    // Logs that the container is corrupted, naming its path and the problem.
    void ReportCorrupted(const char* problem) const;
    [[nodiscard]] int CheckBlockInFile(uint32_t index) const;
    [[nodiscard]] int ReadRaw(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead);
    [[nodiscard]] int ReadFromBlock(uint32_t index, uint64_t offsetInBlock, uint64_t size, void* buffer, uint64_t* bytesRead);
    // A non-null wholeBlockTarget (room for the whole block) is where a non-streamed block is decoded
    // when this call decodes it; decodedIntoTarget then says the bytes are there already.
    [[nodiscard]] CachedBlock* AcquireCachedBlock(uint32_t index, uint64_t offsetInBlock, void* wholeBlockTarget,
                                                  bool& decodedIntoTarget, int& status);
    void ReleaseCachedBlock(CachedBlock* block);
    void AssignCachedBlock(CachedBlock* block, uint32_t index);
    void FreeCachedBlocks();
    // Decodes into target when given (the entry's data then gets a copy), else into the entry's data.
    [[nodiscard]] int DecodeWholeBlock(CachedBlock* block, uint8_t* target);
    int DecodeStreamWindow(CachedBlock* block);
    IDecompressor* GetDecompressor(int type);
    void ParseStreamedDirectory(uint64_t offset, const void* bytes, uint64_t size);
    bool IsStreamed(uint32_t index) const { return (m_BlocksInfo.blocks[index].flags & kArchiveBlockStreamed) != 0; }
    int TypeOf(uint32_t index) const { return m_BlocksInfo.blocks[index].flags & kArchiveBlockCompressionTypeMask; }

    MemLabelId m_Label;
    std::atomic<int> m_RefCount;
    ArchiveHeader m_Header;
    ArchiveBlocksInfo m_BlocksInfo;
    std::vector<ArchiveNode> m_Nodes;
    dynamic_array<uint64_t> m_UncompressedOffsets{ kMemFile };
    dynamic_array<uint64_t> m_CompressedOffsets{ kMemFile };
    MemoryFile* m_StreamedDirectoryFile;
    bool m_DirectoryRead;
    FileEntryData m_ArchiveEntry;
    FileAccessor m_Accessor;
    bool m_CloseWhenIdle;
    uint64_t m_DataStart;
    uint64_t m_FileLength;
    int32_t m_UseCount;
    std::recursive_mutex m_FileMutex;
    bool m_SkipLzmaLength;
    dynamic_array<CachedBlock*> m_Cache{ kMemFile };
    std::mutex m_CacheMutex;
    int32_t m_NextStamp;
    std::atomic<uint32_t> m_WholeBlockDecodes{0};
    std::mutex m_DecompressorMutex;
    IDecompressor* m_Decompressors[5];
};
