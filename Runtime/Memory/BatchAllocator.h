#pragma once
// Builds several arrays in one allocation. Each Add names where the array's address goes: a pointer
// variable, or a pointer field inside an array added earlier (given as its byte offset in that
// array). Commit makes the one block and writes every address; one FreeWithLabel of the first
// array's pointer frees the whole batch.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class BatchAllocator
{
public:
    BatchAllocator();

    // slot: without a parent (parentEntry -1) the address of the pointer that receives the array;
    // with a parent, the byte offset of that pointer inside the parent entry's array.
    // alignment: a power of two. Answers the entry's index, to be named as a parent later. A size
    // that overflows (elementSize × count, or the running total past SIZE_MAX) fails the batch: its
    // Commit allocates nothing, as if the allocation had failed.
    int Add(void* slot, int parentEntry, size_t elementSize, size_t count, size_t alignment);
    // Rounds the total up to 64 bytes and the block alignment up to at least 64 (keeps the parts of
    // different batches on separate cache lines).
    void AlignTotalTo64();
    // Allocates the block under the label and fills every slot. When the allocation fails every
    // pointer variable receives null and no field inside the batch is written.
    void Commit(MemLabelId label);

    size_t GetTotalSize() const { return m_TotalSize; }
    size_t GetAlignment() const { return m_MaxAlignment; }
    size_t GetEntryCount() const { return m_NumEntries; }

    enum { kMaxEntries = 64 };

private:
    struct Entry
    {
        void* slot;
        int32_t parentEntry;
        size_t offset;
    };

    size_t m_TotalSize;
    size_t m_NumEntries;
    size_t m_MaxAlignment;
    bool m_Overflowed;
    Entry m_Entries[kMaxEntries];
};
