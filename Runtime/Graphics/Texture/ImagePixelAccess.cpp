/*
 * Converts between packed pixel bytes and colours, for single pixels, rectangles and bilinear
 * samples. ReadPixelColor and WritePixelColor know the byte layout behind a format number; the
 * functions around them check arguments and work out addresses. ReadRectangle serves both the
 * float and the 32-bit getter by passing each pixel to a callback in both forms. Reading a
 * compressed format decodes the entire image first, so one call for a rectangle costs far less
 * than many calls for single pixels. An unsupported format logs an error, and reads then give
 * false or white.
 */
#include "Runtime/Graphics/Texture/ImagePixelAccess.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageBlitter.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/SoftwareDecoding.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatToHalf.h"

namespace
{
    const char kUnsupportedRead[] =
        "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats.";
    const char kUnsupportedWrite[] = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";

    // Maps 0..1 to 0..levels, rounding to nearest: 0.5 gives 128 with 255 levels and 8 with 15.
    // The test is written as a negation so that NaN also gives 0, and values above 1 count as 1.
    // `levels` may not exceed 255, the most the result type holds.
    uint8_t Quantize(float v, int levels)
    {
        if (!(v > 0.0f))
            return 0;
        return (uint8_t)int(std::min(v, 1.0f) * float(levels) + 0.5f);
    }
    uint8_t Q8(float v) { return Quantize(v, 255); }

    uint16_t Load16(const uint8_t* p)
    {
        uint16_t v;
        memcpy(&v, p, 2);
        return v;
    }
    void Store16(uint8_t* p, uint16_t v) { memcpy(p, &v, 2); }
    float LoadFloat(const uint8_t* p, int i)
    {
        float v;
        memcpy(&v, p + i * 4, 4);
        return v;
    }
    void StoreFloat(uint8_t* p, int i, float v) { memcpy(p + i * 4, &v, 4); }
    float LoadHalf(const uint8_t* p, int i) { return HalfToFloat(Load16(p + i * 2)); }
    void StoreHalf(uint8_t* p, int i, float v) { Store16(p + i * 2, FloatToHalf(v)); }

    // Formats from which any rectangle can be read. IsPVRTC covers another group, which
    // ReadRectangle accepts only when the rectangle is the whole image.
    bool IsSoftwareDecodable(int32_t format)
    {
        return format == 34 || (format >= 45 && format <= 59) || format == 64 || format == 65;
    }
    bool IsPVRTC(int32_t format) { return format >= 30 && format <= 33; }

    // The whole image decoded into RGBA32 at its block-aligned size; empty when it cannot be decoded.
    bool DecodeWholeImage(const uint8_t* pixels, int32_t width, int32_t height, int32_t format, Image& out)
    {
        // Sizes are rounded up to whole blocks: width 10 with an alignment of 4 gives (10 + 3) / 4
        // * 4 = 12. Rows of the result can therefore be longer than `width` pixels and are reached
        // through GetRowPtr.
        const int32_t a = GetTextureFormatBlockAlignment(format);
        const int32_t pw = (width + a - 1) / a * a, ph = (height + a - 1) / a * a;
        out.ReformatImage(pw, ph, kTexFormatRGBA32, true);
        return DecompressTextureData(format, kTexFormatRGBA32, width, height, pixels, pw, ph, out.GetImageData());
    }

    // Each failed bounds test overwrites the message, so only the last one is logged; an empty
    // message means the rectangle fits.
    bool CheckRectangle(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        if (w <= 0 || h <= 0)
        {
            ErrorString("Width and height must be positive");
            return false;
        }
        char message[255];
        message[0] = 0;
        if (x < 0)
            snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", x);
        if (y < 0)
            snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", y);
        // Summed in 64 bits, because x = 2147483647 with w = 1 would overflow a 32-bit integer.
        if (int64_t(x) + w > width || int64_t(x) + w < 0)
            snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", x, w, width);
        if (int64_t(y) + h > height || int64_t(y) + h < 0)
            snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", y, h, height);
        if (message[0] != 0)
        {
            ErrorString(message);
            return false;
        }
        return true;
    }

    // A narrower set than ReadPixelColor handles: 15, 16, 18 and 19, for instance, can be read one
    // pixel at a time but not as a rectangle.
    bool IsRectangleReadable(int32_t format)
    {
        return format == 1 || format == 3 || format == 4 || format == 5 || format == 7 || format == 14 || format == 17 || format == 20 || format == 22;
    }

