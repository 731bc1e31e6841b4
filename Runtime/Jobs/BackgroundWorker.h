#pragma once
// Low-priority background work: a job queue of 16 threads at priority 0, plus a queue of callbacks
// that worker threads hand to the main thread, which runs them at its main-thread-jobs step.
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Memory/MemoryLabels.h"

class JobQueue;
class AtomicQueue;
class AtomicStack;

class BackgroundWorker
{
public:
    enum { kThreadCount = 16, kTempAllocatorBlockSize = 32768, kThreadPriority = 0 };

    explicit BackgroundWorker(MemLabelId label);
    ~BackgroundWorker(); // finishes queued work; callbacks not yet run are dropped
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    JobFence ScheduleJob(JobFunc* function, void* userData, const JobFence& dependency = JobFence());
    // From any thread; runs on the main thread, in queue order.
    void QueueMainThreadCallback(JobFunc* callback, void* userData);
    void RunMainThreadCallbacks();

    JobQueue* GetQueue() { return m_Queue; }
    MemLabelId GetLabel() const { return m_Label; }

private:
    JobQueue* m_Queue;
    MemLabelId m_Label;
    AtomicQueue* m_MainThreadCallbacks;
    AtomicStack* m_FreeCallbackNodes;
};

void CreateBackgroundWorker(MemLabelId label);
void DestroyBackgroundWorker();
BackgroundWorker* GetBackgroundWorker();
