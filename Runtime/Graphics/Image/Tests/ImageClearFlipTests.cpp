// Clearing under a channel mask and flipping rows in place.
#include <gtest/gtest.h>
#include <vector>

#include "Runtime/Graphics/Image/ImageClearFlip.h"
#include "Runtime/Graphics/Image/Tests/ImageTestSupport.h"

// Every case fills a 2 x 2 image with one pixel value, clears it and compares all four pixels.
// Mask bit 1 selects the colour channels and bit 2 alpha, so mask 2 leaves RGB565, which has no
// alpha, unchanged.
TEST(ImageClear, WritesTheMaskedChannelsOfEachLayout)
{
    struct Case
    {
        int format;
        uint8_t color[4];
        uint32_t mask;
        // One pixel's bytes in memory order, so the length is also the pixel size. Packed 16-bit
        // pixels are stored low byte first: setting only the alpha bit of 0x1234 gives 0x9234,
        // written as 34 92.
        std::vector<uint8_t> before, after;
    } cases[] = {
        // R 0x12 -> 2, G 0x9E -> 39, B 0xF7 -> 30: (2 << 11) | (39 << 5) | 30 = 0x14FE
        {kTexFormatRGB565, {0x12, 0x9E, 0xF7, 0x00}, 1, {0, 0}, {0xFE, 0x14}},
        {kTexFormatRGB565, {0x12, 0x9E, 0xF7, 0x00}, 2, {0x34, 0x12}, {0x34, 0x12}},
        // A 8, R 1, G 9, B 15
        {kTexFormatARGB4444, {0x12, 0x9E, 0xF7, 0x81}, 3, {0, 0}, {0x9F, 0x81}},
        {kTexFormatRGBA32, {1, 2, 3, 4}, 1, {9, 9, 9, 9}, {1, 2, 3, 9}},
        {kTexFormatRGBA32, {1, 2, 3, 4}, 2, {9, 9, 9, 9}, {9, 9, 9, 4}},
        {kTexFormatRGBA32, {1, 2, 3, 4}, 3, {9, 9, 9, 9}, {1, 2, 3, 4}},
        {kTexFormatARGB1555, {0, 0, 0, 0x81}, 2, {0x34, 0x12}, {0x34, 0x92}},
        {kTexFormatBGR24, {1, 2, 3, 4}, 3, {0, 0, 0}, {3, 2, 1}},
    };
    for (const Case& c : cases)
    {
        PixelBuffer image(2, 2, c.format);
        for (int i = 0; i < 4; ++i)
            std::copy(c.before.begin(), c.before.end(), image.Pixel(i % 2, i / 2));
        ImageReference view = image.View();
        view.ClearImage(c.color, c.mask);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.after, std::vector<uint8_t>(image.Pixel(i % 2, i / 2), image.Pixel(i % 2, i / 2) + c.after.size()))
                << "format " << c.format << " mask " << c.mask << " pixel " << i;
    }
}

TEST(ImageClear, FloatImagesAreRefused)
{
    ImageLogCapture log;
    // Four pixels of 8 bytes, all 0x33, so even a partial clear would show in the comparison of 32
    // bytes.
    PixelBuffer image(2, 2, kTexFormatRGBAHalf, 0x33);
    ImageReference view = image.View();
    const uint8_t color[4] = {1, 2, 3, 4};
    view.ClearImage(color, 3);
    EXPECT_TRUE(log.Contains("Clearing float images not supported in player"));
    EXPECT_EQ(std::vector<uint8_t>(32, 0x33), image.bytes);
}

TEST(ImageFlip, SwapsRowsAndKeepsRowPadding)
{
    // Three rows of two RGB24 pixels with two padding bytes per row.
    std::vector<uint8_t> bytes = {1, 1, 1, 2, 2, 2, 0xA0, 0xA1,
                                  3, 3, 3, 4, 4, 4, 0xB0, 0xB1,
                                  5, 5, 5, 6, 6, 6, 0xC0, 0xC1};
    // The stride is 8 but two pixels use 6 bytes. Swapping whole strides would carry A0 A1 to the
    // last row; only pixel bytes may move.
    ImageReference view(2, 3, 8, kTexFormatRGB24, bytes.data());
    view.FlipImageY();
    EXPECT_EQ((std::vector<uint8_t>{5, 5, 5, 6, 6, 6, 0xA0, 0xA1,
                                    3, 3, 3, 4, 4, 4, 0xB0, 0xB1,
                                    1, 1, 1, 2, 2, 2, 0xC0, 0xC1}), bytes);

    // A single row has no partner to swap with and must come through unchanged.
    std::vector<uint8_t> one = {1, 2, 3, 4};
    ImageReference single(1, 1, 4, kTexFormatRGBA32, one.data());
    single.FlipImageY();
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}), one);

    // Each row is one 8-byte pixel, so row 1 begins at byte 8 and the flip exchanges the values 0
    // and 8.
    PixelBuffer halves(1, 2, kTexFormatRGBAHalf);
    for (int i = 0; i < 16; ++i)
        halves.bytes[i] = (uint8_t)i;
    ImageReference halfView = halves.View();
    halfView.FlipImageY();
    EXPECT_EQ(8, halves.bytes[0]);
    EXPECT_EQ(0, halves.bytes[8]);
}
