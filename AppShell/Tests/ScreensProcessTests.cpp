// The real player on a game bundle whose launch scene carries the screen probe
// (PlayerTests.ScreenProbe on "Driver"), on a fresh home: the probe skips the tutorial the first
// start opens by a click on its skip button; the menu's "GameUI" root shows its lobby through the
// screen stack, the achievement screen opens by name over it and builds its cards, loading "Menu"
// again leaves one root, the first, with its history unchanged, and Escape takes the trophy room
// back to the lobby. Headless and in a window under xvfb-run, the run ends with exit code 0 and no
// error line; the headless run saves a frame of the trophy room (its two piles of locked cards where
// they stand, the lobby gone), the windowed one a frame after going back (the lobby's play button
// again, no card).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "Testing/ContentBuilder/Game/GameContentMenu.h"

namespace
{
    // The probe's frames (Testing/PlayerScripts/ScreenProbeScript.cpp): it opens the trophy room at
    // kOpenFrame and holds it until the reload at kReloadFrame; it presses Escape at kBackFrame and
    // holds the lobby until it quits at kQuitFrame.
    constexpr int kOpenFrame = 200, kReloadFrame = 400, kBackFrame = 600, kQuitFrame = 800;
    constexpr int kRoomFrame = kReloadFrame - 20, kLobbyFrame = kQuitFrame - 20;
    // A point of the lobby's play button (Testing/ContentBuilder/Game/GameContentMenu.cpp: 300 x 110
    // around 375, 400) left of its caption, in pixels of the reference screen from its bottom left.
    constexpr float kPlayX = 375 - 125, kPlayY = 400 + 35;

    struct ScreenPoint
    {
        int column, row;
    };

    // Where a point of the reference screen lands in the frame: the canvas scales with the screen,
    // width and height weighing alike; from its bottom left or from its centre.
    ScreenPoint FromBottomLeft(const SavedFrame& frame, float x, float y)
    {
        const float scale = std::sqrt(float(frame.width) / contentbuilder::kGameUIReferenceWidth * float(frame.height) / contentbuilder::kGameUIReferenceHeight);
        return {int(std::lround(x * scale)), int(std::lround(y * scale))};
    }
    ScreenPoint FromCentre(const SavedFrame& frame, float x, float y)
    {
        const float scale = std::sqrt(float(frame.width) / contentbuilder::kGameUIReferenceWidth * float(frame.height) / contentbuilder::kGameUIReferenceHeight);
        return {int(std::lround(float(frame.width) * 0.5f + x * scale)), int(std::lround(float(frame.height) * 0.5f + y * scale))};
    }
    int Deviation(const SavedFrame& frame, ScreenPoint at, const int colour[3]) { return SavedFrameDeviation(frame, at.column, at.row, colour); }

    // A locked card's picture is drawn at 0.4 over the card's colour: every channel of the point lies
    // between the card's own times 0.6 (a black picture) and that plus 0.4 of full (a white one), and
    // the point is not the bare card (a picture is drawn).
    bool FadedOverTheCard(const SavedFrame& frame, ScreenPoint at)
    {
        const ColorRGBA32& p = frame.pixels[size_t(at.row) * size_t(frame.width) + size_t(at.column)];
        const int channels[3] = {p.r, p.g, p.b};
        bool bare = true;
        for (int i = 0; i < 3; ++i)
        {
            const double low = 0.6 * contentbuilder::kAchievementCardColour[i];
            if (channels[i] < low - 3 || channels[i] > low + 0.4 * 255 + 3)
                return false;
            bare = bare && std::abs(channels[i] - contentbuilder::kAchievementCardColour[i]) <= 3;
        }
        return !bare;
    }
}

