#pragma once
// How the pixels of an uncompressed texture format lie in memory, for the software blitter and the
// image clear: the storage kind, the bytes per pixel and, for luminance, alpha, red, green and blue,
// the bit count, shift and mask within the little-endian pixel word (integer kinds) or 1, the element
// index and 1 << index (half and float kinds). A channel with bit count 0 is absent.
#include <cstdint>

enum PixelStorageKind : uint32_t
{
    kPixelStorageNone = 0,
    kPixelStorageInteger = 1,
    kPixelStorageFloat = 0x100,
    kPixelStorageHalf = 0x10000,
};

struct PixelChannel
{
    uint32_t bits;
    uint32_t shift;
    uint32_t mask;
};

struct PixelLayout
{
    uint32_t kind;
    uint32_t bytesPerPixel;
    PixelChannel luminance, alpha, red, green, blue;
};

// The record of formats 1, 2, 3, 5, 6, 7, 8, 13 to 21, 23, 62, 63, 1000 and 1002; every other value,
// 4 included, gets the record of format 4 (RGBA32).
const PixelLayout& GetPixelLayout(int32_t textureFormat);
