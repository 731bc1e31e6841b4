/*
 * Runs an HTTP or HTTPS server on the loopback interface that answers tests by script and records
 * what clients sent. libmicrohttpd calls Handle on a thread per connection; it gathers the upload
 * in a RequestState, then looks for a fixed route, a recording route and a prefix handler, in that
 * order, before it answers 404. The test's thread and the connection threads meet in Shared, whose
 * mutex guards routes, scripts and records. Start makes a new Shared, so routes are set after it.
 * A watchdog thread stops the daemon on Stop or at the end of the lifetime; the records stay
 * readable after that.
 */
#include "Testing/HttpServer/HttpServer.h"

#include <microhttpd.h>
#include <mbedtls/sha256.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <list>

#include "Testing/HttpServer/TestCertificates.h"

namespace
{
    // An upload that grows past this is still read to its end, but the rest is neither hashed nor
    // stored, and the answer is 413.
    const uint64_t kMaxBody = 128ull * 1024 * 1024;
    // Caps what a record keeps of a body, so that large uploads do not fill the memory; the
    // recorded size still counts the whole body.
    const size_t kEchoedBytes = 64 * 1024;
}

// The last argument of the hash call, 0, selects SHA-256 rather than SHA-224. Each byte gives two
// lowercase digits, the high half first, so 0x0f becomes 0f and the text has 64 characters.
std::string Sha256Hex(const void* data, size_t size)
{
    unsigned char digest[32];
    mbedtls_sha256_ret(static_cast<const unsigned char*>(data), size, digest, 0);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : digest)
    {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}

// Names are compared without regard to case, as HTTP requires, and the first match wins when a
// name is repeated. An absent header and one with an empty value both give an empty string;
// HasHeader tells them apart.
std::string EchoRecord::Header(const char* name) const
{
    for (const auto& header : headers)
        if (strcasecmp(header.first.c_str(), name) == 0)
            return header.second;
    return std::string();
}

bool EchoRecord::HasHeader(const char* name) const
{
    for (const auto& header : headers)
        if (strcasecmp(header.first.c_str(), name) == 0)
            return true;
    return false;
}

std::string RecordedRequest::Header(const char* name) const
{
    for (const auto& header : headers)
        if (strcasecmp(header.first.c_str(), name) == 0)
            return header.second;
    return std::string();
}

bool RecordedRequest::HasHeader(const char* name) const
{
    for (const auto& header : headers)
        if (strcasecmp(header.first.c_str(), name) == 0)
            return true;
    return false;
}

namespace
{
    // A recording route's script and what it recorded.
    struct RecordingScript
    {
        // Used in order, one per request, and the last one repeats. An empty list answers 200, and
        // a status of 0 closes the connection without an answer.
        std::vector<int> statuses;
        // Requests taken so far, which is also the index of the next answer until the list runs
        // out.
        size_t answered = 0;
        // While true, requests are recorded at once but their answers wait.
        bool held = false;
        std::vector<RecordedRequest> requests;
        bool configRoute = false;  // answers come from configAnswers, not statuses
        std::vector<ConfigAnswer> configAnswers;
    };
}

// The server object, the connection threads, the open streams and the watchdog each hold this
// through a shared_ptr, so it outlives a Start that replaces it. The mutex must be held for access
// to the other members.
struct HttpServer::Shared
{
    std::mutex mutex;
    std::condition_variable stopped;
    // Set before the daemon is stopped and never cleared, since a new Start makes a new Shared.
    bool stopping = false;
    std::map<std::string, std::shared_ptr<const HttpRoute>> routes;
    // Responses made with MHD_RESPMEM_PERSISTENT point into a route's body without copying it.
    // SetRoute may replace the route in the map while such a response is being sent, and this list
    // then keeps the old one alive.
    std::list<std::shared_ptr<const HttpRoute>> keep;  // bodies stay alive while responses use them
    std::vector<EchoRecord> echoes;
    std::vector<std::string> paths;
    std::vector<std::string> closedStalls;  // stalled responses whose client closed the connection
    std::vector<AuthAttempt> authAttempts;  // requests to the password-guarded routes
    std::map<std::string, RecordingScript> recordings;
    std::condition_variable recorded;  // a recording route recorded a request
    std::map<std::string, std::shared_ptr<const HttpHandler>> handlers;  // by prefix

    // Sleeps unless the server stops first; false once it stops.
    bool Wait(int milliseconds)
    {
        // The predicate is tested before the first sleep, so a stop signalled earlier is seen at
        // once, and a spurious wake-up does not cut the sleep short.
        std::unique_lock<std::mutex> lock(mutex);
        return !stopped.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return stopping; });
    }
};

