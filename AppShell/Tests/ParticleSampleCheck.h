#pragma once
// The emitter bundle's picture against the plain sample's at the same frame: the pixels that differ
// are the particles'. They are read back into the plane of the emitter ("Emitter" at (0, 2, -1), four
// units before the "Main Camera" at (0, 0, -5), which looks along +Z with a vertical field of view of
// 60 degrees), with their colours.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

struct ParticlePixel
{
    float x, y;  // in the emitter's plane, world units
    int r, g, b;
};

// The pixels where the two pictures differ by more than a rounding step, rows from the bottom up.
inline std::vector<ParticlePixel> ParticlePixelsAgainstPlain(const SavedFrame& withParticles, const SavedFrame& plain)
{
    std::vector<ParticlePixel> found;
    if (withParticles.width != plain.width || withParticles.height != plain.height || withParticles.pixels.size() != plain.pixels.size())
        return found;
    const float halfHeight = 4.0f * std::tan(30.0f * float(M_PI) / 180.0f);
    const float halfWidth = halfHeight * float(plain.width) / float(plain.height);
    for (int row = 0; row < plain.height; ++row)
        for (int column = 0; column < plain.width; ++column)
        {
            const size_t i = size_t(row) * size_t(plain.width) + size_t(column);
            const ColorRGBA32 a = withParticles.pixels[i], b = plain.pixels[i];
            if (std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) <= 8)
                continue;
            const float x = ((float(column) + 0.5f) / float(plain.width) * 2.0f - 1.0f) * halfWidth;
            const float y = ((float(row) + 0.5f) / float(plain.height) * 2.0f - 1.0f) * halfHeight;
            found.push_back(ParticlePixel{x, y, a.r, a.g, a.b});
        }
    return found;
}

// Whether a point lies in the band the emitter's edge spans: within 1.2 of it along x, 0.3 along y.
inline bool InEmitterBand(const ParticlePixel& p)
{
    return std::fabs(p.x) <= 1.2f && std::fabs(p.y - 2.0f) <= 0.3f;
}

// Whether a pixel shows a particle alone: the particles' colours run from red to blue without green,
// while the picture's edges blend them with the green of what lies beneath.
inline bool SolidParticle(const ParticlePixel& p)
{
    return p.g <= 16;
}

// The share of blue in a pixel's red and blue.
inline float Blueness(const ParticlePixel& p)
{
    return p.r + p.b > 0 ? float(p.b) / float(p.r + p.b) : 0.0f;
}

// Checks frame 3 and frame 40 of the emitter bundle against the plain sample's: the young particles
// red in the band, later spread below it, the older ones bluer and lower.
inline void ExpectParticlesFallingRedToBlue(const SavedFrame& early, const SavedFrame& earlyPlain, const SavedFrame& late, const SavedFrame& latePlain)
{
    for (const SavedFrame* frame : {&early, &earlyPlain, &late, &latePlain})
        ASSERT_TRUE(frame->read) << frame->run.output;
    const std::vector<ParticlePixel> young = ParticlePixelsAgainstPlain(early, earlyPlain);
    const std::vector<ParticlePixel> older = ParticlePixelsAgainstPlain(late, latePlain);
    ASSERT_FALSE(young.empty()) << "no particle drawn by frame 3\n" << early.run.output;
    size_t solidYoung = 0;
    for (const ParticlePixel& p : young)
    {
        ASSERT_TRUE(InEmitterBand(p)) << "frame 3: a particle pixel at " << p.x << ", " << p.y << " outside the emitter's band";
        if (!SolidParticle(p))
            continue;
        ++solidYoung;
        ASSERT_GT(p.r, p.b) << "frame 3: a young particle not red at " << p.x << ", " << p.y << ": " << p.r << ", " << p.g << ", " << p.b;
    }
    EXPECT_GT(solidYoung, 0u);
    // By frame 40 (more than a second at the player's 30 frames a second) the burst's particles have
    // died and the rate's have spread: particles lie below the band, where frame 3 had none.
    size_t belowBand = 0;
    for (const ParticlePixel& p : older)
        if (p.y < 1.7f)
            ++belowBand;
    EXPECT_GT(belowBand, 0u);
    std::vector<ParticlePixel> solid;
    for (const ParticlePixel& p : older)
        if (SolidParticle(p))
            solid.push_back(p);
    size_t blueBelow = 0;
    for (const ParticlePixel& p : solid)
        if (p.b > p.r && p.y < 1.7f)
            ++blueBelow;
    EXPECT_GT(blueBelow, 0u) << "frame 40: no blue particle below the band";
    // Lower means older: the lower half of the particle pixels is bluer than the upper half.
    std::vector<ParticlePixel> byHeight = solid;
    std::sort(byHeight.begin(), byHeight.end(), [](const ParticlePixel& a, const ParticlePixel& b) { return a.y < b.y; });
    const size_t half = byHeight.size() / 2;
    float lower = 0.0f, upper = 0.0f;
    for (size_t i = 0; i < byHeight.size(); ++i)
        (i < half ? lower : upper) += Blueness(byHeight[i]);
    ASSERT_GT(half, 0u);
    EXPECT_GT(lower / float(half), upper / float(byHeight.size() - half)) << "the lower particles are not the bluer ones";
}
