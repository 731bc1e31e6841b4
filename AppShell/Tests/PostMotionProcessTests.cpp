// The real player on the game bundle written with --play-test PostMotion: the stack's frame blending
// (0.5) leaves, 10 px behind the moving white square, a grey between the black
// background and white, and nothing ahead of it; headless and in a window under xvfb-run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

TEST(PostMotionProcessTest, FrameBlendingLeavesAFadingTrailBehindTheSquare)
{
    for (bool inWindow : {false, true})
    {
        const std::string tag = inWindow ? "post-motion-window" : "post-motion";
        const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / (tag + "-" + std::to_string(getpid()) + ".png");
        const PlayerRun run = RunPlayerInShell("--bundle '" + std::string(VELTO_POST_MOTION_BUNDLE) + "' --frames 30 --save-frame 30 '" + file.string() + "'",
                                            inWindow, tag);
        EXPECT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(std::vector<std::string>(), GameRunErrorLines(run.output)) << run.output;
        int width = 0, height = 0;
        std::vector<ColorRGBA32> pixels;
        const bool read = ReadSavedPNG(file.string(), width, height, pixels);
        std::filesystem::remove(file);
        ASSERT_TRUE(read) << run.output;
        // The square's present extent on the middle row: what the current frame's white dominates.
        const ColorRGBA32* row = &pixels[size_t(height / 2) * size_t(width)];
        int first = -1, last = -1;
        for (int x = 0; x < width; ++x)
            if (row[x].r >= 128)
            {
                first = first < 0 ? x : first;
                last = x;
            }
        ASSERT_GE(first, 10) << tag;
        ASSERT_LT(last, width - 10) << tag;
        const int left = row[first - 10].r, right = row[last + 10].r;
        // One side holds the trail, the other the plain background.
        const int trail = std::max(left, right), ahead = std::min(left, right);
        EXPECT_GT(trail, 8) << tag << ": left " << left << " right " << right;
        EXPECT_LT(trail, 247) << tag << ": left " << left << " right " << right;
        EXPECT_LE(ahead, 8) << tag << ": left " << left << " right " << right;
    }
}
