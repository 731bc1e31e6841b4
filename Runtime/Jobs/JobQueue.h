#pragma once
// A queue of job groups and the worker threads that run them.
//
// A group's job list (an AtomicList) holds its job nodes while the group waits to start; once it
// runs, it holds what waits for it (dependant job chains and the nodes of sleeping waiters). The
// list's tag is the group's version: T while waiting, T + 1 running, T + 2 done; the fence of a
// group scheduled at version T is {group, T + 2}. Groups and job nodes are recycled through
// process-wide free lists, so steady-state scheduling allocates nothing.
#include <atomic>
#include <cstddef>
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/AtomicList.h"
#include "Runtime/Threads/JobQueueSemaphore.h"

class AtomicStack;
class AtomicQueue;
class Thread;

// One job: a node of the ready stack, of a group's list or of the free list.
struct JobInfo : AtomicNode
{
    // data[0]: the function, data[1]: the user data, data[2]: the word below.
    enum : uint32_t
    {
        kIndexMask = 0x3FFFFFFF,
        kWithIndex = 1u << 30,  // call the function with the job's index
        kWaiter = 1u << 31,     // not a job: a sleeping waiter; user data is its semaphore
    };
    JobGroup* group;

    void* Function() const { return data[0]; }
    void* UserData() const { return data[1]; }
    uint32_t Word() const { return uint32_t(reinterpret_cast<uintptr_t>(data[2])); }
    void Set(void* function, void* userData, uint32_t word)
    {
        data[0] = function;
        data[1] = userData;
        data[2] = reinterpret_cast<void*>(uintptr_t(word));
    }
    JobInfo* NextJob() const { return static_cast<JobInfo*>(Next()); }
};

struct alignas(16) JobGroup
{
    enum : uint32_t { kDeferredMark = 0x80000000u, kCountMask = 0x7FFFFFFFu };

    AtomicList jobs;
    std::atomic<uint32_t> remaining; // unfinished jobs (+1 for a completion), bit 31: deferred
    JobInfo* lastJob;
    JobFunc* completion;
    void* completionUserData;
    AtomicNode* node;                // payload[0] points back here
    JobFence* dependencies;          // one per job (ScheduleDependencies), under "TempJobAlloc"
    int dependencyCount;
    JobFence dependency;
    int jobCount;                    // jobs without the completion
    int scheduleMode;
    bool isRoot;                     // a queue's root group: depending on it is no dependency

    uint32_t Version() const { return uint32_t(jobs.Tag()); }
};

class JobQueue
{
public:
    enum ShutdownMode { kRunning = 0, kStopNow = 1, kDrainThenStop = 2 };

    JobQueue(int threadCount, size_t tempAllocatorBlockSize, int affinityMask, const char* queueName, const char* threadName);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    JobFence ScheduleJob(JobFunc* function, void* userData, const JobFence& dependency, int mode);
    JobFence ScheduleJobForEach(JobForEachFunc* function, void* userData, int count, JobFunc* completion,
                                const JobFence& dependency, int mode);
    JobFence ScheduleDifferentJobs(const JobDescription* jobs, int count, const JobFence& dependency, int mode);
    // A group that completes when every fence has, then calls completion (when given).
    JobFence ScheduleDependencies(JobFunc* completion, void* userData, const JobFence* fences, int count);

    // Groups are filled by the caller between these two calls.
    JobGroup* CreateJobGroup(int jobCount, const JobFence& dependency);
    JobFence ScheduleGroup(JobGroup* group, int mode);
    // Hands over the groups first..last, linked through their nodes and already marked deferred.
    void ScheduleGroups(JobGroup* first, JobGroup* last);

    void WaitForJobGroup(JobGroup* group, uint32_t tag);
    bool IsGroupDone(JobGroup* group, uint32_t tag) const;

    // Run one ready job, or else start one deferred group, on the calling thread.
    bool ExecuteOneJob();
    bool StartDeferredGroup();

    void SetThreadPriority(int priority);
    void Shutdown(int mode);

    const JobFence& GetDefaultDependency() const { return m_DefaultDependency; }
    int GetThreadCount() const { return m_ThreadCount; }
    const char* GetName() const { return m_QueueName; }
    const char* GetThreadName() const { return m_ThreadName; }
    Thread* GetThreads() { return m_Threads; }
    int GetPendingJobCount() const { return m_PendingJobs.load(); }

    static bool IsRealDependency(const JobFence& fence);
    static bool IsFenceDone(const JobFence& fence);

private:
    static void* WorkerLoopEntry(void* queue);
    void WorkerLoop();
    void ExecuteJob(JobInfo* job, bool clearDeferredMark);
    void CompleteGroup(JobGroup* group);
    void HelpUntilDone(const JobFence& fence);
    void AttachToDependency(JobInfo* first, JobInfo* last, JobFence dependency);
    void StartWaitingGroup(JobGroup* group);
    void ClearDeferredMark(JobGroup* group);
    void PushReady(JobInfo* first, JobInfo* last);
    void WakeWorkers(int jobCount);

    AtomicStack* m_ReadyJobs;
    AtomicQueue* m_DeferredGroups;
    JobFence m_DefaultDependency;
    int m_ThreadCount;
    Thread* m_Threads;
    JobQueueSemaphore m_WakeSemaphore;
    std::atomic<int> m_PendingJobs;
    std::atomic<int> m_ActiveWorkers;
    std::atomic<int> m_ShutdownMode;
    std::atomic<bool> m_ShutdownStarted;
    const char* m_QueueName;
    const char* m_ThreadName;
};

// The process-wide free lists of groups and job nodes, shared by all queues.
void CreateJobFreeLists();
void DestroyJobFreeLists();
