// The software blitter: conversions between format pairs, point and bilinear scaling, offsets,
// refused pairs and sizes, and the float and half-float paths.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Graphics/Image/ImageBlitter.h"
#include "Runtime/Graphics/Image/Tests/ImageTestSupport.h"
#include "Runtime/Math/FloatToHalf.h"

namespace
{
    // Converts one pixel through the converter of the pair (raw rows, so formats without
    // addressable views take part too).
    std::vector<uint8_t> ConvertPixel(int sourceFormat, int destinationFormat, std::vector<uint8_t> pixel)
    {
        // The converter is looked up and run directly, without BlitImage and without an
        // ImageReference, whose constructor would drop the pixel pointer for formats such as 8-bit
        // luminance.
        RowConverter converter;
        FindRowConverter(sourceFormat, destinationFormat, converter);
        // The 0xCD fill makes a byte the converter leaves unwritten show up in the comparison, as
        // no expected output holds that value.
        std::vector<uint8_t> out((size_t)GetBytesPerPixel(destinationFormat), 0xCD);
        // A pair without a complete converter gives an empty vector, so the caller's comparison
        // fails with the two format numbers and no incomplete converter is run.
        if (!converter.IsComplete())
            return {};
        // Value initialisation zeroes every argument that is not set below.
        BlitRowArgs args{};
        args.destination = out.data();
        args.source = pixel.data();
        args.destinationBytesPerPixel = (uint8_t)GetBytesPerPixel(destinationFormat);
        args.sourceBytesPerPixel = (uint8_t)GetBytesPerPixel(sourceFormat);
        args.count = 1;
        RunRowConverter(converter, args);
        return out;
    }

    template<class T>
    std::vector<uint8_t> Bytes(std::initializer_list<T> values)
    {
        std::vector<uint8_t> bytes(values.size() * sizeof(T));
        std::memcpy(bytes.data(), values.begin(), bytes.size());
        return bytes;
    }
}

