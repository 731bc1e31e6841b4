// The sizes, weights, matrices and choices of the depth, temporal and debug effects, from their
// inputs alone.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GameScripts/Effects/Post/PostProcessingDepthMaths.h"

using namespace postfx;

namespace
{
    // Matrices are stored column by column, so row 2, column 3 sits at index 3 * 4 + 2 = 14. Every
    // matrix check below depends on this order.
    float At(const VeltoEngine::Matrix4x4& m, int row, int column) { return m.m[column * 4 + row]; }
}

TEST(MotionBlurMaths, TileSizesFollowTheHeight)
{
    struct Case { int height, radius, tile, loop; float offset; };
    // The expected rows fit a radius of 5% of the height, at least 1, and a tile that is the
    // radius rounded up to a multiple of 8. Height 1080 gives 54, then 56, then 56 / 8 = 7 loops
    // and an offset of -0.5 * (7 - 1) = -3. Height 10 would give a radius of 0 without the lower
    // bound.
    for (const Case& c : {Case{1080, 54, 56, 7, -3.0f}, Case{160, 8, 8, 1, 0.0f}, Case{10, 1, 8, 1, 0.0f}})
    {
        const ReconstructionSizes sizes = ReconstructionSizesFor(c.height);
        EXPECT_EQ(sizes.maxBlurRadius, c.radius) << c.height;
        EXPECT_EQ(sizes.tileSize, c.tile) << c.height;
        EXPECT_EQ(sizes.tileMaxLoop, c.loop) << c.height;
        EXPECT_FLOAT_EQ(sizes.tileMaxOffset.x, c.offset) << c.height;
        EXPECT_FLOAT_EQ(sizes.tileMaxOffset.y, c.offset) << c.height;
    }
    // The count is half the sample number, held between 1 and 64: 1 / 2 would truncate to 0, and
    // 200 / 2 = 100 is cut to 64.
    EXPECT_EQ(ReconstructionLoopCount(4), 2);
    EXPECT_EQ(ReconstructionLoopCount(1), 1);
    EXPECT_EQ(ReconstructionLoopCount(200), 64);
}

TEST(MotionBlurMaths, FrameWeightsFadeWithAgeByTheStrength)
{
    // The values fit 80 - 64 * strength with the strength capped at 1, so 0.5 gives 48 and 3 gives
    // the same 16 as 1.
    EXPECT_FLOAT_EQ(FrameBlendingCoefficient(1.0f), 16.0f);
    EXPECT_FLOAT_EQ(FrameBlendingCoefficient(0.5f), 48.0f);
    EXPECT_FLOAT_EQ(FrameBlendingCoefficient(3.0f), 16.0f);
    // The frame is 2.0 - 1.9 = 0.1 old and strength 0 has the steepest fade, 80, so the weight is
    // exp(-0.1 * 80) = exp(-8).
    EXPECT_NEAR(FrameBlendingWeight(1.9f, 2.0f, 0.0f), std::exp(-8.0f), 1e-6f);
    EXPECT_EQ(FrameBlendingWeight(0.0f, 2.0f, 0.5f), 0.0f);  // never recorded
    int32_t slots[4];
    // The four slots form a ring listed newest first. With counter 9 the frames before it are 8,
    // 7, 6 and 5, which modulo 4 are 0, 3, 2 and 1.
    FrameBlendingSlots(9, slots);
    EXPECT_EQ((std::vector<int32_t>(slots, slots + 4)), (std::vector<int32_t>{0, 3, 2, 1}));
}

TEST(MotionBlurMaths, ActiveNeedsMotionVectorsForTheShutterOnly)
{
    struct Case { float shutter, blending; bool vectors; int device; bool interrupted, active; };
    // Each row gives shutter, blending, motion vectors, device and interruption. Blending alone
    // works without vectors while the shutter alone does not, and device 8 or an interruption
    // turns the effect off even with both settings on.
    for (const Case& c : {Case{270, 0, false, 11, false, false}, Case{270, 0, true, 11, false, true}, Case{0, 0.5f, false, 11, false, true},
                          Case{270, 0.5f, true, 8, false, false}, Case{270, 0.5f, true, 11, true, false}, Case{0, 0, true, 11, false, false}})
        EXPECT_EQ(MotionBlurActive(true, c.shutter, c.blending, c.vectors, c.device, c.interrupted), c.active)
            << c.shutter << " " << c.blending << " " << c.vectors << " " << c.device;
    EXPECT_FALSE(MotionBlurActive(false, 270, 0.5f, true, 11, false));
}

