// The pixel access of two-dimensional textures: single pixels, rectangles, whole levels, bilinear
// samples and copies from the active render target, each with its own checks.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageClearFlip.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/ImagePixelAccess.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/SoftwareDecoding.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // The object's instance ID goes along with the text, so the log entry is tied to the texture
    // that raised it.
    void Error(const Object& object, const char* text) { PostLogMessage(text, 0, __FILE__, __LINE__, kLogModeError, object.GetInstanceID()); }

    // Formats into a fixed buffer, so text beyond 511 characters is cut off. The arguments reach
    // snprintf unchecked and must match the format's specifiers in type and order.
    template<class... Args>
    void ErrorFormat(const Object& object, const char* format, Args... args)
    {
        char message[512];
        snprintf(message, sizeof(message), format, args...);
        Error(object, message);
    }

    // The level's pixels and size inside the block; null when the block's bytes do not hold the
    // whole level (a block without images, or one sized for fewer images than its count).
    const uint8_t* LevelPixels(const SharedTextureData& data, int image, int mip, int& width, int& height)
    {
        // Each level halves the size, rounding down and never going below 1: a 256x4 image at mip
        // 4 is 16 wide, and its height of 4 >> 4 = 0 is raised to 1. Callers check mip first,
        // because shifting by a negative count is undefined.
        width = std::max(data.GetWidth() >> mip, 1);
        height = std::max(data.GetHeight() >> mip, 1);
        return data.GetLevelData(image, mip);
    }
}

// Decides by the pixel block alone; m_IsReadable only selects which message explains a missing
// block. A true result guarantees that m_TexData is not null, and the callers dereference it on
// that basis.
bool Texture2D::CheckReadable() const
{
    if (m_TexData != nullptr && m_TexData->GetWidth() != 0 && m_TexData->GetHeight() != 0)
        return true;
    char message[512];
    // Each cause has its own bit (1 degenerate, 2 no data, 4 not readable), so having logged one
    // does not silence another.
    uint32_t bit;
    if (m_TexData != nullptr)
    {
        snprintf(message, sizeof(message), "Texture '%s' is degenerate (dimensions %dx%d)", GetName(), m_TexData->GetWidth(), m_TexData->GetHeight());
        bit = 1;
    }
    else if (m_IsReadable)
    {
        snprintf(message, sizeof(message), "Texture '%s' has no data", GetName());
        bit = 2;
    }
    else
    {
        snprintf(message, sizeof(message),
                 "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in the Texture Import Settings.",
                 GetName());
        bit = 4;
    }
    // Only the logging is limited to once; the result stays false on every failing call. The mask
    // is mutable so that this const check can record what it has logged.
    if ((m_ReadableMessagesShown & bit) == 0)
    {
        m_ReadableMessagesShown |= bit;
        Error(*this, message);
    }
    return false;
}

// Writes one pixel of the top level. The coordinates are passed on unchecked together with the
// wrap modes, so positions outside the image are left to SetImagePixel.
void Texture2D::SetPixel(int image, int x, int y, const ColorRGBAf& color)
{
    if (!CheckReadable())
        return;
    if (image < 0 || image >= m_TexData->GetImageCount())
    {
        ErrorFormat(*this, "SetPixel called on an undefined image (valid values are 0 - %d", m_TexData->GetImageCount() - 1);
        return;
    }
    ImageReference reference;
    if (GetWritableImageReference(reference, image, 0))
        SetImagePixel(reference, x, y, m_TextureSettings.m_WrapU, m_TextureSettings.m_WrapV, color);
    else if (IsBlockCompressedTextureFormat(GetEffectiveFormat()))
        Error(*this, "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats");
    else
        Error(*this, "Unable to retrieve image reference");
    IncrementContentVersion();
}

void Texture2D::SetPixels(int x, int y, int width, int height, int64_t count, const ColorRGBAf* colors, int mip, int image)
{
    // An empty rectangle is accepted before any check, so it logs nothing even on an unreadable
    // texture.
    if (width == 0 || height == 0)
        return;
    if (!CheckReadable())
        return;
    if (mip < 0 || mip >= CountMipmaps())
    {
        Error(*this, "Invalid mip level");
        return;
    }
    if (image < 0 || image >= m_TexData->GetImageCount())
    {
        ErrorFormat(*this, "SetPixels called on an undefined image (valid values are 0 - %d", m_TexData->GetImageCount() - 1);
        return;
    }
    // Must come before the pixel pointer is taken: a pointer fetched earlier could still refer to
    // a block used by other textures, and the write would show up in them too.
    UnshareImageData();
    int w = 0, h = 0;
    uint8_t* pixels = const_cast<uint8_t*>(LevelPixels(*m_TexData, image, mip, w, h));
    if (pixels == nullptr)
    {
        Error(*this, "Unable to retrieve image reference");
        return;
    }
    (void)SetImagePixels(pixels, w, h, m_TexData->GetFormat(), x, y, width, height, count, colors);
    IncrementContentVersion();
}