namespace
{
    // What is known of one request's body between the calls of Handle. The first call for a
    // request creates it and Completed deletes it.
    struct RequestState
    {
        // Fed piece by piece as the body arrives, so the digest needs no stored copy of a large
        // upload.
        mbedtls_sha256_context sha;
        uint64_t size = 0;
        std::string start;  // the body's first kEchoedBytes
        bool tooLarge = false;
        RequestState()
        {
            mbedtls_sha256_init(&sha);
            mbedtls_sha256_starts_ret(&sha, 0);
        }
        ~RequestState() { mbedtls_sha256_free(&sha); }
    };

    // What a content reader needs after Handle has returned. The response owns it and releases it
    // through FreeStream; the two shared_ptrs keep the server's state and the route alive until
    // then.
    struct StreamState
    {
        StreamState(std::shared_ptr<HttpServer::Shared> sharedState, std::shared_ptr<const HttpRoute> streamedRoute)
            : shared(std::move(sharedState)), route(std::move(streamedRoute))
        {
        }
        std::shared_ptr<HttpServer::Shared> shared;
        std::shared_ptr<const HttpRoute> route;
        int socket = -1;   // a stalled response's connection
        std::string path;
    };

    // Whether the peer closed the connection (or reset it): poll for a hang-up, or a read of zero.
    bool PeerClosed(int socket)
    {
        // Without a known socket the connection counts as open.
        if (socket < 0)
            return false;
        // The timeout of 0 makes the poll return at once. POLLRDHUP also reports a peer that has
        // shut down only its sending side.
        pollfd entry{socket, POLLIN | POLLRDHUP, 0};
        if (poll(&entry, 1, 0) <= 0)
            return false;
        if ((entry.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0)
            return true;
        char byte;
        // Readable can mean more input or the end of the stream. MSG_PEEK leaves the byte for the
        // library to read, and only a result of 0 means closed; an error gives -1 and counts as
        // open.
        return recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }

    void FreeStream(void* cls) { delete static_cast<StreamState*>(cls); }

    // Sends the first chunk at once and each later one after intervalMs. With totalBytes 10 and
    // chunkSize 4 the chunks are 4, 4 and 2 bytes, provided the library's buffer has room for
    // them.
    ssize_t TrickleReader(void* cls, uint64_t position, char* buffer, size_t max)
    {
        StreamState& state = *static_cast<StreamState*>(cls);
        if (position >= state.route->totalBytes)
            return MHD_CONTENT_READER_END_OF_STREAM;
        // The sleep blocks only this connection, which has a thread of its own. A stop ends it
        // early and breaks off the transfer.
        if (position != 0 && !state.shared->Wait(state.route->intervalMs))
            return MHD_CONTENT_READER_END_WITH_ERROR;
        size_t n = std::min<size_t>({max, state.route->chunkSize, size_t(state.route->totalBytes - position)});
        memset(buffer, 'x', n);
        return ssize_t(n);
    }

    // The response declares 1024 bytes but only the first 16 are sent, so the client is left
    // waiting in the middle of a body.
    ssize_t StallReader(void* cls, uint64_t position, char* buffer, size_t max)
    {
        StreamState& state = *static_cast<StreamState*>(cls);
        if (position == 0)
        {
            size_t n = std::min<size_t>(16, max);
            memset(buffer, 's', n);
            return ssize_t(n);
        }
        // Nothing more until the server stops, or until the client gives up, which is recorded.
        for (int waited = 0; waited < 120 * 1000; waited += 20)
        {
            // Checked about every 20 ms for up to 120 seconds. Reaching that limit ends the
            // response without an entry in closedStalls, as a stop of the server does.
            if (PeerClosed(state.socket))
            {
                std::lock_guard<std::mutex> lock(state.shared->mutex);
                state.shared->closedStalls.push_back(state.path);
                break;
            }
            if (!state.shared->Wait(20))
                break;
        }
        // The declared length was not reached, so the response ends as an error, which closes the
        // connection.
        return MHD_CONTENT_READER_END_WITH_ERROR;
    }

    // Serves kFixed routes without a length and kCut routes. A whole body ends the stream
    // normally, a cut one with an error: with a body of 100 bytes, cutAfter 40 and no
    // declaredLength, the client is promised 100 bytes, gets 40 and then sees the connection
    // close.
    ssize_t BodyReader(void* cls, uint64_t position, char* buffer, size_t max)
    {
        StreamState& state = *static_cast<StreamState*>(cls);
        const HttpRoute& route = *state.route;
        size_t limit = route.kind == HttpRoute::kCut ? route.cutAfter : route.body.size();
        if (position >= limit)
            return route.kind == HttpRoute::kCut ? MHD_CONTENT_READER_END_WITH_ERROR : MHD_CONTENT_READER_END_OF_STREAM;
        size_t n = std::min<size_t>({max, size_t(limit - position), size_t(16384)});
        memcpy(buffer, route.body.data() + position, n);
        return ssize_t(n);
    }

    MHD_Result CollectHeader(void* cls, MHD_ValueKind, const char* key, const char* value)
    {
        // A header without a value arrives as null, from which no std::string may be built.
        static_cast<EchoRecord*>(cls)->headers.emplace_back(key, value != nullptr ? value : "");
        return MHD_YES;
    }

    // Uses up the response: the library takes a reference of its own when it queues it, so the one
    // from its creation is dropped here whether queuing worked or not. Callers must not touch the
    // response afterwards. A null route adds no headers.
    MHD_Result Queue(MHD_Connection* connection, int status, MHD_Response* response, const HttpRoute* route)
    {
        if (route != nullptr)
            for (const auto& header : route->headers)
                MHD_add_response_header(response, header.first.c_str(), header.second.c_str());
        MHD_Result result = MHD_queue_response(connection, unsigned(status), response);
        MHD_destroy_response(response);
        return result;
    }

    // Password-guarded routes.
    const char kAuthRealm[] = "velto-test";
    const char kAuthOpaque[] = "5ccc069c403ebaf9f0171e9517f40e41";

    // Builds a query string again from the arguments the library has parsed: a without a value,
    // then b with the value 2, gives a&b=2. The prefix handlers get their query this way too.
    MHD_Result CollectAuthArgument(void* cls, MHD_ValueKind, const char* key, const char* value)
    {
        std::string& query = *static_cast<std::string*>(cls);
        if (!query.empty())
            query += '&';
        query += key;
        if (value != nullptr)
            query += std::string("=") + value;
        return MHD_YES;
    }

    // Records refused attempts as well as accepted ones. A client that first asks without
    // credentials and repeats the request after the challenge leaves two entries, the first with
    // accepted false and the second with true.
    MHD_Result HandleAuthRoute(HttpServer::Shared& shared, MHD_Connection* connection, const char* url, const HttpRoute& route)
    {
        AuthAttempt attempt;
        attempt.path = url;
        MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &CollectAuthArgument, &attempt.query);
        if (const char* authorization = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION))
            attempt.authorization = authorization;
        if (route.kind == HttpRoute::kBasicAuth)
        {
            // The library allocates both strings, so they are released with MHD_free. They stay
            // null when the request carries no usable Basic credentials, which the checks below
            // rely on.
            char* password = nullptr;
            char* user = MHD_basic_auth_get_username_password(connection, &password);
            if (user != nullptr)
                attempt.user = user;
            attempt.accepted = user != nullptr && password != nullptr && route.authUser == user && route.authPassword == password;
            MHD_free(user);
            MHD_free(password);
        }
        else
        {
            char* user = MHD_digest_auth_get_username(connection);
            if (user != nullptr)
                attempt.user = user;
            // The library recomputes the digest from the route's password, and only MHD_YES is
            // accepted. A nonce older than 300 seconds gives another result and is refused like a
            // wrong password.
            attempt.accepted = user != nullptr && route.authUser == user &&
                               MHD_digest_auth_check2(connection, kAuthRealm, route.authUser.c_str(), route.authPassword.c_str(), 300, MHD_DIGEST_ALG_MD5) == MHD_YES;
            MHD_free(user);
        }
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.authAttempts.push_back(attempt);
        }
        if (attempt.accepted)
        {
            std::string text = "authorized " + attempt.user;
            // The text is a local that is gone before the library sends it, so it has to be
            // copied.
            MHD_Response* response = MHD_create_response_from_buffer(text.size(), text.data(), MHD_RESPMEM_MUST_COPY);
            return Queue(connection, 200, response, &route);
        }
        static const char kDenied[] = "denied";
        MHD_Response* response = MHD_create_response_from_buffer(sizeof(kDenied) - 1, const_cast<char*>(kDenied), MHD_RESPMEM_PERSISTENT);
        // These calls set the status 401 and the challenge header themselves. The route's own
        // headers are not added to a refusal.
        MHD_Result result = route.kind == HttpRoute::kBasicAuth ? MHD_queue_basic_auth_fail_response(connection, kAuthRealm, response)
                                                                : MHD_queue_auth_fail_response2(connection, kAuthRealm, kAuthOpaque, response, MHD_NO, MHD_DIGEST_ALG_MD5);
        MHD_destroy_response(response);
        return result;
    }

    // The secret of the digest nonces: one per process is enough for tests.
    const unsigned char kAuthNonceSecret[16] = {0x3a, 0x91, 0x5c, 0x07, 0xe2, 0x4b, 0x18, 0xd6, 0x70, 0xaf, 0x23, 0x9e, 0x61, 0xc4, 0x0d, 0xb8};

    // ---- the file download route (kDownload) ----
    MHD_Result DownloadRouteAnswer(MHD_Connection* connection, const HttpRoute& route, const std::string& method, RequestState& request,
                                   HttpServer::Shared& shared)
    {
        EchoRecord record;
        record.method = method;
        MHD_get_connection_values(connection, MHD_HEADER_KIND, &CollectHeader, &record);
        record.bodySize = request.size;
        record.body = request.start;
        // HasHeader is needed because a missing header also reads as an empty string, which would
        // match a route with an empty etag. The value is compared as a whole, so a list of several
        // tags is not searched.
        const bool matches = record.HasHeader("If-None-Match") && record.Header("If-None-Match") == route.etag;
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.echoes.push_back(record);
        }
        // The body is not copied, since Shared::keep holds the route. A match gets an empty 304
        // that still carries the ETag.
        MHD_Response* response = matches ? MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT)
                                         : MHD_create_response_from_buffer(route.body.size(), const_cast<char*>(route.body.data()), MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(response, "ETag", route.etag.c_str());
        return Queue(connection, matches ? 304 : route.status, response, &route);
    }

    MHD_Result CollectRecordedHeader(void* cls, MHD_ValueKind, const char* key, const char* value)
    {
        static_cast<RecordedRequest*>(cls)->headers.emplace_back(key, value != nullptr ? value : "");
        return MHD_YES;
    }

    // ---- the configuration endpoint (a recording route with configuration answers) ----
    MHD_Result AnswerConfigRequest(MHD_Connection* connection, const ConfigAnswer& answer)
    {
        // The answer is the caller's local copy and may be gone before the library sends it, so
        // the body is copied.
        MHD_Response* response = MHD_create_response_from_buffer(answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
        if (!answer.body.empty())
            MHD_add_response_header(response, "Content-Type", "application/json");
        if (!answer.etag.empty())
            MHD_add_response_header(response, "ETag", answer.etag.c_str());
        return Queue(connection, answer.status, response, nullptr);
    }

    // Answers a request to a recording route (true) with the script's next status, after recording it.
    bool AnswerRecording(HttpServer::Shared& shared, MHD_Connection* connection, const char* url, const char* method, const RequestState& request,
                         MHD_Result* result)
    {
        // Filled before the lock is taken, and dropped again when the path has no script.
        RecordedRequest record;
        record.method = method;
        MHD_get_connection_values(connection, MHD_HEADER_KIND, &CollectRecordedHeader, &record);
        record.body = request.start;
        record.bodySize = request.size;
        int status = 200;
        ConfigAnswer configAnswer;
        bool configRoute = false;
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            auto found = shared.recordings.find(url);
            if (found == shared.recordings.end())
                return false;
            RecordingScript& script = found->second;
            // With the statuses 500 and 200 the first request gets 500 and the second 200. The
            // third takes index min(2, 1) = 1 and gets 200 again.
            if (!script.statuses.empty())
                status = script.statuses[std::min(script.answered, script.statuses.size() - 1)];
            configRoute = script.configRoute;
            if (configRoute)
            {
                // Copied while the lock is held, because a test may set a new script while this
                // answer is held back below.
                configAnswer = script.configAnswers.empty() ? ConfigAnswer::NoAnswer()
                                                            : script.configAnswers[std::min(script.answered, script.configAnswers.size() - 1)];
                status = configAnswer.status;
            }
            ++script.answered;
            // Recorded before the answer is released, so that a test can see the request through
            // WaitForRecorded while HoldRecording still keeps the client waiting.
            script.requests.push_back(std::move(record));
        }
        shared.recorded.notify_all();
        {
            // The server's stop wakes the other condition; a held answer looks at it now and then.
            std::unique_lock<std::mutex> lock(shared.mutex);
            auto released = [&] {
                // Looked up at each check, because the lock is released while this thread waits
                // and the script may change in between.
                auto found = shared.recordings.find(url);
                return shared.stopping || found == shared.recordings.end() || !found->second.held;
            };
            while (!released())
                shared.recorded.wait_for(lock, std::chrono::milliseconds(20));
        }
        if (status == 0)
        {
            *result = MHD_NO;  // the connection closes without an answer
            return true;
        }
        if (configRoute)
        {
            *result = AnswerConfigRequest(connection, configAnswer);
            return true;
        }
        MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        *result = Queue(connection, status, response, nullptr);
        return true;
    }

    // The library calls this several times for one request: once when the headers have arrived,
    // then with each piece of the upload, and at last with an upload size of 0, which is when the
    // answer is made.
    MHD_Result Handle(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*, const char* upload, size_t* uploadSize, void** requestCls)
    {
        auto shared = *static_cast<std::shared_ptr<HttpServer::Shared>*>(cls);
        // The first call only creates the state. Returning MHD_YES without queuing a response asks
        // for the body.
        if (*requestCls == nullptr)
        {
            *requestCls = new RequestState;
            return MHD_YES;
        }
        RequestState& request = *static_cast<RequestState*>(*requestCls);
        if (*uploadSize != 0)
        {
            request.size += *uploadSize;
            if (request.size > kMaxBody)
                request.tooLarge = true;
            else
            {
                mbedtls_sha256_update_ret(&request.sha, reinterpret_cast<const unsigned char*>(upload), *uploadSize);
                // Keeps only what still fits: with 65000 bytes stored and a piece of 1000, the
                // first 536 are added.
                if (request.start.size() < kEchoedBytes)
                    request.start.append(upload, std::min(*uploadSize, kEchoedBytes - request.start.size()));
            }
            *uploadSize = 0;
            // The size of 0 tells the library that the whole piece was taken; a remainder would be
            // handed in again.
            return MHD_YES;
        }
        std::shared_ptr<const HttpRoute> route;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            // Entered once per request, in its last call, whatever the answer will be, 404 and 413
            // included.
            shared->paths.push_back(url);
            auto found = shared->routes.find(url);
            if (found != shared->routes.end())
                route = found->second;
        }
        if (request.tooLarge)
        {
            MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
            return Queue(connection, 413, response, nullptr);
        }
        MHD_Result recordingResult;
        if (!request.tooLarge && route == nullptr && AnswerRecording(*shared, connection, url, method, request, &recordingResult))
            return recordingResult;
        if (route == nullptr && !request.tooLarge)
        {
            std::shared_ptr<const HttpHandler> handler;
            std::string prefix;
            {
                std::lock_guard<std::mutex> lock(shared->mutex);
                // The longest matching prefix wins: with /api and /api/v1 set, /api/v1/x goes to
                // the second handler, which sees the path /x. The comparison with >= lets an empty
                // prefix match too, as a fallback for the rest.
                for (const auto& [candidate, function] : shared->handlers)
                    if (std::string(url).compare(0, candidate.size(), candidate) == 0 && candidate.size() >= prefix.size())
                    {
                        prefix = candidate;
                        handler = function;
                    }
            }
            if (handler != nullptr)
            {
                HttpExchange exchange;
                exchange.method = method;
                exchange.path = std::string(url).substr(prefix.size());
                MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &CollectAuthArgument, &exchange.query);
                EchoRecord headers;
                MHD_get_connection_values(connection, MHD_HEADER_KIND, &CollectHeader, &headers);
                exchange.headers = std::move(headers.headers);
                exchange.body = request.start;
                // Called without the lock, so a handler may sleep in WaitUnlessStopped or set
                // routes. Requests on different connections may run the same handler at the same
                // time.
                HttpReply reply = (*handler)(exchange);
                MHD_Response* response = MHD_create_response_from_buffer(reply.body.size(), reply.body.data(), MHD_RESPMEM_MUST_COPY);
                MHD_add_response_header(response, "Content-Type", reply.contentType.c_str());
                return Queue(connection, reply.status, response, nullptr);
            }
        }
        if (route == nullptr)
        {
            static const char kNotFound[] = "not found";
            MHD_Response* response = MHD_create_response_from_buffer(sizeof(kNotFound) - 1, const_cast<char*>(kNotFound), MHD_RESPMEM_PERSISTENT);
            return Queue(connection, 404, response, nullptr);
        }
        switch (route->kind)
        {
            case HttpRoute::kDownload: return DownloadRouteAnswer(connection, *route, method, request, *shared);
            case HttpRoute::kEcho:
            {
                EchoRecord record;
                record.method = method;
                MHD_get_connection_values(connection, MHD_HEADER_KIND, &CollectHeader, &record);
                record.bodySize = request.size;
                unsigned char digest[32];
                mbedtls_sha256_finish_ret(&request.sha, digest);
                static const char hex[] = "0123456789abcdef";
                for (unsigned char b : digest)
                {
                    record.bodyDigest += hex[b >> 4];
                    record.bodyDigest += hex[b & 15];
                }
                record.chunked = record.Header("Transfer-Encoding").find("chunked") != std::string::npos;
                record.body = request.start;
                // A POST of 5 bytes sent with a Content-Length is answered with POST 5, the 64
                // digits of the digest and sized.
                std::string text = record.method + " " + std::to_string(record.bodySize) + " " + record.bodyDigest + (record.chunked ? " chunked" : " sized");
                if (route->echoBody)
                    text += "\n" + record.body;
                {
                    std::lock_guard<std::mutex> lock(shared->mutex);
                    shared->echoes.push_back(record);
                }
                MHD_Response* response = MHD_create_response_from_buffer(text.size(), text.data(), MHD_RESPMEM_MUST_COPY);
                return Queue(connection, route->status, response, route.get());
            }
            case HttpRoute::kFixed:
            {
                MHD_Response* response;
                // A body from a buffer is sent with its Content-Length. The unknown size of the
                // callback response leaves that header out, and an HTTP/1.1 client gets the body
                // in chunks.
                if (route->withLength)
                    response = MHD_create_response_from_buffer(route->body.size(), const_cast<char*>(route->body.data()), MHD_RESPMEM_PERSISTENT);
                else
                    response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 16384, &BodyReader, new StreamState{shared, route}, &FreeStream);
                return Queue(connection, route->status, response, route.get());
            }
            case HttpRoute::kTrickle:
            {
                MHD_Response* response = MHD_create_response_from_callback(route->withLength ? route->totalBytes : MHD_SIZE_UNKNOWN, 4096, &TrickleReader,
                                                                           new StreamState{shared, route}, &FreeStream);
                return Queue(connection, route->status, response, route.get());
            }
            case HttpRoute::kStall:
            {
                auto* stream = new StreamState{shared, route};
                // The reader is given the socket so that it can notice a client that hangs up
                // while nothing is being sent.
                if (const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
                    stream->socket = info->connect_fd;
                stream->path = url;
                MHD_Response* response = MHD_create_response_from_callback(1024, 1024, &StallReader, stream, &FreeStream);
                return Queue(connection, route->status, response, route.get());
            }
            case HttpRoute::kBasicAuth:
            case HttpRoute::kDigestAuth:
                return HandleAuthRoute(*shared, connection, url, *route);
            case HttpRoute::kCut:
            {
                // Zero stands for the real length of the body; another value is announced as it
                // is, whatever the body holds.
                const uint64_t declared = route->declaredLength != 0 ? route->declaredLength : route->body.size();
                MHD_Response* response = MHD_create_response_from_callback(declared, 16384, &BodyReader, new StreamState{shared, route}, &FreeStream);
                return Queue(connection, route->status, response, route.get());
            }
        }
        return MHD_NO;
    }

    // Called when a request is over, also when it broke off before an answer, so the state from
    // Handle is freed in either case. Handle takes a null pointer as the start of a new request.
    void Completed(void*, MHD_Connection*, void** requestCls, MHD_RequestTerminationCode)
    {
        delete static_cast<RequestState*>(*requestCls);
        *requestCls = nullptr;
    }

    std::shared_ptr<HttpServer::Shared>* g_Unused = nullptr;
}

