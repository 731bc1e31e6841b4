#pragma once
// A reader-writer spin lock on one 64-bit word, for registries that are read far more often than
// they grow (the shader property names, keywords and tags). 0 is free, a positive count is the number
// of readers inside, and kSpinLockWriterMark means a writer holds it. Waiters yield the processor
// between attempts. Not recursive; no other lock may be taken while one is held.
#include <atomic>
#include <cstdint>
#include <thread>

class SpinLockWord
{
public:
    static constexpr uint64_t kWriterMark = 0xFFFFFFF1u;

    SpinLockWord() = default;
    SpinLockWord(const SpinLockWord&) = delete;
    SpinLockWord& operator=(const SpinLockWord&) = delete;

    // Shared side: count in from 0, or from the observed reader count; wait while a writer holds it.
    void ReadLock()
    {
        uint64_t expected = 0;
        while (!m_Word.compare_exchange_weak(expected, expected + 1, std::memory_order_acquire, std::memory_order_relaxed))
        {
            if (expected == kWriterMark)
            {
                std::this_thread::yield();
                expected = 0;
            }
        }
    }
    void ReadUnlock() { m_Word.fetch_sub(1, std::memory_order_release); }

    // Exclusive side: swap 0 for the writer mark; release by writing 0.
    void WriteLock()
    {
        for (;;)
        {
            uint64_t expected = 0;
            if (m_Word.compare_exchange_weak(expected, kWriterMark, std::memory_order_acquire, std::memory_order_relaxed))
                return;
            std::this_thread::yield();
        }
    }
    void WriteUnlock() { m_Word.store(0, std::memory_order_release); }

    uint64_t GetWord() const { return m_Word.load(std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> m_Word{0};
};

class ScopedReadSpinLock
{
public:
    explicit ScopedReadSpinLock(SpinLockWord& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
    ~ScopedReadSpinLock() { m_Lock.ReadUnlock(); }
    ScopedReadSpinLock(const ScopedReadSpinLock&) = delete;
    ScopedReadSpinLock& operator=(const ScopedReadSpinLock&) = delete;

private:
    SpinLockWord& m_Lock;
};

class ScopedSpinLock
{
public:
    explicit ScopedSpinLock(SpinLockWord& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~ScopedSpinLock() { m_Lock.WriteUnlock(); }
    ScopedSpinLock(const ScopedSpinLock&) = delete;
    ScopedSpinLock& operator=(const ScopedSpinLock&) = delete;

private:
    SpinLockWord& m_Lock;
};
