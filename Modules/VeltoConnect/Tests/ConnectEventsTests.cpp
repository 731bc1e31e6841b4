// The connect client's life-cycle events, its common header and the values it keeps across
// launches: what each event writes, the header's members and their order, where the values are
// kept and how a damaged copy is met, and, through the real client brought to its running state
// launch after launch, which events each start sends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/CloudWebServices/CloudServiceHandler.h"
#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Modules/JSONSerialize/JSONRead.h"
#include "Modules/VeltoConnect/ConnectEvents.h"
#include "Modules/VeltoConnect/ConnectHeader.h"
#include "Modules/VeltoConnect/ConnectValues.h"
#include "Modules/VeltoConnect/DeviceInfoEvent.h"
#include "Modules/VeltoConnect/Tests/ConnectTestSupport.h"
#include "Modules/VeltoConnect/VeltoConnectClient.h"
#include "Platform/Preferences/PlayerPreferences.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Utilities/BootConfig.h"

using namespace VeltoEngine::Connect;
using VeltoEngine::CloudWebService::CloudServiceEvent;
using VeltoEngine::CloudWebService::QueuedEvent;
using VeltoEngine::CloudWebService::ToJson;

namespace
{
    // The arguments 1 and "analytics" supply the version and the prefix of the type, as in
    // "analytics.appStart.v1".
    std::string EventsLine(const CloudServiceEvent& event)
    {
        return ToJson(event, 1, "analytics").c_str();
    }

    // The string member of the line's "msg", or "<none>".
    std::string EventsMember(const std::string& line, const char* name)
    {
        JSONRead reader(line.c_str());
        // The value stays as set here when the member is absent, so a missing member can be told
        // from an empty one.
        core::string value("<none>");
        if (reader.BeginMember("msg", 0, "msg"))
        {
            // Only a "msg" that was entered may be left again, so EndMember is called inside the
            // branch.
            reader.Transfer(value, name);
            reader.EndMember();
        }
        return value.c_str();
    }

    // "appStart" of "{"type":"analytics.appStart.v1",...}".
    std::string EventsName(const std::string& line)
    {
        const std::string marker = "\"type\":\"analytics.";
        const size_t at = line.find(marker);
        if (at == std::string::npos)
            return std::string();
        const size_t begin = at + marker.size();
        // The name runs from the end of the marker to the next ".v", so the version number does
        // not matter. A line without the marker has already given an empty name.
        return line.substr(begin, line.find(".v", begin) - begin);
    }

    // A missing file reads as an empty text, which the values reader then refuses.
    std::string EventsReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    bool EventsWriteFile(const std::string& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        return bool(out);
    }

    // Sets TZ for its life.
    class EventsTimeZone
    {
    public:
        explicit EventsTimeZone(const char* zone)
        {
            // The old value is copied into a string before setenv runs, because the pointer from
            // getenv may no longer be valid after the environment changes.
            if (const char* previous = std::getenv("TZ"))
                m_Previous = previous, m_HadZone = true;
            setenv("TZ", zone, 1);
            // TZ is a setting of the whole process. The C library takes a changed value into
            // account for its conversions after this call.
            tzset();
        }
        // A variable that was not set is removed again instead of being set to an empty text,
        // which can mean something different from no TZ.
        ~EventsTimeZone()
        {
            if (m_HadZone)
                setenv("TZ", m_Previous.c_str(), 1);
            else
                unsetenv("TZ");
            tzset();
        }

    private:
        std::string m_Previous;
        bool m_HadZone = false;
    };
}

TEST(ConnectEvents, EachEventWritesItsTypeFlagsAndMembersAfterTheTime)
{
    AppStartEvent start;
    AppInstallEvent install("2018.1.4f1", "1.2");
    AppInstallEvent installWithoutVersions("", "");
    AppUpdateEvent update("", "1.3");
    AppStopEvent stop;
    AppRunningEvent running(75);
    // The constructor fills in the offset of the machine's own time zone, so it is replaced by a
    // fixed value to make the line predictable.
    running.localTimeOffset = -7200000;

    const struct
    {
        // References to the local events above, which therefore have to outlive the table.
        const CloudServiceEvent& event;
        int32_t flags;
        const char* line;
    } cases[] = {
        {start, 1, R"({"type":"analytics.appStart.v1","msg":{"ts":1700000000123}})"},
        {install, 1, R"({"type":"analytics.appInstall.v1","msg":{"ts":1700000000123,"velto_ver":"2018.1.4f1","app_ver":"1.2"}})"},
        {installWithoutVersions, 1, R"({"type":"analytics.appInstall.v1","msg":{"ts":1700000000123}})"},
        {update, 1, R"({"type":"analytics.appUpdate.v1","msg":{"ts":1700000000123,"app_ver":"1.3"}})"},
        {stop, 1, R"({"type":"analytics.appStop.v1","msg":{"ts":1700000000123}})"},
        {running, 0, R"({"type":"analytics.appRunning.v1","msg":{"ts":1700000000123,"duration":75,"local_time_offset":-7200000}})"},
    };
    for (const auto& c : cases)
    {
        // The events themselves are not const, only the table's view of them, so they may be
        // changed through the cast. A fixed time makes the whole line comparable.
        const_cast<CloudServiceEvent&>(c.event).timestamp = 1700000000123ull;
        EXPECT_EQ(c.line, EventsLine(c.event));
        // The flag is 1 for the start, install, update and stop events and 0 for appRunning.
        EXPECT_EQ(c.flags, c.event.queueFlags) << c.line;
    }
}

