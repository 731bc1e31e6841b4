// The real player on a game bundle whose launch scene carries the screen probe
// (PlayerTests.ScreenProbe on "Driver"): the menu's "GameUI" root shows its lobby through the screen
// stack, the achievement screen opens by name over it and builds its cards, and loading "Menu" again leaves one root, the
// first, with its history unchanged. Headless and in a window under xvfb-run, the run ends with exit
// code 0 and no error line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

namespace
{
    PlayerRun RunScreenProbe(bool inWindow)
    {
        return RunPlayerInShell("--bundle '" + std::string(VELTO_SCREEN_PROBE_BUNDLE) + "' --frames 2000", inWindow,
                                inWindow ? "screen-probe-window" : "screen-probe");
    }
}

TEST(ScreensProcessTest, TheMenuShowsItsLobbyOpensTheAchievementScreenAndKeepsOneRootAcrossAReload)
{
    for (bool inWindow : {false, true})
    {
        SCOPED_TRACE(inWindow ? "window" : "headless");
        const PlayerRun run = RunScreenProbe(inWindow);
        EXPECT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(1u, Occurrences(run.output, "Screens: history Menu, open Menu\n")) << run.output;
        // Opened by name: the lobby closed by its rule, the history grown by one.
        EXPECT_EQ(2u, Occurrences(run.output, "Screens: history Menu Achievements, open Achievements\n")) << run.output;
        // The trophy room built a card per achievement definition and per level past the starting one.
        EXPECT_EQ(1u, Occurrences(run.output, "Screens: achievement cards 8, level cards 2\n")) << run.output;
        EXPECT_EQ(1u, Occurrences(run.output, "Screens: roots 1\n")) << run.output;
        const size_t roots = run.output.find("Screens: roots 1");
        ASSERT_NE(std::string::npos, roots);
        EXPECT_NE(std::string::npos, run.output.find("Screens: history Menu Achievements, open Achievements", roots))
            << "the first root's history after the reload";
        EXPECT_EQ(std::vector<std::string>{}, GameRunErrorLines(run.output));
    }
}
