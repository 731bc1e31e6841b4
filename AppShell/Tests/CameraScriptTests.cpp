// The real player on the camera script's bundle: the script clears the sample camera to red, renders
// it into a render texture and logs what it read back, draws the sample quad's mesh again in magenta
// from a command buffer after everything else, and draws a green corner in immediate mode from a
// post-render handler. The saved third frame shows each where the script put it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

TEST(CameraScriptProcessTest, TheFrameShowsTheRedClearTheCommandBufferQuadAndTheImmediateCorner)
{
    const SavedFrame frame = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/CameraScript", 3, "camera-script");
    const PlayerRun& run = frame.run;
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, "CameraScript: texture centre 255,128,0 corner 255,0,0\n")) << run.output;
    int pointX = -1, pointY = -1;
    const size_t logged = run.output.find("CameraScript: command buffer quad at ");
    ASSERT_NE(std::string::npos, logged) << run.output;
    ASSERT_EQ(2, std::sscanf(run.output.c_str() + logged, "CameraScript: command buffer quad at %d,%d", &pointX, &pointY)) << run.output;

    const int width = frame.width, height = frame.height;
    const std::vector<ColorRGBA32>& pixels = frame.pixels;
    const bool read = frame.read;
    ASSERT_TRUE(read) << run.output;
    ASSERT_GT(width, 20);
    ASSERT_GT(height, 20);
    ASSERT_TRUE(pointX >= 0 && pointX < width && pointY >= 0 && pointY < height) << pointX << ", " << pointY;

    struct Case
    {
        const char* where;
        int x, y;
        int r, g, b;
    };
    // Rows from the bottom up, as the screen counts them.
    const Case cases[] = {
        {"top right", width - 1, height - 1, 255, 0, 0},
        {"top left", width / 20, height - 1 - height / 20, 0, 255, 0},
        {"command buffer quad", pointX, pointY, 255, 0, 255},
        {"centre", width / 2, height / 2, 255, 128, 0},
    };
    for (const Case& c : cases)
    {
        const ColorRGBA32& p = pixels[size_t(c.y) * size_t(width) + size_t(c.x)];
        EXPECT_TRUE(std::abs(p.r - c.r) <= 2 && std::abs(p.g - c.g) <= 2 && std::abs(p.b - c.b) <= 2)
            << c.where << ": " << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << "; expected " << c.r << ", " << c.g << ", " << c.b;
    }
}
