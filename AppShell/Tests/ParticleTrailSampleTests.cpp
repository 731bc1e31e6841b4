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
    // emitter's band, green lies just above a particle's column of pixels and not just below it.
    // (Whole runs of green are no measure: particles fall through each other's columns, more or less
    // often with the frame times of a busy machine.)
    const float halfHeight = 4.0f * std::tan(30.0f * float(M_PI) / 180.0f);
    const auto heightOf = [&](int row) { return ((float(row) + 0.5f) / float(height) * 2.0f - 1.0f) * halfHeight; };
    const int reach = 4;
    size_t greenOnlyAbove = 0, greenOnlyBelow = 0;
    for (int column = 0; column < width; ++column)
        for (int row = 0; row < height && heightOf(row) < 1.7f;)
        {
            if (!particle[at(column, row)])
            {
                ++row;
                continue;
            }
            const int bottom = row;
            while (row < height && particle[at(column, row)])
                ++row;
            bool above = false, below = false;
            for (int d = 0; d < reach; ++d)
            {
                above = above || (row + d < height && green[at(column, row + d)]);
                below = below || (bottom - 1 - d >= 0 && green[at(column, bottom - 1 - d)]);
            }
            greenOnlyAbove += above && !below;
            greenOnlyBelow += below && !above;
        }
    EXPECT_GT(greenOnlyAbove, 0u);
    EXPECT_GT(greenOnlyAbove, 4 * greenOnlyBelow) << greenCount << " green pixels; particle columns with green only above: " << greenOnlyAbove
                                                  << ", only below: " << greenOnlyBelow;
}
