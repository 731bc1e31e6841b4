#pragma once
// Encoding a texture's pixels into an image file in memory: PNG through libpng, JPEG through
// libjpeg, OpenEXR through the engine's own writer. Texture rows are written from the last to the
// first. A failing encoder appends nothing.
#include <cstdint>
#include <vector>

class ImageReference;
class Texture2D;

enum ImageEncodeKind : int32_t
{
    kImageEncodePNG = 0,
    kImageEncodeJPG = 1,
    kImageEncodeEXR = 2,
};

// EXR flags: bit 0 writes 32-bit floats instead of halves; bit 1 ZIP, bit 2 RLE, bit 3 PIZ
// compression (ZIP wins over RLE, RLE over PIZ).
enum ExrEncodeFlags : uint32_t
{
    kExrEncodeFloat = 1,
    kExrEncodeZIP = 2,
    kExrEncodeRLE = 4,
    kExrEncodePIZ = 8,
};

[[nodiscard]] bool EncodeTextureTo(Texture2D& texture, std::vector<uint8_t>& out, int32_t kind, uint32_t flags);
[[nodiscard]] bool EncodeImagePNG(const ImageReference& image, std::vector<uint8_t>& out);
[[nodiscard]] bool EncodeImageJPG(const ImageReference& image, std::vector<uint8_t>& out, int32_t quality);
[[nodiscard]] bool EncodeImageEXR(const ImageReference& image, std::vector<uint8_t>& out, uint32_t flags);