// A server that already runs is stopped first, and its routes and records go with its Shared.
// False means that the daemon could not be started.
bool HttpServer::Start(const TestCertificate* certificate, std::chrono::seconds lifetime)
{
    Stop();
    m_Shared = std::make_shared<Shared>();
    m_Tls = certificate != nullptr;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the system pick a free port, so that servers of parallel test runs do not
    // collide. The chosen one is read back into m_Port once the daemon is bound.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A thread per connection lets readers, handlers and held answers sleep without stalling the
    // other requests.
    unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD;
    if (m_Tls)
        flags |= MHD_USE_TLS;
    // Callbacks take a plain pointer, so the daemon gets a shared_ptr on the heap. It has to live
    // until MHD_stop_daemon has returned, since handlers read it until then; the watchdog deletes
    // it afterwards.
    auto* cls = new std::shared_ptr<Shared>(m_Shared);
    (void)g_Unused;
    if (m_Tls)
        m_Daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &Handle, cls, MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_CONNECTION_LIMIT, 16u,
                                    MHD_OPTION_CONNECTION_TIMEOUT, 10u, MHD_OPTION_NOTIFY_COMPLETED, &Completed, nullptr,
                                    MHD_OPTION_DIGEST_AUTH_RANDOM, sizeof(kAuthNonceSecret), kAuthNonceSecret,
                                    MHD_OPTION_HTTPS_MEM_KEY, certificate->keyPem.c_str(), MHD_OPTION_HTTPS_MEM_CERT, certificate->certificatePem.c_str(),
                                    MHD_OPTION_END);
    else
        m_Daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &Handle, cls, MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_CONNECTION_LIMIT, 16u,
                                    MHD_OPTION_CONNECTION_TIMEOUT, 10u, MHD_OPTION_NOTIFY_COMPLETED, &Completed, nullptr,
                                    MHD_OPTION_DIGEST_AUTH_RANDOM, sizeof(kAuthNonceSecret), kAuthNonceSecret, MHD_OPTION_END);
    if (m_Daemon == nullptr)
    {
        delete cls;
        return false;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(m_Daemon, MHD_DAEMON_INFO_BIND_PORT);
    m_Port = info != nullptr ? info->port : 0;
    std::shared_ptr<Shared> shared = m_Shared;
    MHD_Daemon* daemon = m_Daemon;
    // The server stops itself after its lifetime: handlers' waits end and new connections are refused.
    m_Watchdog = std::thread([shared, cls, daemon, lifetime] {
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            // True means that Stop has set the flag. False means that the lifetime ran out, and
            // the flag is then set here, so that sleeping readers and held answers give up before
            // the daemon is stopped.
            if (!shared->stopped.wait_for(lock, lifetime, [&] { return shared->stopping; }))
            {
                shared->stopping = true;
                shared->stopped.notify_all();
            }
        }
        // Waits for the connection threads to end. They take the same mutex, so the lock must be
        // released before this call.
        MHD_stop_daemon(daemon);
        delete cls;
    });
    return true;
}

