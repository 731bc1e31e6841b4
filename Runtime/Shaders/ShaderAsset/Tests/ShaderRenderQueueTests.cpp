/*
 * Parses queue texts and compares both the result and the number written with a table.
 */
#include <gtest/gtest.h>

#include "Runtime/Shaders/ShaderAsset/ShaderRenderQueue.h"

TEST(ShaderRenderQueueTest, QueueNamesWithOffsets)
{
    struct Case
    {
        const char* text;
        bool parsed;
        int32_t queue;
    };
    // A name gives the base and digits shift it: "Geometry 5x" is 2000 + 5 with the tail ignored,
    // and an oversized offset stops at INT32_MAX.
    const Case cases[] = {
        {"Geometry+1", true, 2001},    {"transparent-100", true, 2900}, {"Overlay-1", true, 3999}, {"GEOMETRY", true, 2000},
        {"Background", true, 1000},    {"AlphaTest", true, 2450},       {"Geometry 5x", true, 2005}, {"Geometryx", false, 0},
        {"", false, 0},                {"Geom", false, 0},              {"Opaque", false, 0},
        {"Overlay+99999999999999999999", true, INT32_MAX},
    };
    for (const Case& c : cases)
    {
        // The start value shows that a failed parse leaves the output untouched.
        int32_t queue = -7;
        EXPECT_EQ(c.parsed, ParseShaderRenderQueue(c.text, queue)) << c.text;
        EXPECT_EQ(c.parsed ? c.queue : -7, queue) << c.text;
    }
}
