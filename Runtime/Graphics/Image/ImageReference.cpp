/*
 * Implements image views, the image that owns its pixels, and the copying, resampling, size, mip
 * and padding routines built on them, plus vectors of texture decode constants. A view with an
 * unusable size or format keeps its description but no pixel pointer, and most routines test for
 * that and return quietly. Copies end in the blitter; a resampled copy first picks a working
 * format and converts around the scaling step as needed. Chain sizes are sums of level sizes, and
 * the mip builder expects its levels back to back in one buffer.
 */
#include "Runtime/Graphics/Image/ImageReference.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageBlitter.h"
#include "Runtime/Graphics/Image/ImageClearFlip.h"
#include "Runtime/Graphics/Image/ImageServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatToHalf.h"
#include "Runtime/Memory/MemoryMacros.h"

// The gate for formats whose pixels can be reached as row start plus x times bytes per pixel.
// Formats such as 10 and 12, which CalculateImageSize counts in 4x4 blocks, fail it, so neither a
// view nor an Image ever holds pixels of them.
bool IsAddressableImageFormat(int32_t format)
{
    return (format >= 1 && format <= 8) || (format >= 13 && format <= 23) || format == 62 || format == 63 ||
           format == kTexFormatABGR32 || format == kTexFormatARGB1555;
}

ImageReference::ImageReference(int32_t width, int32_t height, int32_t rowBytes, int32_t format, void* pixels)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes)
{
    // Size and format are recorded even when the pointer is refused, so a nonzero width does not
    // prove there are pixels; callers have to ask HasPixels.
    if (pixels != nullptr && width >= 1 && height >= 1 && IsAddressableImageFormat(format))
        m_Pixels = static_cast<uint8_t*>(pixels);
}

ImageReference ImageReference::ClipImage(int32_t x, int32_t y, int32_t width, int32_t height) const
{
    if (!HasPixels())
        return ImageReference(0, 0, m_RowBytes, m_Format, nullptr);
    // The 64-bit sums keep start plus size from overflowing. On a view 100 pixels wide, x = 90
    // with width 30 leaves 10 pixels, while x = -10 with width 30 starts at 0 and still spans 30.
    const int64_t cx = x < 0 ? 0 : std::min(x, m_Width);
    const int64_t cy = y < 0 ? 0 : std::min(y, m_Height);
    int64_t cw = std::min<int64_t>(cx + width, m_Width) - cx;
    int64_t ch = std::min<int64_t>(cy + height, m_Height) - cy;
    if (cw < 1)
        cw = 0;
    if (ch < 1)
        ch = 0;
    // The result points into the same memory and keeps the parent's row stride, so it is valid
    // only as long as the parent's pixels. An empty overlap has a zero side, which makes the
    // constructor drop the pointer.
    uint8_t* pixels = m_Pixels + cx * GetBytesPerPixel(m_Format) + cy * (int64_t)m_RowBytes;
    return ImageReference((int32_t)cw, (int32_t)ch, m_RowBytes, m_Format, pixels);
}

void ImageReference::FlipImageY()
{
    if (HasPixels())
        ::FlipImageY(*this);
}

void ImageReference::ClearImage(const uint8_t color[4], uint32_t mask)
{
    if (HasPixels())
        ClearImagePixels(*this, color, mask);
}

Image::Image(int32_t width, int32_t height, int32_t format)
{
    m_Width = width;
    m_Height = height;
    m_Format = format;
    // The row size has to be set before Allocate, which computes the block size from it.
    m_RowBytes = GetRowBytesFromWidthAndFormat(width, format);
    Allocate();
}

Image::~Image() { Free(); }

// Copies the view, then takes the pointer away from the other image so that only one destructor
// frees the block. The moved-from image keeps its size and format but has no pixels.
Image::Image(Image&& other) noexcept : ImageReference(other)
{
    other.m_Pixels = nullptr;
}

Image& Image::operator=(Image&& other) noexcept
{
    // Without this test a self-move would free the pixels and then keep the dangling pointer's
    // fields.
    if (this != &other)
    {
        Free();
        static_cast<ImageReference&>(*this) = other;
        other.m_Pixels = nullptr;
    }
    return *this;
}

