#pragma once
// Writes crunched texture files for tests: the palettes given in their decoded form, each level's
// blocks given in decoding order (every face, the even grid of blocks row by row), entropy-coded
// with canonical prefix codes built from the symbols' frequencies. A model whose only symbol is 0 is
// written with symbol count 0.
#include <cstdint>
#include <vector>

struct CrunchWriterBlock
{
    // 0: new endpoints (the indices below); 1: the left block's; 2: the block above's; 3 (ETC
    // formats): the above-left block's second endpoints. Only new blocks write their indices.
    uint32_t reference = 0;
    uint32_t color = 0;
    uint32_t colorSelector = 0;
    uint32_t alpha = 0;
    uint32_t alphaSelector = 0;
    // DXN's second alpha block.
    uint32_t alpha2 = 0;
    uint32_t alphaSelector2 = 0;
    // ETC formats: the second endpoint is read when the block is not flipped or has one of its own.
    bool flip = true;
    bool hasSecondColor = false;
    uint32_t secondColor = 0;
};

struct CrunchWriterTexture
{
    uint32_t format = 0;
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t faces = 1;
    uint32_t userdata0 = 1;
    uint32_t userdata1 = 0;
    // DXT formats: two RGB565 colours (the first in bits 0-15); ETC formats: bytes red, green, blue
    // (0..31) and the intensity table.
    std::vector<uint32_t> colorEndpoints;
    // Linear values 0..3 (0 nearest the first endpoint), texel (x, y) at bits 8y + 2x.
    std::vector<uint32_t> colorSelectors;
    // The first alpha value in the low byte.
    std::vector<uint16_t> alphaEndpoints;
    // Linear values 0..7 (0 the first endpoint), texel 4y + x at bits 3(4y + x).
    std::vector<uint64_t> alphaSelectors;
    // One list a level: faces x even rows x even columns blocks.
    std::vector<std::vector<CrunchWriterBlock>> levels;
    // Damage for the decoder's refusals: the block-reference model's code lengths start with a repeat.
    bool repeatBeforeFirstLength = false;
};

// Blocks of the level's even grid along x and y.
uint32_t CrunchWriterGridWidth(uint32_t width, uint32_t level);
uint32_t CrunchWriterGridHeight(uint32_t height, uint32_t level);

std::vector<uint8_t> WriteCrunchFile(const CrunchWriterTexture& texture);

// Offsets of the header's fields, for tests that damage a written file.
constexpr uint32_t kCrunchWriterDataSizeOffset = 6;
constexpr uint32_t kCrunchWriterLevelCountOffset = 16;
constexpr uint32_t kCrunchWriterUserData0Offset = 25;
constexpr uint32_t kCrunchWriterTablesOffset = 65;
constexpr uint32_t kCrunchWriterLevelTableOffset = 70;
