/*
 * Job groups pass from a waiting state through a ready stack to the threads that run them.
 * Scheduling starts a group at once or puts it on the deferred queue, which a worker turns to when
 * no job is ready. Starting a group takes the job chain out of its list and raises its version, so
 * one thread wins; the chain goes to the ready stack or into the list of the group it depends on.
 * The last job to finish raises the version again and releases what waited there. Waiting threads
 * run ready jobs meanwhile.
 */
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <sched.h>

namespace
{
    AtomicStack* s_GroupFreeList = nullptr;
    AtomicStack* s_JobFreeList = nullptr;

    // The semaphore the main thread sleeps on while it waits for a group.
    thread_local Semaphore* t_WaitSemaphore = nullptr;

    JobInfo* AllocateJobNode()
    {
        if (AtomicNode* node = s_JobFreeList->Pop())
            return static_cast<JobInfo*>(node);
        void* memory = VELTO_MALLOC_ALIGNED(kMemThread, sizeof(JobInfo), 16);
        return new (memory) JobInfo();
    }

    void ReleaseJobNode(JobInfo* job)
    {
        s_JobFreeList->Push(job);
    }

    // A group is not itself a node: it travels on stacks and queues through a separate node whose
    // data[0] points to it. Init runs for fresh memory alone. A recycled group keeps its version,
    // so fences from its earlier use still read as done.
    JobGroup* AllocateGroup()
    {
        if (AtomicNode* node = s_GroupFreeList->Pop())
        {
            JobGroup* group = static_cast<JobGroup*>(node->Data(0));
            group->node = node;
            return group;
        }
        void* memory = VELTO_MALLOC_ALIGNED(kMemThread, sizeof(JobGroup), 16);
        JobGroup* group = new (memory) JobGroup();
        group->jobs.Init();
        AtomicNode* node = static_cast<AtomicNode*>(VELTO_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16));
        *node = AtomicNode();
        node->data[0] = group;
        group->node = node;
        return group;
    }

    // The group's memory is kept for reuse instead of being freed, so IsFenceDone can still read
    // the version of a group that finished long ago. The caller must be the last holder of the
    // group.
    void ReleaseGroup(JobGroup* group)
    {
        if (group->dependencies != nullptr)
        {
            VELTO_FREE(kMemTempJobAlloc, group->dependencies);
            group->dependencies = nullptr;
            group->dependencyCount = 0;
        }
        s_GroupFreeList->Push(group->node);
    }

    inline void YieldProcessor()
    {
        sched_yield();
    }
}

void CreateJobFreeLists()
{
    if (s_GroupFreeList == nullptr)
        s_GroupFreeList = CreateAtomicStack();
    if (s_JobFreeList == nullptr)
        s_JobFreeList = CreateAtomicStack();
}

// Frees what lies in the lists at this moment, so it belongs after the last queue is destroyed: a
// queue's destructor still returns groups and nodes to them. The wait semaphore is thread-local,
// so the one freed is that of the calling thread.
void DestroyJobFreeLists()
{
    if (s_GroupFreeList != nullptr)
    {
        while (AtomicNode* node = s_GroupFreeList->Pop())
        {
            VELTO_FREE(kMemThread, node->data[0]);
            VELTO_FREE(kMemThread, node);
        }
        DestroyAtomicStack(s_GroupFreeList);
        s_GroupFreeList = nullptr;
    }
    if (s_JobFreeList != nullptr)
    {
        while (AtomicNode* node = s_JobFreeList->Pop())
            VELTO_FREE(kMemThread, node);
        DestroyAtomicStack(s_JobFreeList);
        s_JobFreeList = nullptr;
    }
    if (t_WaitSemaphore != nullptr)
    {
        VELTO_DELETE(t_WaitSemaphore, kMemThread);
        t_WaitSemaphore = nullptr;
    }
}

