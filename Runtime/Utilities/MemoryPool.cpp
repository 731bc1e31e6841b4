#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/StaticInstanceHolder.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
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
    m_BlockSize = blockSize < kMinBlockSize ? (uint32_t)kMinBlockSize : (uint32_t)blockSize;
    uint32_t bubble = bubbleSize < 1 ? 1u : (uint32_t)bubbleSize;
    m_BubbleSize = (bubble + kBubbleGranularity - 1) / kBubbleGranularity * kBubbleGranularity;
    // A block larger than a bubble gets bubbles of whole blocks.
    if (m_BubbleSize < m_BlockSize)
        m_BubbleSize = (m_BlockSize + kBubbleGranularity - 1) / kBubbleGranularity * kBubbleGranularity;
    m_BlocksPerBubble = m_BubbleSize / m_BlockSize;
    m_Alignment = alignment < 1 ? 1u : (uint32_t)alignment;
}

MemoryPool::~MemoryPool()
{
    for (void* bubble : m_Bubbles)
        VELTO_FREE(m_Label, bubble);
    m_Bubbles.clear_dealloc();
    m_FreeHead = nullptr;

    if (PoolList* list = s_RegisteredPools.Get())
    {
        for (size_t i = 0; i < list->pools.size(); ++i)
        {
            if (list->pools[i] == this)
            {
                list->pools.erase(list->pools.begin() + i);
                break;
            }
        }
    }
}

void MemoryPool::AddBubble()
{
    if (!m_AllowGrowing)
        return;
    uint8_t* bubble = static_cast<uint8_t*>(AllocateWithLabel(m_BubbleSize, m_Alignment, m_Label,
                                                              kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (bubble == nullptr)
        return;
    m_Bubbles.push_back(bubble);
    // Chained in address order; the last block links to the previous free head.
    for (uint32_t i = 0; i + 1 < m_BlocksPerBubble; ++i)
        SetNextFree(bubble + (size_t)i * m_BlockSize, bubble + (size_t)(i + 1) * m_BlockSize);
    SetNextFree(bubble + (size_t)(m_BlocksPerBubble - 1) * m_BlockSize, m_FreeHead);
    m_FreeHead = bubble;
}

void* MemoryPool::Allocate(size_t size)
{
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
    m_FreeHead = NextFree(block);
    return block;
}

void MemoryPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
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
