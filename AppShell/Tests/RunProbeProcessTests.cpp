// The real player on the game bundle with the run's click driver (--driver RunProbe), headless, on a
// fresh home: the lobby's play button starts a run, whose HUD shows; the driver downs the player and
// the game-over summary shows; its menu button finishes the run once and returns to the lobby. The
// frames saved during the run and on the summary show the HUD's and the summary's colours at their
// places, and the saved progress holds the run once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Game/Core/GameNames.h"
#include "Testing/ContentBuilder/Game/GameContentHud.h"

namespace
{
    namespace cb = contentbuilder;

    // The driver's frames (Testing/PlayerScripts/RunProbeScript.cpp): the kill at 400, the menu
    // button at 560; the HUD shows during the run and the summary before the button.
    constexpr int kHudFrame = 380;
    constexpr int kSummaryFrame = 520;
    constexpr int kFrames = 700;

    // The saved frame's pixels around a place of the 750 x 1334 screen the canvas scales from (width
    // and height weighing alike; the places are from the bottom left).
    int Deviation(const SavedFrame& frame, float x, float y, const int colour[3])
    {
        const float scale = std::sqrt(float(frame.width) / cb::kGameUIReferenceWidth * float(frame.height) / cb::kGameUIReferenceHeight);
        return SavedFrameDeviation(frame, int(x * scale), int(y * scale), colour);
    }

    // The number after "<name>": in the progress text (a JSON document), -1 when it is not there.
    long long JsonNumber(const std::string& text, const std::string& name)
    {
        std::smatch match;
        const std::regex pattern("\"" + name + "\":(-?[0-9]+)");
        return std::regex_search(text, match, pattern) ? std::stoll(match[1]) : -1;
    }

    std::string ReadAll(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The home's preferences file (the progress is stored under its key there), "" when none.
    std::string PrefsFile(const std::filesystem::path& home)
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
            if (entry.is_regular_file() && entry.path().extension() == ".prefs")
                return ReadAll(entry.path());
        return "";
    }
}

TEST(RunProbeProcessTest, ARunFromTheLobbyEndsOnTheSummaryAndItsMenuButtonCreditsItOnce)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-run-probe-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "home");
    const std::string hudPicture = (folder / "hud.png").string();
    const std::string summaryPicture = (folder / "summary.png").string();
    const PlayerRun run = RunPlayer({"--bundle", VELTO_GAME_RUN_PROBE_BUNDLE, "--frames", std::to_string(kFrames), "--save-frame",
                                     std::to_string(kHudFrame), hudPicture, "--save-frame", std::to_string(kSummaryFrame), summaryPicture},
                                    (folder / "home").string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_TRUE(GameRunErrorLines(run.output).empty()) << run.output;
    EXPECT_EQ(0u, Occurrences(run.output, "NullReferenceException")) << run.output;

    // The summary's values, then the lobby again.
    std::smatch match;
    const std::regex line("Run: score ([0-9]+) coins ([0-9]+) bonus ([0-9]+) balance ([0-9]+)");
    ASSERT_TRUE(std::regex_search(run.output, match, line)) << run.output;
    const long long score = std::stoll(match[1]), coins = std::stoll(match[2]), bonus = std::stoll(match[3]), balance = std::stoll(match[4]);
    EXPECT_GE(score, 120);  // the driver's points at least
    const size_t summaryAt = size_t(match.position(0));
    const size_t lobbyAt = run.output.find("RunProbe: lobby again at frame ");
    ASSERT_NE(std::string::npos, lobbyAt) << run.output;
    EXPECT_LT(summaryAt, lobbyAt);

    // The saved progress: the run once (the overall statistics come first in it).
    const std::string files = PrefsFile(folder / "home");
    EXPECT_EQ(score, JsonNumber(files, "lastScore")) << files;
    EXPECT_EQ(1, JsonNumber(files, "gamesPlayed")) << files;
    EXPECT_EQ(balance + coins + bonus, JsonNumber(files, "coins")) << files;

    // The HUD during the run: its top bar and item frames (the first slot unlocked, the others
    // locked); the summary: its panel and buttons.
    SavedFrame hud, summary;
    ASSERT_TRUE(ReadSavedPNG(hudPicture, hud.width, hud.height, hud.pixels)) << run.output;
    ASSERT_TRUE(ReadSavedPNG(summaryPicture, summary.width, summary.height, summary.pixels)) << run.output;
    EXPECT_LE(Deviation(hud, cb::kHudTopBarMarkX, cb::kHudTopBarY, cb::kHudTopBarColour), 2);
    const float frameMarkY = cb::kHudItemFrameY + cb::kHudItemFrameMarkDY;
    EXPECT_LE(Deviation(hud, cb::kHudItemFrameX[0], frameMarkY, cb::kHudUnlockedSlotColour), 2);
    EXPECT_LE(Deviation(hud, cb::kHudItemFrameX[2], frameMarkY, cb::kHudLockedSlotColour), 2);
    EXPECT_LE(Deviation(summary, cb::kGameOverPanelMarkX, cb::kGameOverPanelMarkY, cb::kGameOverPanelColour), 2);
    EXPECT_LE(Deviation(summary, cb::kGameOverRestartX, cb::kGameOverButtonY, cb::kGameOverRestartColour), 2);
    EXPECT_LE(Deviation(summary, cb::kGameOverMenuX, cb::kGameOverButtonY, cb::kGameOverMenuColour), 2);
    std::filesystem::remove_all(folder);
}
