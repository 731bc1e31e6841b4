// The real player, headless and with a home of its own, on the log viewer's bundle
// (build/PlayerTestBundles/LogViewer) with its driver, for 40 frames, saving frame 40: the viewer
// counts every kind the driver's thread logged, four fingers at frame 20 open it over the scene (its
// toolbar's bar background fills the picture's top two units), the run ends with exit code 0 and
// the quit stored the viewer's settings in the player's preferences.
#include <gtest/gtest.h>

#include <string>

#include "AppShell/Tests/LogViewerRunSupport.h"
#include "Testing/PlayerScripts/LogViewerScript.h"

TEST(LogViewerProcessTest, TheViewerCountsTheDriversThreadOpensOnFourFingersAndStoresItsSettings)
{
    const LogViewerRun viewer = RunLogViewerBundle(std::string(VELTO_TEST_BUNDLES) + "/LogViewer", "log-viewer");
    const PlayerRun& run = viewer.frame.run;
    EXPECT_EQ(0, run.exitCode) << run.output;
    LogViewerCounts counts;
    ASSERT_TRUE(ReadLogViewerCounts(run.output, "LogViewerScript", counts)) << run.output;
    EXPECT_GE(counts.logs, PlayerTests::kLogViewerScriptLinesPerKind);
    EXPECT_GE(counts.warnings, PlayerTests::kLogViewerScriptLinesPerKind);
    EXPECT_GE(counts.errors, PlayerTests::kLogViewerScriptLinesPerKind);
    // Open from the frame after the fingers went down (the shell takes the events in before it).
    EXPECT_GE(counts.openFrame, PlayerTests::kLogViewerScriptTouchFrame);
    EXPECT_LE(counts.openFrame, PlayerTests::kLogViewerScriptTouchFrame + 2);

    // The toolbar: every button of the bar is drawn on the bar background, so that colour covers
    // most of the top two units of the picture (its rows run from the bottom), and no row below the
    // bar's is mostly in it.
    ASSERT_TRUE(viewer.frame.read) << run.output;
    EXPECT_GE(LogViewerBarRows(viewer.frame), kLogViewerRunUnit) << "rows of the bar's colour in the top two units";
    EXPECT_LT(LogViewerBarShare(viewer.frame, viewer.frame.height / 2), 0.25);

    EXPECT_NE(std::string::npos, viewer.preferences.find("LogViewer.unitSize")) << "the preferences file holds " << viewer.preferences.size() << " bytes";
}