JobQueue::JobQueue(int threadCount, size_t tempAllocatorBlockSize, int affinityMask, const char* queueName, const char* threadName)
    : m_ReadyJobs(nullptr)
    , m_DeferredGroups(nullptr)
    , m_ThreadCount(threadCount)
    , m_Threads(nullptr)
    , m_WakeSemaphore(threadCount)
    , m_PendingJobs(0)
    , m_ActiveWorkers(0)
    , m_ShutdownMode(kRunning)
    , m_ShutdownStarted(false)
    , m_QueueName(queueName)
    , m_ThreadName(threadName)
{
    CreateJobFreeLists();
    m_ReadyJobs = CreateAtomicStack();
    m_DeferredGroups = CreateAtomicQueue(kMemThread);

    // The root group has no jobs and is not started, so its version stays two below the tag of its
    // fence. The isRoot flag makes IsFenceDone report it as done all the same, and makes
    // IsRealDependency ignore it.
    JobGroup* root = CreateJobGroup(0, JobFence());
    root->isRoot = true;
    m_DefaultDependency = JobFence{root, root->Version() + 2};

    m_Threads = new Thread[threadCount];
    for (int i = 0; i < threadCount; ++i)
    {
        m_Threads[i].SetName(threadName);
        m_Threads[i].SetTempAllocatorBlockSize(tempAllocatorBlockSize);
        m_Threads[i].Run(&JobQueue::WorkerLoopEntry, this, 0, affinityMask);
    }
}

JobQueue::~JobQueue()
{
    // After the join no worker competes for the remaining work. Shutdown also sets m_ThreadCount
    // to 0, so WakeWorkers signals nothing while the rest runs on this thread.
    Shutdown(kStopNow);
    // Work still queued runs here, so that nothing waits forever and no group is lost.
    while (ExecuteOneJob() || StartDeferredGroup())
    {
    }
    DestroyAtomicQueue(m_DeferredGroups, kMemThread);
    DestroyAtomicStack(m_ReadyJobs);
}

bool JobQueue::IsRealDependency(const JobFence& fence)
{
    return fence.group != nullptr && !fence.group->isRoot;
}

bool JobQueue::IsFenceDone(const JobFence& fence)
{
    JobGroup* group = fence.group;
    if (group == nullptr)
        return true;
    // For a group scheduled at version 6 the tag is 8: version 6 means waiting, 7 running, and 8
    // or anything else done, since a recycled group counts on from there. Unsigned subtraction
    // keeps this right when the version wraps around.
    uint32_t version = group->Version();
    if (version == fence.tag - 2 || version == fence.tag - 1)
        return group->isRoot;
    return true;
}

bool JobQueue::IsGroupDone(JobGroup* group, uint32_t tag) const
{
    return IsFenceDone(JobFence{group, tag});
}

// Prepares a group that is not yet published. The nodes are chained in index order and lastJob
// keeps the tail, so the whole chain can later be pushed without walking it. The caller fills in
// the functions and then schedules the group.
JobGroup* JobQueue::CreateJobGroup(int jobCount, const JobFence& dependency)
{
    JobGroup* group = AllocateGroup();
    JobInfo* first = nullptr;
    JobInfo* last = nullptr;
    for (int i = 0; i < jobCount; ++i)
    {
        JobInfo* job = AllocateJobNode();
        job->group = group;
        job->Set(nullptr, nullptr, 0);
        job->SetNext(nullptr);
        if (first == nullptr)
            first = job;
        else
            last->SetNext(job);
        last = job;
    }
    group->lastJob = last;
    group->completion = nullptr;
    group->completionUserData = nullptr;
    group->dependencies = nullptr;
    group->dependencyCount = 0;
    group->dependency = dependency;
    group->jobCount = jobCount;
    group->scheduleMode = 0;
    group->isRoot = false;
    group->remaining.store(uint32_t(jobCount));
    // Keeps the tag the group came with. Starting again from 0 could make an old fence match once
    // more and look unfinished.
    group->jobs.Set(first, group->jobs.Tag());
    return group;
}

namespace
{
    JobInfo* FirstJob(JobGroup* group)
    {
        int64_t tag;
        return static_cast<JobInfo*>(group->jobs.Load(tag));
    }
}

JobFence JobQueue::ScheduleJob(JobFunc* function, void* userData, const JobFence& dependency, int mode)
{
    JobGroup* group = CreateJobGroup(1, dependency);
    group->lastJob->Set(reinterpret_cast<void*>(function), userData, 0);
    return ScheduleGroup(group, mode);
}

