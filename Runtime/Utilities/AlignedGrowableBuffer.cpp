/*
 * Owns one aligned block whose capacity Grow raises, while size is left to the code that writes. A
 * failed allocation leaves data and capacity as they were, so capacity tells whether there is
 * room.
 */
#include "Runtime/Utilities/AlignedGrowableBuffer.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <cstring>

AlignedGrowableBuffer::AlignedGrowableBuffer(MemLabelId label_, uint64_t initialCapacity, uint64_t growthStep_)
    : label(label_), growthStep(growthStep_)
{
    if (initialCapacity > 0)
    {
        data = static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(label, (size_t)initialCapacity, kAlignment));
        if (data != nullptr)
            capacity = initialCapacity;
    }
}

AlignedGrowableBuffer::AlignedGrowableBuffer(const AlignedGrowableBuffer& other)
    : label(other.label), growthStep(other.growthStep)
{
    if (other.capacity > 0)
    {
        data = static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(label, (size_t)other.capacity, kAlignment));
        if (data != nullptr)
        {
            capacity = other.capacity;
            size = other.size < other.capacity ? other.size : other.capacity;
            memcpy(data, other.data, (size_t)size);
        }
    }
}

AlignedGrowableBuffer::~AlignedGrowableBuffer()
{
    VELTO_FREE(label, data);
}

void AlignedGrowableBuffer::Grow(uint64_t oldEnd, uint64_t newEnd)
{
    uint64_t needed = newEnd > oldEnd ? newEnd - oldEnd : 0;
    // With capacity 128 and step 64, moving the end from 120 to 220 needs 100 and gives 228.
    uint64_t newCapacity = capacity + (needed > growthStep ? needed : growthStep);
    uint8_t* grown = static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(label, (size_t)newCapacity, kAlignment));
    if (grown == nullptr)
        return;
    if (data != nullptr)
    {
        // Copies the whole old capacity, not just size, since size is not updated here and may lag
        // behind the bytes written.
        memcpy(grown, data, (size_t)capacity);
        VELTO_FREE(label, data);
    }
    data = grown;
    capacity = newCapacity;
}
