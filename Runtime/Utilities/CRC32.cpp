#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/UTF16String.h"

namespace
{
    struct CRCTable
    {
        uint32_t entries[256];
        constexpr CRCTable() : entries()
        {
            for (uint32_t i = 0; i < 256; ++i)
            {
                uint32_t c = i;
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                entries[i] = c;
            }
        }
    };
    constexpr CRCTable kCRCTable;
}

uint32_t CRCFeed(uint32_t crc, const void* bytes, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i)
        crc = kCRCTable.entries[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t ComputeCRC32OfManagedString(const uint16_t* chars, int length)
{
    uint32_t crc = CRCBegin();
    if (chars == nullptr || length <= 0)
        return CRCDone(crc);

    bool ascii = true;
    for (int i = 0; i < length && ascii; ++i)
        ascii = chars[i] < 128;

    if (ascii)
    {
        uint8_t buffer[256];
        int done = 0;
        while (done < length)
        {
            int n = length - done < 256 ? length - done : 256;
            for (int i = 0; i < n; ++i)
                buffer[i] = (uint8_t)chars[done + i];
            crc = CRCFeed(crc, buffer, (size_t)n);
            done += n;
        }
        return CRCDone(crc);
    }

    // Encoded piece by piece; a surrogate pair is never split between pieces.
    char utf8[256 * 3 + 4];
    int done = 0;
    while (done < length)
    {
        int n = length - done < 256 ? length - done : 256;
        if (done + n < length && chars[done + n - 1] >= 0xD800 && chars[done + n - 1] <= 0xDBFF)
            --n;
        size_t bytes = ConvertUTF16ToUTF8(chars + done, n, utf8);
        crc = CRCFeed(crc, utf8, bytes);
        done += n;
    }
    return CRCDone(crc);
}
