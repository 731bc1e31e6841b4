#pragma once
// The cloud services' small REST layer over web requests: a client that runs each call as one
// VeltoWebRequest with the client's headers, and the receiver that the call's body and end reach
// (on the web-request worker that finishes the call). The dispatcher posts events through it; file
// downloads (CloudFileDownloader.h) use a client of their own each.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Modules/VeltoWebRequest/Public/DownloadHandler/DownloadHandler.h"
#include "Modules/VeltoWebRequest/Public/UploadHandler/UploadHandler.h"
#include "Modules/VeltoWebRequest/Public/WebRequestHeaders.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/CoreString.h"

class VeltoWebRequest;

namespace VeltoEngine
{
namespace CloudWebService
{
    class RestDownloader;

    // Name → value in the order set, names compared without regard to ASCII case.
    typedef HeaderHelper WebRequestRestHeaderMap;

    class IRestDownloaderListener
    {
    public:
        // The receiver's call ended (completed or failed); called on the thread that ended it.
        virtual void OnRestDownloaderDone(RestDownloader& receiver) = 0;
        virtual ~IRestDownloaderListener() = default;
    };

    // Receives a call's response: the body in pieces, then completion or failure. An HTTP error
    // with a body completes; a call that ended without a response (a transport failure, an abort)
    // fails.
    class RestDownloader
    {
    public:
        explicit RestDownloader(IRestDownloaderListener* listener = nullptr) : m_Done(false), m_Failed(false), m_Listener(listener) {}
        virtual ~RestDownloader() = default;
        RestDownloader(const RestDownloader&) = delete;
        RestDownloader& operator=(const RestDownloader&) = delete;

        // The count of bytes taken; fewer than offered stops the call.
        virtual uint32_t OnData(const void* data, uint32_t length);
        virtual void OnContentLength(uint64_t length);
        virtual void OnComplete();
        virtual void OnFailed();

        bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
        bool IsFailed() const { return m_Failed.load(std::memory_order_acquire); }
        void ResetState();

        void SetListener(IRestDownloaderListener* listener) { m_Listener = listener; }
        IRestDownloaderListener* GetListener() const { return m_Listener; }

    protected:
        // Marks the end and tells the listener. Whoever polls IsDone may destroy the receiver as
        // soon as done is set, so the listener is read before.
        void Finish(bool failed);

    private:
        std::atomic<bool> m_Done;
        std::atomic<bool> m_Failed;
        IRestDownloaderListener* m_Listener;
    };

    class IRestClient
    {
    public:
        virtual void SetUrl(const core::string& url) = 0;
        // Not copied here: the bytes must live until the next Get or Post has made its call.
        virtual void SetUploadData(const void* data, size_t size) = 0;
        // Drops the current call; its receiver hears nothing more of it.
        virtual void Reset() = 0;
        // True when the call was sent.
        [[nodiscard]] virtual bool Get() = 0;
        [[nodiscard]] virtual bool Post() = 0;
        virtual bool IsDone() = 0;
        virtual void Cancel() = 0;
        // For clients that deliver completion on the main thread; the web-request client never has one.
        virtual bool HasPendingCompletion() = 0;
        virtual void DeliverCompletion() = 0;
        // The status of the last response; 0 before one.
        virtual int32_t GetResponseCode() = 0;
        virtual void SetDownloader(RestDownloader* receiver) = 0;
        virtual void SetRequestHeader(const core::string& name, const core::string& value) = 0;
        // False when there is no such header.
        [[nodiscard]] virtual bool GetRequestHeader(const core::string& name, core::string& value) = 0;
        [[nodiscard]] virtual bool GetResponseHeader(const core::string& name, core::string& value) = 0;
        virtual ~IRestClient() = default;
    };

    template<class HeaderMap>
    class RestClient : public IRestClient
    {
    public:
        virtual const HeaderMap& GetRequestHeaders() = 0;
        // The finished call's response headers (empty before it finished).
        virtual const HeaderMap& GetResponseHeaders() = 0;

