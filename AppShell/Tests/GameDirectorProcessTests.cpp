// The real player, headless, with the game's log on, on the director's run bundle (its driver,
// DirectorRun, only watches: it logs what the bundle wired into the run's director and when the run
// finished). Hands alone play it (GameDirectorRunHands.h): the tutorial's "Skip", the lobby's
// "PLAY", a runner that fires and stands in the turrets' fire until it is shot down and takes the
// continue offer by its button, then careful hands that steer and close the cards that open over the
// run, to the level's end, at a fixed frame time and a known seed.
// The log shows the director's milestones, the intro, the run start, the level end and the saved
// results; the stored progress counts one game with its distance.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/GameDirectorRunHands.h"
#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/LogTool.h"

namespace
{
    // The stored preferences under the home (the player's ".prefs" file) when their text holds the
    // part, else "" (the local cloud's copies of the save lie beside them).
    std::string DirectorStoredText(const std::filesystem::path& home, const std::string& part)
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
        {
            if (!entry.is_regular_file() || entry.path().extension() != ".prefs")
                continue;
            std::ifstream file(entry.path(), std::ios::binary);
            std::stringstream text;
            text << file.rdbuf();
            if (text.str().find(part) != std::string::npos)
                return text.str();
        }
        return "";
    }

    bool DirectorShows(const std::vector<ScriptedText>& listing, const std::string& words)
    {
        for (const ScriptedText& text : listing)
            if (text.words == words)
                return true;
        return false;
    }
}

TEST(GameDirectorProcessTest, APlayedRunReachesTheLevelEndAndItsResultsAreStored)
{
    const std::filesystem::path folder = FreshTestFolder("game-director");
    const std::filesystem::path home = folder / "home";
    const std::filesystem::path script = folder / "hands.steps";
    std::ofstream(script) << DirectorRunHands();
    setenv(GameLog::kSwitchVariable, "1", 1);
    const PlayerRun run = RunPlayer({"--bundle", VELTO_GAME_DIRECTOR_BUNDLE, "--screen", kTextScreenSize, "--resolution-scale", kTextScreenScale,
                                     "--frame-time", kDirectorRunFrameTime, "--random-seed", kDirectorRunSeed, "--frames", kDirectorRunFrames,
                                     "--input-script", script.string()},
                                    home.string(), {"DISPLAY", "WAYLAND_DISPLAY", "VELTO_GAME_CONTROLS"});
    unsetenv(GameLog::kSwitchVariable);

    EXPECT_EQ(0, run.exitCode) << run.output;
    // The run ended at the level's end, as its seed and the careful hands bring it.
    const std::vector<std::vector<ScriptedText>> listings = ScriptedTextListings(run.output);
    ASSERT_EQ(1u, listings.size()) << run.output;
    ASSERT_TRUE(DirectorShows(listings[0], "Level complete"))
        << "seed " << kDirectorRunSeed << " no longer brings the careful hands to the level's end: give the test a new seed\n" << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, ": click-text PLAY")) << run.output;
    // The tutorial's director and the run's each prepare their scene and play their intro.
    EXPECT_EQ(2u, Occurrences(run.output, "GameDirector: scene prepared")) << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, "TimedRunDirector: scene prepared")) << run.output;
    EXPECT_EQ(2u, Occurrences(run.output, "GameDirector: run intro")) << run.output;
    // The standing runner is shot down once into the continue offer, taken by a click on its button,
    // and one run is played.
    EXPECT_EQ(1u, Occurrences(run.output, "Screens: opened Continue")) << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, GameLog::Decorate("Continue: taken", 3, 12))) << run.output;
    EXPECT_EQ(0u, Occurrences(run.output, "Screens: opened Defeat")) << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, "GameDirector: BeginRun")) << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, "DirectorRun: wired environments EnvironmentA EnvironmentB, materials WorldA WorldB, multiplier 1.20, "
                                          "difficulty 0.50"))
        << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, "TimedRunDirector: CompleteRun")) << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, "GameDirector: FinishGame done")) << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, "DirectorRun: run finished")) << run.output;

    // The stored progress: one game played, and its distance.
    const std::string stored = DirectorStoredText(home, "gamesPlayed");
    ASSERT_NE("", stored) << run.output;
    std::smatch games, distance;
    ASSERT_TRUE(std::regex_search(stored, games, std::regex("\\\\?\"gamesPlayed\\\\?\":(\\d+)"))) << stored;
    EXPECT_EQ("1", games[1].str()) << stored;
    ASSERT_TRUE(std::regex_search(stored, distance, std::regex("\\\\?\"lastRunDistance\\\\?\":(\\d+)"))) << stored;
    EXPECT_LT(0, std::stoi(distance[1].str())) << stored;
    std::filesystem::remove_all(folder);
}
