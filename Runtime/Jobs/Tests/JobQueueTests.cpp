/*
 * Tests the main queue, its fences and the batch dispatcher through the public scheduling calls,
 * with atomic counters recording what ran and when. How a test waits matters: a semaphore leaves
 * the work to the workers, while SyncFence lets the waiting thread run jobs too. Gates keep a
 * worker busy so that unfinished states can be checked without timing. Fixture tests start a queue
 * with a chosen worker count and no background worker or global dispatcher, so those that need a
 * batch create their own.
 */
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/BackgroundWorker.h"
#include "Runtime/Jobs/Tests/JobTestUtility.h"
#include "Runtime/Threads/ProcessorCount.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Threads/Tests/HeldProcessors.h"
#include "Runtime/Threads/Tests/ThreadTestUtility.h"

using namespace jobtest;

namespace
{
    class JobQueueTest : public ::testing::Test
    {
    protected:
        void StartQueue(int workers) { CreateJobQueue("Test Job System", "Worker Thread", workers); }
        // Needed after every test: CreateJobQueue answers an existing queue unchanged, so a
        // leftover one would give the next test the wrong worker count.
        void TearDown() override { DestroyJobSystem(); }
    };

    struct ForEachProbe
    {
        // The loop sets every counter explicitly, because new[] alone need not initialise the
        // atomics.
        explicit ForEachProbe(int n) : count(n), hits(new std::atomic<int>[n]) { for (int i = 0; i < n; ++i) hits[i] = 0; }
        int count;
        std::unique_ptr<std::atomic<int>[]> hits;
        std::atomic<int> onOtherThread{0};
        std::atomic<int> completions{0};
        std::atomic<bool> completionTooEarly{false};
        Semaphore completed;

        static void Job(void* userData, unsigned index)
        {
            ForEachProbe* probe = static_cast<ForEachProbe*>(userData);
            probe->hits[index].fetch_add(1);
            // Compares with the thread name given in StartQueue; a job run by the main thread
            // while it helps in SyncFence would be counted here.
            if (CurrentThreadName() != "Worker Thread")
                probe->onOtherThread.fetch_add(1);
        }
        static void Completion(void* userData)
        {
            ForEachProbe* probe = static_cast<ForEachProbe*>(userData);
            // Looks for exactly one hit per index, so a job that is missing and a job that ran
            // twice both raise the flag.
            for (int i = 0; i < probe->count; ++i)
                if (probe->hits[i].load() != 1)
                    probe->completionTooEarly = true;
            probe->completions.fetch_add(1);
            // Signalled last, so that the woken thread finds the flag and the completion count
            // already written.
            probe->completed.Signal();
        }
    };
}

TEST(JobSystem, WorkerCountFollowsTheProcessorCount)
{
    struct Case { int requested, processors, expected; };
    // Only -1 asks for the default. 0 is an ordinary request that is raised to 1, and with an
    // explicit request the processor count plays no part.
    const Case cases[] = {
        {-1, 2, 1},    // a 2-processor device has one worker
        {-1, 8, 7},
        {-1, 1, 1},    // never fewer than one
        {-1, 300, 128},
        {0, 8, 1},
        {4, 8, 4},
        {500, 8, 128},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, JobQueueThreadCountFor(c.requested, c.processors)) << c.requested << " on " << c.processors;
}

// A process held to some of the machine's processors (taskset, a container's share) fills those:
// the default worker count is the processors it may run on, less one.
TEST(JobSystem, DefaultWorkerCountFollowsTheProcessorsTheProcessMayUse)
{
    // Read before the process is held to fewer processors; the last check compares with it to show
    // that each hold was undone.
    const int allowed = UsableProcessorCount();
    struct Case { int processors, workers; };
    // One processor gives 1 - 1 = 0, raised to one worker, so the first two cases expect the same
    // count and only the third shows it growing.
    for (const Case c : {Case{1, 1}, Case{2, 1}, Case{3, 2}})
    {
        const testutil::ProcessorSet picked = testutil::PickProcessors(c.processors);
        if (!picked.known)
            continue;
        // Lives for one turn of the loop, so the hold ends before the next set is picked and
        // before the final check.
        const testutil::HeldToProcessors held(picked.set);
        ASSERT_TRUE(held.Held()) << c.processors;
        EXPECT_EQ(c.processors, UsableProcessorCount());
        CreateJobSystem();
        EXPECT_EQ(c.workers, GetJobQueueThreadCount()) << "held to " << c.processors << " processors";
        StopJobSystemThreads();
        DestroyJobSystem();
    }
    EXPECT_EQ(allowed, UsableProcessorCount());
}

