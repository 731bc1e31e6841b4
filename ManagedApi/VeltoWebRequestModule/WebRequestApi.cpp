// The managed members of the request and its handlers. Each member reaches the native request
// through its internal call; the managed side adds the argument checks, the modifiable guard with a
// message of its own per setter, the factories and the ownership of the handlers.
#include "ManagedApi/VeltoWebRequestModule/WebRequestApi.h"
#include "ManagedApi/VeltoWebRequestModule/WebRequestModuleSupport.h"

#include <cctype>
#include <cstring>
#include <string>

#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::Networking
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {

        // Marked noreturn, so a check can end in a raise without a return after it, and code below
        // a failed guard is not reached.
        [[noreturn]] void RaiseInvalidOperation(const char* message) { managed::RaiseByName("System", "InvalidOperationException", message); }
        [[noreturn]] void RaiseArgument(const char* message) { managed::RaiseByName("System", "ArgumentException", message); }

        // A setter's result: 0 is success; any other code raises its text.
        void CheckResult(uint32_t code)
        {
            if (code == 0)
                return;
            // The same native table serves the getter for a finished request's error, so a refused
            // setter and a failed transfer word the same code alike. A code without a text still
            // raises, with "Unknown Error".
            managed::String* text = VeltoWebRequest_GetWebErrorString(code);
            const std::string message = text != nullptr ? ToText(text) : std::string("Unknown Error");
            RaiseInvalidOperation(message.c_str());
        }

        // The guard of every setter: the setter's own message once the request was sent.
        void RequireModifiable(VeltoWebRequest* self, const char* message)
        {
            if (!VeltoWebRequest_get_isModifiable(self))
                RaiseInvalidOperation(message);
        }

        // Static on the managed side, so it takes no request. The pointer it returns is owned by
        // the request whose constructor stores it in m_Ptr.
        void* CreateNative()
        {
            static InternalCallSlot slot{"VeltoEngine.Networking.VeltoWebRequest::Create()"};
            return CallInternal<void*()>(slot);
        }

        // Ends the native request at once on the calling thread, for Dispose. The finalizer has a
        // version of its own because it has to hand the same two calls to the main thread.
        void InternalDestroy(VeltoWebRequest* self)
        {
            static InternalCallSlot abort{"VeltoEngine.Networking.VeltoWebRequest::Abort()"};
            static InternalCallSlot release{"VeltoEngine.Networking.VeltoWebRequest::Release()"};
            // A null m_Ptr means that the native request is already gone, so a second Dispose
            // makes no native call here.
            if (self->m_Ptr == nullptr)
                return;
            // The abort has to come first: after the release there is no native request left to
            // stop.
            CallInternal<void(managed::Object*)>(abort, self);
            CallInternal<void(managed::Object*)>(release, self);
            // Cleared as the mark of the finished release. Without it a second Dispose would abort
            // and release the same native request again.
            self->m_Ptr = nullptr;
        }

        // Disposes the handlers that are attached and still flagged as owned. The fields keep
        // their references, so after Dispose the getters still return the same handler objects,
        // now with a null m_Ptr. A handler whose flag was turned off is left to its user, for
        // instance to read the body after the request is gone.
        void DisposeHandlers(VeltoWebRequest* self)
        {
            if (self->m_OwnsDownloadHandler && self->m_DownloadHandler != nullptr)
                DownloadHandler_Dispose(self->m_DownloadHandler);
            if (self->m_OwnsUploadHandler && self->m_UploadHandler != nullptr)
                UploadHandler_Dispose(self->m_UploadHandler);
            if (self->m_OwnsCertificateHandler && self->m_CertificateHandler != nullptr)
                CertificateHandler_Dispose(self->m_CertificateHandler);
        }

        // The finalizers run on the collector's thread: the releases go to the main thread.
        void VeltoWebRequestFinalize(VeltoWebRequest* self)
        {
            static InternalCallSlot abort{"VeltoEngine.Networking.VeltoWebRequest::Abort()"};
            static InternalCallSlot release{"VeltoEngine.Networking.VeltoWebRequest::Release()"};
            if (self->m_Ptr == nullptr)
                return;
            // The object itself is passed, not its pointer, and m_Ptr stays set, unlike in
            // InternalDestroy. The order is the same, abort before release.
            managed::CallInternalOnMainThread(abort, static_cast<managed::Object*>(self));
            managed::CallInternalOnMainThread(release, static_cast<managed::Object*>(self));
        }
        // Does nothing after DownloadHandler_Dispose, which clears m_Ptr. That null check is what
        // keeps a disposed handler from being released twice, and the upload and certificate
        // finalizers rely on it too.
        void DownloadHandlerFinalize(DownloadHandler* self)
        {
            static InternalCallSlot slot{"VeltoEngine.Networking.DownloadHandler::Release()"};
            if (self->m_Ptr != nullptr)
                managed::CallInternalOnMainThread(slot, static_cast<managed::Object*>(self));
        }
        void UploadHandlerFinalize(UploadHandler* self)
        {
            static InternalCallSlot slot{"VeltoEngine.Networking.UploadHandler::Release()"};
            if (self->m_Ptr != nullptr)
                managed::CallInternalOnMainThread(slot, static_cast<managed::Object*>(self));
        }
        void CertificateHandlerFinalize(CertificateHandler* self)
        {
            static InternalCallSlot slot{"VeltoEngine.Networking.CertificateHandler::Release()"};
            if (self->m_Ptr != nullptr)
                managed::CallInternalOnMainThread(slot, static_cast<managed::Object*>(self));
        }

        // The element type for request bodies built here, so that Post hands the upload handler a
        // managed byte array.
        managed::Class* GetCoreClassByte() { return managed::GetCoreClass("System", "Byte"); }

        // Looks a class up by name in this module's own image, for the factories that allocate
        // managed objects from native code. Gives null when the image is not found.
        managed::Class* ModuleClass(const char* name)
        {
            managed::Image* image = managed::ImageFromName("VeltoEngine.VeltoWebRequestModule.dll");
            return image != nullptr ? managed::ClassFromName(image, "VeltoEngine.Networking", name) : nullptr;
        }
    }

    // ---- VeltoWebRequest ----

    void VeltoWebRequest_ctor(VeltoWebRequest* self, managed::String* url, managed::String* method)
    {
        RequireSelf(self);
        // The native request has to exist before the two setters at the end, since both call into
        // it through this object.
        self->m_Ptr = CreateNative();
        // The flags are set before the setters, which can raise. By default the request disposes
        // whatever handlers are attached to it when it is disposed itself.
        self->m_OwnsUploadHandler = true;
        self->m_OwnsCertificateHandler = true;
        self->m_OwnsDownloadHandler = true;
        // Both setters can raise, for a null or empty method for example. The exception then
        // leaves the constructor with m_Ptr already set, and the finalizer releases the native
        // request.
        VeltoWebRequest_set_url(self, url);
        VeltoWebRequest_set_method(self, method);
    }

    void VeltoWebRequest_ctorWithHandlers(VeltoWebRequest* self, managed::String* url, managed::String* method, DownloadHandler* download, UploadHandler* upload)
    {
        // The plain constructor runs first because the handler setters need the native request. A
        // null handler is passed on to the native side like any other value and leaves the field
        // null.
        VeltoWebRequest_ctor(self, url, method);
        VeltoWebRequest_set_downloadHandler(self, download);
        VeltoWebRequest_set_uploadHandler(self, upload);
    }

    // ObjectNew allocates the object without running a constructor, so each factory calls the
    // constructor function itself. The request is returned unsent and can still be changed.
    VeltoWebRequest* VeltoWebRequest_Get(managed::String* url)
    {
        auto* request = static_cast<VeltoWebRequest*>(managed::ObjectNew(ModuleClass("VeltoWebRequest")));
        VeltoWebRequest_ctorWithHandlers(request, url, managed::StringNew("GET"), DownloadHandlerBuffer_New(), nullptr);
        return request;
    }

    // Attaches no handlers, so the downloadHandler of the result is null until the caller sets
    // one. A caller that wants the response body has to do so before sending.
    VeltoWebRequest* VeltoWebRequest_Delete(managed::String* url)
    {
        auto* request = static_cast<VeltoWebRequest*>(managed::ObjectNew(ModuleClass("VeltoWebRequest")));
        VeltoWebRequest_ctor(request, url, managed::StringNew("DELETE"));
        return request;
    }

    // Null bytes give a PUT without a body, while an empty array raises ArgumentException from
    // UploadHandlerRaw_New. Both handlers are arguments of the constructor call, so that exception
    // comes before the native request is created.
    VeltoWebRequest* VeltoWebRequest_Put(managed::String* url, managed::Array* bytes)
    {
        auto* request = static_cast<VeltoWebRequest*>(managed::ObjectNew(ModuleClass("VeltoWebRequest")));
        VeltoWebRequest_ctorWithHandlers(request, url, managed::StringNew("PUT"), DownloadHandlerBuffer_New(), UploadHandlerRaw_New(bytes));
        return request;
    }

    // Percent-escapes every byte outside the printable ASCII range and the bytes that carry meaning in
    // a form or a URL ("%", "+", "&", "=" among them), with lower-case hexadecimal digits; a space
    // becomes "%20", never "+". Decoding the result gives the bytes back for any input.
    std::string FormTranscoder_DataEncode(const unsigned char* bytes, size_t length)
    {
        // Of the printable characters that are neither letters nor digits, the ones missing from
        // this set pass unchanged: ! $ ( ) * - . _ and ~.
        static const char kForbidden[] = "\"#%&'+,/:;<=>?@[\\]^`{|}";
        static const char kHex[] = "0123456789abcdef";
        std::string out;
        // A starting size, not a limit: an escaped byte takes three characters, so text made up of
        // escapes grows past it.
        out.reserve(length * 2);
        for (size_t i = 0; i < length; ++i)
        {
            const unsigned char b = bytes[i];
            if (b == 32)
                out += "%20";
            else if (b > 32 && b <= 126 && strchr(kForbidden, b) == nullptr)
                out += char(b);
            else
            {
                out += '%';
                // The high four bits give the first digit and the low four the second: "=" is
                // 0x3D, so the digits are kHex[3] and kHex[13], giving "%3d".
                out += kHex[b >> 4];
                out += kHex[b & 15];
            }
        }
        return out;
    }

    // The reverse of DataEncode, but more tolerant: it also takes "+" for a space and accepts
    // hexadecimal digits in either case. For example "a%3db+c%2" becomes "a=b c%2", as the last
    // escape lacks a digit and is copied as it stands. It works on bytes and knows nothing of
    // characters.
    std::string FormTranscoder_URLDecode(const std::string& bytes)
    {
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        std::string out;
        out.reserve(bytes.size());
        // The step depends on what was read, one byte or a whole escape of three, so each branch
        // moves i itself.
        for (size_t i = 0; i < bytes.size();)
        {
            if (bytes[i] == '+')
            {
                out += ' ';
                ++i;
            }
            else if (bytes[i] == '%' && i + 2 < bytes.size())
            {
                const int high = hex(bytes[i + 1]);
                const int low = hex(bytes[i + 2]);
                // A complete escape with a bad digit becomes one "?" and all three bytes are
                // consumed, so "%zz" gives "?". A good one is put together from its digits: "%3d"
                // is 3 * 16 + 13 = 61, which is "=".
                out += high < 0 || low < 0 ? '?' : char(high * 16 + low);
                i += 3;
            }
            else
                out += bytes[i++];
        }
        return out;
    }

    namespace
    {
        // VeltoEngineInternal.WebRequestUtils.URLDecode: the UTF-8 text of the decoded UTF-8 bytes.
        managed::String* WebRequestUtils_URLDecode(managed::String* text)
        {
            // The escapes are resolved to bytes before the text is built, because one character
            // may be spread over several: "%c3%a9" is two bytes but a single character. The length
            // is passed along, so a decoded zero byte does not mark the end.
            const std::string decoded = FormTranscoder_URLDecode(ToText(text));
            return managed::StringNewLength(decoded.data(), decoded.size());
        }
    }

    // Sends the string as one escaped value: "=" and "&" are escaped as well, so "a=b c" goes out
    // as "a%3db%20c". Text that is already in the form key=value&key=value does not keep its
    // separators this way; PostForm takes fields instead.
    VeltoWebRequest* VeltoWebRequest_Post(managed::String* url, managed::String* postData)
    {
        auto* request = static_cast<VeltoWebRequest*>(managed::ObjectNew(ModuleClass("VeltoWebRequest")));
        VeltoWebRequest_ctor(request, url, managed::StringNew("POST"));
        // Stays null for null or empty text, since UploadHandlerRaw_New refuses an empty array but
        // takes null as no body.
        managed::Array* body = nullptr;
        const std::string text = postData != nullptr ? ToText(postData) : std::string();
        if (!text.empty())
        {
            const std::string encoded = FormTranscoder_DataEncode(reinterpret_cast<const unsigned char*>(text.data()), text.size());
            body = managed::ArrayNew(GetCoreClassByte(), encoded.size());
            memcpy(managed::ArrayElementAddress(body, 1, 0), encoded.data(), encoded.size());
        }
        // The handler is created even without a body, so that the request still has an upload
        // handler to carry the content type.
        UploadHandler* upload = UploadHandlerRaw_New(body);
        UploadHandler_set_contentType(upload, managed::StringNew("application/x-www-form-urlencoded"));
        VeltoWebRequest_set_uploadHandler(request, upload);
        VeltoWebRequest_set_downloadHandler(request, DownloadHandlerBuffer_New());
        return request;
    }

    // Unlike Post, it sets no content type on the upload handler. The type comes from the form's
    // own headers, which are copied onto the request as request headers.
    VeltoWebRequest* VeltoWebRequest_PostForm(managed::String* url, WWWForm* form)
    {
        auto* request = static_cast<VeltoWebRequest*>(managed::ObjectNew(ModuleClass("VeltoWebRequest")));
        VeltoWebRequest_ctor(request, url, managed::StringNew("POST"));
        managed::Array* body = nullptr;
        if (form != nullptr)
        {
            body = WWWForm_get_data(form);
            // A form without data yields an empty array, which UploadHandlerRaw_New would refuse.
            // It is turned into null, and the form's headers are still applied below.
            if (managed::ArrayGetLength(body) == 0)
                body = nullptr;
        }
        VeltoWebRequest_set_uploadHandler(request, UploadHandlerRaw_New(body));
        VeltoWebRequest_set_downloadHandler(request, DownloadHandlerBuffer_New());
        if (form != nullptr)
        {
            // The form's headers in the dictionary's order (its one entry, the content type).
            managed::KeyedStoreObject* headers = WWWForm_get_headers(form);
            for (int32_t i = 0; i < headers->m_Used; ++i)
            {
                if (headers->m_Next->Elements<int32_t>()[i] == -1)
                    continue;
                // Goes through the checked setter, so a header of the form with an empty name or a
                // null value raises ArgumentException here.
                VeltoWebRequest_SetRequestHeader(request, headers->m_Keys->Elements<managed::String*>()[i], headers->m_Values->Elements<managed::String*>()[i]);
            }
        }
        return request;
    }

    // The four common verbs go to the native side as a number and any other verb as text. The
    // comparison ignores case: "post" becomes "POST" and is sent as code 1, while "patch" becomes
    // "PATCH" and is set as a custom method.
    void VeltoWebRequest_set_method(VeltoWebRequest* self, managed::String* method)
    {
        static InternalCallSlot setMethod{"VeltoEngine.Networking.VeltoWebRequest::SetMethod(VeltoEngine.Networking.VeltoWebRequest/VeltoWebRequestMethod)"};
        static InternalCallSlot setCustom{"VeltoEngine.Networking.VeltoWebRequest::SetCustomMethod(System.String)"};
        RequireSelf(self);
        std::string verb = method != nullptr ? ToText(method) : std::string();
        // Checked before the modifiable guard, so an empty method raises ArgumentException even on
        // a request that was already sent.
        if (verb.empty())
            RaiseArgument("Cannot set a null or empty HTTP method");
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char can hold for bytes above 127.
        for (char& c : verb)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        // The position in this list is the number passed to SetMethod, so the order is part of the
        // contract with the native side and must not change.
        static const char* const kKnown[] = {"GET", "POST", "PUT", "HEAD"};
        constexpr const char* kMessage = "Cannot modify the HTTP method after the request was sent";
        for (uint32_t code = 0; code < 4; ++code)
        {
            if (verb != kKnown[code])
                continue;
            RequireModifiable(self, kMessage);
            CheckResult(CallInternal<uint32_t(managed::Object*, uint32_t)>(setMethod, self, code));
            return;
        }
        RequireModifiable(self, kMessage);
        // The custom verb is passed in its upper-case form, not as the caller wrote it.
        CheckResult(CallInternal<uint32_t(managed::Object*, managed::String*)>(setCustom, self, managed::StringNew(verb.c_str())));
    }

    managed::String* VeltoWebRequest_get_url(VeltoWebRequest* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.VeltoWebRequest::GetUrl()"};
        return CallInternal<managed::String*(managed::Object*)>(slot, self);
    }

    // The assigned text is completed first: a path starting with "/" or a host without a scheme
    // against the local base URL (see WebRequestForms.h).
    void VeltoWebRequest_set_url(VeltoWebRequest* self, managed::String* url)
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.VeltoWebRequest::SetUrl(System.String)"};
        // Completed before the guard, so a failure in the completion is raised ahead of the
        // message about a sent request.
        managed::String* completed = VeltoEngineInternal::WebRequestUtils_MakeInitialUrl(url, managed::StringNew(VeltoEngineInternal::kLocalBaseUrl));
        RequireModifiable(self, "Cannot modify the URL after the request was sent");
        CheckResult(CallInternal<uint32_t(managed::Object*, managed::String*)>(slot, self, completed));
    }

    void VeltoWebRequest_set_chunkedTransfer(VeltoWebRequest* self, bool chunked)
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.VeltoWebRequest::SetChunked(System.Boolean)"};
        RequireModifiable(self, "Cannot modify the chunked transfer after the request was sent");
        CheckResult(CallInternal<uint32_t(managed::Object*, bool)>(slot, self, chunked));
    }

    // The arguments are checked before the state of the request: a bad name or value raises
    // ArgumentException even after sending, and InvalidOperationException is left for good
    // arguments that come too late. An empty value is allowed, only null is refused.
    void VeltoWebRequest_SetRequestHeader(VeltoWebRequest* self, managed::String* name, managed::String* value)
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.VeltoWebRequest::InternalSetRequestHeader(System.String,System.String)"};
        if (name == nullptr || managed::StringGetLength(name) == 0)
            RaiseArgument("Cannot set a request header with a null or empty name");
        if (value == nullptr)
            RaiseArgument("Cannot set a request header with a null value");
        RequireModifiable(self, "Cannot set request headers after the request was sent");
        CheckResult(CallInternal<uint32_t(managed::Object*, managed::String*, managed::String*)>(slot, self, name, value));
    }

    managed::String* VeltoWebRequest_GetResponseHeader(VeltoWebRequest* self, managed::String* name)
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.VeltoWebRequest::GetResponseHeader(System.String)"};
        return CallInternal<managed::String*(managed::Object*, managed::String*)>(slot, self, name);
    }

    // Fetches the names in one native call and then each value by its name. With no names the
    // result is null and not an empty dictionary, so callers have to test for it.
    managed::KeyedStoreObject* VeltoWebRequest_GetResponseHeaders(VeltoWebRequest* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.VeltoWebRequest::GetResponseHeaderKeys()"};
        managed::Array* keys = CallInternal<managed::Array*(managed::Object*)>(slot, self);
        // Treats a null array like an empty one, so both lead to the null result.
        const size_t count = managed::ArrayGetLengthOrZero(keys);
        if (count == 0)
            return nullptr;
        managed::Class* string = managed::GetCoreClass("System", "String");
        // Dictionary<string, string> exists at run time only as an instance of the generic class,
        // so it is built from the open class and its two type arguments.
        managed::Class* const arguments[] = {string, string};
        managed::Class* dictionaryClass = managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "Dictionary`2"), arguments, 2);
        // Sized for the names at hand. The comparer ignores case, as HTTP header names do, so
        // "content-type" finds an entry stored as "Content-Type".
        managed::KeyedStoreObject* headers = managed::DictionaryNew(dictionaryClass, int32_t(count), managed::StringComparerOrdinalIgnoreCase());
        for (size_t i = 0; i < count; ++i)
        {
            auto* key = static_cast<managed::String*>(managed::ArrayGetRef(keys, i));
            managed::DictionaryAddRef(headers, key, VeltoWebRequest_GetResponseHeader(self, key));
        }
        return headers;
    }

    void VeltoWebRequest_set_downloadHandler(VeltoWebRequest* self, DownloadHandler* handler)
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.VeltoWebRequest::SetDownloadHandler(VeltoEngine.Networking.DownloadHandler)"};
        RequireModifiable(self, "Cannot modify the download handler after the request was sent");
        CheckResult(CallInternal<uint32_t(managed::Object*, managed::Object*)>(slot, self, handler));
        // Stored only after the native side took the handler, so a refused call leaves the old one
        // in place. The field is what the getter returns and what Dispose acts on, and it keeps
        // the handler from being collected while the request is reachable. A replaced handler is
        // not disposed here; its own finalizer releases it.
        self->m_DownloadHandler = handler;
    }

    void VeltoWebRequest_set_uploadHandler(VeltoWebRequest* self, UploadHandler* handler)
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.VeltoWebRequest::SetUploadHandler(VeltoEngine.Networking.UploadHandler)"};
        RequireModifiable(self, "Cannot modify the upload handler after the request was sent");
        CheckResult(CallInternal<uint32_t(managed::Object*, managed::Object*)>(slot, self, handler));
        // As with the download handler, the field follows a successful native call, so the managed
        // and native sides name the same handler.
        self->m_UploadHandler = handler;
    }

    DownloadHandler* VeltoWebRequest_get_downloadHandler(VeltoWebRequest* self) { RequireSelf(self); return self->m_DownloadHandler; }
    UploadHandler* VeltoWebRequest_get_uploadHandler(VeltoWebRequest* self) { RequireSelf(self); return self->m_UploadHandler; }
    CertificateHandler* VeltoWebRequest_get_certificateHandler(VeltoWebRequest* self) { RequireSelf(self); return self->m_CertificateHandler; }
    bool VeltoWebRequest_get_ownsDownloadHandler(VeltoWebRequest* self) { RequireSelf(self); return self->m_OwnsDownloadHandler; }
    // Read when the request is disposed, so it can be changed after sending too; there is no
    // modifiable guard. Turn it off to keep using the handler after the request is disposed.
    void VeltoWebRequest_set_ownsDownloadHandler(VeltoWebRequest* self, bool owns) { RequireSelf(self); self->m_OwnsDownloadHandler = owns; }
    bool VeltoWebRequest_get_ownsUploadHandler(VeltoWebRequest* self) { RequireSelf(self); return self->m_OwnsUploadHandler; }
    void VeltoWebRequest_set_ownsUploadHandler(VeltoWebRequest* self, bool owns) { RequireSelf(self); self->m_OwnsUploadHandler = owns; }
    bool VeltoWebRequest_get_ownsCertificateHandler(VeltoWebRequest* self) { RequireSelf(self); return self->m_OwnsCertificateHandler; }
    void VeltoWebRequest_set_ownsCertificateHandler(VeltoWebRequest* self, bool owns) { RequireSelf(self); self->m_OwnsCertificateHandler = owns; }

    bool VeltoWebRequest_get_isModifiable(VeltoWebRequest* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.VeltoWebRequest::get_isModifiable()"};
        return CallInternal<bool(managed::Object*)>(slot, self);
    }
    bool VeltoWebRequest_get_isDone(VeltoWebRequest* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.VeltoWebRequest::get_isDone()"};
        return CallInternal<bool(managed::Object*)>(slot, self);
    }
    bool VeltoWebRequest_get_isNetworkError(VeltoWebRequest* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.VeltoWebRequest::get_isNetworkError()"};
        return CallInternal<bool(managed::Object*)>(slot, self);
    }
    bool VeltoWebRequest_get_isHttpError(VeltoWebRequest* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.VeltoWebRequest::get_isHttpError()"};
        return CallInternal<bool(managed::Object*)>(slot, self);
    }
    int64_t VeltoWebRequest_get_responseCode(VeltoWebRequest* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.VeltoWebRequest::get_responseCode()"};
        return CallInternal<int64_t(managed::Object*)>(slot, self);
    }

    // Gives the native text for the error code, and null while neither error flag is set. An HTTP
    // error counts as well, so a 404 response gives a non-null text here although the transfer
    // itself worked.
    managed::String* VeltoWebRequest_get_error(VeltoWebRequest* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.VeltoWebRequest::GetError()"};
        if (!VeltoWebRequest_get_isNetworkError(self) && !VeltoWebRequest_get_isHttpError(self))
            return nullptr;
        return VeltoWebRequest_GetWebErrorString(CallInternal<uint32_t(managed::Object*)>(slot, self));
    }

    // Needs no request, since the text depends on the code alone. That lets CheckResult use it for
    // the result of any setter.
    managed::String* VeltoWebRequest_GetWebErrorString(uint32_t code)
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.VeltoWebRequest::GetWebErrorString(VeltoEngine.Networking.VeltoWebRequest/VeltoWebRequestError)"};
        return CallInternal<managed::String*(uint32_t)>(slot, code);
    }

    managed::Object* VeltoWebRequest_SendWebRequest(VeltoWebRequest* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.VeltoWebRequest::BeginWebRequest()"};
        managed::Object* operation = CallInternal<managed::Object*(managed::Object*)>(slot, self);
        // The operation points back to its request, which lets a caller who holds just the
        // operation reach it and keeps the request from being collected meanwhile. A null
        // operation is returned as it is.
        if (operation != nullptr)
            static_cast<VeltoWebRequestAsyncOperation*>(operation)->m_WebRequest = self;
        return operation;
    }

    // Stops the transfer but keeps the native request and m_Ptr, so the object still has to be
    // disposed.
    void VeltoWebRequest_Abort(VeltoWebRequest* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.VeltoWebRequest::Abort()"};
        CallInternal<void(managed::Object*)>(slot, self);
    }

    // Can be called twice: the handlers and the request each clear their pointer, and a null
    // pointer skips the native calls.
    void VeltoWebRequest_Dispose(VeltoWebRequest* self)
    {
        RequireSelf(self);
        DisposeHandlers(self);
        InternalDestroy(self);
        // Nothing is left to release, so the finalizer need not run. If one of the calls above
        // raises, this line is not reached and the finalizer stays in force.
        managed::GCSuppressFinalize(self);
    }

    // The link is written by SendWebRequest once the native side has returned the operation.
    VeltoWebRequest* VeltoWebRequestAsyncOperation_get_webRequest(VeltoWebRequestAsyncOperation* self)
    {
        RequireSelf(self);
        return self->m_WebRequest;
    }

    // ---- Handlers ----

    void DownloadHandler_Dispose(DownloadHandler* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.DownloadHandler::Release()"};
        RequireSelf(self);
        if (self->m_Ptr != nullptr)
            CallInternal<void(managed::Object*)>(slot, self);
        // The finalizer is not suppressed for handlers; the null pointer makes it do nothing. The
        // managed object stays valid as an object, but its native side is gone.
        self->m_Ptr = nullptr;
    }

    // Asks the native handler anew on each call, with no copy kept here. Callers that need the
    // body more than once do better to hold on to the array.
    managed::Array* DownloadHandler_get_data(DownloadHandler* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.DownloadHandler::InternalGetByteArray(VeltoEngine.Networking.DownloadHandler)"};
        RequireSelf(self);
        return CallInternal<managed::Array*(managed::Object*)>(slot, self);
    }

    namespace
    {
        // The values are those of managed::TextEncodingKind, which is what lets TextEncodingOf
        // cast the kind of a registered encoding straight to this type.
        enum class TextEncoding
        {
            kUtf8 = int32_t(managed::TextEncodingKind::Utf8),
            kAscii = int32_t(managed::TextEncodingKind::Ascii),
            kLatin1 = int32_t(managed::TextEncodingKind::Latin1),
        };

        // The encoding the content type's charset parameter names: UTF-8 without one; an
        // unregistered name logs one warning and decodes as UTF-8.
        TextEncoding TextEncodingOf(const std::string& contentType)
        {
            // Used only to find the parameter in any case. Lowering byte by byte keeps the length,
            // so a position found here is valid in the original text, from which the name is cut.
            std::string lower = contentType;
            for (char& c : lower)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            const size_t parameter = lower.find("charset");
            if (parameter == std::string::npos)
                return TextEncoding::kUtf8;
            // Searched from the parameter on, so an "=" of an earlier parameter is not taken: in
            // "text/plain; format=flowed; charset=ascii" the name starts after the second "=".
            const size_t equals = contentType.find('=', parameter);
            if (equals == std::string::npos)
                return TextEncoding::kUtf8;
            auto trim = [](std::string text, const char* set) {
                const size_t first = text.find_first_not_of(set);
                // Text made up only of characters from the set gives an empty string; without this
                // test substr would get npos as its start and throw.
                if (first == std::string::npos)
                    return std::string();
                return text.substr(first, text.find_last_not_of(set) - first + 1);
            };
            constexpr const char* kSpace = " \t\r\n";
            // Trims from the outside in: spaces around the value, then quotes, then spaces inside
            // the quotes. The value ' " utf-8 " ' ends up as 'utf-8'.
            std::string name = trim(trim(trim(contentType.substr(equals + 1), kSpace), "'\""), kSpace);
            // Cuts off any parameter that follows: "utf-8; boundary=x" becomes "utf-8".
            if (const size_t semicolon = name.find(';'); semicolon != std::string::npos)
                name.resize(semicolon);
            // The registry raises ArgumentException for a name it does not know; other errors go on.
            std::string reason;
            try
            {
                return TextEncoding(managed::EncodingGetByName(managed::StringNew(name.c_str()))->m_Kind);
            }
            catch (const managed::Raised& raised)
            {
                managed::Object* exception = raised.GetException();
                // Tests for the class or one derived from it. Anything else, such as a failure
                // inside the runtime, is not a matter of the name and is raised again unchanged.
                if (!managed::ObjectIsInstanceOf(exception, managed::GetCoreClass("System", "ArgumentException")))
                    throw;
                reason = ToText(managed::ExceptionGetMessage(exception));
            }
            // Built after the catch block, from the message saved there. The warning names both
            // the charset and the registry's reason, and is logged on each read of the text, since
            // nothing remembers the answer.
            const std::string warning = "VeltoWebRequest: the text encoding \"" + name + "\" of the response is not supported (" + reason +
                                        "); decoding the text as UTF-8";
            VeltoEngine::Debug_LogWarning(managed::StringNew(warning.c_str()), nullptr);
            return TextEncoding::kUtf8;
        }
    }

    // The body decoded by the charset its content type names (UTF-8 by default; bad UTF-8 becomes
    // U+FFFD, ASCII maps bytes above 127 to "?", Latin-1 maps bytes one to one); no bytes give ""
    // without reading the content type.
    managed::String* DownloadHandler_get_text(DownloadHandler* self)
    {
        static InternalCallSlot contentType{"VeltoEngine.Networking.DownloadHandler::GetContentType()"};
        managed::Array* data = DownloadHandler_get_data(self);
        // A handler without a body may give null instead of an empty array; both count as length
        // 0.
        const size_t length = data != nullptr ? managed::ArrayGetLength(data) : 0;
        if (length == 0)
            return managed::StringNew("");
        const auto* bytes = static_cast<const unsigned char*>(managed::ArrayElementAddress(data, 1, 0));
        const TextEncoding encoding = TextEncodingOf(ToText(CallInternal<managed::String*(managed::Object*)>(contentType, self)));
        if (encoding == TextEncoding::kUtf8)
            return managed::StringNewLength(reinterpret_cast<const char*>(bytes), length);
        // One UTF-16 unit for each byte, filled with "?" beforehand, so the loop writes just the
        // bytes that have a character. The byte 0xE9 becomes U+00E9 under Latin-1 and stays "?"
        // under ASCII.
        std::u16string characters(length, u'?');
        for (size_t i = 0; i < length; ++i)
            if (encoding == TextEncoding::kLatin1 || bytes[i] < 128)
                characters[i] = char16_t(bytes[i]);
        return managed::StringNewUtf16(characters.data(), int32_t(length));
    }

    // Does for native callers what BufferCtor does for managed code, because ObjectNew runs no
    // constructor. A change to how the handler is set up belongs in both.
    DownloadHandler* DownloadHandlerBuffer_New()
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.DownloadHandlerBuffer::Create(VeltoEngine.Networking.DownloadHandlerBuffer)"};
        auto* handler = static_cast<DownloadHandler*>(managed::ObjectNew(ModuleClass("DownloadHandlerBuffer")));
        // The native side gets the managed object on creation, so the object must exist first; the
        // pointer it returns is the one that Dispose and the finalizer release.
        handler->m_Ptr = CallInternal<void*(managed::Object*)>(slot, handler);
        return handler;
    }

    void UploadHandler_Dispose(UploadHandler* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.UploadHandler::Release()"};
        RequireSelf(self);
        if (self->m_Ptr != nullptr)
            CallInternal<void(managed::Object*)>(slot, self);
        self->m_Ptr = nullptr;
    }

    UploadHandler* UploadHandlerRaw_New(managed::Array* bytes)
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.UploadHandlerRaw::Create(VeltoEngine.Networking.UploadHandlerRaw,System.Byte[])"};
        // Checked before the object is allocated. Post and PostForm turn their empty bodies into
        // null so as not to end up here.
        if (bytes != nullptr && managed::ArrayGetLength(bytes) == 0)
            RaiseArgument("Cannot upload an empty body; pass null to send no body");
        auto* handler = static_cast<UploadHandler*>(managed::ObjectNew(ModuleClass("UploadHandlerRaw")));
        handler->m_Ptr = CallInternal<void*(managed::Object*, managed::Array*)>(slot, handler, bytes);
        return handler;
    }

    // The internal call belongs to UploadHandlerRaw, although the parameter has the base type. The
    // handlers made in this module by UploadHandlerRaw_New are of that class.
    void UploadHandler_set_contentType(UploadHandler* self, managed::String* type)
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.UploadHandlerRaw::InternalSetContentType(System.String)"};
        RequireSelf(self);
        CallInternal<void(managed::Object*, managed::String*)>(slot, self, type);
    }

    void CertificateHandler_Dispose(CertificateHandler* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Networking.CertificateHandler::Release()"};
        RequireSelf(self);
        if (self->m_Ptr != nullptr)
            CallInternal<void(managed::Object*)>(slot, self);
        self->m_Ptr = nullptr;
    }

    // No class here overrides the decision: the base refuses every certificate.
    bool CertificateHandler_ValidateCertificate(CertificateHandler* /*self*/, managed::Array* /*certificateData*/) { return false; }

    bool CertificateHandler_ValidateCertificateNative(CertificateHandler* self, managed::Array* certificateData)
    {
        return CertificateHandler_ValidateCertificate(self, certificateData);
    }

    namespace
    {
        // These two are registered under the one name ".ctor" and told apart by their parameters.
        // They forward to the functions that the factories call, so both ways of creating a
        // request share one path.
        void RequestCtor(VeltoWebRequest* self, managed::String* url, managed::String* method) { VeltoWebRequest_ctor(self, url, method); }
        void RequestCtorWithHandlers(VeltoWebRequest* self, managed::String* url, managed::String* method, DownloadHandler* download, UploadHandler* upload)
        {
            VeltoWebRequest_ctorWithHandlers(self, url, method, download, upload);
        }
        void BufferCtor(DownloadHandler* self)
        {
            static InternalCallSlot slot{"VeltoEngine.Networking.DownloadHandlerBuffer::Create(VeltoEngine.Networking.DownloadHandlerBuffer)"};
            RequireSelf(self);
            self->m_Ptr = CallInternal<void*(managed::Object*)>(slot, self);
        }
        // The constructor for managed code, with the same refusal of an empty array as
        // UploadHandlerRaw_New. The message and the check have to stay alike in both.
        void RawCtor(UploadHandler* self, managed::Array* bytes)
        {
            static InternalCallSlot slot{"VeltoEngine.Networking.UploadHandlerRaw::Create(VeltoEngine.Networking.UploadHandlerRaw,System.Byte[])"};
            RequireSelf(self);
            if (bytes != nullptr && managed::ArrayGetLength(bytes) == 0)
                RaiseArgument("Cannot upload an empty body; pass null to send no body");
            self->m_Ptr = CallInternal<void*(managed::Object*, managed::Array*)>(slot, self, bytes);
        }
        // The older name of SendWebRequest. It shares that function, so its operation carries the
        // link to the request too.
        managed::Object* Send(VeltoWebRequest* self) { return VeltoWebRequest_SendWebRequest(self); }
        void FinalizeRequest(VeltoWebRequest* self)
        {
            // The handlers' own finalizers release them when they are collected too.
            VeltoWebRequestFinalize(self);
        }
    }
}