TEST(TaaMaths, TheJitterTableWraps)
{
    // The entries are the base 2 and base 3 radical inverses of the index (a Halton sequence).
    // Index 6 is 110 in binary, giving 3/8, and 20 in base 3, giving 2/9.
    const float expected[8][2] = {{0, 0}, {1 / 2.f, 1 / 3.f}, {1 / 4.f, 2 / 3.f}, {3 / 4.f, 1 / 9.f}, {1 / 8.f, 4 / 9.f}, {5 / 8.f, 7 / 9.f}, {3 / 8.f, 2 / 9.f}, {7 / 8.f, 5 / 9.f}};
    int32_t index = 0;
    // Ten steps over eight entries make steps 8 and 9 reread entries 0 and 1, and leave the index
    // at 10 - 8 = 2.
    for (int i = 0; i < 10; ++i)
    {
        const VeltoEngine::Vector2 offset = TaaJitterOffset(index);
        EXPECT_FLOAT_EQ(offset.x, expected[i % 8][0]) << i;
        EXPECT_FLOAT_EQ(offset.y, expected[i % 8][1]) << i;
        index = NextTaaSample(index);
    }
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(TaaActive(true, 0, true, 8, false));
    EXPECT_FALSE(TaaActive(true, 1, true, 1, false));
    EXPECT_TRUE(TaaActive(true, 1, true, 2, false));
}

TEST(TaaMaths, JitteredProjectionsMatchHandComputedOnes)
{
    // 90 degrees, aspect 2, near 1, far 11, a 200 x 100 target, shifted by (10, 5) pixels:
    // v = 1, h = 2, x' = 10 * 2 / 100 = 0.2, y' = 5 * 1 / 50 = 0.1.
    const VeltoEngine::Matrix4x4 p = JitteredPerspective(90.0f, 2.0f, 1.0f, 11.0f, 200.0f, 100.0f, {10.0f, 5.0f});
    // The shift moves both side planes by the same amount: left -1.8 and right 2.2 still span 4
    // but now sum to 0.4. The scale therefore stays as it was, and the jitter shows only in column
    // 2.
    EXPECT_NEAR(At(p, 0, 0), 2.0f / 4.0f, 1e-5f);
    EXPECT_NEAR(At(p, 0, 2), 0.4f / 4.0f, 1e-5f);
    EXPECT_NEAR(At(p, 1, 1), 2.0f / 2.0f, 1e-5f);
    EXPECT_NEAR(At(p, 1, 2), 0.2f / 2.0f, 1e-5f);
    // The depth terms follow the OpenGL convention, clip z from -1 to 1: -(11 + 1) / (11 - 1) and
    // -2 * 11 * 1 / (11 - 1).
    EXPECT_NEAR(At(p, 2, 2), -12.0f / 10.0f, 1e-5f);
    EXPECT_NEAR(At(p, 2, 3), -22.0f / 10.0f, 1e-5f);
    EXPECT_EQ(At(p, 3, 2), -1.0f);
    EXPECT_EQ(At(p, 3, 3), 0.0f);
    EXPECT_EQ(At(p, 0, 1), 0.0f);

    // Size 5, aspect 2: h = 10, x' = 10 * 10 / 100 = 1, y' = 5 * 5 / 50 = 0.5, so left -9, right 11,
    // bottom -4.5, top 5.5.
    const VeltoEngine::Matrix4x4 o = JitteredOrthographic(5.0f, 2.0f, 0.5f, 10.5f, 200.0f, 100.0f, {10.0f, 5.0f});
    EXPECT_NEAR(At(o, 0, 0), 2.0f / 20.0f, 1e-5f);
    // An orthographic projection has no divide by depth, so the shift lands in the translation
    // column, not in column 2 as for the perspective one.
    EXPECT_NEAR(At(o, 0, 3), -(11.0f - 9.0f) / 20.0f, 1e-5f);
    EXPECT_NEAR(At(o, 1, 1), 2.0f / 10.0f, 1e-5f);
    EXPECT_NEAR(At(o, 1, 3), -(5.5f - 4.5f) / 10.0f, 1e-5f);
    EXPECT_NEAR(At(o, 2, 2), -2.0f / 10.0f, 1e-5f);
    EXPECT_NEAR(At(o, 2, 3), -11.0f / 10.0f, 1e-5f);
    EXPECT_EQ(At(o, 3, 3), 1.0f);
}