JobFence JobQueue::ScheduleJobForEach(JobForEachFunc* function, void* userData, int count, JobFunc* completion,
                                      const JobFence& dependency, int mode)
{
    if (count <= 0)
    {
        // No indexed job: the completion alone still runs, after the dependency.
        if (completion == nullptr)
            return JobFence();
        return ScheduleJob(completion, userData, dependency, mode);
    }
    JobGroup* group = CreateJobGroup(count, dependency);
    uint32_t index = 0;
    for (JobInfo* job = FirstJob(group); job != nullptr; job = job->NextJob())
        job->Set(reinterpret_cast<void*>(function), userData, JobInfo::kWithIndex | index++);
    if (completion != nullptr)
    {
        group->completion = completion;
        group->completionUserData = userData;
        // One more than the number of jobs: with 3 jobs the count starts at 4, the job that lowers
        // it to 1 runs the completion, and that lowers it to 0.
        group->remaining.store(uint32_t(count) + 1);
    }
    return ScheduleGroup(group, mode);
}

JobFence JobQueue::ScheduleDifferentJobs(const JobDescription* jobs, int count, const JobFence& dependency, int mode)
{
    if (count <= 0)
        return JobFence();
    JobGroup* group = CreateJobGroup(count, dependency);
    int i = 0;
    for (JobInfo* job = FirstJob(group); job != nullptr; job = job->NextJob(), ++i)
        job->Set(reinterpret_cast<void*>(jobs[i].function), jobs[i].userData, 0);
    return ScheduleGroup(group, mode);
}

JobFence JobQueue::ScheduleGroup(JobGroup* group, int mode)
{
    if (group == nullptr || group->jobCount <= 0)
        return JobFence();

    // Read before the group is published: without a deferred mark it may finish and be recycled at
    // any moment after its jobs are pushed. The pending count is raised early too, because
    // ExecuteJob lowers it.
    int64_t version = group->jobs.Tag();
    int jobCount = group->jobCount;
    m_PendingJobs.fetch_add(jobCount);
    group->scheduleMode = mode;

    if (mode == kJobScheduleStartNow)
    {
        JobInfo* last = group->lastJob;
        JobFence dependency = group->dependency;
        JobInfo* first = static_cast<JobInfo*>(group->jobs.Clear(version + 1));
        if (IsRealDependency(dependency))
            AttachToDependency(first, last, dependency);
        else
            PushReady(first, last);
    }
    else
    {
        AtomicNode* node = group->node;
        // The queue holds the node even if a waiting thread starts and finishes the group first.
        // The mark makes the last job leave the recycling to the thread that dequeues the node.
        group->remaining.fetch_or(JobGroup::kDeferredMark);
        m_DeferredGroups->Enqueue(node);
    }

    WakeWorkers(jobCount);
    return JobFence{group, uint32_t(version + 2)};
}

void JobQueue::ScheduleGroups(JobGroup* first, JobGroup* last)
{
    int jobCount = 0;
    // The links are walked before the hand-over, because once the groups are enqueued a worker may
    // dequeue, run and recycle them.
    for (AtomicNode* node = first->node;; node = node->Next())
    {
        JobGroup* group = static_cast<JobGroup*>(node->Data(0));
        group->scheduleMode = kJobScheduleHandOver;
        jobCount += group->jobCount;
        if (group == last)
            break;
    }
    m_PendingJobs.fetch_add(jobCount);
    m_DeferredGroups->EnqueueAll(first->node, last->node);
    WakeWorkers(jobCount);
}

