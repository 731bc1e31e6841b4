// The real player, headless, twice on one home with the game's log on and the data driver
// (--driver DataRun), which adds 7 coins and saves in its first frame and sets the tutorial-done
// preference once the first real scene is active: the first run makes a new save, the cloud save's
// wait ends and "Tutorial" loads; the second chooses the preferences copy, reads 1307 coins and
// loads "Menu". The local cloud database holds the device copy. Then the version check against the
// loopback server, each case on a bundle written at test time with --web-base: a version text equal
// to the shipped definitions' (no download), one higher (download, replace, export), one that is not
// a number, and none at all. Last, the shipped game on a damaged local save beside a cloud copy.
// What they check is in the log and the stored files: they draw on the text screen
// (kTextScreenArguments).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "Testing/HttpServer/HttpServer.h"

namespace
{
    PlayerRun RunDataDriver(const std::filesystem::path& home)
    {
        return RunPlayer({"--bundle", VELTO_GAME_DATA_BUNDLE, "--screen", kTextScreenSize, "--resolution-scale", kTextScreenScale, "--frames", "1200"}, home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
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

namespace
{
    std::string DataProcessRead(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
}

TEST(GameDataProcessTest, TheVersionCheckDownloadsOnlyNewerDefinitions)
{
    HttpServer server;
    ASSERT_TRUE(server.Start());
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-game-data-web-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path bundle = folder / "bundle";
    const std::string tool = std::string("env ASAN_OPTIONS=detect_leaks=0 '") + VELTO_GAME_BUNDLE_TOOL_PATH + "' '" + bundle.string() +
                             "' --driver DataRun --web-base '" + server.Url("/game") + "' > /dev/null 2>&1";
    ASSERT_EQ(0, std::system(tool.c_str()));
    // The newer document: the shipped one with its version raised.
    std::string newer = DataProcessRead(bundle / "Data" / "Raw" / GameNames::kDefinitionsFile);
    const size_t version = newer.find("\"dataVersion\":1,");
    ASSERT_NE(std::string::npos, version);
    newer.replace(version, std::strlen("\"dataVersion\":1,"), "\"dataVersion\":2,");
    HttpRoute definitions;
    definitions.body = newer;
    server.SetRoute("/game/definitions.json", definitions);

    struct Case
    {
        const char* name;
        const char* versionText;  // null: no version page
        const char* logged;
        bool replaced;
    };
    const Case cases[] = {{"equal", "1", "DataCloudSync: the definitions are current", false},
                          {"one higher", "2", "DataCloudSync: newer definitions are published, downloading", true},
                          {"not a number", "abc", "DataCloudSync: the version text is not a number: abc", false},
                          {"no page", nullptr, "DataCloudSync: the version request failed: ", false}};
    setenv(GameLog::kSwitchVariable, "1", 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HttpRoute page;
        if (c.versionText != nullptr)
            page.body = c.versionText;
        else
            page.status = 404;
        server.SetRoute("/game/version.txt", page);
        const std::filesystem::path home = folder / (std::string("home-") + c.name);
        std::filesystem::create_directories(home);
        const PlayerRun run = RunPlayer({"--bundle", bundle.string(), "--screen", kTextScreenSize, "--resolution-scale", kTextScreenScale, "--frames", "3000"}, home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
        EXPECT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(1u, Occurrences(run.output, c.logged)) << run.output;
        EXPECT_EQ(1u, Occurrences(run.output, std::string("DataRun: scene ") + GameNames::kTutorialScene)) << run.output;
        // Only a newer document is exported into the persistent-data folder.
        bool exported = false;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
            if (entry.path().filename() == GameNames::kDefinitionsFile)
                exported = DataProcessRead(entry.path()).find("\"dataVersion\":2,") != std::string::npos;
        EXPECT_EQ(c.replaced, exported);
    }
    unsetenv(GameLog::kSwitchVariable);
    server.Stop();
    std::filesystem::remove_all(folder);
}

// The shipped game on a home whose local progress file is damaged and whose local cloud database
// holds the device's copy: the damaged file is kept aside, the new save the store makes takes the
// cloud copy, which is stored as the preferences copy and written back to the cloud, not replaced
// by a new save.
TEST(GameDataProcessTest, ADamagedLocalSaveComesBackFromTheCloudCopy)
{
    const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-game-data-cloud-" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    const std::filesystem::path documents = home / ".local/share/velto3d/Documents";
    const std::string device = "0A1B2C3D-4E5F-4A7B-8C9D-0E1F2A3B4C5D";
    const std::filesystem::path cloudCopy = documents / "cloud/velto/progress" / device / "save";
    std::filesystem::create_directories(cloudCopy.parent_path());
    std::ofstream(documents / "vendor-identifier") << device;
    const std::string damaged = "{\"coins\":42";
    std::ofstream(documents / GameNames::kProgressKey) << damaged;
    std::ofstream(cloudCopy) << "{\"coins\":4242,\"saveDate\":\"2026-12-20 10:00:00\",\"deviceId\":\"" << device << "\"}";

    setenv(GameLog::kSwitchVariable, "1", 1);
    const PlayerRun run = RunPlayer({"--bundle", VELTO_GAME_BUNDLE, "--screen", kTextScreenSize, "--resolution-scale", kTextScreenScale, "--frames", "150"}, home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    unsetenv(GameLog::kSwitchVariable);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, "DataStore: the cloud copy replaces the new save")) << run.output;

    // The damaged file is kept aside as it was.
    EXPECT_FALSE(std::filesystem::exists(documents / GameNames::kProgressKey));
    EXPECT_EQ(damaged, DataProcessRead(documents / (std::string(GameNames::kProgressKey) + ".damaged")));
    // The cloud copy went back up as it came (with the new save's stamp), and is the stored progress.
    const std::string uploaded = DataProcessRead(cloudCopy);
    EXPECT_NE(std::string::npos, uploaded.find("\"coins\":4242,")) << uploaded;
    EXPECT_EQ(std::string::npos, uploaded.find("\"saveDate\":\"2026-12-20 10:00:00\"")) << uploaded;
    const std::string preferences = DataProcessRead(documents / "GameBundle.prefs");
    EXPECT_NE(std::string::npos, preferences.find("\"coins\":4242,"));
    EXPECT_EQ(std::string::npos, preferences.find("\"coins\":1300,"));
    std::filesystem::remove_all(home);
}
