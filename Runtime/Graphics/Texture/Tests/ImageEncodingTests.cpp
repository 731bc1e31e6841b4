/*
 * Encodes textures to PNG and EXR and checks the resulting bytes by walking the file layout
 * itself, with libpng used to decode the PNG again. Small readers for little-endian integers and
 * EXR header attributes find the fields, and the block tests follow the offset table from the end
 * of the header to the end of the file. The EXR writer and its float to half conversion are also
 * tested directly, without a texture.
 */
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <png.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/ExrWriter.h"
#include "Runtime/Graphics/Texture/ImageEncoding.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Tests/TextureTestSupport.h"

namespace
{
    // EXR integers are little-endian, so they are assembled byte by byte and the result does not
    // depend on the host's byte order or on alignment.
    uint32_t Read32(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24; }
    uint64_t Read64(const std::vector<uint8_t>& b, size_t at) { return uint64_t(Read32(b, at)) | uint64_t(Read32(b, at + 4)) << 32; }

    // Where the attribute's value starts, and its size.
    size_t FindAttribute(const std::vector<uint8_t>& file, const std::string& name, uint32_t& size)
    {
        // The walk starts after the 4-byte magic number and the 4-byte version field. Each
        // attribute is a null-terminated name, a null-terminated type, a 4-byte size and the
        // value, and an empty name ends the header. A result of 0 means not found, as no value can
        // start there; size then holds that of the last attribute passed.
        size_t at = 8;
        while (file[at] != 0)
        {
            const std::string attribute(reinterpret_cast<const char*>(&file[at]));
            at += attribute.size() + 1;
            at += strlen(reinterpret_cast<const char*>(&file[at])) + 1;
            size = Read32(file, at);
            at += 4;
            if (attribute == name)
                return at;
            at += size;
        }
        return 0;
    }
    // Relies on screenWindowWidth being the last attribute written. One byte past its value is the
    // null that ends the header, so the result is where the offset table begins.
    size_t HeaderEnd(const std::vector<uint8_t>& file)
    {
        uint32_t size = 0;
        size_t at = FindAttribute(file, "screenWindowWidth", size);
        return at + size + 1;
    }

    // A texture over a block of the format (sharing the block skips the device capability check).
    Texture2D* TextureOver(TextureTest& test, Texture2D* texture, int width, int height, int format)
    {
        (void)test;
        SharedTextureData* block = NewSharedTextureData(kMemTexture, width, height, format, CalculateImageSize(width, height, format), 1, 1, true, false);
        memset(block->GetData(), 0, size_t(block->GetDataSize()));
        EXPECT_TRUE(texture->ShareImageData(block));
        // The creator's reference is dropped once the texture shares the block, which leaves the
        // texture to keep it alive.
        block->Release();
        return texture;
    }
}

TEST_F(TextureTest, PngEncodingPicksTheColourTypeAndWritesTheLastRowFirst)
{
    struct Case
    {
        // In PNG, colour type 2 is RGB and 6 is RGB with alpha. The field is byte 25 of the file:
        // 8 signature bytes, 8 for the chunk's length and type, 8 for width and height and 1 for
        // the bit depth.
        int format, colourType;
    };
    for (const Case& c : {Case{kTexFormatRGB24, 2}, Case{kTexFormatARGB32, 6}})
    {
        Texture2D* texture = NewTexture();
        ASSERT_TRUE(texture->InitTexture(2, 2, c.format, 0));
        ImageReference pixels;
        ASSERT_TRUE(texture->GetWritableImageReference(pixels, 0, 0));
        // Row 0 is all 0 and row 1 all 200, so the order of the rows in the file shows in a single
        // byte of each.
        memset(pixels.GetRowPtr(0), 0, size_t(pixels.GetRowBytes()));
        memset(pixels.GetRowPtr(1), 200, size_t(pixels.GetRowBytes()));
        std::vector<uint8_t> out = {1, 2, 3};
        ASSERT_TRUE(EncodeTextureTo(*texture, out, kImageEncodePNG, 0));
        ASSERT_GT(out.size(), 29u);
        EXPECT_EQ(0x89, out[3]);  // appended after what was there
        EXPECT_EQ(c.colourType, out[3 + 25]);

        png_image image;
        memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&image, out.data() + 3, out.size() - 3));
        image.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> decoded(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr));
        EXPECT_EQ(200, decoded[0]);  // the file's first row is the texture's last
        // Two RGBA pixels make a row of 8 bytes, so index 8 is the first byte of the file's second
        // row.
        EXPECT_EQ(0, decoded[8]);
    }
}

