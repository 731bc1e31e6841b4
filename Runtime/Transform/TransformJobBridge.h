#pragma once
// The transform code's link to the job system: the fence a hierarchy keeps for the last job that
// works on it, waiting on such a fence, combining fences, and running a set of jobs on worker threads.
//
// By default the engine's job system does the work: each job is scheduled through a batch dispatcher
// after its dependency and the caller waits for all of them; while no job queue exists the jobs run
// one after another on the calling thread. Tests install doubles in the transform service record
// (jobBridge).
#include <cstdint>

#include "Runtime/Jobs/JobTypes.h"

typedef JobFence TransformJobFence;

// job(userData, jobIndex)
typedef void (*TransformJobFunction)(void* userData, uint32_t jobIndex);

struct TransformJobBridge
{
    // Waits until the fence's jobs are done, then clears it.
    void (*syncFence)(TransformJobFence& fence);
    // One fence that is done when all the given fences are done (empty when all are empty).
    TransformJobFence (*combineFences)(const TransformJobFence* fences, uint32_t count);
    // Runs job(userData, i) for every i in [0, count) on worker threads, job i only after
    // dependencies[i] is done (dependencies may be null), and returns when every job has finished.
    void (*runJobsAndWait)(TransformJobFunction job, void* userData, uint32_t count, const TransformJobFence* dependencies);
    // The number of job worker threads (0 when jobs run on the calling thread only).
    uint32_t (*workerThreadCount)();
};

// The installed bridge, or the job system's.
const TransformJobBridge& GetTransformJobBridge();

inline void SyncTransformFence(TransformJobFence& fence)
{
    if (!fence.IsEmpty())
        GetTransformJobBridge().syncFence(fence);
}
