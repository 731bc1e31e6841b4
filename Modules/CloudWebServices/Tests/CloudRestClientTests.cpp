// The cloud REST client against the loopback server (and, where a call must stay unanswered, a bare
// socket): receivers hear bodies and ends, headers the request refuses are left out, the body's
// content type comes only from the exact "Content-Type", the response code is cached only once
// known, and a reset abandons the call.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

#include "Modules/CloudWebServices/CloudRestClient.h"
#include "Modules/CloudWebServices/Tests/CloudTestSupport.h"
#include "Modules/VeltoWebRequest/Public/VeltoWebRequest.h"

namespace cloudrest
{
    using VeltoEngine::CloudWebService::IRestDownloaderListener;
    using VeltoEngine::CloudWebService::RestDownloader;
    using VeltoEngine::CloudWebService::WebRequestRestClient;

    // Keeps the body and counts the listener's calls.
    class BodyReceiver : public RestDownloader, public IRestDownloaderListener
    {
    public:
        BodyReceiver() : RestDownloader(this) {}
        uint32_t OnData(const void* data, uint32_t length) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            body.append(static_cast<const char*>(data), length);
            return length;
        }
        void OnRestDownloaderDone(RestDownloader&) override { doneCalls.fetch_add(1); }
        size_t BodySize()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return body.size();
        }

        std::mutex mutex;
        std::string body;
        std::atomic<int> doneCalls{0};
    };

    // A listening socket that accepts one connection and answers only when told.
    class SilentServer
    {
    public:
        SilentServer()
        {
            m_Listen = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t size = sizeof(address);
            if (bind(m_Listen, reinterpret_cast<sockaddr*>(&address), size) == 0 && listen(m_Listen, 1) == 0 &&
                getsockname(m_Listen, reinterpret_cast<sockaddr*>(&address), &size) == 0)
                m_Port = ntohs(address.sin_port);
        }
        ~SilentServer()
        {
            if (m_Connection >= 0)
                close(m_Connection);
            close(m_Listen);
        }
        std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_Port) + "/silent"; }
        bool Accept()
        {
            m_Connection = accept(m_Listen, nullptr, nullptr);
            return m_Connection >= 0;
        }
        bool Answer(const std::string& text) { return write(m_Connection, text.data(), text.size()) == ssize_t(text.size()); }

    private:
        int m_Listen = -1;
        int m_Connection = -1;
        uint16_t m_Port = 0;
    };

    HttpRoute EchoRoute()
    {
        HttpRoute route;
        route.kind = HttpRoute::kEcho;
        return route;
    }
}

class CloudRestClientTest : public cloudtest::CloudServicesTest
{
protected:
    bool WaitDone(cloudrest::WebRequestRestClient& client, cloudrest::RestDownloader& receiver)
    {
        return cloudtest::PumpCloudUntil([&] { return receiver.IsDone() && client.IsDone(); });
    }
};

TEST_F(CloudRestClientTest, TheReceiverHearsTheBodyAndHowTheCallEnded)
{
    HttpRoute ok;
    ok.body = "accepted";
    server.SetRoute("/ok", ok);
    HttpRoute failing;
    failing.status = 500;
    failing.body = "server error";
    server.SetRoute("/fail", failing);
    struct Case
    {
        std::string url;
        int32_t status;
        bool failed;
        const char* body;
    };
    const Case cases[] = {
        {server.Url("/ok"), 200, false, "accepted"},
        {server.Url("/fail"), 500, false, "server error"},  // an error status with a body completes
        {"http://127.0.0.1:1/none", 0, true, ""},           // no answer at all fails
    };
    for (const Case& c : cases)
    {
        cloudrest::BodyReceiver receiver;
        cloudrest::WebRequestRestClient client;
        client.SetUrl(c.url.c_str());
        client.SetDownloader(&receiver);
        ASSERT_TRUE(client.Get()) << c.url;
        ASSERT_TRUE(WaitDone(client, receiver)) << c.url;
        EXPECT_EQ(client.GetResponseCode(), c.status) << c.url;
        EXPECT_EQ(receiver.IsFailed(), c.failed) << c.url;
        EXPECT_EQ(receiver.body, c.body) << c.url;
        EXPECT_EQ(receiver.doneCalls.load(), 1) << c.url;
    }
}

TEST_F(CloudRestClientTest, OnlyTheExactContentTypeNameSetsTheBodysContentType)
{
    server.SetRoute("/echo", cloudrest::EchoRoute());
    struct Case
    {
        const char* name;
        const char* uploadType;
    };
    const Case cases[] = {{"content-type", ""}, {"Content-Type", "application/json"}};
    for (const Case& c : cases)
    {
        cloudrest::WebRequestRestClient client;
        cloudrest::BodyReceiver receiver;
        client.SetDownloader(&receiver);
        client.SetUrl(server.Url("/echo").c_str());
        client.SetRequestHeader(c.name, "application/json");
        core::string value;
        ASSERT_TRUE(client.GetRequestHeader("CONTENT-TYPE", value)) << c.name << ": the header is set (names without case)";
        EXPECT_STREQ(value.c_str(), "application/json");
        EXPECT_STREQ(client.GetContentType().c_str(), c.uploadType) << c.name;

        const std::string body = "{\"a\":1}";
        client.SetUploadData(body.data(), body.size());
        ASSERT_TRUE(client.Post());
        ASSERT_NE(client.GetRequest(), nullptr);
        ASSERT_NE(client.GetRequest()->GetUploadHandler(), nullptr);
        EXPECT_STREQ(client.GetRequest()->GetUploadHandler()->GetContentType().c_str(), c.uploadType) << c.name;
        ASSERT_TRUE(WaitDone(client, receiver));
        const auto echoes = server.Echoes();
        ASSERT_FALSE(echoes.empty());
        EXPECT_EQ(echoes.back().method, "POST");
        EXPECT_EQ(echoes.back().body, body);
        EXPECT_EQ(echoes.back().Header("Content-Type"), "application/json") << c.name << ": the header went out either way";
    }
}

