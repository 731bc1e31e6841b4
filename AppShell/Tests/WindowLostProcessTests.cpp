// The real player on the game's bundle in a window under xvfb-run, its window taken from it by
// another client in the middle of the first start's tutorial run: destroyed (xdotool's windowclose:
// XDestroyWindow, no close request), or the player's whole connection to the window system cut
// (xdotool's windowkill: XKillClient). Neither the window system's errors about the lost window nor
// the lost connection are fatal: the player ends as after a close request, with its line saying
// which, the clean-end line and exit code 0, and the save it kept reads back in the next start.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Game/Core/LogTool.h"

namespace
{
    // The moment the window goes: the tutorial run's first hint, a few seconds of game time into the
    // run, while the game draws, plays and takes input.
    const char* const kInTheRun = "TutorialDirector: first hint";

    struct WindowLoss
    {
        const char* xdotool;  // what xdotool does to each of the player's windows
        const char* line;     // the player's line as it ends
    };
}

TEST(WindowLostProcessTest, AWindowDestroyedOrAConnectionKilledUnderThePlayerEndsItCleanlyAndKeepsTheSave)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "no X server: run this test under xvfb-run";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
    const WindowLoss losses[] = {
        {"windowclose", "-> the window was destroyed by the window system: ending as after a close request"},
        {"windowkill", "-> the connection to the window system was lost: ending as after a close request"},
    };
    for (const WindowLoss& loss : losses)
    {
        SCOPED_TRACE(loss.xdotool);
        const std::filesystem::path home =
            std::filesystem::path(::testing::TempDir()) / ("velto-window-lost-" + std::string(loss.xdotool) + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        const std::vector<std::string> unset = {"WAYLAND_DISPLAY", "XDG_DATA_HOME", "XDG_CACHE_HOME"};

        setenv(GameLog::kSwitchVariable, "1", 1);
        const StartedPlayer player = StartPlayer({"--bundle", VELTO_GAME_BUNDLE, "--resolution-scale", "0.35"}, home.string(), unset);
        ASSERT_GT(player.pid, 0);
        std::string output;
        bool taken = false;
        std::string takeOutput;
        const int status = ReadChildUntilItEnds(player.pid, player.readEnd, std::chrono::minutes(25), output, [&] {
            if (taken || output.find(kInTheRun) == std::string::npos)
                return;
            taken = true;
            // Every window of the player's process (the player has one).
            const PlayerRun take = RunShellCommand("for id in $(xdotool search --pid " + std::to_string(player.pid) + "); do xdotool " + loss.xdotool +
                                                   " \"$id\"; done; xdotool search --pid " + std::to_string(player.pid) + " >/dev/null || true");
            takeOutput = take.output;
        });
        unsetenv(GameLog::kSwitchVariable);
        ASSERT_TRUE(taken) << "the run never reached \"" << kInTheRun << "\": the tutorial no longer shows its first hint\n" << output;
        ASSERT_NE(-1, status) << output;
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n" << takeOutput << output;
        EXPECT_EQ(0, WEXITSTATUS(status)) << takeOutput << output;
        const size_t noted = output.find(loss.line);
        ASSERT_NE(std::string::npos, noted) << output;
        EXPECT_LT(output.find(kInTheRun), noted) << output;
        const size_t terminated = output.find("-> applicationWillTerminate()", noted);
        EXPECT_NE(std::string::npos, terminated) << output;
        for (const char* fault : {"X Error", "X connection to", "XIO:", "terminate called"})
            EXPECT_EQ(std::string::npos, output.find(fault)) << fault << "\n" << output;

        // The save the run kept: the progress in the preferences, read back by the next start
        // (headless) without a damaged copy set aside.
        const std::string stored = StoredPreferences(home);
        EXPECT_NE(std::string::npos, stored.find("progress")) << stored;
        const PlayerRun again =
            RunPlayer({"--bundle", VELTO_GAME_BUNDLE, "--frames", "3"}, home.string(), {"DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME", "XDG_CACHE_HOME"});
        EXPECT_EQ(0, again.exitCode) << again.output;
        bool damagedCopy = false;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
            damagedCopy = damagedCopy || entry.path().filename().string().find(".damaged") != std::string::npos;
        EXPECT_FALSE(damagedCopy) << again.output;
        std::filesystem::remove_all(home);
    }
}
