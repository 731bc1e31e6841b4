// The real player, headless, on the bundle of PlayerTests.PluginMessageScript: a thread of the script
// finds the player's exported VeltoSendMessage and sends "hello" to the script's game object; the
// frame's delivery calls the script's receiver, which logs the message once and quits.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

namespace
{
    size_t PluginMessageCount(const std::string& output, const std::string& text)
    {
        size_t count = 0;
        for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
            ++count;
        return count;
    }
}

TEST(PluginMessagePlayerProcessTest, APluginThreadsMessageReachesTheScriptOnce)
{
    const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-plugin-message-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    const PlayerRun run = RunPlayer({"--bundle", std::string(VELTO_TEST_BUNDLES) + "/PluginMessageScript", "--frames", "200"}, home.string(),
                                    {"DISPLAY", "WAYLAND_DISPLAY"});
    std::filesystem::remove_all(home);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1u, PluginMessageCount(run.output, "PluginMessageScript: received hello")) << run.output;
    EXPECT_EQ(0u, PluginMessageCount(run.output, "PluginMessageScript: nothing received")) << run.output;
    EXPECT_EQ(0u, PluginMessageCount(run.output, "does not export")) << run.output;
    EXPECT_EQ(0u, PluginMessageCount(run.output, "SendMessage: object")) << run.output;
}