// Samples the top level only. Every failure returns opaque white, so a caller cannot tell it from
// a white texel by the result.
ColorRGBAf Texture2D::GetPixelBilinear(int image, float u, float v) const
{
    if (!CheckReadable())
        return ColorRGBAf(1, 1, 1, 1);
    if (image < 0 || image >= m_TexData->GetImageCount())
    {
        ErrorFormat(*this, "GetPixelBilinear called on an undefined image (valid values are 0 - %d", m_TexData->GetImageCount() - 1);
        return ColorRGBAf(1, 1, 1, 1);
    }
    int w = 0, h = 0;
    const uint8_t* pixels = LevelPixels(*m_TexData, image, 0, w, h);
    if (pixels == nullptr)
        return ColorRGBAf(1, 1, 1, 1);
    return GetImagePixelBilinear(pixels, w, h, m_TexData->GetFormat(), m_TextureSettings.m_WrapU, m_TextureSettings.m_WrapV, u, v);
}

// Common entry for GetPixels and GetPixelsColor32. The size outputs are written only once all
// checks have passed, so they mean nothing to a caller that gets null.
const uint8_t* Texture2D::PixelsOfLevelToRead(int mip, int image, int& width, int& height) const
{
    if (!CheckReadable())
        return nullptr;
    if (mip < 0 || mip >= CountMipmaps())
    {
        Error(*this, "Invalid mip level");
        return nullptr;
    }
    if (image < 0 || image >= m_TexData->GetImageCount())
    {
        ErrorFormat(*this, "GetPixels called on an undefined image (valid values are 0 - %d", m_TexData->GetImageCount() - 1);
        return nullptr;
    }
    return LevelPixels(*m_TexData, image, mip, width, height);
}

bool Texture2D::GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* out, int image) const
{
    // Nothing to read counts as success: out is left untouched and the texture need not be
    // readable.
    if (width == 0 || height == 0)
        return true;
    int w = 0, h = 0;
    const uint8_t* pixels = PixelsOfLevelToRead(mip, image, w, h);
    if (pixels == nullptr)
        return false;
    return GetImagePixels(pixels, w, h, m_TexData->GetFormat(), x, y, width, height, out);
}

bool Texture2D::GetPixelsColor32(int x, int y, int width, int height, int mip, ColorRGBA32* out, int image) const
{
    if (width == 0 || height == 0)
        return true;
    int w = 0, h = 0;
    const uint8_t* pixels = PixelsOfLevelToRead(mip, image, w, h);
    if (pixels == nullptr)
        return false;
    return GetImagePixels32(pixels, w, h, m_TexData->GetFormat(), x, y, width, height, out);
}

// Converts one whole level of image 0 to tightly packed RGBA32. It does its own checks instead of
// calling CheckReadable, so a texture without pixel data fails here without a message.
bool Texture2D::GetPixels32(int mip, ColorRGBA32* buffer, int64_t bufferSize) const
{
    if (m_TexData == nullptr || m_TexData->GetData() == nullptr)
        return false;
    if (m_TexData->GetWidth() == 0 || m_TexData->GetHeight() == 0)
    {
        ErrorFormat(*this, "GetPixels32 called on a degenerate image (dimensions %dx%d)", m_TexData->GetWidth(), m_TexData->GetHeight());
        return false;
    }
    if (mip < 0 || mip >= m_TexData->GetMipCount())
        return false;
    const int format = m_TexData->GetFormat();
    int w = 0, h = 0;
    // A block without a whole first image (a stored image count of 0) has no level to convert.
    const uint8_t* pixels = LevelPixels(*m_TexData, 0, mip, w, h);
    if (pixels == nullptr)
        return false;
    if (!IsBlockCompressedTextureFormat(format))
    {
        if (!IsAddressableImageFormat(format))
            return false;
        // The product is taken in 64 bits so that a large level cannot overflow the comparison. A
        // buffer larger than needed is fine.
        if (bufferSize < int64_t(w) * h)
        {
            ErrorFormat(*this, "GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d", (int)bufferSize, w, h);
            return false;
        }
        // Wraps the caller's buffer as an image with rows of w * 4 bytes, so the blit converts
        // straight into it without a temporary copy.
        ImageReference destination(w, h, w * 4, kTexFormatRGBA32, buffer);
        BlitImage(destination, ImageReference(w, h, GetRowBytesFromWidthAndFormat(w, format), format, const_cast<uint8_t*>(pixels)), kImageBlitCopy);
        return true;
    }
    // Compressed levels are never treated as smaller than the format's minimum size. With a
    // minimum of 4, a 16 wide texture at mip 3 gives 16 >> 3 = 2, raised to 4, and the buffer must
    // have room for that larger size.
    const int m = GetMinimumTextureSize(format);
    w = std::max(m_TexData->GetWidth() >> mip, m);
    h = std::max(m_TexData->GetHeight() >> mip, m);
    if (bufferSize < int64_t(w) * h)
    {
        ErrorFormat(*this, "GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d", (int)bufferSize, w, h);
        return false;
    }
    if (w % m == 0 && h % m == 0)
        return DecompressTextureData(format, kTexFormatRGBA32, w, h, pixels, w, h, reinterpret_cast<uint8_t*>(buffer));
    // The decoder is given whole blocks, so the size is rounded up: with m = 4, a width of 6
    // becomes (6 + 3) / 4 * 4 = 8. Decoding goes to a temporary image because the padded rows
    // would not fit the caller's layout.
    const int pw = (w + m - 1) / m * m, ph = (h + m - 1) / m * m;
    std::vector<uint8_t> temporary(size_t(pw) * size_t(ph) * 4);
    if (!DecompressTextureData(format, kTexFormatRGBA32, pw, ph, pixels, pw, ph, temporary.data()))
        return false;
    // Drops the padding on the right and below. For w = 6 and pw = 8, each row copies 24 bytes
    // from source rows 32 bytes apart.
    for (int row = 0; row < h; ++row)
        memcpy(reinterpret_cast<uint8_t*>(buffer) + size_t(row) * size_t(w) * 4, temporary.data() + size_t(row) * size_t(pw) * 4, size_t(w) * 4);
    return true;
}

