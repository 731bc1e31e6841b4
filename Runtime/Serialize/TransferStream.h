#pragma once
// The byte streams under the streamed transfers and the safe read.
//
// TransferStreamReader and TransferStreamWriter are the narrow interfaces the transfers use: the
// block-cached file streams are adapted to them, and the memory streams below implement them for
// data already in memory. Positions are absolute positions in the stream's source or sink.
#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class TransferStreamReader
{
public:
    virtual ~TransferStreamReader() {}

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
};

class TransferStreamWriter
{
public:
    virtual ~TransferStreamWriter() {}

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
