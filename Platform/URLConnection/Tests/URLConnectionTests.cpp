// The URL connection's delegate: credentials out of the URL for the first password challenge, the
// plain-http line, and the delegate and provider classes found by name.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/URLConnection/URLConnection.h"
#include "Platform/URLConnection/URLConnectionServices.h"
#include "Platform/URLConnection/WWWConnectionDelegate.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/CoreServices.h"
#include "Testing/HttpServer/HttpServer.h"

namespace urlconnection
{
    // What one connection reported, for the test to wait on.
    struct ConnectionRecord
    {
        std::mutex mutex;
        std::condition_variable ended;
        std::vector<int> statuses;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        std::vector<int> errors;
        bool done = false;

        bool WaitDone()
        {
            std::unique_lock<std::mutex> lock(mutex);
            return ended.wait_for(lock, std::chrono::seconds(30), [this] { return done; });
        }
    };

    ConnectionRecord& Record(void* userData) { return *static_cast<ConnectionRecord*>(userData); }

    URLConnectionServices RecordingReports()
    {
        URLConnectionServices services;
        services.reportStatus = [](void* user, int status) {
            std::lock_guard<std::mutex> lock(Record(user).mutex);
            Record(user).statuses.push_back(status);
        };
        services.reportHeader = [](void* user, const char* name, const char* value) {
            std::lock_guard<std::mutex> lock(Record(user).mutex);
            Record(user).headers.emplace_back(name, value);
        };
        services.reportData = [](void* user, const uint8_t* bytes, size_t length, int64_t) {
            std::lock_guard<std::mutex> lock(Record(user).mutex);
            Record(user).body.append(reinterpret_cast<const char*>(bytes), length);
        };
        services.reportError = [](void* user, int code) {
            std::lock_guard<std::mutex> lock(Record(user).mutex);
            Record(user).errors.push_back(code);
        };
        services.reportDone = [](void* user) {
            std::lock_guard<std::mutex> lock(Record(user).mutex);
            Record(user).done = true;
            Record(user).ended.notify_all();
        };
        return services;
    }

    // Everything the log is given while a test runs: the printed console text (the system log of
    // the shell) and the posted entries with their file and line.
    struct LoggedEntry
    {
        std::string message;
        std::string file;
        int line = 0;
        int mode = 0;
    };

    struct LogRecord
    {
        std::mutex mutex;
        std::string printed;
        std::vector<LoggedEntry> entries;

        size_t CountPrinted(const std::string& text)
        {
            std::lock_guard<std::mutex> lock(mutex);
            size_t count = 0;
            for (size_t at = printed.find(text); at != std::string::npos; at = printed.find(text, at + text.size()))
                ++count;
            return count;
        }
    };
    LogRecord* g_Log = nullptr;

    bool CapturePrint(int, const char* format, va_list args)
    {
        char buffer[4096];
        vsnprintf(buffer, sizeof buffer, format, args);
        std::lock_guard<std::mutex> lock(g_Log->mutex);
        g_Log->printed += buffer;
        return false;
    }

    void CaptureEntry(const LogEntry& entry, LogType, bool)
    {
        std::lock_guard<std::mutex> lock(g_Log->mutex);
        g_Log->entries.push_back({entry.message != nullptr ? entry.message : "", entry.file != nullptr ? entry.file : "", entry.line, entry.mode});
    }

    const char kPlainHttpLine[] =
        "You are using download over http. Currently Velto adds NSAllowsArbitraryLoads to Info.plist to simplify transition, but it will be "
        "removed soon. Please consider updating to https.";
    // Credentials no log may show.
    const char kSecretUser[] = "alice-7f3a";
    const char kSecretPassword[] = "pw-9c1e-secret";

}

