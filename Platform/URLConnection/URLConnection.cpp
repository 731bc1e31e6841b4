#include "Platform/URLConnection/URLConnection.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "Platform/URLConnection/URLConnectionServices.h"
#include "Platform/URLConnection/WWWConnectionDelegate.h"
#include "Runtime/Utilities/CoreString.h"

struct VeltoWWWConnection
{
    ~VeltoWWWConnection()
    {
        delete headers;
        delete delegate;
    }

    // The delegate of the configured class (owned): the credential-free URL, the credentials and
    // the answers to the server's challenges.
    VeltoWWWConnectionDelegate* delegate = nullptr;
    void* userData = nullptr;
    std::string method;
    std::string url;
    VeltoHeaderDictionary* headers = nullptr;
    std::string extraCertificates;

    // Set by Start.
    const uint8_t* body = nullptr;
    uint64_t bodyLength = 0;
    uint64_t bodySent = 0;
    bool chunked = false;
    uint64_t timeoutSeconds = 0;
    bool wantCertificate = false;

    // Connection thread only.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    bool started = false;
    bool ended = false;
    bool abortRequested = false;
    bool redirectCancelled = false;
    bool interim = false;
    bool headersDone = false;
    bool head = false;
    int status = 0;
    int64_t contentLength = 0;
    int64_t lastUploadReported = 0;
    std::vector<std::pair<std::string, std::string>> pendingHeaders;
    bool certificateDecided = false;
    bool certificateAnswer = false;
    // Password challenges: whether the library holds the credentials (and answers the first
    // challenge with them), whether it did, and whether a challenge was cancelled.
    bool credentialsGiven = false;
    bool credentialsUsed = false;
    bool challengeBody = false;  // the answered challenge's body, which is not reported
    bool authenticationCancelled = false;
    // The delegate's verdict on the server's certificate when the engine has no say.
    bool trustAsked = false;
    bool trustAccepted = false;
};

namespace
{
    const URLConnectionServices& Reports() { return GetURLConnectionServices(); }

    std::mutex g_ExtraCertificatesMutex;
    std::string g_ExtraCertificates;

    int ConnectionIndex()
    {
        static int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
        return index;
    }

    int ToPlatformCode(CURLcode result)
    {
        switch (result)
        {
            case CURLE_OPERATION_TIMEDOUT: return kURLErrorTimedOut;
            case CURLE_COULDNT_RESOLVE_HOST: return kURLErrorCannotFindHost;
            case CURLE_COULDNT_CONNECT: return kURLErrorCannotConnectToHost;
            case CURLE_BAD_CONTENT_ENCODING: return kURLErrorCannotDecodeContentData;
            case CURLE_SSL_CONNECT_ERROR:
            case CURLE_SSL_ENGINE_NOTFOUND:
            case CURLE_SSL_ENGINE_SETFAILED:
            case CURLE_SSL_CERTPROBLEM:
            case CURLE_SSL_CIPHER:
            case CURLE_SSL_ENGINE_INITFAILED:
            case CURLE_SSL_CACERT_BADFILE:
            case CURLE_SSL_SHUTDOWN_FAILED:
            case CURLE_SSL_CRL_BADFILE:
            case CURLE_SSL_ISSUER_ERROR:
                return kURLErrorSecureConnectionFailed;
            case CURLE_PEER_FAILED_VERIFICATION: return kURLErrorServerCertificateUntrusted;
            case CURLE_URL_MALFORMAT:
            case CURLE_UNSUPPORTED_PROTOCOL:
                return kURLErrorBadURL;
            default: return kURLErrorUnknown;
        }
    }

    bool IsRecoverableCertificateError(int error)
    {
        switch (error)
        {
            case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
            case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
            case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
            case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
            case X509_V_ERR_CERT_NOT_YET_VALID:
            case X509_V_ERR_CERT_HAS_EXPIRED:
            case X509_V_ERR_HOSTNAME_MISMATCH:
            case X509_V_ERR_IP_ADDRESS_MISMATCH:
            case X509_V_ERR_INVALID_CA:
                return true;
            default:
                return false;
        }
    }

