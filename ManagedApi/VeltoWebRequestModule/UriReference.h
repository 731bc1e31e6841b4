#pragma once
// URI references after RFC 3986: parsing into the five components, resolving a reference against an
// absolute base (section 5.2) and the absolute text of a URI (scheme and host in lower case, an empty
// path after an authority written "/").
#include <string>

struct UriReference
{
    bool hasScheme = false;
    std::string scheme;
    bool hasAuthority = false;
    std::string authority;
    std::string path;
    bool hasQuery = false;
    std::string query;
    bool hasFragment = false;
    std::string fragment;

    bool IsAbsolute() const { return hasScheme; }
};

// False when the text is no URI reference (a bad scheme, a space or control character, a bad
// percent escape).
[[nodiscard]] bool ParseUriReference(const std::string& text, UriReference& out);
[[nodiscard]] UriReference ResolveUriReference(const UriReference& base, const UriReference& reference);
[[nodiscard]] std::string UriAbsoluteText(const UriReference& uri);

// Texts for URL assignment. Characters no URL may hold (controls, space, non-ASCII bytes of the
// UTF-8 text and " < > \ ^ ` { | }) are percent-escaped with upper-case digits; escapePercent also
// escapes a "%" that does not start an escape of two hexadecimal digits.
[[nodiscard]] std::string UriEscapeText(const std::string& text, bool escapePercent);
// An absolute URI: the text escaped as above, then parsed; false when it is none (no scheme, a bad
// scheme, an authority without a host).
[[nodiscard]] bool ParseAbsoluteUri(const std::string& text, UriReference& out);
// The host of the authority (no user information or port; an IPv6 literal without its brackets),
// in lower case.
[[nodiscard]] std::string UriHost(const UriReference& uri);
// localhost, 127.0.0.0/8, ::1, or a file URI without a host.
[[nodiscard]] bool UriIsLoopback(const UriReference& uri);
[[nodiscard]] std::string UriAbsolutePath(const UriReference& uri);  // "/" for an empty path after an authority
[[nodiscard]] std::string UriPathAndQuery(const UriReference& uri);
[[nodiscard]] std::string UriFragmentText(const UriReference& uri);  // "#fragment", or empty

// The redirect rule of web requests: the location resolved against the current URL. False with the
// reason when the location is no URI reference or the current URL is not absolute.
[[nodiscard]] bool WebRequestRedirectTo(const std::string& baseUri, const std::string& redirectUri, std::string& result, std::string& error);

// Declares "VeltoEngine.VeltoWebRequestModule.dll" with the managed runtime (once).
void RegisterWebRequestModuleImage();