void Image::Allocate()
{
    // The old pointer is overwritten without being freed, so any block must be released with Free
    // first, as ReformatImage does.
    m_Pixels = nullptr;
    if (m_Width < 1 || m_Height < 1 || m_Format < 1 || !IsAddressableImageFormat(m_Format))
        return;
    const size_t bytes = (size_t)m_Height * (size_t)m_RowBytes;
    // The 16 extra bytes let a wide read run a little past the last row and find zeros. Only this
    // tail is cleared; the pixels themselves start uninitialised.
    m_Pixels = static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(kMemNewDelete, bytes + 16, 16));
    if (m_Pixels != nullptr)
        std::memset(m_Pixels + bytes, 0, 16);
}

void Image::Free()
{
    if (m_Pixels != nullptr)
        VELTO_FREE(kMemNewDelete, m_Pixels);
    m_Pixels = nullptr;
}

// Changes size and format, reusing the block when it is large enough, or only when the footprint
// is equal if exactSize is set. Pixels are neither converted nor cleared, so the contents must be
// treated as undefined afterwards.
void Image::ReformatImage(int32_t width, int32_t height, int32_t format, bool exactSize)
{
    // This has to be read before the fields change. It comes from the current dimensions, not from
    // the allocation's real size, so an image shrunk in place and then enlarged again is
    // reallocated even if the block would have fitted.
    const int64_t oldFootprint = (int64_t)m_Height * m_RowBytes + GetBytesPerPixel(m_Format);
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_RowBytes = GetRowBytesFromWidthAndFormat(width, format);
    const int64_t newFootprint = (int64_t)m_Height * m_RowBytes + GetBytesPerPixel(m_Format);
    const bool keep = m_Pixels != nullptr && (exactSize ? oldFootprint == newFootprint : oldFootprint >= newFootprint) &&
                      width >= 1 && height >= 1 && IsAddressableImageFormat(format);
    if (keep)
        return;
    Free();
    Allocate();
}

void Image::SetImage(const ImageReference& source, bool exactSize)
{
    if (&source == this)
        return;
    // Reformatting may free this image's block before the copy below reads the source, so the
    // source must not be a view into this image's own pixels.
    ReformatImage(source.GetWidth(), source.GetHeight(), source.GetFormat(), exactSize);
    if (HasPixels() && source.HasPixels())
        BlitImageRemap(source, *this, kImageBlitCopy);
}

// ---- Copies.
namespace
{
    // Working formats of resampled blits, in order of preference.
    constexpr int32_t kResampleFormats[] = {1, 3, 8, 4, 14, 5, 23, 6, 20};

    // Returns the first listed format that equals either side, or 0 when the pair has no working
    // format. A destination match is refused if it would drop the source's alpha before scaling:
    // from 4 to 3, entry 3 is passed over and 4 is chosen, so alpha is lost only in the final
    // conversion.
    int32_t ChooseResampleFormat(int32_t source, int32_t destination)
    {
        for (int32_t f : kResampleFormats)
        {
            if (f == source)
                return f;
            if (f == destination && (!HasAlphaTextureFormat(source) || HasAlphaTextureFormat(destination)))
                return f;
        }
        // Formats 2, 13 and 7 have no entry in GetResampleFormat, so a pair the loop left
        // unmatched is scaled in one of these common formats instead.
        if (source == 2 || destination == 2)
            return kTexFormatARGB32;
        if (source == 13 || destination == 13)
            return kTexFormatRGBA32;
        if (source == 7 || destination == 7)
            return kTexFormatRGB24;
        return 0;
    }

    // One resample step; without a resampler, or when it fails, a bilinear blit does the step.
    void Resample(const ImageReference& source, ImageReference& destination)
    {
        if (ResizeImageThroughResampler(source, destination, 0) == 0)
            BlitImageRemap(source, destination, kImageBlitBilinear);
    }