// Replaces a whole level of image 0 in memory; the colours are converted to the level's own format
// by the blit.
void Texture2D::SetPixels32(int mip, const ColorRGBA32* colors, int64_t count)
{
    const int format = GetEffectiveFormat();
    if (format != 1 && format != 3 && format != 4 && format != 5 && format != 8)
    {
        ErrorFormat(*this, "SetPixels32 can only be called on a RGBA32 or BGRA32 texture but is being called on TextureFormat(%d)", format);
        return;
    }
    ImageReference level;
    if (!GetWritableImageReference(level, 0, mip))
        return;
    // The count must match exactly, unlike the buffer size in GetPixels32: mip 1 of a 64x32
    // texture takes 32 * 16 = 512 colours.
    if (count != int64_t(level.GetWidth()) * level.GetHeight())
    {
        Error(*this, "SetPixels32 called with invalid number of pixels in the array");
        return;
    }
    const ImageReference source(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    BlitImage(level, source, kImageBlitCopy);
}

// Copies a rectangle of the active render target into the top level of one image. The pixels land
// in the memory block only, so an upload has to follow before the device texture shows them.
void Texture2D::ReadPixels(int image, int sourceX, int sourceY, int width, int height, int destinationX, int destinationY, bool flip,
                           bool recalculateMips)
{
    // With the corner known to be inside the texture, the space left to the right and below is at
    // least one pixel when the size is clipped later.
    if (destinationX < 0 || destinationY < 0 || destinationX >= GetDataWidth() || destinationY >= GetDataHeight())
    {
        Error(*this, "Trying to read pixels out of bounds");
        return;
    }
    if (width < 0 || height < 0)
    {
        Error(*this, "Negative read pixels rectangle width|height");
        return;
    }
    GfxDevice* device = GetFrontGfxDevicePointer();
    if (device == nullptr)
        return;
    // This only warns; the read still goes ahead.
    if (!device->GetRenderState().insideFrame && device->IsRenderingToBackBuffer())
        PostLogMessage("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.", 0, __FILE__, __LINE__,
                       kLogModeWarning, GetInstanceID());
    // Without a block the count is 0, so every index is refused here.
    const int imageCount = m_TexData != nullptr ? m_TexData->GetImageCount() : 0;
    if (image < 0 || image >= imageCount)
    {
        ErrorFormat(*this, "ReadPixels called on undefined image %d (valid values are 0 - %d", image, imageCount - 1);
        return;
    }
    if (!IsReadPixelsFormat(GetEffectiveFormat(), (int)device->GetRenderer()))
    {
        Error(*this, "Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf");
        return;
    }
    ImageReference reference;
    if (!GetWritableImageReference(reference, image, 0))
    {
        Error(*this, "Unable to retrieve image reference");
        return;
    }
    // The part left of or below zero is cut from the size while the destination stays put: sourceX
    // = -10 with width 64 reads 54 pixels from 0.
    if (sourceX < 0)
    {
        width += sourceX;
        sourceX = 0;
    }
    if (sourceY < 0)
    {
        height += sourceY;
        sourceY = 0;
    }
    // Keeps the write inside the texture: 100 pixels at destinationX 200 of a 256 wide texture
    // become 56.
    width = std::min(width, GetDataWidth() - destinationX);
    height = std::min(height, GetDataHeight() - destinationY);
    // Clipping may leave nothing, as with sourceX = -64 and width 64, and the device is then not
    // asked at all.
    if (width <= 0 || height <= 0)
        return;
    (void)device->ReadbackImage(reference, sourceX, sourceY, width, height, destinationX, destinationY);
    // Flips only the rectangle just written, leaving the pixels around it alone.
    if (flip)
    {
        ImageReference written = reference.ClipImage(destinationX, destinationY, width, height);
        FlipImageY(written);
    }
    // Runs after the flip so that the smaller levels are built from the final rows.
    if (recalculateMips && ((m_CreationFlags & kMipmapMask) != 0 || HasMipMap()))
        RebuildMipMap();
}
