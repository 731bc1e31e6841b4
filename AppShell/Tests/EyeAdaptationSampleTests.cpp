// The engine's sample (build/SampleBundle, what `scripts/run.sh --sample` runs) in the real player:
// its cameras' post-processing stack counts the frame's luminance into a histogram by a compute
// dispatch and exposes the picture by it; the effect runs only where the device runs compute. On the
// Metal device every frame encodes that dispatch, in each threading mode, where the same sample
// without eye adaptation (PlainSample) encodes none; on OpenGL ES (Mesa's ES 3.1 context runs
// compute) the picture is the plain one under the exposure the plain picture's histogram calls for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

namespace
{
    const std::regex kMetalFrameLine(
        "Metal frame (\\d+): (\\d+) command buffers, (\\d+) render passes, (\\d+) draws, (\\d+) dispatches, (\\d+) blit passes, "
        "(drawable presented|no drawable presented), (\\d+) validation failures");

    const char* const kThreadingModes[] = {"-force-gfx-direct", "-force-gfx-st", "-force-gfx-mt"};

    PlayerRun RunOnMetal(const std::string& bundle, const char* mode, const std::string& tag)
    {
        const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-eye-" + tag + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(home);
        PlayerRun run = RunPlayer({"--bundle", bundle, "--graphics-api", "metal", "--frames", "8", mode}, home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
        std::filesystem::remove_all(home);
        return run;
    }

    // Frame 10 of a bundle on OpenGL ES in a threading mode, saved.
    SavedFrame SaveFrameTen(const std::string& bundle, const char* mode, const std::string& tag)
    {
        const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-eye-" + tag + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "home");
        const std::string file = (folder / "frame.png").string();
        SavedFrame saved;
        saved.run = RunPlayer({"--bundle", bundle, "--frames", "10", "--save-frame", "10", file, mode}, (folder / "home").string(), {"DISPLAY", "WAYLAND_DISPLAY"});
        saved.read = ReadSavedPNG(file, saved.width, saved.height, saved.pixels);
        std::filesystem::remove_all(folder);
        return saved;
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

    double LinearFromSRGB(int value)
    {
        const double v = value / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }

    double SRGBFromLinear(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; }

    // The exposure eye adaptation settles on for a still picture, with the sample's profile (the
    // default settings: histogram over log2 -8 .. 4 in 64 bins, the mean of the bins between 45 and
    // 95 percent, clamped to 2^-5 .. 2, and the key from the mean): the histogram counts the half-size
    // copy of the picture (each texel the mean of a 2 x 2 block) by its luminance. The picture's stored
    // values are what the camera drew, so the counts are the ones the stack's dispatch makes; an empty
    // histogram would give the mean 0.18 instead.
    double ExposureFor(const SavedFrame& frame, double& meanLuminance, uint32_t& counted)
    {
        std::vector<uint32_t> bins(64, 0);
        const int w = frame.width, h = frame.height;
        for (int y = 0; y + 1 < h; y += 2)
            for (int x = 0; x + 1 < w; x += 2)
            {
                double rgb[3] = {0, 0, 0};
                for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}})
                {
                    const ColorRGBA32& p = frame.pixels[size_t(y + dy) * size_t(w) + size_t(x + dx)];
                    rgb[0] += p.r / 1020.0;
                    rgb[1] += p.g / 1020.0;
                    rgb[2] += p.b / 1020.0;
                }
                const double luminance = std::max(rgb[0] * 0.2125 + rgb[1] * 0.7154 + rgb[2] * 0.0721, 1e-5);
                const double t = std::clamp(std::log2(luminance) / 12.0 + 8.0 / 12.0, 0.0, 1.0);
                ++bins[size_t(t * 63.0)];
            }
        counted = 0;
        for (uint32_t count : bins)
            counted += count;
        const double low = counted * 0.45, high = counted * 0.95;
        double seen = 0, sum = 0, weight = 0;
        for (int i = 0; i < 64; ++i)
        {
            const double count = bins[size_t(i)];
            const double inRange = std::clamp(std::min(seen + count, high) - std::max(seen, low), 0.0, count);
            seen += count;
            sum += std::exp2((i / 63.0 - 8.0 / 12.0) * 12.0) * inRange;
            weight += inRange;
        }
        meanLuminance = std::clamp(weight > 0 ? sum / weight : 0.18, std::exp2(-5.0), 2.0);
        const double key = 1.03 - 2.0 / (2.0 + std::log10(meanLuminance + 1.0));
        return key / meanLuminance;
    }
}

