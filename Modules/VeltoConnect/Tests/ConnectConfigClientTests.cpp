// The connect client's configuring pass against a loopback configuration endpoint: the request,
// the reads of the cached "config" before and after it, what the registry's listeners are told,
// failed downloads, and the configuration applied and handed to the service handler.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Modules/CloudWebServices/CloudWebServicesManager.h"
#include "Modules/JSONSerialize/JSONRead.h"
#include "Modules/VeltoConnect/ConnectConfig.h"
#include "Modules/VeltoConnect/Tests/ConnectTestSupport.h"
#include "Modules/VeltoConnect/VeltoConnectClient.h"
#include "Platform/Preferences/PlayerPreferences.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Jobs/BackgroundWorker.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Testing/HttpServer/HttpServer.h"

namespace
{
    const char kExchangeTestGuid[] = "0123456789abcdef0123456789abcdef";
    const char kExchangeTestPath[] = "/config";

    // The registry's calls as text: key calls "key:responded", completions "responded changed code",
    // and for each fetch the number of requests the endpoint had seen when it was announced.
    struct ExchangeTestRecord : connecttest::RegistryRecord
    {
        // One entry is added per before-fetch announcement, holding how many requests the endpoint
        // had recorded by then. A first download that is announced before it is sent therefore
        // leaves {0}.
        std::vector<size_t> fetches;
        // Not owned. SetUp points it at the fixture's server before a client exists, because the
        // before-fetch callback dereferences it without a check.
        HttpServer* server = nullptr;
    };

    // The before-fetch callback takes no user data, so it reaches the running test's record
    // through this pointer. SetUp sets it and TearDown clears it once the client that could call
    // back is gone.
    ExchangeTestRecord* g_ExchangeTestFetchRecord = nullptr;

    void ExchangeTestBeforeFetch()
    {
        // The request count is taken before the lock, so the call into the server does not run
        // while the record's mutex is held.
        ExchangeTestRecord& record = *g_ExchangeTestFetchRecord;
        const size_t seen = record.server->Recorded(kExchangeTestPath).size();
        std::lock_guard<std::mutex> lock(record.mutex);
        record.fetches.push_back(seen);
    }

    // Binary mode keeps the bytes as they are on disk, so the result can be compared with a
    // response body. A missing file gives an empty string rather than an error.
    std::string ExchangeTestReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Chosen so that the applied values differ from the defaults: the 0 in the interval list is
    // dropped, which makes 45 the first interval, the retry delays become 7 and 8, and the group
    // size 12 ends up as the handler's events per post.
    const std::string kExchangeTestConnect = "{\"app_running_timeout_in_sec\":[0,45],\"protocol_version\":3,"
                                             "\"session\":{\"dispatch_retry_in_sec\":[7,8],\"grouping\":{\"max_num_in_group\":12}}}";

    class ConnectConfigClientTest : public ::testing::Test
    {
    protected:
        // A fatal assertion here skips the test body, but TearDown still runs, so TearDown has to
        // cope with a set-up that stopped half-way.
        void SetUp() override
        {
            ASSERT_TRUE(server.Start());
            // A writable array, because mkdtemp replaces the X characters in place with the name
            // of the folder it created.
            char pattern[] = "/tmp/velto-connect-config-XXXXXX";
            ASSERT_NE(nullptr, mkdtemp(pattern));
            prefsFolder = pattern;
            PlayerPrefsClose();
            ASSERT_TRUE(PlayerPrefsOpen(prefsFolder.c_str(), "ConnectConfigTests"));
            // The service folder lies under the persistent data path, which the tests share.
            // Without this removal a "config" cached by an earlier test would be found by the
            // first read and change the expected completions.
            const core::string services = GetPersistentDataPath() + "/Velto";
            if (IsDirectoryCreated(services))
                ASSERT_TRUE(DeleteFileOrDirectory(services, true));
            manager = CreateObjectOfType<CloudWebServicesManager>();
            ASSERT_NE(manager, nullptr);
            // The client's web requests are driven through the manager in this slot, so it is
            // filled before MakeClient creates a client.
            SetManagerInSlot(kCloudWebServicesManagerSlot, manager);
            record.server = &server;
            g_ExchangeTestFetchRecord = &record;
        }

