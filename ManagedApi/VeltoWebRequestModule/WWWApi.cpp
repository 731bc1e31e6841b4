// The texture download handler, its request factory and the WWW facade. Everything here goes through
// the managed request's members; the texture handler's two internal calls are its own.
#include "ManagedApi/VeltoWebRequestModule/WWWApi.h"
#include "ManagedApi/VeltoWebRequestModule/WebRequestModuleSupport.h"

#include <chrono>
#include <string>
#include <thread>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/VeltoWebRequestModule/WebRequestApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::Networking
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
        // The native object behind a texture handler is made here, for the constructor and for
        // InternalCreateTexture alike. The static slot lasts across calls, and the C++ signature
        // has to match the managed parameter list in the name: the handler, then a bool.
        void* CreateTextureHandler(DownloadHandlerTexture* self, bool readable)
        {
            static InternalCallSlot slot{"VeltoEngine.Networking.DownloadHandlerTexture::Create(VeltoEngine.Networking.DownloadHandlerTexture,System.Boolean)"};
            return CallInternal<void*(managed::Object*, bool)>(slot, self, readable);
        }
    }

    // ---- DownloadHandlerTexture ----

    void DownloadHandlerTexture_ctor(DownloadHandlerTexture* self, bool readable)
    {
        RequireSelf(self);
        self->m_Ptr = CreateTextureHandler(self, readable);
        // Holds the opposite of the argument; InternalGetTexture passes it on when it has to
        // rebuild the texture from the downloaded bytes.
        self->nonReadable = !readable;
    }

    DownloadHandlerTexture* DownloadHandlerTexture_New(bool readable)
    {
        auto* handler = static_cast<DownloadHandlerTexture*>(managed::ObjectNew(managed::ClassOf<DownloadHandlerTexture>()));
        DownloadHandlerTexture_ctor(handler, readable);
        return handler;
    }

    void DownloadHandlerTexture_InternalCreateTexture(DownloadHandlerTexture* self, bool readable)
    {
        RequireSelf(self);
        self->m_Ptr = CreateTextureHandler(self, readable);
    }

    managed::Array* DownloadHandlerTexture_GetData(DownloadHandlerTexture* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.DownloadHandler::InternalGetByteArray(VeltoEngine.Networking.DownloadHandler)"};
        return CallInternal<managed::Array*(managed::Object*)>(slot, self);
    }

    Texture2D* DownloadHandlerTexture_InternalGetTextureNative(DownloadHandlerTexture* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.DownloadHandlerTexture::InternalGetTextureNative()"};
        return static_cast<Texture2D*>(CallInternal<managed::Object*(managed::Object*)>(slot, self));
    }

    namespace
    {
        // Returns the cached texture or makes one. The first call asks the native handler and sets
        // hasTexture even when it gets null; the next call then enters the upper branch and builds
        // a texture from the bytes. Later calls return the same object as long as it is alive.
        Texture2D* InternalGetTexture(DownloadHandlerTexture* self)
        {
            if (self->hasTexture)
            {
                // Destroyed by the game (or never given): a fresh one from the downloaded bytes.
                if (Object_op_Equality(self->mTexture, nullptr))
                {
                    // The 2 by 2 size is a starting point for loading. The load result is ignored,
                    // so this texture is cached and returned whatever loading reports, and no new
                    // attempt is made while it exists.
                    Texture2D* texture = Texture2D_New(2, 2);
                    (void)ImageConversion_LoadImage(texture, DownloadHandlerTexture_GetData(self), self->nonReadable);
                    self->mTexture = texture;
                }
            }
            else if (self->mTexture == nullptr)
            {
                self->mTexture = DownloadHandlerTexture_InternalGetTextureNative(self);
                self->hasTexture = true;
            }
            return self->mTexture;
        }
    }

    Texture2D* DownloadHandlerTexture_get_texture(DownloadHandlerTexture* self)
    {
        RequireSelf(self);
        return InternalGetTexture(self);
    }

    // ---- VeltoWebRequestTexture ----

    VeltoWebRequest* VeltoWebRequestTexture_GetTexture(managed::String* uri, bool nonReadable)
    {
        managed::Image* image = managed::ImageFromName("VeltoEngine.VeltoWebRequestModule.dll");
        auto* request = static_cast<VeltoWebRequest*>(managed::ObjectNew(managed::ClassFromName(image, "VeltoEngine.Networking", "VeltoWebRequest")));
        // The handler takes a readable flag, the opposite of nonReadable, hence the negation. The
        // request is returned without being sent here; that is left to the caller.
        VeltoWebRequest_ctorWithHandlers(request, uri, managed::StringNew("GET"), DownloadHandlerTexture_New(!nonReadable), nullptr);
        return request;
    }

    VeltoWebRequest* VeltoWebRequestTexture_GetTexture(managed::String* uri) { return VeltoWebRequestTexture_GetTexture(uri, false); }
}

