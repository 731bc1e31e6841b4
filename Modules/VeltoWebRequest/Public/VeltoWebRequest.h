#pragma once
// The engine's HTTP request: one URL, one method, request headers, optional upload, download and
// certificate handlers, and one response record per hop (redirects add hops). The work runs off the
// main thread as a stack of steps on the background worker, one runner at a time under the request's
// step mutex; transports move the bytes and resume the request when a hop ends; completion reaches
// the main thread through the request's async operation.
#include <atomic>
#include <cstdint>

#include "Modules/VeltoWebRequest/Public/CertificateHandler/CertificateHandler.h"
#include "Modules/VeltoWebRequest/Public/DownloadHandler/DownloadHandler.h"
#include "Modules/VeltoWebRequest/Public/UploadHandler/UploadHandler.h"
#include "Modules/VeltoWebRequest/Public/VeltoWebRequestError.h"
#include "Modules/VeltoWebRequest/Public/WebRequestHeaders.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/SceneLoading/AsyncOperation.h"
#include "Runtime/Threads/Mutex.h"

class VeltoWebRequest;
class VeltoWebRequestAsyncOperation;

enum VeltoWebRequestMethod : uint32_t
{
    kWebRequestGET = 0,
    kWebRequestPOST = 1,
    kWebRequestPUT = 2,
    kWebRequestHEAD = 3,
    kWebRequestCustom = 4,
};

enum VeltoWebRequestState : uint32_t
{
    kWebRequestStateCreated = 1,
    kWebRequestStateInProgress = 2,
    kWebRequestStateDone = 3,
    kWebRequestStateNetworkError = 4,
    kWebRequestStateHttpError = 5,
};

// One hop as the request hands it to its transport.
struct TransportRequest
{
    core::string url;
    uint64_t timeout;  // milliseconds; 0: none
    uint32_t method;
    core::string customMethod;
    bool chunked;
    HeaderHelper* headers;
    UploadHandler* uploadHandler;  // null when this hop carries no body
    DownloadHandler* downloadHandler;
    StatusHelper* response;
    CertificateHandler* certificateHandler;
    VeltoWebRequest* request;
};

// What a transport does for a request: one transport per request, reused for every hop.
class VeltoWebRequestTransport
{
public:
    VeltoWebRequestTransport() = default;
    VeltoWebRequestTransport(const VeltoWebRequestTransport&) = delete;
    VeltoWebRequestTransport& operator=(const VeltoWebRequestTransport&) = delete;
    virtual ~VeltoWebRequestTransport() = default;

    // Makes the running hop end with 17 (and resume the request), or the next Perform fail with it.
    virtual void Abort() = 0;
    virtual void Cleanup() = 0;
    virtual void Close() = 0;
    virtual uint32_t GetError() = 0;
    virtual uint32_t Perform(TransportRequest& request) = 0;
    virtual uint32_t GetFinalError() = 0;
    virtual int64_t GetResponseCode() = 0;
    virtual bool IsSynchronous() = 0;
};

class VeltoWebRequest
{
public:
    typedef void (*Step)(VeltoWebRequest& request);