        void TearDown() override
        {
            // The order matters: the client goes first, then the main-thread steps it had queued
            // are run while the manager, the record and the server still exist, and only then are
            // those taken down.
            client.reset();
            if (BackgroundWorker* worker = GetBackgroundWorker())
                worker->RunMainThreadCallbacks();
            // Still null when SetUp stopped before creating the manager.
            if (manager != nullptr)
                DeleteEngineObject(manager);
            manager = nullptr;
            g_ExchangeTestFetchRecord = nullptr;
            PlayerPrefsClose();
            (void)std::system(("rm -rf '" + prefsFolder + "'").c_str());
            server.Stop();
        }

        // A client in state 1 (its handler started) with the test's listeners on its registry and
        // the given configuration URL ("" keeps the built-in one).
        void MakeClient(const std::string& configUrl)
        {
            // The new client is constructed before reset deletes a previous one. A test that makes
            // several clients therefore resets the old one itself, so that two do not exist at
            // once.
            client.reset(new VeltoConnectClient());
            // Set before the running state is requested, since that request is what starts the
            // pass that downloads from this URL.
            client->m_ConfigUrlOverride = core::string(configUrl.c_str());
            client->SetIdentity(core::string(), kExchangeTestGuid, 0);
            ASSERT_EQ(client->GetState(), kConnectStateInitializing);
            ASSERT_NE(client->GetHandler(), nullptr);
            ConnectConfigRegistry& registry = *client->GetRegistry();
            // The user data travels as an untyped pointer and the shared listener turns it back
            // into a RegistryRecord. The cast to the base makes sure that the address handed over
            // is that of the base part and not of the derived record.
            for (const char* key : {"analytics", "prefs"})
                ASSERT_TRUE(registry.GetKeyCallbacks(key).Register(&connecttest::RecordRegistryKey, static_cast<connecttest::RegistryRecord*>(&record)));
            ASSERT_TRUE(registry.m_UpdateCompleted.Register(&connecttest::RecordRegistryCompletion, static_cast<connecttest::RegistryRecord*>(&record)));
            ASSERT_TRUE(registry.m_BeforeFetch.Register(&ExchangeTestBeforeFetch));
        }

        // Call it between MakeClient and Configure: the file is saved through the client's own
        // handler, and the first read of the pass is what picks it up.
        void WriteCache(const std::string& text)
        {
            ASSERT_TRUE(client->GetHandler()->SaveFile(kConnectConfigFileName, text.data(), text.size()));
        }

        // Reads the file from disk and not through the client, so it shows what was really stored.
        std::string CachedText() { return ExchangeTestReadFile(std::string(client->GetHandler()->GetRootFolder().c_str()) + "/config"); }

