// The whole game played by a person's hands only: the real player, headless, at the tests' fixed
// frame time, on the game's bundle with the input-only driver (--driver RunInput, which pushes SDL
// keys and clicks at the layout's points when the log says so, and calls nothing of the game). From
// the first start's tutorial it skips to the lobby, starts the run, fires and steers, kills the
// enemy on its lane and takes the health pick-up there, jumps until the runner is spent, falls into
// the volume under the track, gets the game-over summary and goes back to the lobby; the save counts
// the game once, and the next start on the same home comes up in the lobby with that count.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

namespace
{
    // The position of the first line holding the text at or after `from`; npos without one.
    size_t RunInputLine(const std::string& output, const std::string& text, size_t from = 0) { return output.find(text, from); }

    long long RunInputJsonNumber(const std::string& text, const std::string& name)
    {
        std::smatch match;
        const std::regex pattern("\"" + name + "\":(-?[0-9]+)");
        return std::regex_search(text, match, pattern) ? std::stoll(match[1]) : -1;
    }

    std::string RunInputCommand(const std::string& home, int frames)
    {
        return "VELTO_GAME_LOG=1 VELTO_GAME_CONTROLS=keyboard " + PlayerShellPrefix(home, false) + " --bundle '" + VELTO_GAME_RUN_INPUT_BUNDLE +
               "' --frames " + std::to_string(frames);
    }
}

TEST(GameRunInputProcessTest, KeysAndClicksAloneKillAnEnemyTakeAPickUpEndTheRunInItsSummaryAndCountTheGame)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-game-run-input-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "home");
    const std::string home = (folder / "home").string();

    const PlayerRun first = RunShellCommand(RunInputCommand(home, 6000));
    ASSERT_EQ(0, first.exitCode) << first.output;
    const std::string& out = first.output;
    EXPECT_EQ(std::string::npos, out.find("Exception")) << out;
    EXPECT_EQ(std::string::npos, out.find("RunInput: gave up")) << out;
    for (const char* fault : {"no track manager", "no gun on the weapon", "no camera effects control", "RunInput: cannot push"})
        EXPECT_EQ(std::string::npos, out.find(fault)) << fault;

    // The way through, in order: the tutorial skipped, the lobby, the run begun by the play button.
    const size_t skipped = RunInputLine(out, "TutorialDirector: skipped");
    ASSERT_NE(std::string::npos, skipped) << out;
    const size_t lobby = RunInputLine(out, "Lobby: selected level ", skipped);
    ASSERT_NE(std::string::npos, lobby) << out;
    const size_t play = RunInputLine(out, "RunInput: release at (375, 400)", lobby);
    const size_t begun = RunInputLine(out, "TimedRunDirector: BeginRun", play);
    ASSERT_NE(std::string::npos, begun) << out;
    // The run on the chain: its segments spawn enemies and pick-ups while the world scrolls.
    EXPECT_NE(std::string::npos, RunInputLine(out, "SegmentChain: recycled ", begun)) << out;
    // Steering, firing, a kill paid out and a pick-up taken.
    const size_t steered = RunInputLine(out, "RunInput: right arrow up", begun);
    EXPECT_NE(std::string::npos, steered) << out;
    const size_t killed = RunInputLine(out, "Enemy: killed TestHover", begun);
    ASSERT_NE(std::string::npos, killed) << out;
    EXPECT_NE(std::string::npos, RunInputLine(out, "GameDirector: coins ", begun)) << out;
    const size_t taken = RunInputLine(out, "HealthPickup: taken", begun);
    ASSERT_NE(std::string::npos, taken) << out;
    // The spent runner falls into the kill volume: game over, its summary, the run written once.
    const size_t exhausted = RunInputLine(out, "player_death | Runner = exhausted", taken);
    ASSERT_NE(std::string::npos, exhausted) << out;
    const size_t down = RunInputLine(out, "Player: down, game over", exhausted);
    ASSERT_NE(std::string::npos, down) << out;
    const size_t defeat = RunInputLine(out, "Screens: opened Defeat", down);
    ASSERT_NE(std::string::npos, defeat) << out;
    const size_t summary = RunInputLine(out, "GameOver: run share ", defeat);
    ASSERT_NE(std::string::npos, summary) << out;
    EXPECT_EQ(1u, Occurrences(out, "GameDirector: FinishGame done")) << out;
    EXPECT_EQ(std::string::npos, out.find("GameDirector: the run's results were already written")) << out;
    // The summary's menu button: back in the lobby.
    const size_t menu = RunInputLine(out, "RunInput: release at (530, 420)", summary);
    ASSERT_NE(std::string::npos, menu) << out;
    EXPECT_NE(std::string::npos, RunInputLine(out, "RunInput: lobby again", menu)) << out;

    // The save counts the game, with its score.
    const std::string prefs = StoredPreferences(folder / "home");
    EXPECT_EQ(1, RunInputJsonNumber(prefs, "gamesPlayed")) << prefs;
    EXPECT_GE(RunInputJsonNumber(prefs, "lastScore"), 10) << prefs;

    // The next start: the tutorial is done, the lobby shows, the count stands.
    const PlayerRun second = RunShellCommand(RunInputCommand(home, 300));
    EXPECT_EQ(0, second.exitCode) << second.output;
    EXPECT_EQ(std::string::npos, second.output.find("TutorialDirector: step 1")) << second.output;
    EXPECT_NE(std::string::npos, second.output.find("Lobby: selected level ")) << second.output;
    EXPECT_EQ(1, RunInputJsonNumber(StoredPreferences(folder / "home"), "gamesPlayed"));
    std::filesystem::remove_all(folder);
}