JobFence JobQueue::ScheduleDependencies(JobFunc* completion, void* userData, const JobFence* fences, int count)
{
    if (count <= 0)
    {
        if (completion == nullptr)
            return JobFence();
        return ScheduleJob(completion, userData, JobFence(), kJobScheduleStartNow);
    }

    JobGroup* group = CreateJobGroup(count, JobFence());
    group->dependencies = static_cast<JobFence*>(VELTO_MALLOC(kMemTempJobAlloc, sizeof(JobFence) * size_t(count)));
    group->dependencyCount = count;
    for (int i = 0; i < count; ++i)
        group->dependencies[i] = fences[i];
    uint32_t index = 0;
    // These jobs have no function. The index in the word picks the fence a job waits for, both
    // below and again in ExecuteJob. With three fences and a completion the count is 4, so the
    // completion runs once the last of the three jobs is through.
    for (JobInfo* job = FirstJob(group); job != nullptr; job = job->NextJob())
        job->Set(nullptr, nullptr, index++);
    if (completion != nullptr)
    {
        group->completion = completion;
        group->completionUserData = userData;
        group->remaining.store(uint32_t(count) + 1);
    }

    int64_t version = group->jobs.Tag();
    m_PendingJobs.fetch_add(count);
    group->scheduleMode = kJobScheduleStartNow;
    JobInfo* job = static_cast<JobInfo*>(group->jobs.Clear(version + 1));
    // Once its last job is attached the group may complete at any time: read nothing of it after.
    while (job != nullptr)
    {
        JobInfo* next = job->NextJob();
        JobFence dependency = group->dependencies[job->Word() & JobInfo::kIndexMask];
        AttachToDependency(job, job, dependency);
        job = next;
    }
    WakeWorkers(count);
    return JobFence{group, uint32_t(version + 2)};
}

void JobQueue::PushReady(JobInfo* first, JobInfo* last)
{
    m_ReadyJobs->PushAll(first, last);
}

void JobQueue::WakeWorkers(int jobCount)
{
    int count = jobCount < m_ThreadCount ? jobCount : m_ThreadCount;
    if (count > 0)
        m_WakeSemaphore.Signal(count);
}

// Take group 3 depending on group 2, and 2 on group 1, none of them started. The chain of 3 goes
// into the list of 2, the chain of 2 is carried on into the list of 1, and the chain of 1 ends on
// the ready stack. The loop does this without recursion, however long the row of dependencies is.
void JobQueue::AttachToDependency(JobInfo* first, JobInfo* last, JobFence dependency)
{
    for (;;)
    {
        if (!IsRealDependency(dependency))
        {
            PushReady(first, last);
            return;
        }
        JobGroup* group = dependency.group;
        int64_t tag;
        AtomicNode* groupFirst = group->jobs.Load(tag);
        uint32_t version = uint32_t(tag);

        if (version == dependency.tag - 1)
        {
            // Running: wait in its list. If it completed meanwhile, look again (it is done).
            if (group->jobs.Add(first, last, tag))
                return;
            continue;
        }
        if (version == dependency.tag - 2 && groupFirst != nullptr)
        {
            // Not started yet: start it on the way, wait in its list, and carry its own jobs on
            // to its dependency.
            JobInfo* groupChain = static_cast<JobInfo*>(group->jobs.ClearIfUnchanged(groupFirst, tag));
            if (groupChain == nullptr)
                continue;
            // None of this group's jobs is on the ready stack yet, so it cannot finish and these
            // fields are still valid.
            JobInfo* groupLast = group->lastJob;
            JobFence groupDependency = group->dependency;
            if (!group->jobs.Add(first, last, tag + 1))
                PushReady(first, last);
            first = groupChain;
            last = groupLast;
            dependency = groupDependency;
            continue;
        }
        // Done (or recycled since).
        PushReady(first, last);
        return;
    }
}

void JobQueue::StartWaitingGroup(JobGroup* group)
{
    int64_t tag;
    AtomicNode* first = group->jobs.Load(tag);
    if ((tag & 1) != 0 || first == nullptr)
        return;
    JobInfo* chain = static_cast<JobInfo*>(group->jobs.ClearIfUnchanged(first, tag));
    if (chain == nullptr)
        return;
    JobInfo* last = group->lastJob;
    JobFence dependency = group->dependency;
    int jobCount = group->jobCount;
    if (IsRealDependency(dependency))
        AttachToDependency(chain, last, dependency);
    else
        PushReady(chain, last);
    WakeWorkers(jobCount);
}

void JobQueue::ClearDeferredMark(JobGroup* group)
{
    // Dropping the mark and reading the count is one atomic step, so either this thread or the
    // group's last job finds itself the last holder, never both. If jobs are still unfinished, the
    // last of them recycles the group.
    uint32_t remaining = group->remaining.fetch_and(JobGroup::kCountMask) & JobGroup::kCountMask;
    if (remaining != 0)
        return;
    // Finished as well: wait for its last job to mark it done, then recycle it.
    while ((group->Version() & 1) != 0)
        YieldProcessor();
    ReleaseGroup(group);
}