TEST(JobSystem, CreatesWorkersBackgroundWorkerAndDispatcherAndTearsThemDown)
{
    CreateJobSystem();
    ASSERT_TRUE(IsJobQueueCreated());
    EXPECT_STREQ("Velto Job System", GetJobQueue()->GetName());
    EXPECT_EQ(JobQueueThreadCountFor(-1, UsableProcessorCount()), GetJobQueueThreadCount());
    ASSERT_NE(nullptr, GetBackgroundWorker());
    ASSERT_NE(nullptr, GetJobBatchDispatcher());

    struct NameProbe
    {
        std::string name;
        static void Job(void* userData) { static_cast<NameProbe*>(userData)->name = CurrentThreadName(); }
    } worker, background;
    JobFence fence = ScheduleJobWithoutFence(&NameProbe::Job, &worker);
    // Hand-over mode and no waiting from here: only a worker can run it.
    Semaphore done;
    struct Signal { static void Job(void* userData) { static_cast<Semaphore*>(userData)->Signal(); } };
    JobFence after;
    // The signal depends on the name probe, so once the semaphore is passed the name has been
    // written and can be read without a lock.
    ScheduleJobDepends(after, &Signal::Job, &done, fence);
    done.WaitForSignal();
    EXPECT_EQ("Worker Thread", worker.name);

    JobFence backgroundFence = GetBackgroundWorker()->ScheduleJob(&NameProbe::Job, &background);
    // The semaphore is back at zero after the wait above, so it can serve the background chain as
    // well.
    JobFence signalled = GetBackgroundWorker()->ScheduleJob(&Signal::Job, &done, backgroundFence);
    done.WaitForSignal();
    EXPECT_EQ("BackgroundWorke", background.name); // "BackgroundWorker" cut to 15 characters
    SyncFence(after);
    SyncFence(signalled);

    StopJobSystemThreads();
    // After the stop the queue object still exists but reports no threads; IsJobQueueCreated turns
    // false only with DestroyJobSystem.
    EXPECT_EQ(0, GetJobQueueThreadCount());
    DestroyJobSystem();
    EXPECT_FALSE(IsJobQueueCreated());
    EXPECT_EQ(nullptr, GetBackgroundWorker());
    EXPECT_EQ(nullptr, GetJobBatchDispatcher());
}

TEST_F(JobQueueTest, ForEachRunsEveryIndexOnceOnTheWorkersThenTheCompletionOnce)
{
    StartQueue(3);
    for (int flags : {int(kJobScheduleHandOver), int(kJobScheduleStartNow), int(kJobScheduleStartNow | kJobScheduleNoDefaultDependency)})
    {
        ForEachProbe probe(1000);
        JobFence fence;
        ScheduleJobForEach(fence, &ForEachProbe::Job, &probe, probe.count, &ForEachProbe::Completion, flags);
        EXPECT_FALSE(fence.IsEmpty());
        probe.completed.WaitForSignal(); // not SyncFence: the main thread must not help here
        // The completion signals from inside the group, which may not have finished yet; this
        // waits for the rest before probe is destroyed.
        SyncFence(fence);
        EXPECT_TRUE(fence.IsEmpty());
        for (int i = 0; i < probe.count; ++i)
            ASSERT_EQ(1, probe.hits[i].load()) << "index " << i << " flags " << flags;
        EXPECT_EQ(0, probe.onOtherThread.load());
        EXPECT_EQ(1, probe.completions.load());
        EXPECT_FALSE(probe.completionTooEarly.load());
    }
}

