/*
 * Parses an archive container and serves bytes from any offset of its decoded data stream.
 * Initialize opens the file, ReadHeader fills header, blocks and nodes for one of four signatures,
 * and CheckBlockTable checks the sizes and builds the offset tables that reads need. Read splits a
 * request by block: uncompressed blocks go straight to ReadRaw, the others through a shared cache
 * that holds whole decoded blocks or a moving window of a streamed one. File, cache and
 * decompressors have separate mutexes, and decoding runs outside the cache lock. One legacy layout
 * yields its directory only from the first decoded bytes.
 */
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/DataDamage.h"
#include "Runtime/Files/Decompressor.h"
#include "Runtime/Files/MemoryFile.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/StringFormat.h"

namespace
{
    enum { kStreamWindowSize = 65536, kStreamInputSize = 65536 };

    // Big-endian field reader over an open accessor, buffered. Any field that cannot be read in full
    // is an I/O failure: nothing past the end of the file is ever taken as data.
    class FieldReader
    {
    public:
        // Nothing at or past end is read: the end of the file, or of the record being parsed.
        FieldReader(FileAccessor& accessor, uint64_t position, uint64_t end) : m_Accessor(accessor), m_Position(position), m_End(end) {}

        uint64_t Position() const { return m_Position; }
        // Takes any position without a check: one past the end makes Left() zero, so the next
        // field fails to read. The buffer survives a seek because it is keyed by absolute file
        // position.
        void Seek(uint64_t position) { m_Position = position; }
        uint64_t End() const { return m_End; }
        void SetEnd(uint64_t end) { m_End = end; }
        // Bytes between the position and the end: what the fields still to come can occupy.
        uint64_t Left() const { return m_Position < m_End ? m_End - m_Position : 0; }

        // Delivers all the bytes asked for or fails. A request may span several refills: with 4
        // buffered bytes left and 10 wanted, it copies 4, refills from the new position and copies
        // the other 6.
        bool Bytes(void* out, uint64_t size)
        {
            if (size > Left())
                return false;
            uint8_t* dst = static_cast<uint8_t*>(out);
            while (size > 0)
            {
                if (m_Position >= m_BufferStart && m_Position < m_BufferStart + m_BufferSize)
                {
                    const uint64_t off = m_Position - m_BufferStart;
                    uint64_t n = m_BufferSize - off;
                    if (n > size)
                        n = size;
                    memcpy(dst, m_Buffer + off, n);
                    dst += n;
                    size -= n;
                    m_Position += n;
                    continue;
                }
                uint64_t got = 0;
                // The refill asks for a full buffer even when m_End is nearer. That is harmless,
                // as the test against Left() has already limited what can be handed out.
                if (!m_Accessor.ReadAt(m_Position, sizeof(m_Buffer), m_Buffer, &got) || got == 0)
                    return false;
                m_BufferStart = m_Position;
                m_BufferSize = got;
            }
            return true;
        }

        // The high byte comes first: the bytes 0x12 0x34 give 0x1234.
        bool U16(uint16_t& v) { uint8_t b[2]; if (!Bytes(b, 2)) return false; v = (uint16_t)((b[0] << 8) | b[1]); return true; }
        bool U32(uint32_t& v)
        {
            uint8_t b[4];
            if (!Bytes(b, 4))
                return false;
            // The casts matter: a byte is promoted to int, and shifting one of 0x80 or more left
            // by 24 would not fit in a signed 32-bit value.
            v = ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | b[3];
            return true;
        }
        bool U64(uint64_t& v)
        {
            uint32_t hi, lo;
            // The high half is stored first, so the order of the two reads is part of the format.
            if (!U32(hi) || !U32(lo))
                return false;
            v = ((uint64_t)hi << 32) | lo;
            return true;
        }
        // Reads up to a zero byte, which is consumed but not stored. A string with no zero before
        // the end fails and leaves s untouched.
        bool String(core::string& s)
        {
            std::string text;
            for (;;)
            {
                char c;
                if (!Bytes(&c, 1))
                    return false;
                if (c == 0)
                    break;
                text.push_back(c);
            }
            s = core::string(text.c_str(), text.size());
            return true;
        }

    private:
        FileAccessor& m_Accessor;
        uint64_t m_Position;
        uint64_t m_End;
        uint8_t m_Buffer[4096];
        uint64_t m_BufferStart = 0;
        uint64_t m_BufferSize = 0;
    };

    // Smallest stored forms: a block entry, a directory entry with an empty path, a legacy directory
    // entry with an empty path. A count is checked against them before anything is allocated for it.
    enum { kBlockEntrySize = 10, kNodeEntryMinSize = 8 + 8 + 4 + 1, kLegacyNodeEntryMinSize = 1 + 4 + 4 };

