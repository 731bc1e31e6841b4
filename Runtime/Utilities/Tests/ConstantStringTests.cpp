#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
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

TEST_F(CommonStringTableFixture, NamesThatAreNotCommonAreNotFound)
{
    // Same first letter and length as a common name, longer than any, empty-looking and near misses.
    const char* const misses[] = {
        "m_Namf", "Bas", "Basee", "A", "PPtr<Component", "PPtr<Component>>", "object12",
        "unsigned long long and a name longer than sixty-three characters in all",
    };
    for (const char* miss : misses)
        EXPECT_EQ(nullptr, FindCommonString(miss)) << miss;
}

TEST_F(CommonStringTableFixture, SharingScopeGivesEqualNamesOneBlockPerLabel)
{
    ConstantString outside;
    outside.assign("Enemy", kMemDefault);
    ConstantString first, second, otherLabel, common, different;
    {
        ConstantStringSharingScope scope;
        first.assign("Enemy", kMemDefault);
        EXPECT_NE(outside.c_str(), first.c_str());  // blocks made before the scope are not looked at
        second.assign("Enemy", kMemDefault);
        EXPECT_EQ(first.c_str(), second.c_str());
        EXPECT_EQ(3, CountOf(first));  // both strings and the scope

        common.assign("m_Name", kMemDefault);
        EXPECT_TRUE(IsCommonStringPointer(common.c_str()));
        different.assign("Enemy2", kMemDefault);
        EXPECT_STREQ("Enemy2", different.c_str());

        // An inner scope does not see the outer one's names and gives its own back when it ends.
        {
            ConstantStringSharingScope inner;
            ConstantString a, b;
            a.assign("Enemy", kMemDefault);
            b.assign("Enemy", kMemDefault);
            EXPECT_NE(first.c_str(), a.c_str());
            EXPECT_EQ(a.c_str(), b.c_str());
        }
        ConstantString afterInner;
        afterInner.assign("Enemy", kMemDefault);
        EXPECT_EQ(first.c_str(), afterInner.c_str());

        otherLabel.assign("Enemy", kMemTempAlloc);
        EXPECT_NE(first.c_str(), otherLabel.c_str());
        EXPECT_EQ(kMemTempAlloc.identifier, LabelOf(otherLabel));
    }
    // The scope's counts are gone; the strings keep their names.
    EXPECT_EQ(2, CountOf(first));
    EXPECT_EQ(1, CountOf(otherLabel));
    EXPECT_STREQ("Enemy", second.c_str());

    // Renaming one of the sharers leaves the other alone.
    second.assign("Boss", kMemDefault);
    EXPECT_STREQ("Enemy", first.c_str());
    EXPECT_EQ(1, CountOf(first));

    // Without a scope equal names get blocks of their own again.
    ConstantString later;
    later.assign("Enemy", kMemDefault);
    EXPECT_NE(first.c_str(), later.c_str());
}

TEST_F(CommonStringTableFixture, SharingScopeFreesNamesOnlyItStillHolds)
{
    // A name whose strings are all gone lives until the scope ends (the sanitizer build reports a
    // leak or a double free), and the scope keeps working when names collide in its slots.
    ConstantString kept;
    {
        ConstantStringSharingScope scope;
        {
            ConstantString gone;
            gone.assign("Temporary", kMemDefault);
        }
        ConstantString again;
        again.assign("Temporary", kMemDefault);
        EXPECT_EQ(2, CountOf(again));
        for (int i = 0; i < 1000; ++i)
        {
            ConstantString name;
            const std::string text = "name" + std::to_string(i);
            name.assign(text.c_str(), kMemDefault);
            EXPECT_STREQ(text.c_str(), name.c_str());
            if (i == 500)
                kept = name;
        }
    }
    EXPECT_STREQ("name500", kept.c_str());
    EXPECT_EQ(1, CountOf(kept));
}

TEST_F(CommonStringTableFixture, SharingScopeSharesEachOfManyNamesThatDifferOnlyAtTheEnd)
{
    // A scene's names often count up ("object0", "object1" ...): every one of them must be found
    // again, not only those that happen to land in different slots.
    ConstantStringSharingScope scope;
    std::vector<ConstantString> first(100), second(100);
    for (int i = 0; i < 100; ++i)
        first[size_t(i)].assign(("object" + std::to_string(i)).c_str(), kMemDefault);
    int shared = 0;
    for (int i = 0; i < 100; ++i)
    {
        second[size_t(i)].assign(("object" + std::to_string(i)).c_str(), kMemDefault);
        EXPECT_STREQ(first[size_t(i)].c_str(), second[size_t(i)].c_str());
        shared += first[size_t(i)].c_str() == second[size_t(i)].c_str() ? 1 : 0;
    }
    EXPECT_EQ(100, shared);
}