TEST(ReflectionMaths, BufferAndMipSizesFollowTheQuality)
{
    const ReflectionSizes full = ReflectionSizesFor(1920, 1080, 0);
    EXPECT_EQ(full.width, 1920);
    EXPECT_EQ(full.height, 1080);
    // Mip 4 is the size divided by 16 and rounded down: 1080 / 16 = 67.5 becomes 67. In the
    // half-size case below the division starts from the halved buffer, so 540 / 16 = 33.75 becomes
    // 33.
    EXPECT_EQ(full.mipWidth[4], 120);
    EXPECT_EQ(full.mipHeight[4], 67);
    const ReflectionSizes half = ReflectionSizesFor(1920, 1080, 2);
    EXPECT_EQ(half.width, 960);
    EXPECT_EQ(half.height, 540);
    EXPECT_EQ(half.mipWidth[4], 60);
    EXPECT_EQ(half.mipHeight[4], 33);
    EXPECT_EQ(ReflectionIntermediateFormat(true), 2);
    EXPECT_EQ(ReflectionIntermediateFormat(false), 0);
}

TEST(ReflectionMaths, ProjectionValuesAndClipInfo)
{
    VeltoEngine::Matrix4x4 p = JitteredPerspective(90.0f, 2.0f, 1.0f, 11.0f, 200.0f, 100.0f, {0.0f, 0.0f});
    // These two entries are zero in the matrix built above. Setting them shows that z and w read
    // row 2 of columns 0 and 1: (1 - 0.25) / 0.5 = 1.5 and (1 + 0.5) / 1 = 1.5.
    p.m[2] = 0.25f;  // m20
    p.m[6] = 0.5f;   // m21
    const VeltoEngine::Vector4 info = ReflectionProjectionInfo(p, 200, 100);
    EXPECT_NEAR(info.x, -2.0f / (200.0f * 0.5f), 1e-6f);
    EXPECT_NEAR(info.y, -2.0f / (100.0f * 1.0f), 1e-6f);
    EXPECT_NEAR(info.z, 0.75f / 0.5f, 1e-6f);
    EXPECT_NEAR(info.w, 1.5f, 1e-6f);
    // The vector is near * far, near - far, far. An infinite far plane would make these infinite,
    // so that case uses the same vector divided by far in the limit: near, -1, 1.
    const VeltoEngine::Vector4 finite = ReflectionCameraClipInfo(0.5f, 100.0f);
    EXPECT_FLOAT_EQ(finite.x, 50.0f);
    EXPECT_FLOAT_EQ(finite.y, -99.5f);
    EXPECT_FLOAT_EQ(finite.z, 100.0f);
    const VeltoEngine::Vector4 infinite = ReflectionCameraClipInfo(0.5f, INFINITY);
    EXPECT_FLOAT_EQ(infinite.x, 0.5f);
    EXPECT_FLOAT_EQ(infinite.y, -1.0f);
    EXPECT_FLOAT_EQ(infinite.z, 1.0f);

    // The pixel matrix takes clip (-1, -1) to pixel (0, 0) and (1, 1) to (w, h).
    VeltoEngine::Matrix4x4 identity{};
    for (int i = 0; i < 4; ++i)
        identity.m[i * 5] = 1.0f;
    const VeltoEngine::Matrix4x4 pixel = ProjectToPixelMatrix(identity, 200, 100);
    EXPECT_FLOAT_EQ(At(pixel, 0, 0) * 1.0f + At(pixel, 0, 3), 200.0f);
    EXPECT_FLOAT_EQ(At(pixel, 1, 1) * -1.0f + At(pixel, 1, 3), 0.0f);
    // Half the width over tan(45 degrees) = 1 gives 100, and the result carries a negative sign
    // that callers must expect.
    EXPECT_NEAR(PixelsPerMeterAtOneMeter(200, 90.0f), -100.0f, 1e-3f);
}