    // Reads the hash, the block entries and, if asked, the directory. On a failure, problem is set
    // where a count is impossible and stays empty where the record simply ends too early;
    // Initialize words the latter case.
    bool ReadBlocksInfoAndDirectory(FieldReader& r, bool withDirectory, ArchiveBlocksInfo& info, std::vector<ArchiveNode>& nodes, core::string& problem)
    {
        uint32_t count;
        if (!r.Bytes(info.hash, 16) || !r.U32(count))
            return false;
        // Dividing the bytes left avoids the overflow that multiplying the count could bring. With
        // 95 bytes left, at most 9 entries of 10 bytes fit, so a count of 10 is refused before any
        // memory is reserved.
        if (count > r.Left() / kBlockEntrySize)
        {
            problem = Format("The block table claims %u blocks but only %llu bytes are left for it", count, (unsigned long long)r.Left());
            return false;
        }
        std::vector<ArchiveBlockInfo> blocks;
        blocks.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            ArchiveBlockInfo b;
            if (!r.U32(b.uncompressedSize) || !r.U32(b.compressedSize) || !r.U16(b.flags))
                return false;
            blocks.push_back(b);
        }
        std::vector<ArchiveNode> result;
        if (withDirectory)
        {
            uint32_t nodeCount;
            if (!r.U32(nodeCount))
                return false;
            // An entry takes at least 21 bytes: two 8-byte numbers, 4 bytes of flags and the zero
            // that ends the path. With 100 bytes left, at most 4 files are possible.
            if (nodeCount > r.Left() / kNodeEntryMinSize)
            {
                problem = Format("The directory claims %u files but only %llu bytes are left for it", nodeCount, (unsigned long long)r.Left());
                return false;
            }
            result.reserve(nodeCount);
            for (uint32_t i = 0; i < nodeCount; ++i)
            {
                ArchiveNode n;
                if (!r.U64(n.offset) || !r.U64(n.size) || !r.U32(n.flags) || !r.String(n.path))
                    return false;
                result.push_back(n);
            }
        }
        // Blocks and nodes are built in locals and swapped in at the end, so a failure halfway
        // leaves both lists as they were. The hash is written directly.
        info.blocks.swap(blocks);
        nodes.swap(result);
        return true;
    }

    // Legacy directory: count, then (path, offset u32, size u32) per node. A count that the bytes
    // left cannot hold fails like a directory cut short (it may still be arriving).
    bool ReadLegacyDirectory(FieldReader& r, std::vector<ArchiveNode>& nodes, core::string* problem)
    {
        uint32_t count;
        if (!r.U32(count))
            return false;
        // At least 9 bytes per entry here, so 100 bytes left allow 11 files.
        if (count > r.Left() / kLegacyNodeEntryMinSize)
        {
            if (problem != nullptr)
                *problem = Format("The directory claims %u files but only %llu bytes are left for it", count, (unsigned long long)r.Left());
            return false;
        }
        std::vector<ArchiveNode> result;
        result.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            ArchiveNode n;
            uint32_t offset, size;
            if (!r.String(n.path) || !r.U32(offset) || !r.U32(size))
                return false;
            n.offset = offset;
            n.size = size;
            const core::string ext = GetPathNameExtension(n.path);
            // This layout stores no flags, so the extension decides: "level0" and "a.assets" count
            // as serialized files, "a.png" gets 0.
            n.flags = (ext.empty() || strcmp(ext.c_str(), "assets") == 0 || strcmp(ext.c_str(), "sharedAssets") == 0) ? kArchiveNodeSerializedFile : 0;
            result.push_back(n);
        }
        nodes.swap(result);
        return true;
    }

    // Reads a legacy directory from bytes held in memory; takes over the caller's reference to data.
    bool ReadLegacyDirectoryFromMemory(MemoryFileData* data, std::vector<ArchiveNode>& nodes)
    {
        MemoryFile* file = VELTO_NEW(MemoryFile, kMemTempAlloc, kMemTempAlloc, data, kFileOpenRead);
        // The file object now keeps the data, so the reference taken over from the caller is given
        // up here, whether or not the parse succeeds.
        data->Release();
        FileEntryData entry = MakeFileEntryForFile(kMemTempAlloc, file, true);
        FileAccessor accessor;
        bool read = false;
        if (accessor.Open(entry, kFileOpenRead, 0))
        {
            FieldReader reader(accessor, 0, accessor.GetFileLength());
            // No problem text is asked for: while data is still arriving, an incomplete directory
            // is normal and not worth a message.
            read = ReadLegacyDirectory(reader, nodes, nullptr);
        }
        accessor.Close();
        return read;
    }

    // The most bytes a block of the type can decode to from the given stored bytes. LZ4 turns one
    // stored byte into at most 255; LZMA's cheapest step (a repeated longest match under saturated
    // probabilities) spends about 0.3 bits on 273 bytes, a ratio just above 7,000. A stored block
    // holds what it stores. Types without a decompressor have no bound (they never decode).
    uint64_t MaxDecodedSize(int type, uint64_t storedSize)
    {
        switch (type)
        {
            case kCompressionNone: return storedSize;
            // The factors are rounded up from the ratios above, so no valid block is refused. The
            // callers pass sizes that fit in 32 bits, so the product reaches at most 2 to the
            // power of 45.
            case kCompressionLzma: return storedSize * 8192;
            case kCompressionLz4:
            case kCompressionLz4HC: return storedSize * 256;
            default: return UINT64_MAX;
        }
    }

    // Makes the buffer exactly size bytes long; false (and the buffer unchanged) when memory fails.
    [[nodiscard]] bool ResizeBuffer(dynamic_array<uint8_t>& buffer, size_t size)
    {
        // The reserve is the step that can report failure; the resize then stays within the room
        // already obtained.
        if (!buffer.reserve(size))
            return false;
        buffer.resize_uninitialized(size);
        return true;
    }

    // The polling step of a reader that waits for another thread's decode.
    void SleepTenMilliseconds() { Thread::Sleep(0.01); }
}

// Starts with one reference, which belongs to the creator and is given back through Release. Until
// Initialize has succeeded there are no offset tables, so FindBlock finds nothing.
ArchiveStorageReader::ArchiveStorageReader(MemLabelId label)
    : m_Label(label), m_RefCount(1), m_StreamedDirectoryFile(nullptr), m_DirectoryRead(false), m_CloseWhenIdle(true),
      m_DataStart(0), m_FileLength(0), m_UseCount(0), m_SkipLzmaLength(false), m_NextStamp(0)
{
    memset(m_BlocksInfo.hash, 0, sizeof(m_BlocksInfo.hash));
    for (IDecompressor*& d : m_Decompressors)
        d = nullptr;
}

ArchiveStorageReader::~ArchiveStorageReader()
{
    VELTO_DELETE(m_StreamedDirectoryFile, kMemFile);
    // Must come before the decompressors are destroyed, because each cached decoder state is freed
    // by the decompressor that made it.
    FreeCachedBlocks();
    for (IDecompressor*& d : m_Decompressors)
    {
        DestroyDecompressor(d, kMemFile);
        d = nullptr;
    }
    m_Accessor.Close();
    m_Accessor.isOpen = false;
}

void ArchiveStorageReader::Release()
{
    // fetch_sub returns the old value, so 1 means that this was the last reference. The acquire
    // and release ordering makes the other threads' earlier writes visible before the destructor
    // runs.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Copied out first: the label is a member and may not be read once the destructor has run,
        // yet the free below needs it.
        MemLabelId label = m_Label;
        this->~ArchiveStorageReader();
        VELTO_FREE(label, this);
    }
}

size_t ArchiveStorageReader::GetCachedBlockCount()
{
    std::lock_guard<std::mutex> lock(m_CacheMutex);
    return m_Cache.size();
}

// Counts a user and opens the file for the first one. The count goes up even when the open fails,
// so a caller such as ArchiveReadFile pairs every call with ReleaseFile regardless of the result.
bool ArchiveStorageReader::AcquireFile()
{
    std::lock_guard<std::recursive_mutex> lock(m_FileMutex);
    ++m_UseCount;
    // The second condition retries the open for a later user when an earlier attempt failed.
    if (m_UseCount == 1 || !m_Accessor.isOpen)
    {
        m_Accessor.isOpen = false;
        if (!m_Accessor.Open(m_ArchiveEntry, kFileOpenRead, 0))
        {
            m_Accessor.Close();
            m_Accessor.isOpen = false;
            ErrorStringFormat("Unable to open archive file: %s", m_ArchiveEntry.path);
            return false;
        }
    }
    return true;
}

void ArchiveStorageReader::ReleaseFile()
{
    // With this setting off, uses are never counted down, and the file and the cache stay until
    // the destructor.
    if (!m_CloseWhenIdle)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_FileMutex);
    // A release too many is ignored instead of driving the count below zero.
    if (m_UseCount <= 0)
        return;
    if (--m_UseCount == 0)
    {
        m_Accessor.Close();
        m_Accessor.isOpen = false;
        // The cache goes together with the last user. m_FileMutex is held here while m_CacheMutex
        // is taken, so no code may wait for the file mutex while it holds the cache mutex.
        FreeCachedBlocks();
    }
}

// Deletes the entries without looking at their users, so no read may be under way. The use count
// ensures this as long as every reader holds the file through AcquireFile.
void ArchiveStorageReader::FreeCachedBlocks()
{
    std::lock_guard<std::mutex> lock(m_CacheMutex);
    for (CachedBlock* block : m_Cache)
    {
        if (block->decoderState != nullptr)
            if (IDecompressor* d = GetDecompressor(block->decoderType))
                d->FreeState(block->decoderState);
        VELTO_DELETE(block, kMemFile);
    }
    m_Cache.clear();
}

void ArchiveStorageReader::ReportCorrupted(const char* problem) const
{
    ErrorStringFormat("The file '%s' is corrupted! Remove it and launch velto again!\n[%s]", m_ArchiveEntry.path, problem);
    NoteDamagedDataFile(m_ArchiveEntry.path, problem);
}

