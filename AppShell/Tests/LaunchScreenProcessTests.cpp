// The launch-screen bundle in the real player, headless: its folder holds "LaunchImage-800-667h@2x.png"
// (upper half red, lower half blue), the headless screen's first match, and "LaunchImage.png" (green),
// which comes later in the list; its player settings ask for the large white loading indicator. The
// first frame is silent, so the display still shows the launch screen; the second is the game's.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "Testing/ContentBuilder/LaunchScreenWriter.h"

namespace
{
    bool NearLaunchColour(const ColorRGBA32& p, const uint8_t* c, int tolerance)
    {
        return std::abs(int(p.r) - int(c[0])) <= tolerance && std::abs(int(p.g) - int(c[1])) <= tolerance &&
               std::abs(int(p.b) - int(c[2])) <= tolerance;
    }

    // Near-white pixels in a square of the given half side around (x, y) (rows from the bottom up).
    int CountWhiteAround(const SavedFrame& frame, int x, int y, int half)
    {
        int count = 0;
        for (int row = y - half; row <= y + half; ++row)
            for (int column = x - half; column <= x + half; ++column)
            {
                if (row < 0 || column < 0 || row >= frame.height || column >= frame.width)
                    continue;
                const ColorRGBA32& p = frame.pixels[size_t(row) * size_t(frame.width) + size_t(column)];
                count += p.r > 235 && p.g > 235 && p.b > 235 ? 1 : 0;
            }
        return count;
    }
}

TEST(LaunchScreenPlayerProcessTest, TheSilentFirstFrameShowsTheLaunchImageWithTheIndicatorAtItsCentre)
{
    const SavedFrame frame = RunPlayerSavingFrame(VELTO_LAUNCH_SCREEN_BUNDLE, 1, "launch-screen-1");
    EXPECT_EQ(0, frame.run.exitCode) << frame.run.output;
    ASSERT_TRUE(frame.read) << frame.run.output;
    ASSERT_EQ(750, frame.width);
    ASSERT_EQ(1334, frame.height);
    // The image fills the screen the right way up: its upper half over the upper half.
    const struct
    {
        const char* name;
        int x, y;
        const uint8_t* colour;
    } points[] = {{"bottom left", 2, 2, contentbuilder::kLaunchImageBottom},
                  {"bottom right", 747, 300, contentbuilder::kLaunchImageBottom},
                  {"top left", 2, 1331, contentbuilder::kLaunchImageTop},
                  {"top right", 747, 1000, contentbuilder::kLaunchImageTop}};
    for (const auto& point : points)
    {
        const ColorRGBA32& p = frame.pixels[size_t(point.y) * size_t(frame.width) + size_t(point.x)];
        EXPECT_TRUE(NearLaunchColour(p, point.colour, 3)) << point.name << ": " << int(p.r) << " " << int(p.g) << " " << int(p.b);
        EXPECT_FALSE(NearLaunchColour(p, contentbuilder::kLaunchImageFallback, 40)) << point.name;
    }
    // The large indicator (37 points, 74 pixels) spins at the centre and nowhere else.
    EXPECT_GT(CountWhiteAround(frame, 375, 667, 40), 200);
    EXPECT_EQ(0, CountWhiteAround(frame, 375, 667 + 120, 30));
    EXPECT_EQ(0, CountWhiteAround(frame, 375 - 150, 667, 30));
}

TEST(LaunchScreenPlayerProcessTest, TheGamesFirstPresentedFrameShowsNoLaunchScreen)
{
    const SavedFrame frame = RunPlayerSavingFrame(VELTO_LAUNCH_SCREEN_BUNDLE, 2, "launch-screen-2");
    EXPECT_EQ(0, frame.run.exitCode) << frame.run.output;
    ASSERT_TRUE(frame.read) << frame.run.output;
    for (const int row : {2, 300, 1000, 1331})
        for (const int column : {2, 747})
        {
            const ColorRGBA32& p = frame.pixels[size_t(row) * size_t(frame.width) + size_t(column)];
            EXPECT_FALSE(NearLaunchColour(p, contentbuilder::kLaunchImageTop, 30)) << column << ", " << row;
            EXPECT_FALSE(NearLaunchColour(p, contentbuilder::kLaunchImageBottom, 30)) << column << ", " << row;
        }
    EXPECT_EQ(0, CountWhiteAround(frame, 375, 667, 40));
}
