// The connect client: its state table, the road of queued events (pending while not running,
// handed over in order at StartRunning, dropped by a disabled "connect", bounded), the enable
// count, the app id, the app-running timer and when the client does not start at all.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Modules/CloudWebServices/CloudServiceEvent.h"
#include "Modules/VeltoConnect/Tests/ConnectTestSupport.h"
#include "Modules/VeltoConnect/VeltoConnectClient.h"
#include "Modules/VeltoConnect/VeltoConnectSettings.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Platform/Preferences/PlayerPreferences.h"
#include "Modules/VeltoConnect/VeltoConnectService.h"
#include "Modules/CloudWebServices/CloudClock.h"

using VeltoEngine::CloudWebService::CloudServiceEvent;
using VeltoEngine::CloudWebService::QueuedEvent;

namespace
{
    // Entry operations only record themselves and set the state.
    class StateRecordingClient : public BaseVeltoConnectClient
    {
    public:
        CloudServiceHandler* CreateCloudServiceHandler() override { return nullptr; }
        bool IsServiceEnabled() const override { return true; }
        // Whole seconds are recorded, so the timer test can compare the list with plain integers.
        void SendAppRunning() override { appRunningAt.push_back(uint32_t(VeltoEngine::CloudWebService::GetCloudTimeSinceStartup())); }
        void Initialize() override { Enter(kConnectStateInitializing); }
        void Configure() override { Enter(kConnectStateConfiguring); }
        void StartRunning() override { Enter(kConnectStateRunning); }
        void Pause() override { Enter(kConnectStatePaused); }
        void Stop() override { Enter(kConnectStateStopped); }

        // Stands in for the body of an entry operation. The state is set before onEntry runs, so a
        // callback sees the new state while the outer RequestState has not returned yet.
        void Enter(int32_t state)
        {
            entered.push_back(state);
            SetState(state);
            // An empty std::function throws when called, and most tests set no callback.
            if (onEntry)
                onEntry();
        }
        // Puts the client into a state without any entry operation running, so a test can begin
        // from states that a request could not reach directly. It clears entered but leaves
        // appRunningAt alone; the timer test compares that list after a Reset.
        void Reset(int32_t state)
        {
            // Written to the field directly, so neither RequestState nor the state table has a
            // say.
            m_State.store(state);
            entered.clear();
        }

        std::vector<int32_t> entered;
        std::vector<uint32_t> appRunningAt;
        std::function<void()> onEntry;
    };

    // The real client, with what reaches the handler's event queue recorded instead.
    class RecordingClient : public VeltoConnectClient
    {
    public:
        // The shutdown has to happen in this destructor. Once it has finished, virtual calls no
        // longer reach the SendToHandler override below, and an event sent on the way down would
        // miss the recording.
        ~RecordingClient() override
        {
            // Unsubscribing comes first, so engine events can no longer arrive while the client
            // shuts down.
            UnsubscribeFromEngineEvents();
            (void)Shutdown();
        }
        // The full record texts, in the order they were handed over. The strings are copies and do
        // not depend on the life of the queued events.
        std::vector<std::string> sent;

        // The event names of what was sent, in order, of the probes only.
        std::vector<std::string> SentProbes() const
        {
            std::vector<std::string> names;
            for (const std::string& text : sent)
            {
                // Only connect events carry the "analytics." prefix looked for here; a probe
                // queued through QueueServiceEvent under "perf" is not found.
                size_t at = text.find("analytics.probe");
                // The 10 is the length of "analytics.", so the name begins at at + 10 and ends
                // before ".v". With "analytics.probe1.v1" found at 9, the name begins at 19, ".v"
                // is at 25, and 25 - 9 - 10 gives the 6 characters of "probe1".
                if (at != std::string::npos)
                    names.push_back(text.substr(at + 10, text.find(".v", at + 10) - at - 10));
            }
            return names;
        }
        // The ".v" after the name makes the match end exactly there: asking for "app" does not
        // find "appStop".
        bool SentEvent(const char* name) const
        {
            for (const std::string& text : sent)
                if (text.find(std::string("analytics.") + name + ".v") != std::string::npos)
                    return true;
            return false;
        }

