#pragma once
// The block-cached streams over a byte array in memory: a sink that grows the array as blocks are
// written and a source that hands out the array's bytes block by block. Blocks are 256 bytes; block i
// covers bytes [256 i, 256 i + 256). Both report the stream name "MemoryStream". The arrays belong
// to the caller and must not be touched by anyone else while a stream works on them.
#include <cstddef>
#include <cstdint>
#include "Runtime/Files/CachedReader.h"
#include "Runtime/Files/CachedWriter.h"
#include "Runtime/Utilities/dynamic_array.h"

enum : size_t
{
    kMemoryCacheBlockSize = 256,
};

class MemoryCacheWriter : public CacheWriterBase
{
public:
    explicit MemoryCacheWriter(dynamic_array<uint8_t>& output) : m_Output(output), m_LockCount(0), m_Failed(false) {}

    // The array takes the final size and, when it owns its storage, storage of exactly that size.
    // False when a block could not be provided while writing (the bytes of that block are lost).
    [[nodiscard]] bool Finish(size_t finalSize) override;
    // Grows the array to hold the whole block (doubling its capacity when that is more).
    void AcquireBlock(size_t block, uint8_t*& start, uint8_t*& end) override;
    void ReleaseBlock(size_t block) override;
    size_t GetBlockSize() const override { return kMemoryCacheBlockSize; }
    core::string GetPath() const override;

    int32_t GetLockCount() const { return m_LockCount; }

private:
    dynamic_array<uint8_t>& m_Output;
    int32_t m_LockCount;
    bool m_Failed;
    uint8_t m_Scratch[kMemoryCacheBlockSize];  // takes the writes of a block the array could not grow to
};

class MemoryCacheReader : public CacheReaderBase
{
public:
    explicit MemoryCacheReader(const dynamic_array<uint8_t>& source) : m_Source(source), m_LockCount(0) {}

    // False (copying nothing) when the range leaves the array.
    [[nodiscard]] bool ReadDirect(void* destination, size_t position, size_t size) override;
    // [data + 256 i, data + 256 i + min(256, length - 256 i)); both null for a block at or past the
    // end of the array.
    [[nodiscard]] bool AcquireBlock(size_t block, uint8_t*& start, uint8_t*& end) override;
    void ReleaseBlock(size_t block) override;
    size_t GetBlockSize() const override { return kMemoryCacheBlockSize; }
    core::string GetPath() const override;
    size_t GetLength() const override { return m_Source.size(); }
    void* GetAddressOfMemory() override { return const_cast<uint8_t*>(m_Source.data()); }

    int32_t GetLockCount() const { return m_LockCount; }

private:
    const dynamic_array<uint8_t>& m_Source;
    int32_t m_LockCount;
};
