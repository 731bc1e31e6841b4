// The real player on the director's run bundle (the game's bundle with the run flow's watching
// driver, DirectorRun, which logs when the run finished), headless, with the game's log on, played
// by hands alone (GameDirectorRunHands.h) at a fixed frame time and a known seed over two starts on
// one home: the first skips the tutorial to the lobby, the second (whose start opens the lobby and
// signs in to the leaderboard a second after start) plays the lobby's timed run to the level's end.
// Without VELTO_GAME_SERVICE_URL the sign-in fails and the finished run's best-score report is
// dropped with its warning; with the loopback game service the sign-in succeeds and the run's best
// score reaches the service's default board. Both starts exit 0. What they check is in the log:
// they draw on the text screen (kTextScreenArguments).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "AppShell/Tests/GameDirectorRunHands.h"
#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Online/AuthSocial.h"
#include "Testing/ContentBuilder/Game/GameContentOnline.h"
#include "Testing/GameServiceServer/GameServiceServer.h"

namespace
{
    // The seed of the two starts: the second's run, played from the lobby by the director run's
    // hands, is shot down once, takes the offer and reaches the level's end.
    constexpr const char* kOnlineRunSeed = "2";

    class OnlineProcessTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            home = std::filesystem::path(::testing::TempDir()) / ("velto-online-" + std::to_string(getpid()) + "-" +
                                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
            std::filesystem::remove_all(home);
            std::filesystem::create_directories(home);
            setenv(GameLog::kSwitchVariable, "1", 1);
        }
        void TearDown() override
        {
            unsetenv(GameLog::kSwitchVariable);
            unsetenv("VELTO_GAME_SERVICE_URL");
            std::filesystem::remove_all(home);
        }
        // The two starts on the home with the hands: the second's output (the first must reach
        // the lobby and exit 0).
        PlayerRun Run(const std::vector<std::string>& unset)
        {
            const PlayerRun first = Start("to-the-lobby.steps", DirectorRunToTheLobby(), unset);
            EXPECT_EQ(0, first.exitCode) << first.output;
            EXPECT_EQ(1u, Occurrences(first.output, "TutorialDirector: skipped")) << first.output;
            return Start("run.steps", DirectorRunNextStart(), unset);
        }
        PlayerRun Start(const char* name, const std::string& hands, const std::vector<std::string>& unset)
        {
            const std::filesystem::path script = home.parent_path() / (home.filename().string() + "-" + name);
            std::ofstream(script) << hands;
            PlayerRun run = RunPlayer({"--bundle", VELTO_GAME_DIRECTOR_BUNDLE, "--screen", kTextScreenSize, "--resolution-scale", kTextScreenScale,
                                       "--frame-time", kDirectorRunFrameTime, "--random-seed", kOnlineRunSeed, "--frames", kDirectorRunFrames,
                                       "--input-script", script.string()},
                                      home.string(), unset);
            std::filesystem::remove(script);
            return run;
        }
        // Whether the run's hands reached the level's end, as the seed brings it.
        static void ExpectTheLevelsEnd(const PlayerRun& run)
        {
            const std::vector<std::vector<ScriptedText>> listings = ScriptedTextListings(run.output);
            bool complete = false;
            for (const ScriptedText& text : listings.empty() ? std::vector<ScriptedText>{} : listings.back())
                complete = complete || text.words == "Level complete";
            EXPECT_TRUE(complete) << "seed " << kOnlineRunSeed << " no longer brings the careful hands to the level's end: give the test a new seed\n"
                                  << run.output;
            EXPECT_EQ(1u, Occurrences(run.output, "GameDirector: BeginRun")) << run.output;
        }
        // The scores the game's report lines name ("Leaderboard: score <n>"), in order.
        static std::vector<int64_t> ReportedScores(const std::string& output)
        {
            std::vector<int64_t> scores;
            const std::string prefix = AuthTexts::kReportedScore;
            for (size_t at = output.find(prefix); at != std::string::npos; at = output.find(prefix, at + 1))
                scores.push_back(std::atoll(output.c_str() + at + prefix.size()));
            return scores;
        }

        std::filesystem::path home;
    };
}

TEST_F(OnlineProcessTest, WithoutAGameServiceTheSignInFailsAndTheRunsReportIsDropped)
{
    unsetenv("VELTO_GAME_SERVICE_URL");
    const PlayerRun run = Run({"DISPLAY", "WAYLAND_DISPLAY", "VELTO_GAME_CONTROLS", "VELTO_GAME_SERVICE_URL"});
    EXPECT_EQ(0, run.exitCode) << run.output;
    ExpectTheLevelsEnd(run);
    const size_t failed = run.output.find(GameLog::Decorate(AuthTexts::kSignInFailed, 4, 12));
    ASSERT_NE(std::string::npos, failed) << run.output;
    EXPECT_LT(run.output.find(AuthTexts::kSigningIn), failed);
    const size_t finished = run.output.find("DirectorRun: run finished");
    ASSERT_NE(std::string::npos, finished) << run.output;
    const size_t dropped = run.output.find(AuthTexts::kReportDropped, failed);
    ASSERT_NE(std::string::npos, dropped) << run.output;
    EXPECT_LT(dropped, finished);
    EXPECT_TRUE(ReportedScores(run.output).empty());
}

TEST_F(OnlineProcessTest, WithTheLoopbackServiceTheSignInSucceedsAndTheBestScoreReachesIt)
{
    // The service outlives the player's two starts, however long a loaded machine makes them (each
    // is ended after ten minutes): its own two-minute limit once stopped it before the run's report.
    GameServiceServer service;
    ASSERT_TRUE(service.Start(std::chrono::minutes(15)));
    service.AddPlayer("p1", "Robin", 32);
    service.SetLocalPlayer("p1");
    service.AddBoard(contentbuilder::kOnlineGameCenterBoardId, "Best runs");
    setenv("VELTO_GAME_SERVICE_URL", service.Url().c_str(), 1);
    const PlayerRun run = Run({"DISPLAY", "WAYLAND_DISPLAY", "VELTO_GAME_CONTROLS"});
    EXPECT_EQ(0, run.exitCode) << run.output;
    ExpectTheLevelsEnd(run);
    EXPECT_EQ(std::string::npos, run.output.find(AuthTexts::kSignInFailed)) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(AuthTexts::kReportingBest)) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("DirectorRun: run finished")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find(AuthTexts::kReportDropped)) << run.output;
    // The sign-in's report of the stored best, then the finished run's, the highest.
    const std::vector<int64_t> reported = ReportedScores(run.output);
    ASSERT_EQ(2u, reported.size()) << run.output;
    const std::vector<GameServiceServer::Entry> scores = service.ScoresOf(contentbuilder::kOnlineGameCenterBoardId);
    ASSERT_EQ(reported.size(), scores.size()) << run.output;
    for (const GameServiceServer::Entry& entry : scores)
        EXPECT_EQ("p1", entry.playerID);
    EXPECT_EQ(reported.back(), scores.back().value);
    EXPECT_EQ(*std::max_element(reported.begin(), reported.end()), reported.back());
}