// Every test checks that no log shows the credentials.
class URLConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        urlconnection::g_Log = &log;
        m_PreviousCore = GetCoreServices();
        CoreServices core = m_PreviousCore;
        core.logPrintHook = &urlconnection::CapturePrint;
        core.logEntryHandlersInvoker = &urlconnection::CaptureEntry;
        InstallCoreServices(core);
        m_PreviousReports = GetURLConnectionServices();
        InstallURLConnectionServices(urlconnection::RecordingReports());
        ASSERT_TRUE(server.Start());
    }

    void TearDown() override
    {
        server.Stop();
        InstallURLConnectionServices(m_PreviousReports);
        InstallCoreServices(m_PreviousCore);
        g_WWWConnectionDelegateClassName = "VeltoWWWConnectionDelegate";
        g_WWWRequestProviderClassName = "VeltoWWWRequestDefaultProvider";
        std::lock_guard<std::mutex> lock(log.mutex);
        std::string everything = log.printed;
        for (const urlconnection::LoggedEntry& entry : log.entries)
            everything += entry.message + "\n";
        EXPECT_EQ(std::string::npos, everything.find(urlconnection::kSecretUser)) << everything;
        EXPECT_EQ(std::string::npos, everything.find(urlconnection::kSecretPassword)) << everything;
        urlconnection::g_Log = nullptr;
    }

    // Runs one GET to its end.
    void Get(const std::string& url, urlconnection::ConnectionRecord& record, VeltoHeaderDictionary* headers = nullptr)
    {
        VeltoWWWConnection* connection = VeltoCreateWWWConnection(&record, "GET", headers != nullptr ? headers : CreateMutableDictionary(0), url.c_str());
        ASSERT_NE(nullptr, connection);
        VeltoStartWWWConnection(connection, nullptr, 0, nullptr, 20, false);
        EXPECT_TRUE(record.WaitDone()) << url;
        VeltoDestroyWWWConnection(connection);
    }

    std::string UrlWith(const std::string& userInfo, const std::string& pathAndQuery) const
    {
        return "http://" + userInfo + "127.0.0.1:" + std::to_string(server.Port()) + pathAndQuery;
    }

    HttpRoute Guarded(HttpRoute::Kind kind) const
    {
        HttpRoute route;
        route.kind = kind;
        route.authUser = urlconnection::kSecretUser;
        route.authPassword = urlconnection::kSecretPassword;
        return route;
    }

    HttpServer server;
    urlconnection::LogRecord log;

private:
    CoreServices m_PreviousCore;
    URLConnectionServices m_PreviousReports;
};


TEST(URLConnectionDelegate, CredentialsComeOutOfTheUrlWhichKeepsEverythingElse)
{
    struct Case
    {
        const char* url;
        const char* stored;
        const char* user;
        const char* password;
    } cases[] = {
        {"http://u:p@127.0.0.1:8080/a?q=1", "http://127.0.0.1:8080/a?q=1", "u", "p"},
        {"https://u:p@example.test/a/b?x=1&y=2#frag", "https://example.test/a/b?x=1&y=2#frag", "u", "p"},
        {"http://us%40er:pa%3Ass@host.test/", "http://host.test/", "us@er", "pa:ss"},
        {"http://u@host.test/x", "http://host.test/x", "u", ""},
        // No user: the URL goes out exactly as it came, even one the library would write otherwise.
        {"http://host.test:80/x?m=a@b", "http://host.test:80/x?m=a@b", "", ""},
        {"HTTP://Host.Test/Path", "HTTP://Host.Test/Path", "", ""},
        {"http://[::1", "http://[::1", "", ""},
    };
    for (const Case& c : cases)
    {
        VeltoWWWConnectionDelegate delegate;
        delegate.InitWithURL(c.url, nullptr);
        EXPECT_EQ(c.stored, delegate.url()) << c.url;
        EXPECT_EQ(c.user, delegate.user()) << c.url;
        EXPECT_EQ(c.password, delegate.password()) << c.url;
    }
}