// Returns 0 on success, with one use of the file still held; the caller gives it back with
// ReleaseFile, as Mount does. The offset is where the container starts within the file.
int ArchiveStorageReader::Initialize(const FileEntryData& entry, uint64_t offset, bool closeWhenIdle)
{
    m_ArchiveEntry = entry;
    m_CloseWhenIdle = closeWhenIdle;
    if (!AcquireFile())
        return -1;
    m_FileLength = m_Accessor.GetFileLength();
    core::string problem;
    int result = ReadHeader(offset, problem);
    // Runs only after a complete header, because it works on the block table that ReadHeader
    // filled.
    if (result == 0)
        result = CheckBlockTable(problem);
    if (result != 0)
    {
        if (result == -1)
            ErrorStringFormat("Unable to read header from archive file: %s", m_ArchiveEntry.path);
        // Anything else that stops the header from reading is a file cut short.
        ReportCorrupted(problem.empty() ? "The header, block table or directory is cut short" : problem.c_str());
        ReleaseFile();
        return result;
    }
    return 0;
}

// Checks each block's claimed size, builds the offset tables and then checks the nodes. The nodes
// come last because their limit is the size of the whole decoded stream.
int ArchiveStorageReader::CheckBlockTable(core::string& problem)
{
    const size_t n = m_BlocksInfo.blocks.size();
    for (size_t i = 0; i < n; ++i)
    {
        const ArchiveBlockInfo& b = m_BlocksInfo.blocks[i];
        // An LZ4 block of 10 stored bytes can give at most 2560, so a claim of 3000 is refused
        // here, before any read allocates memory for it.
        if (b.uncompressedSize > MaxDecodedSize(TypeOf((uint32_t)i), b.compressedSize))
        {
            problem = Format("Block %u claims %u bytes decoded from %u stored bytes of compression type %d",
                             (unsigned)i, b.uncompressedSize, b.compressedSize, TypeOf((uint32_t)i));
            return -1;
        }
    }
    if (!m_UncompressedOffsets.reserve(n + 1) || !m_CompressedOffsets.reserve(n + 1))
    {
        problem = "Out of memory for the block table";
        return 1;
    }
    // The tables hold one entry more than there are blocks: entry i is the start of block i and
    // the last is the total. Decoded sizes of 100 and 50 give 0, 100, 150.
    m_UncompressedOffsets.resize_initialized(n + 1, 0);
    m_CompressedOffsets.resize_initialized(n + 1, 0);
    for (size_t i = 0; i < n; ++i)
    {
        m_UncompressedOffsets[i + 1] = m_UncompressedOffsets[i] + m_BlocksInfo.blocks[i].uncompressedSize;
        m_CompressedOffsets[i + 1] = m_CompressedOffsets[i] + m_BlocksInfo.blocks[i].compressedSize;
    }
    // A directory that is not there yet is checked later, by CheckStreamedDirectory.
    if (m_DirectoryRead && !CheckNodes(problem))
        return -1;
    return 0;
}

bool ArchiveStorageReader::CheckNodes(core::string& problem) const
{
    // A file's size is what its readers allocate for it: every file must lie inside the data.
    const uint64_t streamSize = GetUncompressedSize();
    for (const ArchiveNode& node : m_Nodes)
    {
        // Flags the format does not have are damage to the entry: what it says of its file is not
        // to be trusted (a serialized file taken for a directory would vanish from the data).
        if ((node.flags & ~uint32_t(kArchiveNodeKnownFlags)) != 0)
        {
            problem = Format("The file %s has flags 0x%x that no archive entry has", node.path.c_str(), node.flags);
            return false;
        }
        // Subtracting after the first test avoids the overflow of offset plus size. In a stream of
        // 100 bytes, a node at 90 with 20 bytes fails since 20 is more than 10, while an empty
        // node at 100 passes.
        if (node.offset > streamSize || node.size > streamSize - node.offset)
        {
            problem = Format("The file %s claims bytes %llu to %llu, past the end of the data (%llu bytes)", node.path.c_str(),
                             (unsigned long long)node.offset, (unsigned long long)(node.offset + node.size), (unsigned long long)streamSize);
            return false;
        }
    }
    return true;
}

