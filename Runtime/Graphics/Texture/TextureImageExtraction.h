#pragma once
// Copying one image of a texture's stored pixels into a caller's image view, whatever the stored
// format: plain formats are viewed directly, block-compressed ones decoded on the CPU, crunched ones
// decrunched first. The source level can be chosen to fit the destination, and the copy either
// scales through the blitter or places the image unscaled and repeats its last column and row.
#include <cstdint>

class ImageReference;
class SharedTextureData;

// The level of a width x height chain that best fits a destination size (not capped).
int32_t BestFittingMipLevel(int32_t sourceWidth, int32_t sourceHeight, int32_t destinationWidth, int32_t destinationHeight);

// Blit mode 0 places the source unscaled; any other mode scales. False (destination untouched) when
// decrunching or decompressing fails or the record has no pixels.
[[nodiscard]] bool ExtractImage(const SharedTextureData& source, ImageReference& destination, int32_t blitMode, bool fitLevel,
                                int32_t imageIndex);
// Copies the blocks of the level that best fits a x b into a block grid of a x b pixels, zero-filling
// the blocks right of each source row and the block rows below.
void CopyCompressedLevel(const SharedTextureData& source, uint8_t* destination, int32_t a, int32_t b, int32_t imageIndex);