TEST(OcclusionMaths, SourceFlagsAndEvent)
{
    struct Case { bool gBuffer, forceForward, highPrecision; int source, flags; };
    // The G-buffer is chosen only when present and not overridden by forceForward. Otherwise
    // highPrecision picks source 0 and its absence picks source 1.
    for (const Case& c : {Case{true, false, false, 2, 0}, Case{true, true, true, 0, 3}, Case{false, false, true, 0, 3}, Case{false, false, false, 1, 2},
                          Case{true, true, false, 1, 2}})
    {
        const int32_t source = OcclusionSource(c.gBuffer, c.forceForward, c.highPrecision);
        EXPECT_EQ(source, c.source) << c.gBuffer << c.forceForward << c.highPrecision;
        EXPECT_EQ(OcclusionCameraFlags(source), c.flags) << source;
    }
    // Ambient-only needs a deferred HDR camera; otherwise, and under the occlusion view, event 12.
    EXPECT_EQ(OcclusionCameraEvent(AmbientOnlySupported(true, true, true, false), 0), 21);
    EXPECT_EQ(OcclusionCameraEvent(AmbientOnlySupported(true, true, false, false), 0), 12);
    EXPECT_EQ(OcclusionCameraEvent(AmbientOnlySupported(false, true, true, false), 0), 12);
    EXPECT_EQ(OcclusionCameraEvent(AmbientOnlySupported(true, true, true, false), 4), 12);
    for (int mode = 0; mode <= 5; ++mode)
        EXPECT_EQ(FogKeywordIndex(mode), mode >= 1 && mode <= 3 ? mode : 0) << mode;
}

TEST(DepthOfFieldMaths, FocalLengthLensAndRadius)
{
    // With the camera's field of view in use the 50 is ignored: 0.012 / tan(30 degrees) = 0.0208.
    // Otherwise 50 millimetres become 0.05 metres.
    EXPECT_NEAR(FocalLength(true, 50.0f, 60.0f), 0.0208f, 1e-4f);
    EXPECT_FLOAT_EQ(FocalLength(false, 50.0f, 60.0f), 0.05f);
    // Kernel 3 gives 3 * 4 + 6 = 18 pixels as a share of the height. At height 100 that would be
    // 0.18, so the cap of 0.05 applies.
    EXPECT_FLOAT_EQ(MaxCoCRadius(3, 1080.0f), 18.0f / 1080.0f);
    EXPECT_FLOAT_EQ(MaxCoCRadius(3, 100.0f), 0.05f);
    const LensValues lens = LensValuesFor(0.05f, 10.0f, 5.6f, 1, 1080.0f);
    EXPECT_FLOAT_EQ(lens.focusDistance, 10.0f);
    EXPECT_NEAR(lens.coefficient, 0.0025f / (5.6f * 9.95f * 0.048f), 1e-7f);
    // A focus nearer than the focal length focuses at the focal length and stays finite.
    const LensValues near = LensValuesFor(0.05f, 0.01f, 5.6f, 1, 1080.0f);
    EXPECT_FLOAT_EQ(near.focusDistance, 0.05f);
    // Distance minus focal length is a factor of the divisor and is 0 here, so the coefficient
    // stays finite only if that difference is kept above zero.
    EXPECT_TRUE(std::isfinite(near.coefficient));
}

