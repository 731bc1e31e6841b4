// The request's core, headers, redirects, local files and handlers, against the loopback server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "Modules/VeltoWebRequest/Public/Transports.h"
#include "Modules/VeltoWebRequest/Public/VeltoWebRequest.h"
#include "Modules/VeltoWebRequest/Tests/WebRequestTestSupport.h"
#include "Modules/VeltoWebRequest/WebRequestLayer.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Testing/Harness/EngineTestEnvironment.h"
#include "Testing/HttpServer/HttpServer.h"

namespace
{
    // Brings up what a request needs for the whole test program: files, jobs, then the web request
    // module. Teardown goes the other way, because the steps of requests run on the job system and
    // the module has to stop before its workers go.
    class WebRequestEnvironment : public EngineTestEnvironment
    {
    public:
        void SetUp() override
        {
            // Another part of the test program may have made the file system already, so it is
            // created only when absent.
            if (GetFileSystem() == nullptr)
                CreateFileSystem();
            CreateJobSystem();
            InstallWebRequestLayer();
            VeltoWebRequestModuleInitialize();
        }
        void TearDown() override
        {
            VeltoWebRequestModuleCleanup();
            DestroyJobSystem();
        }
    };
    VELTO_TEST_ENVIRONMENT(WebRequestEnvironment);

    class WebRequestTest : public ::testing::Test
    {
    protected:
        // Each test has its own server, so routes, recorded paths and echoes start out empty and a
        // test may compare their counts with plain numbers.
        void SetUp() override { ASSERT_TRUE(server.Start()); }

        // Sends a GET (or what configure sets up) to the path with a buffer handler and waits.
        template<class Configure>
        void Run(SentRequest& sent, const std::string& url, Configure configure)
        {
            // An ASSERT that fails in here leaves this helper but not the test that called it, so
            // the checks after a failed Run still execute and report failures of their own.
            sent.request = VeltoWebRequest::Create();
            sent.download = VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
            ASSERT_EQ(0u, sent.request->SetUrl(url.c_str()));
            ASSERT_EQ(0u, sent.request->SetDownloadHandler(sent.download));
            // Configuring comes after the default URL and handler, so a test can replace them, and
            // before Send, after which the setters answer 31.
            configure(*sent.request);
            ASSERT_EQ(0u, sent.request->Send());
            ASSERT_TRUE(WaitForRequest(*sent.request));
        }
        void Run(SentRequest& sent, const std::string& url)
        {
            Run(sent, url, [](VeltoWebRequest&) {});
        }

        HttpServer server;
    };

    // The caller owns the reference this returns. A request takes its own in SetUploadHandler, so
    // a test releases this one when it no longer needs the handler.
    UploadHandlerRaw* NewRaw(const std::string& bytes) { return VELTO_NEW(UploadHandlerRaw, kMemWebRequest, bytes.data(), bytes.size()); }

    HttpRoute Fixed(int status, const std::string& body, bool withLength = true)
    {
        HttpRoute route;
        route.status = status;
        route.body = body;
        route.withLength = withLength;
        return route;
    }

    HttpRoute Echo()
    {
        HttpRoute route;
        route.kind = HttpRoute::kEcho;
        return route;
    }
}

// The texts are written out again here, so a message that moved or changed in the table shows up
// as a mismatch with its code.
TEST(WebRequestErrors, EveryCodeFrom2To38HasItsTextAndNoOtherCodeHasOne)
{
    const char* texts[] = {"Unknown Error", "Backend Initialization Error", "Unsupported Protocol", "Malformed URL", "Cannot resolve proxy",
                           "Cannot resolve destination host", "Cannot connect to destination host", "Access denied", "Generic/unknown HTTP error",
                           "Unable to write data", "Unable to read data", "Out of memory", "Request timeout", "Error during HTTP POST transmission",
                           "Unable to complete SSL connection", "Request aborted", "Redirect limit exceeded", "Received no data in response",
                           "Destination host does not support SSL", "Failed to transmit data", "Failed to receive data",
                           "Destination host has an erroneous SSL certificate", "Unable to load SSL Cipher for verification", "SSL CA certificate error",
                           "Unrecognized content-encoding", "Login failed", "SSL shutdown failed", "Redirect limit is invalid",
                           "Encountered invalid redirect (missing Location header?)", "Cannot modify request at this time",
                           "Header name contains invalid characters", "Header value contains invalid characters",
                           "Cannot override system-specified headers", "Request already transmitted", "Invalid HTTP Method", "Not implemented",
                           "No Internet Connection"};
    // Codes 2 to 38 inclusive make 38 - 2 + 1 = 37 texts.
    ASSERT_EQ(37u, sizeof(texts) / sizeof(texts[0]));
    for (uint32_t code = 2; code <= 38; ++code)
    {
        ASSERT_NE(nullptr, GetWebErrorString(code)) << code;
        EXPECT_STREQ(texts[code - 2], GetWebErrorString(code)) << code;
    }
    // 1 and 39 are the neighbours of the valid range and catch a bound that is off by one.
    for (uint32_t code : {0u, 1u, 39u, 1000u})
        EXPECT_EQ(nullptr, GetWebErrorString(code)) << code;
}

