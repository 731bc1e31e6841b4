#pragma once
// What the web-request tests share: the environment (job system, file system, the module's layer and
// start-up), a log capture, waiting for a request while the main thread's callbacks run, and
// handler doubles.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "Modules/VeltoWebRequest/Public/VeltoWebRequest.h"
#include "Runtime/Logging/LogAssert.h"

class WebRequestLogCapture
{
public:
    WebRequestLogCapture();
    ~WebRequestLogCapture();
    WebRequestLogCapture(const WebRequestLogCapture&) = delete;
    WebRequestLogCapture& operator=(const WebRequestLogCapture&) = delete;
    size_t Count(const std::string& text);
    std::string Text();

private:
    static void OnLogEntry(const void* self, const LogEntry& entry, LogType type, bool);
    std::mutex m_Mutex;
    std::string m_Text;
};

// Runs the main thread's callbacks until the request is done and its steps have ended (or 30 s).
[[nodiscard]] bool WaitForRequest(VeltoWebRequest& request, double seconds = 30.0);
// Runs the main thread's callbacks until the condition holds (or the time is up).
template<class Condition>
bool PumpUntil(Condition condition, double seconds = 30.0);
void PumpMainThread();

// Creates a request for url with a buffer handler (unless noDownload), sends it and waits.
struct SentRequest
{
    VeltoWebRequest* request = nullptr;
    DownloadHandlerBuffer* download = nullptr;
    ~SentRequest();
    std::string Body();
};

// A download handler that records the calls a transport makes.
class RecordingDownloadHandler : public DownloadHandlerBuffer
{
public:
    uint32_t ReceiveData(const void* data, uint32_t length) override;
    void ReceiveContentLength(uint64_t length) override;
    void OnAbort() override { aborts.fetch_add(1); }
    void CompleteContent() override
    {
        completes.fetch_add(1);
        DownloadHandlerBuffer::CompleteContent();
    }

    std::mutex mutex;
    std::vector<std::string> calls;  // "length N" and "data N"
    std::atomic<int> aborts{0};
    std::atomic<int> completes{0};
};

#include <chrono>
#include "Runtime/Jobs/BackgroundWorker.h"

template<class Condition>
bool PumpUntil(Condition condition, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        PumpMainThread();
    }
    return true;
}