bool JobQueue::ExecuteOneJob()
{
    AtomicNode* node = m_ReadyJobs->Pop();
    if (node == nullptr)
        return false;
    ExecuteJob(static_cast<JobInfo*>(node), false);
    return true;
}

bool JobQueue::StartDeferredGroup()
{
    AtomicNode* node = m_DeferredGroups->Dequeue();
    if (node == nullptr)
        return false;
    JobGroup* group = static_cast<JobGroup*>(node->Data(0));
    group->node = node; // the queue keeps the node the group was enqueued with

    int64_t tag;
    AtomicNode* first = group->jobs.Load(tag);
    if ((tag & 1) == 0 && first != nullptr)
    {
        if (JobInfo* chain = static_cast<JobInfo*>(group->jobs.ClearIfUnchanged(first, tag)))
        {
            JobInfo* last = group->lastJob;
            JobFence dependency = group->dependency;
            if (IsRealDependency(dependency))
            {
                AttachToDependency(chain, last, dependency);
                ClearDeferredMark(group);
            }
            else
            {
                // The other jobs are pushed first so that workers can take them while this thread
                // runs one. That one is still unfinished, which keeps the group from being
                // recycled.
                if (JobInfo* rest = chain->NextJob())
                    PushReady(rest, last);
                // The first job runs here without passing over the ready stack, and the true
                // argument lets it drop the deferred mark together with its own count. With 4
                // jobs, 0x80000004 becomes 3 in a single subtraction.
                ExecuteJob(chain, true);
            }
            return true;
        }
    }
    // Someone else started it meanwhile.
    ClearDeferredMark(group);
    return true;
}

// Runs ready jobs instead of blocking, since the work waited for may itself be on the ready stack
// with no other thread free to take it. Jobs run here nest on the stack of the job that is
// waiting.
void JobQueue::HelpUntilDone(const JobFence& fence)
{
    while (!IsFenceDone(fence))
    {
        if (!ExecuteOneJob())
            YieldProcessor();
    }
}

void JobQueue::ExecuteJob(JobInfo* job, bool clearDeferredMark)
{
    m_PendingJobs.fetch_sub(1);
    JobGroup* group = job->group;
    uint32_t word = job->Word();

    // Everything of the group is read before this job counts as finished: once the others are,
    // the group may be recycled.
    JobFunc* completion = group->completion;
    void* completionUserData = group->completionUserData;
    JobFence dependency = group->dependencies != nullptr ? group->dependencies[word & JobInfo::kIndexMask] : group->dependency;

    if (IsRealDependency(dependency) && !IsFenceDone(dependency))
        HelpUntilDone(dependency);

    if (void* function = job->Function())
    {
        if (word & JobInfo::kWithIndex)
            reinterpret_cast<JobForEachFunc*>(function)(job->UserData(), word & JobInfo::kIndexMask);
        else
            reinterpret_cast<JobFunc*>(function)(job->UserData());
    }
    ReleaseJobNode(job);

    uint32_t subtract = 1u + (clearDeferredMark ? uint32_t(JobGroup::kDeferredMark) : 0u);
    uint32_t remaining = group->remaining.fetch_sub(subtract) - subtract;
    // One job alone sees the count reach 1, so the completion runs once, after the functions of
    // all the group's jobs have returned. Its own share of the count keeps the group from
    // completing while it runs.
    if (completion != nullptr && (remaining & JobGroup::kCountMask) == 1)
    {
        completion(completionUserData);
        remaining = group->remaining.fetch_sub(1) - 1;
    }
    if ((remaining & JobGroup::kCountMask) != 0)
        return;

    // The group is complete: mark it done and release what waited for it.
    int64_t version = group->jobs.Tag();
    // Takes the waiters and moves the version from running to done together. An Add that still
    // expects the old version then fails, so no waiter is left behind in the list of a finished
    // group.
    AtomicNode* waiting = group->jobs.Clear(version + 1);
    if (remaining == 0)
        ReleaseGroup(group); // no deferred mark: nobody else holds it

    JobInfo* readyFirst = nullptr;
    JobInfo* readyLast = nullptr;
    int readyCount = 0;
    for (AtomicNode* node = waiting; node != nullptr;)
    {
        JobInfo* waiter = static_cast<JobInfo*>(node);
        node = node->Next();
        if (waiter->Word() & JobInfo::kWaiter)
        {
            static_cast<Semaphore*>(waiter->UserData())->Signal();
            ReleaseJobNode(waiter);
            continue;
        }
        if (readyFirst == nullptr)
            readyFirst = waiter;
        else
            readyLast->SetNext(waiter);
        readyLast = waiter;
        ++readyCount;
    }
    if (readyFirst != nullptr)
    {
        PushReady(readyFirst, readyLast);
        WakeWorkers(readyCount);
    }
}

