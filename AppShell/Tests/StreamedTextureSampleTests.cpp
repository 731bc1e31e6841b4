// The real player on the streamed-texture sample, headless: the sample texture, three more large
// textures and a cube map have their pixels only in the archive's resource file, so the quad shows the
// sample's picture only when the asynchronous upload brought them to the device. With the resource
// file cut to half, the textures whose streamed range runs past the cut are refused when they load,
// naming the file, and the start ends with the line that names the damaged resource file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "AppShell/Tests/EngineReportSupport.h"
#include "AppShell/Tests/PlayerProcessTestSupport.h"

namespace
{
    struct StreamedSamplePixel
    {
        int r, g, b;
    };

    const StreamedSamplePixel kStreamedClear{64, 128, 191};

    // The quad's extent on the picture (rows from the bottom up): the first and last texels of the
    // middle row and column that are not the clear colour.
    bool StreamedSampleQuadBounds(const SavedFrame& frame, int& left, int& right, int& low, int& high)
    {
        left = right = low = high = -1;
        const int midRow = frame.height / 2, midColumn = frame.width / 2;
        for (int x = 0; x < frame.width; ++x)
            if (SavedFrameDeviation(frame, x, midRow, kStreamedClear.r, kStreamedClear.g, kStreamedClear.b) > 8)
            {
                left = left < 0 ? x : left;
                right = x;
            }
        for (int y = 0; y < frame.height; ++y)
            if (SavedFrameDeviation(frame, midColumn, y, kStreamedClear.r, kStreamedClear.g, kStreamedClear.b) > 8)
            {
                low = low < 0 ? y : low;
                high = y;
            }
        return left >= 0 && low >= 0 && right - left > 40 && high - low > 40;
    }

    // The sample's picture on the quad: orange in the middle; of the outer ring red at the bottom left,
    // green at the bottom right, blue at the top left, white at the top right.
    void ExpectTheSamplePicture(const SavedFrame& frame)
    {
        int left, right, low, high;
        ASSERT_TRUE(StreamedSampleQuadBounds(frame, left, right, low, high)) << "no quad on the picture";
        const int w = right - left, h = high - low;
        const struct
        {
            const char* what;
            int column, row;
            StreamedSamplePixel colour;
        } points[] = {
            {"centre", left + w / 2, low + h / 2, {255, 128, 0}},
            {"bottom left", left + w / 10, low + h / 10, {255, 0, 0}},
            {"bottom right", right - w / 10, low + h / 10, {0, 255, 0}},
            {"top left", left + w / 10, high - h / 10, {0, 0, 255}},
            {"top right", right - w / 10, high - h / 10, {255, 255, 255}},
        };
        for (const auto& point : points)
            EXPECT_LE(SavedFrameDeviation(frame, point.column, point.row, point.colour.r, point.colour.g, point.colour.b), 2) << point.what;
        EXPECT_LE(SavedFrameDeviation(frame, 2, 2, kStreamedClear.r, kStreamedClear.g, kStreamedClear.b), 2) << "corner";
    }
}

TEST(StreamedTextureSampleProcessTest, TheQuadShowsTheStreamedSampleTextureAndNothingIsReported)
{
    const SavedFrame frame = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/StreamedTextures", 3, "streamed");
    EXPECT_EQ(0, frame.run.exitCode) << frame.run.output;
    ASSERT_TRUE(frame.read) << frame.run.output;
    // Nothing reported but the sample script's load of a scene this bundle does not have.
    EXPECT_EQ("", EngineReportsIn(frame.run.output, {"Scene 'Second' couldn't be loaded"})) << frame.run.output;
    EXPECT_EQ(std::string::npos, frame.run.output.find("async texture load")) << frame.run.output;
    ExpectTheSamplePicture(frame);
}

TEST(StreamedTextureSampleProcessTest, TexturesPastTheEndOfAShortResourceFileAreRefusedWhenTheyLoadAndEndTheStartNamingTheFile)
{
    const std::string bundle = std::filesystem::canonical(VELTO_TEST_BUNDLES "/StreamedTexturesTruncated").string();
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-streamed-truncated-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "home");
    const PlayerRun run = RunPlayer({"--bundle", bundle, "--frames", "3"}, (folder / "home").string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    std::filesystem::remove_all(folder);
    // The file keeps the sample texture and the first large one; the rest lie past the cut. Their
    // streamed ranges are checked against the file when they load: nothing is sized or read for them,
    // and the start, which cannot show them, ends on the damaged file.
    EXPECT_EQ(1, run.exitCode) << run.output;
    const auto refusal = [&](const char* name) {
        const size_t at = run.output.find(std::string("Texture '") + name + "' in file '");
        const size_t end = at == std::string::npos ? at : run.output.find('\n', at);
        return at == std::string::npos ? std::string() : run.output.substr(at, end == std::string::npos ? end : end - at);
    };
    const std::string first = refusal("Streamed2");
    EXPECT_NE(std::string::npos, first.find("has damaged data (m_StreamData: offset ")) << run.output;
    EXPECT_NE(std::string::npos, first.find("/Data/sharedassets0.resS'): left without pixel data")) << "the refusal names the resource file: " << first;
    for (const char* name : {"SampleTexture", "Streamed1"})
        EXPECT_EQ("", refusal(name)) << name;
    const std::string damage = "The player data file '" + bundle + "/Data/sharedassets0.resS' could not be read (Texture 'Streamed2' has damaged data (m_StreamData: offset ";
    const size_t named = run.output.find(damage);
    ASSERT_NE(std::string::npos, named) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("), quitting player!", named)) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("async texture load: failed to load ")) << run.output;
}
