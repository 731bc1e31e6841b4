/*
 * Checks the two-way mapping between built-in shader parameter names and their table indices, and
 * the helpers that rate shader requirements and recognise array names. The fixture fills the name
 * tables before each of its tests; the two plain tests at the end call functions that take all
 * their input as arguments and do without it. The expected numbers are written out by hand, so
 * moving or adding a table entry means updating them here.
 */
#include <gtest/gtest.h>
#include <cstring>

#include "Runtime/Shaders/BuiltinShaderParamNames.h"

namespace
{
    // The set-up runs again before each test of this fixture, so the initialisation has to bear
    // being repeated within one process.
    class BuiltinShaderParamNamesTest : public ::testing::Test
    {
    protected:
        void SetUp() override { InitBuiltinShaderParamNames(); }
    };
}

TEST_F(BuiltinShaderParamNamesTest, NamesAliasesAndArrayNamesFindTheirIndex)
{
    struct Case
    {
        // The lookups share one signature, so a single table can drive all four kinds.
        bool (*find)(const char*, int*);
        const char* name;
        int index;
    };
    // An array's bare name gives its first element and a trailing number counts on from there:
    // velto_WorldToShadow is 6, so _World2Shadow2 is 6 + 2 = 8. Instance matrices have a numbering
    // of their own.
    const Case cases[] = {
        {&FindBuiltinMatrixParam, "_World2Shadow2", 8},
        {&FindBuiltinMatrixParam, "velto_WorldToShadow", 6},
        {&FindBuiltinMatrixParam, "velto_World2Shadow", 6},
        {&FindBuiltinMatrixParam, "_ProjectorClip", 13},
        {&FindBuiltinMatrixParam, "velto_MatrixPreviousMI", 20},
        {&FindBuiltinInstanceMatrixParam, "_Object2World", 0},
        {&FindBuiltinInstanceMatrixParam, "_World2Object", 1},
        {&FindBuiltinInstanceMatrixParam, "velto_MatrixVP", 5},
        {&FindBuiltinVectorParam, "_Time", 74},
        {&FindBuiltinVectorParam, "glstate_light3_spotDirection", 19},
        {&FindBuiltinVectorParam, "glstate_light2_attenuation", 26},
        {&FindBuiltinVectorParam, "velto_CameraWorldClipPlanes", 89},
        {&FindBuiltinVectorParam, "velto_HalfStereoSeparation", 119},
        {&FindBuiltinVectorParam, "velto_LightColor0", 0},
        {&FindBuiltinTextureParam, "velto_ProbeVolumeSH", 22},
        {&FindBuiltinTextureParam, "white", 0},
    };
    for (const Case& c : cases)
    {
        // No table index is -1, so a lookup that returns true without writing the index fails the
        // second check.
        int index = -1;
        EXPECT_TRUE(c.find(c.name, &index)) << c.name;
        EXPECT_EQ(c.index, index) << c.name;
    }
    // A null output pointer is allowed when only the presence of a name matters.
    EXPECT_TRUE(FindBuiltinVectorParam("_ScreenParams", nullptr));
    EXPECT_FALSE(FindBuiltinVectorParam("_MainTex", nullptr));
    // Each kind is searched by itself: _Time is vector 74 and still no matrix.
    EXPECT_FALSE(FindBuiltinMatrixParam("_Time", nullptr));
    EXPECT_FALSE(FindBuiltinTextureParam("White", nullptr));  // byte-wise comparison
}

// Two entries of one table sharing a name would fail here, because a lookup can give only one
// index for that name.
TEST_F(BuiltinShaderParamNamesTest, EveryTableNameFindsItsOwnIndex)
{
    for (int i = 0; i < kBuiltinVectorCount; ++i)
    {
        int index = -1;
        ASSERT_TRUE(FindBuiltinVectorParam(GetBuiltinVectorParamName(i), &index)) << i;
        EXPECT_EQ(i, index);
    }
    for (int i = 0; i < kBuiltinMatrixCount; ++i)
    {
        int index = -1;
        ASSERT_TRUE(FindBuiltinMatrixParam(GetBuiltinMatrixParamName(i), &index)) << i;
        EXPECT_EQ(i, index);
    }
    for (int i = 0; i < kBuiltinTextureCount; ++i)
    {
        int index = -1;
        ASSERT_TRUE(FindBuiltinTextureParam(GetBuiltinTextureParamName(i), &index)) << i;
        EXPECT_EQ(i, index);
    }
}

