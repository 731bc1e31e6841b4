/*
 * Gives the transform code one table of fence and job functions, backed by the engine's job system
 * unless a table is installed in the transform service record. Running a set of jobs either loops
 * on the calling thread, when no job queue exists, or schedules one small record per job and waits
 * on their fences.
 */
#include "Runtime/Transform/TransformJobBridge.h"

#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transform/TransformServices.h"

namespace
{
    void JobSystemSyncFence(TransformJobFence& fence) { SyncFence(fence); }

    TransformJobFence JobSystemCombineFences(const TransformJobFence* fences, uint32_t count)
    {
        // Past this line a queue exists, so GetJobQueue() can be used below.
        if (count == 0 || !IsJobQueueCreated())
            return TransformJobFence();
        if (count == 1)
            return fences[0];
        // No job function is passed: only the fence that depends on the others is wanted.
        return GetJobQueue()->ScheduleDependencies(nullptr, nullptr, fences, int(count));
    }

    struct JobRecord
    {
        TransformJobFunction job;
        void* userData;
        uint32_t index;
    };

    void RunRecord(void* userData)
    {
        const JobRecord& record = *static_cast<const JobRecord*>(userData);
        record.job(record.userData, record.index);
    }

    void JobSystemRunJobsAndWait(TransformJobFunction job, void* userData, uint32_t count, const TransformJobFence* dependencies)
    {
        if (count == 0)
            return;
        if (!IsJobQueueCreated())
        {
            for (uint32_t i = 0; i < count; ++i)
            {
                if (dependencies != nullptr)
                {
                    // Waiting clears the fence and the caller's array is const, so a copy is
                    // synced.
                    TransformJobFence dependency = dependencies[i];
                    SyncFence(dependency);
                }
                job(userData, i);
            }
            return;
        }
        // One block: a record {job, user data, index} and a fence per job.
        const size_t size = (sizeof(JobRecord) + sizeof(TransformJobFence)) * count;
        char* block = static_cast<char*>(VELTO_MALLOC(kMemTempJobAlloc, size));
        JobRecord* records = reinterpret_cast<JobRecord*>(block);
        TransformJobFence* fences = reinterpret_cast<TransformJobFence*>(block + sizeof(JobRecord) * count);
        {
            JobBatchDispatcher dispatcher;
            for (uint32_t i = 0; i < count; ++i)
            {
                records[i] = JobRecord{ job, userData, i };
                // The block is raw memory, so each fence is constructed before the dispatcher
                // writes to it.
                new (&fences[i]) TransformJobFence();
                dispatcher.ScheduleJob(fences[i], RunRecord, &records[i], dependencies != nullptr ? dependencies[i] : TransformJobFence());
            }
            dispatcher.KickJobs();
        }
        // The jobs read their records from the block, so it may be freed only after this wait.
        SyncFences(fences, int(count));
        VELTO_FREE(kMemTempJobAlloc, block);
    }

    uint32_t JobSystemWorkerThreadCount() { return uint32_t(GetJobQueueThreadCount()); }

    const TransformJobBridge kJobSystem = { JobSystemSyncFence, JobSystemCombineFences, JobSystemRunJobsAndWait, JobSystemWorkerThreadCount };
}

const TransformJobBridge& GetTransformJobBridge()
{
    // Looked up on every call, so a bridge installed later takes effect at the next call.
    const TransformJobBridge* installed = GetTransformServices().jobBridge;
    return installed != nullptr ? *installed : kJobSystem;
}
