// The sample with eye adaptation on its cameras (--eye-adaptation) in the real player: the
// post-processing stack counts the frame's luminance into a histogram by a compute dispatch and
// exposes the picture by it; the effect runs only where the device runs compute. On the Metal device
// every frame encodes that dispatch, in each threading mode, where the plain sample encodes none; on
// OpenGL ES (Mesa's ES 3.1 context runs compute) the picture is the plain sample's under one
// exposure for the whole frame.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

namespace
{
    const std::regex kMetalFrameLine(
        "Metal frame (\\d+): (\\d+) command buffers, (\\d+) render passes, (\\d+) draws, (\\d+) dispatches, (\\d+) blit passes, "
        "(drawable presented|no drawable presented), (\\d+) validation failures");

    PlayerRun RunOnMetal(const std::string& bundle, const char* mode, const std::string& tag)
    {
        const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-eye-" + tag + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(home);
        PlayerRun run = RunPlayer({"--bundle", bundle, "--graphics-api", "metal", "--frames", "8", mode}, home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
        std::filesystem::remove_all(home);
        return run;
    }

    // The dispatches of each frame line, in order.
    std::vector<int> DispatchesPerFrame(const PlayerRun& run)
    {
        std::vector<int> dispatches;
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);)
        {
            std::smatch match;
            if (line.rfind("Metal frame ", 0) != 0)
                continue;
            EXPECT_TRUE(std::regex_match(line, match, kMetalFrameLine)) << line;
            if (match.empty())
                continue;
            EXPECT_EQ("0", match[8].str()) << line;
            dispatches.push_back(std::stoi(match[5].str()));
        }
        return dispatches;
    }
}

// Eight frames in each threading mode: one histogram dispatch a frame with eye adaptation, none in
// the plain sample's frames; nothing refused by the layer and no kernel reported missing.
TEST(EyeAdaptationSample, EveryMetalFrameEncodesTheHistogramDispatch)
{
    for (const char* mode : {"-force-gfx-direct", "-force-gfx-st", "-force-gfx-mt"})
    {
        SCOPED_TRACE(mode);
        const PlayerRun eye = RunOnMetal(VELTO_EYE_ADAPTATION_BUNDLE, mode, "metal");
        ASSERT_EQ(0, eye.exitCode) << eye.output;
        EXPECT_EQ(std::string::npos, eye.output.find("Metal validation")) << eye.output;
        EXPECT_EQ(std::string::npos, eye.output.find("Kernel")) << eye.output;
        EXPECT_EQ(std::string::npos, eye.output.find("Metal: Failed")) << eye.output;
        EXPECT_EQ(std::string::npos, eye.output.find("does not support compute")) << eye.output;
        EXPECT_EQ(std::vector<int>(8, 1), DispatchesPerFrame(eye)) << eye.output;
    }
    const PlayerRun plain = RunOnMetal(VELTO_SAMPLE_BUNDLE, "-force-gfx-direct", "metal-plain");
    ASSERT_EQ(0, plain.exitCode) << plain.output;
    EXPECT_EQ(std::vector<int>(8, 0), DispatchesPerFrame(plain)) << plain.output;
}

// Frame 10 of both samples: the background and every colour of the quad are darker with eye
// adaptation, by the same exposure everywhere: channels at full intensity in the plain picture
// (the white, red, green and blue quadrants, the orange centre's red) all come out at one level,
// empty channels stay empty and grey stays grey.
TEST(EyeAdaptationSample, OnOpenGLESOneExposureDarkensTheWholePicture)
{
    const SavedFrame eye = RunPlayerSavingFrame(VELTO_EYE_ADAPTATION_BUNDLE, 10, "eye-gles");
    ASSERT_EQ(0, eye.run.exitCode) << eye.run.output;
    ASSERT_TRUE(eye.read) << eye.run.output;
    EXPECT_EQ(std::string::npos, eye.run.output.find("Kernel")) << eye.run.output;
    EXPECT_EQ(std::string::npos, eye.run.output.find("does not support compute")) << eye.run.output;
    const SavedFrame plain = RunPlayerSavingFrame(VELTO_SAMPLE_BUNDLE, 10, "eye-gles-plain");
    ASSERT_EQ(0, plain.run.exitCode) << plain.run.output;
    ASSERT_TRUE(plain.read) << plain.run.output;
    ASSERT_EQ(plain.width, eye.width);
    ASSERT_EQ(plain.height, eye.height);

    // The background's corner, the quad's four quadrants and its centre (rows from the bottom up).
    const int w = plain.width, h = plain.height;
    const std::vector<std::pair<int, int>> points = {{10, 10}, {w * 4 / 15, h * 41 / 100}, {w * 11 / 15, h * 41 / 100}, {w * 4 / 15, h * 59 / 100}, {w * 11 / 15, h * 59 / 100}, {w / 2, h / 2}};
    int fullLevel = -1;
    for (const auto& [x, y] : points)
    {
        const ColorRGBA32& before = plain.pixels[size_t(y) * size_t(w) + size_t(x)];
        const ColorRGBA32& after = eye.pixels[size_t(y) * size_t(w) + size_t(x)];
        SCOPED_TRACE("at " + std::to_string(x) + "," + std::to_string(y));
        const int in[3] = {before.r, before.g, before.b}, out[3] = {after.r, after.g, after.b};
        for (int c = 0; c < 3; ++c)
        {
            if (in[c] == 0)
            {
                EXPECT_LE(out[c], 1) << "channel " << c;
                continue;
            }
            EXPECT_LT(out[c], in[c] - 20) << "channel " << c;
            EXPECT_GT(out[c], in[c] / 4) << "channel " << c;
            if (in[c] == 255)
            {
                if (fullLevel < 0)
                    fullLevel = out[c];
                EXPECT_NEAR(fullLevel, out[c], 1) << "channel " << c;
            }
        }
        if (in[0] == in[1] && in[1] == in[2])
        {
            EXPECT_NEAR(out[0], out[1], 1);
            EXPECT_NEAR(out[1], out[2], 1);
        }
    }
    EXPECT_GT(fullLevel, 0) << "no point at full intensity was read";
}
