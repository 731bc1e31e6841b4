#pragma once
// The allocators of animation blobs. A blob is a tree of plain structures whose internal references
// are offset pointers; it is allocated piece by piece from the allocator its owning asset holds and
// released only as a whole. The chained allocator bumps a cursor through a chain of blocks under the
// owner's memory label; the in-place allocator carves a buffer someone else owns.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

namespace jorvane
{
namespace memory
{
    class Allocator
    {
    public:
        // Storage of size bytes at the alignment (a power of two, at most 16), or null.
        virtual void* Allocate(uint64_t size, size_t alignment) = 0;
        virtual void Deallocate(void* address) = 0;

    protected:
        ~Allocator() = default;
    };

    // Blocks begin with a header of three words: the next block, the first data byte, the data
    // capacity. A request that does not fit the rest of the current block opens a new block; earlier
    // blocks are never searched again.
    class ChainedAllocator : public Allocator
    {
    public:
        ChainedAllocator(uint64_t blockSize, MemLabelId label);
        ~ChainedAllocator();
        ChainedAllocator(const ChainedAllocator&) = delete;
        ChainedAllocator& operator=(const ChainedAllocator&) = delete;

        void* Allocate(uint64_t size, size_t alignment) override;
        // Storage comes back only through FreeAll.
        void Deallocate(void*) override {}
        // Opens one block whose data region holds exactly size bytes and moves the cursor to its
        // start; nothing for 0 or when the engine allocator fails.
        void Reserve(uint64_t size);
        // Frees every block and returns to the empty state.
        void FreeAll();

        MemLabelId GetLabel() const { return m_Label; }
        uint64_t GetBlockSize() const { return m_BlockSize; }
        // For inspection: the number of blocks and the data capacity of the current block.
        size_t GetBlockCount() const;
        uint64_t GetCurrentCapacity() const;
        uintptr_t GetCursor() const { return m_Cursor; }

    private:
        struct Block
        {
            Block* next;
            uintptr_t dataStart;
            uint64_t capacity;
        };
        Block* OpenBlock(uint64_t capacity, size_t alignment);

        Block* m_First = nullptr;
        Block* m_Current = nullptr;
        uintptr_t m_Cursor = 0;
        uint64_t m_BlockSize;
        MemLabelId m_Label;
    };

    // Carves a given buffer; never asks for memory and never gives any back.
    class InPlaceAllocator : public Allocator
    {
    public:
        InPlaceAllocator(void* buffer, size_t size)
            : m_Cursor(reinterpret_cast<uintptr_t>(buffer)), m_Start(reinterpret_cast<uintptr_t>(buffer)), m_Size(size) {}

        void* Allocate(uint64_t size, size_t alignment) override;
        void Deallocate(void*) override {}
        uintptr_t GetCursor() const { return m_Cursor; }

    private:
        uintptr_t m_Cursor;
        uintptr_t m_Start;
        size_t m_Size;
    };

    // x rounded up to the power of two a.
    inline uint64_t AlignUp(uint64_t x, uint64_t a) { return x + ((0 - x) & (a - 1)); }
}
}
