/*
 * Hands out fixed-size blocks from large bubbles, keeps a process-wide list of registered pools,
 * and provides shared pools looked up by block size. Free blocks form a last-in, first-out list
 * threaded through their own first bytes: Allocate pops the head, adding a bubble when the list is
 * empty, and Deallocate pushes. A PoolAllocPoolDeclaration only records its size and registers two
 * callbacks; the pool itself is made by the first and destroyed by the second. The free list has
 * no lock, so callers must keep calls on one pool from overlapping.
 */
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/StaticInstanceHolder.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include <cstring>

namespace
{
    struct PoolList
    {
        dynamic_array<MemoryPool*> pools;
        PoolList() : pools(kMemPoolAlloc) {}
    };

    // The registered pools: created by the initialisation pass (order 0), destroyed by the cleanup pass.
    StaticInstanceHolder<PoolList> s_RegisteredPools(kMemPoolAlloc, alignof(PoolList), "MemoryPool", "RegisteredPools",
                                                     kStaticInstanceCreatedByInitializationPass, 0);

    // A free block keeps the next free block in its first bytes; blocks need not be pointer-aligned.
    inline void* NextFree(void* block)
    {
        void* next;
        memcpy(&next, block, sizeof(next));
        return next;
    }
    inline void SetNextFree(void* block, void* next) { memcpy(block, &next, sizeof(next)); }
}

MemoryPool::MemoryPool(MemLabelId label, const char* /*name*/, int blockSize, int bubbleSize, int alignment)
    : m_Bubbles(label), m_FreeHead(nullptr), m_AllowGrowing(1), m_Label(label)
{
    // The minimum leaves room for the link that a free block stores in itself.
    m_BlockSize = blockSize < kMinBlockSize ? (uint32_t)kMinBlockSize : (uint32_t)blockSize;
    uint32_t bubble = bubbleSize < 1 ? 1u : (uint32_t)bubbleSize;
    // Rounds up to whole steps of 4096: a request for 5000 bytes gives 8192.
    m_BubbleSize = (bubble + kBubbleGranularity - 1) / kBubbleGranularity * kBubbleGranularity;
    // A block larger than a bubble gets bubbles of whole blocks.
    if (m_BubbleSize < m_BlockSize)
        m_BubbleSize = (m_BlockSize + kBubbleGranularity - 1) / kBubbleGranularity * kBubbleGranularity;
    // At least 1, because the bubble was raised above to hold one block. The remainder stays
    // unused: a 32768-byte bubble holds 455 blocks of 72 bytes and leaves 8 over.
    m_BlocksPerBubble = m_BubbleSize / m_BlockSize;
    m_Alignment = alignment < 1 ? 1u : (uint32_t)alignment;
}

MemoryPool::~MemoryPool()
{
    // Blocks still handed out are not tracked, so every pointer into the pool becomes invalid
    // here.
    for (void* bubble : m_Bubbles)
        VELTO_FREE(m_Label, bubble);
    m_Bubbles.clear_dealloc();
    m_FreeHead = nullptr;

    // Get is used rather than GetOrCreate, so a pool destroyed after the list has gone does not
    // bring the list back.
    if (PoolList* list = s_RegisteredPools.Get())
    {
        for (size_t i = 0; i < list->pools.size(); ++i)
        {
            if (list->pools[i] == this)
            {
                // Takes out one entry and stops, so a pool must be registered no more than once.
                list->pools.erase(list->pools.begin() + i);
                break;
            }
        }
    }
}

