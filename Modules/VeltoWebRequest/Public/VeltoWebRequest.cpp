/*
 * Runs a web request as a stack of steps on a worker: prepare, hops, finish. The steps run under
 * the step mutex, and a null entry pauses them until a transport, the redirect resolver or the
 * main thread schedules RunSteps again. Errors meet in one result code, where the first stays and
 * later steps check it. The step chain holds a reference to the request from Send until the stack
 * is empty. The async operation reports the end on the main thread, and the manager lists requests
 * so that shutdown can abort those in progress.
 */
#include "Modules/VeltoWebRequest/Public/VeltoWebRequest.h"

#include <chrono>
#include <thread>

#include "Modules/VeltoWebRequest/Public/Transports.h"
#include "Modules/VeltoWebRequest/Public/WebRequestRedirect.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Jobs/BackgroundWorker.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Utilities/Version.h"

namespace
{
    // Writes code by compare-and-swap from 0 or 1: the first error stays.
    void PutResult(std::atomic<uint64_t>& result, uint64_t code)
    {
        uint64_t current = result.load(std::memory_order_acquire);
        // A failed exchange reloads current, so the loop ends without a write if another thread
        // stored an error first.
        while (IsWebErrorSuccess(current))
            if (result.compare_exchange_weak(current, code, std::memory_order_acq_rel))
                return;
    }

    template<class Handler>
    void ReplaceHandler(Handler*& slot, Handler* handler)
    {
        // Setting the same handler again leaves its reference count unchanged. Otherwise the new
        // reference is taken before the old one is dropped, in case the old handler's release
        // would take the new one with it.
        if (slot == handler)
            return;
        if (handler != nullptr)
            handler->AddRef();
        if (slot != nullptr)
            slot->Release();
        slot = handler;
    }

    // Nothing waits for a request's jobs: once scheduled, the job may run to the request's end, so
    // the scheduling thread keeps nothing of it.
    void ScheduleOnWorker(JobFunc* function, void* userData)
    {
        if (BackgroundWorker* worker = GetBackgroundWorker())
            (void)worker->ScheduleJob(function, userData);
        else
            function(userData);  // no worker threads (a process without a job system): run in place
    }

    void QueueOnMainThread(JobFunc* function, void* userData)
    {
        if (BackgroundWorker* worker = GetBackgroundWorker())
            worker->QueueMainThreadCallback(function, userData);
        else
            function(userData);
    }
}

VeltoWebRequest::VeltoWebRequest()
    : m_RefCount(1), m_Transport(nullptr), m_Responses(kMemWebRequest), m_DownloadHandler(nullptr), m_UploadHandler(nullptr),
      m_CertificateHandler(nullptr), m_Method(kWebRequestGET), m_ResultCode(0), m_State(kWebRequestStateCreated), m_Steps(kMemWebRequest),
      m_ScriptingDomain(nullptr), m_AsyncOperation(nullptr), m_Timeout(0), m_Chunked(false), m_Registered(false), m_StepsRunning(false)
{
}

// The caller owns the first reference. Without an initialized manager the request is still
// returned, with an error logged, but it is not registered, so Shutdown does not find it.
VeltoWebRequest* VeltoWebRequest::Create()
{
    VeltoWebRequest* request = VELTO_NEW(VeltoWebRequest, kMemWebRequest);
    VeltoWebRequestManager* manager = GetVeltoWebRequestManager();
    if (VeltoWebRequestManager::IsInitialized())
    {
        manager->Register(request);
        request->m_Registered = true;
    }
    else
        ErrorString("Cannot create web request without initializing the system");
    return request;
}

VeltoWebRequest::~VeltoWebRequest()
{
    // Unregistering comes first, so that Shutdown, which walks the list under the same lock, does
    // not pick up a request whose members are already released.
    if (m_Registered)
        GetVeltoWebRequestManager()->Unregister(this);
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Release();
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->Release();
    if (m_CertificateHandler != nullptr)
        m_CertificateHandler->Release();
    if (VeltoWebRequestTransport* transport = m_Transport.exchange(nullptr))
        VELTO_DELETE(transport, kMemWebRequest);
    for (StatusHelper* response : m_Responses)
        VELTO_DELETE(response, kMemWebRequest);
}

