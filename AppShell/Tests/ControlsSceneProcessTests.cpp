// The real player, headless, on the controls bundle (build/PlayerTestBundles/ControlsScene): the
// driver drags the standard assets' on-screen joystick 150 pixels to the right through SDL's event
// queue and releases it; the cube's script, reading the virtual axes from the touch backend, logs the
// horizontal axis at 1 while the joystick is held and the cube further right once it is let go.
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

namespace
{
    struct CubeLine
    {
        float horizontal = 0, vertical = 0, x = 0;
    };

    // The first "ControlsCubeScript: horizontal" line from the offset on; false without one.
    bool NextCubeLine(const std::string& output, size_t& from, CubeLine& line)
    {
        const std::string prefix = "ControlsCubeScript: horizontal ";
        const size_t at = output.find(prefix, from);
        if (at == std::string::npos)
            return false;
        from = at + prefix.size();
        return std::sscanf(output.c_str() + at, "ControlsCubeScript: horizontal %f vertical %f cube x %f", &line.horizontal, &line.vertical, &line.x) == 3;
    }
}

TEST(ControlsSceneProcessTest, TheDraggedJoystickDrivesTheHorizontalAxisAndTheCubeMovesRight)
{
    const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-controls-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    const PlayerRun run = RunPlayer({"--bundle", std::string(VELTO_TEST_BUNDLES) + "/ControlsScene", "--frames", "120"}, home.string(),
                                    {"DISPLAY", "WAYLAND_DISPLAY"});
    std::filesystem::remove_all(home);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("ControlsCubeScript: controls shown")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("ControlsScript: done")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("is already registered")) << run.output;

    // Held: 1 across, nothing up; released: back to 0 with the cube moved right in between.
    size_t from = 0;
    CubeLine held, released;
    ASSERT_TRUE(NextCubeLine(run.output, from, held)) << run.output;
    EXPECT_FLOAT_EQ(1.0f, held.horizontal) << run.output;
    EXPECT_FLOAT_EQ(0.0f, held.vertical) << run.output;
    ASSERT_TRUE(NextCubeLine(run.output, from, released)) << run.output;
    EXPECT_FLOAT_EQ(0.0f, released.horizontal) << run.output;
    EXPECT_GT(released.x, held.x + 0.05f) << run.output;
    CubeLine after;
    EXPECT_FALSE(NextCubeLine(run.output, from, after)) << run.output;
}
