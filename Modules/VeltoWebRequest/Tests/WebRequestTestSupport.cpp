#include "Modules/VeltoWebRequest/Tests/WebRequestTestSupport.h"

#include <thread>

#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"

WebRequestLogCapture::WebRequestLogCapture()
{
    InstallMiscLayer();
    GetGlobalCallbacks().onLogEntry.Register(&WebRequestLogCapture::OnLogEntry, this);
}

WebRequestLogCapture::~WebRequestLogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&WebRequestLogCapture::OnLogEntry, this); }

void WebRequestLogCapture::OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
{
    WebRequestLogCapture* capture = const_cast<WebRequestLogCapture*>(static_cast<const WebRequestLogCapture*>(self));
    std::lock_guard<std::mutex> lock(capture->m_Mutex);
    capture->m_Text += entry.message;
    capture->m_Text += "\n";
}

size_t WebRequestLogCapture::Count(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    size_t count = 0;
    for (size_t at = m_Text.find(text); at != std::string::npos; at = m_Text.find(text, at + text.size()))
        ++count;
    return count;
}

std::string WebRequestLogCapture::Text()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Text;
}

void PumpMainThread()
{
    if (BackgroundWorker* worker = GetBackgroundWorker())
        worker->RunMainThreadCallbacks();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool WaitForRequest(VeltoWebRequest& request, double seconds)
{
    return PumpUntil([&] { return request.IsDone() && !request.AreStepsRunning(); }, seconds);
}

SentRequest::~SentRequest()
{
    if (request != nullptr)
        request->Release();
    if (download != nullptr)
        download->Release();
}

std::string SentRequest::Body()
{
    dynamic_array<uint8_t> bytes;
    download->CopyData(bytes);
    return std::string(bytes.begin(), bytes.end());
}

uint32_t RecordingDownloadHandler::ReceiveData(const void* data, uint32_t length)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back("data " + std::to_string(length));
    }
    return DownloadHandlerBuffer::ReceiveData(data, length);
}

void RecordingDownloadHandler::ReceiveContentLength(uint64_t length)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back("length " + std::to_string(length));
    }
    DownloadHandlerBuffer::ReceiveContentLength(length);
}
