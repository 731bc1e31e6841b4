/*
 * Checks version parsing and ordering, the built-in version strings, and log messages that are
 * posted only once. The fixture swaps in core services whose handler copies each posted entry into
 * a global list, and the tests then count and inspect that list. This is how parse errors are
 * seen, since the parser reports them through the log and still returns a version. The previous
 * services are put back after each test.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CoreServices.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/Version.h"

namespace
{
    // Holds its own copy of the text, so it can be checked after the handler has returned.
    struct Posted
    {
        std::string message;
        int mode;
        int instanceID;
    };
    // Shared by the fixture's tests. SetUp empties it, and a test that loops over cases must clear
    // it itself.
    std::vector<Posted> g_Posted;

    void RecordEntries(const LogEntry& entry, LogType, bool)
    {
        g_Posted.push_back({ entry.message, entry.mode, entry.instanceID });
    }
    bool Silence(int, const char*, va_list) { return false; }

    // Records posted entries through the handler hook and keeps the console quiet.
    class LogRecordingTest : public ::testing::Test
    {
    protected:
        // The current services are saved before the new ones go in; the other way round, TearDown
        // would put the recorder back.
        void SetUp() override
        {
            g_Posted.clear();
            m_Previous = GetCoreServices();
            CoreServices services;
            services.logEntryHandlersInvoker = RecordEntries;
            services.logPrintHook = Silence;
            InstallCoreServices(services);
        }
        // Runs after a failed ASSERT too, so a broken test does not leave the recorder installed
        // for the next one.
        void TearDown() override { InstallCoreServices(m_Previous); }
        CoreServices m_Previous;
    };

    // As one vector, a mismatch prints all five numbers together.
    std::vector<int> Fields(const Version& v) { return { v.major, v.minor, v.revision, v.releaseType, v.buildNumber }; }
}

// Two names for one fixture give two separate suites. Plain TEST cases use the suite name Version,
// because googletest does not allow TEST and TEST_F to share one.
typedef LogRecordingTest VersionTest;
typedef LogRecordingTest LogOnceTest;

TEST_F(VersionTest, ParsesVersionTexts)
{
    struct Case { const char* text; std::vector<int> fields; const char* error; };
    // The fields are major, minor, revision, release type and build number. The letters a, b, f, p
    // and x give 0 to 4 in either case. Text that ends early leaves zeros, but its release type is
    // 2, as for f. After an error the fields read so far stay: "2018.1.4q2" keeps 2018, 1, 4 and
    // has release type 0, while a bad character after "f1" keeps 2 and 1.
    const Case cases[] = {
        { "2018.1.4f1", { 2018, 1, 4, 2, 1 }, nullptr },
        { "2018.1", { 2018, 1, 0, 2, 0 }, nullptr },
        { "5.6.0x", { 5, 6, 0, 4, 0 }, nullptr },
        { "5.6.0X7", { 5, 6, 0, 4, 0 }, nullptr },
        { "2017.4.1P3", { 2017, 4, 1, 3, 3 }, nullptr },
        { "2019.2.0a11", { 2019, 2, 0, 0, 11 }, nullptr },
        { "2018.2.0b", { 2018, 2, 0, 1, 0 }, nullptr },
        { "2018.", { 2018, 0, 0, 2, 0 }, nullptr },
        { "", { 0, 0, 0, 2, 0 }, nullptr },
        { "2018.1.4q2", { 2018, 1, 4, 0, 0 },
          "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got q" },
        { "2018-1", { 2018, 0, 0, 0, 0 }, "Invalid version provided - separator (.) or end of string expected, got -" },
        { "2018.x", { 2018, 0, 0, 0, 0 }, "Invalid version provided - number digit(0 - 9) or end of string expected, got x" },
        { "2018.1.4f1 (abc)", { 2018, 1, 4, 2, 1 },
          "Invalid version provided - number digit(0 - 9) or end of string expected, got  " },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Each text must account for its own errors only.
        g_Posted.clear();
        EXPECT_EQ(c.fields, Fields(ParseVersion(c.text)));
        if (c.error == nullptr)
        {
            EXPECT_TRUE(g_Posted.empty());
        }
        else
        {
            // Must stop here on failure, since the next line reads the first entry.
            ASSERT_EQ(1u, g_Posted.size());
            EXPECT_EQ(c.error, g_Posted[0].message);
        }
    }
    EXPECT_EQ(Fields(ParseVersion("2018.1.4f1")), Fields(ParseVersion(core::string("2018.1.4f1"))));
}

// The first differing field decides: p1 beats f1 by release type, b9 loses to f1 despite its
// higher build number, and 2017.4.30 loses to 2018.1.4 by its major number.
TEST(Version, OrdersFieldByField)
{
    const Version current = ParseVersion("2018.1.4f1");
    EXPECT_TRUE(current < ParseVersion("2018.1.4p1"));
    EXPECT_TRUE(current > ParseVersion("2018.1.4b9"));
    EXPECT_TRUE(current < ParseVersion("2018.1.4f2"));
    EXPECT_TRUE(current > ParseVersion("2017.4.30f1"));
    EXPECT_TRUE(current < ParseVersion("2018.2"));
    EXPECT_TRUE(current == ParseVersion("2018.1.4F1"));
    EXPECT_FALSE(current != ParseVersion("2018.1.4f1"));
    EXPECT_TRUE(current <= current);
    EXPECT_TRUE(current >= current);
}

TEST(Version, EngineVersionStrings)
{
    EXPECT_STREQ("2018.1/release", GetVeltoBuildBranch());
    EXPECT_STREQ("2018.1.4f1 (1a308f4ebef1)", GetVeltoBuildFullVersion());
    EXPECT_STREQ("2018.1.4f1 (1a308f4ebef1)", GetEngineVersionString());
    EXPECT_STREQ("2018.1.4f1", GetVeltoVersion());
    EXPECT_STREQ("Release", GetVeltoBuildType());
    EXPECT_STREQ("aotrun", GetScriptingBackendName());
    // The numeric version must agree with the text above, so both change together.
    EXPECT_EQ(Fields(ParseVersion("2018.1.4f1")), Fields(GetCurrentVersion()));
}

// The initialisation pass creates the set and the cleanup pass removes it. The same message is
// therefore held back on its second call but posted again after cleanup.
TEST_F(LogOnceTest, TheSetLivesBetweenTheInitialisationAndCleanupPasses)
{
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    EXPECT_TRUE(LoggedOnceMessagesExist());
    PostLogMessageOnce("cache is stale", kLogModeWarning, 3);
    PostLogMessageOnce("cache is stale", kLogModeWarning, 3);
    EXPECT_EQ(1u, g_Posted.size());

    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    EXPECT_FALSE(LoggedOnceMessagesExist());
    PostLogMessageOnce("cache is stale", kLogModeWarning, 3);
    EXPECT_EQ(2u, g_Posted.size());
}

TEST_F(LogOnceTest, SameKeyPostsOnce)
{
    // Creates the set directly, without the passes; the matching destroy call below is needed for
    // the last part of the test.
    CreateLoggedOnceMessages();
    PostLogMessageOnce("disk almost full", kLogModeWarning, 10);
    PostLogMessageOnce("disk almost full", kLogModeWarning, 10);
    PostLogMessageOnce("disk almost full", kLogModeWarning, 11);  // another object
    PostLogMessageOnce("disk almost full", kLogModeError, 10);    // another mode
    PostLogMessageOnce("disk almost fulL", kLogModeWarning, 10);  // another text
    // Five calls give four entries, because text, mode and instance ID together form the key.
    ASSERT_EQ(4u, g_Posted.size());
    EXPECT_EQ(10, g_Posted[0].instanceID);
    EXPECT_EQ(kLogModeWarning, g_Posted[0].mode);
    EXPECT_EQ(11, g_Posted[1].instanceID);
    EXPECT_EQ(kLogModeError, g_Posted[2].mode);

    // Clearing forgets the keys but keeps the set, so only the first of the next two calls posts
    // and the total goes from 4 to 5.
    ClearLoggedOnceMessages();
    PostLogMessageOnce("disk almost full", kLogModeWarning, 10);
    PostLogMessageOnce("disk almost full", kLogModeWarning, 10);
    EXPECT_EQ(5u, g_Posted.size());
    DestroyLoggedOnceMessages();

    // Without the set every call posts.
    PostLogMessageOnce("before start-up", kLogModeLog, 0);
    PostLogMessageOnce("before start-up", kLogModeLog, 0);
    EXPECT_EQ(7u, g_Posted.size());
}
