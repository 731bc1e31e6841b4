/*
 * Reads and writes pixels in raw image memory through the pixel access functions, with no texture
 * involved. The cases cover coordinates outside the image, refused rectangles and the message each
 * gives, conversion between packed formats and colours, and the bit layout of the shared-exponent
 * format.
 */
#include <gtest/gtest.h>
#include <vector>

#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/ImagePixelAccess.h"

namespace
{
    // A 4 x 1 Alpha8 row whose alpha is the column times 0.25 (0, 64, 128, 191).
    std::vector<uint8_t> Row() { return {0, 64, 128, 191}; }
}

TEST(ImagePixelAccess, CoordinatesOutsideTheImageRepeatOrClamp)
{
    const std::vector<uint8_t> row = Row();
    struct Case
    {
        int x, wrap, column;
    };
    // Wrap 0 repeats and wrap 1 clamps. Repeating also has to work for negative values more than
    // one width away: -5 in a width of 4 lands in column 3, and 9 lands in column 1.
    for (const Case& c : {Case{-1, 0, 3}, Case{-1, 1, 0}, Case{4, 0, 0}, Case{4, 1, 3}, Case{-5, 0, 3}, Case{9, 0, 1}})
    {
        const ColorRGBAf color = GetImagePixel(row.data(), 4, 1, kTexFormatAlpha8, c.wrap, c.wrap, c.x, 0);
        EXPECT_FLOAT_EQ(row[size_t(c.column)] / 255.0f, color.a) << c.x << " wrap " << c.wrap;
    }
    // Coordinate 0 gives column 0 unblended. A mix with the repeated neighbour, whose alpha is
    // 191, would not be 0.
    const ColorRGBAf corner = GetImagePixelBilinear(row.data(), 4, 1, kTexFormatAlpha8, 0, 0, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(0.0f, corner.a);
}

TEST(ImagePixelAccess, RectangleChecksReportTheLastFailingTest)
{
    std::vector<uint8_t> pixels(16 * 4, 0);
    std::vector<ColorRGBAf> out(64);
    GfxLogCapture log;
    // Both x = -1 and the y range 2 + 3 = 5 > 4 are out of bounds, but one message appears: the
    // later test's replaces the earlier one's. In the next call the zero width wins over x = -7 in
    // the same way.
    EXPECT_FALSE(GetImagePixels(pixels.data(), 4, 4, kTexFormatRGBA32, -1, 2, 2, 3, out.data()));
    EXPECT_TRUE(log.Contains("Texture rectangle is out of bounds (2 + 3 > 4)"));
    EXPECT_FALSE(log.Contains("(-1 < 0)"));
    EXPECT_FALSE(GetImagePixels(pixels.data(), 4, 4, kTexFormatRGBA32, -7, 0, 0, 3, out.data()));
    EXPECT_TRUE(log.Contains("Width and height must be positive"));

    std::vector<uint8_t> dxt(8, 0);
    std::vector<ColorRGBAf> colors(3);
    GfxLogCapture writes;
    // The unsupported format is what gets reported even though x = -1 is out of bounds too. The
    // call after it has a valid rectangle but offers 3 colours where 2 x 2 needs 4.
    EXPECT_FALSE(SetImagePixels(dxt.data(), 4, 4, kTexFormatDXT1, -1, 0, 2, 2, 3, colors.data()));
    EXPECT_TRUE(writes.Contains("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"));
    EXPECT_FALSE(SetImagePixels(pixels.data(), 4, 4, kTexFormatRGBA32, 0, 0, 2, 2, 3, colors.data()));
    EXPECT_TRUE(writes.Contains("Array size must be at least width*height"));
}

TEST(ImagePixelAccess, FormatsConvertToAndFromColours)
{
    const uint8_t white565[2] = {0xFF, 0xFF};
    std::vector<ColorRGBAf> f(1);
    std::vector<ColorRGBA32> c(1);
    ASSERT_TRUE(GetImagePixels(white565, 1, 1, kTexFormatRGB565, 0, 0, 1, 1, f.data()));
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), f[0]);
    ASSERT_TRUE(GetImagePixels32(white565, 1, 1, kTexFormatRGB565, 0, 0, 1, 1, c.data()));
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), c[0]);

    uint8_t shared[4] = {};
    const ColorRGBAf big(70000, 1, 0, 1);
    ASSERT_TRUE(SetImagePixels(shared, 1, 1, kTexFormatRGB9e5Float, 0, 0, 1, 1, 1, &big));
    ASSERT_TRUE(GetImagePixels(shared, 1, 1, kTexFormatRGB9e5Float, 0, 0, 1, 1, f.data()));
    // 70000 is above the format's range and is stored as the largest value: mantissa 511 with
    // exponent 31, which is 511 * 2^(31 - 24) = 65408.
    EXPECT_FLOAT_EQ(65408.0f, f[0].r);

    uint8_t rg[2] = {51, 102};
    ColorRGBAf read(0, 0, 0, 0);
    ASSERT_TRUE(ReadPixelColor(rg, kTexFormatRG16, read));
    // The format stores red and green only, so blue and alpha read as 1.
    EXPECT_EQ(1.0f, read.b);
    EXPECT_EQ(1.0f, read.a);

    uint8_t packed[2] = {};
    // The single alpha bit is the top bit of the second byte and switches on at 0.5: 0.49 stores 0
    // and 0.5 stores 1.
    ASSERT_TRUE(WritePixelColor(packed, kTexFormatARGB1555, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.49f)));
    EXPECT_EQ(0, packed[1] & 0x80);
    ASSERT_TRUE(WritePixelColor(packed, kTexFormatARGB1555, ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f)));
    EXPECT_EQ(0x80, packed[1] & 0x80);
}

// Each channel is a 9-bit mantissa times 2^(exponent - 24), with the exponent chosen for the
// largest channel. For 0.5 and 0.25 the exponent is 15, so the mantissas are 0.5 * 512 = 256 and
// 0.25 * 512 = 128. A value that is too large saturates at 511 with exponent 31, and black is all
// zero bits.
TEST(ImagePixelAccess, SharedExponentPacking)
{
    struct Case
    {
        float r, g, b;
        uint32_t red, green, blue, exponent;
    };
    const Case cases[] = {
        {1, 1, 1, 256, 256, 256, 16},
        {0, 0, 0, 0, 0, 0, 0},
        {100000, 0, 0, 511, 0, 0, 31},
        {0.5f, 0.25f, 0, 256, 128, 0, 15},
    };
    for (const Case& c : cases)
    {
        const uint32_t v = PackRGB9E5(c.r, c.g, c.b);
        EXPECT_EQ(c.red, v & 511) << c.r;
        EXPECT_EQ(c.green, (v >> 9) & 511) << c.r;
        EXPECT_EQ(c.blue, (v >> 18) & 511) << c.r;
        EXPECT_EQ(c.exponent, v >> 27) << c.r;
    }
}
