// The platform transport over the URL connection: HTTP exchanges, time-outs, aborts, TLS.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Modules/TLS/TLSInterface.h"
#include "Modules/VeltoWebRequest/Public/Transports.h"
#include "Modules/VeltoWebRequest/Public/VeltoWebRequest.h"
#include "Modules/VeltoWebRequest/Tests/WebRequestTestSupport.h"
#include "Modules/VeltoWebRequest/WebRequestLayer.h"
#include "Platform/URLConnection/URLConnection.h"
#include "Testing/HttpServer/HttpServer.h"
#include "Testing/HttpServer/TestCertificates.h"

namespace
{
    class TransportTest : public ::testing::Test
    {
    protected:
        void SetUp() override { ASSERT_TRUE(server.Start()); }

        VeltoWebRequest* Send(const std::string& url, DownloadHandler* download, uint64_t timeout = 0)
        {
            VeltoWebRequest* request = VeltoWebRequest::Create();
            EXPECT_EQ(0u, request->SetUrl(url.c_str()));
            if (download != nullptr)
            {
                EXPECT_EQ(0u, request->SetDownloadHandler(download));
            }
            EXPECT_EQ(0u, request->SetTimeout(timeout));
            EXPECT_EQ(0u, request->Send());
            return request;
        }

        HttpServer server;
    };

    HttpRoute Trickle(size_t total, size_t chunk, int intervalMs, bool withLength = true)
    {
        HttpRoute route;
        route.kind = HttpRoute::kTrickle;
        route.totalBytes = total;
        route.chunkSize = chunk;
        route.intervalMs = intervalMs;
        route.withLength = withLength;
        return route;
    }

    HttpRoute Stall()
    {
        HttpRoute route;
        route.kind = HttpRoute::kStall;
        return route;
    }
}

TEST(WebRequestTransport, PlatformCodesTranslateToRequestCodes)
{
    const std::pair<int, uint32_t> cases[] = {
        {-999, 17}, {-1001, 14}, {-1003, 7}, {-1004, 8}, {-1007, 18}, {-1009, 38}, {-1010, 30}, {-1015, 26}, {-1016, 26},
        {-1102, 12}, {-1200, 16}, {-1201, 23}, {-1202, 23}, {-1203, 23}, {-1204, 23}, {-1205, 23}, {-1206, 23}, {-3003, 11},
        {-72007, 14}, {122, 27}, {300, 20}, {303, 32}, {305, 5}, {306, 6}, {-1, 2}, {0, 2}, {-1207, 2}, {404, 2},
        {-1012, 2},  // a cancelled password challenge
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, TranslatePlatformError(c.first)) << c.first;
}

TEST_F(TransportTest, ConnectionFailuresAndBadUrlsEndAsNetworkErrors)
{
    // A port nobody listens on: the server's own, after it stopped.
    uint16_t closedPort = server.Port();
    server.Stop();
    struct Case
    {
        std::string url;
        uint64_t code;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/", 8},
        {"http://[::1", 5},
        {"ftp://127.0.0.1/file", 5},
    };
    for (const Case& c : cases)
    {
        VeltoWebRequest* request = Send(c.url, nullptr);
        ASSERT_TRUE(WaitForRequest(*request));
        EXPECT_EQ(c.code, request->GetResultCode()) << c.url;
        EXPECT_EQ(kWebRequestStateNetworkError, request->GetState()) << c.url;
        request->Release();
    }
}

TEST_F(TransportTest, HeadEndsWithItsStatusAndNoData)
{
    HttpRoute route;
    route.body = std::string(5000, 'h');
    server.SetRoute("/head", route);
    RecordingDownloadHandler* download = VELTO_NEW(RecordingDownloadHandler, kMemWebRequest);
    VeltoWebRequest* request = VeltoWebRequest::Create();
    ASSERT_EQ(0u, request->SetUrl(server.Url("/head").c_str()));
    ASSERT_EQ(0u, request->SetMethod(kWebRequestHEAD));
    ASSERT_EQ(0u, request->SetDownloadHandler(download));
    ASSERT_EQ(0u, request->Send());
    ASSERT_TRUE(WaitForRequest(*request));
    EXPECT_EQ(0u, request->GetResultCode());
    EXPECT_EQ(200, request->GetResponseCode());
    EXPECT_EQ(0u, download->GetDataSize());
    EXPECT_EQ(0u, download->GetBytesReceived());
    request->Release();
    download->Release();
}

