// The real player on the emitter bundle with trails, headless: every particle leaves an opaque green
// trail of the points it passed, drawn with the renderer's second material above the falling
// particles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "AppShell/Tests/ParticleSampleCheck.h"

namespace
{
    bool ParticleTrailDiffers(const ColorRGBA32& a, const ColorRGBA32& b) { return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) > 8; }
    // Green well above red and blue: a trail's colour, which no particle of the red-to-blue emitter
    // has.
    bool ParticleTrailGreen(const ColorRGBA32& p) { return p.g > p.r + 64 && p.g > p.b + 64; }
}

TEST(ParticleTrailProcessTest, TheEmittersParticlesLeaveGreenTrailsAboveThem)
{
    const SavedFrame trails = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/EmitterTrailsOneScene", 40, "trails");
    const SavedFrame plain = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/SampleOneSceneTall", 40, "trails-plain");
    EXPECT_EQ(0, trails.run.exitCode) << trails.run.output;
    ASSERT_TRUE(trails.read) << trails.run.output;
    ASSERT_TRUE(plain.read) << plain.run.output;
    ASSERT_EQ(plain.pixels.size(), trails.pixels.size());

    // What the trails picture adds to the plain sample's: green trail pixels and pixels of the
    // particles' own colours (rows from the bottom up).
    const int width = plain.width, height = plain.height;
    const auto at = [width](int column, int row) { return size_t(row) * size_t(width) + size_t(column); };
    std::vector<uint8_t> green(plain.pixels.size()), particle(plain.pixels.size());
    size_t greenCount = 0;
    for (size_t i = 0; i < plain.pixels.size(); ++i)
    {
        const bool added = ParticleTrailDiffers(trails.pixels[i], plain.pixels[i]);
        green[i] = added && ParticleTrailGreen(trails.pixels[i]);
        particle[i] = added && trails.pixels[i].g <= 16;
        greenCount += green[i];
    }
    ASSERT_GT(greenCount, 0u) << "no green trail pixel in frame 40\n" << trails.run.output;

    // The particles fall from the emitter's edge, so what they passed lies above them: below the
    // emitter's band, where the young particles crowd, a column's run of green pixels mostly ends on
    // its particle at the bottom. (A run can also end at the top on another particle falling through
    // the same column; how often depends on the frame times of a busy machine.)
    const float halfHeight = 4.0f * std::tan(30.0f * float(M_PI) / 180.0f);
    const auto heightOf = [&](int row) { return ((float(row) + 0.5f) / float(height) * 2.0f - 1.0f) * halfHeight; };
    size_t particleBelow = 0, particleAbove = 0;
    for (int column = 0; column < width; ++column)
        for (int row = 0; row < height;)
        {
            if (!green[at(column, row)])
            {
                ++row;
                continue;
            }
            const int bottom = row;
            while (row < height && green[at(column, row)])
                ++row;
            if (heightOf(bottom) >= 1.7f)
                continue;
            const bool below = bottom > 0 && particle[at(column, bottom - 1)];
            const bool above = row < height && particle[at(column, row)];
            if (below && !above)
                ++particleBelow;
            else if (above && !below)
                ++particleAbove;
        }
    EXPECT_GT(particleBelow, 0u);
    EXPECT_GT(particleBelow, particleAbove) << greenCount << " green pixels; runs of them ending on a particle below: " << particleBelow
                                                << ", above: " << particleAbove;
}
