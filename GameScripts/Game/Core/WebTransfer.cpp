/*
 * Carries a configured request through a coroutine: Configure stores the fields, Send checks the
 * address and starts the routine on the host, and the routine waits the start delay, builds the
 * web request for the kind, sends it and waits. The outcome is then checked in a fixed order
 * (time-out, error, unfinished, results), with failures going through TransferFail and results
 * through the request's own events. The routine shares the TransferRequest object with its caller
 * and reads fields as it goes, so a change made while it runs can still take effect.
 */
#include "GameScripts/Game/Core/WebTransfer.h"

#include <string>

#include "GameScripts/Game/Core/LogTool.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/VeltoWebRequestModule/WWWApi.h"
#include "ManagedApi/VeltoWebRequestModule/WebRequestApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace net = VeltoEngine::Networking;

    // Returns a copy because the UTF-8 buffer has to be handed back to FreeText. A null string
    // gives an empty one, so messages can be joined without checks.
    std::string TransferText(managed::String* text)
    {
        if (text == nullptr)
            return "";
        char* utf8 = managed::StringToUtf8(text);
        std::string copy(utf8);
        managed::FreeText(utf8);
        return copy;
    }
    bool TransferEmpty(managed::String* text) { return text == nullptr || managed::StringGetLength(text) == 0; }

    // Closes the generic dictionary over two strings. The constructor creates the headers from
    // this class and the declaration types the field with it, so the two agree.
    managed::Class* TransferHeadersClass()
    {
        managed::Class* string = managed::GetCoreClass("System", "String");
        managed::Class* const arguments[] = {string, string};
        return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "Dictionary`2"), arguments, 2);
    }

    // Logs the failure (colour 5, size 12) and raises the failed event with it.
    void TransferFail(TransferRequest* self, const std::string& message)
    {
        // Logged before the event is raised, so the failure is on record even if a listener
        // throws.
        LogTool_Log(message, 5, 12);
        ve::Events::VeltoEvent1_InvokeWith(TransferRequest_get_failedEvent(self), managed::StringNew(message.c_str()));
    }

    // The routine's web request, disposed of when the routine ends however it ends (its frame is
    // destroyed when it finishes, raises or is stopped), so no native request outlives its transfer.
    struct TransferRequestOwner
    {
        net::VeltoWebRequest* request = nullptr;
        // Clearing the pointer makes a second call do nothing. That matters after a time-out,
        // where the routine disposes at once and the destructor calls this again.
        void Dispose()
        {
            if (request != nullptr)
                net::VeltoWebRequest_Dispose(request);
            request = nullptr;
        }
        ~TransferRequestOwner() { Dispose(); }
    };

    // Returns null for a kind without a case, such as the constructor's 4, and the routine turns
    // that into a failure. POST also reads the text field and PUT the bytes field; the other kinds
    // need only the address.
    net::VeltoWebRequest* TransferMakeRequest(TransferRequest* self)
    {
        switch (self->methodKind)
        {
        case 0: return net::VeltoWebRequest_Get(self->url);
        case 1: return net::VeltoWebRequest_Post(self->url, self->text);
        case 2: return net::VeltoWebRequest_Put(self->url, self->bytes);
        case 3: return net::VeltoWebRequest_Delete(self->url);
        case 5: return net::VeltoWebRequestTexture_GetTexture(self->url, false);
        default: return nullptr;
        }
    }

    // Reads the dictionary's parallel arrays directly: slot i of m_Keys, m_Values and m_Next
    // belong together. A null dictionary, possible because the field is public, means no extra
    // headers.
    void TransferApplyHeaders(TransferRequest* self, net::VeltoWebRequest* request)
    {
        managed::KeyedStoreObject* headers = self->headers;
        if (headers == nullptr)
            return;
        // The bound is m_Used, not the pair count, because free slots may lie between filled ones.
        // With three slots used and the middle one free, the loop visits 0 to 2 and sets two
        // headers; stopping at the count of 2 would miss the last.
        for (int32_t i = 0; i < headers->m_Used; ++i)
        {
            const int32_t next = *static_cast<const int32_t*>(managed::ArrayElementAddress(headers->m_Next, sizeof(int32_t), size_t(i)));
            if (next == -1)
                continue;  // a free entry
            auto* name = static_cast<managed::String*>(managed::ArrayGetRef(headers->m_Keys, size_t(i)));
            auto* value = static_cast<managed::String*>(managed::ArrayGetRef(headers->m_Values, size_t(i)));
            net::VeltoWebRequest_SetRequestHeader(request, name, value);
        }
    }

    managed::Iterator TransferRun(TransferRequest* self)
    {
        // The web request is built after this delay, so the address, kind, body and headers are
        // those the object holds when the delay ends, not those at the time of Send.
        co_yield ve::NewWaitForSeconds(self->startDelay);
        TransferRequestOwner owner;
        owner.request = TransferMakeRequest(self);
        if (owner.request == nullptr)
        {
            TransferFail(self, GameCore::kTransferUnsupportedKindText + std::to_string(self->methodKind));
            co_return;
        }
        // A plain pointer for the calls below; ownership stays with owner, and once
        // owner.Dispose() has run this pointer must not be used.
        net::VeltoWebRequest* request = owner.request;
        // Copied now so that failure messages name the address this transfer used, even if
        // Configure changes the field during the wait.
        const std::string url = TransferText(self->url);
        TransferApplyHeaders(self, request);
        bool timedOut = false;
        // The wait is unlimited only when both values are zero or less; a positive value in either
        // selects the polling branch. The constructor's timeout of 4 with a count of 0 therefore
        // polls.
        if (self->timeoutCount <= 0 && self->timeout <= 0.0f)
        {
            co_yield net::VeltoWebRequest_SendWebRequest(request);
        }
        else
        {
            (void)net::VeltoWebRequest_SendWebRequest(request);
            float timeLeft = self->timeout;
            int32_t periodsLeft = self->timeoutCount;
            // timedOut is tested first because the web request has been disposed of by then and
            // must not be queried.
            while (!timedOut && !net::VeltoWebRequest_get_isDone(request) && !net::VeltoWebRequest_get_isNetworkError(request) &&
                   !net::VeltoWebRequest_get_isHttpError(request))
            {
                co_yield ve::NewWaitForEndOfFrame();
                timeLeft -= ve::Time_get_deltaTime();
                // Periods run down one after another in frame deltas. With timeout 4 and count 3
                // the routine gives up when the third period runs out, a little over 12 seconds of
                // engine time. Counts 0 and 1 both allow one period, since the decrement comes
                // before the test. A timeout of 0 with count 3 uses up one period on each frame
                // whose delta is above zero.
                if (timeLeft < 0.0f)
                {
                    // The next period starts in full; the last frame's overshoot is not carried
                    // over.
                    timeLeft = self->timeout;
                    periodsLeft -= 1;
                    if (periodsLeft <= 0)
                    {
                        timedOut = true;
                        // Disposed of here rather than at the routine's end, so the transfer is
                        // already dropped when the failure's listeners run.
                        owner.Dispose();
                    }
                }
            }
        }

        // Has to come before the checks below, which query the web request. Only the copied
        // address is used here.
        if (timedOut)
        {
            TransferFail(self, GameCore::kTransferTimeoutText + url);
            co_return;
        }
        // Tested ahead of the results so that a finished request with an HTTP error counts as a
        // failure. The error text is copied while the web request still exists.
        if (net::VeltoWebRequest_get_isNetworkError(request) || net::VeltoWebRequest_get_isHttpError(request))
        {
            TransferFail(self, TransferText(net::VeltoWebRequest_get_error(request)) + GameCore::kTransferSeparator + url);
            co_return;
        }
        // The polling loop ends without a time-out or an error only once the request is done, so
        // this check concerns the unlimited wait resuming early.
        if (!net::VeltoWebRequest_get_isDone(request))
        {
            TransferFail(self, GameCore::kTransferNotFinishedText + url);
            co_return;
        }
        net::DownloadHandler* download = net::VeltoWebRequest_get_downloadHandler(request);
        // Without a download handler there is nothing to read, and the routine ends without
        // raising an event.
        if (download == nullptr)
            co_return;
        // The handler's class decides, not methodKind, which the caller may have changed in the
        // meantime. It also makes the cast to the texture handler below valid.
        const bool picture = managed::ObjectIsInstanceOf(download, managed::ClassOf<net::DownloadHandlerTexture>());
        // Up to three events follow, in the order text, headers, picture. An empty body raises no
        // completed event, so that event cannot serve as a signal that every transfer has ended.
        if (managed::String* body = net::DownloadHandler_get_text(download); !TransferEmpty(body))
            ve::Events::VeltoEvent1_InvokeWith(TransferRequest_get_completedEvent(self), body);
        if (managed::KeyedStoreObject* received = net::VeltoWebRequest_GetResponseHeaders(request); received != nullptr && received->m_Count > 0)
            ve::Events::VeltoEvent1_InvokeWith(TransferRequest_get_headersEvent(self), static_cast<managed::Object*>(received));
        if (picture)
            if (ve::Texture2D* texture = net::DownloadHandlerTexture_get_texture(static_cast<net::DownloadHandlerTexture*>(download)); ve::Object_op_Implicit(texture))
                ve::Events::VeltoEvent1_InvokeWith(TransferRequest_get_imageEvent(self), static_cast<managed::Object*>(texture));
    }

    // Configure's common check: an empty address fails and leaves the request as it was.
    bool TransferAddressGiven(TransferRequest* self, managed::String* url)
    {
        if (!TransferEmpty(url))
            return true;
        TransferFail(self, GameCore::kTransferEmptyAddressText);
        return false;
    }
}

