/*
 * Holds two queues of callbacks and runs one of them at the end of each frame. Producers on any
 * thread pick a queue through the current index; the end-of-frame step drains that queue and then
 * flips the index, so work queued for the next frame becomes due one run later. The queues are
 * created on demand by whichever thread comes first, and clean-up drains both before freeing them.
 */
#include "Runtime/Misc/Assets/EndOfFrameCallbacks.h"

#include <atomic>

#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // The two queues: callbacks for this frame's end go to queues[current], those for the next
    // frame's end to the other.
    struct EndOfFrameQueues
    {
        std::atomic<int> current{0};
        AtomicQueue* queues[2] = {nullptr, nullptr};
    };

    std::atomic<EndOfFrameQueues*> g_EndOfFrameQueues{nullptr};

    EndOfFrameQueues* GetOrCreateEndOfFrameQueues()
    {
        EndOfFrameQueues* record = g_EndOfFrameQueues.load(std::memory_order_acquire);
        if (record != nullptr)
            return record;
        EndOfFrameQueues* created = VELTO_NEW(EndOfFrameQueues, kMemDefault);
        created->queues[0] = CreateAtomicQueue(kMemThread);
        created->queues[1] = CreateAtomicQueue(kMemThread);
        // Several threads may get here together, but only one publishes its record. For the others
        // the failed exchange writes the published pointer into record, so they free their own
        // queues and return the shared ones.
        if (g_EndOfFrameQueues.compare_exchange_strong(record, created, std::memory_order_acq_rel))
            return created;
        DestroyAtomicQueue(created->queues[0], kMemThread);
        DestroyAtomicQueue(created->queues[1], kMemThread);
        VELTO_DELETE(created, kMemDefault);
        return record;
    }

    void RunEndOfFrameQueue(EndOfFrameQueues& record)
    {
        AtomicQueue& queue = *record.queues[record.current.load(std::memory_order_relaxed)];
        // Runs until the queue is empty, so a callback queued for this frame by a running callback
        // still runs in the same pass. One that queues itself again must use nextFrame, or the
        // loop does not end.
        while (AtomicNode* node = queue.Dequeue())
        {
            EndOfFrameCallback* callback = static_cast<EndOfFrameCallback*>(node->Data(0));
            VELTO_DELETE(node, kMemThread);
            // The callback disposes of itself in Run, so it must not be touched afterwards.
            callback->Run();
        }
        // With current at 0, next-frame callbacks wait in queues[1]; flipping to 1 makes them due
        // on the next run.
        record.current.store(1 - record.current.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }

    void InitializeEndOfFrameCallbacksEntry(void*) { InitializeEndOfFrameCallbacks(); }
    void CleanupEndOfFrameCallbacksEntry(void*) { CleanupEndOfFrameCallbacks(); }
    RegisterRuntimeInitializeAndCleanup s_EndOfFrameCallbacksRegistration(&InitializeEndOfFrameCallbacksEntry,
                                                                          &CleanupEndOfFrameCallbacksEntry);
}

void InitializeEndOfFrameCallbacks()
{
    (void)GetOrCreateEndOfFrameQueues();  // created unless it exists already
}

void CleanupEndOfFrameCallbacks()
{
    EndOfFrameQueues* record = g_EndOfFrameQueues.load(std::memory_order_acquire);
    if (record == nullptr)
        return;
    // The first run drains the current queue and flips the index, so the second drains the other.
    RunEndOfFrameQueue(*record);
    RunEndOfFrameQueue(*record);
    g_EndOfFrameQueues.store(nullptr, std::memory_order_release);
    DestroyAtomicQueue(record->queues[0], kMemThread);
    DestroyAtomicQueue(record->queues[1], kMemThread);
    VELTO_DELETE(record, kMemDefault);
}

void QueueEndOfFrameCallback(EndOfFrameCallback* callback, bool nextFrame)
{
    EndOfFrameQueues& record = *GetOrCreateEndOfFrameQueues();
    AtomicNode* node = VELTO_NEW(AtomicNode, kMemThread);
    node->SetNext(nullptr);
    node->SetData(0, callback);
    const int current = record.current.load(std::memory_order_relaxed);
    record.queues[nextFrame ? 1 - current : current]->Enqueue(node);
}

void RunEndOfFrameCallbacks()
{
    // Creates nothing: without queues there is no work to run.
    if (EndOfFrameQueues* record = g_EndOfFrameQueues.load(std::memory_order_acquire))
        RunEndOfFrameQueue(*record);
}
