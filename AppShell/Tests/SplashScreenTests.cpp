// The splash bundle in the real player: the sprite sample with the splash screen on (background
// (0.9, 0.9, 0.9), logo style 1, full overlay, one 3-second logo). Its first frames show the splash
// over the scene: the background darkened to about half grey covers the whole screen while the
// logo is still fading in at the centre.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

TEST(SplashScreenPlayerProcessTest, TheThirdFrameShowsTheDarkenedBackgroundOverTheScene)
{
    const SavedFrame frame = RunPlayerSavingFrame(VELTO_SPLASH_SCREEN_BUNDLE, 3, "splash-screen");
    const PlayerRun& run = frame.run;
    EXPECT_EQ(0, run.exitCode) << run.output;
    ASSERT_TRUE(frame.read) << run.output;
    ASSERT_EQ(750, frame.width);
    ASSERT_EQ(1334, frame.height);
    // Both corners lie outside the logo's area; the scene's clear colour would show there without the splash.
    const struct
    {
        const char* name;
        int x, y;
    } corners[] = {{"bottom left", 0, 0}, {"top right", frame.width - 1, frame.height - 1}};
    for (const auto& corner : corners)
    {
        const ColorRGBA32& p = frame.pixels[size_t(corner.y) * size_t(frame.width) + size_t(corner.x)];
        EXPECT_LE(std::abs(int(p.r) - 128), 3) << corner.name << ": " << int(p.r);
        EXPECT_LE(std::abs(int(p.g) - 128), 3) << corner.name << ": " << int(p.g);
        EXPECT_LE(std::abs(int(p.b) - 128), 3) << corner.name << ": " << int(p.b);
    }
}
