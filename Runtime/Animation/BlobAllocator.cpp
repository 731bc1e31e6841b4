/*
 * Serves animation data by aligning a cursor, comparing the size with the room left and moving the
 * cursor past the result. In the chained allocator OpenBlock links each new block and resets the
 * cursor, so later requests are served from the newest block. No address it handed out may be used
 * after FreeAll or the destructor. A refused request returns null, and StopBlobRead turns such a
 * refusal during a streamed read into one error and an ended stream.
 */
#include "Runtime/Animation/BlobAllocator.h"

#include <algorithm>

#include "Runtime/Memory/MemoryMacros.h"

namespace jorvane
{
namespace memory
{
    namespace
    {
        constexpr uint64_t kHeaderSize = 24;
    }

    ChainedAllocator::ChainedAllocator(uint64_t blockSize, MemLabelId label) : m_BlockSize(blockSize), m_Label(label) {}

    ChainedAllocator::~ChainedAllocator() { FreeAll(); }

    ChainedAllocator::Block* ChainedAllocator::OpenBlock(uint64_t capacity, size_t alignment)
    {
        const uint64_t a = std::max<uint64_t>(alignment, 16);
        const uint64_t header = AlignUp(kHeaderSize, a);
        const uint64_t body = AlignUp(capacity, a);
        // Rounding a size near the 64-bit limit wraps to a small number, so each result is
        // compared with its input. In the normal case, capacity 100 at alignment 16 gives a header
        // of 32 and a body of 112, 144 bytes in total.
        if (body < capacity || header + body < body || header + body > uint64_t(SIZE_MAX))
            return nullptr;
        void* memory = AllocateWithLabel(size_t(header + body), 16, m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        if (memory == nullptr)
            return nullptr;
        Block* block = static_cast<Block*>(memory);
        block->next = nullptr;
        block->capacity = capacity;
        block->dataStart = uintptr_t(AlignUp(reinterpret_cast<uintptr_t>(memory) + kHeaderSize, alignment));
        if (m_Current != nullptr)
            m_Current->next = block;
        else
            m_First = block;
        m_Current = block;
        m_Cursor = block->dataStart;
        return block;
    }

    void* ChainedAllocator::Allocate(uint64_t size, size_t alignment)
    {
        if (alignment == 0)
            alignment = 1;
        if (m_First == nullptr && OpenBlock(std::max(m_BlockSize, size), alignment) == nullptr)
            return nullptr;
        const uintptr_t aligned = uintptr_t(AlignUp(m_Cursor, alignment));
        const uintptr_t end = m_Current->dataStart + uintptr_t(m_Current->capacity);
        // Comparing the size with end - aligned avoids an overflow in aligned + size. With 64
        // bytes of capacity and the cursor at offset 10, alignment 8 moves it to 16: 48 bytes
        // still fit, 49 open a new block.
        if (aligned >= m_Cursor && aligned <= end && size <= uint64_t(end - aligned))
        {
            m_Cursor = aligned + uintptr_t(size);
            return reinterpret_cast<void*>(aligned);
        }
        // The unused tail of the old block is given up. If this fails, the cursor has not moved,
        // so a smaller request can still succeed.
        Block* block = OpenBlock(std::max(m_BlockSize, size), alignment);
        if (block == nullptr)
            return nullptr;
        m_Cursor = block->dataStart + uintptr_t(size);
        return reinterpret_cast<void*>(block->dataStart);
    }

    void ChainedAllocator::Reserve(uint64_t size)
    {
        if (size == 0)
            return;
        // The header rounded up to 16 is 32 bytes: the data starts there.
        (void)OpenBlock(size, 16);
    }

    void ChainedAllocator::FreeAll()
    {
        Block* block = m_First;
        while (block != nullptr)
        {
            // The link lives inside the block, so it is read before the block is freed.
            Block* next = block->next;
            FreeWithLabel(block, m_Label);
            block = next;
        }
        m_First = m_Current = nullptr;
        m_Cursor = 0;
    }

    size_t ChainedAllocator::GetBlockCount() const
    {
        size_t count = 0;
        for (Block* block = m_First; block != nullptr; block = block->next)
            ++count;
        return count;
    }

    uint64_t ChainedAllocator::GetCurrentCapacity() const { return m_Current != nullptr ? m_Current->capacity : 0; }

    void* InPlaceAllocator::Allocate(uint64_t size, size_t alignment)
    {
        if (alignment == 0)
            alignment = 1;
        const uintptr_t aligned = uintptr_t(AlignUp(m_Cursor, alignment));
        const uintptr_t end = m_Start + m_Size;
        if (aligned < m_Cursor || aligned > end || size > uint64_t(end - aligned))
            return nullptr;
        m_Cursor = aligned + uintptr_t(size);
        return reinterpret_cast<void*>(aligned);
    }
}
}

#include "Runtime/Animation/BlobTransfer.h"
#include "Runtime/Logging/LogAssert.h"

namespace jorvane
{
    void StopBlobRead(StreamReadTransfer& transfer, const char* field)
    {
        TransferStreamReader& stream = transfer.GetStream();
        // A stream already out of bounds has ended, so a refusal after the first one logs nothing.
        if (stream.IsOutOfBounds())
            return;
        const core::string path = stream.GetPath();
        PostLogMessageFormat(path.c_str(), 0, kLogModeError, 0, "'%s': no storage for the animation data's \"%s\"; the rest of the data is not read",
                             path.c_str(), field);
        // Marks the stream out of bounds: every later read yields zeros.
        (void)stream.CheckRange(stream.GetPosition(), INT64_MAX);
    }
}