    void BlitResampled(ImageReference& destination, const ImageReference& source)
    {
        // Equal sizes need no filtering, only a format conversion.
        if (source.GetWidth() == destination.GetWidth() && source.GetHeight() == destination.GetHeight())
        {
            BlitImageRemap(source, destination, kImageBlitCopy);
            return;
        }
        const int32_t working = ChooseResampleFormat(source.GetFormat(), destination.GetFormat());
        if (working == 0)
        {
            BlitImageRemap(source, destination, kImageBlitBilinear);
            return;
        }
        // Scaling always runs between two images of the working format, so a temporary is made
        // only for a side that differs from it. From 4 to 3 the pixels are scaled into a temporary
        // of format 4 at the destination's size and then converted.
        const bool isSource = working == source.GetFormat(), isDestination = working == destination.GetFormat();
        if (isSource && isDestination)
            Resample(source, destination);
        else if (isSource)
        {
            Image scaled(destination.GetWidth(), destination.GetHeight(), working);
            Resample(source, scaled);
            BlitImageRemap(scaled, destination, kImageBlitCopy);
        }
        else if (isDestination)
        {
            Image converted(source.GetWidth(), source.GetHeight(), working);
            BlitImageRemap(source, converted, kImageBlitCopy);
            Resample(converted, destination);
        }
        else
        {
            Image converted(source.GetWidth(), source.GetHeight(), working);
            BlitImageRemap(source, converted, kImageBlitCopy);
            Image scaled(destination.GetWidth(), destination.GetHeight(), working);
            Resample(converted, scaled);
            BlitImageRemap(scaled, destination, kImageBlitCopy);
        }
    }

    // How the resampler sees a pixel. The alpha field is the position of the alpha channel counted
    // from 0: first in format 5, last in format 4, and -1 in formats 3, 8 and 23, which have none.
    struct ResampleFormat
    {
        int32_t channels;
        int32_t alpha;
        int32_t sampleType;
    };
    ResampleFormat GetResampleFormat(int32_t format)
    {
        switch (format)
        {
            case 1: return {1, 1, 0};
            case 3: return {3, -1, 0};
            case 4: return {4, 3, 0};
            case 5: return {4, 0, 0};
            case 6: return {4, 0, 3};
            case 8: return {3, -1, 0};
            case 14: return {4, 3, 0};
            case 20: return {4, 3, 3};
            case 23: return {3, -1, 3};
            // Such a format is passed on with -1 channels, so direct callers of
            // ResizeImageThroughResampler need a source format listed above.
            default: return {-1, -1, 0};
        }
    }

    // Must stay paired with FreeResampleMemory, which releases under the same memory label. The
    // unused first parameter receives the null context set in the request.
    void* AllocateResampleMemory(void*, uint64_t size) { return VELTO_MALLOC_ALIGNED(kMemTempAlloc, (size_t)size, 16); }
    void FreeResampleMemory(void*, void* pointer)
    {
        if (pointer != nullptr)
            VELTO_FREE(kMemTempAlloc, pointer);
    }
}

// Takes the destination first, while BlitImageRemap takes the source first; check the order when
// moving calls between them.
void BlitImage(ImageReference& destination, const ImageReference& source, ImageBlitMode mode)
{
    if (!destination.HasPixels() || !source.HasPixels())
        return;
    if (mode == kImageBlitResample)
        BlitResampled(destination, source);
    else
        BlitImageRemap(source, destination, mode);
}

void BlitImage(ImageReference& destination, int32_t x, int32_t y, const ImageReference& source)
{
    if (!destination.HasPixels() || !source.HasPixels())
        return;
    // Any other offset, negative ones included, needs the variant that clips the source to the
    // destination.
    if (x == 0 && y == 0)
        BlitImageRemap(source, destination, kImageBlitCopy);
    else
        BlitImageAtOffset(source, destination, x, y);
}

