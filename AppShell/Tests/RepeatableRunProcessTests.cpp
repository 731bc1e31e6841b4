// A run of the shipped game (build/GameBundle) repeats: started twice with the same --random-seed,
// the same fixed frame time and the same input script, the player prints the same log and saves the
// same picture at frame 2,000, byte for byte, whatever the number of job workers (the first start is
// held to two processors, one worker, the repeat to four, three workers); started with another seed,
// the run goes otherwise.
// The hands skip the tutorial, start the lobby's level and play it with the fire key held, weaving
// and pressing Return (a card's button, the continue offer's first) now and then.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "Runtime/Threads/Tests/HeldProcessors.h"
#include "GameScripts/Game/Core/LogTool.h"

namespace
{
    constexpr int kFrames = 2000;

    std::string HandsScript()
    {
        std::string script = "wait-text Skip within 900\nclick-text Skip\nwait-text PLAY within 900\nwait-frames 10\nclick-text PLAY\n"
                             "wait-log GameDirector: BeginRun within 900\nkey-down Left Ctrl\nhold Left 12\n";
        for (int round = 0; round < 40; ++round)
            script += std::string("hold ") + (round % 2 == 0 ? "Right" : "Left") + " 6\nwait-frames 20\nkey Return\nwait-frames 14\n";
        return script;
    }

    struct SeededRun
    {
        PlayerRun run;
        std::string picture;
    };

    SeededRun RunSeeded(const std::filesystem::path& folder, const std::string& tag, const std::string& seed)
    {
        const std::filesystem::path home = folder / ("home-" + tag);
        std::filesystem::create_directories(home);
        const std::filesystem::path script = folder / "input-script.txt";
        std::ofstream(script, std::ios::binary) << HandsScript();
        const std::string picture = (folder / (tag + ".png")).string();
        setenv(GameLog::kSwitchVariable, "1", 1);
        SeededRun seeded;
        seeded.run = RunPlayer({"--bundle", VELTO_GAME_BUNDLE, "--screen", kTextScreenSize, "--resolution-scale", kTextScreenScale, "--frame-time", "0.0333", "--random-seed", seed,
                                "--input-script", script.string(), "--frames", std::to_string(kFrames), "--save-frame", std::to_string(kFrames), picture},
                               home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
        unsetenv(GameLog::kSwitchVariable);
        std::ifstream file(picture, std::ios::binary);
        seeded.picture.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        return seeded;
    }

    // The log less what the machine's clock and memory put in it: the wall times the engine measures
    // (the unloading of unused assets, "... ms") and the address of the graphics context.
    std::string WithoutWallTimes(const std::string& output)
    {
        static const std::regex milliseconds("[0-9]+\\.[0-9]+ ms");
        static const std::regex handle("Context handle [0-9]+");
        return std::regex_replace(std::regex_replace(output, milliseconds, "<ms>"), handle, "Context handle <address>");
    }
}

TEST(RepeatableRunProcessTest, TheSameSeedFrameTimeAndInputGiveTheSameLogAndFramesOnOneWorkerAndOnThreeAnotherSeedAnotherRun)
{
    // One job worker and three: two processors and four. Where this test may use fewer than four
    // (a run held to two cores), the repeat takes others of the machine's as well: the job system
    // counts the affinity, so only a machine of fewer than four processors cannot give three workers.
    const testutil::ProcessorSet two = testutil::PickProcessors(2, true), four = testutil::PickProcessors(4, true);
    if (!four.known)
        GTEST_SKIP() << "the machine has fewer than four processors: no start of three job workers to compare";
    const std::filesystem::path folder = FreshTestFolder("repeatable-run");
    SeededRun first;
    {
        const testutil::HeldToProcessors held(two.set);
        ASSERT_TRUE(held.Held()) << "this process cannot be held to two processors";
        first = RunSeeded(folder, "first", "20261230");
    }
    ASSERT_EQ(0, first.run.exitCode) << first.run.output;
    // The run was under way: the lobby's level begun, the guns fired and something met on the way.
    ASSERT_NE(std::string::npos, first.run.output.find("GameDirector: BeginRun")) << first.run.output;
    ASSERT_NE(std::string::npos, first.run.output.find("Screens: opened EnemyCard")) << first.run.output;
    ASSERT_FALSE(first.picture.empty());

    SeededRun again;
    {
        const testutil::HeldToProcessors held(four.set);
        ASSERT_TRUE(held.Held()) << "this process cannot be held to four of the machine's processors";
        again = RunSeeded(folder, "again", "20261230");
    }
    ASSERT_EQ(0, again.run.exitCode) << again.run.output;
    const std::string firstLog = WithoutWallTimes(first.run.output);
    const std::string againLog = WithoutWallTimes(again.run.output);
    // Compared line by line so that a failure names the first line that went otherwise.
    std::istringstream firstLines(firstLog), againLines(againLog);
    std::string a, b;
    int line = 0;
    while (std::getline(firstLines, a))
    {
        ++line;
        ASSERT_TRUE(std::getline(againLines, b)) << "the repeat on three workers ended at line " << line << " (" << a << ")";
        ASSERT_EQ(a, b) << "line " << line << " of the run on one worker and the repeat on three";
    }
    EXPECT_FALSE(std::getline(againLines, b)) << "the repeat printed more, from: " << b;
    EXPECT_TRUE(first.picture == again.picture) << "frame " << kFrames << " differs between one worker and three";

    const SeededRun other = RunSeeded(folder, "other", "7");
    ASSERT_EQ(0, other.run.exitCode) << other.run.output;
    EXPECT_NE(firstLog, WithoutWallTimes(other.run.output));
    std::filesystem::remove_all(folder);
}
