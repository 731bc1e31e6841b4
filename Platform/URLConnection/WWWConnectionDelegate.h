#pragma once
// The connection delegate and the request provider of the URL connection, and the class table they
// are found in by name. Every VeltoCreateWWWConnection looks both classes up by the two name settings
// below, so an application may register a delegate subclass or another provider and name it there.
// A delegate keeps the connection's URL with any user and password taken out (the query and the
// fragment stay), the credentials for the first password challenge, and a hook through which a
// subclass may answer challenges itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A connection's request headers in their order; a later value of a name replaces an earlier one.
struct VeltoHeaderDictionary
{
    std::vector<std::pair<std::string, std::string>> entries;
};

// The class names VeltoCreateWWWConnection looks up; set them before connections are created.
extern const char* g_WWWConnectionDelegateClassName;  // "VeltoWWWConnectionDelegate"
extern const char* g_WWWRequestProviderClassName;     // "VeltoWWWRequestDefaultProvider"

// The authentication methods a challenge names.
extern const char* const kWWWAuthenticationMethodServerTrust;  // "NSURLAuthenticationMethodServerTrust"
extern const char* const kWWWAuthenticationMethodHTTPBasic;
extern const char* const kWWWAuthenticationMethodHTTPDigest;

// One challenge of the server (its certificate, or a request for a password) and the answer to it.
struct WWWAuthenticationChallenge
{
    enum Answer
    {
        kPerformDefaultHandling,  // the system's own verdict on the server; a password challenge is cancelled
        kUseCredential,           // the delegate's user and password
        kUseServerTrust,          // trust the server as it presents itself
        kCancel,
    };
    const char* authenticationMethod = "";
    std::string host;
    int previousFailureCount = 0;
    Answer answer = kPerformDefaultHandling;
};

class VeltoWWWConnectionDelegate
{
public:
    VeltoWWWConnectionDelegate() = default;
    virtual ~VeltoWWWConnectionDelegate() = default;
    VeltoWWWConnectionDelegate(const VeltoWWWConnectionDelegate&) = delete;
    VeltoWWWConnectionDelegate& operator=(const VeltoWWWConnectionDelegate&) = delete;

    // Keeps the URL (without credentials, which go to user and password) and the user data. A plain
    // "http" URL writes one line to the system log.
    void InitWithURL(const char* url, void* udata);
    // User and password out of url into the delegate; the result is url without them.
    std::string ExtractUserPassFromUrl(const char* url);

    // A password challenge (basic or digest): the hook first, then the URL's credentials on the
    // first attempt when both are non-empty; any other challenge is cancelled.
    void WillSendRequestForAuthenticationChallenge(WWWAuthenticationChallenge& challenge);
    // The subclasses' hook: true when it answered the challenge (the base answers nothing).
    virtual bool HandleAuthenticationChallenge(WWWAuthenticationChallenge& challenge);

    const std::string& url() const { return m_Url; }
    const std::string& user() const { return m_User; }
    const std::string& password() const { return m_Password; }
    void* udata() const { return m_Udata; }
    int retryCount() const { return m_RetryCount; }

    bool wantCertificateCallback = false;
    bool manuallyHandleRedirect = false;

private:
    void* m_Udata = nullptr;
    std::string m_Url;
    std::string m_User;
    std::string m_Password;
    int m_RetryCount = 0;
};

// Trusts every server certificate it is asked about, self-signed ones included; for development
// servers only. Other challenges go as for the base class.
class VeltoWWWConnectionSelfSignedCertDelegate : public VeltoWWWConnectionDelegate
{
public:
    bool HandleAuthenticationChallenge(WWWAuthenticationChallenge& challenge) override;
};

// What a provider makes: the request a connection sends.
struct VeltoWWWURLRequest
{
    enum CachePolicy
    {
        kUseProtocolCachePolicy = 0,
        kReloadIgnoringLocalCacheData = 1,
    };
    std::string method;
    std::string url;
    VeltoHeaderDictionary* headers = nullptr;  // owned
    int cachePolicy = kUseProtocolCachePolicy;

    VeltoWWWURLRequest() = default;
    ~VeltoWWWURLRequest();
    VeltoWWWURLRequest(const VeltoWWWURLRequest&) = delete;
    VeltoWWWURLRequest& operator=(const VeltoWWWURLRequest&) = delete;
};

class VeltoWWWRequestProvider
{
public:
    virtual ~VeltoWWWRequestProvider() = default;
    // A new request, owned by the caller.
    [[nodiscard]] virtual VeltoWWWURLRequest* AllocRequestForHTTPMethod(const char* method, const std::string& url, const VeltoHeaderDictionary* headers) const = 0;
};

// The method, the URL, every header of the dictionary, and no local cache.
class VeltoWWWRequestDefaultProvider : public VeltoWWWRequestProvider
{
public:
    [[nodiscard]] VeltoWWWURLRequest* AllocRequestForHTTPMethod(const char* method, const std::string& url, const VeltoHeaderDictionary* headers) const override;
};

// An entry of the class table: a name with what it can make. A class with no delegate maker is not a
// connection delegate; one without a provider does not provide requests.
struct VeltoWWWClass
{
    const char* name = "";
    VeltoWWWConnectionDelegate* (*newDelegate)() = nullptr;
    const VeltoWWWRequestProvider* provider = nullptr;
};

// Adds a class (or replaces the one of the same name). The name and the provider must outlive it.
void RegisterWWWClass(const VeltoWWWClass& klass);

// The delegate of the configured class for url, owned by the caller. A class that is no connection
// delegate is reported as an assertion and the base class stands in.
[[nodiscard]] VeltoWWWConnectionDelegate* NewDelegateWithURL(const char* url, void* udata);
// The configured provider's request. A class that provides none is reported as an assertion and the
// default provider stands in.
[[nodiscard]] VeltoWWWURLRequest* NewRequestForHTTPMethod(const char* method, const std::string& url, const VeltoHeaderDictionary* headers);