void VeltoWebRequest::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Running steps hold a reference of their own, so this abort matters for a request that was
    // not sent: it tells the download handler.
    Abort();
    VELTO_DELETE(this, kMemWebRequest);
}

// Called by the prepare step when no transport is set, so the first URL decides and later hops
// after a redirect use the same transport.
VeltoWebRequestTransport* VeltoWebRequest::CreateTransport()
{
    if (IsLocalFileURL(GetUrl().c_str()))
        return VELTO_NEW(TransportVFS, kMemWebRequest);
    return VELTO_NEW(TransportiPhone, kMemWebRequest);
}

void VeltoWebRequest::SetTransportForTesting(VeltoWebRequestTransport* transport)
{
    if (VeltoWebRequestTransport* old = m_Transport.exchange(transport))
        VELTO_DELETE(old, kMemWebRequest);
}

uint32_t VeltoWebRequest::SetUrl(const char* url)
{
    if (!CheckModifiable())
        return kWebErrorCannotModifyRequest;
    Mutex::AutoLock lock(m_UrlMutex);
    m_Url = url != nullptr ? url : "";
    return kWebErrorOK;
}

core::string VeltoWebRequest::GetUrl() const
{
    Mutex::AutoLock lock(m_UrlMutex);
    return m_Url;
}

void VeltoWebRequest::AddResponseHeader(StatusHelper& response, const char* name, const char* value)
{
    Mutex::AutoLock lock(m_ResponsesMutex);
    response.GetHeaders().Set(name, value, false);
}

void VeltoWebRequest::SetResponseStatus(StatusHelper& response, int64_t status)
{
    Mutex::AutoLock lock(m_ResponsesMutex);
    response.SetStatus(status);
}

uint32_t VeltoWebRequest::SetMethod(uint32_t method)
{
    if (!CheckModifiable())
        return kWebErrorCannotModifyRequest;
    if (method > kWebRequestHEAD)
        return kWebErrorInvalidMethod;
    m_Method = method;
    m_CustomMethod.clear();
    return kWebErrorOK;
}

uint32_t VeltoWebRequest::SetCustomMethod(const char* method)
{
    if (!CheckModifiable())
        return kWebErrorCannotModifyRequest;
    m_CustomMethod = method != nullptr ? method : "";
    m_Method = kWebRequestCustom;
    return kWebErrorOK;
}

uint32_t VeltoWebRequest::SetRequestHeader(const char* name, const char* value)
{
    if (!CheckModifiable())
        return kWebErrorCannotModifyRequest;
    uint32_t code = ValidateRequestHeader(name, value);
    if (code == kWebErrorOK)
        m_RequestHeaders.Set(name, value, true);
    return code;
}

uint32_t VeltoWebRequest::SetRedirectLimit(int32_t limit)
{
    if (!CheckModifiable())
        return kWebErrorCannotModifyRequest;
    return m_Redirects.SetLimit(limit);
}

uint32_t VeltoWebRequest::SetUploadHandler(UploadHandler* handler)
{
    if (!CheckModifiable())
        return kWebErrorCannotModifyRequest;
    ReplaceHandler(m_UploadHandler, handler);
    return kWebErrorOK;
}

uint32_t VeltoWebRequest::SetDownloadHandler(DownloadHandler* handler)
{
    if (!CheckModifiable())
        return kWebErrorCannotModifyRequest;
    ReplaceHandler(m_DownloadHandler, handler);
    return kWebErrorOK;
}

uint32_t VeltoWebRequest::SetCertificateHandler(CertificateHandler* handler)
{
    if (!CheckModifiable())
        return kWebErrorCannotModifyRequest;
    ReplaceHandler(m_CertificateHandler, handler);
    return kWebErrorOK;
}

uint32_t VeltoWebRequest::SetChunked(bool chunked)
{
    if (!CheckModifiable())
        return kWebErrorCannotModifyRequest;
    m_Chunked = chunked;
    return kWebErrorOK;
}

uint32_t VeltoWebRequest::SetTimeout(uint64_t milliseconds)
{
    if (!CheckModifiable())
        return kWebErrorCannotModifyRequest;
    m_Timeout = milliseconds;
    return kWebErrorOK;
}

