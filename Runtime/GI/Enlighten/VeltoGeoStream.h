#pragma once
// The GI kit's stream over an engine file: the kit's readers (and a kit writer) work on a file the
// engine opened, through a 4096-byte page held in the stream. Small reads inside one page cost one
// file read; reads that cross a page, or are longer than one, go straight to the file.
#include "Platform/GIKit/GeoStream.h"

class FileAccessor;

class VeltoGeoStream : public Geo::IGeoStream
{
public:
    enum { kPageSize = 4096 };
    // The accessor is open and stays the creator's: it closes it after the stream is gone.
    explicit VeltoGeoStream(FileAccessor& accessor);
    ~VeltoGeoStream() override {}

    size_t Read(void* destination, size_t elementSize, size_t count) override;
    // The file's length: the kit's readers check the lengths they find against it.
    uint64_t GetLength() override;
    uint64_t GetPosition() override { return m_Position; }
    // Only the position changes; the page and its bounds stay.
    bool SetPosition(uint64_t position) override
    {
        m_Position = position;
        return true;
    }
    bool GetDirectFlag() override { return m_Direct; }
    bool IsOk() override { return m_Good; }
    // Buffered bytes reach the file only when a later write does not fit the page; there is no
    // flush on destruction.
    size_t Write(const void* source, size_t elementSize, size_t count) override;

private:
    FileAccessor* m_Accessor;
    bool m_Good;
    bool m_Direct;
    uint64_t m_Position;
    uint64_t m_BufferStart;
    uint64_t m_BufferLength;
    uint64_t m_FileLength; // asked for once, on the first GetLength
    bool m_FileLengthKnown;
    uint8_t m_Buffer[kPageSize];
};
