#pragma once
// Pixels of one image level read and written as colours: single pixels with repeat or clamp
// addressing, bilinear samples, and rectangles read as float or 32-bit colours and written from float
// colours. Every addressable format converts to and from a float colour; the block formats that can be
// decoded in software are read by decoding the blocks that cover the request. Failures are logged.
#include <cstdint>

#include "Runtime/Math/Color.h"

class ImageReference;

// The shared-exponent packing of format 22: 9-bit mantissas of red, green and blue in bits 0-8, 9-17
// and 18-26, the exponent (bias 15) in bits 27-31; channels clamped to 0..65408.
uint32_t PackRGB9E5(float r, float g, float b);
ColorRGBAf UnpackRGB9E5(uint32_t packed);

// Converts one stored pixel; false (the colour untouched) for a format without a conversion.
[[nodiscard]] bool ReadPixelColor(const uint8_t* pixel, int32_t format, ColorRGBAf& out);
[[nodiscard]] bool WritePixelColor(uint8_t* pixel, int32_t format, const ColorRGBAf& color);

// Wrap flag 0 repeats the coordinate around the axis; any other value clamps it to the edge.
int32_t WrapPixelCoordinate(int32_t c, int32_t size, int32_t wrap);

void SetImagePixel(ImageReference& image, int32_t x, int32_t y, int32_t wrapU, int32_t wrapV, const ColorRGBAf& color);
ColorRGBAf ReadImagePixel(const ImageReference& image, int32_t x, int32_t y);
ColorRGBAf GetImagePixel(const uint8_t* pixels, int32_t width, int32_t height, int32_t format, int32_t wrapU, int32_t wrapV, int32_t x, int32_t y);
ColorRGBAf GetImagePixelBilinear(const uint8_t* pixels, int32_t width, int32_t height, int32_t format, int32_t wrapU, int32_t wrapV, float u, float v);
[[nodiscard]] bool GetImagePixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t format, int32_t x, int32_t y, int32_t w, int32_t h,
                                  ColorRGBAf* out);
[[nodiscard]] bool GetImagePixels32(const uint8_t* pixels, int32_t width, int32_t height, int32_t format, int32_t x, int32_t y, int32_t w, int32_t h,
                                    ColorRGBA32* out);
[[nodiscard]] bool SetImagePixels(uint8_t* pixels, int32_t width, int32_t height, int32_t format, int32_t x, int32_t y, int32_t w, int32_t h,
                                  int64_t count, const ColorRGBAf* colors);
