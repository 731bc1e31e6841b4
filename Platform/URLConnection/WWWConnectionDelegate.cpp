#include "Platform/URLConnection/WWWConnectionDelegate.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstring>
#include <mutex>

#include "Runtime/Logging/LogAssert.h"

const char* g_WWWConnectionDelegateClassName = "VeltoWWWConnectionDelegate";
const char* g_WWWRequestProviderClassName = "VeltoWWWRequestDefaultProvider";

const char* const kWWWAuthenticationMethodServerTrust = "NSURLAuthenticationMethodServerTrust";
const char* const kWWWAuthenticationMethodHTTPBasic = "NSURLAuthenticationMethodHTTPBasic";
const char* const kWWWAuthenticationMethodHTTPDigest = "NSURLAuthenticationMethodHTTPDigest";

namespace
{
    const char kWWWPlainHttpLine[] =
        "You are using download over http. Currently Velto adds NSAllowsArbitraryLoads to Info.plist to simplify transition, but it will be "
        "removed soon. Please consider updating to https.";

    bool WWWSchemeIsHttp(const char* url) { return strncasecmp(url, "http:", 5) == 0; }

    std::string WWWTakeCurlText(char* text)
    {
        std::string result = text != nullptr ? text : "";
        curl_free(text);
        return result;
    }

    VeltoWWWConnectionDelegate* NewBaseWWWDelegate() { return new VeltoWWWConnectionDelegate; }
    VeltoWWWConnectionDelegate* NewSelfSignedWWWDelegate() { return new VeltoWWWConnectionSelfSignedCertDelegate; }
    const VeltoWWWRequestDefaultProvider g_WWWDefaultProvider;

    struct WWWClassTable
    {
        std::mutex mutex;
        std::vector<VeltoWWWClass> classes;
        WWWClassTable()
        {
            VeltoWWWClass base;
            base.name = "VeltoWWWConnectionDelegate";
            base.newDelegate = &NewBaseWWWDelegate;
            classes.push_back(base);
            VeltoWWWClass selfSigned;
            selfSigned.name = "VeltoWWWConnectionSelfSignedCertDelegate";
            selfSigned.newDelegate = &NewSelfSignedWWWDelegate;
            classes.push_back(selfSigned);
            VeltoWWWClass provider;
            provider.name = "VeltoWWWRequestDefaultProvider";
            provider.provider = &g_WWWDefaultProvider;
            classes.push_back(provider);
        }
    };

    WWWClassTable& GetWWWClassTable()
    {
        static WWWClassTable table;
        return table;
    }

    // A copy of the entry of that name; an empty entry when there is none.
    VeltoWWWClass FindWWWClass(const char* name)
    {
        WWWClassTable& table = GetWWWClassTable();
        std::lock_guard<std::mutex> lock(table.mutex);
        if (name != nullptr)
            for (const VeltoWWWClass& klass : table.classes)
                if (strcmp(klass.name, name) == 0)
                    return klass;
        return VeltoWWWClass();
    }
}

void VeltoWWWConnectionDelegate::InitWithURL(const char* url, void* udata)
{
    m_RetryCount = 0;
    if (url == nullptr)
        url = "";
    m_Url = ExtractUserPassFromUrl(url);
    m_Udata = udata;
    if (WWWSchemeIsHttp(url))
        LogPrintf("%s\n", kWWWPlainHttpLine);
}

std::string VeltoWWWConnectionDelegate::ExtractUserPassFromUrl(const char* url)
{
    m_User.clear();
    m_Password.clear();
    // Only a URL with a user is rebuilt: every other one goes out exactly as it came (one that does
    // not parse fails later, as a bad URL).
    if (strchr(url, '@') == nullptr)
        return url;
    CURLU* parsed = curl_url();
    if (parsed == nullptr)
        return url;
    std::string result = url;
    char* user = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url, CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK && curl_url_get(parsed, CURLUPART_USER, &user, CURLU_URLDECODE) == CURLUE_OK)
    {
        m_User = WWWTakeCurlText(user);
        char* password = nullptr;
        if (curl_url_get(parsed, CURLUPART_PASSWORD, &password, CURLU_URLDECODE) == CURLUE_OK)
            m_Password = WWWTakeCurlText(password);
        // The query stays: the request goes to the same resource, only without the credentials.
        char* rebuilt = nullptr;
        if (curl_url_set(parsed, CURLUPART_USER, nullptr, 0) == CURLUE_OK && curl_url_set(parsed, CURLUPART_PASSWORD, nullptr, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_URL, &rebuilt, 0) == CURLUE_OK)
            result = WWWTakeCurlText(rebuilt);
    }
    curl_url_cleanup(parsed);
    return result;
}

