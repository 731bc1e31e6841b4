// The real player on the game's bundle with "PostTest" first: a grey frame with a white square under
// the camera's "GameLook" profile, headless and in a window under xvfb-run. The saved fifth frame's
// corner is darkened by the vignette below the grey at an edge's midpoint, and the bloom lights a
// pixel 20 pixels outside the square above the grey.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

namespace
{
    int Brightness(const ColorRGBA32& p) { return int(p.r) + int(p.g) + int(p.b); }

    // The square's right edge on the picture's middle row: the first pixel from the centre outwards
    // that is no longer near-white.
    int SquareRightEdge(const std::vector<ColorRGBA32>& pixels, int width, int height)
    {
        const size_t row = size_t(height / 2) * size_t(width);
        for (int x = width / 2; x < width; ++x)
            if (Brightness(pixels[row + size_t(x)]) < 3 * 200)
                return x;
        return width;
    }
}

TEST(PostProcessingProcessTest, GameLookDarkensTheCornersAndBloomsTheSquareHeadlessAndInAWindow)
{
    for (bool inWindow : {false, true})
    {
        const std::string tag = inWindow ? "post-test-window" : "post-test";
        const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / (tag + "-" + std::to_string(getpid()) + ".png");
        const PlayerRun run =
            RunPlayerInShell("--bundle '" + std::string(VELTO_POST_TEST_BUNDLE) + "' --frames 5 --save-frame 5 '" + file.string() + "'", inWindow, tag);
        EXPECT_EQ(0, run.exitCode) << run.output;
        int width = 0, height = 0;
        std::vector<ColorRGBA32> pixels;
        const bool read = ReadSavedPNG(file.string(), width, height, pixels);
        std::filesystem::remove(file);
        ASSERT_TRUE(read) << run.output;
        ASSERT_GT(width, 64);
        ASSERT_GT(height, 64);
        auto at = [&](int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; };
        const ColorRGBA32 corner = at(1, 1);
        const ColorRGBA32 edgeMiddle = at(1, height / 2);
        EXPECT_LT(Brightness(corner), Brightness(edgeMiddle))
            << tag << ": corner " << int(corner.r) << " edge " << int(edgeMiddle.r);
        const int edge = SquareRightEdge(pixels, width, height);
        ASSERT_LT(edge + 20, width) << tag;
        const ColorRGBA32 outside = at(edge + 20, height / 2);
        // The grey far from the square on the same row, inside the vignette's flat middle.
        const ColorRGBA32 grey = at(edge + (width - edge) / 2, height / 2);
        EXPECT_GT(Brightness(outside), Brightness(grey)) << tag << ": 20 px outside " << int(outside.r) << " grey " << int(grey.r);
    }
}
