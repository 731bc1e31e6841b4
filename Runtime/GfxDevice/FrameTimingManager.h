#pragma once
// The frame-timing manager: made at engine graphics start-up and destroyed at graphics shutdown. No
// GPU timing is captured on these devices, so every query answers 0.
#include <cstdint>

struct FrameTiming
{
    double cpuFrameTime = 0.0;
    double gpuFrameTime = 0.0;
    float heightScale = 0.0f;
    float widthScale = 0.0f;
    uint32_t syncInterval = 0;
    uint64_t cpuTimePresentCalled = 0;
    uint64_t cpuTimeFrameComplete = 0;
};

class FrameTimingManager
{
public:
    virtual ~FrameTimingManager() = default;
    virtual void CaptureFrameTimings() {}
    virtual void FrameEnd() {}
    virtual FrameTiming GetLatestTiming() const { return FrameTiming(); }
    virtual uint64_t GetCpuTimerFrequency() const { return 0; }
    virtual uint64_t GetGpuTimerFrequency() const { return 0; }
};

// Null outside graphics start-up and shutdown.
FrameTimingManager* GetFrameTimingManager();
void CreateFrameTimingManager();
void DestroyFrameTimingManager();
// Graphics start-up's managers: the dynamic-scale manager (first use) and the frame-timing manager.
void CreateFrameManagers();
