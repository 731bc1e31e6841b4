/*
 * Read and Write share one position and one buffered window, described by its start and the number
 * of bytes held. Each first tests whether the request lies in the window, then moves the window,
 * and only then loops over the accessor in limited pieces. Buffered writes wait in the window
 * until a later write does not fit. A failed transfer clears the good flag, and nothing here sets
 * it again.
 */
#include "Runtime/GI/Enlighten/VeltoGeoStream.h"

#include <cstring>

#include "Runtime/Files/FileSystemHandler.h"

namespace
{
    // The largest piece a straight read or write asks of the file at once.
    const uint64_t kGeoStreamPieceLimit = 0x20000000;
}

VeltoGeoStream::VeltoGeoStream(FileAccessor& accessor)
    : m_Accessor(&accessor), m_Good(true), m_Direct(false), m_Position(0), m_BufferStart(0), m_BufferLength(0),
      m_FileLength(0), m_FileLengthKnown(false)
{
}

uint64_t VeltoGeoStream::GetLength()
{
    if (!m_FileLengthKnown)
    {
        m_FileLength = m_Accessor->GetFileLength();
        m_FileLengthKnown = true;
    }
    return m_FileLength;
}

size_t VeltoGeoStream::Read(void* destination, size_t elementSize, size_t count)
{
    // Widened before multiplying, so the product cannot wrap where size_t has 32 bits.
    const uint64_t total = uint64_t(elementSize) * count;
    if (total == 0)
        return 0;
    const auto inBuffer = [&]() {
        return m_Position >= m_BufferStart && m_Position + total <= m_BufferStart + m_BufferLength;
    };
    if (!inBuffer())
    {
        // Rounds down to the page start: 16 bytes at position 5000 load the page at 4096 and copy
        // from offset 904. At position 4090 they would end at 4106, past the first page, so no
        // page is loaded.
        const uint64_t page = m_Position / kPageSize * kPageSize;
        if (m_Position + total <= page + kPageSize)
        {
            uint64_t bytesRead = 0;
            if (!m_Accessor->ReadAt(page, kPageSize, m_Buffer, &bytesRead))
            {
                m_BufferLength = 0;
                m_Good = false;
                return 0;
            }
            m_BufferStart = page;
            // The last page of a file may come back short; the second test then compares with what
            // really arrived.
            m_BufferLength = bytesRead;
        }
    }
    if (inBuffer())
    {
        memcpy(destination, m_Buffer + (m_Position - m_BufferStart), size_t(total));
        m_Position += total;
        return count;
    }
    // Across a page boundary, longer than a page, or past the end of the file: straight from the file.
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t remaining = total;
    while (remaining > 0)
    {
        const uint64_t piece = remaining < kGeoStreamPieceLimit ? remaining : kGeoStreamPieceLimit;
        uint64_t bytesRead = 0;
        // Zero bytes count as failure, since the loop would otherwise never end. Pieces read
        // before that have already moved the position.
        if (!m_Accessor->ReadAt(m_Position, piece, out, &bytesRead) || bytesRead == 0)
        {
            m_Good = false;
            return 0;
        }
        out += bytesRead;
        m_Position += bytesRead;
        remaining -= bytesRead < remaining ? bytesRead : remaining;
    }
    m_Direct = true;
    return count;
}

size_t VeltoGeoStream::Write(const void* source, size_t elementSize, size_t count)
{
    const uint64_t total = uint64_t(elementSize) * count;
    const auto bufferTakes = [&]() {
        // The position may touch the end of the held bytes but not pass it, or a gap of unset
        // bytes would reach the file.
        return m_Position >= m_BufferStart && m_Position + total <= m_BufferStart + kPageSize &&
               m_Position <= m_BufferStart + m_BufferLength;
    };
    if (!bufferTakes())
    {
        if (m_BufferLength != 0)
        {
            uint64_t written = 0;
            if (!m_Accessor->WriteAt(m_BufferStart, m_BufferLength, m_Buffer, &written) || written != m_BufferLength)
            {
                m_Good = false;
                return 0;
            }
            m_BufferLength = 0;
        }
        // The write window starts at the position itself, unaligned, so any request up to 4096
        // bytes now fits.
        m_BufferStart = m_Position;
    }
    if (bufferTakes())
    {
        memcpy(m_Buffer + (m_Position - m_BufferStart), source, size_t(total));
        const uint64_t end = m_Position + total - m_BufferStart;
        // Rewriting earlier bytes must not shorten the window: with 100 held, 10 bytes at offset
        // 20 end at 30 and the length stays 100.
        m_BufferLength = end > m_BufferLength ? end : m_BufferLength;
        m_Position += total;
        return count;
    }
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t remaining = total;
    while (remaining > 0)
    {
        const uint64_t piece = remaining < kGeoStreamPieceLimit ? remaining : kGeoStreamPieceLimit;
        uint64_t written = 0;
        if (!m_Accessor->WriteAt(m_Position, piece, in, &written) || written == 0)
        {
            m_Good = false;
            return 0;
        }
        in += written;
        m_Position += written;
        remaining -= written < remaining ? written : remaining;
    }
    return count;
}
