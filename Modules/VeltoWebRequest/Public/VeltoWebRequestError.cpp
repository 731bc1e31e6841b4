/*
 * Turns a web request error code into its English text by indexing one constant table. The table
 * order is the code order, so the two must change together.
 */
#include "Modules/VeltoWebRequest/Public/VeltoWebRequestError.h"

namespace
{
    // The position is the code minus kWebErrorUnknown: code 17 reads entry 15, "Request aborted".
    // A text inserted in the middle shifts the message of every later code.
    const char* const kErrorTexts[] = {
        "Unknown Error",
        "Backend Initialization Error",
        "Unsupported Protocol",
        "Malformed URL",
        "Cannot resolve proxy",
        "Cannot resolve destination host",
        "Cannot connect to destination host",
        "Access denied",
        "Generic/unknown HTTP error",
        "Unable to write data",
        "Unable to read data",
        "Out of memory",
        "Request timeout",
        "Error during HTTP POST transmission",
        "Unable to complete SSL connection",
        "Request aborted",
        "Redirect limit exceeded",
        "Received no data in response",
        "Destination host does not support SSL",
        "Failed to transmit data",
        "Failed to receive data",
        "Destination host has an erroneous SSL certificate",
        "Unable to load SSL Cipher for verification",
        "SSL CA certificate error",
        "Unrecognized content-encoding",
        "Login failed",
        "SSL shutdown failed",
        "Redirect limit is invalid",
        "Encountered invalid redirect (missing Location header?)",
        "Cannot modify request at this time",
        "Header name contains invalid characters",
        "Header value contains invalid characters",
        "Cannot override system-specified headers",
        "Request already transmitted",
        "Invalid HTTP Method",
        "Not implemented",
        "No Internet Connection",
    };
    // Catches an added or dropped text at compile time, but not two texts that changed places.
    static_assert(sizeof(kErrorTexts) / sizeof(kErrorTexts[0]) == 37);
}

const char* GetWebErrorString(uint32_t code)
{
    // Codes below the first error, such as 0 for success, and codes past the last one give null,
    // so a caller has to check before printing.
    if (code < kWebErrorUnknown || code > kWebErrorNoInternetConnection)
        return nullptr;
    return kErrorTexts[code - kWebErrorUnknown];
}