float VeltoWebRequest::GetDownloadProgress()
{
    if (IsDone())
        return 1.0f;
    return m_DownloadHandler != nullptr ? m_DownloadHandler->GetProgress() : 0.0f;
}

uint64_t VeltoWebRequest::GetDownloadedBytes() { return m_DownloadHandler != nullptr ? m_DownloadHandler->GetBytesReceived() : 0; }

float VeltoWebRequest::GetUploadProgress()
{
    if (IsDone())
        return 1.0f;
    return m_UploadHandler != nullptr ? m_UploadHandler->GetProgress() : 0.0f;
}

uint64_t VeltoWebRequest::GetUploadedBytes() { return m_UploadHandler != nullptr ? m_UploadHandler->GetPosition() : 0; }

int64_t VeltoWebRequest::GetResponseCode()
{
    Mutex::AutoLock lock(m_ResponsesMutex);
    return m_Responses.empty() ? 0 : m_Responses.back()->GetStatus();
}

size_t VeltoWebRequest::GetResponseCount()
{
    Mutex::AutoLock lock(m_ResponsesMutex);
    return m_Responses.size();
}

bool VeltoWebRequest::GetResponseHeader(const char* name, core::string& value)
{
    // While the request runs, headers stay hidden until the download handler has them, or until
    // the end if there is no such handler. The last response answers, so after a redirect the
    // earlier hop's headers are not found here.
    if (!IsDone() && (m_DownloadHandler == nullptr || !m_DownloadHandler->HasHeadersReceived()))
        return false;
    Mutex::AutoLock lock(m_ResponsesMutex);
    if (m_Responses.empty())
        return false;
    const core::string* found = m_Responses.back()->GetHeaders().Find(name);
    if (found == nullptr)
        return false;
    value = *found;
    return true;
}

dynamic_array<core::string> VeltoWebRequest::GetResponseHeaderKeys()
{
    dynamic_array<core::string> keys(kMemWebRequest);
    if (!IsDone() && (m_DownloadHandler == nullptr || !m_DownloadHandler->HasHeadersReceived()))
        return keys;
    Mutex::AutoLock lock(m_ResponsesMutex);
    if (m_Responses.empty())
        return keys;
    const HeaderHelper& headers = m_Responses.back()->GetHeaders();
    for (size_t i = 0; i < headers.Count(); ++i)
        keys.push_back(headers.At(i).name);
    return keys;
}

// This reference makes a cycle, as the operation also holds the request. CompleteStep hands it to
// the main-thread callback, or Send drops it when the request ends before it starts.
void VeltoWebRequest::AttachAsyncOperation(VeltoWebRequestAsyncOperation* operation)
{
    operation->AddRef();
    m_AsyncOperation = operation;
}

void VeltoWebRequest::SetResultCode(uint64_t code) { PutResult(m_ResultCode, code); }

uint32_t VeltoWebRequest::Send()
{
    if (GetState() != kWebRequestStateCreated)
        return kWebErrorAlreadySent;
    uint64_t code = GetResultCode();
    if (!IsWebErrorSuccess(code))
    {
        // Set before sending (an abort): the request ends at once, without a hop.
        if (m_AsyncOperation != nullptr)
        {
            m_AsyncOperation->Release();
            m_AsyncOperation = nullptr;
        }
        m_State.store(code == kWebErrorGenericHttpError ? kWebRequestStateHttpError : kWebRequestStateNetworkError, std::memory_order_release);
        return uint32_t(code);
    }
    m_ScriptingDomain = ScriptingGetRootDomain();
    // The steps are a stack, so they are pushed in reverse: prepare runs first, then perform, then
    // finish. Finish stays at the bottom while redirects push further hops above it.
    PushStep(&FinishStep);
    PushStep(&PerformStep);
    PushStep(&PrepareStep);
    // Leaving the modifiable state here, before a worker runs the first step, keeps the setters and a
    // second send away from the steps.
    m_State.store(kWebRequestStateInProgress, std::memory_order_release);
    // This reference belongs to the step chain across its pauses; RunSteps releases it once the
    // stack is empty. It must be taken before scheduling, because a worker may finish the request
    // before this call returns.
    AddRef();
    m_StepsRunning.store(true, std::memory_order_release);
    ScheduleRunSteps();
    return kWebErrorOK;
}

