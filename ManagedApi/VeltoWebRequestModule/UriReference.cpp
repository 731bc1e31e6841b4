/*
 * Splits URI texts into components, combines a reference with a base and writes the result back as
 * text. ParseUriReference does the splitting; ParseAbsoluteUri puts escaping in front of it and
 * authority checks and dot removal behind it. WebRequestRedirectTo chains parsing,
 * ResolveUriReference and UriAbsoluteText. The has flags keep an absent component apart from an
 * empty one, and a UriReference carries everything from one step to the next, as the functions
 * keep no changing state.
 */
#include "ManagedApi/VeltoWebRequestModule/UriReference.h"

#include <cctype>
#include <cstring>

namespace
{
    // The cast is needed because the cctype functions are undefined for negative values, which a
    // plain char can hold for bytes from 0x80 up.
    bool IsSchemeStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
    bool IsSchemeChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.'; }

    bool HasValidCharacters(const std::string& text)
    {
        for (size_t i = 0; i < text.size(); ++i)
        {
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (c <= 0x20 || c == 0x7F)
                return false;
            // The length test comes first so that no digit is read past the end: in a%4 the
            // percent sign is at 1, and 1 + 2 reaches the size 3, so the text is refused.
            if (c == '%' && (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) || !std::isxdigit(static_cast<unsigned char>(text[i + 2]))))
                return false;
        }
        return true;
    }

    std::string Lower(std::string text)
    {
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    // RFC 3986 section 5.2.4.
    std::string RemoveDotSegments(std::string input)
    {
        // Moves the path segment by segment from input to output; each branch shortens input, so
        // the loop ends. For /a/./b/../c output grows to /a, the dot is dropped, output becomes
        // /a/b, the two dots cut it back to /a, and /c completes /a/c.
        std::string output;
        while (!input.empty())
        {
            if (input.compare(0, 3, "../") == 0)
                input.erase(0, 3);
            else if (input.compare(0, 2, "./") == 0)
                input.erase(0, 2);
            else if (input.compare(0, 3, "/./") == 0)
                input.erase(0, 2);
            else if (input == "/.")
                input = "/";
            else if (input.compare(0, 4, "/../") == 0 || input == "/..")
            {
                // The slash after the dots stays in input as the start of the next segment, and a
                // final /.. leaves a slash behind. With output already empty nothing is cut, so
                // the path cannot climb above its root.
                input = input.size() == 3 ? std::string("/") : input.substr(3);
                size_t slash = output.rfind('/');
                output.erase(slash == std::string::npos ? 0 : slash);
            }
            else if (input == "." || input == "..")
                input.clear();
            else
            {
                size_t start = input[0] == '/' ? 1 : 0;
                size_t next = input.find('/', start);
                if (next == std::string::npos)
                    next = input.size();
                output += input.substr(0, next);
                input.erase(0, next);
            }
        }
        return output;
    }

    std::string Merge(const UriReference& base, const std::string& path)
    {
        // An empty base path after an authority counts as the root, so g becomes /g and does not
        // run into the host name.
        if (base.hasAuthority && base.path.empty())
            return "/" + path;
        // The base keeps everything up to its last slash: /b/c/d;p with g gives /b/c/g.
        size_t slash = base.path.rfind('/');
        return slash == std::string::npos ? path : base.path.substr(0, slash + 1) + path;
    }
}

