#pragma once
#include <cstdint>

// The engine texture format of pixels read from a Metal texture of the pixel format: RGBA32 for the
// RGBA8 formats, RGBAHalf for RGBA16Float, RGBAFloat for RGBA32Float, else BGRA32.
int MetalReadbackTextureFormat(uint32_t pixelFormat);
// The engine texture format of an uncompressed Metal pixel format (the uploads' formats); 0 for
// the others.
int MetalTextureFormatOfPixelFormat(uint32_t pixelFormat);
