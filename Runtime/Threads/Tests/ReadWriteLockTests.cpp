/*
 * Brings the lock into chosen waiting states and checks who enters next. Threads write their name
 * to a shared journal while they hold the lock, so its string gives the order of entry. Before
 * each next step the test polls the counters in the lock's state word until the expected thread
 * has queued up, which makes the order certain without timing. The last test replaces this with
 * free contention and checks for overlaps.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <string>
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Threads/Tests/ThreadTestUtility.h"

using testutil::RunOnThreads;

using testutil::WaitUntil;

namespace
{
    // Has a mutex of its own because the read side of the tested lock admits several threads at
    // once.
    struct Journal
    {
        std::mutex mutex;
        std::string events;
        void Add(const char* event)
        {
            std::lock_guard<std::mutex> hold(mutex);
            events += event;
        }
    };

    struct LockUser
    {
        ReadWriteLock* lock;
        Journal* journal;
        const char* name;
    };

    void* WriteOnce(void* userData)
    {
        LockUser* user = static_cast<LockUser*>(userData);
        user->lock->WriteLock();
        // The name is added before unlocking; afterwards the next holder could get its own in
        // first.
        user->journal->Add(user->name);
        user->lock->WriteUnlock();
        return nullptr;
    }

    void* ReadOnce(void* userData)
    {
        LockUser* user = static_cast<LockUser*>(userData);
        user->lock->ReadLock();
        user->journal->Add(user->name);
        user->lock->ReadUnlock();
        return nullptr;
    }
}

TEST(ReadWriteLock, AWaitingWriterGoesBeforeAReaderThatCameLater)
{
    ReadWriteLock lock;
    Journal journal;
    // Two readers hold the lock (taken here for both).
    lock.ReadLock();
    // One thread may take the read side twice here only because no writer is waiting yet; with one
    // queued, this call would block.
    lock.ReadLock();
    EXPECT_EQ(2, ReadWriteLock::ActiveReaders(lock.GetState()));

    Thread writer, lateReader;
    LockUser w = {&lock, &journal, "W"}, r = {&lock, &journal, "R"};
    writer.Run(&WriteOnce, &w);
    // The reader starts only once the writer is counted, or it could join the active readers at
    // once.
    WaitUntil([&] { return ReadWriteLock::Writers(lock.GetState()) == 1; });
    lateReader.Run(&ReadOnce, &r);
    WaitUntil([&] { return ReadWriteLock::WaitingReaders(lock.GetState()) == 1; });
    // Only readers hold the lock, yet the new reader waits behind the writer.
    EXPECT_EQ(2, ReadWriteLock::ActiveReaders(lock.GetState()));
    EXPECT_EQ("", journal.events);

    lock.ReadUnlock();
    EXPECT_EQ("", journal.events); // one reader left: the writer still waits
    // The count of active readers drops from 1 to 0, which wakes the writer. The writer's own
    // unlock then turns the waiting reader into an active one and wakes it.
    lock.ReadUnlock();
    writer.WaitForExit(false);
    lateReader.WaitForExit(false);
    EXPECT_EQ("WR", journal.events);
    EXPECT_EQ(0, lock.GetState());
}

TEST(ReadWriteLock, AWriterUnlockingReleasesTheNextWriter)
{
    ReadWriteLock lock;
    Journal journal;
    lock.WriteLock();
    Thread second;
    LockUser w = {&lock, &journal, "W"};
    second.Run(&WriteOnce, &w);
    // The holder counts as a writer too, so 2 means that the second one is queued.
    WaitUntil([&] { return ReadWriteLock::Writers(lock.GetState()) == 2; });
    EXPECT_EQ("", journal.events);
    lock.WriteUnlock();
    second.WaitForExit(false);
    EXPECT_EQ("W", journal.events);
    EXPECT_EQ(0, lock.GetState());
}

TEST(ReadWriteLock, AReaderAloneLeavesNoSignalBehind)
{
    ReadWriteLock lock;
    for (int i = 0; i < 3; ++i)
    {
        lock.ReadLock();
        lock.ReadUnlock();
    }
    EXPECT_EQ(0, lock.GetState());
    // A stray writer signal would let this writer in while the reader still holds the lock.
    Journal journal;
    lock.ReadLock();
    Thread writer;
    LockUser w = {&lock, &journal, "W"};
    writer.Run(&WriteOnce, &w);
    WaitUntil([&] { return ReadWriteLock::Writers(lock.GetState()) == 1; });
    // Gives a writer let in by mistake time to add its name; the journal would then read "Wr".
    for (int i = 0; i < 100; ++i)
        Thread::Sleep(0);
    journal.Add("r");
    lock.ReadUnlock();
    writer.WaitForExit(false);
    EXPECT_EQ("rW", journal.events);
}

TEST(ReadWriteLock, WritersAreExclusiveAndNotStarvedByBusyReaders)
{
    ReadWriteLock lock;
    std::atomic<int> readersInside{0}, writersInside{0};
    std::atomic<bool> violated{false}, stop{false};
    std::atomic<int> writersDone{0};
    long shared = 0; // written only under the write side
    const int kReaders = 4, kWriters = 2, kWritesEach = 500;
    RunOnThreads(kReaders + kWriters, [&](int index) {
        if (index < kReaders)
        {
            // Readers keep the lock busy, overlapping one another, until every writer is done.
            while (!stop.load())
            {
                ReadWriteLock::AutoReadLock hold(lock);
                readersInside.fetch_add(1);
                if (writersInside.load() != 0)
                    violated = true;
                // The volatile copy keeps the read of shared from being optimised away.
                volatile long copy = shared;
                (void)copy;
                readersInside.fetch_sub(1);
            }
        }
        else
        {
            for (int i = 0; i < kWritesEach; ++i)
            {
                ReadWriteLock::AutoWriteLock hold(lock);
                // fetch_add returns the count before the addition, so anything but 0 means another
                // writer is inside.
                if (writersInside.fetch_add(1) != 0 || readersInside.load() != 0)
                    violated = true;
                // Two overlapping writers could lose an addition, leaving the total below 1000.
                shared = shared + 1;
                writersInside.fetch_sub(1);
            }
            // The second writer to finish sees 1 + 1 and stops the readers. If busy readers could
            // starve the writers, this would never be reached and the test would hang.
            if (writersDone.fetch_add(1) + 1 == kWriters)
                stop = true;
        }
    });
    EXPECT_FALSE(violated.load());
    EXPECT_EQ(long(kWriters) * kWritesEach, shared);
    EXPECT_EQ(0, lock.GetState());
}