bool ParseUriReference(const std::string& text, UriReference& out)
{
    // Clears fields from earlier use. The failing returns come before the first component is
    // stored, so out is empty after a failure.
    out = UriReference();
    if (!HasValidCharacters(text))
        return false;
    size_t position = 0;
    size_t colon = text.find(':');
    size_t firstDelimiter = text.find_first_of("/?#");
    // A colon ends a scheme only if it comes before the first /, ? or #; a/b:c is therefore a
    // plain path. A leading colon also falls through to the path.
    if (colon != std::string::npos && colon != 0 && (firstDelimiter == std::string::npos || colon < firstDelimiter))
    {
        if (!IsSchemeStart(text[0]))
            return false;
        for (size_t i = 1; i < colon; ++i)
            if (!IsSchemeChar(text[i]))
                return false;
        out.hasScheme = true;
        out.scheme = text.substr(0, colon);
        position = colon + 1;
    }
    if (text.compare(position, 2, "//") == 0)
    {
        size_t end = text.find_first_of("/?#", position + 2);
        if (end == std::string::npos)
            end = text.size();
        out.hasAuthority = true;
        out.authority = text.substr(position + 2, end - position - 2);
        position = end;
    }
    size_t pathEnd = text.find_first_of("?#", position);
    if (pathEnd == std::string::npos)
        pathEnd = text.size();
    out.path = text.substr(position, pathEnd - position);
    position = pathEnd;
    if (position < text.size() && text[position] == '?')
    {
        size_t end = text.find('#', position);
        if (end == std::string::npos)
            end = text.size();
        // Set even for a bare question mark, so UriAbsoluteText writes it back and resolution lets
        // it replace the base query.
        out.hasQuery = true;
        out.query = text.substr(position + 1, end - position - 1);
        position = end;
    }
    if (position < text.size() && text[position] == '#')
    {
        out.hasFragment = true;
        out.fragment = text.substr(position + 1);
    }
    return true;
}

UriReference ResolveUriReference(const UriReference& base, const UriReference& reference)
{
    UriReference target;
    if (reference.hasScheme)
    {
        target = reference;
        target.path = RemoveDotSegments(reference.path);
    }
    else
    {
        if (reference.hasAuthority)
        {
            target.hasAuthority = true;
            target.authority = reference.authority;
            target.path = RemoveDotSegments(reference.path);
            target.hasQuery = reference.hasQuery;
            target.query = reference.query;
        }
        else
        {
            if (reference.path.empty())
            {
                // An empty path refers to the base document itself, so its path is taken unchanged
                // and its query stays unless the reference brings one: ?y against /b/c/d;p?q gives
                // /b/c/d;p?y, while #s keeps ?q.
                target.path = base.path;
                target.hasQuery = reference.hasQuery || base.hasQuery;
                target.query = reference.hasQuery ? reference.query : base.query;
            }
            else
            {
                target.path = reference.path[0] == '/' ? RemoveDotSegments(reference.path) : RemoveDotSegments(Merge(base, reference.path));
                target.hasQuery = reference.hasQuery;
                target.query = reference.query;
            }
            target.hasAuthority = base.hasAuthority;
            target.authority = base.authority;
        }
        target.hasScheme = base.hasScheme;
        target.scheme = base.scheme;
    }
    // The fragment of the base is not inherited.
    target.hasFragment = reference.hasFragment;
    target.fragment = reference.fragment;
    return target;
}

std::string UriAbsoluteText(const UriReference& uri)
{
    std::string text;
    if (uri.hasScheme)
        text += Lower(uri.scheme) + ":";
    if (uri.hasAuthority)
    {
        // The host in lower case; user information keeps its case.
        size_t at = uri.authority.rfind('@');
        std::string user = at == std::string::npos ? std::string() : uri.authority.substr(0, at + 1);
        std::string host = at == std::string::npos ? uri.authority : uri.authority.substr(at + 1);
        text += "//" + user + Lower(host);
        text += uri.path.empty() ? std::string("/") : uri.path;
    }
    else
        text += uri.path;
    if (uri.hasQuery)
        text += "?" + uri.query;
    if (uri.hasFragment)
        text += "#" + uri.fragment;
    return text;
}

bool WebRequestRedirectTo(const std::string& baseUri, const std::string& redirectUri, std::string& result, std::string& error)
{
    UriReference reference;
    if (!ParseUriReference(redirectUri, reference) || (redirectUri.size() > 0 && redirectUri[0] == '/' && reference.hasScheme))
    {
        error = "Invalid URI: The format of the URI could not be determined.";
        return false;
    }
    // An absolute location is resolved against itself to remove its dot segments. baseUri is not
    // parsed on this path, so its form does not matter here.
    if (reference.IsAbsolute())
    {
        result = UriAbsoluteText(ResolveUriReference(reference, reference));
        return true;
    }
    UriReference base;
    if (!ParseUriReference(baseUri, base) || !base.IsAbsolute())
    {
        error = "Invalid URI: The format of the URI could not be determined.";
        return false;
    }
    result = UriAbsoluteText(ResolveUriReference(base, reference));
    return true;
}

