// Strips as triangle lists: winding of odd windows and degenerate windows skipped, in both index
// sizes.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Graphics/TriangleStrips.h"

namespace
{
    // Holds one strip and the flat index list it should expand to. The length of that list divided
    // by 3 is also the triangle count the test expects.
    struct StripCase
    {
        std::vector<uint32_t> strip;
        std::vector<uint32_t> triangles;
    };

    // Each window of three neighbouring indices is a candidate triangle. In 0 1 2 3, window 1 is
    // (1, 2, 3) and comes out as 2, 1, 3 to keep the facing. In 0 1 1 2 3, windows 0 and 1 repeat
    // an index and vanish, leaving window 2, which is even and keeps its order.
    const StripCase kCases[] = {
        {{0, 1, 2, 3, 4}, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
        {{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {{0, 1, 1, 2}, {}},
        {{0, 1, 1, 2, 3}, {1, 2, 3}},
        {{0, 1, 2, 3, 3, 4}, {0, 1, 2, 2, 1, 3}},
        {{0, 1}, {}},
        {{}, {}},
    };

    TEST(TriangleStrips, BothIndexSizesGiveTheSameTrianglesAndCounts)
    {
        for (const StripCase& c : kCases)
        {
            std::vector<uint16_t> strip16(c.strip.begin(), c.strip.end());
            EXPECT_EQ(c.triangles.size() / 3, CountStripTriangles16(strip16.data(), strip16.size()));
            EXPECT_EQ(c.triangles.size() / 3, CountStripTriangles32(c.strip.data(), c.strip.size()));

            // Three spare slots keep the sentinel readable at the end, even where no triangle is
            // expected.
            std::vector<uint32_t> out(c.triangles.size() + 3, 0xDEAD);
            EXPECT_EQ(c.triangles.size() / 3, StripToTriangles32(c.strip.data(), c.strip.size(), out.data()));
            EXPECT_EQ(c.triangles, std::vector<uint32_t>(out.begin(), out.begin() + std::ptrdiff_t(c.triangles.size())));
            EXPECT_EQ(0xDEADu, out[c.triangles.size()]) << "nothing written past the triangles";

            dynamic_array<uint32_t> appended(kMemTempAlloc);
            // An element already in the array must survive, with the triangles placed after it.
            appended.push_back(77);
            AppendStripTriangles16(strip16.data(), strip16.size(), appended);
            ASSERT_EQ(c.triangles.size() + 1, appended.size());
            EXPECT_EQ(77u, appended[0]);
            EXPECT_EQ(c.triangles, std::vector<uint32_t>(appended.begin() + 1, appended.end()));
            dynamic_array<uint32_t> appended32(kMemTempAlloc);
            AppendStripTriangles32(c.strip.data(), c.strip.size(), appended32);
            EXPECT_EQ(c.triangles, std::vector<uint32_t>(appended32.begin(), appended32.end()));
        }
    }

    TEST(TriangleStrips, SixteenBitIndicesWidenWithoutSignExtension)
    {
        // All three values have the top bit set, so sign extension would turn 0xFFFF into
        // 0xFFFFFFFF.
        const uint16_t strip[] = {0xFFFF, 0xFFFE, 0x8000};
        uint32_t out[3];
        ASSERT_EQ(1u, StripToTriangles16(strip, 3, out));
        EXPECT_EQ(0xFFFFu, out[0]);
        EXPECT_EQ(0xFFFEu, out[1]);
        EXPECT_EQ(0x8000u, out[2]);
    }
}