void VeltoWebRequest::Abort()
{
    uint32_t state = GetState();
    if (state != kWebRequestStateCreated && state != kWebRequestStateInProgress)
        return;
    // The earlier code shows whether this is a repeat, so an unsent request tells its download
    // handler once. For a request in progress FinishStep makes that call.
    uint64_t before = GetResultCode();
    // Before the transport exists the code alone stops the request; the prepare step honours it.
    PutResult(m_ResultCode, kWebErrorAborted);
    if (state == kWebRequestStateInProgress)
        if (VeltoWebRequestTransport* transport = Transport())
            transport->Abort();
    if (before != kWebErrorAborted && m_DownloadHandler != nullptr && state == kWebRequestStateCreated)
        m_DownloadHandler->OnAbort();
}

void VeltoWebRequest::ScheduleRunSteps() { ScheduleOnWorker(&RunSteps, this); }

// Pops steps until the stack is empty or a null pauses the chain. The mutex stays locked while a
// step runs, so a ResumeRequest from another thread that arrives before PerformStep has pushed its
// pause waits until that null is popped. Steps may push more steps, and the loop takes those next.
void VeltoWebRequest::RunSteps(void* userData)
{
    VeltoWebRequest& request = *static_cast<VeltoWebRequest*>(userData);
    request.m_StepMutex.Lock();
    while (!request.m_Steps.empty())
    {
        Step step = request.m_Steps.back();
        request.m_Steps.pop_back();
        if (step == nullptr)
        {
            request.m_StepMutex.Unlock();
            return;  // paused: whoever resumes the request schedules the steps again
        }
        step(request);
    }
    request.m_StepMutex.Unlock();
    // The release comes last, because it may delete the request. The flag goes down before it;
    // Shutdown waits on that flag while holding a reference of its own.
    request.m_StepsRunning.store(false, std::memory_order_release);
    request.Release();
}

void VeltoWebRequest::PrepareStep(VeltoWebRequest& request)
{
    auto prepare = [&request]() -> uint64_t {
        uint64_t code = request.GetResultCode();
        if (!IsWebErrorSuccess(code))
            return code;
        if (UploadHandler* upload = request.m_UploadHandler)
        {
            upload->Rewind();
            // A Content-Type set by the caller wins over the handler's. With neither, the body
            // goes as application/octet-stream; a handler type that fails validation leaves the
            // header unset.
            if (request.m_RequestHeaders.Find("Content-Type") == nullptr)
            {
                const core::string& type = upload->GetContentType();
                const char* value = type.empty() ? "application/octet-stream" : type.c_str();
                if (ValidateRequestHeader("Content-Type", value) == kWebErrorOK)
                    request.m_RequestHeaders.Set("Content-Type", value, true);
            }
        }
        request.m_RequestHeaders.Set("X-Velto-Version", GetVeltoVersion(), true);
        if (DownloadHandler* download = request.m_DownloadHandler)
        {
            // Runs once for the request, not once per hop, and before a transport is created. An
            // error here skips that creation, which is why FinishStep checks for a null transport.
            uint32_t started = download->OnStart();
            if (!IsWebErrorSuccess(started))
                return started;
        }
        if (request.Transport() == nullptr)
            request.m_Transport.store(request.CreateTransport(), std::memory_order_release);
        // An abort that came before the store above set the code but found no transport to stop.
        // Checking the code again passes that abort on, and the transport's error is then
        // returned.
        if (!IsWebErrorSuccess(request.GetResultCode()))
            request.Transport()->Abort();
        return request.Transport()->GetError();
    };
    PutResult(request.m_ResultCode, prepare());
}

