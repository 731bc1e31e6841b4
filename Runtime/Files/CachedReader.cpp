/*
 * Reads a bounded range of a block source through a cursor into the one block it holds. InitRead
 * sets the range and acquires the first block, SetPosition swaps blocks as the cursor moves, and
 * End gives the last one back and returns the final position. The first failure sets
 * m_OutOfBounds, after which Read and ReadLarge yield zeros until the next InitRead. Also here are
 * a cursorless read across blocks and the block lookup of an in-memory source.
 */
#include "Runtime/Files/CachedReader.h"
#include "Runtime/Files/DataDamage.h"
#include "Runtime/Logging/LogAssert.h"
#include <string>

namespace
{
    // Where the stream points when it holds no readable block: an empty range.
    uint8_t gNoBlock[1];
}

void* CacheReaderBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

bool ReadThroughBlocks(CacheReaderBase& source, void* destination, size_t position, size_t size)
{
    const size_t blockSize = source.GetBlockSize();
    uint8_t* out = static_cast<uint8_t*>(destination);
    while (size > 0)
    {
        // With blocks of 256 bytes, 10 bytes from position 250 take 6 from block 0 at offset 250,
        // then 4 from the start of block 1. On failure the destination may be partly written.
        const size_t block = position / blockSize;
        const size_t inBlock = position - block * blockSize;
        uint8_t* start = nullptr;
        uint8_t* end = nullptr;
        if (!source.AcquireBlock(block, start, end))
            return false;
        const size_t available = (size_t)(end - start) > inBlock ? (size_t)(end - start) - inBlock : 0;
        const size_t n = available < size ? available : size;
        if (n > 0)
            memcpy(out, start + inBlock, n);
        source.ReleaseBlock(block);
        if (n == 0)
            return false; // the block ends before the range does
        out += n;
        position += n;
        size -= n;
    }
    return true;
}

bool MemoryCacherReadBlocks::AcquireBlock(size_t block, uint8_t*& start, uint8_t*& end)
{
    const size_t offset = block * m_BlockSize;
    // A block past the end is an empty range, not an error. The last block may be short: of 700
    // bytes in blocks of 256, block 2 starts at 512 and ends after 188.
    if (offset >= m_Length)
    {
        start = end = gNoBlock;
        return true;
    }
    start = m_Blocks[block];
    const size_t left = m_Length - offset;
    end = start + (left < m_BlockSize ? left : m_BlockSize);
    return true;
}

CachedReader::CachedReader()
    : m_Cur(gNoBlock), m_BlockStart(gNoBlock), m_BlockEnd(gNoBlock), m_Source(nullptr), m_Block(-1), m_BlockSize(1),
      m_MinPosition(0), m_MaxPosition(0), m_OutOfBounds(false)
{
    resourceImages[0] = resourceImages[1] = resourceImages[2] = nullptr;
}

void CachedReader::ReportCorrupted(const char* reason)
{
    std::string message = "The file '";
    message += m_Source != nullptr ? m_Source->GetPath().c_str() : "";
    message += "' is corrupted! Remove it and launch velto again!\n[";
    message += reason;
    message += "]";
    ErrorString(message.c_str());
    NoteDamagedDataFile(m_Source != nullptr ? m_Source->GetPath().c_str() : "", reason);
    // The block's start is left alone, so End can still tell that a block is held and release it.
    m_OutOfBounds = true;
    // Nothing more is read inline: every read takes the checked path and yields zeros.
    m_BlockEnd = m_BlockStart;
}

void CachedReader::AcquireBlockAt(size_t block)
{
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    m_Block = (int32_t)block;
    if (!m_Source->AcquireBlock(block, start, end))
    {
        // A block that did not read holds no data for the stream: nothing more is read from it.
        m_Source->ReleaseBlock(block);
        m_BlockStart = m_BlockEnd = gNoBlock;
        ReportCorrupted("Block read failed!");
        return;
    }
    m_BlockStart = start;
    m_BlockEnd = end;
    // The inline paths read up to the block's end: it never lies past the stream's range.
    const size_t blockBase = block * m_BlockSize;
    // With blocks of 256 and a range ending at 600, block 2 starts at 512 and is cut to 88 bytes.
    if (m_MaxPosition <= blockBase)
        m_BlockEnd = m_BlockStart;
    else if (m_MaxPosition - blockBase < (size_t)(m_BlockEnd - m_BlockStart))
        m_BlockEnd = m_BlockStart + (m_MaxPosition - blockBase);
}

// A block held from an earlier range is not released here, so End has to come before another
// InitRead.
void CachedReader::InitRead(CacheReaderBase& source, size_t position, size_t size)
{
    m_Source = &source;
    m_BlockSize = source.GetBlockSize();
    m_MinPosition = position;
    m_MaxPosition = position + size;
    m_OutOfBounds = false;
    const size_t block = position / m_BlockSize;
    AcquireBlockAt(block);
    const size_t blockBase = block * m_BlockSize;
    m_Cur = m_BlockStart + (position - blockBase);
    if (m_BlockStart == gNoBlock)
        m_Cur = gNoBlock;
}