// Each case converts a single pixel, so channel order, bit depth and the fill of absent channels
// are checked apart from scaling and clipping. Colour channels the source lacks become 255, as in
// R8 77 to ARGB 255, 77, 255, 255, while Alpha8 gives colour 0.
TEST(ImageBlitter, ConvertsBetweenFormatPairs)
{
    struct Case
    {
        int from, to;
        // Bytes are in memory order, so 16-bit pixels have their low byte first. ARGB 0x80, 0xFF,
        // 0x00, 0x08 packs to alpha 1, red 31, green 0, blue 1, which is 0xFC01 and is listed as
        // 0x01, 0xFC. Widening 4 bits repeats the digit: RGBA4444 0x4321 has red 4, which becomes
        // 0x44.
        std::vector<uint8_t> in, out;
    } cases[] = {
        {kTexFormatRGB24, kTexFormatRGBA32, {1, 2, 3}, {1, 2, 3, 255}},              // through ARGB32
        {kTexFormatR8, kTexFormatARGB32, {77}, {255, 77, 255, 255}},
        {kTexFormatAlpha8, kTexFormatARGB32, {99}, {99, 0, 0, 0}},
        {kTexFormatARGB32, kTexFormatLuminance8, {255, 255, 255, 255}, {254}},
        {kTexFormatLuminance8, kTexFormatARGB32, {254}, {255, 254, 254, 254}},
        {kTexFormatRGB565, kTexFormatRGBA32, {0xFF, 0xFF}, {255, 255, 255, 255}},
        {kTexFormatRGB565, kTexFormatARGB4444, {0x1F, 0xF8}, {0x0F, 0xFF}},  // R, B 31 -> 15, A 15
        {kTexFormatARGB4444, kTexFormatRGB565, {0x00, 0x0F}, {0x00, 0xF8}},  // R 15 -> 31
        {kTexFormatARGB32, kTexFormatARGB1555, {0x80, 0xFF, 0x00, 0x08}, {0x01, 0xFC}},
        {kTexFormatARGB1555, kTexFormatRGBA32, {0x00, 0x80}, {0, 0, 0, 255}},
        {kTexFormatBGRA32, kTexFormatABGR32, {1, 2, 3, 4}, {4, 1, 2, 3}},
        {kTexFormatRGBA4444, kTexFormatARGB32, {0x21, 0x43}, {0x11, 0x44, 0x33, 0x22}},
        {kTexFormatRG16, kTexFormatBGR24, {5, 6}, {255, 6, 5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, ConvertPixel(c.from, c.to, c.in)) << c.from << " -> " << c.to;
}

// A refused pair must both log the two format numbers and leave the destination as it was, in the
// copy path and in the scaled path.
TEST(ImageBlitter, UnconvertiblePairIsRefusedAndWritesNothing)
{
    ImageLogCapture log;
    PixelBuffer source(2, 2, kTexFormatYUY2, 0x11);
    PixelBuffer destination(2, 2, kTexFormatRGBA32, 0x77);
    // The destination parameter is a non-const reference, so its view needs a name; the source is
    // taken by const reference and can be a temporary.
    ImageReference to = destination.View();
    BlitImage(to, source.View(), kImageBlitCopy);
    EXPECT_TRUE(log.Contains("Remapping between formats 21 -> 4 is not supported"));
    // All 16 bytes (2 x 2 pixels of 4) still hold the fill, so the refusal comes before the first
    // write.
    EXPECT_EQ(std::vector<uint8_t>(16, 0x77), destination.bytes);

    // A scaled blit needing a conversion from format 21 is refused the same way.
    ImageLogCapture scaledLog;
    PixelBuffer bigger(4, 4, kTexFormatRGBA32, 0x77);
    ImageReference biggerView = bigger.View();
    BlitImage(biggerView, source.View(), kImageBlitBilinear);
    EXPECT_TRUE(scaledLog.Contains("Remapping between formats 21 -> 4 is not supported"));
    EXPECT_EQ(std::vector<uint8_t>(64, 0x77), bigger.bytes);
}

// The source is wider and the destination taller, so each axis is limited by a different image:
// the overlap is 2 columns by 3 rows, and destination row 3 must keep its fill of 1.
TEST(ImageBlitter, CopyBetweenSizesTouchesOnlyTheTopLeftOverlap)
{
    PixelBuffer source(3, 3, kTexFormatRGB24, 9);
    PixelBuffer destination(2, 4, kTexFormatRGBA32, 1);
    ImageReference to = destination.View();
    BlitImage(to, source.View(), kImageBlitCopy);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x)
        {
            const uint8_t* p = destination.Pixel(x, y);
            if (y < 3)
                EXPECT_EQ((std::vector<uint8_t>{9, 9, 9, 255}), std::vector<uint8_t>(p, p + 4)) << x << "," << y;
            else
                EXPECT_EQ((std::vector<uint8_t>{1, 1, 1, 1}), std::vector<uint8_t>(p, p + 4)) << x << "," << y;
        }
}

TEST(ImageBlitter, BilinearHalvingAveragesEachBlockForEveryScalerKind)
{
    // One 2 x 2 block of channel values a, b above c, d, per format, into one pixel.
    const int formats[] = {kTexFormatRGBA32, kTexFormatARGB32, kTexFormatBGRA32, kTexFormatABGR32, kTexFormatRGB24, kTexFormatBGR24,
                           kTexFormatAlpha8, kTexFormatR8, kTexFormatRG16, kTexFormatRGB565, kTexFormatARGB4444, kTexFormatRGBA4444};
    for (int format : formats)
    {
        const int bpp = GetBytesPerPixel(format);
        PixelBuffer source(2, 2, format);
        const uint8_t values[4] = {0x13, 0x7A, 0xF1, 0x2C};
        // One byte value fills a whole pixel, so all 8-bit channels of a pixel are equal, but
        // packed fields differ: 0x13 gives the 4-bit fields 1 and 3, and 0x1313 read as 565 gives
        // red 2, green 24, blue 19. Bits leaking between neighbouring fields would therefore
        // change a result.
        for (int i = 0; i < 4; ++i)
            std::memset(source.bytes.data() + i * bpp, values[i], bpp);
        PixelBuffer destination(1, 1, format);
        ImageReference to = destination.View();
        BlitImage(to, source.View(), kImageBlitBilinear);
        // Each field of the result is the average rule on that field of the four pixels.
        uint32_t words[4] = {}, result = 0;
        // Pixels here take at most 4 bytes, so each fits a 32-bit word; for narrower formats the
        // upper bytes stay zero from the initialisation.
        for (int i = 0; i < 4; ++i)
            std::memcpy(&words[i], source.bytes.data() + i * bpp, bpp);
        std::memcpy(&result, destination.bytes.data(), bpp);
        // The width of 1 for 565 is never used, because that format has unequal fields and takes
        // its own branch, which ends in continue.
        const int fieldBits = format == kTexFormatRGB565 ? 1 : (format == kTexFormatARGB4444 || format == kTexFormatRGBA4444) ? 4 : 8;
        if (format == kTexFormatRGB565)
        {
            const uint32_t shifts[3] = {11, 5, 0}, widths[3] = {5, 6, 5};
            for (int f = 0; f < 3; ++f)
            {
                auto field = [&](uint32_t w) { return (w >> shifts[f]) & ((1u << widths[f]) - 1); };
                // The rule halves each row's pair first and then the two halves, dropping the
                // fraction at each step, so the expected value has to follow the same order.
                const uint32_t expected = (((field(words[0]) + field(words[1])) >> 1) + ((field(words[2]) + field(words[3])) >> 1)) >> 1;
                EXPECT_EQ(expected, field(result)) << "565 field " << f;
            }
            continue;
        }
        for (int shift = 0; shift < bpp * 8; shift += fieldBits)
        {
            auto field = [&](uint32_t w) { return (w >> shift) & ((1u << fieldBits) - 1); };
            // For 8-bit channels the values are 19, 122 above 241, 44: the rows give 141 >> 1 = 70
            // and 285 >> 1 = 142, and the result is 212 >> 1 = 106.
            const uint32_t expected = (((field(words[0]) + field(words[1])) >> 1) + ((field(words[2]) + field(words[3])) >> 1)) >> 1;
            EXPECT_EQ(expected, field(result)) << "format " << format << " shift " << shift;
        }
    }
}

TEST(ImageBlitter, BilinearGrowingAndShrinkingSteps)
{
    // 8 -> 30 columns: step 15819; the last pixel mixes columns 6 and 7 with weights 1 and 255.
    PixelBuffer source(8, 1, kTexFormatAlpha8);
    for (int x = 0; x < 8; ++x)
        source.bytes[x] = (uint8_t)(x * 32);
    // These two values replace 192 and 224 of the ramp. With column 6 at 0, the last grown pixel
    // depends on the weight of column 7 alone.
    source.bytes[6] = 0;
    source.bytes[7] = 255;
    PixelBuffer grown(30, 1, kTexFormatAlpha8);
    ImageReference to = grown.View();
    BlitImage(to, source.View(), kImageBlitBilinear);
    EXPECT_EQ(0, grown.bytes[0]);
    // The result is 65025 >> 8 = 254 and not 255: the weights add up to 256, and the last sample
    // stops just short of column 7.
    EXPECT_EQ((0 * 1 + 255 * 255) >> 8, grown.bytes[29]);
    // The step is 7 * 65536 / 29 rounded down to 15819. After 29 steps the position is 458751, one
    // unit below column 7 (458752), hence column 6 with the fraction 65535, whose upper 8 bits are
    // 255.
    const uint32_t last = 29u * 15819u;
    EXPECT_EQ(6u, last >> 16);
    EXPECT_EQ(255u, (last >> 8) & 0xFF);

    // Four columns shrunk to one sample the centre: the average of columns 1 and 2.
    PixelBuffer four(4, 1, kTexFormatAlpha8);
    // The zeros at both ends tell centre sampling from a full average: columns 1 and 2 give (100 +
    // 200) / 2 = 150, while all four would give 75.
    four.bytes = {0, 100, 200, 0};
    PixelBuffer one(1, 1, kTexFormatAlpha8);
    ImageReference oneView = one.View();
    BlitImage(oneView, four.View(), kImageBlitBilinear);
    EXPECT_EQ(150, one.bytes[0]);
}

// Doubling 3 x 1 to 6 x 2 must repeat each pixel along both axes, so the two 18-byte rows of the
// result are equal.
TEST(ImageBlitter, PointDoublingRepeatsPixels)
{
    PixelBuffer source(3, 1, kTexFormatRGB24);
    source.bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    PixelBuffer destination(6, 2, kTexFormatRGB24);
    ImageReference to = destination.View();
    BlitImage(to, source.View(), kImageBlitPoint);
    const std::vector<uint8_t> row = {1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6, 7, 8, 9, 7, 8, 9};
    EXPECT_EQ(row, std::vector<uint8_t>(destination.bytes.begin(), destination.bytes.begin() + 18));
    EXPECT_EQ(row, std::vector<uint8_t>(destination.bytes.begin() + 18, destination.bytes.end()));

    // Point scaling with a conversion runs on the narrower rows and converts.
    PixelBuffer wide(4, 1, kTexFormatRGBA32, 0);
    PixelBuffer narrow(2, 1, kTexFormatARGB32, 0);
    for (int x = 0; x < 4; ++x)
        wide.bytes[x * 4] = (uint8_t)(10 * x);  // red 0, 10, 20, 30
    ImageReference narrowView = narrow.View();
    BlitImage(narrowView, wide.View(), kImageBlitPoint);
    // Each destination pixel covers two source columns and its centre falls on the second, so
    // columns 1 and 3 are picked, with red 10 and 30. Red is byte 1 of an ARGB32 pixel, hence the
    // indices 1 and 5.
    EXPECT_EQ(10, narrow.bytes[1]);
    EXPECT_EQ(30, narrow.bytes[5]);
}

TEST(ImageBlitter, OffsetBlitSkipsClippedColumnsAndRows)
{
    PixelBuffer source(5, 2, kTexFormatAlpha8);
    source.bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    PixelBuffer destination(4, 4, kTexFormatAlpha8, 0);
    ImageReference to = destination.View();
    // At x = -3 the first three source columns fall left of the image, so source column 3 lands in
    // column 0. Rows 0 and 1 land in rows 2 and 3: 4, 5 and 9, 10 are written, and columns 2 and 3
    // keep their zeros.
    BlitImage(to, -3, 2, source.View());
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 4, 5, 0, 0, 9, 10, 0, 0}), destination.bytes);
}