// Describes both images in one request and returns the resampler's result, or 0 when none is
// installed, which makes Resample fall back to a bilinear blit. Channels and sample type are taken
// from the source alone, so the destination must have the same format.
int ResizeImageThroughResampler(const ImageReference& source, ImageReference& destination, int32_t colorSpace)
{
    const ImageServices& services = GetImageServices();
    if (services.resampleImage == nullptr)
        return 0;
    const ResampleFormat format = GetResampleFormat(source.GetFormat());
    const bool hdr = IsHDRTextureFormat(source.GetFormat());
    // Each axis chooses its own filter. Going from 256x64 to 128x128 in a format that is not HDR,
    // x shrinks and gets 5 while y grows and gets 3; an HDR source would get 6 for x.
    auto filter = [hdr](int32_t from, int32_t to) { return to >= from ? 3 : (hdr ? 6 : 5); };
    ImageResampleRequest request{};
    request.allocator = ImageResampleAllocator{&AllocateResampleMemory, &FreeResampleMemory, nullptr};
    request.source = source.GetImageData();
    request.sourceWidth = source.GetWidth();
    request.sourceHeight = source.GetHeight();
    request.sourceRowBytes = source.GetRowBytes();
    request.destination = destination.GetImageData();
    request.destinationWidth = destination.GetWidth();
    request.destinationHeight = destination.GetHeight();
    request.destinationRowBytes = destination.GetRowBytes();
    // The region is given in fractions of the source, so 0 to 1 on both axes covers the whole
    // image.
    request.regionX0 = 0.0f;
    request.regionY0 = 0.0f;
    request.regionX1 = 1.0f;
    request.regionY1 = 1.0f;
    request.channelCount = format.channels;
    request.alphaChannel = format.alpha;
    request.flags = 1;
    request.sampleType = format.sampleType;
    request.edgeModeX = request.edgeModeY = 1;
    request.filterX = filter(source.GetWidth(), destination.GetWidth());
    request.filterY = filter(source.GetHeight(), destination.GetHeight());
    request.colorSpace = colorSpace;
    return services.resampleImage(request);
}

// ---- Sizes.
uint64_t CalculateImageSize(int32_t w, int32_t h, int32_t format)
{
    if (w <= 0 || h <= 0)
        return 0;
    // Partial blocks count as whole ones: a 5x5 image in format 10 has 2 x 2 blocks of 8 bytes, 32
    // in total.
    const uint64_t bw = ((uint64_t)w + 3) / 4, bh = ((uint64_t)h + 3) / 4;
    const uint64_t uw = (uint64_t)w, uh = (uint64_t)h;
    switch (format)
    {
        case 10:
        case 26: return bw * bh * 8;
        case 11:
        case 12:
        case 24:
        case 25:
        case 27:
        case 48:
        case 54: return bw * bh * 16;
        case 30:
        // These formats have a smallest size: at 2 bits per pixel and at least 16x8 pixels, a 4x4
        // level still takes 32 bytes. The groups below do the same with their own minimum sides.
        case 31: return (std::max<uint64_t>(uw, 16) * std::max<uint64_t>(uh, 8) * 2 + 7) / 8;
        case 32:
        case 33: return (std::max<uint64_t>(uw, 8) * std::max<uint64_t>(uh, 8) * 4 + 7) / 8;
        case 34:
        case 41:
        case 42:
        case 45:
        case 46:
        case 60: return (std::max<uint64_t>(uw, 4) * std::max<uint64_t>(uh, 4) * 4 + 7) / 8;
        case 43:
        case 44:
        case 47:
        case 61: return std::max<uint64_t>(uw, 4) * std::max<uint64_t>(uh, 4);
        case 21: return uw * uh * 2;
        default: break;
    }
    if ((format >= 49 && format <= 53) || (format >= 55 && format <= 59))
    {
        static const uint64_t edges[5] = {5, 6, 8, 10, 12};
        // Both format ranges run through the same block edges; the 4x4 formats 48 and 54 were
        // handled above. Format 51 has n = 8, so 100x50 gives 13 x 7 blocks of 16 bytes, 1456 in
        // total.
        const uint64_t n = edges[(format >= 55 ? format - 55 : format - 49)];
        return ((uw + n - 1) / n) * ((uh + n - 1) / n) * 16;
    }
    // The step through uint32_t stops a row size with its top bit set from being sign-extended
    // into a huge 64-bit number.
    return uh * (uint64_t)(uint32_t)GetRowBytesFromWidthAndFormat(w, format);
}

uint64_t CalculateMipChainSize(int32_t w, int32_t h, int32_t format, int32_t levelCount)
{
    if (w <= 0 || h <= 0)
        return 0;
    // Levels from 31 on are all the size of level 31 (no side halves further): they are counted at
    // once, so that a huge level count costs no loop.
    const int32_t distinct = std::min(levelCount, 32);
    // A zero or negative level count skips both the loop and the extra term and gives 0. Levels
    // past 1x1 still count at their smallest size: three levels of a 4x4 image in format 10 are 3
    // x 8 = 24 bytes.
    uint64_t total = 0;
    for (int32_t i = 0; i < distinct; ++i)
        total += CalculateMipLevelSize(w, h, format, i);
    if (levelCount > distinct)
        total += uint64_t(levelCount - distinct) * CalculateMipLevelSize(w, h, format, 31);
    return total;
}