TEST_F(JobQueueTest, ForEachWithoutItemsGivesAnEmptyFenceButStillCompletes)
{
    StartQueue(2);
    // Sized for one item although none is scheduled, so that a stray call with index 0 would show
    // up in hits[0].
    ForEachProbe probe(1);
    JobFence fence;
    ScheduleJobForEach(fence, &ForEachProbe::Job, &probe, 0);
    EXPECT_TRUE(fence.IsEmpty());

    ScheduleJobForEach(fence, &ForEachProbe::Job, &probe, 0, &ForEachProbe::Completion);
    SyncFence(fence);
    EXPECT_EQ(0, probe.hits[0].load());
    EXPECT_EQ(1, probe.completions.load());
}

namespace
{
    // Group g of a chain checks that group g - 1 has finished all its jobs.
    struct Chain
    {
        // 60 groups of 5 jobs. A job of group 3 expects finished[2] to be 5 already; any lower
        // value means it started too early and sets broken.
        static constexpr int kGroups = 60;
        static constexpr int kJobsPerGroup = 5;
        std::atomic<int> finished[kGroups];
        std::atomic<bool> broken{false};
        // The index passed to a job counts within its group, so the group number has to travel in
        // the user data.
        struct Link { Chain* chain; int group; } links[kGroups];

        Chain()
        {
            for (int g = 0; g < kGroups; ++g)
            {
                finished[g] = 0;
                links[g] = Link{this, g};
            }
        }
        static void Job(void* userData, unsigned)
        {
            Link* link = static_cast<Link*>(userData);
            if (link->group > 0 && link->chain->finished[link->group - 1].load() != kJobsPerGroup)
                link->chain->broken = true;
            link->chain->finished[link->group].fetch_add(1);
        }
    };
}

TEST_F(JobQueueTest, DependantGroupsRunOnlyAfterTheirDependency)
{
    StartQueue(3);
    // Mixed modes: some groups start at once, some wait for the workers, some come through a batch.
    for (int round = 0; round < 20; ++round)
    {
        Chain chain;
        JobBatchDispatcher batch;
        std::vector<JobFence> fences(Chain::kGroups);
        JobFence previous;
        for (int g = 0; g < Chain::kGroups; ++g)
        {
            // A new fence for each group: reusing one would make the scheduling call wait out the
            // previous group, and nothing would be left to overlap.
            JobFence fence;
            // 0 and 1 are passed on as the flags (hand over, start now) and 2 goes through the
            // batch. Adding round shifts the pattern, so group 0 is handed over in round 0,
            // started at once in round 1 and batched in round 2.
            int kind = (g + round) % 3;
            if (kind == 2)
                batch.ScheduleJobForEach(fence, &Chain::Job, &chain.links[g], Chain::kJobsPerGroup, nullptr, previous);
            else
                ScheduleJobForEachDepends(fence, &Chain::Job, &chain.links[g], Chain::kJobsPerGroup, previous, nullptr, kind);
            fences[g] = fence;
            previous = fence;
        }
        // Until here batched groups may still be held back while groups scheduled directly already
        // depend on them.
        batch.KickJobs();
        // Waiting for the last group is enough, as each group depends on the one before it.
        SyncFence(previous);
        for (int g = 0; g < Chain::kGroups; ++g)
            ASSERT_EQ(Chain::kJobsPerGroup, chain.finished[g].load()) << "group " << g;
        EXPECT_FALSE(chain.broken.load()) << "round " << round;
    }
}

