// The real player on the realtime GI room, headless, with and without the sun's bounce: the red wall
// tints the floor beside it through realtime GI, and far from the wall the floor stays nearly as it
// is without bounce.
#include <gtest/gtest.h>

#include <algorithm>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Testing/ContentBuilder/RealtimeGISampleWriter.h"

namespace
{
    // Red minus green, averaged over the texels within two of where the floor point lands.
    double RealtimeGIRedness(const SavedFrame& frame, const Vector3f& world)
    {
        float rotation[4];
        EXPECT_TRUE(contentbuilder::RealtimeGICameraRotation(rotation));
        const Vector3f camera(contentbuilder::kRealtimeGICameraPosition[0], contentbuilder::kRealtimeGICameraPosition[1],
                              contentbuilder::kRealtimeGICameraPosition[2]);
        int column = 0, row = 0;
        EXPECT_TRUE(SavedFrameScreenPoint(frame, camera, Quaternionf(rotation[0], rotation[1], rotation[2], rotation[3]), world, column, row));
        double sum = 0;
        int count = 0;
        for (int y = std::max(0, row - 2); y <= std::min(frame.height - 1, row + 2); ++y)
            for (int x = std::max(0, column - 2); x <= std::min(frame.width - 1, column + 2); ++x)
            {
                const ColorRGBA32& p = frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)];
                sum += double(p.r) - double(p.g);
                ++count;
            }
        return count > 0 ? sum / count : 0.0;
    }
}

TEST(RealtimeGIBounceProcessTest, TheRedWallTintsTheFloorBesideItOnlyWithBounce)
{
    const SavedFrame bounce = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/RealtimeGI", 120, "realtime-gi-bounce");
    const SavedFrame direct = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/RealtimeGINoBounce", 120, "realtime-gi-direct");
    for (const SavedFrame* frame : {&bounce, &direct})
    {
        EXPECT_EQ(0, frame->run.exitCode) << frame->run.output;
        ASSERT_TRUE(frame->read) << frame->run.output;
    }
    // The floor spans x and z in -2 to 2; the wall stands on its x = -2 edge.
    const Vector3f besideWall(-1.8f, 0.0f, -0.5f), farFromWall(1.5f, 0.0f, 0.8f);
    const double nearGain = RealtimeGIRedness(bounce, besideWall) - RealtimeGIRedness(direct, besideWall);
    const double farGain = RealtimeGIRedness(bounce, farFromWall) - RealtimeGIRedness(direct, farFromWall);
    EXPECT_GE(nearGain, 20.0);
    EXPECT_LT(farGain, nearGain / 2.0);
}
