// The real player on the shadow sample, headless: the sun shining down along (1, -1, 0) casts the
// unit cube's shadow onto the white floor beside it, towards +x; the floor elsewhere reads white
// times the sun's cosine to the floor's normal. Without the sun's shadows the floor is lit all over.
// Lit instead by a red point light and a green spot light from either side, each light's channel is
// dark on the floor in the cube's shadow from that light and reads the light's cosine beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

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

    // Whether the segment from a to b passes through the sample's cube (slabs against its box).
    bool SegmentHitsShadowCube(const Vector3f& a, const Vector3f& b, float grow)
    {
        const float* c = contentbuilder::kShadowCubeCenter;
        const float half = contentbuilder::kShadowCubeHalfSize + grow;
        float enter = 0.0f, leave = 1.0f;
        for (int axis = 0; axis < 3; ++axis)
        {
            const float start = a[axis], delta = b[axis] - a[axis];
            const float low = c[axis] - half, high = c[axis] + half;
            if (std::fabs(delta) < 1e-6f)
            {
                if (start < low || start > high)
                    return false;
                continue;
            }
            float t0 = (low - start) / delta, t1 = (high - start) / delta;
            if (t0 > t1)
                std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
            if (enter > leave)
                return false;
        }
        return true;
    }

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

namespace
{
    // A floor point's state towards a light: in the cube's shadow or lit, with some margin from the
    // shadow's edge either way (so that the five-pixel reading stays on one side).
    enum class FloorLight
    {
        shadowed,
        lit,
        edge
    };

    FloorLight ClassifyFloorPoint(const Vector3f& point, const Vector3f& light)
    {
        const float margin = 0.3f;
        int shadowed = 0, total = 0;
        for (float dx : {-margin, 0.0f, margin})
            for (float dz : {-margin, 0.0f, margin})
            {
                ++total;
                if (SegmentHitsShadowCube(point + Vector3f(dx, 0, dz), light, 0.0f))
                    ++shadowed;
            }
        return shadowed == total ? FloorLight::shadowed : shadowed == 0 ? FloorLight::lit : FloorLight::edge;
    }

    // The light's channel a lit white floor point reads: its cosine to the floor's normal.
    int LitFloorChannel(const Vector3f& point, const Vector3f& light)
    {
        const Vector3f toLight = Normalize(light - point);
        return int(std::lround(255.0f * std::max(0.0f, toLight.y)));
    }
}

TEST(ShadowSampleProcessTest, ThePointAndTheSpotLightEachDarkenTheFloorInTheCubesShadowInTheirOwnChannel)
{
    const SavedFrame frame = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/ShadowSampleLocal", 3, "shadows-local");
    EXPECT_EQ(0, frame.run.exitCode) << frame.run.output;
    ASSERT_TRUE(frame.read) << frame.run.output;

    const Vector3f camera(contentbuilder::kShadowCameraPosition[0], contentbuilder::kShadowCameraPosition[1], contentbuilder::kShadowCameraPosition[2]);
    const float* p = contentbuilder::kShadowPointLightPosition;
    const float* s = contentbuilder::kShadowSpotLightPosition;
    struct LightCase
    {
        const char* what;
        Vector3f position;
        int channel;  // 0 red, 1 green
    };
    const LightCase lights[] = {{"the red point light", Vector3f(p[0], p[1], p[2]), 0}, {"the green spot light", Vector3f(s[0], s[1], s[2]), 1}};
    const auto channelOf = [](const ColorRGBA32& c, int channel) { return channel == 0 ? int(c.r) : int(c.g); };
    // The smallest and largest of one channel over the pixels within two of the point's pixel.
    const auto read = [&](const Vector3f& point, int channel, int& lowest, int& highest) {
        int column = 0, row = 0;
        float rotation[4];
        if (!contentbuilder::ShadowCameraRotation(rotation) ||
            !SavedFrameScreenPoint(frame, camera, Quaternionf(rotation[0], rotation[1], rotation[2], rotation[3]), point, column, row))
            return false;
        lowest = 255;
        highest = 0;
        for (int y = std::max(0, row - 2); y <= std::min(frame.height - 1, row + 2); ++y)
            for (int x = std::max(0, column - 2); x <= std::min(frame.width - 1, column + 2); ++x)
            {
                const int value = channelOf(frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)], channel);
                lowest = std::min(lowest, value);
                highest = std::max(highest, value);
            }
        return true;
    };

    const float extent = contentbuilder::kShadowFloorHalfSize - 0.5f;
    for (const LightCase& light : lights)
    {
        SCOPED_TRACE(light.what);
        // The floor points the camera sees past the cube, deep in the light's shadow or well lit by it
        // (at least a third of the light on the floor).
        std::vector<Vector3f> shadowed, lit;
        for (float x = -extent; x <= extent; x += 0.25f)
            for (float z = -extent; z <= extent; z += 0.25f)
            {
                const Vector3f point(x, 0, z);
                int low = 0, high = 0;
                if (!read(point, light.channel, low, high) || SegmentHitsShadowCube(camera, point, 0.3f) || LitFloorChannel(point, light.position) < 85)
                    continue;
                const FloorLight state = ClassifyFloorPoint(point, light.position);
                if (state == FloorLight::shadowed)
                    shadowed.push_back(point);
                else if (state == FloorLight::lit)
                    lit.push_back(point);
            }
        ASSERT_FALSE(shadowed.empty());
        ASSERT_FALSE(lit.empty());
        int checked = 0;
        for (size_t i = 0; i < shadowed.size(); i += std::max<size_t>(1, shadowed.size() / 6))
        {
            const Vector3f& dark = shadowed[i];
            // The nearest well-lit point beside it.
            const Vector3f* bright = &lit[0];
            for (const Vector3f& candidate : lit)
                if (SqrMagnitude(candidate - dark) < SqrMagnitude(*bright - dark))
                    bright = &candidate;
            int darkLow = 0, darkHigh = 0, brightLow = 0, brightHigh = 0;
            ASSERT_TRUE(read(dark, light.channel, darkLow, darkHigh));
            ASSERT_TRUE(read(*bright, light.channel, brightLow, brightHigh));
            const int expected = LitFloorChannel(*bright, light.position);
            EXPECT_LE(darkHigh, 10) << "in shadow at (" << dark.x << ", " << dark.z << ")";
            EXPECT_GE(brightLow, expected - 12) << "lit at (" << bright->x << ", " << bright->z << ")";
            EXPECT_LE(brightHigh, expected + 12) << "lit at (" << bright->x << ", " << bright->z << ")";
            ++checked;
        }
        EXPECT_GE(checked, 3);
    }

    // Each shadow belongs to its own light: the point light's shadow on the floor at (2, 0, 0) is
    // lit by the spot light, whose channel there reads its cosine.
    const Vector3f inPointShadow(2.0f, 0.0f, 0.0f);
    ASSERT_EQ(FloorLight::shadowed, ClassifyFloorPoint(inPointShadow, lights[0].position));
    ASSERT_EQ(FloorLight::lit, ClassifyFloorPoint(inPointShadow, lights[1].position));
    int low = 0, high = 0;
    ASSERT_TRUE(read(inPointShadow, 1, low, high));
    const int expected = LitFloorChannel(inPointShadow, lights[1].position);
    EXPECT_GE(low, expected - 12);
    EXPECT_LE(high, expected + 12);
}
