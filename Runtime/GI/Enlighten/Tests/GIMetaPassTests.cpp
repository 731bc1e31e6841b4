// The GI meta pass without a GPU: dilation (with and without a chart map), halving of byte and
// half-float images, the ARGB swap, the emission flags of materials, and the refusal without a
// usable graphics device. The draws themselves are shown on Mesa with the content's shaders.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/GI/Enlighten/Tests/GITestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Math/FloatToHalf.h"
#include "Runtime/Shaders/Material/Material.h"

namespace
{
    // A byte image of RGBA texels (the layout the albedo image has after its swap).
    Image MetaByteImage(int width, int height, const std::vector<std::array<uint8_t, 4>>& texels)
    {
        Image image(width, height, kTexFormatARGB32);
        for (int y = 0; y < height; ++y)
            std::memcpy(image.GetImageData() + size_t(y) * image.GetRowBytes(), texels.data() + size_t(y) * width, size_t(width) * 4);
        return image;
    }

    std::array<uint8_t, 4> MetaTexel(const std::vector<uint8_t>& bytes, int width, int x, int y)
    {
        const uint8_t* t = bytes.data() + (size_t(y) * width + x) * 4;
        return {t[0], t[1], t[2], t[3]};
    }

    typedef std::array<uint8_t, 4> MetaRGBA;
}

