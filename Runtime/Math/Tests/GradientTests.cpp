#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Tests/NonFiniteFloats.h"

using testutil::kInf;
using testutil::kNaN;

namespace
{
    uint16_t StoredTime(float t) { return static_cast<uint16_t>(t * 65535.0f + 0.5f); }

    ::testing::AssertionResult ColorBytesNear(const ColorRGBA32& actual, const ColorRGBA32& expected, int tolerance = 0)
    {
        if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
            std::abs(actual.b - expected.b) <= tolerance && std::abs(actual.a - expected.a) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "(" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b) << ", "
                                             << int(actual.a) << ") vs expected (" << int(expected.r) << ", " << int(expected.g)
                                             << ", " << int(expected.b) << ", " << int(expected.a) << ")";
    }

    ColorRGBA32 EvaluateAt(const Gradient& g, float t)
    {
        const float times[4] = { t, t, t, t };
        ColorRGBA32 colors[4];
        GradientEvaluate4(g, times, colors);
        return colors[0];
    }

    Gradient MakeGradient(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas, int mode = kGradientModeBlend)
    {
        Gradient g;
        g.SetColorKeys(colors.data(), unsigned(colors.size()));
        g.SetAlphaKeys(alphas.data(), unsigned(alphas.size()));
        g.SetMode(mode);
        return g;
    }

    const ColorRGBAf kRed(1, 0, 0, 1), kGreen(0, 1, 0, 1), kBlue(0, 0, 1, 1);

    // Restores the built-in evaluation when a test that installs another ends.
    struct EvaluateHookGuard
    {
        ~EvaluateHookGuard() { ResetMathServices(); }
    };
}

TEST(Gradient, DefaultIsWhiteFromZeroToOne)
{
    Gradient g;
    EXPECT_EQ(g.GetMode(), kGradientModeBlend);
    EXPECT_EQ(g.GetNumColorKeys(), 2);
    EXPECT_EQ(g.GetNumAlphaKeys(), 2);
    for (int i = 0; i < Gradient::kMaxNumKeys; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(g.GetKey(i), i < 2 ? ColorRGBAf(1, 1, 1, 1) : ColorRGBAf(0, 0, 0, 0));
        EXPECT_EQ(g.GetColorKeyTime(i), i == 1 ? 65535 : 0);
        EXPECT_EQ(g.GetAlphaKeyTime(i), i == 1 ? 65535 : 0);
    }
}

TEST(Gradient, SettingColorKeysSortsAndLeavesAlphaAlone)
{
    Gradient g = MakeGradient({ { kRed, 0.0f }, { kRed, 1.0f } }, { { 0.1f, 0.0f }, { 0.2f, 0.4f }, { 0.3f, 1.0f } });
    const GradientColorKey keys[] = { { ColorRGBAf(1, 0, 0, 0.5f), 0.8f }, { kGreen, 0.2f }, { kBlue, 0.5f } };
    g.SetColorKeys(keys, 3);
    EXPECT_EQ(g.GetNumColorKeys(), 3);
    const ColorRGBAf expected[] = { ColorRGBAf(0, 1, 0, 0.1f), ColorRGBAf(0, 0, 1, 0.2f), ColorRGBAf(1, 0, 0, 0.3f) };
    const float expectedTimes[] = { 0.2f, 0.5f, 0.8f };
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(g.GetKey(i), expected[i]);  // the alphas stayed with their entries
        EXPECT_EQ(g.GetColorKeyTime(i), StoredTime(expectedTimes[i]));
    }
    EXPECT_EQ(g.GetNumAlphaKeys(), 3);
    EXPECT_EQ(g.GetAlphaKeyTime(1), StoredTime(0.4f));

    // Alpha keys sort the same way, equal times keep their order, colours stay in place.
    const GradientAlphaKey alphas[] = { { 0.7f, 0.5f }, { 0.2f, 0.5f }, { 0.9f, 0.1f } };
    g.SetAlphaKeys(alphas, 3);
    EXPECT_EQ(g.GetKey(0), ColorRGBAf(0, 1, 0, 0.9f));
    EXPECT_EQ(g.GetKey(1), ColorRGBAf(0, 0, 1, 0.7f));
    EXPECT_EQ(g.GetKey(2), ColorRGBAf(1, 0, 0, 0.2f));
    EXPECT_EQ(g.GetAlphaKeyTime(0), StoredTime(0.1f));
    EXPECT_EQ(g.GetAlphaKeyTime(1), StoredTime(0.5f));
    EXPECT_EQ(g.GetAlphaKeyTime(2), StoredTime(0.5f));
}