// Covers both sides of start-up: the frame step is installed in slot 10 and taken out by the
// clean-up, and a request made while the module is down is logged but still returned.
TEST(WebRequestModule, StartUpServesTheFrameStepAndCreatingBeforeItLogs)
{
    EXPECT_EQ(&VeltoWebRequestManager::Update, GetPlayerLoopCallbacks().steps[10]);
    VeltoWebRequestModuleCleanup();
    EXPECT_EQ(nullptr, GetPlayerLoopCallbacks().steps[10]);
    {
        WebRequestLogCapture log;
        VeltoWebRequest* request = VeltoWebRequest::Create();
        EXPECT_EQ(1u, log.Count("Cannot create web request without initializing the system"));
        // The request exists but was not registered, so the Release below also has to work for a
        // request that the manager does not know.
        EXPECT_EQ(0u, VeltoWebRequestManager::GetLiveRequestCount());
        request->Release();
    }
    // The environment sets the module up once for all tests, so it has to be running again before
    // this test ends.
    VeltoWebRequestModuleInitialize();
    VeltoWebRequest* request = VeltoWebRequest::Create();
    EXPECT_EQ(1u, VeltoWebRequestManager::GetLiveRequestCount());
    request->Release();
    // The last Release takes the request out of the manager's list at once, as nothing was sent
    // and no step holds a reference.
    EXPECT_EQ(0u, VeltoWebRequestManager::GetLiveRequestCount());
}

// 304 lies in the 3xx range but is not a redirect, so it ends as done with code 0. Statuses from
// 400 up end in the HTTP error state with code 10, and their body is still delivered to the
// handler, since a server often explains the error there.
TEST_F(WebRequestTest, StatusesEndInTheirStatesAndAnErrorBodyStillArrives)
{
    server.SetRoute("/ok", Fixed(200, "hello"));
    server.SetRoute("/not-modified", Fixed(304, ""));
    server.SetRoute("/missing", Fixed(404, "no such page"));
    server.SetRoute("/broken", Fixed(500, "oops", false));
    struct Case
    {
        const char* path;
        uint32_t state;
        uint64_t code;
        int64_t status;
        const char* body;
    } cases[] = {
        {"/ok", kWebRequestStateDone, 0, 200, "hello"},
        {"/not-modified", kWebRequestStateDone, 0, 304, ""},
        {"/missing", kWebRequestStateHttpError, 10, 404, "no such page"},
        {"/broken", kWebRequestStateHttpError, 10, 500, "oops"},
    };
    for (const Case& c : cases)
    {
        SentRequest sent;
        Run(sent, server.Url(c.path));
        EXPECT_EQ(c.state, sent.request->GetState()) << c.path;
        EXPECT_EQ(c.code, sent.request->GetResultCode()) << c.path;
        EXPECT_EQ(c.status, sent.request->GetResponseCode()) << c.path;
        EXPECT_EQ(c.body, sent.Body()) << c.path;
        EXPECT_TRUE(sent.download->IsDone()) << c.path;
        // Progress is 1 at the end even for 304, where no byte arrived.
        EXPECT_EQ(1.0f, sent.request->GetDownloadProgress());
    }
}

// An abort before the send leaves 17 as the result code. Send finds it, returns it and goes
// straight to the network error state, so no transport is created and the server sees no request.
TEST_F(WebRequestTest, AbortBeforeSendingFailsTheSendWithoutAConnection)
{
    server.SetRoute("/ok", Fixed(200, "hello"));
    VeltoWebRequest* request = VeltoWebRequest::Create();
    ASSERT_EQ(0u, request->SetUrl(server.Url("/ok").c_str()));
    request->Abort();
    EXPECT_EQ(17u, request->Send());
    EXPECT_EQ(kWebRequestStateNetworkError, request->GetState());
    EXPECT_TRUE(request->IsNetworkError());
    EXPECT_FALSE(request->HasTransport());
    EXPECT_TRUE(server.RequestedPaths().empty());
    request->Release();
}

// Separates the two refusals: sending again gives 35, and changing a request that has left the
// created state gives 31. Both hold while the request runs and after it has ended.
TEST_F(WebRequestTest, ASecondSendIsRefusedAndSettersStopAtTheSend)
{
    server.SetRoute("/ok", Fixed(200, "hello"));
    SentRequest sent;
    Run(sent, server.Url("/ok"));
    EXPECT_EQ(35u, sent.request->Send());
    uint32_t code = 0;
    // The native begin reports the same code as Send, through its out parameter, and gives no
    // operation that a caller would have to release.
    EXPECT_EQ(nullptr, BeginWebRequestNative(*sent.request, &code));
    EXPECT_EQ(35u, code);
    EXPECT_EQ(31u, sent.request->SetUrl("http://127.0.0.1/"));
    EXPECT_EQ(31u, sent.request->SetRequestHeader("A", "b"));
    EXPECT_EQ(31u, sent.request->SetMethod(kWebRequestPOST));
    EXPECT_EQ(31u, sent.request->SetDownloadHandler(nullptr));
    // One path on the server shows that neither refused send reached the network.
    EXPECT_EQ(1u, server.RequestedPaths().size());

    // Sending leaves the modifiable state before it returns: nothing can edit the request while the
    // first step has not run yet.
    VeltoWebRequest* request = VeltoWebRequest::Create();
    ASSERT_EQ(0u, request->SetUrl(server.Url("/ok").c_str()));
    ASSERT_EQ(0u, request->Send());
    EXPECT_FALSE(request->IsModifiable());
    EXPECT_EQ(31u, request->SetRequestHeader("A", "b"));
    EXPECT_EQ(35u, request->Send());
    ASSERT_TRUE(WaitForRequest(*request));
    request->Release();
}

namespace
{
    // Reports whatever progress it was given, so a test can feed in values outside 0 to 1 and see
    // what the operation makes of them.
    class FixedProgressDownload : public DownloadHandlerBuffer
    {
    public:
        explicit FixedProgressDownload(float progress) : m_Progress(progress) {}
        float GetProgress() override { return m_Progress; }
        float m_Progress;
    };
    // The upload counterpart. The base gets one byte of data, so this is not an empty upload.
    class FixedProgressUpload : public UploadHandlerRaw
    {
    public:
        explicit FixedProgressUpload(float progress) : UploadHandlerRaw("x", 1), m_Progress(progress) {}
        float GetProgress() const override { return m_Progress; }
        float m_Progress;
    };
}

