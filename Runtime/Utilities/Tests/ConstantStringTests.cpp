#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include "Runtime/Utilities/CommonString.h"
#include "Runtime/Utilities/ConstantString.h"
#include "Runtime/Utilities/Tests/ContainerTestSupport.h"

namespace
{
    // The count and label stored in front of a counted block's characters.
    int32_t CountOf(const ConstantString& s)
    {
        int32_t count;
        memcpy(&count, s.c_str() - 8, sizeof(count));
        return count;
    }
    int32_t LabelOf(const ConstantString& s)
    {
        int32_t label;
        memcpy(&label, s.c_str() - 4, sizeof(label));
        return label;
    }
}

TEST(CommonStrings, OffsetsMatchTheFileFormat)
{
    const char* buffer = GetCommonStringBuffer();
    struct Case { const char* name; ptrdiff_t offset; };
    const Case cases[] = {
        { "AABB", 0 }, { "Array", 49 }, { "Base", 55 }, { "int", 222 }, { "string", 840 },
        { "UInt8", 928 }, { "unsigned int", 934 }, { "BoundsInt", 1083 }, { "", 1093 },
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.name, buffer + c.offset) << "offset " << c.offset;

    int count = 0;
    for (const char* p = buffer; p < buffer + kCommonStringBufferSize; p += strlen(p) + 1)
        ++count;
    EXPECT_EQ(kCommonStringCount, count);
    EXPECT_EQ(0x811C9DC5u, CommonStringHash(""));
    EXPECT_EQ(0xE40C292Cu, CommonStringHash("a"));
}

TEST_F(CommonStringTableFixture, FindAnswersBufferPointers)
{
    const char* buffer = GetCommonStringBuffer();
    const CommonStringTable* table = GetCommonStringTable();
    ASSERT_NE(nullptr, table);

    char name[] = "m_Name";  // a copy elsewhere in memory
    const char* found = table->Find(name);
    ASSERT_NE(nullptr, found);
    EXPECT_TRUE(IsCommonStringPointer(found));
    EXPECT_STREQ("m_Name", found);

    EXPECT_EQ(buffer + 840, table->Find("string"));
    EXPECT_EQ(buffer + 1093, table->Find(""));
    EXPECT_EQ(buffer + 223, table->Find(buffer + 223));  // the middle of "int" comes back unchanged
    EXPECT_EQ(nullptr, table->Find("m_name"));
    EXPECT_EQ(nullptr, table->Find("NotACommonString"));
    EXPECT_EQ(nullptr, table->Find(nullptr));

    // Every name of the buffer is found at its own place.
    for (const char* p = buffer; p < buffer + kCommonStringBufferSize; p += strlen(p) + 1)
    {
        char copy[64];
        strcpy(copy, p);
        EXPECT_EQ(p, table->Find(copy)) << p;
    }
}

TEST(CommonStrings, WithoutTheTableOnlyBufferPointersAreAnswered)
{
    ASSERT_EQ(nullptr, GetCommonStringTable());
    EXPECT_EQ(GetCommonStringBuffer() + 49, FindCommonString(GetCommonStringBuffer() + 49));
    EXPECT_EQ(nullptr, FindCommonString("Array"));

    ConstantString s;
    s.assign("Array", kMemDefault);  // still correct, just counted
    EXPECT_FALSE(IsCommonStringPointer(s.c_str()));
    EXPECT_STREQ("Array", s.c_str());
}

TEST_F(CommonStringTableFixture, ConstantStringSharesCommonNamesAndCountsTheRest)
{
    ConstantString empty;
    EXPECT_STREQ("", empty.c_str());

    ConstantString common;
    common.assign("m_Name", kMemDefault);
    EXPECT_TRUE(IsCommonStringPointer(common.c_str()));
    ConstantString commonCopy(common);
    EXPECT_EQ(common.c_str(), commonCopy.c_str());

    ConstantString* counted = new ConstantString;
    counted->assign("PlayerController", kMemTempAlloc);
    EXPECT_FALSE(IsCommonStringPointer(counted->c_str()));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(counted->c_str() - 8) % 16);
    EXPECT_EQ(1, CountOf(*counted));
    EXPECT_EQ(kMemTempAlloc.identifier, LabelOf(*counted));

    ConstantString* second = new ConstantString(*counted);
    ConstantString third;
    third = *counted;
    EXPECT_EQ(counted->c_str(), second->c_str());
    EXPECT_EQ(counted->c_str(), third.c_str());
    EXPECT_EQ(3, CountOf(third));

    delete counted;
    EXPECT_EQ(2, CountOf(third));
    delete second;
    EXPECT_EQ(1, CountOf(third));
    const ConstantString& self = third;
    third = self;  // self-assignment keeps the block alive
    EXPECT_EQ(1, CountOf(third));
    EXPECT_STREQ("PlayerController", third.c_str());
    // third frees the block once when it goes (a double free would stop the sanitizer build).
}

TEST_F(CommonStringTableFixture, AssigningItsOwnTextIsSafe)
{
    ConstantString s;
    s.assign("UniqueComponentName", kMemDefault);
    s.assign(s.c_str(), kMemDefault);
    EXPECT_STREQ("UniqueComponentName", s.c_str());
    EXPECT_EQ(1, CountOf(s));

    s.assign("Transform", kMemDefault);
    EXPECT_TRUE(IsCommonStringPointer(s.c_str()));
    s.Reset();
    EXPECT_STREQ("", s.c_str());
}
