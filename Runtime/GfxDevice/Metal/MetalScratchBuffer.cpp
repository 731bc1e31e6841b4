/*
 * Serves CPU-written GPU memory by bumping an offset through the current record. Allocate calls
 * SwitchBuffer when the frame number has changed or the request does not fit; that queues the old
 * record at the back and takes a reusable one from the front or makes a new one. FrameTick
 * measures how many buffers a frame takes, which sets how long the queue must be before reuse
 * starts, and frees the surplus. Each record has one owner at a time, the current pointer, the
 * queue or the retired list, and whoever holds it last deletes it.
 */
#include "Runtime/GfxDevice/Metal/MetalScratchBuffer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "Runtime/Memory/MemoryMacros.h"

namespace metal
{
    namespace
    {
        double SecondsSinceStartup()
        {
            // The function-local static is set by the first call, so times count from that call
            // and not from process start.
            static const std::chrono::steady_clock::time_point s_Start = std::chrono::steady_clock::now();
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - s_Start).count();
        }

        uint32_t NextPowerOfTwo(uint32_t value)
        {
            // Zero gives 1 and 5000 gives 8192. The loop stops at 0x80000000 because another shift
            // would make power 0 and never end; larger values come back unrounded.
            uint32_t power = 1;
            while (power < value && power != 0x80000000u)
                power <<= 1;
            return power < value ? value : power;
        }
    }

    RetiredScratchBuffers::~RetiredScratchBuffers()
    {
        for (ScratchBufferRecord* record : m_Records)
            VELTO_DELETE(record, kMemGfxDevice);
    }

    void RetiredScratchBuffers::Add(ScratchBufferRecord* record)
    {
        Mutex::AutoLock lock(m_Mutex);
        m_Records.push_back(record);
    }

    void RetiredScratchBuffers::Purge(const FrameCounters& counters, bool force)
    {
        Mutex::AutoLock lock(m_Mutex);
        if (!force && counters.frame.load() % 10 != 0)
            return;
        const uint32_t completed = counters.completed.load();
        // The predicate deletes the records it rejects, so the erase below only drops pointer
        // slots that must not be read again.
        auto kept = std::remove_if(m_Records.begin(), m_Records.end(), [&](ScratchBufferRecord* record) {
            // The same rule as IsReusable: with completed at 7, a record of frame 6 goes and one
            // of frame 7 stays.
            if (!force && record->frame >= completed)
                return false;
            VELTO_DELETE(record, kMemGfxDevice);
            return true;
        });
        m_Records.erase(kept, m_Records.end());
    }

    MetalScratchBuffer::MetalScratchBuffer(int id, uint32_t minimumSize, int maximumQueued, int minimumKept, mtl::DeviceRef device, const FrameCounters& counters,
                                           RetiredScratchBuffers* retired)
        : m_ID(id), m_MinimumSize(minimumSize), m_MaximumQueued(maximumQueued), m_MinimumKept(minimumKept), m_WindowStart(SecondsSinceStartup()),
          m_LowestFree(maximumQueued), m_Device(std::move(device)), m_Counters(counters), m_Retired(retired)
    {
        ReleaseAll();
    }

    MetalScratchBuffer::~MetalScratchBuffer() { ReleaseAll(); }

    void MetalScratchBuffer::FreeRecord(ScratchBufferRecord* record) { VELTO_DELETE(record, kMemGfxDevice); }

    void MetalScratchBuffer::ReleaseAll()
    {
        Mutex::AutoLock lock(m_Mutex);
        for (ScratchBufferRecord* record : m_Queue)
            FreeRecord(record);
        m_Queue.clear();
        if (m_Current != nullptr)
        {
            // Add takes the list's own mutex while m_Mutex is held, so code running under the
            // list's mutex must not call into a scratch buffer.
            if (IsReusable(*m_Current) || m_Retired == nullptr)
                FreeRecord(m_Current);
            else
                m_Retired->Add(m_Current);
            m_Current = nullptr;
        }
        m_LowestFree = m_MaximumQueued;
        m_TickCounter = 0;
    }

    bool MetalScratchBuffer::GiveNewBuffer(ScratchBufferRecord& record, uint32_t size)
    {
        // The minimum is used as given, even when it is no power of two. With a minimum of 4096, a
        // request of 5000 gets 8192 and one of 100 gets 4096.
        const uint32_t length = size > m_MinimumSize ? NextPowerOfTwo(size) : m_MinimumSize;
        record.buffer = m_Device != nullptr ? m_Device->NewBuffer(length, mtl::kResourceStorageModeShared) : nullptr;
        if (record.buffer == nullptr)
        {
            // Zero length and null contents mark the failure: Allocate returns null for this
            // record, and the next non-empty request fails the fit test and switches again.
            record.length = 0;
            record.contents = nullptr;
            return false;
        }
        // The counter starts at -1, so the first successful buffer is labelled 0. Replacing a
        // record's buffer advances the label but leaves the record's id.
        ++m_LabelCounter;
        char label[64];
        snprintf(label, sizeof(label), "ScratchBuffer%d_%i", m_ID, m_LabelCounter);
        record.buffer->SetLabel(label);
        record.length = (uint32_t)record.buffer->Length();
        record.contents = static_cast<uint8_t*>(record.buffer->Contents());
        return true;
    }

    void MetalScratchBuffer::SwitchBuffer(uint32_t size)
    {
        if (m_Current != nullptr)
        {
            m_Current->submittedOffset = m_Current->usedOffset;
            m_Queue.push_back(m_Current);
            m_Current = nullptr;
        }
        ScratchBufferRecord* chosen = nullptr;
        // Reuse waits until the queue has reached its target; a target of 0, before any statistics
        // exist, reuses at once. Only the front is tested, as it was queued first and so is the
        // likeliest to be completed.
        if ((m_TargetQueued == 0 || (int)m_Queue.size() >= m_TargetQueued) && !m_Queue.empty() && IsReusable(*m_Queue.front()))
        {
            chosen = m_Queue.front();
            m_Queue.pop_front();
            chosen->submittedOffset = 0;
            chosen->usedOffset = 0;
            if (chosen->length < size)
                (void)GiveNewBuffer(*chosen, size);
        }
        else if ((int)m_Queue.size() < m_MaximumQueued || m_Queue.empty())
        {
            chosen = VELTO_NEW(ScratchBufferRecord, kMemGfxDevice);
            chosen->id = (uint32_t)(m_LabelCounter + 1);
            (void)GiveNewBuffer(*chosen, size);
        }
        else
        {
            // The queue is full: the front record gets a fresh buffer (command buffers that still use
            // the old one hold their own reference).
            chosen = m_Queue.front();
            m_Queue.pop_front();
            (void)GiveNewBuffer(*chosen, size);
        }
        chosen->submittedOffset = 0;
        chosen->usedOffset = 0;
        // IsReusable compares this stamp, so it must be the frame in which the record becomes
        // current.
        chosen->frame = m_Counters.frame.load();
        m_Current = chosen;
        ++m_BuffersThisFrame;
    }

    uint8_t* MetalScratchBuffer::Allocate(uint32_t size, ScratchAllocation* out, uint32_t alignment)
    {
        Mutex::AutoLock lock(m_Mutex);
        // Rounds up by division, so the alignment need not be a power of two: offset 100 at
        // alignment 64 becomes 163 / 64 * 64 = 128. The 64-bit type keeps offset + size from
        // wrapping.
        auto aligned = [alignment](uint64_t offset) { return alignment != 0 ? (offset + alignment - 1) / alignment * alignment : offset; };
        uint64_t offset = aligned(m_Current != nullptr ? m_Current->usedOffset : 0);
        const uint32_t frame = m_Counters.frame.load();
        // A new frame forces a switch even when space is left, because one frame number has to
        // cover everything in a buffer.
        if (m_Current == nullptr || m_Current->frame != frame || offset + size > m_Current->length)
        {
            SwitchBuffer(size);
            offset = 0;
        }
        if (m_Current->contents == nullptr || offset + size > m_Current->length)
            return nullptr;
        if (out != nullptr)
        {
            out->buffer = m_Current->buffer;
            out->contents = m_Current->contents;
            out->offset = (uint32_t)offset;
            out->size = size;
            out->frame = frame;
        }
        m_Current->usedOffset = (uint32_t)(offset + size);
        return m_Current->contents + offset;
    }

    void MetalScratchBuffer::Commit()
    {
        Mutex::AutoLock lock(m_Mutex);
        if (m_Current != nullptr)
            m_Current->submittedOffset = m_Current->usedOffset;
    }

    void MetalScratchBuffer::FrameTick()
    {
        Mutex::AutoLock lock(m_Mutex);
        const uint32_t frame = m_Counters.frame.load();
        // A repeated call in one frame would count ticks twice. The initial 0xFFFFFFFF lets frame
        // 0 through.
        if (frame == m_LastFrame)
            return;
        m_LastFrame = frame;
        const double now = SecondsSinceStartup();
        if (now - m_WindowStart >= 10.0)
        {
            m_WindowStart = now;
            m_WindowFrames = 0;
            m_WindowBuffers = 0;
        }
        if (m_BuffersThisFrame > 0)
        {
            m_WindowFrames += 1;
            m_WindowBuffers += m_BuffersThisFrame;
            m_BuffersThisFrame = 0;
            // Frames that took no buffer are not counted, so the average is at least 1. Integer
            // division rounds down: 7 buffers over 3 frames give 2, and a target of 6.
            m_AveragePerFrame = m_WindowBuffers / m_WindowFrames;
            m_TargetQueued = 3 * m_AveragePerFrame;
        }
        if (++m_TickCounter < 60)
            return;
        int reusable = 0;
        for (const ScratchBufferRecord* record : m_Queue)
        {
            if (IsReusable(*record))
                ++reusable;
        }
        m_LowestFree = std::min(m_LowestFree, reusable);
        if (m_LowestFree >= 2)
        {
            // Frees about a third of the surplus per pass: 8 reusable records give (8 - 1) / 3 =
            // 2, and 2 give 0, raised to 1.
            int toFree = std::max(1, (m_LowestFree - 1) / 3);
            for (auto it = m_Queue.begin(); it != m_Queue.end() && toFree > 0;)
            {
                const int queued = (int)m_Queue.size();
                // Checked before each deletion, so trimming never takes the queue below the target
                // or the kept minimum.
                if ((m_TargetQueued != 0 && queued <= m_TargetQueued) || queued <= m_MinimumKept)
                    break;
                if (!IsReusable(**it))
                {
                    ++it;
                    continue;
                }
                FreeRecord(*it);
                // Erasing from a deque invalidates iterators, so the walk goes on from the one
                // erase returns.
                it = m_Queue.erase(it);
                --toFree;
            }
        }
        m_LowestFree = m_MaximumQueued;
        m_TickCounter = 0;
    }
}