// In 16.16 fixed point 32768 becomes 2147483648, one more than a signed 32-bit integer holds,
// while 32767 becomes 2147418112 and fits. The limit is checked on both axes and for both integer
// and float images.
TEST(ImageBlitter, ScaledBlitOfAnOversizedSourceIsRefused)
{
    // A source of 32768 columns would overflow the 16.16 steps.
    ImageLogCapture log;
    PixelBuffer source(32768, 1, kTexFormatAlpha8, 200);
    PixelBuffer destination(3, 1, kTexFormatAlpha8, 7);
    ImageReference to = destination.View();
    BlitImage(to, source.View(), kImageBlitBilinear);
    BlitImage(to, source.View(), kImageBlitPoint);
    EXPECT_TRUE(log.Contains("a scaled source holds at most 32767 pixels along an axis"));
    // The log check is met by either blit, but the unchanged bytes hold for both, since neither
    // the bilinear nor the point blit may write.
    EXPECT_EQ(std::vector<uint8_t>(3, 7), destination.bytes);

    // Here the height is the oversized axis and the format is float, so the limit must also hold
    // on that path.
    PixelBuffer floatSource(1, 32768, kTexFormatRFloat, 0);
    PixelBuffer floatDestination(1, 2, kTexFormatRFloat, 7);
    ImageReference floatTo = floatDestination.View();
    BlitImage(floatTo, floatSource.View(), kImageBlitBilinear);
    EXPECT_EQ(std::vector<uint8_t>(8, 7), floatDestination.bytes);

    // 32767 still scales.
    PixelBuffer fits(32767, 1, kTexFormatAlpha8, 200);
    BlitImage(to, fits.View(), kImageBlitBilinear);
    // The source is uniform, so every blend gives 200 whatever its weights; the old fill of 7
    // shows that the blit did run this time.
    EXPECT_EQ(std::vector<uint8_t>(3, 200), destination.bytes);
}

