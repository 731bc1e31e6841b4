#pragma once
// The GI kit's stream interfaces: its readers take an input stream positioned at the start of an
// object and read it with Read, GetPosition, SetPosition and IsOk; a writer uses the same stream's
// Write. The host implements them over its own files.
#include <cstddef>
#include <cstdint>

namespace Geo
{
    class IGeoInputStream
    {
    public:
        virtual ~IGeoInputStream() {}
        // Reads count elements of elementSize bytes; answers the number of elements read (all or 0).
        virtual size_t Read(void* destination, size_t elementSize, size_t count) = 0;
        // The stream's length in bytes, or kUnknownLength. The kit's readers check every length
        // they find in the data against what is left before they allocate for it.
        virtual uint64_t GetLength() { return kUnknownLength; }
        virtual uint64_t GetPosition() = 0;
        virtual bool SetPosition(uint64_t position) = 0;
        virtual bool GetDirectFlag() = 0;
        virtual bool IsOk() = 0;

        static const uint64_t kUnknownLength = ~uint64_t(0);
    };

    class IGeoStream : public IGeoInputStream
    {
    public:
        virtual size_t Write(const void* source, size_t elementSize, size_t count) = 0;
    };

    // The bytes left after the position, or kUnknownLength when the stream does not know its length.
    uint64_t GeoBytesLeft(IGeoInputStream& stream);
}