TEST_F(TransportTest, AChunkedResponseAnnouncesNoLengthBeforeEachChunkAndAChunkedUploadArrivesExact)
{
    server.SetRoute("/chunked", Trickle(5000, 1000, 5, false));
    RecordingDownloadHandler* download = VELTO_NEW(RecordingDownloadHandler, kMemWebRequest);
    VeltoWebRequest* request = Send(server.Url("/chunked"), download);
    ASSERT_TRUE(WaitForRequest(*request));
    EXPECT_EQ(0u, request->GetResultCode());
    EXPECT_EQ(5000u, download->GetDataSize());
    {
        std::lock_guard<std::mutex> lock(download->mutex);
        ASSERT_FALSE(download->calls.empty());
        for (size_t i = 0; i < download->calls.size(); ++i)
            if (download->calls[i].rfind("data", 0) == 0)
            {
                ASSERT_GT(i, 0u);
                EXPECT_EQ("length 0", download->calls[i - 1]);
            }
    }
    request->Release();
    download->Release();

    HttpRoute echo;
    echo.kind = HttpRoute::kEcho;
    server.SetRoute("/echo", echo);
    std::string body;
    for (int i = 0; i < 10000; ++i)
        body += char('a' + i % 26);
    UploadHandlerRaw* upload = VELTO_NEW(UploadHandlerRaw, kMemWebRequest, body.data(), body.size());
    VeltoWebRequest* post = VeltoWebRequest::Create();
    ASSERT_EQ(0u, post->SetUrl(server.Url("/echo").c_str()));
    ASSERT_EQ(0u, post->SetMethod(kWebRequestPOST));
    ASSERT_EQ(0u, post->SetChunked(true));
    ASSERT_EQ(0u, post->SetUploadHandler(upload));
    ASSERT_EQ(0u, post->Send());
    ASSERT_TRUE(WaitForRequest(*post));
    EXPECT_EQ(0u, post->GetResultCode());
    ASSERT_EQ(1u, server.Echoes().size());
    EXPECT_TRUE(server.Echoes()[0].chunked);
    EXPECT_EQ(body.size(), server.Echoes()[0].bodySize);
    EXPECT_EQ(Sha256Hex(body.data(), body.size()), server.Echoes()[0].bodyDigest);
    EXPECT_EQ(body.size(), upload->GetPosition());
    post->Release();
    upload->Release();
}

TEST_F(TransportTest, ACutResponseEndsAsANetworkError)
{
    HttpRoute cut;
    cut.kind = HttpRoute::kCut;
    cut.body = std::string(100000, 'c');
    cut.cutAfter = 20000;
    server.SetRoute("/cut", cut);
    RecordingDownloadHandler* download = VELTO_NEW(RecordingDownloadHandler, kMemWebRequest);
    VeltoWebRequest* request = Send(server.Url("/cut"), download);
    ASSERT_TRUE(WaitForRequest(*request));
    EXPECT_EQ(kWebRequestStateNetworkError, request->GetState());
    EXPECT_EQ(2u, request->GetResultCode());
    EXPECT_EQ(1, download->aborts.load());
    EXPECT_EQ(0, download->completes.load());
    request->Release();
    download->Release();
}

TEST_F(TransportTest, AShortResponseClaimingGigabytesReservesNoMoreThanTheBound)
{
    HttpRoute liar;
    liar.kind = HttpRoute::kCut;
    liar.body = std::string(60, 'l');
    liar.cutAfter = 60;
    liar.declaredLength = 3ull << 30;
    server.SetRoute("/liar", liar);
    RecordingDownloadHandler* download = VELTO_NEW(RecordingDownloadHandler, kMemWebRequest);
    VeltoWebRequest* request = Send(server.Url("/liar"), download);
    ASSERT_TRUE(WaitForRequest(*request));
    {
        std::lock_guard<std::mutex> lock(download->mutex);
        ASSERT_FALSE(download->calls.empty());
        EXPECT_EQ("length " + std::to_string(3ull << 30), download->calls.front());
    }
    EXPECT_EQ(60u, download->GetDataSize());
    EXPECT_LE(download->GetCapacity(), 16u * 1024 * 1024);
    EXPECT_EQ(kWebRequestStateNetworkError, request->GetState());
    request->Release();
    download->Release();
}

