#pragma once
// CommandStream: the growing byte stream a command buffer records into. Values are appended at the
// size raised to their alignment; the storage is 64-byte aligned and grows by at least the growth
// step. Positions are byte offsets; the stream holds no pointers into itself.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Memory/MemoryLabels.h"

class CommandStream
{
public:
    enum { kInitialCapacity = 256, kGrowthStep = 8192, kStorageAlignment = 64 };

    explicit CommandStream(MemLabelId label);
    CommandStream(const CommandStream& other);
    CommandStream& operator=(const CommandStream&) = delete;
    ~CommandStream();

    // Reserves n bytes at the next multiple of align (a power of two) and returns their position.
    // The capacity grows by the larger of the growth step and n, and never less than the new size
    // needs, so a value never lands past the capacity.
    size_t Reserve(size_t n, size_t align);
    // Appends n bytes of value; the position written.
    size_t Append(const void* value, size_t n, size_t align)
    {
        const size_t position = Reserve(n, align);
        if (n != 0)
            std::memcpy(m_Data + position, value, n);
        return position;
    }
    template<class T> size_t AppendValue(const T& value, size_t align) { return Append(&value, sizeof(T), align); }

    // Empties the stream; the storage stays.
    void Clear() { m_Size = 0; }

    const uint8_t* GetData() const { return m_Data; }
    uint8_t* GetData() { return m_Data; }
    size_t GetSize() const { return m_Size; }
    size_t GetCapacity() const { return m_Capacity; }
    MemLabelId GetLabel() const { return m_Label; }

    static size_t AlignUp(size_t value, size_t align) { return (value + align - 1) & ~(align - 1); }

private:
    MemLabelId m_Label;
    uint8_t* m_Data = nullptr;
    size_t m_Capacity = 0;
    size_t m_Size = 0;
    size_t m_GrowthStep = kGrowthStep;
};