TEST(ImageBlitter, FloatToIntegerRounding)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    PixelBuffer source(9, 1, kTexFormatRFloat);
    // The list covers values below 0, above 1 and not a number, next to ordinary fractions. The
    // last value, 0.1, is the one handled after the blocks of four.
    const float values[9] = {0.5f, -0.25f, 2.0f, nan, 1.0f, 0.0f, 0.25f, 0.75f, 0.1f};
    std::memcpy(source.bytes.data(), values, sizeof(values));
    PixelBuffer destination(9, 1, kTexFormatARGB32, 0);
    ImageReference to = destination.View();
    BlitImage(to, source.View(), kImageBlitCopy);  // nine pixels: two blocks of four, then one
    // Values are clamped to 0..1, scaled by 255 and rounded to nearest with halves going up: 0.5
    // gives 127.5 and so 128, 0.25 gives 63.75 and so 64, 0.75 gives 191.25 and so 191. NaN must
    // end as 0.
    const uint8_t red[9] = {128, 0, 255, 0, 255, 0, 64, 191, 26};
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(red[i], destination.bytes[i * 4 + 1]) << i;
        EXPECT_EQ(255, destination.bytes[i * 4 + 0]);
        EXPECT_EQ(255, destination.bytes[i * 4 + 2]);
        EXPECT_EQ(255, destination.bytes[i * 4 + 3]);
    }
}

