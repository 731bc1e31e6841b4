#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/MathServices.h"
#include "Runtime/Math/FloatToHalf.h"

namespace
{
    float FloatFromBits(uint32_t bits)
    {
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        return f;
    }

    // The exact value of a finite half.
    float HalfValue(uint16_t h)
    {
        const int exponent = (h >> 10) & 0x1F;
        const int mantissa = h & 0x3FF;
        const float magnitude = exponent == 0 ? std::ldexp((float)mantissa, -24)
                                              : std::ldexp((float)(mantissa | 0x400), exponent - 25);
        return (h & 0x8000) ? -magnitude : magnitude;
    }

    bool IsHalfNaN(uint16_t h)
    {
        return (h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0;
    }
}

TEST(FloatToHalf, EdgeValues)
{
    struct Case { float value; uint16_t half; };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        { 1.0f, 0x3C00 },
        { -2.0f, 0xC000 },
        { 0.0f, 0x0000 },
        { -0.0f, 0x8000 },
        { 65504.0f, 0x7BFF },
        { 65519.0f, 0x7BFF },
        { 65520.0f, 0x7C00 },        // rounds up to infinity
        { -65520.0f, 0xFC00 },
        { 1e30f, 0x7C00 },
        { inf, 0x7C00 },
        { -inf, 0xFC00 },
        { std::ldexp(1.0f, -14), 0x0400 },  // smallest normal half
        { std::ldexp(1.0f, -24), 0x0001 },  // smallest denormal half
        { std::ldexp(1.0f, -25), 0x0001 },  // half an ulp rounds up
        { std::ldexp(1.0f, -26), 0x0000 },
        { -std::ldexp(1.0f, -26), 0x8000 },
        { FloatFromBits(0x00000001), 0x0000 },  // float denormal
        { FloatFromBits(0x80000001), 0x8000 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;

    const uint32_t nanBits[] = { 0x7FC00000, 0x7F800001, 0xFFFFFFFF, 0x7F801000 };
    for (const uint32_t bits : nanBits)
        EXPECT_TRUE(IsHalfNaN(FloatToHalf(FloatFromBits(bits)))) << std::hex << bits;
}

TEST(FloatToHalf, EveryHalfRoundTripsAndMidpointsRoundAwayFromZero)
{
    for (uint32_t h = 0; h < 0x7C00; ++h)
    {
        const float value = HalfValue((uint16_t)h);
        ASSERT_EQ(FloatToHalf(value), h);
        ASSERT_EQ(FloatToHalf(-value), h | 0x8000);

        // Halfway to the next half rounds up; just below halfway rounds down.
        const float next = h + 1 == 0x7C00 ? 65536.0f : HalfValue((uint16_t)(h + 1));
        const float midpoint = (value + next) * 0.5f;
        ASSERT_EQ(FloatToHalf(midpoint), h + 1) << std::hex << h;
        ASSERT_EQ(FloatToHalf(std::nextafter(midpoint, 0.0f)), h) << std::hex << h;
    }
}

TEST(FloatToHalf, TableRows)
{
    struct Row { int exponentField; uint32_t base; uint32_t shift; };
    const Row rows[] = {
        { 0, 0, 24 }, { 101, 0, 24 },           // e <= -26
        { 102, 0x001, 23 }, { 112, 0x400, 13 }, // -25 <= e <= -15
        { 113, 0x800, 12 }, { 142, 0xF000, 12 },// -14 <= e <= 15
        { 143, 0xF800, 24 }, { 254, 0xF800, 24 },
        { 255, 0xF800, 12 },
    };
    for (const Row& row : rows)
    {
        const uint32_t entry = g_FloatToHalfTable.entries[row.exponentField];
        EXPECT_EQ(entry & 0xFFFF, row.base) << row.exponentField;
        EXPECT_EQ((entry >> 16) & 0xFF, row.shift) << row.exponentField;
        EXPECT_EQ(entry >> 24, 0u);
    }
}

TEST(ColorUtility, ParseHtmlColor)
{
    struct Case { const char* text; bool ok; ColorRGBA32 expected; };
    const ColorRGBA32 white(255, 255, 255, 255);
    const Case cases[] = {
        { "#F00", true, ColorRGBA32(255, 0, 0, 255) },
        { "#f008", true, ColorRGBA32(255, 0, 0, 136) },
        { "#12345", false, white },
        { "#1a2B3c", true, ColorRGBA32(0x1A, 0x2B, 0x3C, 255) },
        { "#1a2B3c4D", true, ColorRGBA32(0x1A, 0x2B, 0x3C, 0x4D) },
        { "#1a2B3c4D5", false, white },          // longer than 9
        { "#GG0000", false, white },
        { "#12 456", false, white },
        { "#", false, white },
        { "", false, white },
        { "RED", true, ColorRGBA32(255, 0, 0, 255) },
        { "DarkBlue", true, ColorRGBA32(0, 0, 160, 255) },
        { "aqua", true, ColorRGBA32(0, 255, 255, 255) },
        { "grey", true, ColorRGBA32(128, 128, 128, 255) },
        { "gray", false, white },
        { "redd", false, white },
        { "re", false, white },
    };
    for (const Case& c : cases)
    {
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_EQ(ParseHtmlColor(c.text, &out), c.ok) << c.text;
        EXPECT_TRUE(out == c.expected) << c.text << ": " << (int)out.r << " " << (int)out.g << " " << (int)out.b << " " << (int)out.a;
    }

    // The length counts, not a terminator.
    ColorRGBA32 out;
    EXPECT_FALSE(ParseHtmlColor(std::string_view("red\0x", 5), &out));
}

TEST(ColorUtility, ColorTemperature)
{
    struct Case { float kelvin; float r, g, b; };
    const Case cases[] = {
        { 500, 1, 0.0416116f, 0.0033367f },      // evaluated as 1000 K
        { 1000, 1, 0.0416116f, 0.0033367f },
        { 1500, 1, 0.1469382f, 0 },              // negative blue clamped
        { 6569, 1, 0.9495379f, 0.9980949f },
        { 6570, 1, 0.9517204f, 0.9983156f },     // red and green high, blue low
        { 6571, 1, 0.9515869f, 1 },
        { 10000, 0.6028888f, 0.7100564f, 1 },
        { 40000, 0.3291131f, 0.5027520f, 1 },
        { 100000, 0.3291131f, 0.5027520f, 1 },   // evaluated as 40000 K
    };
    for (const Case& c : cases)
    {
        const ColorRGBAf color = ColorTemperatureToRGB(c.kelvin);
        EXPECT_NEAR(color.r, c.r, 2e-5f) << c.kelvin;
        EXPECT_NEAR(color.g, c.g, 2e-5f) << c.kelvin;
        EXPECT_NEAR(color.b, c.b, 2e-5f) << c.kelvin;
        EXPECT_EQ(color.a, 1.0f);
    }
}

namespace
{
    int32_t s_FakeColorSpace = 0;
    bool s_FakeSettingsLoaded = false;

    bool ReadFakeColorSpace(int32_t* out)
    {
        if (!s_FakeSettingsLoaded)
            return false;
        *out = s_FakeColorSpace;
        return true;
    }
}

TEST(ColorUtility, ActiveColorSpaceComesFromThePlayerSettings)
{
    ResetMathServices();
    EXPECT_EQ(GetActiveColorSpace(), -1);

    MathServices services;
    services.activeColorSpaceReader = ReadFakeColorSpace;
    InstallMathServices(services);
    s_FakeSettingsLoaded = false;
    EXPECT_EQ(GetActiveColorSpace(), -1);

    s_FakeSettingsLoaded = true;
    s_FakeColorSpace = kLinearColorSpace;
    EXPECT_EQ(GetActiveColorSpace(), 1);
    s_FakeColorSpace = kGammaColorSpace;
    EXPECT_EQ(GetActiveColorSpace(), 0);

    ResetMathServices();
    EXPECT_EQ(GetActiveColorSpace(), -1);
}
