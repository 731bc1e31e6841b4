#pragma once
// A loopback HTTP/1.1 server for tests: 127.0.0.1 on a port the kernel picks, HTTPS when given a
// certificate, a thread per connection (so handlers may wait), at most 16 connections, a 10 s idle
// limit, request bodies up to 128 MiB. Every wait of a handler ends when the server stops, and the
// server stops itself after its lifetime (15 minutes unless Start is given another) from its start,
// so that a test that never stops it cannot leave it waiting for ever. The lifetime outlasts the
// longest a test waits for its client (a player run is given up after 10 minutes): a server that
// went away sooner refused a player that a loaded machine had started slowly. Routes are set per
// test by path.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct TestCertificate;
struct MHD_Daemon;

struct HttpRoute
{
    enum Kind
    {
        kFixed,    // status, headers and body (with or without a length)
        kTrickle,  // totalBytes of 'x' in chunks of chunkSize, one every intervalMs
        kStall,    // headers and the first 16 bytes of body, then nothing until the server stops
                   // or the client closes the connection
        kCut,      // declares body's length (or declaredLength), sends cutAfter bytes, then closes the connection
        kEcho,     // records the request; answers 200 with "method size digest chunked"
                   // (with echoBody, a line break and the body's first 64 KiB follow)
        // Guarded by a password (authUser, authPassword; realm "velto-test"): 200 "authorized
        // <user>" to the right credentials, else 401 with a challenge; every request is recorded
        // (AuthAttempts).
        kBasicAuth,
        kDigestAuth,  // MD5 digest
        kDownload, // a file download: records the request as kEcho does; answers status with body and
                   // an "ETag" header of etag, or 304 without a body when the request's "If-None-Match"
                   // is etag
    };
    Kind kind = kFixed;
    int status = 200;
    std::string body;
    bool withLength = true;
    std::vector<std::pair<std::string, std::string>> headers;
    size_t totalBytes = 0;
    size_t chunkSize = 1024;
    int intervalMs = 100;
    size_t cutAfter = 0;
    uint64_t declaredLength = 0;  // kCut: the length the headers declare (0: the body's)
    bool echoBody = false;
    std::string authUser;      // kBasicAuth, kDigestAuth
    std::string authPassword;
    std::string etag;  // kDownload
};

// One request to a password-guarded route.
struct AuthAttempt
{
    std::string path;
    std::string query;          // the arguments as "name=value" joined by '&' ("" without)
    std::string authorization;  // the "Authorization" header ("" without)
    std::string user;           // the user name it carries ("" without)
    bool accepted = false;
};

struct EchoRecord
{
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
    uint64_t bodySize = 0;
    std::string bodyDigest;  // SHA-256, hexadecimal
    bool chunked = false;
    std::string body;  // the first 64 KiB of the body

    // The value of a header (names without regard to case), or "" when absent.
    std::string Header(const char* name) const;
    bool HasHeader(const char* name) const;
};

// One request as a recording route saw it.
struct RecordedRequest
{
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // the body's first 64 KiB
    uint64_t bodySize = 0;

    // The value of a header (names without regard to case), or "" when absent.
    std::string Header(const char* name) const;
    bool HasHeader(const char* name) const;
};

// One answer of a configuration endpoint (HttpServer::SetConfigRoute): status with body and, when
// etag is not empty, an "ETag" header. A status of 0 closes the connection without an answer.
struct ConfigAnswer
{
    int status = 200;
    std::string body;
    std::string etag;

    // 200 with the configuration document {"connect": connect, "analytics": analytics, "prefs": prefs}
    // ("application/json"); each part is a JSON text, and an empty one leaves its key out.
    static ConfigAnswer Document(const std::string& connect, const std::string& analytics, const std::string& prefs,
                                 const std::string& etag = std::string());
    static ConfigAnswer Failure(int status = 500, const std::string& body = std::string());
    static ConfigAnswer NoAnswer() { return Failure(0); }
};

// A request as a handler route sees it, and the handler's answer.
struct HttpExchange
{
    std::string method;
    std::string path;   // below the route's prefix, without the query
    std::string query;  // the decoded arguments as "name=value" joined by '&' ("" without)
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;   // the body's first 64 KiB

    // The value of a header (names without regard to case), or "" when absent.
    std::string Header(const char* name) const;
    // The value of a query argument ("" when absent).
    std::string Argument(const char* name) const;
};
struct HttpReply
{
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
};
// Runs on the connection's thread; it may wait (HttpServer::WaitUnlessStopped).
using HttpHandler = std::function<HttpReply(const HttpExchange&)>;

class HttpServer
{
public:
    HttpServer() = default;
    ~HttpServer() { Stop(); }
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // How long a server lives unless Start is given another lifetime.
    static constexpr std::chrono::seconds kDefaultLifetime = std::chrono::minutes(15);

    // Null certificate: plain HTTP. A test whose client may run longer than 15 minutes of wall time
    // gives a longer lifetime.
    [[nodiscard]] bool Start(const TestCertificate* certificate = nullptr, std::chrono::seconds lifetime = kDefaultLifetime);
    void Stop();

    uint16_t Port() const { return m_Port; }
    std::string Url(const std::string& path) const;

    void SetRoute(const std::string& path, const HttpRoute& route);
    // A redirect answer: status and the raw "Location" value (none when location is null).
    void SetRedirect(const std::string& path, int status, const char* location, const std::string& body = std::string());

    // A recording route: answers its requests with the statuses in turn (the last one again once
    // the list is used up; 200 for an empty list), each with an empty body, and records every
    // request. A status of 0 closes the connection without an answer. Setting the route again starts a new script and a new record.
    void SetRecordingRoute(const std::string& path, const std::vector<int>& statuses);
    // While held, a recording route records each request at once but answers it only once released
    // (or when the server stops).
    void HoldRecording(const std::string& path, bool held);
    // A configuration endpoint: a recording route (Recorded, WaitForRecorded, HoldRecording) that
    // answers its requests with the answers in turn, the last one again once the list is used up
    // (an empty list answers nothing, like ConfigAnswer::NoAnswer).
    void SetConfigRoute(const std::string& path, const std::vector<ConfigAnswer>& answers);
    std::vector<RecordedRequest> Recorded(const std::string& path);
    // Waits until the route recorded at least count requests; false when timeoutMs passed first.
    [[nodiscard]] bool WaitForRecorded(const std::string& path, size_t count, int timeoutMs);

    // A handler route: every path below prefix (that has no route of its own) is answered by the
    // handler, with the path below the prefix. The longest matching prefix wins.
    void SetHandlerRoute(const std::string& prefix, HttpHandler handler);
    // Sleeps unless the server stops first; false once it stops (for handlers that stall).
    bool WaitUnlessStopped(int milliseconds);

    std::vector<EchoRecord> Echoes();
    std::vector<std::string> RequestedPaths();
    // The paths of stalled responses whose client closed the connection while they waited.
    std::vector<std::string> ClosedStalls();
    // The requests to password-guarded routes, in their order.
    std::vector<AuthAttempt> AuthAttempts();

    // Internal: the per-request handler and what the handlers wait on.
    struct Shared;

private:
    std::shared_ptr<Shared> m_Shared;
    MHD_Daemon* m_Daemon = nullptr;
    uint16_t m_Port = 0;
    bool m_Tls = false;
    std::thread m_Watchdog;
};

// SHA-256 of bytes as lowercase hexadecimal.
std::string Sha256Hex(const void* data, size_t size);
