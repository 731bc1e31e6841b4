#pragma once
// Collects job groups and hands them to the main queue's workers in one go: one queue operation
// and one wake-up for many groups. Collected groups already have their fences; waiting on one
// before the batch is kicked starts that group on the waiting thread.
#include "Runtime/Jobs/JobTypes.h"

class JobBatchDispatcher
{
public:
    enum { kNoLimit = -1, kLimitWorkerCount = -2 };

    // flags: kJobScheduleNoDefaultDependency or 0. limit: kick once this many jobs are collected;
    // kNoLimit never, kLimitWorkerCount the number of worker threads.
    explicit JobBatchDispatcher(int flags = 0, int limit = kNoLimit);
    ~JobBatchDispatcher(); // kicks what it holds
    JobBatchDispatcher(const JobBatchDispatcher&) = delete;
    JobBatchDispatcher& operator=(const JobBatchDispatcher&) = delete;

    // An empty dependency means the dispatcher's default one.
    void ScheduleJob(JobFence& fence, JobFunc* function, void* userData, const JobFence& dependency = JobFence());
    void ScheduleJobForEach(JobFence& fence, JobForEachFunc* function, void* userData, int count,
                            JobFunc* completion = nullptr, const JobFence& dependency = JobFence());
    // One fence that completes when all of them have.
    void ScheduleDependencies(JobFence& outFence, const JobFence* fences, int count);
    void KickJobs();

    int GetPendingJobCount() const { return m_PendingJobs; }
    int GetLimit() const { return m_Limit; }

private:
    void Collect(JobFence& fence, JobGroup* group);

    JobGroup* m_First;
    JobGroup* m_Last;
    JobFence m_DefaultDependency;
    int m_Limit;
    int m_PendingJobs;
};