TEST_F(TextureTest, ExrEncodingWritesAbgrAsHalfOrFloatAndRefusesLowDynamicRange)
{
    struct Case
    {
        uint32_t flags;
        uint32_t sampleType;
        uint8_t compression;
    };
    // Sample type 1 is half and 2 is float; compression 0 is none, 1 is RLE and 3 is ZIP. The last
    // two cases set two flags at once: 2 with 4 gives ZIP, 4 with 8 gives RLE.
    for (const Case& c : {Case{0, 1, 0}, Case{1, 2, 0}, Case{2 | 4, 1, 3}, Case{4 | 8, 1, 1}})
    {
        Texture2D* texture = TextureOver(*this, NewTexture(), 4, 4, kTexFormatRGBAFloat);
        std::vector<uint8_t> out;
        ASSERT_TRUE(EncodeTextureTo(*texture, out, kImageEncodeEXR, c.flags)) << c.flags;
        uint32_t size = 0;
        const size_t channels = FindAttribute(out, "channels", size);
        ASSERT_NE(0u, channels);
        // A channel entry with a one-letter name takes 18 bytes: 2 for the name and its null, 4
        // for the sample type, 4 for the linear flag and padding, and 4 for each sampling rate.
        // One null ends the list, so four channels take 73 bytes.
        EXPECT_EQ(4u * 18u + 1u, size);
        EXPECT_EQ('A', out[channels]);
        EXPECT_EQ('B', out[channels + 18]);
        EXPECT_EQ('G', out[channels + 36]);
        EXPECT_EQ('R', out[channels + 54]);
        EXPECT_EQ(c.sampleType, Read32(out, channels + 2)) << c.flags;
        EXPECT_EQ(c.compression, out[FindAttribute(out, "compression", size)]) << c.flags;
    }

    Texture2D* ldr = NewTexture();
    ASSERT_TRUE(ldr->InitTexture(4, 4, kTexFormatRGBA32, 0));
    std::vector<uint8_t> out;
    GfxLogCapture log;
    EXPECT_FALSE(EncodeTextureTo(*ldr, out, kImageEncodeEXR, 0));
    EXPECT_TRUE(log.Contains("needs an uncompressed HDR texture format."));
    EXPECT_TRUE(out.empty());
}

TEST(ExrWriter, ZipBlocksHoldSixteenLinesWithOffsetsPastEachBlock)
{
    // Forty lines in blocks of sixteen make three blocks, of 16, 16 and 8 lines, so the last one
    // is partly filled.
    std::vector<float> plane(5 * 40, 1.5f);
    ExrImage image;
    image.width = 5;
    image.height = 40;
    image.planes = {plane.data()};
    ExrHeader header;
    header.channels = {"R"};
    header.inputTypes = {kExrSampleFloat};
    header.requestedTypes = {kExrSampleHalf};
    header.compression = kExrCompressionZIP;
    const std::vector<uint8_t> file = WriteEXRToMemory(&image, header, nullptr);
    ASSERT_FALSE(file.empty());
    uint32_t size = 0;
    const size_t width = FindAttribute(file, "screenWindowWidth", size);
    float screenWidth = 0;
    memcpy(&screenWidth, &file[width], 4);
    EXPECT_EQ(5.0f, screenWidth);
    const size_t window = FindAttribute(file, "dataWindow", size);
    // The window holds xMin, yMin, xMax, yMax with inclusive maxima, so 5 x 40 ends at 4 and 39.
    EXPECT_EQ(4u, Read32(file, window + 8));
    EXPECT_EQ(39u, Read32(file, window + 12));

    const size_t table = HeaderEnd(file);
    uint64_t expected = table + 3 * 8;
    for (uint32_t block = 0; block < 3; ++block)
    {
        const uint64_t offset = Read64(file, table + block * 8);
        EXPECT_EQ(expected, offset);
        EXPECT_EQ(block * 16, Read32(file, size_t(offset)));
        // A block is its first line number, its data size and the data. The next block therefore
        // starts 8 bytes plus that size further on, and after the third the sum must be the file's
        // length.
        expected = offset + 8 + Read32(file, size_t(offset) + 4);
    }
    EXPECT_EQ(file.size(), expected);

    header.compression = kExrCompressionNone;
    const std::vector<uint8_t> plain = WriteEXRToMemory(&image, header, nullptr);
    // Without compression each line is a block of its own: 40 offsets of 8 bytes, then 40 blocks
    // of 8 header bytes and five 2-byte halves, 320 + 720 = 1040 bytes after the header.
    EXPECT_EQ(HeaderEnd(plain) + 40 * 8 + 40 * (8 + 5 * 2), plain.size());

    const char* error = nullptr;
    header.compression = kExrCompressionZFP;
    EXPECT_TRUE(WriteEXRToMemory(&image, header, &error).empty());
    EXPECT_STREQ("ZFP compression is not supported in this build.", error);
    EXPECT_TRUE(WriteEXRToMemory(nullptr, header, &error).empty());
    EXPECT_STREQ("Invalid argument.", error);
}

// 65504 is the largest finite half. 65520 lies midway to the next step, 65536, and rounds up to
// infinity. 5.9604645e-8 is 2^-24, the smallest subnormal, while -1e-8 is less than half of that
// and becomes zero with its sign kept. NaN keeps its sign as well.
TEST(ExrWriter, HalfConversionRoundsAndSaturates)
{
    EXPECT_EQ(0x7C00, ExrFloatToHalf(65520.0f));
    EXPECT_EQ(0x7BFF, ExrFloatToHalf(65504.0f));
    EXPECT_EQ(0x7E00, ExrFloatToHalf(std::nanf("")));
    EXPECT_EQ(0xFE00, ExrFloatToHalf(-std::nanf("")));
    EXPECT_EQ(0x8000, ExrFloatToHalf(-1e-8f));
    EXPECT_EQ(0x3C00, ExrFloatToHalf(1.0f));
    EXPECT_EQ(0x0001, ExrFloatToHalf(5.9604645e-8f));
}