// Eight frames in each threading mode: one histogram dispatch a frame in the sample, none in the
// sample without eye adaptation; nothing refused by the layer and no kernel reported missing.
TEST(EyeAdaptationSample, EveryMetalFrameEncodesTheHistogramDispatch)
{
    for (const char* mode : kThreadingModes)
    {
        SCOPED_TRACE(mode);
        const PlayerRun eye = RunOnMetal(VELTO_SAMPLE_BUNDLE, mode, "metal");
        ASSERT_EQ(0, eye.exitCode) << eye.output;
        EXPECT_EQ(std::string::npos, eye.output.find("Metal validation")) << eye.output;
        EXPECT_EQ(std::string::npos, eye.output.find("Kernel")) << eye.output;
        EXPECT_EQ(std::string::npos, eye.output.find("Metal: Failed")) << eye.output;
        EXPECT_EQ(std::string::npos, eye.output.find("does not support compute")) << eye.output;
        EXPECT_EQ(std::vector<int>(8, 1), DispatchesPerFrame(eye)) << eye.output;
    }
    const PlayerRun plain = RunOnMetal(VELTO_PLAIN_SAMPLE_BUNDLE, "-force-gfx-direct", "metal-plain");
    ASSERT_EQ(0, plain.exitCode) << plain.output;
    EXPECT_EQ(std::vector<int>(8, 0), DispatchesPerFrame(plain)) << plain.output;
}

// Frame 10 of the sample in each threading mode against the plain sample's: the background, the
// quad's four quadrants and its orange centre each come out as the plain colour under the exposure
// the plain picture's histogram calls for (in linear light, within 2 of 255 per channel), darker
// than without eye adaptation, and darker than the exposure an empty histogram would give.
TEST(EyeAdaptationSample, OnOpenGLESThePictureTakesTheExposureOfItsHistogram)
{
    const SavedFrame plain = SaveFrameTen(VELTO_PLAIN_SAMPLE_BUNDLE, "-force-gfx-direct", "gles-plain");
    ASSERT_EQ(0, plain.run.exitCode) << plain.run.output;
    ASSERT_TRUE(plain.read) << plain.run.output;
    double mean = 0;
    uint32_t counted = 0;
    const double exposure = ExposureFor(plain, mean, counted);
    ASSERT_EQ(uint32_t(plain.width / 2) * uint32_t(plain.height / 2), counted);
    // The sample's picture is bright: its exposure lies well below the empty histogram's.
    const double emptyExposure = (1.03 - 2.0 / (2.0 + std::log10(1.18))) / 0.18;
    ASSERT_LT(exposure, emptyExposure * 0.8) << "mean luminance " << mean;

    const int w = plain.width, h = plain.height;
    // Rows from the bottom up.
    const std::vector<std::pair<int, int>> points = {{10, 10}, {w * 4 / 15, h * 41 / 100}, {w * 11 / 15, h * 41 / 100}, {w * 4 / 15, h * 59 / 100}, {w * 11 / 15, h * 59 / 100}, {w / 2, h / 2}};
    for (const char* mode : kThreadingModes)
    {
        SCOPED_TRACE(mode);
        const SavedFrame eye = SaveFrameTen(VELTO_SAMPLE_BUNDLE, mode, "gles");
        ASSERT_EQ(0, eye.run.exitCode) << eye.run.output;
        ASSERT_TRUE(eye.read) << eye.run.output;
        EXPECT_EQ(std::string::npos, eye.run.output.find("Kernel")) << eye.run.output;
        EXPECT_EQ(std::string::npos, eye.run.output.find("does not support compute")) << eye.run.output;
        ASSERT_EQ(plain.width, eye.width);
        ASSERT_EQ(plain.height, eye.height);
        int lit = 0;
        for (const auto& [x, y] : points)
        {
            const ColorRGBA32& before = plain.pixels[size_t(y) * size_t(w) + size_t(x)];
            const ColorRGBA32& after = eye.pixels[size_t(y) * size_t(w) + size_t(x)];
            SCOPED_TRACE("at " + std::to_string(x) + "," + std::to_string(y));
            const int in[3] = {before.r, before.g, before.b}, out[3] = {after.r, after.g, after.b};
            for (int c = 0; c < 3; ++c)
            {
                const int expected = int(std::lround(SRGBFromLinear(LinearFromSRGB(in[c]) * exposure) * 255.0));
                EXPECT_NEAR(expected, out[c], 2) << "channel " << c << " from " << in[c] << " at exposure " << exposure;
                if (in[c] > 40)
                {
                    EXPECT_LT(out[c], in[c] - 20) << "channel " << c;
                    ++lit;
                }
            }
        }
        EXPECT_GE(lit, 6) << "too few lit channels were read";
    }
}