TEST(ImageBlitter, FloatAndHalfConversions)
{
    // Format 15 to 20: R widened exactly, G, B, A 1.0.
    PixelBuffer half(1, 1, kTexFormatRHalf);
    // The exponent field 13 stands for 2^-2 and the mantissa is 341, so the value is (1 + 341 /
    // 1024) / 4. A 32-bit float holds it exactly, which is why the check below can use plain
    // equality.
    const uint16_t h = 0x3555;  // 0.333251953125
    std::memcpy(half.bytes.data(), &h, 2);
    PixelBuffer rgba(1, 1, kTexFormatRGBAFloat);
    ImageReference rgbaView = rgba.View();
    BlitImage(rgbaView, half.View(), kImageBlitCopy);
    float out[4];
    std::memcpy(out, rgba.bytes.data(), 16);
    EXPECT_EQ(0.333251953125f, out[0]);
    EXPECT_EQ(1.0f, out[1]);
    EXPECT_EQ(1.0f, out[2]);
    EXPECT_EQ(1.0f, out[3]);

    // Narrowing through format 17: ties up, the largest half, infinity.
    PixelBuffer floats(1, 1, kTexFormatRGBAFloat);
    // 1 + 2^-11 lies halfway between the halves 0x3C00 and 0x3C01; rounding to even would give
    // 0x3C00, rounding ties up gives 0x3C01. The largest half is 65504 and the tie towards 65536
    // is 65520, so 65519 stays finite and 65520 becomes infinity. Negative zero keeps its sign
    // bit.
    const float in[4] = {1.0f + std::ldexp(1.0f, -11), 65519.0f, 65520.0f, -0.0f};
    std::memcpy(floats.bytes.data(), in, 16);
    PixelBuffer halves(1, 1, kTexFormatRGBAHalf);
    ImageReference halvesView = halves.View();
    BlitImage(halvesView, floats.View(), kImageBlitCopy);
    uint16_t narrowed[4];
    std::memcpy(narrowed, halves.bytes.data(), 8);
    EXPECT_EQ(0x3C01, narrowed[0]);
    EXPECT_EQ(0x7BFF, narrowed[1]);
    EXPECT_EQ(0x7C00, narrowed[2]);
    EXPECT_EQ(0x8000, narrowed[3]);

    // ARGB32 bytes 255 and 0 are exactly 1.0 and 0.0; format 18 to 6 fills A, G, B with 1.
    PixelBuffer argb(1, 1, kTexFormatARGB32);
    // The bytes are alpha 255, red 0, green 255, blue 0, so the RGBA floats come out as 0, 1, 0,
    // 1; a missed reordering would give 1, 0, 1, 0.
    argb.bytes = {255, 0, 255, 0};
    ImageReference rgbaAgain = rgba.View();
    BlitImage(rgbaAgain, argb.View(), kImageBlitCopy);
    std::memcpy(out, rgba.bytes.data(), 16);
    EXPECT_EQ(0.0f, out[0]);
    EXPECT_EQ(1.0f, out[1]);
    EXPECT_EQ(0.0f, out[2]);
    EXPECT_EQ(1.0f, out[3]);

    PixelBuffer single(1, 1, kTexFormatRFloat);
    const float quarter = 0.25f;
    std::memcpy(single.bytes.data(), &quarter, 4);
    PixelBuffer argbFloat(1, 1, kTexFormatARGBFloat);
    ImageReference argbFloatView = argbFloat.View();
    BlitImage(argbFloatView, single.View(), kImageBlitCopy);
    std::memcpy(out, argbFloat.bytes.data(), 16);
    // The destination order is A, R, G, B, so the single source channel appears at index 1 and the
    // filled channels around it.
    EXPECT_EQ(1.0f, out[0]);
    EXPECT_EQ(0.25f, out[1]);
    EXPECT_EQ(1.0f, out[2]);
    EXPECT_EQ(1.0f, out[3]);
}