void VeltoWebRequest::PerformStep(VeltoWebRequest& request)
{
    // An error from the prepare step, a redirect or an abort ends the hops here; the stack then
    // falls through to FinishStep.
    if (request.GetResultCode() != kWebErrorOK)
        return;
    StatusHelper* last = nullptr;
    {
        Mutex::AutoLock lock(request.m_ResponsesMutex);
        last = request.m_Responses.empty() ? nullptr : request.m_Responses.back();
    }
    if (last != nullptr && last->IsFinal())
        return;
    VeltoWebRequestTransport* transport = request.Transport();
    if (request.m_UploadHandler != nullptr)
        request.m_UploadHandler->Rewind();
    // The body goes again after a redirect that keeps the method: 307 and 308, and 301, which
    // clients also repeat as it was. 302 and 303 switch to GET without it.
    bool carriesBody = last == nullptr || !last->IsRedirect() || last->GetStatus() == 301 || last->GetStatus() == 307 || last->GetStatus() == 308;
    // Each hop gets a response of its own, owned by m_Responses until the destructor, so the
    // pointer stays valid after the lock is dropped.
    StatusHelper* response = VELTO_NEW(StatusHelper, kMemWebRequest);
    {
        Mutex::AutoLock lock(request.m_ResponsesMutex);
        request.m_Responses.push_back(response);
    }
    // The hop is a local that ends with this step, while the headers, handlers and response it
    // points to are held by the request.
    TransportRequest hop;
    hop.url = request.GetUrl();
    hop.timeout = request.m_Timeout;
    hop.method = request.m_Method;
    hop.customMethod = request.m_CustomMethod;
    hop.chunked = request.m_Chunked;
    hop.headers = &request.m_RequestHeaders;
    // After a POST answered with 302, RedirectMethodStep has made the method GET and carriesBody
    // is false, so no upload handler goes along; after 307 the method stays and the handler is
    // passed again.
    hop.uploadHandler = carriesBody ? request.m_UploadHandler : nullptr;
    hop.downloadHandler = request.m_DownloadHandler;
    hop.response = response;
    hop.certificateHandler = request.m_CertificateHandler;
    hop.request = &request;
    uint32_t performed = transport->Perform(hop);
    PutResult(request.m_ResultCode, performed);
    // A hop an asynchronous transport started always ends with exactly one resume, even when an
    // abort set the request's code meanwhile: the steps wait for it, or a second runner would start.
    if (IsWebErrorSuccess(performed) && !transport->IsSynchronous())
        request.PushStep(nullptr);
    else if (IsWebErrorSuccess(request.GetResultCode()))
        PutResult(request.m_ResultCode, request.RedirectCheck());
    else
        request.SetResponseStatus(*response, transport->GetResponseCode());
}

// Called under the step mutex, from PerformStep or ResumeRequest, when a hop has ended without an
// error. Returns the transport's final error for a response that is no redirect, an error for a
// redirect that cannot be followed, or kWebErrorOK after pushing the next hop.
uint32_t VeltoWebRequest::RedirectCheck()
{
    VeltoWebRequestTransport* transport = Transport();
    StatusHelper* last;
    {
        Mutex::AutoLock lock(m_ResponsesMutex);
        last = m_Responses.back();
    }
    SetResponseStatus(*last, transport->GetResponseCode());
    if (!last->IsRedirect())
        return transport->GetFinalError();
    uint32_t counted = m_Redirects.CountRedirect(last->GetStatus());
    if (counted != kWebErrorOK)
        return counted;
    if (last->GetHeaders().Find("Location") == nullptr)
        return kWebErrorInvalidRedirect;
    // Popped in the order pause, RedirectMethodStep, PerformStep. The pause holds the chain until
    // ResolveRedirectJob has written the new URL, which PerformStep reads.
    PushStep(&PerformStep);
    PushStep(&RedirectMethodStep);
    PushStep(nullptr);
    // The resolving call holds the request until it has handed the steps back to a worker.
    AddRef();
    if (m_ScriptingDomain != nullptr)
        ScheduleOnWorker(&ResolveRedirectJob, this);
    else
        QueueOnMainThread(&ResolveRedirectJob, this);
    return kWebErrorOK;
}

