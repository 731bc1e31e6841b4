/*
 * Carries out the streamed write's counts, blocks, typeless bytes and PPtr records, and the
 * reading counterparts of the last two together with the slow path of the count check. Writing
 * swaps copies so that the caller's data stays as it is, while reading swaps what has just
 * arrived.
 */
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include <cstring>
#include "Runtime/Objects/Core/PPtr.h"

// ---------------------------------------------------------------------------------------------------
// Write

void StreamWriteTransfer::WriteArraySize(int32_t count)
{
    TransferBasicData(count);
}

void StreamWriteTransfer::WriteBasicArray(const void* data, size_t elementSize, size_t count)
{
    size_t bytes = elementSize * count;
    if (bytes == 0)
        return;
    if (elementSize == 1 || !ConvertEndianess())
    {
        m_Writer.WriteInline(data, bytes);
        return;
    }
    // Swapped through a small buffer, a whole number of elements at a time.
    uint8_t buffer[1024];
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // 1024 divides evenly by 2, 4 and 8, so no element is split: 300 swapped floats go out as 256
    // and then 44.
    size_t perChunk = sizeof(buffer) / elementSize;
    while (count > 0)
    {
        size_t n = count < perChunk ? count : perChunk;
        memcpy(buffer, p, n * elementSize);
        SwapEndianArray(buffer, elementSize, n);
        m_Writer.Write(buffer, n * elementSize);
        p += n * elementSize;
        count -= n;
    }
}

void StreamWriteTransfer::TransferTypelessData(uint32_t size, const void* data)
{
    if (size != 0)
        m_Writer.Write(data, size);
    m_Writer.Align4();
}

void StreamWriteTransfer::TransferPPtr(int32_t& instanceID, uint32_t)
{
    // The two fields go out as one 12-byte record.
    PPtrFileForm form = PPtrToFileForm(instanceID, IsSerializingForFile());
    if (ConvertEndianess())
    {
        SwapEndianBytes(form.fileID);
        SwapEndianBytes(form.pathID);
    }
    uint8_t record[12];
    // Copying to offsets 0 and 4 keeps any padding between the struct's fields out of the stream.
    memcpy(record, &form.fileID, 4);
    memcpy(record + 4, &form.pathID, 8);
    m_Writer.WriteInline(record, sizeof(record));
}

// ---------------------------------------------------------------------------------------------------
// Read

bool StreamReadTransfer::CheckArrayCountBeyondWindow(int32_t count, size_t minimumElementBytes)
{
    if (m_Reader.IsOutOfBounds())
        return false;
    // A negative count is a count past any data.
    int64_t bytes = count < 0 ? INT64_MAX : int64_t(count) * int64_t(minimumElementBytes);
    // For 1000 four-byte elements this asks for 4000 bytes from the current position; the 64-bit
    // product keeps a large 32-bit count from overflowing.
    return m_Reader.CheckRange(m_Reader.GetPosition(), bytes);
}

void StreamReadTransfer::TransferTypelessDataHeader(const char*, uint32_t& size, uint32_t)
{
    int32_t count = ReadArraySize();
    // A refused count becomes 0, which makes TransferTypelessData return at once.
    size = CheckArrayCount(count, 1) ? uint32_t(count) : 0;
}

void StreamReadTransfer::TransferTypelessData(uint32_t size, void* destination)
{
    if (size == 0)
        return;
    if (destination != nullptr)
        m_Reader.Read(destination, size);
    else if (m_Reader.CheckRange(m_Reader.GetPosition(), size))
        m_Reader.Skip(size);
    // Five bytes read from a multiple of 4 are followed by three bytes of padding.
    m_Reader.Align4();
}

void StreamReadTransfer::TransferPPtr(int32_t& instanceID, uint32_t)
{
    // The two fields come in as one 12-byte record.
    PPtrFileForm form;
    m_Reader.ReadInlinePair(form.fileID, form.pathID);
    if (ConvertEndianess())
    {
        SwapEndianBytes(form.fileID);
        SwapEndianBytes(form.pathID);
    }
    // The conversion needs both fields in native order, so it comes after the swap.
    instanceID = PPtrFromFileForm(form, IsSerializingForFile());
}