TEST_F(TransportTest, TimeOutsEndTrickledAndStalledTransfersButZeroSetsNoLimit)
{
    server.SetRoute("/trickle", Trickle(100, 10, 200));
    server.SetRoute("/stall", Stall());
    server.SetRoute("/slow", Trickle(30, 10, 1000));
    struct Case
    {
        const char* path;
        uint64_t timeout;
        uint64_t code;
    } cases[] = {{"/trickle", 1000, 14}, {"/stall", 2000, 14}, {"/slow", 0, 0}};
    for (const Case& c : cases)
    {
        DownloadHandlerBuffer* download = VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
        VeltoWebRequest* request = Send(server.Url(c.path), download, c.timeout);
        // The stall never ends by itself and the trickle outlasts its limit: only the time-out ends
        // them with 14, whatever the machine's speed.
        ASSERT_TRUE(WaitForRequest(*request, 60)) << c.path;
        EXPECT_EQ(c.code, request->GetResultCode()) << c.path;
        if (c.code == 0)
            EXPECT_EQ(30u, download->GetDataSize());
        request->Release();
        download->Release();
    }
}

TEST_F(TransportTest, AbortMidTransferEndsWithSeventeenAndTheHandlersAbort)
{
    server.SetRoute("/stall", Stall());
    RecordingDownloadHandler* download = VELTO_NEW(RecordingDownloadHandler, kMemWebRequest);
    VeltoWebRequest* request = Send(server.Url("/stall"), download);
    ASSERT_TRUE(PumpUntil([&] { return download->GetBytesReceived() > 0; }));
    request->Abort();
    ASSERT_TRUE(WaitForRequest(*request));
    EXPECT_EQ(kWebRequestStateNetworkError, request->GetState());
    EXPECT_EQ(17u, request->GetResultCode());
    EXPECT_EQ(1, download->aborts.load());
    request->Abort();  // an ended request ignores it
    EXPECT_EQ(1, download->aborts.load());
    request->Release();
    download->Release();
}

