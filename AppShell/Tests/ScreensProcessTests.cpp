// The real player on a game bundle whose launch scene carries the screen probe
// (PlayerTests.ScreenProbe on "Driver"), on a fresh home, moved by clicks on the words the screen
// shows and by Escape only: the probe skips the tutorial the first start opens; the menu's "GameUI"
// root shows its lobby through the screen stack, the lobby's "Stats" opens the statistics page, whose
// "Trophies" opens the trophy room, which builds its cards; Escape takes the room back to the page
// and the page back to the lobby. A run started from the lobby and left by the pause's "Menu" loads
// "Menu" again as the game does: the run's scene and the new menu each leave one root, the first;
// the room then opens again the same way with all its cards and Escape leads back to the lobby.
// Headless and in a window under xvfb-run, the run ends with exit code 0 and no error line; the
// headless run saves a frame of the trophy room (its two piles of locked cards where they stand, the
// lobby gone), the windowed one a frame of the lobby at the end (its play button again, selected, no
// card).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "Testing/ContentBuilder/Game/GameContentMenu.h"
#include "Testing/ContentBuilder/Game/GameUIBuilder.h"

namespace
{
    // The probe's frames (Testing/PlayerScripts/ScreenProbeScript.cpp): it holds the trophy room of
    // its first visit until Escape at kBackFrame, and the lobby at the end until it quits at
    // kQuitFrame.
    constexpr int kBackFrame = 400, kQuitFrame = 1460;
    constexpr int kRoomFrame = kBackFrame - 20, kLobbyFrame = kQuitFrame - 20;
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

    // The probe's lines, in order (the game's own, of the stack opening a screen, only print with
    // the game's log on).
    std::vector<std::string> ScreenLines(const std::string& output)
    {
        std::vector<std::string> lines;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Screens: ", 0) == 0 && line.rfind("Screens: opened ", 0) != 0)
                lines.push_back(line);
        return lines;
    }

    // A visit to the trophy room by clicks, from the lobby's click at the frame, and back by Escape.
    std::vector<std::string> VisitToTheRoom(int frame)
    {
        return {"Screens: history Menu, open Menu",
                "Screens: statistics clicked at frame " + std::to_string(frame),
                "Screens: history Menu Statistics, open Statistics",
                "Screens: trophies clicked at frame " + std::to_string(frame + 60),
                // The page closed by its rule, the history grown by one.
                "Screens: history Menu Statistics Achievements, open Achievements",
                // A card per achievement definition and per level past the starting one.
                "Screens: achievement cards 8, level cards 2",
                "Screens: back at frame " + std::to_string(frame + 200),
                "Screens: history Menu Statistics, open Statistics",
                "Screens: back at frame " + std::to_string(frame + 260),
                "Screens: history Menu, open Menu"};
    }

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

TEST(ScreensProcessTest, TheStatisticsTrophiesOpenTheRoomByClicksAndARunLeftBackToTheLobbyKeepsOneRootForTheNextVisit)
{
    using namespace contentbuilder;
    std::vector<std::string> expected = VisitToTheRoom(200);
    // From the lobby into a run and back: in the run's scene and in the new menu one root is left,
    // the first menu's.
    for (const char* line : {"Screens: play clicked at frame 520", "Screens: roots 1, the first kept", "Screens: pause clicked at frame 800",
                             "Screens: menu clicked at frame 860", "Screens: roots 1, the first kept",
                             "Screens: history Menu, open Menu"})
        expected.push_back(line);
    for (const std::string& line : VisitToTheRoom(1100))
        expected.push_back(line);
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
        EXPECT_EQ(expected, ScreenLines(run.output)) << run.output;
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
        // The lobby's focus selects its play button as it shows: in its highlight.
        int selectedPlay[3];
        GameHighlightedColour(kLobbyPlayColour, selectedPlay);
        if (!inWindow)
            EXPECT_GT(Deviation(frame, play, selectedPlay), 20) << "the lobby's play button under the trophy room";
        else
            EXPECT_LE(Deviation(frame, play, selectedPlay), 3) << "the lobby's play button after going back";
        std::filesystem::remove_all(folder);
    }
}
