/*
 * Gathers queued events into batches, saves each batch to disk and hands it on for sending. Queue
 * puts an event on a locked list, AddEventsJob takes that list as one batch on the job thread, and
 * AddEvent places each event in the current block until FinishBlock takes the block off, saves it
 * and offers it to the listener. Start must come before StartSession, and Queue accepts events
 * only after both. The flush timer, FlushJob and the end of a session lead to FinishBlock too, so
 * the atomic m_CurrentBlock decides which caller finishes a block.
 */
#include "Modules/CloudWebServices/CloudEventQueue.h"

#include "Modules/CloudWebServices/CloudClock.h"
#include "Modules/CloudWebServices/CloudJobScheduler.h"
#include "Runtime/Utilities/StringFormat.h"

namespace VeltoEngine
{
namespace CloudWebService
{
    namespace
    {
        // Its high half, 4294967295, is no block index, so it matches no real key and
        // CheckFlushTimer rejects it.
        const uint64_t kEventQueueNoTimerKey = ~uint64_t(0);

        // Index 2 with creation time 1700000000 gives 10289934592. The time is part of the key so
        // that a slot used again in a later second counts as a new timer.
        uint64_t EventQueueTimerKey(const DataBlock& block) { return (uint64_t(block.index) << 32) | block.creationTime; }
    }

    DataProducer::DataProducer()
        : m_State(kStateStopped), m_EventsPerBlock(0), m_FlushInterval(0), m_Header(kMemCloudService), m_Scheduler(nullptr),
          m_Listener(nullptr), m_CurrentBlock(kNoBlock), m_PendingJobs(0), m_Incoming(kMemCloudService), m_Adding(kMemCloudService),
          m_AddJobScheduled(false), m_FlushRequested(0), m_FlushTimerKey(kEventQueueNoTimerKey),
          m_SeenFlushTimerKey(kEventQueueNoTimerKey), m_SeenFlushTimerTime(0)
    {
        for (uint32_t i = 0; i < kBlockCount; ++i)
        {
            m_Blocks[i].index = uint16_t(i);
            m_Blocks[i].producer = this;
        }
    }

    DataProducer::~DataProducer()
    {
        // Events whose job never ran (the job thread was gone) are let go with the queue.
        for (QueuedEvent* event : m_Incoming)
            event->Release();
    }

    bool DataProducer::InSession() const
    {
        const uint32_t state = m_State.load();
        return state == kStateSessionRunning || state == kStateSessionPaused;
    }

    bool DataProducer::Start(const core::string& archiveFolder, ICloudJobScheduler* scheduler)
    {
        if (m_State.load() != kStateStopped)
            return false;
        for (uint32_t i = 0; i < kBlockCount; ++i)
        {
            DataBlock& block = m_Blocks[i];
            block.Reset();
            block.index = uint16_t(i);
            block.producer = this;
            block.root = archiveFolder;
        }
        m_Scheduler = scheduler;
        m_CurrentBlock = kNoBlock;
        m_State = kStateStarted;
        return true;
    }

    // Also resumes a paused session, with the new values. Blocks already taken keep the header
    // they copied.
    bool DataProducer::StartSession(const core::string& header, int32_t eventsPerBlock, uint32_t flushIntervalSeconds)
    {
        const uint32_t state = m_State.load();
        if (state == kStateStopped)
            return false;
        if (state == kStateSessionRunning)
            return true;
        {
            // Blocks copy the header when they are taken, on the job thread.
            Mutex::AutoLock lock(m_Mutex);
            m_Header = header;
        }
        m_EventsPerBlock = eventsPerBlock;
        m_FlushInterval = flushIntervalSeconds;
        // The timer starts afresh: the current block's next event arms it again.
        m_FlushRequested = 0;
        m_FlushTimerKey = kEventQueueNoTimerKey;
        m_SeenFlushTimerKey = kEventQueueNoTimerKey;
        m_SeenFlushTimerTime = 0;
        // A FlushTimerJob that is already scheduled finds this flag cleared and leaves the block
        // alone.
        if (DataBlock* block = GetCurrentBlock())
            block->flushScheduled = false;
        m_State = kStateSessionRunning;
        return true;
    }

    // A paused session still accepts and adds events; what stops is the flush timer, since
    // CheckFlushTimer requires the running state. The result tells only whether the state changed,
    // not whether the flush job was scheduled.
    bool DataProducer::Pause(bool flush)
    {
        uint32_t expected = kStateSessionRunning;
        if (!m_State.compare_exchange_strong(expected, kStateSessionPaused))
            return false;
        if (flush && m_Scheduler != nullptr)
            (void)m_Scheduler->ScheduleJob(&DataProducer::FlushJob, this);
        return true;
    }