// Returns 0 when the header was read, -1 mainly for content that this reader does not support or
// accept, and 1 mainly for data that ends too early or does not fit. Some paths leave problem
// empty, and Initialize then supplies the text.
int ArchiveStorageReader::ReadHeader(uint64_t offset, core::string& problem)
{
    FieldReader r(m_Accessor, offset, m_FileLength);
    core::string signature;
    if (!r.String(signature))
        return 1;
    const uint64_t afterSignature = r.Position();
    bool isCurrent = strcmp(signature.c_str(), "VeltoFS") == 0;
    const bool isArchive = strcmp(signature.c_str(), "VeltoArchive") == 0;
    const bool isRaw = strcmp(signature.c_str(), "VeltoRaw") == 0;
    bool isWeb = strcmp(signature.c_str(), "VeltoWeb") == 0;
    if (!isCurrent && !isArchive && !isRaw && !isWeb)
    {
        problem = "Unknown signature";
        return -1;
    }
    if (isWeb)
    {
        uint32_t version;
        if (!r.U32(version))
            return 1;
        // One signature covers two layouts, and version 6 of it has the fields of the current
        // format. The version has to be looked at before a branch can be chosen.
        if (version == 6)
        {
            isWeb = false;
            isCurrent = true;
            m_Header.flags |= kArchiveOldWebPluginCompatibility;
        }
        // Goes back because both branches below read the version again as their first field.
        r.Seek(afterSignature);
    }
    m_Header.signature = isCurrent ? core::string("VeltoFS") : signature;
    uint64_t dataOffset = 0;

    if (isCurrent)
    {
        ArchiveHeader& h = m_Header;
        if (!r.U32(h.formatVersion))
            return 1;
        if (h.formatVersion > 6)
        {
            problem = Format("Format version %u is newer than this reader", h.formatVersion);
            return -1;
        }
        if (!r.String(h.playerVersion) || !r.String(h.engineRevision) || !r.U64(h.totalSize) ||
            !r.U32(h.compressedBlocksInfoSize) || !r.U32(h.uncompressedBlocksInfoSize) || !r.U32(h.flags))
            return 1;
        if (h.compressedBlocksInfoSize > h.uncompressedBlocksInfoSize)
        {
            problem = Format("The blocks info is stored in %u bytes but claims to decode to only %u", h.compressedBlocksInfoSize, h.uncompressedBlocksInfoSize);
            return -1;
        }
        // The header's length is what was just read, which is the three strings plus 27 bytes for
        // this signature and stays right for the older web layout that shares these fields.
        const uint64_t headerLength = r.Position() - offset;
        // At the end, the info's position is counted back from the total size: 1000 bytes in total
        // with 80 bytes of info put it at 920. If the total is smaller than the info the
        // subtraction wraps, which the first part of the test below catches before the position
        // counts.
        const bool atEnd = (h.flags & kArchiveBlocksInfoAtTheEnd) != 0;
        const uint64_t infoPosition = atEnd ? offset + h.totalSize - h.compressedBlocksInfoSize : offset + headerLength;
        if ((atEnd && h.totalSize < h.compressedBlocksInfoSize) || infoPosition > m_FileLength ||
            m_FileLength - infoPosition < h.compressedBlocksInfoSize)
        {
            problem = Format("The blocks info claims %u bytes at %llu but the file holds %llu bytes", h.compressedBlocksInfoSize,
                             (unsigned long long)(infoPosition - offset), (unsigned long long)m_FileLength);
            return 1;
        }
        // The block data follows the header directly when the info is at the end, and otherwise
        // follows the info.
        dataOffset = atEnd ? headerLength : headerLength + h.compressedBlocksInfoSize;
        const bool withDirectory = (h.flags & kArchiveBlocksAndDirectoryInfoCombined) != 0;
        const int infoType = h.flags & kArchiveCompressionTypeMask;
        if (infoType != 0)
        {
            IDecompressor* decompressor = CreateDecompressor(infoType, kMemTempAlloc);
            if (decompressor == nullptr)
            {
                problem = Format("The blocks info has compression type %d, which cannot be decoded", infoType);
                return -1;
            }
            // Checked before the buffers are allocated, so a tiny record cannot ask for a huge
            // decoded size.
            if (h.uncompressedBlocksInfoSize > MaxDecodedSize(infoType, h.compressedBlocksInfoSize))
            {
                DestroyDecompressor(decompressor, kMemTempAlloc);
                problem = Format("The blocks info claims %u bytes decoded from %u stored bytes", h.uncompressedBlocksInfoSize, h.compressedBlocksInfoSize);
                return -1;
            }
            int status = 0;
            // A size of zero is raised to 1, so a null result can only mean that memory ran out.
            uint8_t* compressed = static_cast<uint8_t*>(VELTO_MALLOC_NULL(kMemTempAlloc, h.compressedBlocksInfoSize ? h.compressedBlocksInfoSize : 1));
            uint8_t* info = static_cast<uint8_t*>(VELTO_MALLOC_NULL(kMemTempAlloc, h.uncompressedBlocksInfoSize ? h.uncompressedBlocksInfoSize : 1));
            r.Seek(infoPosition);
            if (compressed == nullptr || info == nullptr)
            {
                problem = "Out of memory for the blocks info";
                status = 1;
            }
            else if (!r.Bytes(compressed, h.compressedBlocksInfoSize))
                status = 1;
            else
            {
                size_t sourceSize = h.compressedBlocksInfoSize;
                size_t outSize = h.uncompressedBlocksInfoSize;
                // outSize goes in as the room available and comes back as the bytes produced;
                // anything but the exact stated size counts as damage.
                if (!decompressor->DecompressMemory(compressed, &sourceSize, info, &outSize) || outSize != h.uncompressedBlocksInfoSize)
                {
                    problem = "The blocks info does not decode to its stated size";
                    status = 1;
                }
            }
            DestroyDecompressor(decompressor, kMemTempAlloc);
            if (compressed != nullptr)
                VELTO_FREE(kMemTempAlloc, compressed);
            if (status == 0)
            {
                // The info bytes are handed to the in-memory file, which frees them.
                FileEntryData infoEntry = MakeMemoryFileEntry(kMemTempAlloc, kFileOpenRead, info, h.uncompressedBlocksInfoSize, true);
                // Cleared because the memory file now owns the bytes. Otherwise the free further
                // down would release them a second time.
                info = nullptr;
                FileAccessor infoAccessor;
                if (!infoAccessor.Open(infoEntry, kFileOpenRead, 0))
                    status = 1;
                else
                {
                    FieldReader infoReader(infoAccessor, 0, h.uncompressedBlocksInfoSize);
                    if (!ReadBlocksInfoAndDirectory(infoReader, withDirectory, m_BlocksInfo, m_Nodes, problem))
                        status = 1;
                }
                infoAccessor.Close();
            }
            if (info != nullptr)
                VELTO_FREE(kMemTempAlloc, info);
            if (status != 0)
                return status;
        }
        else
        {
            // Read in place: the record must lie within the size the header gives it.
            r.Seek(infoPosition);
            // Narrows the reader to this record, so that a wrong count cannot pull block data in
            // as table entries.
            r.SetEnd(infoPosition + h.compressedBlocksInfoSize);
            if (!ReadBlocksInfoAndDirectory(r, withDirectory, m_BlocksInfo, m_Nodes, problem))
                return 1;
            r.SetEnd(m_FileLength);
        }
        // Block data that would start past the end of the file cannot be read.
        if (offset + dataOffset > m_FileLength)
        {
            problem = "The block data starts past the end of the file";
            return 1;
        }
        // Set once the combined record has been read, so Read does not go looking for a directory
        // in the data.
        m_DirectoryRead = true;
    }
    else if (isRaw || isWeb)
    {
        ArchiveHeader& h = m_Header;
        uint32_t minimumStreamed, headerSize, levelsBeforeStreaming, levelCount;
        if (!r.U32(h.formatVersion) || !r.String(h.playerVersion) || !r.String(h.engineRevision))
            return 1;
        // Later versions only add fields, each read in its place. Several values, such as the crc,
        // are not used further but must be read to reach the next field.
        if (h.formatVersion >= 4)
        {
            uint32_t crc;
            if (!r.Bytes(m_BlocksInfo.hash, 16) || !r.U32(crc))
                return 1;
        }
        if (!r.U32(minimumStreamed) || !r.U32(headerSize) || !r.U32(levelsBeforeStreaming) || !r.U32(levelCount))
            return 1;
        if (levelCount < levelsBeforeStreaming)
        {
            problem = Format("%u levels but %u before streaming", levelCount, levelsBeforeStreaming);
            return 1;
        }
        // Each level takes two 4-byte sizes, hence the division by 8.
        if (levelCount > r.Left() / 8)
        {
            problem = Format("The header claims %u levels but only %llu bytes are left for them", levelCount, (unsigned long long)r.Left());
            return 1;
        }
        // The loop overwrites these on every pass, so the pair of the last level remains. It
        // becomes the sizes of the single block built below.
        uint32_t lastCompressed = 0, lastUncompressed = 0;
        for (uint32_t i = 0; i < levelCount; ++i)
            if (!r.U32(lastCompressed) || !r.U32(lastUncompressed))
                return 1;
        if (h.formatVersion >= 2)
        {
            uint32_t completeSize;
            if (!r.U32(completeSize))
                return 1;
            h.totalSize = completeSize;
        }
        if (h.formatVersion >= 3)
        {
            uint32_t fileInfoHeaderSize;
            if (!r.U32(fileInfoHeaderSize))
                return 1;
        }
        m_BlocksInfo.blocks.clear();
        if (levelCount > 0)
        {
            ArchiveBlockInfo block;
            block.compressedSize = lastCompressed;
            block.uncompressedSize = lastUncompressed;
            // The whole data is one streamed block: LZMA for the web signature, uncompressed for
            // the raw one.
            block.flags = (uint16_t)((isWeb ? (int)kCompressionLzma : (int)kCompressionNone) | (int)kArchiveBlockStreamed);
            m_BlocksInfo.blocks.push_back(block);
        }
        dataOffset = headerSize;
        if (offset + dataOffset > m_FileLength)
        {
            problem = "The data starts past the end of the file";
            return 1;
        }
        // Raw data can be parsed in place, at the start of the data. For the web signature the
        // directory is inside the compressed block, so m_DirectoryRead stays false until Read has
        // decoded the beginning.
        if (isRaw)
        {
            r.Seek(offset + headerSize);
            if (!ReadLegacyDirectory(r, m_Nodes, &problem))
                return 1;
            m_DirectoryRead = true;
        }
    }
    else // "VeltoArchive"
    {
        ArchiveHeader& h = m_Header;
        uint64_t headerPosition;
        // In this layout the signature is followed by the position of the real header, which may
        // lie anywhere in the file.
        if (!r.U64(headerPosition))
            return 1;
        r.Seek(headerPosition);
        if (!r.U32(h.formatVersion))
            return 1;
        if (h.formatVersion != 5)
        {
            problem = Format("Format version %u of this layout cannot be read", h.formatVersion);
            return -1;
        }
        uint32_t ignored1, ignored2, directoryDistance;
        if (!r.String(h.playerVersion) || !r.String(h.engineRevision) || !r.Bytes(m_BlocksInfo.hash, 16) ||
            !r.U32(ignored1) || !r.U32(ignored2) || !r.U32(directoryDistance))
            return 1;
        // The distance counts from the header's position, not from the current field.
        r.Seek(headerPosition + directoryDistance);
        uint32_t dataStart, nodeCount;
        if (!r.U32(dataStart) || !r.U32(nodeCount))
            return 1;
        if (nodeCount > r.Left() / kNodeEntryMinSize)
        {
            problem = Format("The directory claims %u files but only %llu bytes are left for it", nodeCount, (unsigned long long)r.Left());
            return 1;
        }
        std::vector<ArchiveNode> nodes;
        nodes.reserve(nodeCount);
        for (uint32_t i = 0; i < nodeCount; ++i)
        {
            ArchiveNode n;
            if (!r.U64(n.offset) || !r.U64(n.size) || !r.U32(n.flags) || !r.String(n.path))
                return 1;
            nodes.push_back(n);
        }
        uint32_t blockCount;
        if (!r.U32(blockCount))
            return 1;
        // Two offset tables of N + 1 entries: 8 bytes each, then 16 bytes each.
        if (blockCount > 0 && ((uint64_t)blockCount + 1) * 24 > r.Left())
        {
            problem = Format("The block table claims %u blocks but only %llu bytes are left for it", blockCount, (unsigned long long)r.Left());
            return 1;
        }
        m_BlocksInfo.blocks.clear();
        if (blockCount > 0)
        {
            std::vector<uint64_t> uncompressed;
            uncompressed.reserve((size_t)blockCount + 1);
            // Runs to blockCount inclusive: the tables store boundaries, and a block's size is the
            // distance between two neighbours.
            for (uint32_t i = 0; i <= blockCount; ++i)
            {
                uint64_t v;
                if (!r.U64(v))
                    return 1;
                uncompressed.push_back(v);
            }
            std::vector<uint64_t> compressed;
            std::vector<uint32_t> types, streamed;
            compressed.reserve((size_t)blockCount + 1);
            types.reserve((size_t)blockCount + 1);
            streamed.reserve((size_t)blockCount + 1);
            for (uint32_t i = 0; i <= blockCount; ++i)
            {
                uint64_t v;
                uint32_t type, stream;
                if (!r.U64(v) || !r.U32(type) || !r.U32(stream))
                    return 1;
                compressed.push_back(v);
                types.push_back(type);
                streamed.push_back(stream);
            }
            m_BlocksInfo.blocks.reserve(blockCount);
            for (uint32_t i = 0; i < blockCount; ++i)
            {
                // The order is tested before the differences are taken, as an unsigned subtraction
                // of a larger value would wrap. The differences must also fit the 32-bit size
                // fields.
                if (uncompressed[i + 1] < uncompressed[i] || compressed[i + 1] < compressed[i] ||
                    uncompressed[i + 1] - uncompressed[i] > UINT32_MAX || compressed[i + 1] - compressed[i] > UINT32_MAX)
                {
                    problem = Format("The offset tables give block %u a negative or oversized range", i);
                    return -1;
                }
                ArchiveBlockInfo b;
                // Boundaries of 0, 100 and 150 become blocks of 100 and 50 bytes. Type and stream
                // flag come from the entry at the block's start, so those of the last entry go
                // unused.
                b.uncompressedSize = (uint32_t)(uncompressed[i + 1] - uncompressed[i]);
                b.compressedSize = (uint32_t)(compressed[i + 1] - compressed[i]);
                b.flags = (uint16_t)((types[i] & kArchiveBlockCompressionTypeMask) | ((streamed[i] & 1) ? kArchiveBlockStreamed : 0));
                m_BlocksInfo.blocks.push_back(b);
            }
        }
        m_Nodes.swap(nodes);
        // Records that the directory came along with the block table, as the current format does
        // with this flag.
        m_Header.flags |= kArchiveBlocksAndDirectoryInfoCombined;
        dataOffset = dataStart;
        m_DirectoryRead = true;
    }

    m_DataStart = offset + dataOffset;
    // A legacy LZMA stream starts with 5 bytes of properties and an 8-byte length. The length is
    // hidden from the decoder, so the stored size shrinks by 8 and ReadRaw jumps over the gap.
    // This happens before CheckBlockTable builds the offsets.
    if (isWeb && !m_BlocksInfo.blocks.empty() && m_BlocksInfo.blocks[0].compressedSize > 8)
    {
        m_SkipLzmaLength = true;
        m_BlocksInfo.blocks[0].compressedSize -= 8;
    }
    return 0;
}

