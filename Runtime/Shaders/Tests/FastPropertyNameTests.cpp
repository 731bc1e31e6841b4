/*
 * Exercises the registry that turns shader property names into integer ids and back. Ordinary
 * names count up from 1 after the empty name, built-in names get ids made of a kind and a table
 * index, and -1 stands for no id. A FastPropertyName initialised before start-up is queued and
 * receives its id when the registry starts, while a plain id request at that time is refused. The
 * tests compare exact ids and counts, so each one needs the fresh registry that the fixture sets
 * up.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
    // Starts each test on a freshly started registry.
    class FastPropertyNameTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The clean-up has to come first: names left by an earlier test would otherwise keep
            // their ids and shift the ones expected here.
            CleanupShaderPropertyNames();
            InitializeShaderPropertyNames();
        }
    };

    // Collects the log text for as long as it lives. The callback is registered with this object's
    // address, so the destructor must unregister the same pair before the object goes away.
    struct PropertyLogCapture
    {
        PropertyLogCapture()
        {
            InstallMiscLayer();  // the log hands its entries to the list
            GetGlobalCallbacks().onLogEntry.Register(&OnLogEntry, this);
        }
        ~PropertyLogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&OnLogEntry, this); }
        static void OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
        {
            // The callback list carries the pointer as const, but the captured object itself is
            // not const, so casting that away and appending is well defined.
            const_cast<PropertyLogCapture*>(static_cast<const PropertyLogCapture*>(self))->text += std::string(entry.message) + "\n";
        }
        std::string text;
    };
}

TEST_F(FastPropertyNameTest, RegisteredNamesGetConsecutiveIdsAfterTheEmptyName)
{
    EXPECT_EQ(0, ShaderPropertyNameToID(""));
    FastPropertyName first, second, again;
    first.Init("_MainTex");
    second.Init("_Color");
    again.Init("_MainTex");
    EXPECT_EQ(1, first.index);
    EXPECT_EQ(2, second.index);
    EXPECT_EQ(first, again);
    EXPECT_STREQ("_MainTex", first.GetName());
    EXPECT_STREQ("_Color", second.GetName());
    // The empty name, _MainTex and _Color make three; the repeated _MainTex adds nothing.
    EXPECT_EQ(3, GetRegisteredShaderPropertyNameCount());
}

TEST_F(FastPropertyNameTest, BuiltinNamesGetReservedIdsWithoutAdvancingTheCounter)
{
    int before = GetRegisteredShaderPropertyNameCount();
    FastPropertyName time, view, white;
    time.Init("_Time");
    view.Init("velto_MatrixV");
    white.Init("white");
    // The top two bits give the kind (01 vector, 10 matrix, 11 texture) and the rest is the table
    // index, here 74 for _Time.
    EXPECT_EQ(0x40000000 + 74, time.index);
    // Matrix and texture ids have the top bit set and are negative as int, so a negative index
    // does not by itself mean an unregistered name.
    EXPECT_EQ((int)(0x80000000u + 1), view.index);
    EXPECT_EQ((int)0xC0000000u, white.index);
    EXPECT_TRUE(time.IsBuiltinVector());
    EXPECT_TRUE(view.IsBuiltinMatrix());
    EXPECT_TRUE(white.IsBuiltinTexture());
    EXPECT_STREQ("_Time", time.GetName());
    EXPECT_STREQ("velto_MatrixV", view.GetName());
    EXPECT_EQ(before, GetRegisteredShaderPropertyNameCount());
    // An alias keeps its own entry but shares the index; the name by id is the table's.
    FastPropertyName alias;
    alias.Init("_World2Shadow");
    EXPECT_EQ((int)(0x80000000u + 6), alias.index);
    EXPECT_STREQ("velto_WorldToShadow0", alias.GetName());
}

TEST_F(FastPropertyNameTest, NonInitAndUnknownIdsNameNonInit)
{
    int before = GetRegisteredShaderPropertyNameCount();
    FastPropertyName noninit;
    noninit.Init("<noninit>");
    // The placeholder text maps to -1 without being registered, so it survives the trip to an id
    // and back.
    EXPECT_EQ(-1, noninit.index);
    EXPECT_EQ(before, GetRegisteredShaderPropertyNameCount());
    EXPECT_STREQ("<noninit>", noninit.GetName());
    FastPropertyName beyond;
    // Only the empty name is registered at this point, so 1000 lies far past the end and must not
    // be read from the table.
    beyond.index = 1000;
    EXPECT_STREQ("<noninit>", beyond.GetName());
}

TEST_F(FastPropertyNameTest, NameHashFindsTheId)
{
    // The hash is the CRC-32 with its top four bits cleared, so the check value becomes
    // 0x0BF43926.
    EXPECT_EQ(0xCBF43926u & 0x0FFFFFFFu, ComputePropertyNameHash("123456789"));  // the CRC-32 check value
    int id = ShaderPropertyNameToID("_BumpMap");
    EXPECT_EQ(id, FastPropertyName::FindByNameHash(ComputePropertyNameHash("_BumpMap")));
    // Built-in names are found once they were registered.
    EXPECT_EQ(-1, FastPropertyName::FindByNameHash(ComputePropertyNameHash("_Time")));
    ShaderPropertyNameToID("_Time");
    EXPECT_EQ(0x40000000 + 74, FastPropertyName::FindByNameHash(ComputePropertyNameHash("_Time")));
    EXPECT_EQ(-1, FastPropertyName::FindByNameHash(ComputePropertyNameHash("_NeverRegistered")));
}

TEST_F(FastPropertyNameTest, ConcurrentRegistrationOfOneNameGivesOneId)
{
    const int kThreads = 8;
    for (int round = 0; round < 20; ++round)
    {
        // Each round needs a name not seen before, since only a first registration can race.
        std::string name = "_Raced" + std::to_string(round);
        // The flag holds the threads back until all have been created, so that their calls overlap
        // as much as possible.
        std::atomic<bool> go{false};
        std::vector<int> ids(kThreads, -2);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                while (!go.load())
                    std::this_thread::yield();
                ids[t] = ShaderPropertyNameToID(name.c_str());
            });
        // Every thread is still waiting for the flag, so this count cannot include the raced name
        // yet.
        int before = GetRegisteredShaderPropertyNameCount();
        go = true;
        for (std::thread& thread : threads)
            thread.join();
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(ids[0], ids[t]);
        EXPECT_EQ(before + 1, GetRegisteredShaderPropertyNameCount());
        EXPECT_STREQ(name.c_str(), FastPropertyName{ids[0]}.GetName());
    }
}

TEST_F(FastPropertyNameTest, EarlyRegistrationsGetTheirIdsAtStartUp)
{
    CleanupShaderPropertyNames();
    FastPropertyName early, builtin, built;
    early.Init("_EarlyName");
    builtin.Init("_ScreenParams");
    {
        // A name built in a buffer that is reused (or gone) before start-up.
        char buffer[32];
        // The text is overwritten before start-up, so the queue passes only if it keeps its own
        // copy of the characters.
        snprintf(buffer, sizeof(buffer), "_Built%d", 7);
        built.Init(buffer);
        snprintf(buffer, sizeof(buffer), "_Reused");
    }
    EXPECT_EQ(-1, early.index);
    InitializeShaderPropertyNames();
    // Start-up writes the id into the object itself, so a queued FastPropertyName must stay alive
    // at the same address until then.
    EXPECT_EQ(1, early.index);  // after the empty name
    EXPECT_EQ(0x40000000 + 39, builtin.index);
    EXPECT_STREQ("_EarlyName", early.GetName());
    EXPECT_STREQ("_Built7", built.GetName());
    EXPECT_EQ(built.index, ShaderPropertyNameToID("_Built7"));
    EXPECT_EQ(3, GetRegisteredShaderPropertyNameCount());  // "", "_EarlyName", "_Built7"
}

TEST_F(FastPropertyNameTest, PlainIdsBeforeStartUpAreRefusedInsteadOfQueued)
{
    CleanupShaderPropertyNames();
    {
        PropertyLogCapture log;
        // A returned int leaves nothing that start-up could fill in later, so the call logs the
        // name and gives -1 instead of queueing it.
        EXPECT_EQ(-1, ShaderPropertyNameToID("_TooEarly"));
        EXPECT_NE(std::string::npos, log.text.find("_TooEarly"));
    }
    InitializeShaderPropertyNames();
    EXPECT_EQ(1, GetRegisteredShaderPropertyNameCount());  // only the empty name
}

TEST_F(FastPropertyNameTest, PendingListRefusesRegistrationsPastItsLimit)
{
    CleanupShaderPropertyNames();
    std::vector<std::string> names;
    // The bound is inclusive on purpose and makes one name more than the queue takes: the limit is
    // 500, so _Pending500 is the one refused.
    for (int i = 0; i <= kMaxPendingPropertyNames; ++i)
        names.push_back("_Pending" + std::to_string(i));
    // Sized once up front, because start-up writes ids into these elements and a reallocation in
    // between would move them.
    std::vector<FastPropertyName> properties(names.size());
    PropertyLogCapture log;
    for (size_t i = 0; i < names.size(); ++i)
        properties[i].Init(names[i].c_str());
    EXPECT_NE(std::string::npos, log.text.find("_Pending500"));
    InitializeShaderPropertyNames();
    EXPECT_EQ(1, properties[0].index);
    // The empty name has id 0, so the 500 queued names get 1 to 500 and the late one 501.
    EXPECT_EQ(kMaxPendingPropertyNames, properties[kMaxPendingPropertyNames - 1].index);
    EXPECT_EQ(-1, properties[kMaxPendingPropertyNames].index);
    // Registering it now works.
    properties[kMaxPendingPropertyNames].Init(names[kMaxPendingPropertyNames].c_str());
    EXPECT_EQ(kMaxPendingPropertyNames + 1, properties[kMaxPendingPropertyNames].index);
}
