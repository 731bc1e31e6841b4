#pragma once
// The engine's TLS interface: a small C-style surface over mbedtls for the parts of the engine that
// look at certificates. An error state is owned by the caller and records the first failure; every
// later parse with it fails without touching it. Nothing here logs, and nothing is shared between
// threads: callers use their own states and lists.
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kTlsErrorStateMagic = 0x06CBFAC7u;

enum TlsErrorCode : uint32_t
{
    kTlsErrorSuccess = 0,
    kTlsErrorInvalidArgument = 1,
    kTlsErrorParseFailed = 2,  // reserved holds the library's (negative) error number
};

struct ErrorState
{
    uint32_t magic;
    uint32_t code;
    int64_t reserved;
};

// One parsed certificate chain (allocated under the "Secure" label), owned by the caller until
// X509ListFree.
struct X509List;

[[nodiscard]] ErrorState ErrorStateCreate();
// Parses DER bytes into a new chain: null on failure, with the reason in the state when one is
// given. A state that already holds an error, or whose magic is wrong, gives null and is left as it is.
[[nodiscard]] X509List* X509ListParseDer(const uint8_t* bytes, size_t length, ErrorState* state);
void X509ListFree(X509List* list);

// Read access to the first certificate of a chain, for handlers that judge it: the subject's
// distinguished name as text ("CN=...") and whether the certificate is signed by itself.
[[nodiscard]] bool X509ListGetSubject(const X509List* list, char* buffer, size_t size);
[[nodiscard]] bool X509ListIsSelfSigned(const X509List* list);
