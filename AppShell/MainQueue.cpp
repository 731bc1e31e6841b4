/*
 * Keeps queued functions in one mutex-guarded deque, which RunMainQueue empties in a single swap
 * and then runs in order; an empty function is dropped when it is queued.
 */
#include "AppShell/MainQueue.h"

#include <deque>
#include <mutex>
#include <thread>

namespace
{
    // Static initialisation runs on the main thread.
    const std::thread::id g_MainQueueThread = std::this_thread::get_id();

    struct MainQueueState
    {
        std::mutex lock;
        std::deque<std::function<void()>> functions;
    };

    MainQueueState& TheMainQueue()
    {
        static MainQueueState s_Queue;
        return s_Queue;
    }
}

void DispatchToMainQueue(std::function<void()> function)
{
    if (!function)
        return;
    MainQueueState& queue = TheMainQueue();
    std::lock_guard<std::mutex> hold(queue.lock);
    queue.functions.push_back(std::move(function));
}

int RunMainQueue()
{
    MainQueueState& queue = TheMainQueue();
    std::deque<std::function<void()>> due;
    {
        std::lock_guard<std::mutex> hold(queue.lock);
        // The functions run outside the lock, so they may call DispatchToMainQueue without
        // deadlock; what they queue lands in the emptied deque.
        due.swap(queue.functions);
    }
    int ran = 0;
    for (std::function<void()>& function : due)
    {
        function();
        ++ran;
    }
    return ran;
}

bool IsMainThread() { return std::this_thread::get_id() == g_MainQueueThread; }
