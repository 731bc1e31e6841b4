/*
 * Moves the data blocks of commands through the threaded stream: some lie in place in the buffer,
 * while those picked by IsStreamedGfxCommandBlock are sent in pieces. Writer and reader both make
 * that choice from the stream and the size, so they must use the same sizes and alignments in the
 * same order. The reader hands out blocks by index and copies those still in the buffer to its own
 * storage before their room is released.
 */
#include "Runtime/GfxDevice/Threaded/GfxCommandBlocks.h"

#include <cstring>

#include "Runtime/GfxDevice/Threaded/GfxCommandWriter.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/Logging/LogAssert.h"

// Null data stands for zeros. A streamed block returns null because it has no single place in the
// buffer that a caller could still fill.
void* WriteGfxCommandBlock(ThreadedStreamBuffer& stream, const void* data, size_t size, uint32_t alignment)
{
    if (IsStreamedGfxCommandBlock(stream, size))
    {
        if (data != nullptr)
        {
            stream.WriteStreamingData(data, uint32_t(size), 0, 4, kGfxStreamPieceSize);
            return nullptr;
        }
        const std::vector<uint8_t> zeros(size, 0);
        stream.WriteStreamingData(zeros.data(), uint32_t(size), 0, 4, kGfxStreamPieceSize);
        return nullptr;
    }
    void* place = stream.GetWriteDataPointer(uint32_t(size), alignment);
    if (size != 0)
    {
        if (data != nullptr)
            std::memcpy(place, data, size);
        else
            std::memset(place, 0, size);
    }
    return place;
}

// Values are written one by one, not as a struct, so the gaps between them follow from each
// value's own alignment.
void WriteGfxCommandValues(ThreadedStreamBuffer& stream, GfxCommand id, const GfxCommandValue* values, int count)
{
    const uint32_t command = id;
    std::memcpy(stream.GetWriteDataPointer(sizeof(command), 4), &command, sizeof(command));
    for (int i = 0; i < count; ++i)
        std::memcpy(stream.GetWriteDataPointer(values[i].size, values[i].alignment), values[i].data, values[i].size);
}

GfxCommandBlockReader::GfxCommandBlockReader(ThreadedStreamBuffer& stream, std::vector<uint8_t>& copies)
    : m_Stream(stream)
    , m_Copies(copies)
{
    m_Copies.clear();
}

GfxCommandBlockReader::~GfxCommandBlockReader()
{
    // A large block's copy is not kept for the commands after it.
    m_Copies.clear();
    if (m_Copies.capacity() > kGfxStreamPieceSize * 16)
        m_Copies.shrink_to_fit();
}

// Returns an offset and not a pointer, since a later resize may move the storage. After 13 bytes
// the next copy starts at (13 + 7) & ~7 = 16.
size_t GfxCommandBlockReader::AppendCopy(size_t size)
{
    // Copies start 8-aligned, as the blocks they stand for did.
    const size_t offset = (m_Copies.size() + 7) & ~size_t(7);
    m_Copies.resize(offset + size);
    return offset;
}

void GfxCommandBlockReader::CopyOutHeld()
{
    for (int i = 0; i < m_Count; ++i)
    {
        Block& block = m_Blocks[i];
        if (block.place == nullptr)
            continue;
        block.copy = AppendCopy(block.size);
        if (block.size != 0)
            std::memcpy(m_Copies.data() + block.copy, block.place, block.size);
        // With place cleared, Data turns to the copy and a later pass skips this block.
        block.place = nullptr;
    }
}

void GfxCommandBlockReader::MakeRoomFor(size_t size)
{
    // m_Unreleased counts the bytes read in place since the last release; past the limit, held
    // blocks are copied first because their room is then given up.
    if (m_Unreleased + size <= m_Stream.GetMaxInPlaceSize())
        return;
    CopyOutHeld();
    m_Stream.ReadReleaseData();
    m_Unreleased = 0;
}

int GfxCommandBlockReader::Read(size_t size, uint32_t alignment)
{
    // No command has more blocks; a caller that reads more reuses the last slot.
    AssertMsg(m_Count < kMaxBlocks, "a command holds at most 16 blocks");
    if (m_Count == kMaxBlocks)
        --m_Count;
    Block& block = m_Blocks[m_Count];
    block.size = size;
    if (IsStreamedGfxCommandBlock(m_Stream, size))
    {
        // Streaming hands back the room of everything read before it.
        CopyOutHeld();
        block.place = nullptr;
        block.copy = AppendCopy(size);
        m_Stream.ReadStreamingData(m_Copies.data() + block.copy, uint32_t(size), 0, 4, kGfxStreamPieceSize);
        m_Unreleased = 0;
    }
    else
    {
        MakeRoomFor(size);
        block.place = m_Stream.GetReadDataPointer(uint32_t(size), alignment);
        m_Unreleased += size;
    }
    return m_Count++;
}

// Copies straight to the destination, so no block is recorded and the indices do not change.
void GfxCommandBlockReader::ReadInto(void* destination, size_t size, uint32_t alignment)
{
    if (IsStreamedGfxCommandBlock(m_Stream, size))
    {
        CopyOutHeld();
        m_Stream.ReadStreamingData(destination, uint32_t(size), 0, 4, kGfxStreamPieceSize);
        m_Unreleased = 0;
        return;
    }
    MakeRoomFor(size);
    const void* place = m_Stream.GetReadDataPointer(uint32_t(size), alignment);
    if (size != 0)
        std::memcpy(destination, place, size);
    m_Unreleased += size;
}

// Ask for the address again after a further read, which may release the block's place in the
// buffer or move the copies.
const void* GfxCommandBlockReader::Data(int index) const
{
    const Block& block = m_Blocks[index];
    return block.place != nullptr ? block.place : m_Copies.data() + block.copy;
}
