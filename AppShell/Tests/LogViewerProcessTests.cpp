// The real player, headless and with a home of its own, on the log viewer's bundle
// (build/PlayerTestBundles/LogViewer) with its driver, for 40 frames, saving frame 40: the viewer
// counts every kind the driver's thread logged, four fingers at frame 20 open it over the scene (its
// toolbar's bar background fills the picture's top two units), the run ends with exit code 0 and
// the quit stored the viewer's settings in the player's preferences.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "Testing/ContentBuilder/LogViewerSampleWriter.h"
#include "Testing/PlayerScripts/LogViewerScript.h"

namespace
{
    // The unit the viewer lays out with on this screen (750 wide: the receiver's 32, and 32 is the
    // stored default).
    constexpr int kLogViewerProcessUnit = 32;
}

TEST(LogViewerProcessTest, TheViewerCountsTheDriversThreadOpensOnFourFingersAndStoresItsSettings)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-log-viewer-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "home");
    const std::string file = (folder / "frame.png").string();
    const std::vector<std::string> arguments = {"--bundle", std::string(VELTO_TEST_BUNDLES) + "/LogViewer", "--frames", "40", "--save-frame", "40", file};
    const PlayerRun run = RunPlayer(arguments, (folder / "home").string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    int width = 0, height = 0;
    std::vector<ColorRGBA32> pixels;
    const bool read = ReadSavedPNG(file, width, height, pixels);
    const std::string preferences = StoredPreferences(folder / "home");
    std::filesystem::remove_all(folder);

    EXPECT_EQ(0, run.exitCode) << run.output;
    const size_t counters = run.output.find("LogViewerScript: counters logs ");
    ASSERT_NE(std::string::npos, counters) << run.output;
    int logs = 0, warnings = 0, errors = 0;
    ASSERT_EQ(3, std::sscanf(run.output.c_str() + counters, "LogViewerScript: counters logs %d warnings %d errors %d", &logs, &warnings, &errors));
    EXPECT_GE(logs, PlayerTests::kLogViewerScriptLinesPerKind);
    EXPECT_GE(warnings, PlayerTests::kLogViewerScriptLinesPerKind);
    EXPECT_GE(errors, PlayerTests::kLogViewerScriptLinesPerKind);

    // Open from the frame after the fingers went down (the shell takes the events in before it).
    const size_t open = run.output.find("LogViewerScript: open at frame ");
    ASSERT_NE(std::string::npos, open) << run.output;
    int openFrame = 0;
    ASSERT_EQ(1, std::sscanf(run.output.c_str() + open, "LogViewerScript: open at frame %d", &openFrame));
    EXPECT_GE(openFrame, PlayerTests::kLogViewerScriptTouchFrame);
    EXPECT_LE(openFrame, PlayerTests::kLogViewerScriptTouchFrame + 2);

    // The toolbar: every button of the bar is drawn on the bar background, so that colour covers
    // most of the top two units of the picture (its rows run from the bottom), and no row below the
    // bar's is mostly in it.
    ASSERT_TRUE(read) << run.output;
    uint8_t bar[3];
    contentbuilder::LogViewerImageColour(contentbuilder::kLogViewerBarImageIndex, bar);
    auto barShare = [&](int guiRow) {
        const size_t row = size_t(height - 1 - guiRow);
        int inBar = 0;
        for (int x = 0; x < width; ++x)
            inBar += NearColour(pixels[row * size_t(width) + size_t(x)], bar[0], bar[1], bar[2]) ? 1 : 0;
        return double(inBar) / double(width);
    };
    int barRows = 0;
    for (int y = 0; y < 2 * kLogViewerProcessUnit; ++y)
        barRows += barShare(y) > 0.25 ? 1 : 0;
    EXPECT_GE(barRows, kLogViewerProcessUnit) << "rows of the bar's colour in the top two units";
    EXPECT_LT(barShare(height / 2), 0.25);

    EXPECT_NE(std::string::npos, preferences.find("LogViewer.unitSize")) << "the preferences file holds " << preferences.size() << " bytes";
}