    protected:
        bool SendToHandler(QueuedEvent* event) override
        {
            // The text is copied at once and the pointer is not kept; returning true tells the
            // client that the event was taken.
            sent.push_back(event->text.c_str());
            return true;
        }
    };

    // The name must begin with "probe", or SentProbes will not list the event.
    void QueueProbe(BaseVeltoConnectClient& client, const std::string& name)
    {
        CloudServiceEvent event(name.c_str());
        client.QueueEvent(event, false);
    }

    class ConnectClientTest : public connecttest::ConnectTest
    {
    protected:
        // Starts at 1000 seconds since startup and 1.7e9 seconds of wall time, and lives as long
        // as the fixture, so times in these tests move only when a test moves them.
        connecttest::ManualClock clock{1000.0, 1.7e9};
    };

    const char kGuidText[] = "0123456789abcdef0123456789abcdef";
}

TEST(ConnectClientStates, EveryRequestFromEveryStateIsRefusedAcceptedOrTurned)
{
    // expected[current][requested]: the state entered, or -1 when refused (a request for 0 is
    // never entered). State 4 rows assume an applied configuration and the same session.
    const int expected[6][6] = {
        {-1, 1, -1, -1, -1, -1},
        {-1, -1, 2, 2, -1, 5},
        {-1, 1, -1, 3, 4, 5},
        {-1, 1, 2, -1, 4, 5},
        {-1, 1, 2, 3, -1, 5},
        {-1, 1, -1, -1, -1, -1},
    };
    StateRecordingClient client;
    // Without an applied configuration the step from 4 to 3 would be turned into 2, as the second
    // turn below shows, and row 4 would not match.
    client.m_ConfigApplied = true;
    for (int current = 0; current < 6; ++current)
        for (int requested = 0; requested < 6; ++requested)
        {
            // Each of the 36 pairs begins from its own state with an empty list, so the result of
            // one pair cannot leak into the next.
            client.Reset(current);
            const bool result = client.RequestState(requested);
            // The entered state can differ from the requested one: expected[1][3] is 2, so asking
            // for running while initializing configures first.
            const int want = expected[current][requested];
            EXPECT_EQ(want >= 0, result) << current << " -> " << requested;
            if (want >= 0)
            {
                // Exactly one entry operation may run for a request, also when it is turned to
                // another state.
                ASSERT_EQ(1u, client.entered.size()) << current << " -> " << requested;
                EXPECT_EQ(want, client.entered[0]) << current << " -> " << requested;
                EXPECT_EQ(want, client.GetState());
            }
            else
            {
                // A refusal must leave no trace: no entry operation runs and the state stays where
                // it was.
                EXPECT_TRUE(client.entered.empty()) << current << " -> " << requested;
                EXPECT_EQ(current, client.GetState());
            }
        }

    // One request for running that ends elsewhere, with the three flags that decide where it goes.
    struct Turn
    {
        int current;
        bool connectEnabled;
        bool configApplied;
        bool sessionChanged;
        int entered;
    };
    const Turn turns[] = {
        {2, false, true, false, 4},  // "connect" disabled: configured into paused
        {4, true, false, false, 2},  // no configuration applied yet: configure again
        {4, true, true, true, 2},    // a new session: configure again
    };
    for (const Turn& turn : turns)
    {
        client.Reset(turn.current);
        // All three flags are set for every turn, because the client is shared and would otherwise
        // keep the values of the turn before.
        client.m_ConnectEnabled = turn.connectEnabled;
        client.m_ConfigApplied = turn.configApplied;
        client.m_SessionChanged = turn.sessionChanged;
        // A turned request still counts as accepted, so a caller cannot take true to mean that the
        // client is running now; it has to ask GetState.
        EXPECT_TRUE(client.RequestState(kConnectStateRunning));
        ASSERT_EQ(1u, client.entered.size());
        EXPECT_EQ(turn.entered, client.entered[0]) << turn.current;
    }
}

