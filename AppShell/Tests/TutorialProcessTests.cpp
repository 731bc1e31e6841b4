// The real player, headless, twice on one home with the game's log on and the tutorial's driver
// (--driver TutorialRun). The first run starts the game fresh: the launcher loads the tutorial, its
// director runs the intro and the first steps, a click on the skip button leads to the menu, the
// menu's first shortcut to a timed run (the driver firing, closing the cards and taking a continue
// offer by their buttons) that reaches its end, the level-end screen pays the first
// goal and its menu button returns to the menu without crediting the run twice. The second run
// goes straight to the menu and finds that progress stored. Both draw on the text screen
// (kTextScreenArguments): the drivers click layout points, which scale with the canvas.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <unistd.h>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Game/Core/LogTool.h"

TEST(TutorialProcessTest, TheFirstRunSkipsTheTutorialPlaysARunAndItsRewardIsStoredForTheNext)
{
    const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-tutorial-" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    setenv(GameLog::kSwitchVariable, "1", 1);
    const PlayerRun first = RunPlayer({"--bundle", VELTO_GAME_TUTORIAL_BUNDLE, "--screen", kTextScreenSize, "--resolution-scale", kTextScreenScale, "--frames", "4200"}, home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    const PlayerRun second = RunPlayer({"--bundle", VELTO_GAME_TUTORIAL_BUNDLE, "--screen", kTextScreenSize, "--resolution-scale", kTextScreenScale, "--frames", "1200"}, home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    unsetenv(GameLog::kSwitchVariable);

    EXPECT_EQ(0, first.exitCode) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "TutorialRun: first run")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "Launcher: the tutorial is not done, loading the tutorial")) << first.output;
    // The director's intro and its first steps.
    EXPECT_EQ(1u, Occurrences(first.output, "Analytics event: tutorial | status = started")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "TutorialDirector: step 1")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "TutorialDirector: first hint")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "TutorialDirector: marker TutorialMarker1")) << first.output;
    // The skip button, the menu and the run.
    EXPECT_EQ(1u, Occurrences(first.output, "TutorialRun: TutorialSkipButton: release")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "TutorialDirector: skipped")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "Analytics event: tutorial | status = skipped")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "TutorialDirector: loading the menu")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "TutorialRun: shortcut")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "TimedRunDirector: CompleteRun")) << first.output;
    // The level end pays the first goal once, and its menu button credits nothing again.
    EXPECT_EQ(1u, Occurrences(first.output, "LevelEndScreen: paid 100 coins for Finish")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "TutorialRun: LevelEndMenuButton: release")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "GameDirector: FinishGame done")) << first.output;
    EXPECT_EQ(0u, Occurrences(first.output, "GameDirector: the run's results were already written")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "Analytics event: leave_run | how = quit")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "TutorialRun: back in the menu")) << first.output;

    EXPECT_EQ(0, second.exitCode) << second.output;
    EXPECT_EQ(1u, Occurrences(second.output, "TutorialRun: second run")) << second.output;
    EXPECT_EQ(0u, Occurrences(second.output, "loading the tutorial")) << second.output;
    EXPECT_EQ(1u, Occurrences(second.output, "TutorialRun: menu reached")) << second.output;
    // The coins when the run finished: the level's end opens the level-end screen with the run's end,
    // which has paid the goals it marked by then (100, 200, 400), and the stored balance is that.
    std::smatch before;
    const std::string firstText = first.output;
    ASSERT_TRUE(std::regex_search(firstText, before, std::regex("TutorialRun: run finished, coins (\\d+)"))) << first.output;
    EXPECT_LT(firstText.find("LevelEndScreen: paid 100 coins for Finish"), size_t(before.position(0))) << first.output;
    std::smatch progress;
    const std::string text = second.output;
    ASSERT_TRUE(std::regex_search(text, progress, std::regex("TutorialRun: progress games (\\d+) timed goals (\\d) (\\d) (\\d) coins (\\d+)")))
        << second.output;
    EXPECT_EQ("1", progress[1].str());
    EXPECT_EQ("1", progress[2].str());
    // Each goal marked was paid in that run, once.
    const char* const paid[3] = {"LevelEndScreen: paid 100 coins", "LevelEndScreen: paid 200 coins", "LevelEndScreen: paid 400 coins"};
    for (int goal = 0; goal < 3; ++goal)
        EXPECT_EQ(size_t(std::stoi(progress[2 + goal].str())), Occurrences(firstText, paid[goal])) << goal;
    EXPECT_EQ(before[1].str(), progress[5].str()) << second.output;
    std::filesystem::remove_all(home);
}
