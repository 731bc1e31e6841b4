#pragma once
// In-place operations on an image view: filling every pixel with one colour under a channel mask,
// and mirroring the rows vertically.
#include <cstdint>
#include "Runtime/Graphics/Image/ImageReference.h"

// colour: bytes R, G, B, A; mask bit 0 writes the colour channels, bit 1 the alpha channel.
void ClearImagePixels(ImageReference& image, const uint8_t color[4], uint32_t mask);
// Swaps row i with row height-1-i; the bytes past the pixels of each row stay.
void FlipImageY(ImageReference& image);