uint64_t CalculateFullMipChainSize(int32_t w, int32_t h, int32_t format)
{
    return CalculateMipChainSize(w, h, format, CalculateMipMapCount3D(w, h, 1));
}

uint64_t CalculateMipLevelSize(int32_t w, int32_t h, int32_t format, int32_t level)
{
    // Shifting a 32-bit value by more than 31 is undefined, hence the limit; the level must not be
    // negative. Sides are raised to at least 1, so an empty image would be counted as one pixel
    // wide or high, which is why CalculateMipChainSize tests the sides first.
    const int32_t shift = std::min(level, 31);
    return CalculateImageSize(std::max(w >> shift, 1), std::max(h >> shift, 1), format);
}

namespace
{
    // floor(log2 v) from the highest set bit, -1 for 0: halfword, byte and nibble steps and a
    // nibble table.
    int HighestBit(uint32_t v)
    {
        static const int8_t nibble[16] = {-1, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3};
        int base = 0;
        if (v & 0xFFFF0000u)
        {
            v >>= 16;
            base += 16;
        }
        if (v & 0xFF00u)
        {
            v >>= 8;
            base += 8;
        }
        if (v & 0xF0u)
        {
            v >>= 4;
            base += 4;
        }
        // For 1000 (0x3E8) the byte step leaves 3 with base 8, and the table adds 1, giving 9.
        // Only an input of 0 reaches the -1 entry.
        return nibble[v] < 0 ? -1 : base + nibble[v];
    }
}

int32_t CalculateMipMapCount3D(int32_t w, int32_t h, int32_t d)
{
    // The longest side decides: 256x64x1 has highest bits 8, 6 and 0, so 9 levels. Negative sides
    // count as 0, and if no side is positive the result is 0 levels.
    const int top = std::max({HighestBit((uint32_t)std::max(w, 0)), HighestBit((uint32_t)std::max(h, 0)), HighestBit((uint32_t)std::max(d, 0))});
    return top + 1;
}

// ---- Mip chains.
namespace
{
    // Averages a second slice into the first, by component for half and float formats and by byte
    // for the others. The memcpy calls avoid any alignment demand on the buffers.
    void AverageSlices(uint8_t* into, const uint8_t* other, size_t bytes, int32_t format)
    {
        if (IsHalfTextureFormat(format))
        {
            for (size_t i = 0; i + 2 <= bytes; i += 2)
            {
                uint16_t a, b;
                std::memcpy(&a, into + i, 2);
                std::memcpy(&b, other + i, 2);
                const float sum = HalfToFloat(a) + HalfToFloat(b);
                const uint16_t r = FloatToHalf(sum * 0.5f);
                std::memcpy(into + i, &r, 2);
            }
        }
        else if (IsFloatTextureFormat(format))
        {
            for (size_t i = 0; i + 4 <= bytes; i += 4)
            {
                float a, b;
                std::memcpy(&a, into + i, 4);
                std::memcpy(&b, other + i, 4);
                const float sum = a + b;
                const float r = sum * 0.5f;
                std::memcpy(into + i, &r, 4);
            }
        }
        else
            for (size_t i = 0; i < bytes; ++i)
                into[i] = (uint8_t)((into[i] + other[i]) >> 1);
    }
}