    // The handler decides for the leaf when the chain passes or fails in a way it may override.
    int VerifyCallback(int ok, X509_STORE_CTX* store)
    {
        SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        VeltoWWWConnection* connection = ssl != nullptr ? static_cast<VeltoWWWConnection*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ConnectionIndex())) : nullptr;
        if (connection == nullptr)
            return ok;
        if (!connection->wantCertificate)
        {
            // The delegate may take the server's certificate challenge (once per connection);
            // otherwise the system's verdict stands.
            if (!connection->trustAsked)
            {
                connection->trustAsked = true;
                WWWAuthenticationChallenge challenge;
                challenge.authenticationMethod = kWWWAuthenticationMethodServerTrust;
                connection->trustAccepted = connection->delegate->HandleAuthenticationChallenge(challenge) &&
                                            challenge.answer == WWWAuthenticationChallenge::kUseServerTrust;
            }
            if (!connection->trustAccepted)
                return ok;
            X509_STORE_CTX_set_error(store, X509_V_OK);
            return 1;
        }
        if (connection->certificateDecided)
            return connection->certificateAnswer ? 1 : 0;
        int depth = X509_STORE_CTX_get_error_depth(store);
        if (!ok && !IsRecoverableCertificateError(X509_STORE_CTX_get_error(store)))
        {
            connection->certificateDecided = true;
            connection->certificateAnswer = false;
            return 0;
        }
        if (depth != 0)
            return 1;
        X509* leaf = X509_STORE_CTX_get_current_cert(store);
        unsigned char* der = nullptr;
        int length = leaf != nullptr ? i2d_X509(leaf, &der) : -1;
        bool answer = false;
        if (length > 0 && Reports().reportCertificate != nullptr)
            answer = Reports().reportCertificate(connection->userData, der, size_t(length)) != 0;
        OPENSSL_free(der);
        connection->certificateDecided = true;
        connection->certificateAnswer = answer;
        if (answer)
            X509_STORE_CTX_set_error(store, X509_V_OK);
        return answer ? 1 : 0;
    }

    CURLcode OnSslContext(CURL*, void* sslContext, void* userData)
    {
        VeltoWWWConnection* connection = static_cast<VeltoWWWConnection*>(userData);
        SSL_CTX* context = static_cast<SSL_CTX*>(sslContext);
        if (!connection->extraCertificates.empty())
        {
            X509_STORE* store = SSL_CTX_get_cert_store(context);
            BIO* bio = BIO_new_mem_buf(connection->extraCertificates.data(), int(connection->extraCertificates.size()));
            while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr))
            {
                X509_STORE_add_cert(store, certificate);
                X509_free(certificate);
            }
            BIO_free(bio);
            ERR_clear_error();
        }
        SSL_CTX_set_ex_data(context, ConnectionIndex(), connection);
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, &VerifyCallback);
        return CURLE_OK;
    }

    std::string Trim(const char* begin, const char* end)
    {
        while (begin < end && (*begin == ' ' || *begin == '\t'))
            ++begin;
        while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n'))
            --end;
        return std::string(begin, end);
    }

    void ReportHeaders(VeltoWWWConnection& connection, const char* absoluteLocation)
    {
        const URLConnectionServices& reports = Reports();
        if (reports.reportStatus != nullptr)
            reports.reportStatus(connection.userData, connection.status);
        for (const auto& header : connection.pendingHeaders)
        {
            const char* value = header.second.c_str();
            if (absoluteLocation != nullptr && strcasecmp(header.first.c_str(), "Location") == 0)
                value = absoluteLocation;
            if (reports.reportHeader != nullptr)
                reports.reportHeader(connection.userData, header.first.c_str(), value);
        }
        connection.pendingHeaders.clear();
    }

    // The method of a password challenge the response makes: a 401 offering basic or digest
    // authentication (digest when it offers both, as the library then prefers it); null otherwise.
    const char* PasswordChallengeMethod(const VeltoWWWConnection& connection)
    {
        if (connection.status != 401)
            return nullptr;
        bool basic = false;
        bool digest = false;
        for (const auto& header : connection.pendingHeaders)
        {
            if (strcasecmp(header.first.c_str(), "WWW-Authenticate") != 0)
                continue;
            // One header may offer several schemes, separated by commas between their parameters.
            const std::string& value = header.second;
            for (size_t at = 0; at < value.size();)
            {
                size_t begin = value.find_first_not_of(" \t,", at);
                if (begin == std::string::npos)
                    break;
                size_t end = value.find_first_of(" \t,=", begin);
                std::string token = value.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
                bool isScheme = end == std::string::npos || value[end] != '=';
                if (isScheme)
                {
                    basic |= strcasecmp(token.c_str(), "Basic") == 0;
                    digest |= strcasecmp(token.c_str(), "Digest") == 0;
                }
                at = end == std::string::npos ? value.size() : end + 1;
            }
        }
        return digest ? kWWWAuthenticationMethodHTTPDigest : basic ? kWWWAuthenticationMethodHTTPBasic : nullptr;
    }

    // The "Location" of the headers as an absolute URL against base; "" when it does not resolve.
    std::string ResolveLocation(const std::string& base, const std::vector<std::pair<std::string, std::string>>& headers)
    {
        const std::string* location = nullptr;
        for (const auto& header : headers)
            if (strcasecmp(header.first.c_str(), "Location") == 0)
                location = &header.second;
        CURLU* target = location != nullptr ? curl_url() : nullptr;
        if (target == nullptr)
            return std::string();
        std::string result;
        char* text = nullptr;
        if (curl_url_set(target, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK && curl_url_set(target, CURLUPART_URL, location->c_str(), CURLU_URLENCODE) == CURLUE_OK &&
            curl_url_get(target, CURLUPART_URL, &text, 0) == CURLUE_OK)
            result = text;
        curl_free(text);
        curl_url_cleanup(target);
        return result;
    }

    size_t OnHeader(char* buffer, size_t size, size_t count, void* userData)
    {
        VeltoWWWConnection& connection = *static_cast<VeltoWWWConnection*>(userData);
        size_t length = size * count;
        const char* end = buffer + length;
        if (length >= 5 && strncmp(buffer, "HTTP/", 5) == 0)
        {
            const char* space = static_cast<const char*>(memchr(buffer, ' ', length));
            connection.status = space != nullptr ? atoi(space + 1) : 0;
            connection.interim = connection.status >= 100 && connection.status < 200;
            connection.challengeBody = false;
            connection.pendingHeaders.clear();
            return length;
        }
        std::string line = Trim(buffer, end);
        if (!line.empty())
        {
            if (connection.interim)
                return length;  // 1xx responses are not reported
            size_t colon = line.find(':');
            if (colon != std::string::npos)
                connection.pendingHeaders.emplace_back(Trim(line.data(), line.data() + colon), Trim(line.data() + colon + 1, line.data() + line.size()));
            return length;
        }
        // The end of a header block.
        if (connection.interim)
        {
            connection.interim = false;
            return length;
        }
        if (const char* method = PasswordChallengeMethod(connection))
        {
            WWWAuthenticationChallenge challenge;
            challenge.authenticationMethod = method;
            challenge.previousFailureCount = connection.delegate->retryCount();
            connection.delegate->WillSendRequestForAuthenticationChallenge(challenge);
            connection.pendingHeaders.clear();
            if (challenge.answer == WWWAuthenticationChallenge::kUseCredential && connection.credentialsGiven && !connection.credentialsUsed)
            {
                // The library sends the request again with the credentials.
                connection.credentialsUsed = true;
                connection.challengeBody = true;
                return length;
            }
            connection.authenticationCancelled = true;
            return 0;  // ends the transfer; it fails as cancelled
        }
        bool hasLocation = false;
        for (const auto& header : connection.pendingHeaders)
            hasLocation |= strcasecmp(header.first.c_str(), "Location") == 0;
        const URLConnectionServices& reports = Reports();
        bool redirect = connection.status >= 300 && connection.status <= 308 && connection.status != 304 && connection.status != 306;
        if (redirect && hasLocation)
        {
            char* absolute = nullptr;
            (void)curl_easy_getinfo(connection.easy, CURLINFO_REDIRECT_URL, &absolute);
            // The library writes the credentials it was given into its target: the target is made
            // again from the connection's own URL, which has none.
            std::string withoutCredentials;
            if (connection.credentialsGiven)
            {
                withoutCredentials = ResolveLocation(connection.url, connection.pendingHeaders);
                absolute = withoutCredentials.empty() ? nullptr : withoutCredentials.data();
            }
            ReportHeaders(connection, absolute);
            if (reports.reportContentLength != nullptr)
                reports.reportContentLength(connection.userData, 0);
            connection.redirectCancelled = true;
            return 0;  // ends the transfer; nothing more is reported
        }
        curl_off_t declared = -1;
        (void)curl_easy_getinfo(connection.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
        connection.contentLength = connection.head || declared < 0 ? 0 : int64_t(declared);
        ReportHeaders(connection, nullptr);
        connection.headersDone = true;
        if (reports.reportContentLength != nullptr)
            reports.reportContentLength(connection.userData, connection.contentLength);
        return length;
    }

    size_t OnData(char* buffer, size_t size, size_t count, void* userData)
    {
        VeltoWWWConnection& connection = *static_cast<VeltoWWWConnection*>(userData);
        size_t length = size * count;
        if (connection.redirectCancelled)
            return 0;
        if (connection.challengeBody)
            return length;
        if (Reports().reportData != nullptr)
            Reports().reportData(connection.userData, reinterpret_cast<const uint8_t*>(buffer), length, connection.contentLength);
        return length;
    }

    size_t OnRead(char* buffer, size_t size, size_t count, void* userData)
    {
        VeltoWWWConnection& connection = *static_cast<VeltoWWWConnection*>(userData);
        size_t room = size * count;
        if (!connection.chunked)
        {
            uint64_t left = connection.bodyLength - connection.bodySent;
            size_t n = size_t(std::min<uint64_t>(left, room));
            if (n != 0)
                memcpy(buffer, connection.body + connection.bodySent, n);
            connection.bodySent += n;
            return n;
        }
        const URLConnectionServices& reports = Reports();
        if (reports.readUploadData == nullptr)
            return 0;
        uint32_t length = uint32_t(std::min<size_t>(room, 1024));
        const void* data = reports.readUploadData(connection.userData, &length);
        if (data == nullptr || length == 0)
            return 0;
        length = uint32_t(std::min<size_t>(length, room));
        memcpy(buffer, data, length);
        if (reports.uploadDataConsumed != nullptr)
            reports.uploadDataConsumed(connection.userData, length);
        connection.bodySent += length;
        return length;
    }

    // The body is sent again after a password challenge: a body of the caller's bytes starts over,
    // a chunked one cannot.
    int OnSeek(void* userData, curl_off_t offset, int origin)
    {
        VeltoWWWConnection& connection = *static_cast<VeltoWWWConnection*>(userData);
        if (connection.chunked || origin != SEEK_SET || offset < 0 || uint64_t(offset) > connection.bodyLength)
            return CURL_SEEKFUNC_CANTSEEK;
        connection.bodySent = uint64_t(offset);
        return CURL_SEEKFUNC_OK;
    }

    int OnProgress(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
    {
        VeltoWWWConnection& connection = *static_cast<VeltoWWWConnection*>(userData);
        if (uploaded > connection.lastUploadReported)
        {
            connection.lastUploadReported = uploaded;
            if (Reports().reportUploadProgress != nullptr)
                Reports().reportUploadProgress(connection.userData, uploaded);
        }
        return 0;
    }

    // The thread that drives every connection through one multi handle and plays the commands that
    // other threads queue.
    class ConnectionThread
    {
    public:
        // At the process's end: the thread stops, then the connection library's global state goes.
        ~ConnectionThread()
        {
            if (Stop())
                curl_global_cleanup();
        }

        void Post(VeltoWWWConnection* connection, int kind, bool wait)
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            EnsureRunning();
            Command command{connection, kind, nullptr};
            bool done = false;
            if (wait && std::this_thread::get_id() != m_Thread.get_id())
                command.done = &done;
            m_Commands.push_back(command);
            if (m_Multi != nullptr)
                curl_multi_wakeup(m_Multi);
            if (command.done != nullptr)
                m_Done.wait(lock, [&] { return done; });
        }

        // False when the thread never ran.
        bool Stop()
        {
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                if (!m_Thread.joinable())
                    return false;
                m_Stop = true;
                if (m_Multi != nullptr)
                    curl_multi_wakeup(m_Multi);
            }
            m_Thread.join();
            return true;
        }

        enum { kStart, kAbort, kDestroy };

    private:
        struct Command
        {
            VeltoWWWConnection* connection;
            int kind;
            bool* done;
        };

        void EnsureRunning()
        {
            if (m_Thread.joinable())
                return;
            curl_global_init(CURL_GLOBAL_DEFAULT);
            m_Multi = curl_multi_init();
            m_Stop = false;
            m_Thread = std::thread([this] { Run(); });
        }

        void Begin(VeltoWWWConnection& connection)
        {
            if (connection.started || connection.ended)
                return;
            connection.started = true;
            CURL* easy = curl_easy_init();
            connection.easy = easy;
            curl_easy_setopt(easy, CURLOPT_URL, connection.url.c_str());
            curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
            curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
            curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
            curl_easy_setopt(easy, CURLOPT_HEADERDATA, &connection);
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnData);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &connection);
            curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
            curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &connection);
            curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
            // With a certificate handler the host name is the handler's to judge, like the other
            // recoverable failures; such a connection is neither kept nor resumed for later ones.
            curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, connection.wantCertificate ? 0L : 2L);
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &OnSslContext);
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &connection);
            // A delegate of a subclass may trust a server the system would not: its connections,
            // like those the engine judges, are neither kept nor resumed for later ones.
            bool ownTrust = typeid(*connection.delegate) != typeid(VeltoWWWConnectionDelegate);
            if (connection.wantCertificate || !connection.extraCertificates.empty() || ownTrust)
            {
                curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
                curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
                curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
            }
            if (connection.timeoutSeconds != 0 && connection.timeoutSeconds != ~uint64_t(0))
            {
                long seconds = long(std::min<uint64_t>(connection.timeoutSeconds, 0x7FFFFFFF));
                curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, seconds);
                curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
                curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, seconds);
            }
            // The credentials answer the first basic or digest challenge: the library asks without
            // them first and sends them only when the server challenges.
            const VeltoWWWConnectionDelegate& delegate = *connection.delegate;
            if (!delegate.user().empty() && !delegate.password().empty())
            {
                connection.credentialsGiven = true;
                curl_easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
                curl_easy_setopt(easy, CURLOPT_USERNAME, delegate.user().c_str());
                curl_easy_setopt(easy, CURLOPT_PASSWORD, delegate.password().c_str());
            }
            connection.head = connection.method == "HEAD";
            bool hasBody = connection.bodyLength != 0 && !connection.head;
            if (connection.head)
                curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
            else if (hasBody)
            {
                curl_easy_setopt(easy, CURLOPT_POST, 1L);
                curl_easy_setopt(easy, CURLOPT_READFUNCTION, &OnRead);
                curl_easy_setopt(easy, CURLOPT_READDATA, &connection);
                curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &OnSeek);
                curl_easy_setopt(easy, CURLOPT_SEEKDATA, &connection);
                if (!connection.chunked)
                    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(connection.bodyLength));
                else
                    connection.headerList = curl_slist_append(connection.headerList, "Transfer-Encoding: chunked");
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, connection.method.c_str());
            }
            else
            {
                curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
                if (connection.method != "GET")
                    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, connection.method.c_str());
            }
            connection.headerList = curl_slist_append(connection.headerList, "Expect:");
            if (connection.headers != nullptr)
                for (const auto& header : connection.headers->entries)
                {
                    std::string line = header.first + (header.second.empty() ? ";" : ": " + header.second);
                    connection.headerList = curl_slist_append(connection.headerList, line.c_str());
                }
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, connection.headerList);
            curl_easy_setopt(easy, CURLOPT_PRIVATE, &connection);
            curl_multi_add_handle(m_Multi, easy);
        }

        void End(VeltoWWWConnection& connection, int errorCode, bool report)
        {
            if (connection.ended)
                return;
            connection.ended = true;
            if (connection.easy != nullptr)
                curl_multi_remove_handle(m_Multi, connection.easy);
            if (!report)
                return;
            const URLConnectionServices& reports = Reports();
            if (errorCode != 0 && reports.reportError != nullptr)
                reports.reportError(connection.userData, errorCode);
            if (reports.reportDone != nullptr)
                reports.reportDone(connection.userData);
        }

        void Free(VeltoWWWConnection* connection)
        {
            End(*connection, 0, false);
            if (connection->easy != nullptr)
                curl_easy_cleanup(connection->easy);
            curl_slist_free_all(connection->headerList);
            delete connection;
        }

        void Play(const Command& command)
        {
            VeltoWWWConnection& connection = *command.connection;
            switch (command.kind)
            {
                case kStart:
                    if (connection.abortRequested)
                        End(connection, kURLErrorCancelled, true);
                    else
                        Begin(connection);
                    break;
                case kAbort:
                    connection.abortRequested = true;
                    if (connection.started)
                        End(connection, kURLErrorCancelled, true);
                    break;
                case kDestroy:
                    Free(command.connection);
                    break;
            }
        }

        void Run()
        {
            for (;;)
            {
                std::deque<Command> commands;
                bool stop;
                {
                    std::lock_guard<std::mutex> lock(m_Mutex);
                    commands.swap(m_Commands);
                    stop = m_Stop;
                }
                for (const Command& command : commands)
                {
                    Play(command);
                    if (command.done != nullptr)
                    {
                        std::lock_guard<std::mutex> lock(m_Mutex);
                        *command.done = true;
                    }
                }
                if (!commands.empty())
                    m_Done.notify_all();
                if (stop)
                    break;
                int running = 0;
                curl_multi_perform(m_Multi, &running);
                int left = 0;
                while (CURLMsg* message = curl_multi_info_read(m_Multi, &left))
                {
                    if (message->msg != CURLMSG_DONE)
                        continue;
                    VeltoWWWConnection* connection = nullptr;
                    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &connection);
                    CURLcode result = message->data.result;
                    if (connection->redirectCancelled)
                        End(*connection, 0, false);
                    else if (connection->authenticationCancelled)
                        End(*connection, kURLErrorUserCancelledAuthentication, true);
                    else
                        End(*connection, result == CURLE_OK ? 0 : ToPlatformCode(result), true);
                }
                curl_multi_poll(m_Multi, nullptr, 0, 100, nullptr);
            }
            curl_multi_cleanup(m_Multi);
            m_Multi = nullptr;
            // The TLS library's state of this thread (its random generators, its error queue).
            OPENSSL_thread_stop();
        }

        std::mutex m_Mutex;
        std::condition_variable m_Done;
        std::deque<Command> m_Commands;
        std::thread m_Thread;
        CURLM* m_Multi = nullptr;
        bool m_Stop = false;
    };

    ConnectionThread& GetConnectionThread()
    {
        static ConnectionThread thread;
        return thread;
    }
}

