/*
 * Drives the pixel calls of a texture (one pixel, a whole array, a block of a level, a readback
 * from the device) and compares the outcome with raw bytes of the image block or with messages
 * caught by a log capture. Every test starts with InitTexture, which fixes the size and format
 * that the byte offsets are worked out from. Refused calls are checked through the log text, and
 * the fixture's device lists the readbacks that got through.
 */
#include <gtest/gtest.h>
#include <vector>

#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Tests/TextureTestSupport.h"

TEST_F(TextureTest, SetPixelWrapsWithTheTextureWrapMode)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(8, 2, kTexFormatRGBA32, 0));
    // Column 11 of an 8-wide row repeats to 11 - 8 = 3, which starts at byte 3 * 4 = 12.
    texture->SetPixel(0, 8 + 3, 0, ColorRGBAf(1, 0, 0, 1));
    const uint8_t* pixels = texture->GetImageData()->GetData();
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), std::vector<uint8_t>(pixels + 12, pixels + 16));
    texture->GetSettingsForWrite().m_WrapU = 1;
    // With m_WrapU at 1 the same column 11 stops at 7, so its green byte in row 1 is at 8 * 4 + 7
    // * 4 + 1 = 61.
    texture->SetPixel(0, 8 + 3, 1, ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ(255, pixels[8 * 4 + 7 * 4 + 1]);  // clamped to the last column

    GfxLogCapture log;
    // The first argument picks the image, not a mip level; with one image, 0 is the only valid
    // index.
    texture->SetPixel(1, 0, 0, ColorRGBAf(1, 1, 1, 1));
    EXPECT_TRUE(log.Contains("SetPixel called on an undefined image (valid values are 0 - 0"));
}

TEST_F(TextureTest, SetPixels32AcceptsOnlyEightBitFormats)
{
    Texture2D* bgra = NewTexture();
    ASSERT_TRUE(bgra->InitTexture(2, 2, kTexFormatBGRA32, 0));
    std::vector<ColorRGBA32> colors(4, ColorRGBA32(10, 20, 30, 40));
    GfxLogCapture log;
    bgra->SetPixels32(0, colors.data(), 4);
    EXPECT_TRUE(log.Contains("SetPixels32 can only be called on a RGBA32 or BGRA32 texture but is being called on TextureFormat(14)"));

    Texture2D* rgb = NewTexture();
    ASSERT_TRUE(rgb->InitTexture(2, 2, kTexFormatRGB24, 0));
    rgb->SetPixels32(0, colors.data(), 4);
    const uint8_t* pixels = rgb->GetImageData()->GetData();
    // Alpha is dropped on the way into three-byte pixels, so pixel 3 starts at byte 3 * 3 = 9.
    EXPECT_EQ((std::vector<uint8_t>{10, 20, 30}), std::vector<uint8_t>(pixels + 9, pixels + 12));
    rgb->SetPixels32(0, colors.data(), 3);
    EXPECT_TRUE(log.Contains("SetPixels32 called with invalid number of pixels in the array"));
}

TEST_F(TextureTest, ReadPixelsClipsTheSourceRectangle)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(128, 16, kTexFormatRGBA32, 0));
    texture->ReadPixels(0, -10, 0, 100, 4, 5, 0, false, false);
    ASSERT_EQ(1u, device.readbacks.size());
    EXPECT_EQ(0, device.readbacks[0].left);
    // The ten columns left of the source edge are cut, 100 - 10 = 90, while the destination column
    // stays at 5.
    EXPECT_EQ(90, device.readbacks[0].width);
    EXPECT_EQ(5, device.readbacks[0].destX);

    GfxLogCapture log;
    texture->ReadPixels(0, 0, 0, 4, 4, 128, 0, false, false);
    EXPECT_TRUE(log.Contains("Trying to read pixels out of bounds"));
    texture->ReadPixels(0, 0, 0, -1, 4, 0, 0, false, false);
    EXPECT_TRUE(log.Contains("Negative read pixels rectangle width|height"));
    // Neither refused call reached the device, so the count from the first read stands.
    EXPECT_EQ(1u, device.readbacks.size());
}

TEST_F(TextureTest, ANonReadableTextureAnswersWhiteAndSaysSoOnce)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0));
    texture->SetIsReadable(false);
    texture->UploadTexture();
    GfxLogCapture log;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), texture->GetPixelBilinear(0, 0.5f, 0.5f));
    const std::string text = log.Text();
    const std::string message = "is not readable, the texture memory can not be accessed from scripts";
    ASSERT_NE(std::string::npos, text.find(message));
    // The second search starts one past the first hit, so three failed reads must have logged a
    // single message.
    EXPECT_EQ(std::string::npos, text.find(message, text.find(message) + 1));

    std::vector<ColorRGBAf> out(1);
    EXPECT_TRUE(texture->GetPixels(0, 0, 0, 4, 0, out.data(), 0));  // width 0: true without checks
}

TEST_F(TextureTest, SetAndGetPixelsRoundTripThroughALevel)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kMipmapMask));
    // 0.2 and 0.4 are 51/255 and 102/255, so eight bits per channel hold them without a visible
    // rounding error.
    std::vector<ColorRGBAf> colors(4, ColorRGBAf(0.2f, 0.4f, 2.0f, -1.0f));
    // Level 1 of a 4 x 4 texture is 2 x 2, hence four colours.
    texture->SetPixels(0, 0, 2, 2, 4, colors.data(), 1, 0);
    std::vector<ColorRGBAf> out(4);
    ASSERT_TRUE(texture->GetPixels(0, 0, 2, 2, 1, out.data(), 0));
    for (const ColorRGBAf& c : out)
    {
        EXPECT_NEAR(0.2f, c.r, 1e-6f);
        EXPECT_NEAR(0.4f, c.g, 1e-6f);
        EXPECT_EQ(1.0f, c.b);  // quantised: clamped to 1
        EXPECT_EQ(0.0f, c.a);  // and to 0
    }
    EXPECT_EQ(0xCD, texture->GetImageData()->GetData()[0]);  // level 0 untouched
    GfxLogCapture log;
    EXPECT_FALSE(texture->GetPixels(0, 0, 1, 1, 3, out.data(), 0));
    EXPECT_TRUE(log.Contains("Invalid mip level"));
}
