/*
 * Implements a lock-free queue for one producer and one consumer over a linked list of blocks.
 * Push writes only the tail side and Peek and Pop only the head side; the two meet in the byte
 * count, the first-block pointer and each block's link. The count is what makes an item visible,
 * so it is raised last.
 */
#include "Runtime/SceneLoading/IntegrationQueues.h"

#include <cstring>

#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    const size_t kBlockHeader = 16;  // the link, padded so that payloads stay 16-byte aligned
}

// Items per block are rounded down, and the allocation is raised to fit the link. The object queue
// has 4096 / 4 = 1024 items per block and, with 0 asked for, allocates 4096 + 16 = 4112 bytes; the
// upload queue has 24576 / 24 = 1024 items and keeps its 32768.
BlockQueue::BlockQueue(size_t itemSize, size_t payloadBytes, size_t allocationBytes, MemLabelId label)
    : m_ItemSize(itemSize)
    , m_ItemsPerBlock(payloadBytes / itemSize)
    , m_AllocationBytes(allocationBytes < payloadBytes + kBlockHeader ? payloadBytes + kBlockHeader : allocationBytes)
    , m_Label(label)
    , m_Head(nullptr)
    , m_ReadIndex(0)
    , m_Tail(nullptr)
    , m_WriteIndex(0)
    , m_AvailableBytes(0)
    , m_First(nullptr)
    , m_BlockCount(0)
{
}

BlockQueue::~BlockQueue() { FreeStorage(); }

BlockQueue::Block* BlockQueue::AllocateBlock()
{
    void* memory = AllocateWithLabel(m_AllocationBytes, 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
    Block* block = new (memory) Block;
    block->next.store(nullptr, std::memory_order_relaxed);
    m_BlockCount.fetch_add(1, std::memory_order_relaxed);
    return block;
}

uint8_t* BlockQueue::Payload(Block* block) const { return reinterpret_cast<uint8_t*>(block) + kBlockHeader; }

void BlockQueue::Push(const void* item)
{
    if (m_Tail == nullptr)
    {
        m_Tail = AllocateBlock();
        m_WriteIndex = 0;
        m_First.store(m_Tail, std::memory_order_release);
    }
    else if (m_WriteIndex == m_ItemsPerBlock)
    {
        Block* block = AllocateBlock();
        m_Tail->next.store(block, std::memory_order_release);
        m_Tail = block;
        m_WriteIndex = 0;
    }
    // The copy must come before the count is raised: the consumer's acquire load of the count then
    // sees the whole item, and any new block linked above.
    std::memcpy(Payload(m_Tail) + m_WriteIndex * m_ItemSize, item, m_ItemSize);
    ++m_WriteIndex;
    m_AvailableBytes.fetch_add(m_ItemSize, std::memory_order_acq_rel);
}

bool BlockQueue::AdvanceFromEmptiedBlock()
{
    if (m_ReadIndex != m_ItemsPerBlock)
        return true;
    Block* next = m_Head->next.load(std::memory_order_acquire);
    if (next == nullptr)
        return false;  // the producer has not moved on yet; the block stays until it has
    Block* old = m_Head;
    m_Head = next;
    m_ReadIndex = 0;
    old->~Block();
    FreeWithLabel(old, m_Label);
    m_BlockCount.fetch_sub(1, std::memory_order_relaxed);
    return true;
}

const void* BlockQueue::Peek()
{
    if (IsEmpty())
        return nullptr;
    if (m_Head == nullptr)
    {
        // The consumer picks up the first block once, on its first successful Peek, and from then
        // on follows the links.
        m_Head = m_First.load(std::memory_order_acquire);
        m_ReadIndex = 0;
    }
    // An item is available, so an emptied head block always has a successor here.
    AdvanceFromEmptiedBlock();
    return Payload(m_Head) + m_ReadIndex * m_ItemSize;
}

void BlockQueue::Pop()
{
    if (Peek() == nullptr)
        return;
    ++m_ReadIndex;
    m_AvailableBytes.fetch_sub(m_ItemSize, std::memory_order_acq_rel);
    AdvanceFromEmptiedBlock();
}

void BlockQueue::FreeStorage()
{
    // m_First is not moved on when the consumer frees blocks, so it may point to freed memory once
    // m_Head is set. It is used just for a queue that was filled but not yet read.
    Block* block = m_Head != nullptr ? m_Head : m_First.load(std::memory_order_acquire);
    while (block != nullptr)
    {
        Block* next = block->next.load(std::memory_order_acquire);
        block->~Block();
        FreeWithLabel(block, m_Label);
        m_BlockCount.fetch_sub(1, std::memory_order_relaxed);
        block = next;
    }
    // With both ends null and the indices at 0, the next Push starts a fresh list, so the queue
    // can be used again.
    m_Head = m_Tail = nullptr;
    m_ReadIndex = m_WriteIndex = 0;
    m_First.store(nullptr, std::memory_order_relaxed);
    m_AvailableBytes.store(0, std::memory_order_relaxed);
}

IntegrationQueues::IntegrationQueues()
    : objects(sizeof(int32_t), 4096, 0, kMemSerialization)
    , uploads(sizeof(UploadQueueRecord), 24576, 32768, kMemSerialization)
{
}
