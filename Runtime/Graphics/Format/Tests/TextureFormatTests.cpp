// The format tables: sizes, names, conversions, property tests, pixel layouts and the fallback
// chains the graphics caps walk through the installed services.
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/PixelLayout.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Utilities/LayerRegistry.h"

// Declared by hand and called by the last test, after it has reset the device services.
void InstallImageLayer();

TEST(TextureFormat, ComputeImageSizeCoversEveryBlockKind)
{
    struct Case
    {
        uint32_t width, height, format;
        uint64_t bytes;
    } cases[] = {
        {1, 1, 95, 8},     // DXT1
        {1, 1, 116, 8},    // ETC widened to 4 x 4
        {1, 1, 109, 64},   // PVRTC 2 bpp widened to 16 x 16
        {2, 2, 111, 32},   // PVRTC 4 bpp
        {3, 5, 130, 16},   // ASTC 5 x 5
        {0, 7, 8, 0},
        {7, 0, 95, 0},
        {3, 2, 8, 24},
        {5, 3, 7, 45},
    };
    // Worked sizes: PVRTC 2 bpp at 1 x 1 widens to 16 x 16, so 256 pixels * 2 bits = 64 bytes;
    // ASTC 5 x 5 at 3 x 5 fits one block of 16 bytes; RGB8 at 5 x 3 is 15 * 3 = 45. A zero side
    // gives 0 before any widening.
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, ComputeImageSize(c.width, c.height, c.format)) << c.width << "x" << c.height << " format " << c.format;
    // One slice of 3 x 2 RGBA8 takes 24 bytes, and there are 4 slices.
    EXPECT_EQ(24u * 4, ComputeVolumeSize(3, 2, 4, 8));
}

TEST(TextureFormat, ConversionsIntoGraphicsFormats)
{
    EXPECT_EQ(117u, GetGraphicsFormat(34, true));
    EXPECT_EQ(116u, GetGraphicsFormat(34, false));
    // Texture format 1 has no sRGB partner, so the linear format comes back even when sRGB is
    // asked for.
    EXPECT_EQ(58u, GetGraphicsFormat(1, true));
    // 37 lies in the unused gap 35 to 40, and 1001 is outside the table; both give 0 instead of a
    // format.
    EXPECT_EQ(0u, GetGraphicsFormat(37, false));
    EXPECT_EQ(0u, GetGraphicsFormat(1001, false));
    EXPECT_EQ(4u, GetGraphicsFormatForRenderTexture(0, true));
    EXPECT_EQ(48u, GetGraphicsFormatForRenderTexture(2, true));
    EXPECT_EQ(0u, GetGraphicsFormatForRenderTexture(28, false));
    // Every valid texture format has a graphics format.
    for (int32_t f = 1; f <= 65; ++f)
    {
        // The gap 35 to 40 is skipped, as its rows are zero.
        if (IsValidTextureFormat(f))
        {
            EXPECT_NE(0u, GetGraphicsFormat(f, false)) << f;
        }
    }
}

TEST(TextureFormat, NamesFollowTheNamingRule)
{
    struct Case
    {
        uint32_t format;
        const char* name;
    } cases[] = {
        {0, "None"}, {1, "R8 sRGB"}, {8, "RGBA8 UNorm"}, {37, "R32 UInt"}, {48, "RGBA16 SFloat"}, {53, "RGB10A2 UNorm"},
        {56, "RGB9E5 UFloat"}, {58, "Alpha8 UNorm"}, {61, "BGRA8 sRGB"}, {85, "ARGB8 sRGB"}, {87, "ARGB32 SFloat"},
        {90, "D24 UInt S8 UInt"}, {94, "RGB Compressed DXT1 sRGB"}, {100, "R Compressed BC4 UNorm"},
        {104, "RGB Compressed BC6H UFloat"}, {117, "RGB Compressed ETC2 sRGB"}, {139, "YUV"}, {142, "RGBA4"}, {144, "YUV"},
    };
    // The expected names cover each branch of the naming: plain letters with bits, packed names,
    // alpha-only, depth and compressed. Row 142 carries the depth flag and so gets no "UNorm"
    // suffix.
    for (const Case& c : cases)
        EXPECT_EQ(std::string(c.name), std::string(GetFormatName(c.format).c_str())) << c.format;
}