    protected:
        // Sends the created call with the client's headers; true when sent.
        [[nodiscard]] virtual bool SendRequest() = 0;
    };

    // The call's download handler: hands body bytes and the end to the receiver until the client
    // detaches it. Detaching waits for a hand-over in progress, so once Detach returns the
    // receiver may go.
    class WebRequestDownloadHandler : public DownloadHandler
    {
    public:
        explicit WebRequestDownloadHandler(RestDownloader* receiver);

        void Detach();

        uint32_t ReceiveData(const void* data, uint32_t length) override;
        void ReceiveContentLength(uint64_t length) override;
        void CompleteContent() override;
        void OnAbort() override;
        const uint8_t* GetData() override { return nullptr; }
        uint64_t GetCapacity() override { return 0; }
        uint64_t GetDataSize() override { return GetBytesReceived(); }
        float GetProgress() override { return IsDone() ? 1.0f : 0.0f; }

        // Only through Release (VELTO_DELETE needs it public).
        ~WebRequestDownloadHandler() override = default;

    private:
        Mutex m_ReceiverMutex;
        RestDownloader* m_Receiver;  // null once detached
        uint64_t m_ContentLength;
    };

    // The call's body: a copy of the client's upload data.
    class WebRequestUploadHandler : public UploadHandlerRaw
    {
    public:
        WebRequestUploadHandler(const void* data, size_t size, const core::string& contentType);
    };

    class WebRequestRestClient : public RestClient<WebRequestRestHeaderMap>
    {
    public:
        WebRequestRestClient();
        ~WebRequestRestClient() override;
        WebRequestRestClient(const WebRequestRestClient&) = delete;
        WebRequestRestClient& operator=(const WebRequestRestClient&) = delete;

        void SetUrl(const core::string& url) override { m_Url = url; }
        void SetUploadData(const void* data, size_t size) override;
        void Reset() override;
        [[nodiscard]] bool Get() override;
        [[nodiscard]] bool Post() override;
        // The call exists and has ended (done, network error or HTTP error).
        bool IsDone() override;
        // Aborts a call in progress, then drops it.
        void Cancel() override;
        bool HasPendingCompletion() override { return false; }
        void DeliverCompletion() override {}
        // Cached once nonzero: a read before any response stays 0 and asks again next time.
        int32_t GetResponseCode() override;
        void SetDownloader(RestDownloader* receiver) override { m_Receiver = receiver; }
        // Only the exact name "Content-Type" also becomes the body's content type.
        void SetRequestHeader(const core::string& name, const core::string& value) override;
        [[nodiscard]] bool GetRequestHeader(const core::string& name, core::string& value) override;
        [[nodiscard]] bool GetResponseHeader(const core::string& name, core::string& value) override;
        const WebRequestRestHeaderMap& GetRequestHeaders() override { return m_RequestHeaders; }
        const WebRequestRestHeaderMap& GetResponseHeaders() override;

        const core::string& GetUrl() const { return m_Url; }
        const core::string& GetContentType() const { return m_ContentType; }
        RestDownloader* GetDownloader() const { return m_Receiver; }
        // The current call (null when none), for the tests' look at what was sent.
        VeltoWebRequest* GetRequest() const { return m_Request; }

    protected:
        [[nodiscard]] bool SendRequest() override;

    private:
        [[nodiscard]] bool CreateRequest();
        [[nodiscard]] bool Call(uint32_t method);

        core::string m_Url;
        const void* m_UploadData;
        size_t m_UploadSize;
        RestDownloader* m_Receiver;
        VeltoWebRequest* m_Request;
        WebRequestUploadHandler* m_UploadHandler;
        WebRequestDownloadHandler* m_DownloadHandler;
        int32_t m_ResponseCode;
        WebRequestRestHeaderMap m_RequestHeaders;
        WebRequestRestHeaderMap m_ResponseHeaders;
        core::string m_ContentType;
    };
}
}
