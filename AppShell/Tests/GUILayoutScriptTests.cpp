// The real player, headless, on the automatic-layout GUI driver's bundle
// (build/PlayerTestBundles/GUILayoutScript): one area laid out with a three-button toolbar, a scroll
// view of 40 labels, a slider and a text field. The script taps the third button, holds the scroll
// view's down arrow for ten frames, taps the field and types "abc" through SDL's event queue (the
// player's text fields take the touch keyboard's path, so the text comes through the shell's
// keyboard). It logs what the controls returned and ends by its own quit with exit code 0; the frame
// saved before the quit shows the third button in the skin's "on" look (the picture is decoded here
// without an engine).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "Testing/ContentBuilder/GUISkinWriter.h"
#include "Testing/PlayerScripts/GUILayoutScript.h"

namespace
{
    // The skin's button "on" texture (its onNormal state).
    constexpr int kGUILayoutOnTextureIndex = 4;
}

TEST(GUILayoutScriptTest, TheControlsAnswerTapsHoldAndTextAndTheThirdButtonShowsSelected)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-gui-layout-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "home");
    const std::string file = (folder / "frame.png").string();
    const std::vector<std::string> arguments = {"--bundle", std::string(VELTO_TEST_BUNDLES) + "/GUILayoutScript", "--save-frame",
                                                std::to_string(PlayerTests::kGUILayoutScriptSavedFrame), file};
    const PlayerRun run = RunPlayer(arguments, (folder / "home").string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    int width = 0, height = 0;
    std::vector<ColorRGBA32> pixels;
    const bool read = ReadSavedPNG(file, width, height, pixels);
    std::filesystem::remove_all(folder);

    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("GUILayoutScript: done")) << run.output;
    const size_t result = run.output.find("GUILayoutScript: toolbar 2 scroll ");
    ASSERT_NE(std::string::npos, result) << run.output;
    float scroll = -1.0f;
    char field[16] = {};
    ASSERT_EQ(2, std::sscanf(run.output.c_str() + result, "GUILayoutScript: toolbar 2 scroll %f field %15s", &scroll, field)) << run.output;
    EXPECT_GT(scroll, 0.0f) << run.output;
    EXPECT_EQ(0.0f, std::fmod(scroll, 10.0f)) << run.output;
    EXPECT_STREQ("abc", field) << run.output;

    // The third of the toolbar's three buttons, at the rectangle the script logged (GUI pixels from
    // the top left of the screen it logged; the picture's rows run from the bottom).
    ASSERT_TRUE(read) << run.output;
    int screenWidth = 0, screenHeight = 0;
    const size_t screen = run.output.find("GUILayoutScript: screen ");
    ASSERT_NE(std::string::npos, screen) << run.output;
    ASSERT_EQ(2, std::sscanf(run.output.c_str() + screen, "GUILayoutScript: screen %d x %d", &screenWidth, &screenHeight));
    float bar[4] = {};
    const size_t placed = run.output.find("GUILayoutScript: toolbar (");
    ASSERT_NE(std::string::npos, placed) << run.output;
    ASSERT_EQ(4, std::sscanf(run.output.c_str() + placed, "GUILayoutScript: toolbar (%f, %f, %f, %f)", &bar[0], &bar[1], &bar[2], &bar[3]));
    ASSERT_GT(screenWidth, 0);
    ASSERT_GT(screenHeight, 0);
    auto at = [&](float guiX, float guiY) -> const ColorRGBA32& {
        const int x = int(guiX * float(width) / float(screenWidth));
        const int y = int(guiY * float(height) / float(screenHeight));
        return pixels[size_t(height - 1 - y) * size_t(width) + size_t(x)];
    };
    uint8_t on[3], normal[3];
    contentbuilder::GUISkinTextureColour(kGUILayoutOnTextureIndex, on);
    contentbuilder::GUISkinTextureColour(contentbuilder::kGUISkinButtonTextureIndex, normal);
    // Above the buttons' text: the third in the on colour, the first in the normal one.
    const float y = bar[1] + bar[3] * 0.2f;
    for (const auto& [x, colour] : {std::pair{bar[0] + bar[2] * 5.0f / 6.0f, on}, std::pair{bar[0] + bar[2] / 6.0f, normal}})
    {
        const ColorRGBA32& c = at(x, y);
        EXPECT_TRUE(NearColour(c, colour[0], colour[1], colour[2])) << int(c.r) << " " << int(c.g) << " " << int(c.b) << " at " << x << ", " << y;
    }
}