// Reads stored bytes, with position counted from the start of the block data. Tells a short read
// from a failed one, and sets bytesRead to what arrived in either case.
int ArchiveStorageReader::ReadRaw(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t total = 0;
    *bytesRead = 0;
    if (m_SkipLzmaLength)
    {
        // A read that touches the first 5 bytes is split there. For position 0 and size 10, bytes
        // 0 to 4 come from the file as they are, and the remaining 5 are read from 13 on.
        if (position <= 4 && size > 0)
        {
            uint64_t first = 5 - position;
            if (first > size)
                first = size;
            uint64_t got = 0;
            {
                std::lock_guard<std::recursive_mutex> lock(m_FileMutex);
                if (!m_Accessor.ReadAt(m_DataStart + position, first, out, &got))
                    return kArchiveStatusReadFailed;
            }
            total += got;
            if (got < first)
            {
                *bytesRead = total;
                return kArchiveStatusShort;
            }
            out += got;
            size -= got;
            position += got;
        }
        // Applies to every position from 5 on, so logical byte 5 is byte 13 of the stored data.
        position += 8;
    }
    // One lock around the loop; the accessor is shared by all readers of the container.
    std::lock_guard<std::recursive_mutex> lock(m_FileMutex);
    while (size > 0)
    {
        uint64_t got = 0;
        if (!m_Accessor.ReadAt(m_DataStart + position, size, out, &got))
        {
            // A read at the end of the file reports failure with no bytes: that is a short read.
            *bytesRead = total;
            return got == 0 && m_Accessor.GetLastError() == kFileSystemErrorNone ? kArchiveStatusShort : kArchiveStatusReadFailed;
        }
        // A successful read of nothing ends the loop, which would otherwise never finish.
        if (got == 0)
            break;
        total += got;
        out += got;
        size -= got;
        position += got;
    }
    *bytesRead = total;
    return size == 0 ? kArchiveStatusOk : kArchiveStatusShort;
}

// Finds the block that holds an offset of the decoded stream: the one before the first boundary
// greater than the offset. With boundaries 0, 100, 150, offset 99 is in block 0, offset 100 in
// block 1, and 150 in none. An empty block is never the result, because its two boundaries are
// equal.
bool ArchiveStorageReader::FindBlock(uint64_t offset, uint32_t& index) const
{
    if (m_UncompressedOffsets.size() < 2)
        return false;
    auto it = std::upper_bound(m_UncompressedOffsets.begin(), m_UncompressedOffsets.end(), offset);
    if (it == m_UncompressedOffsets.end())
        return false;
    index = (uint32_t)(it - m_UncompressedOffsets.begin() - 1);
    return true;
}