VeltoHeaderDictionary* CreateMutableDictionary(size_t capacity)
{
    VeltoHeaderDictionary* dictionary = new VeltoHeaderDictionary;
    dictionary->entries.reserve(capacity);
    return dictionary;
}

void DictionarySetString(VeltoHeaderDictionary* dictionary, const core::string& key, const core::string& value)
{
    if (dictionary == nullptr)
        return;
    for (auto& entry : dictionary->entries)
        if (strcasecmp(entry.first.c_str(), key.c_str()) == 0)
        {
            entry.second = value.c_str();
            return;
        }
    dictionary->entries.emplace_back(key.c_str(), value.c_str());
}

VeltoWWWConnection* VeltoCreateWWWConnection(void* userData, const char* method, VeltoHeaderDictionary* headers, const char* url)
{
    VeltoWWWConnection* connection = new VeltoWWWConnection;
    connection->userData = userData;
    connection->delegate = NewDelegateWithURL(url, userData);
    VeltoWWWURLRequest* request = NewRequestForHTTPMethod(method, connection->delegate->url(), headers);
    delete headers;
    connection->method = request->method;
    connection->url = request->url;
    connection->headers = request->headers;
    request->headers = nullptr;
    delete request;
    {
        std::lock_guard<std::mutex> lock(g_ExtraCertificatesMutex);
        connection->extraCertificates = g_ExtraCertificates;
    }
    return connection;
}

void VeltoStartWWWConnection(VeltoWWWConnection* connection, const void* body, uint64_t length, void*, uint64_t timeoutSeconds, bool wantCertificate)
{
    if (connection == nullptr)
        return;
    connection->body = static_cast<const uint8_t*>(body);
    connection->bodyLength = length;
    connection->chunked = body == nullptr && length != 0;
    connection->timeoutSeconds = timeoutSeconds;
    connection->wantCertificate = wantCertificate;
    connection->delegate->wantCertificateCallback = wantCertificate;
    connection->delegate->manuallyHandleRedirect = true;
    GetConnectionThread().Post(connection, 0, false);
}

void VeltoAbortWWWConnection(VeltoWWWConnection* connection)
{
    if (connection != nullptr)
        GetConnectionThread().Post(connection, 1, false);
}

void VeltoDestroyWWWConnection(VeltoWWWConnection* connection)
{
    if (connection != nullptr)
        GetConnectionThread().Post(connection, 2, true);
}

void SetURLConnectionExtraTrustedCertificates(const char* pem)
{
    std::lock_guard<std::mutex> lock(g_ExtraCertificatesMutex);
    g_ExtraCertificates = pem != nullptr ? pem : "";
}
