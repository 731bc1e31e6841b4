// The real player, headless, twice on one home with the game's log on and the data driver
// (--driver DataRun), which adds 7 coins and saves in its first frame and sets the tutorial-done
// preference once the first real scene is active: the first run makes a new save, the cloud save's
// wait ends and "Tutorial" loads; the second chooses the preferences copy, reads 1307 coins and
// loads "Menu". The local cloud database holds the device copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/LogTool.h"

namespace
{
    PlayerRun RunDataDriver(const std::filesystem::path& home)
    {
        return RunPlayer({"--bundle", VELTO_GAME_DATA_BUNDLE, "--frames", "1200"}, home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    }
}

TEST(GameDataProcessTest, TheSecondRunReadsWhatTheFirstSaved)
{
    const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-game-data-" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    setenv(GameLog::kSwitchVariable, "1", 1);

    const PlayerRun first = RunDataDriver(home);
    EXPECT_EQ(0, first.exitCode) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "DataStore: no stored progress, making a new save")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "DataRun: coins read 1300")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "DataCloudSync: the start-up wait is over")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, std::string("DataRun: scene ") + GameNames::kTutorialScene)) << first.output;
    EXPECT_EQ(0u, Occurrences(first.output, "DataStore: the save failed")) << first.output;

    const PlayerRun second = RunDataDriver(home);
    unsetenv(GameLog::kSwitchVariable);
    EXPECT_EQ(0, second.exitCode) << second.output;
    EXPECT_EQ(1u, Occurrences(second.output, "DataStore: the preferences copy is current")) << second.output;
    EXPECT_EQ(1u, Occurrences(second.output, "DataRun: coins read 1307")) << second.output;
    EXPECT_EQ(1u, Occurrences(second.output, std::string("DataRun: scene ") + GameNames::kMenuScene)) << second.output;
    EXPECT_EQ(0u, Occurrences(second.output, "making a new save")) << second.output;

    // The device copy in the player's local cloud database, under the persistent-data folder.
    bool copied = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
        copied = copied || (entry.path().filename() == "save" && entry.path().parent_path().parent_path().filename() == "progress");
    EXPECT_TRUE(copied);
    std::filesystem::remove_all(home);
}
