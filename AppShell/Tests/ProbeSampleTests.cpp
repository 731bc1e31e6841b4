// The real player on the probe sample, headless: "ProbeLit", inside one tetrahedron of light probes
// lit red below it in z and blue above, reads the even blend of its cell's probes; "Lightmapped"
// reads its constant lightmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Testing/ContentBuilder/ProbeSampleWriter.h"

namespace
{
    // Where a world point lands in the probe sample's picture (its camera is not turned).
    bool ProbeSampleScreenPoint(const SavedFrame& frame, const Vector3f& world, int& column, int& row)
    {
        const float* p = contentbuilder::kProbeSampleCameraPosition;
        return SavedFrameScreenPoint(frame, Vector3f(p[0], p[1], p[2]), Quaternionf::identity, world, column, row);
    }

}

TEST(ProbeSampleProcessTest, TheProbeLitQuadBlendsItsCellsProbesAndTheLightmappedQuadReadsItsLightmap)
{
    const SavedFrame frame = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/ProbeSample", 3, "probes");
    EXPECT_EQ(0, frame.run.exitCode) << frame.run.output;
    ASSERT_TRUE(frame.read) << frame.run.output;

    struct Case
    {
        const char* what;
        const float* position;
        int colour[3];
    };
    const Case cases[] = {
        // Half the red probes' (200, 0, 0) and half the blue probes' (0, 0, 200).
        {"the probe-lit quad's centre", contentbuilder::kProbeLitQuadPosition, {100, 0, 100}},
        {"the lightmapped quad's centre", contentbuilder::kLightmappedQuadPosition, {64, 192, 64}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        int column = 0, row = 0;
        ASSERT_TRUE(ProbeSampleScreenPoint(frame, Vector3f(c.position[0], c.position[1], c.position[2]), column, row));
        EXPECT_LE(SavedFrameDeviation(frame, column, row, c.colour), 3) << "at " << column << "," << row;
    }
}