TEST(ConnectEvents, TheLocalTimeOffsetIsNegativeEastOfGreenwichAndCountsSummerTime)
{
    const time_t winter = 1700000000;  // November 2023
    const time_t summer = 1690000000;  // July 2023
    // The result is UTC minus local time in milliseconds. Two hours east give -(2 * 3600 * 1000) =
    // -7200000, five hours west give 18000000, and 5:30 east gives -19800000. The POSIX notation
    // of TZ has the same sign, so "<+02>-2" is two hours east. CET is one hour east in winter and
    // two in summer.
    const struct
    {
        const char* zone;
        time_t when;
        int32_t offset;
    } cases[] = {
        {"UTC0", winter, 0},
        {"<+02>-2", winter, -7200000},
        {"<-05>5", winter, 18000000},
        {"<+0530>-5:30", summer, -19800000},
        {"CET-1CEST,M3.5.0,M10.5.0/3", winter, -3600000},
        {"CET-1CEST,M3.5.0,M10.5.0/3", summer, -7200000},
    };
    for (const auto& c : cases)
    {
        // Lives for one round of the loop, so each case starts from the environment's own zone.
        EventsTimeZone zone(c.zone);
        EXPECT_EQ(c.offset, GetLocalTimeOffsetMilliseconds(c.when)) << c.zone << " at " << c.when;
    }
    EventsTimeZone zone("<+02>-2");
    connecttest::ManualClock clock(1000.0, double(winter));
    // Ties the constructor to the function tested above: with the clock set to the winter time and
    // a zone two hours east, a new event carries that offset.
    EXPECT_EQ(-7200000, AppRunningEvent(1).localTimeOffset);
}

TEST(ConnectHeader, MembersComeInTheirOrderAndTheFlagsOnlyWhenTrue)
{
    CommonHeader header;
    header.appId = "local.0123456789abcdef0123456789abcdef";
    header.userId = "fedcba9876543210fedcba9876543210";
    // This is 2^62 + 1, a number a double cannot hold exactly, so a session id that passed through
    // floating point on its way to the text would come out changed.
    header.sessionId = 4611686018427387905ull;
    header.sdkVersion = "u2018.1.4f1";
    header.platform = "rAziduZarezo";
    header.platformId = 8;
    // The members not set yet, among them the two flags and the device id, must be missing from
    // the text and not appear as empty strings or false.
    EXPECT_EQ(R"({"appid":"local.0123456789abcdef0123456789abcdef","userid":"fedcba9876543210fedcba9876543210",)"
              R"("sessionid":4611686018427387905,"platform":"rAziduZarezo","platformid":8,"sdk_ver":"u2018.1.4f1"})",
              std::string(header.ToJson().c_str()));

    // These members follow after "sdk_ver", and the ones written before stay where they were.
    header.debugDevice = true;
    header.localProjectId = "0123456789abcdef0123456789abcdef";
    header.buildGuid = "00112233445566778899aabbccddeeff";
    header.deviceId = "0A1B2C3D-4E5F-4A7B-8C9D-0E1F2A3B4C5D";
    header.serviceDisabled = true;
    EXPECT_EQ(R"({"appid":"local.0123456789abcdef0123456789abcdef","userid":"fedcba9876543210fedcba9876543210",)"
              R"("sessionid":4611686018427387905,"platform":"rAziduZarezo","platformid":8,"sdk_ver":"u2018.1.4f1",)"
              R"("debug_device":true,"localprojectid":"0123456789abcdef0123456789abcdef",)"
              R"("build_guid":"00112233445566778899aabbccddeeff","deviceid":"0A1B2C3D-4E5F-4A7B-8C9D-0E1F2A3B4C5D",)"
              R"("service_disabled":true})",
              std::string(header.ToJson().c_str()));
}