TEST(ImageBlitter, FloatScaling)
{
    // Scaling between two float formats is refused and leaves the destination.
    ImageLogCapture log;
    PixelBuffer source(2, 2, kTexFormatRGBAFloat, 0);
    PixelBuffer destination(1, 1, kTexFormatRGBAHalf, 0x11);
    ImageReference to = destination.View();
    // The same pair of formats is accepted by an unscaled copy, as the narrowing test shows; the
    // refusal comes from the size change from 2 x 2 to 1 x 1.
    BlitImage(to, source.View(), kImageBlitBilinear);
    EXPECT_TRUE(log.Contains("Bilinear floating-point blitter is not supported for different pixel formats"));
    EXPECT_EQ(std::vector<uint8_t>(8, 0x11), destination.bytes);

    // Point mode on float images filters bilinearly: 0 and 1 grown to three columns give 0.5 between.
    PixelBuffer row(2, 1, kTexFormatRFloat);
    const float values[2] = {0.0f, 1.0f};
    std::memcpy(row.bytes.data(), values, 8);
    PixelBuffer grown(3, 1, kTexFormatRFloat);
    ImageReference grownView = grown.View();
    BlitImage(grownView, row.View(), kImageBlitPoint);
    float out[3];
    std::memcpy(out, grown.bytes.data(), 12);
    EXPECT_EQ(0.0f, out[0]);
    // The three columns sample positions 0, 0.5 and 1 between the two source pixels. Real point
    // sampling could give nothing but 0 or 1 here, so 0.5 proves the bilinear filter.
    EXPECT_EQ(0.5f, out[1]);
    EXPECT_EQ(1.0f, out[2]);

    // An integer image scaled into a float image goes through one temporary image.
    PixelBuffer bytes(2, 1, kTexFormatAlpha8);
    bytes.bytes = {0, 255};
    PixelBuffer alphaFloat(3, 1, kTexFormatRGBAFloat);
    ImageReference alphaView = alphaFloat.View();
    BlitImage(alphaView, bytes.View(), kImageBlitBilinear);
    float rgba[12];
    std::memcpy(rgba, alphaFloat.bytes.data(), 48);
    EXPECT_EQ(0.0f, rgba[3]);
    // Indices 3, 7 and 11 are the alpha values of the three pixels. An exact 0.5 requires
    // converting to float before scaling: scaling the bytes first could give no closer than 127 /
    // 255 or 128 / 255.
    EXPECT_EQ(0.5f, rgba[7]);
    EXPECT_EQ(1.0f, rgba[11]);
}
