/*
 * Groups built by the schedule calls are chained through their nodes into a list from m_First to
 * m_Last, while m_PendingJobs counts their jobs. The list goes to the main queue when the limit is
 * reached, when different fences are combined, when KickJobs is called or when the dispatcher is
 * destroyed. The members are plain fields without a lock, so two threads must not use one
 * dispatcher at once.
 */
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"

JobBatchDispatcher::JobBatchDispatcher(int flags, int limit)
    : m_First(nullptr)
    , m_Last(nullptr)
    , m_Limit(limit)
    , m_PendingJobs(0)
{
    JobQueue* queue = GetJobQueue();
    if (!(flags & kJobScheduleNoDefaultDependency) && queue != nullptr)
        m_DefaultDependency = queue->GetDefaultDependency();
    if (limit == kLimitWorkerCount)
    {
        int workers = GetJobQueueThreadCount();
        m_Limit = workers > 1 ? workers : 1;
    }
}

JobBatchDispatcher::~JobBatchDispatcher()
{
    KickJobs();
}

void JobBatchDispatcher::Collect(JobFence& fence, JobGroup* group)
{
    // The mark has to be set before the fence goes out. A thread waiting on that fence may start
    // and finish the group while it is still linked here, and the mark keeps it from being
    // recycled until its node has been dequeued.
    group->remaining.fetch_or(JobGroup::kDeferredMark);
    group->node->SetNext(nullptr);
    if (m_Last != nullptr)
        m_Last->node->SetNext(group->node);
    else
        m_First = group;
    m_Last = group;
    fence = JobFence{group, group->Version() + 2};
    m_PendingJobs += group->jobCount;
    if (m_Limit > 0 && m_PendingJobs >= m_Limit)
        KickJobs();
}

void JobBatchDispatcher::ScheduleJob(JobFence& fence, JobFunc* function, void* userData, const JobFence& dependency)
{
    SyncFence(fence);
    JobGroup* group = GetJobQueue()->CreateJobGroup(1, dependency.group != nullptr ? dependency : m_DefaultDependency);
    group->lastJob->Set(reinterpret_cast<void*>(function), userData, 0);
    Collect(fence, group);
}

void JobBatchDispatcher::ScheduleJobForEach(JobFence& fence, JobForEachFunc* function, void* userData, int count,
                                            JobFunc* completion, const JobFence& dependency)
{
    SyncFence(fence);
    if (count <= 0)
    {
        // No indexed job: the completion alone still runs, after the dependency.
        if (completion != nullptr)
            ScheduleJob(fence, completion, userData, dependency);
        return;
    }
    JobGroup* group = GetJobQueue()->CreateJobGroup(count, dependency.group != nullptr ? dependency : m_DefaultDependency);
    int64_t tag;
    uint32_t index = 0;
    for (JobInfo* job = static_cast<JobInfo*>(group->jobs.Load(tag)); job != nullptr; job = job->NextJob())
        job->Set(reinterpret_cast<void*>(function), userData, JobInfo::kWithIndex | index++);
    if (completion != nullptr)
    {
        group->completion = completion;
        group->completionUserData = userData;
        // Counts the completion as one more unfinished job, so 4 jobs give 5. This store has to
        // come before Collect, whose deferred mark it would otherwise erase.
        group->remaining.store(uint32_t(count) + 1);
    }
    Collect(fence, group);
}

void JobBatchDispatcher::ScheduleDependencies(JobFence& outFence, const JobFence* fences, int count)
{
    if (count <= 0)
    {
        outFence = JobFence();
        return;
    }
    // With equal fences, or just one, no new group is needed: the common fence already completes
    // at the right time.
    bool allEqual = true;
    for (int i = 1; i < count && allEqual; ++i)
        allEqual = fences[i] == fences[0];
    if (allEqual)
    {
        outFence = fences[0];
        return;
    }
    KickJobs();
    outFence = GetJobQueue()->ScheduleDependencies(nullptr, nullptr, fences, count);
}

void JobBatchDispatcher::KickJobs()
{
    if (m_First != nullptr && m_PendingJobs > 0)
        GetJobQueue()->ScheduleGroups(m_First, m_Last);
    m_First = nullptr;
    m_Last = nullptr;
    m_PendingJobs = 0;
}