TEST(TextureFormat, PropertyTestsOnTextureFormats)
{
    for (int32_t f = 35; f <= 40; ++f)
        EXPECT_FALSE(IsValidTextureFormat(f)) << f;
    EXPECT_FALSE(IsValidTextureFormat(0));
    EXPECT_FALSE(IsValidTextureFormat(66));
    EXPECT_TRUE(IsValidTextureFormat(34));
    EXPECT_TRUE(IsValidTextureFormat(41));
    EXPECT_EQ(40, GetRowBytesFromWidthAndFormat(10, 1000));
    EXPECT_EQ(10, GetRowBytesFromWidthAndFormat(10, 1001));
    // Format 12 is block compressed and has no per-pixel size.
    EXPECT_EQ(0, GetRowBytesFromWidthAndFormat(10, 12));
    EXPECT_EQ(4, GetTextureFormatBlockAlignment(65));
    EXPECT_EQ(1, GetTextureFormatBlockAlignment(30));
    EXPECT_EQ(16, GetMinimumTextureSize(31));
    // Format 28 has a block alignment of 4 but a minimum size of 1; the two functions use
    // different lists.
    EXPECT_EQ(1, GetMinimumTextureSize(28));
    EXPECT_TRUE(IsHDRTextureFormat(24));
    EXPECT_FALSE(IsHDRTextureFormat(21));
    EXPECT_TRUE(HasAlphaTextureFormat(65));
    EXPECT_FALSE(HasAlphaTextureFormat(64));
    // Format 1 is accepted for certain renderer kinds only, 11 among them and 4 not.
    EXPECT_TRUE(IsReadPixelsFormat(1, 11));
    EXPECT_FALSE(IsReadPixelsFormat(1, 4));
    // 3 is not a listed sample count and falls back to index 0, the entry for one sample.
    EXPECT_EQ(0, GetSampleCountIndex(3));
    EXPECT_EQ(3, GetSampleCountIndex(8));
    EXPECT_EQ(0, GetUncompressedBytesPerPixel(12));
    EXPECT_EQ(0, GetUncompressedBytesPerPixel(59));
    EXPECT_EQ(2, GetUncompressedBytesPerPixel(62));
    EXPECT_EQ(4, GetUncompressedBytesPerPixel(1000));
    // The larger drop wins: width goes from 2^10 to 2^8, two levels, and height from 2^9 to 2^8,
    // one level.
    EXPECT_EQ(2, MipLevelsBetween(1024, 512, 256, 256));
    // Sizes round up to a power of two first, so 100 counts as 128: no level against 128, one
    // against 64.
    EXPECT_EQ(0, MipLevelsBetween(100, 100, 128, 128));
    EXPECT_EQ(1, MipLevelsBetween(100, 100, 64, 64));
}

TEST(TextureFormat, GraphicsFormatPredicates)
{
    EXPECT_TRUE(IsHalfFloatFormat(48));
    EXPECT_TRUE(IsSingleFloatFormat(52));
    EXPECT_FALSE(IsHalfFloatFormat(0));
    EXPECT_TRUE(IsUnnormalizedFormat(13));
    EXPECT_FALSE(IsUnnormalizedFormat(8));
    // Row 139 has no kind flags at all, and anything not normalized counts as unnormalized.
    EXPECT_TRUE(IsUnnormalizedFormat(139));
    for (uint32_t f = 78; f <= 84; ++f)
        EXPECT_TRUE(IsPacked16BitColorFormat(f)) << f;
    // Row 140 also has two bytes and three colors, but rows from 139 up are left out of the
    // predicate.
    EXPECT_FALSE(IsPacked16BitColorFormat(140));
    EXPECT_EQ(16u, GetMinimumMipExtent(109));
    EXPECT_EQ(1u, GetMinimumMipExtent(95));
}

