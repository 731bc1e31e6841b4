/*
 * Builds PNG and JPEG files in memory with libpng and libjpeg, decodes them into Texture2D objects
 * and compares single texels of the texture's CPU copy with the pixels that went in. File rows run
 * top first and texture rows bottom first, so a file's first row is looked up at the texture's
 * highest y. Input that cannot be decoded counts as success and is recognised by a fixed 8 x 8
 * placeholder image. The last test goes one step further, through the upload to the device.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/ImageDecoding.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Tests/TextureTestSupport.h"

namespace
{
    // A PNG of the pixels (rows top first) in the simplified writer's format.
    std::vector<uint8_t> MakePng(int width, int height, uint32_t format, const void* pixels, const void* colormap = nullptr, int colormapEntries = 0)
    {
        // libpng expects the whole struct zeroed before the version is set, because it treats the
        // struct's opaque pointer as its own state.
        png_image image;
        memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        image.width = uint32_t(width);
        image.height = uint32_t(height);
        image.format = format;
        image.colormap_entries = uint32_t(colormapEntries);
        png_alloc_size_t size = 0;
        // With a null buffer the writer only reports the size needed. The second call then fills a
        // buffer of that size, and both calls must get the same arguments. The row stride of 0
        // means tightly packed rows.
        EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, colormap));
        std::vector<uint8_t> bytes(size);
        EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, colormap));
        // The second call stores the number of bytes really written in size, so a buffer that was
        // too generous is trimmed to the file itself.
        bytes.resize(size);
        return bytes;
    }

    // Compresses tightly packed RGB rows, three bytes per pixel and top row first. Quality 95
    // keeps the loss on a flat colour within a few steps, which the test's tolerance relies on.
    std::vector<uint8_t> MakeJpeg(int width, int height, const std::vector<uint8_t>& rgb)
    {
        jpeg_compress_struct info;
        jpeg_error_mgr error;
        // The error manager goes in before jpeg_create_compress, since creation already reports
        // its failures through it.
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = JDIMENSION(width);
        info.image_height = JDIMENSION(height);
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // The defaults are derived from in_color_space, so the input description has to be
        // complete before this call.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 95, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height)
        {
            // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects
            // the row: at width 16, row 2 starts at byte 2 * 16 * 3 = 96.
            JSAMPROW row = const_cast<uint8_t*>(rgb.data()) + info.next_scanline * size_t(width) * 3;
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        // jpeg_mem_dest allocates the buffer with malloc and sets buffer and size finally in
        // jpeg_finish_compress. The bytes are copied after that call, and the buffer is the
        // caller's to free.
        std::vector<uint8_t> bytes(buffer, buffer + size);
        jpeg_destroy_compress(&info);
        free(buffer);
        return bytes;
    }

    // Returns one texel's bytes in memory order, so an ARGB32 texel reads A, R, G, B. In a 3 x 2
    // ARGB32 texture, texel (0, 1) starts at byte (1 * 3 + 0) * 4 = 12. The texture must still
    // have its CPU copy.
    std::vector<uint8_t> Texel(const Texture2D& texture, int x, int y)
    {
        const int bpp = GetBytesPerPixel(texture.GetTextureFormat());
        const uint8_t* p = texture.GetImageData()->GetData() + (y * texture.GetDataWidth() + x) * bpp;
        return std::vector<uint8_t>(p, p + bpp);
    }

    // The CRC-32 that PNG chunks carry: reflected polynomial, all ones to start and complemented
    // at the end. The term 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise,
    // so the polynomial is applied without a branch.
    uint32_t Crc32(const uint8_t* data, size_t size)
    {
        uint32_t crc = 0xFFFFFFFFu;
        for (size_t i = 0; i < size; ++i)
        {
            crc ^= data[i];
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }

    // The placeholder is told apart by its format, its 8 x 8 size, a red texel at (3, 0) and a
    // white one at (0, 0). The 2 x 2 test images cannot match it by size.
    bool IsPlaceholder(const Texture2D& texture)
    {
        return texture.GetTextureFormat() == kTexFormatRGB24 && texture.GetDataWidth() == 8 && texture.GetDataHeight() == 8 &&
               Texel(texture, 3, 0) == std::vector<uint8_t>{255, 0, 0} && Texel(texture, 0, 0) == std::vector<uint8_t>{255, 255, 255};
    }
}

TEST_F(TextureTest, PngAndJpegDecodeIntoTheirNaturalFormatsBottomRowFirst)
{
    // RGB 3 x 2: the file's first row red, the second blue.
    const uint8_t rgb[] = {255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255};
    Texture2D* png = NewTexture();
    const std::vector<uint8_t> pngBytes = MakePng(3, 2, PNG_FORMAT_RGB, rgb);
    ASSERT_TRUE(DecodeImageIntoTexture(*png, pngBytes.data(), pngBytes.size(), false, false));
    EXPECT_EQ(kTexFormatARGB32, png->GetTextureFormat());
    EXPECT_EQ(3, png->GetDataWidth());
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 0, 0}), Texel(*png, 0, 1));  // first file row, last texture row
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), Texel(*png, 2, 0));

    // A flat grey survives JPEG's lossy coding almost unchanged, so one channel of one texel
    // within 3 of 200 is enough to show the decode worked.
    std::vector<uint8_t> grey(16 * 8 * 3, 200);
    const std::vector<uint8_t> jpegBytes = MakeJpeg(16, 8, grey);
    Texture2D* jpeg = NewTexture();
    ASSERT_TRUE(DecodeImageIntoTexture(*jpeg, jpegBytes.data(), jpegBytes.size(), false, false));
    EXPECT_EQ(kTexFormatRGB24, jpeg->GetTextureFormat());
    EXPECT_EQ(16, jpeg->GetDataWidth());
    EXPECT_EQ(8, jpeg->GetDataHeight());
    EXPECT_NEAR(200, Texel(*jpeg, 5, 5)[1], 3);
}

TEST_F(TextureTest, GreyPaletteAndSixteenBitPngsArriveAsOpaqueEightBitArgb)
{
    const uint8_t grey[] = {10, 20, 30, 40};
    const uint8_t indices[] = {0, 1, 1, 0};
    const uint8_t palette[] = {250, 0, 0, 0, 0, 250};
    // Linear 16-bit samples at the two ends of the range, 65535 and 0, map to 255 and 0 whatever
    // gamma is applied, so this case can be compared exactly. The grey midtones cannot, which is
    // why that case leaves topLeft empty.
    const uint16_t wide[] = {65535, 0, 0, 0, 65535, 0, 0, 0, 65535, 65535, 65535, 65535};
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> topLeft;  // A, R, G, B of the file's first pixel
    };
    const Case cases[] = {
        {"grey", MakePng(2, 2, PNG_FORMAT_GRAY, grey), {}},
        {"palette", MakePng(2, 2, PNG_FORMAT_RGB_COLORMAP, indices, palette, 2), {255, 250, 0, 0}},
        {"16-bit", MakePng(2, 2, PNG_FORMAT_LINEAR_RGB, wide), {255, 255, 0, 0}},
    };
    for (const Case& c : cases)
    {
        Texture2D* texture = NewTexture();
        ASSERT_TRUE(DecodeImageIntoTexture(*texture, c.bytes.data(), c.bytes.size(), false, false)) << c.what;
        EXPECT_EQ(kTexFormatARGB32, texture->GetTextureFormat()) << c.what;
        const std::vector<uint8_t> texel = Texel(*texture, 0, 1);
        if (c.topLeft.empty())
        {
            // The file's gamma is corrected towards the screen's: grey stays grey and opaque.
            EXPECT_EQ(255, texel[0]);
            EXPECT_EQ(texel[1], texel[2]);
            EXPECT_EQ(texel[1], texel[3]);
        }
        else
            EXPECT_EQ(c.topLeft, texel) << c.what;
    }
}

TEST_F(TextureTest, UndecodableDataGivesThePlaceholderAndSucceeds)
{
    const uint8_t rgb[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<uint8_t> cut = MakePng(2, 2, PNG_FORMAT_RGB, rgb);
    // The last 20 bytes are the 12-byte IEND chunk, the 4-byte checksum of the image data chunk
    // before it and the final 4 bytes of that chunk's data.
    cut.resize(cut.size() - 20);
    // A header claiming 16384 x 16384 over a few bytes of data.
    std::vector<uint8_t> huge = MakePng(2, 2, PNG_FORMAT_RGB, rgb);
    // Width and height are big-endian: 0x00004000 is 16384. They sit at byte 16, after the 8-byte
    // signature, the chunk's 4-byte length and its 4-byte type.
    const uint8_t size16384[8] = {0, 0, 0x40, 0, 0, 0, 0x40, 0};
    memcpy(huge.data() + 16, size16384, 8);
    // The checksum covers 4 type bytes and 13 data bytes from byte 12, so it is stored at 12 + 17
    // = 29. It is recomputed so that the claimed size is what the decoder meets, not a checksum
    // error.
    const uint32_t crc = Crc32(huge.data() + 12, 17);  // the IHDR chunk's type and data
    const uint8_t crcBytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    memcpy(huge.data() + 29, crcBytes, 4);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"other first byte", {0x47, 0x49, 0x46, 0x38}},
        {"cut PNG", cut},
        {"huge header", huge},
        {"JPEG marker only", {0xFF, 0xD8, 0xFF}},
    };
    for (const Case& c : cases)
    {
        Texture2D* texture = NewTexture();
        EXPECT_TRUE(DecodeImageIntoTexture(*texture, c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size(), false, false)) << c.what;
        EXPECT_TRUE(IsPlaceholder(*texture)) << c.what;
    }
}

// With the last argument true the pixels are uploaded once and the CPU copy is then given up: the
// texture is no longer readable and GetImageData returns null.
TEST_F(TextureTest, LoadingUploadsAndCanDropReadability)
{
    const uint8_t rgb[12] = {};
    const std::vector<uint8_t> bytes = MakePng(2, 2, PNG_FORMAT_RGB, rgb);
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(LoadImageIntoTexture(*texture, bytes.data(), bytes.size(), false, true));
    EXPECT_FALSE(texture->IsReadable());
    EXPECT_EQ(1u, device.uploads.size());
    EXPECT_EQ(nullptr, texture->GetImageData());
}
