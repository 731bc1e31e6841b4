// Image views and images: addressability, clipping, sizes, mip chains, decode vectors and the
// resampled blit through a resampler double.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/Image/ImageServices.h"
#include "Runtime/Graphics/Image/Tests/ImageTestSupport.h"
#include "Testing/Harness/ScopedServices.h"

// A view without usable pixels still reports the size and format it was given, so callers have to
// ask HasPixels before touching data. A zero width, some formats and null data each cause this.
TEST(ImageReference, ViewsWithoutAddressablePixelsKeepSizesAndFormat)
{
    uint8_t bytes[64] = {};
    struct Case
    {
        int width, format;
        bool pixels;
    } cases[] = {{0, 4, false}, {2, 9, false}, {2, 1001, false}, {2, 10, false}, {2, 4, true}, {2, 1002, true}};
    for (const Case& c : cases)
    {
        ImageReference view(c.width, 2, 8, c.format, bytes);
        EXPECT_EQ(c.pixels, view.HasPixels()) << c.format;
        EXPECT_EQ(c.width, view.GetWidth());
        EXPECT_EQ(2, view.GetHeight());
        EXPECT_EQ(c.format, view.GetFormat());
    }
    EXPECT_FALSE(ImageReference(2, 2, 8, 4, nullptr).HasPixels());
}

TEST(ImageReference, ClipImageClampsTheOriginAndCutsTheExtent)
{
    PixelBuffer image(100, 100, kTexFormatRGBA32);
    ImageReference view = image.View();
    // The negative origin moves to 0 while the extent stays 10; it is not shortened by the 5
    // columns that lay outside.
    ImageReference moved = view.ClipImage(-5, -5, 10, 10);
    EXPECT_EQ(10, moved.GetWidth());
    EXPECT_EQ(10, moved.GetHeight());
    EXPECT_EQ(image.Pixel(0, 0), moved.GetImageData());
    // Only 100 - 95 = 5 columns remain. The row stride stays that of the parent, 100 * 4 = 400
    // bytes, because the clipped view walks the same memory.
    ImageReference cut = view.ClipImage(95, 20, 10, 10);
    EXPECT_EQ(5, cut.GetWidth());
    EXPECT_EQ(image.Pixel(95, 20), cut.GetImageData());
    EXPECT_EQ(400, cut.GetRowBytes());
    // Column 100 is one past the last, so no width is left.
    EXPECT_FALSE(view.ClipImage(100, 0, 10, 10).HasPixels());
    EXPECT_FALSE(ImageReference().ClipImage(0, 0, 4, 4).HasPixels());
}

TEST(ImageReference, SizesOfImagesAndMipChains)
{
    // The largest axis sets the count, halving with rounding down until it reaches 1. Both 256 and
    // 257 pass through 128, 64 and so on to 1, giving 9 levels; a depth of 32 gives 6.
    EXPECT_EQ(9, CalculateMipMapCount3D(256, 128, 1));
    EXPECT_EQ(9, CalculateMipMapCount3D(257, 1, 1));
    EXPECT_EQ(6, CalculateMipMapCount3D(1, 1, 32));
    EXPECT_EQ(1, CalculateMipMapCount3D(1, 1, 1));
    EXPECT_EQ(0, CalculateMipMapCount3D(0, 0, 0));
    // Block formats round up to whole blocks: 6 x 6 needs 2 x 2 DXT1 blocks of 8 bytes, which is
    // 32.
    EXPECT_EQ(32u, CalculateImageSize(6, 6, 10));
    EXPECT_EQ(18u, CalculateImageSize(6, 6, 34));
    EXPECT_EQ(32u, CalculateImageSize(2, 2, 30));
    EXPECT_EQ(16u, CalculateImageSize(5, 5, 49));
    EXPECT_EQ(0u, CalculateImageSize(0, 5, 4));
    EXPECT_EQ(0u, CalculateImageSize(4, 4, 28));  // crunched: no plain size
    // The levels are 4 x 4, 2 x 2 and 1 x 1 at 4 bytes a pixel. Level 1 alone is 2 * 2 * 4 = 16.
    EXPECT_EQ(64u + 16 + 4, CalculateFullMipChainSize(4, 4, 4));
    EXPECT_EQ(16u, CalculateMipLevelSize(4, 4, 4, 1));
    EXPECT_EQ(0u, CalculateMipChainSize(0, 4, 4, 3));
}