// Reports no failure itself: with growth off or memory exhausted it leaves the free head null,
// which Allocate checks after the call.
void MemoryPool::AddBubble()
{
    if (!m_AllowGrowing)
        return;
    uint8_t* bubble = static_cast<uint8_t*>(AllocateWithLabel(m_BubbleSize, m_Alignment, m_Label,
                                                              kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (bubble == nullptr)
        return;
    // Kept for the destructor, which frees whole bubbles; single blocks never go back to the
    // allocator.
    m_Bubbles.push_back(bubble);
    // Chained in address order; the last block links to the previous free head.
    for (uint32_t i = 0; i + 1 < m_BlocksPerBubble; ++i)
        SetNextFree(bubble + (size_t)i * m_BlockSize, bubble + (size_t)(i + 1) * m_BlockSize);
    SetNextFree(bubble + (size_t)(m_BlocksPerBubble - 1) * m_BlockSize, m_FreeHead);
    m_FreeHead = bubble;
}

void* MemoryPool::Allocate(size_t size)
{
    // A smaller request, even one of 0 bytes, still takes a whole block.
    if (size > m_BlockSize)
    {
        ErrorStringFormat("requested larger amount than block size! requested: %d, blocksize: %d", (int)size, (int)m_BlockSize);
        return nullptr;
    }
    if (m_FreeHead == nullptr)
    {
        AddBubble();
        if (m_FreeHead == nullptr)
        {
            ErrorString("out of memory!");
            return nullptr;
        }
    }
    void* block = m_FreeHead;
    // The link must be read before the block is returned, since the caller may overwrite those
    // bytes. The block is not cleared.
    m_FreeHead = NextFree(block);
    return block;
}

void MemoryPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    // Overwrites the start of the block with the link, so its contents are lost at once. The block
    // must come from this pool and be released only once; a second release would make the list
    // loop back on itself.
    SetNextFree(block, m_FreeHead);
    m_FreeHead = block;
}

void MemoryPool::RegisterPool(MemoryPool* pool)
{
    // A pool registered before the initialisation pass creates the list early rather than being lost.
    s_RegisteredPools.GetOrCreate()->pools.push_back(pool);
}

bool MemoryPool::IsPoolRegistered(const MemoryPool* pool)
{
    const PoolList* list = s_RegisteredPools.Get();
    if (list == nullptr)
        return false;
    for (const MemoryPool* p : list->pools)
        if (p == pool)
            return true;
    return false;
}

// Compares the size after raising to the minimum: a pool constructed with 4 is counted under 8.
size_t MemoryPool::CountRegisteredPools(uint32_t blockSize)
{
    const PoolList* list = s_RegisteredPools.Get();
    if (list == nullptr)
        return 0;
    size_t count = 0;
    for (const MemoryPool* p : list->pools)
        count += p->GetBlockSize() == blockSize ? 1 : 0;
    return count;
}

// ---- The shared small-block pools ----------------------------------------------------------------

namespace
{
    enum { kPoolAllocBubbleSize = 32768, kPoolAllocAlignment = 16, kPoolAllocSizeCapacity = 16 };

    // One entry per declared size: its guard (the size's registration was made) and its pool.
    // Constant-initialised, so declarations from any unit's static initialisation find it ready.
    struct PoolAllocSize
    {
        int blockSize;
        MemoryPool* pool;
    };
    // A fixed array, because the registered callbacks keep pointers to its entries and the entries
    // must not move.
    constinit PoolAllocSize s_PoolAllocSizes[kPoolAllocSizeCapacity] = {};
    constinit int s_PoolAllocSizeCount = 0;

    void PoolAllocPoolInitialize(void* userData)
    {
        // An existing pool is kept, so running the initialisation again neither leaks it nor
        // registers a second one for the size.
        PoolAllocSize& size = *static_cast<PoolAllocSize*>(userData);
        if (size.pool != nullptr)
            return;
        size.pool = VELTO_NEW(MemoryPool, kMemPoolAlloc, kMemPoolAlloc, "mempoolalloc", size.blockSize, kPoolAllocBubbleSize, kPoolAllocAlignment);
        if (size.pool != nullptr)
            MemoryPool::RegisterPool(size.pool);
    }

    void PoolAllocPoolCleanup(void* userData)
    {
        PoolAllocSize& size = *static_cast<PoolAllocSize*>(userData);
        if (size.pool != nullptr)
            VELTO_DELETE(size.pool, kMemPoolAlloc);
        // Null makes GetPoolAllocPool stop returning the destroyed pool and lets a later
        // initialisation build a new one. The entry itself stays declared.
        size.pool = nullptr;
    }

    // The core runtime's own sizes.
    PoolAllocPoolDeclaration s_PoolAlloc72(72);
    PoolAllocPoolDeclaration s_PoolAlloc80(80);
}

PoolAllocPoolDeclaration::PoolAllocPoolDeclaration(int blockSize)
{
    for (int i = 0; i < s_PoolAllocSizeCount; ++i)
        if (s_PoolAllocSizes[i].blockSize == blockSize)
            return;
    if (s_PoolAllocSizeCount == kPoolAllocSizeCapacity)
    {
        ErrorString("Too many shared pool sizes declared.");
        return;
    }
    PoolAllocSize& size = s_PoolAllocSizes[s_PoolAllocSizeCount++];
    size.blockSize = blockSize;
    // The registration lives for the process, as the pools' static declarations do.
    (void)RegisterRuntimeInitializeAndCleanup::Register(&PoolAllocPoolInitialize, &PoolAllocPoolCleanup, kRuntimeInitOrderDefault, &size);
}

// Matches the declared size exactly: with 72 and 80 declared, asking for 76 yields null rather
// than the next larger pool.
MemoryPool* GetPoolAllocPool(int blockSize)
{
    for (int i = 0; i < s_PoolAllocSizeCount; ++i)
        if (s_PoolAllocSizes[i].blockSize == blockSize)
            return s_PoolAllocSizes[i].pool;
    return nullptr;
}
