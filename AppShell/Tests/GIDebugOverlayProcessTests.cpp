// The real player on the realtime GI sample with the GI debug overlay switched on
// (VELTO_GI_DEBUG=3, irradiance, auto-cycle): the saved frame shows the irradiance texture in the
// rectangle at (5, 5) inside its white frame at (4, 4) where the sky shows without the overlay, and
// the player ends normally, the overlay's snapshot textures built, replaced and released on the way.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

TEST(GIDebugOverlayProcessTest, ThePlayerRunsAndEndsNormallyWithTheOverlayOn)
{
    ASSERT_EQ(0, setenv("VELTO_GI_DEBUG", "3", 1));
    const SavedFrame saved = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/RealtimeGI", 120, "gi-debug-overlay");
    unsetenv("VELTO_GI_DEBUG");
    EXPECT_EQ(0, saved.run.exitCode) << saved.run.output;
    EXPECT_TRUE(saved.read) << saved.run.output;
    EXPECT_EQ(0u, Occurrences(saved.run.output, "Explicitly handle all the GI texture types")) << saved.run.output;
    ASSERT_GT(saved.width, 40);
    ASSERT_GT(saved.height, 40);

    const SavedFrame plain = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/RealtimeGI", 120, "gi-debug-overlay-off");
    ASSERT_TRUE(plain.read) << plain.run.output;
    ASSERT_EQ(saved.width, plain.width);
    // Half-way down the left edge: the frame's column (the saved picture may be resampled by a
    // pixel), then the texture, where the run without the overlay shows the same sky on both.
    const int row = saved.height / 2;
    auto at = [row](const SavedFrame& frame, int column) { return frame.pixels[size_t(row) * size_t(frame.width) + size_t(column)]; };
    bool framed = false;
    for (int column = 2; column <= 6; ++column)
    {
        const ColorRGBA32 p = at(saved, column);
        framed = framed || (p.r >= 150 && p.g >= 150 && p.b >= 150);
    }
    EXPECT_TRUE(framed);
    const ColorRGBA32 inside = at(saved, 20), sky = at(plain, 20);
    EXPECT_TRUE(NearColour(at(plain, 4), sky.r, sky.g, sky.b));
    EXPECT_FALSE(NearColour(inside, sky.r, sky.g, sky.b)) << int(inside.r) << " " << int(inside.g) << " " << int(inside.b);
    EXPECT_FALSE(inside.r >= 150 && inside.g >= 150 && inside.b >= 150);
}
