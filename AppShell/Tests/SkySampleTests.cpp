// The real player on the sky sample, headless: the camera clears with the six-sided sky, so the
// picture's corners, looking along +Z, show the sky's +Z face; the quad facing the camera reflects
// the scene's custom reflection cube, whose -Z face its centre mirrors back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "AppShell/Tests/EngineReportSupport.h"
#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Testing/ContentBuilder/SkySampleWriter.h"

TEST(SkySampleProcessTest, TheCornersShowTheSkysFrontFaceAndTheQuadMirrorsTheReflectionCubesBackFace)
{
    const SavedFrame frame = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/SkySample", 3, "sky");
    EXPECT_EQ(0, frame.run.exitCode) << frame.run.output;
    ASSERT_TRUE(frame.read) << frame.run.output;
    // Nothing reported but the sample script's load of a scene this bundle does not have.
    EXPECT_EQ("", EngineReportsIn(frame.run.output, {"Scene 'Second' couldn't be loaded"})) << frame.run.output;

    // Face 0 of the sky box is +Z, the way the camera looks; the view ray off the quad's centre comes
    // straight back along -Z, face 5 of the cube.
    const uint8_t* sky = contentbuilder::kSkyFaceColours[0];
    const uint8_t* reflected = contentbuilder::kSampleReflectionColours[5];
    const int inset = 4;
    struct Corner
    {
        const char* what;
        int column, row;
    };
    const Corner corners[] = {{"bottom left", inset, inset},
                              {"bottom right", frame.width - 1 - inset, inset},
                              {"top left", inset, frame.height - 1 - inset},
                              {"top right", frame.width - 1 - inset, frame.height - 1 - inset}};
    for (const Corner& corner : corners)
        EXPECT_LE(SavedFrameDeviation(frame, corner.column, corner.row, sky), 2) << corner.what;

    int column = 0, row = 0;
    const float* eye = contentbuilder::kSkySampleCameraPosition;
    ASSERT_TRUE(SavedFrameScreenPoint(frame, Vector3f(eye[0], eye[1], eye[2]), Quaternionf::identity, Vector3f(0, 0, 0), column, row));
    EXPECT_LE(SavedFrameDeviation(frame, column, row, reflected), 2) << "the quad's centre at " << column << "," << row;
}
