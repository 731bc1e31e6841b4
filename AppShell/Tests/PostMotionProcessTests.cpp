// The real player on the game bundle written with --play-test PostMotion: the stack's frame blending
// (0.5) leaves, within 10 px behind the moving white square, a grey between the black background
// and white, and nothing ahead of it; headless and in a window under xvfb-run.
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
        // The square's present extent on the middle column (it moves up and down): what the current
        // frame's white dominates.
        auto at = [&](int y) { return int(pixels[size_t(y) * size_t(width) + size_t(width / 2)].r); };
        int first = -1, last = -1;
        for (int y = 0; y < height; ++y)
            if (at(y) >= 128)
            {
                first = first < 0 ? y : first;
                last = y;
            }
        ASSERT_GE(first, 10) << tag;
        ASSERT_LT(last, height - 10) << tag;
        // Within 10 px on one side lies the trail, on the other the plain background.
        int before = 0, after = 0;
        for (int d = 1; d <= 10; ++d)
        {
            before = std::max(before, at(first - d));
            after = std::max(after, at(last + d));
        }
        const int trail = std::max(before, after), ahead = std::min(before, after);
        EXPECT_GT(trail, 8) << tag << ": before " << before << " after " << after;
        EXPECT_LT(trail, 247) << tag << ": before " << before << " after " << after;
        EXPECT_LE(ahead, 8) << tag << ": before " << before << " after " << after;
    }
}