TEST(ConnectValues, TheDocumentKeepsItsOrderAndAReadKeepsWhatTheTextLacks)
{
    PersistentValues values;
    values.configEtag = "\"abc\"";
    values.engineVersion = "2018.1.4f1";
    values.appVersion = "1.2";
    // Above 2147483647, the largest signed 32-bit value, so reading or writing the hash as a
    // signed number would show.
    values.appInfoHash = 4000000000u;
    values.appInstalled = true;
    values.customEventTime = 1700000000123ull;
    values.customEventCount = 7;
    const std::string text = PersistentValuesToJson(values).c_str();
    EXPECT_EQ(R"({"config_etag":"\"abc\"","app_info_hash":4000000000,"app_installed":true,"engine_ver":"2018.1.4f1",)"
              R"("app_ver":"1.2","custom_event_time":1700000000123,"custom_event_count":7})",
              text);

    PersistentValues copy;
    ASSERT_TRUE(ReadPersistentValuesJson(copy, core::string(text.c_str())));
    // Comparing the texts checks all members at once, including the quotes in the ETag, which have
    // to be escaped on writing and restored on reading.
    EXPECT_EQ(text, std::string(PersistentValuesToJson(copy).c_str()));

    // Missing members keep their values; text that is no JSON object changes nothing.
    ASSERT_TRUE(ReadPersistentValuesJson(copy, core::string(R"({"app_ver":"1.3","unknown":1})")));
    EXPECT_EQ("1.3", std::string(copy.appVersion.c_str()));
    EXPECT_EQ(4000000000u, copy.appInfoHash);
    EXPECT_TRUE(copy.appInstalled);
    // The second text breaks off inside the value of "app_installed". The flag must still be true
    // afterwards, so a read that fails half-way may not leave a part of its values behind.
    for (const char* bad : {"", "{\"app_installed\":fal", "[1,2]", "3", "not json"})
    {
        EXPECT_FALSE(ReadPersistentValuesJson(copy, core::string(bad))) << bad;
        EXPECT_TRUE(copy.appInstalled) << bad;
        EXPECT_EQ("1.3", std::string(copy.appVersion.c_str())) << bad;
    }

    // Reset clears the ETag, the hash, the installed flag and the custom-event members only.
    copy.Reset();
    EXPECT_EQ(R"({"config_etag":"","app_info_hash":0,"app_installed":false,"engine_ver":"2018.1.4f1","app_ver":"1.3",)"
              R"("custom_event_time":0,"custom_event_count":0})",
              std::string(PersistentValuesToJson(copy).c_str()));
}

namespace
{
    const char kEventsGuidText[] = "0123456789abcdef0123456789abcdef";

    // The real client with what reaches the handler's event queue recorded.
    class EventsRecordingClient : public VeltoConnectClient
    {
    public:
        // Shuts down here and not in the base destructor. By then the vectors would be destroyed
        // and a virtual call would no longer reach this class's SendToHandler.
        ~EventsRecordingClient() override
        {
            UnsubscribeFromEngineEvents();
            (void)Shutdown();
        }

        // The names of the life-cycle and device events sent since the last call.
        std::vector<std::string> TakeStartEvents()
        {
            std::vector<std::string> names;
            for (const std::string& line : sent)
            {
                const std::string name = EventsName(line);
                // These two report running time and the end of a session and not a start, so they
                // are left out of the names but still kept in the lines below.
                if (name != "appRunning" && name != "appStop")
                    names.push_back(name);
            }
            // Moved to the full list so that Line can find them, while the next call sees just
            // what was sent after this one.
            lines.insert(lines.end(), sent.begin(), sent.end());
            sent.clear();
            return names;
        }
        // The last line sent of that event.
        std::string Line(const char* name) const
        {
            for (auto it = lines.rbegin(); it != lines.rend(); ++it)
                if (EventsName(*it) == name)
                    return *it;
            return std::string();
        }

        std::vector<std::string> sent;
        std::vector<std::string> lines;

    protected:
        bool SendToHandler(QueuedEvent* event) override
        {
            // Copies the text, so the record does not depend on how long the event lives.
            // Returning true tells the client that the event was accepted.
            sent.push_back(event->text.c_str());
            return true;
        }
    };

    class ConnectLaunchTest : public connecttest::ConnectTest
    {
    protected:
        void SetUp() override
        {
            connecttest::ConnectTest::SetUp();
            // No service folder (and so no values file) of an earlier test.
            (void)std::system(("rm -rf '" + std::string(GetPersistentDataPath().c_str()) + "/Velto'").c_str());
            // The application version that the events report as "app_ver". Changing it between two
            // launches plays an update.
            GetGlobalBootConfig().Set("bundle-short-version", "1.0");
        }
        void TearDown() override
        {
            GetGlobalBootConfig().Clear();
            connecttest::ConnectTest::TearDown();
        }

