// The game's web transfers in the player started as main starts it, against the loopback server:
// text, empty and missing pages, a stalled page with its time-out periods of engine time, a picture,
// a PUT and a DELETE echo, the header pairs sent, the empty-address and unsupported-kind failures,
// and every routine's web request disposed of when it ends.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "GameScripts/Game/Core/TestPanels.h"
#include "GameScripts/Game/Core/WebTransfer.h"
#include "GameScripts/Game/GameScripts.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "Modules/VeltoWebRequest/Public/VeltoWebRequest.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Jobs/BackgroundWorker.h"
#include "Testing/HttpServer/HttpServer.h"

namespace
{
    namespace ve = VeltoEngine;

    // A 2 x 1 RGB PNG.
    const std::string kTransferPng(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x01\x08\x02\x00\x00\x00\x7b\x40\xe8\xdd\x00"
        "\x00\x00\x0f\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xc0\xf0\x9f\x01\x00\x07\xff\x01\xff\x01\x7f\x89\xa7\x00\x00\x00\x00\x49\x45\x4e\x44"
        "\xae\x42\x60\x82",
        72);

    // Copies a managed string into a std::string and frees the converted text. A null string
    // becomes "<null>", which keeps it apart from an empty one in the checks.
    std::string TransferTestText(managed::String* text)
    {
        if (text == nullptr)
            return "<null>";
        char* utf8 = managed::StringToUtf8(text);
        std::string copy(utf8);
        managed::FreeText(utf8);
        return copy;
    }

    // What the request's events delivered.
    struct TransferSeen
    {
        std::vector<std::string> completed, failed;
        // One entry for each headers event, holding the name and value pairs of that answer.
        std::vector<std::vector<std::pair<std::string, std::string>>> headers;
        std::vector<ve::Texture2D*> images;
        // Stays at -1 until a failure arrives; a later failure overwrites the earlier time.
        float failedAt = -1.0f;  // engine time of the last failure
        // Counts events, not their contents: a headers event with five pairs adds one. A plain
        // successful GET of a page with text therefore gives 2, one for the text and one for the
        // headers.
        size_t Count() const { return completed.size() + failed.size() + headers.size() + images.size(); }
    };
    // Global because the listeners are plain functions bound without a target object. SetUp clears
    // it, and tests with several phases clear it again between them, so counts always belong to
    // the current phase.
    TransferSeen g_TransferSeen;

    // Has no members of its own; it gives the free functions below a managed class to be declared
    // on, so that delegates can be made from them.
    class TransferTestListener : public managed::Object
    {
    };
    void TransferOnCompleted(managed::String* text) { g_TransferSeen.completed.push_back(TransferTestText(text)); }
    void TransferOnFailed(managed::String* text)
    {
        g_TransferSeen.failed.push_back(TransferTestText(text));
        // Read inside the event, so it is the engine time of the failure itself and not of the
        // later moment when a test notices it.
        g_TransferSeen.failedAt = ve::Time_get_time();
    }
    void TransferOnHeaders(managed::Object* headers)
    {
        // Walks the dictionary's storage directly. m_Used bounds the slots to visit, not the pairs
        // present: a slot whose m_Next value is -1 is skipped. Keys, values and m_Next share one
        // index.
        auto* store = static_cast<managed::KeyedStoreObject*>(headers);
        std::vector<std::pair<std::string, std::string>> pairs;
        for (int32_t i = 0; i < store->m_Used; ++i)
        {
            if (*static_cast<const int32_t*>(managed::ArrayElementAddress(store->m_Next, sizeof(int32_t), size_t(i))) == -1)
                continue;
            pairs.emplace_back(TransferTestText(static_cast<managed::String*>(managed::ArrayGetRef(store->m_Keys, size_t(i)))),
                               TransferTestText(static_cast<managed::String*>(managed::ArrayGetRef(store->m_Values, size_t(i)))));
        }
        // The pairs are already std::string copies, so they stay readable whatever happens to the
        // managed dictionary after the event.
        g_TransferSeen.headers.push_back(pairs);
    }
    void TransferOnImage(ve::Texture2D* texture) { g_TransferSeen.images.push_back(texture); }