// With both handlers the result is the mean, (0.8 + 0.6) / 2 = 0.7. A handler on its own counts in
// full, so 0.4 stays 0.4 and is not halved. No handler gives 0. The result is clamped: 1.5 becomes
// 1, and the mean of -1 and -0.5, -0.75, becomes 0.
TEST(WebRequestAsyncOperation, ProgressIsTheMeanOfThePresentHandlersClamped)
{
    struct Case
    {
        float download;
        float upload;
        bool withDownload;
        bool withUpload;
        float expected;
    } cases[] = {
        {0.8f, 0.6f, true, true, 0.7f}, {0.4f, 0.0f, true, false, 0.4f}, {0.0f, 0.25f, false, true, 0.25f},
        {0.0f, 0.0f, false, false, 0.0f}, {1.5f, 1.5f, true, true, 1.0f}, {-1.0f, -0.5f, true, true, 0.0f},
    };
    for (const Case& c : cases)
    {
        VeltoWebRequest* request = VeltoWebRequest::Create();
        // Both handlers are made in every case, attached or not, so the releases at the end are
        // the same for all rows.
        DownloadHandler* download = VELTO_NEW(FixedProgressDownload, kMemWebRequest, c.download);
        UploadHandler* upload = VELTO_NEW(FixedProgressUpload, kMemWebRequest, c.upload);
        if (c.withDownload)
        {
            ASSERT_EQ(0u, request->SetDownloadHandler(download));
        }
        if (c.withUpload)
        {
            ASSERT_EQ(0u, request->SetUploadHandler(upload));
        }
        VeltoWebRequestAsyncOperation* operation = VELTO_NEW(VeltoWebRequestAsyncOperation, kMemWebRequest, request);
        EXPECT_FLOAT_EQ(c.expected, operation->GetProgress());
        operation->Release();
        download->Release();
        upload->Release();
        request->Release();
    }
}

namespace
{
    // onMainThread starts true and can only turn false, so one call on a wrong thread is
    // remembered whatever the later calls do. The members are atomic because such a call would
    // come from a worker.
    struct CompletionCounter
    {
        std::atomic<int> calls{0};
        std::atomic<bool> onMainThread{true};
    };
}

// The creator drops its reference while the transfer is still running. The request must live on
// through the references of its steps and its operation, complete once on the main thread, and
// then disappear from the manager.
TEST_F(WebRequestTest, TheRequestOutlivesItsCreatorAndCompletesOnceOnTheMainThread)
{
    HttpRoute trickle;
    trickle.kind = HttpRoute::kTrickle;
    // 4096 bytes in pieces of 1024 are four pieces, 50 ms apart. That keeps the transfer busy long
    // enough for the check below that the operation is not done yet.
    trickle.totalBytes = 4096;
    trickle.chunkSize = 1024;
    trickle.intervalMs = 50;
    server.SetRoute("/slow", trickle);
    VeltoWebRequest* request = VeltoWebRequest::Create();
    ASSERT_EQ(0u, request->SetUrl(server.Url("/slow").c_str()));
    // Starts at 1, so the 0 expected below proves that the call wrote the code.
    uint32_t code = 1;
    VeltoWebRequestAsyncOperation* operation = BeginWebRequestNative(*request, &code);
    ASSERT_NE(nullptr, operation);
    EXPECT_EQ(0u, code);
    // The clean-up half of the completion runs once, whether or not a behaviour waits.
    static CompletionCounter counter;
    counter.calls = 0;
    // The callbacks capture nothing, so what they use has to be static. Statics also keep their
    // values when the test is repeated in one process, which is why the call count is set back to
    // 0 here.
    static std::thread::id mainThread;
    mainThread = std::this_thread::get_id();
    // The first callback does nothing; the last argument is the clean-up that is counted.
    operation->SetCompletionCallback([](Object*, void*) {}, 0, nullptr, [](void*) {
        counter.calls.fetch_add(1);
        if (std::this_thread::get_id() != mainThread)
            counter.onMainThread = false;
    });
    // The creator lets go at once: the steps and the operation keep the request alive.
    request->Release();
    EXPECT_FALSE(operation->IsDone());
    // Done is not enough: the operation gives up its request when completion has run, so a null
    // request is the sign to wait for.
    ASSERT_TRUE(PumpUntil([&] { return operation->IsDone() && operation->GetRequest() == nullptr; }));
    // A few more frames give a wrong second completion the chance to show itself before the count
    // is checked.
    for (int i = 0; i < 20; ++i)
        PumpMainThread();
    EXPECT_EQ(1, counter.calls.load());
    EXPECT_TRUE(counter.onMainThread.load());
    // The request is already gone from the operation, which must still report full progress.
    EXPECT_EQ(1.0f, operation->GetProgress());
    operation->Release();
    // The last reference may be dropped on a worker, so the count is waited for and not read once.
    EXPECT_TRUE(PumpUntil([] { return VeltoWebRequestManager::GetLiveRequestCount() == 0; }));
}

