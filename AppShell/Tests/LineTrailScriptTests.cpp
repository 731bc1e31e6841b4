// The real player on the line, trail and projector bundle: after ten frames the saved picture shows
// the red-to-blue line, the yellow trail behind the object the trail script moves, and the quad's
// centre halved by the projector, each read at the screen point the script logged for it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

TEST(LineTrailScriptProcessTest, TheTenthFrameShowsTheLineTheTrailAndTheProjectedQuad)
{
    const SavedFrame frame = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/LineTrailScript", 10, "line-trail");
    const PlayerRun& run = frame.run;
    EXPECT_EQ(0, run.exitCode) << run.output;

    const int width = frame.width, height = frame.height;
    const std::vector<ColorRGBA32>& pixels = frame.pixels;
    const bool read = frame.read;
    ASSERT_TRUE(read) << run.output;

    struct Case
    {
        const char* name;
        int r, g, b;
    };
    // The clear colour is the sample camera's (0.25, 0.5, 0.75); the quad's corner keeps its white
    // texel; under the projector its orange centre (255, 128, 0) is halved.
    const Case cases[] = {
        {"line middle", 128, 0, 128},    {"line start", 255, 0, 0},   {"line end", 0, 0, 255},      {"trail behind", 255, 255, 0},
        {"trail ahead", 64, 128, 191},   {"quad centre", 128, 64, 0}, {"quad corner", 255, 255, 255},
    };
    for (const Case& c : cases)
    {
        const std::string logged = std::string("TrailScript: ") + c.name + " at ";
        const size_t at = run.output.find(logged);
        ASSERT_NE(std::string::npos, at) << c.name << "\n" << run.output;
        int x = -1, y = -1;
        ASSERT_EQ(2, std::sscanf(run.output.c_str() + at + logged.size(), "%d,%d", &x, &y)) << c.name;
        ASSERT_TRUE(x >= 0 && x < width && y >= 0 && y < height) << c.name << ": " << x << ", " << y;
        // Rows from the bottom up, as the screen counts them.
        const ColorRGBA32& p = pixels[size_t(y) * size_t(width) + size_t(x)];
        EXPECT_TRUE(std::abs(p.r - c.r) <= 3 && std::abs(p.g - c.g) <= 3 && std::abs(p.b - c.b) <= 3)
            << c.name << ": " << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << "; expected " << c.r << ", " << c.g << ", " << c.b;
    }
}