TEST(Gradient, KeyTimesAreClampedFixedPoint)
{
    const struct { float time; uint16_t stored; } cases[] = {
        { -0.1f, 0 }, { 0.0f, 0 }, { 0.25f, 16384 }, { 0.5f, 32768 }, { 1.0f, 65535 }, { 1.2f, 65535 }, { kInf, 65535 }, { kNaN, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.time);
        // A second key at 1 keeps the tested key first.
        const GradientColorKey keys[] = { { kRed, c.time }, { kBlue, 1.0f } };
        Gradient g;
        g.SetColorKeys(keys, 2);
        EXPECT_EQ(g.GetColorKeyTime(0), c.stored);
        const GradientAlphaKey alphas[] = { { 0.5f, c.time }, { 1.0f, 1.0f } };
        g.SetAlphaKeys(alphas, 2);
        EXPECT_EQ(g.GetAlphaKeyTime(0), c.stored);
    }
}

TEST(Gradient, TooFewOrTooManyKeys)
{
    // One key becomes two of the same colour spanning the whole range.
    Gradient one;
    const GradientColorKey red = { kRed, 0.3f };
    one.SetColorKeys(&red, 1);
    EXPECT_EQ(one.GetNumColorKeys(), 2);
    EXPECT_EQ(one.GetKey(0), ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(one.GetKey(1), ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(one.GetColorKeyTime(0), 0);
    EXPECT_EQ(one.GetColorKeyTime(1), 65535);

    const GradientAlphaKey half = { 0.5f, 0.7f };
    one.SetAlphaKeys(&half, 1);
    EXPECT_EQ(one.GetNumAlphaKeys(), 2);
    EXPECT_EQ(one.GetKey(0).a, 0.5f);
    EXPECT_EQ(one.GetKey(1).a, 0.5f);
    EXPECT_EQ(one.GetAlphaKeyTime(0), 0);
    EXPECT_EQ(one.GetAlphaKeyTime(1), 65535);

    // No keys: the first entry keeps what it had.
    Gradient none = MakeGradient({ { kGreen, 0.1f }, { kBlue, 0.6f }, { kRed, 0.9f } }, {});
    none.SetColorKeys(nullptr, 0);
    EXPECT_EQ(none.GetNumColorKeys(), 2);
    EXPECT_EQ(none.GetKey(0), ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ(none.GetKey(1), ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ(none.GetColorKeyTime(1), 65535);

    // Nine keys: the ninth is dropped before sorting.
    std::vector<GradientColorKey> nine;
    for (int i = 0; i < 9; ++i)
        nine.push_back({ ColorRGBAf(i / 10.0f, 0, 0, 1), 0.9f - i * 0.1f });
    Gradient many;
    many.SetColorKeys(nine.data(), 9);
    EXPECT_EQ(many.GetNumColorKeys(), 8);
    EXPECT_EQ(many.GetColorKeyTime(0), StoredTime(0.9f - 7 * 0.1f));
    EXPECT_FLOAT_EQ(many.GetKey(0).r, 0.7f);
    EXPECT_EQ(many.GetColorKeyTime(7), StoredTime(0.9f));
    EXPECT_FLOAT_EQ(many.GetKey(7).r, 0.0f);
}

TEST(Gradient, EvaluateBlend)
{
    Gradient g = MakeGradient({ { kRed, 0.0f }, { kBlue, 1.0f } }, { { 1.0f, 0.0f }, { 0.0f, 1.0f } });
    const struct { float t; ColorRGBA32 expected; } cases[] = {
        { 0.0f, ColorRGBA32(255, 0, 0, 255) },
        { 0.25f, ColorRGBA32(191, 0, 64, 191) },
        { 0.5f, ColorRGBA32(128, 0, 128, 128) },
        { 1.0f, ColorRGBA32(0, 0, 255, 0) },
        { -3.0f, ColorRGBA32(255, 0, 0, 255) },   // clamped to the first keys
        { 7.0f, ColorRGBA32(0, 0, 255, 0) },
        { kNaN, ColorRGBA32(255, 0, 0, 255) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.t);
        EXPECT_TRUE(ColorBytesNear(EvaluateAt(g, c.t), c.expected));
    }

    // Three keys, the first not at 0; the alpha keys are a separate sequence.
    Gradient three = MakeGradient({ { kRed, 0.2f }, { kGreen, 0.6f }, { kBlue, 1.0f } }, { { 0.0f, 0.5f }, { 1.0f, 1.0f } });
    EXPECT_TRUE(ColorBytesNear(EvaluateAt(three, 0.1f), ColorRGBA32(255, 0, 0, 0)));
    EXPECT_TRUE(ColorBytesNear(EvaluateAt(three, 0.4f), ColorRGBA32(128, 128, 0, 0), 1));
    EXPECT_TRUE(ColorBytesNear(EvaluateAt(three, 0.8f), ColorRGBA32(0, 128, 128, 153), 1));

    // Channels outside [0, 1] are clamped before packing.
    Gradient bright = MakeGradient({ { ColorRGBAf(2, -1, 0.5f, 1), 0.0f }, { ColorRGBAf(2, -1, 0.5f, 1), 1.0f } }, { { 3.0f, 0.0f }, { 3.0f, 1.0f } });
    EXPECT_TRUE(ColorBytesNear(EvaluateAt(bright, 0.5f), ColorRGBA32(255, 0, 128, 255)));
    Gradient broken = MakeGradient({ { ColorRGBAf(kNaN, kInf, -kInf, 1), 0.0f }, { kRed, 1.0f } }, {});
    // Non-finite channels (NaN, or infinity mixed into an interpolation) pack as 0.
    EXPECT_TRUE(ColorBytesNear(EvaluateAt(broken, 0.0f), ColorRGBA32(0, 0, 0, 255)));

    // Four times in one call.
    const float times[4] = { 1.0f, 0.5f, 0.25f, 0.0f };
    ColorRGBA32 colors[4];
    GradientEvaluate4(g, times, colors);
    EXPECT_TRUE(ColorBytesNear(colors[0], ColorRGBA32(0, 0, 255, 0)));
    EXPECT_TRUE(ColorBytesNear(colors[1], ColorRGBA32(128, 0, 128, 128)));
    EXPECT_TRUE(ColorBytesNear(colors[2], ColorRGBA32(191, 0, 64, 191)));
    EXPECT_TRUE(ColorBytesNear(colors[3], ColorRGBA32(255, 0, 0, 255)));
}

TEST(Gradient, EvaluateFixedTakesTheNextKey)
{
    Gradient g = MakeGradient({ { kRed, 0.2f }, { kGreen, 0.6f }, { kBlue, 1.0f } }, { { 0.0f, 0.0f }, { 0.5f, 0.5f }, { 1.0f, 1.0f } }, kGradientModeFixed);
    const struct { float t; ColorRGBA32 expected; } cases[] = {
        { 0.0f, ColorRGBA32(255, 0, 0, 0) },
        { 0.1f, ColorRGBA32(255, 0, 0, 128) },
        { 0.3f, ColorRGBA32(0, 255, 0, 128) },
        { 0.5f, ColorRGBA32(0, 255, 0, 128) },
        { 0.59f, ColorRGBA32(0, 255, 0, 255) },
        { 0.61f, ColorRGBA32(0, 0, 255, 255) },
        { 1.0f, ColorRGBA32(0, 0, 255, 255) },
        { 5.0f, ColorRGBA32(0, 0, 255, 255) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.t);
        EXPECT_TRUE(ColorBytesNear(EvaluateAt(g, c.t), c.expected));
    }
}

TEST(Gradient, PackedTableOfDefaultGradient)
{
    Gradient g;
    PackedGradient table;
    g.BuildPacked(table);
    EXPECT_EQ(table.count, 3);
    const float times[4] = { 0.0f, 1.0f, 1.0f, 1.0f };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(table.times[i], times[i]);
        EXPECT_TRUE(ColorBytesNear(table.colors[i], ColorRGBA32(255, 255, 255, 255)));
    }
    for (int i = 4; i < PackedGradient::kMaxEntries; ++i)
        EXPECT_EQ(table.times[i], 1.0f);
    EXPECT_EQ(table.invDeltas[1], 1.0f);
    EXPECT_EQ(table.invDeltas[2], kInf);
    EXPECT_EQ(table.invDeltas[3], kInf);
}

TEST(Gradient, PackedTableGathersEveryKeyTimeOnce)
{
    // Colour keys at 0.25 and 0.5, alpha keys at 0.5 and 0.75: three distinct times, then 1.
    for (int mode : { 0, 1 })
    {
        SCOPED_TRACE(mode);
        Gradient g = MakeGradient({ { kGreen, 0.5f }, { kRed, 0.25f } }, { { 0.0f, 0.75f }, { 1.0f, 0.5f } }, mode);
        PackedGradient table;
        g.BuildPacked(table);
        ASSERT_EQ(table.count, 4);
        // In fixed mode each time lies one step before its key.
        const float shift = mode == kGradientModeFixed ? 1.0f / 65535.0f : 0.0f;
        const float expected[4] = { 16384 / 65535.0f - shift, 32768 / 65535.0f - shift, 49151 / 65535.0f - shift, 1.0f };
        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_FLOAT_EQ(table.times[i], expected[i]);
            EXPECT_TRUE(ColorBytesNear(table.colors[i], EvaluateAt(g, table.times[i])));
            if (i > 0)
            {
                EXPECT_FLOAT_EQ(table.invDeltas[i], 1.0f / (table.times[i] - table.times[i - 1]));
            }
        }
    }

    // Sixteen distinct times fill the table; the last one gives way to 1.
    std::vector<GradientColorKey> colors;
    std::vector<GradientAlphaKey> alphas;
    for (int i = 0; i < 8; ++i)
    {
        colors.push_back({ kRed, 0.05f + i * 0.1f });
        alphas.push_back({ 1.0f, 0.1f + i * 0.1f });
    }
    Gradient full = MakeGradient(colors, alphas);
    PackedGradient table;
    full.BuildPacked(table);
    EXPECT_EQ(table.count, 16);
    EXPECT_EQ(table.times[15], 1.0f);
    EXPECT_FLOAT_EQ(table.times[14], StoredTime(0.05f + 7 * 0.1f) / 65535.0f);
    for (int i = 1; i < 16; ++i)
        EXPECT_LT(table.times[i - 1], table.times[i]);
}

namespace
{
    std::vector<std::vector<float>> s_RecordedGroups;

    void RecordingEvaluate4(const Gradient&, const float times[4], ColorRGBA32 colors[4])
    {
        s_RecordedGroups.push_back(std::vector<float>(times, times + 4));
        for (int i = 0; i < 4; ++i)
            colors[i] = ColorRGBA32(uint8_t(s_RecordedGroups.size()), uint8_t(i), 7, 9);
    }
}

TEST(Gradient, PackedTableEvaluatesThroughTheInstalledFunction)
{
    EvaluateHookGuard guard;
    EXPECT_EQ(GetGradientEvaluate4Function(), &GradientEvaluate4);
    MathServices services;
    services.gradientEvaluate4 = &RecordingEvaluate4;
    InstallMathServices(services);
    EXPECT_EQ(GetGradientEvaluate4Function(), &RecordingEvaluate4);

    // Five distinct times: two groups of four, the padding included.
    s_RecordedGroups.clear();
    Gradient g = MakeGradient({ { kRed, 0.0f }, { kRed, 0.3f }, { kRed, 0.6f } }, { { 1.0f, 0.1f }, { 1.0f, 0.9f } });
    PackedGradient table;
    g.BuildPacked(table);
    EXPECT_EQ(table.count, 6);
    ASSERT_EQ(s_RecordedGroups.size(), 2u);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(s_RecordedGroups[i / 4][i % 4], table.times[i]);
        EXPECT_TRUE(ColorBytesNear(table.colors[i], ColorRGBA32(uint8_t(i / 4 + 1), uint8_t(i % 4), 7, 9)));
    }
    EXPECT_EQ(table.times[6], 1.0f);
    EXPECT_EQ(table.times[7], 1.0f);

    ResetMathServices();
    EXPECT_EQ(GetGradientEvaluate4Function(), &GradientEvaluate4);
}
