/*
 * Reads an RGBX texture from a chunked stream into a block from the kit's allocator.
 * ReadFromStream empties the texture, checks the FORM, RTEX and VERS opening, then walks the
 * chunks up to the form's end, taking texels from BODY and skipping the rest. Word and
 * chunk-header helpers do the reading and report a short read as false. Failure at whatever stage
 * leaves the texture empty.
 */
#include "Platform/GIKit/GeoRGBXTexture.h"

#include "Platform/GIKit/GeoAllocator.h"

namespace
{
    // Chunk identifiers as the four bytes in file order, read as a little-endian word.
    constexpr uint32_t RGBXChunkId(const char (&text)[5])
    {
        // "FORM" becomes 0x4D524F46. The casts to uint8_t keep a char above 127 from spreading its
        // sign into the higher bytes.
        return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
               uint32_t(uint8_t(text[3])) << 24;
    }

    bool RGBXReadWord(Geo::IGeoInputStream& stream, uint32_t& value)
    {
        // The word is put together byte by byte, so the result does not depend on the host's byte
        // order. On a short read value is left unchanged.
        uint8_t bytes[4];
        if (stream.Read(bytes, 1, 4) != 4)
            return false;
        value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
        return true;
    }

    bool RGBXReadChunkHeader(Geo::IGeoInputStream& stream, uint32_t& id, uint32_t& length)
    {
        return RGBXReadWord(stream, id) && RGBXReadWord(stream, length);
    }
}

namespace Geo
{
    GeoRGBXTexture* GeoRGBXTexture::Create() { return NewObject<GeoRGBXTexture>(); }

    void GeoRGBXTexture::Release()
    {
        Clear();
        DeleteObject(this);
    }

    void GeoRGBXTexture::Clear()
    {
        // AlignedFree accepts null, so clearing an empty texture is fine. The pointer is reset as
        // well, because ReadFromStream and Release may clear again.
        AlignedFree(m_Texels);
        m_Texels = nullptr;
        m_Width = m_Height = 0;
        m_Extra[0] = m_Extra[1] = 0;
    }

    bool GeoRGBXTexture::ReadFromStream(IGeoInputStream& stream)
    {
        Clear();
        uint32_t id = 0, length = 0, formType = 0;
        if (!RGBXReadChunkHeader(stream, id, length) || id != RGBXChunkId("FORM"))
            return false;
        // The length counts from just after the header, so the end is taken before the form type
        // is read. The sum is 64 bits wide.
        const uint64_t formEnd = stream.GetPosition() + length;
        // The form must lie inside the stream: every chunk is checked against the form's end, and so
        // each body's texels against what the stream holds before they are allocated.
        const uint64_t left = GeoBytesLeft(stream);
        if (left != IGeoInputStream::kUnknownLength && length > left)
        {
            ReportError("GeoRGBXTexture: a FORM length of %u bytes with %llu bytes left", length, static_cast<unsigned long long>(left));
            return false;
        }
        if (!RGBXReadWord(stream, formType))
            return false;
        if (formType != RGBXChunkId("RTEX"))
        {
            ReportError("Stream is not a GeoRGBXTexture object");
            return false;
        }
        uint32_t versionLength = 0, version = 0;
        if (!RGBXReadChunkHeader(stream, id, versionLength) || id != RGBXChunkId("VERS"))
            return false;
        // The end comes from the chunk's own length, so a VERS chunk longer than the four bytes
        // read here is stepped over correctly.
        uint64_t chunkEnd = stream.GetPosition() + versionLength;
        if (!RGBXReadWord(stream, version))
            return false;

        bool ok = true;
        for (;;)
        {
            // Each pass first seeks to the end of the previous chunk. That skips whatever part of
            // it was not read, and it is what lets an unknown chunk simply continue.
            stream.SetPosition(chunkEnd);
            if (stream.GetPosition() >= formEnd)
                break;
            if (!RGBXReadChunkHeader(stream, id, length))
            {
                ok = false;
                break;
            }
            chunkEnd = stream.GetPosition() + length;
            if (chunkEnd > formEnd)
            {
                ok = false;
                break;
            }
            if (id != RGBXChunkId("BODY"))
            {
                const char* c = reinterpret_cast<const char*>(&id);
                ReportError("Unknown block : %c%c%c%c\n", c[0], c[1], c[2], c[3]);
                continue;
            }
            uint32_t width = 0, height = 0, extra0 = 0, extra1 = 0;
            if (!RGBXReadWord(stream, width) || !RGBXReadWord(stream, height) || !RGBXReadWord(stream, extra0) ||
                !RGBXReadWord(stream, extra1))
            {
                ok = false;
                break;
            }
            // The texels must lie inside the chunk (and so inside the stream) before they are
            // allocated: a damaged size is refused, not allocated.
            const uint64_t texelBytes = uint64_t(width) * height * 4;
            // The test for 16 comes first because the subtraction would wrap for a shorter chunk.
            // A 2 × 2 body needs 16 bytes of header words and 16 of texels, so a length of at
            // least 32.
            if (length < 16 || texelBytes > uint64_t(length) - 16)
            {
                ReportError("GeoRGBXTexture: a body of %u x %u texels does not fit its %u-byte chunk", width, height, length);
                ok = false;
                break;
            }
            // A form may hold more than one BODY; the last one wins, and the texels of the one
            // before are freed here.
            AlignedFree(m_Texels);
            m_Texels = static_cast<uint8_t*>(AlignedMalloc(size_t(texelBytes), 16));
            // AlignedMalloc returns null for a size of 0, so a null pointer counts as failure only
            // when there are texels to hold.
            if (texelBytes != 0 && (m_Texels == nullptr || stream.Read(m_Texels, 4, size_t(width) * height) != size_t(width) * height))
            {
                ok = false;
                break;
            }
            m_Width = width;
            m_Height = height;
            m_Extra[0] = extra0;
            m_Extra[1] = extra1;
        }
        // A form that claims more bytes than the stream holds is cut short.
        const uint64_t streamLength = stream.GetLength();
        if (ok && stream.IsOk() && (streamLength == IGeoInputStream::kUnknownLength || formEnd <= streamLength))
            return true;
        // This also drops texels from a BODY that was read in full before a later chunk failed.
        Clear();
        return false;
    }
}
