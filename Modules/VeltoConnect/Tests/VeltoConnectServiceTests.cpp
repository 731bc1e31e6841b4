// The analytics session: ids, resume limits, what the preferences keep, the cloud user id and its
// legacy file, and DeleteAll keeping the session's values.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Modules/VeltoConnect/Tests/ConnectTestSupport.h"
#include "Modules/VeltoConnect/VeltoConnectService.h"
#include "Platform/Preferences/PlayerPreferences.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Utilities/CallbackArray.h"

namespace
{
    // One call of the session callback, with its arguments as they came.
    struct SessionNotice
    {
        int state;
        uint64_t id;
        uint64_t elapsed;
    };
    // At namespace scope because the callback is registered as a plain function, which cannot
    // carry a pointer to the fixture.
    std::vector<SessionNotice> s_SessionNotices;

    void RecordSessionNotice(int state, uint64_t id, uint64_t elapsed) { s_SessionNotices.push_back({state, id, elapsed}); }

    class ConnectServiceTest : public connecttest::ConnectTest
    {
    protected:
        void SetUp() override
        {
            connecttest::ConnectTest::SetUp();
            // The list outlives each fixture, so notices of the test before must go, or the counts
            // and indexes below would be off.
            s_SessionNotices.clear();
            ASSERT_TRUE(GetGlobalCallbacks().onAnalyticsSessionStateChanged.Register(&RecordSessionNotice));
        }
        void TearDown() override
        {
            // Without this the recorder would stay registered and be added again by the next
            // SetUp.
            GetGlobalCallbacks().onAnalyticsSessionStateChanged.Unregister(&RecordSessionNotice);
            connecttest::ConnectTest::TearDown();
        }

        // The preferences hold these numbers as decimal text, because a session id needs 64 bits.
        // A missing key reads as 0, the same as a stored "0".
        static uint64_t Pref(const char* key) { return std::strtoull(PlayerPrefsGetString(key, "0").c_str(), nullptr, 10); }

        connecttest::ManualClock clock{1000.0, 1.7e9};
    };

    const double kMinute = 60.0;
}

TEST_F(ConnectServiceTest, ResumeWithinThirtyMinutesKeepsTheSessionAndAfterItBeginsANewOne)
{
    VeltoConnectService service;
    service.SetSessionState(kAnalyticsSessionStarted);
    ASSERT_EQ(1u, s_SessionNotices.size());
    const uint64_t first = service.GetSessionId();
    EXPECT_NE(0u, first);
    EXPECT_EQ(first, Pref(kPrefSessionId));

    // 10 seconds of running become 10000 elapsed milliseconds, stored at the pause.
    clock.Advance(10.0);
    service.SetSessionState(kAnalyticsSessionPaused);
    EXPECT_EQ(10000u, service.GetSessionElapsedTime());
    EXPECT_EQ(10000u, Pref(kPrefSessionElapsedTime));
    // The moment of the pause in wall time, in milliseconds: 1700000000000 + 10000.
    EXPECT_EQ(uint64_t(1.7e9 * 1000) + 10000u, Pref(kPrefSessionBackgroundTime));

    // One minute inside the limit, so the session goes on.
    clock.Advance(29 * kMinute);
    service.SetSessionState(kAnalyticsSessionResumed);
    EXPECT_EQ(first, service.GetSessionId());
    clock.Advance(5.0);
    // 10000 from before the pause and 5000 since the resume; the 29 minutes in the background do
    // not count.
    EXPECT_EQ(15000u, service.GetSessionElapsedTime());

    service.SetSessionState(kAnalyticsSessionPaused);
    // One minute over the limit, so the resume makes a new id and elapsed time begins at 0.
    clock.Advance(31 * kMinute);
    service.SetSessionState(kAnalyticsSessionResumed);
    EXPECT_NE(first, service.GetSessionId());
    EXPECT_EQ(0u, service.GetSessionElapsedTime());
    EXPECT_EQ(service.GetSessionId(), Pref(kPrefSessionId));

    // Every accepted change was told with the state, the id and the elapsed time.
    ASSERT_EQ(5u, s_SessionNotices.size());
    EXPECT_EQ(kAnalyticsSessionPaused, s_SessionNotices[1].state);
    EXPECT_EQ(10000u, s_SessionNotices[1].elapsed);
    EXPECT_EQ(first, s_SessionNotices[2].id);
    EXPECT_EQ(kAnalyticsSessionResumed, s_SessionNotices[4].state);
    // The notice already carries the new id, so a listener learns of the new session from the
    // resume itself.
    EXPECT_EQ(service.GetSessionId(), s_SessionNotices[4].id);
    EXPECT_EQ(0u, s_SessionNotices[4].elapsed);
}