void VeltoWebRequest::ResolveRedirectJob(void* userData)
{
    VeltoWebRequest& request = *static_cast<VeltoWebRequest*>(userData);
    core::string location;
    {
        Mutex::AutoLock lock(request.m_ResponsesMutex);
        if (const core::string* found = request.m_Responses.back()->GetHeaders().Find("Location"))
            location = *found;
    }
    // On a worker the managed method needs the thread attached to the domain captured at send; a
    // worker attached here is detached again, so that no thread record outlives its thread.
    ScriptingThreadPtr attached = nullptr;
    if (request.m_ScriptingDomain != nullptr && GetBackgroundWorker() != nullptr && !ScriptingIsThreadAttached())
        attached = ScriptingThreadAttach(static_cast<ScriptingDomainPtr>(request.m_ScriptingDomain));
    core::string resolved;
    core::string error;
    const bool ok = ResolveRedirectLocation(request.m_ScriptingDomain != nullptr, request.GetUrl(), location, resolved, error);
    if (!ok)
        ErrorStringFormat("VeltoWebRequest redirect failed: %s", error.c_str());
    {
        // The main thread may read the URL meanwhile: the new one replaces it whole, under its lock.
        Mutex::AutoLock lock(request.m_UrlMutex);
        request.m_Url.swap(resolved);
        // On failure the URL is emptied, so the next hop cannot repeat the old address.
        if (!ok)
            request.m_Url.clear();
    }
    if (attached != nullptr)
        ScriptingThreadDetach(attached);
    // The run scheduled here may finish the request and drop the chain's reference; the one taken
    // in RedirectCheck keeps the request alive until this function is done with it.
    ScheduleOnWorker(&RunSteps, &request);
    request.Release();
}

void VeltoWebRequest::RedirectMethodStep(VeltoWebRequest& request)
{
    int64_t status;
    {
        Mutex::AutoLock lock(request.m_ResponsesMutex);
        status = request.m_Responses.back()->GetStatus();
    }
    // Only these two change the method: a PUT answered with 303 goes on as GET, while one answered
    // with 301 or 308 stays a PUT.
    if (status == 302 || status == 303)
    {
        request.m_Method = kWebRequestGET;
        request.m_CustomMethod.clear();
        if (request.m_DownloadHandler == nullptr)
            WarningStringFormat("Redirect to %s expects a GET, but DownloadHandler is not set", request.GetUrl().c_str());
    }
    // RedirectCheck does not ask for the final error when it follows a redirect, so it is taken up
    // here; an error makes PerformStep return before a further hop.
    PutResult(request.m_ResultCode, request.Transport()->GetFinalError());
}

void VeltoWebRequest::FinishStep(VeltoWebRequest& request)
{
    uint64_t code = request.GetResultCode();
    if (VeltoWebRequestTransport* transport = request.Transport())
    {
        if (IsWebErrorSuccess(code))
            transport->Close();
        transport->Cleanup();
    }
    if (DownloadHandler* download = request.m_DownloadHandler)
    {
        // The handler may still be busy with received data, so neither completion nor OnAbort
        // starts before that ends. The wait holds the worker and the step mutex, polling every 10
        // ms.
        while (download->IsBusy())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // An HTTP error can still carry a response body, so its content is completed as on
        // success; other errors go to OnAbort.
        if (IsWebErrorSuccess(code) || code == kWebErrorGenericHttpError)
        {
            download->ProcessReceivedData();
            if (download->NeedsMainThreadCompletion())
            {
                // The pause is popped first and ends this run; CompleteDownloadOnMainThread then
                // schedules the run that pops CompleteStep.
                request.PushStep(&CompleteStep);
                request.PushStep(nullptr);
                // The main thread's call holds the request until it has handed the steps back.
                request.AddRef();
                QueueOnMainThread(&CompleteDownloadOnMainThread, &request);
                return;
            }
            download->CompleteContent();
        }
        else
            download->OnAbort();
    }
    CompleteStep(request);
}

void VeltoWebRequest::CompleteDownloadOnMainThread(void* userData)
{
    VeltoWebRequest& request = *static_cast<VeltoWebRequest*>(userData);
    request.m_DownloadHandler->CompleteContent();
    ScheduleOnWorker(&RunSteps, &request);
    request.Release();
}

void VeltoWebRequest::CompleteStep(VeltoWebRequest& request)
{
    // An error found while completing the content counts only if the request has none yet. The
    // code is read again afterwards, so the final state reflects it.
    if (DownloadHandler* download = request.m_DownloadHandler)
        PutResult(request.m_ResultCode, download->GetCompletionError());
    uint64_t code = request.GetResultCode();
    uint32_t state = IsWebErrorSuccess(code) ? kWebRequestStateDone : code == kWebErrorGenericHttpError ? kWebRequestStateHttpError : kWebRequestStateNetworkError;
    // The state is published before the completion is queued, so a callback that asks the request
    // finds it finished.
    request.m_State.store(state, std::memory_order_release);
    if (VeltoWebRequestAsyncOperation* operation = request.m_AsyncOperation)
    {
        request.m_AsyncOperation = nullptr;
        QueueOnMainThread(&CompleteOperationOnMainThread, operation);
    }
}

