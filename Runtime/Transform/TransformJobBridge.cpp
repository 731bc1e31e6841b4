#include "Runtime/Transform/TransformJobBridge.h"

#include <thread>
#include <vector>

namespace
{
    void StandInSyncFence(TransformJobFence& fence) { fence = TransformJobFence(); }

    TransformJobFence StandInCombineFences(const TransformJobFence*, uint32_t) { return TransformJobFence(); }

    void StandInRunJobsAndWait(TransformJobFunction job, void* userData, uint32_t count, const TransformJobFence*)
    {
        if (count == 0)
            return;
        std::vector<std::thread> threads;
        threads.reserve(count - 1);
        for (uint32_t i = 1; i < count; ++i)
            threads.emplace_back(job, userData, i);
        job(userData, 0);
        for (std::thread& t : threads)
            t.join();
    }

    uint32_t StandInWorkerThreadCount()
    {
        unsigned n = std::thread::hardware_concurrency();
        if (n > 129)
            n = 129;
        return n > 1 ? n - 1 : 1;
    }

    const TransformJobBridge kStandIn = { StandInSyncFence, StandInCombineFences, StandInRunJobsAndWait, StandInWorkerThreadCount };
    const TransformJobBridge* gBridge = &kStandIn;
}

void SetTransformJobBridge(const TransformJobBridge* bridge) { gBridge = bridge != nullptr ? bridge : &kStandIn; }

const TransformJobBridge& GetTransformJobBridge() { return *gBridge; }

uint32_t ConfigureTransformJobRanges(TransformJobRange* ranges, uint32_t itemCount, uint32_t minItemsPerJob)
{
    if (itemCount == 0)
        return 0;
    if (minItemsPerJob == 0)
        minItemsPerJob = 1;
    const uint32_t workers = gBridge->workerThreadCount();
    uint32_t jobCount = 1;
    if (workers > 0)
    {
        const uint32_t byItems = (itemCount + minItemsPerJob - 1) / minItemsPerJob;
        jobCount = 2 * workers + 2;
        if (byItems < jobCount)
            jobCount = byItems;
        if (jobCount > kMaxTransformJobRanges)
            jobCount = kMaxTransformJobRanges;
    }
    const uint32_t perJob = (itemCount + jobCount - 1) / jobCount;
    const uint32_t rangeCount = (itemCount + perJob - 1) / perJob;
    for (uint32_t i = 0; i < rangeCount; ++i)
    {
        ranges[i].start = i * perJob;
        ranges[i].count = i + 1 < rangeCount ? perJob : itemCount - i * perJob;
    }
    return rangeCount;
}
