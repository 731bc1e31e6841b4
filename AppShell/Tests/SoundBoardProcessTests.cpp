// The real player on a game bundle whose launch scene carries the sound board probe
// (PlayerTests.SoundBoardProbe on "Driver"), on a fresh home: the probe skips
// the tutorial by its button and the input script plays a run from the lobby (the fire key held, the
// runner standing in the centre lane until it falls to the turrets' fire, the offer declined, the
// summary's menu button). The run's impacts and deaths play positional one-shots; back in "Menu" the
// lobby plays "MenuMusic", and 60 frames on the music still plays and every pool has all its sounds
// idle again ("Default" 8, "Attached" 8, "Loop" 4, "Positional" 8). Headless and in a window under
// xvfb-run, the run ends with exit code 0 and no error line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

namespace
{
    const char kSoundBoardProbeLine[] = "SoundBoard: music playing, idle 8 8 4 8";
    const char kPositionalOut[] = "SoundBoard: positional sounds out in the run ";

    // The continue offer's decline button (530, 560 of the 750 x 1334 layout from the bottom left)
    // and the cards' button (375, 215), in fractions from the top left.
    constexpr const char* kSoundDeclinePoint = "0.7067 0.5802";
    constexpr const char* kSoundCardPoint = "0.5 0.825";
    constexpr int kSoundRunRounds = 200;

    // The hands: in the lobby the tutorial's skip led to, the play button; once the lobby has gone,
    // the fire key held, the offer's decline button and the cards' button clicked twice a second
    // until the defeat summary shows; there the menu button. The probe quits once it has listened in
    // the lobby.
    std::string SoundRunScript()
    {
        std::string script = "wait-text PLAY within 900\nwait-frames 10\nclick-text PLAY\nwait-gone PLAY within 900\n"
                             "key-down Left Ctrl\nuntil-text Game over\n";
        for (int i = 0; i < kSoundRunRounds; ++i)
            script += std::string("click ") + kSoundDeclinePoint + "\nclick " + kSoundCardPoint + "\nwait-frames 14\n";
        return script + "end-until\nkey-up Left Ctrl\nwait-text Game over within 900\nwait-frames 60\nclick-text Menu\n";
    }

    PlayerRun RunSoundProbe(bool inWindow)
    {
        const std::string tag = inWindow ? "sound-probe-window" : "sound-probe";
        const std::filesystem::path script = std::filesystem::path(::testing::TempDir()) / ("velto-" + tag + "-" + std::to_string(getpid()) + "-input-script.txt");
        std::ofstream(script, std::ios::binary) << SoundRunScript();
        // At half the virtual screen's size: what the probe reports does not depend on it.
        PlayerRun run = RunPlayerInShell("--bundle '" + std::string(VELTO_SOUND_PROBE_BUNDLE) + "' --frames 6000 --input-script '" + script.string() + "' " +
                                             kTextScreenArguments,
                                         inWindow, tag);
        std::filesystem::remove(script);
        return run;
    }

}

TEST(SoundBoardProcessTest, TheMenuPlaysItsMusicAndEveryPooledSoundComesBackAfterARun)
{
    for (bool inWindow : {false, true})
    {
        SCOPED_TRACE(inWindow ? "window" : "headless");
        const PlayerRun run = RunSoundProbe(inWindow);
        EXPECT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(1u, Occurrences(run.output, "SoundBoardProbe: skipping the tutorial")) << run.output;
        // The run played positional one-shots, and they came back with the rest.
        const size_t out = run.output.find(kPositionalOut);
        ASSERT_NE(std::string::npos, out) << run.output;
        EXPECT_LT(0, std::atoi(run.output.c_str() + out + std::strlen(kPositionalOut))) << run.output;
        EXPECT_EQ(1u, Occurrences(run.output, kSoundBoardProbeLine)) << run.output;
        EXPECT_EQ(std::vector<std::string>{}, GameRunErrorLines(run.output));
    }
}
