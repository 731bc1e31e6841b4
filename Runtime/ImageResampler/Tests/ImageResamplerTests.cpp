// The image resampler: uniform and block-averaged results in the four data types with and without
// alpha, alpha that does not bleed, refused requests, edge indices, the sRGB tables, constant images
// through every filter and edge mode, source rectangles, and the image layer's resampled blit.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/ImageServices.h"
#include "Runtime/ImageResampler/ImageResampler.h"
#include "Runtime/ImageResampler/ImageResamplerLayer.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    // Counts calls so that a test can tell whether a resize reached its allocator and gave back
    // what it took. Get hands out the object's own address as user data, so the object must stay
    // in place until the resize returns.
    struct CountingAllocator
    {
        int allocations = 0;
        int frees = 0;
        size_t lastSize = 0;
        bool refuse = false;
        ResizeAllocator Get() { return ResizeAllocator{&Allocate, &Free, this}; }
        static void* Allocate(size_t size, void* user)
        {
            auto* self = static_cast<CountingAllocator*>(user);
            ++self->allocations;
            self->lastSize = size;
            // A refused call is still counted, so allocations may be 1 while frees stays 0. Null
            // comes only from refuse, since plain operator new throws when it fails.
            return self->refuse ? nullptr : ::operator new(size);
        }
        static void Free(void* block, void* user)
        {
            ++static_cast<CountingAllocator*>(user)->frees;
            ::operator delete(block);
        }
    };

    // Bytes per channel value; the 32-bit integer and the float share the final 4.
    int ResizeTestTypeSize(int type) { return type == kResizeUInt8 ? 1 : (type == kResizeUInt16 ? 2 : 4); }

    // Pixels of one data type held as bytes, read and written as doubles in [0, 1] (float: as is).
    struct TypedImage
    {
        // The bytes are packed, with no padding between rows, which is why Resize can pass stride
        // 0. A 4 × 4 image of two 16-bit channels takes 4 × 4 × 2 × 2 = 64 bytes.
        int type, width, height, channels;
        std::vector<uint8_t> bytes;
        TypedImage(int t, int w, int h, int c) : type(t), width(w), height(h), channels(c), bytes((size_t)w * h * c * ResizeTestTypeSize(t), 0) {}
        // Counts channel values, not bytes, so Set and Get multiply by the type's size. With width
        // 4 and 2 channels, x 1, y 2, c 1 gives (2 × 4 + 1) × 2 + 1 = 19, which is byte 38 in 16
        // bits.
        size_t Index(int x, int y, int c) const { return ((size_t)y * width + x) * channels + c; }
        // Integer types need v within [0, 1], as nothing is clamped before the narrowing cast. The
        // wider types go through memcpy because the storage is a byte array, not an array of those
        // types.
        void Set(int x, int y, int c, double v)
        {
            const size_t i = Index(x, y, c);
            switch (type)
            {
                case kResizeUInt8: bytes[i] = (uint8_t)std::lround(v * 255.0); break;
                case kResizeUInt16: { const uint16_t s = (uint16_t)std::lround(v * 65535.0); std::memcpy(&bytes[i * 2], &s, 2); break; }
                // llround, because long may have only 32 bits and then cannot hold values up to
                // 4294967295.
                case kResizeUInt32: { const uint32_t s = (uint32_t)std::llround(v * 4294967295.0); std::memcpy(&bytes[i * 4], &s, 4); break; }
                default: { const float f = (float)v; std::memcpy(&bytes[i * 4], &f, 4); break; }
            }
        }
        double Get(int x, int y, int c) const
        {
            const size_t i = Index(x, y, c);
            switch (type)
            {
                case kResizeUInt8: return bytes[i] / 255.0;
                case kResizeUInt16: { uint16_t s; std::memcpy(&s, &bytes[i * 2], 2); return s / 65535.0; }
                case kResizeUInt32: { uint32_t s; std::memcpy(&s, &bytes[i * 4], 4); return s / 4294967295.0; }
                default: { float f; std::memcpy(&f, &bytes[i * 4], 4); return f; }
            }
        }
        // One step of the type: 8- and 16-bit results are exact, 32-bit ones carry float precision.
        double Step() const { return type == kResizeUInt8 ? 1 / 255.0 : (type == kResizeUInt16 ? 1 / 65535.0 : 1e-6); }
    };

    bool Resize(const TypedImage& in, TypedImage& out, int filterX, int filterY, int edge, int alpha, int flags = 0,
                int colorSpace = kResizeLinear)
    {
        CountingAllocator allocator;
        // One edge mode serves both axes, and stride 0 marks both images as packed.
        const bool done = ResizeImageFull(in.bytes.data(), in.width, in.height, 0, out.bytes.data(), out.width, out.height, 0,
                                          in.type, in.channels, alpha, flags, edge, edge, filterX, filterY, colorSpace,
                                          allocator.Get());
        // Checked on failure as well: a request refused before allocating leaves 0 and 0, a
        // finished one must have freed its memory.
        EXPECT_EQ(allocator.allocations, allocator.frees);
        return done;
    }

    const int kResizeTypes[] = {kResizeUInt8, kResizeUInt16, kResizeUInt32, kResizeFloat};
}