// Only signals the stop; the watchdog does the work, and once it is joined no handler runs any
// more. It may be called again or before the first Start. m_Shared is kept so that the records can
// still be read.
void HttpServer::Stop()
{
    if (m_Shared != nullptr)
    {
        std::lock_guard<std::mutex> lock(m_Shared->mutex);
        m_Shared->stopping = true;
        m_Shared->stopped.notify_all();
    }
    if (m_Watchdog.joinable())
        m_Watchdog.join();
    m_Daemon = nullptr;
}

std::string HttpServer::Url(const std::string& path) const
{
    return std::string(m_Tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_Port) + path;
}

void HttpServer::SetHandlerRoute(const std::string& prefix, HttpHandler handler)
{
    // Handle copies this pointer under the lock and calls the handler after releasing it, so
    // replacing a handler does not disturb a call in progress.
    auto shared = std::make_shared<const HttpHandler>(std::move(handler));
    std::lock_guard<std::mutex> lock(m_Shared->mutex);
    m_Shared->handlers[prefix] = shared;
}

// False once the server stops, which tells a handler to give up. Before the first Start it returns
// true without sleeping.
bool HttpServer::WaitUnlessStopped(int milliseconds) { return m_Shared == nullptr || m_Shared->Wait(milliseconds); }

std::string HttpExchange::Header(const char* name) const
{
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name) == 0)
            return value;
    return "";
}

