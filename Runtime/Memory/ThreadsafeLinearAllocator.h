#pragma once
// A linear allocator shared by all threads for job memory ("TempJobAlloc", "TempBackgroundJobAlloc").
// Allocation is one atomic add on the current block; a block is reused once all its allocations are
// freed. Blocks must be returned within four frames.
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

class MemoryManager;

class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    // manager: whose "TempOverflow" allocator takes what the blocks cannot (null: the process's).
    ThreadsafeLinearAllocator(int blockSize, int maxBlocks, const char* name, MemoryManager* manager = nullptr);
    ~ThreadsafeLinearAllocator() override;

    [[nodiscard]] void* Allocate(size_t size, size_t alignment) override;
    [[nodiscard]] void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    [[nodiscard]] bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) const override;
    size_t GetPtrSize(const void* ptr) const override;
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    void FrameMaintenance(bool cleanup) override;

    int GetBlockCount() const { return m_NumBlocks.load(std::memory_order_acquire); }
    int GetCurrentBlockIndex() const { return m_CurrentBlock.load(std::memory_order_acquire); }
    int GetOverflowAllocationCount() const { return m_OverflowAllocationCount.load(std::memory_order_acquire); }
    int GetLiveAllocationCount(int blockIndex) const;

    enum : uint32_t
    {
        kLiveTag = 0xD06F00D,
        kFreedTag = 0xDCDCDCD,
    };

private:
    struct Block
    {
        char* memory;
        std::atomic<uint32_t> usedSize;
        std::atomic<int32_t> allocationCount;
    };

    // Moves on from a block that is full; false when no block can be had.
    bool SwitchFromBlock(int failedIndex);
    bool MayBeOwnBlock(const void* ptr) const;
    bool InBlocks(const void* ptr) const;
    MemoryManager& Manager() const;

    Block* m_Blocks;
    std::atomic<int32_t> m_CurrentBlock;
    std::atomic<int32_t> m_NumBlocks;
    std::atomic<int32_t> m_OverflowAllocationCount;
    uint32_t m_BlockSize;
    uint32_t m_MaxBlocks;
    Mutex m_Mutex;
    std::atomic<int32_t> m_FrameIndex;
    std::atomic<int32_t> m_FrameAllocationCount[4];
    MemoryManager* m_Manager;
};