TEST(ImageResampler, OnePixelGrowsIntoAUniformImageInEveryTypeWithAndWithoutAlpha)
{
    // With a single input pixel and clamped edges, each filter tap reads that same pixel, so the
    // output can differ from it only by weights that do not sum to one or by rounding.
    for (int type : kResizeTypes)
        for (int alpha : {-1, 3})
            for (int filter : {kResizeFilterDefault, kResizeFilterCubicBSpline, kResizeFilterMitchell})
            {
                SCOPED_TRACE(testing::Message() << "type " << type << " alpha " << alpha << " filter " << filter);
                TypedImage in(type, 1, 1, 4), out(type, 4, 4, 4);
                // With alpha in use it is 0.8 rather than 1, so multiplying the colours by alpha
                // and dividing it out again both have an effect. The values are whole in 8 bits:
                // 51, 153, 255 and 102 or 204.
                const double colour[4] = {0.2, 0.6, 1.0, alpha < 0 ? 0.4 : 0.8};
                for (int c = 0; c < 4; ++c)
                    in.Set(0, 0, c, colour[c]);
                ASSERT_TRUE(Resize(in, out, filter, filter, kResizeEdgeClamp, alpha));
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 4; ++x)
                        for (int c = 0; c < 4; ++c)
                        {
                            // Exact in 8 and 16 bits; 32-bit values carry the floats' rounding.
                            EXPECT_NEAR(out.Get(0, 0, c), out.Get(x, y, c), type < kResizeUInt32 ? 0.0 : 1e-6) << x << "," << y << " channel " << c;
                            // Allows the result to be one step of the type away from the input,
                            // but not two.
                            EXPECT_NEAR(in.Get(0, 0, c), out.Get(x, y, c), out.Step() * 1.01);
                        }
            }
}

TEST(ImageResampler, HalvingWithTheBoxFilterAveragesTwoByTwoBlocks)
{
    for (int type : kResizeTypes)
        for (int alpha : {-1, 1})
        {
            SCOPED_TRACE(testing::Message() << "type " << type << " alpha " << alpha);
            TypedImage in(type, 4, 4, 2), out(type, 2, 2, 2);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                {
                    // The first block holds 0, 20, 72 and 92, whose mean is 46. The largest value,
                    // at x 3 and y 3, is 48 + 192 + 4 + 8 = 252, so nothing exceeds 8 bits.
                    in.Set(x, y, 0, (x * 16 + y * 64 + (x & 1) * 4 + (y & 1) * 8) / 255.0);  // block means are whole
                    // As alpha the channel is 1 throughout, so weighting by it leaves the colour
                    // means unchanged and one expected value serves both cases.
                    in.Set(x, y, 1, alpha < 0 ? (x + y) / 255.0 : 1.0);
                }
            ASSERT_TRUE(Resize(in, out, kResizeFilterBox, kResizeFilterBox, kResizeEdgeClamp, alpha));
            for (int by = 0; by < 2; ++by)
                for (int bx = 0; bx < 2; ++bx)
                    for (int c = 0; c < 2; ++c)
                    {
                        double sum = 0;
                        for (int dy = 0; dy < 2; ++dy)
                            for (int dx = 0; dx < 2; ++dx)
                                sum += in.Get(bx * 2 + dx, by * 2 + dy, c);
                        // The mean falls on a whole step in 8 and 16 bits, so just over half a
                        // step admits only the exact value there.
                        EXPECT_NEAR(sum / 4, out.Get(bx, by, c), out.Step() * 0.51) << bx << "," << by << " channel " << c;
                    }
        }
}