void VeltoWWWConnectionDelegate::WillSendRequestForAuthenticationChallenge(WWWAuthenticationChallenge& challenge)
{
    if (HandleAuthenticationChallenge(challenge))
        return;
    ++m_RetryCount;
    if (m_RetryCount == 1 && !m_User.empty() && !m_Password.empty())
        challenge.answer = WWWAuthenticationChallenge::kUseCredential;
    else
        challenge.answer = WWWAuthenticationChallenge::kCancel;
}

bool VeltoWWWConnectionDelegate::HandleAuthenticationChallenge(WWWAuthenticationChallenge&) { return false; }

bool VeltoWWWConnectionSelfSignedCertDelegate::HandleAuthenticationChallenge(WWWAuthenticationChallenge& challenge)
{
    if (strcmp(challenge.authenticationMethod, kWWWAuthenticationMethodServerTrust) == 0)
    {
        challenge.answer = WWWAuthenticationChallenge::kUseServerTrust;
        return true;
    }
    return VeltoWWWConnectionDelegate::HandleAuthenticationChallenge(challenge);
}

VeltoWWWURLRequest::~VeltoWWWURLRequest() { delete headers; }

VeltoWWWURLRequest* VeltoWWWRequestDefaultProvider::AllocRequestForHTTPMethod(const char* method, const std::string& url, const VeltoHeaderDictionary* headers) const
{
    VeltoWWWURLRequest* request = new VeltoWWWURLRequest;
    request->method = method != nullptr ? method : "GET";
    request->url = url;
    request->headers = new VeltoHeaderDictionary;
    if (headers != nullptr)
        request->headers->entries = headers->entries;
    request->cachePolicy = VeltoWWWURLRequest::kReloadIgnoringLocalCacheData;
    return request;
}

void RegisterWWWClass(const VeltoWWWClass& klass)
{
    WWWClassTable& table = GetWWWClassTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    for (VeltoWWWClass& existing : table.classes)
        if (strcmp(existing.name, klass.name) == 0)
        {
            existing = klass;
            return;
        }
    table.classes.push_back(klass);
}

VeltoWWWConnectionDelegate* NewDelegateWithURL(const char* url, void* udata)
{
    VeltoWWWClass klass = FindWWWClass(g_WWWConnectionDelegateClassName);
    VeltoWWWConnectionDelegate* delegate = klass.newDelegate != nullptr ? klass.newDelegate() : nullptr;
    if (delegate == nullptr)
    {
        // The connection still works, with the base class, rather than never reporting its end.
        PostLogMessage("You MUST subclass VeltoWWWConnectionDelegate", 0, "WWWConnection", 96, kAssert);
        delegate = new VeltoWWWConnectionDelegate;
    }
    delegate->InitWithURL(url, udata);
    return delegate;
}

VeltoWWWURLRequest* NewRequestForHTTPMethod(const char* method, const std::string& url, const VeltoHeaderDictionary* headers)
{
    VeltoWWWClass klass = FindWWWClass(g_WWWRequestProviderClassName);
    VeltoWWWURLRequest* request = klass.provider != nullptr ? klass.provider->AllocRequestForHTTPMethod(method, url, headers) : nullptr;
    if (request == nullptr)
    {
        if (klass.provider == nullptr)
            PostLogMessage("You MUST implement VeltoWWWRequestProvider protocol", 0, "WWWConnection", 109, kAssert);
        request = g_WWWDefaultProvider.AllocRequestForHTTPMethod(method, url, headers);
    }
    return request;
}
