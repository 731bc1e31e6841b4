/*
 * Keeps the header map of a message, checks the headers that code sets, counts redirects against a
 * limit and tells local file URLs from others. ValidateRequestHeader tests the name, then the
 * value, then the system names, and returns the first failure as its code. RedirectHelper keeps
 * its count from hop to hop, so a new limit is judged against the redirects already followed.
 */
#include "Modules/VeltoWebRequest/Public/WebRequestHeaders.h"

#include <cstring>
#include <strings.h>

#include "Modules/VeltoWebRequest/Public/VeltoWebRequestError.h"

HeaderHelper::HeaderHelper() : m_Headers(kMemWebRequest) {}

const core::string* HeaderHelper::Find(const char* name) const
{
    for (const HeaderPair& pair : m_Headers)
        if (strcasecmp(pair.name.c_str(), name) == 0)
            return &pair.value;
    return nullptr;
}

void HeaderHelper::Set(const char* name, const char* value, bool replace)
{
    // A match returns from inside the loop, so a name is stored once and keeps the spelling and
    // place of its first Set.
    for (HeaderPair& pair : m_Headers)
    {
        if (strcasecmp(pair.name.c_str(), name) != 0)
            continue;
        if (replace)
            pair.value = value;
        else
        {
            pair.value += ",";
            pair.value += value;
        }
        return;
    }
    m_Headers.push_back(HeaderPair{core::string(name), core::string(value)});
}

namespace
{
    // strchr also finds the terminating zero of its string, so without the first test a zero byte
    // would count as a separator.
    bool IsSeparator(unsigned char c) { return c != 0 && strchr("()<>@,;:\\\"/[]?={}", c) != nullptr; }

    const char* const kSystemHeaders[] = {
        "Accept-Charset", "Access-Control-Request-Headers", "Access-Control-Request-Method", "Connection",
        "Content-Length", "Date", "DNT", "Expect", "Host", "Keep-Alive", "Origin", "Referer", "TE", "Trailer",
        "Transfer-Encoding", "Upgrade", "Via", "X-Velto-Version",
    };
}

bool IsValidHeaderName(const char* name)
{
    if (name == nullptr || *name == 0)
        return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p)
        if (*p < 0x21 || *p > 0x7E || IsSeparator(*p))
            return false;
    return true;
}

bool IsValidHeaderValue(const char* value, bool allowComments)
{
    if (value == nullptr)
        return true;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(value);
    size_t length = strlen(value);
    bool quoted = false;
    int depth = 0;
    for (size_t i = 0; i < length; ++i)
    {
        unsigned char c = p[i];
        if (c == '"')
        {
            quoted = !quoted;
            continue;
        }
        // A backslash is accepted inside quotes only and must have a byte after it; skipping that
        // byte keeps an escaped quote from ending the quoted text.
        if (c == '\\')
        {
            if (!quoted || i + 1 >= length)
                return false;
            ++i;  // the escaped byte
            continue;
        }
        if (c == '\r')
        {
            // Only a folded line: CR LF and a space or a tab.
            if (i + 2 >= length || p[i + 1] != '\n' || (p[i + 2] != ' ' && p[i + 2] != '\t'))
                return false;
            i += 2;
            continue;
        }
        // Inside quotes a parenthesis is plain text and does not change the depth.
        if (!quoted && (c == '(' || c == ')'))
        {
            if (!allowComments)
                return false;
            // Comments may nest: "(a (b))" goes 1, 2, 1, 0. A closing parenthesis at depth 0 fails
            // at once.
            if (c == '(')
                ++depth;
            else if (depth-- == 0)
                return false;
            continue;
        }
        if (c < 0x20 || c >= 0x7F)
            return false;
    }
    return !quoted && depth == 0;
}

uint32_t ValidateRequestHeader(const char* name, const char* value)
{
    if (!IsValidHeaderName(name))
        return kWebErrorHeaderNameContainsInvalidCharacters;
    bool allowComments = strcasecmp(name, "Accept-Encoding") != 0 && strcasecmp(name, "Accept-Language") != 0 && strcasecmp(name, "From") != 0;
    if (!IsValidHeaderValue(value, allowComments))
        return kWebErrorHeaderValueContainsInvalidCharacters;
    // The system names come last, so "Content-Length" with a malformed value reports the value
    // error.
    if (strncasecmp(name, "sec-", 4) == 0 || strncasecmp(name, "proxy-", 6) == 0)
        return kWebErrorCannotOverrideSystemHeaders;
    for (const char* system : kSystemHeaders)
        if (strcasecmp(name, system) == 0)
            return kWebErrorCannotOverrideSystemHeaders;
    return kWebErrorOK;
}

uint32_t RedirectHelper::SetLimit(int32_t limit)
{
    // A negative limit becomes a huge number in the cast, so it passes the count test and is
    // stored as -1.
    if (limit > 128 || uint32_t(limit) < m_Count)
        return kWebErrorRedirectLimitInvalid;
    m_Limit = limit < 0 ? -1 : limit;
    return kWebErrorOK;
}

uint32_t RedirectHelper::CountRedirect(int64_t status)
{
    if (!IsRedirectStatus(status))
        return kWebErrorOK;
    // The count goes up even without a limit, so that a later SetLimit can compare with it.
    ++m_Count;
    if (m_Limit < 0)
        return kWebErrorOK;
    return m_Count > uint32_t(m_Limit) ? uint32_t(kWebErrorTooManyRedirects) : uint32_t(kWebErrorOK);
}

namespace
{
    const char kFileScheme[] = "file://";
    const size_t kFileSchemeLength = sizeof(kFileScheme) - 1;

    size_t LocalHostPrefix(const char* rest)
    {
        if (strncasecmp(rest, "localhost", 9) == 0)
            return 9;
        if (strncasecmp(rest, "127.0.0.1", 9) == 0)
            return 9;
        return 0;
    }
}

bool IsLocalFileURL(const char* url)
{
    if (url == nullptr || strncasecmp(url, kFileScheme, kFileSchemeLength) != 0)
        return false;
    const char* rest = url + kFileSchemeLength;
    // Three slashes mean an empty host and a rooted path; a fourth slash makes the URL not local.
    if (rest[0] == '/')
        return rest[1] != '/';
    return LocalHostPrefix(rest) != 0;
}

core::string UrlToPath(const char* url)
{
    if (url == nullptr || strncasecmp(url, kFileScheme, kFileSchemeLength) != 0)
        return core::string(url != nullptr ? url : "");
    const char* rest = url + kFileSchemeLength;
    return core::string(rest + LocalHostPrefix(rest));
}