TEST(ImageReference, CreateMipMapHalvesEachAxisOnItsOwn)
{
    // 8 x 2 RGBA32: levels 4 x 1, 2 x 1, 1 x 1 follow level 0; a guard byte after the chain stays.
    const size_t chain = (16 + 4 + 2 + 1) * 4;
    // The smaller levels are written straight behind level 0 in the same buffer, so the caller has
    // to allocate the whole chain beforehand.
    std::vector<uint8_t> buffer(chain + 4, 0xEE);
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 4; ++c)
            buffer[i * 4 + c] = (uint8_t)(i < 8 ? 0 : 200);  // top row 0, bottom row 200
    CreateMipMap(buffer.data(), 8, 2, 1, kTexFormatRGBA32);
    // Level 0 ends at 16 * 4 = 64. The first reduction averages the rows, (0 + 200) / 2 = 100;
    // after that the height stays 1, only the width halves, and the value remains 100.
    for (size_t i = 64; i < chain; ++i)
        EXPECT_EQ(100, buffer[i]) << i;
    EXPECT_EQ(0xEE, buffer[chain]);

    // A zero axis is reported and the buffer is left alone.
    ImageLogCapture log;
    std::vector<uint8_t> untouched(16, 7);
    CreateMipMap(untouched.data(), 0, 4, 1, kTexFormatRGBA32);
    EXPECT_TRUE(log.Contains("Invalid width (0) or height (4) used for creating mipmaps."));
    EXPECT_EQ(std::vector<uint8_t>(16, 7), untouched);
}

TEST(ImageReference, CreateMipMapOfAVolumeAveragesSlicePairs)
{
    // 2 x 2 x 3 Alpha8: level 1 is 1 x 1 x 1 from slices 0 and 1; slice 2 is not used.
    std::vector<uint8_t> buffer(12 + 1 + 4, 0);
    std::memset(buffer.data(), 10, 4);
    std::memset(buffer.data() + 4, 31, 4);
    std::memset(buffer.data() + 8, 250, 4);
    CreateMipMap(buffer.data(), 2, 2, 3, kTexFormatAlpha8);
    // 41 >> 1 is 20, so the average rounds down. Had slice 2 been mixed in, its 250 would have
    // raised the result well above that.
    EXPECT_EQ((10 + 31) >> 1, buffer[12]);
}

TEST(ImageReference, ImageOwnsAlignedPixelsWithZeroedSpareBytes)
{
    Image image(3, 2, kTexFormatRGB24);
    ASSERT_TRUE(image.HasPixels());
    // Three pixels of 3 bytes: the start of the buffer is aligned to 16, but rows are not padded.
    EXPECT_EQ(9, image.GetRowBytes());
    EXPECT_EQ(0u, (uintptr_t)image.GetImageData() % 16);
    // The pixels take 2 * 9 = 18 bytes; the 16 bytes behind them must read as zero.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0, image.GetImageData()[18 + i]);
    uint8_t* old = image.GetImageData();
    // 2 x 2 RGB24 needs 12 bytes, which fit in the 18 already held, so pointers to the pixels stay
    // valid here. A caller can't count on that when the image grows.
    image.ReformatImage(2, 2, kTexFormatRGB24);
    EXPECT_EQ(old, image.GetImageData());  // smaller footprint keeps the buffer
    image.ReformatImage(2, 1, kTexFormatRGB24, true);
    EXPECT_TRUE(image.HasPixels());
    EXPECT_FALSE(Image(0, 4, kTexFormatRGBA32).HasPixels());
    EXPECT_FALSE(Image(4, 4, 9).HasPixels());

    PixelBuffer source(2, 1, kTexFormatRGB24);
    source.bytes = {1, 2, 3, 4, 5, 6};
    Image copy;
    // The copy starts out empty, so SetImage has to give it storage as well as the bytes.
    copy.SetImage(source.View());
    ASSERT_TRUE(copy.HasPixels());
    EXPECT_EQ(0, std::memcmp(copy.GetImageData(), source.bytes.data(), 6));
}