    ColorRGBAf ToFloat(const ColorRGBA32& c)
    {
        const float k255 = 1.0f / 255.0f;
        return ColorRGBAf(c.r * k255, c.g * k255, c.b * k255, c.a * k255);
    }

    // Reads the rectangle row by row from row y; out(index, float colour, 32-bit colour).
    template<class Output>
    bool ReadRectangle(const uint8_t* pixels, int32_t width, int32_t height, int32_t format, int32_t x, int32_t y, int32_t w, int32_t h, Output out)
    {
        if (!CheckRectangle(width, height, x, y, w, h))
            return false;
        if (IsBlockCompressedTextureFormat(format))
        {
            const bool whole = x == 0 && y == 0 && w == width && h == height;
            Image decoded;
            if (!(IsSoftwareDecodable(format) || (IsPVRTC(format) && whole)) || pixels == nullptr ||
                !DecodeWholeImage(pixels, width, height, format, decoded))
            {
                ErrorString("Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).");
                return false;
            }
            for (int32_t row = 0; row < h; ++row)
                for (int32_t col = 0; col < w; ++col)
                {
                    const uint8_t* p = decoded.GetRowPtr(y + row) + (x + col) * 4;
                    const ColorRGBA32 c32(p[0], p[1], p[2], p[3]);
                    // The index counts within the rectangle, not the image: with w = 3, row 1,
                    // column 2 is entry 5. The receiving array needs room for w * h entries.
                    out(row * w + col, ToFloat(c32), c32);
                }
            return true;
        }
        if (!IsRectangleReadable(format) || pixels == nullptr)
        {
            ErrorString(kUnsupportedRead);
            return false;
        }
        const int32_t bpp = GetBytesPerPixel(format), rowBytes = GetRowBytesFromWidthAndFormat(width, format);
        for (int32_t row = 0; row < h; ++row)
        {
            // The row offset is computed in 64 bits: 8192 rows of 262144 bytes already come to
            // 2147483648, one more than a signed 32-bit integer holds.
            const uint8_t* line = pixels + int64_t(y + row) * rowBytes + int64_t(x) * bpp;
            for (int32_t col = 0; col < w; ++col)
            {
                const uint8_t* p = line + col * bpp;
                ColorRGBA32 c32(255, 255, 255, 255);
                ColorRGBAf f(1, 1, 1, 1);
                switch (format)
                {
                    case 1: c32.a = p[0]; f = ToFloat(c32); break;
                    case 3: c32 = ColorRGBA32(p[0], p[1], p[2]); f = ToFloat(c32); break;
                    case 4: c32 = ColorRGBA32(p[0], p[1], p[2], p[3]); f = ToFloat(c32); break;
                    case 5: c32 = ColorRGBA32(p[1], p[2], p[3], p[0]); f = ToFloat(c32); break;
                    case 14: c32 = ColorRGBA32(p[2], p[1], p[0], p[3]); f = ToFloat(c32); break;
                    case 7:
                    {
                        const uint16_t v = Load16(p);
                        const int r = v >> 11, g = (v >> 5) & 63, b = v & 31;
                        // Repeats the top bits of each channel in its low ones, so a five-bit 31
                        // becomes 255 and 3 becomes 24. The float colour divides by 31 or 63
                        // instead, and rounding it would give 25 for that 3, so the two forms are
                        // computed separately.
                        c32 = ColorRGBA32(uint8_t((r << 3) | (r >> 2)), uint8_t((g << 2) | (g >> 4)), uint8_t((b << 3) | (b >> 2)));
                        (void)ReadPixelColor(p, format, f);
                        break;
                    }
                    default:
                        (void)ReadPixelColor(p, format, f);
                        // Of the readable formats, 17, 20 and 22 land here. A value of 2.5 stays
                        // 2.5 in the float colour but becomes 255 in the 32-bit one.
                        c32 = ColorRGBA32(Q8(f.r), Q8(f.g), Q8(f.b), Q8(f.a));
                        break;
                }
                out(row * w + col, f, c32);
            }
        }
        return true;
    }
}