TEST_F(JobQueueTest, DependingOnAnUnstartedDeferredGroupStartsIt)
{
    StartQueue(2);
    struct Order
    {
        std::atomic<int> step{0};
        std::atomic<int> firstRanAt{-1}, secondRanAt{-1};
        // fetch_add answers the old value, so whichever job runs first records 0 and the other
        // records 1.
        static void First(void* userData) { Order* o = static_cast<Order*>(userData); o->firstRanAt = o->step.fetch_add(1); }
        static void Second(void* userData) { Order* o = static_cast<Order*>(userData); o->secondRanAt = o->step.fetch_add(1); }
    } order;

    JobFence first, second;
    {
        JobBatchDispatcher batch; // never kicked before the dependant is scheduled
        batch.ScheduleJob(first, &Order::First, &order);
        EXPECT_FALSE(IsFenceDone(first));
        // Nothing has kicked the batch, so the wait below can end only if the dependency itself
        // gets the held group started.
        ScheduleJobDepends(second, &Order::Second, &order, first, kJobScheduleStartNow);
        SyncFence(second);
        EXPECT_EQ(0, order.firstRanAt.load());
        EXPECT_EQ(1, order.secondRanAt.load());
        EXPECT_TRUE(IsFenceDone(first));
    } // the batch is kicked now: the group it hands over has already run
    SyncFence(first);
    // Works off whatever the late kick left in the queue, so that a second run of First would show
    // in the step count.
    while (RunOneQueuedJob())
    {
    }
    EXPECT_EQ(2, order.step.load()); // nothing ran twice
}

TEST_F(JobQueueTest, FencesOfFinishedOrRecycledGroupsReturnAtOnce)
{
    // With a single worker, the gate below leaves the main thread as the only one able to run
    // jobs, which makes every step predictable.
    StartQueue(1);
    JobFence empty;
    SyncFence(empty); // nothing to wait for
    EXPECT_TRUE(IsFenceDone(empty));

    // Hold the only worker.
    Gate gate;
    JobFence gateFence;
    ScheduleJob(gateFence, &Gate::Job, &gate);
    gate.entered.WaitForSignal();

    // The main thread runs F itself: its group is recycled at once.
    Counter f, x;
    JobFence fenceF;
    // Start-now makes the job ready at once, so one RunOneQueuedJob call runs it. With a
    // handed-over group, that call might only start the group.
    ScheduleJob(fenceF, &Counter::Job, &f, kJobScheduleStartNow);
    EXPECT_FALSE(IsFenceDone(fenceF));
    EXPECT_TRUE(RunOneQueuedJob());
    EXPECT_EQ(1, f.count.load());
    EXPECT_TRUE(IsFenceDone(fenceF));

    JobFence fenceX;
    ScheduleJob(fenceX, &Counter::Job, &x, kJobScheduleStartNow);
    // Both fences name the same group and differ only in their tags, which is how the old one can
    // read as done while the new one does not.
    EXPECT_EQ(fenceF.group, fenceX.group); // F's group, reused
    EXPECT_TRUE(IsFenceDone(fenceF));      // the old fence still reads as done
    EXPECT_FALSE(IsFenceDone(fenceX));

    // A copy, because SyncFence clears the fence it is given and SyncFenceNoClear needs one that
    // is still set.
    JobFence kept = fenceF;
    SyncFence(fenceF); // returns at once, running nothing
    EXPECT_TRUE(fenceF.IsEmpty());
    // x was ready all along, so a wait that helped with other jobs would have run it; a count of 0
    // shows that the call returned straight away.
    EXPECT_EQ(0, x.count.load());
    SyncFenceNoClear(kept);
    EXPECT_FALSE(kept.IsEmpty());
    EXPECT_EQ(0, x.count.load());
    ClearFenceWithoutSync(kept);
    EXPECT_TRUE(kept.IsEmpty());

    EXPECT_TRUE(RunOneQueuedJob()); // x, on the main thread
    EXPECT_EQ(1, x.count.load());
    EXPECT_FALSE(RunOneQueuedJob());
    SyncFence(fenceX);

    gate.release.Signal();
    SyncFence(gateFence);
    EXPECT_TRUE(gate.passed.load());
}