    bool DataProducer::Flush()
    {
        if (m_State.load() == kStateStopped || m_Scheduler == nullptr)
            return false;
        return m_Scheduler->ScheduleJob(&DataProducer::FlushJob, this);
    }

    bool DataProducer::EndSession()
    {
        uint32_t state = m_State.load();
        // A failed exchange reloads state, so a change between running and paused is checked again
        // rather than overwritten.
        do
        {
            if (state != kStateSessionRunning && state != kStateSessionPaused)
                return false;
        } while (!m_State.compare_exchange_weak(state, kStateStarted));
        m_FlushRequested = 0;
        // With events pending, the job of the last of them finishes the block.
        if (m_PendingJobs.load() == 0)
            FinishCurrentBlock();
        return true;
    }

    bool DataProducer::Stop()
    {
        if (m_State.exchange(kStateStopped) == kStateStopped)
            return false;
        m_FlushRequested = 0;
        if (m_PendingJobs.load() == 0)
            FinishCurrentBlock();
        return true;
    }

    bool DataProducer::Queue(QueuedEvent* event)
    {
        if (event == nullptr || !InSession() || m_Scheduler == nullptr)
            return false;
        event->producer = this;
        // Counted before the event is visible in the list, so the job cannot count it down first
        // and take the total below zero.
        m_PendingJobs.fetch_add(1);
        event->AddRef();
        bool schedule;
        {
            SimpleLock::AutoLock lock(m_IncomingLock);
            m_Incoming.push_back(event);
            // One job serves a whole batch: of three events queued before it runs, the first
            // schedules it and the other two ride along.
            schedule = !m_AddJobScheduled;
            m_AddJobScheduled = true;
        }
        if (!schedule || m_Scheduler->ScheduleJob(&DataProducer::AddEventsJob, this))
            return true;

        // The job thread takes no more jobs: what waits for it is given up.
        dynamic_array<QueuedEvent*> refused(kMemCloudService);
        {
            SimpleLock::AutoLock lock(m_IncomingLock);
            refused.swap(m_Incoming);
            m_AddJobScheduled = false;
        }
        for (QueuedEvent* waiting : refused)
        {
            waiting->Release();
            m_PendingJobs.fetch_sub(1);
        }
        return false;
    }

    void DataProducer::AddEventsJob(void* data)
    {
        DataProducer& producer = *static_cast<DataProducer*>(data);
        {
            SimpleLock::AutoLock lock(producer.m_IncomingLock);
            producer.m_Adding.swap(producer.m_Incoming);
            // Cleared under the same lock as the swap: an event pushed later finds false and
            // schedules a new job, so none is left waiting without one.
            producer.m_AddJobScheduled = false;
        }
        for (QueuedEvent* event : producer.m_Adding)
        {
            (void)producer.AddEvent(event);
            // Drops the reference taken by Queue. A block that accepted the event holds its own
            // from AppendEvent; a dropped event has none there.
            event->Release();
            // The last pending event of an ended session finishes its block. Counted down before
            // the state is read, so that either this job or a concurrent EndSession sees the
            // other's change and finishes the block (the current block's compare-and-swap lets
            // only one).
            if (producer.m_PendingJobs.fetch_sub(1) == 1 && !producer.InSession())
                producer.FinishCurrentBlock();
        }
        producer.m_Adding.clear();
    }

    void DataProducer::FlushJob(void* data)
    {
        DataProducer& producer = *static_cast<DataProducer*>(data);
        if (producer.GetCurrentBlock() == nullptr)
            return;
        producer.m_FlushRequested = 0;
        producer.FinishCurrentBlock();
    }

    void DataProducer::FlushTimerJob(void* data)
    {
        DataBlock& block = *static_cast<DataBlock*>(data);
        DataProducer& producer = *block.producer;
        // The block may have been finished since the job was scheduled, and its slot taken again.
        // FinishBlock clears both flags and arming sets only flushScheduled, so a late job does
        // not cut the new block short.
        if (block.flushScheduled && block.flushDue && producer.InSession())
            producer.FinishBlock(block);
    }

    DataBlock* DataProducer::GetCurrentBlock()
    {
        const uint32_t index = m_CurrentBlock.load();
        return index < kBlockCount ? &m_Blocks[index] : nullptr;
    }

    DataBlock* DataProducer::AcquireBlock()
    {
        for (uint32_t i = 0; i < kBlockCount; ++i)
        {
            DataBlock& block = m_Blocks[i];
            if (block.inUse)
                continue;
            {
                // The lock keeps StartSession from replacing m_Header during the copy.
                Mutex::AutoLock lock(m_Mutex);
                block.inUse = true;
                block.header = m_Header;
                block.headerDirty = true;
            }
            m_CurrentBlock = i;
            return &block;
        }
        m_CurrentBlock = kNoBlock;
        return nullptr;
    }

