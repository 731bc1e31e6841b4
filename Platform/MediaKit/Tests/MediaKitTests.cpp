// The media kit over the test clips.
#include <gtest/gtest.h>

#include "Platform/MediaKit/MediaKit.h"
#include "Testing/MediaWriter/MediaWriter.h"

TEST(MediaKitTimeTests, SecondsRoundToTheScale)
{
    EXPECT_EQ(CMTimeMakeWithSeconds(2.7, 1).value, 3);
}
