#pragma once
// What a web request sends and receives besides the body: the ordered header map of requests and
// responses (names compared without regard to ASCII case), the validation of headers that code sets,
// the response record of one hop with its status classes, the redirect limit, and the rules that
// tell a local file URL from a network one.
#include <cstdint>

#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

struct HeaderPair
{
    core::string name;
    core::string value;
};

class HeaderHelper
{
public:
    HeaderHelper();

    // The value of the first entry of that name, or null.
    [[nodiscard]] const core::string* Find(const char* name) const;
    // Appends a new name; an existing one gets the new value (replace) or ",value" appended.
    void Set(const char* name, const char* value, bool replace);
    // Appends when missing, otherwise overwrites the value.
    void Add(const char* name, const char* value) { Set(name, value, true); }

    size_t Count() const { return m_Headers.size(); }
    const HeaderPair& At(size_t index) const { return m_Headers[index]; }

private:
    dynamic_array<HeaderPair> m_Headers;
};

// The rules a header that code sets must pass. Returns 0, or 32 (name), 33 (value) or 34 (a name the
// system sets itself).
[[nodiscard]] uint32_t ValidateRequestHeader(const char* name, const char* value);
[[nodiscard]] bool IsValidHeaderName(const char* name);
[[nodiscard]] bool IsValidHeaderValue(const char* value, bool allowComments);

[[nodiscard]] inline bool IsRedirectStatus(int64_t status) { return status >= 300 && status <= 308 && status != 304 && status != 306; }

// The response of one hop: its status (0 until known) and headers.
class StatusHelper
{
public:
    StatusHelper() : m_Status(0) {}
    virtual ~StatusHelper() = default;

    virtual int64_t GetStatus() const { return m_Status; }
    virtual void SetStatus(int64_t status) { m_Status = status; }
    virtual bool IsHttpError() const { return m_Status >= 400; }
    virtual bool IsFinal() const { return !IsRedirect() && m_Status != 100 && m_Status != 101; }
    virtual bool IsRedirect() const { return IsRedirectStatus(m_Status); }

    HeaderHelper& GetHeaders() { return m_Headers; }
    const HeaderHelper& GetHeaders() const { return m_Headers; }

private:
    int64_t m_Status;
    HeaderHelper m_Headers;
};

class RedirectHelper
{
public:
    RedirectHelper() { (void)SetLimit(32); }
    // 29 for a limit above 128 or below the redirects already followed; a negative limit is unlimited.
    [[nodiscard]] uint32_t SetLimit(int32_t limit);
    int32_t GetLimit() const { return m_Limit; }
    uint32_t GetCount() const { return m_Count; }
    // Counts a redirect status against the limit: 18 once the count passes it, else 0.
    [[nodiscard]] uint32_t CountRedirect(int64_t status);

private:
    int32_t m_Limit = 32;
    uint32_t m_Count = 0;
};

// "file:///x", "file://localhost/x" and "file://127.0.0.1/x" are local; any other host is not.
[[nodiscard]] bool IsLocalFileURL(const char* url);
// The path of a local file URL; other text comes back unchanged.
[[nodiscard]] core::string UrlToPath(const char* url);