TEST(WebRequestHeaders, TheValidatorRefusesSystemNamesBadNamesAndBadValues)
{
    // Several rows come in pairs that differ in one thing. The nested comment passes for
    // User-Agent but gives 33 for From, which allows no comments. CR LF passes when a space or a
    // tab follows, and fails before a letter or at the end. In the quoted row the backslash hides
    // the inner quote, so the last quote closes the text.
    struct Case
    {
        const char* name;
        const char* value;
        uint32_t expected;
    } cases[] = {
        {"X-Custom", "value", 0},
        {"Content-Length", "3", 34},
        {"content-length", "3", 34},
        {"CONTENT-LENGTH", "3", 34},
        {"Sec-Fetch-Mode", "cors", 34},
        {"sec-anything", "x", 34},
        {"Proxy-Authorization", "x", 34},
        {"PROXY-x", "x", 34},
        {"X-Velto-Version", "1", 34},
        {"Host", "example.com", 34},
        {"User-Agent", "agent (comment (nested))", 0},
        {"From", "agent (comment (nested))", 33},
        {"Accept-Language", "en (x)", 33},
        {"User-Agent", "unbalanced (", 33},
        {"User-Agent", "closing )", 33},
        {"X-Quoted", "\"a \\\" quote\"", 0},
        {"X-Quoted", "\"open", 33},
        {"X-Tab", "a\tb", 33},
        {"X-Fold", "a\r\n b", 0},
        {"X-Fold", "a\r\n\tb", 0},
        {"X-Fold", "a\r\nb", 33},
        {"X-Fold", "a\r\n", 33},
        {"X-Byte", "caf\xc3\xa9", 33},
        {"X-Empty", "", 0},
        {"", "x", 32},
        {"Bad Name", "x", 32},
        {"Bad:Name", "x", 32},
        {"Bad(Name", "x", 32},
        {"Bad\x7fName", "x", 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ValidateRequestHeader(c.name, c.value)) << c.name << ": " << c.value;

    VeltoWebRequest* request = VeltoWebRequest::Create();
    // A refused header must leave the map untouched, hence the count of 0.
    EXPECT_EQ(34u, request->SetRequestHeader("Content-Length", "3"));
    EXPECT_EQ(0u, request->GetRequestHeaders().Count());
    EXPECT_EQ(0u, request->SetRequestHeader("X-A", "1"));
    // Request headers replace: "x-a" finds "X-A" without regard to case and overwrites its value,
    // so one entry remains with "2". Repeated response headers are joined instead.
    EXPECT_EQ(0u, request->SetRequestHeader("x-a", "2"));
    ASSERT_EQ(1u, request->GetRequestHeaders().Count());
    EXPECT_EQ("2", *request->GetRequestHeaders().Find("X-A"));
    request->Release();
}

// Looks at a request as the server received it: the version header and a default content type are
// added to what the test set. The second half checks the way back, where a repeated response
// header becomes one value.
TEST_F(WebRequestTest, SentHeadersCarryTheVersionAndTheDefaultContentTypeAndRepeatedResponseHeadersJoin)
{
    server.SetRoute("/echo", Echo());
    HttpRoute twice = Fixed(200, "x");
    twice.headers = {{"X-Dup", "a"}, {"X-Dup", "b"}, {"Content-Type", "text/plain"}};
    server.SetRoute("/twice", twice);
    UploadHandlerRaw* upload = NewRaw("body");
    SentRequest sent;
    Run(sent, server.Url("/echo"), [&](VeltoWebRequest& request) {
        ASSERT_EQ(0u, request.SetMethod(kWebRequestPOST));
        ASSERT_EQ(0u, request.SetUploadHandler(upload));
        ASSERT_EQ(0u, request.SetRequestHeader("X-Custom", "yes"));
    });
    // The request took its own reference in the setter, so this one can go.
    upload->Release();
    ASSERT_EQ(1u, server.Echoes().size());
    EchoRecord echo = server.Echoes()[0];
    EXPECT_EQ("POST", echo.method);
    EXPECT_EQ("2018.1.4f1", echo.Header("X-Velto-Version"));
    EXPECT_EQ("application/octet-stream", echo.Header("Content-Type"));
    EXPECT_EQ("yes", echo.Header("X-Custom"));
    EXPECT_FALSE(echo.HasHeader("Expect"));
    EXPECT_EQ(4u, echo.bodySize);
    // The echo record is compared by size and digest, which together show that the body arrived
    // unchanged.
    EXPECT_EQ(Sha256Hex("body", 4), echo.bodyDigest);

    SentRequest repeated;
    Run(repeated, server.Url("/twice"));
    core::string value;
    // The lookup uses another case than the server sent, and the two values come joined by a comma
    // in the order of arrival.
    ASSERT_TRUE(repeated.request->GetResponseHeader("x-dup", value));
    EXPECT_EQ("a,b", value);
    EXPECT_EQ("text/plain", repeated.download->GetContentType());
}

// 129 is refused and 128 is the highest limit taken; -5 is stored as -1. With a limit of 1,
// neither 200 nor 304 is counted, 301 brings the count to 1, which is still allowed, and 302
// brings it to 2 and gives 18. After that a limit of 1 is below the count and is refused with 29.
TEST(WebRequestRedirects, TheLimitCountsRedirectsAndRefusesBadLimits)
{
    RedirectHelper redirects;
    EXPECT_EQ(32, redirects.GetLimit());
    EXPECT_EQ(29u, redirects.SetLimit(129));
    EXPECT_EQ(0u, redirects.SetLimit(128));
    EXPECT_EQ(0u, redirects.SetLimit(-5));
    EXPECT_EQ(-1, redirects.GetLimit());
    EXPECT_EQ(0u, redirects.SetLimit(1));
    EXPECT_EQ(0u, redirects.CountRedirect(200));
    EXPECT_EQ(0u, redirects.CountRedirect(304));
    EXPECT_EQ(0u, redirects.CountRedirect(301));
    EXPECT_EQ(18u, redirects.CountRedirect(302));
    EXPECT_EQ(29u, redirects.SetLimit(1));
}

TEST_F(WebRequestTest, RedirectChainsStopAtTheLimitAndWithoutALocation)
{
    // Hops 1 to 33 each redirect to the next, so reaching /hop34 takes 33 redirects, one more than
    // the default limit of 32.
    for (int i = 1; i <= 33; ++i)
        server.SetRedirect("/hop" + std::to_string(i), 302, ("/hop" + std::to_string(i + 1)).c_str());
    server.SetRoute("/hop34", Fixed(200, "arrived"));
    SentRequest tooMany;
    Run(tooMany, server.Url("/hop1"));
    EXPECT_EQ(18u, tooMany.request->GetResultCode());
    EXPECT_EQ(kWebRequestStateNetworkError, tooMany.request->GetState());
    // The response that breaks the limit is recorded too: 33 redirects were received, and /hop34
    // was not requested.
    EXPECT_EQ(33u, tooMany.request->GetResponseCount());

    SentRequest enough;
    // A limit of 40 leaves room for the 33 redirects, so the same chain arrives.
    Run(enough, server.Url("/hop1"), [](VeltoWebRequest& request) { ASSERT_EQ(0u, request.SetRedirectLimit(40)); });
    EXPECT_EQ(0u, enough.request->GetResultCode());
    EXPECT_EQ("arrived", enough.Body());

    // A null target stands for a redirect without a Location, which has its own code, 30, apart
    // from the limit's 18.
    server.SetRedirect("/nowhere", 301, nullptr);
    SentRequest missing;
    Run(missing, server.Url("/nowhere"));
    EXPECT_EQ(30u, missing.request->GetResultCode());
}

// After a POST, 302 and 303 continue as a GET without a body, while 301, 307 and 308 repeat the
// POST. The upload has then been read once already for the first hop and must start again from its
// first byte, which the digest of all 8 bytes confirms.
TEST_F(WebRequestTest, RedirectsSwitchToGetOrResendTheBodyByStatus)
{
    server.SetRoute("/echo", Echo());
    const std::string body = "the body";
    struct Case
    {
        int status;
        const char* method;
        uint64_t size;
    } cases[] = {{302, "GET", 0}, {303, "GET", 0}, {307, "POST", 8}, {308, "POST", 8}, {301, "POST", 8}};
    for (const Case& c : cases)
    {
        std::string path = "/moved" + std::to_string(c.status);
        server.SetRedirect(path, c.status, "/echo", "the redirect's own body");
        UploadHandlerRaw* upload = NewRaw(body);
        // The server keeps its echoes over all the cases, so each case counts from where the last
        // one ended.
        size_t before = server.Echoes().size();
        SentRequest sent;
        Run(sent, server.Url(path), [&](VeltoWebRequest& request) {
            ASSERT_EQ(0u, request.SetMethod(kWebRequestPOST));
            ASSERT_EQ(0u, request.SetUploadHandler(upload));
        });
        upload->Release();
        ASSERT_EQ(before + 1, server.Echoes().size()) << c.status;
        EchoRecord echo = server.Echoes().back();
        EXPECT_EQ(c.method, echo.method) << c.status;
        EXPECT_EQ(c.size, echo.bodySize) << c.status;
        if (c.size != 0)
        {
            EXPECT_EQ(Sha256Hex(body.data(), body.size()), echo.bodyDigest) << c.status;
        }
        // Reaching the target after a redirect counts as plain success; the 3xx status leaves no
        // code behind.
        EXPECT_EQ(0u, sent.request->GetResultCode()) << c.status;
        // The redirect's own body is not part of the result.
        EXPECT_EQ(0u, sent.Body().find(c.method)) << sent.Body();
        EXPECT_EQ(std::string::npos, sent.Body().find("redirect's own")) << c.status;
    }
}

// The request is built by hand because Run would give it a download handler. The POST turns into a
// GET through 303, and a GET without a handler loses its answer, so a warning is logged once while
// the request itself still succeeds.
TEST_F(WebRequestTest, ARedirectToGetWithoutADownloadHandlerWarns)
{
    server.SetRoute("/echo", Echo());
    server.SetRedirect("/see-other", 303, "/echo");
    WebRequestLogCapture log;
    VeltoWebRequest* request = VeltoWebRequest::Create();
    ASSERT_EQ(0u, request->SetUrl(server.Url("/see-other").c_str()));
    ASSERT_EQ(0u, request->SetMethod(kWebRequestPOST));
    ASSERT_EQ(0u, request->Send());
    ASSERT_TRUE(WaitForRequest(*request));
    EXPECT_EQ(1u, log.Count("Redirect to " + server.Url("/echo") + " expects a GET, but DownloadHandler is not set"));
    EXPECT_EQ(0u, request->GetResultCode());
    request->Release();
}

// From /a/relative, "target" replaces the last path segment and leads to /a/target, while
// "/rooted" replaces the whole path. A location with a space cannot be resolved.
TEST_F(WebRequestTest, RedirectLocationsResolveAgainstTheCurrentUrlAndBadOnesFail)
{
    server.SetRoute("/a/target", Fixed(200, "relative"));
    server.SetRoute("/rooted", Fixed(200, "rooted"));
    server.SetRedirect("/a/relative", 302, "target");
    server.SetRedirect("/a/root", 302, "/rooted");
    server.SetRedirect("/a/bad", 302, "bad location");
    server.SetRedirect("/a/file", 302, "file:///etc/hostname");
    SentRequest relative;
    Run(relative, server.Url("/a/relative"));
    EXPECT_EQ("relative", relative.Body());
    SentRequest rooted;
    Run(rooted, server.Url("/a/root"));
    EXPECT_EQ("rooted", rooted.Body());

    WebRequestLogCapture log;
    SentRequest bad;
    Run(bad, server.Url("/a/bad"));
    // Counted before the file redirect runs, so the one message belongs to the bad location.
    EXPECT_EQ(1u, log.Count("VeltoWebRequest redirect failed: "));
    EXPECT_EQ(kWebRequestStateNetworkError, bad.request->GetState());
    // A failed resolve leaves the request with an empty URL, not with the one it was redirected
    // from.
    EXPECT_EQ("", bad.request->GetUrl());

    SentRequest file;
    Run(file, server.Url("/a/file"));
    // A server must not be able to send a request on to a local file: this ends as a network
    // error, and no file content reaches the handler.
    EXPECT_EQ(kWebRequestStateNetworkError, file.request->GetState());
    EXPECT_EQ("", file.Body());
}

namespace
{
    // One file in a new folder of its own, so tests that run at the same time do not share a path.
    // Both are removed when the object goes out of scope.
    struct TempFile
    {
        std::string path;
        TempFile(const std::string& name, const std::string& contents)
        {
            // mkdtemp writes the chosen name over the X characters, so this has to be a writable
            // array and not a pointer to a literal.
            char folder[] = "/tmp/velto-webrequest-XXXXXX";
            path = std::string(mkdtemp(folder)) + "/" + name;
            FILE* file = fopen(path.c_str(), "wb");
            fwrite(contents.data(), 1, contents.size(), file);
            fclose(file);
        }
        ~TempFile()
        {
            // The file goes first, because rmdir removes only an empty folder.
            remove(path.c_str());
            rmdir(path.substr(0, path.rfind('/')).c_str());
        }
    };
}

TEST(WebRequestLocalFiles, LocalUrlRules)
{
    EXPECT_TRUE(IsLocalFileURL("file:///x"));
    EXPECT_TRUE(IsLocalFileURL("FILE:///x"));
    EXPECT_TRUE(IsLocalFileURL("file://localhost/x"));
    EXPECT_TRUE(IsLocalFileURL("file://127.0.0.1/x"));
    EXPECT_FALSE(IsLocalFileURL("file:////x"));
    EXPECT_FALSE(IsLocalFileURL("file://server/x"));
    EXPECT_FALSE(IsLocalFileURL("http://localhost/x"));
    EXPECT_EQ("/var/a", UrlToPath("file:///var/a"));
    EXPECT_EQ("/var/a", UrlToPath("file://localhost/var/a"));
    EXPECT_EQ("http://x/", UrlToPath("http://x/"));
}

// A file read answers in HTTP terms, so callers need no special case: 200 for a file, also for an
// empty one, and 404 with code 10 for a missing one. A POST to a file is refused with 36.
TEST_F(WebRequestTest, LocalFilesReadThroughTheFileSystem)
{
    TempFile file("data.txt", std::string(100000, 'f'));
    TempFile empty("empty.txt", "");
    // The temporary path begins with a slash, so the first URL has three slashes and an empty
    // host, and the second names localhost.
    for (std::string url : {"file://" + file.path, "file://localhost" + file.path})
    {
        SentRequest sent;
        Run(sent, url);
        EXPECT_EQ(0u, sent.request->GetResultCode()) << url;
        EXPECT_EQ(200, sent.request->GetResponseCode()) << url;
        EXPECT_EQ(std::string(100000, 'f'), sent.Body()) << url;
    }
    SentRequest emptyRead;
    Run(emptyRead, "file://" + empty.path);
    EXPECT_EQ(0u, emptyRead.request->GetResultCode());
    EXPECT_EQ(200, emptyRead.request->GetResponseCode());
    EXPECT_EQ("", emptyRead.Body());

    SentRequest missing;
    Run(missing, "file://" + file.path + ".missing");
    EXPECT_EQ(10u, missing.request->GetResultCode());
    EXPECT_EQ(404, missing.request->GetResponseCode());
    EXPECT_EQ(kWebRequestStateHttpError, missing.request->GetState());

    SentRequest post;
    Run(post, "file://" + file.path, [](VeltoWebRequest& request) { ASSERT_EQ(0u, request.SetMethod(kWebRequestPOST)); });
    EXPECT_EQ(36u, post.request->GetResultCode());

    // Any other host goes to the network: here, a host name that cannot be reached.
    SentRequest other;
    Run(other, "file://elsewhere" + file.path);
    EXPECT_EQ(kWebRequestStateNetworkError, other.request->GetState());
}

// Without a length, progress is the data size over the capacity. The first 1000 bytes fill a
// buffer of exactly that size, which gives 1. Later growth at most doubles the buffer, so it stays
// at least half full. With a declared 4000, 1000 bytes are a quarter.
TEST(WebRequestHandlers, BufferProgressFollowsCapacityOrTheKnownLength)
{
    DownloadHandlerBuffer* unknown = VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
    EXPECT_EQ(0.0f, unknown->GetProgress());
    char chunk[1000] = {};
    ASSERT_EQ(1000u, unknown->ReceiveData(chunk, 1000));
    EXPECT_EQ(1.0f, unknown->GetProgress());
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_EQ(1000u, unknown->ReceiveData(chunk, 1000));
        EXPECT_GE(unknown->GetProgress(), 0.5f);
        EXPECT_LE(unknown->GetProgress(), 1.0f);
    }
    // Completion sets progress to 1 even when the buffer has room left.
    unknown->CompleteContent();
    EXPECT_EQ(1.0f, unknown->GetProgress());
    unknown->Release();

    DownloadHandlerBuffer* known = VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
    known->ReceiveContentLength(4000);
    ASSERT_EQ(1000u, known->ReceiveData(chunk, 1000));
    EXPECT_FLOAT_EQ(0.25f, known->GetProgress());
    EXPECT_EQ(4000u, known->GetCapacity());
    known->Release();
}

