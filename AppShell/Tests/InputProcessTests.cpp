// The real player, headless, on the game's bundle written with the "PlayTest" scene first and the
// input driver (--play-test PlayTest --driver InputDriverScript): the driver pushes SDL key and
// mouse events through the shell and logs what the input hub's scheme raises. On this desktop the
// keyboard scheme turns the keys into their events in order; with VELTO_GAME_CONTROLS=touch the
// stick scheme sets up without a HUD (each missing part logged by name) and turns mouse drags into
// swipes by their direction.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Play/Input/InputHub.h"
#include "GameScripts/Play/Input/TouchControls.h"

namespace
{
    PlayerRun RunInputDriver(const std::string& tag, const char* controls)
    {
        const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-" + tag + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(home);
        setenv(GameLog::kSwitchVariable, "1", 1);
        if (controls != nullptr)
            setenv(GameInput::kControlsVariable, controls, 1);
        else
            unsetenv(GameInput::kControlsVariable);
        PlayerRun run = RunPlayer({"--bundle", VELTO_INPUT_BUNDLE}, home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
        unsetenv(GameInput::kControlsVariable);
        unsetenv(GameLog::kSwitchVariable);
        std::filesystem::remove_all(home);
        return run;
    }

    // The driver's lines of the events since its last subscription (a run's refresh replaces the
    // scheme and the driver plays its timeline again on the new one), its own pushes aside, in order.
    std::vector<std::string> EventLines(const std::string& output)
    {
        std::vector<std::string> lines;
        const std::string prefix = "InputDriver: ";
        const size_t last = output.rfind(prefix + "subscribed to ");
        size_t at = last == std::string::npos ? 0 : last;
        while ((at = output.find(prefix, at)) != std::string::npos)
        {
            const size_t end = output.find('\n', at);
            const std::string line = output.substr(at + prefix.size(), end == std::string::npos ? std::string::npos : end - at - prefix.size());
            at += prefix.size();
            if (line.rfind("subscribed", 0) == 0 || line.rfind("press at", 0) == 0 || line.rfind("move at", 0) == 0 ||
                line.rfind("release at", 0) == 0)
                continue;
            lines.push_back(line);
        }
        return lines;
    }

}

TEST(InputProcessTest, TheKeyboardSchemeRaisesTheKeysEventsInOrder)
{
    const PlayerRun run = RunInputDriver("input-keyboard", nullptr);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_LE(1u, Occurrences(run.output, "InputDriver: subscribed to KeyboardControls")) << run.output;
    EXPECT_EQ(0u, Occurrences(run.output, "InputDriver: subscribed to StickControls")) << run.output;
    // The horizontal axis: 0, then 1 on each of the ten frames RightArrow is held, then 0 again
    // before the taps; the other events in the taps' order.
    std::vector<std::string> horizontal, others;
    size_t held = 0;
    for (const std::string& line : EventLines(run.output))
    {
        if (line.rfind("vertical", 0) == 0)
            continue;
        if (line.rfind("horizontal", 0) == 0)
        {
            held += line == "horizontal 1";
            if (others.empty() && (horizontal.empty() || horizontal.back() != line))
                horizontal.push_back(line);
            continue;
        }
        others.push_back(line);
    }
    EXPECT_EQ((std::vector<std::string>{"horizontal 0", "horizontal 1", "horizontal 0"}), horizontal) << run.output;
    EXPECT_GE(held, 9u) << run.output;
    EXPECT_LE(held, 11u) << run.output;
    EXPECT_EQ((std::vector<std::string>{"primary press", "primary release", "swipe left", "swipe up", "swipe right", "pause", "item slot 1", "done"}),
              others)
        << run.output;
}

TEST(InputProcessTest, TheStickSchemeSetsUpWithoutAHudAndSwipesByTheDragsDirection)
{
    const PlayerRun run = RunInputDriver("input-stick", GameInput::kTouchValue);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_LE(1u, Occurrences(run.output, "InputDriver: subscribed to StickControls")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(GameInput::kMissingHudText)) << run.output;
    for (const char* part : GameInput::kHudPartNames)
        EXPECT_NE(std::string::npos, run.output.find(std::string(GameInput::kMissingPartText) + part)) << part;
    EXPECT_NE(std::string::npos, run.output.find("Controls: stick controls set up")) << run.output;
    std::vector<std::string> swipes;
    for (const std::string& line : EventLines(run.output))
        if (line.rfind("swipe", 0) == 0 || line == "done")
            swipes.push_back(line);
    // Right, up, and nothing for the downward drag.
    EXPECT_EQ((std::vector<std::string>{"swipe right", "swipe up", "done"}), swipes) << run.output;
}