TEST(GIMetaPassDilation, FillsUncoveredTexelsFromCoveredNeighboursWeightedByAlpha)
{
    // Row of three: a red texel of alpha 255, an uncovered one, a blue texel of alpha 51.
    const Image image = MetaByteImage(3, 1, {{255, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 255, 51}});
    std::vector<uint8_t> out(3 * 4, 0xEE);
    DilateAndDownsampleRGBA8(image, 0, 1, out.data(), nullptr);
    // Covered texels stay; the middle one takes sum(a c) / sum(a) and the mean alpha of its two
    // covered neighbours: red 1 / 1.2, blue 0.2 / 1.2, alpha 1.2 / 2, each truncated.
    EXPECT_EQ(MetaTexel(out, 3, 0, 0), (MetaRGBA{255, 0, 0, 255}));
    EXPECT_EQ(MetaTexel(out, 3, 1, 0), (MetaRGBA{212, 0, 42, 153}));
    EXPECT_EQ(MetaTexel(out, 3, 2, 0), (MetaRGBA{0, 0, 255, 51}));

    // A texel two steps from coverage needs two passes; with one it stays zero.
    const Image far = MetaByteImage(3, 1, {{255, 0, 255, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    DilateAndDownsampleRGBA8(far, 0, 1, out.data(), nullptr);
    EXPECT_EQ(MetaTexel(out, 3, 2, 0), (MetaRGBA{0, 0, 0, 0}));
    DilateAndDownsampleRGBA8(far, 0, 2, out.data(), nullptr);
    EXPECT_EQ(MetaTexel(out, 3, 1, 0), (MetaRGBA{255, 0, 255, 255}));
    EXPECT_EQ(MetaTexel(out, 3, 2, 0), (MetaRGBA{255, 0, 255, 255}));
}

TEST(GIMetaPassDilation, AChartMapKeepsNeighboursOfOtherChartsOut)
{
    // 2 x 2: only the top-left texel is covered; it lies in chart 1, the others in chart 2 except
    // the bottom-right one, which shares chart 1.
    const Image image = MetaByteImage(2, 2, {{255, 0, 255, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    GIChartIndexMap* charts = GIChartIndexMap::Create(2, 2);
    ASSERT_NE(nullptr, charts);
    const int32_t values[4] = {1, 2, 2, 1};
    std::memcpy(charts->grid, values, sizeof(values));

    std::vector<uint8_t> with(16, 0xEE), without(16, 0xEE);
    DilateAndDownsampleRGBA8(image, 0, 1, with.data(), charts);
    DilateAndDownsampleRGBA8(image, 0, 1, without.data(), nullptr);
    // Refused across charts, taken within one.
    EXPECT_EQ(MetaTexel(with, 2, 1, 0), (MetaRGBA{0, 0, 0, 0}));
    EXPECT_EQ(MetaTexel(with, 2, 0, 1), (MetaRGBA{0, 0, 0, 0}));
    EXPECT_EQ(MetaTexel(with, 2, 1, 1), (MetaRGBA{255, 0, 255, 255}));
    // Without a map every neighbour counts.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(MetaTexel(without, 2, i % 2, i / 2), (MetaRGBA{255, 0, 255, 255})) << i;

    // A map of another size than the image is not read out of its bounds: dilation runs as without.
    GIChartIndexMap* small = GIChartIndexMap::Create(1, 1);
    ASSERT_NE(nullptr, small);
    small->grid[0] = 7;
    std::vector<uint8_t> mismatched(16, 0xEE);
    DilateAndDownsampleRGBA8(image, 0, 1, mismatched.data(), small);
    EXPECT_EQ(mismatched, without);
    small->Release();
    charts->Release();
}

TEST(GIMetaPassDownsample, HalvingsAverageBlocksAndWriteOnlyTheHalvedSize)
{
    // 256 x 128 with one halving: exactly 128 x 64 x 4 bytes are written.
    std::vector<MetaRGBA> texels(256 * 128, MetaRGBA{0, 0, 0, 0});
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x)
            texels[size_t(y) * 256 + x] = MetaRGBA{uint8_t(x), uint8_t(y), uint8_t((x + y) & 1 ? 3 : 0), 255};
    const Image image = MetaByteImage(256, 128, texels);
    const size_t written = 128 * 64 * 4;
    std::vector<uint8_t> out(written + 64, 0xEE);
    DilateAndDownsampleRGBA8(image, 1, 1, out.data(), nullptr);
    for (size_t i = written; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0xEE) << "byte " << i << " past the halved image";
    // Block (2x, 2y)..(2x+1, 2y+1): the truncated mean of each channel.
    EXPECT_EQ(MetaTexel(out, 128, 0, 0), (MetaRGBA{0, 0, 1, 255}));   // x 0,1: 0.5 -> 0; blue (0+3+3+0)/4
    EXPECT_EQ(MetaTexel(out, 128, 5, 7), (MetaRGBA{10, 14, 1, 255}));  // x 10,11 -> 10; y 14,15 -> 14

    // Two halvings of an odd size: integer division each time.
    std::vector<MetaRGBA> odd(5 * 7, MetaRGBA{8, 16, 32, 64});
    std::vector<uint8_t> quarter(1 * 1 * 4 + 4, 0xEE);
    DilateAndDownsampleRGBA8(MetaByteImage(5, 7, odd), 2, 0, quarter.data(), nullptr);
    EXPECT_EQ(MetaTexel(quarter, 1, 0, 0), (MetaRGBA{8, 16, 32, 64}));
    EXPECT_EQ(quarter[4], 0xEE);
}

TEST(GIMetaPassDownsample, HalfFloatImagesDilateAndAverageInFloat)
{
    // 2 x 2 half-float texels: the left column covered (alpha 1 and 0.5), the right one not.
    Image image(2, 2, kTexFormatRGBAHalf);
    const float values[4][4] = {{1.0f, 2.0f, 0.0f, 1.0f}, {0, 0, 0, 0}, {3.0f, 0.0f, 4.0f, 0.5f}, {0, 0, 0, 0}};
    for (int i = 0; i < 4; ++i)
    {
        uint16_t* texel = reinterpret_cast<uint16_t*>(image.GetImageData() + (i / 2) * image.GetRowBytes()) + (i % 2) * 4;
        for (int c = 0; c < 4; ++c)
            texel[c] = FloatToHalf(values[i][c]);
    }
    std::vector<uint16_t> full(16, 0xEEEE);
    DilateAndDownsampleRGBAHalf(image, 0, 1, reinterpret_cast<uint8_t*>(full.data()), nullptr);
    // Each right texel sees both covered texels: colour sum(a c) / sum(a), alpha sum(a) / 2.
    const float expected[4] = {(1.0f + 1.5f) / 1.5f, 2.0f / 1.5f, 2.0f / 1.5f, 0.75f};
    for (int texel : {1, 3})
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(HalfToFloat(full[texel * 4 + c]), expected[c], 2e-3f) << texel << " " << c;

    std::vector<uint16_t> half(4 + 4, 0xEEEE);
    DilateAndDownsampleRGBAHalf(image, 1, 1, reinterpret_cast<uint8_t*>(half.data()), nullptr);
    EXPECT_NEAR(HalfToFloat(half[0]), (1.0f + 3.0f + 2.0f * expected[0]) * 0.25f, 4e-3f);
    EXPECT_NEAR(HalfToFloat(half[3]), (1.0f + 0.5f + 2.0f * 0.75f) * 0.25f, 2e-3f);
    EXPECT_EQ(half[4], 0xEEEE);
}

TEST(GIMetaPassImage, SwapTurnsARGBIntoRGBA)
{
    Image image(2, 1, kTexFormatARGB32);
    const uint8_t argb[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(image.GetImageData(), argb, sizeof(argb));
    SwapARGBToRGBA(image);
    const uint8_t rgba[8] = {2, 3, 4, 1, 6, 7, 8, 5};
    EXPECT_EQ(0, std::memcmp(image.GetImageData(), rgba, sizeof(rgba)));
}

TEST_F(GIDataTest, MetaPassEmissionFlagsFollowTheMaterialsLightmapFlags)
{
    Material* material = CreateObjectOfType<Material>();
    struct Case
    {
        uint32_t lightmapFlags;
        bool realtime, baked;
    };
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}, {4, false, false}, {5, false, false}, {6, false, false}};
    for (const Case& c : cases)
    {
        material->SetLightmapFlags(c.lightmapFlags);
        EXPECT_EQ(HasRealtimeEmission(*material), c.realtime) << c.lightmapFlags;
        EXPECT_EQ(HasBakedEmission(*material), c.baked) << c.lightmapFlags;
    }
    // Materials have no meta pass without a shader; ids of other types are no renderers.
    EXPECT_EQ(FindLastMetaPass(nullptr), -1);
    EXPECT_EQ(FindLoadedMeshRenderer(material->GetInstanceID()), nullptr);
    EXPECT_EQ(FindLoadedLight(material->GetInstanceID()), nullptr);
    EXPECT_EQ(FindLoadedMeshRenderer(0), nullptr);
    EXPECT_EQ(FindLoadedTerrain(material->GetInstanceID()), nullptr);
}

TEST_F(GIDataTest, MetaPassAlbedoNeedsAGraphicsDevice)
{
    const MetaPassEntry entry;
    std::vector<uint8_t> destination(8 * 8 * 4, 0xEE);
    const char* message = "Error: Global Illumination requires a graphics device to render albedo.";
    // No device at all, then the null device.
    SetGfxDeviceForTests(nullptr);
    EXPECT_FALSE(RenderAlbedo(16, 16, &entry, 1, destination.data(), 1, 1, kMetaPassAlbedo, true, nullptr));
    TestGfxDevice device(kGfxRendererNull);
    SetGfxDeviceForTests(&device);
    EXPECT_FALSE(RenderAlbedo(16, 16, &entry, 1, destination.data(), 1, 1, kMetaPassAlbedo, true, nullptr));
    EXPECT_EQ(LogCount(message), 2);
    EXPECT_EQ(destination, std::vector<uint8_t>(8 * 8 * 4, 0xEE));
    SetGfxDeviceForTests(nullptr);
}