TEST(EyeAdaptationMaths, PercentsAndHistogramScale)
{
    struct Case { float low, high, clampedLow, clampedHigh; };
    // The expected values fit clamping the high percent to 1.01..99 first and then the low one to
    // 1..high - 0.01. For 45 and 0.5 the high becomes 1.01, which pulls the low down to 1; the two
    // can't meet.
    for (const Case& c : {Case{99, 99, 98.99f, 99}, Case{45, 0.5f, 1, 1.01f}, Case{45, 95, 45, 95}, Case{0, 120, 1, 99}})
    {
        float low = 0, high = 0;
        ClampPercents(c.low, c.high, low, high);
        EXPECT_FLOAT_EQ(low, c.clampedLow) << c.low << " " << c.high;
        EXPECT_FLOAT_EQ(high, c.clampedHigh) << c.low << " " << c.high;
    }
    const VeltoEngine::Vector4 s = HistogramScaleOffsetRes(-8, 4, 641, 361);
    // Scale and offset map the range -8..4 to 0..1: -8 / 12 + 8 / 12 = 0 and 4 / 12 + 8 / 12 = 1.
    // The other two components are the halved size, rounded down.
    EXPECT_FLOAT_EQ(s.x, 1.0f / 12.0f);
    EXPECT_FLOAT_EQ(s.y, 8.0f / 12.0f);
    EXPECT_FLOAT_EQ(s.z, 320.0f);
    EXPECT_FLOAT_EQ(s.w, 180.0f);
    // A group covers 16 pixels and a partial group counts as a whole one, so pixel 321 adds a
    // group.
    EXPECT_EQ(HistogramGroups(320), 20);
    EXPECT_EQ(HistogramGroups(321), 21);
}

TEST(FogMaths, TheColourIsLinearOnlyInLinearSpace)
{
    const VeltoEngine::Color grey = {0.5f, 0.25f, 1.0f, 0.3f};
    const VeltoEngine::Color gamma = FogColor(grey, false);
    EXPECT_EQ(gamma.r, 0.5f);
    EXPECT_EQ(gamma.g, 0.25f);
    const VeltoEngine::Color linear = FogColor(grey, true);
    // The sRGB curve takes 0.5 to about 0.214 and leaves 1 at 1. Alpha is not a colour channel and
    // passes through unconverted.
    EXPECT_NEAR(linear.r, 0.214f, 2e-3f);
    EXPECT_NEAR(linear.b, 1.0f, 1e-5f);
    EXPECT_EQ(linear.a, 0.3f);
}

TEST(DebugViewMaths, ModesArrowsAndEvents)
{
    // 24 * 1920 / 1080 = 42.67 is rounded down to 42. A height of 0 answers 0 columns instead of
    // dividing by it.
    EXPECT_EQ(ArrowColumns(24, 1920, 1080), 42);
    EXPECT_EQ(ArrowColumns(24, 1920, 0), 0);
    std::vector<VeltoEngine::Vector3> positions;
    std::vector<VeltoEngine::Vector2> uvs;
    BuildArrowVertices(42, 24, positions, uvs);
    // 42 * 24 arrows with 6 vertices each make 6048. The second size check is an ASSERT because
    // the lines below index into the array.
    EXPECT_EQ(positions.size(), 6048u);
    ASSERT_EQ(uvs.size(), 6048u);
    EXPECT_FLOAT_EQ(uvs[0].x, 0.5f / 42.0f);
    EXPECT_FLOAT_EQ(uvs[6 * 43].y, 1.5f / 24.0f);  // the second row's second arrow
    EXPECT_FLOAT_EQ(positions[3].x, -1.0f);
    struct Case { int mode, flags, event; bool drawn; };
    // Modes 5 and 10 are not drawn by this component and ask for no camera flags, yet the event
    // query still answers 12, so the event alone does not tell whether a view is drawn.
    for (const Case& c : {Case{1, 1, 12, true}, Case{2, 2, 12, true}, Case{3, 5, 18, true}, Case{5, 0, 12, false}, Case{10, 0, 12, false}})
    {
        EXPECT_EQ(DebugViewCameraFlags(c.mode), c.flags) << c.mode;
        EXPECT_EQ(DebugViewCameraEvent(c.mode), c.event) << c.mode;
        EXPECT_EQ(DebugViewDrawnByComponent(c.mode), c.drawn) << c.mode;
    }
}