std::string HttpExchange::Argument(const char* name) const
{
    // With the equals sign included, id does not match idx=1. An argument without a value is not
    // found either.
    const std::string wanted = std::string(name) + "=";
    size_t at = 0;
    while (at <= query.size())
    {
        size_t end = query.find('&', at);
        if (end == std::string::npos)
            end = query.size();
        // For b in a=1&b=2, the second pass has at = 4 and end = 7, so one character is taken from
        // position 6, which is 2.
        if (query.compare(at, wanted.size(), wanted) == 0)
            return query.substr(at + wanted.size(), end - at - wanted.size());
        at = end + 1;
    }
    return "";
}

void HttpServer::SetRoute(const std::string& path, const HttpRoute& route)
{
    // Connection threads read the route without the lock, so the stored copy is const, and a
    // change means setting a new route.
    auto shared = std::make_shared<const HttpRoute>(route);
    std::lock_guard<std::mutex> lock(m_Shared->mutex);
    m_Shared->routes[path] = shared;
    m_Shared->keep.push_back(shared);
}

void HttpServer::SetRedirect(const std::string& path, int status, const char* location, const std::string& body)
{
    HttpRoute route;
    route.status = status;
    route.body = body;
    // A null location leaves the header out, for a redirect that names no target.
    if (location != nullptr)
        route.headers.emplace_back("Location", location);
    SetRoute(path, route);
}