    // Builds Dictionary<String, String>. The listener's declared parameter and the delegate's
    // argument both come from here, which keeps the two types the same.
    managed::Class* TransferDictionaryClass()
    {
        managed::Class* string = managed::GetCoreClass("System", "String");
        managed::Class* const arguments[] = {string, string};
        return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "Dictionary`2"), arguments, 2);
    }

    // Declares the listener class with one method for each event. TransferListener later finds
    // them by these exact names and a parameter count of one, so a rename has to be made in both
    // places.
    void TransferDeclareListener(managed::Image* image)
    {
        using namespace managed;
        auto listener = DeclareClass<TransferTestListener>(image, "TransferTests", "Listener", nullptr);
        listener.Method<&TransferOnCompleted>("OnCompleted");
        listener.Method<&TransferOnFailed>("OnFailed");
        // The C++ function takes a plain managed::Object, which says nothing of the dictionary, so
        // the parameter's type is stated explicitly.
        listener.Method<&TransferOnHeaders>("OnHeaders").Param(0, TransferDictionaryClass());
        listener.Method<&TransferOnImage>("OnImage");
    }

    // Makes a one-argument action delegate for a listener method. The null target goes with
    // methods that are free functions. The argument class has to match the event it is added to:
    // String for text and errors, the dictionary for headers, Texture2D for pictures.
    managed::Delegate* TransferListener(const char* method, managed::Class* argument)
    {
        managed::Class* klass = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "TransferTests", "Listener");
        managed::Class* action = managed::ClassInflate(ve::Events::VeltoAction1Definition(), &argument, 1);
        return managed::DelegateNew(action, nullptr, managed::ClassGetMethodFromName(klass, method, 1));
    }

    // One player for this file's tests and every repetition of them, with the game's scripts and the
    // host that runs every transfer, on an object of its own in the running scene.
    WiredPlayer* s_WebTransferPlayer = nullptr;
    ::testing::Environment* const s_WebTransferPlayerEnvironment = ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(
        VELTO_SAMPLE_BUNDLE, s_WebTransferPlayer,
        WiredPlayerSteps{[] {
                             // Both registrations fill Assembly-CSharp.dll's side of the runtime;
                             // the listener lookup by image, namespace and name depends on the
                             // second.
                             RegisterGameScripts();
                             managed::RegisterImageContents("Assembly-CSharp.dll", &TransferDeclareListener);
                         },
                         [] {
                             ve::GameObject* holder = ve::GameObject_New(managed::StringNew("TransferHost"));
                             ASSERT_NE(nullptr, ve::GameObject_AddComponent<TransferHost>(holder));
                             ASSERT_TRUE(ve::Object_op_Implicit(TransferHost::GetInstance()));
                         }}));

    // Each test gets its own server with the same routes, while the player is shared. Anything a
    // test changes in the player, such as the time scale, therefore has to be put back, whereas
    // echo records begin empty with each server.
    class WebTransferTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            g_TransferSeen = TransferSeen{};
            ve::Time_set_timeScale(1.0f);
            ASSERT_TRUE(server.Start());
            HttpRoute text;
            text.body = "hello";
            text.headers.push_back({"Content-Type", "text/plain"});
            text.headers.push_back({"X-Test", "yes"});
            server.SetRoute("/text", text);
            // No body is set, just a header, so the headers event has something to deliver while
            // there is no text.
            HttpRoute empty;
            empty.headers.push_back({"X-Empty", "1"});
            server.SetRoute("/empty", empty);
            HttpRoute missing;
            missing.status = 404;
            missing.body = "none";
            server.SetRoute("/missing", missing);
            HttpRoute stall;
            stall.kind = HttpRoute::kStall;
            server.SetRoute("/stall", stall);
            HttpRoute picture;
            picture.body = kTransferPng;
            picture.headers.push_back({"Content-Type", "image/png"});
            server.SetRoute("/picture.png", picture);
            HttpRoute echo;
            echo.kind = HttpRoute::kEcho;
            echo.echoBody = true;
            server.SetRoute("/echo", echo);
        }
        void TearDown() override
        {
            // Repeated here because a failed ASSERT in the time-out test returns before that test
            // restores the scale, and the next test would inherit the fast clock.
            ve::Time_set_timeScale(1.0f);
            server.Stop();
        }

        // A request with a listener on each of its events.
        static TransferRequest* NewListenedRequest()
        {
            // The events belong to the request, so listeners stay attached when it is configured
            // or sent again. Tests reuse one request for several transfers and need no new
            // listeners.
            TransferRequest* request = NewTransferRequest();
            managed::Class* string = managed::GetCoreClass("System", "String");
            ve::Events::VeltoEvent1_AddListener(TransferRequest_get_completedEvent(request), TransferListener("OnCompleted", string));
            ve::Events::VeltoEvent1_AddListener(TransferRequest_get_failedEvent(request), TransferListener("OnFailed", string));
            ve::Events::VeltoEvent1_AddListener(TransferRequest_get_headersEvent(request), TransferListener("OnHeaders", TransferDictionaryClass()));
            ve::Events::VeltoEvent1_AddListener(TransferRequest_get_imageEvent(request), TransferListener("OnImage", managed::ClassOf<ve::Texture2D>()));
            return request;
        }
        // Runs frames (about pauseMs apart) until the condition holds; false when seconds of real
        // time passed first.
        static bool RunFramesUntil(const std::function<bool()>& done, double seconds = 20.0, int pauseMs = 2)
        {
            // The limit is real time, unaffected by the engine's time scale. The condition is
            // tested before the deadline and before any frame, so one that already holds returns
            // true without running a frame.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (!done())
            {
                if (std::chrono::steady_clock::now() > deadline)
                    return false;
                // Firing the display link drives a frame by hand; callbacks queued for the main
                // thread are run after it, so a finished transfer can be noticed by a following
                // frame.
                s_WebTransferPlayer->Controller().DisplayLink()->Fire();
                GetBackgroundWorker()->RunMainThreadCallbacks();
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            }
            return true;
        }
        // A few frames more, then no native request may be left alive.
        static bool NoRequestsLive() { return RunFramesUntil([] { return VeltoWebRequestManager::GetLiveRequestCount() == 0; }, 10.0); }
        // Runs a fixed number of frames with no condition. Tests use it to give an unwanted event
        // time to arrive before checking that none did.
        static void RunFrames(int count)
        {
            for (int i = 0; i < count; ++i)
            {
                s_WebTransferPlayer->Controller().DisplayLink()->Fire();
                GetBackgroundWorker()->RunMainThreadCallbacks();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        // Makes a new managed string from the server's address for the path, so it is usable once
        // SetUp has started the server.
        managed::String* Url(const char* path) { return managed::StringNew(server.Url(path).c_str()); }

        HttpServer server;
    };
}