// Three 9-bit mantissas share a 5-bit exponent chosen from the largest channel; mantissa s with
// exponent field E stands for s * 2^(E - 24), which UnpackRGB9E5 computes. For (1, 0.5, 0), m = 1
// gives e = 0 and a scale of 1/256, so the mantissas are 256, 128 and 0 and the exponent field is
// 16.
uint32_t PackRGB9E5(float r, float g, float b)
{
    // 65408 is 511 * 2^7, the largest value the format holds; this limit keeps the exponent field
    // within 31.
    auto clampChannel = [](float c) { return c > 0.0f ? std::min(c, 65408.0f) : 0.0f; };  // NaN and negatives: 0
    r = clampChannel(r);
    g = clampChannel(g);
    b = clampChannel(b);
    const float m = std::max({r, g, b});
    int e = -16;
    if (m > 0.0f)
    {
        uint32_t bits;
        memcpy(&bits, &m, 4);
        // Takes the power of two straight from the float's exponent bits. Zero and tiny values
        // stay at -16, which is stored as exponent field 0.
        e = std::max(int((bits >> 23) & 0xFF) - 127, -16);
    }
    float scale = std::ldexp(1.0f, e - 8);
    // Rounding can push the largest mantissa to 512, which does not fit in 9 bits. For m = 1.999
    // the scaled value is 511.74, so the scale doubles and the mantissa becomes 256 with e = 1,
    // standing for 2.
    if (std::floor(m / scale + 0.5f) == 512.0f)
    {
        scale *= 2.0f;
        ++e;
    }
    const uint32_t rm = uint32_t(std::floor(r / scale + 0.5f)), gm = uint32_t(std::floor(g / scale + 0.5f)), bm = uint32_t(std::floor(b / scale + 0.5f));
    return (rm & 511) | ((gm & 511) << 9) | ((bm & 511) << 18) | (uint32_t(e + 16) << 27);
}

ColorRGBAf UnpackRGB9E5(uint32_t v)
{
    const float scale = std::ldexp(1.0f, int(v >> 27) - 24);
    return ColorRGBAf(float(v & 511) * scale, float((v >> 9) & 511) * scale, float((v >> 18) & 511) * scale, 1.0f);
}

// Channels a format lacks come back as 1, so format 18 gives (r, 1, 1, 1); format 1001 repeats its
// one byte in r, g and b. An unknown format logs an error and leaves `out` as it was.
bool ReadPixelColor(const uint8_t* p, int32_t format, ColorRGBAf& out)
{
    const float k15 = 0.06666667f, k31 = 0.032258064f, k63 = 0.015873017f, k255 = 1.0f / 255.0f;
    switch (format)
    {
        case 1: out = ColorRGBAf(1, 1, 1, p[0] * k255); return true;
        case 2:
        {
            // Alpha is in the top four bits here and in the lowest four in format 13: 0xF842 reads
            // as a 15, r 8, g 4, b 2 here and as r 15, g 8, b 4, a 2 there, before scaling by
            // 1/15.
            const uint16_t v = Load16(p);
            out = ColorRGBAf(((v >> 8) & 15) * k15, ((v >> 4) & 15) * k15, (v & 15) * k15, (v >> 12) * k15);
            return true;
        }
        case 3: out = ColorRGBAf(p[0] * k255, p[1] * k255, p[2] * k255, 1); return true;
        case 4: out = ColorRGBAf(p[0] * k255, p[1] * k255, p[2] * k255, p[3] * k255); return true;
        case 5: out = ColorRGBAf(p[1] * k255, p[2] * k255, p[3] * k255, p[0] * k255); return true;
        case 6: out = ColorRGBAf(LoadFloat(p, 1), LoadFloat(p, 2), LoadFloat(p, 3), LoadFloat(p, 0)); return true;
        case 7:
        {
            const uint16_t v = Load16(p);
            out = ColorRGBAf((v >> 11) * k31, ((v >> 5) & 63) * k63, (v & 31) * k31, 1);
            return true;
        }
        case 8: out = ColorRGBAf(p[2] * k255, p[1] * k255, p[0] * k255, 1); return true;
        case 13:
        {
            const uint16_t v = Load16(p);
            out = ColorRGBAf((v >> 12) * k15, ((v >> 8) & 15) * k15, ((v >> 4) & 15) * k15, (v & 15) * k15);
            return true;
        }
        case 14: out = ColorRGBAf(p[2] * k255, p[1] * k255, p[0] * k255, p[3] * k255); return true;
        case 15: out = ColorRGBAf(LoadHalf(p, 0), 1, 1, 1); return true;
        case 16: out = ColorRGBAf(LoadHalf(p, 0), LoadHalf(p, 1), 1, 1); return true;
        case 17: out = ColorRGBAf(LoadHalf(p, 0), LoadHalf(p, 1), LoadHalf(p, 2), LoadHalf(p, 3)); return true;
        case 18: out = ColorRGBAf(LoadFloat(p, 0), 1, 1, 1); return true;
        case 19: out = ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), 1, 1); return true;
        case 20: out = ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), LoadFloat(p, 2), LoadFloat(p, 3)); return true;
        case 22:
        {
            uint32_t v;
            memcpy(&v, p, 4);
            out = UnpackRGB9E5(v);
            return true;
        }
        case 23: out = ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), LoadFloat(p, 2), 1); return true;
        case 62: out = ColorRGBAf(p[0] * k255, p[1] * k255, 1, 1); return true;
        case 63: out = ColorRGBAf(p[0] * k255, 1, 1, 1); return true;
        case 1000: out = ColorRGBAf(p[3] * k255, p[2] * k255, p[1] * k255, p[0] * k255); return true;
        case 1001: out = ColorRGBAf(p[0] * k255, p[0] * k255, p[0] * k255, 1); return true;
        case 1002:
        {
            const uint16_t v = Load16(p);
            out = ColorRGBAf(((v >> 10) & 31) * k31, ((v >> 5) & 31) * k31, (v & 31) * k31, float(v >> 15));
            return true;
        }
        default: ErrorString(kUnsupportedRead); return false;
    }
}