std::string UriEscapeText(const std::string& text, bool escapePercent)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        bool escape = c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr;
        // Replaces the result above: an existing escape such as %41 stays, while the percent sign
        // in %zz becomes %25. Without escapePercent the sign is left alone.
        if (c == '%' && escapePercent)
            escape = i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                     !std::isxdigit(static_cast<unsigned char>(text[i + 2]));
        if (!escape)
        {
            out += char(c);
            continue;
        }
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

bool ParseAbsoluteUri(const std::string& text, UriReference& out)
{
    // Escaping first leaves no invalid character or escape, so parsing can fail here only over the
    // scheme. The checks below run after out is filled, so out may hold components even when the
    // result is false.
    if (!ParseUriReference(UriEscapeText(text, true), out) || !out.hasScheme)
        return false;
    if (out.hasAuthority)
    {
        // host, [IPv6 literal] or nothing (file URIs), then an optional port of digits.
        std::string rest = out.authority.substr(out.authority.rfind('@') == std::string::npos ? 0 : out.authority.rfind('@') + 1);
        if (!rest.empty() && rest[0] == '[')
        {
            const size_t close = rest.find(']');
            if (close == std::string::npos || rest.substr(1, close - 1).find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos)
                return false;
            // Drops the literal so that its own colons are not taken for the port separator;
            // [::1]:8080 leaves :8080.
            rest.erase(0, close + 1);
            if (!rest.empty() && rest[0] != ':')
                return false;
        }
        else if (rest.find_first_of("[]") != std::string::npos)
            return false;
        // An empty port, as in "host:", passes, since no other character follows the colon.
        if (const size_t colon = rest.rfind(':'); colon != std::string::npos && rest.find_first_not_of("0123456789", colon + 1) != std::string::npos)
            return false;
        if (UriHost(out).empty() && Lower(out.scheme) != "file")
            return false;
    }
    out.path = RemoveDotSegments(out.path);
    return true;
}

std::string UriHost(const UriReference& uri)
{
    std::string host = uri.authority;
    if (const size_t at = host.rfind('@'); at != std::string::npos)
        host.erase(0, at + 1);
    if (!host.empty() && host[0] == '[')
    {
        const size_t close = host.find(']');
        // For [::1]:8080 the closing bracket is at 4, so three characters from 1 give ::1.
        return Lower(host.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    }
    if (const size_t colon = host.rfind(':'); colon != std::string::npos)
        host.resize(colon);
    return Lower(host);
}

bool UriIsLoopback(const UriReference& uri)
{
    const std::string host = UriHost(uri);
    if (host.empty())
        return Lower(uri.scheme) == "file";
    if (host == "localhost" || host == "::1" || host == "0:0:0:0:0:0:0:1")
        return true;
    // 127.0.0.0/8 written as four decimal parts.
    int parts = 0;
    size_t start = 0;
    // The condition includes equality so that a trailing dot yields an empty last part and is
    // refused; "127.0.0.1." would otherwise count four parts and pass.
    while (start <= host.size())
    {
        size_t end = host.find('.', start);
        if (end == std::string::npos)
            end = host.size();
        const std::string part = host.substr(start, end - start);
        // The emptiness, length and digit tests come before stoi, which would throw on a part that
        // is empty, not numeric or too large.
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos || std::stoi(part) > 255)
            return false;
        if (parts == 0 && part != "127")
            return false;
        ++parts;
        start = end + 1;
    }
    return parts == 4;
}

std::string UriAbsolutePath(const UriReference& uri)
{
    if (uri.path.empty() && uri.hasAuthority)
        return "/";
    return uri.path;
}

std::string UriPathAndQuery(const UriReference& uri) { return UriAbsolutePath(uri) + (uri.hasQuery ? "?" + uri.query : std::string()); }

std::string UriFragmentText(const UriReference& uri) { return uri.hasFragment ? "#" + uri.fragment : std::string(); }