    // Picks or makes a block that suits the event's key, then appends. With three unkeyed events
    // in the current block, a type-2 event has key "2": the block is finished, the next pass
    // acquires an empty one, which gets the key "2", and the event goes there.
    bool DataProducer::AddEvent(QueuedEvent* event)
    {
        core::string key(kMemCloudService);
        if (event->type == kQueuedEventTypeOwnRequest)
            key = Format("%u|%s", unsigned(kQueuedEventTypeOwnRequest), event->target.c_str());
        else if (event->type == kQueuedEventTypeLines)
            key = "2";

        DataBlock* block = nullptr;
        for (;;)
        {
            block = GetCurrentBlock();
            if (block == nullptr && (block = AcquireBlock()) == nullptr)
                return false;  // all four blocks are in use: the event is dropped
            if (key.empty() && block->groupKey.empty())
                break;
            // Keyed events never share a block with other events, and a type-3 event (a request
            // of its own) always travels alone.
            if (block->IsEmpty())
            {
                if (block->groupKey != key)
                {
                    block->groupKey = key;
                    // The group key is written together with the header, so a changed key needs
                    // the header saved again.
                    block->headerDirty = true;
                }
                break;
            }
            if (event->type != kQueuedEventTypeOwnRequest && key == block->groupKey)
                break;
            FinishBlock(*block);
        }

        block->AppendEvent(event);
        // Compared as signed numbers, so a limit of zero or less makes every block full at its
        // first event; as an unsigned value, -1 would be a huge limit.
        bool full = int64_t(block->events.size()) >= int64_t(m_EventsPerBlock);
        if (InSession())
        {
            if (event->flags & kQueuedEventPostAtOnce)
                full = true;
            else if (event->flags & kQueuedEventWriteAtOnce)
            {
                // The folder now on disk is being written: the dispatcher must not send it from
                // the archive. Told on the block's first save, whichever event asked for it.
                const bool firstSave = block->folderName.empty();
                (void)block->SaveBlock();
                if (firstSave && m_Listener != nullptr)
                    m_Listener->OnDataBlockStarted(*block);
            }
            // Only the event that arms the timer starts the wait; later ones do not extend it. The
            // key is stored before m_FlushRequested, so the main thread does not see the request
            // with an older key.
            if (!full && !block->flushScheduled)
            {
                block->flushScheduled = true;
                block->flushDue = false;
                m_FlushTimerKey = EventQueueTimerKey(*block);
                m_FlushRequested = 1;
            }
        }
        if (full)
            FinishBlock(*block);
        return true;
    }

    void DataProducer::FinishCurrentBlock()
    {
        if (DataBlock* block = GetCurrentBlock())
            FinishBlock(*block);
    }

    void DataProducer::FinishBlock(DataBlock& block)
    {
        // Only the current block is ever finished, and only by the thread that takes it off.
        uint32_t expected = block.index;
        // For block 2 the exchange turns 2 into kNoBlock; a second caller finds another value and
        // returns. The slot stays in use until Reset, so AcquireBlock cannot hand it out during
        // the save.
        if (!m_CurrentBlock.compare_exchange_strong(expected, kNoBlock))
            return;
        block.flushScheduled = false;
        block.flushDue = false;
        if (block.dirty)
            (void)block.SaveBlock();
        if (InSession() && m_Listener != nullptr)
            m_Listener->OnDataBlockReady(block);
        // The listener sets held during the call above to keep the block and must then reset it
        // itself. Otherwise the slot is freed here, while the saved folder stays on disk.
        if (!block.held)
            block.Reset();
    }

    void DataProducer::CheckFlushTimer()
    {
        if (m_State.load() != kStateSessionRunning || m_FlushRequested.load() == 0)
            return;
        const uint64_t key = m_FlushTimerKey.load();
        const uint32_t now = uint32_t(GetCloudTimeSinceStartup());
        // The wait counts from the first call that sees a new key, not from the moment of arming.
        // With an interval of 30 and a key first seen at 100, calls up to 129 return and the one
        // at 130 goes on.
        if (key != m_SeenFlushTimerKey)
        {
            m_SeenFlushTimerKey = key;
            m_SeenFlushTimerTime = now;
        }
        // The first test protects the unsigned subtraction: 99 - 100 would wrap to 4294967295 and
        // pass as a long wait.
        if (now < m_SeenFlushTimerTime || now - m_SeenFlushTimerTime < m_FlushInterval)
            return;
        const uint32_t index = uint32_t(key >> 32);
        if (index >= kBlockCount || m_Scheduler == nullptr)
            return;
        // Cleared so that later frames do not schedule the job again. flushDue must be set before
        // scheduling, because FlushTimerJob does nothing without it.
        m_FlushRequested = 0;
        DataBlock& block = m_Blocks[index];
        block.flushDue = true;
        (void)m_Scheduler->ScheduleJob(&DataProducer::FlushTimerJob, &block);
    }
}
}
