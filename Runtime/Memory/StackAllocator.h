#pragma once
// A thread's own last-in-first-out allocator for short-lived memory ("TempAlloc"). Blocks are bumped
// upward in one buffer; a block freed out of order is marked and its space comes back when every
// block above it is freed. Requests that do not fit go to the allocator of the overflow label. Used
// only by its owning thread: no locks.
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"

class MemoryManager;

class StackAllocator final : public BaseAllocator
{
public:
    // manager: whose label table finds the overflow allocator (null: the process's memory manager).
    StackAllocator(size_t blockSize, MemLabelId overflowLabel, const char* name, MemoryManager* manager = nullptr);
    ~StackAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) const override;
    size_t GetPtrSize(const void* ptr) const override;

    bool IsEmpty() const { return m_LastBlock == nullptr; }
    bool InBlock(const void* ptr) const
    {
        return static_cast<const char*>(ptr) >= m_Block && static_cast<const char*>(ptr) < m_Block + m_BlockSize;
    }
    MemLabelId GetOverflowLabel() const { return m_OverflowLabel; }
    size_t GetBlockSize() const { return m_BlockSize; }

    // Header of each block, right before the user pointer: the previous top block (64 bits), then
    // size * 2 with bit 0 meaning freed (32 bits).
    enum { kHeaderSize = 16 };

private:
    BaseAllocator* OverflowAllocator() const;
    char* Top() const;

    char* m_Block;
    size_t m_BlockSize;
    MemLabelId m_OverflowLabel;
    char* m_LastBlock;
    MemoryManager* m_Manager;
};