TEST(URLConnectionDelegate, OnlyTheFirstPasswordChallengeGetsTheCredentials)
{
    struct Case
    {
        const char* url;
        WWWAuthenticationChallenge::Answer first;
    } cases[] = {
        {"http://u:p@host.test/", WWWAuthenticationChallenge::kUseCredential},
        {"http://u@host.test/", WWWAuthenticationChallenge::kCancel},
        {"http://:p@host.test/", WWWAuthenticationChallenge::kCancel},
        {"http://host.test/", WWWAuthenticationChallenge::kCancel},
    };
    for (const Case& c : cases)
    {
        VeltoWWWConnectionDelegate delegate;
        delegate.InitWithURL(c.url, nullptr);
        WWWAuthenticationChallenge first;
        first.authenticationMethod = kWWWAuthenticationMethodHTTPDigest;
        delegate.WillSendRequestForAuthenticationChallenge(first);
        EXPECT_EQ(c.first, first.answer) << c.url;
        WWWAuthenticationChallenge second;
        second.authenticationMethod = kWWWAuthenticationMethodHTTPBasic;
        delegate.WillSendRequestForAuthenticationChallenge(second);
        EXPECT_EQ(WWWAuthenticationChallenge::kCancel, second.answer) << c.url;
    }
    // The self-signed delegate takes the server's certificate challenge and nothing else.
    VeltoWWWConnectionSelfSignedCertDelegate selfSigned;
    selfSigned.InitWithURL("https://host.test/", nullptr);
    WWWAuthenticationChallenge trust;
    trust.authenticationMethod = kWWWAuthenticationMethodServerTrust;
    EXPECT_TRUE(selfSigned.HandleAuthenticationChallenge(trust));
    EXPECT_EQ(WWWAuthenticationChallenge::kUseServerTrust, trust.answer);
    WWWAuthenticationChallenge password;
    password.authenticationMethod = kWWWAuthenticationMethodHTTPBasic;
    EXPECT_FALSE(selfSigned.HandleAuthenticationChallenge(password));
    VeltoWWWConnectionDelegate base;
    EXPECT_FALSE(base.HandleAuthenticationChallenge(trust));
}

TEST_F(URLConnectionTest, TheServerSeesNoCredentialsUntilItChallengesAndThenTheUrlsOnes)
{
    for (HttpRoute::Kind kind : {HttpRoute::kBasicAuth, HttpRoute::kDigestAuth})
    {
        server.SetRoute(kind == HttpRoute::kBasicAuth ? "/basic" : "/digest", Guarded(kind));
        const std::string path = kind == HttpRoute::kBasicAuth ? "/basic" : "/digest";
        urlconnection::ConnectionRecord record;
        Get(UrlWith(std::string(urlconnection::kSecretUser) + ":" + urlconnection::kSecretPassword + "@", path + "?q=1"), record);
        EXPECT_TRUE(record.errors.empty()) << path;
        // Only the answer to the credentials is reported, not the challenge.
        EXPECT_EQ(std::vector<int>{200}, record.statuses) << path;
        EXPECT_EQ("authorized " + std::string(urlconnection::kSecretUser), record.body) << path;
        for (const auto& header : record.headers)
            EXPECT_STRCASENE("WWW-Authenticate", header.first.c_str()) << path;
    }
    std::vector<AuthAttempt> attempts = server.AuthAttempts();
    ASSERT_EQ(4u, attempts.size());
    for (size_t i = 0; i < attempts.size(); ++i)
    {
        EXPECT_EQ(i < 2 ? "/basic" : "/digest", attempts[i].path);
        EXPECT_EQ("q=1", attempts[i].query) << attempts[i].path;
        bool answered = i % 2 == 1;
        EXPECT_EQ(answered, !attempts[i].authorization.empty()) << attempts[i].path;
        EXPECT_EQ(answered ? urlconnection::kSecretUser : "", attempts[i].user) << attempts[i].path;
        EXPECT_EQ(answered, attempts[i].accepted) << attempts[i].path;
    }
    EXPECT_EQ(0u, attempts[1].authorization.rfind("Basic ", 0));
    EXPECT_EQ(0u, attempts[3].authorization.rfind("Digest ", 0));
}

