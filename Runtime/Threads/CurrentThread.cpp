#include "Runtime/Threads/CurrentThread.h"
#include <atomic>

namespace
{
    std::atomic<pthread_t> s_MainThread{pthread_t()};
}

ThreadId CurrentThreadID() { return pthread_self(); }
void SetMainThreadID(ThreadId id) { s_MainThread.store(id, std::memory_order_release); }
ThreadId GetMainThreadID() { return s_MainThread.load(std::memory_order_acquire); }
bool CurrentThreadIsMainThread() { return pthread_equal(pthread_self(), GetMainThreadID()) != 0; }