TEST(ConnectClientStates, ARequestFromInsideAnEntryOperationIsRefused)
{
    StateRecordingClient client;
    // Begins as true, so the false expected below also proves that the callback ran.
    bool inner = true;
    client.onEntry = [&] { inner = client.RequestState(kConnectStateStopped); };
    EXPECT_TRUE(client.RequestState(kConnectStateInitializing));
    EXPECT_FALSE(inner);
    // Only the outer request left an entry; the refused inner one neither ran Stop nor waits to
    // run later.
    EXPECT_EQ(std::vector<int32_t>{1}, client.entered);
    // The guard is cleared afterwards.
    client.onEntry = nullptr;
    EXPECT_TRUE(client.RequestState(kConnectStateStopped));
}

TEST(ConnectClientStates, ResumingTheSameSessionRunsAgainAndANewOneConfigures)
{
    StateRecordingClient client;
    client.m_ConfigApplied = true;
    // The header holds the id of the current session, and the id in a session notice is compared
    // with it: 7 is the same session, 8 is a new one.
    client.m_Header.sessionId = 7;
    client.Reset(kConnectStatePaused);
    client.OnSessionStateChanged(3, 7);
    EXPECT_EQ(std::vector<int32_t>{kConnectStateRunning}, client.entered);

    client.Reset(kConnectStatePaused);
    // Same notice and same starting state as before; only the id differs, and that alone sends the
    // client to configuring instead of running.
    client.OnSessionStateChanged(3, 8);
    EXPECT_EQ(std::vector<int32_t>{kConnectStateConfiguring}, client.entered);
    EXPECT_EQ(8u, client.m_Header.sessionId);

    // A pause is taken from configuring too, not only from running.
    client.OnSessionStateChanged(2, 8);
    EXPECT_EQ(kConnectStatePaused, client.GetState());
}

TEST(ConnectClientStates, AppRunningComesOneIntervalAfterTheFirstTickThenByTheList)
{
    connecttest::ManualClock clock(1000.0, 1.7e9);
    StateRecordingClient client;
    client.Reset(kConnectStateRunning);
    client.ApplyConnectConfig();  // the default list 60, 120, 120, 300, 600, 900
    client.Update();
    EXPECT_TRUE(client.appRunningAt.empty());  // not wanted yet
    client.SetAppRunningEnabled();
    // One-second steps make each due time fall exactly on an Update. With coarser steps the
    // recorded times would be those of the first Update after the due time.
    for (int t = 1000; t <= 5000; ++t)
    {
        clock.SetSinceStartup(t);
        client.Update();
    }
    // The sums start at 1000: +60 is 1060, then +120, +120, +300, +600 and +900 give 1180, 1300,
    // 1600, 2200 and 3100. After the list's end its last interval repeats, giving 4000 and 4900;
    // the next, 5800, lies past the loop.
    const std::vector<uint32_t> want = {1060, 1180, 1300, 1600, 2200, 3100, 4000, 4900};
    EXPECT_EQ(want, client.appRunningAt);

    // Not running: no ticks.
    client.Reset(kConnectStatePaused);
    // Well past 5800, when the next one would have been due, so an unchanged count shows that the
    // paused state held it back.
    clock.SetSinceStartup(9000);
    client.Update();
    EXPECT_EQ(want.size(), client.appRunningAt.size());
}

TEST(ConnectClientIdentity, AProjectWithoutCloudIdIsLocalWithItsGuid)
{
    StateRecordingClient client;
    client.SetIdentity("", kGuidText, 2);
    EXPECT_EQ(std::string("local.") + kGuidText, client.GetAppId().c_str());
    EXPECT_EQ(kGuidText, std::string(client.m_LocalProjectId.c_str()));
    EXPECT_EQ(2, client.m_InitMode);
    // Setting the identity also starts the client; no separate request is needed.
    EXPECT_EQ(std::vector<int32_t>{kConnectStateInitializing}, client.entered);

    // Back to state 0, since the table refuses a request for initializing from initializing.
    client.Reset(kConnectStateNone);
    client.SetIdentity("cloud-project", kGuidText, 0);
    EXPECT_EQ("cloud-project", std::string(client.GetAppId().c_str()));
}

