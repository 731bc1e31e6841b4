/*
 * Checks WeldVertices through its three outcomes: duplicates merged, nothing to merge, and an
 * index refused. Positions and Indices turn literal lists into the engine arrays that the function
 * edits in place, so each test inspects its own arguments afterwards. For the refused index,
 * CaptureLog collects the error text in g_Log while it is installed as the print hook.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "Runtime/Geometry/WeldVertices.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    std::string g_Log;
    // Formats into a fixed buffer, so one message contributes at most 511 characters, and appends,
    // which is why the test clears g_Log before the call.
    bool CaptureLog(int, const char* format, va_list args)
    {
        char line[512];
        std::vsnprintf(line, sizeof line, format, args);
        g_Log += line;
        return true;
    }

    dynamic_array<Vector3f> Positions(std::initializer_list<Vector3f> list)
    {
        dynamic_array<Vector3f> out;
        for (const Vector3f& p : list)
            out.push_back(p);
        return out;
    }
    dynamic_array<uint32_t> Indices(std::initializer_list<uint32_t> list)
    {
        dynamic_array<uint32_t> out;
        for (uint32_t i : list)
            out.push_back(i);
        return out;
    }
}

// A, B, A, A welds to A, B with the indices rewritten.
TEST(WeldVerticesTest, DuplicatesBecomeTheFirstOfThem)
{
    const Vector3f a(1, 2, 3), b(-4, 0.5f, 8);
    dynamic_array<Vector3f> positions = Positions({a, b, a, a});
    dynamic_array<uint32_t> indices = Indices({3, 2, 1, 0, 1, 2});
    dynamic_array<int32_t> remap;
    EXPECT_TRUE(WeldVertices(positions, indices, remap));
    // A fatal assertion, because the lines after it read positions[1].
    ASSERT_EQ(2u, positions.size());
    EXPECT_EQ(a, positions[0]);
    EXPECT_EQ(b, positions[1]);
    ASSERT_EQ(4u, remap.size());
    EXPECT_EQ(0, remap[0]);
    EXPECT_EQ(1, remap[1]);
    EXPECT_EQ(0, remap[2]);
    EXPECT_EQ(0, remap[3]);
    // Each old index looked up in remap {0, 1, 0, 0}: 3 gives 0, 2 gives 0, 1 gives 1, and so on.
    const uint32_t expected[] = {0, 0, 1, 0, 1, 0};
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ(expected[k], indices[k]) << k;
}

// All-distinct positions (+0 and -0 among them, which compare equal only when they meet in a bucket)
// and an index past the positions leave everything as it was.
TEST(WeldVerticesTest, NothingChangesWithoutDuplicatesOrWithABadIndex)
{
    dynamic_array<Vector3f> positions = Positions({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)});
    dynamic_array<uint32_t> indices = Indices({0, 1, 2});
    dynamic_array<int32_t> remap;
    EXPECT_FALSE(WeldVertices(positions, indices, remap));
    EXPECT_EQ(3u, positions.size());
    EXPECT_EQ(2u, indices[2]);

    // These two would merge if the indices were valid, so an unchanged size shows that the refusal
    // came first.
    dynamic_array<Vector3f> duplicated = Positions({Vector3f(1, 1, 1), Vector3f(1, 1, 1)});
    dynamic_array<uint32_t> bad = Indices({0, 1, 2});
    dynamic_array<int32_t> untouched;
    SetLogPrintHook(&CaptureLog);
    g_Log.clear();
    EXPECT_FALSE(WeldVertices(duplicated, bad, untouched));
    SetLogPrintHook(nullptr);
    EXPECT_NE(std::string::npos, g_Log.find("index 2 at 2 is past the 2 positions")) << g_Log;
    EXPECT_EQ(2u, duplicated.size());
    EXPECT_EQ(2u, bad[2]);
    EXPECT_TRUE(untouched.empty());

    // With no positions and no indices there is nothing to refuse or merge.
    dynamic_array<Vector3f> none;
    dynamic_array<uint32_t> noIndices;
    EXPECT_FALSE(WeldVertices(none, noIndices, untouched));
}