// The count, the delay, the bytes and the events are not set here and keep the new object's zero
// values. Since kind 4 has no case in TransferMakeRequest, a request given an address but no kind
// fails as unsupported.
void TransferRequest_ctor(TransferRequest* self)
{
    self->url = managed::StringEmpty();
    self->methodKind = 4;
    self->text = managed::StringEmpty();
    self->timeout = 4.0f;
    self->headers = managed::DictionaryNew(TransferHeadersClass(), 0, nullptr);
}

// The routine fetches an event through these getters only when it has something to report, so it
// raises whichever event object is in place at that moment.
TextEvent* TransferRequest_get_auxTextEvent(TransferRequest* self) { return GameEvents::GetOrCreate(self->auxTextEvent); }
TextEvent* TransferRequest_get_completedEvent(TransferRequest* self) { return GameEvents::GetOrCreate(self->completedEvent); }
TransferDataEvent* TransferRequest_get_headersEvent(TransferRequest* self) { return GameEvents::GetOrCreate(self->headersEvent); }
TextEvent* TransferRequest_get_failedEvent(TransferRequest* self) { return GameEvents::GetOrCreate(self->failedEvent); }
TransferImageEvent* TransferRequest_get_imageEvent(TransferRequest* self) { return GameEvents::GetOrCreate(self->imageEvent); }
// The setters swap the whole event object; listeners added to the former one are not moved over.
void TransferRequest_set_auxTextEvent(TransferRequest* self, TextEvent* value) { self->auxTextEvent = value; }
void TransferRequest_set_completedEvent(TransferRequest* self, TextEvent* value) { self->completedEvent = value; }
void TransferRequest_set_headersEvent(TransferRequest* self, TransferDataEvent* value) { self->headersEvent = value; }
void TransferRequest_set_failedEvent(TransferRequest* self, TextEvent* value) { self->failedEvent = value; }
void TransferRequest_set_imageEvent(TransferRequest* self, TransferImageEvent* value) { self->imageEvent = value; }