TEST_F(ConnectClientTest, QueuedEventsWaitUntilRunningAndAreHandedOverInOrder)
{
    RecordingClient client;
    // On the real client this runs Initialize, which makes and starts the handler and fills the
    // header checked below.
    client.SetIdentity("", kGuidText, 0);
    ASSERT_EQ(kConnectStateInitializing, client.GetState());
    ASSERT_NE(nullptr, client.GetHandler());
    EXPECT_TRUE(client.GetHandler()->IsStarted());
    EXPECT_EQ(std::string("local.") + kGuidText, client.m_Header.appId.c_str());
    EXPECT_EQ("u2018.1.4f1", std::string(client.m_Header.sdkVersion.c_str()));
    EXPECT_EQ("rAziduZarezo", std::string(client.m_Header.platform.c_str()));
    EXPECT_EQ(8u, client.m_Header.platformId);
    EXPECT_FALSE(client.m_Header.userId.empty());
    // The header's user id and the stored preference must agree, so that the next process finds
    // the same user.
    EXPECT_EQ(PlayerPrefsGetString("velto.cloud_userid", ""), client.m_Header.userId);

    QueueProbe(client, "probe1");
    QueueProbe(client, "probe2");
    EXPECT_TRUE(client.SentProbes().empty());
    EXPECT_EQ(2u, client.GetPendingCount());

    // The request is accepted but turned to configuring. ApplyConnectConfig is what moves the
    // client on to running and hands over the waiting probes.
    EXPECT_TRUE(client.RequestState(kConnectStateRunning));
    EXPECT_EQ(kConnectStateConfiguring, client.GetState());
    client.ApplyConnectConfig();
    EXPECT_EQ(kConnectStateRunning, client.GetState());
    EXPECT_EQ((std::vector<std::string>{"probe1", "probe2"}), client.SentProbes());
    EXPECT_EQ(0u, client.GetPendingCount());

    // Paused: waiting again, handed over at the next start, in order.
    EXPECT_TRUE(client.RequestState(kConnectStatePaused));
    QueueProbe(client, "probe3");
    QueueProbe(client, "probe4");
    // Still the two from the first run: the new probes wait while the client is paused.
    EXPECT_EQ(2u, client.SentProbes().size());
    EXPECT_TRUE(client.RequestState(kConnectStateRunning));
    EXPECT_EQ(kConnectStateRunning, client.GetState());  // same session: no configuring pass
    EXPECT_EQ((std::vector<std::string>{"probe1", "probe2", "probe3", "probe4"}), client.SentProbes());

    // A forced event does not wait.
    EXPECT_TRUE(client.RequestState(kConnectStatePaused));
    CloudServiceEvent forced("probeForced");
    // Sent while the client is paused, so it overtakes anything that would still be waiting.
    client.QueueEventNow(forced);
    EXPECT_EQ("probeForced", client.SentProbes().back());

    // A disabled "connect" drops what waits, and the client ends paused.
    QueueProbe(client, "probe5");
    // 99 is not the id in the header, so the client configures instead of going straight back to
    // running. That pass is needed here because the disabled setting takes effect when the
    // configuration is applied.
    client.OnSessionStateChanged(3, 99);
    EXPECT_EQ(kConnectStateConfiguring, client.GetState());
    // Has to be set before ApplyConnectConfig, which reads it to choose between running and
    // paused.
    client.m_ConnectConfig.enabled = false;
    client.ApplyConnectConfig();
    EXPECT_EQ(kConnectStatePaused, client.GetState());
    for (QueuedEvent* waiting : client.m_Pending)  // only the pause's own appRunning waits
        EXPECT_EQ(std::string::npos, std::string(waiting->text.c_str()).find("probe5"));
    // Four probes from the two runs and the forced one make 5; probe5 was dropped, not sent late.
    EXPECT_EQ(5u, client.SentProbes().size());

    // "stopped" shuts the client down: appStop is sent at once and the handler is let go.
    client.OnSessionStateChanged(0, 99);
    EXPECT_EQ(kConnectStateStopped, client.GetState());
    EXPECT_EQ(nullptr, client.GetHandler());
    EXPECT_TRUE(client.SentEvent("appStop"));
    // The stop has already shut the client down, so a second call has nothing to do and says so
    // with false.
    EXPECT_FALSE(client.Shutdown());
}

