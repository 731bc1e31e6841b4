/*
 * Checks exclusion, permit counting and wake-ups with real threads, mainly through results that
 * come out right only if the primitive works. Plain counters lose increments when two threads get
 * in together, and a waiter that is never released hangs its test instead of failing a check.
 * Where a test needs sleeping threads, it polls the semaphore's count until they have registered,
 * so it does not depend on timing.
 */
#include <gtest/gtest.h>
#include <atomic>
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/SimpleLock.h"
#include "Runtime/Threads/JobQueueSemaphore.h"
#include "Runtime/Threads/Tests/ThreadTestUtility.h"

using testutil::RunOnThreads;

namespace
{
    const int kThreads = 6;
    const int kRounds = 20000;
}

TEST(Mutex, IsRecursiveAndExcludesOtherThreads)
{
    Mutex mutex;
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock()); // the holder may take it again
    bool otherGotIt = true;
    // The attempt needs a thread of its own, because on the holding thread TryLock would succeed
    // by recursion.
    RunOnThreads(1, [&](int) { otherGotIt = mutex.TryLock(); });
    EXPECT_FALSE(otherGotIt);
    mutex.Unlock();
    RunOnThreads(1, [&](int) { otherGotIt = mutex.TryLock(); });
    EXPECT_FALSE(otherGotIt); // still held once
    mutex.Unlock();
    // The thread that gets the mutex also releases it, since ownership belongs to the thread.
    RunOnThreads(1, [&](int) { otherGotIt = mutex.TryLock(); if (otherGotIt) mutex.Unlock(); });
    EXPECT_TRUE(otherGotIt);
}

TEST(Mutex, NestedLocksHoldUnderContention)
{
    Mutex mutex;
    long counter = 0; // plain: only the lock protects it
    RunOnThreads(kThreads, [&](int) {
        for (int i = 0; i < kRounds; ++i)
        {
            Mutex::AutoLock outer(mutex);
            // The inner guard is destroyed first, and its unlock must leave the mutex held for the
            // outer one.
            Mutex::AutoLock inner(mutex);
            // Reading and writing in separate steps lets an overlap lose an increment, which shows
            // in the total.
            long value = counter;
            counter = value + 1;
        }
    });
    EXPECT_EQ(long(kThreads) * kRounds, counter);
}

TEST(SimpleLock, ExcludesUnderContention)
{
    SimpleLock lock;
    long counter = 0;
    RunOnThreads(kThreads, [&](int) {
        for (int i = 0; i < kRounds; ++i)
        {
            SimpleLock::AutoLock hold(lock);
            long value = counter;
            counter = value + 1;
        }
    });
    EXPECT_EQ(long(kThreads) * kRounds, counter);

    // Succeeds only if the contended rounds brought the lock's count back to 0. The second attempt
    // fails even on the same thread, as this lock is not recursive.
    EXPECT_TRUE(lock.TryLock());
    EXPECT_FALSE(lock.TryLock());
    lock.Unlock();
}

TEST(Semaphore, EverySignalReleasesExactlyOneWait)
{
    // Producers signal, consumers wait; a lost or doubled signal shows up as a wrong count or a
    // consumer that never finishes.
    Semaphore semaphore;
    std::atomic<int> consumed{0};
    const int kPerThread = 5000;
    // Three threads signal 1000 times with 5 permits and three wait 5000 times, so 15000 permits
    // meet 15000 waits. The balance needs an even number of threads and a kPerThread divisible by
    // 5.
    RunOnThreads(kThreads, [&](int index) {
        if (index % 2 == 0)
        {
            for (int i = 0; i < kPerThread; i += 5)
                semaphore.Signal(5);
        }
        else
        {
            for (int i = 0; i < kPerThread; ++i)
            {
                semaphore.WaitForSignal();
                consumed.fetch_add(1);
            }
        }
    });
    EXPECT_EQ(kPerThread * kThreads / 2, consumed.load());
}

TEST(JobQueueSemaphore, SignalIsBoundedByTheMaximum)
{
    JobQueueSemaphore semaphore(3);
    semaphore.Signal(10);
    EXPECT_EQ(3, semaphore.GetCount());
    semaphore.Signal(1); // already at the maximum: unchanged
    EXPECT_EQ(3, semaphore.GetCount());
    // Three permits: none of these waits sleeps.
    semaphore.WaitForSignal();
    semaphore.WaitForSignal();
    semaphore.WaitForSignal();
    EXPECT_EQ(0, semaphore.GetCount());
}

TEST(JobQueueSemaphore, SignalWakesOnlyTheThreadsThatSleep)
{
    JobQueueSemaphore semaphore(3);
    std::atomic<int> woken{0};
    Thread sleepers[2];
    struct Context { JobQueueSemaphore* semaphore; std::atomic<int>* woken; } context = {&semaphore, &woken};
    auto sleep = [](void* userData) -> void* {
        Context* c = static_cast<Context*>(userData);
        c->semaphore->WaitForSignal();
        c->woken->fetch_add(1);
        return nullptr;
    };
    sleepers[0].Run(sleep, &context);
    sleepers[1].Run(sleep, &context);
    // A negative count is the number of threads waiting, so -2 means both have registered.
    while (semaphore.GetCount() != -2)
        Thread::Sleep(0);

    semaphore.Signal(10); // -2 -> 3: two sleepers released, three permits left
    sleepers[0].WaitForExit(false);
    sleepers[1].WaitForExit(false);
    EXPECT_EQ(2, woken.load());
    EXPECT_EQ(3, semaphore.GetCount());

    // A rise that stays below zero releases exactly that many sleepers.
    JobQueueSemaphore partial(4);
    Thread more[3];
    std::atomic<int> partialWoken{0};
    Context partialContext = {&partial, &partialWoken};
    for (Thread& t : more)
        t.Run(sleep, &partialContext);
    while (partial.GetCount() != -3)
        Thread::Sleep(0);
    // The count goes from -3 to -1: two threads are released and one stays asleep until the next
    // signal.
    partial.Signal(2);
    while (partialWoken.load() != 2)
        Thread::Sleep(0);
    EXPECT_EQ(-1, partial.GetCount());
    partial.Signal(1);
    for (Thread& t : more)
        t.WaitForExit(false);
    EXPECT_EQ(3, partialWoken.load());
    EXPECT_EQ(0, partial.GetCount());
}

TEST(JobQueueSemaphore, WorkersAndSignallersKeepTheCountBalanced)
{
    // Several sleepers and signallers: every wait must end, and the count never passes the maximum.
    JobQueueSemaphore semaphore(3);
    std::atomic<bool> aboveMaximum{false};
    const int kWaits = 2000;
    std::atomic<int> waitsLeft{kWaits * 3};
    RunOnThreads(6, [&](int index) {
        if (index < 3)
        {
            for (int i = 0; i < kWaits; ++i)
            {
                semaphore.WaitForSignal();
                waitsLeft.fetch_sub(1);
            }
        }
        else
        {
            // Signals go on until all 6000 waits are done. Permits beyond the maximum are dropped,
            // so a fixed number of signals could leave a waiter asleep for good.
            while (waitsLeft.load() > 0)
            {
                semaphore.Signal(2);
                if (semaphore.GetCount() > 3)
                    aboveMaximum = true;
                Thread::Sleep(0);
            }
        }
    });
    EXPECT_FALSE(aboveMaximum.load());
    EXPECT_EQ(0, waitsLeft.load());
}
