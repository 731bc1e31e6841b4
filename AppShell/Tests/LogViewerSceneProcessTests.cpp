// The real player, headless and with a home of its own, on the game bundle written with
// --play-test LogViewerTest and the scene's driver, for 40 frames, saving frame 40: the viewer counts
// every line the scene's component logged from its start, its frame updates and its thread; four
// fingers at frame 20 open it (its toolbar's bar background fills the picture's top two units); the
// run ends with exit code 0 and the quit stored the viewer's settings.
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
#include "Testing/PlayerScripts/LogViewerTestDriverScript.h"

namespace
{
    constexpr int kLogViewerSceneUnit = 32;
}

TEST(LogViewerSceneProcessTest, TheSceneFloodsTheViewerWhichOpensOnFourFingersAndStoresItsSettings)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-log-viewer-scene-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "home");
    const std::string file = (folder / "frame.png").string();
    const PlayerRun run = RunPlayer({"--bundle", VELTO_GAME_LOG_VIEWER_BUNDLE, "--frames", "40", "--save-frame", "40", file}, (folder / "home").string(),
                                    {"DISPLAY", "WAYLAND_DISPLAY"});
    int width = 0, height = 0;
    std::vector<ColorRGBA32> pixels;
    const bool read = ReadSavedPNG(file, width, height, pixels);
    const std::string preferences = StoredPreferences(folder / "home");
    std::filesystem::remove_all(folder);

    EXPECT_EQ(0, run.exitCode) << run.output;
    // 20 triples at the start, 100 from the updates and 100 from the thread, and the start's line.
    const size_t counters = run.output.find("LogViewerTestDriver: counters logs ");
    ASSERT_NE(std::string::npos, counters) << run.output;
    int logs = 0, warnings = 0, errors = 0;
    ASSERT_EQ(3, std::sscanf(run.output.c_str() + counters, "LogViewerTestDriver: counters logs %d warnings %d errors %d", &logs, &warnings, &errors));
    EXPECT_GE(logs, 221);
    EXPECT_GE(warnings, 220);
    EXPECT_GE(errors, 220);

    const size_t open = run.output.find("LogViewerTestDriver: open at frame ");
    ASSERT_NE(std::string::npos, open) << run.output;
    int openFrame = 0;
    ASSERT_EQ(1, std::sscanf(run.output.c_str() + open, "LogViewerTestDriver: open at frame %d", &openFrame));
    EXPECT_GE(openFrame, PlayerTests::kLogViewerTestTouchFrame);
    EXPECT_LE(openFrame, PlayerTests::kLogViewerTestTouchFrame + 2);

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
    for (int y = 0; y < 2 * kLogViewerSceneUnit; ++y)
        barRows += barShare(y) > 0.25 ? 1 : 0;
    EXPECT_GE(barRows, kLogViewerSceneUnit) << "rows of the bar's colour in the top two units";
    EXPECT_NE(std::string::npos, preferences.find("LogViewer.unitSize")) << "the preferences file holds " << preferences.size() << " bytes";
}