namespace VeltoEngine
{
    using namespace VeltoEngine::Networking;

    namespace
    {
        // Called before a field of self is touched, so that a null WWW surfaces as a managed
        // exception and not as a native crash.
        void RequireWWW(const WWW* self)
        {
            if (self == nullptr)
                managed::RaiseNullReference("");
        }

        // The reason phrases of HTTP/1.1, indexed by the code less the first of its table.
        const char* const kSuccessNames[] = {"OK", "Created", "Accepted", "Non-Authoritative Information", "No Content", "Reset Content", "Partial Content"};
        // The Unused entry holds the place of 306, so that 307 lands on index 7.
        const char* const kRedirectNames[] = {"Multiple Choices", "Moved Permanently", "Found",  "See Other",
                                              "Not Modified",     "Use Proxy",         "Unused", "Temporary Redirect"};
        const char* const kClientErrorNames[] = {"Bad Request",
                                                 "Unauthorized",
                                                 "Payment Required",
                                                 "Forbidden",
                                                 "Not Found",
                                                 "Method Not Allowed",
                                                 "Not Acceptable",
                                                 "Proxy Authentication Required",
                                                 "Request Timeout",
                                                 "Conflict",
                                                 "Gone",
                                                 "Length Required",
                                                 "Precondition Failed",
                                                 "Request Entity Too Large",
                                                 "Request-URI Too Long",
                                                 "Unsupported Media Type",
                                                 "Requested Range Not Satisfiable",
                                                 "Expectation Failed"};
        const char* const kServerErrorNames[] = {"Internal Server Error", "Not Implemented",  "Bad Gateway",
                                                 "Service Unavailable",   "Gateway Timeout", "HTTP Version Not Supported"};

        // Searches four tables, each covering an unbroken range from its first code. 404 less 400
        // is index 4, Not Found. Codes outside the ranges, such as 308 or 418, give an empty text
        // and not null, so the result can be joined to other text without a test.
        const char* StatusCodeName(int64_t code)
        {
            auto lookup = [code](int64_t first, const char* const* table, int64_t count) -> const char* {
                return code >= first && code < first + count ? table[code - first] : nullptr;
            };
            if (const char* name = lookup(200, kSuccessNames, int64_t(std::size(kSuccessNames))))
                return name;
            if (const char* name = lookup(300, kRedirectNames, int64_t(std::size(kRedirectNames))))
                return name;
            if (const char* name = lookup(400, kClientErrorNames, int64_t(std::size(kClientErrorNames))))
                return name;
            if (const char* name = lookup(500, kServerErrorNames, int64_t(std::size(kServerErrorNames))))
                return name;
            return "";
        }

        // 404 becomes "404 Not Found"; a code without a name keeps the blank, so 418 becomes "418
        // " with a trailing space.
        std::string CodeAndName(int64_t code) { return std::to_string(code) + " " + StatusCodeName(code); }