// Returns a copy made under the lock, as the other getters do, because connection threads may
// append while the test reads.
std::vector<EchoRecord> HttpServer::Echoes()
{
    std::lock_guard<std::mutex> lock(m_Shared->mutex);
    return m_Shared->echoes;
}

std::vector<std::string> HttpServer::ClosedStalls()
{
    std::lock_guard<std::mutex> lock(m_Shared->mutex);
    return m_Shared->closedStalls;
}

std::vector<std::string> HttpServer::RequestedPaths()
{
    std::lock_guard<std::mutex> lock(m_Shared->mutex);
    return m_Shared->paths;
}

std::vector<AuthAttempt> HttpServer::AuthAttempts()
{
    std::lock_guard<std::mutex> lock(m_Shared->mutex);
    return m_Shared->authAttempts;
}

// Starts the script again from its first status and forgets the earlier requests. The held flag is
// left alone, so HoldRecording may come before or after this call.
void HttpServer::SetRecordingRoute(const std::string& path, const std::vector<int>& statuses)
{
    std::lock_guard<std::mutex> lock(m_Shared->mutex);
    RecordingScript& script = m_Shared->recordings[path];
    script.statuses = statuses;
    script.configRoute = false;
    script.configAnswers.clear();
    script.answered = 0;
    script.requests.clear();
}

