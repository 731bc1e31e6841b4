#include "Runtime/Serialize/CachedReaderStream.h"
#include <cstdint>
#include <cstring>

void CachedReaderStream::Read(void* destination, size_t size)
{
    if (size == 0)
        return;
    if (m_Reader.IsOutOfBounds())
    {
        memset(destination, 0, size);
        return;
    }
    CacheReaderBase* source = m_Reader.GetSource();
    if (source != nullptr && size > source->GetBlockSize())
        m_Reader.ReadLarge(destination, size);
    else
        m_Reader.Read(destination, size);
}

void CachedReaderStream::Skip(int64_t size)
{
    if (m_Reader.IsOutOfBounds())
        return;
    if (size < 0)
    {
        SetPosition(GetPosition() + size);
        return;
    }
    m_Reader.Skip(size_t(size));
}

void CachedReaderStream::SetPosition(int64_t position)
{
    if (m_Reader.IsOutOfBounds())
        return;
    if (position < 0)
    {
        m_Reader.OutOfBoundsError(SIZE_MAX / 2, SIZE_MAX / 2);
        return;
    }
    m_Reader.SetPosition(size_t(position));
}

bool CachedReaderStream::CheckRange(int64_t position, int64_t size)
{
    if (m_Reader.IsOutOfBounds())
        return false;
    // Sizes come from stored data: a negative one lies past any data.
    if (position < 0)
        position = INT64_MAX / 2;
    if (size < 0 || size > INT64_MAX / 2)
        size = INT64_MAX / 2;
    return !m_Reader.OutOfBoundsError(size_t(position), size_t(size));
}
