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
    WiredPlayer* s_UISampleTextWindowPlayer = nullptr;

    ::testing::Environment* const s_UISampleTextWindowEnvironment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_UI_BUNDLE, s_UISampleTextWindowPlayer));

    // The real player in the window saving frame 3, and the picture it saved.
    struct WindowFrame
    {
        PlayerRun run;
        bool read = false;
        int width = 0, height = 0;
        std::vector<ColorRGBA32> pixels;
        Colour At(const Place& place) const
        {
            const ColorRGBA32& p = pixels[size_t(place.y) * size_t(width) + size_t(place.x)];
            return Colour{p.r, p.g, p.b};
        }
    };
    WindowFrame SaveThirdFrameInWindow(const std::string& tag)
    {
        const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-" + tag + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "home");
        const std::string file = (folder / "frame.png").string();
        WindowFrame frame;
        frame.run = RunPlayer({"--bundle", VELTO_SAMPLE_UI_BUNDLE, "--frames", "3", "--save-frame", "3", file}, (folder / "home").string());
        frame.read = ReadSavedPNG(file, frame.width, frame.height, frame.pixels);
        std::filesystem::remove_all(folder);
        return frame;
    }
}

TEST(UISampleTextWindowTest, TheSavedThirdFrameShowsTheTitleInAWindow)
{
    ASSERT_NE(nullptr, s_UISampleTextWindowPlayer);
    const WindowFrame frame = SaveThirdFrameInWindow("ui-title-window");
    EXPECT_EQ(0, frame.run.exitCode) << frame.run.output;
    EXPECT_NE(std::string::npos, frame.run.output.find("(window)")) << frame.run.output;
    ASSERT_TRUE(frame.read) << frame.run.output;
    const int width = frame.width, height = frame.height;
    auto at = [&](const Place& place) { return frame.At(place); };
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
    ASSERT_NE(nullptr, s_UISampleTextWindowPlayer);
    const WindowFrame frame = SaveThirdFrameInWindow("ui-controls-window");
    EXPECT_EQ(0, frame.run.exitCode) << frame.run.output;
    ASSERT_TRUE(frame.read) << frame.run.output;
    const int width = frame.width, height = frame.height;
    auto at = [&](const Place& place) { return frame.At(place); };
    for (auto [place, colour] : {std::pair{uisample::kImageCentre, uisample::kOrange}, std::pair{uisample::kImageCorner, uisample::kRed},
                                 std::pair{uisample::FromTop(uisample::kLabelStemOfL, height), uisample::kWhite},
                                 std::pair{uisample::FromTop(uisample::kLabelHoleOfO, height), uisample::kClear}})
        EXPECT_TRUE(uisample::Near(at(place), colour)) << at(place) << " at " << place.x << ", " << place.y << " of " << width << " x " << height;
}