TEST_F(JobQueueTest, SchedulingOverAFenceWaitsOutTheOldOne)
{
    StartQueue(2);
    Gate gate;
    JobFence fence;
    ScheduleJob(fence, &Gate::Job, &gate);
    gate.entered.WaitForSignal();
    // Copied because the next scheduling call clears and replaces fence.
    JobFence old = fence;
    // Another thread releases the gate, before or while the main thread waits in the next call.
    Thread releaser;
    struct Release { static void* Run(void* g) { static_cast<Gate*>(g)->release.Signal(); return nullptr; } };
    // Has to come from another thread and be started before ScheduleJob: that call blocks until
    // the gate job is done, so a release placed after it would never be reached.
    releaser.Run(&Release::Run, &gate);
    Counter counter;
    ScheduleJob(fence, &Counter::Job, &counter);
    EXPECT_TRUE(gate.passed.load()); // the old group had finished before the new one was scheduled
    EXPECT_TRUE(IsFenceDone(old));
    SyncFence(fence);
    EXPECT_EQ(1, counter.count.load());
    releaser.WaitForExit(false);
}

TEST_F(JobQueueTest, DifferentJobsRunTogetherAfterTheirDependency)
{
    StartQueue(2);
    Gate gate;
    JobFence gateFence;
    ScheduleJob(gateFence, &Gate::Job, &gate);
    gate.entered.WaitForSignal();

    struct Probe
    {
        Gate* gate;
        std::atomic<int> ran{0};
        std::atomic<bool> early{false};
        static void Job(void* userData)
        {
            Probe* p = static_cast<Probe*>(userData);
            if (!p->gate->passed.load())
                p->early = true;
            p->ran.fetch_add(1);
        }
    };
    Probe probes[5];
    JobDescription jobs[5];
    for (int i = 0; i < 5; ++i)
    {
        probes[i].gate = &gate;
        jobs[i] = JobDescription{&Probe::Job, &probes[i]};
    }

    JobFence fence;
    ScheduleDifferentJobsConcurrent(fence, jobs, 0, gateFence);
    EXPECT_TRUE(fence.IsEmpty()); // nothing for no jobs

    // Start-now does not override the dependency: the jobs must still hold back until the gate has
    // passed.
    ScheduleDifferentJobsConcurrent(fence, jobs, 5, gateFence, kJobScheduleStartNow);
    EXPECT_FALSE(IsFenceDone(fence));
    gate.release.Signal();
    SyncFence(fence);
    for (Probe& p : probes)
    {
        EXPECT_EQ(1, p.ran.load());
        EXPECT_FALSE(p.early.load());
    }

    Counter a, b;
    JobDescription plain[2] = {{&Counter::Job, &a}, {&Counter::Job, &b}};
    ScheduleDifferentJobs(fence, plain, 2);
    SyncFence(fence);
    EXPECT_EQ(1, a.count.load());
    EXPECT_EQ(1, b.count.load());
    // gateFence is still set from the start of the test; it is waited out before gate goes out of
    // scope.
    SyncFence(gateFence);
}

TEST_F(JobQueueTest, SyncFencesWaitsForAllOfThem)
{
    StartQueue(3);
    Counter counters[6];
    JobFence fences[6];
    JobBatchDispatcher batch;
    // Fences 0 and 1 belong to held groups, 2 and 4 to handed-over ones, 3 and 5 to ones started
    // at once, so a single wait has to deal with all three kinds.
    for (int i = 0; i < 6; ++i)
    {
        if (i < 2)
            batch.ScheduleJob(fences[i], &Counter::Job, &counters[i]); // held back, never kicked
        else
            ScheduleJob(fences[i], &Counter::Job, &counters[i], i % 2);
    }
    // Has to get the two held groups going by itself, since the batch is kicked only on leaving
    // the test.
    SyncFences(fences, 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(1, counters[i].count.load()) << i;
        EXPECT_TRUE(IsFenceDone(fences[i])) << i;
    }
}

