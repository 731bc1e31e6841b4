// The real player on the deferred sample, headless: the quad drawn through the G-buffer and lit by the
// sample's directional light reads what the forward loop draws for it, and the point light's halo
// above the quad brightens the clear colour around the light.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "AppShell/Tests/EngineReportSupport.h"
#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Testing/ContentBuilder/DeferredSampleWriter.h"

namespace
{
    // Where a world point lands in the deferred sample's picture (its camera is not turned).
    bool DeferredSampleScreenPoint(const SavedFrame& frame, const Vector3f& world, int& column, int& row)
    {
        const float* p = contentbuilder::kDeferredSampleCameraPosition;
        return SavedFrameScreenPoint(frame, Vector3f(p[0], p[1], p[2]), Quaternionf::identity, world, column, row);
    }

    const ColorRGBA32& DeferredSamplePixel(const SavedFrame& frame, int column, int row)
    {
        return frame.pixels[size_t(row) * size_t(frame.width) + size_t(column)];
    }

}

TEST(DeferredSampleProcessTest, TheQuadReadsTheForwardPixelAndThePointLightsHaloBrightensTheClearAboveIt)
{
    const SavedFrame frame = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/DeferredSample", 3, "deferred");
    EXPECT_EQ(0, frame.run.exitCode) << frame.run.output;
    ASSERT_TRUE(frame.read) << frame.run.output;
    // Nothing reported but the sample script's load of a scene this bundle does not have.
    EXPECT_EQ("", EngineReportsIn(frame.run.output, {"Scene 'Second' couldn't be loaded"})) << frame.run.output;

    // The centre texels of the sample texture, (255, 128, 0), lit head-on by the white sun along +Z
    // and no ambient: the forward sample's pixel.
    int column = 0, row = 0;
    ASSERT_TRUE(DeferredSampleScreenPoint(frame, Vector3f(0, 0, 0), column, row));
    const int forward[3] = {255, 128, 0};
    EXPECT_LE(SavedFrameDeviation(frame, column, row, forward), 3) << "the quad's centre at " << column << "," << row;

    // A little above the light, where its halo (half its range in size) is bright and the quad does
    // not reach; the bottom-left corner shows the clear colour, out of the halo's reach.
    const float* light = contentbuilder::kDeferredPointLightPosition;
    ASSERT_TRUE(DeferredSampleScreenPoint(frame, Vector3f(light[0], light[1] + 0.1f * contentbuilder::kDeferredPointLightRange, light[2]), column, row));
    const ColorRGBA32 halo = DeferredSamplePixel(frame, column, row);
    const ColorRGBA32 clear = DeferredSamplePixel(frame, 4, 4);
    SCOPED_TRACE(testing::Message() << "above the light at " << column << "," << row << ": (" << int(halo.r) << ", " << int(halo.g) << ", "
                                    << int(halo.b) << "); the clear colour (" << int(clear.r) << ", " << int(clear.g) << ", " << int(clear.b) << ")");
    EXPECT_GE(int(halo.r), int(clear.r) + 40);
    EXPECT_GE(int(halo.g), int(clear.g) + 40);
    EXPECT_GE(int(halo.b), int(clear.b) + 40);
}
