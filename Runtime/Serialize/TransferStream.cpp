/*
 * Reads and writes raw bytes in memory for serialization, and reverses the byte order of arrays.
 * The reader moves a position through a buffer it does not own, within a range that can be
 * narrowed. Its first access outside that range is reported and sets a flag that turns later reads
 * into zeros and stops the position. The writer appends to an output array.
 */
#include "Runtime/Serialize/TransferStream.h"
#include <cstring>
#include "Runtime/Files/DataDamage.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SwapEndianBytes.h"

// Goes through memcpy so the data need not be aligned. Element sizes other than 2, 4 and 8 leave
// the data unchanged.
void SwapEndianArray(void* data, size_t elementSize, size_t count)
{
    uint8_t* p = static_cast<uint8_t*>(data);
    switch (elementSize)
    {
        case 2:
            for (size_t i = 0; i < count; ++i, p += 2)
            {
                uint16_t v;
                memcpy(&v, p, 2);
                v = SwapBytes16(v);
                memcpy(p, &v, 2);
            }
            break;
        case 4:
            for (size_t i = 0; i < count; ++i, p += 4)
            {
                uint32_t v;
                memcpy(&v, p, 4);
                v = SwapBytes32(v);
                memcpy(p, &v, 4);
            }
            break;
        case 8:
            for (size_t i = 0; i < count; ++i, p += 8)
            {
                uint64_t v;
                memcpy(&v, p, 8);
                v = SwapBytes64(v);
                memcpy(p, &v, 8);
            }
            break;
        default:
            break;
    }
}

void PostStreamOutOfBoundsError(const char* path)
{
    core::string message("The file '");
    message += path;
    message += "' is corrupted! Remove it and launch velto again!\n[Position out of bounds!]";
    ErrorString(message.c_str());
    NoteDamagedDataFile(path, "Position out of bounds!");
}

MemoryStreamReader::MemoryStreamReader(const void* data, size_t size, const char* path)
    : m_Data(static_cast<const uint8_t*>(data)), m_Length(int64_t(size)), m_Position(0), m_Minimum(0),
      m_Maximum(int64_t(size)), m_OutOfBounds(false), m_Path(path)
{
}

// Clamps to the buffer and moves to the new start. With length 100, (-5, 200) becomes 0 to 100,
// and (40, 10) becomes the empty range 40 to 40.
void MemoryStreamReader::SetRange(int64_t minimum, int64_t maximum)
{
    m_Minimum = minimum < 0 ? 0 : (minimum > m_Length ? m_Length : minimum);
    m_Maximum = maximum < m_Minimum ? m_Minimum : (maximum > m_Length ? m_Length : maximum);
    m_Position = m_Minimum;
}

// Compares the size with what is left instead of adding it to the position: at 90 of 100, a size
// of 20 fails because 20 > 10.
bool MemoryStreamReader::CheckRange(int64_t position, int64_t size)
{
    if (m_OutOfBounds)
        return false;
    // Computed without overflow: size may come from damaged data.
    bool fails[3] = {
        size < 0 || position > m_Length || size > m_Length - position,
        size < 0 || position > m_Maximum || size > m_Maximum - position,
        position < m_Minimum,
    };
    for (bool failed : fails)
    {
        if (failed)
        {
            PostStreamOutOfBoundsError(m_Path.c_str());
            m_OutOfBounds = true;
        }
    }
    return !m_OutOfBounds;
}

void MemoryStreamReader::Read(void* destination, size_t size)
{
    if (size == 0)
        return;
    if (!CheckRange(m_Position, int64_t(size)))
    {
        // Callers get zeros instead of uninitialized memory, since no error is returned.
        memset(destination, 0, size);
        return;
    }
    memcpy(destination, m_Data + m_Position, size);
    m_Position += int64_t(size);
}

void MemoryStreamReader::Skip(int64_t size)
{
    // Not checked here; a position beyond the range is caught by the next Read of at least one
    // byte.
    if (!m_OutOfBounds)
        m_Position += size;
}

void MemoryStreamReader::Align4()
{
    if (!m_OutOfBounds)
        m_Position = (m_Position + 3) & ~int64_t(3);
}

void MemoryStreamReader::SetPosition(int64_t position)
{
    if (!CheckRange(position, 0))
        return;
    m_Position = position;
}

void MemoryStreamWriter::Write(const void* source, size_t size)
{
    if (size == 0)
        return;
    size_t old = m_Output.size();
    m_Output.resize_uninitialized(old + size, true);
    // Copies only if the array really grew to the requested size.
    if (m_Output.size() == old + size)
        memcpy(m_Output.data() + old, source, size);
}

void MemoryStreamWriter::Align4()
{
    static const uint8_t kZeros[4] = { 0, 0, 0, 0 };
    // The outer mask turns 4 into 0 when already aligned: size 5 gives 3, size 8 gives 0.
    size_t pad = (4 - (m_Output.size() & 3)) & 3;
    Write(kZeros, pad);
}