TEST_F(JobQueueTest, JobsMayWaitForJobsTheyScheduled)
{
    StartQueue(2);
    struct Outer
    {
        std::atomic<int> innerDone{0};
        std::atomic<bool> waitedTooLittle{false};
        static void Inner(void* userData, unsigned) { static_cast<Outer*>(userData)->innerDone.fetch_add(1); }
        static void Job(void* userData, unsigned)
        {
            Outer* outer = static_cast<Outer*>(userData);
            JobFence fence;
            ScheduleJobForEach(fence, &Outer::Inner, outer, 8);
            SyncFence(fence); // on a worker: it helps and yields instead of sleeping
            // innerDone is shared by all outer jobs, so 8 is only a lower bound here; the exact
            // total, 6 x 8 = 48, is checked at the end.
            if (!IsFenceDone(fence) || outer->innerDone.load() < 8)
                outer->waitedTooLittle = true;
        }
    } outer;
    JobFence fence;
    // Six waiting jobs meet two workers: if a wait simply blocked its thread, the inner jobs could
    // run out of workers.
    ScheduleJobForEach(fence, &Outer::Job, &outer, 6);
    SyncFence(fence);
    EXPECT_EQ(48, outer.innerDone.load());
    EXPECT_FALSE(outer.waitedTooLittle.load());
}

TEST_F(JobQueueTest, ManyThreadsScheduleAndWaitAtOnce)
{
    StartQueue(3);
    const int kThreads = 4, kRounds = 300;
    struct Tally
    {
        std::atomic<long> jobs{0};
        std::atomic<long> completions{0};
        static void Job(void* userData) { static_cast<Tally*>(userData)->jobs.fetch_add(1); }
        static void Each(void* userData, unsigned) { static_cast<Tally*>(userData)->jobs.fetch_add(1); }
        static void Done(void* userData) { static_cast<Tally*>(userData)->completions.fetch_add(1); }
    };
    // One tally for each helper thread and a last one for the main thread, so every thread's
    // totals can be checked separately.
    Tally tallies[kThreads + 1];
    auto work = [&](int index) {
        Tally& tally = tallies[index];
        JobFence previous, fence;
        std::vector<JobFence> all;
        for (int round = 0; round < kRounds; ++round)
        {
            // Rounds 0 and 2 of each four hand over, rounds 1 and 3 start at once, so both
            // for-each variants run in start-now mode.
            int flags = round % 2;
            switch (round % 4)
            {
                case 0: ScheduleJob(fence, &Tally::Job, &tally, flags); break;
                case 1: ScheduleJobForEach(fence, &Tally::Each, &tally, 7, &Tally::Done, flags); break;
                case 2: ScheduleJobDepends(fence, &Tally::Job, &tally, previous, flags); break;
                case 3: ScheduleJobForEachDepends(fence, &Tally::Each, &tally, 3, previous, &Tally::Done, flags); break;
            }
            all.push_back(fence);
            // In rounds 4, 9, 14 and so on, the group of the round before is waited out, which
            // mixes waiting with the other threads' scheduling.
            if (round % 5 == 4)
                SyncFence(previous);
            previous = fence;
            // Reset without waiting; otherwise the next scheduling call would wait out this group
            // first and the rounds would run one by one.
            fence = JobFence(); // keep previous alive as a dependency
        }
        SyncFences(all.data(), int(all.size()));
    };
    testutil::RunOnThreads(kThreads, work);
    work(kThreads); // the main thread too
    for (Tally& tally : tallies)
    {
        // 300 rounds give 75 of each case: 75 x 12 = 900 jobs per thread, and 75 x 2 = 150
        // completions from the two for-each cases.
        EXPECT_EQ(long(kRounds / 4) * (1 + 7 + 1 + 3), tally.jobs.load());
        EXPECT_EQ(long(kRounds / 4) * 2, tally.completions.load());
    }
}

TEST_F(JobQueueTest, ABatchHoldsItsGroupsUntilKicked)
{
    StartQueue(2);
    Counter counters[4];
    JobFence fences[4];
    {
        JobBatchDispatcher batch;
        for (int i = 0; i < 4; ++i)
            batch.ScheduleJob(fences[i], &Counter::Job, &counters[i]);
        EXPECT_EQ(4, batch.GetPendingJobCount());
        // The workers are free, yet nothing of the batch reached them.
        JobFence probe;
        Counter other;
        ScheduleJob(probe, &Counter::Job, &other);
        SyncFence(probe);
        for (Counter& c : counters)
            EXPECT_EQ(0, c.count.load());
        batch.KickJobs();
        EXPECT_EQ(0, batch.GetPendingJobCount());
    }
    SyncFences(fences, 4);
    for (Counter& c : counters)
        EXPECT_EQ(1, c.count.load());
}

