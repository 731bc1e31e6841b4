#pragma once
// The platform's URL connection: one HTTP/1.1 exchange over http or https, driven by a thread of its
// own. A connection is created with its method, headers and URL, started with an optional body, and
// reports its progress through the report functions of URLConnectionServices, each with the user
// data given at creation, on the connection thread. Redirects are not followed: a redirect response
// is reported (status, headers with an absolute "Location", length 0) and the connection ends
// without further reports. A failure reports a platform error code (the table in URLConnection.cpp)
// and then the end. Header values, bodies, certificates and credentials are never logged.
//
// The connection's delegate and its request come from the classes the name settings of
// WWWConnectionDelegate.h name. A user and password in the URL are taken out of it and answer the
// server's first basic or digest challenge; a second challenge, or one without credentials, is
// cancelled and the connection fails with −1012. A plain "http" URL writes one line to the system log.
#include <cstddef>
#include <cstdint>

#include "Platform/URLConnection/WWWConnectionDelegate.h"
#include "Runtime/Utilities/CoreStringFwd.h"

struct VeltoWWWConnection;

// A header dictionary for VeltoCreateWWWConnection; a later value of a name replaces an earlier one.
[[nodiscard]] VeltoHeaderDictionary* CreateMutableDictionary(size_t capacity);
void DictionarySetString(VeltoHeaderDictionary* dictionary, const core::string& key, const core::string& value);

// Takes the dictionary over. Null when the connection thread cannot run.
[[nodiscard]] VeltoWWWConnection* VeltoCreateWWWConnection(void* userData, const char* method, VeltoHeaderDictionary* headers, const char* url);
// Starts the exchange. A body with a length is sent with "Content-Length" from the caller's bytes,
// which must stay alive until the connection ends; null bytes with a length send the body chunked,
// read through the upload report functions at most 1024 bytes at a time. Whole seconds of time-out
// become connect and idle limits (0 and all-ones: none). With wantCertificate the server's leaf
// certificate goes to reportCertificate, whose answer decides.
void VeltoStartWWWConnection(VeltoWWWConnection* connection, const void* body, uint64_t length, void* unused, uint64_t timeoutSeconds, bool wantCertificate);
// Cancels the exchange: −999 then the end are reported, unless the connection has ended already.
void VeltoAbortWWWConnection(VeltoWWWConnection* connection);
// Cancels and frees the connection; no report for it comes after this returns.
void VeltoDestroyWWWConnection(VeltoWWWConnection* connection);

// Platform error codes the connection reports.
enum URLConnectionErrorCode : int
{
    kURLErrorUnknown = -1,
    kURLErrorCancelled = -999,
    kURLErrorTimedOut = -1001,
    kURLErrorCannotFindHost = -1003,
    kURLErrorCannotConnectToHost = -1004,
    kURLErrorUserCancelledAuthentication = -1012,
    kURLErrorCannotDecodeContentData = -1015,
    kURLErrorSecureConnectionFailed = -1200,
    kURLErrorServerCertificateUntrusted = -1202,
    kURLErrorBadURL = 305,
};

// Test-only: certificates (PEM text) trusted besides the system's ones, for connections created
// after the call. An empty text removes them.
void SetURLConnectionExtraTrustedCertificates(const char* pem);
