#pragma once
// The kit's RGBX texture (chart colours) and its chunked stream form: one "FORM" chunk of type
// "RTEX" holding "VERS" and then content chunks, of which "BODY" carries the texels. Each chunk is a
// four-character identifier, an unsigned 32-bit length and length bytes.
#include <cstdint>

#include "Platform/GIKit/GeoStream.h"

namespace Geo
{
    class GeoRGBXTexture
    {
    public:
        // From the kit's allocator; Release gives the texels and the object back.
        static GeoRGBXTexture* Create();
        void Release();

        // Reads the stream form at the stream's position; on failure the texture is empty.
        [[nodiscard]] bool ReadFromStream(IGeoInputStream& stream);

        uint32_t GetWidth() const { return m_Width; }
        uint32_t GetHeight() const { return m_Height; }
        const uint32_t* GetExtra() const { return m_Extra; }
        // Width × height texels of four bytes: R, G, B, X.
        const uint8_t* GetTexels() const { return m_Texels; }

    private:
        void Clear();

        uint32_t m_Width = 0;
        uint32_t m_Height = 0;
        uint32_t m_Extra[2] = {};
        uint8_t* m_Texels = nullptr;
    };
}