// A declared length comes from the server and may be wrong, so no more than 16 MiB is reserved for
// it up front, and the rest is allocated as data really arrives.
TEST(WebRequestHandlers, ADeclaredLengthReservesABoundedBufferThatGrowsWithTheDataUpToTheLength)
{
    const uint64_t kBound = 16u * 1024 * 1024;
    std::vector<uint8_t> chunk(1024 * 1024);
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = uint8_t(i * 7);

    // A short answer that claims 3 GB: the buffer stays within the bound; progress is against the claim.
    DownloadHandlerBuffer* liar = VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
    // 3 shifted left by 30 is 3 GiB, far above the bound. The 60 bytes are still measured against
    // the claim, so progress stays close to 0.
    liar->ReceiveContentLength(3ull << 30);
    EXPECT_LE(liar->GetCapacity(), kBound);
    ASSERT_EQ(60u, liar->ReceiveData(chunk.data(), 60));
    EXPECT_LE(liar->GetCapacity(), kBound);
    EXPECT_EQ(60u, liar->GetDataSize());
    EXPECT_FLOAT_EQ(float(60.0 / double(3ull << 30)), liar->GetProgress());
    liar->Release();

    // An honest 40 MiB body: the buffer doubles past the bound and ends at exactly the length, with
    // every byte in place.
    const size_t kLength = 40u * 1024 * 1024;
    DownloadHandlerBuffer* honest = VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
    honest->ReceiveContentLength(kLength);
    for (size_t at = 0; at < kLength; at += chunk.size())
    {
        ASSERT_EQ(uint32_t(chunk.size()), honest->ReceiveData(chunk.data(), uint32_t(chunk.size())));
        // Doubling from 16 MiB would go 32, then 64. The declared 40 MiB cuts the last step short,
        // so the capacity must not pass the length.
        ASSERT_LE(honest->GetCapacity(), kLength);
        if (at == 0)
        {
            EXPECT_FLOAT_EQ(1.0f / 40.0f, honest->GetProgress());
        }
    }
    EXPECT_EQ(kLength, honest->GetCapacity());
    EXPECT_EQ(kLength, honest->GetDataSize());
    const uint8_t* data = honest->GetData();
    EXPECT_EQ(0, memcmp(data, chunk.data(), chunk.size()));
    EXPECT_EQ(0, memcmp(data + kLength - chunk.size(), chunk.data(), chunk.size()));

    // More than was declared still arrives whole.
    ASSERT_EQ(100u, honest->ReceiveData(chunk.data(), 100));
    EXPECT_EQ(kLength + 100, honest->GetDataSize());
    // GetData is called again because growing may have moved the block, which would leave the
    // earlier pointer stale.
    EXPECT_EQ(0, memcmp(honest->GetData() + kLength, chunk.data(), 100));
    honest->Release();
}

