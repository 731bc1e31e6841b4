// The whole game in the real player with the run's driver (--driver RunProbe), which plays by input
// events alone, over two starts on one home, headless and again under xvfb-run, at the tests' frame
// time and seed: the first start skips the tutorial a fresh home opens by a click on its skip
// button and goes from the lobby through a run (the fire key held, the runner standing in the
// turrets' fire until it falls to them, the offer declined) and its game-over summary back to the
// lobby (frames saved in the lobby, during the run and on the
// summary show the HUD's bar and item frames and the summary's panel and buttons), and the saved
// progress holds the run once; the second start clicks
// the lobby's statistics button, whose page shows the run kept from the first start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "Testing/ContentBuilder/Game/GameContentHud.h"
#include "Testing/ContentBuilder/Game/GameContentMenu.h"
#include "Testing/ContentBuilder/Game/GameContentPresent.h"
#include "Testing/ContentBuilder/Game/GameUIBuilder.h"

namespace
{
    namespace cb = contentbuilder;

    // The driver's play button at frame 90 (Testing/PlayerScripts/RunProbeScript.cpp). At the seed
    // the run begins at frame 297, the runner falls to the turrets' fire in it, the offer is
    // declined at 1436 and the summary shows from 1440; the driver clicks its menu button 120 frames
    // after it showed. The HUD's frame is read early in the run, the summary's before the click.
    constexpr int kLobbyFrame = 80;
    constexpr int kHudFrame = 380;
    constexpr int kSummaryFrame = 1520;
    constexpr int kFrames = 2100;
    // The score at the seed's fall: the kills' and the distance's points, at least this.
    constexpr long long kLeastScore = 100;

    // The frame a line of the driver's ends with ("... at frame N"), -1 without the line.
    int DriverFrame(const std::string& output, const std::string& line)
    {
        std::smatch match;
        const std::regex pattern(line + "[^\n]* at frame ([0-9]+)");
        return std::regex_search(output, match, pattern) ? std::stoi(match[1]) : -1;
    }
    // A point of the lobby's play button (GameContentMenu.cpp: 300 x 110 around 375, 400) left of
    // its caption, from the bottom left.
    constexpr float kPlayX = 375 - 125, kPlayY = 400 + 35;
    // How far left of and above their centres the summary's buttons are read: beside their captions.
    constexpr float kButtonMarkDX = -100, kButtonMarkDY = 35;

    // A button the screen's focus selected (the lobby's play button, the summary's restart button)
    // shows its colour turned most of the way to the game's highlight gold.
    struct Tinted
    {
        int colour[3];
    };
    Tinted Selected(const int colour[3])
    {
        Tinted tinted{};
        cb::GameHighlightedColour(colour, tinted.colour);
        return tinted;
    }

    int ExitDeviation(const SavedFrame& frame, float x, float y, const int colour[3])
    {
        const float scale = std::sqrt(float(frame.width) / cb::kGameUIReferenceWidth * float(frame.height) / cb::kGameUIReferenceHeight);
        return SavedFrameDeviation(frame, int(x * scale), int(y * scale), colour);
    }

    long long ExitJsonNumber(const std::string& text, const std::string& name)
    {
        std::smatch match;
        const std::regex pattern("\"" + name + "\":(-?[0-9]+)");
        return std::regex_search(text, match, pattern) ? std::stoll(match[1]) : -1;
    }


    SavedFrame ExitPicture(const std::string& file)
    {
        SavedFrame frame;
        frame.read = ReadSavedPNG(file, frame.width, frame.height, frame.pixels);
        return frame;
    }
}

