/*
 * Covers four small utilities that do not depend on each other: the slots through which optional
 * modules are reached, the table of module messages, the 32-bit xxHash and the test of boxes
 * against four others at once. The slot tests rely on process-wide state, so a slot that is filled
 * must be emptied again before the test ends.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <string>
#include "Runtime/Utilities/AABBOverlap.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Utilities/ModuleMessages.h"
#include "Runtime/Utilities/xxHash32.h"

namespace
{
    // What a caller of an optional module does: use it when present, take its own path otherwise.
    int AudioChannelsOrFallback()
    {
        IAudio* audio = GetIAudio();
        if (audio == nullptr)
            return 0;
        return 2;
    }
}

TEST(ModuleInterfaces, SlotsNoModuleFillsAlwaysAnswerNull)
{
    const void* slots[] = {
        GetIAssetBundle(), GetICloth(), GetIOcclusionCulling(), GetIOptionalModule(), GetIPauseStateProvider(),
        GetIPauseListener(), GetIFramePresentListener(), GetIPhysics2D(), GetITerrainManager(), GetIVehicles(),
    };
    // Void pointers let getters of unrelated interface types share one loop.
    for (const void* slot : slots)
        EXPECT_EQ(nullptr, slot);
}

TEST(ModuleInterfaces, FilledSlotsStayNullUntilAModuleRegistersAndCallersCope)
{
    EXPECT_EQ(nullptr, GetIAnimation());
    EXPECT_EQ(nullptr, GetIAnimationStateNetworkProvider());
    EXPECT_EQ(nullptr, GetIAudio());
    EXPECT_EQ(nullptr, GetIEnlighten());
    EXPECT_EQ(nullptr, GetIIMGUI());
    EXPECT_EQ(nullptr, GetIParticleSystem());
    EXPECT_EQ(nullptr, GetIVRDevice());
    EXPECT_EQ(nullptr, GetIPhysics());
    EXPECT_EQ(nullptr, GetIRaycast());
    EXPECT_EQ(nullptr, GetITextRendering());
    EXPECT_EQ(nullptr, GetIUISystem());
    EXPECT_EQ(0, AudioChannelsOrFallback());

    // A module registers: the slot answers its object, and the caller takes the module's path.
    alignas(16) char moduleObject[16];
    // Only the address matters: the buffer holds no real module, and the caller above just
    // compares the pointer with null, so nothing is called through it.
    SetIAudio(reinterpret_cast<IAudio*>(moduleObject));
    // Eight bytes further on, so the two slots hold different addresses and a mix-up between them
    // would show.
    SetIRaycast(reinterpret_cast<IRaycast*>(moduleObject + 8));
    EXPECT_EQ(reinterpret_cast<IAudio*>(moduleObject), GetIAudio());
    EXPECT_EQ(reinterpret_cast<IRaycast*>(moduleObject + 8), GetIRaycast());
    EXPECT_EQ(nullptr, GetIPhysics());  // slots are independent
    EXPECT_EQ(2, AudioChannelsOrFallback());
    // Leaves the slots as they were found; a repeated run expects null from them at its start.
    SetIAudio(nullptr);
    SetIRaycast(nullptr);
}

TEST(ModuleMessages, DeclaresTheModuleMessagesWithOptionsAndParameterTypes)
{
    size_t count = 0;
    const ModuleMessageDeclaration* messages = GetModuleMessageDeclarations(count);
    // Stops the test on a wrong count, because the checks below index up to entry 13.
    ASSERT_EQ(14u, count);
    EXPECT_STREQ("OnAnimatorMove", messages[0].name);
    EXPECT_EQ(13, messages[0].options);
    // A message without a parameter has a null type, not an empty string.
    EXPECT_EQ(nullptr, messages[0].parameterType);
    EXPECT_STREQ("OnTriggerStay", messages[8].name);
    EXPECT_EQ(9, messages[8].options);
    EXPECT_STREQ("Collider", messages[8].parameterType);
    EXPECT_STREQ("OnDidVelocityChange", messages[13].name);
    EXPECT_EQ(12, messages[13].options);
    EXPECT_STREQ("Vector3f", messages[13].parameterType);
}

// The algorithm takes 16-byte stripes, then 4-byte words, then single bytes, and the lengths sit
// around those borders: 31 is one stripe, three words and three bytes, while 33 is two stripes and
// one byte.
TEST(xxHash32, MatchesPublishedValuesForEveryLengthClassAndAlignment)
{
    struct Case
    {
        size_t length;
        uint32_t seed0;
        uint32_t seedEngine;  // 0x8f37154b, the seed the engine's hash maps use
    };
    // Reference values of the published algorithm over bytes (i * 7 + 3) & 0xFF.
    const Case cases[] = {
        {0, 0x02cc5d05, 0x2a9a86b7},  {1, 0x21ae663a, 0xd9f3e10f},  {3, 0xcd3d2242, 0xba6b39c8},
        {4, 0x725479f2, 0xf2a577a7},  {5, 0xa666ab62, 0x9bffbb73},  {15, 0x82d3c84d, 0xfcacfcd9},
        {16, 0x8845547d, 0x3e70a926}, {17, 0x450e5f84, 0xe767ef88}, {31, 0x1f73d3c7, 0x07de14ca},
        {32, 0xe988ccb7, 0xe97ac881}, {33, 0x94f536d5, 0x95575004}, {64, 0xecd2ac44, 0xdc112e35},
    };
    uint8_t data[64];
    // The mask wraps the values: i = 36 gives 255, and i = 37 gives 262, stored as 6.
    for (int i = 0; i < 64; ++i)
        data[i] = (uint8_t)((i * 7 + 3) & 0xFF);
    // The aligned start makes offsets 1 to 3 truly misaligned, and the three extra bytes leave
    // room for 64 bytes at offset 3.
    alignas(8) uint8_t shifted[64 + 3];

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(c.seed0, ComputeXXHash32(data, c.length, 0));
        EXPECT_EQ(c.seedEngine, ComputeXXHash32(data, c.length, 0x8f37154b));
        for (int offset = 1; offset <= 3; ++offset)
        {
            memcpy(shifted + offset, data, c.length);
            // The same bytes must hash the same wherever they start in memory.
            EXPECT_EQ(c.seed0, ComputeXXHash32(shifted + offset, c.length, 0));
        }
    }
    EXPECT_EQ(0x32d153ffu, ComputeXXHash32("abc", 3, 0));
}

TEST(AnyAABBOverlapsFour, TestsEachBoxAgainstTheFourLanesInclusively)
{
    // Four unit boxes (extent 1) centred at x = 0, 10, 20, 30; y = z = 0.
    const float centres[12] = {0, 10, 20, 30, 0, 0, 0, 0, 0, 0, 0, 0};
    // Stored by axis: four x values, then four y, then four z. Lane 2 is therefore made of
    // elements 2, 6 and 10.
    const float extents[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    struct Case
    {
        const char* what;
        // One box after the other, unlike the lanes: centre x, y, z, then extents x, y, z.
        float box[6];
        bool overlaps;
    };
    // Boxes overlap when, on each axis, the distance of the centres is at most the sum of the
    // extents. At x = 32 the distance to lane 3 is 2 = 1 + 1, which still counts; at 32.01 it does
    // not. The box at y = 3 matches lane 1 on x but is 3 away on y.
    const Case cases[] = {
        {"inside lane 2", {20, 0, 0, 0.5f, 0.5f, 0.5f}, true},
        {"touching lane 3 on x", {32, 0, 0, 1, 1, 1}, true},
        {"touching lane 0 on z", {0, 0, -2, 1, 1, 1}, true},
        {"just beyond lane 3 on x", {32.01f, 0, 0, 1, 1, 1}, false},
        {"between lanes", {5, 0, 0, 1, 1, 1}, false},
        {"x overlaps but y is apart", {10, 3, 0, 1, 1, 1}, false},
        {"large box over every lane", {15, 0, 0, 100, 1, 1}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.overlaps, AnyAABBOverlapsFour(centres, extents, c.box, 1));
    }

    const float several[18] = {5, 0, 0, 1, 1, 1, /* miss */ 50, 0, 0, 1, 1, 1, /* miss */ 30, 0.5f, 0, 0.1f, 0.1f, 0.1f};
    // The count limits how many boxes are read: the first two miss, the third hits lane 3, and a
    // count of 0 gives false.
    EXPECT_FALSE(AnyAABBOverlapsFour(centres, extents, several, 2));
    EXPECT_TRUE(AnyAABBOverlapsFour(centres, extents, several, 3));
    EXPECT_FALSE(AnyAABBOverlapsFour(centres, extents, several, 0));
}