// Fills levels 1 and up from level 0, each from the one before. The buffer must already have room
// for the whole chain, with tightly packed rows, slices and levels: for 8x4 pixels of 4 bytes,
// level 1 starts at byte 128, level 2 at 160 and level 3 at 168.
void CreateMipMap(uint8_t* buffer, int32_t width, int32_t height, int32_t depth, int32_t format)
{
    if (width == 0 || height == 0)
    {
        WarningStringFormat("Invalid width (%d) or height (%d) used for creating mipmaps.", width, height);
        return;
    }
    const int32_t bpp = GetBytesPerPixel(format);
    const int32_t levels = CalculateMipMapCount3D(width, height, depth);
    int32_t w = width, h = height, d = std::max(depth, 1);
    uint8_t* previous = buffer;
    uint8_t* slice = nullptr;
    for (int32_t level = 1; level < levels; ++level)
    {
        const int32_t nw = std::max(w / 2, 1), nh = std::max(h / 2, 1), nd = std::max(d / 2, 1);
        const size_t previousSlice = (size_t)w * h * bpp, nextSlice = (size_t)nw * nh * bpp;
        uint8_t* next = previous + previousSlice * d;
        if (d < 2)
        {
            ImageReference from(w, h, w * bpp, format, previous);
            ImageReference to(nw, nh, nw * bpp, format, next);
            BlitImage(to, from, kImageBlitBilinear);
        }
        else
        {
            if (slice == nullptr)
                slice = static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(kMemTempAlloc, nextSlice + (size_t)bpp, 16));
            // Output slice j is made from input slices 2j and 2j + 1. With an odd depth the last
            // slice is left out: depth 5 gives 2 slices, built from slices 0 to 3.
            for (int32_t j = 0; j < nd && 2 * j + 1 < d; ++j)
            {
                ImageReference first(w, h, w * bpp, format, previous + previousSlice * (2 * j));
                ImageReference second(w, h, w * bpp, format, previous + previousSlice * (2 * j + 1));
                ImageReference to(nw, nh, nw * bpp, format, next + nextSlice * j);
                ImageReference temporary(nw, nh, nw * bpp, format, slice);
                BlitImage(to, first, kImageBlitBilinear);
                BlitImage(temporary, second, kImageBlitBilinear);
                // If the format is refused or the temporary could not be allocated, the blits
                // above did nothing, and averaging would read memory that was never written.
                if (to.HasPixels() && temporary.HasPixels())
                    AverageSlices(next + nextSlice * j, slice, nextSlice, format);
            }
        }
        previous = next;
        w = nw;
        h = nh;
        d = nd;
    }
    if (slice != nullptr)
        VELTO_FREE(kMemTempAlloc, slice);
}

// Repeats the last used column and row into the unused area, so filtering across the border meets
// the edge colour. With 5x3 pixels used of 8x4, columns 5 to 7 copy column 4, and row 3 copies row
// 2.
void PadImageEdges(ImageReference& image, int32_t usedWidth, int32_t usedHeight)
{
    if (!image.HasPixels() || usedWidth < 1 || usedHeight < 1)
        return;
    const int32_t W = image.GetWidth(), H = image.GetHeight();
    usedWidth = std::min(usedWidth, W);
    usedHeight = std::min(usedHeight, H);
    const size_t bpp = (size_t)GetBytesPerPixel(image.GetFormat());
    if (usedWidth < W)
        for (int32_t y = 0; y < usedHeight; ++y)
        {
            uint8_t* row = image.GetRowPtr(y);
            for (int32_t x = usedWidth; x < W; ++x)
                std::memcpy(row + x * bpp, row + (usedWidth - 1) * bpp, bpp);
        }
    const uint8_t* last = image.GetRowPtr(usedHeight - 1);
    for (int32_t y = usedHeight; y < H; ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        std::memcpy(row, last, usedWidth * bpp);
        for (int32_t x = usedWidth; x < W; ++x)
            std::memcpy(row + x * bpp, last + (usedWidth - 1) * bpp, bpp);
    }
}

void PadCompressedImage(int32_t format, const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, uint8_t* destination,
                        int32_t destinationWidth, int32_t destinationHeight, bool zeroFill)
{
    static const int32_t astcEdges[6] = {4, 5, 6, 8, 10, 12};
    int32_t n = 4;
    // Both ranges of six formats share the table: format 57 gives (57 - 48) % 6 = 3, an edge of 8.
    if (format >= 48 && format <= 59)
        n = astcEdges[(format - 48) % 6];
    const bool small = format == 10 || format == 26 || format == 34 || format == 41 || format == 42 || format == 45 || format == 46;
    const size_t blockBytes = small ? 8 : 16;
    const size_t sourceRow = (size_t)((sourceWidth + n - 1) / n) * blockBytes;
    const size_t destinationRow = (size_t)((destinationWidth + n - 1) / n) * blockBytes;
    const int32_t sourceRows = (sourceHeight + n - 1) / n, destinationRows = (destinationHeight + n - 1) / n;
    // Copying the shorter row lets the destination be smaller than the source as well as larger.
    // In format 10, going from 10x10 to 16x16 copies 24 bytes per block row; with zeroFill the
    // other 8 and the whole fourth block row are cleared, otherwise they keep their old contents.
    const size_t copy = std::min(sourceRow, destinationRow);
    for (int32_t r = 0; r < sourceRows && r < destinationRows; ++r)
    {
        std::memcpy(destination + r * destinationRow, source + r * sourceRow, copy);
        if (zeroFill && destinationRow > copy)
            std::memset(destination + r * destinationRow + copy, 0, destinationRow - copy);
    }
    if (zeroFill)
        for (int32_t r = sourceRows; r < destinationRows; ++r)
            std::memset(destination + r * destinationRow, 0, destinationRow);
}