TEST_F(TransportTest, AbortsRacingCompletionEndEveryRequestExactlyOnce)
{
    HttpRoute route;
    route.body = "quick";
    server.SetRoute("/quick", route);
    const int kCount = 200;
    std::vector<VeltoWebRequest*> requests;
    std::vector<RecordingDownloadHandler*> handlers;
    for (int i = 0; i < kCount; ++i)
    {
        handlers.push_back(VELTO_NEW(RecordingDownloadHandler, kMemWebRequest));
        requests.push_back(Send(server.Url("/quick"), handlers.back()));
        if (i % 4 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        requests[size_t(i) / 2]->Abort();
    }
    for (VeltoWebRequest* request : requests)
        request->Abort();
    for (int i = 0; i < kCount; ++i)
    {
        ASSERT_TRUE(WaitForRequest(*requests[size_t(i)]));
        uint64_t code = requests[size_t(i)]->GetResultCode();
        EXPECT_TRUE(code == 0 || code == 17) << code;
        EXPECT_EQ(1, handlers[size_t(i)]->aborts.load() + handlers[size_t(i)]->completes.load()) << i;
        requests[size_t(i)]->Release();
        handlers[size_t(i)]->Release();
    }
}

TEST_F(TransportTest, ShutdownEndsAStalledRequestWithSeventeen)
{
    server.SetRoute("/stall", Stall());
    RecordingDownloadHandler* download = VELTO_NEW(RecordingDownloadHandler, kMemWebRequest);
    VeltoWebRequest* request = Send(server.Url("/stall"), download);
    ASSERT_TRUE(PumpUntil([&] { return download->GetBytesReceived() > 0; }));
    auto start = std::chrono::steady_clock::now();
    VeltoWebRequestModuleCleanup();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    VeltoWebRequestModuleInitialize();
    // The clean-up waited for the aborted request's steps.
    EXPECT_FALSE(request->AreStepsRunning());
    EXPECT_EQ(17u, request->GetResultCode());
    EXPECT_EQ(kWebRequestStateNetworkError, request->GetState());
    EXPECT_EQ(1, download->aborts.load());
    // A hang guard only: the stalled transfer ends by itself only when the test server stops, two minutes on.
    EXPECT_LT(seconds, 60.0);
    request->Release();
    download->Release();
}

TEST_F(TransportTest, CopiesTakenDuringADownloadArePrefixesOfTheBody)
{
    HttpRoute route;
    route.withLength = false;
    route.body.resize(8 * 1024 * 1024);
    for (size_t i = 0; i < route.body.size(); ++i)
        route.body[i] = char(i * 7 + (i >> 13));
    server.SetRoute("/big", route);
    DownloadHandlerBuffer* download = VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
    VeltoWebRequest* request = Send(server.Url("/big"), download);
    dynamic_array<uint8_t> copy;
    int copies = 0;
    while (!request->IsDone())
    {
        download->CopyData(copy);
        if (!copy.empty())
        {
            ASSERT_EQ(0, memcmp(copy.data(), route.body.data(), copy.size()));
        }
        ++copies;
        PumpMainThread();
    }
    ASSERT_TRUE(WaitForRequest(*request));
    download->CopyData(copy);
    ASSERT_EQ(route.body.size(), copy.size());
    EXPECT_EQ(0, memcmp(copy.data(), route.body.data(), copy.size()));
    EXPECT_GT(copies, 0);
    request->Release();
    download->Release();
}

TEST_F(TransportTest, LargeBodiesAreHeldOnce)
{
    const size_t kSize = 64u * 1024 * 1024;
    HttpRoute route;
    route.body.assign(kSize, 'm');
    server.SetRoute("/large", route);
    DownloadHandlerBuffer* download = VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
    VeltoWebRequest* request = Send(server.Url("/large"), download);
    ASSERT_TRUE(WaitForRequest(*request, 60));
    EXPECT_EQ(0u, request->GetResultCode());
    EXPECT_EQ(kSize, download->GetDataSize());
    // The length reserved the buffer once: it never grew past it.
    EXPECT_EQ(kSize, download->GetCapacity());
    request->Release();
    download->Release();

    HttpRoute echo;
    echo.kind = HttpRoute::kEcho;
    server.SetRoute("/echo", echo);
    std::string body(kSize, 'u');
    UploadHandlerRaw* upload = VELTO_NEW(UploadHandlerRaw, kMemWebRequest, body.data(), body.size());
    body = std::string();
    VeltoWebRequest* post = VeltoWebRequest::Create();
    ASSERT_EQ(0u, post->SetUrl(server.Url("/echo").c_str()));
    ASSERT_EQ(0u, post->SetMethod(kWebRequestPOST));
    ASSERT_EQ(0u, post->SetUploadHandler(upload));
    ASSERT_EQ(0u, post->Send());
    ASSERT_TRUE(WaitForRequest(*post, 60));
    EXPECT_EQ(0u, post->GetResultCode());
    ASSERT_EQ(1u, server.Echoes().size());
    EXPECT_EQ(kSize, server.Echoes()[0].bodySize);
    EXPECT_FALSE(server.Echoes()[0].chunked);
    EXPECT_EQ(kSize, upload->GetPosition());
    post->Release();
    upload->Release();
}

namespace
{
    class RecordingCertificateHandler : public CertificateHandler
    {
    public:
        explicit RecordingCertificateHandler(bool answer) : m_Answer(answer) {}
        bool ValidateCertificate(const X509List& chain) override
        {
            char subject[256] = {};
            if (X509ListGetSubject(&chain, subject, sizeof(subject)))
                subjects.push_back(subject);
            selfSigned = X509ListIsSelfSigned(&chain);
            return m_Answer;
        }
        std::vector<std::string> subjects;
        bool selfSigned = false;

    private:
        bool m_Answer;
    };

    struct TrustedCertificates
    {
        explicit TrustedCertificates(const std::string& pem) { SetURLConnectionExtraTrustedCertificates(pem.c_str()); }
        ~TrustedCertificates() { SetURLConnectionExtraTrustedCertificates(""); }
    };
}

TEST(WebRequestTls, AServerOfTheTestAuthorityWorksOnlyWhenItIsTrusted)
{
    const TestCertificates* certificates = GetTestCertificates();
    ASSERT_NE(nullptr, certificates);
    HttpServer server;
    ASSERT_TRUE(server.Start(&certificates->server));
    HttpRoute route;
    route.body = "secret";
    server.SetRoute("/tls", route);
    {
        DownloadHandlerBuffer* download = VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
        VeltoWebRequest* request = VeltoWebRequest::Create();
        ASSERT_EQ(0u, request->SetUrl(server.Url("/tls").c_str()));
        ASSERT_EQ(0u, request->SetDownloadHandler(download));
        ASSERT_EQ(0u, request->Send());
        ASSERT_TRUE(WaitForRequest(*request));
        EXPECT_EQ(23u, request->GetResultCode());
        EXPECT_EQ(0u, download->GetDataSize());
        request->Release();
        download->Release();
    }
    TrustedCertificates trusted(certificates->authority.certificatePem);
    DownloadHandlerBuffer* download = VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
    VeltoWebRequest* request = VeltoWebRequest::Create();
    ASSERT_EQ(0u, request->SetUrl(server.Url("/tls").c_str()));
    ASSERT_EQ(0u, request->SetDownloadHandler(download));
    ASSERT_EQ(0u, request->Send());
    ASSERT_TRUE(WaitForRequest(*request));
    EXPECT_EQ(0u, request->GetResultCode());
    EXPECT_EQ(6u, download->GetDataSize());
    request->Release();
    download->Release();
}

TEST(WebRequestTls, TheCertificateHandlerGetsTheSelfSignedLeafAndDecides)
{
    const TestCertificates* certificates = GetTestCertificates();
    ASSERT_NE(nullptr, certificates);
    HttpServer server;
    ASSERT_TRUE(server.Start(&certificates->selfSigned));
    HttpRoute route;
    route.body = "self";
    server.SetRoute("/self", route);
    for (bool answer : {true, false})
    {
        RecordingCertificateHandler* handler = new RecordingCertificateHandler(answer);
        DownloadHandlerBuffer* download = VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
        VeltoWebRequest* request = VeltoWebRequest::Create();
        ASSERT_EQ(0u, request->SetUrl(server.Url("/self").c_str()));
        ASSERT_EQ(0u, request->SetDownloadHandler(download));
        ASSERT_EQ(0u, request->SetCertificateHandler(handler));
        ASSERT_EQ(0u, request->Send());
        ASSERT_TRUE(WaitForRequest(*request));
        ASSERT_EQ(1u, handler->subjects.size()) << answer;
        EXPECT_NE(std::string::npos, handler->subjects[0].find("CN=Velto Self Signed"));
        EXPECT_TRUE(handler->selfSigned);
        EXPECT_EQ(answer ? 0u : 23u, request->GetResultCode());
        EXPECT_EQ(answer ? 4u : 0u, download->GetDataSize());
        request->Release();
        download->Release();
        handler->Release();
    }
}

TEST(WebRequestTls, UnparsableCertificatesAreRefusedWithoutAskingTheHandler)
{
    RecordingCertificateHandler* handler = new RecordingCertificateHandler(true);
    const uint8_t garbage[] = {1, 2, 3, 4};
    EXPECT_EQ(0, TransportiPhone::ValidateCertificateWith(handler, garbage, sizeof(garbage)));
    EXPECT_EQ(0, TransportiPhone::ValidateCertificateWith(handler, garbage, 0));
    EXPECT_TRUE(handler->subjects.empty());
    const TestCertificates* certificates = GetTestCertificates();
    ASSERT_NE(nullptr, certificates);
    const std::vector<uint8_t>& der = certificates->selfSigned.certificateDer;
    EXPECT_EQ(0, TransportiPhone::ValidateCertificateWith(nullptr, der.data(), der.size()));
    EXPECT_EQ(1, TransportiPhone::ValidateCertificateWith(handler, der.data(), der.size()));
    EXPECT_EQ(1u, handler->subjects.size());
    handler->Release();
}

// Credentials in the URL and the connection's delegate class, seen from a request.
namespace
{
    struct DelegateClassName
    {
        explicit DelegateClassName(const char* name) { g_WWWConnectionDelegateClassName = name; }
        ~DelegateClassName() { g_WWWConnectionDelegateClassName = "VeltoWWWConnectionDelegate"; }
    };

    // The result code and the body of one GET (with a certificate handler that answers, if given).
    std::pair<uint64_t, std::string> WebTransportGet(const std::string& url, CertificateHandler* handler = nullptr)
    {
        DownloadHandlerBuffer* download = VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
        VeltoWebRequest* request = VeltoWebRequest::Create();
        EXPECT_EQ(0u, request->SetUrl(url.c_str()));
        EXPECT_EQ(0u, request->SetDownloadHandler(download));
        if (handler != nullptr)
        {
            EXPECT_EQ(0u, request->SetCertificateHandler(handler));
        }
        EXPECT_EQ(0u, request->Send());
        EXPECT_TRUE(WaitForRequest(*request));
        dynamic_array<uint8_t> bytes;
        download->CopyData(bytes);
        std::pair<uint64_t, std::string> result(request->GetResultCode(), std::string(bytes.begin(), bytes.end()));
        request->Release();
        download->Release();
        return result;
    }
}

TEST_F(TransportTest, UrlCredentialsAnswerTheChallengeOnceAndACancelledOneEndsWithTwo)
{
    WebRequestLogCapture log;
    HttpRoute guarded;
    guarded.kind = HttpRoute::kDigestAuth;
    guarded.authUser = "webuser-41";
    guarded.authPassword = "webpass-93";
    server.SetRoute("/guarded", guarded);
    const std::string base = "127.0.0.1:" + std::to_string(server.Port()) + "/guarded?q=1";
    std::pair<uint64_t, std::string> right = WebTransportGet("http://webuser-41:webpass-93@" + base);
    EXPECT_EQ(0u, right.first);
    EXPECT_EQ("authorized webuser-41", right.second);
    std::pair<uint64_t, std::string> wrong = WebTransportGet("http://webuser-41:nope-77@" + base);
    EXPECT_EQ(uint64_t(kWebErrorUnknown), wrong.first);
    std::vector<AuthAttempt> attempts = server.AuthAttempts();
    ASSERT_EQ(4u, attempts.size());
    for (const AuthAttempt& attempt : attempts)
        EXPECT_EQ("q=1", attempt.query);
    // A redirect of a request with credentials: the follow-up URL, which the log names, has none.
    server.SetRedirect("/moved", 302, "/guarded?q=2");
    VeltoWebRequest* post = VeltoWebRequest::Create();
    ASSERT_EQ(0u, post->SetUrl(("http://webuser-41:webpass-93@127.0.0.1:" + std::to_string(server.Port()) + "/moved").c_str()));
    ASSERT_EQ(0u, post->SetMethod(kWebRequestPOST));
    ASSERT_EQ(0u, post->Send());
    ASSERT_TRUE(WaitForRequest(*post));
    post->Release();
    EXPECT_EQ(1u, log.Count("Redirect to http://127.0.0.1:" + std::to_string(server.Port()) + "/guarded?q=2 expects a GET")) << log.Text();
    EXPECT_EQ(std::string::npos, log.Text().find("webuser-41")) << log.Text();
    EXPECT_EQ(std::string::npos, log.Text().find("webpass-93")) << log.Text();
    EXPECT_EQ(std::string::npos, log.Text().find("nope-77")) << log.Text();
}

TEST(WebRequestTls, TheSelfSignedDelegateReachesASelfSignedServerTheDefaultOneRefuses)
{
    const TestCertificates* certificates = GetTestCertificates();
    ASSERT_NE(nullptr, certificates);
    HttpServer server;
    ASSERT_TRUE(server.Start(&certificates->selfSigned));
    HttpRoute route;
    route.body = "self";
    server.SetRoute("/self", route);
    EXPECT_EQ(23u, WebTransportGet(server.Url("/self")).first);
    {
        DelegateClassName selfSigned("VeltoWWWConnectionSelfSignedCertDelegate");
        std::pair<uint64_t, std::string> reached = WebTransportGet(server.Url("/self"));
        EXPECT_EQ(0u, reached.first);
        EXPECT_EQ("self", reached.second);
        // A certificate handler's refusal still stands.
        RecordingCertificateHandler* refusing = new RecordingCertificateHandler(false);
        EXPECT_EQ(23u, WebTransportGet(server.Url("/self"), refusing).first);
        EXPECT_EQ(1u, refusing->subjects.size());
        refusing->Release();
    }
    // What the self-signed delegate trusted is not kept for connections of the default one.
    EXPECT_EQ(23u, WebTransportGet(server.Url("/self")).first);
}