        // A launch: the client gets its identity and its handler, loads the values (as its first
        // configuration read does) and hears "started" with the session id; the configuration is
        // then applied, which starts the running state. Answers the events of that start.
        std::vector<std::string> Launch(EventsRecordingClient& client, uint64_t sessionId, bool useValuesFile = true)
        {
            // Gives the client its identity and starts its handler, without which there is no root
            // folder for the values file.
            client.SetIdentity("", kEventsGuidText, 0);
            EXPECT_EQ(kConnectStateInitializing, client.GetState());
            EXPECT_TRUE(client.m_UseValuesFile);  // the tests' persistent data path is set
            // Must be set before the load below, as it decides whether the values come from the
            // file or from the preference.
            client.m_UseValuesFile = useValuesFile;
            // Loaded before the session starts, because the stored installed flag and versions
            // decide whether the start also sends an install or an update event.
            client.LoadPersistentValues();
            return Start(client, sessionId, 1);
        }

        // A later session notification (1 started, 3 resumed) of a running or paused client.
        std::vector<std::string> Start(EventsRecordingClient& client, uint64_t sessionId, int32_t sessionState)
        {
            client.OnSessionStateChanged(sessionState, sessionId);
            // A new session takes the client through the configuring state, where applying the
            // configuration moves it on. A resume within the same session is running at once and
            // needs no second pass.
            if (client.GetState() == kConnectStateConfiguring)
                client.ApplyConnectConfig();
            EXPECT_EQ(kConnectStateRunning, client.GetState());
            return client.TakeStartEvents();
        }

        // Needs the client's handler, so a test asks for the path after the launch and before the
        // client is destroyed.
        std::string ValuesFilePath(const EventsRecordingClient& client) const
        {
            return std::string(client.GetHandler()->GetRootFolder().c_str()) + "/values";
        }

        // Holds the time at fixed values, so the events do not depend on the real clock.
        connecttest::ManualClock clock{1000.0, 1.7e9};
        typedef std::vector<std::string> Names;
    };
}

// Each block stands for one launch of the application: the client's destruction ends it, and the
// stored values are all that reaches the next block.
TEST_F(ConnectLaunchTest, AFirstLaunchInstallsALaterOneOnlyStartsAndAnUpdateSendsTheNewVersion)
{
    std::string valuesFile;
    {
        EventsRecordingClient client;
        EXPECT_EQ((Names{"appStart", "appInstall", "deviceInfo"}), Launch(client, 11));
        EXPECT_EQ("2018.1.4f1", EventsMember(client.Line("appInstall"), "velto_ver"));
        EXPECT_EQ("1.0", EventsMember(client.Line("appInstall"), "app_ver"));
        EXPECT_EQ("1.0", EventsMember(client.Line("deviceInfo"), "app_ver"));

        // Kept in the service's "values" file, not in the preference.
        valuesFile = ValuesFilePath(client);
        PersistentValues stored;
        ASSERT_TRUE(ReadPersistentValuesJson(stored, core::string(EventsReadFile(valuesFile).c_str())));
        EXPECT_TRUE(stored.appInstalled);
        EXPECT_EQ("2018.1.4f1", std::string(stored.engineVersion.c_str()));
        EXPECT_EQ("1.0", std::string(stored.appVersion.c_str()));
        // Zero is the value after a reset, so a hash other than zero shows that the application's
        // information has been recorded.
        EXPECT_NE(0u, stored.appInfoHash);
        EXPECT_FALSE(PlayerPrefsHasKey(kPersistentValuesPreference));
    }
    {
        EventsRecordingClient client;
        // Same versions and same information as stored, so neither an install, an update nor the
        // device information is due.
        EXPECT_EQ((Names{"appStart"}), Launch(client, 12));
    }
    GetGlobalBootConfig().Set("bundle-short-version", "1.1");
    {
        EventsRecordingClient client;
        EXPECT_EQ((Names{"appStart", "appUpdate", "deviceInfo"}), Launch(client, 13));
        const std::string update = client.Line("appUpdate");
        EXPECT_EQ("1.1", EventsMember(update, "app_ver"));
        // An update event carries just the version that changed. The engine's version is the same
        // as before and is left out.
        EXPECT_EQ("<none>", EventsMember(update, "velto_ver"));
        EXPECT_EQ("1.1", EventsMember(client.Line("deviceInfo"), "app_ver"));
    }
    {
        EventsRecordingClient client;
        // The update stored the new version, so it is not reported a second time.
        EXPECT_EQ((Names{"appStart"}), Launch(client, 14));
    }
}

