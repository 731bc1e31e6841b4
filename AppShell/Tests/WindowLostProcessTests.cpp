// The real player on the game's bundle in a window under xvfb-run, its window destroyed under it by
// another client (xdotool's windowclose: XDestroyWindow, no close request) in the middle of the
// first start's tutorial run. The window system's errors about the lost window are not fatal: the
// player ends as after a close request, with the clean-end line and exit code 0, and the save it
// kept reads back in the next start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Game/Core/LogTool.h"

namespace
{
    // The moment the window goes: the tutorial run's first hint, a few seconds of game time into the
    // run, while the game draws, plays and takes input.
    const char* const kInTheRun = "TutorialDirector: first hint";
}

TEST(WindowLostProcessTest, AWindowDestroyedUnderThePlayerEndsItCleanlyAndKeepsTheSave)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "no X server: run this test under xvfb-run";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
    const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-window-lost-" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    const std::vector<std::string> unset = {"WAYLAND_DISPLAY", "XDG_DATA_HOME", "XDG_CACHE_HOME"};

    setenv(GameLog::kSwitchVariable, "1", 1);
    const StartedPlayer player = StartPlayer({"--bundle", VELTO_GAME_BUNDLE, "--resolution-scale", "0.35"}, home.string(), unset);
    ASSERT_GT(player.pid, 0);
    std::string output;
    bool destroyed = false;
    std::string destroyOutput;
    const int status = ReadChildUntilItEnds(player.pid, player.readEnd, std::chrono::minutes(25), output, [&] {
        if (destroyed || output.find(kInTheRun) == std::string::npos)
            return;
        destroyed = true;
        // Every window of the player's process, destroyed (the player has one).
        const PlayerRun close = RunShellCommand("for id in $(xdotool search --pid " + std::to_string(player.pid) +
                                                "); do xdotool windowclose \"$id\"; done; xdotool search --pid " + std::to_string(player.pid) +
                                                " >/dev/null || true");
        destroyOutput = close.output;
    });
    unsetenv(GameLog::kSwitchVariable);
    ASSERT_TRUE(destroyed) << "the run never reached \"" << kInTheRun << "\": the tutorial no longer shows its first hint\n" << output;
    ASSERT_NE(-1, status) << output;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n" << destroyOutput << output;
    EXPECT_EQ(0, WEXITSTATUS(status)) << destroyOutput << output;
    const size_t noted = output.find("-> the window was destroyed by the window system: ending as after a close request");
    ASSERT_NE(std::string::npos, noted) << output;
    EXPECT_LT(output.find(kInTheRun), noted) << output;
    const size_t terminated = output.find("-> applicationWillTerminate()", noted);
    EXPECT_NE(std::string::npos, terminated) << output;
    EXPECT_EQ(std::string::npos, output.find("X Error")) << output;
    EXPECT_EQ(std::string::npos, output.find("terminate called")) << output;

    // The save the run kept: the progress in the preferences, read back by the next start (headless)
    // without a damaged copy set aside.
    const std::string stored = StoredPreferences(home);
    EXPECT_NE(std::string::npos, stored.find("progress")) << stored;
    const PlayerRun again = RunPlayer({"--bundle", VELTO_GAME_BUNDLE, "--frames", "3"}, home.string(), {"DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME", "XDG_CACHE_HOME"});
    EXPECT_EQ(0, again.exitCode) << again.output;
    bool damagedCopy = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
        damagedCopy = damagedCopy || entry.path().filename().string().find(".damaged") != std::string::npos;
    EXPECT_FALSE(damagedCopy) << again.output;
    std::filesystem::remove_all(home);
}
