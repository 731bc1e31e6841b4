#include "Runtime/Threads/JobQueueSemaphore.h"

void JobQueueSemaphore::WaitForSignal()
{
    int32_t previous = m_Count.load(std::memory_order_relaxed);
    while (previous != kCountFloor &&
           !m_Count.compare_exchange_weak(previous, previous - 1, std::memory_order_acq_rel, std::memory_order_relaxed))
    {
    }
    if (previous <= 0)
        m_Semaphore.WaitForSignal();
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void JobQueueSemaphore::Signal(int32_t count)
{
    int32_t previous = m_Count.load(std::memory_order_relaxed);
    int32_t next;
    do
    {
        int64_t raised = int64_t(previous) + count;
        next = raised < m_Maximum ? int32_t(raised) : m_Maximum;
        if (next == previous)
            return;
    }
    while (!m_Count.compare_exchange_weak(previous, next, std::memory_order_acq_rel, std::memory_order_relaxed));

    // Only the part of the rise below 0 stands for sleeping threads.
    if (previous < 0)
    {
        int32_t released = (next < 0 ? next : 0) - previous;
        m_Semaphore.Signal(released);
    }
}
