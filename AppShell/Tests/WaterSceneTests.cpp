// The real player on the water sample, headless: the standard assets' water surface renders the
// scene mirrored in the water for the main camera, so the water where the red cube mirrors reads red;
// asking the surface for its simple mode leaves the same pixel the water's own colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Testing/ContentBuilder/ShadowSampleWriter.h"
#include "Testing/ContentBuilder/WaterSampleWriter.h"

namespace
{
    // Where the camera sees the cube's centre in the water: the line to the centre mirrored in the
    // surface's plane (y = 0, moved up by the surface's clip offset 0.07) crosses the water there.
    Vector3f WaterMirroredCubePoint()
    {
        const Vector3f camera(contentbuilder::kShadowCameraPosition[0], contentbuilder::kShadowCameraPosition[1], contentbuilder::kShadowCameraPosition[2]);
        const float planeHeight = 0.07f;
        const Vector3f mirrored(contentbuilder::kWaterCubeCentre[0], 2.0f * planeHeight - contentbuilder::kWaterCubeCentre[1],
                                contentbuilder::kWaterCubeCentre[2]);
        const float t = camera.y / (camera.y - mirrored.y);
        return camera + (mirrored - camera) * t;
    }

    // The smallest and largest of each channel (red, green, blue) over the texels within two of
    // the point's pixel.
    struct WaterReading
    {
        int lowest[3] = {255, 255, 255}, highest[3] = {0, 0, 0};
    };

    WaterReading ReadWater(const SavedFrame& frame, int column, int row)
    {
        WaterReading reading;
        for (int y = std::max(0, row - 2); y <= std::min(frame.height - 1, row + 2); ++y)
            for (int x = std::max(0, column - 2); x <= std::min(frame.width - 1, column + 2); ++x)
            {
                const ColorRGBA32& p = frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)];
                const int channels[3] = {p.r, p.g, p.b};
                for (int i = 0; i < 3; ++i)
                {
                    reading.lowest[i] = std::min(reading.lowest[i], channels[i]);
                    reading.highest[i] = std::max(reading.highest[i], channels[i]);
                }
            }
        return reading;
    }
}

TEST(WaterSceneProcessTest, TheWaterMirrorsTheRedCubeAndThePlainWaterShowsItsOwnColour)
{
    const SavedFrame full = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/WaterScene", 10, "water");
    const SavedFrame plain = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/WaterScenePlain", 10, "water-plain");
    for (const SavedFrame* frame : {&full, &plain})
    {
        EXPECT_EQ(0, frame->run.exitCode) << frame->run.output;
        ASSERT_TRUE(frame->read) << frame->run.output;
    }

    float rotation[4];
    ASSERT_TRUE(contentbuilder::ShadowCameraRotation(rotation));
    const Vector3f camera(contentbuilder::kShadowCameraPosition[0], contentbuilder::kShadowCameraPosition[1], contentbuilder::kShadowCameraPosition[2]);
    const Quaternionf turn(rotation[0], rotation[1], rotation[2], rotation[3]);
    int column = 0, row = 0;
    ASSERT_TRUE(SavedFrameScreenPoint(full, camera, turn, WaterMirroredCubePoint(), column, row));

    // The mirror over the water: red well above the other two channels.
    const WaterReading mirrored = ReadWater(full, column, row);
    EXPECT_GE(mirrored.lowest[0], 150) << "at " << column << "," << row;
    EXPECT_LE(mirrored.highest[1] * 2, mirrored.lowest[0]) << "at " << column << "," << row;
    EXPECT_LE(mirrored.highest[2] * 2, mirrored.lowest[0]) << "at " << column << "," << row;

    // The plain water: its own colour, nothing mirrored.
    const WaterReading own = ReadWater(plain, column, row);
    for (int i = 0; i < 3; ++i)
    {
        const int expected = int(std::lround(contentbuilder::kWaterColour[i] * 255.0f));
        EXPECT_GE(own.lowest[i], expected - 3) << "channel " << i << " at " << column << "," << row;
        EXPECT_LE(own.highest[i], expected + 3) << "channel " << i << " at " << column << "," << row;
    }
}
