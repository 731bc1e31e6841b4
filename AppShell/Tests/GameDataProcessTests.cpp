// The real player, headless, twice on one home with the game's log on and the data driver
// (--driver DataRun), which logs the coins it reads and the first real scene and clicks the
// tutorial's skip button: the first run makes a new save, the cloud save's wait ends and "Tutorial"
// loads; it is skipped and the input script plays a run from the lobby (the fire key held, the
// runner standing in the centre lane until it falls to the turrets' fire, the offer declined, the
// summary's menu button), whose coins the save holds; the second chooses the preferences copy,
// reads those coins and loads "Menu". The local cloud database holds the device copy. Then the version check against the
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
    // The continue offer's decline button (530, 560 of the 750 x 1334 layout from the bottom left)
    // and the cards' button (375, 215), in fractions from the top left.
    constexpr const char* kDataDeclinePoint = "0.7067 0.5802";
    constexpr const char* kDataCardPoint = "0.5 0.825";
    constexpr int kDataRunRounds = 200;

    // The hands of a start that only looks: the driver's scene line, and the quit.
    constexpr const char* kLookAndQuit = "wait-log DataRun: scene\nquit\n";

    // The hands of the first start: in the lobby the tutorial's skip led to, the play button; in
    // the run, the fire key held, the offer's decline button and the cards' button clicked twice a
    // second until the defeat summary opens; there the menu button, and the quit once the driver
    // has read the coins back in the lobby.
    std::string DataRunPlayedScript()
    {
        std::string script = "wait-text PLAY within 900\nwait-frames 10\nclick-text PLAY\nwait-log GameDirector: BeginRun within 900\n"
                             "key-down Left Ctrl\nuntil-log Screens: opened Defeat\n";
        for (int i = 0; i < kDataRunRounds; ++i)
            script += std::string("click ") + kDataDeclinePoint + "\nclick " + kDataCardPoint + "\nwait-frames 14\n";
        return script + "end-until\nkey-up Left Ctrl\nwait-text Game over within 900\nwait-frames 60\nclick-text Menu\n"
                        "wait-log DataRun: coins now within 900\nquit\n";
    }

    PlayerRun RunDataDriver(const std::filesystem::path& home, const std::string& script, const char* frames)
    {
        const std::filesystem::path file = home.parent_path() / (home.filename().string() + "-input-script.txt");
        std::ofstream(file, std::ios::binary) << script;
        return RunPlayer({"--bundle", VELTO_GAME_DATA_BUNDLE, "--screen", kTextScreenSize, "--resolution-scale", kTextScreenScale, "--input-script", file.string(), "--frames", frames}, home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    }

    // The number after the first line of the output that begins with `line`, -1 without one.
    long long DataRunNumber(const std::string& output, const std::string& line)
    {
        for (size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1))
            if (at == 0 || output[at - 1] == '\n')
                return std::atoll(output.c_str() + at + line.size());
        return -1;
    }
}

TEST(GameDataProcessTest, TheSecondRunReadsWhatTheFirstSaved)
{
    const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-game-data-" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    setenv(GameLog::kSwitchVariable, "1", 1);

    const PlayerRun first = RunDataDriver(home, DataRunPlayedScript(), "6000");
    EXPECT_EQ(0, first.exitCode) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "DataStore: no stored progress, making a new save")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "DataRun: coins read 1300")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "DataCloudSync: the start-up wait is over")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, std::string("DataRun: scene ") + GameNames::kTutorialScene)) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "DataRun: skipping the tutorial")) << first.output;
    EXPECT_EQ(0u, Occurrences(first.output, "DataStore: the save failed")) << first.output;
    // The seed's run: brought down by the turrets' fire, the offer declined, coins paid for it.
    EXPECT_EQ(1u, Occurrences(first.output, "player_death | Runner = hit"))
        << "the seed no longer brings the standing runner's fall to enemy fire: choose another seed\n" << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "Continue: declined")) << first.output;
    const std::string runCoins = "Analytics event: run_coins | Runner = ";
    const size_t paid = first.output.find(runCoins);
    ASSERT_NE(std::string::npos, paid) << first.output;
    EXPECT_LT(0, std::atoll(first.output.c_str() + paid + runCoins.size())) << first.output;
    const long long coinsNow = DataRunNumber(first.output, "DataRun: coins now ");
    ASSERT_LT(0, coinsNow) << first.output;

    const PlayerRun second = RunDataDriver(home, kLookAndQuit, "1200");
    unsetenv(GameLog::kSwitchVariable);
    EXPECT_EQ(0, second.exitCode) << second.output;
    EXPECT_EQ(1u, Occurrences(second.output, "DataStore: the preferences copy is current")) << second.output;
    EXPECT_EQ(1u, Occurrences(second.output, "DataRun: coins read " + std::to_string(coinsNow) + "\n")) << second.output;
    EXPECT_EQ(1u, Occurrences(second.output, std::string("DataRun: scene ") + GameNames::kMenuScene)) << second.output;
    EXPECT_EQ(0u, Occurrences(second.output, "making a new save")) << second.output;

    // The device copy in the player's local cloud database, under the persistent-data folder.
    bool copied = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
        copied = copied || (entry.path().filename() == "save" && entry.path().parent_path().parent_path().filename() == "progress");
    EXPECT_TRUE(copied);
    std::filesystem::remove_all(home);
    std::filesystem::remove(home.parent_path() / (home.filename().string() + "-input-script.txt"));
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
        const std::filesystem::path script = folder / (std::string("input-script-") + c.name + ".txt");
        std::ofstream(script, std::ios::binary) << kLookAndQuit;
        const PlayerRun run = RunPlayer({"--bundle", bundle.string(), "--screen", kTextScreenSize, "--resolution-scale", kTextScreenScale, "--input-script", script.string(), "--frames", "3000"}, home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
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