// The sRGB flag can change the values for the same mode: mode 2 goes from 5 with exponent 1 to 5
// to the power 2.2, about 34.49, with exponent 2.2.
TEST(ImageReference, DecodeValuesByUsageMode)
{
    struct Case
    {
        int mode;
        bool sRGB;
        TextureDecodeValues v;
    } cases[] = {
        {2, false, {5, 1, 0, 1}}, {2, true, {34.493244f, 2.2f, 0, 1}}, {4, true, {2, 1, -1, 0}}, {12, false, {1, 1, 0, 0}},
        {1, true, {4.5947938f, 1, 0, 0}}, {7, false, {2, 1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const TextureDecodeValues v = GetTextureDecodeValues(c.mode, c.sRGB);
        EXPECT_FLOAT_EQ(c.v.x, v.x) << c.mode;
        EXPECT_FLOAT_EQ(c.v.y, v.y) << c.mode;
        EXPECT_FLOAT_EQ(c.v.z, v.z) << c.mode;
        EXPECT_FLOAT_EQ(c.v.w, v.w) << c.mode;
    }
    // With 1 as the third argument, mode 0 passes the intensity through the sRGB curve: 0.5
    // becomes 0.214, whereas a plain power of 2.2 would give 0.218 and miss the tolerance. With 0
    // it stays 0.5. Mode 1 does match the plain power, as 4.5947938 is 2 to the 2.2 and cancels
    // 0.5 to the 2.2, leaving 1.
    EXPECT_NEAR(0.214f, GetTextureDecodeValuesWithIntensity(0, false, 1, 0.5f).x, 0.001f);
    EXPECT_FLOAT_EQ(0.5f, GetTextureDecodeValuesWithIntensity(0, false, 0, 0.5f).x);
    EXPECT_FLOAT_EQ(1.0f, GetTextureDecodeValuesWithIntensity(1, true, 1, 0.5f).x);
}

// Each pixel outside the used 2 x 2 corner takes the nearest one inside. Pixel (3, 2) clamps to
// (1, 1) and gets 4; pixel (0, 2) clamps to (0, 1) and gets 3.
TEST(ImageReference, PadImageEdgesClampsReadsToTheUsedRectangle)
{
    PixelBuffer image(4, 3, kTexFormatAlpha8);
    image.bytes = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0};
    ImageReference view = image.View();
    PadImageEdges(view, 2, 2);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 2, 2, 3, 4, 4, 4, 3, 4, 4, 4}), image.bytes);
}

TEST(ImageReference, CompressedBlockCopies)
{
    // DXT1 8 x 4 (two blocks) into a 12 x 8 grid: three blocks per row, two rows, zero-filled.
    std::vector<uint8_t> source(16);
    for (int i = 0; i < 16; ++i)
        source[i] = (uint8_t)(i + 1);
    // The 0xAA fill exposes bytes that were never written. The source blocks fill the first 16 of
    // the 24 bytes in block row 0; its third block and all of row 1 must become zero.
    std::vector<uint8_t> padded(48, 0xAA);
    PadCompressedImage(10, source.data(), 8, 4, padded.data(), 12, 8, true);
    EXPECT_EQ(0, std::memcmp(padded.data(), source.data(), 16));
    for (int i = 16; i < 48; ++i)
        EXPECT_EQ(0, padded[i]) << i;

    // A DXT5 block is an 8-byte alpha half followed by a colour half laid out as in DXT1. Eight
    // 0xFF bytes set both alpha endpoints to 255 and every index to 7, which decodes to 255, so
    // the result is opaque.
    std::vector<uint8_t> dxt5(32, 0);
    ConvertDXT1ToDXT5(source.data(), 8, 4, dxt5.data(), 8);
    for (int b = 0; b < 2; ++b)
    {
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(0xFF, dxt5[b * 16 + i]);
        EXPECT_EQ(0, std::memcmp(dxt5.data() + b * 16 + 8, source.data() + b * 8, 8));
    }
}

namespace
{
    struct ResampleRecord
    {
        int calls = 0;
        ImageResampleRequest last{};
    };
    // Global because the resampler is a plain function that receives only the request. Tests reset
    // it before each blit, or the call count would carry over.
    ResampleRecord g_Resamples;

    // Stands in for the resampler: it keeps the request for inspection and does no filtering.
    int RecordResample(const ImageResampleRequest& request)
    {
        ++g_Resamples.calls;
        g_Resamples.last = request;
        // Allocating and freeing a scratch block proves that the request's allocator callbacks and
        // their user value can be called.
        void* scratch = request.allocator.allocate(request.allocator.user, 64);
        request.allocator.free(request.allocator.user, scratch);
        // A recognisable byte over the whole destination lets the tests see that this output
        // reached the image.
        std::memset(request.destination, 0x5A, (size_t)request.destinationRowBytes * request.destinationHeight);
        return 1;
    }