// Takes the same format numbers as ReadPixelColor. Integer channels are limited to 0..1 and
// rounded, full float channels are stored unchanged, and channels the format lacks are dropped. An
// unknown format writes nothing.
bool WritePixelColor(uint8_t* p, int32_t format, const ColorRGBAf& c)
{
    switch (format)
    {
        case 1: p[0] = Q8(c.a); return true;
        case 2: Store16(p, uint16_t((Quantize(c.a, 15) << 12) | (Quantize(c.r, 15) << 8) | (Quantize(c.g, 15) << 4) | Quantize(c.b, 15))); return true;
        case 3: p[0] = Q8(c.r); p[1] = Q8(c.g); p[2] = Q8(c.b); return true;
        case 4: p[0] = Q8(c.r); p[1] = Q8(c.g); p[2] = Q8(c.b); p[3] = Q8(c.a); return true;
        case 5: p[0] = Q8(c.a); p[1] = Q8(c.r); p[2] = Q8(c.g); p[3] = Q8(c.b); return true;
        case 6: StoreFloat(p, 0, c.a); StoreFloat(p, 1, c.r); StoreFloat(p, 2, c.g); StoreFloat(p, 3, c.b); return true;
        case 7: Store16(p, uint16_t((Quantize(c.r, 31) << 11) | (Quantize(c.g, 63) << 5) | Quantize(c.b, 31))); return true;
        case 8: p[0] = Q8(c.b); p[1] = Q8(c.g); p[2] = Q8(c.r); return true;
        case 13: Store16(p, uint16_t((Quantize(c.r, 15) << 12) | (Quantize(c.g, 15) << 8) | (Quantize(c.b, 15) << 4) | Quantize(c.a, 15))); return true;
        case 14: p[0] = Q8(c.b); p[1] = Q8(c.g); p[2] = Q8(c.r); p[3] = Q8(c.a); return true;
        case 15: StoreHalf(p, 0, c.r); return true;
        case 16: StoreHalf(p, 0, c.r); StoreHalf(p, 1, c.g); return true;
        case 17: StoreHalf(p, 0, c.r); StoreHalf(p, 1, c.g); StoreHalf(p, 2, c.b); StoreHalf(p, 3, c.a); return true;
        case 18: StoreFloat(p, 0, c.r); return true;
        case 19: StoreFloat(p, 0, c.r); StoreFloat(p, 1, c.g); return true;
        case 20: StoreFloat(p, 0, c.r); StoreFloat(p, 1, c.g); StoreFloat(p, 2, c.b); StoreFloat(p, 3, c.a); return true;
        case 22:
        {
            const uint32_t v = PackRGB9E5(c.r, c.g, c.b);
            memcpy(p, &v, 4);
            return true;
        }
        case 23: StoreFloat(p, 0, c.r); StoreFloat(p, 1, c.g); StoreFloat(p, 2, c.b); return true;
        case 62: p[0] = Q8(c.r); p[1] = Q8(c.g); return true;
        case 63: p[0] = Q8(c.r); return true;
        case 1000: p[0] = Q8(c.a); p[1] = Q8(c.b); p[2] = Q8(c.g); p[3] = Q8(c.r); return true;
        // A weighted grey replaces the colour, which is then lost: pure green writes 150, and
        // ReadPixelColor returns that as grey.
        case 1001: p[0] = Q8(0.299f * c.r + 0.587f * c.g + 0.114f * c.b); return true;
        case 1002:
            Store16(p, uint16_t((c.a >= 0.5f ? 0x8000 : 0) | (Quantize(c.r, 31) << 10) | (Quantize(c.g, 31) << 5) | Quantize(c.b, 31)));
            return true;
        default: ErrorString(kUnsupportedWrite); return false;
    }
}

