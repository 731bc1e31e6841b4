// The kit's global queues (one serial thread per priority) and timer sources over them.
#include "Platform/MediaKit/MKDispatch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace
{
    // Runs tasks on three long-lived worker threads and lets timers feed those threads at a steady
    // pace. MKDispatchAsync picks a queue and appends to it; the queue's thread takes tasks from
    // the front and runs them one at a time. A timer owns a ticker thread of its own that only
    // posts ticks, so a slow handler delays the work behind it on the queue but not the ticker.
    class MKGlobalQueue
    {
    public:
        void Post(std::function<void()> task)
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            // The thread starts with the first task. The check is made under the lock, so two
            // first posts at once cannot start two threads.
            if (!m_Thread.joinable())
                m_Thread = std::thread([this] { Run(); });
            m_Tasks.push_back(std::move(task));
            m_Wake.notify_one();
        }

        ~MKGlobalQueue()
        {
            {
                std::lock_guard<std::mutex> lock(m_Lock);
                m_Stopping = true;
                m_Wake.notify_one();
            }
            if (m_Thread.joinable())
                m_Thread.join();
        }

    private:
        void Run()
        {
            std::unique_lock<std::mutex> lock(m_Lock);
            for (;;)
            {
                m_Wake.wait(lock, [this] { return m_Stopping || !m_Tasks.empty(); });
                if (m_Stopping)
                    return;
                std::function<void()> task = std::move(m_Tasks.front());
                m_Tasks.pop_front();
                // The task runs without the lock, so it may post to this same queue without
                // deadlocking.
                lock.unlock();
                task();
                // Destroys the task's captures while the lock is still free, since their
                // destructors may post too.
                task = nullptr;
                lock.lock();
            }
        }

        std::mutex m_Lock;
        std::condition_variable m_Wake;
        std::deque<std::function<void()>> m_Tasks;
        std::thread m_Thread;
        bool m_Stopping = false;
    };

    MKGlobalQueue& MKQueueFor(MKDispatchQueue queue)
    {
        // Never destroyed: timers and late data objects may queue work while the process exits.
        static MKGlobalQueue* s_High = new MKGlobalQueue();
        static MKGlobalQueue* s_Default = new MKGlobalQueue();
        static MKGlobalQueue* s_Background = new MKGlobalQueue();
        switch (queue)
        {
            case MKDispatchQueue::kGlobalHigh: return *s_High;
            case MKDispatchQueue::kGlobalBackground: return *s_Background;
            default: return *s_Default;
        }
    }
}

void MKDispatchAsync(MKDispatchQueue queue, std::function<void()> task) { MKQueueFor(queue).Post(std::move(task)); }

struct MKTimerSource::Impl
{
    MKDispatchQueue queue = MKDispatchQueue::kGlobalDefault;
    uint64_t interval = 0;
    std::function<void()> handler;
    std::mutex lock;
    std::condition_variable wake;
    std::atomic<bool> cancelled{false};
    bool resumed = false;
    std::thread ticker;
};

std::shared_ptr<MKTimerSource> MKTimerSource::create(MKDispatchQueue queue, uint64_t intervalNanoseconds, uint64_t, std::function<void()> handler)
{
    std::shared_ptr<MKTimerSource> timer(new MKTimerSource());
    timer->m_Impl = std::make_shared<Impl>();
    timer->m_Impl->queue = queue;
    // A zero interval becomes 1 ns, so the due time always moves forward.
    timer->m_Impl->interval = intervalNanoseconds == 0 ? 1 : intervalNanoseconds;
    timer->m_Impl->handler = std::move(handler);
    return timer;
}

void MKTimerSource::resume()
{
    std::shared_ptr<Impl> impl = m_Impl;
    std::lock_guard<std::mutex> guard(impl->lock);
    // A second resume does nothing, and a cancelled timer cannot be started again.
    if (impl->resumed || impl->cancelled)
        return;
    impl->resumed = true;
    // The ticker only queues the handler; the handler itself runs on the timer's queue, and a
    // cancelled timer's queued ticks do nothing.
    impl->ticker = std::thread([impl] {
        // Blocks until resume() lets go of the lock, by which time the ticker member is assigned.
        std::unique_lock<std::mutex> lock(impl->lock);
        auto due = std::chrono::steady_clock::now();
        while (!impl->cancelled)
        {
            std::weak_ptr<Impl> weak = impl;
            MKDispatchAsync(impl->queue, [weak] {
                std::shared_ptr<Impl> alive = weak.lock();
                if (alive && !alive->cancelled)
                    alive->handler();
            });
            // Counts from the last due time, not from now, so delays don't add up: with a 10 ms
            // interval, a wake at 13 ms is still followed by one at 20 ms.
            due += std::chrono::nanoseconds(impl->interval);
            impl->wake.wait_until(lock, due, [&impl] { return impl->cancelled.load(); });
        }
    });
}

void MKTimerSource::cancel()
{
    std::thread ticker;
    {
        std::lock_guard<std::mutex> guard(m_Impl->lock);
        // Set under the lock the ticker waits with, so the wake-up cannot slip in between its
        // check and its wait.
        m_Impl->cancelled = true;
        m_Impl->wake.notify_all();
        // Moving the thread out under the lock leaves it to one caller to join, however many
        // cancel.
        ticker = std::move(m_Impl->ticker);
    }
    if (ticker.joinable())
    {
        // Cancelling from the ticker's own handler chain never happens (handlers run on the queue).
        ticker.join();
    }
}

bool MKTimerSource::isCancelled() const { return m_Impl->cancelled.load(); }

MKTimerSource::~MKTimerSource() { cancel(); }