TEST_F(URLConnectionTest, AChallengeWithoutCredentialsOrASecondOneIsCancelled)
{
    server.SetRoute("/basic", Guarded(HttpRoute::kBasicAuth));
    server.SetRoute("/digest", Guarded(HttpRoute::kDigestAuth));
    HttpRoute open;
    open.body = "open";
    server.SetRoute("/open", open);
    HttpRoute bearer;
    bearer.status = 401;
    bearer.body = "no";
    bearer.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"api\"");
    server.SetRoute("/bearer", bearer);
    const std::string wrong = std::string(urlconnection::kSecretUser) + ":wrong-password@";
    struct Case
    {
        std::string url;
        size_t attempts;  // requests the guarded route saw
    } cases[] = {
        {UrlWith(wrong, "/basic"), 2},
        {UrlWith(wrong, "/digest"), 2},
        {UrlWith("", "/basic"), 1},
        {UrlWith(std::string(urlconnection::kSecretUser) + "@", "/digest"), 1},
    };
    size_t before = 0;
    for (const Case& c : cases)
    {
        urlconnection::ConnectionRecord record;
        Get(c.url, record);
        EXPECT_EQ(std::vector<int>{kURLErrorUserCancelledAuthentication}, record.errors) << c.url;
        EXPECT_TRUE(record.statuses.empty()) << c.url;
        EXPECT_TRUE(record.body.empty()) << c.url;
        size_t after = server.AuthAttempts().size();
        EXPECT_EQ(c.attempts, after - before) << c.url;
        before = after;
    }
    // Credentials nobody asks for change nothing, and a 401 without a password challenge is an
    // ordinary answer.
    urlconnection::ConnectionRecord open200;
    Get(UrlWith(wrong, "/open"), open200);
    EXPECT_TRUE(open200.errors.empty());
    EXPECT_EQ(std::vector<int>{200}, open200.statuses);
    EXPECT_EQ("open", open200.body);
    urlconnection::ConnectionRecord bearer401;
    Get(UrlWith(wrong, "/bearer"), bearer401);
    EXPECT_TRUE(bearer401.errors.empty());
    EXPECT_EQ(std::vector<int>{401}, bearer401.statuses);
    EXPECT_EQ("no", bearer401.body);
}

TEST_F(URLConnectionTest, APostBodyGoesAgainWithTheCredentials)
{
    server.SetRoute("/digest", Guarded(HttpRoute::kDigestAuth));
    const std::string body(3000, 'b');
    urlconnection::ConnectionRecord record;
    std::string url = UrlWith(std::string(urlconnection::kSecretUser) + ":" + urlconnection::kSecretPassword + "@", "/digest");
    VeltoWWWConnection* connection = VeltoCreateWWWConnection(&record, "POST", CreateMutableDictionary(0), url.c_str());
    VeltoStartWWWConnection(connection, body.data(), body.size(), nullptr, 20, false);
    ASSERT_TRUE(record.WaitDone());
    VeltoDestroyWWWConnection(connection);
    EXPECT_TRUE(record.errors.empty());
    EXPECT_EQ(std::vector<int>{200}, record.statuses);
}

TEST_F(URLConnectionTest, APlainHttpUrlWritesTheSystemLogLineOncePerConnection)
{
    HttpRoute open;
    open.body = "open";
    server.SetRoute("/open", open);
    server.SetRoute("/basic", Guarded(HttpRoute::kBasicAuth));
    // A challenge answered on the same connection still makes one line.
    urlconnection::ConnectionRecord record;
    Get(UrlWith(std::string(urlconnection::kSecretUser) + ":" + urlconnection::kSecretPassword + "@", "/basic"), record);
    EXPECT_EQ(std::vector<int>{200}, record.statuses);
    EXPECT_EQ(1u, log.CountPrinted(urlconnection::kPlainHttpLine));
    const struct
    {
        const char* url;
        size_t lines;
    } cases[] = {
        {"HTTP://127.0.0.1/", 1}, {"Http://u:p@127.0.0.1/", 1}, {"https://127.0.0.1/", 0}, {"httpx://127.0.0.1/", 0}, {"file:///tmp/http:", 0},
    };
    for (const auto& c : cases)
    {
        size_t before = log.CountPrinted(urlconnection::kPlainHttpLine);
        VeltoWWWConnection* connection = VeltoCreateWWWConnection(nullptr, "GET", CreateMutableDictionary(0), c.url);
        VeltoDestroyWWWConnection(connection);
        EXPECT_EQ(c.lines, log.CountPrinted(urlconnection::kPlainHttpLine) - before) << c.url;
    }
}

