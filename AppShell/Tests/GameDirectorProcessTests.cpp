// The real player, headless, with the game's log on and the director's driver (--driver
// DirectorRun): the driver sets the tutorial-done preference, takes the menu's first shortcut to
// "TimedRun", closes the cards that open over the run with their continue button, takes the
// continue offer of a runner shot down by a click on its continue button (and plays the level again
// from the defeat summary's "Again" when the clock's seed brought the runner down past the offers)
// and moves a "Player"-tagged kinematic body into the level's end trigger. The log shows
// the director's milestones, the intro, the run start, the level end and the saved results; the
// stored progress counts one game with its distance.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/LogTool.h"

namespace
{
    // Every file under the folder whose text holds the part (the stored preferences).
    std::string DirectorStoredText(const std::filesystem::path& home, const std::string& part)
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
        {
            if (!entry.is_regular_file())
                continue;
            std::ifstream file(entry.path(), std::ios::binary);
            std::stringstream text;
            text << file.rdbuf();
            if (text.str().find(part) != std::string::npos)
                return text.str();
        }
        return "";
    }
}

TEST(GameDirectorProcessTest, AShortcutRunReachesTheLevelEndAndItsResultsAreStored)
{
    const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-game-director-" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    setenv(GameLog::kSwitchVariable, "1", 1);
    const PlayerRun run = RunPlayer({"--bundle", VELTO_GAME_DIRECTOR_BUNDLE, "--screen", kTextScreenSize, "--resolution-scale", kTextScreenScale, "--frames", "10000"}, home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    unsetenv(GameLog::kSwitchVariable);

    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, "DirectorRun: shortcut")) << run.output;
    EXPECT_LE(1u, Occurrences(run.output, "GameDirector: scene prepared")) << run.output;
    EXPECT_LE(1u, Occurrences(run.output, "TimedRunDirector: scene prepared")) << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, "GameDirector: run intro")) << run.output;
    // The standing runner is in the enemies' fire: each continue offer it gets is taken by a click
    // on its button; a run that ends in a defeat before the level's end (the enemies brought the
    // runner down past the offers) is played again from the summary's "Again", once for each.
    const size_t again = Occurrences(run.output, "DirectorRun: playing again");
    EXPECT_EQ(Occurrences(run.output, "Screens: opened Continue"), Occurrences(run.output, "Continue: taken")) << run.output;
    EXPECT_EQ(again, Occurrences(run.output, "Screens: opened Defeat")) << run.output;
    EXPECT_EQ(1u + again, Occurrences(run.output, "GameDirector: BeginRun")) << run.output;
    // The run scene's director points at its own environments and the world materials, with linear curves.
    EXPECT_EQ(1u + again, Occurrences(run.output, "DirectorRun: wired environments EnvironmentA EnvironmentB, materials WorldA WorldB, multiplier 1.20, "
                                                  "difficulty 0.50"))
        << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, "DirectorRun: runner into the end")) << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, "TimedRunDirector: CompleteRun")) << run.output;
    EXPECT_EQ(1u + again, Occurrences(run.output, "GameDirector: FinishGame done")) << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, "DirectorRun: run finished")) << run.output;

    // The stored progress: one game played for each run, and the last run's distance.
    const std::string stored = DirectorStoredText(home, "gamesPlayed");
    ASSERT_NE("", stored) << run.output;
    std::smatch games, distance;
    ASSERT_TRUE(std::regex_search(stored, games, std::regex("\\\\?\"gamesPlayed\\\\?\":(\\d+)"))) << stored;
    EXPECT_EQ(std::to_string(1 + again), games[1].str()) << stored;
    ASSERT_TRUE(std::regex_search(stored, distance, std::regex("\\\\?\"lastRunDistance\\\\?\":(\\d+)"))) << stored;
    EXPECT_LT(0, std::stoi(distance[1].str())) << stored;
    std::filesystem::remove_all(home);
}
