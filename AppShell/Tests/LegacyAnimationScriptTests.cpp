// The real player on the legacy animation bundle: the script on "Slider" plays the Animation's
// default clip, which moves the slider from x = -1 to x = 1 and sends its event to the script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

TEST(LegacyAnimationProcessTest, PlayMovesTheSliderAndItsEventReachesTheScript)
{
    const char* bundle = VELTO_TEST_BUNDLES "/LegacyAnimationScript";
    const SavedFrame start = RunPlayerSavingFrame(bundle, 3, "legacy-start");
    const SavedFrame end = RunPlayerSavingFrame(bundle, 40, "legacy-end");
    EXPECT_EQ(0, end.run.exitCode) << end.run.output;
    const std::string& output = end.run.output;
    EXPECT_EQ(1u, Occurrences(output, "LegacyAnimationScript: Play True")) << output;
    EXPECT_EQ(1u, Occurrences(output, "LegacyAnimationScript: states 2")) << output;
    EXPECT_EQ(1u, Occurrences(output, "LegacyAnimationScript: OnSlideEvent(half)")) << output;

    int leftX = -1, leftY = -1, rightX = -1, rightY = -1;
    ASSERT_TRUE(LoggedScreenPoint(output, "LegacyAnimationScript: ", "left", leftX, leftY)) << output;
    ASSERT_TRUE(LoggedScreenPoint(output, "LegacyAnimationScript: ", "right", rightX, rightY)) << output;
    for (const SavedFrame* frame : {&start, &end})
    {
        ASSERT_TRUE(frame->read) << frame->run.output;
        ASSERT_TRUE(leftX >= 0 && rightX < frame->width && leftY >= 0 && leftY < frame->height);
    }
    // Rows from the bottom up, as the screen counts them. The slider's middle shows the sample
    // texture's orange centre; where it is not, the clear colour (64, 128, 191).
    auto at = [](const SavedFrame& frame, int x, int y) { return frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)]; };
    const ColorRGBA32 startLeft = at(start, leftX, leftY), startRight = at(start, rightX, rightY);
    const ColorRGBA32 endLeft = at(end, leftX, leftY), endRight = at(end, rightX, rightY);
    EXPECT_FALSE(NearColour(startLeft, 64, 128, 191)) << "frame 3: the slider at (-1, 0, 0)";
    EXPECT_TRUE(NearColour(startRight, 64, 128, 191)) << int(startRight.r) << ", " << int(startRight.g) << ", " << int(startRight.b);
    EXPECT_FALSE(NearColour(endRight, 64, 128, 191)) << "frame 40: the slider at (1, 0, 0)";
    EXPECT_TRUE(NearColour(endLeft, 64, 128, 191)) << "the point it left: " << int(endLeft.r) << ", " << int(endLeft.g) << ", " << int(endLeft.b);
}
