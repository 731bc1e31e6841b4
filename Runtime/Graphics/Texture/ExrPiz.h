#pragma once
// The PIZ compression of OpenEXR scan-line blocks: a bitmap of the 16-bit values in use with a
// lookup table that packs them, the two-dimensional Haar wavelet per channel, then Huffman coding.
#include <cstdint>
#include <vector>

struct ExrPizChannel
{
    int32_t wordsPerSample = 1;  // 1 for half samples, 2 for float and integer samples
};

// Compresses a block of lines (per line, per channel, that channel's samples of the whole line, as
// little-endian bytes) of the given width and line count.
[[nodiscard]] std::vector<uint8_t> CompressExrPiz(const std::vector<uint8_t>& block, const std::vector<ExrPizChannel>& channels, int32_t width,
                                                  int32_t lines);
