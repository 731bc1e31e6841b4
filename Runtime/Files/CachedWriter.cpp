/*
 * Writes a byte stream into a sink through one acquired block at a time. InitWrite takes block 0,
 * the write calls copy at the cursor and leave block changes to MoveTo, and Finish releases the
 * last block before it hands the sink the final size. InitWrite has to come first, since the other
 * calls use the sink unchecked.
 */
#include "Runtime/Files/CachedWriter.h"
#include "Runtime/Logging/LogAssert.h"

void* CacheWriterBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}

void CachedWriter::InitWrite(CacheWriterBase& sink)
{
    m_Sink = &sink;
    m_Block = 0;
    sink.AcquireBlock(0, m_BlockStart, m_BlockEnd);
    m_Cur = m_BlockStart;
}

void CachedWriter::MoveTo(size_t position)
{
    const size_t blockSize = m_Sink->GetBlockSize();
    const size_t block = position / blockSize;
    if ((int32_t)block != m_Block)
    {
        m_Sink->ReleaseBlock((size_t)m_Block);
        m_Block = (int32_t)block;
        m_Sink->AcquireBlock(block, m_BlockStart, m_BlockEnd);
    }
    m_Cur = m_BlockStart + (position - block * blockSize);
}

void CachedWriter::Write(const void* source, size_t size)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const size_t p = GetPosition();
    const size_t room = m_BlockEnd > m_Cur ? (size_t)(m_BlockEnd - m_Cur) : 0;
    const size_t first = room < size ? room : size;
    // The part that fits is copied before MoveTo releases this block. With 16-byte blocks, the
    // cursor at 12 and 10 bytes to write, 4 go here, MoveTo(22) puts the cursor at 6 in block 1,
    // and the other 6 are copied to the 6 bytes before it.
    memcpy(m_Cur, in, first);
    MoveTo(p + size);
    const size_t rest = size - first;
    if (rest > 0)
        memcpy(m_Cur - rest, in + first, rest);
}

void CachedWriter::WriteLarge(const void* source, size_t size)
{
    // Strictly less: a write that fills the block exactly goes through Write, which moves on to
    // the next block.
    if (m_Cur + size < m_BlockEnd)
    {
        memcpy(m_Cur, source, size);
        m_Cur += size;
        return;
    }
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const size_t blockSize = m_Sink->GetBlockSize();
    while (size > 0)
    {
        const size_t piece = size < blockSize ? size : blockSize;
        Write(in, piece);
        in += piece;
        size -= piece;
    }
}

void CachedWriter::Align4()
{
    const uint8_t zero = 0;
    while (((size_t)(m_Cur - m_BlockStart)) % 4 != 0)
    {
        if (m_Cur + 1 < m_BlockEnd)
            *m_Cur++ = 0;
        else
            Write(&zero, 1);
    }
}

void CachedWriter::SetPosition(size_t position) { MoveTo(position); }

bool CachedWriter::Finish()
{
    // Taken first, because GetPosition computes from m_Block, which is reset below.
    const size_t position = GetPosition();
    m_Sink->ReleaseBlock((size_t)m_Block);
    m_Block = -1;
    return m_Sink->Finish(position);
}
