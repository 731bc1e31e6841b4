// The real player on the game's bundle, headless, three frames: with VELTO_GAME_LOG=1 the game's
// logging utility is on and its awake line appears for the launch scene's LogTool and the first
// scene's; without the variable no line of the game's logging utility appears. Both runs end with exit code 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Game/Core/LogTool.h"

namespace
{
    PlayerRun RunGameThreeFrames(const std::string& tag)
    {
        const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-" + tag + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(home);
        PlayerRun run = RunPlayer({"--bundle", VELTO_GAME_BUNDLE, "--frames", "3"}, home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
        std::filesystem::remove_all(home);
        return run;
    }
}

TEST(GameLogProcessTest, TheSwitchVariableTurnsTheGameLogOn)
{
    setenv(GameLog::kSwitchVariable, "1", 1);
    const PlayerRun on = RunGameThreeFrames("game-log-on");
    unsetenv(GameLog::kSwitchVariable);
    EXPECT_EQ(0, on.exitCode) << on.output;
    // The launch scene's LogTool and the first scene's, which the launcher has loaded within the
    // three frames at the fixed frame time: two awake lines, each in the utility's markup.
    EXPECT_EQ(2u, Occurrences(on.output, GameLog::kAwakeOnText)) << on.output;
    EXPECT_EQ(2u, Occurrences(on.output, GameLog::Decorate(GameLog::kAwakeOnText, 0, GameLog::kAwakeSize))) << on.output;
}

TEST(GameLogProcessTest, WithoutTheVariableTheGameLogsNothing)
{
    unsetenv(GameLog::kSwitchVariable);
    const PlayerRun off = RunGameThreeFrames("game-log-off");
    EXPECT_EQ(0, off.exitCode) << off.output;
    EXPECT_EQ(0u, Occurrences(off.output, "LogTool")) << off.output;
    // The utility's markup opens every line it prints.
    EXPECT_EQ(0u, Occurrences(off.output, "<color=#")) << off.output;
}
