#pragma once
// Short-lived, CPU-written GPU memory: a pool of shared-storage Metal buffers, one current buffer
// filled with a bump pointer, and frame numbers that tell when the GPU is done with a buffer. A
// buffer that became current in an earlier frame is never filled further; buffers are reused once
// the completed frame number has passed the frame they became current in.
#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "Platform/Metal/MetalLayer.h"
#include "Runtime/Threads/Mutex.h"

namespace metal
{
    // The frame numbers the device's frame code keeps: the current frame and the last completed one.
    struct FrameCounters
    {
        std::atomic<uint32_t> frame{0};
        std::atomic<uint32_t> completed{0};
    };

    struct ScratchBufferRecord
    {
        uint32_t id = 0;
        mtl::BufferRef buffer;
        uint32_t frame = 0;
        uint32_t submittedOffset = 0;
        uint32_t usedOffset = 0;
        uint32_t length = 0;
        uint8_t* contents = nullptr;
    };

    // Records that were current when their scratch buffer went away and the GPU may still read.
    class RetiredScratchBuffers
    {
    public:
        ~RetiredScratchBuffers();
        void Add(ScratchBufferRecord* record);
        // Forced: every record; otherwise, on frames that are a multiple of 10, the reusable ones.
        void Purge(const FrameCounters& counters, bool force);
        size_t Size() const { return m_Records.size(); }

    private:
        Mutex m_Mutex;
        std::vector<ScratchBufferRecord*> m_Records;
    };

    struct ScratchAllocation
    {
        mtl::BufferRef buffer;
        uint8_t* contents = nullptr;
        uint32_t offset = 0;
        uint32_t size = 0;
        uint32_t frame = 0;
    };

    class MetalScratchBuffer
    {
    public:
        MetalScratchBuffer(int id, uint32_t minimumSize, int maximumQueued, int minimumKept, mtl::DeviceRef device, const FrameCounters& counters,
                           RetiredScratchBuffers* retired);
        virtual ~MetalScratchBuffer();
        MetalScratchBuffer(const MetalScratchBuffer&) = delete;
        MetalScratchBuffer& operator=(const MetalScratchBuffer&) = delete;

        // The CPU address of size bytes at the alignment (0: none), filling out when given; null
        // when no buffer can hold them.
        uint8_t* Allocate(uint32_t size, ScratchAllocation* out, uint32_t alignment);
        // Once per frame number, at frame start: the statistics window and the trim.
        void FrameTick();
        // Before a command buffer is submitted: the current buffer's used offset is submitted.
        void Commit();
        // Frees the queue; the current buffer is freed when reusable, else retired.
        void ReleaseAll();

        // Tests.
        size_t QueuedCount() const { return m_Queue.size(); }
        const ScratchBufferRecord* Current() const { return m_Current; }
        const std::deque<ScratchBufferRecord*>& Queue() const { return m_Queue; }
        int TargetQueued() const { return m_TargetQueued; }

    private:
        bool IsReusable(const ScratchBufferRecord& record) const { return record.frame < m_Counters.completed.load(); }
        void SwitchBuffer(uint32_t size);
        bool GiveNewBuffer(ScratchBufferRecord& record, uint32_t size);
        void FreeRecord(ScratchBufferRecord* record);

        int m_ID;
        int m_LabelCounter = -1;
        uint32_t m_LastFrame = 0xFFFFFFFFu;
        uint32_t m_MinimumSize;
        int m_MaximumQueued;
        int m_MinimumKept;
        int m_TargetQueued = 0;
        int m_WindowFrames = 0;
        int m_WindowBuffers = 0;
        int m_BuffersThisFrame = 0;
        int m_AveragePerFrame = 0;
        double m_WindowStart = 0.0;
        int m_LowestFree;
        int m_TickCounter = 0;
        ScratchBufferRecord* m_Current = nullptr;
        std::deque<ScratchBufferRecord*> m_Queue;
        Mutex m_Mutex;
        mtl::DeviceRef m_Device;
        const FrameCounters& m_Counters;
        RetiredScratchBuffers* m_Retired;
    };
}
