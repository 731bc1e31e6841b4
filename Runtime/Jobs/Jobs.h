#pragma once
// The job system: the main job queue and its worker threads, fences, and the scheduling calls.
//
// Every scheduling call that takes a fence first waits out (and clears) a fence still set in it,
// then keeps the new one. The flags word: kJobScheduleStartNow starts the group on the calling
// thread at once, otherwise the workers start it; kJobScheduleNoDefaultDependency leaves the
// queue's default dependency out.
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/ProcessorCount.h"

class JobQueue;
class JobBatchDispatcher;

// Life cycle: the main queue ("Velto Job System", workers "Worker Thread", processor count - 1),
// the background worker and the global batch dispatcher. The processor count is that of the
// processors the process may run on (UsableProcessorCount).
void CreateJobSystem();
void StopJobSystemThreads(); // main workers stop at once, background workers finish their queue
void DestroyJobSystem();

// The main queue alone. threadCount -1 means processor count - 1; the count is kept within 1..128.
JobQueue* CreateJobQueue(const char* name, const char* threadName, int threadCount);
int JobQueueThreadCountFor(int requestedCount, int processorCount);
bool IsJobQueueCreated();
JobQueue* GetJobQueue();
int GetJobQueueThreadCount(); // 0 without a queue
// Runs one ready job, or starts one deferred group, on the calling thread; false when none.
bool RunOneQueuedJob();
JobBatchDispatcher* GetJobBatchDispatcher();

// Fences.
void SyncFence(JobFence& fence);          // waits (helping with other jobs), then clears it
void SyncFenceNoClear(const JobFence& fence);
void ClearFenceWithoutSync(JobFence& fence);
bool IsFenceDone(const JobFence& fence);
void SyncFences(const JobFence* fences, int count);

// Scheduling on the main queue.
void ScheduleJob(JobFence& fence, JobFunc* function, void* userData, int flags = 0);
void ScheduleJobDepends(JobFence& fence, JobFunc* function, void* userData, const JobFence& dependency, int flags = 0);
JobFence ScheduleJobWithoutFence(JobFunc* function, void* userData, int flags = 0);
// function(userData, i) for every i in 0..count-1, then completion(userData) when given.
void ScheduleJobForEach(JobFence& fence, JobForEachFunc* function, void* userData, int count,
                        JobFunc* completion = nullptr, int flags = 0);
void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc* function, void* userData, int count,
                               const JobFence& dependency, JobFunc* completion = nullptr, int flags = 0);
// One group of count jobs, each with its own function and user data; nothing for count 0.
void ScheduleDifferentJobsConcurrent(JobFence& fence, const JobDescription* jobs, int count,
                                     const JobFence& dependency, int flags = 0);
void ScheduleDifferentJobs(JobFence& fence, const JobDescription* jobs, int count, int flags = 0);