// Walks the blocks from the one that holds offset. A request that runs past the end of the stream
// returns true with fewer bytes, so ArchiveReadFile compares the count itself.
bool ArchiveStorageReader::Read(uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (m_BlocksInfo.blocks.empty())
        return false;
    uint32_t index;
    if (!FindBlock(offset, index))
        return false;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t copied = 0;
    bool ok = true;
    for (uint32_t i = index; copied < size && i < m_BlocksInfo.blocks.size(); ++i)
    {
        const uint64_t blockStart = m_UncompressedOffsets[i];
        // Only the first block is entered in the middle. With blocks of 100 and 50, a read of 30
        // at 90 takes 10 bytes from block 0 at 90 and 20 from block 1 at 0.
        const uint64_t inBlock = i == index ? offset - blockStart : 0;
        const uint64_t blockLength = m_BlocksInfo.blocks[i].uncompressedSize;
        uint64_t want = blockLength - inBlock;
        if (want > size - copied)
            want = size - copied;
        uint64_t got = 0;
        const int status = ReadFromBlock(i, inBlock, want, out + copied, &got);
        copied += got;
        // Every byte asked of a block lies inside it: a block that yields fewer means the container
        // was cut short or did not decode, and that is a failed read, not a short one.
        if (status != kArchiveStatusOk || got != want)
        {
            ok = false;
            break;
        }
    }
    // The decoded bytes are offered to the directory parser as long as it has none, even when the
    // read broke off after some of them.
    if (copied > 0 && !m_DirectoryRead)
        ParseStreamedDirectory(offset, out, copied);
    if (bytesRead)
        *bytesRead = copied;
    return ok;
}

int ArchiveStorageReader::ReadFromBlock(uint32_t index, uint64_t offsetInBlock, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    // Uncompressed blocks bypass the cache: any part can be read directly, and nothing decoded is
    // worth keeping.
    if (TypeOf(index) == kCompressionNone)
        return ReadRaw(m_CompressedOffsets[index] + offsetInBlock, size, buffer, bytesRead);

    // Whole blocks and parts alike come from the shared cache, so readers of one block at the same
    // time wait for one decode instead of each decoding a copy. A read of a whole block that is not
    // cached yet is decoded straight into the caller's buffer, and the cache entry is filled from
    // there: the decoder's writes to the caller's (usually cold) memory overlap its work, where a copy
    // out of the cache afterwards would wait for every line of it.
    const bool wholeBlock = offsetInBlock == 0 && size == m_BlocksInfo.blocks[index].uncompressedSize && !IsStreamed(index);
    int status = kArchiveStatusOk;
    bool decodedIntoBuffer = false;
    CachedBlock* block = AcquireCachedBlock(index, offsetInBlock, wholeBlock ? buffer : nullptr, decodedIntoBuffer, status);
    if (block == nullptr)
        return status;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // When the block was decoded straight into the caller's buffer, everything is already there
    // and the loop does not run.
    uint64_t copied = decodedIntoBuffer ? size : 0;
    while (copied < size)
    {
        const uint64_t want = offsetInBlock + copied;
        // A window that starts at 65536 with 65536 bytes ends at 131072. Byte 70000 of the block
        // is then at index 4464 of the window.
        const uint64_t windowEnd = (uint64_t)block->windowStart + block->data.size();
        if (want >= block->windowStart && want < windowEnd)
        {
            uint64_t n = windowEnd - want;
            if (n > size - copied)
                n = size - copied;
            memcpy(out + copied, block->data.data() + (want - block->windowStart), n);
            copied += n;
            continue;
        }
        // Only a streamed block can produce more, and only forwards. A whole block holds all its
        // bytes at once, so a byte missing from it ends the read.
        if (!IsStreamed(index) || want < block->windowStart)
        {
            status = kArchiveStatusShort;
            break;
        }
        status = DecodeStreamWindow(block);
        if (status != kArchiveStatusOk)
            break;
        // At the end of the block the decoder step succeeds with an empty window. Without this
        // test the loop would go round forever.
        if (block->data.empty())
        {
            status = kArchiveStatusShort;
            break;
        }
    }
    // Reached on every path that obtained an entry, so neither its user count nor its busy mark is
    // left behind.
    ReleaseCachedBlock(block);
    *bytesRead = copied;
    return status;
}

// Finds or makes the cache entry for a block and counts the caller as a user. An entry for a whole
// block is shared by many readers. An entry for a streamed block belongs to one reader at a time,
// since reading moves its window, and stays busy until ReleaseCachedBlock. Returns null, with the
// reason in status, when decoding fails.
CachedBlock* ArchiveStorageReader::AcquireCachedBlock(uint32_t index, uint64_t offsetInBlock, void* wholeBlockTarget,
                                                      bool& decodedIntoTarget, int& status)
{
    decodedIntoTarget = false;
    const bool streamed = IsStreamed(index);
    for (;;)
    {
        std::unique_lock<std::mutex> lock(m_CacheMutex);
        CachedBlock* waitFor = nullptr;
        for (CachedBlock* block : m_Cache)
        {
            if (block->blockIndex != index)
                continue;
            if (!streamed)
            {
                // Counted as a user while still under the lock, so nobody reassigns it meanwhile.
                block->users.fetch_add(1);
                waitFor = block;
                break;
            }
            int32_t expected = 0;
            // Another reader is moving this window, so the search goes on; one streamed block can
            // have several entries, each at its own place.
            if (!block->busy.compare_exchange_strong(expected, 1))
                continue;
            // An offset exactly at the window's end is accepted too, because decoding on from
            // there gives that byte next. An offset before the window is refused, as the decoder
            // cannot go back.
            if (block->windowStart <= offsetInBlock && offsetInBlock <= block->windowStart + block->data.size())
            {
                block->users.fetch_add(1);
                block->stamp = ++m_NextStamp;
                return block;
            }
            block->busy.store(0);
        }
        if (waitFor != nullptr)
        {
            // The wait happens without the lock, so that other blocks can be served meanwhile and
            // the decoding thread can take it to report a failure.
            lock.unlock();
            while (waitFor->busy.load() != 0)
                SleepTenMilliseconds();
            lock.lock();
            if (waitFor->blockIndex != index)
            {
                // The decode failed and the entry was emptied: try again (and decode it ourselves).
                waitFor->users.fetch_sub(1);
                continue;
            }
            waitFor->stamp = ++m_NextStamp;
            return waitFor;
        }

        // Not cached: reuse the least recently used idle entry, or add one.
        CachedBlock* chosen = nullptr;
        // Picks the entry with the lowest stamp among those without users. The best one so far is
        // kept marked busy, and is let go when an older one turns up.
        for (CachedBlock* block : m_Cache)
        {
            if (block->users.load() != 0)
                continue;
            int32_t expected = 0;
            if (!block->busy.compare_exchange_strong(expected, 1))
                continue;
            if (chosen == nullptr || block->stamp < chosen->stamp)
            {
                if (chosen != nullptr)
                    chosen->busy.store(0);
                chosen = block;
            }
            else
                block->busy.store(0);
        }
        // The cache grows only when no idle entry can be claimed.
        if (chosen == nullptr)
        {
            chosen = VELTO_NEW(CachedBlock, kMemFile);
            m_Cache.push_back(chosen);
        }
        // The index is set under the lock and before decoding starts, so a second reader of the
        // same block finds this entry and waits instead of decoding again.
        AssignCachedBlock(chosen, index);
        chosen->users.store(1);
        lock.unlock();

        status = streamed ? DecodeStreamWindow(chosen) : DecodeWholeBlock(chosen, static_cast<uint8_t*>(wholeBlockTarget));
        // For a streamed block a positive status still yields the entry, since the window may hold
        // bytes from before the data ran out. ReadFromBlock uses those and finds the end itself.
        if (status == kArchiveStatusOk || (streamed && status > 0))
        {
            // A decoded whole block no longer changes, so it opens to all waiting readers. A
            // streamed entry stays busy because its window will move.
            if (!streamed)
                chosen->busy.store(0);
            decodedIntoTarget = !streamed && wholeBlockTarget != nullptr;
            status = kArchiveStatusOk;
            return chosen;
        }
        lock.lock();
        // The index is wiped before busy is cleared, so a waiting reader that wakes up sees that
        // the decode failed and starts over.
        AssignCachedBlock(chosen, 0xFFFFFFFF);
        chosen->users.fetch_sub(1);
        chosen->busy.store(0);
        return nullptr;
    }
}

