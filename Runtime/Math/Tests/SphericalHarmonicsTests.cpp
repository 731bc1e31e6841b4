/*
 * Checks the projection of light into 27 coefficients, nine for each colour channel, and their
 * packing into seven shader vectors. The tests add lights to a zeroed set, pack it, and evaluate
 * the vectors the way a shader would, so an error in either step shows up as a wrong brightness.
 * Other tests fill the coefficients with their own index to follow each one to its place. The last
 * one reads the same seven vectors from a property sheet, with defaults for those it lacks.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"

namespace
{
    // The lights and sums add to what is already there, so each test has to begin from a cleared
    // set.
    SphericalHarmonicsL2 Zero()
    {
        SphericalHarmonicsL2 sh;
        sh.SetZero();
        return sh;
    }

    // What a shader evaluates from the seven vectors in direction n, per channel.
    float Evaluate(const Vector4f v[7], int channel, const Vector3f& n)
    {
        // Adding the channel to kSHAr or kSHBr relies on the red, green and blue constants being
        // consecutive. The seventh vector is shared, with one component per channel.
        const Vector4f& a = v[kSHAr + channel];
        const Vector4f& b = v[kSHBr + channel];
        const float linear = a.x * n.x + a.y * n.y + a.z * n.z + a.w;
        const float quadratic = b.x * n.x * n.y + b.y * n.y * n.z + b.z * n.z * n.z + b.w * n.z * n.x;
        return linear + quadratic + v[kSHC][channel] * (n.x * n.x - n.y * n.y);
    }
}

TEST(SphericalHarmonics, DirectionalLightAlongZ)
{
    SphericalHarmonicsL2 sh = Zero();
    sh.AddDirectionalLight(Vector3f(0, 0, 1), ColorRGBAf(1, 1, 1, 1));
    for (int channel = 0; channel < 3; ++channel)
    {
        for (int k = 0; k < 9; ++k)
        {
            // Along z the terms containing x or y vanish, which leaves three coefficients for each
            // channel.
            float expected = 0.0f;
            if (k == 0) expected = 0.2352941f;      // 4/17
            if (k == 2) expected = 0.4705882f;      // 8/17
            if (k == 6) expected = 0.1470588f;      // 2.5/17
            EXPECT_NEAR(sh.GetCoefficient(channel, k), expected, 1e-6f) << "channel " << channel << " k " << k;
        }
    }

    // The colour scales each channel on its own.
    SphericalHarmonicsL2 tinted = Zero();
    tinted.AddDirectionalLight(Vector3f(0, 0, 1), ColorRGBAf(0.5f, 0, 2, 1));
    // Channel c starts at index 9 * c, so 18 + 2 is blue's third coefficient. The blue intensity
    // of 2 is not clamped to 1.
    EXPECT_NEAR(tinted.sh[0], 0.2352941f * 0.5f, 1e-6f);
    EXPECT_EQ(tinted.sh[9], 0.0f);
    EXPECT_NEAR(tinted.sh[18 + 2], 0.4705882f * 2, 1e-6f);
}

TEST(SphericalHarmonics, ProjectionIsTheSameInEveryDirection)
{
    // Lit from any direction d, the packed shader vectors give the same value towards d, away from
    // d and at right angles to it: this checks the signs of all nine basis terms and the packing.
    Vector4f reference[7];
    {
        SphericalHarmonicsL2 sh = Zero();
        sh.AddDirectionalLight(Vector3f(0, 0, 1), ColorRGBAf(1, 1, 1, 1));
        sh.GetShaderConstants(reference);
    }
    // With the coefficients 4/17, 8/17 and 2.5/17 this is (8 + 4 - 2.5 + 7.5) / 17 = 1. Away from
    // the light it is 1/17, and at right angles 1.5/17, which is why the side is slightly brighter
    // than the back.
    const float towards = Evaluate(reference, 0, Vector3f(0, 0, 1));
    const float away = Evaluate(reference, 0, Vector3f(0, 0, -1));
    const float side = Evaluate(reference, 0, Vector3f(1, 0, 0));
    EXPECT_GT(towards, side);
    EXPECT_GT(side, away);

    const Vector3f directions[] = {
        Vector3f(1, 0, 0), Vector3f(0, -1, 0), Normalize(Vector3f(1, 1, 1)), Normalize(Vector3f(-2, 0.5f, 3)),
        Normalize(Vector3f(0.3f, -0.9f, -0.2f)),
    };
    for (const Vector3f& d : directions)
    {
        SphericalHarmonicsL2 sh = Zero();
        sh.AddDirectionalLight(d, ColorRGBAf(1, 1, 1, 1));
        Vector4f v[7];
        sh.GetShaderConstants(v);
        // The fixed vector is parallel to none of the directions, so the cross product is never
        // zero and can be normalised.
        const Vector3f perpendicular = Normalize(Cross(d, Vector3f(0.36f, 0.48f, 0.8f)));
        for (int channel = 0; channel < 3; ++channel)
        {
            EXPECT_NEAR(Evaluate(v, channel, d), towards, 1e-5f);
            EXPECT_NEAR(Evaluate(v, channel, -d), away, 1e-5f);
            EXPECT_NEAR(Evaluate(v, channel, perpendicular), side, 1e-5f);
        }
    }
}

TEST(SphericalHarmonics, ShaderVectorPacking)
{
    Vector4f v[7];
    Zero().GetShaderConstants(v);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(v[i] == Vector4f(0, 0, 0, 0));
    // The last component is 1 even for an empty set, because it belongs to no channel.
    EXPECT_TRUE(v[kSHC] == Vector4f(0, 0, 0, 1));

    SphericalHarmonicsL2 sh;
    // Each coefficient holds its index plus 1, so a packed number tells where it came from.
    for (int i = 0; i < 27; ++i)
        sh.sh[i] = (float)(i + 1);
    sh.GetShaderConstants(v);
    // Red is 1..9, green 10..18, blue 19..27.
    EXPECT_TRUE(v[kSHAr] == Vector4f(4, 2, 3, 1 - 7));
    // The z * z term carries three times the seventh coefficient, 3 * 7 = 21, and the constant
    // term above takes that coefficient off once, 1 - 7. Together they form 7 * (3 * z * z - 1).
    EXPECT_TRUE(v[kSHBr] == Vector4f(5, 6, 21, 8));
    EXPECT_TRUE(v[kSHAg] == Vector4f(13, 11, 12, 10 - 16));
    EXPECT_TRUE(v[kSHBb] == Vector4f(23, 24, 75, 26));
    EXPECT_TRUE(v[kSHC] == Vector4f(9, 18, 27, 1));
}

TEST(SphericalHarmonics, Accumulation)
{
    SphericalHarmonicsL2 a = Zero(), b;
    for (int i = 0; i < 27; ++i)
        b.sh[i] = (float)i;
    a.Add(b);
    // One full and one half addition give 1.5 * i, which a float holds exactly for these values,
    // so no tolerance is needed.
    a.AddWeighted(b, 0.5f);
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(a.sh[i], 1.5f * i);

    SphericalHarmonicsL2 ambient = Zero();
    // Ambient light touches only the first coefficient of each channel, at 0, 9 and 18. The alpha
    // of 9 must appear nowhere.
    ambient.AddAmbient(ColorRGBAf(0.25f, 0.5f, 0.75f, 9));
    for (int i = 0; i < 27; ++i)
    {
        const float expected = i == 0 ? 0.25f : i == 9 ? 0.5f : i == 18 ? 0.75f : 0.0f;
        EXPECT_EQ(ambient.sh[i], expected) << i;
    }
}

TEST(SphericalHarmonics, SerializedNames)
{
    // One-digit indices are padded with a space, which keeps each name six characters long. The
    // padding is part of the name.
    EXPECT_STREQ(GetSphericalHarmonicsCoefficientName(0), "sh[ 0]");
    EXPECT_STREQ(GetSphericalHarmonicsCoefficientName(9), "sh[ 9]");
    EXPECT_STREQ(GetSphericalHarmonicsCoefficientName(10), "sh[10]");
    EXPECT_STREQ(GetSphericalHarmonicsCoefficientName(26), "sh[26]");
    EXPECT_STREQ(GetSphericalHarmonicsCoefficientName(27), "");
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(std::strlen(GetSphericalHarmonicsCoefficientName(i)), 6u);
}

TEST(SphericalHarmonics, ShaderConstantsFromSheet)
{
    Vector4f v[7];
    // Filling with 5 first shows that the call writes every vector even when there is no sheet.
    for (Vector4f& vector : v)
        vector = Vector4f(5, 5, 5, 5);
    GetShaderConstantsFromSheet(v, nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(v[i] == Vector4f(0, 0, 0, 0));
    EXPECT_TRUE(v[kSHC] == Vector4f(0, 0, 0, 1));

    // A sheet of six properties; its vector range is 1..5. Property 0 is outside the range.
    const int32_t builtin = 0x40000000;
    const int32_t nameIds[6] = {
        builtin | 67,          // SHAr, but outside the vector range
        builtin | 68,          // SHAg
        -1,                    // no name
        12,                    // a user property
        builtin | 73,          // SHC
        builtin | 74,          // a built-in vector outside the seven
    };
    float buffer[6 * 4];
    // Each float holds its own index, so a vector read from byte offset 16 must be (4, 5, 6, 7).
    for (int i = 0; i < 24; ++i)
        buffer[i] = (float)i;
    // Descriptors carry flags above the low 20 offset bits.
    const uint32_t descriptors[6] = { 0, 16 | 0x300000, 32, 48, 80 | 0xF00000, 64 };
    // The second descriptor keeps offset 16 once its flags are masked off, and the fifth keeps 80,
    // which is float 20.
    const ShaderSheetVectorProperties sheet = {
        1, 5, nameIds, descriptors, reinterpret_cast<const uint8_t*>(buffer),
    };
    GetShaderConstantsFromSheet(v, &sheet);
    // The sheet names this vector only at property 0, before the range, so it keeps the default of
    // zero.
    EXPECT_TRUE(v[kSHAr] == Vector4f(0, 0, 0, 0));
    EXPECT_TRUE(v[kSHAg] == Vector4f(4, 5, 6, 7));
    EXPECT_TRUE(v[kSHAb] == Vector4f(0, 0, 0, 0));
    EXPECT_TRUE(v[kSHBr] == Vector4f(0, 0, 0, 0));
    // A vector found in the sheet replaces the default completely, including the last component,
    // which is 23 here and not 1.
    EXPECT_TRUE(v[kSHC] == Vector4f(20, 21, 22, 23));
}
