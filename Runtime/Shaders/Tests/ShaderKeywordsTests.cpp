/*
 * Tests the process-wide registries of shader keywords and shader tags, together with the
 * functions that parse keyword texts, print keyword sets and derive a pass type from tags. Both
 * registries hand out consecutive indices after a fixed block of built-in names; keywords compare
 * by case and stop at 256, tags ignore case. Registering a name changes state shared by the whole
 * process, so the fixture rebuilds both registries and forgets the once-only log messages before
 * each test.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/LogMessageOnce.h"

namespace
{
    // Each test starts on fresh registries.
    class ShaderRegistryTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Clean-up precedes registration because registering the built-in tags does nothing
            // while a registry exists; names from the previous test would then stay and shift the
            // indices.
            CleanupShaderKeywordMap();
            RegisterBuiltinShaderKeywords();
            CleanupShaderTagRegistry();
            RegisterBuiltinShaderTags();
            // The list of once-only messages outlives a test, so it is created only when missing.
            // Clearing it lets a message reported in one test be reported again in the next.
            if (!LoggedOnceMessagesExist())
                CreateLoggedOnceMessages();
            ClearLoggedOnceMessages();
        }
    };

    // Keeps each message as an entry of its own, so that a test can check how often something was
    // logged as well as its text. Registration lasts exactly as long as the object.
    struct KeywordLogCapture
    {
        KeywordLogCapture()
        {
            InstallMiscLayer();  // the log hands its entries to the list
            GetGlobalCallbacks().onLogEntry.Register(&OnLogEntry, this);
        }
        ~KeywordLogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&OnLogEntry, this); }
        static void OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
        {
            const_cast<KeywordLogCapture*>(static_cast<const KeywordLogCapture*>(self))->messages.push_back(entry.message);
        }
        std::vector<std::string> messages;
    };

    // Builds a set from names and registers the new ones on the way, so calling it also moves the
    // registry's count.
    ShaderKeywordSet SetOf(std::initializer_list<const char*> names)
    {
        ShaderKeywordSet set;
        for (const char* name : names)
            set.Enable(ShaderKeywordMap::Create(name));
        return set;
    }
}

TEST_F(ShaderRegistryTest, BuiltinKeywordsHaveFixedIndicesAndNewNamesFollow)
{
    EXPECT_EQ(0, ShaderKeywordMap::Create("SPOT"));
    EXPECT_EQ(8, ShaderKeywordMap::Create("SHADOWS_SOFT"));
    EXPECT_EQ(17, ShaderKeywordMap::Create("FOG_LINEAR"));
    EXPECT_EQ(33, ShaderKeywordMap::Create("EDITOR_VISUALIZATION"));
    EXPECT_EQ(34, ShaderKeywordMap::Create("MY_KEYWORD"));
    // Case matters: the lower-case name is a new keyword.
    EXPECT_EQ(35, ShaderKeywordMap::Create("spot"));
    EXPECT_EQ(34, ShaderKeywordMap::Create("MY_KEYWORD"));
    // 34 built-in keywords plus MY_KEYWORD and the lower-case spot.
    EXPECT_EQ(36, ShaderKeywordMap::GetCount());
    EXPECT_STREQ("SHADOWS_SOFT", ShaderKeywordMap::GetKeywordName(8));
    // Index 200 is within the capacity of 256 but unused, 300 is beyond it; both give an empty
    // name.
    EXPECT_STREQ("", ShaderKeywordMap::GetKeywordName(200));
    EXPECT_STREQ("", ShaderKeywordMap::GetKeywordName(300));
}

TEST_F(ShaderRegistryTest, TheKeywordPastTheLimitSharesTheLastIndexAndIsReportedOnce)
{
    // Fills indices 34 to 255, so that the next new name finds no room.
    for (int i = kBuiltinShaderKeywordCount; i < kMaxShaderKeywords; ++i)
        ASSERT_EQ(i, ShaderKeywordMap::Create(("K" + std::to_string(i)).c_str()));

    KeywordLogCapture log;
    // The name without room is given 255, the index of K255, so enabling one of them in a set
    // enables the other as well.
    EXPECT_EQ(255, ShaderKeywordMap::Create("ONE_TOO_MANY"));
    EXPECT_EQ(255, ShaderKeywordMap::Create("ONE_TOO_MANY"));
    EXPECT_EQ(kMaxShaderKeywords, ShaderKeywordMap::GetCount());

    std::vector<std::string> names;
    for (int i = 0; i < kMaxShaderKeywords; ++i)
        names.push_back(ShaderKeywordMap::GetKeywordName(i));
    // The message lists the names in byte order, so the expected list is sorted the same way. The
    // refused name appears only in the first sentence, as it was never registered.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
    std::string expected = "Maximum number (256) of shader keywords exceeded, keyword ONE_TOO_MANY will be ignored.\n"
                           "You will have to delete some shaders or make them use less keywords.\nKeywords used in project now:";
    for (const std::string& name : names)
        expected += " " + name;
    // Two refused calls leave a single message.
    ASSERT_EQ(1u, log.messages.size());
    EXPECT_EQ(expected, log.messages[0]);
}

TEST_F(ShaderRegistryTest, KeywordTextsParseAtSpacesOnly)
{
    const ShaderKeywordSet ab = SetOf({"A", "B"});
    struct Case { std::string text; ShaderKeywordSet expected; };
    const std::string longName(2500, 'L');
    // Runs of spaces, leading and trailing ones and repeated names make no difference. A tab does
    // not separate, so "A\tB" is one keyword, and a name of 2500 characters is kept whole.
    const Case cases[] = {
        {"", ShaderKeywordSet()},
        {"    ", ShaderKeywordSet()},
        {" B A ", ab},
        {"A  B", ab},
        {"B A B", ab},
        {"A\tB", SetOf({"A\tB"})},
        {longName + " A", SetOf({longName.c_str(), "A"})},
    };
    for (const Case& c : cases)
    {
        // Starting with SPOT enabled shows that parsing replaces the set's contents: no expected
        // set contains it.
        ShaderKeywordSet set = SetOf({"SPOT"});
        ParseShaderKeywordString(c.text.c_str(), set);
        EXPECT_TRUE(set == c.expected) << "'" << c.text.substr(0, 20) << "'";
    }
}

TEST_F(ShaderRegistryTest, KeywordSetsPrintInNameOrder)
{
    // The old text shows that the output string is overwritten, even by an empty set.
    core::string text("old");
    ShaderKeywordSetToString(SetOf({"FOG_LINEAR", "DIRECTIONAL"}), text);
    EXPECT_STREQ("DIRECTIONAL FOG_LINEAR", text.c_str());
    ShaderKeywordSetToString(ShaderKeywordSet(), text);
    EXPECT_STREQ("", text.c_str());

    const std::vector<core::string> names = {core::string("b"), core::string("A"), core::string("a")};
    // Sorting works on a copy: the input still begins with "b" afterwards, and the plain join
    // keeps the order given.
    SortAndJoinKeywordNames(names, text);
    EXPECT_STREQ("A a b", text.c_str());
    EXPECT_STREQ("b", names[0].c_str());
    JoinKeywordNames(names, text);
    EXPECT_STREQ("b A a", text.c_str());
}

TEST_F(ShaderRegistryTest, ThreadsRegisteringOneNewNameGetOneIndex)
{
    const int kThreads = 8;
    // Sized before the threads start; each thread writes only its own elements, so the vectors
    // need no lock.
    std::vector<int> keywords(kThreads), tags(kThreads), ownKeywords(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            keywords[t] = ShaderKeywordMap::Create("SHARED_NEW");
            tags[t] = ShaderTagRegistry::GetID("SharedNewTag");
            ownKeywords[t] = ShaderKeywordMap::Create(("OWN_" + std::to_string(t)).c_str());
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
    {
        EXPECT_EQ(keywords[0], keywords[t]);
        EXPECT_EQ(tags[0], tags[t]);
    }
    // Which thread gets which index depends on scheduling, so only distinctness is checked: after
    // sorting, equal indices would be neighbours.
    std::sort(ownKeywords.begin(), ownKeywords.end());
    EXPECT_EQ(ownKeywords.end(), std::adjacent_find(ownKeywords.begin(), ownKeywords.end()));
    // 34 built-in keywords, the shared one and eight own ones make 43.
    EXPECT_EQ(kBuiltinShaderKeywordCount + 1 + kThreads, ShaderKeywordMap::GetCount());
    EXPECT_EQ(kBuiltinShaderTagCount + 1, ShaderTagRegistry::GetCount());
}

TEST_F(ShaderRegistryTest, TagTextsIgnoreCaseAndKeepTheirFirstSpelling)
{
    struct Case { const char* text; int32_t id; };
    // Ids 18 to 27 are built-in texts without an enumerator, so their numbers are written out
    // here.
    const Case cases[] = {{"lightmode", 1}, {"ShadowCaster", 2}, {"Always", 18}, {"FORWARDBASE", 19},
                          {"SRPDefaultUnlit", 27}, {"RenderPipeline", 17}};
    for (const Case& c : cases)
        EXPECT_EQ(c.id, ShaderTagRegistry::GetID(c.text)) << c.text;
    EXPECT_EQ(0, ShaderTagRegistry::GetID(""));
    // Neither the lookups in another case nor the empty text registered anything. The count
    // includes id 0, so the next new text gets 28.
    EXPECT_EQ(kBuiltinShaderTagCount, ShaderTagRegistry::GetCount());
    EXPECT_EQ(28, ShaderTagRegistry::GetID("Opaque"));
    EXPECT_EQ(28, ShaderTagRegistry::GetID("OPAQUE"));

    EXPECT_STREQ("Vertex", ShaderTagRegistry::GetName(4));
    EXPECT_STREQ("", ShaderTagRegistry::GetName(0));
    EXPECT_STREQ("<unknown tag>", ShaderTagRegistry::GetName(500));
    // The later OPAQUE found the same id and left the first spelling in place.
    EXPECT_STREQ("Opaque", ShaderTagRegistry::GetName(28));
}

TEST_F(ShaderRegistryTest, TheLightModeTagGivesThePassType)
{
    struct Case { const char* value; int passType; };
    // NoSuchPass is registered as a tag like any other text; it gives kPassNeverExecuted because
    // it matches no pass type, which differs from having no LightMode tag at all.
    const Case cases[] = {{"Deferred", kPassDeferred}, {"forwardbase", kPassForwardBase}, {"Vertex", kPassVertex},
                          {"ShadowCaster", kPassShadowCaster}, {"Always", kPassAlways}, {"NoSuchPass", kPassNeverExecuted}};
    for (const Case& c : cases)
    {
        ShaderTagMap tags;
        tags[ShaderTagRegistry::GetID("LightMode")] = ShaderTagRegistry::GetID(c.value);
        EXPECT_EQ(c.passType, GetPassTypeFromTags(tags)) << c.value;
    }
    ShaderTagMap noLightMode;
    noLightMode[kShaderTagQueue] = ShaderTagRegistry::GetID("Transparent");
    // Without the LightMode tag the caller's default is returned, and kPassAlways when none is
    // passed.
    EXPECT_EQ(kPassAlways, GetPassTypeFromTags(noLightMode));
    EXPECT_EQ(kPassForwardAdd, GetPassTypeFromTags(noLightMode, kPassForwardAdd));
}
