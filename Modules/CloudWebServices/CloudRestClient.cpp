/*
 * Runs one web request at a time for a client and passes its response to a receiver. Get and Post
 * go through Call, which drops the previous request, builds a new one with its handlers, sets the
 * method and sends it with the stored headers. The download handler stands between the request and
 * the receiver: its mutex covers each hand-over, so Reset can cut the receiver off while a worker
 * is delivering. The URL, headers, upload pointer and receiver outlast a Reset and serve the next
 * call.
 */
#include "Modules/CloudWebServices/CloudRestClient.h"

#include "Modules/VeltoWebRequest/Public/VeltoWebRequest.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace VeltoEngine
{
namespace CloudWebService
{
    // Claims the whole piece while dropping it; a smaller count would stop the call, so a receiver
    // that cares only about the end can keep this default.
    uint32_t RestDownloader::OnData(const void*, uint32_t length) { return length; }

    void RestDownloader::OnContentLength(uint64_t) {}

    void RestDownloader::OnComplete() { Finish(false); }

    void RestDownloader::OnFailed() { Finish(true); }

    void RestDownloader::Finish(bool failed)
    {
        IRestDownloaderListener* listener = m_Listener;
        // Stored before done: a thread that sees IsDone true through its acquire load then also
        // sees this call's failed value.
        m_Failed.store(failed, std::memory_order_release);
        m_Done.store(true, std::memory_order_release);
        if (listener != nullptr)
            listener->OnRestDownloaderDone(*this);
    }

    void RestDownloader::ResetState()
    {
        m_Done.store(false, std::memory_order_release);
        m_Failed.store(false, std::memory_order_release);
    }

    WebRequestDownloadHandler::WebRequestDownloadHandler(RestDownloader* receiver) : m_Receiver(receiver), m_ContentLength(0) {}

    void WebRequestDownloadHandler::Detach()
    {
        Mutex::AutoLock lock(m_ReceiverMutex);
        m_Receiver = nullptr;
    }

    uint32_t WebRequestDownloadHandler::ReceiveData(const void* data, uint32_t length)
    {
        // Held while the receiver runs, which is what makes Detach wait for a delivery in
        // progress. A receiver that is slow in OnData therefore also delays Reset on the client's
        // thread.
        Mutex::AutoLock lock(m_ReceiverMutex);
        // An abandoned call's bytes are taken and dropped: nothing is left to stop for.
        if (m_Receiver == nullptr)
            return length;
        const uint32_t taken = m_Receiver->OnData(data, length);
        AddBytesReceived(taken);
        return taken;
    }

    void WebRequestDownloadHandler::ReceiveContentLength(uint64_t length)
    {
        Mutex::AutoLock lock(m_ReceiverMutex);
        m_ContentLength = length;
        if (m_Receiver != nullptr)
            m_Receiver->OnContentLength(length);
    }

    void WebRequestDownloadHandler::CompleteContent()
    {
        Mutex::AutoLock lock(m_ReceiverMutex);
        // Completion and abort both test and set done under the same mutex, so whichever comes
        // first wins and the receiver hears at most one end, even when an abort races with the
        // last bytes.
        if (IsDone())
            return;
        SetDone();
        if (m_Receiver != nullptr)
            m_Receiver->OnComplete();
    }

    void WebRequestDownloadHandler::OnAbort()
    {
        Mutex::AutoLock lock(m_ReceiverMutex);
        if (IsDone())
            return;
        SetDone();
        if (m_Receiver != nullptr)
            m_Receiver->OnFailed();
    }

    WebRequestUploadHandler::WebRequestUploadHandler(const void* data, size_t size, const core::string& contentType) : UploadHandlerRaw(data, size)
    {
        SetContentType(contentType);
    }

    WebRequestRestClient::WebRequestRestClient()
        : m_UploadData(nullptr)
        , m_UploadSize(0)
        , m_Receiver(nullptr)
        , m_Request(nullptr)
        , m_UploadHandler(nullptr)
        , m_DownloadHandler(nullptr)
        , m_ResponseCode(0)
    {
    }

    WebRequestRestClient::~WebRequestRestClient() { Reset(); }

    void WebRequestRestClient::SetUploadData(const void* data, size_t size)
    {
        m_UploadData = data;
        m_UploadSize = size;
    }

    void WebRequestRestClient::Reset()
    {
        // The handler first: once detached, a worker still delivering this call is done with the
        // receiver, and late bytes go nowhere.
        if (m_DownloadHandler != nullptr)
        {
            m_DownloadHandler->Detach();
            m_DownloadHandler->Release();
            m_DownloadHandler = nullptr;
        }
        if (m_Request != nullptr)
        {
            m_Request->Release();
            m_Request = nullptr;
        }
        if (m_UploadHandler != nullptr)
        {
            m_UploadHandler->Release();
            m_UploadHandler = nullptr;
        }
        // A new call must not answer with the previous one's headers.
        m_ResponseHeaders = WebRequestRestHeaderMap();
    }

    bool WebRequestRestClient::CreateRequest()
    {
        Reset();
        // Cleared here and not in Reset, so a status already read stays available after Reset or
        // Cancel until the next call is created.
        m_ResponseCode = 0;
        m_Request = VeltoWebRequest::Create();
        if (m_Request == nullptr)
            return false;
        // A failure here or below leaves the half-built call in the members; the next Reset, the
        // next call or the destructor releases it.
        if (m_Request->SetUrl(m_Url.c_str()) != 0)
            return false;
        // Without bytes there is no upload handler, so a Post with no upload data goes out without
        // a body.
        if (m_UploadData != nullptr && m_UploadSize != 0)
        {
            m_UploadHandler = VELTO_NEW(WebRequestUploadHandler, kMemWebRequest, m_UploadData, m_UploadSize, m_ContentType);
            if (m_Request->SetUploadHandler(m_UploadHandler) != 0)
                return false;
        }
        // Without a receiver no download handler is attached, and the end of the call can then be
        // seen only by polling IsDone.
        if (m_Receiver != nullptr)
        {
            m_DownloadHandler = VELTO_NEW(WebRequestDownloadHandler, kMemWebRequest, m_Receiver);
            if (m_Request->SetDownloadHandler(m_DownloadHandler) != 0)
                return false;
        }
        return true;
    }

    bool WebRequestRestClient::Call(uint32_t method)
    {
        if (!CreateRequest())
            return false;
        if (m_Request->SetMethod(method) != 0)
            return false;
        return SendRequest();
    }

    bool WebRequestRestClient::Get() { return Call(kWebRequestGET); }

    bool WebRequestRestClient::Post() { return Call(kWebRequestPOST); }

    bool WebRequestRestClient::SendRequest()
    {
        // Get and Post always arrive with a request; the test covers a subclass that calls this
        // before one was created.
        if (m_Request == nullptr)
            return false;
        // Headers the request refuses (names it sets itself, invalid text) are left out.
        for (size_t i = 0; i < m_RequestHeaders.Count(); ++i)
            (void)m_Request->SetRequestHeader(m_RequestHeaders.At(i).name.c_str(), m_RequestHeaders.At(i).value.c_str());
        return m_Request->Send() == 0;
    }

    bool WebRequestRestClient::IsDone()
    {
        if (m_Request == nullptr)
            return false;
        const uint32_t state = m_Request->GetState();
        // Both error states count as ended, so a true result does not mean success: the status
        // code or the receiver's IsFailed tells more.
        return state == kWebRequestStateDone || state == kWebRequestStateNetworkError || state == kWebRequestStateHttpError;
    }

    void WebRequestRestClient::Cancel()
    {
        // Must precede Reset, which gives up m_Request. The download handler is still attached at
        // this point, so the receiver can still hear OnFailed from the abort, and it has to be
        // alive during Cancel.
        if (m_Request != nullptr && m_Request->GetState() == kWebRequestStateInProgress)
            m_Request->Abort();
        Reset();
    }

    int32_t WebRequestRestClient::GetResponseCode()
    {
        // Zero doubles as "not read yet". Once a nonzero status is stored, it is returned without
        // asking the request, even after the request was dropped.
        if (m_ResponseCode == 0 && m_Request != nullptr)
            m_ResponseCode = int32_t(m_Request->GetResponseCode());
        return m_ResponseCode;
    }

    void WebRequestRestClient::SetRequestHeader(const core::string& name, const core::string& value)
    {
        if (name == "Content-Type")
            m_ContentType = value;
        m_RequestHeaders.Set(name.c_str(), value.c_str(), true);
    }

    bool WebRequestRestClient::GetRequestHeader(const core::string& name, core::string& value)
    {
        // When nothing is found, value keeps what the caller had in it.
        const core::string* found = m_RequestHeaders.Find(name.c_str());
        if (found == nullptr)
            return false;
        value = *found;
        return true;
    }

    const WebRequestRestHeaderMap& WebRequestRestClient::GetResponseHeaders()
    {
        // Filled on the first read after the end and then reused; a response without headers is
        // simply asked again. IsDone is false without a request, so m_Request can be used inside,
        // and after a Reset the result is an empty map.
        if (m_ResponseHeaders.Count() == 0 && IsDone())
        {
            const dynamic_array<core::string> keys = m_Request->GetResponseHeaderKeys();
            for (const core::string& key : keys)
            {
                core::string value;
                if (m_Request->GetResponseHeader(key.c_str(), value))
                    m_ResponseHeaders.Set(key.c_str(), value.c_str(), true);
            }
        }
        return m_ResponseHeaders;
    }

    bool WebRequestRestClient::GetResponseHeader(const core::string& name, core::string& value)
    {
        const core::string* found = GetResponseHeaders().Find(name.c_str());
        if (found == nullptr)
            return false;
        // Copied out, so the caller's text survives the Reset that empties the map; a reference
        // from GetResponseHeaders would show the emptied map instead.
        value = *found;
        return true;
    }
}
}
