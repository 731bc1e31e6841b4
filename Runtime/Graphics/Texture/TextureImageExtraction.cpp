/*
 * Reads one image out of a shared block of texture data at the mip level that suits a requested
 * size. ExtractImage unpacks crunched and block compressed data into temporary buffers and blits
 * the result into the destination, whereas CopyCompressedLevel keeps the data compressed and pads
 * it to the requested size. Both choose the level with BestFittingMipLevel and clamp it to the
 * levels the block has.
 */
#include "Runtime/Graphics/Texture/TextureImageExtraction.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/SoftwareDecoding.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // Counts halvings until 1 is left, so 5 gives 2. Zero and negative values give 0 because the
    // loop never runs.
    int32_t FloorLog2(int32_t v)
    {
        int32_t r = 0;
        while (v > 1)
        {
            v >>= 1;
            ++r;
        }
        return r;
    }

    // Repeats column w - 1 and row h - 1 of the destination over the rest of it.
    void RepeatLastColumnAndRow(ImageReference& destination, int32_t w, int32_t h)
    {
        const int32_t bpp = GetBytesPerPixel(destination.GetFormat());
        const int32_t dw = destination.GetWidth(), dh = destination.GetHeight();
        w = std::min(w, dw);
        h = std::min(h, dh);
        if (w <= 0 || h <= 0 || bpp <= 0)
            return;
        // Columns go first so that row h - 1 is complete when it is copied down. With w 3 and h 2
        // in a 4x4 destination, column 3 is filled in rows 0 and 1, then rows 2 and 3 repeat row
        // 1.
        for (int32_t y = 0; y < h; ++y)
        {
            uint8_t* row = destination.GetRowPtr(y);
            for (int32_t x = w; x < dw; ++x)
                memcpy(row + x * bpp, row + (w - 1) * bpp, size_t(bpp));
        }
        for (int32_t y = h; y < dh; ++y)
            memcpy(destination.GetRowPtr(y), destination.GetRowPtr(h - 1), size_t(dw * bpp));
    }
}

int32_t BestFittingMipLevel(int32_t sw, int32_t sh, int32_t dw, int32_t dh)
{
    // The larger difference wins: 256x64 into 64x64 gives max(2, 0), so level 2 at 64x16, and the
    // height falls short. The 0 keeps a larger destination from giving a negative level.
    return std::max({FloorLog2(sw) - FloorLog2(dw), FloorLog2(sh) - FloorLog2(dh), 0});
}

// Every failure returns before the first blit, so the destination is then unchanged.
bool ExtractImage(const SharedTextureData& source, ImageReference& destination, int32_t blitMode, bool fitLevel, int32_t imageIndex)
{
    const uint8_t* pixels = source.GetData();
    if (pixels == nullptr || imageIndex < 0 || imageIndex >= source.GetImageCount())
        return false;
    const int32_t format = source.GetFormat();
    if (IsCrunchedTextureFormat(format))
    {
        const TextureServices& services = GetTextureServices();
        int32_t plainFormat = 0;
        uint8_t* plain = nullptr;
        uint64_t plainSize = 0;
        if (services.decrunch == nullptr ||
            !services.decrunch(format, pixels + source.GetImageSize() * uint64_t(imageIndex), source.GetImageSize(), &plainFormat, &plain, &plainSize))
            return false;
        // Only the requested image was unpacked, so the temporary holds one image and the
        // recursive call uses index 0.
        SharedTextureData* temporary = NewSharedTextureData(kMemTempAlloc, source.GetWidth(), source.GetHeight(), plainFormat, plainSize, 1,
                                                            source.GetMipCount(), true, false);
        if (temporary->GetData() != nullptr)
            memcpy(temporary->GetData(), plain, size_t(plainSize));
        // The decrunch service must allocate its output from kMemTempAlloc, as it is freed under
        // that label.
        VELTO_FREE(kMemTempAlloc, plain);
        const bool result = ExtractImage(*temporary, destination, blitMode, fitLevel, 0);
        temporary->Release();
        return result;
    }

    int32_t level = fitLevel ? BestFittingMipLevel(source.GetWidth(), source.GetHeight(), destination.GetWidth(), destination.GetHeight()) : 0;
    level = std::min(level, std::max(source.GetMipCount() - 1, 0));
    const int32_t w = std::max(1, source.GetWidth() >> level), h = std::max(1, source.GetHeight() >> level);
    const uint8_t* levelPixels = pixels + source.GetImageSize() * uint64_t(imageIndex) + source.GetMipOffset(level);

    Image scratch;
    ImageReference view;
    if (!IsBlockCompressedTextureFormat(format))
        view = ImageReference(w, h, GetRowBytesFromWidthAndFormat(w, format), format, const_cast<uint8_t*>(levelPixels));
    else
    {
        int32_t decoded = kTexFormatRGBA32;
        if (format == 24 && GetGraphicsCaps().IsFormatSupportedForUsage1((int)GetGraphicsFormat(kTexFormatRGBAHalf, false), 0))
            decoded = kTexFormatRGBAHalf;
        // Decoding works on whole 4x4 blocks, so sizes round up to a multiple of 4: 10 becomes 12.
        // The clip below cuts the padding off again.
        const int32_t pw = (w + 3) & ~3, ph = (h + 3) & ~3;
        scratch.ReformatImage(pw, ph, decoded, true);
        if (!DecompressTextureData(format, decoded, w, h, levelPixels, pw, ph, scratch.GetImageData()))
            return false;
        view = scratch.ClipImage(0, 0, w, h);
    }
    // Mode 0 copies without scaling and fills what the level doesn't cover by repeating its edge.
    if (blitMode != 0)
        BlitImage(destination, view, (ImageBlitMode)blitMode);
    else
    {
        BlitImage(destination, view, kImageBlitCopy);
        RepeatLastColumnAndRow(destination, w, h);
    }
    return true;
}

// The caller must pass an imageIndex below the image count, as it goes straight into the offset.
void CopyCompressedLevel(const SharedTextureData& source, uint8_t* destination, int32_t a, int32_t b, int32_t imageIndex)
{
    const uint8_t* pixels = source.GetData();
    if (pixels == nullptr || destination == nullptr)
        return;
    int32_t level = std::min(BestFittingMipLevel(source.GetWidth(), source.GetHeight(), a, b), std::max(source.GetMipCount() - 1, 0));
    const int32_t w = std::max(1, source.GetWidth() >> level), h = std::max(1, source.GetHeight() >> level);
    const uint8_t* levelPixels = pixels + source.GetImageSize() * uint64_t(imageIndex) + source.GetMipOffset(level);
    PadCompressedImage(source.GetFormat(), levelPixels, w, h, destination, a, b, true);
}
