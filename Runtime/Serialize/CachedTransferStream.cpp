#include "Runtime/Serialize/CachedTransferStream.h"
#include <cstring>

void CachedTransferStreamReader::Read(void* destination, size_t size)
{
    if (size == 0)
        return;
    // The range is checked before the reader's inline path runs: a stream over an empty source has
    // no block memory at all.
    if (m_Reader.OutOfBoundsError(m_Reader.GetPosition(), size))
    {
        memset(destination, 0, size);
        return;
    }
    if (size <= m_Reader.GetSource()->GetBlockSize())
        m_Reader.Read(destination, size);
    else
        m_Reader.ReadLarge(destination, size);
}

void CachedTransferStreamReader::Skip(int64_t size)
{
    if (m_Reader.IsOutOfBounds() || size == 0)
        return;
    if (size < 0)
    {
        // Moving back past the start is a position out of bounds like any other.
        const size_t back = size_t(-size);
        const size_t position = m_Reader.GetPosition();
        m_Reader.SetPosition(back > position ? SIZE_MAX : position - back);
        return;
    }
    m_Reader.SetPosition(m_Reader.GetPosition() + size_t(size));
}

void CachedTransferStreamReader::Align4()
{
    if (!m_Reader.IsOutOfBounds())
        m_Reader.Align4();
}

core::string CachedTransferStreamReader::GetPath() const
{
    CacheReaderBase* source = m_Reader.GetSource();
    return source != nullptr ? source->GetPath() : core::string("none");
}

void CachedTransferStreamReader::SetPosition(int64_t position)
{
    m_Reader.SetPosition(position < 0 ? SIZE_MAX : size_t(position));
}

bool CachedTransferStreamReader::CheckRange(int64_t position, int64_t size)
{
    if (m_Reader.IsOutOfBounds())
        return false;
    if (position < 0 || size < 0)
    {
        m_Reader.OutOfBoundsError(SIZE_MAX, 0);
        return false;
    }
    // The sum cannot wrap: both are below 2^63.
    return !m_Reader.OutOfBoundsError(size_t(position), size_t(size));
}

void CachedTransferStreamWriter::Write(const void* source, size_t size)
{
    if (size == 0)
        return;
    m_Writer.WriteLarge(source, size);
}

int64_t CachedTransferStreamReader::GetReadableBytes() const
{
    const size_t end = m_Reader.GetReadableEnd();
    const size_t position = m_Reader.GetPosition();
    return m_Reader.IsOutOfBounds() || position > end ? 0 : int64_t(end - position);
}
