// The real player, headless, on the bundle of PlayerTests.VideoScript: the script plays the bundle's
// "rgb.mp4" (red, green and blue seconds) into the sample quad's texture until the video's own clock
// moves, pauses, and seeks to 1.5 s, so the saved thirtieth frame shows the quad green in the middle
// and the camera's clear around it. Each step waits for what the video reports (its time, the seek's
// completion), so the picture is the same on a quiet and on a fully loaded machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

TEST(VideoScriptPlayerProcessTest, TheQuadShowsThePausedPicture)
{
    const SavedFrame frame = RunPlayerSavingFrame(VELTO_VIDEO_SCRIPT_BUNDLE, 30, "video-script");
    EXPECT_EQ(0, frame.run.exitCode) << frame.run.output;
    // It played on its own clock, then the paused seek landed where it was sent.
    EXPECT_EQ(1u, Occurrences(frame.run.output, "VideoScript: played to ")) << frame.run.output;
    const size_t played = frame.run.output.find("VideoScript: played to ");
    ASSERT_NE(std::string::npos, played) << frame.run.output;
    const double playedTo = std::atof(frame.run.output.c_str() + played + std::string("VideoScript: played to ").size());
    EXPECT_GE(playedTo, 0.1) << frame.run.output;
    EXPECT_EQ(1u, Occurrences(frame.run.output, "VideoScript: paused at 1.5 s\n")) << frame.run.output;
    EXPECT_LT(played, frame.run.output.find("VideoScript: paused at ")) << frame.run.output;
    EXPECT_EQ(0u, Occurrences(frame.run.output, "failed")) << frame.run.output;
    ASSERT_TRUE(frame.read) << frame.run.output;
    const ColorRGBA32 centre = frame.pixels[size_t(frame.height / 2) * size_t(frame.width) + size_t(frame.width / 2)];
    EXPECT_LE(SavedFrameDeviation(frame, frame.width / 2, frame.height / 2, 0, 255, 0), 8)
        << int(centre.r) << ", " << int(centre.g) << ", " << int(centre.b) << "\n" << frame.run.output;
    // The clear colour at the top: the green is the quad's, not the whole picture's.
    EXPECT_LE(SavedFrameDeviation(frame, frame.width / 2, frame.height - 3, 64, 128, 191), 8);
}