TEST_F(ConnectServiceTest, StartedReloadsTheStoredSession)
{
    // A process killed in the background 10 minutes ago: its session goes on.
    ASSERT_TRUE(PlayerPrefsSetString(kPrefSessionId, "4242"));
    ASSERT_TRUE(PlayerPrefsSetString(kPrefSessionElapsedTime, "7000"));
    // 600000 milliseconds are 10 minutes, well inside the 30 allowed.
    ASSERT_TRUE(PlayerPrefsSetString(kPrefSessionBackgroundTime, std::to_string(uint64_t(1.7e9 * 1000) - 600000).c_str()));
    {
        VeltoConnectService service;
        service.SetSessionState(kAnalyticsSessionStarted);
        EXPECT_EQ(4242u, service.GetSessionId());
        EXPECT_EQ(7000u, service.GetSessionElapsedTime());

        // "started" again while resumed reads the preferences again: the pause stored elapsed time.
        clock.Advance(3.0);
        // The pause stores 7000 + 3000 = 10000, which the later start reads back.
        service.SetSessionState(kAnalyticsSessionPaused);
        service.SetSessionState(kAnalyticsSessionResumed);
        // Taken here because the current state is resumed; a start while already started is
        // ignored.
        service.SetSessionState(kAnalyticsSessionStarted);
        EXPECT_EQ(4242u, service.GetSessionId());
        EXPECT_EQ(10000u, service.GetSessionElapsedTime());

        // Stopping clears what is stored, not what is held.
        service.SetSessionState(kAnalyticsSessionStopped);
        EXPECT_EQ(0u, Pref(kPrefSessionId));
        EXPECT_EQ(0u, Pref(kPrefSessionElapsedTime));
        EXPECT_EQ(0u, Pref(kPrefSessionBackgroundTime));
        // The held id stays readable after the stop, although the stored one is gone.
        EXPECT_EQ(4242u, service.GetSessionId());
    }
    // A process killed while running stored no elapsed time: a new session begins.
    ASSERT_TRUE(PlayerPrefsSetString(kPrefSessionId, "4242"));
    // The id is there, but an elapsed time of 0 means that no pause stored this session. The
    // background time is still 0 from the stop above.
    ASSERT_TRUE(PlayerPrefsSetString(kPrefSessionElapsedTime, "0"));
    VeltoConnectService service;
    service.SetSessionState(kAnalyticsSessionStarted);
    EXPECT_NE(4242u, service.GetSessionId());
}

TEST_F(ConnectServiceTest, AStoppedServiceOnlyStarts)
{
    // A new service is in the stopped state, from which pause, resume and stop are all ignored: no
    // notice, no id.
    VeltoConnectService service;
    service.SetSessionState(kAnalyticsSessionPaused);
    service.SetSessionState(kAnalyticsSessionResumed);
    service.SetSessionState(kAnalyticsSessionStopped);
    EXPECT_TRUE(s_SessionNotices.empty());
    EXPECT_EQ(kAnalyticsSessionStopped, service.GetSessionState());
    EXPECT_EQ(0u, service.GetSessionId());

    service.SetSessionState(kAnalyticsSessionStarted);
    service.SetSessionState(kAnalyticsSessionStarted);  // unchanged: ignored
    // Of the five calls in this test only the first start was accepted.
    EXPECT_EQ(1u, s_SessionNotices.size());
}

TEST(ConnectServiceIds, SessionIdsAreNonNegativeAndDistinct)
{
    std::set<uint64_t> seen;
    for (int i = 0; i < 2000; ++i)
    {
        uint64_t id = VeltoConnectService::GenerateSessionId();
        // A clear top bit means that the id stays non-negative when read as a signed 64-bit
        // number.
        EXPECT_EQ(0u, id >> 63);
        // insert reports false for a value already in the set, so a repeated id fails here.
        EXPECT_TRUE(seen.insert(id).second);
    }
}

namespace
{
    // The folder is put in single quotes for the shell, so it must not contain one itself.
    void WriteLegacyFile(const std::string& folder, const std::string& text)
    {
        (void)std::system(("mkdir -p '" + folder + "'").c_str());
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // any test reads the file.
        std::ofstream(folder + "/values", std::ios::binary) << text;
    }

    // The form of a newly made id: 32 lowercase hex digits, not all zeros, since that value counts
    // as missing.
    bool IsHexId(const std::string& id)
    {
        return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos && id != std::string(32, '0');
    }
}

