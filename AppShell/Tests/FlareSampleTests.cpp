// The real player on the lens-flare sample, headless: the light's flare has faded in by the saved
// frame, its three sprites strung along the line from the light's screen position through the
// picture's centre, each added over the clear colour at its place; the same bundle runs on the
// Metal device.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "AppShell/Tests/EngineReportSupport.h"
#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Testing/ContentBuilder/FlareSampleWriter.h"

namespace
{
    // The flare fades in at the render settings' 3 a second; at 50 frames a second it is whole after
    // 17 frames.
    constexpr int kFlareFrame = 40;
    // The camera's clear colour (0.25, 0.5, 0.75).
    constexpr int kFlareClear[3] = {64, 128, 191};
}

TEST(FlareSampleProcessTest, TheFlaresSpritesLieAlongTheLineFromTheLightThroughTheCentre)
{
    const SavedFrame frame = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/FlareSample", kFlareFrame, "flare");
    EXPECT_EQ(0, frame.run.exitCode) << frame.run.output;
    ASSERT_TRUE(frame.read) << frame.run.output;
    EXPECT_EQ("", EngineReportsIn(frame.run.output, {"Scene 'Second' couldn't be loaded"})) << frame.run.output;

    const float* eye = contentbuilder::kFlareCameraPosition;
    const float* light = contentbuilder::kFlareLightPosition;
    int lightColumn = 0, lightRow = 0;
    ASSERT_TRUE(SavedFrameScreenPoint(frame, Vector3f(eye[0], eye[1], eye[2]), Quaternionf::identity, Vector3f(light[0], light[1], light[2]), lightColumn,
                                      lightRow));
    const float centreX = frame.width * 0.5f, centreY = frame.height * 0.5f;
    // A sprite's half size in camera space is size x depth x 0.01: on the picture, size x 0.01 over
    // the tangent of half the 60 degree field of view, in half heights.
    const float pixelsPerSize = 0.01f / std::tan(30.0f * 3.14159265f / 180.0f) * frame.height * 0.5f;
    for (const contentbuilder::FlareSampleElement& element : contentbuilder::kFlareElements)
    {
        const float along = 1.0f - element.position;
        const int column = int(std::lround(centreX + (lightColumn + 0.5f - centreX) * along));
        const int row = int(std::lround(centreY + (lightRow + 0.5f - centreY) * along));
        const int half = int(element.size * pixelsPerSize);
        SCOPED_TRACE("the sprite at " + std::to_string(element.position) + " along the line, at " + std::to_string(column) + "," + std::to_string(row));
        ASSERT_GT(half, 8);
        int added[3];
        for (int c = 0; c < 3; ++c)
            added[c] = std::min(255, kFlareClear[c] + element.colour[c]);
        // Inside the sprite its colour is added to the clear colour, both near its centre and near
        // its edges; a little beyond its edges the clear colour is left.
        for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{half / 2, half / 2}, std::pair{-half / 2, half / 2}, std::pair{-half / 2, -half / 2}})
            EXPECT_LE(SavedFrameDeviation(frame, column + dx, row + dy, added[0], added[1], added[2]), 3) << "inside, at offset " << dx << "," << dy;
        for (const auto& [dx, dy] : {std::pair{half * 3 / 2, 0}, std::pair{-half * 3 / 2, 0}, std::pair{0, half * 3 / 2}, std::pair{0, -half * 3 / 2}})
            EXPECT_LE(SavedFrameDeviation(frame, column + dx, row + dy, kFlareClear[0], kFlareClear[1], kFlareClear[2]), 3) << "outside, at offset " << dx << "," << dy;
    }
}

TEST(FlareSampleProcessTest, TheSampleRunsOnTheMetalDeviceWithoutValidationFailures)
{
    const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-flare-metal-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    const PlayerRun run = RunPlayer({"--bundle", VELTO_TEST_BUNDLES "/FlareSample", "--graphics-api", "metal", "--frames", std::to_string(kFlareFrame)},
                                    home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    std::filesystem::remove_all(home);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Metal validation")) << run.output;
}