TEST_F(WebTransferTest, AGetDeliversTheTextAndTheResponseHeadersAndSendsTheHeaderPairs)
{
    TransferRequest* request = NewListenedRequest();
    // After the address come the method kind, the body, the number of time-out periods and the
    // length of one period. In these tests kind 0 is a GET, 2 a PUT, 3 a DELETE and 5 a picture
    // download.
    TransferRequest_Configure(request, Url("/text"), 0, managed::StringEmpty(), 0, 0.0f);
    TransferRequest_Send(request);
    // Waits for two events of whichever sort, so the order of text and headers does not matter,
    // and the checks below tell which ones came.
    ASSERT_TRUE(RunFramesUntil([] { return g_TransferSeen.Count() >= 2; }));
    ASSERT_EQ(1u, g_TransferSeen.completed.size());
    EXPECT_EQ("hello", g_TransferSeen.completed[0]);
    ASSERT_EQ(1u, g_TransferSeen.headers.size());
    bool sawTestHeader = false;
    // The server may send other headers as well, so the test looks for its own pair and does not
    // compare the whole list.
    for (const auto& [name, value] : g_TransferSeen.headers[0])
        sawTestHeader |= name == "X-Test" && value == "yes";
    EXPECT_TRUE(sawTestHeader);
    EXPECT_TRUE(g_TransferSeen.failed.empty());
    EXPECT_TRUE(NoRequestsLive());

    // The header pairs go out with the request.
    g_TransferSeen = TransferSeen{};
    // The finished request is used again with its fields changed directly; the next Send picks up
    // the new header and address without another Configure.
    managed::DictionaryAddRef(request->headers, managed::StringNew("X-Game"), managed::StringNew("runner"));
    request->url = Url("/echo");
    TransferRequest_Send(request);
    ASSERT_TRUE(RunFramesUntil([] { return !g_TransferSeen.completed.empty(); }));
    const std::vector<EchoRecord> echoes = server.Echoes();
    // The earlier GET of /text went to an ordinary route and left no echo record, so exactly one
    // is expected.
    ASSERT_EQ(1u, echoes.size());
    EXPECT_EQ("GET", echoes[0].method);
    EXPECT_EQ("runner", echoes[0].Header("X-Game"));
    EXPECT_TRUE(NoRequestsLive());
}

