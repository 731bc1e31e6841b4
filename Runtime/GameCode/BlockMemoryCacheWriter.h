#pragma once
// An in-memory sink for the block-cached writer made of separate 256-byte blocks: a stream of any
// length is written without ever growing one contiguous buffer, and the blocks are reused by the
// next stream written from the start. The written bytes are read back through a
// MemoryCacherReadBlocks over GetBlocks() and GetLength().
#include <cstddef>
#include <cstdint>
#include "Runtime/Files/CachedWriter.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    enum : size_t
    {
        kBlockSize = 256,
        kInitialBlockCapacity = 256,
    };

    explicit BlockMemoryCacheWriter(MemLabelId label);
    ~BlockMemoryCacheWriter() override;
    BlockMemoryCacheWriter(const BlockMemoryCacheWriter&) = delete;
    BlockMemoryCacheWriter& operator=(const BlockMemoryCacheWriter&) = delete;

    // Records the length and keeps (length / 256) + 1 blocks, freeing the others.
    [[nodiscard]] bool Finish(size_t size) override;
    // Makes the list at least block + 1 long, then hands out that block.
    void AcquireBlock(size_t block, uint8_t*& start, uint8_t*& end) override;
    void ReleaseBlock(size_t block) override;
    size_t GetBlockSize() const override { return kBlockSize; }
    core::string GetPath() const override;
    virtual size_t GetLength() const { return size_t(m_Size); }

    uint8_t** GetBlocks() { return m_Blocks.data(); }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    int32_t GetLockCount() const { return m_LockCount; }

private:
    uint64_t m_Size;
    int32_t m_LockCount;
    MemLabelId m_Label;
    dynamic_array<uint8_t*> m_Blocks;
    uint8_t m_Scratch[kBlockSize];  // takes the writes of a block that could not be allocated
    bool m_Failed;
};