    // A new request with one reference (the creator's), registered with the manager.
    [[nodiscard]] static VeltoWebRequest* Create();

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // A reference unless the last one is already gone (the request is being destroyed).
    [[nodiscard]] bool TryAddRef()
    {
        int count = m_RefCount.load(std::memory_order_relaxed);
        while (count > 0)
            if (m_RefCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
                return true;
        return false;
    }
    // Drops one reference; the last aborts the request and destroys it.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // 0 when sending began; 35 when sent before; the earlier error when one was set (an abort).
    [[nodiscard]] uint32_t Send();
    void Abort();

    // Setters: 31 outside state 1.
    [[nodiscard]] uint32_t SetUrl(const char* url);
    [[nodiscard]] uint32_t SetMethod(uint32_t method);
    [[nodiscard]] uint32_t SetCustomMethod(const char* method);
    [[nodiscard]] uint32_t SetRequestHeader(const char* name, const char* value);
    [[nodiscard]] uint32_t SetRedirectLimit(int32_t limit);
    [[nodiscard]] uint32_t SetUploadHandler(UploadHandler* handler);
    [[nodiscard]] uint32_t SetDownloadHandler(DownloadHandler* handler);
    [[nodiscard]] uint32_t SetCertificateHandler(CertificateHandler* handler);
    [[nodiscard]] uint32_t SetChunked(bool chunked);
    // Milliseconds (0: none). The managed API does not set it; native users and tests do.
    [[nodiscard]] uint32_t SetTimeout(uint64_t milliseconds);

    float GetDownloadProgress();
    uint64_t GetDownloadedBytes();
    float GetUploadProgress();
    uint64_t GetUploadedBytes();

    uint32_t GetState() const { return m_State.load(std::memory_order_acquire); }
    uint64_t GetResultCode() const { return m_ResultCode.load(std::memory_order_acquire); }
    bool IsDone() const { return GetState() >= kWebRequestStateDone; }
    bool IsModifiable() const { return GetState() == kWebRequestStateCreated; }
    bool IsNetworkError() const { return GetState() == kWebRequestStateNetworkError; }
    bool IsHttpError() const { return GetState() == kWebRequestStateHttpError; }
    // The status of the last hop (0 before one).
    int64_t GetResponseCode();
    // The last hop's response header, once done or once the download handler had the headers.
    [[nodiscard]] bool GetResponseHeader(const char* name, core::string& value);
    [[nodiscard]] dynamic_array<core::string> GetResponseHeaderKeys();
    size_t GetResponseCount();
    // A copy: a redirect replaces the URL on a worker while the main thread may read it.
    core::string GetUrl() const;
    uint32_t GetMethod() const { return m_Method; }
    const HeaderHelper& GetRequestHeaders() const { return m_RequestHeaders; }
    const RedirectHelper& GetRedirects() const { return m_Redirects; }
    DownloadHandler* GetDownloadHandler() const { return m_DownloadHandler; }
    UploadHandler* GetUploadHandler() const { return m_UploadHandler; }
    // True while the step machine still holds its reference.
    bool AreStepsRunning() const { return m_StepsRunning.load(std::memory_order_acquire); }
    bool HasTransport() const { return m_Transport.load(std::memory_order_acquire) != nullptr; }

    // The async operation of a managed send; the request takes one operation reference.
    void AttachAsyncOperation(VeltoWebRequestAsyncOperation* operation);

    // Puts a code into the result code, from 0 or 1 only (the first error stays).
    void SetResultCode(uint64_t code);
    // Resumes a paused request when its transport ended a hop (any thread).
    void ResumeRequest(uint32_t code);
    // A transport's writes into a hop's response record, under the lock that the main thread's reads
    // of the response take.
    void AddResponseHeader(StatusHelper& response, const char* name, const char* value);
    void SetResponseStatus(StatusHelper& response, int64_t status);

    // The creation-time transport choice; a test may replace the transport before Send.
    void SetTransportForTesting(VeltoWebRequestTransport* transport);

    // Through Create and Release only (VELTO_NEW and VELTO_DELETE need them public).
    VeltoWebRequest();
    virtual ~VeltoWebRequest();

protected:
    virtual VeltoWebRequestTransport* CreateTransport();

private:
    static void RunSteps(void* userData);
    static void PrepareStep(VeltoWebRequest& request);
    static void PerformStep(VeltoWebRequest& request);
    static void RedirectMethodStep(VeltoWebRequest& request);
    static void FinishStep(VeltoWebRequest& request);
    static void CompleteStep(VeltoWebRequest& request);
    static void ResolveRedirectJob(void* userData);
    static void CompleteDownloadOnMainThread(void* userData);
    static void CompleteOperationOnMainThread(void* userData);

    uint32_t RedirectCheck();
    void PushStep(Step step) { m_Steps.push_back(step); }
    void ScheduleRunSteps();
    bool CheckModifiable() const { return GetState() == kWebRequestStateCreated; }
    VeltoWebRequestTransport* Transport() const { return m_Transport.load(std::memory_order_acquire); }

    std::atomic<int> m_RefCount;
    std::atomic<VeltoWebRequestTransport*> m_Transport;
    RedirectHelper m_Redirects;
    HeaderHelper m_RequestHeaders;
    Mutex m_ResponsesMutex;  // the response records are appended on a worker and read on the main thread
    dynamic_array<StatusHelper*> m_Responses;
    DownloadHandler* m_DownloadHandler;
    UploadHandler* m_UploadHandler;
    CertificateHandler* m_CertificateHandler;
    mutable Mutex m_UrlMutex;  // the URL is replaced on a worker at a redirect and read on the main thread
    core::string m_Url;
    uint32_t m_Method;
    core::string m_CustomMethod;
    std::atomic<uint64_t> m_ResultCode;
    std::atomic<uint32_t> m_State;
    dynamic_array<Step> m_Steps;
    Mutex m_StepMutex;
    void* m_ScriptingDomain;
    VeltoWebRequestAsyncOperation* m_AsyncOperation;
    uint64_t m_Timeout;
    bool m_Chunked;
    bool m_Registered;
    std::atomic<bool> m_StepsRunning;
};

// The async operation that managed code awaits: done once the request is done; completion runs once
// on the main thread, then releases the request.
class VeltoWebRequestAsyncOperation : public AsyncOperation
{
public:
    explicit VeltoWebRequestAsyncOperation(VeltoWebRequest* request);
    ~VeltoWebRequestAsyncOperation() override;

    bool IsDone() const override;
    float GetProgress() const override;
    void InvokeCompletion() override;
    VeltoWebRequest* GetRequest() const { return m_Request; }

private:
    VeltoWebRequest* m_Request;
};

// The managed send: raises InvalidOperationException when sent before or when sending fails (code
// 17 returns null instead); otherwise the managed wrapper of the request's async operation.
ScriptingObjectPtr BeginWebRequest(VeltoWebRequest& request);
// The native half of BeginWebRequest, for callers without a managed wrapper class: the operation
// (one reference for the caller) or null with the code.
[[nodiscard]] VeltoWebRequestAsyncOperation* BeginWebRequestNative(VeltoWebRequest& request, uint32_t* code);

// The process's live requests and the module's start-up, shut-down and frame step.
class VeltoWebRequestManager
{
public:
    VeltoWebRequestManager();
    virtual ~VeltoWebRequestManager() = default;

    static void Initialize();
    // Aborts every request in flight and waits (bounded) until their steps have ended.
    static void Shutdown();
    static void Update();
    static bool IsInitialized();
    static size_t GetLiveRequestCount();

    void Register(VeltoWebRequest* request);
    void Unregister(VeltoWebRequest* request);

private:
    Mutex m_LiveMutex;
    dynamic_array<VeltoWebRequest*> m_Live;
    bool m_Initialized;
};

VeltoWebRequestManager* GetVeltoWebRequestManager();