void ArchiveStorageReader::ReleaseCachedBlock(CachedBlock* block)
{
    // Read before the user count drops, because another thread may give an unused entry to a
    // different block right afterwards.
    const bool streamed = block->blockIndex != 0xFFFFFFFF && IsStreamed(block->blockIndex);
    block->users.fetch_sub(1);
    if (streamed)
        block->busy.store(0);
}

// Resets an entry for another block, or empties it for 0xFFFFFFFF. Called with m_CacheMutex held,
// which also guards m_NextStamp.
void ArchiveStorageReader::AssignCachedBlock(CachedBlock* block, uint32_t index)
{
    const bool newStreamed = index != 0xFFFFFFFF && IsStreamed(index) && TypeOf(index) != 0;
    const int newType = index != 0xFFFFFFFF ? TypeOf(index) : 0;
    // A decoder state is kept only when the next block is streamed with the same compression type;
    // otherwise the decompressor that made it must free it.
    if (block->decoderState != nullptr && (!newStreamed || newType != block->decoderType))
    {
        if (IDecompressor* d = GetDecompressor(block->decoderType))
            d->FreeState(block->decoderState);
        block->decoderState = nullptr;
    }
    block->blockIndex = index;
    block->windowStart = 0;
    block->data.clear();
    block->input.clear();
    block->inputConsumed = 0;
    block->inputTotal = 0;
    block->stamp = ++m_NextStamp;
    if (newStreamed)
    {
        if (IDecompressor* d = GetDecompressor(newType))
        {
            // The decoder needs no more memory than the block decodes to, and the block cannot decode
            // to more than the stored bytes the file really holds can give.
            const ArchiveBlockInfo& info = m_BlocksInfo.blocks[index];
            const uint64_t start = m_DataStart + (m_SkipLzmaLength ? 8 : 0) + m_CompressedOffsets[index];
            const uint64_t present = start < m_FileLength ? std::min<uint64_t>(m_FileLength - start, info.compressedSize) : 0;
            // Takes the smaller of the claimed size and what the bytes present can give. A block
            // claiming 1,000,000 bytes with 100 stored LZ4 bytes in the file gets a limit of
            // 25,600.
            const uint64_t limit = std::min<uint64_t>(info.uncompressedSize, MaxDecodedSize(newType, present));
            // If no state can be made, the entry is still assigned, and DecodeStreamWindow fails
            // for want of one.
            if (d->CreateState(&block->decoderState, (size_t)limit))
                block->decoderType = newType;
        }
    }
}

// Creates one decompressor per type at first use and keeps it until the destructor. All cached
// blocks of a type share it, while the progress of a stream lives in the entry's own decoder
// state.
IDecompressor* ArchiveStorageReader::GetDecompressor(int type)
{
    if (type < 0 || type > 4)
        return CreateDecompressor(type, kMemFile); // no slot: reports the type and yields none
    std::lock_guard<std::mutex> lock(m_DecompressorMutex);
    if (m_Decompressors[type] == nullptr)
        m_Decompressors[type] = CreateDecompressor(type, kMemFile);
    return m_Decompressors[type];
}

int ArchiveStorageReader::CheckBlockInFile(uint32_t index) const
{
    // The stored bytes of a block must lie inside the file before anything is allocated for them.
    const uint64_t skipped = m_SkipLzmaLength ? 8 : 0;
    // The stored size of the web layout was reduced by 8, so the skipped bytes are added back: 108
    // bytes on disk count as 8 plus 100.
    const uint64_t end = m_DataStart + skipped + m_CompressedOffsets[index] + m_BlocksInfo.blocks[index].compressedSize;
    if (end <= m_FileLength)
        return kArchiveStatusOk;
    ReportCorrupted(Format("Block %u ends at byte %llu, past the end of the file (%llu bytes)", index, (unsigned long long)end,
                           (unsigned long long)m_FileLength).c_str());
    return kArchiveStatusShort;
}

// Decodes a complete block into target, if given, or into the cache entry. The caller has marked
// the entry busy, so its buffers can be changed without the cache lock.
int ArchiveStorageReader::DecodeWholeBlock(CachedBlock* block, uint8_t* target)
{
    const uint32_t index = block->blockIndex;
    const ArchiveBlockInfo& info = m_BlocksInfo.blocks[index];
    block->windowStart = 0;
    m_WholeBlockDecodes.fetch_add(1);
    // Nothing is allocated for a block that has no decoder or does not fit in the file.
    IDecompressor* decompressor = GetDecompressor(TypeOf(index));
    if (decompressor == nullptr)
        return kArchiveStatusInvalid;
    int status = CheckBlockInFile(index);
    if (status != kArchiveStatusOk)
        return status;
    // The cache's buffer is sized even when decoding goes to the target, because the result is
    // copied into it at the end.
    if (!ResizeBuffer(block->data, info.uncompressedSize))
    {
        block->data.clear();
        ReportCorrupted(Format("Out of memory for the %u decoded bytes of block %u", info.uncompressedSize, index).c_str());
        return kArchiveStatusInvalid;
    }
    uint8_t* decoded = target != nullptr ? target : block->data.data();
    uint64_t got = 0;
    // Equal sizes mean that the bytes were stored as they are, although the block has a
    // compression type. They are read straight into place and the decoder is skipped.
    if (info.uncompressedSize == info.compressedSize)
        status = ReadRaw(m_CompressedOffsets[index], info.compressedSize, decoded, &got);
    else if (!ResizeBuffer(block->input, info.compressedSize))
    {
        ReportCorrupted(Format("Out of memory for the %u stored bytes of block %u", info.compressedSize, index).c_str());
        status = kArchiveStatusInvalid;
    }
    else
    {
        status = ReadRaw(m_CompressedOffsets[index], info.compressedSize, block->input.data(), &got);
        if (status == kArchiveStatusOk)
        {
            size_t sourceSize = info.compressedSize;
            size_t outSize = info.uncompressedSize;
            // Fewer bytes than stated count as damage too, as the offset tables rely on the exact
            // size.
            if (!decompressor->DecompressMemory(block->input.data(), &sourceSize, decoded, &outSize) || outSize != info.uncompressedSize)
            {
                ReportCorrupted(Format("Block %u does not decode to its %u bytes", index, info.uncompressedSize).c_str());
                status = kArchiveStatusInvalid;
            }
        }
    }
    // The stored bytes are needed only while decoding.
    block->input.clear_dealloc();
    // After a failure no partial result stays in the cache entry.
    if (status != kArchiveStatusOk)
        block->data.clear();
    else if (target != nullptr)
        memcpy(block->data.data(), target, info.uncompressedSize);
    return status;
}

