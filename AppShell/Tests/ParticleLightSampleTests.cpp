// The real player on the emitter bundle with particle lights, headless: every particle carries a white
// point light, and the quad behind the falling particles is lit by them through the lit shader's
// per-light pass, brighter where the particles are near.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "AppShell/Tests/ParticleSampleCheck.h"

namespace
{
    // What a part of the quad's orange centre shows in two pictures: the green channel, the only one
    // of the orange that light can still raise, summed over the texels where both show the quad and
    // no particle.
    struct ParticleLightCentreGreen
    {
        size_t texels = 0;
        double lit = 0, plain = 0;

        double Gain() const { return texels > 0 ? (lit - plain) / double(texels) : 0.0; }
    };

    // The quad's orange: full red, no blue; the plain picture's green is the texture's own 128 under
    // the sun alone.
    bool ParticleLightQuadOrange(const ColorRGBA32& p) { return p.r >= 250 && p.b <= 8 && p.g >= 120; }
}

TEST(ParticleLightProcessTest, TheParticlesLightsBrightenTheQuadMostWhereTheyAreNear)
{
    const SavedFrame lights = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/EmitterLightsOneScene", 40, "lights");
    const SavedFrame plain = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/EmitterOneScene", 40, "lights-plain");
    EXPECT_EQ(0, lights.run.exitCode) << lights.run.output;
    ASSERT_TRUE(lights.read) << lights.run.output;
    ASSERT_TRUE(plain.read) << plain.run.output;
    ASSERT_EQ(plain.width, lights.width);
    ASSERT_EQ(plain.pixels.size(), lights.pixels.size());

    // The quad's plane (z = 0) lies five units before the camera; its orange centre spans -0.5 to 0.5
    // on both axes. The particles fall from the emitter at (0, 2, -1) to about its height 0 by the
    // end of their second, so all of them are above the centre's lower half and one unit before the
    // quad (rows from the bottom up).
    const int width = plain.width, height = plain.height;
    const float halfHeight = 5.0f * std::tan(30.0f * float(M_PI) / 180.0f);
    const float halfWidth = halfHeight * float(width) / float(height);
    ParticleLightCentreGreen upper, lower;
    size_t centreTexels = 0;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const float x = ((float(column) + 0.5f) / float(width) * 2.0f - 1.0f) * halfWidth;
            const float y = ((float(row) + 0.5f) / float(height) * 2.0f - 1.0f) * halfHeight;
            if (std::fabs(x) > 0.45f || std::fabs(y) > 0.45f || std::fabs(y) < 0.05f)
                continue;
            ++centreTexels;
            const size_t i = size_t(row) * size_t(width) + size_t(column);
            if (!NearColour(plain.pixels[i], 255, 128, 0) || !ParticleLightQuadOrange(lights.pixels[i]))
                continue;
            ParticleLightCentreGreen& part = y > 0.0f ? upper : lower;
            ++part.texels;
            part.lit += lights.pixels[i].g;
            part.plain += plain.pixels[i].g;
        }
    ASSERT_GT(centreTexels, 0u);
    // The particles hide little of the centre in either picture.
    ASSERT_GT(upper.texels, centreTexels / 4) << lights.run.output;
    ASSERT_GT(lower.texels, centreTexels / 4) << lights.run.output;

    // The lights raise the whole centre's green well above the sun's alone, and the upper half, nearer
    // every particle, more than the lower half.
    const double plainMean = (upper.plain + lower.plain) / double(upper.texels + lower.texels);
    const double litMean = (upper.lit + lower.lit) / double(upper.texels + lower.texels);
    EXPECT_GT(litMean, 1.15 * plainMean) << "green over the centre " << litMean << " with the particles' lights, " << plainMean << " without";
    EXPECT_GT(lower.Gain(), 0.05 * plainMean) << "the lower half gains " << lower.Gain();
    EXPECT_GT(upper.Gain(), 1.2 * lower.Gain()) << "the upper half gains " << upper.Gain() << ", the lower half " << lower.Gain();
}
