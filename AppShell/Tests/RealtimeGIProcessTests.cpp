// The real player on the realtime GI sample, headless: the scene's GI data loads (no "Failed
// loading" line), the kit starts its worker threads once, and the player ends normally.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

TEST(RealtimeGIProcessTest, TheSceneLoadsItsGIDataAndSolvesOnOneSetOfWorkers)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-realtime-gi-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "home");
    const PlayerRun run = RunPlayer({"--bundle", VELTO_TEST_BUNDLES "/RealtimeGI", "--frames", "10"}, (folder / "home").string(),
                                    {"DISPLAY", "WAYLAND_DISPLAY"});
    std::filesystem::remove_all(folder);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, "worker threads for Enlighten.")) << run.output;
    EXPECT_EQ(0u, Occurrences(run.output, "Failed loading")) << run.output;
    EXPECT_EQ(0u, Occurrences(run.output, "Failed opening GI file")) << run.output;
}
