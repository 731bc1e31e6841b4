// The real player on the Metal device (--graphics-api metal) over the recording Metal layer: the
// device's creation line, one line per frame from the layer's record, the same lines in the three
// threading modes and under xvfb-run (no window is opened), the presented drawable saved as a PNG,
// and the option's other values.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

namespace
{
    // The lines holding the prefix, from the prefix on (the render worker's log text without a line
    // end may come first on the line).
    std::vector<std::string> LinesStarting(const std::string& output, const std::string& prefix)
    {
        std::vector<std::string> lines;
        std::istringstream stream(output);
        for (std::string line; std::getline(stream, line);)
            if (const size_t at = line.find(prefix); at != std::string::npos)
                lines.push_back(line.substr(at));
        return lines;
    }

    std::string Home(const std::string& tag)
    {
        const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-metal-" + tag + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(home);
        return home.string();
    }

    PlayerRun RunHeadless(const std::vector<std::string>& arguments, const std::string& tag)
    {
        const std::string home = Home(tag);
        PlayerRun run = RunPlayer(arguments, home, {"DISPLAY", "WAYLAND_DISPLAY"});
        std::filesystem::remove_all(home);
        return run;
    }

    const std::regex kFrameLine(
        "Metal frame (\\d+): (\\d+) command buffers, (\\d+) render passes, (\\d+) draws, (\\d+) dispatches, (\\d+) blit passes, "
        "(drawable presented|no drawable presented), (\\d+) validation failures");
}

// Five frames: the device's creation line once, the silent start frame without a drawable, then one
// pass a frame with the quad's one draw and its drawable presented, nothing refused by the layer and
// no shader without its Metal programs; the sample script's lines
// are those of the OpenGL ES run. Modes 0 and 1 print the same frame lines as the default run.
TEST(MetalPlayerProcess, TheSampleRunsOnTheMetalDeviceFrameByFrame)
{
    const PlayerRun metal = RunHeadless({"--bundle", VELTO_SAMPLE_BUNDLE, "--graphics-api", "metal", "--frames", "5"}, "default");
    ASSERT_EQ(0, metal.exitCode) << metal.output;
    EXPECT_EQ(1u, Occurrences(metal.output, "Initializing Metal device caps: Recording GPU"));
    EXPECT_EQ(0u, Occurrences(metal.output, "Metal validation"));
    EXPECT_EQ(0u, Occurrences(metal.output, "SetRenderTargets: "));
    // Every shader the sample draws with has its Metal programs.
    EXPECT_EQ(0u, Occurrences(metal.output, "is not available in shader blob")) << metal.output;
    EXPECT_EQ(0u, Occurrences(metal.output, "Shader Unsupported")) << metal.output;
    const std::vector<std::string> frames = LinesStarting(metal.output, "Metal frame ");
    ASSERT_EQ(5u, frames.size()) << metal.output;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(frames[i], match, kFrameLine)) << frames[i];
        EXPECT_EQ(std::to_string(i + 1), match[1].str());
        EXPECT_EQ("0", match[8].str()) << frames[i];
        if (i == 0)
        {
            EXPECT_EQ("no drawable presented", match[7].str()) << frames[i];
            continue;
        }
        EXPECT_EQ("1", match[3].str()) << frames[i];
        EXPECT_EQ("1", match[4].str()) << frames[i];  // the quad
        EXPECT_EQ("0", match[6].str()) << frames[i];  // the multisampled colour resolves into the drawable: no copy
        EXPECT_EQ("drawable presented", match[7].str()) << frames[i];
    }

    const PlayerRun gles = RunHeadless({"--bundle", VELTO_SAMPLE_BUNDLE, "--graphics-api", "gles", "--frames", "5"}, "gles");
    ASSERT_EQ(0, gles.exitCode) << gles.output;
    EXPECT_EQ(0u, Occurrences(gles.output, "Metal frame "));
    EXPECT_EQ(LinesStarting(gles.output, "SampleScript: "), LinesStarting(metal.output, "SampleScript: "));
    EXPECT_FALSE(LinesStarting(metal.output, "SampleScript: ").empty());

    for (const char* mode : {"-force-gfx-direct", "-force-gfx-st"})
    {
        const PlayerRun run = RunHeadless({"--bundle", VELTO_SAMPLE_BUNDLE, "--graphics-api", "metal", "--frames", "5", mode}, mode + 1);
        ASSERT_EQ(0, run.exitCode) << mode << "\n" << run.output;
        EXPECT_EQ(frames, LinesStarting(run.output, "Metal frame ")) << mode;
    }
}