TEST_F(WebTransferTest, AnEmptyPageRaisesOnlyTheHeadersAndAMissingPageFailsWithItsErrorAndAddress)
{
    TransferRequest* request = NewListenedRequest();
    TransferRequest_Configure(request, Url("/empty"), 0, managed::StringEmpty(), 0, 0.0f);
    TransferRequest_Send(request);
    ASSERT_TRUE(RunFramesUntil([] { return g_TransferSeen.Count() >= 1; }));
    // The headers event has already ended the wait; three more frames would let a late text event
    // show up before its absence is checked.
    RunFrames(3);
    EXPECT_TRUE(g_TransferSeen.completed.empty());
    EXPECT_EQ(1u, g_TransferSeen.headers.size());
    EXPECT_TRUE(g_TransferSeen.failed.empty());

    g_TransferSeen = TransferSeen{};
    request->url = Url("/missing");
    TransferRequest_Send(request);
    ASSERT_TRUE(RunFramesUntil([] { return !g_TransferSeen.failed.empty(); }));
    // The failure text is the error, then the separator, then the address. The error's wording is
    // not fixed here, so the test compares the tail and requires the message to be strictly longer
    // than it, which proves that some error text comes first.
    const std::string suffix = std::string(GameCore::kTransferSeparator) + server.Url("/missing");
    const std::string& message = g_TransferSeen.failed[0];
    ASSERT_GT(message.size(), suffix.size());
    EXPECT_EQ(suffix, message.substr(message.size() - suffix.size())) << message;
    EXPECT_EQ(std::string::npos, message.find("none")) << message;  // the error text, not the page's body
    EXPECT_TRUE(g_TransferSeen.completed.empty());
    EXPECT_TRUE(NoRequestsLive());
}

TEST_F(WebTransferTest, ASilentServerFailsWithTheTimeOutTextAfterTheAllowedPeriodsOfEngineTime)
{
    struct Case
    {
        int32_t periods;
        float expectedSeconds;
    };
    // Two periods of 4 seconds make 8. A count of 0 still waits one full period, hence 4 and not
    // an immediate failure.
    for (const Case c : {Case{2, 8.0f}, Case{0, 4.0f}})
    {
        SCOPED_TRACE(c.periods);
        g_TransferSeen = TransferSeen{};
        // A fast engine clock: about 0.1 s of engine time a frame.
        ve::Time_set_timeScale(20.0f);
        TransferRequest* request = NewListenedRequest();
        TransferRequest_Configure(request, Url("/stall"), 0, managed::StringEmpty(), c.periods, 4.0f);
        // Taken before Send, so the measured wait cannot come out short by the time spent sending.
        const float sentAt = ve::Time_get_time();
        TransferRequest_Send(request);
        // Each period ends on the first frame past its time and the next starts afresh there, so the
        // time-out comes late by at most one frame's engine time a period (large on a slow machine at
        // this time scale).
        float previous = sentAt, largestStep = 0.0f;
        // The condition doubles as a probe: it runs once between frames and keeps the largest jump
        // in engine time. With a 5 ms pause at scale 20 a frame moves the clock by at least about
        // 0.1 seconds, if the engine does not cap it.
        ASSERT_TRUE(RunFramesUntil(
            [&] {
                const float now = ve::Time_get_time();
                largestStep = std::max(largestStep, now - previous);
                previous = now;
                return !g_TransferSeen.failed.empty();
            },
            30.0, 5));
        EXPECT_EQ(GameCore::kTransferTimeoutText + server.Url("/stall"), g_TransferSeen.failed[0]);
        const float waited = g_TransferSeen.failedAt - sentAt;
        EXPECT_GE(waited, c.expectedSeconds - 0.05f);
        // The allowance grows with the periods. With a largest step of 0.1, two periods may take
        // up to 8 + 2 x 0.1 + 0.05 = 8.25 seconds. A count of 0 is raised to one period, giving 4
        // + 0.1 + 0.05 = 4.15.
        EXPECT_LE(waited, c.expectedSeconds + float(std::max(c.periods, 1)) * largestStep + 0.05f);
        ve::Time_set_timeScale(1.0f);
        EXPECT_TRUE(NoRequestsLive());
    }
}