        // A new Dictionary<string, string> of the class the request's headers use.
        managed::KeyedStoreObject* NewHeaderDictionary()
        {
            managed::Class* string = managed::GetCoreClass("System", "String");
            managed::Class* const arguments[] = {string, string};
            // Built from the same parts as headerDictionary in DeclareWWWApi, the declared type of
            // the field that caches this object.
            managed::Class* dictionaryClass = managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "Dictionary`2"), arguments, 2);
            return managed::DictionaryNew(dictionaryClass, 0, nullptr);
        }

        // dictionary[key] = value: adds, or replaces the value of a key already there.
        void SetItem(managed::KeyedStoreObject* dictionary, managed::String* key, managed::String* value)
        {
            managed::Method* setItem = managed::ClassGetMethodFromName(managed::ObjectGetClass(dictionary), "set_Item", 2);
            if (setItem == nullptr)
                managed::RaiseByName("System", "MissingMethodException", "Dictionary`2::set_Item");
            void* args[] = {key, value};
            // An exception inside the managed setter comes back through this pointer and is raised
            // again below, so it is not lost.
            managed::Object* exception = nullptr;
            (void)managed::RuntimeInvoke(setItem, dictionary, args, &exception);
            if (exception != nullptr)
                managed::RaiseException(exception);
        }

        // Reads self->request, so a constructor has to store the request first. The return value
        // is dropped; progress is asked of the request itself.
        void Send(WWW* self) { (void)VeltoWebRequest_SendWebRequest(self->request); }

        bool NetworkError(WWW* self) { return VeltoWebRequest_get_isNetworkError(self->request); }

        managed::Array* EmptyBytes() { return managed::ArrayNew(managed::GetCoreClass("System", "Byte"), 0); }

        managed::Class* WWWClass() { return managed::ClassOf<WWW>(); }
    }

    // The request goes out during construction, so a WWW has already been sent when the caller
    // gets it.
    void WWW_ctor(WWW* self, managed::String* url)
    {
        RequireWWW(self);
        self->request = VeltoWebRequest_Get(url);
        Send(self);
    }

    void WWW_ctorForm(WWW* self, managed::String* url, WWWForm* form)
    {
        RequireWWW(self);
        self->request = VeltoWebRequest_PostForm(url, form);
        VeltoWebRequest_set_chunkedTransfer(self->request, false);
        Send(self);
    }

    void WWW_ctorHeaders(WWW* self, managed::String* url, managed::Array* postData, managed::KeyedStoreObject* headers)
    {
        RequireWWW(self);
        managed::Image* image = managed::ImageFromName("VeltoEngine.VeltoWebRequestModule.dll");
        auto* request = static_cast<VeltoWebRequest*>(managed::ObjectNew(managed::ClassFromName(image, "VeltoEngine.Networking", "VeltoWebRequest")));
        // Null data makes this a GET; an array, even an empty one, makes it a POST. The raw upload
        // handler below is attached in both cases.
        VeltoWebRequest_ctor(request, url, managed::StringNew(postData == nullptr ? "GET" : "POST"));
        self->request = request;
        VeltoWebRequest_set_chunkedTransfer(request, false);
        UploadHandler* upload = UploadHandlerRaw_New(postData);
        // Set as the type of the body before the caller's own headers are applied.
        UploadHandler_set_contentType(upload, managed::StringNew("application/x-www-form-urlencoded"));
        VeltoWebRequest_set_uploadHandler(request, upload);
        VeltoWebRequest_set_downloadHandler(request, DownloadHandlerBuffer_New());
        // Raises after the request has been built and stored but before it is sent, so a null
        // dictionary starts no transfer.
        if (headers == nullptr)
            managed::RaiseNullReference("");
        // The entries in the dictionary's order; removed entries are skipped.
        for (int32_t i = 0; i < headers->m_Used; ++i)
        {
            // m_Used also counts slots whose entry was removed, and -1 in m_Next marks those. The
            // three arrays run in parallel, so index i picks the link, the key and the value of
            // one entry.
            if (headers->m_Next->Elements<int32_t>()[i] == -1)
                continue;
            VeltoWebRequest_SetRequestHeader(request, headers->m_Keys->Elements<managed::String*>()[i], headers->m_Values->Elements<managed::String*>()[i]);
        }
        Send(self);
    }

    // Allocates the object and runs the matching constructor on it; the two variants below do the
    // same with theirs. An exception from the constructor leaves the caller without an object.
    WWW* WWW_New(managed::String* url)
    {
        auto* www = static_cast<WWW*>(managed::ObjectNew(WWWClass()));
        WWW_ctor(www, url);
        return www;
    }
    WWW* WWW_NewForm(managed::String* url, WWWForm* form)
    {
        auto* www = static_cast<WWW*>(managed::ObjectNew(WWWClass()));
        WWW_ctorForm(www, url, form);
        return www;
    }
    WWW* WWW_NewHeaders(managed::String* url, managed::Array* postData, managed::KeyedStoreObject* headers)
    {
        auto* www = static_cast<WWW*>(managed::ObjectNew(WWWClass()));
        WWW_ctorHeaders(www, url, postData, headers);
        return www;
    }

    // Tells the getters whether the result can be read. A finished request gives true at once, and
    // a file URL is waited for. Any other URL logs an error and gives false without blocking, so
    // the calling thread is not held up by a network transfer.
    bool WWW_WaitUntilDoneIfPossible(WWW* self)
    {
        RequireWWW(self);
        if (VeltoWebRequest_get_isDone(self->request))
            return true;
        const std::string url = ToText(VeltoWebRequest_get_url(self->request));
        const bool local = url.size() >= 7 && (url[0] | 0x20) == 'f' && (url[1] | 0x20) == 'i' && (url[2] | 0x20) == 'l' && (url[3] | 0x20) == 'e' &&
                           url.compare(4, 3, "://") == 0;
        if (!local)
        {
            Debug_LogError(managed::StringNew(kWWWNotDoneMessage));
            return false;
        }
        // The workers finish a file request without the main thread.
        while (!VeltoWebRequest_get_isDone(self->request))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        return true;
    }

    bool WWW_get_isDone(WWW* self)
    {
        RequireWWW(self);
        return VeltoWebRequest_get_isDone(self->request);
    }

    // A coroutine that yields this object goes on once the request is done, since the class is
    // declared as a custom yield instruction.
    bool WWW_get_keepWaiting(WWW* self) { return !WWW_get_isDone(self); }

    managed::String* WWW_get_url(WWW* self)
    {
        RequireWWW(self);
        return VeltoWebRequest_get_url(self->request);
    }

    // Null means either still running or finished without an error, so isDone is needed to tell
    // the two apart. A network error takes precedence over the response code; otherwise a code
    // from 400 up gives number and phrase, such as 404 Not Found.
    managed::String* WWW_get_error(WWW* self)
    {
        RequireWWW(self);
        if (!VeltoWebRequest_get_isDone(self->request))
            return nullptr;
        if (NetworkError(self))
            return VeltoWebRequest_get_error(self->request);
        const int64_t code = VeltoWebRequest_get_responseCode(self->request);
        if (code < 400)
            return nullptr;
        return managed::StringNew(CodeAndName(code).c_str());
    }

    managed::String* WWW_GetStatusCodeName(int64_t code) { return managed::StringNew(StatusCodeName(code)); }

    // The wait comes first in the condition: it checks self and sees to it that the request is
    // finished before the error flag is read. The response code is not examined here, so a body
    // that came with a 404 is not held back on that account.
    managed::String* WWW_get_text(WWW* self)
    {
        if (!WWW_WaitUntilDoneIfPossible(self) || NetworkError(self))
            return managed::StringNew("");
        DownloadHandler* handler = VeltoWebRequest_get_downloadHandler(self->request);
        return handler != nullptr ? DownloadHandler_get_text(handler) : managed::StringNew("");
    }

    managed::Array* WWW_get_bytes(WWW* self)
    {
        if (!WWW_WaitUntilDoneIfPossible(self) || NetworkError(self))
            return EmptyBytes();
        DownloadHandler* handler = VeltoWebRequest_get_downloadHandler(self->request);
        return handler != nullptr ? DownloadHandler_get_data(handler) : EmptyBytes();
    }

    managed::KeyedStoreObject* WWW_get_responseHeaders(WWW* self)
    {
        RequireWWW(self);
        // This dictionary is new on each call and is not cached, so an early look does not hide
        // the real headers later.
        if (!VeltoWebRequest_get_isDone(self->request))
            return NewHeaderDictionary();
        if (self->responseHeadersCache != nullptr)
            return self->responseHeadersCache;
        managed::KeyedStoreObject* headers = VeltoWebRequest_GetResponseHeaders(self->request);
        if (headers != nullptr)
        {
            const int64_t code = VeltoWebRequest_get_responseCode(self->request);
            // Adds the status line under its own key, for example HTTP/1.1 200 OK. The version is
            // fixed text and not taken from the response.
            SetItem(headers, managed::StringNew(kWWWStatusHeader), managed::StringNew(("HTTP/1.1 " + CodeAndName(code)).c_str()));
        }
        else
            headers = NewHeaderDictionary();
        // The empty dictionary is cached too, so repeated calls after completion give the same
        // object, and changes a caller makes to it stay visible.
        self->responseHeadersCache = headers;
        return headers;
    }

    // Failure has two forms: an unfinished request gives a blank 2 by 2 texture, while a network
    // error or a missing handler gives null. Otherwise each call makes a new texture, with no
    // caching, and returns it whatever loading reports.
    Texture2D* WWW_CreateTextureFromDownloadedData(WWW* self, bool markNonReadable)
    {
        if (!WWW_WaitUntilDoneIfPossible(self))
            return Texture2D_New(2, 2);
        if (NetworkError(self))
            return nullptr;
        DownloadHandler* handler = VeltoWebRequest_get_downloadHandler(self->request);
        if (handler == nullptr)
            return nullptr;
        Texture2D* texture = Texture2D_New(2, 2);
        (void)ImageConversion_LoadImage(texture, DownloadHandler_get_data(handler), markNonReadable);
        return texture;
    }

    Texture2D* WWW_get_texture(WWW* self) { return WWW_CreateTextureFromDownloadedData(self, false); }
    Texture2D* WWW_get_textureNonReadable(WWW* self) { return WWW_CreateTextureFromDownloadedData(self, true); }

    // Loads into a texture the caller supplies, which is not touched here when the request is
    // unfinished, failed or has no handler. Those cases are logged, the first of them by the
    // waiting function.
    void WWW_LoadImageIntoTexture(WWW* self, Texture2D* texture)
    {
        if (!WWW_WaitUntilDoneIfPossible(self))
            return;
        if (NetworkError(self))
        {
            Debug_LogError(managed::StringNew(kWWWNetworkErrorImageMessage));
            return;
        }
        DownloadHandler* handler = VeltoWebRequest_get_downloadHandler(self->request);
        if (handler == nullptr)
        {
            Debug_LogError(managed::StringNew(kWWWNoHandlerImageMessage));
            return;
        }
        (void)ImageConversion_LoadImage(texture, DownloadHandler_get_data(handler), false);
    }

    void WWW_Dispose(WWW* self)
    {
        RequireWWW(self);
        VeltoWebRequest_Dispose(self->request);
    }
}

