// The real player, headless and with a home of its own, on the game bundle written with
// --play-test LogViewerTest and the scene's driver, for 40 frames, saving frame 40: the viewer counts
// every line the scene's component logged from its start, its frame updates and its thread; four
// fingers at frame 20 open it (its toolbar's bar background fills the picture's top two units); the
// run ends with exit code 0 and the quit stored the viewer's settings.
#include <gtest/gtest.h>

#include <string>

#include "AppShell/Tests/LogViewerRunSupport.h"
#include "Testing/PlayerScripts/LogViewerTestDriverScript.h"

TEST(LogViewerSceneProcessTest, TheSceneFloodsTheViewerWhichOpensOnFourFingersAndStoresItsSettings)
{
    const LogViewerRun viewer = RunLogViewerBundle(VELTO_GAME_LOG_VIEWER_BUNDLE, "log-viewer-scene");
    const PlayerRun& run = viewer.frame.run;
    EXPECT_EQ(0, run.exitCode) << run.output;
    // 20 triples at the start, 100 from the updates and 100 from the thread, and the start's line.
    LogViewerCounts counts;
    ASSERT_TRUE(ReadLogViewerCounts(run.output, "LogViewerTestDriver", counts)) << run.output;
    EXPECT_GE(counts.logs, 221);
    EXPECT_GE(counts.warnings, 220);
    EXPECT_GE(counts.errors, 220);
    EXPECT_GE(counts.openFrame, PlayerTests::kLogViewerTestTouchFrame);
    EXPECT_LE(counts.openFrame, PlayerTests::kLogViewerTestTouchFrame + 2);

    ASSERT_TRUE(viewer.frame.read) << run.output;
    EXPECT_GE(LogViewerBarRows(viewer.frame), kLogViewerRunUnit) << "rows of the bar's colour in the top two units";
    EXPECT_NE(std::string::npos, viewer.preferences.find("LogViewer.unitSize")) << "the preferences file holds " << viewer.preferences.size() << " bytes";
}