// Brings a coordinate into 0..n-1. A wrap of 0 repeats the image, and any other value holds the
// coordinate at the nearest edge: with n = 4, -1 becomes 3 when repeating and 0 otherwise. An
// empty image gives 0.
int32_t WrapPixelCoordinate(int32_t c, int32_t n, int32_t wrap)
{
    if (c >= 0 && c < n)
        return c;
    if (wrap != 0)
        return n < 1 ? 0 : std::min(std::max(c, 0), n - 1);
    if (n == 0)
        return 0;
    // Adds enough whole sizes to make c positive, because % keeps the sign of a negative number: c
    // = -5 with n = 4 adds (1 + 1) * 4, giving 3.
    if (c < 0)
        c += (1 - c / n) * n;
    return c % n;
}

void SetImagePixel(ImageReference& image, int32_t x, int32_t y, int32_t wrapU, int32_t wrapV, const ColorRGBAf& color)
{
    if (!image.HasPixels())
        return;
    x = WrapPixelCoordinate(x, image.GetWidth(), wrapU);
    y = WrapPixelCoordinate(y, image.GetHeight(), wrapV);
    (void)WritePixelColor(image.GetRowPtr(y) + x * GetBytesPerPixel(image.GetFormat()), image.GetFormat(), color);
}

// Does no wrapping or bounds check, so x and y must lie inside the image. The result is white when
// there are no pixels or the format is unknown.
ColorRGBAf ReadImagePixel(const ImageReference& image, int32_t x, int32_t y)
{
    ColorRGBAf color(1, 1, 1, 1);
    if (image.HasPixels())
        (void)ReadPixelColor(image.GetRowPtr(y) + x * GetBytesPerPixel(image.GetFormat()), image.GetFormat(), color);
    return color;
}

ColorRGBAf GetImagePixel(const uint8_t* pixels, int32_t width, int32_t height, int32_t format, int32_t wrapU, int32_t wrapV, int32_t x, int32_t y)
{
    x = WrapPixelCoordinate(x, width, wrapU);
    y = WrapPixelCoordinate(y, height, wrapV);
    if (IsSoftwareDecodable(format) && pixels != nullptr)
    {
        // Each such call decodes the complete image for one pixel, so a loop over a compressed
        // image is better served by one GetImagePixels.
        ColorRGBAf color(1, 1, 1, 1);
        return GetImagePixels(pixels, width, height, format, x, y, 1, 1, &color) ? color : ColorRGBAf(1, 1, 1, 1);
    }
    if (!IsBlockCompressedTextureFormat(format) && IsAddressableImageFormat(format) && pixels != nullptr)
        return ReadImagePixel(ImageReference(width, height, GetRowBytesFromWidthAndFormat(width, format), format, const_cast<uint8_t*>(pixels)), x, y);
    ErrorString(kUnsupportedRead);
    return ColorRGBAf(1, 1, 1, 1);
}

