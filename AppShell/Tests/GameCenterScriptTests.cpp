// The real player, headless, on a bundle written at test time with PlayerTests.GameCenterScript:
// without VELTO_GAME_SERVICE_URL the sign-in is unsupported; with the in-memory game service on
// loopback the player signs in, its score reaches the service and the board's top score loads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "Testing/GameServiceServer/GameServiceServer.h"

namespace
{
    // Builds a fresh script bundle for each test, runs the player on it as a separate process and
    // judges the run by its exit code and printed lines. SetUp leaves the bundle path and a home
    // folder for the test body; the second test also checks what the in-process service holds
    // afterwards.
    class GameCenterScriptTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The process id keeps test processes running at the same time out of each other's
            // folders.
            folder = std::filesystem::path(::testing::TempDir()) / ("velto-gamecenter-" + std::to_string(getpid()));
            std::filesystem::remove_all(folder);
            // Must precede the build: the shell opens builder.log in this folder before the
            // command starts.
            std::filesystem::create_directories(folder / "home");
            bundle = (folder / "bundle").string();
            const std::string write = std::string(VELTO_CONTENT_BUILDER_COMMAND) + " '" + bundle +
                                      "' --script VeltoPlayerTests.dll PlayerTests GameCenterScript > '" + (folder / "builder.log").string() + "' 2>&1";
            ASSERT_EQ(0, std::system(write.c_str())) << write;
        }
        // Runs even when the build assertion in SetUp fails, so builder.log goes too; the failure
        // message keeps only the command.
        void TearDown() override { std::filesystem::remove_all(folder); }

        std::filesystem::path folder;
        std::string bundle;
    };
}

TEST_F(GameCenterScriptTest, WithoutAServiceTheSignInIsUnsupported)
{
    unsetenv("VELTO_GAME_SERVICE_URL");
    const PlayerRun run = RunPlayer({"--bundle", bundle}, (folder / "home").string(), {"DISPLAY", "WAYLAND_DISPLAY", "VELTO_GAME_SERVICE_URL"});
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("GameCenterScript: authenticate 0 GameCenter is not supported")) << run.output;
}

TEST_F(GameCenterScriptTest, WithTheLoopbackServiceTheScoreReachesItAndTheTopScoreLoads)
{
    GameServiceServer service;
    ASSERT_TRUE(service.Start());
    service.AddPlayer("p1", "Robin", 32);
    service.AddPlayer("p2", "Sam", 32);
    service.SetLocalPlayer("p1");
    service.AddBoard("board1", "Best runs");
    service.AddScore("board1", "p2", 1000);
    // Set before the run, because the player reads the address from its environment.
    setenv("VELTO_GAME_SERVICE_URL", service.Url().c_str(), 1);
    const PlayerRun run = RunPlayer({"--bundle", bundle}, (folder / "home").string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    // Cleared before the first check, so an early return at a failed assertion cannot leave it set
    // for later tests.
    unsetenv("VELTO_GAME_SERVICE_URL");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("GameCenterScript: authenticate 1 null")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("GameCenterScript: report 1")) << run.output;
    // The reported 1234 beats Sam's 1000, hence rank 1.
    EXPECT_NE(std::string::npos, run.output.find("GameCenterScript: top 1234 rank 1")) << run.output;
    const std::vector<GameServiceServer::Entry> scores = service.ScoresOf("board1");
    // Fatal, since scores[1] is read next.
    ASSERT_EQ(2u, scores.size());
    // The new score comes after the seeded 1000, so this list does not run from highest to lowest.
    EXPECT_EQ("p1", scores[1].playerID);
    EXPECT_EQ(1234, scores[1].value);
}