// Leaves bytes as they were, so a PUT configured this way sends whatever an earlier call stored.
// No form takes startDelay or headers; those are set on the object itself.
void TransferRequest_Configure(TransferRequest* self, managed::String* url, int32_t methodKind, managed::String* text, int32_t timeoutCount, float timeout)
{
    // The new address is checked before the first store, so a refused call leaves the earlier
    // configuration whole.
    if (!TransferAddressGiven(self, url))
        return;
    self->url = url;
    self->methodKind = methodKind;
    self->text = text;
    self->timeoutCount = timeoutCount;
    self->timeout = timeout;
}
void TransferRequest_Configure(TransferRequest* self, managed::String* url, int32_t methodKind, managed::Array* bytes, managed::String* text, int32_t timeoutCount,
                               float timeout)
{
    if (!TransferAddressGiven(self, url))
        return;
    self->url = url;
    self->methodKind = methodKind;
    self->bytes = bytes;
    self->text = text;
    self->timeoutCount = timeoutCount;
    self->timeout = timeout;
}
// Leaves text as it was: a POST configured this way sends the text stored earlier.
void TransferRequest_Configure(TransferRequest* self, managed::String* url, int32_t methodKind, managed::Array* bytes, int32_t timeoutCount, float timeout)
{
    if (!TransferAddressGiven(self, url))
        return;
    self->url = url;
    self->methodKind = methodKind;
    self->bytes = bytes;
    self->timeoutCount = timeoutCount;
    self->timeout = timeout;
}

// Nothing marks a request as running. A second Send starts a second routine over the same fields
// and events, with a web request of its own.
void TransferRequest_Send(TransferRequest* self)
{
    // An empty address fails inside this call, before any routine exists, so listeners have to be
    // added before Send to hear it.
    if (!TransferAddressGiven(self, self->url))
        return;
    TransferHost* host = TransferHost::GetInstance();
    if (!ve::Object_op_Implicit(host))
        managed::RaiseNullReference("no transfer host is registered");
    (void)ve::MonoBehaviour_StartCoroutine(host, TransferRequest_TransferRoutine(self));
}

