/*
 * Turns DER bytes into a heap-allocated certificate list and answers questions about its first
 * certificate. X509ListParseDer makes the lists, and X509ListFree undoes both of its steps, the
 * library's contents and the block around them. The optional error state is read before any work
 * and written only on a first failure.
 */
#include "Modules/TLS/TLSInterface.h"

#include <mbedtls/x509_crt.h>
#include <cstring>
#include <new>

#include "Runtime/Memory/MemoryMacros.h"

struct X509List
{
    mbedtls_x509_crt chain;
};

ErrorState ErrorStateCreate() { return ErrorState{kTlsErrorStateMagic, kTlsErrorSuccess, 0}; }

X509List* X509ListParseDer(const uint8_t* bytes, size_t length, ErrorState* state)
{
    // An error sticks: the first failure stays the one the caller sees.
    if (state != nullptr && (state->code != kTlsErrorSuccess || state->magic != kTlsErrorStateMagic))
        return nullptr;
    if (bytes == nullptr || length == 0)
    {
        if (state != nullptr)
        {
            state->code = kTlsErrorInvalidArgument;
            state->reserved = 0;
        }
        return nullptr;
    }
    void* block = VELTO_MALLOC_ALIGNED(kMemSecure, sizeof(X509List), 16);
    X509List* list = new (block) X509List;
    // Must come before parsing, and it also makes the free on the failure path valid.
    mbedtls_x509_crt_init(&list->chain);
    int result = mbedtls_x509_crt_parse_der(&list->chain, bytes, length);
    if (result == 0)
        return list;
    mbedtls_x509_crt_free(&list->chain);
    VELTO_FREE(kMemSecure, block);
    if (state != nullptr && state->code == kTlsErrorSuccess)
    {
        state->code = kTlsErrorParseFailed;
        state->reserved = int64_t(result);
    }
    return nullptr;
}

void X509ListFree(X509List* list)
{
    if (list == nullptr)
        return;
    mbedtls_x509_crt_free(&list->chain);
    VELTO_FREE(kMemSecure, list);
}

bool X509ListGetSubject(const X509List* list, char* buffer, size_t size)
{
    if (list == nullptr || buffer == nullptr || size == 0)
        return false;
    // The library returns the text length, or a negative number when the buffer is too small,
    // which becomes false here.
    return mbedtls_x509_dn_gets(buffer, size, &list->chain.subject) >= 0;
}

bool X509ListIsSelfSigned(const X509List* list)
{
    if (list == nullptr)
        return false;
    const mbedtls_x509_crt& crt = list->chain;
    // Compares the raw encoded subject and issuer names. Lengths are checked first so memcmp stays
    // inside both, and an empty subject gives false.
    return crt.subject_raw.len == crt.issuer_raw.len && crt.subject_raw.len != 0 &&
           memcmp(crt.subject_raw.p, crt.issuer_raw.p, crt.subject_raw.len) == 0;
}
