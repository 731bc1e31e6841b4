/*
 * Every lock and unlock replaces one atomic state word by compare-and-swap and then judges from
 * the replaced value whether to sleep or wake others. Waiters are already counted as holders
 * before their signal, so a woken thread owns the lock without another look at the word.
 */
#include "Runtime/Threads/ReadWriteLock.h"

namespace
{
    const int64_t kOneActiveReader = int64_t(1) << ReadWriteLock::kActiveReadersShift;
    const int64_t kOneWaitingReader = int64_t(1) << ReadWriteLock::kWaitingReadersShift;
    const int64_t kOneWriter = int64_t(1) << ReadWriteLock::kWritersShift;
}

void ReadWriteLock::ReadLock()
{
    int64_t old = m_State.load();
    int64_t next;
    do
    {
        next = Writers(old) == 0 ? old + kOneActiveReader : old + kOneWaitingReader;
    }
    while (!m_State.compare_exchange_weak(old, next));

    if (Writers(old) != 0)
        m_ReaderSemaphore.WaitForSignal();
}

void ReadWriteLock::ReadUnlock()
{
    int64_t old = m_State.load();
    while (!m_State.compare_exchange_weak(old, old - kOneActiveReader))
    {
    }
    // The count before the swap was 1, so this was the last reader out.
    if (ActiveReaders(old) == 1 && Writers(old) != 0)
        m_WriterSemaphore.Signal();
}

void ReadWriteLock::WriteLock()
{
    int64_t old = m_State.load();
    while (!m_State.compare_exchange_weak(old, old + kOneWriter))
    {
    }
    if (ActiveReaders(old) != 0 || Writers(old) != 0)
        m_WriterSemaphore.WaitForSignal();
}

void ReadWriteLock::WriteUnlock()
{
    int64_t old = m_State.load();
    int64_t next;
    do
    {
        next = old - kOneWriter;
        int64_t waiting = WaitingReaders(old);
        // With 2 writers and 3 waiting readers, this leaves 1 writer and 3 active readers.
        if (waiting != 0)
            next = next - waiting * kOneWaitingReader + waiting * kOneActiveReader;
    }
    while (!m_State.compare_exchange_weak(old, next));

    int64_t nowActive = ActiveReaders(next);
    if (nowActive > 0)
        m_ReaderSemaphore.Signal(int(nowActive));
    else if (Writers(old) >= 2)
        m_WriterSemaphore.Signal();
}
