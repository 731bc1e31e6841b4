/*
 * Sizes a group of worker threads from a CPU-usage share and drives them through a start and done
 * semaphore pair per thread. Each thread has one heap record holding its job pointer, step
 * function and semaphores. RunJobs fills the records and wakes the threads; WorkerLoop steps its
 * job to the end, clears it and signals done. A thread uses its record until it exits, so
 * DestroyThreads waits for the threads before it frees any record.
 */
#include "Runtime/GI/Enlighten/GIWorkerThreads.h"

#include <algorithm>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Threads/CurrentThread.h"

namespace
{
    // The engine's below-normal priority for workers.
    const int kGIWorkerPriority = 1;
    const char* const kGIWorkerName = "EnlightenWorker";
}

int ComputeThreadCountForUsage(int usagePercent, uint32_t processorCount)
{
    const double fraction = std::clamp(double(usagePercent) / 100.0, 0.0, 1.0);
    // With 8 processors, 45 percent gives 3.6 and is cut to 3; 10 percent gives 0.8, is cut to 0
    // and ends as one worker.
    int64_t count = int64_t(double(processorCount) * fraction);
    count = std::min<int64_t>(count, int64_t(processorCount));
    return count < 2 ? 1 : int(count);
}

int ComputeThreadCount(uint32_t processorCount)
{
    // Without graphics settings the usage stays 0, which still yields one worker.
    int usage = 0;
    if (const GraphicsSettings* settings = GetGraphicsSettingsPtr())
        usage = settings->GetTierSettings(std::clamp(GetGraphicsCaps().activeTier, 0, 2)).realtimeGICPUUsage;
    return ComputeThreadCountForUsage(usage, processorCount);
}

HLRTThreadGroup::HLRTThreadGroup(int threadCount, WorkerStep step) : m_ThreadCount(threadCount), m_Step(step) {}

HLRTThreadGroup::~HLRTThreadGroup() { DestroyThreads(); }

HLRTThreadGroup* HLRTThreadGroup::Create(int threadCount, WorkerStep step) { return VELTO_NEW(HLRTThreadGroup, kMemGI, threadCount, step); }

void HLRTThreadGroup::Release()
{
    HLRTThreadGroup* self = this;
    VELTO_DELETE(self, kMemGI);
}

const Thread* HLRTThreadGroup::GetThread(int index) const
{
    return index >= 0 && size_t(index) < m_Threads.size() ? m_Threads[size_t(index)] : nullptr;
}

void HLRTThreadGroup::CreateThreads()
{
    DestroyThreads();
    const int count = GetNumThreads();
    m_Threads.assign(size_t(count), nullptr);
    m_Records.assign(size_t(count), nullptr);
    for (int i = 0; i < count; ++i)
    {
        m_Threads[size_t(i)] = VELTO_NEW(Thread, kMemGI);
        m_Records[size_t(i)] = VELTO_NEW(WorkerRecord, kMemGI);
    }
    LogPrintf("Setting up %d worker threads for Enlighten.\n", count);
    for (int i = 0; i < count; ++i)
    {
        // The new thread reads its record as soon as it runs, so step, thread pointer and start
        // semaphore are set before Run.
        WorkerRecord& record = *m_Records[size_t(i)];
        record.job = nullptr;
        record.step = m_Step;
        record.thread = m_Threads[size_t(i)];
        record.start.Reset();
        record.thread->SetName(kGIWorkerName);
        record.thread->Run(&HLRTThreadGroup::WorkerLoop, &record, 0, Thread::kDefaultAffinityMask);
    }
}

void HLRTThreadGroup::DestroyThreads()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        Thread* thread = m_Threads[i];
        // A destroyed group keeps its slots as nulls, so a second call, such as the destructor's,
        // has nothing to stop.
        if (thread == nullptr)
            continue;
        // The quit flag is set (with a barrier) before the wake-up, so the woken worker sees it.
        thread->SignalQuit();
        if (i < m_Records.size() && m_Records[i] != nullptr)
            m_Records[i]->start.Signal();
        thread->WaitForExit(true);
    }
    for (Thread*& thread : m_Threads)
    {
        VELTO_DELETE(thread, kMemGI);
        thread = nullptr;
    }
    for (WorkerRecord*& record : m_Records)
    {
        VELTO_DELETE(record, kMemGI);
        record = nullptr;
    }
}

void HLRTThreadGroup::RunJobs(Enlighten::ThreadGroupJob* jobs)
{
    const int count = GetNumThreads();
    if (count <= 0 || m_Records.size() < size_t(count))
        return;
    for (int i = 0; i < count; ++i)
    {
        WorkerRecord& record = *m_Records[size_t(i)];
        record.job = &jobs[i];
        // Reset must come before the wake-up: a quick worker could otherwise signal done first,
        // and the reset would wipe that signal and leave the wait below hanging.
        record.done.Reset();
        record.start.Signal();
    }
    for (int i = 0; i < count; ++i)
        m_Records[size_t(i)]->done.WaitForSignal();
}

void* HLRTThreadGroup::WorkerLoop(void* userData)
{
    WorkerRecord& record = *static_cast<WorkerRecord*>(userData);
    Thread& thread = *record.thread;
    thread.SetPriority(kGIWorkerPriority);
    LogPrintf("  Thread -> id: %llx -> priority: %d \n", static_cast<unsigned long long>(CurrentThreadID()), thread.GetPriority());
    while (!thread.IsQuitSignaled())
    {
        record.start.WaitForSignal();
        if (thread.IsQuitSignaled())
            break;
        if (const Enlighten::ThreadGroupJob* job = record.job)
        {
            // The limiter is asked only after a step that answered true, so a job gets at least
            // one step.
            while (record.step(job->worker, job->threadIndex) && (job->limiter == nullptr || !job->limiter->ShouldStop()))
            {
            }
        }
        // Done comes last because RunJobs may then return and be called again; clearing the job or
        // start later could wipe the next update's job or wake-up. A quit wake-up lost to this
        // reset does no harm, as the loop tests the flag again.
        record.job = nullptr;
        record.start.Reset();
        record.done.Signal();
    }
    return nullptr;
}