TEST_F(JobQueueTest, ABatchKicksByItselfAtItsLimitAndWhenDestroyed)
{
    StartQueue(2);
    Semaphore ran;
    struct Signal { static void Job(void* userData) { static_cast<Semaphore*>(userData)->Signal(); } };
    JobFence fences[5];
    {
        // The second argument is the limit: the third job kicks the batch, and the two scheduled
        // later stay below it until the destructor kicks them.
        JobBatchDispatcher batch(0, 3);
        for (int i = 0; i < 3; ++i)
            batch.ScheduleJob(fences[i], &Signal::Job, &ran);
        EXPECT_EQ(0, batch.GetPendingJobCount()); // the third one reached the limit
        for (int i = 0; i < 3; ++i)
            ran.WaitForSignal(); // only the workers can run them: nobody waits on their fences
        batch.ScheduleJob(fences[3], &Signal::Job, &ran);
        batch.ScheduleJob(fences[4], &Signal::Job, &ran);
        EXPECT_EQ(2, batch.GetPendingJobCount());
    }
    // Two waits for the two jobs kicked on leaving the block; fences are not used yet, so the
    // workers must have run them.
    ran.WaitForSignal();
    ran.WaitForSignal();
    SyncFences(fences, 5);

    JobBatchDispatcher perWorker(kJobScheduleNoDefaultDependency, JobBatchDispatcher::kLimitWorkerCount);
    // kLimitWorkerCount is resolved to the thread count of the queue, two in this test.
    EXPECT_EQ(2, perWorker.GetLimit());
}

TEST_F(JobQueueTest, ABatchCombinesFences)
{
    StartQueue(2);
    JobBatchDispatcher batch;
    JobFence combined;
    batch.ScheduleDependencies(combined, nullptr, 0);
    EXPECT_TRUE(combined.IsEmpty());

    Counter a, b, c;
    JobFence fa, fb;
    batch.ScheduleJob(fa, &Counter::Job, &a);
    // Equal fences need no group of their own, so the combined fence is simply fa.
    JobFence same[3] = {fa, fa, fa};
    batch.ScheduleDependencies(combined, same, 3);
    EXPECT_EQ(fa, combined);

    ScheduleJob(fb, &Counter::Job, &b);
    JobFence both[2] = {fa, fb};
    batch.ScheduleDependencies(combined, both, 2); // kicks the batch first
    EXPECT_EQ(0, batch.GetPendingJobCount());
    JobFence last;
    // Waiting for last alone covers a and b too, because it depends on the combined fence.
    ScheduleJobDepends(last, &Counter::Job, &c, combined);
    SyncFence(last);
    EXPECT_EQ(1, a.count.load());
    EXPECT_EQ(1, b.count.load());
    EXPECT_EQ(1, c.count.load());
    EXPECT_TRUE(IsFenceDone(combined));
}

TEST_F(JobQueueTest, ABatchedForEachCompletesAfterAllItsJobs)
{
    StartQueue(3);
    ForEachProbe probe(200);
    JobFence fence;
    {
        // 1000 is well above what a loop of 200 adds, so the batch holds everything until the
        // closing brace.
        JobBatchDispatcher batch(0, 1000);
        batch.ScheduleJobForEach(fence, &ForEachProbe::Job, &probe, probe.count, &ForEachProbe::Completion);
    }
    // The semaphore keeps the main thread from helping, which would otherwise raise onOtherThread
    // above the 0 expected below.
    probe.completed.WaitForSignal();
    SyncFence(fence);
    EXPECT_EQ(1, probe.completions.load());
    EXPECT_FALSE(probe.completionTooEarly.load());
    EXPECT_EQ(0, probe.onOtherThread.load());
}