// Binds the functions above to managed classes that must already be declared on the image, as they
// are looked up here and not created. The name strings are what managed code calls, so renaming a
// C++ function is harmless while changing a string breaks callers.
void DeclareWebRequestApi(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine::Networking;
    // A managed::Array pointer does not say what its elements are, so the byte array type is given
    // by hand wherever a body is a parameter or a result.
    Class* byteArray = ArrayClassOf(GetCoreClass("System", "Byte"), 1);
    Class* operationClass = ClassFromName(image, "VeltoEngine.Networking", "VeltoWebRequestAsyncOperation");

    ClassBuilder<VeltoEngine::Networking::VeltoWebRequest> request(ClassOf<VeltoEngine::Networking::VeltoWebRequest>());
    request.InstanceMethod<&RequestCtor>(".ctor");
    request.InstanceMethod<&RequestCtorWithHandlers>(".ctor");
    request.Method<&VeltoWebRequest_Get>("Get");
    request.Method<&VeltoWebRequest_Delete>("Delete");
    // Param counts from 0 over the managed parameters: for this static method 0 is the URL and 1
    // the bytes. For instance methods self is left out, so the bytes of the UploadHandlerRaw
    // constructor are parameter 0.
    request.Method<&VeltoWebRequest_Put>("Put").Param(1, byteArray);
    request.Method<&VeltoWebRequest_Post>("Post");
    // Shares the name "Post" with the string version above; the type of the second parameter
    // decides which one managed code gets.
    request.Method<&VeltoWebRequest_PostForm>("Post").Param(1, ClassFromName(image, "VeltoEngine", "WWWForm"));
    request.InstanceMethod<&VeltoWebRequest_get_url>("get_url");
    request.InstanceMethod<&VeltoWebRequest_set_url>("set_url");
    request.InstanceMethod<&VeltoWebRequest_set_method>("set_method");
    request.InstanceMethod<&VeltoWebRequest_set_chunkedTransfer>("set_chunkedTransfer");
    request.InstanceMethod<&VeltoWebRequest_SetRequestHeader>("SetRequestHeader");
    request.InstanceMethod<&VeltoWebRequest_GetResponseHeader>("GetResponseHeader");
    {
        Class* string = GetCoreClass("System", "String");
        Class* const arguments[] = {string, string};
        // The C++ return type is the store behind any dictionary, so the closed generic type has
        // to be stated for managed callers.
        request.InstanceMethod<&VeltoWebRequest_GetResponseHeaders>("GetResponseHeaders")
            .Returns(ClassInflate(GetCoreClass("System.Collections.Generic", "Dictionary`2"), arguments, 2));
    }
    request.InstanceMethod<&VeltoWebRequest_get_downloadHandler>("get_downloadHandler");
    request.InstanceMethod<&VeltoWebRequest_set_downloadHandler>("set_downloadHandler");
    request.InstanceMethod<&VeltoWebRequest_get_uploadHandler>("get_uploadHandler");
    request.InstanceMethod<&VeltoWebRequest_set_uploadHandler>("set_uploadHandler");
    request.InstanceMethod<&VeltoWebRequest_get_certificateHandler>("get_certificateHandler");
    request.InstanceMethod<&VeltoWebRequest_get_ownsDownloadHandler>("get_ownsDownloadHandler");
    request.InstanceMethod<&VeltoWebRequest_set_ownsDownloadHandler>("set_ownsDownloadHandler");
    request.InstanceMethod<&VeltoWebRequest_get_ownsUploadHandler>("get_ownsUploadHandler");
    request.InstanceMethod<&VeltoWebRequest_set_ownsUploadHandler>("set_ownsUploadHandler");
    request.InstanceMethod<&VeltoWebRequest_get_ownsCertificateHandler>("get_ownsCertificateHandler");
    request.InstanceMethod<&VeltoWebRequest_set_ownsCertificateHandler>("set_ownsCertificateHandler");
    request.InstanceMethod<&VeltoWebRequest_get_isModifiable>("get_isModifiable");
    request.InstanceMethod<&VeltoWebRequest_get_isDone>("get_isDone");
    request.InstanceMethod<&VeltoWebRequest_get_isNetworkError>("get_isNetworkError");
    request.InstanceMethod<&VeltoWebRequest_get_isHttpError>("get_isHttpError");
    request.InstanceMethod<&VeltoWebRequest_get_responseCode>("get_responseCode");
    request.InstanceMethod<&VeltoWebRequest_get_error>("get_error");
    // The function returns a plain object pointer; stating the class lets managed code use
    // webRequest on the result without a cast.
    request.InstanceMethod<&VeltoWebRequest_SendWebRequest>("SendWebRequest").Returns(operationClass);
    auto send = request.InstanceMethod<&Send>("Send");
    // The attribute is added only if the core library has its class; without it the method is
    // still registered, just unmarked.
    if (Class* obsolete = GetCoreClass("System", "ObsoleteAttribute"))
        send.Attribute(obsolete, {AttributeArgument("Use SendWebRequest.  It returns a VeltoWebRequestAsyncOperation which contains a reference to the WebRequest object.")});
    ClassBuilder<VeltoWebRequestAsyncOperation> operation(operationClass);
    operation.InstanceMethod<&VeltoWebRequestAsyncOperation_get_webRequest>("get_webRequest");
    request.InstanceMethod<&VeltoWebRequest_Abort>("Abort");
    request.InstanceMethod<&VeltoWebRequest_Dispose>("Dispose");
    // Registered as private under the name the collector looks for, so managed code does not call
    // it directly. Dispose is the public way to the same release.
    request.InstanceMethod<&FinalizeRequest>("Finalize", kMethodPrivate);

    // Skipped when the image does not declare the class; the rest of the registration does not
    // depend on it.
    if (Class* utils = ClassFromName(image, "VeltoEngineInternal", "WebRequestUtils"))
        ClassBuilder<void>(utils).Method<&WebRequestUtils_URLDecode>("URLDecode");

    ClassBuilder<DownloadHandler> download(ClassOf<DownloadHandler>());
    download.InstanceMethod<&DownloadHandler_Dispose>("Dispose");
    download.InstanceMethod<&DownloadHandlerFinalize>("Finalize", kMethodPrivate);
    download.InstanceMethod<&DownloadHandler_get_data>("get_data").Returns(byteArray);
    download.InstanceMethod<&DownloadHandler_get_text>("get_text");
    // Adds just the constructor. Dispose, Finalize and the readers of the body are registered on
    // the DownloadHandler base and inherited.
    ClassBuilder<DownloadHandlerBuffer> buffer(ClassOf<DownloadHandlerBuffer>());
    buffer.InstanceMethod<&BufferCtor>(".ctor");

    ClassBuilder<UploadHandler> upload(ClassOf<UploadHandler>());
    upload.InstanceMethod<&UploadHandler_Dispose>("Dispose");
    upload.InstanceMethod<&UploadHandlerFinalize>("Finalize", kMethodPrivate);
    upload.InstanceMethod<&UploadHandler_set_contentType>("set_contentType");
    ClassBuilder<UploadHandlerRaw> raw(ClassOf<UploadHandlerRaw>());
    raw.InstanceMethod<&RawCtor>(".ctor").Param(0, byteArray);

    ClassBuilder<CertificateHandler> certificate(ClassOf<CertificateHandler>());
    certificate.InstanceMethod<&CertificateHandler_Dispose>("Dispose");
    certificate.InstanceMethod<&CertificateHandlerFinalize>("Finalize", kMethodPrivate);
    // Public and virtual, so a managed class can declare an override of it; the version registered
    // here refuses.
    certificate.InstanceMethod<&CertificateHandler_ValidateCertificate>("ValidateCertificate", kMethodPublic | kMethodVirtual).Param(0, byteArray);
    certificate.InstanceMethod<&CertificateHandler_ValidateCertificateNative>("ValidateCertificateNative", kMethodPrivate).Param(0, byteArray);
}
