// The kit thread: one serial queue for key loading, observers, notifications and completions, with
// timed tasks for the players' clocks. It starts with the first task and lives as long as the
// process.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "Platform/MediaKit/MediaKit.h"
#include "Platform/MediaKit/MediaKitInternal.h"

namespace
{
    class MKKitQueue
    {
    public:
        using Clock = std::chrono::steady_clock;

        void Post(Clock::time_point due, std::function<void()> task)
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            if (!m_Thread.joinable())
            {
                m_Thread = std::thread([this] { Run(); });
                m_ThreadId = m_Thread.get_id();
            }
            m_Tasks.emplace(std::make_pair(due, m_Sequence++), std::move(task));
            m_Wake.notify_one();
        }

        bool OnThread() const { return std::this_thread::get_id() == m_ThreadId; }

    private:
        void Run()
        {
            std::unique_lock<std::mutex> lock(m_Lock);
            for (;;)
            {
                if (m_Tasks.empty())
                {
                    m_Wake.wait(lock);
                    continue;
                }
                auto first = m_Tasks.begin();
                if (first->first.first > Clock::now())
                {
                    m_Wake.wait_until(lock, first->first.first);
                    continue;
                }
                std::function<void()> task = std::move(first->second);
                m_Tasks.erase(first);
                lock.unlock();
                task();
                task = nullptr;  // what the task held goes here, outside the lock
                lock.lock();
            }
        }

        std::mutex m_Lock;
        std::condition_variable m_Wake;
        std::map<std::pair<Clock::time_point, uint64_t>, std::function<void()>> m_Tasks;
        uint64_t m_Sequence = 0;
        std::thread m_Thread;
        std::atomic<std::thread::id> m_ThreadId{};
    };

    // Never torn down: the thread waits for work until the process ends. Tasks still queued then
    // would run into libraries already shut down, and what the thread's libraries keep per thread
    // (SDL's error text) stays reachable instead of leaking with a joined thread.
    MKKitQueue& MKQueue()
    {
        static MKKitQueue* queue = new MKKitQueue;
        return *queue;
    }
}

void MKKitDispatch(std::function<void()> task) { MKQueue().Post(MKKitQueue::Clock::now(), std::move(task)); }

void MKKitDispatchAfter(double seconds, std::function<void()> task)
{
    const auto delay = std::chrono::duration_cast<MKKitQueue::Clock::duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
    MKQueue().Post(MKKitQueue::Clock::now() + delay, std::move(task));
}

bool MKIsKitThread() { return MKQueue().OnThread(); }

void MKWaitForKitThread()
{
    if (MKIsKitThread())
        return;
    std::mutex lock;
    std::condition_variable done;
    bool ran = false;
    MKKitDispatch([&] {
        std::lock_guard<std::mutex> guard(lock);
        ran = true;
        done.notify_one();
    });
    std::unique_lock<std::mutex> guard(lock);
    done.wait(guard, [&] { return ran; });
}

double MKHostTimeSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

CVImageBuffer::CVImageBuffer(int32_t width, int32_t height, FourCharCode pixelFormat, int32_t bytesPerRow, std::vector<uint8_t> bytes)
    : m_Width(width), m_Height(height), m_PixelFormat(pixelFormat), m_BytesPerRow(bytesPerRow), m_Bytes(std::move(bytes))
{
}

CVImageBuffer::CVImageBuffer(int32_t width, int32_t height, int32_t bytesPerRow, std::shared_ptr<const CVPictureSource> source)
    : m_Width(width), m_Height(height), m_PixelFormat(kCVPixelFormatType_32BGRA), m_BytesPerRow(bytesPerRow), m_Source(std::move(source))
{
}

const std::vector<uint8_t>& CVImageBuffer::Bytes() const
{
    if (m_Source)
        std::call_once(m_Converted, [this] {
            std::vector<uint8_t> bytes = m_Source->Storage(size_t(m_BytesPerRow) * size_t(m_Height));
            // A picture that cannot be converted reads as no bytes (every pixel 0).
            if (m_Source->Convert(CVPictureSource::kBGRA, bytes.data(), m_BytesPerRow))
                m_Bytes = std::move(bytes);
        });
    return m_Bytes;
}

bool CVImageBuffer::convertToRGBA(uint8_t* topRow, ptrdiff_t rowStride) const
{
    return m_Source && topRow != nullptr && m_Source->Convert(CVPictureSource::kRGBA, topRow, rowStride);
}

uint32_t CVImageBuffer::pixelARGB(int32_t x, int32_t y) const
{
    const std::vector<uint8_t>& bytes = Bytes();
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height || size_t(y) * size_t(m_BytesPerRow) + size_t(x) * 4 + 4 > bytes.size())
        return 0;
    const uint8_t* p = bytes.data() + size_t(y) * size_t(m_BytesPerRow) + size_t(x) * 4;
    return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[0]);
}
