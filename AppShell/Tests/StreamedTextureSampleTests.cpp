// The real player on the streamed-texture sample, headless: the sample texture, three more large
// textures and a cube map have their pixels only in the archive's resource file, so the quad shows the
// sample's picture only when the asynchronous upload brought them to the device. With the resource
// file cut to half, the textures whose streamed range runs past the cut are refused when they load,
// naming the file, and stay empty, and the player still runs to its last frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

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

TEST(StreamedTextureSampleProcessTest, TexturesPastTheEndOfAShortResourceFileAreRefusedWhenTheyLoadAndThePlayerRunsOn)
{
    const std::string bundle = VELTO_TEST_BUNDLES "/StreamedTexturesTruncated";
    const SavedFrame frame = RunPlayerSavingFrame(bundle, 3, "streamed-truncated");
    EXPECT_EQ(0, frame.run.exitCode) << frame.run.output;
    ASSERT_TRUE(frame.read) << frame.run.output;
    // The file keeps the sample texture and the first large one; the rest lie past the cut. Their
    // streamed ranges are checked against the file when they load: nothing is sized or read for them.
    const auto refusal = [&](const char* name) {
        const size_t at = frame.run.output.find(std::string("Texture '") + name + "' in file '");
        const size_t end = at == std::string::npos ? at : frame.run.output.find('\n', at);
        return at == std::string::npos ? std::string() : frame.run.output.substr(at, end == std::string::npos ? end : end - at);
    };
    for (const char* name : {"Streamed2", "Streamed3", "StreamedCube"})
    {
        const std::string line = refusal(name);
        EXPECT_NE(std::string::npos, line.find("has damaged data (m_StreamData: offset ")) << name << "\n" << frame.run.output;
        EXPECT_NE(std::string::npos, line.find("/Data/sharedassets0.resS'): left without pixel data")) << "the refusal names the resource file: " << line;
    }
    for (const char* name : {"SampleTexture", "Streamed1"})
        EXPECT_EQ("", refusal(name)) << name;
    EXPECT_EQ(std::string::npos, frame.run.output.find("async texture load: failed to load ")) << frame.run.output;
    ExpectTheSamplePicture(frame);
}
