#pragma once
// The worker threads the GI kit runs its solver jobs on. The kit creates them when its update
// manager starts, hands each thread one job per update through RunJobs and stops them when it stops
// its worker. Between jobs each thread waits on its own start semaphore; RunJobs waits on every
// thread's done semaphore, so it returns when the whole update's work is finished.
#include <cstdint>
#include <vector>

#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

// Worker count for a CPU-usage percentage on a machine of processorCount processors: the share of
// the processors (truncated), at most all of them, and never fewer than one.
int ComputeThreadCountForUsage(int usagePercent, uint32_t processorCount);
// The same for the active graphics tier's "realtimeGICPUUsage".
int ComputeThreadCount(uint32_t processorCount);

// Stops a job between two of its steps when its test answers true.
class GIWorkerLimiter
{
public:
    virtual ~GIWorkerLimiter() = default;
    virtual bool ShouldStop() = 0;
};

// One thread's job for one update: the kit's worker object, an optional limiter and the thread's
// index. The step runs while it answers true (more work) and the limiter lets it go on.
struct GIWorkerJob
{
    typedef bool (*StepFunction)(void* worker, int32_t threadIndex);
    StepFunction step = nullptr;
    void* worker = nullptr;
    GIWorkerLimiter* limiter = nullptr;
    int32_t threadIndex = 0;
};

class HLRTThreadGroup
{
public:
    explicit HLRTThreadGroup(int threadCount);
    virtual ~HLRTThreadGroup();
    HLRTThreadGroup(const HLRTThreadGroup&) = delete;
    HLRTThreadGroup& operator=(const HLRTThreadGroup&) = delete;

    // Destroys and frees a group made with Create.
    virtual void Release();
    // Starts GetNumThreads threads named "EnlightenWorker" (stopping any running ones first) and
    // logs their count.
    virtual void CreateThreads();
    virtual void DestroyThreads();
    virtual int GetNumThreads() const { return m_ThreadCount; }
    // Hands job i to thread i and returns when every thread has finished its job. jobs holds
    // GetNumThreads entries.
    virtual void RunJobs(const GIWorkerJob* jobs);

    // A group in GI memory.
    static HLRTThreadGroup* Create(int threadCount);

    // For tests: the threads while they run (null slots after DestroyThreads).
    const Thread* GetThread(int index) const;

private:
    struct WorkerRecord
    {
        Thread* thread = nullptr;
        const GIWorkerJob* job = nullptr;
        Semaphore start;
        Semaphore done;
    };
    static void* WorkerLoop(void* userData);

    int32_t m_ThreadCount = 1;
    std::vector<Thread*> m_Threads;
    std::vector<WorkerRecord*> m_Records;
};
