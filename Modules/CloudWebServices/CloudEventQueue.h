#pragma once
// A service's event queue: queued events are added, as jobs on the service's job thread, to one of
// four data blocks; a block is finished when it holds enough events, when an event asks for it,
// when its events need a different request, when the flush timer fires or when the session ends.
// A finished block is written to the archive (CloudEventArchive.h) and then offered to the
// listener (the dispatcher), which may hold it while it posts it.
//
// With all four blocks in use (held by the dispatcher), a new event is dropped: queueing never
// waits, and the caller's thread never touches the disk.
#include <atomic>
#include <cstdint>

#include "Modules/CloudWebServices/CloudEventArchive.h"
#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/SimpleLock.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Utilities/CoreString.h"

namespace VeltoEngine
{
namespace CloudWebService
{
    class ICloudJobScheduler;

    // Implemented by the dispatcher; called on the service's job thread.
    class IDataProducerListener
    {
    public:
        // The first event of a block that is written at once (flag bit 1) was saved: the block's
        // folder is being written and must not be sent from the archive.
        virtual void OnDataBlockStarted(DataBlock& block) = 0;
        // The block is finished and saved. The listener may take it (set held) and reset it when
        // sent; a block not held is reset as soon as this returns.
        virtual void OnDataBlockReady(DataBlock& block) = 0;
        virtual ~IDataProducerListener() = default;
    };

    class DataProducer
    {
    public:
        enum State : uint32_t
        {
            kStateStopped = 0,
            kStateSessionRunning = 1,
            kStateSessionPaused = 2,
            kStateStarted = 3,  // started, no session
        };
        static constexpr uint32_t kBlockCount = 4;
        static constexpr uint32_t kNoBlock = 4;

        DataProducer();
        ~DataProducer();
        DataProducer(const DataProducer&) = delete;
        DataProducer& operator=(const DataProducer&) = delete;

        // Stopped only: resets the four blocks, roots them in the archive folder (which exists).
        [[nodiscard]] bool Start(const core::string& archiveFolder, ICloudJobScheduler* scheduler);
        // False when stopped; true without change while a session runs; otherwise keeps the three
        // values and clears the flush timer: a session runs.
        [[nodiscard]] bool StartSession(const core::string& header, int32_t eventsPerBlock, uint32_t flushIntervalSeconds);
        // A running session only: paused; with flush, the current block is finished by a job.
        [[nodiscard]] bool Pause(bool flush);
        // When not stopped: a job finishes the current block.
        [[nodiscard]] bool Flush();
        // A running or paused session: ends it; with no event pending, the current block is
        // finished at once, on the calling thread.
        [[nodiscard]] bool EndSession();
        // Stopped. An unfinished current block is saved first (its events would be lost
        // otherwise); with events pending, the last of their jobs saves it.
        [[nodiscard]] bool Stop();

        // In a running or paused session only: takes a reference and adds the event on the job
        // thread, in queue order. Events queued while an earlier one still waits for the job
        // thread are handed over with it, by the same job. False when not in a session or the job
        // could not be scheduled.
        [[nodiscard]] bool Queue(QueuedEvent* event);

        // Main thread, once per frame: finishes the block that armed the flush timer once the
        // flush interval has passed.
        void CheckFlushTimer();

        void SetListener(IDataProducerListener* listener) { m_Listener = listener; }

        State GetState() const { return State(m_State.load()); }
        int32_t GetEventsPerBlock() const { return m_EventsPerBlock; }
        uint32_t GetFlushInterval() const { return m_FlushInterval; }
        const core::string& GetHeader() const { return m_Header; }
        DataBlock& GetBlock(uint32_t index) { return m_Blocks[index]; }
        // kNoBlock when no block is current.
        uint32_t GetCurrentBlockIndex() const { return m_CurrentBlock.load(); }
        int32_t GetPendingJobCount() const { return m_PendingJobs.load(); }

    private:
        static void AddEventsJob(void* producer);
        static void FlushJob(void* producer);
        static void FlushTimerJob(void* producer);

        bool AddEvent(QueuedEvent* event);
        DataBlock* AcquireBlock();
        DataBlock* GetCurrentBlock();
        void FinishBlock(DataBlock& block);
        void FinishCurrentBlock();
        bool InSession() const;

        std::atomic<uint32_t> m_State;
        int32_t m_EventsPerBlock;
        uint32_t m_FlushInterval;
        core::string m_Header;
        Mutex m_Mutex;
        ICloudJobScheduler* m_Scheduler;
        IDataProducerListener* m_Listener;
        DataBlock m_Blocks[kBlockCount];
        std::atomic<uint32_t> m_CurrentBlock;
        std::atomic<int32_t> m_PendingJobs;  // queued events not added yet
        // Events handed from the queueing threads to the job thread, and whether a job that takes
        // them is scheduled.
        SimpleLock m_IncomingLock;
        dynamic_array<QueuedEvent*> m_Incoming;
        dynamic_array<QueuedEvent*> m_Adding;  // the job thread's batch
        bool m_AddJobScheduled;
        std::atomic<int32_t> m_FlushRequested;
        // The flush timer's key: the index (high 32 bits) and creation time of the block that
        // armed it; the key the main thread saw last and when (whole seconds since start-up).
        std::atomic<uint64_t> m_FlushTimerKey;
        uint64_t m_SeenFlushTimerKey;
        uint32_t m_SeenFlushTimerTime;
    };
}
}