// Each part is JSON text and goes in as it is, without quotes; an empty part is left out. With
// connect {"a":1}, no analytics and prefs {} the body is {"connect":{"a":1},"prefs":{}}, and with
// no parts it is {}.
ConfigAnswer ConfigAnswer::Document(const std::string& connect, const std::string& analytics, const std::string& prefs, const std::string& etag)
{
    ConfigAnswer answer;
    answer.status = 200;
    answer.etag = etag;
    answer.body = "{";
    const std::pair<const char*, const std::string*> parts[] = {{"connect", &connect}, {"analytics", &analytics}, {"prefs", &prefs}};
    for (const auto& part : parts)
    {
        if (part.second->empty())
            continue;
        if (answer.body.size() > 1)
            answer.body += ",";
        answer.body += std::string("\"") + part.first + "\":" + *part.second;
    }
    answer.body += "}";
    return answer;
}

ConfigAnswer ConfigAnswer::Failure(int status, const std::string& body)
{
    ConfigAnswer answer;
    answer.status = status;
    answer.body = body;
    return answer;
}

// Shares its table with SetRecordingRoute, so the later call for a path decides how it answers.
// The answers are used in order and the last one repeats. A route from SetRoute on the same path
// is found first and hides this one.
void HttpServer::SetConfigRoute(const std::string& path, const std::vector<ConfigAnswer>& answers)
{
    std::lock_guard<std::mutex> lock(m_Shared->mutex);
    RecordingScript& script = m_Shared->recordings[path];
    script.statuses.clear();
    script.configRoute = true;
    script.configAnswers = answers;
    script.answered = 0;
    script.requests.clear();
}

void HttpServer::HoldRecording(const std::string& path, bool held)
{
    {
        std::lock_guard<std::mutex> lock(m_Shared->mutex);
        // A path without a script gets an empty one here, which answers 200 once it is released.
        m_Shared->recordings[path].held = held;
    }
    // Wakes the held answers at once, ahead of their own check every 20 ms.
    m_Shared->recorded.notify_all();
}

std::vector<RecordedRequest> HttpServer::Recorded(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_Shared->mutex);
    auto found = m_Shared->recordings.find(path);
    return found != m_Shared->recordings.end() ? found->second.requests : std::vector<RecordedRequest>();
}

// Counts the requests since the script was last set, including those whose answers are still held.
// False when the time runs out first, and also when the server is stopping, even if the count was
// reached.
bool HttpServer::WaitForRecorded(const std::string& path, size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_Shared->mutex);
    return m_Shared->recorded.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        auto found = m_Shared->recordings.find(path);
        return m_Shared->stopping || (found != m_Shared->recordings.end() && found->second.requests.size() >= count);
    }) && !m_Shared->stopping;
}