bool CachedReader::OutOfBoundsError(size_t position, size_t size)
{
    if (m_OutOfBounds)
        return true;
    if (position + size > m_Source->GetLength())
        ReportCorrupted("Position out of bounds!");
    // The end of the range is itself a valid position: with a range up to 300, position 300 passes
    // with size 0 and fails with size 1.
    if (position + size > m_MaxPosition)
        ReportCorrupted("Position out of bounds!");
    if (position < m_MinPosition)
        ReportCorrupted("Position out of bounds!");
    return m_OutOfBounds;
}

void CachedReader::SetPosition(size_t position)
{
    if (OutOfBoundsError(position, 0))
        return;
    const size_t block = position / m_BlockSize;
    if ((int32_t)block != m_Block)
    {
        if (m_Block >= 0 && m_BlockStart != gNoBlock)
            m_Source->ReleaseBlock((size_t)m_Block);
        AcquireBlockAt(block);
        if (m_OutOfBounds)
        {
            m_Cur = gNoBlock;
            return;
        }
    }
    m_Cur = m_BlockStart + (position - block * m_BlockSize);
}

void CachedReader::Read(void* destination, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    const size_t p = GetPosition();
    if (OutOfBoundsError(p, size))
    {
        memset(out, 0, size);
        return;
    }
    // The cursor may sit at or beyond the end of the held block, for instance after a direct read
    // in ReadLarge. This brings in the block that p lies in.
    SetPosition(p);
    if (m_OutOfBounds)
    {
        memset(out, 0, size);
        return;
    }
    const size_t inBlock = m_BlockEnd > m_Cur ? (size_t)(m_BlockEnd - m_Cur) : 0;
    const size_t first = inBlock < size ? inBlock : size;
    memcpy(out, m_Cur, first);
    if (first == size)
    {
        m_Cur += size;
        return;
    }
    // The rest is copied from behind the new cursor. With blocks of 256, 10 bytes from 250 take 6
    // here, then the cursor goes to 260, 4 bytes into block 1, and those 4 are copied. This works
    // across one block boundary; a read spanning more is reported as corrupted, so larger sizes
    // belong in ReadLarge.
    SetPosition(p + size);
    const size_t rest = size - first;
    if (m_OutOfBounds || (size_t)(m_Cur - m_BlockStart) < rest)
    {
        memset(out + first, 0, rest);
        if (!m_OutOfBounds)
            ReportCorrupted("Block read failed!");
        return;
    }
    memcpy(out + first, m_Cur - rest, rest);
}

void CachedReader::ReadLarge(void* destination, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (m_Cur + size <= m_BlockEnd)
    {
        memcpy(out, m_Cur, size);
        m_Cur += size;
        return;
    }
    size_t p = GetPosition();
    if (OutOfBoundsError(p, size))
    {
        memset(out, 0, size);
        return;
    }
    // Reads up to a block boundary first, so that whole blocks can bypass the held one. With
    // blocks of 256, 1000 bytes from 250 split into 6, then 768 read directly, then 226 through
    // Read.
    if (p % m_BlockSize != 0)
    {
        size_t head = m_BlockSize - p % m_BlockSize;
        if (head > size)
            head = size;
        Read(out, head);
        out += head;
        size -= head;
        p += head;
    }
    const size_t length = m_Source->GetLength();
    const size_t limit = (p + size < length ? p + size : length) - p;
    const size_t blocks = limit / m_BlockSize;
    if (blocks >= 1)
    {
        const size_t bytes = blocks * m_BlockSize;
        if (!m_Source->ReadDirect(out, p, bytes))
        {
            memset(out, 0, size);
            ReportCorrupted("Block read failed!");
            return;
        }
        // The held block is not swapped here; the cursor just moves beyond it, and the next Read
        // or SetPosition acquires the right block.
        m_Cur += bytes;
        out += bytes;
        size -= bytes;
    }
    while (size > 0 && !m_OutOfBounds)
    {
        const size_t piece = size < m_BlockSize ? size : m_BlockSize;
        Read(out, piece);
        out += piece;
        size -= piece;
    }
    if (size > 0)
        memset(out, 0, size);
}

void CachedReader::Skip(size_t size)
{
    if (m_Cur + size > m_BlockEnd)
        SetPosition(GetPosition() + size);
    else
        m_Cur += size;
}

void CachedReader::Align4()
{
    // Aligns the offset within the block, not the memory address: 5 becomes 8, and 8 stays. This
    // matches the stream's alignment as long as the block size is a multiple of 4.
    const uint32_t offset = (uint32_t)(m_Cur - m_BlockStart);
    m_Cur = m_BlockStart + ((offset + 3u) & ~3u);
}

size_t CachedReader::End()
{
    const size_t position = GetPosition();
    // Called for its report: Align4 moves the cursor without a range check, so an overrun may
    // first show up here.
    OutOfBoundsError(position, 0);
    if (m_Block >= 0 && m_BlockStart != gNoBlock)
        m_Source->ReleaseBlock((size_t)m_Block);
    m_Block = -1;
    m_Cur = m_BlockStart = m_BlockEnd = gNoBlock;
    return position;
}

size_t CachedReader::GetReadableEnd() const
{
    const size_t length = m_Source != nullptr ? m_Source->GetLength() : 0;
    return length < m_MaxPosition ? length : m_MaxPosition;
}
