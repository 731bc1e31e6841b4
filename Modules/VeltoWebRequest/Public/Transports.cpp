/*
 * Carries out web requests in two ways: TransportVFS reads a local file to its end inside Perform,
 * while TransportiPhone starts a platform connection and returns, leaving the rest to callbacks.
 * Those callbacks arrive through the table filled at the end, feed the response and the download
 * handler, and finally resume the request. The error code and the abort flag are atomics shared
 * between the threads, and m_ConnectionMutex guards the connection pointer. Status and headers
 * must be reported before HeadersReceived, which reads both.
 */
#include "Modules/VeltoWebRequest/Public/Transports.h"

#include <chrono>
#include <cstring>

#include "Modules/TLS/TLSInterface.h"
#include "Platform/URLConnection/URLConnection.h"
#include "Platform/URLConnection/URLConnectionServices.h"
#include "Runtime/Files/FileSystemHandler.h"

namespace
{
    // The steady clock only moves forward, so a change of the system time cannot trigger or delay
    // a timeout.
    double SecondsNow()
    {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
}

uint32_t TransportVFS::Perform(TransportRequest& request)
{
    if (m_Aborted.load(std::memory_order_acquire))
        return kWebErrorAborted;
    if (request.method != kWebRequestGET)
        return kWebErrorInvalidMethod;
    core::string path = UrlToPath(request.url.c_str());
    FileAccessor file;
    if (!file.OpenPath(path.c_str(), kFileOpenRead))
    {
        // A file that cannot be opened is presented as an HTTP "not found", so callers handle it
        // like a server's answer.
        m_ResponseCode = 404;
        return kWebErrorGenericHttpError;
    }
    m_ResponseCode = 200;
    uint64_t size = file.GetFileLength();
    // The length goes ahead of the data so that a handler can reserve room; DownloadHandlerBuffer
    // reserves up to 16 MiB on this call.
    if (request.downloadHandler != nullptr)
        request.downloadHandler->ReceiveContentLength(size);
    uint8_t buffer[32768];
    // Counts down what is still to be read: a file of 70000 bytes arrives as blocks of 32768,
    // 32768 and 4464. An empty file skips the loop and succeeds.
    uint64_t left = size;
    while (left != 0)
    {
        uint64_t read = 0;
        // A read of zero bytes must end the loop too, or a file that became shorter would keep it
        // running forever. The bytes still left then give kWebErrorReadError below.
        if (!file.Read(std::min<uint64_t>(left, sizeof(buffer)), buffer, &read) || read == 0)
            break;
        if (m_Aborted.load(std::memory_order_acquire))
        {
            file.Close();
            return kWebErrorAborted;
        }
        left -= read;
        // A handler that takes less than it was offered stops the transfer through the abort flag,
        // which is noticed after the next read or, for the last block, after the loop.
        if (request.downloadHandler != nullptr && request.downloadHandler->ReceiveData(buffer, uint32_t(read)) < read)
            m_Aborted.store(true, std::memory_order_release);
    }
    file.Close();
    // Tested before the byte count, because a refusal of the last block leaves nothing to read and
    // would otherwise pass as success.
    if (m_Aborted.load(std::memory_order_acquire))
        return kWebErrorAborted;
    return left == 0 ? kWebErrorOK : kWebErrorReadError;
}

// Several platform codes can share one web error: -1201 to -1206 all become
// kWebErrorSSLCertificateError, while -1200 stays a failure to connect. A code without a case, 0
// included, gives kWebErrorUnknown, so this is for failures only.
uint32_t TranslatePlatformError(int platformCode)
{
    switch (platformCode)
    {
        case -999: return kWebErrorAborted;
        case -1001: return kWebErrorTimeout;
        case -1003: return kWebErrorCannotResolveHost;
        case -1004: return kWebErrorCannotConnectToHost;
        case -1007: return kWebErrorTooManyRedirects;
        case -1009: return kWebErrorNoInternetConnection;
        case -1010: return kWebErrorInvalidRedirect;
        case -1015:
        case -1016: return kWebErrorUnrecognizedContentEncoding;
        case -1102: return kWebErrorReadError;
        case -1200: return kWebErrorSSLCannotConnect;
        case -1201:
        case -1202:
        case -1203:
        case -1204:
        case -1205:
        case -1206: return kWebErrorSSLCertificateError;
        case -3003: return kWebErrorWriteError;
        case -72007: return kWebErrorTimeout;
        case 122: return kWebErrorLoginFailed;
        case 300: return kWebErrorSSLNotSupported;
        case 303: return kWebErrorHeaderNameContainsInvalidCharacters;
        case 305: return kWebErrorMalformattedUrl;
        case 306: return kWebErrorCannotResolveProxy;
        default: return kWebErrorUnknown;
    }
}

TransportiPhone::~TransportiPhone()
{
    if (m_Connection != nullptr)
        VeltoDestroyWWWConnection(m_Connection);
}

void TransportiPhone::Cleanup()
{
    // The pointer is taken out under the lock and destroyed after it, so Close and FailWith find
    // either a live connection or null, and the mutex is not held during the teardown.
    VeltoWWWConnection* connection;
    {
        Mutex::AutoLock lock(m_ConnectionMutex);
        connection = m_Connection;
        m_Connection = nullptr;
    }
    if (connection != nullptr)
        VeltoDestroyWWWConnection(connection);
}

void TransportiPhone::Close()
{
    // Only aborts; the pointer stays for Cleanup or the destructor to destroy. Holding the lock
    // keeps Cleanup from destroying the connection during the call.
    Mutex::AutoLock lock(m_ConnectionMutex);
    if (m_Connection != nullptr)
        VeltoAbortWWWConnection(m_Connection);
}

uint32_t TransportiPhone::GetFinalError()
{
    // An error status decides the result whatever m_Error holds; below 400 the recorded error
    // counts.
    if (m_Response != nullptr && m_Response->GetStatus() >= 400)
        return kWebErrorGenericHttpError;
    return GetError();
}

int64_t TransportiPhone::GetResponseCode() { return m_Response != nullptr ? m_Response->GetStatus() : 0; }

// kWebErrorOK from here means the connection was started, not that the transfer succeeded. The
// outcome reaches the request later through ResumeRequest.
uint32_t TransportiPhone::Perform(TransportRequest& request)
{
    if (m_Aborted.load(std::memory_order_acquire))
        return kWebErrorAborted;
    m_Request = request.request;
    const char* method;
    switch (request.method)
    {
        case kWebRequestGET: method = "GET"; break;
        case kWebRequestPOST: method = "POST"; break;
        case kWebRequestPUT: method = "PUT"; break;
        case kWebRequestHEAD: method = "HEAD"; break;
        case kWebRequestCustom: method = request.customMethod.c_str(); break;
        default: method = "unknown"; break;
    }
    m_StartTime = SecondsNow();
    // Milliseconds become seconds with their fraction, so 2500 gives 2.5. Zero switches TimedOut
    // off.
    m_Timeout = double(request.timeout) / 1000.0;
    VeltoHeaderDictionary* headers = CreateMutableDictionary(request.headers->Count());
    for (size_t i = 0; i < request.headers->Count(); ++i)
        DictionarySetString(headers, request.headers->At(i).name, request.headers->At(i).value);
    m_UploadHandler = request.uploadHandler;
    m_DownloadHandler.store(request.downloadHandler, std::memory_order_release);
    m_Response = request.response;
    m_CertificateHandler = request.certificateHandler;
    m_CompleteHandlerOnEnd = request.timeout == ~uint64_t(0) && request.downloadHandler != nullptr;
    // Raised before the connection starts, since callbacks may come at once, and lowered again on
    // the early return below.
    m_ResumePending.store(true, std::memory_order_release);

    Cleanup();
    VeltoWWWConnection* connection = VeltoCreateWWWConnection(this, method, headers, request.url.c_str());
    // The body goes from the handler's own bytes; the position moves past them as a copy would have.
    const uint8_t* body = nullptr;
    uint64_t length = 0;
    if (m_UploadHandler != nullptr)
    {
        length = m_UploadHandler->GetRemaining();
        // A chunked body is not taken here; the connection can fetch it piece by piece through
        // ReadUploadData. Otherwise, with 600 bytes remaining at position 400, body points at data
        // + 400 and the handler advances by 600.
        if (!request.chunked && length != 0)
        {
            uint64_t position = m_UploadHandler->GetPosition();
            const uint8_t* data = m_UploadHandler->GetData();
            if (data == nullptr)
            {
                m_ResumePending.store(false, std::memory_order_release);
                // The connection is not in m_Connection yet, so neither Cleanup nor the destructor
                // would destroy it.
                VeltoDestroyWWWConnection(connection);
                return kWebErrorAborted;
            }
            body = data + position;
            m_UploadHandler->Advance(length);
        }
    }
    {
        // Published before the start, so that Close and FailWith can reach the connection from its
        // first callback on.
        Mutex::AutoLock lock(m_ConnectionMutex);
        m_Connection = connection;
    }
    // Whole seconds for the platform: 2500 becomes 2, while TimedOut still works with 2.5. The
    // all-ones value is passed on undivided.
    uint64_t seconds = request.timeout == ~uint64_t(0) ? ~uint64_t(0) : request.timeout / 1000;
    VeltoStartWWWConnection(connection, body, length, nullptr, seconds, m_CertificateHandler != nullptr);
    // An abort between the connection's creation and its start still cancels it.
    if (m_Aborted.load(std::memory_order_acquire))
        VeltoAbortWWWConnection(connection);
    return kWebErrorOK;
}

// Asked only when data or upload progress arrives, so it does not end a silent connection by
// itself.
bool TransportiPhone::TimedOut() const { return m_Timeout > 0 && SecondsNow() - m_StartTime >= m_Timeout; }

void TransportiPhone::FailWith(uint32_t code)
{
    // The exchange succeeds only while no error is recorded, so the first failure is kept: a write
    // error after a timeout leaves the timeout.
    uint32_t expected = 0;
    (void)m_Error.compare_exchange_strong(expected, code, std::memory_order_acq_rel);
    // Just the first caller to raise the flag goes on to abort and resume; after an earlier abort
    // this only records the code.
    if (m_Aborted.exchange(true, std::memory_order_acq_rel))
        return;
    {
        Mutex::AutoLock lock(m_ConnectionMutex);
        if (m_Connection == nullptr)
            return;
        VeltoAbortWWWConnection(m_Connection);
    }
    // Outside the connection lock: resuming takes the request's step mutex.
    if (ClaimResume())
        m_Request->ResumeRequest(GetError());
}

void TransportiPhone::ReportStatus(int status)
{
    if (m_Response == nullptr)
        return;
    m_Request->SetResponseStatus(*m_Response, status);
    // An error status is recorded but does not abort, so the body of a 404 answer still reaches
    // the handler.
    if (status >= 400)
    {
        uint32_t expected = 0;
        (void)m_Error.compare_exchange_strong(expected, kWebErrorGenericHttpError, std::memory_order_acq_rel);
    }
}

void TransportiPhone::ReportHeader(const char* name, const char* value)
{
    if (m_Response != nullptr)
        m_Request->AddResponseHeader(*m_Response, name, value);
}

void TransportiPhone::HeadersReceived(int64_t length)
{
    DownloadHandler* handler = m_DownloadHandler.load(std::memory_order_acquire);
    // For a redirect such as 302 the handler learns neither type nor length, and the request is
    // resumed at once without waiting for the body.
    bool redirect = m_Response != nullptr && m_Response->GetStatus() >= 300 && m_Response->GetStatus() <= 399;
    if (handler != nullptr && !redirect)
    {
        if (const core::string* type = m_Response->GetHeaders().Find("Content-Type"))
            handler->SetContentType(*type);
        handler->SetHeadersReceived();
    }
    if (redirect)
    {
        if (ClaimResume())
            m_Request->ResumeRequest(GetError());
        return;
    }
    if (length != 0 && handler != nullptr)
        handler->ReceiveContentLength(uint64_t(length));
}

void TransportiPhone::DataReceived(const uint8_t* bytes, size_t length, int64_t expected)
{
    if (m_Aborted.load(std::memory_order_acquire))
        return;
    if (TimedOut())
    {
        FailWith(kWebErrorTimeout);
        return;
    }
    // The body of a redirect is dropped so that it cannot mix with the bytes of the final answer.
    if (m_Response != nullptr && m_Response->IsRedirect())
        return;
    DownloadHandler* handler = m_DownloadHandler.load(std::memory_order_acquire);
    if (handler == nullptr)
        return;
    handler->ReceiveContentLength(uint64_t(expected));
    // A short count is reported as a write error here, whereas TransportVFS reports it as an
    // abort.
    if (handler->ReceiveData(bytes, uint32_t(length)) < length)
        FailWith(kWebErrorWriteError);
}

void TransportiPhone::UploadProgress(int64_t)
{
    if (TimedOut())
        FailWith(kWebErrorTimeout);
}

void TransportiPhone::ReportError(int platformCode)
{
    uint32_t expected = 0;
    (void)m_Error.compare_exchange_strong(expected, TranslatePlatformError(platformCode), std::memory_order_acq_rel);
    // A failed exchange overwrites expected with the current value, so it must be set again. After
    // a 503, code -1001 thus replaces the HTTP error with kWebErrorTimeout, but a timeout already
    // recorded stays.
    expected = kWebErrorGenericHttpError;  // a failure after an error status is the failure
    (void)m_Error.compare_exchange_strong(expected, TranslatePlatformError(platformCode), std::memory_order_acq_rel);
}

void TransportiPhone::HopEnded()
{
    // Taking the handler out leaves null for later callbacks, which then deliver nothing more to
    // it.
    DownloadHandler* handler = m_DownloadHandler.exchange(nullptr, std::memory_order_acq_rel);
    if (m_CompleteHandlerOnEnd && handler != nullptr)
    {
        // Completion comes before the resume below, so the handler is already finished when the
        // request continues.
        m_CompleteHandlerOnEnd = false;
        handler->CompleteContent();
    }
    // FailWith or a redirect may have resumed the request already, so the claim is needed here as
    // well.
    if (ClaimResume())
        m_Request->ResumeRequest(GetError());
}

// Returns 1 only when the handler accepts a certificate that parsed without error. No handler, or
// bytes that do not parse, gives 0.
int TransportiPhone::ValidateCertificateWith(CertificateHandler* handler, const uint8_t* der, size_t length)
{
    if (handler == nullptr)
        return 0;
    ErrorState state = ErrorStateCreate();
    X509List* list = X509ListParseDer(der, length, &state);
    if (list == nullptr || state.code != kTlsErrorSuccess)
    {
        X509ListFree(list);
        return 0;
    }
    // The handler only borrows the list, which is freed right after the call, so it must not keep
    // a reference to it.
    bool answer = handler->ValidateCertificate(*list);
    X509ListFree(list);
    return answer ? 1 : 0;
}

const void* TransportiPhone::ReadUploadData(uint32_t* length)
{
    if (m_UploadHandler == nullptr)
    {
        *length = 0;
        return nullptr;
    }
    return m_UploadHandler->GetNextChunk(length);
}

void TransportiPhone::UploadDataConsumed(uint32_t count)
{
    // Moves the upload position by the count the connection reports as consumed.
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Advance(count);
}

namespace
{
    // The pointer is the transport that Perform passed when creating the connection, so the
    // transport must outlive that connection.
    TransportiPhone& T(void* userData) { return *static_cast<TransportiPhone*>(userData); }
}

// The entries capture nothing and find their transport through the user pointer, so one table
// serves many transports at once. The content length report doubles as the end of the headers, and
// reportDone ends the hop.
void FillURLConnectionReports(URLConnectionServices& services)
{
    services.reportStatus = [](void* user, int status) { T(user).ReportStatus(status); };
    services.reportHeader = [](void* user, const char* name, const char* value) { T(user).ReportHeader(name, value); };
    services.reportContentLength = [](void* user, int64_t length) { T(user).HeadersReceived(length); };
    services.reportData = [](void* user, const uint8_t* bytes, size_t length, int64_t expected) { T(user).DataReceived(bytes, length, expected); };
    services.reportUploadProgress = [](void* user, int64_t total) { T(user).UploadProgress(total); };
    services.reportError = [](void* user, int code) { T(user).ReportError(code); };
    services.reportDone = [](void* user) { T(user).HopEnded(); };
    services.reportCertificate = [](void* user, const uint8_t* der, size_t length) { return T(user).ValidateCertificate(der, length); };
    services.readUploadData = [](void* user, uint32_t* length) { return T(user).ReadUploadData(length); };
    services.uploadDataConsumed = [](void* user, uint32_t count) { T(user).UploadDataConsumed(count); };
}