void VeltoWebRequest::CompleteOperationOnMainThread(void* userData)
{
    VeltoWebRequestAsyncOperation* operation = static_cast<VeltoWebRequestAsyncOperation*>(userData);
    operation->InvokeCompletion();
    operation->Release();
}

// Takes the end of an asynchronous hop. The lock makes it wait until the run that started the hop
// has popped its pause, so two runs do not work on the stack at once.
void VeltoWebRequest::ResumeRequest(uint32_t code)
{
    Mutex::AutoLock lock(m_StepMutex);
    PutResult(m_ResultCode, code);
    if (IsWebErrorSuccess(GetResultCode()))
        PutResult(m_ResultCode, RedirectCheck());
    else
    {
        Mutex::AutoLock responses(m_ResponsesMutex);
        if (!m_Responses.empty())
            m_Responses.back()->SetStatus(Transport()->GetResponseCode());
    }
    // After a followed redirect two runs are scheduled for one pause, this one and
    // ResolveRedirectJob's: whichever comes first pops the null and returns, and the other goes
    // on. In both orders the URL is replaced before the next hop.
    ScheduleOnWorker(&RunSteps, this);
}

// The async operation.

VeltoWebRequestAsyncOperation::VeltoWebRequestAsyncOperation(VeltoWebRequest* request) : AsyncOperation(kMemWebRequest), m_Request(request)
{
    m_Request->AddRef();
}

VeltoWebRequestAsyncOperation::~VeltoWebRequestAsyncOperation()
{
    if (m_Request != nullptr)
        m_Request->Release();
}

bool VeltoWebRequestAsyncOperation::IsDone() const { return m_Request == nullptr || m_Request->IsDone(); }

float VeltoWebRequestAsyncOperation::GetProgress() const
{
    if (IsDone())
        return 1.0f;
    int handlers = (m_Request->GetDownloadHandler() != nullptr ? 1 : 0) + (m_Request->GetUploadHandler() != nullptr ? 1 : 0);
    if (handlers == 0)
        return 0.0f;
    // The mean over the handlers present: upload at 1.0 and download at 0.5 give 0.75. If the
    // request ends after the check above, both getters return 1.0 and a single handler would give
    // 2.0, which the clamp brings to 1.0.
    float progress = (m_Request->GetUploadProgress() + m_Request->GetDownloadProgress()) / float(handlers);
    return progress < 0.0f ? 0.0f : progress > 1.0f ? 1.0f : progress;
}

void VeltoWebRequestAsyncOperation::InvokeCompletion()
{
    // The base completion runs first, while m_Request is still set. Clearing the pointer before
    // the release makes IsDone return true from then on and keeps the destructor from releasing
    // twice.
    AsyncOperation::InvokeCompletion();
    if (VeltoWebRequest* request = m_Request)
    {
        m_Request = nullptr;
        request->Release();
    }
}

VeltoWebRequestAsyncOperation* BeginWebRequestNative(VeltoWebRequest& request, uint32_t* code)
{
    if (!request.IsModifiable())
    {
        *code = kWebErrorAlreadySent;
        return nullptr;
    }
    VeltoWebRequestAsyncOperation* operation = VELTO_NEW(VeltoWebRequestAsyncOperation, kMemWebRequest, &request);
    // Attached before Send, because the request may complete on a worker before Send returns.
    request.AttachAsyncOperation(operation);
    *code = request.Send();
    if (IsWebErrorSuccess(*code))
        return operation;
    operation->Release();
    return nullptr;
}

