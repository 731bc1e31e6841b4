#pragma once
// Many readers or one writer; waiting writers go before readers that arrive after them.
// Not recursive: a thread that reads must not take the read side again while a writer may wait.
#include <atomic>
#include <cstdint>
#include "Runtime/Threads/Semaphore.h"

class ReadWriteLock
{
public:
    ReadWriteLock() : m_State(0) {}
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock();

    // The state word: three 21-bit counters.
    enum
    {
        kCounterBits = 21,
        kActiveReadersShift = 0,
        kWaitingReadersShift = kCounterBits,
        kWritersShift = 2 * kCounterBits,
    };
    static int64_t ActiveReaders(int64_t state) { return (state >> kActiveReadersShift) & kCounterMask; }
    static int64_t WaitingReaders(int64_t state) { return (state >> kWaitingReadersShift) & kCounterMask; }
    static int64_t Writers(int64_t state) { return (state >> kWritersShift) & kCounterMask; }
    int64_t GetState() const { return m_State.load(); }

    class AutoReadLock
    {
    public:
        explicit AutoReadLock(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
        ~AutoReadLock() { m_Lock.ReadUnlock(); }
        AutoReadLock(const AutoReadLock&) = delete;
        AutoReadLock& operator=(const AutoReadLock&) = delete;
    private:
        ReadWriteLock& m_Lock;
    };

    class AutoWriteLock
    {
    public:
        explicit AutoWriteLock(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
        ~AutoWriteLock() { m_Lock.WriteUnlock(); }
        AutoWriteLock(const AutoWriteLock&) = delete;
        AutoWriteLock& operator=(const AutoWriteLock&) = delete;
    private:
        ReadWriteLock& m_Lock;
    };

private:
    static const int64_t kCounterMask = (int64_t(1) << kCounterBits) - 1;

    std::atomic<int64_t> m_State;
    Semaphore m_ReaderSemaphore;
    Semaphore m_WriterSemaphore;
};
