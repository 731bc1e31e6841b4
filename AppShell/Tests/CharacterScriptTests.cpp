// The real player on the character bundle: the script on "Character" sets the controller's trigger,
// the Animator goes from "Idle" to "Bend", the bent bones carry the tip's marker to its new place on
// the screen and the bend clip's event reaches the script.
#include <gtest/gtest.h>

#include <string>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

TEST(CharacterProcessTest, TheTriggerBendsTheCharacterAndItsClipEventReachesTheScript)
{
    const char* bundle = VELTO_TEST_BUNDLES "/CharacterScript";
    const SavedFrame straight = RunPlayerSavingFrame(bundle, 3, "character-straight");
    const SavedFrame bent = RunPlayerSavingFrame(bundle, 40, "character-bent");
    EXPECT_EQ(0, bent.run.exitCode) << bent.run.output;
    const std::string& output = bent.run.output;
    const char* const lines[] = {"CharacterScript: hasBoundPlayables True", "CharacterScript: SetTrigger Bend", "CharacterScript: OnBendEvent(7)"};
    size_t previous = 0;
    for (const char* line : lines)
    {
        EXPECT_EQ(1u, Occurrences(output, line)) << line << "\n" << output;
        const size_t at = output.find(line);
        EXPECT_TRUE(at != std::string::npos && at >= previous) << line << " out of order:\n" << output;
        previous = at != std::string::npos ? at : previous;
    }

    // The tip's places on the screen, from the script's Camera.WorldToScreenPoint: (0, 1, 0) with the
    // bones straight, the bent chain's tip (-1.14, 0.14, 0) after the bend.
    int straightX = -1, straightY = -1, bentX = -1, bentY = -1;
    ASSERT_TRUE(LoggedScreenPoint(output, "CharacterScript: ", "straight", straightX, straightY)) << output;
    ASSERT_TRUE(LoggedScreenPoint(output, "CharacterScript: ", "bent", bentX, bentY)) << output;
    for (const SavedFrame* frame : {&straight, &bent})
    {
        ASSERT_TRUE(frame->read) << frame->run.output;
        ASSERT_TRUE(bentX >= 0 && straightX < frame->width && straightY >= 0 && straightY < frame->height && bentY >= 0 && bentY < frame->height);
    }
    // Rows from the bottom up, as the screen counts them. The marker's middle shows the sample
    // texture's orange centre; where it is not, the clear colour (64, 128, 191).
    auto at = [](const SavedFrame& frame, int x, int y) { return frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)]; };
    const ColorRGBA32 startTip = at(straight, straightX, straightY), startBent = at(straight, bentX, bentY);
    const ColorRGBA32 endTip = at(bent, bentX, bentY), endOld = at(bent, straightX, straightY);
    EXPECT_TRUE(NearColour(startTip, 255, 128, 0)) << "frame 3: the marker at (0, 1, 0): " << int(startTip.r) << ", " << int(startTip.g) << ", "
                                                   << int(startTip.b);
    EXPECT_TRUE(NearColour(startBent, 64, 128, 191)) << int(startBent.r) << ", " << int(startBent.g) << ", " << int(startBent.b);
    EXPECT_TRUE(NearColour(endTip, 255, 128, 0)) << "frame 40: the marker at the bent tip: " << int(endTip.r) << ", " << int(endTip.g) << ", "
                                                 << int(endTip.b);
    EXPECT_TRUE(NearColour(endOld, 64, 128, 191)) << "the place it left: " << int(endOld.r) << ", " << int(endOld.g) << ", " << int(endOld.b);
}