ScriptingObjectPtr BeginWebRequest(VeltoWebRequest& request)
{
    if (!request.IsModifiable())
        RaiseInvalidOperationException("VeltoWebRequest has already been sent; cannot begin sending the request again");
    uint32_t code = kWebErrorOK;
    VeltoWebRequestAsyncOperation* operation = BeginWebRequestNative(request, &code);
    if (operation == nullptr)
    {
        // An abort before sending raises no exception: the caller gets null. Other codes raise,
        // with a fallback text for a code that has no string.
        if (code == kWebErrorAborted)
            return nullptr;
        const char* text = GetWebErrorString(code);
        RaiseInvalidOperationException("%s", text != nullptr ? text : "Unknown Error");
    }
    VeltoWebRequestScriptingClasses* classes = GetVeltoWebRequestScriptingClasses();
    ScriptingClassPtr klass = classes != nullptr ? classes->veltoWebRequestAsyncOperation : nullptr;
    ScriptingObjectPtr wrapper = klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
    if (wrapper == nullptr)
    {
        // Without the managed class the request still runs; nothing holds the operation then.
        operation->Release();
        return nullptr;
    }
    ScriptingObjectSetNativeRecord(wrapper, operation);
    operation->SetCachedScriptingObject(wrapper);
    // The wrapper holds the caller's reference from here (released by its destroy call).
    return wrapper;
}

// The manager.

namespace
{
    VeltoWebRequestManager* g_Manager = nullptr;
}

VeltoWebRequestManager* GetVeltoWebRequestManager()
{
    if (g_Manager == nullptr)
        g_Manager = VELTO_NEW(VeltoWebRequestManager, kMemWebRequest);
    return g_Manager;
}

VeltoWebRequestManager::VeltoWebRequestManager() : m_Live(kMemWebRequest), m_Initialized(false) {}

void VeltoWebRequestManager::Initialize() { GetVeltoWebRequestManager()->m_Initialized = true; }

bool VeltoWebRequestManager::IsInitialized() { return g_Manager != nullptr && g_Manager->m_Initialized; }

size_t VeltoWebRequestManager::GetLiveRequestCount()
{
    VeltoWebRequestManager* manager = GetVeltoWebRequestManager();
    Mutex::AutoLock lock(manager->m_LiveMutex);
    return manager->m_Live.size();
}

void VeltoWebRequestManager::Register(VeltoWebRequest* request)
{
    Mutex::AutoLock lock(m_LiveMutex);
    m_Live.push_back(request);
}

void VeltoWebRequestManager::Unregister(VeltoWebRequest* request)
{
    Mutex::AutoLock lock(m_LiveMutex);
    for (size_t i = 0; i < m_Live.size(); ++i)
        if (m_Live[i] == request)
        {
            // The last entry fills the gap, so the order changes: removing A from A, B, C leaves
            // C, B.
            m_Live[i] = m_Live.back();
            m_Live.pop_back();
            return;
        }
}

void VeltoWebRequestManager::Shutdown()
{
    if (!IsInitialized())
        return;
    VeltoWebRequestManager* manager = GetVeltoWebRequestManager();
    dynamic_array<VeltoWebRequest*> aborted(kMemWebRequest);
    {
        Mutex::AutoLock lock(manager->m_LiveMutex);
        // The destructor unregisters under this lock, so a listed pointer is still allocated here,
        // and the reference from TryAddRef keeps it so after the lock is dropped. Requests not yet
        // sent are left alone.
        for (VeltoWebRequest* request : manager->m_Live)
            if (request->GetState() == kWebRequestStateInProgress && request->TryAddRef())
                aborted.push_back(request);
    }
    for (VeltoWebRequest* request : aborted)
        request->Abort();
    // The aborted requests finish their steps on the workers (a step may wait for the main thread,
    // whose callbacks run here); the wait is bounded so that a stuck transport cannot hold the exit.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The deadline is shared: if the first request takes 7 of the 10 seconds, the others have 3
    // left together.
    for (VeltoWebRequest* request : aborted)
        while (request->AreStepsRunning() && std::chrono::steady_clock::now() < deadline)
        {
            if (BackgroundWorker* worker = GetBackgroundWorker())
                worker->RunMainThreadCallbacks();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    // The last steps may have queued completion callbacks just before their flag went down; this
    // runs them while the references are still held.
    if (BackgroundWorker* worker = GetBackgroundWorker())
        worker->RunMainThreadCallbacks();
    for (VeltoWebRequest* request : aborted)
        request->Release();
    // The manager object itself stays, because requests released later still unregister from it.
    manager->m_Initialized = false;
}

void VeltoWebRequestManager::Update()
{
    // No part of the engine hands the manager items to poll: the frame step has nothing to do.
}
