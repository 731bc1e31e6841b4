// The real player on the UI sample clicked by its driver (build/PlayerTestBundles/UIClickScript): a
// press and release over the image's centre reach the image through the event system, the standalone
// module and the sample's raycaster: the event trigger's persistent call logs "SampleImage: pressed",
// then the image's click receiver "SampleImage: click at (140, 140)", once each and in that order; the
// press over empty space logs neither; the player ends with 0. Built twice: headless (without a
// display), and in a window under xvfb-run (VELTO_UI_CLICK_IN_WINDOW).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

namespace
{
    size_t Count(const std::string& text, const std::string& line)
    {
        size_t count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size()))
            ++count;
        return count;
    }
}

TEST(UIClickProcessTest, AClickOnTheImageReachesItsTriggerAndItsClickReceiverOnce)
{
    const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-ui-click-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
#ifdef VELTO_UI_CLICK_IN_WINDOW
    const PlayerRun run = RunPlayer({"--bundle", VELTO_UI_CLICK_BUNDLE, "--frames", "0"}, home.string());
    const char* mode = "(window)";
#else
    const PlayerRun run = RunPlayer({"--bundle", VELTO_UI_CLICK_BUNDLE, "--frames", "0"}, home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    const char* mode = "(headless)";
#endif
    std::filesystem::remove_all(home);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(mode)) << run.output;
    const std::string pressed = "SampleImage: pressed";
    const std::string clicked = "SampleImage: click at (140, 140)";
    EXPECT_EQ(1u, Count(run.output, pressed)) << run.output;
    EXPECT_EQ(1u, Count(run.output, clicked)) << run.output;
    EXPECT_EQ(1u, Count(run.output, "SampleImage: click at")) << run.output;
    EXPECT_LT(run.output.find(pressed), run.output.find(clicked)) << run.output;
    // The press over empty space comes after the image's lines and adds none.
    const size_t empty = run.output.find("UIClickScript: press at", run.output.find(clicked));
    ASSERT_NE(std::string::npos, empty) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("SampleImage:", empty)) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("UIClickScript: done", empty)) << run.output;
}