TEST_F(ConnectClientTest, WithNoServiceEnabledConnectEventsAreDroppedButServiceEventsQueue)
{
    RecordingClient client;
    client.ChangeServiceEnableCount(false);
    // If the count could reach -1, the single enable further down would only bring it back to 0
    // and probe2 would be dropped.
    client.ChangeServiceEnableCount(false);  // never below 0
    EXPECT_EQ(0, client.GetServiceEnableCount());
    EXPECT_FALSE(client.IsServiceEnabled());
    QueueProbe(client, "probe1");
    EXPECT_EQ(0u, client.GetPendingCount());
    CloudServiceEvent perf("probePerf");
    // Events queued for a named service are not held to the enable count, so this one is kept
    // while probe1 was not.
    client.QueueServiceEvent(perf, "perf", 2, false);
    EXPECT_EQ(1u, client.GetPendingCount());
    client.ChangeServiceEnableCount(true);
    EXPECT_TRUE(client.IsServiceEnabled());
    QueueProbe(client, "probe2");
    // The perf event and probe2; probe1 was dropped when it was queued and does not come back once
    // a service is enabled.
    EXPECT_EQ(2u, client.GetPendingCount());
}

TEST_F(ConnectClientTest, QueuedRecordsCarryTheTimeTypeAndFlags)
{
    RecordingClient client;
    // The second argument comes back as the flags of the queued record.
    CloudServiceEvent event("probeShape", 3);
    // The same event object is queued four times; each call builds a record of its own in
    // m_Pending.
    client.QueueServiceEvent(event, "perf", 2, false);
    client.QueueServiceEvent(event, "perf", 0, false);
    client.QueueEvent(event, false);  // version 1 against protocol mode 0
    client.m_ProtocolMode = 1;
    client.QueueEvent(event, false);
    // An ASSERT, because the checks below index the list.
    ASSERT_EQ(4u, client.m_Pending.size());
    // Queuing writes the time into the caller's event: wall time in milliseconds, 1.7e9 * 1000 =
    // 1700000000000, the same number as "ts" in the text.
    EXPECT_EQ(uint64_t(1.7e9) * 1000, event.timestamp);
    EXPECT_EQ("{\"type\":\"perf.probeShape.v2\",\"msg\":{\"ts\":1700000000000}}", std::string(client.m_Pending[0]->text.c_str()));
    EXPECT_EQ(3u, client.m_Pending[0]->flags);
    // The type depends on the version against the protocol mode. Versions 2 and 1 against mode 0
    // differ and give 2; version 0 against mode 0 and version 1 against mode 1 match and give 0.
    const uint32_t types[] = {2, 0, 2, 0};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(types[i], client.m_Pending[i]->type) << i;
}

TEST_F(ConnectClientTest, ThePendingListKeepsTheNewestTenThousandAndWarnsOnce)
{
    // The warning is the process's, once: a repeated run of this test sees none.
    static bool s_WarnedBefore = false;
    const int expectedWarnings = s_WarnedBefore ? 0 : 1;
    s_WarnedBefore = true;
    // Made before the first event is queued, so the warning cannot pass uncounted.
    connecttest::LogCounter warnings("the oldest are dropped");
    RecordingClient client;  // never started: no connect settings
    const size_t extra = 5;
    // Five more than the list holds, so the limit is passed several times while the warning may
    // come only once.
    for (size_t i = 0; i < BaseVeltoConnectClient::kMaxPendingEvents + extra; ++i)
    {
        CloudServiceEvent event("probe");
        event.timestamp = i;
        client.QueueServiceEvent(event, "perf", 2, false);
    }
    EXPECT_EQ(BaseVeltoConnectClient::kMaxPendingEvents, client.GetPendingCount());
    EXPECT_EQ(expectedWarnings, warnings.Count());
    CloudServiceEvent last("probeLast");
    client.QueueServiceEvent(last, "perf", 2, false);
    EXPECT_EQ(BaseVeltoConnectClient::kMaxPendingEvents, client.GetPendingCount());
    EXPECT_EQ(expectedWarnings, warnings.Count());
    // New events go in at the back even when the list is full; room is made at the other end.
    EXPECT_NE(std::string::npos, std::string(client.m_Pending.back()->text.c_str()).find("probeLast"));
}

