/*
 * Turns a texture format number into the bit or element positions of its channels, so that pixel
 * code can read and write pixels from data alone. Two small builders make the channel records, two
 * more assemble them into layouts in alpha, red, green, blue order, and the lookup hands out
 * references to these compile-time constants. Nothing here changes at run time, so the references
 * stay valid for the whole program and may be compared by address.
 */
#include "Runtime/Graphics/Format/PixelLayout.h"

#include "Runtime/Graphics/Format/TextureFormat.h"

namespace
{
    // The mask is already shifted into place: Int(5, 11) gives 0x1F << 11 = 0xF800, the red of
    // RGB565. The bit count must stay below 32, or the shift of 1u is undefined.
    constexpr PixelChannel Int(uint32_t bits, uint32_t shift) { return PixelChannel{bits, shift, ((1u << bits) - 1u) << shift}; }
    // For half and float layouts the shift is an element index, so Elem(3) yields index 3 and mask
    // 8, not a bit range.
    constexpr PixelChannel Elem(uint32_t index) { return PixelChannel{1, index, 1u << index}; }
    constexpr PixelChannel kAbsent{0, 0, 0};

    // Integer layout: alpha, red, green, blue.
    constexpr PixelLayout Packed(uint32_t bytes, PixelChannel a, PixelChannel r, PixelChannel g, PixelChannel b)
    {
        // Luminance is absent from every layout built here.
        return PixelLayout{kPixelStorageInteger, bytes, kAbsent, a, r, g, b};
    }
    constexpr PixelLayout Elements(uint32_t kind, uint32_t bytes, PixelChannel a, PixelChannel r, PixelChannel g, PixelChannel b)
    {
        return PixelLayout{kind, bytes, kAbsent, a, r, g, b};
    }

    constexpr PixelLayout kAlpha8 = Packed(1, Int(8, 0), kAbsent, kAbsent, kAbsent);
    constexpr PixelLayout kARGB4444 = Packed(2, Int(4, 12), Int(4, 8), Int(4, 4), Int(4, 0));
    constexpr PixelLayout kRGB24 = Packed(3, kAbsent, Int(8, 0), Int(8, 8), Int(8, 16));
    constexpr PixelLayout kRGBA32 = Packed(4, Int(8, 24), Int(8, 0), Int(8, 8), Int(8, 16));
    // Shifts count from the low end of a little-endian word, so alpha at shift 0 is the first byte
    // in memory.
    constexpr PixelLayout kARGB32 = Packed(4, Int(8, 0), Int(8, 8), Int(8, 16), Int(8, 24));
    // Alpha is element 0 here, whereas kRGBAFloat keeps it in element 3.
    constexpr PixelLayout kARGBFloat = Elements(kPixelStorageFloat, 16, Elem(0), Elem(1), Elem(2), Elem(3));
    constexpr PixelLayout kRGB565 = Packed(2, kAbsent, Int(5, 11), Int(6, 5), Int(5, 0));
    constexpr PixelLayout kBGR24 = Packed(3, kAbsent, Int(8, 16), Int(8, 8), Int(8, 0));
    constexpr PixelLayout kRGBA4444 = Packed(2, Int(4, 0), Int(4, 12), Int(4, 8), Int(4, 4));
    constexpr PixelLayout kBGRA32 = Packed(4, Int(8, 24), Int(8, 16), Int(8, 8), Int(8, 0));
    constexpr PixelLayout kRHalf = Elements(kPixelStorageHalf, 2, kAbsent, Elem(0), kAbsent, kAbsent);
    constexpr PixelLayout kRGHalf = Elements(kPixelStorageHalf, 4, kAbsent, Elem(0), Elem(1), kAbsent);
    constexpr PixelLayout kRGBAHalf = Elements(kPixelStorageHalf, 8, Elem(3), Elem(0), Elem(1), Elem(2));
    constexpr PixelLayout kRFloat = Elements(kPixelStorageFloat, 4, kAbsent, Elem(0), kAbsent, kAbsent);
    constexpr PixelLayout kRGFloat = Elements(kPixelStorageFloat, 8, kAbsent, Elem(0), Elem(1), kAbsent);
    constexpr PixelLayout kRGBAFloat = Elements(kPixelStorageFloat, 16, Elem(3), Elem(0), Elem(1), Elem(2));
    // Only the two-byte size is meaningful: with no channels and no storage kind, there is nothing
    // to unpack per pixel.
    constexpr PixelLayout kYUY2 = Elements(kPixelStorageNone, 2, kAbsent, kAbsent, kAbsent, kAbsent);
    constexpr PixelLayout kRGBFloat = Elements(kPixelStorageFloat, 12, kAbsent, Elem(0), Elem(1), Elem(2));
    constexpr PixelLayout kRG16 = Packed(2, kAbsent, Int(8, 0), Int(8, 8), kAbsent);
    constexpr PixelLayout kR8 = Packed(1, kAbsent, Int(8, 0), kAbsent, kAbsent);
    constexpr PixelLayout kABGR32 = Packed(4, Int(8, 0), Int(8, 24), Int(8, 16), Int(8, 8));
    constexpr PixelLayout kARGB1555 = Packed(2, Int(1, 15), Int(5, 10), Int(5, 5), Int(5, 0));
}

const PixelLayout& GetPixelLayout(int32_t format)
{
    switch (format)
    {
        case 1: return kAlpha8;
        case 2: return kARGB4444;
        case 3: return kRGB24;
        case 5: return kARGB32;
        case 6: return kARGBFloat;
        case 7: return kRGB565;
        case 8: return kBGR24;
        case 13: return kRGBA4444;
        case 14: return kBGRA32;
        case 15: return kRHalf;
        case 16: return kRGHalf;
        case 17: return kRGBAHalf;
        case 18: return kRFloat;
        case 19: return kRGFloat;
        case 20: return kRGBAFloat;
        case 21: return kYUY2;
        case 23: return kRGBFloat;
        case 62: return kRG16;
        case 63: return kR8;
        case kTexFormatABGR32: return kABGR32;
        case kTexFormatARGB1555: return kARGB1555;
        // Unknown and block-compressed numbers also land here, so a caller must check the format
        // itself if it needs to tell them apart.
        default: return kRGBA32;
    }
}