namespace urlconnection
{
    // A provider that marks its requests, to show the configured class makes them.
    class MarkingProvider : public VeltoWWWRequestProvider
    {
    public:
        VeltoWWWURLRequest* AllocRequestForHTTPMethod(const char* method, const std::string& url, const VeltoHeaderDictionary* headers) const override
        {
            VeltoWWWURLRequest* request = VeltoWWWRequestDefaultProvider().AllocRequestForHTTPMethod(method, url, headers);
            request->headers->entries.emplace_back("X-Provider", "marking");
            return request;
        }
    };
    const MarkingProvider g_MarkingProvider;
}

TEST_F(URLConnectionTest, TheClassesComeFromTheirNameSettingsAndMisnamedOnesAreAsserted)
{
    HttpRoute echo;
    echo.kind = HttpRoute::kEcho;
    server.SetRoute("/echo", echo);
    VeltoWWWClass marking;
    marking.name = "MarkingProvider";
    marking.provider = &urlconnection::g_MarkingProvider;
    RegisterWWWClass(marking);

    struct Case
    {
        const char* delegateName;
        const char* providerName;
        const char* assertion;  // null: none
        int line;
        bool marked;
    } cases[] = {
        {"VeltoWWWConnectionDelegate", "VeltoWWWRequestDefaultProvider", nullptr, 0, false},
        {"VeltoWWWConnectionSelfSignedCertDelegate", "MarkingProvider", nullptr, 0, true},
        {"NoSuchDelegate", "VeltoWWWRequestDefaultProvider", "You MUST subclass VeltoWWWConnectionDelegate", 96, false},
        {"MarkingProvider", "VeltoWWWRequestDefaultProvider", "You MUST subclass VeltoWWWConnectionDelegate", 96, false},
        {"VeltoWWWConnectionDelegate", "NoSuchProvider", "You MUST implement VeltoWWWRequestProvider protocol", 109, false},
        {"VeltoWWWConnectionDelegate", "VeltoWWWConnectionDelegate", "You MUST implement VeltoWWWRequestProvider protocol", 109, false},
    };
    for (const Case& c : cases)
    {
        g_WWWConnectionDelegateClassName = c.delegateName;
        g_WWWRequestProviderClassName = c.providerName;
        {
            std::lock_guard<std::mutex> lock(log.mutex);
            log.entries.clear();
        }
        urlconnection::ConnectionRecord record;
        VeltoHeaderDictionary* headers = CreateMutableDictionary(1);
        DictionarySetString(headers, core::string("X-Test"), core::string("1"));
        Get(server.Url("/echo"), record, headers);
        // The stand-in classes carry the request through all the same.
        EXPECT_EQ(std::vector<int>{200}, record.statuses) << c.delegateName << " " << c.providerName;
        std::vector<urlconnection::LoggedEntry> entries;
        {
            std::lock_guard<std::mutex> lock(log.mutex);
            entries = log.entries;
        }
        if (c.assertion == nullptr)
            EXPECT_TRUE(entries.empty()) << c.delegateName << " " << c.providerName;
        else
        {
            ASSERT_EQ(1u, entries.size()) << c.delegateName << " " << c.providerName;
            EXPECT_EQ(c.assertion, entries[0].message);
            EXPECT_EQ("WWWConnection", entries[0].file);
            EXPECT_EQ(c.line, entries[0].line);
            EXPECT_EQ(LogType_Assert, LogTypeFromMode(entries[0].mode));
        }
    }
    std::vector<EchoRecord> echoes = server.Echoes();
    ASSERT_EQ(std::size(cases), echoes.size());
    for (size_t i = 0; i < echoes.size(); ++i)
    {
        EXPECT_EQ("1", echoes[i].Header("X-Test")) << i;
        EXPECT_EQ(cases[i].marked ? "marking" : "", echoes[i].Header("X-Provider")) << i;
    }
}