TEST_F(WebTransferTest, APutCarriesItsBytesAndADeleteRunsWithoutHandlers)
{
    TransferRequest* request = NewListenedRequest();
    const std::string payload = "{\"a\":61,\"b\":10}";
    // A PUT takes its body as a byte array, where the other calls pass a string. The array is as
    // long as the payload, without a terminating zero, so the echoed body can be compared byte for
    // byte.
    managed::Array* bytes = managed::ArrayNew(managed::GetCoreClass("System", "Byte"), payload.size());
    std::memcpy(managed::ArrayElementAddress(bytes, 1, 0), payload.data(), payload.size());
    TransferRequest_Configure(request, Url("/echo"), 2, bytes, 0, 0.0f);
    TransferRequest_Send(request);
    ASSERT_TRUE(RunFramesUntil([] { return !g_TransferSeen.completed.empty(); }));
    std::vector<EchoRecord> echoes = server.Echoes();
    ASSERT_EQ(1u, echoes.size());
    EXPECT_EQ("PUT", echoes[0].method);
    EXPECT_EQ(payload, echoes[0].body);
    EXPECT_TRUE(NoRequestsLive());

    g_TransferSeen = TransferSeen{};
    TransferRequest_Configure(request, Url("/echo"), 3, managed::StringEmpty(), 0, 0.0f);
    TransferRequest_Send(request);
    // A DELETE raises no event to wait for, so the server's own records are watched. The PUT's
    // record is still there, which makes the DELETE the second, at index 1.
    ASSERT_TRUE(RunFramesUntil([&] { return server.Echoes().size() == 2; }));
    RunFrames(5);
    EXPECT_EQ("DELETE", server.Echoes()[1].method);
    EXPECT_EQ(0u, g_TransferSeen.Count());  // no download handler: no event
    EXPECT_TRUE(NoRequestsLive());
}

TEST_F(WebTransferTest, APictureArrivesAsAReadableTexture)
{
    TransferRequest* request = NewListenedRequest();
    TransferRequest_Configure(request, Url("/picture.png"), 5, managed::StringEmpty(), 0, 0.0f);
    TransferRequest_Send(request);
    // A failure ends the wait too, so a broken download is reported at once by the next check and
    // not after the full 20 seconds.
    ASSERT_TRUE(RunFramesUntil([] { return !g_TransferSeen.images.empty() || !g_TransferSeen.failed.empty(); }));
    ASSERT_EQ(1u, g_TransferSeen.images.size());
    ve::Texture2D* texture = g_TransferSeen.images[0];
    // The served picture is 2 pixels wide, so this width shows that the PNG was really decoded.
    EXPECT_EQ(2, ve::Texture_get_width(texture));
    EXPECT_TRUE(ve::Texture2D_IsReadable(texture));
    EXPECT_TRUE(NoRequestsLive());
}

