#pragma once
// The job thread of one cloud service: a job queue with a single worker ("CloudJobScheduler",
// thread "Worker Thread") on which the service's event queue, archive and dispatcher run, so that
// their work needs no locks among itself. Stopping drains the queue: jobs already queued still run,
// and none runs after Stop returns.
#include <pthread.h>

#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/Mutex.h"

class JobQueue;

namespace VeltoEngine
{
namespace CloudWebService
{
    class ICloudJobScheduler
    {
    public:
        [[nodiscard]] virtual bool Start() = 0;
        virtual bool Stop() = 0;
        // False when the job could not be queued (the scheduler is stopped or stopping).
        [[nodiscard]] virtual bool ScheduleJob(JobFunc* function, void* userData) = 0;
        virtual ~ICloudJobScheduler() = default;
    };

    class CloudJobScheduler : public ICloudJobScheduler
    {
    public:
        CloudJobScheduler();
        ~CloudJobScheduler() override;
        CloudJobScheduler(const CloudJobScheduler&) = delete;
        CloudJobScheduler& operator=(const CloudJobScheduler&) = delete;

        // False when already started.
        [[nodiscard]] bool Start() override;
        // False when not started. Waits until every queued job has run.
        bool Stop() override;
        // Once Stop has begun, only the worker's own jobs may still queue follow-ups (they run
        // before Stop returns); other threads are refused.
        [[nodiscard]] bool ScheduleJob(JobFunc* function, void* userData) override;

        bool IsStarted() const;
        // True on the scheduler's worker thread.
        bool IsWorkerThread() const;

    private:
        bool IsWorkerThreadLocked() const;

        mutable Mutex m_Mutex;  // the queue pointer against Stop from the main thread
        bool m_Started;
        bool m_Stopping;
        JobQueue* m_JobQueue;
        bool m_HasWorker;
        pthread_t m_Worker;
    };
}
}
