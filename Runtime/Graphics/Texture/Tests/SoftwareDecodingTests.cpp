#include <gtest/gtest.h>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/SoftwareDecoding.h"

namespace
{
    void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint64_t word)
    {
        for (int i = 0; i < 8; ++i)
            bytes[offset + size_t(i)] = uint8_t(word >> (56 - 8 * i));
    }

    // An ETC individual-mode block of one colour: 4-bit channels, table 0, every index 0 (+2).
    uint64_t SolidEtcBlock(int r, int g, int b)
    {
        return (uint64_t(r) << 60) | (uint64_t(r) << 56) | (uint64_t(g) << 52) | (uint64_t(g) << 48) | (uint64_t(b) << 44) | (uint64_t(b) << 40);
    }

    std::vector<uint8_t> Pixel(const std::vector<uint8_t>& image, int width, int x, int y)
    {
        const size_t at = size_t(y * width + x) * 4;
        return std::vector<uint8_t>(image.begin() + long(at), image.begin() + long(at) + 4);
    }
}

TEST(SoftwareDecoding, AnEtcLevelDecodesItsBlocksClippedToTheImage)
{
    // 6 x 6: four blocks, the right and bottom ones clipped to 2 columns and rows.
    std::vector<uint8_t> blocks(32, 0);
    PutWord(blocks, 0, SolidEtcBlock(1, 0, 0));
    PutWord(blocks, 8, SolidEtcBlock(0, 1, 0));
    PutWord(blocks, 16, SolidEtcBlock(0, 0, 1));
    PutWord(blocks, 24, SolidEtcBlock(2, 2, 2));
    std::vector<uint8_t> image(6 * 6 * 4 + 4, 0xEE);
    ASSERT_TRUE(DecompressTextureData(34, kTexFormatRGBA32, 6, 6, blocks.data(), 6, 6, image.data()));
    EXPECT_EQ((std::vector<uint8_t>{19, 2, 2, 255}), Pixel(image, 6, 3, 3));
    EXPECT_EQ((std::vector<uint8_t>{2, 19, 2, 255}), Pixel(image, 6, 5, 0));
    EXPECT_EQ((std::vector<uint8_t>{2, 2, 19, 255}), Pixel(image, 6, 0, 5));
    EXPECT_EQ((std::vector<uint8_t>{36, 36, 36, 255}), Pixel(image, 6, 5, 5));
    EXPECT_EQ(0xEE, image[6 * 6 * 4]);  // nothing past the image

    // Into RGB565 as 16-bit words; into RGBA4444 nothing is written but success is reported.
    std::vector<uint8_t> words(6 * 6 * 2, 0);
    ASSERT_TRUE(DecompressTextureData(34, kTexFormatRGB565, 6, 6, blocks.data(), 6, 6, words.data()));
    EXPECT_EQ(uint16_t(((19 >> 3) << 11) | ((2 >> 2) << 5) | (2 >> 3)), uint16_t(words[0] | (words[1] << 8)));
    std::vector<uint8_t> untouched(6 * 6 * 2, 0x77);
    EXPECT_TRUE(DecompressTextureData(34, kTexFormatRGBA4444, 6, 6, blocks.data(), 6, 6, untouched.data()));
    EXPECT_EQ(std::vector<uint8_t>(6 * 6 * 2, 0x77), untouched);
}

TEST(SoftwareDecoding, PunchThroughIndexTwoIsTransparent)
{
    // Differential with the opaque bit clear: index 2 is transparent black, index 0 adds nothing.
    const uint64_t word = (uint64_t(16) << 59) | (uint64_t(16) << 51) | (uint64_t(16) << 43) | (1ull << 16);
    std::vector<uint8_t> block(8);
    PutWord(block, 0, word);
    std::vector<uint8_t> image(16 * 4);
    ASSERT_TRUE(DecompressTextureData(46, kTexFormatRGBA32, 4, 4, block.data(), 4, 4, image.data()));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), Pixel(image, 4, 0, 0));
    EXPECT_EQ((std::vector<uint8_t>{132, 132, 132, 255}), Pixel(image, 4, 0, 1));
}

TEST(SoftwareDecoding, EacChannelsGoWhereTheDestinationAsks)
{
    // Base 100, multiplier 1, table 0, every index 0 (-3): 97.
    std::vector<uint8_t> block(16, 0);
    PutWord(block, 0, (uint64_t(100) << 56) | (uint64_t(1) << 52));
    PutWord(block, 8, (uint64_t(50) << 56) | (uint64_t(1) << 52));
    std::vector<uint8_t> rgba(16 * 4, 0);
    ASSERT_TRUE(DecompressTextureData(41, kTexFormatRGBA32, 4, 4, block.data(), 4, 4, rgba.data()));
    EXPECT_EQ((std::vector<uint8_t>{97, 0, 0, 255}), Pixel(rgba, 4, 2, 3));
    std::vector<uint8_t> r8(16, 0);
    ASSERT_TRUE(DecompressTextureData(41, kTexFormatR8, 4, 4, block.data(), 4, 4, r8.data()));
    EXPECT_EQ(std::vector<uint8_t>(16, 97), r8);
    ASSERT_TRUE(DecompressTextureData(43, kTexFormatRGBA32, 4, 4, block.data(), 4, 4, rgba.data()));
    EXPECT_EQ((std::vector<uint8_t>{97, 47, 0, 255}), Pixel(rgba, 4, 1, 1));
}

