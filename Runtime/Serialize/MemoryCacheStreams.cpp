#include "Runtime/Serialize/MemoryCacheStreams.h"
#include <cstring>

// ---------------------------------------------------------------------------------------------------
// Writer

bool MemoryCacheWriter::Finish(size_t finalSize)
{
    if (finalSize <= m_Output.size())
        m_Output.resize_uninitialized(finalSize);
    else
        m_Failed = true;  // bytes were never handed out for that length
    m_Output.shrink_to_fit();
    return !m_Failed;
}

void MemoryCacheWriter::AcquireBlock(size_t block, uint8_t*& start, uint8_t*& end)
{
    ++m_LockCount;
    const size_t needed = block * kMemoryCacheBlockSize + kMemoryCacheBlockSize;
    if (m_Output.size() < needed)
        m_Output.resize_uninitialized(needed, true);
    if (m_Output.size() < needed)
    {
        // The array could not grow: the block's bytes go to scratch memory and finishing fails.
        m_Failed = true;
        start = m_Scratch;
        end = m_Scratch + kMemoryCacheBlockSize;
        return;
    }
    start = m_Output.data() + block * kMemoryCacheBlockSize;
    end = start + kMemoryCacheBlockSize;
}

void MemoryCacheWriter::ReleaseBlock(size_t)
{
    --m_LockCount;
}

core::string MemoryCacheWriter::GetPath() const
{
    return core::string("MemoryStream");
}

// ---------------------------------------------------------------------------------------------------
// Reader

bool MemoryCacheReader::ReadDirect(void* destination, size_t position, size_t size)
{
    const size_t length = m_Source.size();
    if (position > length || size > length - position)
        return false;
    if (size != 0)
        memcpy(destination, m_Source.data() + position, size);
    return true;
}

bool MemoryCacheReader::AcquireBlock(size_t block, uint8_t*& start, uint8_t*& end)
{
    ++m_LockCount;
    const size_t length = m_Source.size();
    const size_t offset = block * kMemoryCacheBlockSize;
    if (block >= length / kMemoryCacheBlockSize + 1 || offset >= length)
    {
        start = nullptr;
        end = nullptr;
        return true;
    }
    const size_t left = length - offset;
    start = const_cast<uint8_t*>(m_Source.data()) + offset;
    end = start + (left < kMemoryCacheBlockSize ? left : kMemoryCacheBlockSize);
    return true;
}

void MemoryCacheReader::ReleaseBlock(size_t)
{
    --m_LockCount;
}

core::string MemoryCacheReader::GetPath() const
{
    return core::string("MemoryStream");
}
