#pragma once
// The variable-size blocks of a command: arrays, names, a plug-in's bytes.
//
// A block within the stream's in-place limit takes one reservation, as any value does. A larger
// one is streamed in pieces behind its 32-bit length, so that it passes through a ring of any
// size while the reader consumes it. The writer and the reader decide alike, from the block's
// size, which both know before the block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Threads/ThreadedStreamBuffer.h"

inline bool IsStreamedGfxCommandBlock(const ThreadedStreamBuffer& stream, size_t size) { return size > stream.GetMaxInPlaceSize(); }

// Writes a block (null data: zeros). Answers where it stands in the stream, or null when it was
// streamed.
void* WriteGfxCommandBlock(ThreadedStreamBuffer& stream, const void* data, size_t size, uint32_t alignment);

// Reads the blocks of one command in their order.
//
// A block within the limit is used where it stands; a streamed one arrives in a copy of the
// reader's own. The blocks' room goes back to the writer when the command is done, unless the
// blocks read so far and the next one together pass the in-place limit: the blocks still held are
// then copied out and their room handed back, so that a command whose blocks add up to more than
// the ring never waits on itself. Streaming hands the room back as well, after the same copy.
// A block's bytes are asked for (Data) once the command's blocks are all read.
class GfxCommandBlockReader
{
public:
    // copies: the worker's scratch for copied blocks, emptied here.
    GfxCommandBlockReader(ThreadedStreamBuffer& stream, std::vector<uint8_t>& copies);
    ~GfxCommandBlockReader();
    GfxCommandBlockReader(const GfxCommandBlockReader&) = delete;
    GfxCommandBlockReader& operator=(const GfxCommandBlockReader&) = delete;

    // Reads the next block and answers its index.
    int Read(size_t size, uint32_t alignment);
    // Reads the next block straight into the destination (which holds size bytes).
    void ReadInto(void* destination, size_t size, uint32_t alignment);
    const void* Data(int index) const;
    template<class T> const T* Get(int index) const { return static_cast<const T*>(Data(index)); }

    enum { kMaxBlocks = 16 };

private:
    struct Block
    {
        const void* place; // in the stream; null once copied
        size_t copy;       // offset in the copies
        size_t size;
    };
    // Room for size bytes at the end of the copies: answers its offset.
    size_t AppendCopy(size_t size);
    // The held blocks move into the copies.
    void CopyOutHeld();
    // Before an in-place block of this size: hands back the room of the blocks read so far when
    // they and this one would pass the limit.
    void MakeRoomFor(size_t size);

    ThreadedStreamBuffer& m_Stream;
    std::vector<uint8_t>& m_Copies;
    Block m_Blocks[kMaxBlocks];
    int m_Count = 0;
    size_t m_Unreleased = 0;
};
