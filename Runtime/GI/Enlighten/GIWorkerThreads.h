#pragma once
// The worker threads the GI kit runs its solver jobs on. The kit creates them when its update
// manager starts, hands each thread one job per update through RunJobs and stops them when it stops
// its worker. Between jobs each thread waits on its own start semaphore; RunJobs waits on every
// thread's done semaphore, so it returns when the whole update's work is finished.
#include <cstdint>
#include <vector>

#include "Platform/GIKit/KitRuntime.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

// Worker count for a CPU-usage percentage on a machine of processorCount processors: the share of
// the processors (truncated), at most all of them, and never fewer than one.
int ComputeThreadCountForUsage(int usagePercent, uint32_t processorCount);
// The same for the active graphics tier's "realtimeGICPUUsage".
int ComputeThreadCount(uint32_t processorCount);

class HLRTThreadGroup : public Enlighten::IThreadGroup
{
public:
    // The step a worker runs its job with: the kit's, or a test's stand-in.
    typedef bool (*WorkerStep)(Enlighten::MultithreadCpuWorker* worker, int32_t threadIndex);

    explicit HLRTThreadGroup(int threadCount, WorkerStep step = &Enlighten::ExecuteWorkerStep);
    ~HLRTThreadGroup() override;
    HLRTThreadGroup(const HLRTThreadGroup&) = delete;
    HLRTThreadGroup& operator=(const HLRTThreadGroup&) = delete;

    // Destroys and frees a group made with Create.
    void Release() override;
    // Starts GetNumThreads threads named "EnlightenWorker" (stopping any running ones first) and
    // logs their count.
    void CreateThreads() override;
    void DestroyThreads() override;
    int32_t GetNumThreads() override { return m_ThreadCount; }
    // Hands job i to thread i and returns when every thread has finished its job: each runs the
    // step while it answers true (more work) and the job's limiter, if any, lets it go on.
    void RunJobs(Enlighten::ThreadGroupJob* jobs) override;

    // A group in GI memory.
    static HLRTThreadGroup* Create(int threadCount, WorkerStep step = &Enlighten::ExecuteWorkerStep);

    // For tests: the threads while they run (null slots after DestroyThreads).
    const Thread* GetThread(int index) const;

private:
    struct WorkerRecord
    {
        Thread* thread = nullptr;
        WorkerStep step = nullptr;
        const Enlighten::ThreadGroupJob* job = nullptr;
        Semaphore start;
        Semaphore done;
    };
    static void* WorkerLoop(void* userData);

    int32_t m_ThreadCount = 1;
    WorkerStep m_Step;
    std::vector<Thread*> m_Threads;
    std::vector<WorkerRecord*> m_Records;
};
