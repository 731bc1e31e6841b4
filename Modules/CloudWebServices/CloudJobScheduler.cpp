/*
 * Runs jobs one after another on a queue with a single worker thread. Start creates the queue and
 * remembers the worker's handle; Stop marks the scheduler as stopping, drains the queue, clears
 * the shared state and then deletes the queue. The mutex guards that state but is not held while
 * jobs drain, and the remembered handle lets ScheduleJob tell the worker's follow-up jobs from
 * those of other threads.
 */
#include "Modules/CloudWebServices/CloudJobScheduler.h"

#include <pthread.h>

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Threads/Thread.h"

namespace VeltoEngine
{
namespace CloudWebService
{
    namespace
    {
        const size_t kCloudSchedulerTempBlockSize = 32768;
        const int kCloudSchedulerPriority = 1;

    }

    CloudJobScheduler::CloudJobScheduler() : m_Started(false), m_Stopping(false), m_JobQueue(nullptr), m_HasWorker(false), m_Worker() {}

    CloudJobScheduler::~CloudJobScheduler() { Stop(); }

    bool CloudJobScheduler::Start()
    {
        Mutex::AutoLock lock(m_Mutex);
        // Stays true until Stop has drained the queue, so a Start during the drain is refused and
        // cannot replace the queue pointer.
        if (m_Started)
            return false;
        m_JobQueue = new JobQueue(1, kCloudSchedulerTempBlockSize, Thread::kDefaultAffinityMask, "CloudJobScheduler", "Worker Thread");
        m_JobQueue->SetThreadPriority(kCloudSchedulerPriority);
        // Kept here: the queue forgets its threads while it shuts down, when other threads may ask.
        const PlatformThread& worker = m_JobQueue->GetThreads()[0].GetPlatformThread();
        m_HasWorker = worker.HasHandle();
        m_Worker = worker.GetHandle();
        m_Started = true;
        return true;
    }

    bool CloudJobScheduler::Stop()
    {
        JobQueue* queue;
        {
            Mutex::AutoLock lock(m_Mutex);
            if (!m_Started || m_Stopping)
                return false;
            m_Stopping = true;
            queue = m_JobQueue;
        }
        // Runs without the lock: a draining job may call ScheduleJob, which takes m_Mutex on the
        // worker, and holding it here would leave both threads waiting for each other.
        queue->Shutdown(JobQueue::kDrainThenStop);
        {
            Mutex::AutoLock lock(m_Mutex);
            // Cleared under the lock before the delete, so a later ScheduleJob sees null and
            // returns false and cannot reach a dying queue.
            m_JobQueue = nullptr;
            m_Started = false;
            m_Stopping = false;
            m_HasWorker = false;
        }
        // What a draining job queued after the worker left runs here, still before Stop returns.
        delete queue;
        return true;
    }

    bool CloudJobScheduler::ScheduleJob(JobFunc* function, void* userData)
    {
        Mutex::AutoLock lock(m_Mutex);
        if (m_JobQueue == nullptr || (m_Stopping && !IsWorkerThreadLocked()))
            return false;
        m_JobQueue->ScheduleJob(function, userData, JobFence(), kJobScheduleHandOver | kJobScheduleNoDefaultDependency);
        return true;
    }

    bool CloudJobScheduler::IsStarted() const
    {
        Mutex::AutoLock lock(m_Mutex);
        return m_Started;
    }

    bool CloudJobScheduler::IsWorkerThread() const
    {
        Mutex::AutoLock lock(m_Mutex);
        return IsWorkerThreadLocked();
    }

    // A pthread_t has no portable empty value, so m_HasWorker decides whether m_Worker may be
    // compared. The caller holds m_Mutex.
    bool CloudJobScheduler::IsWorkerThreadLocked() const { return m_HasWorker && pthread_equal(m_Worker, pthread_self()) != 0; }
}
}