TEST_F(ConnectLaunchTest, AResumedSessionSendsNoAppStartAndOneProcessReportsItsDeviceOnce)
{
    EventsRecordingClient client;
    EXPECT_EQ((Names{"appStart", "appInstall", "deviceInfo"}), Launch(client, 21));

    // State 2 is the pause. The session id stays 21, so the resume below continues the same
    // session.
    client.OnSessionStateChanged(2, 21);
    EXPECT_EQ(kConnectStatePaused, client.GetState());
    EXPECT_EQ(Names{}, Start(client, 21, 3));

    // A new session in the same process: appStart again, the device information not again.
    client.OnSessionStateChanged(2, 21);
    // The notification again says "resumed", but with the id 22. The changed id is what makes it a
    // new session and sends appStart.
    EXPECT_EQ((Names{"appStart"}), Start(client, 22, 3));
}

TEST_F(ConnectLaunchTest, WithoutTheValuesFileTheValuesLiveInThePreference)
{
    std::string valuesFile;
    {
        EventsRecordingClient client;
        EXPECT_EQ((Names{"appStart", "appInstall", "deviceInfo"}), Launch(client, 31, false));
        // Fetched while the client lives, because the path comes from its handler.
        valuesFile = ValuesFilePath(client);
    }
    // The file must not have been created at all, so the open has to fail.
    EXPECT_FALSE(std::ifstream(valuesFile).good());
    PersistentValues stored;
    // The preference holds the same JSON document as the file would, so the same reader takes it.
    ASSERT_TRUE(ReadPersistentValuesJson(stored, PlayerPrefsGetString(kPersistentValuesPreference, "")));
    EXPECT_TRUE(stored.appInstalled);
    {
        EventsRecordingClient client;
        EXPECT_EQ((Names{"appStart"}), Launch(client, 32, false));
    }
}

TEST_F(ConnectLaunchTest, ValuesThatDoNotParseMakeTheNextLaunchInstallAgain)
{
    std::string valuesFile;
    {
        EventsRecordingClient client;
        EXPECT_EQ((Names{"appStart", "appInstall", "deviceInfo"}), Launch(client, 41));
        valuesFile = ValuesFilePath(client);
    }
    // Written after the first client has gone, so its shutdown cannot write over the damaged text.
    // The text breaks off inside a value, like a file that was cut short.
    ASSERT_TRUE(EventsWriteFile(valuesFile, "{\"app_installed\":tr"));
    {
        // Created before the client, so that it counts the warning logged while the values are
        // loaded.
        connecttest::LogCounter warnings("persistent values in '");
        EventsRecordingClient client;
        // With the values lost, the installed flag and the hash are back at their defaults, which
        // brings back both the install event and the device information.
        EXPECT_EQ((Names{"appStart", "appInstall", "deviceInfo"}), Launch(client, 42));
        EXPECT_EQ(1, warnings.Count());
    }

    // The same with the preference.
    {
        EventsRecordingClient client;
        // The launch before left a good values file, but this client does not use it. The
        // preference is still empty, so this counts as a first install and then stores the values
        // there.
        EXPECT_EQ((Names{"appStart", "appInstall", "deviceInfo"}), Launch(client, 43, false));
    }
    ASSERT_TRUE(PlayerPrefsSetString(kPersistentValuesPreference, "{{"));
    {
        EventsRecordingClient client;
        EXPECT_EQ((Names{"appStart", "appInstall", "deviceInfo"}), Launch(client, 44, false));
    }
}

TEST_F(ConnectLaunchTest, TheClientsHeaderOfAReleaseBuildCarriesNeitherFlag)
{
    EventsRecordingClient client;
    (void)Launch(client, 51);
    const std::string header = client.m_Header.ToJson().c_str();
    // Position 0 means that the header begins with this text. The comparison stops before the user
    // id's value and is taken up again below at the session id.
    EXPECT_EQ(0u, header.find("{\"appid\":\"local.0123456789abcdef0123456789abcdef\",\"userid\":\""));
    EXPECT_NE(std::string::npos, header.find(",\"sessionid\":51,\"platform\":\"rAziduZarezo\",\"platformid\":8,\"sdk_ver\":\"u2018.1.4f1\""));
    // A flag that is false is left out of the header altogether, so its mere name must not appear.
    EXPECT_EQ(std::string::npos, header.find("debug_device"));
    EXPECT_EQ(std::string::npos, header.find("service_disabled"));
}