        // Requests the running state and runs frames until the pass has ended (two completions).
        void Configure()
        {
            ASSERT_TRUE(client->RequestState(kConnectStateRunning));
            ASSERT_EQ(client->GetState(), kConnectStateConfiguring);
            // The limit turns a pass that hangs into a failed assertion below instead of a test
            // run that does not end.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            // The two completions are the read of the cache and the read after the download. A
            // test that configures twice has to clear record.completed in between, or the two old
            // entries would meet this half of the condition at once.
            while (!(client->IsConfigApplied() && record.Completed().size() >= 2) && std::chrono::steady_clock::now() < deadline)
            {
                // One frame: the callbacks run the steps that the reading thread queued for the
                // main thread, and the update step below then moves the web requests on. Without
                // either of them the pass would stand still.
                if (BackgroundWorker* worker = GetBackgroundWorker())
                    worker->RunMainThreadCallbacks();
                CloudWebServicesUpdateStep();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // A fatal assertion in a helper leaves only the helper. The test body goes on, and its
            // own checks then fail as well.
            ASSERT_TRUE(client->IsConfigApplied());
        }

        HttpServer server;
        std::string prefsFolder;
        // A plain pointer to an engine object, which TearDown deletes through DeleteEngineObject.
        CloudWebServicesManager* manager = nullptr;
        std::unique_ptr<VeltoConnectClient> client;
        // Declared last and so destroyed first, while the registry's listeners hold its address.
        // TearDown must therefore reset the client explicitly and not leave it to the members'
        // destruction.
        ExchangeTestRecord record;
    };
}

TEST_F(ConnectConfigClientTest, TheRequestPostsTheCommonHeaderAfterBeforeFetchAndTheAnswerIsDispatchedAndApplied)
{
    const ConfigAnswer answer = ConfigAnswer::Document(kExchangeTestConnect, "{\"enabled\":true}", "{\"greeting\":\"hello\"}", "\"v1\"");
    server.SetConfigRoute(kExchangeTestPath, {answer});
    MakeClient(server.Url(kExchangeTestPath));
    Configure();

    const std::vector<RecordedRequest> requests = server.Recorded(kExchangeTestPath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].Header("Accept"), "*/*");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    // The body is the header as JSON under "common", closed by a newline, so the comparison covers
    // the exact bytes sent.
    EXPECT_EQ(requests[0].body, "{\"common\":" + std::string(client->GetHeader().ToJson().c_str()) + "}\n");
    // One announcement, made when the endpoint had seen no request: the callback ran before the
    // download.
    EXPECT_EQ(record.fetches, std::vector<size_t>{0});

    // No cache: the first read reports nothing; the downloaded document reaches its keys.
    EXPECT_EQ(record.Completed(), (std::vector<std::string>{"0 0 -1", "1 1 200"}));
    EXPECT_EQ(record.Keys(), (std::vector<std::string>{"analytics:1", "prefs:1"}));
    EXPECT_EQ(CachedText(), answer.body);
    // The quotes belong to the ETag and are stored with it.
    EXPECT_STREQ(client->m_PersistentValues.configEtag.c_str(), "\"v1\"");

    EXPECT_EQ(client->GetState(), kConnectStateRunning);
    // From the list [0,45]: the 0 is dropped, so 45 is the first interval left.
    EXPECT_EQ(client->m_AppRunningInterval, 45);
    EXPECT_EQ(client->GetEventVersion(), 3);
    const VeltoEngine::CloudWebService::CloudServiceConfig& dispatch = client->GetHandler()->GetConfig();
    EXPECT_EQ(dispatch.eventsPerPost, 12u);
    EXPECT_EQ(std::vector<uint32_t>(dispatch.retryDelays.begin(), dispatch.retryDelays.end()), (std::vector<uint32_t>{7, 8}));
    // The document asks for protocol version 3, yet the handler is still given format 1. It names
    // no events URL either, so the default one applies.
    EXPECT_EQ(dispatch.format, 1u);
    EXPECT_STREQ(dispatch.format1Url.c_str(), kConnectDefaultEventsUrl);
}

TEST_F(ConnectConfigClientTest, AnIdenticalDocumentReportsUnchangedAndCallsNoKeyListener)
{
    const ConfigAnswer answer = ConfigAnswer::Document(kExchangeTestConnect, "{}", "{\"greeting\":\"hello\"}");
    // The server answers 200 with a full body here, so it is the comparison of the texts, and not
    // the status code, that yields "unchanged".
    server.SetConfigRoute(kExchangeTestPath, {answer});
    MakeClient(server.Url(kExchangeTestPath));
    WriteCache(answer.body);
    Configure();

    // The cache is dispatched by the first read; the same text from the server is not again.
    EXPECT_EQ(record.Completed(), (std::vector<std::string>{"0 1 -1", "1 0 200"}));
    EXPECT_EQ(record.Keys(), (std::vector<std::string>{"analytics:0", "prefs:0"}));
    EXPECT_EQ(client->GetState(), kConnectStateRunning);
    EXPECT_EQ(client->m_AppRunningInterval, 45);
}

