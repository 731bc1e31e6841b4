#pragma once
// A byte buffer with 64-byte aligned storage that grows by at least a fixed step.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class AlignedGrowableBuffer
{
public:
    enum { kAlignment = 64 };

    AlignedGrowableBuffer(MemLabelId label, uint64_t initialCapacity, uint64_t growthStep);
    AlignedGrowableBuffer(const AlignedGrowableBuffer& other);
    AlignedGrowableBuffer& operator=(const AlignedGrowableBuffer&) = delete;
    ~AlignedGrowableBuffer();

    // The writer moves its end from oldEnd to newEnd: the capacity grows by the larger of the growth
    // step and newEnd - oldEnd, keeping the contents.
    void Grow(uint64_t oldEnd, uint64_t newEnd);

    MemLabelId label;
    uint8_t* data = nullptr;
    uint64_t capacity = 0;
    uint64_t size = 0;
    uint64_t growthStep = 0;
};