TEST_F(BuiltinShaderParamNamesTest, ArraySizesComeFromTheArrayNames)
{
    // Only the first element reports the array's size: the four matrices start at 6, and 7, which
    // lies inside the array, reports 1.
    EXPECT_EQ(4, GetBuiltinMatrixParamArraySize(6));
    EXPECT_EQ(1, GetBuiltinMatrixParamArraySize(7));
    EXPECT_EQ(8, GetBuiltinVectorParamArraySize(0));
    EXPECT_EQ(8, GetBuiltinVectorParamArraySize(24));
    EXPECT_EQ(4, GetBuiltinVectorParamArraySize(48));
    EXPECT_EQ(6, GetBuiltinVectorParamArraySize(89));
    EXPECT_EQ(1, GetBuiltinVectorParamArraySize(74));
}

TEST_F(BuiltinShaderParamNamesTest, NameByIndexOutsideTheTableIsNonInit)
{
    // These are the first indices past the tables, which hold 120 vectors, 21 matrices and 23
    // textures.
    EXPECT_STREQ("<noninit>", GetBuiltinVectorParamName(120));
    EXPECT_STREQ("<noninit>", GetBuiltinMatrixParamName(21));
    EXPECT_STREQ("<noninit>", GetBuiltinTextureParamName(23));
    // Negative indices are refused as well, not read before the table.
    EXPECT_STREQ("<noninit>", GetBuiltinVectorParamName(-1));
    EXPECT_STREQ("<noninit>", GetBuiltinMatrixParamName(-5));
    EXPECT_STREQ("<noninit>", GetBuiltinTextureParamName(-1));
    // The last valid index of each table still gives its name, which pins the bound from the other
    // side.
    EXPECT_STREQ("velto_HalfStereoSeparation", GetBuiltinVectorParamName(119));
    EXPECT_STREQ("velto_MatrixPreviousMI", GetBuiltinMatrixParamName(20));
    EXPECT_STREQ("velto_ProbeVolumeSH", GetBuiltinTextureParamName(22));
}

TEST(BuiltinShaderLevel, RequirementFlagsGiveTheLevelIndex)
{
    struct Case
    {
        uint32_t flags;
        int level;
    };
    // A single high bit is enough to raise the level: 0x21 alone gives 1, with bit 12 added it
    // gives 4. Bits 14 and 17 give 5 and 6 alone but 7 together, which is why 0x131EEB (bit 17
    // only) stays at 6 and 0x13DEEB (both) reaches 7.
    const Case cases[] = {
        {0x0, 2},                          // nothing asked: the default
        {0x1, 0},
        {0x21, 1},
        {0xE3, 2},
        {0xEEB, 3},
        {0x1EEB, 4},
        {0x10CEEB, 5},
        {0x131EEB, 6},
        {0x13DEEB, 7},
        {(1u << 14) | (1u << 17), 7},      // both bits: the early full-mask exit
        {1u << 17, 6},
        {1u << 14, 5},
        {1u << 20, 5},
        {1u << 12, 4},
        {1u << 10, 3},
        {1u << 3, 2},
        {1u << 18, 7},
        {0x21 | (1u << 12), 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.level, GetShaderLevelFromRequirements(c.flags)) << std::hex << c.flags;
    // The function returns an index, not the level number: no flags give index 2, which stands for
    // level 30.
    EXPECT_EQ(30, GetShaderLevelFromIndex(GetShaderLevelFromRequirements(0)));
    EXPECT_EQ(46, GetShaderLevelFromIndex(6));
    EXPECT_EQ(50, GetShaderLevelFromIndex(7));
}

TEST(BuiltinShaderArrayNames, EndingInZeroOrSizeAboveOne)
{
    struct Case
    {
        const char* name;
        int size;
        bool isArray;
        bool endsWithZero;
    };
    const Case cases[] = {
        {"_Colors[0]", 1, true, true},
        {"abcde[0]", 1, true, true},  // 8 characters
        {"x", 3, true, false},
        {"x", 1, false, false},
        {"[0]", 1, false, false},     // 3 characters: too short for the ending
        {"a[0]", 1, true, true},
        {"_Color[1]", 1, false, false},
    };
    for (const Case& c : cases)
    {
        // Starting from the opposite of the expected value makes a call that leaves the flag
        // unwritten fail.
        bool endsWithZero = !c.endsWithZero;
        EXPECT_EQ(c.isArray, IsArrayParameterName(c.name, (int)std::strlen(c.name), c.size, &endsWithZero)) << c.name;
        EXPECT_EQ(c.endsWithZero, endsWithZero) << c.name;
    }
    EXPECT_TRUE(IsArrayParameterName("v[0]", 4, 1, nullptr));
}
