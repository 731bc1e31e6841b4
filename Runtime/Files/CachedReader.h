#pragma once
// Block-cached reading: a source seen as equal-sized blocks (CacheReaderBase) and the stream over it
// (CachedReader) with an inline path inside the acquired block and a checked path across blocks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Utilities/CoreString.h"

class ResourceImage;

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() {}
    // Copies a byte range without a stream; false when the bytes could not all be read.
    [[nodiscard]] virtual bool ReadDirect(void* destination, size_t position, size_t size) = 0;
    // Makes a block available: [start, end) holds its valid bytes (empty past the end of the source).
    // False when the block could not be read; nothing of it may then be used.
    [[nodiscard]] virtual bool AcquireBlock(size_t block, uint8_t*& start, uint8_t*& end) = 0;
    virtual void ReleaseBlock(size_t block) = 0;
    virtual size_t GetBlockSize() const = 0;
    virtual core::string GetPath() const = 0;
    virtual size_t GetLength() const = 0;
    virtual void* GetAddressOfMemory();
};

// Copies any byte range of a source block by block; false when a block fails or falls short.
[[nodiscard]] bool ReadThroughBlocks(CacheReaderBase& source, void* destination, size_t position, size_t size);

// Blocks written earlier into memory; owns nothing.
class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    MemoryCacherReadBlocks(uint8_t** blocks, size_t length, size_t blockSize) : m_Blocks(blocks), m_Length(length), m_BlockSize(blockSize) {}
    [[nodiscard]] bool ReadDirect(void* destination, size_t position, size_t size) override { return ReadThroughBlocks(*this, destination, position, size); }
    [[nodiscard]] bool AcquireBlock(size_t block, uint8_t*& start, uint8_t*& end) override;
    void ReleaseBlock(size_t) override {}
    size_t GetBlockSize() const override { return m_BlockSize; }
    core::string GetPath() const override { return core::string("none"); }
    size_t GetLength() const override { return m_Length; }
    void* GetAddressOfMemory() override { return m_Blocks != nullptr ? m_Blocks[0] : nullptr; }
private:
    uint8_t** m_Blocks;
    size_t m_Length;
    size_t m_BlockSize;
};

class CachedReader
{
public:
    CachedReader();

    void InitRead(CacheReaderBase& source, size_t position, size_t size);

    // Inline paths: inside the acquired block a read is a compare and a copy.
    template<class T>
    void Read(T& value)
    {
        if (m_Cur + sizeof(T) <= m_BlockEnd)
        {
            memcpy(&value, m_Cur, sizeof(T));
            m_Cur += sizeof(T);
        }
        else
            Read(&value, sizeof(T));
    }
    void ReadAtPosition(void* destination, size_t position, size_t size)
    {
        const size_t base = m_Block >= 0 ? (size_t)m_Block * m_BlockSize : SIZE_MAX;
        if (position >= base && position - base + size <= (size_t)(m_BlockEnd - m_BlockStart))
        {
            memcpy(destination, m_BlockStart + (position - base), size);
            m_Cur = m_BlockStart + (position - base) + size;
        }
        else
        {
            SetPosition(position);
            Read(destination, size);
        }
    }

    void Read(void* destination, size_t size);      // size at most one block
    void ReadLarge(void* destination, size_t size); // any size
    void Skip(size_t size);
    void Align4();
    void SetPosition(size_t position);
    size_t GetPosition() const { return (size_t)(m_Cur - m_BlockStart) + (size_t)(m_Block < 0 ? 0 : m_Block) * m_BlockSize; }
    size_t End();
    // The bounds check: true (and the corrupted-file message) when the range is outside the file or
    // the stream's range; after the first failure every read yields zeros.
    bool OutOfBoundsError(size_t position, size_t size);
    bool IsOutOfBounds() const { return m_OutOfBounds; }
    // The end of what may be read: the source's length or the stream's range, whichever is less.
    size_t GetReadableEnd() const;

    // The inline window, for callers with a read path of their own: the bytes from *CursorAddress() to
    // *WindowEndAddress() lie inside the acquired block and the stream's range (there are none once
    // the stream is out of bounds); consuming some is advancing the cursor. Both addresses stay valid
    // for the reader's life and follow every block change.
    uint8_t** CursorAddress() { return &m_Cur; }
    uint8_t* const* WindowEndAddress() const { return &m_BlockEnd; }

    CacheReaderBase* GetSource() { return m_Source; }
    ResourceImage* resourceImages[3];

private:
    void AcquireBlockAt(size_t block);
    void ReportCorrupted(const char* reason);

    uint8_t* m_Cur;
    uint8_t* m_BlockStart;
    uint8_t* m_BlockEnd;
    CacheReaderBase* m_Source;
    int32_t m_Block;
    size_t m_BlockSize;
    size_t m_MinPosition;
    size_t m_MaxPosition;
    bool m_OutOfBounds;
};
