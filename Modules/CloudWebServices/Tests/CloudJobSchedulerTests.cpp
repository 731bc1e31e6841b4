// The job thread of a cloud service: start and stop, the worker it runs on, and the drain on stop.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "Modules/CloudWebServices/CloudJobScheduler.h"

namespace cloudscheduler
{
    using VeltoEngine::CloudWebService::CloudJobScheduler;

    struct SlowJobs
    {
        std::atomic<int> ran{0};
        std::atomic<bool> onWorker{true};
        CloudJobScheduler* scheduler = nullptr;
    };

    void SlowJob(void* data)
    {
        SlowJobs& jobs = *static_cast<SlowJobs*>(data);
        // Long enough that Stop finds most of the jobs still queued.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!jobs.scheduler->IsWorkerThread())
            jobs.onWorker = false;
        jobs.ran.fetch_add(1);
    }

    struct NamedJob
    {
        std::atomic<bool> done{false};
        std::string threadName;
        bool onWorker = false;
        CloudJobScheduler* scheduler = nullptr;
    };

    void RecordThreadJob(void* data)
    {
        NamedJob& job = *static_cast<NamedJob*>(data);
        char name[64] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        job.threadName = name;
        job.onWorker = job.scheduler->IsWorkerThread();
        job.done = true;
    }

    struct ChainJob
    {
        CloudJobScheduler* scheduler = nullptr;
        std::atomic<bool> followUpQueued{false};
        std::atomic<bool> followUpRan{false};
    };

    void FollowUpJob(void* data) { static_cast<ChainJob*>(data)->followUpRan = true; }

    void ChainingJob(void* data)
    {
        ChainJob& chain = *static_cast<ChainJob*>(data);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        chain.followUpQueued = chain.scheduler->ScheduleJob(&FollowUpJob, &chain);
    }
}

TEST(CloudJobSchedulerTest, StartsAndStopsOnceEachAndCanStartAgain)
{
    cloudscheduler::CloudJobScheduler scheduler;
    EXPECT_FALSE(scheduler.Stop()) << "a scheduler that never started";
    EXPECT_FALSE(scheduler.ScheduleJob(&cloudscheduler::FollowUpJob, nullptr)) << "no thread to run it";
    EXPECT_TRUE(scheduler.Start());
    EXPECT_FALSE(scheduler.Start()) << "a second start";
    EXPECT_TRUE(scheduler.IsStarted());
    EXPECT_TRUE(scheduler.Stop());
    EXPECT_FALSE(scheduler.Stop()) << "a second stop";
    EXPECT_FALSE(scheduler.IsStarted());

    EXPECT_TRUE(scheduler.Start()) << "a stopped scheduler starts again";
    cloudscheduler::NamedJob job;
    job.scheduler = &scheduler;
    ASSERT_TRUE(scheduler.ScheduleJob(&cloudscheduler::RecordThreadJob, &job));
    EXPECT_TRUE(scheduler.Stop());
    EXPECT_TRUE(job.done);
}

TEST(CloudJobSchedulerTest, JobsRunOnTheOneWorkerThread)
{
    cloudscheduler::CloudJobScheduler scheduler;
    ASSERT_TRUE(scheduler.Start());
    EXPECT_FALSE(scheduler.IsWorkerThread()) << "the main thread";
    cloudscheduler::NamedJob job;
    job.scheduler = &scheduler;
    ASSERT_TRUE(scheduler.ScheduleJob(&cloudscheduler::RecordThreadJob, &job));
    ASSERT_TRUE(scheduler.Stop());
    ASSERT_TRUE(job.done);
    EXPECT_TRUE(job.onWorker);
    EXPECT_EQ(job.threadName, "Worker Thread");
}

TEST(CloudJobSchedulerTest, StopRunsEveryQueuedJobBeforeItReturnsAndRefusesLaterOnes)
{
    cloudscheduler::CloudJobScheduler scheduler;
    ASSERT_TRUE(scheduler.Start());
    cloudscheduler::SlowJobs jobs;
    jobs.scheduler = &scheduler;
    const int kJobs = 40;
    for (int i = 0; i < kJobs; ++i)
        ASSERT_TRUE(scheduler.ScheduleJob(&cloudscheduler::SlowJob, &jobs));
    ASSERT_TRUE(scheduler.Stop());
    EXPECT_EQ(jobs.ran.load(), kJobs) << "every queued job ran before Stop returned";
    EXPECT_TRUE(jobs.onWorker.load()) << "and on the worker, not on the stopping thread";
    EXPECT_FALSE(scheduler.ScheduleJob(&cloudscheduler::SlowJob, &jobs));
    EXPECT_EQ(jobs.ran.load(), kJobs);
}

TEST(CloudJobSchedulerTest, AJobRunningWhileStoppingMayQueueAFollowUpThatStillRuns)
{
    cloudscheduler::CloudJobScheduler scheduler;
    ASSERT_TRUE(scheduler.Start());
    cloudscheduler::ChainJob chain;
    chain.scheduler = &scheduler;
    ASSERT_TRUE(scheduler.ScheduleJob(&cloudscheduler::ChainingJob, &chain));
    ASSERT_TRUE(scheduler.Stop());
    EXPECT_TRUE(chain.followUpQueued.load());
    EXPECT_TRUE(chain.followUpRan.load()) << "a follow-up of a drained job runs before Stop returns";
}
