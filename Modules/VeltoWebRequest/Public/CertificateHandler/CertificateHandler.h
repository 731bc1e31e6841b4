#pragma once
// Judges the server's certificate of a request over TLS: the transport hands it the server's leaf
// certificate, parsed, whenever the chain passes or fails in a way that can be overridden (unknown
// issuer, self-signed, dates, host name), and the answer decides whether the connection goes on.
#include <atomic>

struct X509List;

class CertificateHandler
{
public:
    CertificateHandler() : m_RefCount(1) {}
    CertificateHandler(const CertificateHandler&) = delete;
    CertificateHandler& operator=(const CertificateHandler&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Called on the transport's thread; true trusts the server.
    virtual bool ValidateCertificate(const X509List& chain) = 0;

protected:
    virtual ~CertificateHandler() = default;

private:
    std::atomic<int> m_RefCount;
};
