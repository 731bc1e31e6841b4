#pragma once
// Views of pixel memory (ImageReference) and images that own their pixels (Image), with the
// operations every texture works through: sub-rectangles, copies with format conversion and scaling,
// vertical flip, clear, byte sizes of images and mip chains, mip chain generation, edge padding,
// block copies of compressed data and the decode vector shaders receive for a texture.
#include <cstdint>

// The mode of a copy between two images.
enum ImageBlitMode : int32_t
{
    kImageBlitCopy = 0,       // no scaling: the overlapping top-left region, converted
    kImageBlitPoint = 1,      // point scaling of the whole source onto the whole destination
    kImageBlitBilinear = 2,   // bilinear scaling of the whole source onto the whole destination
    kImageBlitResample = 3,   // high-quality resampling through a working format
};

// A format whose pixels the image code can address: the uncompressed formats but 9 (16-bit alpha)
// and 1001 (8-bit luminance).
bool IsAddressableImageFormat(int32_t format);

class ImageReference
{
public:
    ImageReference() = default;
    // Keeps the pixel pointer only when it is non-null, width and height are at least 1 and the
    // format is addressable; the sizes and the format are kept either way.
    ImageReference(int32_t width, int32_t height, int32_t rowBytes, int32_t format, void* pixels);

    int32_t GetFormat() const { return m_Format; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Pixels; }
    uint8_t* GetRowPtr(int32_t row) const { return m_Pixels + (intptr_t)row * m_RowBytes; }
    bool HasPixels() const { return m_Pixels != nullptr; }

    // The sub-rectangle (x, y, width, height) sharing the pixels: the origin is clamped into the
    // image, the extent cut at its edges; empty when nothing is left.
    ImageReference ClipImage(int32_t x, int32_t y, int32_t width, int32_t height) const;
    // Swaps row i with row height-1-i in place.
    void FlipImageY();
    // Sets every pixel to the colour (bytes R, G, B, A); mask bit 0 writes the colour channels,
    // bit 1 the alpha channel.
    void ClearImage(const uint8_t color[4], uint32_t mask = 3);

protected:
    int32_t m_Format = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RowBytes = 0;
    uint8_t* m_Pixels = nullptr;
};

// An image owning its pixels: row bytes are width times the format's bytes per pixel; the buffer
// holds height rows plus 16 zeroed spare bytes, aligned to 16.
class Image : public ImageReference
{
public:
    Image() = default;
    Image(int32_t width, int32_t height, int32_t format);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;

    // Changes the shape. Without exactSize the buffer is kept when it is large enough, with it only
    // when its footprint is the same; the pixels are neither converted nor cleared.
    void ReformatImage(int32_t width, int32_t height, int32_t format, bool exactSize = false);
    // This image becomes a converted copy of the source.
    void SetImage(const ImageReference& source, bool exactSize = false);

private:
    void Allocate();
    void Free();
};

// Copies the source into the destination; nothing happens unless both have pixels.
void BlitImage(ImageReference& destination, const ImageReference& source, ImageBlitMode mode);
// Copies the source without scaling so that its top-left pixel lands at (x, y) of the destination.
void BlitImage(ImageReference& destination, int32_t x, int32_t y, const ImageReference& source);

// Byte sizes; 0 for a width or height that is not positive.
uint64_t CalculateImageSize(int32_t width, int32_t height, int32_t format);
uint64_t CalculateMipChainSize(int32_t width, int32_t height, int32_t format, int32_t levelCount);
uint64_t CalculateFullMipChainSize(int32_t width, int32_t height, int32_t format);
uint64_t CalculateMipLevelSize(int32_t width, int32_t height, int32_t format, int32_t level);
// Levels of a full mip chain: 1 + the largest floor(log2) of the three sizes; 0 when all are 0.
int32_t CalculateMipMapCount3D(int32_t width, int32_t height, int32_t depth);

// Fills levels 1 and up of a chain whose level 0 (depth slices) is already in the buffer.
void CreateMipMap(uint8_t* buffer, int32_t width, int32_t height, int32_t depth, int32_t format);
// Replicates the last used column and row into the unused part of the image.
void PadImageEdges(ImageReference& image, int32_t usedWidth, int32_t usedHeight);
// Copies the block rows of compressed data into a wider and taller block grid.
void PadCompressedImage(int32_t format, const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, uint8_t* destination,
                        int32_t destinationWidth, int32_t destinationHeight, bool zeroFill);
// Rewrites 8-byte colour blocks as 16-byte blocks with a fully opaque alpha half.
void ConvertDXT1ToDXT5(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination, int32_t destinationWidth);

struct TextureDecodeValues
{
    float x, y, z, w;
};
// The decode vector of a texture usage mode (the texture's m_LightmapFormat) and sRGB sampling.
TextureDecodeValues GetTextureDecodeValues(int32_t usageMode, bool sRGB);
TextureDecodeValues GetTextureDecodeValuesWithIntensity(int32_t usageMode, bool sRGB, int32_t activeColorSpace, float intensity);

// Resizes the source into the destination through the image resampler; the resampler's result
// (non-zero on success, 0 without a resampler).
int ResizeImageThroughResampler(const ImageReference& source, ImageReference& destination, int32_t colorSpace);
