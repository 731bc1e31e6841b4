#pragma once
// The wake-up semaphore of a job queue: a count bounded by the number of worker threads.
// A negative count is the number of threads asleep on it; signals beyond the maximum are dropped,
// and the kernel semaphore is touched only for threads that really sleep.
#include <atomic>
#include <cstdint>
#include "Runtime/Threads/Semaphore.h"

class JobQueueSemaphore
{
public:
    explicit JobQueueSemaphore(int32_t maximum = 1) : m_Count(0), m_Maximum(maximum) {}

    void WaitForSignal();
    void Signal(int32_t count);

    int32_t GetCount() const { return m_Count.load(std::memory_order_acquire); }
    int32_t GetMaximum() const { return m_Maximum; }
    void SetMaximum(int32_t maximum) { m_Maximum = maximum; }

    enum { kCountFloor = -2147483647 };

private:
    std::atomic<int32_t> m_Count;
    int32_t m_Maximum;
    Semaphore m_Semaphore;
};
