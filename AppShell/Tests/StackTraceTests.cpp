// Managed stack text in the real player's log, headless: a message a script logs carries the
// script's frames (none of the logging classes), and an exception leaving a script's Update is
// logged with its type, message and stack.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

namespace
{
    PlayerRun RunWithOwnHome(const std::string& bundle, const char* name)
    {
        const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / (std::string(name) + std::to_string(getpid()));
        std::filesystem::create_directories(home);
        PlayerRun run = RunPlayer({"--bundle", bundle, "--frames", "3"}, home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
        std::filesystem::remove_all(home);
        return run;
    }

    // The lines after the first line that is exactly `message`, up to the log entry's blank line.
    std::vector<std::string> StackAfter(const std::string& output, const std::string& message)
    {
        std::istringstream text(output);
        std::vector<std::string> stack;
        bool found = false;
        for (std::string line; std::getline(text, line);)
        {
            if (!found)
            {
                found = line == message;
                continue;
            }
            if (line.empty() || line.rfind("(Filename: ", 0) == 0)
                break;
            stack.push_back(line);
        }
        return stack;
    }
}

TEST(StackTracePlayerProcessTest, ALoggedMessageCarriesTheScriptsFramesWithoutTheLoggingClasses)
{
    const PlayerRun run = RunWithOwnHome(VELTO_SAMPLE_BUNDLE, "velto-stack-trace-");
    EXPECT_EQ(0, run.exitCode) << run.output;
    const std::vector<std::string> stack = StackAfter(run.output, "SampleScript: Start");
    ASSERT_FALSE(stack.empty()) << run.output;
    EXPECT_EQ(0u, stack[0].rfind("Sample.SampleScript:Start (", 0)) << run.output;
    for (const std::string& line : stack)
        for (const char* logging : {"VeltoEngine.Debug:", "VeltoEngine.Logger:", "VeltoEngine.DebugLogHandler", "VeltoEngine.ILogSink"})
            EXPECT_EQ(std::string::npos, line.find(logging)) << line;
}

TEST(StackTracePlayerProcessTest, AnExceptionLeavingUpdateIsLoggedWithItsStack)
{
    const PlayerRun run = RunWithOwnHome(std::string(VELTO_TEST_BUNDLES) + "/ThrowScript", "velto-throw-script-");
    EXPECT_EQ(0, run.exitCode) << run.output;
    const std::vector<std::string> stack = StackAfter(run.output, "InvalidOperationException: ThrowScript: the first update fails");
    ASSERT_FALSE(stack.empty()) << run.output;
    EXPECT_EQ(0u, stack[0].rfind("PlayerTests.ThrowScript:Update ()", 0)) << run.output;
    // Thrown once, logged once.
    size_t count = 0;
    for (size_t at = run.output.find("ThrowScript: the first update fails"); at != std::string::npos;
         at = run.output.find("ThrowScript: the first update fails", at + 1))
        ++count;
    EXPECT_EQ(1u, count) << run.output;
}