// Kept apart from TransferRun so that the receiver is checked in a plain function at the call, not
// inside the coroutine.
managed::Object* TransferRequest_TransferRoutine(TransferRequest* self)
{
    ve::RequireReceiver(self);
    return TransferRun(self).Get();
}

// Native code runs the constructor itself after ObjectNew; without that step the address and
// headers would not get their empty defaults, nor the timeout its 4 seconds.
TransferRequest* NewTransferRequest()
{
    auto* request = static_cast<TransferRequest*>(managed::ObjectNew(managed::ClassOf<TransferRequest>()));
    TransferRequest_ctor(request);
    return request;
}

namespace
{
    void TransferHostCtor(TransferHost* self) { self->label = managed::StringEmpty(); }
}

// The enumerator, byte array and dictionary classes are looked up because the native types
// (Object, Array, KeyedStoreObject) do not say which managed type to declare.
void DeclareWebTransferClasses(managed::Image* image)
{
    using namespace managed;
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");
    Class* bytes = ArrayClassOf(GetCoreClass("System", "Byte"), 1);
    Class* headers = TransferHeadersClass();

    auto request = DeclareClass<TransferRequest>(image, "", "TransferRequest", nullptr, kClassPublic);
    request.Field("url", &TransferRequest::url);
    request.Field("methodKind", &TransferRequest::methodKind);
    request.Field("text", &TransferRequest::text);
    request.FieldOf("bytes", &TransferRequest::bytes, TypeRef{bytes});
    request.Field("timeoutCount", &TransferRequest::timeoutCount);
    request.Field("startDelay", &TransferRequest::startDelay);
    request.Field("timeout", &TransferRequest::timeout);
    request.FieldOf("headers", &TransferRequest::headers, TypeRef{headers});
    request.Field("auxTextEvent", &TransferRequest::auxTextEvent, kFieldPrivate);
    request.Field("completedEvent", &TransferRequest::completedEvent, kFieldPrivate);
    request.Field("headersEvent", &TransferRequest::headersEvent, kFieldPrivate);
    request.Field("failedEvent", &TransferRequest::failedEvent, kFieldPrivate);
    request.Field("imageEvent", &TransferRequest::imageEvent, kFieldPrivate);
    request.InstanceMethod<&TransferRequest_ctor>(".ctor");
    request.InstanceMethod<&TransferRequest_get_auxTextEvent>("get_auxTextEvent");
    request.InstanceMethod<&TransferRequest_get_completedEvent>("get_completedEvent");
    request.InstanceMethod<&TransferRequest_get_headersEvent>("get_headersEvent");
    request.InstanceMethod<&TransferRequest_get_failedEvent>("get_failedEvent");
    request.InstanceMethod<&TransferRequest_get_imageEvent>("get_imageEvent");
    request.InstanceMethod<&TransferRequest_set_auxTextEvent>("set_auxTextEvent");
    request.InstanceMethod<&TransferRequest_set_completedEvent>("set_completedEvent");
    request.InstanceMethod<&TransferRequest_set_headersEvent>("set_headersEvent");
    request.InstanceMethod<&TransferRequest_set_failedEvent>("set_failedEvent");
    request.InstanceMethod<&TransferRequest_set_imageEvent>("set_imageEvent");
    using TextConfigure = void (*)(TransferRequest*, String*, int32_t, String*, int32_t, float);
    using BothConfigure = void (*)(TransferRequest*, String*, int32_t, Array*, String*, int32_t, float);
    using BytesConfigure = void (*)(TransferRequest*, String*, int32_t, Array*, int32_t, float);
    // Each cast picks one of the three overloads that share the name. Param(2, bytes) gives the
    // byte array its type; the index counts from 0 after self: url, methodKind, bytes.
    request.InstanceMethod<static_cast<TextConfigure>(&TransferRequest_Configure)>("Configure");
    request.InstanceMethod<static_cast<BothConfigure>(&TransferRequest_Configure)>("Configure").Param(2, bytes);
    request.InstanceMethod<static_cast<BytesConfigure>(&TransferRequest_Configure)>("Configure").Param(2, bytes);
    request.InstanceMethod<&TransferRequest_Send>("Send");
    request.InstanceMethod<&TransferRequest_TransferRoutine>("TransferRoutine", kMethodPrivate).Returns(enumerator);

    auto host = DeclareClass<TransferHost>(image, "", "TransferHost", ClassOf<ve::MonoBehaviour>());
    host.Field("label", &TransferHost::label);
    host.InstanceMethod<&TransferHostCtor>(".ctor");
    DeclareSingletonMembers(host);
}
