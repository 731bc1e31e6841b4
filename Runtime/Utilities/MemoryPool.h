#pragma once
// A pool of fixed-size blocks carved from large "bubbles". Allocation and release are a pop and a
// push on a free list; memory goes back to the allocator only when the pool is destroyed.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class MemoryPool
{
public:
    enum { kMinBlockSize = 8, kBubbleGranularity = 4096 };

    // Blocks are at least 8 bytes; the bubble size is raised to a multiple of 4,096. The name is
    // accepted for the caller's convenience and not kept.
    MemoryPool(MemLabelId label, const char* name, int blockSize, int bubbleSize, int alignment = 16);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // One block for a request of up to the block size; larger requests log and yield null.
    [[nodiscard]] void* Allocate(size_t size);
    [[nodiscard]] void* Allocate() { return Allocate(m_BlockSize); }
    void Deallocate(void* block);

    // With growth off, an empty pool adds no bubble (allocation logs "out of memory!" and yields null).
    void SetAllowGrowing(bool allow) { m_AllowGrowing = allow ? 1 : 0; }

    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetBubbleSize() const { return m_BubbleSize; }
    uint32_t GetBlocksPerBubble() const { return m_BlocksPerBubble; }
    size_t GetBubbleCount() const { return m_Bubbles.size(); }

    // Adds the pool to the process's list of registered pools; a destroyed pool leaves the list.
    static void RegisterPool(MemoryPool* pool);
    static bool IsPoolRegistered(const MemoryPool* pool);
    // How many registered pools have that block size.
    static size_t CountRegisteredPools(uint32_t blockSize);

private:
    void AddBubble();

    uint32_t m_BlockSize;
    uint32_t m_BubbleSize;
    uint32_t m_BlocksPerBubble;
    dynamic_array<void*> m_Bubbles;
    void* m_FreeHead;
    uint8_t m_AllowGrowing;
    uint32_t m_Alignment;
    MemLabelId m_Label;
};

// The shared "mempoolalloc" pools of small fixed block sizes: 32768-byte bubbles, label PoolAlloc,
// 16-byte alignment, each registered in the process's list of pools. Units declare the sizes they
// use from their static initialisation; a size is made once, at runtime initialisation, however
// many units declare it, and destroyed at cleanup.

class PoolAllocPoolDeclaration
{
public:
    explicit PoolAllocPoolDeclaration(int blockSize);
    PoolAllocPoolDeclaration(const PoolAllocPoolDeclaration&) = delete;
    PoolAllocPoolDeclaration& operator=(const PoolAllocPoolDeclaration&) = delete;
};

// The pool of a declared size; null when the size was not declared, and outside runtime
// initialisation.
MemoryPool* GetPoolAllocPool(int blockSize);
