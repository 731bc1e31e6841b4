// The real player in a window (under the X server xvfb-run starts for the test) on the UI sample:
// frame 3 saved at the window's pixel size shows the title's "l" stem white and the hole of its "o"
// the clear colour, at the 750 x 1334 frame's places scaled to the window. The engine started in the
// test's process (without a window) decodes the saved picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "AppShell/Tests/UISampleTitleSupport.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"

using uisample::Colour;
using uisample::Place;

namespace
{
    WiredPlayer* s_Player = nullptr;

    ::testing::Environment* const s_Environment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_UI_BUNDLE, s_Player));
}

TEST(UISampleTextWindowTest, TheSavedThirdFrameShowsTheTitleInAWindow)
{
    ASSERT_NE(nullptr, s_Player);
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-ui-title-window-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "home");
    const std::string file = (folder / "frame.png").string();
    const PlayerRun run = RunPlayer({"--bundle", VELTO_SAMPLE_UI_BUNDLE, "--frames", "3", "--save-frame", "3", file}, (folder / "home").string());
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("(window)")) << run.output;
    int width = 0, height = 0;
    std::vector<ColorRGBA32> pixels;
    const bool read = ReadSavedPNG(file, width, height, pixels);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(read) << run.output;
    auto at = [&](const Place& place) {
        const ColorRGBA32& p = pixels[size_t(place.y) * size_t(width) + size_t(place.x)];
        return Colour{p.r, p.g, p.b};
    };
    const Place stem = uisample::Scaled(uisample::kStemOfL, width, height);
    const Place hole = uisample::Scaled(uisample::kHoleOfO, width, height);
    const Colour stemColour = at(stem), holeColour = at(hole);
    EXPECT_TRUE(uisample::Near(stemColour, uisample::kWhite)) << stemColour.r << ", " << stemColour.g << ", " << stemColour.b << " at " << stem.x << ", "
                                                              << stem.y << " of " << width << " x " << height;
    EXPECT_TRUE(uisample::Near(holeColour, uisample::kClear)) << holeColour.r << ", " << holeColour.g << ", " << holeColour.b << " at " << hole.x << ", "
                                                              << hole.y << " of " << width << " x " << height;
}

// The canvas's image and label in the window's frame: the canvas works in pixels, so the image
// keeps its places from the bottom left and the label its distance from the top.
TEST(UISampleTextWindowTest, TheSavedThirdFrameShowsTheCanvasControlsInAWindow)
{
    ASSERT_NE(nullptr, s_Player);
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-ui-controls-window-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "home");
    const std::string file = (folder / "frame.png").string();
    const PlayerRun run = RunPlayer({"--bundle", VELTO_SAMPLE_UI_BUNDLE, "--frames", "3", "--save-frame", "3", file}, (folder / "home").string());
    EXPECT_EQ(0, run.exitCode) << run.output;
    int width = 0, height = 0;
    std::vector<ColorRGBA32> pixels;
    const bool read = ReadSavedPNG(file, width, height, pixels);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(read) << run.output;
    auto at = [&](const Place& place) {
        const ColorRGBA32& p = pixels[size_t(place.y) * size_t(width) + size_t(place.x)];
        return Colour{p.r, p.g, p.b};
    };
    for (auto [place, colour] : {std::pair{uisample::kImageCentre, uisample::kOrange}, std::pair{uisample::kImageCorner, uisample::kRed},
                                 std::pair{uisample::FromTop(uisample::kLabelStemOfL, height), uisample::kWhite},
                                 std::pair{uisample::FromTop(uisample::kLabelHoleOfO, height), uisample::kClear}})
        EXPECT_TRUE(uisample::Near(at(place), colour)) << at(place) << " at " << place.x << ", " << place.y << " of " << width << " x " << height;
}
