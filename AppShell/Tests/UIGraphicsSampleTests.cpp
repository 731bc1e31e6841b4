// The real player on the UI sample saving frame 3: the graphic raycaster finds the red image at its
// centre ("UISample: hit Red"), and the saved picture shows the red image, the raw image clipped by
// its rect mask (the texture's red near its lower-left corner, the clear colour past the mask near
// its lower-right one) and the green image only inside its stencil mask. Built twice: headless
// (without a display), and in a window under xvfb-run (VELTO_UI_GRAPHICS_IN_WINDOW); the canvas works
// in pixels from the bottom left, so the places are the same in both. The engine started in the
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
    WiredPlayer* s_UIGraphicsSamplePlayer = nullptr;

    ::testing::Environment* const s_UIGraphicsSampleEnvironment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_UI_BUNDLE, s_UIGraphicsSamplePlayer));

    constexpr Colour kGreen{0, 255, 0};

    size_t CountLines(const std::string& text, const std::string& line)
    {
        size_t count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size()))
            ++count;
        return count;
    }
}

TEST(UIGraphicsSampleProcessTest, TheThirdFrameShowsTheImagesClippedAndMaskedAndTheRedImageIsHit)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-ui-graphics-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "home");
    const std::string file = (folder / "frame.png").string();
    const std::vector<std::string> arguments = {"--bundle", VELTO_SAMPLE_UI_BUNDLE, "--frames", "3", "--save-frame", "3", file};
#ifdef VELTO_UI_GRAPHICS_IN_WINDOW
    const PlayerRun run = RunPlayer(arguments, (folder / "home").string());
    const char* mode = "(window)";
#else
    const PlayerRun run = RunPlayer(arguments, (folder / "home").string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    const char* mode = "(headless)";
#endif
    int width = 0, height = 0;
    std::vector<ColorRGBA32> pixels;
    const bool read = ReadSavedPNG(file, width, height, pixels);
    std::filesystem::remove_all(folder);

    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(mode)) << run.output;
    EXPECT_EQ(1u, CountLines(run.output, "UISample: hit Red")) << run.output;
    EXPECT_EQ(1u, CountLines(run.output, "UISample: hit ")) << run.output;
    ASSERT_TRUE(read) << run.output;
    ASSERT_GE(width, 560);  // the window fitted to its 1280 x 1024 screen is 576 wide
    auto at = [&](const Place& p) {
        const ColorRGBA32& c = pixels[size_t(p.y) * size_t(width) + size_t(p.x)];
        return Colour{c.r, c.g, c.b};
    };
    struct Expected
    {
        const char* what;
        Place place;
        Colour colour;
    };
    const Expected expected[] = {
        {"the red image's centre", {350, 90}, uisample::kRed},
        {"the raw image's lower-left corner, inside the rect mask", {145, 305}, uisample::kRed},
        {"the raw image's lower-right corner, past the rect mask", {335, 305}, uisample::kClear},
        {"the green image inside the mask", {500, 350}, kGreen},
        {"the green image left of the mask", {420, 350}, uisample::kClear},
        {"the green image above the mask", {500, 430}, uisample::kClear},
        {"the image's centre", uisample::kImageCentre, uisample::kOrange},
    };
    for (const Expected& e : expected)
        EXPECT_TRUE(uisample::Near(at(e.place), e.colour)) << e.what << ": " << at(e.place) << " at " << e.place.x << ", " << e.place.y;
}
