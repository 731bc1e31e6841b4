// The real player on the reflection probe samples, headless: the sky sample's quad stands inside a
// reflection probe's box, so it mirrors the probe's cube, not the scene's default reflection. The
// view ray off the quad's centre comes straight back along -Z, face 5 of the cube: the baked probe
// shows face 5 of the cube the builder wrote; the realtime probe, which renders only the sky into its
// cube on awake, shows the sky's -Z face. On the Metal device both bundles run through without a
// validation report (the sky sample's shaders carry OpenGL ES programs only, so there they fall back).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "AppShell/Tests/EngineReportSupport.h"
#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Testing/ContentBuilder/ReflectionProbeSampleWriter.h"
#include "Testing/ContentBuilder/SkySampleWriter.h"

namespace
{
    struct ProbeBundle
    {
        const char* name;
        int frame;
        const uint8_t* expected;  // what the quad's centre shows
    };
    // The realtime probe's refresh runs after the cameras of its first frame; later frames show it.
    const ProbeBundle kProbeBundles[] = {{"BakedReflectionProbe", 3, contentbuilder::kProbeCubeColours[5]},
                                         {"RealtimeReflectionProbe", 4, contentbuilder::kSkyFaceColours[1]}};
}

TEST(ReflectionProbeSampleProcessTest, TheQuadInsideTheProbesBoxMirrorsTheProbesCubeAndTheCornersStillShowTheSky)
{
    for (const ProbeBundle& bundle : kProbeBundles)
    {
        const SavedFrame frame = RunPlayerSavingFrame(std::string(VELTO_TEST_BUNDLES "/") + bundle.name, bundle.frame, bundle.name);
        EXPECT_EQ(0, frame.run.exitCode) << bundle.name << "\n" << frame.run.output;
        ASSERT_TRUE(frame.read) << bundle.name << "\n" << frame.run.output;
        EXPECT_EQ("", EngineReportsIn(frame.run.output, {"Scene 'Second' couldn't be loaded"})) << bundle.name << "\n" << frame.run.output;

        const int inset = 4;
        EXPECT_LE(SavedFrameDeviation(frame, inset, inset, contentbuilder::kSkyFaceColours[0]), 2) << bundle.name;
        EXPECT_LE(SavedFrameDeviation(frame, frame.width - 1 - inset, frame.height - 1 - inset, contentbuilder::kSkyFaceColours[0]), 2) << bundle.name;

        int column = 0, row = 0;
        const float* eye = contentbuilder::kSkySampleCameraPosition;
        ASSERT_TRUE(SavedFrameScreenPoint(frame, Vector3f(eye[0], eye[1], eye[2]), Quaternionf::identity, Vector3f(0, 0, 0), column, row));
        EXPECT_LE(SavedFrameDeviation(frame, column, row, bundle.expected), 2) << bundle.name << ": the quad's centre at " << column << "," << row;
        // Not the default reflection the sky sample shows without the probe.
        EXPECT_GT(SavedFrameDeviation(frame, column, row, contentbuilder::kSampleReflectionColours[5]), 8) << bundle.name;
    }
}

TEST(ReflectionProbeSampleProcessTest, BothProbeBundlesRunOnTheMetalDeviceWithoutAValidationReport)
{
    for (const ProbeBundle& bundle : kProbeBundles)
    {
        const std::filesystem::path home =
            std::filesystem::path(::testing::TempDir()) / ("velto-probe-metal-" + std::string(bundle.name) + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(home);
        const PlayerRun run = RunPlayer({"--bundle", std::string(VELTO_TEST_BUNDLES "/") + bundle.name, "--graphics-api", "metal", "--frames",
                                         std::to_string(bundle.frame + 2)},
                                        home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
        std::filesystem::remove_all(home);
        EXPECT_EQ(0, run.exitCode) << bundle.name << "\n" << run.output;
        EXPECT_EQ(0u, Occurrences(run.output, "Metal validation")) << bundle.name << "\n" << run.output;
    }
}
