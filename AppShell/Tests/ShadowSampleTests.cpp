// The real player on the shadow sample, headless: the sun shining down along (1, -1, 0) casts the
// unit cube's shadow onto the white floor beside it, towards +x; the floor elsewhere reads white
// times the sun's cosine to the floor's normal. Without the sun's shadows the floor is lit all over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Testing/ContentBuilder/ShadowSampleWriter.h"

namespace
{
    // Where a world point lands in the shadow sample's picture.
    bool ShadowSampleScreenPoint(const SavedFrame& frame, const Vector3f& world, int& column, int& row)
    {
        float rotation[4];
        if (!contentbuilder::ShadowCameraRotation(rotation))
            return false;
        const Vector3f position(contentbuilder::kShadowCameraPosition[0], contentbuilder::kShadowCameraPosition[1],
                                contentbuilder::kShadowCameraPosition[2]);
        return SavedFrameScreenPoint(frame, position, Quaternionf(rotation[0], rotation[1], rotation[2], rotation[3]), world, column, row);
    }

    // The smallest and largest channel over the texels within two of the point's pixel.
    struct ShadowSampleReading
    {
        int lowest = 255, highest = 0;
    };

    ShadowSampleReading ReadShadowSampleFloor(const SavedFrame& frame, int column, int row)
    {
        ShadowSampleReading reading;
        for (int y = std::max(0, row - 2); y <= std::min(frame.height - 1, row + 2); ++y)
            for (int x = std::max(0, column - 2); x <= std::min(frame.width - 1, column + 2); ++x)
            {
                const ColorRGBA32& p = frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)];
                reading.lowest = std::min({reading.lowest, int(p.r), int(p.g), int(p.b)});
                reading.highest = std::max({reading.highest, int(p.r), int(p.g), int(p.b)});
            }
        return reading;
    }
}

TEST(ShadowSampleProcessTest, TheCubesShadowDarkensTheFloorBesideItAndTheLitFloorReadsTheSunsCosine)
{
    const SavedFrame shadowed = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/ShadowSample", 3, "shadows");
    const SavedFrame unshadowed = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/ShadowSampleOff", 3, "shadows-off");
    for (const SavedFrame* frame : {&shadowed, &unshadowed})
    {
        EXPECT_EQ(0, frame->run.exitCode) << frame->run.output;
        ASSERT_TRUE(frame->read) << frame->run.output;
    }

    // The cube spans x -0.5..0.5 and y 1..2: its shadow along (1, -1, 0) covers the floor from x 0.5
    // to 2.5 (z -0.5..0.5). White at cos 45 degrees is 180.
    struct Case
    {
        const char* what;
        const SavedFrame* frame;
        Vector3f point;
        bool inShadow;
    };
    const Case cases[] = {
        {"the floor in the cube's shadow", &shadowed, Vector3f(1.5f, 0, 0), true},
        {"the floor on the cube's sunny side", &shadowed, Vector3f(-1.5f, 0, 0), false},
        {"the floor where the shadow would be, the sun casting none", &unshadowed, Vector3f(1.5f, 0, 0), false},
        {"the floor on the sunny side, the sun casting none", &unshadowed, Vector3f(-1.5f, 0, 0), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        int column = 0, row = 0;
        ASSERT_TRUE(ShadowSampleScreenPoint(*c.frame, c.point, column, row));
        const ShadowSampleReading reading = ReadShadowSampleFloor(*c.frame, column, row);
        if (c.inShadow)
            EXPECT_LE(reading.highest, 10) << "at " << column << "," << row;
        else
        {
            EXPECT_GE(reading.lowest, 177) << "at " << column << "," << row;
            EXPECT_LE(reading.highest, 183) << "at " << column << "," << row;
        }
    }
}