TEST(TextureFormat, PixelLayoutsOfUnlistedFormatsAreRGBA32)
{
    const PixelLayout& rgba = GetPixelLayout(4);
    // Addresses are compared, which shows that unlisted formats share one record and not merely
    // equal values.
    EXPECT_EQ(&rgba, &GetPixelLayout(9));
    EXPECT_EQ(&rgba, &GetPixelLayout(1001));
    EXPECT_EQ(24u, rgba.alpha.shift);
    EXPECT_EQ(0xFF000000u, rgba.alpha.mask);
    const PixelLayout& argb1555 = GetPixelLayout(1002);
    EXPECT_EQ(0x8000u, argb1555.alpha.mask);
    EXPECT_EQ(0x7C00u, argb1555.red.mask);
    const PixelLayout& argbFloat = GetPixelLayout(6);
    EXPECT_EQ((uint32_t)kPixelStorageFloat, argbFloat.kind);
    // For float layouts these are element 1 and its bit 1 << 1, not bit positions in a word.
    EXPECT_EQ(1u, argbFloat.red.shift);
    EXPECT_EQ(2u, argbFloat.red.mask);
    EXPECT_EQ((uint32_t)kPixelStorageHalf, GetPixelLayout(17).kind);
}

TEST(TextureFormat, EveryFallbackChainEndsAtZero)
{
    for (uint32_t f = 0; f < kGraphicsFormatTableCount; ++f)
    {
        std::set<uint32_t> seen;
        uint32_t current = f;
        while (current != 0)
        {
            // A failed insert means the row was seen before. The check must be fatal, or a cycle
            // would keep this loop running forever.
            ASSERT_TRUE(seen.insert(current).second) << "loop from " << f;
            ASSERT_LT(current, (uint32_t)kGraphicsFormatTableCount);
            current = GetGraphicsFormatDesc(current).fallbackFormat;
        }
    }
    // Samples of the chains: 81 goes to 80, 7, 8 and then 0, and 104 goes to 48, 52 and then 0.
    EXPECT_EQ(8u, GetGraphicsFormatDesc(5).fallbackFormat);
    EXPECT_EQ(80u, GetGraphicsFormatDesc(81).fallbackFormat);
    EXPECT_EQ(48u, GetGraphicsFormatDesc(104).fallbackFormat);
}

TEST(TextureFormat, FilledServicesGiveTheCapsTheirFallbacksAndPairs)
{
    // The services are shared by the whole process, so they are saved here and put back at the
    // end. The test uses EXPECT checks, which do not return early, so a failed one still reaches
    // the restore.
    const GfxDeviceServices previous = GetGfxDeviceServices();
    ResetGfxDeviceServices();
    InstallImageLayer();
    GraphicsCaps caps;
    const uint8_t textureFlags[kTextureFormatCount] = {};
    uint8_t renderFlags[kRenderTextureFormatCount] = {};
    renderFlags[0] = 1;
    caps.InitializeFormatSupport(0, textureFlags, renderFlags);
    caps.formatCaps[8] |= 1u << kFormatSampleBit;  // RGBA8 UNorm samples, R8 UNorm does not
    EXPECT_EQ(8, caps.FindSupportedFallbackFormat(5, kFormatSampleBit));
    EXPECT_TRUE(caps.IsFormatSupportedForUsage1(5, 1));
    EXPECT_FALSE(caps.IsFormatSupportedForUsage1(5, 0));
    // Row 37 is a 32-bit integer format without a fallback, so the search ends at 0.
    EXPECT_EQ(0, caps.FindSupportedFallbackFormat(37, kFormatSampleBit));
    // Render-texture format 0 renders as RGBA8 UNorm and its sRGB row.
    EXPECT_NE(0u, caps.formatCaps[8] & (1u << kFormatRenderBit));
    EXPECT_NE(0u, caps.formatCaps[4] & (1u << kFormatRenderBit));
    InstallGfxDeviceServices(previous);
}
