// The real player, headless, twice on one home with the game's log on and the tutorial's watching
// driver (--driver TutorialRun, which logs what it reads: the tutorial playing, the coins when the
// run finished, the stored progress), played by hands alone through the input script at a fixed
// frame time and a known seed. The first start is fresh: the launcher loads the tutorial, its
// director runs the intro and the first steps, a click on "Skip" leads to the lobby, whose "PLAY"
// starts a timed run that careful hands (GameCarefulHands.h: firing, steering, closing the cards and
// taking a continue offer by their buttons) play to its end; the level-end screen pays the first goal
// and its "Menu" returns to the lobby without crediting the run twice. The second start goes
// straight to the lobby and finds that progress stored. Both draw on the text screen
// (kTextScreenArguments).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/GameCarefulHands.h"
#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Game/Core/LogTool.h"

namespace
{
    // The frame time and the seed both starts are played at. At this seed the careful hands reach
    // the level's end in the first start's run; a content change that makes it bring another run
    // fails the test, which then gets a new seed.
    constexpr const char* kTutorialFrameTime = "0.0333";
    constexpr const char* kTutorialSeed = "1";

    // The first start's hands: "Skip" once the tutorial plays, "PLAY" in the lobby, the run played
    // until a screen at its end shows "Again", the texts listed there, half a second later the
    // level-end screen's "Menu", and the quit once the driver has seen the lobby again.
    std::string TutorialFirstStartHands()
    {
        return std::string("wait-log TutorialRun: the tutorial plays\nclick-text Skip\nwait-text PLAY\nwait-frames 30\nclick-text PLAY\n"
                           "wait-log TimedRunDirector: BeginRun\n") +
               kCarefulStart + CarefulRoundsUntil(kRunOverText, kCarefulRunRounds) +
               "key-up Left Ctrl\ntexts\nwait-frames 15\nclick-text Menu\nwait-log TutorialRun: back in the menu\nquit\n";
    }
    // The second start's: the quit once the driver has read the stored progress and seen the lobby.
    constexpr const char* kTutorialSecondStartHands = "wait-log TutorialRun: menu reached\nquit\n";

    PlayerRun TutorialStart(const std::filesystem::path& folder, const char* name, const std::string& hands)
    {
        const std::filesystem::path script = folder / name;
        std::ofstream(script) << hands;
        return RunPlayer({"--bundle", VELTO_GAME_TUTORIAL_BUNDLE, "--screen", kTextScreenSize, "--resolution-scale", kTextScreenScale, "--frame-time",
                          kTutorialFrameTime, "--random-seed", kTutorialSeed, "--frames", "9000", "--input-script", script.string()},
                         (folder / "home").string(), {"DISPLAY", "WAYLAND_DISPLAY", "VELTO_GAME_CONTROLS"});
    }
}

TEST(TutorialProcessTest, TheFirstRunSkipsTheTutorialPlaysARunAndItsRewardIsStoredForTheNext)
{
    const std::filesystem::path folder = FreshTestFolder("tutorial");
    setenv(GameLog::kSwitchVariable, "1", 1);
    const PlayerRun first = TutorialStart(folder, "first.steps", TutorialFirstStartHands());
    const PlayerRun second = TutorialStart(folder, "second.steps", kTutorialSecondStartHands);
    unsetenv(GameLog::kSwitchVariable);

    EXPECT_EQ(0, first.exitCode) << first.output;
    // The run ended at the level's end, as its seed and the careful hands bring it.
    const std::vector<std::vector<ScriptedText>> listings = ScriptedTextListings(first.output);
    bool complete = false;
    for (const ScriptedText& text : listings.empty() ? std::vector<ScriptedText>{} : listings.back())
        complete = complete || text.words == "Level complete";
    ASSERT_TRUE(complete) << "seed " << kTutorialSeed << " no longer brings the careful hands to the level's end: give the test a new seed\n"
                          << first.output;
    // The tutorial's run begins before its skip, then the one timed run.
    EXPECT_EQ(2u, Occurrences(first.output, "GameDirector: BeginRun")) << first.output;
    EXPECT_EQ(0u, Occurrences(first.output, "Screens: opened Defeat")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "TutorialRun: first run")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "Launcher: the tutorial is not done, loading the tutorial")) << first.output;
    // The director's intro and its first steps.
    EXPECT_EQ(1u, Occurrences(first.output, "Analytics event: tutorial | status = started")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "TutorialDirector: step 1")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "TutorialDirector: first hint")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "TutorialDirector: marker TutorialMarker1")) << first.output;
    // "Skip", the lobby and the run.
    EXPECT_EQ(1u, Occurrences(first.output, ": click-text Skip")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "TutorialDirector: skipped")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "Analytics event: tutorial | status = skipped")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "TutorialDirector: loading the menu")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, ": click-text PLAY")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "TimedRunDirector: CompleteRun")) << first.output;
    // The level end pays the first goal once, and its "Menu" credits nothing again.
    EXPECT_EQ(1u, Occurrences(first.output, "LevelEndScreen: paid 100 coins for Finish")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, ": click-text Menu")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "GameDirector: FinishGame done")) << first.output;
    EXPECT_EQ(0u, Occurrences(first.output, "GameDirector: the run's results were already written")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "Analytics event: leave_run | how = quit")) << first.output;
    // The driver's own line (the script's step that waits for it names it too).
    EXPECT_EQ(1u, Occurrences(first.output, "\nTutorialRun: back in the menu")) << first.output;

    EXPECT_EQ(0, second.exitCode) << second.output;
    EXPECT_EQ(1u, Occurrences(second.output, "TutorialRun: second run")) << second.output;
    EXPECT_EQ(0u, Occurrences(second.output, "loading the tutorial")) << second.output;
    EXPECT_EQ(1u, Occurrences(second.output, "\nTutorialRun: menu reached")) << second.output;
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
    std::filesystem::remove_all(folder);
}
