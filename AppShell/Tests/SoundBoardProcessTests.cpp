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

    // The player's command line run through the shell with its output and exit code, in a home of
    // its own, headless (no display variables) or under xvfb-run.
    PlayerRun RunSoundProbe(bool inWindow)
    {
        const std::string tag = inWindow ? "sound-probe-window" : "sound-probe";
        const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-" + tag + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(home);
        std::string command = "HOME='" + home.string() + "' SDL_AUDIODRIVER=dummy ";
        command += inWindow ? std::string(VELTO_XVFB_RUN) + " -a -s '-screen 0 1280x1024x24' " : std::string("env -u DISPLAY -u WAYLAND_DISPLAY ");
        command += std::string(VELTO_PLAYER_EXECUTABLE) + " --bundle '" + VELTO_SOUND_PROBE_BUNDLE + "' --frames 2000 2>&1";
        PlayerRun run;
        if (FILE* pipe = popen(command.c_str(), "r"))
        {
            char buffer[4096];
            for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                run.output.append(buffer, n);
            const int status = pclose(pipe);
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::filesystem::remove_all(home);
        return run;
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
