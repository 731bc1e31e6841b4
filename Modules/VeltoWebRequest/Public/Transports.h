#pragma once
// The two transports of a request: TransportVFS reads local file URLs through the engine's file
// system, synchronously; TransportiPhone carries network hops over the platform URL connection and
// resumes the request when the platform reports the hop's end.
#include <atomic>
#include <cstdint>

#include "Modules/VeltoWebRequest/Public/VeltoWebRequest.h"

struct VeltoWWWConnection;

class TransportVFS : public VeltoWebRequestTransport
{
public:
    void Abort() override { m_Aborted.store(true, std::memory_order_release); }
    void Cleanup() override {}
    void Close() override {}
    uint32_t GetError() override { return m_Aborted.load(std::memory_order_acquire) ? kWebErrorAborted : kWebErrorOK; }
    uint32_t Perform(TransportRequest& request) override;
    uint32_t GetFinalError() override { return kWebErrorOK; }
    int64_t GetResponseCode() override { return m_ResponseCode; }
    bool IsSynchronous() override { return true; }

private:
    std::atomic<bool> m_Aborted{false};
    int64_t m_ResponseCode = 0;
};

class TransportiPhone : public VeltoWebRequestTransport
{
public:
    TransportiPhone() = default;
    ~TransportiPhone() override;

    void Abort() override { FailWith(kWebErrorAborted); }
    void Cleanup() override;
    void Close() override;
    uint32_t GetError() override { return m_Error.load(std::memory_order_acquire); }
    uint32_t Perform(TransportRequest& request) override;
    uint32_t GetFinalError() override;
    int64_t GetResponseCode() override;
    bool IsSynchronous() override { return false; }

    // The platform's reports.
    void ReportStatus(int status);
    void ReportHeader(const char* name, const char* value);
    void HeadersReceived(int64_t length);
    void DataReceived(const uint8_t* bytes, size_t length, int64_t expected);
    void UploadProgress(int64_t totalSent);
    void ReportError(int platformCode);
    void HopEnded();
    int ValidateCertificate(const uint8_t* der, size_t length) { return ValidateCertificateWith(m_CertificateHandler, der, length); }
    // The check behind it: the DER parsed through the TLS interface, then the handler's answer;
    // 0 without a handler or when the bytes do not parse (the handler is not asked then).
    static int ValidateCertificateWith(CertificateHandler* handler, const uint8_t* der, size_t length);
    const void* ReadUploadData(uint32_t* length);
    void UploadDataConsumed(uint32_t count);

    void FailWith(uint32_t code);

private:
    bool TimedOut() const;
    bool ClaimResume() { return m_ResumePending.exchange(false, std::memory_order_acq_rel); }

    VeltoWebRequest* m_Request = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    std::atomic<DownloadHandler*> m_DownloadHandler{nullptr};
    StatusHelper* m_Response = nullptr;
    CertificateHandler* m_CertificateHandler = nullptr;
    VeltoWWWConnection* m_Connection = nullptr;
    Mutex m_ConnectionMutex;  // the connection handle against an abort from another thread
    std::atomic<bool> m_Aborted{false};
    bool m_CompleteHandlerOnEnd = false;
    std::atomic<bool> m_ResumePending{false};
    std::atomic<uint32_t> m_Error{0};
    double m_StartTime = 0;
    double m_Timeout = 0;
};

// The platform error code of the URL connection as a request code.
[[nodiscard]] uint32_t TranslatePlatformError(int platformCode);

// The report functions the URL connection calls, for the layer installer.
struct URLConnectionServices;
void FillURLConnectionReports(URLConnectionServices& services);