TEST(ImageResampler, PixelsOfAlphaZeroLendNoColour)
{
    // Red and covered on the left, bright green but transparent on the right.
    TypedImage in(kResizeUInt8, 4, 1, 4), out(kResizeUInt8, 8, 1, 4);
    for (int x = 0; x < 4; ++x)
    {
        // Blue is never set and stays 0. Green exists only where alpha is 0, so green in a covered
        // output pixel can only have come from a transparent one.
        in.Set(x, 0, 0, x < 2 ? 1.0 : 0.0);
        in.Set(x, 0, 1, x < 2 ? 0.0 : 1.0);
        in.Set(x, 0, 3, x < 2 ? 1.0 : 0.0);
    }
    ASSERT_TRUE(Resize(in, out, kResizeFilterTriangle, kResizeFilterTriangle, kResizeEdgeClamp, 3));
    int covered = 0, blended = 0;
    for (int x = 0; x < 8; ++x)
    {
        // At alpha 0 there is no coverage to divide the colour by, so such pixels are not checked.
        if (out.Get(x, 0, 3) == 0.0)
            continue;
        ++covered;
        blended += out.Get(x, 0, 3) < 1.0;
        // Exact even on the blended edge. Output pixel 3 is centred at 3.5 / 2 − 0.5 = 1.25 in
        // input pixels, so linear interpolation gives alpha 0.75 and weighted red 0.75, and
        // dividing them gives 1 again.
        EXPECT_EQ(0.0, out.Get(x, 0, 1)) << "pixel " << x;
        EXPECT_EQ(1.0, out.Get(x, 0, 0)) << "pixel " << x;
    }
    EXPECT_GT(covered, 3);
    EXPECT_GT(blended, 0);  // the edge itself was blended

    // Taken as premultiplied, the same pixels do lend their green.
    ASSERT_TRUE(Resize(in, out, kResizeFilterTriangle, kResizeFilterTriangle, kResizeEdgeClamp, 3, kResizeAlphaPremultiplied));
    double green = 0;
    // Only covered pixels count, because the transparent ones on the right hold green in any case.
    // At output pixel 3 the green pixel's weight of 0.25 now comes through.
    for (int x = 0; x < 8; ++x)
        green += out.Get(x, 0, 3) > 0.0 ? out.Get(x, 0, 1) : 0.0;
    EXPECT_GT(green, 0.0);
}