TEST(GameExitProcessTest, TheGamePlaysFromTheLobbyThroughARunBackToTheLobbyAndKeepsTheRunForTheNextStart)
{
    for (const bool inWindow : {false, true})
    {
        SCOPED_TRACE(inWindow ? "under xvfb-run" : "headless");
        const std::filesystem::path folder =
            std::filesystem::path(::testing::TempDir()) / ("velto-game-exit-" + std::string(inWindow ? "window-" : "") + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "home");
        const std::string home = (folder / "home").string();
        const std::string lobby = (folder / "lobby.png").string(), hud = (folder / "hud.png").string(), summary = (folder / "summary.png").string();
        const std::string bundle = std::string(" --bundle '") + VELTO_GAME_RUN_PROBE_BUNDLE + "' --frames " + std::to_string(kFrames);

        // The first start: the run, its summary and the lobby again.
        const PlayerRun first = RunShellCommand(PlayerShellPrefix(home, inWindow) + bundle + " --save-frame " + std::to_string(kLobbyFrame) + " '" + lobby +
                                                "' --save-frame " + std::to_string(kHudFrame) + " '" + hud + "' --save-frame " +
                                                std::to_string(kSummaryFrame) + " '" + summary + "'");
        EXPECT_EQ(0, first.exitCode) << first.output;
        EXPECT_EQ(1u, Occurrences(first.output, "RunProbe: skipping the tutorial")) << first.output;
        EXPECT_EQ(std::vector<std::string>{}, GameRunErrorLines(first.output));
        EXPECT_EQ(std::string::npos, first.output.find("NullReferenceException")) << first.output;
        std::smatch match;
        // The seed's run: begun before the HUD's frame, brought down by the turrets' fire (its charge
        // shot away, health left: no exhaustion) after its guns killed, the offer declined once, the
        // summary up before its frame is saved.
        const int begun = DriverFrame(first.output, "RunProbe: run begun"), summaryShown = DriverFrame(first.output, "Run: score");
        ASSERT_TRUE(begun > 0 && begun < kHudFrame && summaryShown > kHudFrame && summaryShown + 60 < kSummaryFrame)
            << "the seed no longer brings a run that begins before frame " << kHudFrame << " and falls into the summary by frame "
            << kSummaryFrame - 60 << " (begun " << begun << ", summary " << summaryShown
            << "): the content has changed what the seed brings; choose another seed or move the frames\n"
            << first.output;
        int charge = 0, health = 0, kills = 0;
        const size_t offer = first.output.find("RunProbe: the offer shows, ");
        ASSERT_NE(std::string::npos, offer) << first.output;
        ASSERT_EQ(3, std::sscanf(first.output.c_str() + offer, "RunProbe: the offer shows, charge %d health %d kills %d", &charge, &health, &kills)) << first.output;
        EXPECT_LE(charge, 0) << "the runner fell with charge left (not to the turrets' fire)\n" << first.output;
        EXPECT_GT(health, 0) << first.output;
        EXPECT_LE(1, kills) << first.output;
        EXPECT_EQ(1u, Occurrences(first.output, "RunProbe: the offer shows")) << first.output;
        EXPECT_EQ(1u, Occurrences(first.output, "RunProbe: declining the offer at frame ")) << first.output;
        const std::regex line("Run: score ([0-9]+) coins ([0-9]+) bonus ([0-9]+) balance ([0-9]+)");
        ASSERT_TRUE(std::regex_search(first.output, match, line)) << first.output;
        const long long score = std::stoll(match[1]), coins = std::stoll(match[2]), bonus = std::stoll(match[3]), balance = std::stoll(match[4]);
        EXPECT_GE(score, kLeastScore);  // the kills' and the distance's points
        EXPECT_NE(std::string::npos, first.output.find("RunProbe: lobby again at frame ", size_t(match.position(0)))) << first.output;
        const std::string prefs = StoredPreferences(folder / "home");
        EXPECT_EQ(score, ExitJsonNumber(prefs, "lastScore")) << prefs;
        EXPECT_EQ(1, ExitJsonNumber(prefs, "gamesPlayed")) << prefs;
        EXPECT_EQ(balance + coins + bonus, ExitJsonNumber(prefs, "coins")) << prefs;

        // The lobby's play button, the HUD's top bar and health bar during the run, the summary's panel.
        const SavedFrame lobbyFrame = ExitPicture(lobby), hudFrame = ExitPicture(hud), summaryFrame = ExitPicture(summary);
        ASSERT_TRUE(lobbyFrame.read && hudFrame.read && summaryFrame.read) << first.output;
        EXPECT_LE(ExitDeviation(lobbyFrame, kPlayX, kPlayY, Selected(cb::kLobbyPlayColour).colour), 2);
        EXPECT_LE(ExitDeviation(hudFrame, cb::kHudTopBarMarkX, cb::kHudTopBarY, cb::kHudTopBarColour), 2);
        EXPECT_LE(ExitDeviation(hudFrame, cb::kHudHealthBarX, cb::kGameUIReferenceHeight - cb::kHudHealthBarY, cb::kHudHealthBarColour), 2);
        // The item frames: the first slot unlocked, the others locked; the summary's buttons.
        const float frameMarkY = cb::kHudItemFrameY + cb::kHudItemFrameMarkDY;
        EXPECT_LE(ExitDeviation(hudFrame, cb::kHudItemFrameX[0], frameMarkY, cb::kHudUnlockedSlotColour), 2);
        EXPECT_LE(ExitDeviation(hudFrame, cb::kHudItemFrameX[2], frameMarkY, cb::kHudLockedSlotColour), 2);
        EXPECT_LE(ExitDeviation(summaryFrame, cb::kGameOverPanelMarkX, cb::kGameOverPanelMarkY, cb::kGameOverPanelColour), 2);
        EXPECT_LE(ExitDeviation(summaryFrame, cb::kGameOverRestartX + kButtonMarkDX, cb::kGameOverButtonY + kButtonMarkDY, Selected(cb::kGameOverRestartColour).colour), 2);
        EXPECT_LE(ExitDeviation(summaryFrame, cb::kGameOverMenuX + kButtonMarkDX, cb::kGameOverButtonY + kButtonMarkDY, cb::kGameOverMenuColour), 2);

        // The second start on the same home: the statistics of the kept run.
        const PlayerRun second = RunShellCommand(PlayerShellPrefix(home, inWindow) + bundle);
        EXPECT_EQ(0, second.exitCode) << second.output;
        EXPECT_EQ(0u, Occurrences(second.output, "RunProbe: skipping the tutorial")) << second.output;
        EXPECT_EQ(std::vector<std::string>{}, GameRunErrorLines(second.output));
        EXPECT_NE(std::string::npos, second.output.find("Statistics: last " + std::to_string(score) + " games 1")) << second.output;
        std::filesystem::remove_all(folder);
    }
}
