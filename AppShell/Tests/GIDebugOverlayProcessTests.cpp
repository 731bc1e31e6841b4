// The real player on the realtime GI sample with the GI debug overlay switched on
// (VELTO_GI_DEBUG=3, irradiance, auto-cycle): it renders and saves its frames and ends normally,
// the overlay's snapshot textures built, replaced and released along the way.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

TEST(GIDebugOverlayProcessTest, ThePlayerRunsAndEndsNormallyWithTheOverlayOn)
{
    ASSERT_EQ(0, setenv("VELTO_GI_DEBUG", "3", 1));
    const SavedFrame saved = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/RealtimeGI", 120, "gi-debug-overlay");
    unsetenv("VELTO_GI_DEBUG");
    EXPECT_EQ(0, saved.run.exitCode) << saved.run.output;
    EXPECT_TRUE(saved.read) << saved.run.output;
    EXPECT_EQ(0u, Occurrences(saved.run.output, "Explicitly handle all the GI texture types")) << saved.run.output;
}