// Describes three classes to the managed runtime, tying managed names to the functions above and
// managed fields to C++ members. The strings, flags and parameter types are what managed code
// binds to, so they have to keep matching the managed side even when a C++ function is renamed.
void DeclareWWWApi(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::Networking;
    if (ImageFromName("VeltoEngine.CoreModule.dll") == nullptr)
        return;  // the texture and yield-instruction classes are not there
    // A managed::Array pointer or a dictionary pointer carries no element types in C++, so the
    // exact classes are built here and handed over through Param, Returns and TypeRef.
    Class* byteArray = ArrayClassOf(GetCoreClass("System", "Byte"), 1);
    Class* string = GetCoreClass("System", "String");
    Class* const stringPair[] = {string, string};
    Class* headerDictionary = ClassInflate(GetCoreClass("System.Collections.Generic", "Dictionary`2"), stringPair, 2);
    Class* requestClass = ClassOf<Networking::VeltoWebRequest>();

    auto handler = DeclareClass<Networking::DownloadHandlerTexture>(image, "VeltoEngine.Networking", "DownloadHandlerTexture", ClassOf<DownloadHandler>(),
                                                                   kClassPublic | kClassSealed);
    handler.FieldOf("mTexture", &Networking::DownloadHandlerTexture::mTexture, TypeRef{ClassOf<Texture2D>()}, kFieldPrivate);
    handler.Field("hasTexture", &Networking::DownloadHandlerTexture::hasTexture, kFieldPrivate);
    handler.Field("nonReadable", &Networking::DownloadHandlerTexture::nonReadable, kFieldPrivate);
    handler.InstanceMethod<&DownloadHandlerTexture_ctor>(".ctor");
    handler.InstanceMethod<&DownloadHandlerTexture_InternalCreateTexture>("InternalCreateTexture", kMethodPrivate);
    handler.InstanceMethod<&DownloadHandlerTexture_GetData>("GetData", kMethodPrivate | kMethodVirtual).Returns(byteArray);
    handler.InstanceMethod<&DownloadHandlerTexture_get_texture>("get_texture");

    // Sealed and abstract together are how the runtime's metadata marks a static class, which has
    // no instances.
    auto factory = DeclareDerivedClass(image, "VeltoEngine.Networking", "VeltoWebRequestTexture", GetCoreClass("System", "Object"),
                                       kClassPublic | kClassSealed | kClassAbstract);
    // The cast picks one of the two overloads, whose plain address would be ambiguous.
    factory.Method<static_cast<Networking::VeltoWebRequest* (*)(String*)>(&VeltoWebRequestTexture_GetTexture)>("GetTexture").Returns(requestClass);
    factory.Method<static_cast<Networking::VeltoWebRequest* (*)(String*, bool)>(&VeltoWebRequestTexture_GetTexture)>("GetTexture").Returns(requestClass);

    auto www = DeclareClass<WWW>(image, "VeltoEngine", "WWW", ClassOf<CustomYieldInstruction>(), kClassPublic);
    www.FieldOf("request", &WWW::request, TypeRef{requestClass}, kFieldPrivate);
    www.FieldOf("responseHeadersCache", &WWW::responseHeadersCache, TypeRef{headerDictionary}, kFieldPrivate);
    // Dispose is declared virtual below so that it can fill the slot of this interface.
    if (Class* disposable = GetCoreClass("System", "IDisposable"))
        www.Implements(disposable);
    www.InstanceMethod<&WWW_ctor>(".ctor");
    www.InstanceMethod<&WWW_ctorForm>(".ctor");
    // Parameters are counted without self: 0 is the url, 1 the post data and 2 the headers. The
    // three constructors share one name and are told apart by their parameters.
    www.InstanceMethod<&WWW_ctorHeaders>(".ctor").Param(1, byteArray).Param(2, headerDictionary);
    www.InstanceMethod<&WWW_WaitUntilDoneIfPossible>("WaitUntilDoneIfPossible", kMethodPrivate);
    www.InstanceMethod<&WWW_get_isDone>("get_isDone");
    // Virtual so that it can stand in for the base class getter when a waiting coroutine is
    // checked.
    www.InstanceMethod<&WWW_get_keepWaiting>("get_keepWaiting", kMethodPublic | kMethodVirtual);
    www.InstanceMethod<&WWW_get_url>("get_url");
    www.InstanceMethod<&WWW_get_error>("get_error");
    // Declared with Method and not InstanceMethod because the function takes no self.
    www.Method<&WWW_GetStatusCodeName>("GetStatusCodeName", kMethodPrivate | kMethodStatic);
    www.InstanceMethod<&WWW_get_text>("get_text");
    www.InstanceMethod<&WWW_get_bytes>("get_bytes").Returns(byteArray);
    www.InstanceMethod<&WWW_get_responseHeaders>("get_responseHeaders").Returns(headerDictionary);
    www.InstanceMethod<&WWW_get_texture>("get_texture");
    www.InstanceMethod<&WWW_get_textureNonReadable>("get_textureNonReadable");
    www.InstanceMethod<&WWW_CreateTextureFromDownloadedData>("CreateTextureFromDownloadedData", kMethodPrivate);
    www.InstanceMethod<&WWW_LoadImageIntoTexture>("LoadImageIntoTexture");
    www.InstanceMethod<&WWW_Dispose>("Dispose", kMethodPublic | kMethodVirtual);
}
