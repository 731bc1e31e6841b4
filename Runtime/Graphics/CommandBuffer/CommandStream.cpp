/*
 * Implements the stream's storage: allocation, deep copying and growth. Reserve may move the
 * bytes, so positions stay valid across appends but pointers do not.
 */
#include "Runtime/Graphics/CommandBuffer/CommandStream.h"

#include <algorithm>

#include "Runtime/Memory/MemoryMacros.h"

CommandStream::CommandStream(MemLabelId label) : m_Label(label)
{
    m_Data = static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(m_Label, kInitialCapacity, kStorageAlignment));
    m_Capacity = kInitialCapacity;
}

CommandStream::CommandStream(const CommandStream& other) : m_Label(other.m_Label), m_GrowthStep(other.m_GrowthStep)
{
    m_Capacity = other.m_Capacity;
    m_Size = other.m_Size;
    m_Data = static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(m_Label, m_Capacity, kStorageAlignment));
    if (m_Size != 0)
        std::memcpy(m_Data, other.m_Data, m_Size);
}

CommandStream::~CommandStream()
{
    VELTO_FREE(m_Label, m_Data);
}

size_t CommandStream::Reserve(size_t n, size_t align)
{
    const size_t position = AlignUp(m_Size, align);
    const size_t newSize = position + n;
    if (newSize > m_Capacity)
    {
        size_t capacity = m_Capacity + std::max(m_GrowthStep, n);
        // Needed when alignment skips past an odd capacity: with size and capacity 10001, align 4
        // and n 9000, the sum is 19001 but 19004 bytes are needed.
        if (capacity < newSize)
            capacity = newSize;
        m_Data = static_cast<uint8_t*>(VELTO_REALLOC_ALIGNED(m_Label, m_Data, capacity, kStorageAlignment));
        m_Capacity = capacity;
    }
    // Zeroes the alignment gap so that no stale bytes remain between values.
    if (position > m_Size)
        std::memset(m_Data + m_Size, 0, position - m_Size);
    m_Size = newSize;
    return position;
}
