#pragma once
// The two queues through which a load operation hands read objects from the loading thread (the
// single producer) to the main thread (the single consumer): no lock; the producer adds to a byte
// count after writing an item and the consumer subtracts after taking one. Items live in a linked
// list of fixed blocks: a block is allocated when the tail block is full and freed as soon as the
// consumer has emptied it and a newer block exists. An item is never split across blocks and the
// queues have no upper limit.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

class BlockQueue
{
public:
    // itemSize bytes per item, payloadBytes per block, each block allocated as allocationBytes
    // (at least the payload and the link).
    BlockQueue(size_t itemSize, size_t payloadBytes, size_t allocationBytes, MemLabelId label);
    ~BlockQueue();
    BlockQueue(const BlockQueue&) = delete;
    BlockQueue& operator=(const BlockQueue&) = delete;

    // Producer.
    void Push(const void* item);
    // Consumer: the next item without taking it, or null when none is available.
    const void* Peek();
    // Consumer: drops the item that Peek answered.
    void Pop();
    bool IsEmpty() const { return m_AvailableBytes.load(std::memory_order_acquire) < m_ItemSize; }
    // Frees every block; only when neither side is using the queue.
    void FreeStorage();

    size_t GetAllocatedBlockCount() const { return m_BlockCount.load(std::memory_order_relaxed); }

private:
    struct Block
    {
        std::atomic<Block*> next;
    };
    Block* AllocateBlock();
    uint8_t* Payload(Block* block) const;
    // Consumer: frees the head block once it is emptied and a newer block exists; false while the
    // emptied head is still the producer's block.
    bool AdvanceFromEmptiedBlock();

    const size_t m_ItemSize;
    const size_t m_ItemsPerBlock;
    const size_t m_AllocationBytes;
    const MemLabelId m_Label;

    // Consumer side.
    Block* m_Head;
    size_t m_ReadIndex;
    // Producer side.
    Block* m_Tail;
    size_t m_WriteIndex;

    std::atomic<size_t> m_AvailableBytes;
    std::atomic<Block*> m_First;       // the first block, published by the producer for the consumer
    std::atomic<size_t> m_BlockCount;
};

// One record of the upload queue: a texture whose pixel data is still being uploaded.
struct UploadQueueRecord
{
    const std::atomic<uint64_t>* fence;
    uint64_t fenceValue;
    int32_t instanceID;
};
static_assert(sizeof(UploadQueueRecord) == 24, "upload records are 24 bytes");

struct IntegrationQueues
{
    IntegrationQueues();

    BlockQueue objects;  // 32-bit instance ids, 4,096-byte blocks
    BlockQueue uploads;  // upload records, 24,576-byte blocks allocated as 32,768 bytes

    void PushObject(int32_t instanceID) { objects.Push(&instanceID); }
    void PushUpload(const UploadQueueRecord& record) { uploads.Push(&record); }
    bool IsEmpty() const { return objects.IsEmpty() && uploads.IsEmpty(); }
    void FreeStorage()
    {
        objects.FreeStorage();
        uploads.FreeStorage();
    }
};
