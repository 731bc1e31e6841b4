/*
 * Two cases drive the decoder through its public calls: bytes become a symbolic block, then
 * decoded texels, then pixels in an image. The first follows a valid constant-colour block to the
 * image's corner; the second covers an illegal encoding, an unknown footprint and an empty image
 * size.
 */
#include <gtest/gtest.h>
#include <vector>

#include "Platform/AstcDecoder/AstcDecoder.h"

namespace
{
    // A constant-colour block (void extent, low dynamic range, no extent) of 16-bit channels.
    std::vector<uint8_t> ConstantBlock(uint16_t r, uint16_t g, uint16_t b, uint16_t a)
    {
        std::vector<uint8_t> block = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        for (uint16_t v : {r, g, b, a})
        {
            // Low byte first: 0x1234 is stored as 0x34, 0x12, and four channels bring the block to
            // 16 bytes.
            block.push_back(uint8_t(v));
            block.push_back(uint8_t(v >> 8));
        }
        return block;
    }
}

TEST(AstcDecoder, BlocksDecodeAndLandClippedInTheImage)
{
    astcdecoder::SymbolicBlock symbolic;
    ASSERT_TRUE(astcdecoder::PhysicalToSymbolic(6, ConstantBlock(0xFFFF, 0x8080, 0, 0xFFFF).data(), symbolic));
    EXPECT_FALSE(symbolic.errorBlock);
    astcdecoder::DecodedBlock decoded;
    ASSERT_TRUE(astcdecoder::DecompressSymbolicBlock(symbolic, decoded));
    EXPECT_EQ(6, decoded.blockSize);

    astcdecoder::Image* image = astcdecoder::AllocateImage(8, 7);
    ASSERT_NE(nullptr, image);
    astcdecoder::WriteDecodedBlock(*image, 6, 6, decoded);  // only 2 x 1 texels lie inside
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const uint8_t* t = image->texels + (y * 8 + x) * 4;
            // The 6 x 6 block would cover columns and rows 6 to 11, but the image ends at column 7
            // and row 6.
            const bool inside = x >= 6 && y == 6;
            // Channels narrow to 8 bits, so 0x8080 reads back as 128. Untouched texels must be
            // zero, so this also checks that a new image starts cleared.
            EXPECT_EQ(inside ? std::vector<uint8_t>({255, 128, 0, 255}) : std::vector<uint8_t>({0, 0, 0, 0}), std::vector<uint8_t>(t, t + 4))
                << x << ", " << y;
        }
    astcdecoder::FreeImage(image);
}

TEST(AstcDecoder, IllegalEncodingsAndFootprintsAreTold)
{
    // Block mode 0 is reserved: an error block, decoded to the error colour.
    const std::vector<uint8_t> zero(16, 0);
    astcdecoder::SymbolicBlock symbolic;
    // An illegal encoding still returns true and is told only through errorBlock; false is the
    // answer for an unsupported footprint, as with 7 below.
    ASSERT_TRUE(astcdecoder::PhysicalToSymbolic(4, zero.data(), symbolic));
    EXPECT_TRUE(symbolic.errorBlock);
    astcdecoder::DecodedBlock decoded;
    ASSERT_TRUE(astcdecoder::DecompressSymbolicBlock(symbolic, decoded));
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 255, 255}), std::vector<uint8_t>(decoded.texels, decoded.texels + 4));

    EXPECT_FALSE(astcdecoder::IsSupportedBlockSize(7));
    EXPECT_FALSE(astcdecoder::PhysicalToSymbolic(7, zero.data(), symbolic));
    EXPECT_EQ(nullptr, astcdecoder::AllocateImage(0, 4));
}