TEST_F(ConnectServiceTest, CloudUserIdIsStoredAdoptedFromTheLegacyFileOrNew)
{
    // Ends with a slash, so adding "/Analytics" leaves an empty part where the project id would
    // stand; the system reads the double slash as one.
    const std::string root = std::string(GetPersistentDataPath().c_str()) + "/Velto/";
    (void)std::system(("rm -rf '" + root + "'").c_str());

    // A stored id of 32 zeros counts as missing; with no legacy file a new id is made and stored.
    ASSERT_TRUE(PlayerPrefsSetString(kPrefCloudUserId, std::string(32, '0').c_str()));
    // The service lives only for this statement; the id is copied into a std::string before it
    // goes. Asking a new service each time shows that the id comes from the preferences and not
    // from a member.
    std::string made = VeltoConnectService().GetCloudUserId().c_str();
    EXPECT_TRUE(IsHexId(made)) << made;
    EXPECT_EQ(made, PlayerPrefsGetString(kPrefCloudUserId, "").c_str());
    // ... and flushed to disk.
    struct stat info;
    EXPECT_EQ(0, stat(PlayerPrefsFilePath(), &info));
    // A stored id is kept.
    EXPECT_EQ(made, VeltoConnectService().GetCloudUserId().c_str());

    // The legacy file's id is adopted and stored (the project id is empty without player settings).
    ASSERT_TRUE(PlayerPrefsSetString(kPrefCloudUserId, ""));
    WriteLegacyFile(root + "/Analytics", "{\"app_ver\":\"1\",\"userid\":\"legacy-user\",\"x\":1}");
    // Adopted as it stands: "legacy-user" is not 32 hex digits, so the form of a legacy id is not
    // checked.
    EXPECT_EQ("legacy-user", std::string(VeltoConnectService().GetCloudUserId().c_str()));
    EXPECT_EQ("legacy-user", std::string(PlayerPrefsGetString(kPrefCloudUserId, "").c_str()));
    (void)std::system(("rm -rf '" + root + "'").c_str());
}

TEST(ConnectServiceLegacyId, TheLegacyFileIsReadWithItsFallbackFolder)
{
    // A writable array, because mkdtemp replaces the X characters in place; base is copied from it
    // afterwards.
    char pattern[] = "/tmp/velto-connect-legacy-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string base = pattern;
    struct Case
    {
        const char* folder;
        const char* text;
        const char* id;
    };
    // An id is read from either folder. An empty file, a missing "userid" key and a value without
    // its closing quote each give an empty id.
    const Case cases[] = {
        {"Analytics", "{\"userid\":\"abc\"}", "abc"},
        {"Cloud/Analytics", "{\"userid\":\"from-cloud\"}", "from-cloud"},
        {"Analytics", "", ""},
        {"Analytics", "{\"user\":\"abc\"}", ""},
        {"Analytics", "{\"userid\":\"cut", ""},
    };
    for (const Case& c : cases)
    {
        (void)std::system(("rm -rf '" + base + "/Velto'").c_str());
        // The folder tree was removed just before, so the file of an earlier case cannot be found
        // in place of this one.
        WriteLegacyFile(base + "/Velto/proj/" + c.folder, c.text);
        EXPECT_EQ(c.id, std::string(ReadLegacyCloudUserId(base.c_str(), "proj").c_str())) << c.folder << " " << c.text;
    }
    // The first folder wins even when its file has no id.
    WriteLegacyFile(base + "/Velto/proj/Analytics", "{}");
    WriteLegacyFile(base + "/Velto/proj/Cloud/Analytics", "{\"userid\":\"second\"}");
    // The file in Analytics exists, so the fallback folder is not looked at, although it holds
    // "second".
    EXPECT_EQ("", std::string(ReadLegacyCloudUserId(base.c_str(), "proj").c_str()));
    (void)std::system(("rm -rf '" + base + "'").c_str());
}

TEST_F(ConnectServiceTest, DeleteAllKeepsTheSessionAndTheCloudUserId)
{
    // Made through the module's own function instead of as a local, since the values survive
    // DeleteAll only through the hooks that go with this service.
    CreateVeltoConnectService();
    VeltoConnectService* service = GetVeltoConnectServicePtr();
    ASSERT_NE(nullptr, service);
    service->SetSessionState(kAnalyticsSessionStarted);
    clock.Advance(4.0);
    // The pause gives the elapsed and background times values other than 0, so the checks below
    // can tell kept from lost.
    service->SetSessionState(kAnalyticsSessionPaused);
    const std::string user = service->GetCloudUserId().c_str();
    // A key the service knows nothing about, to show that DeleteAll really removes the rest.
    ASSERT_TRUE(PlayerPrefsSetString("other", "gone"));

    PlayerPrefsDeleteAll();
    EXPECT_FALSE(PlayerPrefsHasKey("other"));
    EXPECT_EQ(user, PlayerPrefsGetString(kPrefCloudUserId, "").c_str());
    EXPECT_EQ(service->GetSessionId(), Pref(kPrefSessionId));
    // The 4 seconds before the pause, in milliseconds.
    EXPECT_EQ(4000u, Pref(kPrefSessionElapsedTime));
    EXPECT_EQ(service->GetBackgroundTime(), Pref(kPrefSessionBackgroundTime));
    // Takes the hooks away as well, which the last DeleteAll depends on.
    DestroyVeltoConnectService();
    EXPECT_EQ(nullptr, GetVeltoConnectServicePtr());

    // Without the service's hooks nothing is kept.
    PlayerPrefsDeleteAll();
    EXPECT_FALSE(PlayerPrefsHasKey(kPrefCloudUserId));
}