void JobQueue::WaitForJobGroup(JobGroup* group, uint32_t tag)
{
    if (group == nullptr || group->isRoot)
        return;
    // The loop below takes every version except the running one as a reason to return, so a group
    // that is still waiting has to be started first.
    if (group->Version() == tag - 2)
        StartWaitingGroup(group);

    for (;;)
    {
        int64_t version = group->jobs.Tag();
        if (uint32_t(version) != tag - 1)
            return;
        if (ExecuteOneJob())
            continue;
        if (CurrentThreadIsMainThread())
        {
            // Sleep until the group's last job wakes us; only while the group still runs.
            if (t_WaitSemaphore == nullptr)
                t_WaitSemaphore = VELTO_NEW(Semaphore, kMemThread);
            JobInfo* waiter = AllocateJobNode();
            waiter->group = group;
            waiter->Set(nullptr, t_WaitSemaphore, JobInfo::kWaiter);
            // Add succeeds just while the version is unchanged. If the last job was quicker,
            // nobody would signal, so the node goes back and the loop reads the new version. On
            // success ExecuteJob signals the semaphore and recycles the node.
            if (group->jobs.Add(waiter, waiter, version))
                t_WaitSemaphore->WaitForSignal();
            else
                ReleaseJobNode(waiter);
        }
        else
        {
            YieldProcessor();
        }
    }
}

void* JobQueue::WorkerLoopEntry(void* queue)
{
    static_cast<JobQueue*>(queue)->WorkerLoop();
    return nullptr;
}

void JobQueue::WorkerLoop()
{
    m_ActiveWorkers.fetch_add(1);
    int idleRounds = 0;
    while (m_ShutdownMode.load() != kStopNow)
    {
        if (ExecuteOneJob() || StartDeferredGroup())
        {
            idleRounds = 0;
            continue;
        }
        if (m_ShutdownMode.load() == kDrainThenStop)
            break;
        // With 8 jobs pending and 3 workers awake, this one stays up for at most 10 rounds; with 2
        // pending it goes to sleep at once. Only finding work resets idleRounds, so a worker that
        // used up its rounds and is woken for nothing sleeps again directly.
        if (m_PendingJobs.load() >= m_ActiveWorkers.load() && idleRounds < 10)
        {
            // Jobs are pending but not runnable yet: give the processor away, stay awake.
            ++idleRounds;
            Thread::Sleep(0);
            continue;
        }
        m_ActiveWorkers.fetch_sub(1);
        m_WakeSemaphore.WaitForSignal();
        m_ActiveWorkers.fetch_add(1);
    }
    m_ActiveWorkers.fetch_sub(1);
}

void JobQueue::SetThreadPriority(int priority)
{
    for (int i = 0; i < m_ThreadCount; ++i)
        m_Threads[i].SetPriority(priority);
}

void JobQueue::Shutdown(int mode)
{
    bool expected = false;
    if (!m_ShutdownStarted.compare_exchange_strong(expected, true))
        return;
    // The mode is stored before the signals so that a woken worker finds it and leaves. A worker
    // that has seen a stop mode does not sleep again, so one signal per worker is enough.
    m_ShutdownMode.store(mode);
    m_WakeSemaphore.Signal(m_ThreadCount);
    for (int i = 0; i < m_ThreadCount; ++i)
        m_Threads[i].WaitForExit(true);
    delete[] m_Threads;
    m_Threads = nullptr;
    m_ThreadCount = 0;
    if (m_DefaultDependency.group != nullptr)
    {
        ReleaseGroup(m_DefaultDependency.group);
        m_DefaultDependency = JobFence();
    }
}