ColorRGBAf GetImagePixelBilinear(const uint8_t* pixels, int32_t width, int32_t height, int32_t format, int32_t wrapU, int32_t wrapV, float u, float v)
{
    const float fx = u * float(width), fy = v * float(height);
    // The cast cuts towards zero, so negatives are first moved down by almost 1: -0.25 becomes -1,
    // leaving a fraction of 0.75.
    const int32_t ix = int32_t(fx < 0 ? fx - 0.99999994f : fx), iy = int32_t(fy < 0 ? fy - 0.99999994f : fy);
    const float tx = fx - float(ix), ty = fy - float(iy);
    ColorRGBAf c[4];
    const bool compressed = IsSoftwareDecodable(format);
    // Inside the image a single 2 x 2 read needs one decode. At the edges neighbours may have to
    // wrap, so the next branch fetches the four pixels singly, with a decode for each.
    if (compressed && ix >= 0 && iy >= 0 && ix + 1 < width && iy + 1 < height)
    {
        if (!GetImagePixels(pixels, width, height, format, ix, iy, 2, 2, c))
            return ColorRGBAf(1, 1, 1, 1);
    }
    else if (compressed || (!IsBlockCompressedTextureFormat(format) && IsAddressableImageFormat(format) && pixels != nullptr))
    {
        const int32_t xs[4] = {ix, ix + 1, ix, ix + 1}, ys[4] = {iy, iy, iy + 1, iy + 1};
        for (int i = 0; i < 4; ++i)
            c[i] = GetImagePixel(pixels, width, height, format, wrapU, wrapV, xs[i], ys[i]);
    }
    else
    {
        ErrorString(kUnsupportedRead);
        return ColorRGBAf(1, 1, 1, 1);
    }
    // Blends along x within each row, then between the rows along y. With tx = 0.25 and ty = 0 the
    // result is 0.75 * c[0] + 0.25 * c[1].
    return (c[0] * (1 - tx) + c[1] * tx) * (1 - ty) + (c[2] * (1 - tx) + c[3] * tx) * ty;
}

bool GetImagePixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t format, int32_t x, int32_t y, int32_t w, int32_t h, ColorRGBAf* out)
{
    return ReadRectangle(pixels, width, height, format, x, y, w, h, [&](int32_t i, const ColorRGBAf& f, const ColorRGBA32&) { out[i] = f; });
}

bool GetImagePixels32(const uint8_t* pixels, int32_t width, int32_t height, int32_t format, int32_t x, int32_t y, int32_t w, int32_t h, ColorRGBA32* out)
{
    return ReadRectangle(pixels, width, height, format, x, y, w, h, [&](int32_t i, const ColorRGBAf&, const ColorRGBA32& c) { out[i] = c; });
}

// Checks all arguments before writing, so a refused call changes no pixels. `colors` is packed
// with w entries to a row; `count` may be larger than w * h, and the extra entries are ignored.
bool SetImagePixels(uint8_t* pixels, int32_t width, int32_t height, int32_t format, int32_t x, int32_t y, int32_t w, int32_t h, int64_t count,
                    const ColorRGBAf* colors)
{
    if (IsBlockCompressedTextureFormat(format))
    {
        ErrorString(kUnsupportedWrite);
        return false;
    }
    if (w <= 0 || h <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    if (count < int64_t(w) * int64_t(h))
    {
        ErrorString("Array size must be at least width*height");
        return false;
    }
    if (x < 0 || y < 0 || int64_t(x) + w > width || int64_t(y) + h > height)
    {
        ErrorString("Texture rectangle is out of bounds");
        return false;
    }
    static const int32_t kWritable[] = {1, 3, 4, 5, 7, 15, 16, 17, 18, 19, 20, 22};
    // Null pixels and a format outside the list share this error. WritePixelColor handles all the
    // listed formats, which is why its result can be ignored in the loop below.
    if (std::find(std::begin(kWritable), std::end(kWritable), format) == std::end(kWritable) || pixels == nullptr)
    {
        ErrorString(kUnsupportedWrite);
        return false;
    }
    const int32_t bpp = GetBytesPerPixel(format), rowBytes = GetRowBytesFromWidthAndFormat(width, format);
    for (int32_t row = 0; row < h; ++row)
    {
        uint8_t* line = pixels + int64_t(y + row) * rowBytes + int64_t(x) * bpp;
        for (int32_t col = 0; col < w; ++col)
            (void)WritePixelColor(line + col * bpp, format, colors[row * w + col]);
    }
    return true;
}
