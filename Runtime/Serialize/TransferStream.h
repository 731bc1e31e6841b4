#pragma once
// The byte streams under the streamed transfers and the safe read.
//
// TransferStreamReader and TransferStreamWriter are the narrow interfaces the transfers use: the
// block-cached file streams are adapted to them, and the memory streams below implement them for
// data already in memory. Positions are absolute positions in the stream's source or sink.
//
// Both offer an inline path for small values: a stream may lend the transfers a window of ready bytes
// (the current cache block), which they read or write directly, calling into the stream only at the
// window's end. A stream without a window leaves it empty and serves every value through its
// virtual functions.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

// The window of ready bytes a stream may lend: the bytes from *m_Cursor to *m_WindowEnd may be
// consumed by advancing *m_Cursor. A stream that has one points both at its own state, so the window
// follows every block change the stream makes; a cursor at or past the end means an empty window.
class TransferStreamWindow
{
protected:
    void SetWindow(uint8_t** cursor, uint8_t* const* end)
    {
        m_Cursor = cursor;
        m_WindowEnd = end;
    }

    uint8_t** m_Cursor = &m_NoWindow;
    uint8_t* const* m_WindowEnd = &m_NoWindow;

private:
    uint8_t* m_NoWindow = nullptr;
};

class TransferStreamReader : protected TransferStreamWindow
{
public:
    TransferStreamReader() = default;
    TransferStreamReader(const TransferStreamReader&) = delete;
    TransferStreamReader& operator=(const TransferStreamReader&) = delete;
    virtual ~TransferStreamReader() {}

    // Read for values of at least one byte: straight from the window when they lie inside it.
    void ReadInline(void* destination, size_t size)
    {
        uint8_t*& cursor = *m_Cursor;
        if (*m_WindowEnd - cursor >= ptrdiff_t(size))
        {
            memcpy(destination, cursor, size);
            cursor += size;
        }
        else
            Read(destination, size);
    }
    // A 12-byte record of a 32-bit and a 64-bit value, each loaded from the window with its own
    // width (copying the record whole and taking the 64-bit value from the copy would load across
    // two fresh stores and wait for both).
    void ReadInlinePair(int32_t& first, int64_t& second)
    {
        uint8_t*& cursor = *m_Cursor;
        if (*m_WindowEnd - cursor >= 12)
        {
            memcpy(&first, cursor, 4);
            memcpy(&second, cursor + 4, 8);
            cursor += 12;
            return;
        }
        uint8_t record[12];
        Read(record, sizeof(record));
        memcpy(&first, record, 4);
        memcpy(&second, record + 4, 8);
    }
    // The bytes left in the window (all of them readable).
    size_t WindowBytes() const
    {
        const ptrdiff_t left = *m_WindowEnd - *m_Cursor;
        return left > 0 ? size_t(left) : 0;
    }

    // Copies size bytes from the current position and advances. Bytes outside the readable range are
    // reported (see CheckRange) and delivered as zeros; once that happened every read yields zeros.
    virtual void Read(void* destination, size_t size) = 0;
    // Advances by size bytes without copying.
    virtual void Skip(int64_t size) = 0;
    // Advances to the next multiple of 4.
    virtual void Align4() = 0;
    virtual int64_t GetPosition() const = 0;
    // Moves to an absolute position (ignored once the stream is out of bounds).
    virtual void SetPosition(int64_t position) = 0;
    // The bounds check: false when [position, position + size) leaves the readable range; the first
    // failure posts the corrupted-data message and marks the stream out of bounds.
    virtual bool CheckRange(int64_t position, int64_t size) = 0;
    virtual bool IsOutOfBounds() const = 0;
    // The name of the source, for error messages.
    virtual core::string GetPath() const = 0;
    // The bytes readable from the current position to the end of the readable range (0 once out of
    // bounds).
    virtual int64_t GetReadableBytes() const = 0;
};

class TransferStreamWriter : protected TransferStreamWindow
{
public:
    TransferStreamWriter() = default;
    TransferStreamWriter(const TransferStreamWriter&) = delete;
    TransferStreamWriter& operator=(const TransferStreamWriter&) = delete;
    virtual ~TransferStreamWriter() {}

    // Write for values of at least one byte: straight into the window when they fit (the window's
    // last byte stays free, so the cursor never reaches its end).
    void WriteInline(const void* source, size_t size)
    {
        uint8_t*& cursor = *m_Cursor;
        if (*m_WindowEnd - cursor > ptrdiff_t(size))
        {
            memcpy(cursor, source, size);
            cursor += size;
        }
        else
            Write(source, size);
    }

    virtual void Write(const void* source, size_t size) = 0;
    // Writes zero bytes up to the next multiple of 4.
    virtual void Align4() = 0;
    virtual int64_t GetPosition() const = 0;
};

// Posts the corrupted-data message of a stream over the named source.
void PostStreamOutOfBoundsError(const char* path);

// Reads a block of memory; the readable range is [minimum, maximum) of [0, size).
class MemoryStreamReader : public TransferStreamReader
{
public:
    MemoryStreamReader(const void* data, size_t size, const char* path = "memory");
    // Limits reading to [minimum, maximum) (clipped to the data) and moves to minimum.
    void SetRange(int64_t minimum, int64_t maximum);

    void Read(void* destination, size_t size) override;
    void Skip(int64_t size) override;
    void Align4() override;
    int64_t GetPosition() const override { return m_Position; }
    void SetPosition(int64_t position) override;
    bool CheckRange(int64_t position, int64_t size) override;
    bool IsOutOfBounds() const override { return m_OutOfBounds; }
    core::string GetPath() const override { return m_Path; }
    int64_t GetReadableBytes() const override { return m_OutOfBounds || m_Position > m_Maximum ? 0 : m_Maximum - m_Position; }

private:
    const uint8_t* m_Data;
    int64_t m_Length;
    int64_t m_Position;
    int64_t m_Minimum;
    int64_t m_Maximum;
    bool m_OutOfBounds;
    core::string m_Path;
};

// Appends to a growable byte array.
class MemoryStreamWriter : public TransferStreamWriter
{
public:
    explicit MemoryStreamWriter(dynamic_array<uint8_t>& output) : m_Output(output) {}

    void Write(const void* source, size_t size) override;
    void Align4() override;
    int64_t GetPosition() const override { return int64_t(m_Output.size()); }

private:
    dynamic_array<uint8_t>& m_Output;
};
