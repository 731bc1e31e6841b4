// Texture copies: the argument rules with their messages, and how the readable pixels follow the
// device copy.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture/TextureCopy.h"
#include "Runtime/Utilities/Tests/LogMessageCapture.h"

namespace
{
    // Stands in for the graphics device and writes each copy request down as one line of text, the
    // kind first and then the arguments in call order. It moves no pixels, so changes the tests
    // see in a texture's readable bytes come from the copy functions themselves.
    class CopyRecordingDevice : public TextureRecordingDevice
    {
    public:
        void CopyTexture(TextureID source, TextureID destination) override
        {
            copies.push_back("whole " + std::to_string(source.id) + " " + std::to_string(destination.id));
        }
        void CopyTextureElementMip(TextureID source, int sourceElement, int sourceMip, TextureID destination, int destinationElement,
                                   int destinationMip) override
        {
            copies.push_back("element " + std::to_string(source.id) + " " + std::to_string(sourceElement) + " " + std::to_string(sourceMip) + " " +
                             std::to_string(destination.id) + " " + std::to_string(destinationElement) + " " + std::to_string(destinationMip));
        }
        void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int x, int y, int width, int height, TextureID destination,
                               int destinationElement, int destinationMip, int destinationX, int destinationY) override
        {
            std::string text = "region";
            // The ids are cast so that the braced list has the single element type int, which the
            // loop needs to deduce it.
            for (int value : {int(source.id), sourceElement, sourceMip, x, y, width, height, int(destination.id), destinationElement, destinationMip,
                              destinationX, destinationY})
                text += " " + std::to_string(value);
            copies.push_back(text);
        }
        // Kept in call order and not cleared within a test, so a test can compare the whole
        // sequence at its end.
        std::vector<std::string> copies;
    };

    class TextureCopy : public TextureTest
    {
    protected:
        // The base set-up runs first, so nothing it does with the current device can replace the
        // recording one installed here.
        void SetUp() override
        {
            TextureTest::SetUp();
            SetGfxDeviceForTests(&copyDevice);
        }
        // The base tear-down still runs with the recording device in place. The pointer is cleared
        // afterwards because copyDevice is a member of the fixture and is destroyed with it.
        void TearDown() override
        {
            TextureTest::TearDown();
            SetGfxDeviceForTests(nullptr);
        }

        // Makes a square texture, asking for the mipmap flag only when there is more than one
        // level. A failed InitTexture is reported but does not stop the test, and the texture is
        // returned either way.
        Texture2D* Make(int size, int format, int mipCount, int images = 1)
        {
            Texture2D* texture = NewTexture();
            EXPECT_TRUE(texture->InitTexture(size, size, format, mipCount > 1 ? Texture2D::kMipmapMask : 0, images, mipCount));
            return texture;
        }

        // Every byte of every image set to its index plus the seed.
        static void Fill(Texture2D& texture, int seed)
        {
            SharedTextureData& data = *texture.GetImageData();
            // The cast wraps the value at 256. Two textures filled with seeds that do not differ
            // by a multiple of 256 therefore differ at each index, as with the seeds 1 and 100
            // below.
            for (uint64_t i = 0; i < data.GetDataSize(); ++i)
                data.GetData()[i] = uint8_t(i + uint64_t(seed));
        }

        // Returns a copy of all images and levels, so a snapshot taken before a copy stays as it
        // was when the texture changes.
        static std::vector<uint8_t> Bytes(Texture2D& texture)
        {
            SharedTextureData& data = *texture.GetImageData();
            return std::vector<uint8_t>(data.GetData(), data.GetData() + data.GetDataSize());
        }

        static std::string Id(const Texture* texture) { return std::to_string(texture->GetTextureID().id); }

        CopyRecordingDevice copyDevice;
    };

    TEST_F(TextureCopy, EachBrokenRuleLogsItsOneMessageAndCopiesNothing)
    {
        Texture2D* a = Make(16, 4, 5);
        Texture2D* b = Make(16, 4, 5);
        // This texture differs from the first in size and also in mip count (4 against 5). The
        // message expected for it names the sizes, so the size rule has to be checked before the
        // mip rule; in the same way noMips shows the mip rule coming before the data size rule.
        Texture2D* small = Make(8, 4, 4);
        Texture2D* noMips = Make(16, 4, 1);
        Texture2D* rgb = Make(16, 3, 5);
        // b is the destination in most of the cases, so its bytes are the ones that would show a
        // copy made before a check failed.
        Fill(*b, 7);
        const std::vector<uint8_t> before = Bytes(*b);

        struct Case
        {
            const char* rule;
            // The call is held back in a function so that it runs inside the loop, after the log
            // capture of its case exists.
            std::function<bool()> copy;
            std::string message;
        };
        // The numbers follow from 16 x 16 with 5 levels: 256 + 64 + 16 + 4 + 1 = 341 pixels, which
        // is 1364 bytes at 4 bytes each and 1023 at 3. Level 2 is 4 x 4, giving 64 and 48. Valid
        // levels are 0 to 4, so 5 and -1 are both refused. Level 1 is 8 wide, so a region at x 4
        // with width 5 ends at 9 and does not fit; neither does width 8 at x 1 in the 8 x 8
        // texture.
        const Case cases[] = {
            {"null source", [&] { return CopyTexture(nullptr, a); }, "Graphics.CopyTexture called with null source texture"},
            {"null destination", [&] { return CopyTextureRegion(a, 0, 0, 0, 0, 1, 1, nullptr, 0, 0, 0, 0); },
             "Graphics.CopyTexture called with null destination texture"},
            {"whole onto itself", [&] { return CopyTexture(a, a); },
             "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture."},
            {"whole sizes", [&] { return CopyTexture(a, small); }, "Graphics.CopyTexture called with mismatching texture sizes (src 16x16x1 dst 8x8x1)"},
            {"whole mip counts", [&] { return CopyTexture(a, noMips); }, "Graphics.CopyTexture called with mismatching mip counts (src 5 dst 1)"},
            {"whole data sizes", [&] { return CopyTexture(rgb, b); },
             "Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are incompatible? (srcsize=1023 dstsize=1364)"},
            {"element mip counts", [&] { return CopyTextureElement(a, 0, noMips, 0); },
             "Graphics.CopyTexture called with mismatching mip counts (src 5 dst 1)"},
            {"source mip", [&] { return CopyTextureElementMip(a, 0, 5, b, 0, 0); },
             "Graphics.CopyTexture called with invalid source mip level (got 5, have 5 mips)"},
            {"destination mip", [&] { return CopyTextureElementMip(a, 0, 0, b, 0, -1); },
             "Graphics.CopyTexture called with invalid destination mip level (got -1, have 5 mips)"},
            {"source element", [&] { return CopyTextureElementMip(a, 1, 0, b, 0, 0); },
             "Graphics.CopyTexture called with invalid source element index (got 1, have 1 elements/layers)"},
            {"destination element", [&] { return CopyTextureRegion(a, 0, 0, 0, 0, 1, 1, b, -1, 0, 0, 0); },
             "Graphics.CopyTexture called with invalid destination element index (got -1, have 1 elements/layers)"},
            {"same element and mip", [&] { return CopyTextureElementMip(a, 0, 1, a, 0, 1); },
             "Graphics.CopyTexture called with identical source and destination element (srcElement 0, srcMip 1, dstElement 0, dstMip 1)."},
            {"level sizes", [&] { return CopyTextureElementMip(a, 0, 1, b, 0, 0); }, "Graphics.CopyTexture called with mismatching sizes (src 8x8 dst 16x16)"},
            {"mip data sizes", [&] { return CopyTextureElementMip(rgb, 0, 2, b, 0, 2); },
             "Graphics.CopyTexture called with mismatching mip data sizes, perhaps formats are incompatible? (srcsize=48 dstsize=64)"},
            {"negative region", [&] { return CopyTextureRegion(a, 0, 0, 0, 0, 1, 1, b, 0, 0, 0, -2); },
             "Graphics.CopyTexture called with negative region coordinate or size (srcX 0, srcY 0, srcWidth 1, srcHeight 1, dstX 0, dstY -2)"},
            {"region past the source level", [&] { return CopyTextureRegion(a, 0, 1, 4, 0, 5, 1, b, 0, 0, 0, 0); },
             "Graphics.CopyTexture called with region not fitting in source element (srcX 4, srcY 0, srcWidth 5, srcHeight 1, srcMip 1)"},
            {"region past the destination level", [&] { return CopyTextureRegion(a, 0, 0, 0, 0, 8, 8, small, 0, 0, 1, 0); },
             "Graphics.CopyTexture called with region not fitting in destination element (dstX 1, dstY 0, srcWidth 8, srcHeight 8, dstMip 0)"},
        };
        for (const Case& c : cases)
        {
            // A new capture for each case makes the count below that case's own.
            LogMessageCapture log;
            EXPECT_FALSE(c.copy()) << c.rule;
            // This has to stop the test on a wrong count, because the next line reads the first
            // message.
            ASSERT_EQ(log.messages.size(), 1u) << c.rule;
            EXPECT_EQ(log.messages[0], c.message) << c.rule;
        }
        // Checked once after all the cases: a single request that slipped through to the device
        // would leave an entry.
        EXPECT_TRUE(copyDevice.copies.empty());
        EXPECT_EQ(Bytes(*b), before) << "no failed check touches the readable pixels";
    }

    TEST_F(TextureCopy, AcceptedCopiesReachTheDeviceAndTheReadablePixels)
    {
        Texture2D* a = Make(16, 4, 5);
        Texture2D* b = Make(16, 4, 5);
        Fill(*a, 1);
        Fill(*b, 100);

        // One capture covers all the copies that follow, and it must still be empty after the last
        // of them.
        LogMessageCapture log;
        ASSERT_TRUE(CopyTexture(a, b));
        EXPECT_EQ(Bytes(*b), Bytes(*a));

        // Two images of 8 x 8 with 4 levels. One image takes (64 + 16 + 4 + 1) * 4 = 340 bytes, so
        // the second begins at byte 340. As 340 is not a multiple of 256, the fill gives the two
        // images different bytes at each matching offset.
        Texture2D* layers = Make(8, 4, 4, 2);
        Fill(*layers, 3);
        ASSERT_TRUE(CopyTextureElementMip(layers, 0, 0, layers, 1, 0)) << "another element of the same texture";
        SharedTextureData& data = *layers->GetImageData();
        // The 256 bytes compared are exactly level 0, the only level copied.
        EXPECT_EQ(0, std::memcmp(data.GetData(), data.GetData() + data.GetImageSize(), 8 * 8 * 4));
        // Level 1 starts at offset 256 within each image. Its first 16 bytes must still differ, or
        // the copy would have run past the level it was asked for.
        EXPECT_NE(0, std::memcmp(data.GetData() + 256, data.GetData() + data.GetImageSize() + 256, 16)) << "mip 1 stays";

        ASSERT_TRUE(CopyTextureElement(a, 0, b, 0));
        // Level 1 is 8 wide and 8 + 0 = 8 does not pass its edge. An empty region is accepted and
        // still reaches the device, as the last expected line shows.
        ASSERT_TRUE(CopyTextureRegion(a, 0, 1, 8, 0, 0, 8, b, 0, 1, 8, 0)) << "a region of width 0 at x = level width fits";
        EXPECT_TRUE(log.messages.empty());
        // A whole copy is one device call, while copying an element becomes one call for each of
        // its 5 levels, from level 0 upwards.
        const std::vector<std::string> expected = {
            "whole " + Id(a) + " " + Id(b),
            "element " + Id(layers) + " 0 0 " + Id(layers) + " 1 0",
            "element " + Id(a) + " 0 0 " + Id(b) + " 0 0",
            "element " + Id(a) + " 0 1 " + Id(b) + " 0 1",
            "element " + Id(a) + " 0 2 " + Id(b) + " 0 2",
            "element " + Id(a) + " 0 3 " + Id(b) + " 0 3",
            "element " + Id(a) + " 0 4 " + Id(b) + " 0 4",
            "region " + Id(a) + " 0 1 8 0 0 8 " + Id(b) + " 0 1 8 0",
        };
        EXPECT_EQ(copyDevice.copies, expected);
    }

    TEST_F(TextureCopy, ARegionChangesOnlyItsRectangleOfTheReadablePixels)
    {
        // The source has one level and the destination four: a region copy does not need equal mip
        // counts, unlike whole and element copies.
        Texture2D* source = Make(8, 4, 1);
        Texture2D* destination = Make(8, 4, 4);
        // Seeds 1 and 0 keep the bytes of the two rectangles apart. The first copied byte is 69
        // (source offset 68) and replaces 16 (destination offset 272), so a copy that did nothing
        // would be noticed.
        Fill(*source, 1);
        Fill(*destination, 0);
        const std::vector<uint8_t> before = Bytes(*destination);

        ASSERT_TRUE(CopyTextureRegion(source, 0, 0, 1, 2, 3, 2, destination, 0, 1, 0, 1));
        // Level 1 of the destination (4 x 4, after the 8 x 8 level 0): rows 1 and 2, columns 0 to 2
        // take the source's rows 2 and 3, columns 1 to 3.
        std::vector<uint8_t> expected = before;
        const std::vector<uint8_t> from = Bytes(*source);
        // For y = 0 this copies 12 bytes from offset 2 * 32 + 4 = 68 to 256 + 16 = 272, and for y
        // = 1 from 100 to 288. Source rows are 32 bytes long, and rows of the destination's level
        // 1 are 16.
        for (int y = 0; y < 2; ++y)
            std::memcpy(expected.data() + 8 * 8 * 4 + (1 + y) * 4 * 4, from.data() + (2 + y) * 8 * 4 + 1 * 4, 3 * 4);
        // Comparing all levels also proves that the bytes around the rectangle were left alone.
        EXPECT_EQ(Bytes(*destination), expected);
        ASSERT_EQ(copyDevice.copies.size(), 1u);
        EXPECT_EQ(copyDevice.copies[0], "region " + Id(source) + " 0 0 1 2 3 2 " + Id(destination) + " 0 1 0 1");
    }
}