TEST_F(ConnectConfigClientTest, AFailedDownloadKeepsTheCachedDocument)
{
    const ConfigAnswer cached = ConfigAnswer::Document(kExchangeTestConnect, "", "{\"greeting\":\"cached\"}");
    struct Case
    {
        ConfigAnswer answer;
        const char* completion;
    };
    // The completion reads "responded changed code". An HTTP error counts as a response and
    // carries its status, while a connection closed without an answer gives 0 and code 0. The
    // middle 0 is the same throughout, because the second read finds the cached text again.
    const Case cases[] = {
        {ConfigAnswer::Failure(500, "{\"error\":\"server\"}"), "1 0 500"},
        {ConfigAnswer::Failure(404, "not here"), "1 0 404"},
        {ConfigAnswer::NoAnswer(), "0 0 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.completion);
        server.SetConfigRoute(kExchangeTestPath, {c.answer});
        // The record outlives each case's client, so the entries of the last case have to go
        // before the new client's reads add theirs. They would otherwise also end Configure's wait
        // early.
        record.completed.clear();
        record.keys.clear();
        MakeClient(server.Url(kExchangeTestPath));
        WriteCache(cached.body);
        Configure();
        // (The transport may send a request again once when its connection is closed unanswered.)
        EXPECT_GE(server.Recorded(kExchangeTestPath).size(), 1u);
        EXPECT_EQ(record.Completed(), (std::vector<std::string>{"0 1 -1", c.completion}));
        // The cached document was built without an analytics part, so of the two keys listened to
        // only "prefs" is called, and only for the first read.
        EXPECT_EQ(record.Keys(), (std::vector<std::string>{"prefs:0"}));
        EXPECT_EQ(CachedText(), cached.body);
        EXPECT_EQ(client->GetState(), kConnectStateRunning);
        EXPECT_EQ(client->m_AppRunningInterval, 45);
        // Ends this case's client before the next one is built and before the route changes.
        client.reset();
    }
}

TEST_F(ConnectConfigClientTest, WithoutCacheOrServerTheDefaultsApplyAndTheClientRuns)
{
    MakeClient("");
    Configure();
    // Neither read finds a text, so neither reports a change. The code is -1 for the read of the
    // cache and 0 for a download that got no response.
    EXPECT_EQ(record.Completed(), (std::vector<std::string>{"0 0 -1", "0 0 0"}));
    EXPECT_TRUE(record.Keys().empty());
    EXPECT_EQ(client->GetState(), kConnectStateRunning);
    // The first entry of the default interval list. The event version below is 1 because no
    // document named a protocol version.
    EXPECT_EQ(client->m_AppRunningInterval, 60);
    EXPECT_EQ(client->GetEventVersion(), 1);
    const VeltoEngine::CloudWebService::CloudServiceConfig& dispatch = client->GetHandler()->GetConfig();
    EXPECT_STREQ(dispatch.format1Url.c_str(), kConnectDefaultEventsUrl);
    EXPECT_STREQ(dispatch.format2Url.c_str(), kConnectDefaultNewEventsUrl);
    EXPECT_EQ(dispatch.eventsPerPost, 30u);
    // 30 days in seconds: 30 * 86400 = 2592000.
    EXPECT_EQ(dispatch.sessionExpiry, 2592000u);
    EXPECT_EQ(dispatch.continuousRequestLimit, 20u);
    EXPECT_EQ(dispatch.continuousRequestPause, 60u);
    EXPECT_EQ(std::vector<uint32_t>(dispatch.retryDelays.begin(), dispatch.retryDelays.end()), (std::vector<uint32_t>{1, 2, 30, 60, 120, 300}));
}

TEST_F(ConnectConfigClientTest, TestEventUrlsWinAndADisabledConnectKeyPausesTheClient)
{
    server.SetConfigRoute(kExchangeTestPath, {ConfigAnswer::Document("{\"enabled\":false,\"events_end_point\":\"http://127.0.0.1:1/a\"}", "", "")});
    MakeClient(server.Url(kExchangeTestPath));
    // Both overrides are set before the pass, because the handler's URLs are settled when the
    // configuration is applied.
    client->m_EventsUrlOverride = "http://127.0.0.1:1/test";
    client->m_NewEventsUrlOverride = "http://127.0.0.1:1/test2";
    Configure();
    EXPECT_EQ(client->GetState(), kConnectStatePaused);
    EXPECT_FALSE(client->m_ConnectEnabled);

    // Enabled again by the next document: the pass that follows runs, with the test URLs.
    server.SetConfigRoute(kExchangeTestPath, {ConfigAnswer::Document("{\"enabled\":true,\"events_end_point\":\"http://127.0.0.1:1/a\"}", "", "")});
    record.completed.clear();
    // Marks the session as new, so that leaving the paused state goes through the configuring
    // state again, as Configure asserts. A resume within the same session would go straight to
    // running and not see the new document.
    client->m_SessionChanged = true;
    Configure();
    EXPECT_EQ(client->GetState(), kConnectStateRunning);
    const VeltoEngine::CloudWebService::CloudServiceConfig& dispatch = client->GetHandler()->GetConfig();
    EXPECT_STREQ(dispatch.format1Url.c_str(), "http://127.0.0.1:1/test");
    EXPECT_STREQ(dispatch.format2Url.c_str(), "http://127.0.0.1:1/test2");
    // The overrides affect what the handler is given. The configuration itself keeps the URL the
    // document named.
    EXPECT_STREQ(client->GetConnectConfig().eventsEndPoint.c_str(), "http://127.0.0.1:1/a");
}

TEST_F(ConnectConfigClientTest, AStepQueuedForAClientThatIsGoneDoesNothing)
{
    server.SetConfigRoute(kExchangeTestPath, {ConfigAnswer::Document("{}", "", "")});
    MakeClient(server.Url(kExchangeTestPath));
    ASSERT_TRUE(client->RequestState(kConnectStateRunning));
    // The first read has queued the request to the main thread, which has not run it yet.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits without running the main-thread callbacks on purpose, so the queued request step is
    // still pending when the client is destroyed below.
    while (record.Completed().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(record.Completed().size(), 1u);
    client.reset();
    // The pending step now runs with its client gone. The frames after it would give a request
    // time to reach the endpoint if one had been made.
    GetBackgroundWorker()->RunMainThreadCallbacks();
    for (int frame = 0; frame < 20; ++frame)
        CloudWebServicesUpdateStep();
    EXPECT_TRUE(server.Recorded(kExchangeTestPath).empty());
}

TEST_F(ConnectConfigClientTest, APassPausedWhileDownloadingIsAppliedAndTheResumedClientRuns)
{
    server.SetConfigRoute(kExchangeTestPath, {ConfigAnswer::Document(kExchangeTestConnect, "", "")});
    // The request is still recorded while the hold is on, which lets the test see that the
    // download has begun and pause the client before the pass ends.
    server.HoldRecording(kExchangeTestPath, true);
    MakeClient(server.Url(kExchangeTestPath));
    ASSERT_TRUE(client->RequestState(kConnectStateRunning));
    // Runs frames until the condition holds or 30 seconds have passed, then evaluates it once
    // more, so a time-out comes back as false and fails the caller's assertion.
    auto pumpUntil = [&](auto condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
        {
            GetBackgroundWorker()->RunMainThreadCallbacks();
            CloudWebServicesUpdateStep();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    };
    ASSERT_TRUE(pumpUntil([&] { return server.Recorded(kExchangeTestPath).size() == 1; }));
    ASSERT_TRUE(client->RequestState(kConnectStatePaused));
    server.HoldRecording(kExchangeTestPath, false);
    ASSERT_TRUE(pumpUntil([&] { return client->IsConfigApplied(); }));
    // Applying the configuration does not by itself bring a paused client back to running,
    // although its values are already in force.
    EXPECT_EQ(client->GetState(), kConnectStatePaused);
    EXPECT_EQ(client->m_AppRunningInterval, 45);

    // Resumed in the same session: running, without another download.
    ASSERT_TRUE(client->RequestState(kConnectStateRunning));
    EXPECT_EQ(client->GetState(), kConnectStateRunning);
    // Extra frames give an unwanted second download the chance to show up in the count below.
    for (int frame = 0; frame < 20; ++frame)
        CloudWebServicesUpdateStep();
    EXPECT_EQ(server.Recorded(kExchangeTestPath).size(), 1u);
}