// Replaces the window of a streamed block by the next one. The old bytes are lost, so
// ReadFromBlock must have copied what it needs. At the end of the block it returns success with an
// empty window.
int ArchiveStorageReader::DecodeStreamWindow(CachedBlock* block)
{
    const uint32_t index = block->blockIndex;
    const ArchiveBlockInfo& info = m_BlocksInfo.blocks[index];
    IDecompressor* decompressor = GetDecompressor(TypeOf(index));
    if (decompressor == nullptr || block->decoderState == nullptr)
        return kArchiveStatusInvalid;
    // A fresh entry has no data, so its first window starts at 0; after that, each window starts
    // where the last one ended.
    block->windowStart += (uint32_t)block->data.size();
    const uint32_t remaining = info.uncompressedSize - block->windowStart;
    // A block of 150,000 bytes comes in windows of 65,536, 65,536 and 18,928.
    const uint32_t length = remaining < (uint32_t)kStreamWindowSize ? remaining : (uint32_t)kStreamWindowSize;
    if (!ResizeBuffer(block->data, length))
    {
        block->data.clear();
        ReportCorrupted(Format("Out of memory for a window of block %u", index).c_str());
        return kArchiveStatusInvalid;
    }
    uint32_t filled = 0;
    int status = kArchiveStatusOk;
    bool finalStepDone = false;
    while (filled < length)
    {
        // New input is read only once the old is used up. Input left over from one window stays in
        // the entry for the next.
        if (block->inputConsumed == block->input.size() && block->inputTotal < info.compressedSize)
        {
            const uint32_t left = info.compressedSize - block->inputTotal;
            const uint32_t n = left < (uint32_t)kStreamInputSize ? left : (uint32_t)kStreamInputSize;
            if (!ResizeBuffer(block->input, n))
            {
                block->input.clear();
                block->inputConsumed = 0;
                ReportCorrupted(Format("Out of memory for the input of block %u", index).c_str());
                status = kArchiveStatusInvalid;
                break;
            }
            uint64_t got = 0;
            const int readStatus = ReadRaw(m_CompressedOffsets[index] + block->inputTotal, n, block->input.data(), &got);
            if (readStatus < 0)
            {
                // inputTotal is not moved on, so a later call would read the same stored bytes
                // again.
                block->input.clear();
                block->inputConsumed = 0;
                status = kArchiveStatusReadFailed;
                break;
            }
            // A read may bring less than asked. Only the bytes that arrived are counted, and the
            // next pass asks for the rest.
            block->input.resize_uninitialized((size_t)got);
            block->inputConsumed = 0;
            block->inputTotal += (uint32_t)got;
            if (got == 0)
            {
                status = kArchiveStatusShort;
                break;
            }
        }
        const bool noInput = block->inputConsumed == block->input.size();
        const bool allInputRead = block->inputTotal == info.compressedSize;
        if (noInput)
        {
            // Once all input is in, the decoder still gets one call to flush what it holds.
            if (!allInputRead || finalStepDone)
            {
                status = kArchiveStatusShort;
                break;
            }
            finalStepDone = true;
        }
        // The decoder is told to finish only when this window reaches the block's end and all
        // stored bytes are in.
        const bool finish = block->windowStart + length == info.uncompressedSize && allInputRead;
        size_t sourceSize = block->input.size() - block->inputConsumed;
        // Both sizes go in as limits and come back as the amounts consumed and produced.
        size_t outSize = length - filled;
        const uint8_t* source = block->input.empty() ? nullptr : block->input.data() + block->inputConsumed;
        if (!decompressor->DecompressStream(block->decoderState, source, &sourceSize, block->data.data() + filled, &outSize, finish))
        {
            status = kArchiveStatusInvalid;
            break;
        }
        // A step that neither takes input nor gives output would repeat without end.
        if (sourceSize == 0 && outSize == 0)
        {
            status = kArchiveStatusShort;
            break;
        }
        block->inputConsumed += (uint32_t)sourceSize;
        filled += (uint32_t)outSize;
    }
    // Cut to what was really decoded, because the next window's start is computed from this size.
    block->data.resize_uninitialized(filled);
    return status;
}

// Looks for the legacy directory in decoded bytes that a read has just delivered. It tries the
// bytes on their own if they start at offset 0, and otherwise collects consecutive reads until the
// directory is complete.
void ArchiveStorageReader::ParseStreamedDirectory(uint64_t offset, const void* bytes, uint64_t size)
{
    std::lock_guard<std::recursive_mutex> lock(m_FileMutex);
    // Tested again under the lock, as another thread may have completed the directory since Read
    // looked.
    if (m_DirectoryRead)
        return;
    if (offset == 0 && m_StreamedDirectoryFile == nullptr)
    {
        SingleBlockMemoryFileData* data = VELTO_NEW(SingleBlockMemoryFileData, kMemTempAlloc, kMemTempAlloc, const_cast<void*>(bytes), size, false);
        // The common case, in which the first read already covers the whole directory, needs no
        // copy of the bytes.
        if (ReadLegacyDirectoryFromMemory(data, m_Nodes))
            m_DirectoryRead = true;
        if (m_DirectoryRead)
        {
            CheckStreamedDirectory();
            return;
        }
    }
    if (m_StreamedDirectoryFile == nullptr)
        m_StreamedDirectoryFile = VELTO_NEW(MemoryFile, kMemFile, kMemFile, nullptr, kFileOpenReadWrite);
    // Only bytes that continue what was collected help: the directory starts at offset 0, and
    // filling a gap up to a far offset would only allocate.
    if (offset != m_StreamedDirectoryFile->Size())
        return;
    uint64_t written = 0;
    if (!m_StreamedDirectoryFile->Seek((int64_t)offset, kFileOriginBegin) ||
        !m_StreamedDirectoryFile->Write(size, bytes, &written) || written != size)
        return;
    MemoryFileData* collected = m_StreamedDirectoryFile->GetData();
    // The parser gives up one reference to the data it is handed, so one is added for it; the
    // collecting file keeps its own.
    collected->AddRef();
    if (ReadLegacyDirectoryFromMemory(collected, m_Nodes))
        m_DirectoryRead = true;
    if (m_DirectoryRead)
    {
        // Once the directory is read, the collected bytes have no further use. The pointer is
        // cleared because the destructor deletes it as well.
        VELTO_DELETE(m_StreamedDirectoryFile, kMemFile);
        m_StreamedDirectoryFile = nullptr;
        CheckStreamedDirectory();
    }
}

void ArchiveStorageReader::CheckStreamedDirectory()
{
    // A directory with files outside the data is dropped whole: the container serves none of them.
    core::string problem;
    if (CheckNodes(problem))
        return;
    ReportCorrupted(problem.c_str());
    // m_DirectoryRead stays true, so the dropped directory is not parsed again on the next read.
    m_Nodes.clear();
}

// Tells where a node's bytes lie in a plain file, so that they can be read without this class.
// That works only if every block the node touches is uncompressed.
bool ArchiveStorageReader::GetUncompressedLocation(const ArchiveNode& node, core::string& path, uint64_t& fileOffset, uint64_t& size)
{
    core::string containerPath;
    uint64_t containerOffset = 0, containerSize = 0;
    FileEntryData entry(m_ArchiveEntry);
    // The container is asked for its own location first, since it may itself be a part of a larger
    // file.
    if (!entry.GetFileLocation(containerPath, containerOffset, containerSize))
        return false;
    uint32_t first, last;
    if (!FindBlock(node.offset, first))
        return false;
    // An empty node has no last byte; its own offset is used, as subtracting 1 would point before
    // it.
    const uint64_t lastByte = node.size == 0 ? node.offset : node.offset + node.size - 1;
    if (!FindBlock(lastByte, last))
        return false;
    for (uint32_t i = first; i <= last; ++i)
        if (TypeOf(i) != kCompressionNone)
            return false;
    path = containerPath;
    // The last two terms shift from decoded to stored positions. With data at 200, a node at 120
    // and a block that starts at 100 decoded and 60 stored, the node is at 200 + 120 + 60 - 100 =
    // 280.
    fileOffset = containerOffset + m_DataStart + node.offset + m_CompressedOffsets[first] - m_UncompressedOffsets[first];
    size = node.size;
    return true;
}
