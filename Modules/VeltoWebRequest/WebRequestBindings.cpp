// The internal calls behind the managed web-request classes: the request, the buffer download
// handler, the raw upload handler and the certificate handler. A managed wrapper keeps its native
// record (one reference) in its first field; every instance call raises ArgumentNullException
// "_velto_self" when the wrapper or its record is null. Setters return the request's result code,
// which the managed side turns into exceptions. All run on the main thread.
#include <cstring>

#include "Modules/VeltoWebRequest/Public/VeltoWebRequest.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace
{
    VeltoWebRequest& RequestSelf(ScriptingObjectPtr self) { return ScriptingObjectGetSelfRecordOrThrow<VeltoWebRequest>(self); }

    ScriptingStringPtr StringOrNull(const char* text) { return text != nullptr ? ScriptingStringNew(text) : nullptr; }

    // ---- VeltoWebRequest ----

    void* Create() { return VeltoWebRequest::Create(); }

    // Drops the wrapper's reference and clears its field: later calls see a released wrapper.
    void Release(ScriptingObjectPtr self)
    {
        VeltoWebRequest& request = RequestSelf(self);
        ScriptingObjectSetNativeRecord(self, nullptr);
        request.Release();
    }

    ScriptingObjectPtr BeginWebRequestCall(ScriptingObjectPtr self) { return BeginWebRequest(RequestSelf(self)); }

    void Abort(ScriptingObjectPtr self) { RequestSelf(self).Abort(); }

    uint32_t SetMethod(ScriptingObjectPtr self, uint32_t method) { return RequestSelf(self).SetMethod(method); }

    uint32_t SetCustomMethod(ScriptingObjectPtr self, ScriptingStringPtr method)
    {
        VeltoWebRequest& request = RequestSelf(self);
        return request.SetCustomMethod(ScriptingStringToCoreString(method).c_str());
    }

    uint32_t GetError(ScriptingObjectPtr self) { return uint32_t(RequestSelf(self).GetResultCode()); }

    ScriptingStringPtr GetUrl(ScriptingObjectPtr self) { return ScriptingStringNew(RequestSelf(self).GetUrl().c_str()); }

    uint32_t SetUrl(ScriptingObjectPtr self, ScriptingStringPtr url)
    {
        VeltoWebRequest& request = RequestSelf(self);
        return request.SetUrl(ScriptingStringToCoreString(url).c_str());
    }

    int64_t GetResponseCode(ScriptingObjectPtr self) { return RequestSelf(self).GetResponseCode(); }
    bool GetIsModifiable(ScriptingObjectPtr self) { return RequestSelf(self).IsModifiable(); }
    bool GetIsDone(ScriptingObjectPtr self) { return RequestSelf(self).IsDone(); }
    bool GetIsNetworkError(ScriptingObjectPtr self) { return RequestSelf(self).IsNetworkError(); }
    bool GetIsHttpError(ScriptingObjectPtr self) { return RequestSelf(self).IsHttpError(); }

    uint32_t SetChunked(ScriptingObjectPtr self, bool chunked) { return RequestSelf(self).SetChunked(chunked); }

    uint32_t InternalSetRequestHeader(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingStringPtr value)
    {
        VeltoWebRequest& request = RequestSelf(self);
        return request.SetRequestHeader(ScriptingStringToCoreString(name).c_str(), ScriptingStringToCoreString(value).c_str());
    }

    ScriptingStringPtr GetResponseHeader(ScriptingObjectPtr self, ScriptingStringPtr name)
    {
        VeltoWebRequest& request = RequestSelf(self);
        core::string value;
        if (!request.GetResponseHeader(ScriptingStringToCoreString(name).c_str(), value))
            return nullptr;
        return ScriptingStringNew(value.c_str());
    }

    ScriptingArrayPtr GetResponseHeaderKeys(ScriptingObjectPtr self)
    {
        VeltoWebRequest& request = RequestSelf(self);
        const CommonScriptingClasses* common = GetCommonScriptingClasses();
        if (common == nullptr || common->string == nullptr)
            RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
        const dynamic_array<core::string> keys = request.GetResponseHeaderKeys();
        ScriptingArrayPtr result = ScriptingArrayNew(common->string, sizeof(ScriptingStringPtr), keys.size());
        for (size_t i = 0; i < keys.size(); ++i)
            ScriptingArraySetRef(result, i, reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew(keys[i].c_str())));
        return result;
    }

    uint32_t SetUploadHandler(ScriptingObjectPtr self, ScriptingObjectPtr handler)
    {
        VeltoWebRequest& request = RequestSelf(self);
        auto* upload = handler != nullptr ? static_cast<UploadHandler*>(ScriptingObjectGetNativeRecord(handler)) : nullptr;
        return request.SetUploadHandler(upload);
    }

    uint32_t SetDownloadHandler(ScriptingObjectPtr self, ScriptingObjectPtr handler)
    {
        VeltoWebRequest& request = RequestSelf(self);
        auto* download = handler != nullptr ? static_cast<DownloadHandler*>(ScriptingObjectGetNativeRecord(handler)) : nullptr;
        return request.SetDownloadHandler(download);
    }

    // 0, 1 and unknown codes have no text.
    ScriptingStringPtr GetWebErrorStringCall(uint32_t code) { return StringOrNull(GetWebErrorString(code)); }

    // ---- Handlers ----

    void DownloadHandlerRelease(ScriptingObjectPtr self)
    {
        DownloadHandler& handler = ScriptingObjectGetSelfRecordOrThrow<DownloadHandler>(self);
        ScriptingObjectSetNativeRecord(self, nullptr);
        handler.OnReleaseScriptingObject();
        handler.Release();
    }

    ScriptingStringPtr DownloadHandlerGetContentType(ScriptingObjectPtr self)
    {
        return ScriptingStringNew(ScriptingObjectGetSelfRecordOrThrow<DownloadHandler>(self).GetContentType().c_str());
    }

    ScriptingArrayPtr DownloadHandlerInternalGetByteArray(ScriptingObjectPtr managedHandler)
    {
        auto* handler = managedHandler != nullptr ? static_cast<DownloadHandler*>(ScriptingObjectGetNativeRecord(managedHandler)) : nullptr;
        if (handler == nullptr)
            RaiseNullReferenceException("DownloadHandler has already been destroyed");
        const CommonScriptingClasses* common = GetCommonScriptingClasses();
        if (common == nullptr || common->byte == nullptr)
            RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
        // The buffer handler copies under its lock: a worker may still append.
        dynamic_array<uint8_t> bytes;
        if (auto* buffer = dynamic_cast<DownloadHandlerBuffer*>(handler))
            buffer->CopyData(bytes);
        else if (const uint8_t* data = handler->GetData(); data != nullptr)
            bytes.assign(data, data + handler->GetDataSize());
        ScriptingArrayPtr result = ScriptingArrayNew(common->byte, 1, bytes.size());
        if (!bytes.empty())
            memcpy(ScriptingArrayElementAddress(result, 0, 1), bytes.data(), bytes.size());
        return result;
    }

    void* DownloadHandlerBufferCreate(ScriptingObjectPtr /*managedHandler*/)
    {
        DownloadHandlerBuffer* handler = VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
        handler->OnAttachScriptingObject();
        return handler;
    }

    void UploadHandlerRelease(ScriptingObjectPtr self)
    {
        UploadHandler& handler = ScriptingObjectGetSelfRecordOrThrow<UploadHandler>(self);
        ScriptingObjectSetNativeRecord(self, nullptr);
        handler.OnReleaseScriptingObject();
        handler.Release();
    }

    // The handler keeps its own copy: later writes to the managed array do not reach the upload.
    void* UploadHandlerRawCreate(ScriptingObjectPtr /*managedHandler*/, ScriptingArrayPtr data)
    {
        const size_t size = data != nullptr ? GetScriptingArraySize(data) : 0;
        const void* bytes = size != 0 ? ScriptingArrayElementAddress(data, 0, 1) : nullptr;
        UploadHandlerRaw* handler = VELTO_NEW(UploadHandlerRaw, kMemWebRequest, bytes, size);
        handler->OnAttachScriptingObject();
        return handler;
    }

    void UploadHandlerRawInternalSetContentType(ScriptingObjectPtr self, ScriptingStringPtr type)
    {
        UploadHandler& handler = ScriptingObjectGetSelfRecordOrThrow<UploadHandler>(self);
        handler.SetContentType(ScriptingStringToCoreString(type));
    }

    void CertificateHandlerRelease(ScriptingObjectPtr self)
    {
        CertificateHandler& handler = ScriptingObjectGetSelfRecordOrThrow<CertificateHandler>(self);
        ScriptingObjectSetNativeRecord(self, nullptr);
        handler.Release();
    }

    void Register()
    {
        RegisterInternalCallFunction("VeltoEngine.Networking.VeltoWebRequest::Create", &Create);
        RegisterInternalCallFunction("VeltoEngine.Networking.VeltoWebRequest::Release", &Release);
        RegisterInternalCallFunction("VeltoEngine.Networking.VeltoWebRequest::BeginWebRequest", &BeginWebRequestCall);
        RegisterInternalCallFunction("VeltoEngine.Networking.VeltoWebRequest::Abort", &Abort);
        RegisterInternalCallFunction("VeltoEngine.Networking.VeltoWebRequest::SetMethod", &SetMethod);
        RegisterInternalCallFunction("VeltoEngine.Networking.VeltoWebRequest::SetCustomMethod", &SetCustomMethod);
        RegisterInternalCallFunction("VeltoEngine.Networking.VeltoWebRequest::GetError", &GetError);
        RegisterInternalCallFunction("VeltoEngine.Networking.VeltoWebRequest::GetUrl", &GetUrl);
        RegisterInternalCallFunction("VeltoEngine.Networking.VeltoWebRequest::SetUrl", &SetUrl);
        RegisterInternalCallFunction("VeltoEngine.Networking.VeltoWebRequest::get_responseCode", &GetResponseCode);
        RegisterInternalCallFunction("VeltoEngine.Networking.VeltoWebRequest::get_isModifiable", &GetIsModifiable);
        RegisterInternalCallFunction("VeltoEngine.Networking.VeltoWebRequest::get_isDone", &GetIsDone);
        RegisterInternalCallFunction("VeltoEngine.Networking.VeltoWebRequest::get_isNetworkError", &GetIsNetworkError);
        RegisterInternalCallFunction("VeltoEngine.Networking.VeltoWebRequest::get_isHttpError", &GetIsHttpError);
        RegisterInternalCallFunction("VeltoEngine.Networking.VeltoWebRequest::SetChunked", &SetChunked);
        RegisterInternalCallFunction("VeltoEngine.Networking.VeltoWebRequest::InternalSetRequestHeader", &InternalSetRequestHeader);
        RegisterInternalCallFunction("VeltoEngine.Networking.VeltoWebRequest::GetResponseHeader", &GetResponseHeader);
        RegisterInternalCallFunction("VeltoEngine.Networking.VeltoWebRequest::GetResponseHeaderKeys", &GetResponseHeaderKeys);
        RegisterInternalCallFunction("VeltoEngine.Networking.VeltoWebRequest::SetUploadHandler", &SetUploadHandler);
        RegisterInternalCallFunction("VeltoEngine.Networking.VeltoWebRequest::SetDownloadHandler", &SetDownloadHandler);
        RegisterInternalCallFunction("VeltoEngine.Networking.VeltoWebRequest::GetWebErrorString", &GetWebErrorStringCall);

        RegisterInternalCallFunction("VeltoEngine.Networking.DownloadHandler::Release", &DownloadHandlerRelease);
        RegisterInternalCallFunction("VeltoEngine.Networking.DownloadHandler::GetContentType", &DownloadHandlerGetContentType);
        RegisterInternalCallFunction("VeltoEngine.Networking.DownloadHandler::InternalGetByteArray", &DownloadHandlerInternalGetByteArray);
        RegisterInternalCallFunction("VeltoEngine.Networking.DownloadHandlerBuffer::Create", &DownloadHandlerBufferCreate);
        RegisterInternalCallFunction("VeltoEngine.Networking.UploadHandler::Release", &UploadHandlerRelease);
        RegisterInternalCallFunction("VeltoEngine.Networking.UploadHandlerRaw::Create", &UploadHandlerRawCreate);
        RegisterInternalCallFunction("VeltoEngine.Networking.UploadHandlerRaw::InternalSetContentType", &UploadHandlerRawInternalSetContentType);
        RegisterInternalCallFunction("VeltoEngine.Networking.CertificateHandler::Release", &CertificateHandlerRelease);
    }

    const InternalCallRegistration registration(&Register);
}