TEST_F(CloudRestClientTest, AHeaderTheRequestRefusesIsLeftOutAndTheRestGoOut)
{
    server.SetRoute("/echo", cloudrest::EchoRoute());
    cloudrest::WebRequestRestClient client;
    cloudrest::BodyReceiver receiver;
    client.SetDownloader(&receiver);
    client.SetUrl(server.Url("/echo").c_str());
    client.SetRequestHeader("Host", "elsewhere.example");
    client.SetRequestHeader("X-Cloud-Service", "analytics");
    client.SetRequestHeader("X-Cloud-Service", "connect");  // replaces
    ASSERT_TRUE(client.Get());
    ASSERT_TRUE(WaitDone(client, receiver));
    EXPECT_EQ(client.GetResponseCode(), 200);
    const auto echoes = server.Echoes();
    ASSERT_EQ(echoes.size(), 1u);
    EXPECT_EQ(echoes[0].Header("Host"), "127.0.0.1:" + std::to_string(server.Port()));
    EXPECT_EQ(echoes[0].Header("X-Cloud-Service"), "connect");
}

TEST_F(CloudRestClientTest, TheResponseCodeIsZeroAndUncachedUntilAResponseArrives)
{
    cloudrest::WebRequestRestClient client;
    EXPECT_EQ(client.GetResponseCode(), 0) << "no call yet";
    cloudrest::SilentServer silent;
    cloudrest::BodyReceiver receiver;
    client.SetDownloader(&receiver);
    client.SetUrl(silent.Url().c_str());
    ASSERT_TRUE(client.Get());
    ASSERT_TRUE(silent.Accept());
    EXPECT_EQ(client.GetResponseCode(), 0) << "the call waits for its answer";
    ASSERT_TRUE(silent.Answer("HTTP/1.1 201 Created\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"));
    ASSERT_TRUE(WaitDone(client, receiver));
    EXPECT_EQ(client.GetResponseCode(), 201) << "the 0 read before was not kept";
    EXPECT_EQ(receiver.body, "ok");
}

TEST_F(CloudRestClientTest, TheResponseHeadersAreThoseOfTheLatestCall)
{
    HttpRoute first;
    first.headers = {{"ETag", "\"one\""}};
    server.SetRoute("/first", first);
    HttpRoute second;
    second.headers = {{"X-Other", "2"}};
    server.SetRoute("/second", second);
    cloudrest::WebRequestRestClient client;
    cloudrest::BodyReceiver receiver;
    client.SetDownloader(&receiver);
    core::string value;
    client.SetUrl(server.Url("/first").c_str());
    ASSERT_TRUE(client.Get());
    ASSERT_TRUE(WaitDone(client, receiver));
    ASSERT_TRUE(client.GetResponseHeader("etag", value));
    EXPECT_STREQ(value.c_str(), "\"one\"");

    receiver.ResetState();
    client.SetUrl(server.Url("/second").c_str());
    ASSERT_TRUE(client.Get());
    ASSERT_TRUE(WaitDone(client, receiver));
    EXPECT_FALSE(client.GetResponseHeader("ETag", value)) << "the earlier call's headers are gone";
    ASSERT_TRUE(client.GetResponseHeader("X-Other", value));
    EXPECT_STREQ(value.c_str(), "2");
}

TEST_F(CloudRestClientTest, AResetDuringTheTransferLeavesTheReceiverOutOfTheRest)
{
    HttpRoute trickle;
    trickle.kind = HttpRoute::kTrickle;
    trickle.totalBytes = 40 * 1024;
    trickle.chunkSize = 1024;
    trickle.intervalMs = 5;
    server.SetRoute("/trickle", trickle);
    cloudrest::WebRequestRestClient client;
    cloudrest::BodyReceiver receiver;
    client.SetDownloader(&receiver);
    client.SetUrl(server.Url("/trickle").c_str());
    ASSERT_TRUE(client.Get());
    ASSERT_TRUE(cloudtest::PumpCloudUntil([&] { return receiver.BodySize() > 0; }));
    client.Reset();
    const size_t atReset = receiver.BodySize();
    EXPECT_LT(atReset, trickle.totalBytes);
    // The abandoned call runs to its end (or its abort) and goes away.
    ASSERT_TRUE(cloudtest::PumpCloudUntil([] { return VeltoWebRequestManager::GetLiveRequestCount() == 0; }));
    EXPECT_EQ(receiver.BodySize(), atReset) << "no byte after the reset";
    EXPECT_FALSE(receiver.IsDone()) << "and no end";
    EXPECT_EQ(receiver.doneCalls.load(), 0);
    EXPECT_FALSE(client.IsDone());
    EXPECT_EQ(client.GetResponseCode(), 0);
}