TEST(SoftwareDecoding, PvrtcTwoBitsAtEightByEightReadsATwoByTwoBlockGrid)
{
    // Four blocks in Morton order (index = y bit 0 | x bit 1): block (1, 1) green, the others red;
    // both colours of a block equal and every modulation 0.
    auto block = [](uint32_t colour) {
        std::vector<uint8_t> b(8, 0);
        for (int i = 0; i < 4; ++i)
            b[size_t(4 + i)] = uint8_t(colour >> (8 * i));
        return b;
    };
    const uint32_t red = 0xFC00FC00u, green = 0x83E083E0u;
    std::vector<uint8_t> data;
    for (int index = 0; index < 4; ++index)
    {
        const std::vector<uint8_t> b = block(index == 3 ? green : red);
        data.insert(data.end(), b.begin(), b.end());
    }
    ASSERT_EQ(32u, data.size());  // exactly the grid: a read past it is caught
    std::vector<uint8_t> image(8 * 8 * 4, 0);
    ASSERT_TRUE(DecompressTextureData(30, kTexFormatRGBA32, 8, 8, data.data(), 8, 8, image.data()));
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), Pixel(image, 8, 4, 2));   // centre of block (0, 0)
    const std::vector<uint8_t> centre = Pixel(image, 8, 4, 6);                  // centre of block (0, 1): red
    EXPECT_EQ(255, centre[0]);
    EXPECT_EQ(0, centre[1]);
    const std::vector<uint8_t> between = Pixel(image, 8, 0, 0);                 // between all four: a blend
    EXPECT_GT(between[1], 0);
    EXPECT_LT(between[1], 255);
}

TEST(SoftwareDecoding, AstcLevelsDecodeWholeBlocksAndCopyTheLevelsRows)
{
    // 5 x 5 blocks at 7 x 7: a 2 x 2 grid of constant-colour blocks (void extent, 16-bit channels).
    const uint16_t colours[4][4] = {{0xFFFF, 0, 0, 0xFFFF}, {0, 0xFFFF, 0, 0xFFFF}, {0, 0, 0xFFFF, 0xFFFF}, {0xFFFF, 0xFFFF, 0xFFFF, 0}};
    std::vector<uint8_t> blocks;
    for (const auto& colour : colours)
    {
        for (uint8_t b : {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})
            blocks.push_back(b);
        for (uint16_t v : colour)
        {
            blocks.push_back(uint8_t(v));
            blocks.push_back(uint8_t(v >> 8));
        }
    }
    // Seven rows of 28 bytes, and nothing past them.
    std::vector<uint8_t> image(7 * 28 + 28, 0xEE);
    ASSERT_TRUE(DecompressTextureData(49, kTexFormatRGBA32, 7, 7, blocks.data(), 7, 7, image.data()));
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), Pixel(image, 7, 4, 4));
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), Pixel(image, 7, 5, 0));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), Pixel(image, 7, 0, 6));
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 255, 0}), Pixel(image, 7, 6, 6));
    EXPECT_EQ(std::vector<uint8_t>(28, 0xEE), std::vector<uint8_t>(image.begin() + 7 * 28, image.end()));

    // A destination narrower than the level gets no more than its own rows; sRGB footprints (55) too.
    std::vector<uint8_t> narrow(3 * 7 * 4 + 4, 0xEE);
    ASSERT_TRUE(DecompressTextureData(55, kTexFormatRGBA32, 7, 7, blocks.data(), 3, 7, narrow.data()));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), Pixel(narrow, 3, 2, 6));
    EXPECT_EQ(std::vector<uint8_t>(4, 0xEE), std::vector<uint8_t>(narrow.end() - 4, narrow.end()));
}

TEST(SoftwareDecoding, FormatsWithoutADecoderLeaveTheDestinationUnchanged)
{
    std::vector<uint8_t> block(8, 0x55);
    for (int format : {10, 12, 26, 28, 42, 60})
    {
        std::vector<uint8_t> image(16 * 4, 0x33);
        EXPECT_FALSE(DecompressTextureData(format, kTexFormatRGBA32, 4, 4, block.data(), 4, 4, image.data())) << format;
        EXPECT_EQ(std::vector<uint8_t>(16 * 4, 0x33), image) << format;
    }
}

TEST(SoftwareDecoding, UnsupportedAsksTheDeviceOnlyForTheCompressedFamilies)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    for (int format : {34, 60, 61, 4})
    {
        uint32_t linear = 0, srgb = 0;
        if (GetTextureFormatPair(format, &linear, &srgb) && linear != 0)
            caps.formatCaps[linear] = 0;
    }
    EXPECT_TRUE(IsCompressedFormatUnsupported(34, false));
    EXPECT_FALSE(IsCompressedFormatUnsupported(60, false));
    EXPECT_FALSE(IsCompressedFormatUnsupported(61, true));
    EXPECT_FALSE(IsCompressedFormatUnsupported(4, false));
}
