#pragma once
// A light non-recursive lock: an atomic count and a semaphore that is only touched when a thread
// really has to wait (or wake a waiter).
#include <atomic>
#include "Runtime/Threads/Semaphore.h"

class SimpleLock
{
public:
    SimpleLock() : m_Count(0) {}
    SimpleLock(const SimpleLock&) = delete;
    SimpleLock& operator=(const SimpleLock&) = delete;

    void Lock()
    {
        if (m_Count.fetch_add(1, std::memory_order_acq_rel) > 0)
            m_Semaphore.WaitForSignal();
    }
    [[nodiscard]] bool TryLock()
    {
        int expected = 0;
        return m_Count.compare_exchange_strong(expected, 1, std::memory_order_acquire);
    }
    void Unlock()
    {
        if (m_Count.fetch_sub(1, std::memory_order_acq_rel) > 1)
            m_Semaphore.Signal();
    }

    class AutoLock
    {
    public:
        explicit AutoLock(SimpleLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
        ~AutoLock() { m_Lock.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;
    private:
        SimpleLock& m_Lock;
    };

private:
    std::atomic<int> m_Count;
    Semaphore m_Semaphore;
};