// Covers a body without a length, one whose length is above the first reservation (180 pieces are
// 18,000,540 bytes, 16 MiB are 16,777,216), and one that is twice as long as declared.
TEST(WebRequestHandlers, ABodyInPiecesThatStraddleTheBufferGrowthReadsBackWholeAndInOrder)
{
    // Pieces of an odd size, so nearly every growth splits one between the old room and the new.
    const size_t kPiece = 100003;
    struct Case
    {
        const char* name;
        uint64_t declared;  // 0: no length
        size_t pieces;
    };
    const Case cases[] = {
        {"no length", 0, 40},
        {"an honest length past the first reservation", 180u * kPiece, 180},
        {"a length shorter than the body", 20u * kPiece, 40},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DownloadHandlerBuffer* handler = VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
        if (c.declared != 0)
            handler->ReceiveContentLength(c.declared);
        std::vector<uint8_t> body;
        std::vector<uint8_t> piece(kPiece);
        uint64_t lastCapacity = 0;
        for (size_t p = 0; p < c.pieces; ++p)
        {
            // Each byte depends on its place in the whole body. The division by 251 keeps the
            // pattern from repeating every 256 bytes, so a piece that is lost, doubled or swapped
            // shows up in the comparison.
            for (size_t i = 0; i < kPiece; ++i)
                piece[i] = uint8_t((body.size() + i) * 131 + (body.size() + i) / 251);
            ASSERT_EQ(uint32_t(kPiece), handler->ReceiveData(piece.data(), uint32_t(kPiece)));
            body.insert(body.end(), piece.begin(), piece.end());
            // The capacity never shrinks and never runs far ahead of the data.
            const uint64_t capacity = handler->GetCapacity();
            ASSERT_GE(capacity, lastCapacity);
            ASSERT_GE(capacity, body.size());
            // Allows twice the data or the first reservation, whichever is larger. With 2,000,060
            // bytes declared, the first piece of 100,003 may sit in a buffer of the full declared
            // size.
            ASSERT_LE(capacity, std::max<uint64_t>(2 * body.size(), std::min<uint64_t>(c.declared, 16u * 1024 * 1024)));
            lastCapacity = capacity;
            // With 40 pieces this is the check after the 21st, at 2,100,063 bytes, which is
            // already past the length that the third case declared.
            if (p == c.pieces / 2)
            {
                // A copy during the transfer is the prefix so far.
                dynamic_array<uint8_t> prefix(kMemWebRequest);
                handler->CopyData(prefix);
                ASSERT_EQ(body.size(), prefix.size());
                EXPECT_TRUE(std::equal(body.begin(), body.end(), prefix.begin()));
            }
        }
        EXPECT_EQ(body.size(), handler->GetDataSize());
        // True for the honest length alone, where the buffer must end at exactly the declared size
        // with no room left over.
        if (c.declared >= body.size())
        {
            EXPECT_EQ(c.declared, handler->GetCapacity());
        }
        dynamic_array<uint8_t> copy(kMemWebRequest);
        handler->CopyData(copy);
        ASSERT_EQ(body.size(), copy.size());
        EXPECT_TRUE(std::equal(body.begin(), body.end(), copy.begin()));

        // One block, the same capacity (so the same progress), and more data still goes after it.
        const float progress = handler->GetProgress();
        const uint8_t* data = handler->GetData();
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(0, memcmp(data, body.data(), body.size()));
        // Asking for the block must not change what callers can observe: the capacity is as
        // before, and progress is compared exactly because it comes from the same numbers.
        EXPECT_EQ(lastCapacity, handler->GetCapacity());
        EXPECT_EQ(progress, handler->GetProgress());
        // Taking the pointer does not close the buffer: another piece has to land right behind the
        // data already there.
        ASSERT_EQ(uint32_t(kPiece), handler->ReceiveData(piece.data(), uint32_t(kPiece)));
        body.insert(body.end(), piece.begin(), piece.end());
        ASSERT_EQ(body.size(), handler->GetDataSize());
        EXPECT_EQ(0, memcmp(handler->GetData(), body.data(), body.size()));
        handler->Release();
    }
}

