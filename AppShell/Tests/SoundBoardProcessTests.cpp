// The real player on a game bundle whose launch scene carries the sound board probe
// (PlayerTests.SoundBoardProbe on "Driver"): in "Menu" it switches the board's music to
// "MenuMusic" and plays a positional one-shot; 60 frames on the music still plays and every pool
// has all its sounds idle again ("Default" 8, "Attached" 8, "Loop" 4, "Positional" 8). Headless and
// in a window under xvfb-run, the run ends with exit code 0 and no error line.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

namespace
{
    const char kSoundBoardProbeLine[] = "SoundBoard: music playing, idle 8 8 4 8";

    PlayerRun RunSoundProbe(bool inWindow)
    {
        // Headless at half the virtual screen's size: what the probe reports does not depend on it.
        return RunPlayerInShell("--bundle '" + std::string(VELTO_SOUND_PROBE_BUNDLE) + "' --frames 2000" + (inWindow ? "" : std::string(" ") + kTextScreenArguments), inWindow,
                                inWindow ? "sound-probe-window" : "sound-probe");
    }

}

TEST(SoundBoardProcessTest, TheMenuPlaysItsMusicAndEveryPooledSoundComesBack)
{
    for (bool inWindow : {false, true})
    {
        const PlayerRun run = RunSoundProbe(inWindow);
        EXPECT_EQ(0, run.exitCode) << (inWindow ? "window: " : "headless: ") << run.output;
        EXPECT_EQ(1u, Occurrences(run.output, kSoundBoardProbeLine)) << (inWindow ? "window: " : "headless: ") << run.output;
        EXPECT_EQ(std::vector<std::string>{}, GameRunErrorLines(run.output)) << (inWindow ? "window" : "headless");
    }
}
