// The real player, headless, on the sample with PlayerTests.XRStepsScript: the XR steps run every
// frame (the early update and the update once a frame, the fixed update once per fixed step) with a
// provider's counters attached, the wind step moves the tree wind on, and the start finds every
// managed class it looks up.
#include <gtest/gtest.h>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

TEST(XRStepsPlayerProcessTest, TheXRStepsAndTheWindStepRunInTheRealPlayer)
{
    const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-xr-steps-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    const PlayerRun run = RunPlayer({"--bundle", std::string(VELTO_TEST_BUNDLES) + "/XRStepsScript", "--frames", "200"}, home.string(),
                                    {"DISPLAY", "WAYLAND_DISPLAY"});
    std::filesystem::remove_all(home);
    EXPECT_EQ(0, run.exitCode) << run.output;

    std::smatch match;
    ASSERT_TRUE(std::regex_search(run.output, match, std::regex("XRStepsScript: XREarlyUpdate (\\d+) XRUpdate (\\d+) XRFixedUpdate (\\d+) WindUpdate (\\w+)")))
        << run.output;
    // Counted from the script's Awake: every frame up to its tenth Update ran both per-frame steps.
    EXPECT_GE(std::stoi(match[1]), 10) << run.output;
    EXPECT_EQ(match[1], match[2]) << run.output;
    EXPECT_GT(std::stoi(match[3]), 0) << run.output;
    EXPECT_EQ("ran", match[4].str()) << run.output;

    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(std::string::npos, line.find("Unable to find")) << line;
}