namespace
{
    // A buffer handler whose completion has to run on the main thread.
    class MainThreadCompletionHandler : public DownloadHandlerBuffer
    {
    public:
        // Makes the request queue a call to the main thread before it can finish, so a test can
        // hold it at that point by not pumping.
        bool NeedsMainThreadCompletion() const override { return true; }
    };

    // Waits, without running the main thread's callbacks, until the request's references reach count.
    bool WaitForReferences(VeltoWebRequest& request, int count)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Polls with sleeps and does not pump, since pumping would run the queued call and drop
        // the very reference the test waits to see.
        while (request.GetRefCount() != count)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
}

// Stops a request while a call for it waits in the main thread's queue, then aborts it and drops
// the creator's reference. The queued call has to keep the request alive until it has run, for a
// redirect as well as for a download completion.
TEST_F(WebRequestTest, AQueuedMainThreadCallHoldsTheRequestThroughAnAbortAndReleaseOfItsCreator)
{
    server.SetRedirect("/away", 302, "/there");
    server.SetRoute("/there", Fixed(200, "arrived"));
    struct Case
    {
        const char* what;
        const char* path;
        bool mainThreadCompletion;
    } cases[] = {
        {"redirect resolved on the main thread", "/away", false},
        {"download completed on the main thread", "/there", true},
    };
    // The count before the rounds is the baseline, so the test does not depend on the list being
    // empty.
    const size_t live = VeltoWebRequestManager::GetLiveRequestCount();
    // Repeated: a call that did not hold the request would write into it after the steps it
    // handed to a worker had destroyed it.
    for (int round = 0; round < 10; ++round)
        for (const Case& c : cases)
        {
            VeltoWebRequest* request = VeltoWebRequest::Create();
            DownloadHandlerBuffer* download = c.mainThreadCompletion ? VELTO_NEW(MainThreadCompletionHandler, kMemWebRequest)
                                                                     : VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
            ASSERT_EQ(0u, request->SetUrl(server.Url(c.path).c_str()));
            ASSERT_EQ(0u, request->SetDownloadHandler(download));
            ASSERT_EQ(0u, request->Send());
            // The creator, the steps and the call waiting for the main thread.
            ASSERT_TRUE(WaitForReferences(*request, 3)) << c.what << ": " << request->GetRefCount();
            // The main thread has not pumped since the send, so the queued call is still pending
            // here. The pump below runs it, after the creator's reference is gone.
            request->Abort();
            request->Release();
            ASSERT_TRUE(PumpUntil([&] { return VeltoWebRequestManager::GetLiveRequestCount() == live; })) << c.what;
            // The test kept its own reference, so the handler outlives the request however the
            // request ended.
            download->Release();
        }
}