// --save-frame on Metal writes the drawable presented in that frame as the layer holds it: the
// sample's clear colour (0.25, 0.5, 0.75) everywhere, since the layer draws no geometry; on OpenGL ES
// the saved frame is unchanged.
TEST(MetalPlayerProcess, TheSavedFrameIsThePresentedDrawable)
{
    const std::string folder = Home("save");
    const std::string file = folder + "/m.png";
    const PlayerRun run = RunPlayer({"--bundle", VELTO_SAMPLE_BUNDLE, "--graphics-api", "metal", "--frames", "3", "--save-frame", "3", file},
                                    folder, {"DISPLAY", "WAYLAND_DISPLAY"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    SavedFrame saved;
    ASSERT_TRUE(ReadSavedPNG(file, saved.width, saved.height, saved.pixels));
    // With --graphics-api gles the picture is the OpenGL ES one it always was: the lit quad's orange
    // centre.
    const std::string glesFile = folder + "/g.png";
    const PlayerRun gles = RunPlayer({"--bundle", VELTO_SAMPLE_BUNDLE, "--graphics-api", "gles", "--frames", "3", "--save-frame", "3", glesFile},
                                     folder, {"DISPLAY", "WAYLAND_DISPLAY"});
    ASSERT_EQ(0, gles.exitCode) << gles.output;
    SavedFrame glesFrame;
    ASSERT_TRUE(ReadSavedPNG(glesFile, glesFrame.width, glesFrame.height, glesFrame.pixels));
    std::filesystem::remove_all(folder);
    ASSERT_EQ(750, glesFrame.width);
    EXPECT_LE(SavedFrameDeviation(glesFrame, 375, 667, 255, 128, 0), 2);

    ASSERT_EQ(750, saved.width);
    ASSERT_EQ(1334, saved.height);
    const int points[5][2] = {{0, 0}, {749, 0}, {0, 1333}, {749, 1333}, {375, 667}};
    for (const auto& point : points)
    {
        const ColorRGBA32& p = saved.pixels[size_t(point[1]) * 750 + size_t(point[0])];
        EXPECT_EQ(64, p.r) << point[0] << ", " << point[1];
        EXPECT_EQ(128, p.g);
        EXPECT_EQ(191, p.b);
        EXPECT_EQ(255, p.a);
    }
}

// Another value of the option ends the player as a bad --frames does; a bundle whose list has no
// Metal runs on OpenGL ES whatever the option says.
TEST(MetalPlayerProcess, OtherValuesAndBundlesWithoutMetal)
{
    const PlayerRun vulkan = RunHeadless({"--bundle", VELTO_SAMPLE_BUNDLE, "--graphics-api", "vulkan"}, "vulkan");
    EXPECT_EQ(2, vulkan.exitCode);
    EXPECT_EQ(1u, Occurrences(vulkan.output, "velto-player: --graphics-api needs metal or gles, not 'vulkan'\n"));
    const PlayerRun gles = RunHeadless({"--bundle", std::string(VELTO_TEST_BUNDLES) + "/gles-only", "--graphics-api", "metal", "--frames", "2"}, "glesonly");
    ASSERT_EQ(0, gles.exitCode) << gles.output;
    EXPECT_EQ(0u, Occurrences(gles.output, "Initializing Metal device caps"));
    EXPECT_EQ(0u, Occurrences(gles.output, "Metal frame "));
}

// Under xvfb-run a Metal run opens no window and prints the same frame lines.
TEST(MetalPlayerProcess, UnderADisplayNoWindowOpensAndTheFramesAreTheSame)
{
    const PlayerRun headless = RunHeadless({"--bundle", VELTO_SAMPLE_BUNDLE, "--graphics-api", "metal", "--frames", "3"}, "headless");
    ASSERT_EQ(0, headless.exitCode) << headless.output;
    const PlayerRun shown =
        RunPlayerInShell(std::string("--bundle '") + VELTO_SAMPLE_BUNDLE + "' --graphics-api metal --frames 3", true, "metal-xvfb");
    ASSERT_EQ(0, shown.exitCode) << shown.output;
    EXPECT_EQ(1u, Occurrences(shown.output, "(headless)"));
    EXPECT_EQ(0u, Occurrences(shown.output, "(window)"));
    EXPECT_EQ(LinesStarting(headless.output, "Metal frame "), LinesStarting(shown.output, "Metal frame "));
}