TEST_F(WebTransferTest, AnEmptyAddressOrAnUnsupportedKindFailsWithoutARequest)
{
    TransferRequest* request = NewListenedRequest();
    TransferRequest_Configure(request, Url("/text"), 0, managed::StringEmpty(), 1, 2.0f);
    // Every argument differs from the accepted configuration above, so if the refused call stored
    // even one of the fields compared below, its check would fail.
    TransferRequest_Configure(request, managed::StringEmpty(), 3, managed::StringNew("body"), 5, 9.0f);
    // No frame has run since the call: the failure is raised inside Configure itself.
    ASSERT_EQ(1u, g_TransferSeen.failed.size());
    EXPECT_EQ(GameCore::kTransferEmptyAddressText, g_TransferSeen.failed[0]);
    // The earlier configuration stays.
    EXPECT_EQ(server.Url("/text"), TransferTestText(request->url));
    EXPECT_EQ(0, request->methodKind);
    EXPECT_EQ(1, request->timeoutCount);
    EXPECT_FLOAT_EQ(2.0f, request->timeout);

    TransferRequest* unsent = NewListenedRequest();
    TransferRequest_Send(unsent);  // a new request has no address
    // The record was not cleared, so the refused Configure and this Send add up to two. Again no
    // frame is needed.
    EXPECT_EQ(2u, g_TransferSeen.failed.size());

    // 4 lies between the kinds used by the other tests, 6 lies above them and -1 below, so a
    // simple range check on the kind would not be enough to pass.
    for (int32_t kind : {4, 6, -1})
    {
        SCOPED_TRACE(kind);
        g_TransferSeen = TransferSeen{};
        TransferRequest_Configure(request, Url("/echo"), kind, managed::StringEmpty(), 0, 0.0f);
        TransferRequest_Send(request);
        ASSERT_TRUE(RunFramesUntil([] { return !g_TransferSeen.failed.empty(); }));
        EXPECT_EQ(GameCore::kTransferUnsupportedKindText + std::to_string(kind), g_TransferSeen.failed[0]);
    }
    // The address was the echo route, so a request that had gone out for one of the three kinds
    // would have left a record here.
    EXPECT_TRUE(server.Echoes().empty());
    // Checked without running further frames, unlike NoRequestsLive: there should be no request
    // that still needs cleaning up.
    EXPECT_EQ(0u, VeltoWebRequestManager::GetLiveRequestCount());
}

// The transfer test scene's component: its picture becomes its material's main texture, its upload
// is the JSON body in UTF-8, and every header of an answer is one line of its log.
TEST_F(WebTransferTest, TheTransferTestPanelShowsThePictureAndUploadsItsJsonBody)
{
    ve::Shader* shader = ve::Shader_Find(managed::StringNew("Hidden/BlitCopy"));
    ASSERT_NE(nullptr, shader);
    // ObjectNew and the constructor are separate steps here; the material is not ready for use
    // until Material_ctor has given it its shader.
    auto* material = static_cast<ve::Material*>(managed::ObjectNew(managed::ClassOf<ve::Material>()));
    ve::Material_ctor(material, shader);
    // Added to an inactive object: its Start (the download) waits for the addresses.
    ve::GameObject* holder = ve::GameObject_New(managed::StringNew("TransferTestPanel"));
    ve::GameObject_SetActive(holder, false);
    managed::Class* panelClass = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", "TransferTest");
    // The component is added through its managed type, as found by name, and comes back as a
    // general component. The cast goes by way of managed::Object to reach the panel's C++ type.
    auto* panel = static_cast<TransferTest*>(static_cast<managed::Object*>(ve::GameObject_AddComponent(holder, managed::ClassGetSystemType(panelClass))));
    ASSERT_NE(nullptr, panel);
    panel->targetMaterial = material;
    panel->pictureAddress = Url("/picture.png");
    panel->uploadAddress = Url("/echo");
    // Activation lets Start run, so the material and both addresses have to be in place before
    // this line.
    ve::GameObject_SetActive(holder, true);
    ASSERT_TRUE(RunFramesUntil([&] { return ve::Object_op_Implicit(ve::Material_get_mainTexture(material)); }));
    EXPECT_EQ(2, ve::Texture_get_width(ve::Material_get_mainTexture(material)));

    panel->UploadJson();
    ASSERT_TRUE(RunFramesUntil([&] { return !server.Echoes().empty(); }));
    // The picture came from an ordinary route, so the first echo is the upload. The text is
    // compared exactly, including the order of the fields and the lack of spaces.
    EXPECT_EQ("{\"first\":61,\"second\":10}", server.Echoes()[0].body);
    EXPECT_EQ("PUT", server.Echoes()[0].method);
    EXPECT_TRUE(NoRequestsLive());
    // The player outlives this test, so the panel's object is destroyed here, once its requests
    // are gone, and does not stay in the scene for later tests.
    ve::Object_Destroy(holder);
}