TEST(ScreensProcessTest, TheMenuShowsItsLobbyOpensTheAchievementScreenKeepsOneRootAcrossAReloadAndGoesBack)
{
    using namespace contentbuilder;
    for (bool inWindow : {false, true})
    {
        SCOPED_TRACE(inWindow ? "window" : "headless");
        const std::filesystem::path folder =
            std::filesystem::path(::testing::TempDir()) / ("velto-screens-" + std::string(inWindow ? "window-" : "") + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "home");
        const std::string file = (folder / "frame.png").string();
        const int savedFrame = inWindow ? kLobbyFrame : kRoomFrame;
        const PlayerRun run = RunShellCommand(PlayerShellPrefix((folder / "home").string(), inWindow) + " --bundle '" + VELTO_SCREEN_PROBE_BUNDLE +
                                              "' --frames 2000 --save-frame " + std::to_string(savedFrame) + " '" + file + "'");
        EXPECT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(1u, Occurrences(run.output, "ScreenProbe: skipping the tutorial")) << run.output;
        EXPECT_EQ(1u, Occurrences(run.output, "Screens: achievement screen opened at frame " + std::to_string(kOpenFrame) + "\n")) << run.output;
        // The lobby at the start and again after going back.
        EXPECT_EQ(2u, Occurrences(run.output, "Screens: history Menu, open Menu\n")) << run.output;
        // Opened by name: the lobby closed by its rule, the history grown by one.
        EXPECT_EQ(2u, Occurrences(run.output, "Screens: history Menu Achievements, open Achievements\n")) << run.output;
        // The trophy room built a card per achievement definition and per level past the starting one.
        EXPECT_EQ(1u, Occurrences(run.output, "Screens: achievement cards 8, level cards 2\n")) << run.output;
        EXPECT_EQ(1u, Occurrences(run.output, "Screens: roots 1\n")) << run.output;
        EXPECT_EQ(1u, Occurrences(run.output, "Screens: back at frame " + std::to_string(kBackFrame) + "\n")) << run.output;
        const size_t roots = run.output.find("Screens: roots 1");
        ASSERT_NE(std::string::npos, roots);
        const size_t kept = run.output.find("Screens: history Menu Achievements, open Achievements", roots);
        EXPECT_NE(std::string::npos, kept) << "the first root's history after the reload";
        EXPECT_NE(std::string::npos, run.output.find("Screens: history Menu, open Menu", kept)) << "the lobby after going back";
        EXPECT_EQ(std::vector<std::string>{}, GameRunErrorLines(run.output));

        SavedFrame frame;
        frame.read = ReadSavedPNG(file, frame.width, frame.height, frame.pixels);
        ASSERT_TRUE(frame.read) << run.output;
        const ScreenPoint piles[2] = {FromCentre(frame, kAchievementPileX, kCardPileY), FromCentre(frame, kLevelPileX, kCardPileY)};
        const ScreenPoint icons[2] = {FromCentre(frame, kAchievementPileX, kCardPileY + kAchievementCardIconY),
                                      FromCentre(frame, kLevelPileX, kCardPileY + kAchievementCardIconY)};
        const ScreenPoint play = FromBottomLeft(frame, kPlayX, kPlayY);
        for (int pile = 0; pile < 2; ++pile)
        {
            SCOPED_TRACE(pile == 0 ? "the achievement pile" : "the level pile");
            if (!inWindow)
            {
                // The top card's picture at the pile's centre, its icon faded as locked above it.
                EXPECT_LE(Deviation(frame, piles[pile], kAchievementCardColour), 3);
                EXPECT_TRUE(FadedOverTheCard(frame, icons[pile]));
            }
            else
                EXPECT_GT(Deviation(frame, piles[pile], kAchievementCardColour), 20) << "a card after going back";
        }
        if (!inWindow)
            EXPECT_GT(Deviation(frame, play, kLobbyPlayColour), 20) << "the lobby's play button under the trophy room";
        else
            EXPECT_LE(Deviation(frame, play, kLobbyPlayColour), 3) << "the lobby's play button after going back";
        std::filesystem::remove_all(folder);
    }
}