    typedef ScopedServices<ImageServices, GetImageServices, InstallImageServices> ScopedImageServices;
}

TEST(ImageReference, ResampledBlitHandsTheResamplerItsSettings)
{
    ImageServices services;
    services.resampleImage = &RecordResample;
    ScopedImageServices scope(services);

    struct Case
    {
        int sourceFormat, destinationFormat;
        int sw, sh, dw, dh;
        // Expected values follow the format and the scale. The alpha index is 0 for ARGB, 3 for
        // RGBA and -1 for RGB. Filters are chosen per axis: 3 when the axis doesn't shrink, 5 when
        // it does, 6 when it shrinks in a float format. So 4 x 4 to 8 x 2 expects 3 across and 5
        // down.
        int channels, alpha, sampleType, filterX, filterY;
    } cases[] = {
        {kTexFormatARGB32, kTexFormatARGB32, 4, 4, 8, 2, 4, 0, 0, 3, 5},
        {kTexFormatRGBAFloat, kTexFormatRGBAFloat, 4, 4, 2, 4, 4, 3, 3, 6, 3},
        {kTexFormatRGB24, kTexFormatRGB24, 2, 2, 1, 1, 3, -1, 0, 5, 5},
    };
    for (const Case& c : cases)
    {
        g_Resamples = ResampleRecord();
        PixelBuffer source(c.sw, c.sh, c.sourceFormat, 1);
        PixelBuffer destination(c.dw, c.dh, c.destinationFormat, 0);
        ImageReference to = destination.View();
        BlitImage(to, source.View(), kImageBlitResample);
        ASSERT_EQ(1, g_Resamples.calls);
        const ImageResampleRequest& r = g_Resamples.last;
        EXPECT_EQ(c.channels, r.channelCount);
        EXPECT_EQ(c.alpha, r.alphaChannel);
        EXPECT_EQ(c.sampleType, r.sampleType);
        EXPECT_EQ(c.filterX, r.filterX);
        EXPECT_EQ(c.filterY, r.filterY);
        EXPECT_EQ(1, r.flags);
        EXPECT_EQ(1, r.edgeModeX);
        EXPECT_EQ(0, r.colorSpace);
        EXPECT_EQ(source.bytes.data(), r.source);
        EXPECT_EQ(destination.bytes.data(), r.destination);
        EXPECT_EQ(0x5A, destination.bytes[0]);
    }

    // Format 2 works in ARGB32: converted, resampled, converted back.
    g_Resamples = ResampleRecord();
    // The recorded request describes the ARGB32 working image, hence 4 channels with alpha first,
    // not the 16-bit buffers passed to the blit.
    PixelBuffer source(4, 4, kTexFormatARGB4444, 0xFF);
    PixelBuffer destination(2, 2, kTexFormatARGB4444, 0);
    ImageReference to = destination.View();
    BlitImage(to, source.View(), kImageBlitResample);
    ASSERT_EQ(1, g_Resamples.calls);
    EXPECT_EQ(4, g_Resamples.last.channelCount);
    EXPECT_EQ(0, g_Resamples.last.alphaChannel);
    EXPECT_EQ(0x55, destination.bytes[0]);  // 0x5A bytes through 4-bit fields
}

// For R8 to RG16 the resampler must not be called even though one is installed. The two source
// pixels blend to (10 + 30) / 2 = 20, and green, which R8 lacks, is filled with 255.
TEST(ImageReference, ResampledBlitWithoutAWorkingFormatIsBilinear)
{
    ImageServices services;
    services.resampleImage = &RecordResample;
    ScopedImageServices scope(services);
    g_Resamples = ResampleRecord();
    PixelBuffer source(2, 1, kTexFormatR8);
    source.bytes = {10, 30};
    PixelBuffer destination(1, 1, kTexFormatRG16);
    ImageReference to = destination.View();
    BlitImage(to, source.View(), kImageBlitResample);
    EXPECT_EQ(0, g_Resamples.calls);
    EXPECT_EQ(20, destination.bytes[0]);
    EXPECT_EQ(255, destination.bytes[1]);
}