// First half: an upload without bytes sends no body but keeps the method. Second half: the
// reference counts when a handler is set, set again, replaced and let go with its request.
TEST_F(WebRequestTest, AnEmptyUploadSendsNoBodyAndHandlersAreHeldOnce)
{
    server.SetRoute("/echo", Echo());
    // A null pointer with size 0 and a valid pointer to an empty string both have to count as no
    // data.
    for (UploadHandlerRaw* upload : {VELTO_NEW(UploadHandlerRaw, kMemWebRequest, nullptr, 0), NewRaw("")})
    {
        EXPECT_EQ(0u, upload->GetRemaining());
        // With nothing left to read, the result is kNoData and the null destination is not written
        // to.
        EXPECT_EQ(UploadHandler::kNoData, upload->ReadData(nullptr, 1, 1));
        SentRequest sent;
        Run(sent, server.Url("/echo"), [&](VeltoWebRequest& request) {
            ASSERT_EQ(0u, request.SetMethod(kWebRequestPUT));
            ASSERT_EQ(0u, request.SetUploadHandler(upload));
            // Setting the same handler twice must not add a second reference: 2 stands for the
            // test and the request.
            ASSERT_EQ(0u, request.SetUploadHandler(upload));
            EXPECT_EQ(2, upload->GetRefCount());
        });
        EXPECT_EQ(0u, server.Echoes().back().bodySize);
        EXPECT_EQ("PUT", server.Echoes().back().method);
        upload->Release();
    }
    DownloadHandlerBuffer* first = VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
    DownloadHandlerBuffer* second = VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
    VeltoWebRequest* request = VeltoWebRequest::Create();
    ASSERT_EQ(0u, request->SetDownloadHandler(first));
    ASSERT_EQ(0u, request->SetDownloadHandler(first));
    EXPECT_EQ(2, first->GetRefCount());
    // Replacing drops the request's reference to the old handler and takes one on the new, so
    // first is back to the test's own.
    ASSERT_EQ(0u, request->SetDownloadHandler(second));
    EXPECT_EQ(1, first->GetRefCount());
    EXPECT_EQ(2, second->GetRefCount());
    // The request was not sent, so this is its last reference. Its destruction gives the handler
    // back, and second is left with the test's reference.
    request->Release();
    EXPECT_EQ(1, second->GetRefCount());
    first->Release();
    second->Release();
}
