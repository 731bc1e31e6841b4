/*
 * Fills or vertically mirrors an image in its own memory, using a row function picked once from
 * the pixel size and then run over the rows. A clear packs the colour into one pixel word through
 * the format's channel layout and merges it into each pixel under a mask of bits to keep. A flip
 * exchanges whole rows from the outside in through a small temporary. Formats that match no row
 * function leave the pixels untouched.
 */
#include "Runtime/Graphics/Image/ImageClearFlip.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Graphics/Format/PixelLayout.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    bool IsHalfOrFloat(int32_t format) { return IsHalfTextureFormat(format) || IsFloatTextureFormat(format); }

    // The colour byte cut to the field, its top bit on the field's top bit.
    uint32_t FieldValue(const PixelChannel& channel, uint8_t byte)
    {
        if (channel.bits == 0)
            return 0;
        // Widening leaves the new low bits zero and narrowing drops bits without rounding: 200 in
        // a 5-bit field becomes 200 >> 3 = 25, and 255 in a 10-bit field becomes 255 << 2 = 1020,
        // not 1023.
        const uint32_t v = channel.bits >= 8 ? (uint32_t)byte << (channel.bits - 8) : (uint32_t)byte >> (8 - channel.bits);
        return (v << channel.shift) & channel.mask;
    }

    template<int N>
    void FillRow(uint8_t* row, int32_t count, uint32_t value, uint32_t keep)
    {
        for (int32_t i = 0; i < count; ++i, row += N)
        {
            // The word starts at zero because N may be below 4. The copies use its first N bytes,
            // which hold the low bits on little-endian machines.
            uint32_t pixel = 0;
            std::memcpy(&pixel, row, N);
            pixel = value | (pixel & keep);
            std::memcpy(row, &pixel, N);
        }
    }
    void FillRow8(uint8_t* row, int32_t count, uint32_t value, uint32_t keep) { FillRow<1>(row, count, value, keep); }
    void FillRow16(uint8_t* row, int32_t count, uint32_t value, uint32_t keep) { FillRow<2>(row, count, value, keep); }
    void FillRow24(uint8_t* row, int32_t count, uint32_t value, uint32_t keep) { FillRow<3>(row, count, value, keep); }
    void FillRow32(uint8_t* row, int32_t count, uint32_t value, uint32_t keep) { FillRow<4>(row, count, value, keep); }

    template<int N>
    void SwapRows(uint8_t* a, uint8_t* b, size_t count)
    {
        uint8_t t[N];
        for (size_t i = 0; i < count; ++i, a += N, b += N)
        {
            std::memcpy(t, a, N);
            std::memcpy(a, b, N);
            std::memcpy(b, t, N);
        }
    }
}

void ClearImagePixels(ImageReference& image, const uint8_t color[4], uint32_t mask)
{
    const int32_t format = image.GetFormat();
    if (IsHalfOrFloat(format))
    {
        ErrorString("Clearing float images not supported in player");
        return;
    }
    if (!image.HasPixels())
        return;
    const PixelLayout& layout = GetPixelLayout(format);
    if (layout.kind != kPixelStorageInteger)
        return;
    const uint32_t value = FieldValue(layout.red, color[0]) | FieldValue(layout.green, color[1]) | FieldValue(layout.blue, color[2]) |
                           FieldValue(layout.alpha, color[3]);
    uint32_t write = 0;
    if ((mask & 1) != 0)
        write |= layout.red.mask | layout.green.mask | layout.blue.mask;
    if ((mask & 2) != 0)
        write |= layout.alpha.mask;
    // Bits that belong to no channel are never in the write mask, so they survive a clear whatever
    // mask is passed.
    const uint32_t keep = ~write;
    void (*fill)(uint8_t*, int32_t, uint32_t, uint32_t) = nullptr;
    switch (layout.bytesPerPixel)
    {
        case 1: fill = &FillRow8; break;
        case 2: fill = &FillRow16; break;
        case 3: fill = &FillRow24; break;
        case 4: fill = &FillRow32; break;
        default: return;
    }
    // The row function ORs the value in, so bits outside the write mask must be removed here or
    // they would mix with the kept ones.
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        fill(image.GetRowPtr(y), image.GetWidth(), value & write, keep);
}

void FlipImageY(ImageReference& image)
{
    if (image.GetWidth() == 0 || image.GetHeight() == 0 || !image.HasPixels())
        return;
    const int32_t format = image.GetFormat();
    const size_t pixelBytes = (size_t)image.GetWidth() * GetBytesPerPixel(format);
    void (*swap)(uint8_t*, uint8_t*, size_t) = nullptr;
    size_t count = 0;
    if (IsHalfTextureFormat(format))
    {
        // Half and float rows are swapped by component, so one function serves each channel count:
        // ten pixels of 8 bytes are 80 bytes, or 40 swaps of 2.
        swap = &SwapRows<2>;
        count = pixelBytes / 2;
    }
    else if (IsFloatTextureFormat(format))
    {
        swap = &SwapRows<4>;
        count = pixelBytes / 4;
    }
    else if (GetPixelLayout(format).kind == kPixelStorageInteger)
    {
        count = (size_t)image.GetWidth();
        switch (GetBytesPerPixel(format))
        {
            case 1: swap = &SwapRows<1>; break;
            case 2: swap = &SwapRows<2>; break;
            case 3: swap = &SwapRows<3>; break;
            case 4: swap = &SwapRows<4>; break;
            default: return;
        }
    }
    else
        return;
    uint8_t* a = image.GetRowPtr(0);
    uint8_t* b = image.GetRowPtr(image.GetHeight() - 1);
    // A height of 5 swaps rows 0 and 4, then 1 and 3; the middle row stays, and a single row is
    // never touched.
    for (int32_t i = 0; i < image.GetHeight() / 2; ++i, a += image.GetRowBytes(), b -= image.GetRowBytes())
        swap(a, b, count);
}
