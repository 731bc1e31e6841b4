// The real player on the UI sample worked by its controls driver
// (build/PlayerTestBundles/UIControlsScript) for 12 frames, saving frame 12: the button clicked at
// frames 4 and 5 logs "UISample: clicked" once; the slider's handle pressed at frame 6, moved to 75%
// of the track at frame 7 and released at frame 8 leaves the last "UISample: slider" value at 0.75;
// in the picture the fill's orange lies just left of 75% of the track and the track's dark grey just
// right of it (past the handle). Built twice with the image click's test: headless, and in a window
// under xvfb-run (VELTO_UI_CLICK_IN_WINDOW); the engine started in the test's own process decodes the
// picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"

namespace
{
    // The engine in the test's own process decodes the saved picture; the image click's test runs
    // beside it.
    WiredPlayer* s_UIControlsProcessPlayer = nullptr;
    ::testing::Environment* const s_UIControlsProcessEnvironment = ::testing::AddGlobalTestEnvironment(
        new WiredPlayerEnvironment(VELTO_SAMPLE_ONE_SCENE_BUNDLE, s_UIControlsProcessPlayer, {"UIControlsProcessTests.cpp", "UIClickTests.cpp"}));

    struct Track
    {
        float left = 0, bottom = 0, width = 0, height = 0;
        int screenWidth = 0, screenHeight = 0;
    };

    bool LoggedTrack(const std::string& output, Track& track)
    {
        const size_t at = output.find("UIControlsScript: track ");
        return at != std::string::npos && std::sscanf(output.c_str() + at, "UIControlsScript: track left %f bottom %f width %f height %f screen %d x %d",
                                                      &track.left, &track.bottom, &track.width, &track.height, &track.screenWidth,
                                                      &track.screenHeight) == 6;
    }

    // The value of the last "UISample: slider <value>" line; false without one.
    bool LastSliderValue(const std::string& output, float& value)
    {
        const std::string line = "UISample: slider ";
        const size_t at = output.rfind(line);
        return at != std::string::npos && std::sscanf(output.c_str() + at + line.size(), "%f", &value) == 1;
    }

    bool Near(const ColorRGBA32& c, int r, int g, int b)
    {
        return std::abs(int(c.r) - r) <= 8 && std::abs(int(c.g) - g) <= 8 && std::abs(int(c.b) - b) <= 8;
    }
}

TEST(UIControlsProcessTest, TheDriverClicksTheButtonOnceAndDragsTheSliderToThreeQuarters)
{
#ifdef VELTO_UI_CLICK_IN_WINDOW
    const SavedFrame saved = RunPlayerSavingFrame(VELTO_UI_CONTROLS_BUNDLE, 12, "ui-controls", false);
    const char* mode = "(window)";
#else
    const SavedFrame saved = RunPlayerSavingFrame(VELTO_UI_CONTROLS_BUNDLE, 12, "ui-controls");
    const char* mode = "(headless)";
#endif
    const PlayerRun& run = saved.run;
    const int width = saved.width, height = saved.height;
    const std::vector<ColorRGBA32>& pixels = saved.pixels;

    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(mode)) << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, "UISample: clicked")) << run.output;
    float value = -1;
    ASSERT_TRUE(LastSliderValue(run.output, value)) << run.output;
    EXPECT_NEAR(0.75f, value, 0.01f) << run.output;

    Track track;
    ASSERT_TRUE(LoggedTrack(run.output, track)) << run.output;
    ASSERT_TRUE(saved.read) << run.output;
    ASSERT_EQ(track.screenWidth, width);
    ASSERT_EQ(track.screenHeight, height);
    // Rows from the bottom, as the screen's pixels count. The handle is 16 units wide on a 240 unit
    // track: 5% of the track to either side lies clear of it.
    const int y = int(track.bottom + track.height * 0.5f);
    const int fillX = int(track.left + track.width * 0.70f), trackX = int(track.left + track.width * 0.80f);
    const ColorRGBA32& fill = pixels[size_t(y) * size_t(width) + size_t(fillX)];
    const ColorRGBA32& rest = pixels[size_t(y) * size_t(width) + size_t(trackX)];
    EXPECT_TRUE(Near(fill, 255, 128, 0)) << "fill at " << fillX << ", " << y << ": " << int(fill.r) << " " << int(fill.g) << " " << int(fill.b);
    EXPECT_TRUE(Near(rest, 51, 51, 51)) << "track at " << trackX << ", " << y << ": " << int(rest.r) << " " << int(rest.g) << " " << int(rest.b);
}
