// The real player, headless, on the log viewer's bundles whose scroller skin is stored with the scene
// (build/PlayerTestBundles/SceneSkin-builtin: the built-in skin of the default resources;
// SceneSkin-copy: a copy of it in the scene's shared assets), with the scene-skin driver: the skin is
// read into a bound managed skin, the GUI's default skin is still there, the driver's button is drawn
// in the skin's button texture, and the run ends by the driver's quit with exit code 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "Testing/ContentBuilder/GUISkinWriter.h"
#include "Testing/PlayerScripts/SkinScript.h"

TEST(SceneSkinProcessTest, ASkinStoredWithTheSceneIsBoundAndTheDefaultSkinStays)
{
    const struct
    {
        const char* bundle;
        const char* expected;  // the driver's line about the scene's skin
    } cases[] = {{"SceneSkin-builtin", "SkinScript: scene skin bound builtin"}, {"SceneSkin-copy", "SkinScript: scene skin bound copy"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bundle);
        const std::filesystem::path folder =
            std::filesystem::path(::testing::TempDir()) / ("velto-scene-skin-" + std::string(c.bundle) + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "home");
        const std::string file = (folder / "frame.png").string();
        const std::vector<std::string> arguments = {"--bundle", std::string(VELTO_TEST_BUNDLES) + "/" + c.bundle, "--save-frame",
                                                    std::to_string(PlayerTests::kSkinScriptQuitUpdate - 2), file};
        const PlayerRun run = RunPlayer(arguments, (folder / "home").string(), {"DISPLAY", "WAYLAND_DISPLAY"});
        int width = 0, height = 0;
        std::vector<ColorRGBA32> pixels;
        const bool read = ReadSavedPNG(file, width, height, pixels);
        std::filesystem::remove_all(folder);

        EXPECT_EQ(0, run.exitCode) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("SkinScript: done")) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("SkinScript: default skin found")) << run.output;
        EXPECT_NE(std::string::npos, run.output.find(c.expected)) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("Failed to find default skin")) << run.output;

        // The button's middle, above its text, in the skin's button texture (GUI pixels from the
        // top left of the screen the driver logged; the picture's rows run from the bottom).
        ASSERT_TRUE(read) << run.output;
        int screenWidth = 0, screenHeight = 0;
        const size_t screen = run.output.find("SkinScript: screen ");
        ASSERT_NE(std::string::npos, screen) << run.output;
        ASSERT_EQ(2, std::sscanf(run.output.c_str() + screen, "SkinScript: screen %d x %d", &screenWidth, &screenHeight));
        ASSERT_GT(screenWidth, 0);
        ASSERT_GT(screenHeight, 0);
        const float guiX = PlayerTests::kSkinScriptButton[0] + PlayerTests::kSkinScriptButton[2] * 0.5f;
        const float guiY = PlayerTests::kSkinScriptButton[1] + PlayerTests::kSkinScriptButton[3] * 0.15f;
        const int x = int(guiX * float(width) / float(screenWidth));
        const int y = int(guiY * float(height) / float(screenHeight));
        uint8_t normal[3];
        contentbuilder::GUISkinTextureColour(contentbuilder::kGUISkinButtonTextureIndex, normal);
        const ColorRGBA32& pixel = pixels[size_t(height - 1 - y) * size_t(width) + size_t(x)];
        EXPECT_TRUE(NearColour(pixel, normal[0], normal[1], normal[2])) << int(pixel.r) << " " << int(pixel.g) << " " << int(pixel.b);
    }
}