TEST(ImageResampler, RefusedRequestsLeaveTheOutputUntouched)
{
    // Both buffers are larger than even the 65-channel case would need, 2 × 2 × 65 = 260 and 4 × 4
    // × 65 = 1040 bytes, so a request wrongly accepted shows up as changed bytes, not as an access
    // out of bounds.
    std::vector<uint8_t> input(16 * 70, 7), output(64 * 70, 0xAB);
    struct Case
    {
        const char* what;
        int channels, alpha, filterX, filterY;
        bool refuseMemory;
    } cases[] = {
        {"65 channels", 65, -1, 1, 1, false},
        {"horizontal filter 7", 4, 3, 7, 1, false},
        {"vertical filter 7", 4, 3, 1, 7, false},
        {"alpha index equal to the channel count", 4, 4, 1, 1, false},
        {"no memory", 4, 3, 1, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CountingAllocator allocator;
        allocator.refuse = c.refuseMemory;
        EXPECT_FALSE(ResizeImageFull(input.data(), 2, 2, 0, output.data(), 4, 4, 0, kResizeUInt8, c.channels, c.alpha, 0,
                                     kResizeEdgeClamp, kResizeEdgeClamp, c.filterX, c.filterY, kResizeLinear, allocator.Get()));
        // Only the memory case may get as far as the allocator; the other requests must be refused
        // before it is called.
        EXPECT_EQ(c.refuseMemory ? 1 : 0, allocator.allocations);
        // The null from a refused allocation must not be handed to free.
        EXPECT_EQ(0, allocator.frees);
        for (uint8_t b : output)
            ASSERT_EQ(0xAB, b);
    }
    // 64 channels are still fine.
    CountingAllocator allocator;
    // Channel count and alpha index both sit at their upper limits here, 64 and 63.
    EXPECT_TRUE(ResizeImageFull(input.data(), 2, 2, 0, output.data(), 4, 4, 0, kResizeUInt8, 64, 63, 0, kResizeEdgeClamp,
                                kResizeEdgeClamp, 1, 1, kResizeLinear, allocator.Get()));
    // Exactly one call, as all working memory is a single block.
    EXPECT_EQ(1, allocator.allocations);
    EXPECT_EQ(1, allocator.frees);
}

TEST(ImageResampler, EdgeModesMapIndicesOutsideTheImage)
{
    // Reflection differs between the two sides: −1 gives 1, so pixel 0 is not repeated, while 5
    // gives 4, so the last pixel is. Indices too far out for one reflection stop at an end: −7
    // would land on 7 and gives 4, 12 would land on −3 and gives 0. Wrap must bring negative
    // indices back into range, so −1 gives 4 although −1 % 5 is −1 in C++.
    struct Case
    {
        int mode, n, size, expected;
    } cases[] = {
        {kResizeEdgeReflect, -1, 5, 1},   {kResizeEdgeReflect, 5, 5, 4},   {kResizeEdgeReflect, 6, 5, 3},
        {kResizeEdgeReflect, -7, 5, 4},   {kResizeEdgeReflect, 12, 5, 0},  {kResizeEdgeReflect, -1, 1, 0},
        {kResizeEdgeClamp, -3, 5, 0},     {kResizeEdgeClamp, 9, 5, 4},     {kResizeEdgeWrap, -1, 5, 4},
        {kResizeEdgeWrap, -5, 5, 0},      {kResizeEdgeWrap, 7, 5, 2},      {kResizeEdgeZero, -1, 5, -1},
        {kResizeEdgeZero, 5, 5, -1},      {kResizeEdgeZero, 2, 5, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ResizeEdgeIndex(c.n, c.size, c.mode)) << "mode " << c.mode << " n " << c.n << " size " << c.size;
}

TEST(ImageResampler, EightBitSRGBRoundTripsThroughBothTables)
{
    // The counter is an int because a uint8_t would wrap to 0 after 255 and the loop would never
    // end.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(i, ResizeLinearToSRGB8(ResizeSRGB8ToLinear((uint8_t)i))) << i;
    EXPECT_EQ(0.0f, ResizeSRGB8ToLinear(0));
    EXPECT_EQ(1.0f, ResizeSRGB8ToLinear(255));
    EXPECT_FLOAT_EQ(0.215861f, ResizeSRGB8ToLinear(128));
    EXPECT_FLOAT_EQ(0.386430f, ResizeSRGB8ToLinear(167));  // one of the entries a millionth higher

    // And through a resize: every value in an sRGB row that keeps its size comes back.
    TypedImage in(kResizeUInt8, 256, 1, 2), out(kResizeUInt8, 256, 1, 2);
    for (int x = 0; x < 256; ++x)
    {
        // Written as raw bytes, so no rounding in Set comes between the value and the table. Alpha
        // 255 keeps the alpha weighting from changing the colours.
        in.bytes[x * 2] = (uint8_t)x;
        in.bytes[x * 2 + 1] = 255;
    }
    ASSERT_TRUE(Resize(in, out, kResizeFilterBox, kResizeFilterBox, kResizeEdgeClamp, 1, 0, kResizeSRGB));
    // Compares the alpha bytes too; without kResizeAlphaUsesColorSpace they are not converted as
    // sRGB.
    EXPECT_EQ(in.bytes, out.bytes);
}

TEST(ImageResampler, ConstantImagesStayConstantThroughEveryFilterAndEdgeMode)
{
    struct Size
    {
        // Input and output sizes: both axes shrinking, both growing, single rows and columns, no
        // change, and one axis growing while the other shrinks.
        int iw, ih, ow, oh;
    } sizes[] = {{7, 13, 3, 5}, {5, 3, 17, 11}, {64, 1, 5, 1}, {1, 64, 1, 5}, {9, 9, 9, 9}, {3, 40, 8, 7}};
    for (const Size& size : sizes)
        for (int filter = kResizeFilterBox; filter <= kResizeFilterLiftedMitchell; ++filter)
            for (int edge : {kResizeEdgeClamp, kResizeEdgeReflect, kResizeEdgeWrap})
            {
                SCOPED_TRACE(testing::Message() << size.iw << "x" << size.ih << " to " << size.ow << "x" << size.oh << " filter "
                                                << filter << " edge " << edge);
                TypedImage in(kResizeUInt8, size.iw, size.ih, 3), out(kResizeUInt8, size.ow, size.oh, 3);
                for (int y = 0; y < size.ih; ++y)
                    for (int x = 0; x < size.iw; ++x)
                        for (int c = 0; c < 3; ++c)
                            in.Set(x, y, c, (50 + 60 * c) / 255.0);
                ASSERT_TRUE(Resize(in, out, filter, filter, edge, -1));
                for (int y = 0; y < size.oh; ++y)
                    for (int x = 0; x < size.ow; ++x)
                        for (int c = 0; c < 3; ++c)
                            ASSERT_EQ(50 + 60 * c, std::lround(out.Get(x, y, c) * 255)) << x << "," << y;
            }
}

TEST(ImageResampler, TheSourceRectangleAndStridesChooseThePixels)
{
    // A 4 × 2 image (rows padded to 6 bytes) whose right half alone goes onto a 2 × 1 output.
    const uint8_t input[12] = {0, 10, 200, 100, 0xEE, 0xEE, 0, 30, 100, 200, 0xEE, 0xEE};
    uint8_t output[8] = {1, 1, 0xCD, 0xCD, 1, 1, 0xCD, 0xCD};  // padded to 4 bytes
    // Zeroed first, so transform is null for the first resize, flags are empty and the colour
    // space is linear.
    ResizeRequest request{};
    CountingAllocator allocator;
    request.allocator = allocator.Get();
    request.inputPixels = input;
    request.inputWidth = 4;
    request.inputHeight = 2;
    request.inputStride = 6;
    request.outputPixels = output;
    request.outputWidth = 2;
    request.outputHeight = 1;
    request.outputStride = 4;
    // 0.5 × 4 = 2, so columns 2 and 3 are used, over both rows.
    request.s0 = 0.5f;
    request.t0 = 0.0f;
    request.s1 = 1.0f;
    request.t1 = 1.0f;
    request.channelCount = 1;
    request.alphaChannel = -1;
    request.dataType = kResizeUInt8;
    request.horizontalFilter = request.verticalFilter = kResizeFilterBox;
    request.horizontalEdge = request.verticalEdge = kResizeEdgeClamp;
    ASSERT_TRUE(ResizeImage(request));
    // Each output pixel averages one column over the two rows: (200 + 100) / 2 and (100 + 200) /
    // 2. Columns 0 and 1 would give 0 and 20 instead.
    EXPECT_EQ(150, output[0]);
    EXPECT_EQ(150, output[1]);
    // The padding after the row's two pixels must not be written.
    EXPECT_EQ(0xCD, output[2]);

    // A transform in place of the rectangle: scale 1 and offset 2 pick the same right half.
    const ResizeTransform transform{1.0f, 0.5f, 2.0f, 0.0f};
    request.transform = &transform;
    // Cleared so that the 150s of the first resize cannot pass for results of the second.
    output[0] = output[1] = 1;
    ASSERT_TRUE(ResizeImage(request));
    EXPECT_EQ(150, output[0]);
    EXPECT_EQ(150, output[1]);
}

TEST(ImageResampler, ResampledBlitsNowResample)
{
    typedef ScopedServices<ImageServices, GetImageServices, InstallImageServices> ScopedImageServices;
    // Taken from the installed table, so resampleImage is the only entry the test changes.
    ImageServices services = GetImageServices();
    services.resampleImage = &ResampleImageRequest;
    ScopedImageServices scope(services);

    // A 4 × 4 checker of single pixels, doubled.
    Image checker(4, 4, kTexFormatRGBA32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Neighbours alternate between 0 and 255, the sharpest contrast there is, so two
            // different filters give clearly different pixels.
            const uint8_t v = ((x + y) & 1) ? 255 : 0;
            uint8_t* pixel = checker.GetRowPtr(y) + x * 4;
            pixel[0] = pixel[1] = pixel[2] = v;
            pixel[3] = 255;
        }
    Image resampled(8, 8, kTexFormatRGBA32), bilinear(8, 8, kTexFormatRGBA32);
    BlitImage(resampled, checker, kImageBlitResample);
    BlitImage(bilinear, checker, kImageBlitBilinear);
    // Shows that the resample mode does not give the bilinear result. The length assumes rows of 8
    // × 4 = 32 bytes without padding.
    EXPECT_NE(0, std::memcmp(resampled.GetImageData(), bilinear.GetImageData(), 8 * 8 * 4));

    // The blit is the resize the image layer asks for: cubic B-spline on growing axes, clamped.
    std::vector<uint8_t> expected(8 * 8 * 4);
    CountingAllocator allocator;
    // The arguments must stay in step with what BlitImage requests, since the results are compared
    // byte for byte.
    ASSERT_TRUE(ResizeImageFull(checker.GetImageData(), 4, 4, checker.GetRowBytes(), expected.data(), 8, 8, 0, kResizeUInt8, 4, 3,
                                kResizeAlphaPremultiplied, kResizeEdgeClamp, kResizeEdgeClamp, kResizeFilterCubicBSpline,
                                kResizeFilterCubicBSpline, kResizeLinear, allocator.Get()));
    EXPECT_EQ(0, std::memcmp(expected.data(), resampled.GetImageData(), expected.size()));
}
