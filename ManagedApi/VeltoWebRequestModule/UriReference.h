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

// The redirect rule of web requests: the location resolved against the current URL. False with the
// reason when the location is no URI reference or the current URL is not absolute.
[[nodiscard]] bool WebRequestRedirectTo(const std::string& baseUri, const std::string& redirectUri, std::string& result, std::string& error);

// Declares "VeltoEngine.VeltoWebRequestModule.dll" with the managed runtime (once).
void RegisterWebRequestModuleImage();
