#pragma once
// What the URL connection needs from above: the functions it reports a connection's progress to,
// each called with the connection's user data on the connection thread. A null member drops the
// report (and a null upload reader ends a chunked body).
#include <cstddef>
#include <cstdint>

struct URLConnectionServices
{
    // The response status of the hop.
    // Filled by VeltoWebRequest.
    void (*reportStatus)(void* userData, int status) = nullptr;
    // One response header (UTF-8 name and value).
    // Filled by VeltoWebRequest.
    void (*reportHeader)(void* userData, const char* name, const char* value) = nullptr;
    // After the headers: the body length, 0 for redirects and unknown lengths.
    // Filled by VeltoWebRequest.
    void (*reportContentLength)(void* userData, int64_t length) = nullptr;
    // Body bytes and the expected total (0 when unknown).
    // Filled by VeltoWebRequest.
    void (*reportData)(void* userData, const uint8_t* bytes, size_t length, int64_t expected) = nullptr;
    // The body bytes sent so far.
    // Filled by VeltoWebRequest.
    void (*reportUploadProgress)(void* userData, int64_t totalSent) = nullptr;
    // A platform error code, before the end.
    // Filled by VeltoWebRequest.
    void (*reportError)(void* userData, int code) = nullptr;
    // The end of the exchange.
    // Filled by VeltoWebRequest.
    void (*reportDone)(void* userData) = nullptr;
    // The server's leaf certificate (DER); nonzero trusts the server.
    // Filled by VeltoWebRequest.
    int (*reportCertificate)(void* userData, const uint8_t* der, size_t length) = nullptr;
    // The next bytes of a chunked body (at most *length; the count written back), null at the end.
    // Filled by VeltoWebRequest.
    const void* (*readUploadData)(void* userData, uint32_t* length) = nullptr;
    // How many of the bytes last read were sent.
    // Filled by VeltoWebRequest.
    void (*uploadDataConsumed)(void* userData, uint32_t count) = nullptr;
};

const URLConnectionServices& GetURLConnectionServices();
void InstallURLConnectionServices(const URLConnectionServices& services);
void ResetURLConnectionServices();
