// The launch-screen bundle in the real player in a window under xvfb-run: the player settings' 750 x
// 1334 window fitted into the 1280 x 1024 screen is 576 x 1024 points at scale 1, which matches no
// size of the launch-image list, so the last name, "LaunchImage" (all green), fills the window; the
// silent first frame still shows it with the indicator swapped into the window, the first presented
// frame shows the game.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "Testing/ContentBuilder/LaunchScreenWriter.h"

namespace
{
    bool NearLaunchWindowColour(const ColorRGBA32& p, const uint8_t* c, int tolerance)
    {
        return std::abs(int(p.r) - int(c[0])) <= tolerance && std::abs(int(p.g) - int(c[1])) <= tolerance &&
               std::abs(int(p.b) - int(c[2])) <= tolerance;
    }
}

TEST(LaunchScreenWindowProcessTest, TheWindowShowsTheLaunchImageUntilTheGamesFirstFrame)
{
    const SavedFrame first = RunPlayerSavingFrame(VELTO_LAUNCH_SCREEN_BUNDLE, 1, "launch-window-1", false);
    EXPECT_EQ(0, first.run.exitCode) << first.run.output;
    ASSERT_TRUE(first.read) << first.run.output;
    EXPECT_NE(std::string::npos, first.run.output.find("(window)")) << first.run.output;
    ASSERT_EQ(576, first.width);
    ASSERT_EQ(1024, first.height);
    const int corners[4][2] = {{1, 1}, {574, 1}, {1, 1022}, {574, 1022}};
    for (const auto& c : corners)
    {
        const ColorRGBA32& p = first.pixels[size_t(c[1]) * size_t(first.width) + size_t(c[0])];
        EXPECT_TRUE(NearLaunchWindowColour(p, contentbuilder::kLaunchImageFallback, 3)) << c[0] << ", " << c[1] << ": " << int(p.r) << " " << int(p.g) << " " << int(p.b);
    }
    int white = 0;
    for (int y = 512 - 20; y <= 512 + 20; ++y)
        for (int x = 288 - 20; x <= 288 + 20; ++x)
        {
            const ColorRGBA32& p = first.pixels[size_t(y) * size_t(first.width) + size_t(x)];
            white += p.r > 235 && p.g > 235 && p.b > 235 ? 1 : 0;
        }
    EXPECT_GT(white, 40);

    const SavedFrame second = RunPlayerSavingFrame(VELTO_LAUNCH_SCREEN_BUNDLE, 2, "launch-window-2", false);
    EXPECT_EQ(0, second.run.exitCode) << second.run.output;
    ASSERT_TRUE(second.read) << second.run.output;
    for (const auto& c : corners)
    {
        const ColorRGBA32& p = second.pixels[size_t(c[1]) * size_t(second.width) + size_t(c[0])];
        EXPECT_FALSE(NearLaunchWindowColour(p, contentbuilder::kLaunchImageFallback, 30)) << c[0] << ", " << c[1];
    }
}
