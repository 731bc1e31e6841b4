// The real player on the GUI driver's bundle (build/PlayerTestBundles/GUIScript): the script's OnGUI
// draws a box and the button "Press" in the built-in skin; its Update presses and releases the left
// button at the button's centre through SDL's event queue. The click is logged once and the player
// ends by the script's quit with exit code 0. Frame 4, saved before the press, shows the button's
// skin texture at its centre line and the text in the button style's text colour. Built twice:
// headless, and in a window under xvfb-run (VELTO_UI_CLICK_IN_WINDOW); the engine started in the
// test's own process decodes the picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Testing/ContentBuilder/GUISkinWriter.h"
#include "Testing/PlayerScripts/GUIScript.h"

namespace
{
    WiredPlayer* s_GUIScriptPlayer = nullptr;
    ::testing::Environment* const s_GUIScriptEnvironment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_ONE_SCENE_BUNDLE, s_GUIScriptPlayer));

#ifdef VELTO_UI_CLICK_IN_WINDOW
    constexpr bool kGUIScriptHeadless = false;
    const char* const kGUIScriptMode = "(window)";
#else
    constexpr bool kGUIScriptHeadless = true;
    const char* const kGUIScriptMode = "(headless)";
#endif

    bool GUIScriptNear(const ColorRGBA32& c, int r, int g, int b, int tolerance)
    {
        return std::abs(int(c.r) - r) <= tolerance && std::abs(int(c.g) - g) <= tolerance && std::abs(int(c.b) - b) <= tolerance;
    }
}

TEST(GUIScriptTest, TheButtonIsClickedOnceAndThePlayerEndsByTheScriptsQuit)
{
    ASSERT_NE(nullptr, s_GUIScriptPlayer);
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-gui-script-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "home");
    const std::vector<std::string> arguments = {"--bundle", std::string(VELTO_TEST_BUNDLES) + "/GUIScript"};
    const PlayerRun run = kGUIScriptHeadless ? RunPlayer(arguments, (folder / "home").string(), {"DISPLAY", "WAYLAND_DISPLAY"})
                                             : RunPlayer(arguments, (folder / "home").string());
    std::filesystem::remove_all(folder);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(kGUIScriptMode)) << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, "GUIScript: clicked 1")) << run.output;
    EXPECT_EQ(0u, Occurrences(run.output, "GUIScript: clicked 2")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("GUIScript: done")) << run.output;
    EXPECT_EQ(0u, Occurrences(run.output, "default skin")) << run.output;
}

TEST(GUIScriptTest, TheFourthFrameShowsTheButtonInTheSkin)
{
    ASSERT_NE(nullptr, s_GUIScriptPlayer);
    const SavedFrame saved = RunPlayerSavingFrame(std::string(VELTO_TEST_BUNDLES) + "/GUIScript", 4, "gui-script", kGUIScriptHeadless);
    ASSERT_TRUE(saved.read) << saved.run.output;
    EXPECT_EQ(0, saved.run.exitCode) << saved.run.output;
    const int width = saved.width, height = saved.height;
    // GUI pixels count from the top left of the screen the script logged, the picture's rows from the
    // bottom; the picture may be the screen scaled to the surface.
    int screenWidth = 0, screenHeight = 0;
    const size_t logged = saved.run.output.find("GUIScript: screen ");
    ASSERT_NE(std::string::npos, logged) << saved.run.output;
    ASSERT_EQ(2, std::sscanf(saved.run.output.c_str() + logged, "GUIScript: screen %d x %d", &screenWidth, &screenHeight));
    ASSERT_GT(screenWidth, 0);
    ASSERT_GT(screenHeight, 0);
    auto at = [&](float guiX, float guiY) -> const ColorRGBA32& {
        const int x = int(guiX * float(width) / float(screenWidth));
        const int y = int(guiY * float(height) / float(screenHeight));
        return saved.pixels[size_t(height - 1 - y) * size_t(width) + size_t(x)];
    };
    const float* button = PlayerTests::kGUIScriptButton;
    uint8_t fill[3];
    contentbuilder::GUISkinTextureColour(contentbuilder::kGUISkinButtonTextureIndex, fill);
    // The centre line above and below the text, clear of its glyphs.
    const float centreX = button[0] + button[2] * 0.5f;
    for (float y : {button[1] + button[3] * 0.2f, button[1] + button[3] * 0.8f})
    {
        const ColorRGBA32& c = at(centreX, y);
        EXPECT_TRUE(GUIScriptNear(c, fill[0], fill[1], fill[2], 2))
            << int(c.r) << " " << int(c.g) << " " << int(c.b) << " at " << centreX << ", " << y << " of " << width << " x " << height;
    }
    // The text: pixels in the style's text colour in the middle band of the button.
    const float* text = contentbuilder::kGUISkinButtonTextColour;
    const int r = int(text[0] * 255.0f), g = int(text[1] * 255.0f), b = int(text[2] * 255.0f);
    int textPixels = 0;
    for (float y = button[1] + button[3] * 0.3f; y < button[1] + button[3] * 0.7f; y += 1.0f)
        for (float x = button[0] + 2.0f; x < button[0] + button[2] - 2.0f; x += 1.0f)
            textPixels += GUIScriptNear(at(x, y), r, g, b, 2) ? 1 : 0;
    EXPECT_GE(textPixels, 10) << saved.run.output;
}
