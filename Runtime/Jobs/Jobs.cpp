/*
 * Owns the process-wide main queue and batch dispatcher and puts free functions in front of them.
 * A scheduling call that is given a fence waits it out, splits the flags word into a dependency
 * and a mode, and stores the fence the queue answers. The main queue must exist before jobs are
 * scheduled, while the fence calls and RunOneQueuedJob also work without one. Teardown runs in the
 * reverse order of creation.
 */
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/BackgroundWorker.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ProcessorCount.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    JobQueue* s_MainQueue = nullptr;
    JobBatchDispatcher* s_Dispatcher = nullptr;

    const size_t kWorkerTempAllocatorBlockSize = 262144;


    JobFence DefaultDependency(int flags)
    {
        if ((flags & kJobScheduleNoDefaultDependency) || s_MainQueue == nullptr)
            return JobFence();
        return s_MainQueue->GetDefaultDependency();
    }

    // Strips the dependency bit so that the queue sees the mode alone: flags 3 become 1 (start
    // now), flags 2 become 0 (hand over).
    int ModeOf(int flags)
    {
        return flags & ~kJobScheduleNoDefaultDependency;
    }
}

int JobQueueThreadCountFor(int requestedCount, int processorCount)
{
    // The subtraction comes before the limits: one processor gives 0, raised to 1, and 300 give
    // 299, cut to 128.
    int count = requestedCount == -1 ? processorCount - 1 : requestedCount;
    if (count > 128)
        count = 128;
    if (count < 1)
        count = 1;
    return count;
}

JobQueue* CreateJobQueue(const char* name, const char* threadName, int threadCount)
{
    // An existing queue wins: the names and thread count of a second call are ignored until
    // DestroyJobSystem has run.
    if (s_MainQueue != nullptr)
        return s_MainQueue;
    CreateJobFreeLists();
    int count = JobQueueThreadCountFor(threadCount, UsableProcessorCount());
    s_MainQueue = new JobQueue(count, kWorkerTempAllocatorBlockSize, Thread::kDefaultAffinityMask, name, threadName);
    return s_MainQueue;
}

void CreateJobSystem()
{
    CreateJobQueue("Velto Job System", "Worker Thread", -1);
    CreateBackgroundWorker(kMemThread);
    if (s_Dispatcher == nullptr)
        s_Dispatcher = VELTO_NEW(JobBatchDispatcher, kMemJobScheduler, 0, -1);
}

void StopJobSystemThreads()
{
    if (s_MainQueue != nullptr)
        s_MainQueue->Shutdown(JobQueue::kStopNow);
    if (BackgroundWorker* worker = GetBackgroundWorker())
        worker->GetQueue()->Shutdown(JobQueue::kDrainThenStop);
}

void DestroyJobSystem()
{
    if (s_Dispatcher != nullptr)
    {
        // Must precede the deletion of the main queue, which receives the jobs kicked here.
        VELTO_DELETE(s_Dispatcher, kMemJobScheduler); // kicks what it still holds
        s_Dispatcher = nullptr;
    }
    DestroyBackgroundWorker();
    delete s_MainQueue;
    s_MainQueue = nullptr;
    DestroyJobFreeLists();
}

bool IsJobQueueCreated() { return s_MainQueue != nullptr; }
JobQueue* GetJobQueue() { return s_MainQueue; }
int GetJobQueueThreadCount() { return s_MainQueue != nullptr ? s_MainQueue->GetThreadCount() : 0; }
JobBatchDispatcher* GetJobBatchDispatcher() { return s_Dispatcher; }

bool RunOneQueuedJob()
{
    if (s_MainQueue == nullptr)
        return false;
    // A ready job is tried first and a deferred group is started only when there is none, so true
    // may mean that no job function has run yet.
    return s_MainQueue->ExecuteOneJob() || s_MainQueue->StartDeferredGroup();
}

void SyncFenceNoClear(const JobFence& fence)
{
    if (fence.group != nullptr && s_MainQueue != nullptr)
        s_MainQueue->WaitForJobGroup(fence.group, fence.tag);
}

void SyncFence(JobFence& fence)
{
    if (fence.group == nullptr)
        return;
    SyncFenceNoClear(fence);
    fence = JobFence();
}

void ClearFenceWithoutSync(JobFence& fence)
{
    fence = JobFence();
}

bool IsFenceDone(const JobFence& fence)
{
    return JobQueue::IsFenceDone(fence);
}

void SyncFences(const JobFence* fences, int count)
{
    if (count <= 0 || s_MainQueue == nullptr)
        return;
    // A group without a function stands for all the fences, so one wait covers them; the caller's
    // fences stay set.
    JobFence all = s_MainQueue->ScheduleDependencies(nullptr, nullptr, fences, count);
    SyncFence(all);
}

void ScheduleJob(JobFence& fence, JobFunc* function, void* userData, int flags)
{
    // Waiting comes first because the assignment below overwrites the only handle this fence has
    // on the old group.
    SyncFence(fence);
    fence = s_MainQueue->ScheduleJob(function, userData, DefaultDependency(flags), ModeOf(flags));
}

void ScheduleJobDepends(JobFence& fence, JobFunc* function, void* userData, const JobFence& dependency, int flags)
{
    // If dependency is the same object as fence, it is empty after this line, but its group has
    // already been waited out, so the order still holds.
    SyncFence(fence);
    fence = s_MainQueue->ScheduleJob(function, userData, dependency, ModeOf(flags));
}

JobFence ScheduleJobWithoutFence(JobFunc* function, void* userData, int flags)
{
    return s_MainQueue->ScheduleJob(function, userData, DefaultDependency(flags), ModeOf(flags));
}

void ScheduleJobForEach(JobFence& fence, JobForEachFunc* function, void* userData, int count, JobFunc* completion, int flags)
{
    SyncFence(fence);
    fence = s_MainQueue->ScheduleJobForEach(function, userData, count, completion, DefaultDependency(flags), ModeOf(flags));
}

void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc* function, void* userData, int count,
                               const JobFence& dependency, JobFunc* completion, int flags)
{
    SyncFence(fence);
    fence = s_MainQueue->ScheduleJobForEach(function, userData, count, completion, dependency, ModeOf(flags));
}

void ScheduleDifferentJobsConcurrent(JobFence& fence, const JobDescription* jobs, int count, const JobFence& dependency, int flags)
{
    // Leaves before SyncFence, so with no jobs the caller's fence is neither waited for nor
    // cleared.
    if (count <= 0)
        return;
    SyncFence(fence);
    fence = s_MainQueue->ScheduleDifferentJobs(jobs, count, dependency, ModeOf(flags));
}

void ScheduleDifferentJobs(JobFence& fence, const JobDescription* jobs, int count, int flags)
{
    ScheduleDifferentJobsConcurrent(fence, jobs, count, DefaultDependency(flags), flags);
}
