/*
 * Tests the background worker against a complete job system: its threads, its jobs' dependencies
 * on main-queue groups, the callbacks it passes to the main thread, and its shutdown. Callbacks
 * are queued from jobs but run only inside RunMainThreadCallbacks, so the tests can look at the
 * state before and after that step. Gates and semaphores fix the order of events, so no test
 * relies on sleeping.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Jobs/BackgroundWorker.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Jobs/Tests/JobTestUtility.h"
#include "Runtime/Threads/CurrentThread.h"

using namespace jobtest;

namespace
{
    class BackgroundWorkerTest : public ::testing::Test
    {
    protected:
        void SetUp() override { CreateJobSystem(); }
        void TearDown() override { DestroyJobSystem(); }
    };
}

TEST_F(BackgroundWorkerTest, RunsSixteenLowPriorityThreads)
{
    JobQueue* queue = GetBackgroundWorker()->GetQueue();
    ASSERT_EQ(16, queue->GetThreadCount());
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(0, queue->GetThreads()[i].GetPriority());
        EXPECT_EQ(32768u, queue->GetThreads()[i].GetTempAllocatorBlockSize());
        EXPECT_STREQ("BackgroundWorker", queue->GetThreads()[i].GetName());
    }
}

TEST_F(BackgroundWorkerTest, JobsWaitForTheirDependencyOnTheMainQueue)
{
    Gate gate;
    JobFence gateFence;
    ScheduleJob(gateFence, &Gate::Job, &gate);
    // Once this returns, the gate job is running and cannot finish before release is signalled, so
    // the dependency is certainly open when the probe is scheduled.
    gate.entered.WaitForSignal();

    struct Probe
    {
        Gate* gate;
        std::atomic<bool> early{false};
        std::string thread;
        Semaphore done;
        static void Job(void* userData)
        {
            Probe* p = static_cast<Probe*>(userData);
            if (!p->gate->passed.load())
                p->early = true;
            p->thread = CurrentThreadName();
            p->done.Signal();
        }
    } probe;
    probe.gate = &gate;
    JobFence fence = GetBackgroundWorker()->ScheduleJob(&Probe::Job, &probe, gateFence);
    EXPECT_FALSE(IsFenceDone(fence));
    gate.release.Signal();
    // The semaphore wait leaves the probe to the background threads; SyncFence might have the main
    // thread help.
    probe.done.WaitForSignal();
    // Both fences are waited out before the locals go, since the jobs hold pointers to probe and
    // gate.
    SyncFence(fence);
    SyncFence(gateFence);
    EXPECT_FALSE(probe.early.load());
}

namespace
{
    struct CallbackLog
    {
        static constexpr int kProducers = 8;
        static constexpr int kPerProducer = 100;
        struct Entry { CallbackLog* log; int producer; int sequence; };

        // One slot per callback, 8 x 100 = 800, at fixed addresses: a callback runs long after its
        // producer has returned, so its user data must not be a local. Each producer writes only
        // its own row, so no lock is needed.
        Entry entries[kProducers][kPerProducer];
        std::vector<std::pair<int, int>> ran; // touched on the main thread only
        std::atomic<bool> offMainThread{false};

        static void Callback(void* userData)
        {
            Entry* entry = static_cast<Entry*>(userData);
            if (!CurrentThreadIsMainThread())
                entry->log->offMainThread = true;
            entry->log->ran.emplace_back(entry->producer, entry->sequence);
        }

        struct Producer { CallbackLog* log; int index; };
        Producer producers[kProducers];

        static void Produce(void* userData)
        {
            Producer* producer = static_cast<Producer*>(userData);
            for (int s = 0; s < kPerProducer; ++s)
            {
                Entry& entry = producer->log->entries[producer->index][s];
                entry = Entry{producer->log, producer->index, s};
                GetBackgroundWorker()->QueueMainThreadCallback(&Callback, &entry);
            }
        }
    };
}

TEST_F(BackgroundWorkerTest, CallbacksFromWorkersRunOnTheMainThreadInQueueOrder)
{
    std::unique_ptr<CallbackLog> log(new CallbackLog());
    JobFence fences[CallbackLog::kProducers];
    for (int p = 0; p < CallbackLog::kProducers; ++p)
    {
        log->producers[p] = CallbackLog::Producer{log.get(), p};
        // Even producers run on the background queue and odd ones on the main queue, so callbacks
        // arrive from both.
        if (p % 2 == 0)
            fences[p] = GetBackgroundWorker()->ScheduleJob(&CallbackLog::Produce, &log->producers[p]);
        else
            ScheduleJob(fences[p], &CallbackLog::Produce, &log->producers[p]);
    }
    SyncFences(fences, CallbackLog::kProducers);
    EXPECT_TRUE(log->ran.empty()); // nothing runs before the main-thread step

    GetBackgroundWorker()->RunMainThreadCallbacks();
    EXPECT_FALSE(log->offMainThread.load());
    ASSERT_EQ(size_t(CallbackLog::kProducers * CallbackLog::kPerProducer), log->ran.size());
    std::vector<int> next(CallbackLog::kProducers, 0);
    // Order is checked per producer only, as producers may interleave. The sequence (3,0), (5,0),
    // (3,1) passes; (3,1) ahead of (3,0) fails because next[3] is still 0.
    for (const auto& entry : log->ran)
        ASSERT_EQ(next[entry.first]++, entry.second) << "producer " << entry.first;

    log->ran.clear();
    GetBackgroundWorker()->RunMainThreadCallbacks(); // each ran once
    EXPECT_TRUE(log->ran.empty());
}

TEST_F(BackgroundWorkerTest, ShuttingDownFinishesQueuedWorkAndDropsPendingCallbacks)
{
    struct Slow
    {
        std::atomic<int> ran{0};
        std::atomic<int> callbacks{0};
        static void Callback(void* userData) { static_cast<Slow*>(userData)->callbacks.fetch_add(1); }
        static void Job(void* userData)
        {
            Slow* slow = static_cast<Slow*>(userData);
            slow->ran.fetch_add(1);
            GetBackgroundWorker()->QueueMainThreadCallback(&Callback, slow);
        }
    } slow;
    // The fences are dropped, so nothing here waits for the jobs except the draining stop below.
    for (int i = 0; i < 200; ++i)
        GetBackgroundWorker()->ScheduleJob(&Slow::Job, &slow);
    // Each drained job still queues a callback, so 200 are pending when the system is destroyed,
    // and RunMainThreadCallbacks is never called for them.
    StopJobSystemThreads();
    EXPECT_EQ(200, slow.ran.load()); // the background queue was drained
    DestroyJobSystem();
    EXPECT_EQ(0, slow.callbacks.load()); // never run on the main thread
    CreateJobSystem(); // for TearDown
}