TEST_F(ConnectClientTest, WithoutSettingsOrInBatchModeWithoutTestModeTheClientStaysInStateZero)
{
    RecordingClient client;
    // No settings object exists yet, so the session notice starts nothing.
    client.OnSessionStateChanged(1, 5);
    EXPECT_EQ(kConnectStateNone, client.GetState());

    VeltoConnectSettings* settings = CreateObjectOfType<VeltoConnectSettings>();
    ASSERT_NE(nullptr, settings);
    SetManagerInSlot(kVeltoConnectSettingsSlot, settings);
    // Batch mode belongs to the whole process, so the old value is kept and put back at the end
    // for the tests that follow.
    const bool wasBatch = IsBatchmode();
    SetBatchmode(true);
    client.OnSessionStateChanged(1, 6);
    EXPECT_EQ(kConnectStateNone, client.GetState());
    EXPECT_EQ(nullptr, client.GetHandler());

    // Test mode starts it anyway, with the test endpoints; an init mode out of range reads 0.
    settings->m_TestMode = true;
    settings->m_TestConfigUrl = "http://127.0.0.1:1/config";
    settings->m_TestEventUrl = "http://127.0.0.1:1/events";
    settings->m_TestInitMode = 7;
    client.OnSessionStateChanged(1, 7);
    // One session notice carries the client from state 0 through initializing into configuring.
    EXPECT_EQ(kConnectStateConfiguring, client.GetState());
    EXPECT_EQ("http://127.0.0.1:1/config", std::string(client.m_ConfigUrlOverride.c_str()));
    EXPECT_EQ("http://127.0.0.1:1/events", std::string(client.m_EventsUrlOverride.c_str()));
    // The settings have a single event address for tests, and it fills both event overrides.
    EXPECT_EQ("http://127.0.0.1:1/events", std::string(client.m_NewEventsUrlOverride.c_str()));
    EXPECT_EQ(0, client.m_InitMode);
    // Found at position 0, so the id begins with "local.": there is no cloud project id here.
    EXPECT_EQ(0u, client.GetAppId().find("local."));
    SetBatchmode(wasBatch);
    (void)client.Shutdown();
    // The slot is emptied before the object is deleted; in the other order it would point to a
    // dead object.
    SetManagerInSlot(kVeltoConnectSettingsSlot, nullptr);
    DeleteEngineObject(settings);
}

TEST_F(ConnectClientTest, TheModuleMakesOneClientAndServesItsFrameStep)
{
    VeltoConnectModuleInitialize();
    VeltoConnectClient* client = GetVeltoConnectClientPtr();
    ASSERT_NE(nullptr, client);
    EXPECT_NE(nullptr, GetVeltoConnectServicePtr());
    // A second initialize must keep the existing client, since callers may already hold its
    // pointer.
    VeltoConnectModuleInitialize();
    EXPECT_EQ(client, GetVeltoConnectClientPtr());
    // The module hooks the client into the player loop through this slot, and cleanup has to empty
    // it again or the loop would call into a client that is gone.
    EXPECT_EQ(&VeltoConnectClientUpdateStep, GetPlayerLoopCallbacks().steps[8]);
    VeltoConnectModuleCleanup();
    EXPECT_EQ(nullptr, GetVeltoConnectClientPtr());
    EXPECT_EQ(nullptr, GetVeltoConnectServicePtr());
    EXPECT_EQ(nullptr, GetPlayerLoopCallbacks().steps[8]);
}