void ConvertDXT1ToDXT5(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination, int32_t destinationWidth)
{
    const int32_t blockRows = (height + 3) / 4, blocks = (width + 3) / 4;
    // The source is read as one tight run of blocks, while the output rows step by the
    // destination's own width, which must be at least the source width.
    const size_t destinationRow = (size_t)((destinationWidth + 3) / 4) * 16;
    for (int32_t r = 0; r < blockRows; ++r)
    {
        uint8_t* out = destination + r * destinationRow;
        for (int32_t b = 0; b < blocks; ++b, out += 16, source += 8)
        {
            // As a DXT5 alpha block, eight 0xFF bytes mean both end values are 255 and every index
            // is 7, which decodes to 255, so each pixel is opaque. The colour block follows
            // unchanged.
            std::memset(out, 0xFF, 8);
            std::memcpy(out + 8, source, 8);
        }
    }
}

// ---- Decode vectors.
TextureDecodeValues GetTextureDecodeValues(int32_t mode, bool sRGB)
{
    switch (mode)
    {
        case 1:
        // The bit pattern fixes the float exactly, independent of how pow rounds on a platform.
        case 7: return {sRGB ? std::bit_cast<float>(0x4093088Du) : 2.0f, 1.0f, 0.0f, 0.0f};
        case 2:
        case 5:
        case 9: return {sRGB ? std::bit_cast<float>(0x4209F915u) : 5.0f, sRGB ? std::bit_cast<float>(0x400CCCCDu) : 1.0f, 0.0f, 1.0f};
        case 4: return {2.0f, 1.0f, -1.0f, 0.0f};
        default: return {1.0f, 1.0f, 0.0f, 0.0f};
    }
}

namespace
{
    // Follows the sRGB curve up to 1 and a plain 2.2 power above it, since intensities may exceed
    // 1: 0.5 gives about 0.214 and 2 about 4.59. Negative input takes the linear branch, so pow
    // never sees a negative base.
    float GammaToLinear(float c)
    {
        if (c <= 0.04045f)
            return c / 12.92f;
        if (c < 1.0f)
            return std::pow((c + 0.055f) / 1.055f, 2.4f);
        if (c == 1.0f)
            return 1.0f;
        return std::pow(c, 2.2f);
    }
}

TextureDecodeValues GetTextureDecodeValuesWithIntensity(int32_t mode, bool sRGB, int32_t activeColorSpace, float intensity)
{
    // Only mode 0 and the branch of modes 2, 5 and 9 without sRGB use this value; the other cases
    // follow the sRGB flag or ignore the intensity.
    const float v = activeColorSpace == 1 ? GammaToLinear(intensity) : intensity;
    TextureDecodeValues r{1.0f, 1.0f, 0.0f, 0.0f};
    switch (mode)
    {
        case 0: r.x = v; break;
        case 1:
        // The doubling comes before the conversion: intensity 1.5 gives 3 without sRGB and 3 to
        // the power 2.2, about 11.2, with it.
        case 7: r.x = sRGB ? GammaToLinear(intensity * 2.0f) : intensity * 2.0f; break;
        case 2:
        case 5:
        case 9:
            r.w = 1.0f;
            if (sRGB)
            {
                // The intensity is converted here whatever the active colour space. An intensity
                // of 1 converts to exactly 1, so the result then equals the vector from
                // GetTextureDecodeValues.
                r.x = GammaToLinear(intensity) * std::bit_cast<float>(0x4209F915u);
                r.y = std::bit_cast<float>(0x400CCCCDu);
            }
            else
                r.x = v * 5.0f;
            break;
        case 4:
            r.x = 2.0f;
            r.z = -1.0f;
            break;
        default: r.x = 1.0f; break;
    }
    return r;
}
