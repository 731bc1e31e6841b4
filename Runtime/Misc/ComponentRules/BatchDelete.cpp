/*
 * Splits the deletion of many objects between the calling thread, which unregisters them, and a
 * worker thread, which runs the destructors and frees the memory. Batches travel through a ring
 * buffer as a 32-bit count followed by that many object pointers. BeginBatchDelete reserves both,
 * the caller fills the slots, and CommitBatchDelete unregisters the objects and submits the batch.
 * A count of 0 tells the worker to end, and without a worker the ids are unloaded directly on the
 * calling thread.
 */
#include "Runtime/Misc/ComponentRules/BatchDelete.h"

#include <algorithm>
#include <atomic>

#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/ObjectPersistence.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
    enum : uint32_t
    {
        kBatchDeleteRingSize = 1024 * 1024,
        kBatchDeleteThreadPriority = 1,
        kBatchDeleteStopMarker = 0,
    };

    struct BatchDeleteWorker
    {
        BatchDeleteWorker() : stream(ThreadedStreamBuffer::kModeThreaded, kBatchDeleteRingSize, kMemGarbageCollector) {}

        Thread thread;
        ThreadedStreamBuffer stream;
    };

    // A plain pointer without synchronisation: creating, shutting down and filling batches belong
    // on one thread. The observer below is atomic because the worker reads it.
    BatchDeleteWorker* s_BatchDeleteWorker = nullptr;
    std::atomic<BatchDeleteObserver> s_BatchDeleteObserver{nullptr};

    // The worker's loop. It must read in exactly the order and with the sizes and alignments that
    // BeginBatchDelete writes.
    void* BatchDeleteLoop(void* userData)
    {
        ThreadedStreamBuffer& stream = static_cast<BatchDeleteWorker*>(userData)->stream;
        for (;;)
        {
            const uint32_t count = *static_cast<const uint32_t*>(stream.GetReadDataPointer(sizeof(uint32_t), sizeof(uint32_t)));
            if (count == kBatchDeleteStopMarker)
            {
                stream.ReadReleaseData();
                return nullptr;
            }
            Object* const* slots = static_cast<Object* const*>(stream.GetReadDataPointer(count * sizeof(Object*), sizeof(Object*)));
            uint32_t deleted = 0;
            for (uint32_t i = 0; i < count; ++i)
            {
                // Empty slots come from ids that were not registered or from capacity the batch
                // did not use.
                if (slots[i] == nullptr)
                    continue;
                // Already unregistered on the main thread: only the destructor and the free remain.
                DeleteObjectNoUnregister(slots[i]);
                ++deleted;
            }
            // The slots point into the ring itself, so the space is released only after the last
            // one has been read.
            stream.ReadReleaseData();
            if (BatchDeleteObserver observer = s_BatchDeleteObserver.load())
                observer(count, deleted);
        }
    }
}

void CreateBatchDeleteThread()
{
    if (s_BatchDeleteWorker != nullptr)
        return;
    s_BatchDeleteWorker = VELTO_NEW(BatchDeleteWorker, kMemGarbageCollector);
    s_BatchDeleteWorker->thread.SetName("BatchDeleteObjects");
    s_BatchDeleteWorker->thread.SetPriority(kBatchDeleteThreadPriority);
    // The worker pointer is the thread's argument, so the object must be complete before the
    // thread starts.
    s_BatchDeleteWorker->thread.Run(&BatchDeleteLoop, s_BatchDeleteWorker);
}

void ShutdownBatchDeleteThread()
{
    if (s_BatchDeleteWorker == nullptr)
        return;
    // The marker goes through the same ring as the batches, so everything submitted earlier is
    // deleted before the thread ends.
    ThreadedStreamBuffer& stream = s_BatchDeleteWorker->stream;
    *static_cast<uint32_t*>(stream.GetWriteDataPointer(sizeof(uint32_t), sizeof(uint32_t))) = kBatchDeleteStopMarker;
    stream.WriteSubmitData();
    // The thread reads from the stream inside the worker object, so it must have ended before that
    // object is deleted.
    s_BatchDeleteWorker->thread.WaitForExit(false);
    VELTO_DELETE(s_BatchDeleteWorker, kMemGarbageCollector);
    s_BatchDeleteWorker = nullptr;
}

bool IsBatchDeleteThreadRunning() { return s_BatchDeleteWorker != nullptr; }

// Reserves room for at most kMaxBatchDeleteCount objects; a caller with more has to look at
// batch.capacity and start further batches. The worker must exist unless count is 0, and each
// batch with slots needs a CommitBatchDelete before the next begins.
void BeginBatchDelete(BatchDelete& batch, uint64_t count)
{
    batch.capacity = 0;
    batch.size = 0;
    batch.slots = nullptr;
    // A count of 0 in the ring is the worker's stop marker: a batch of nothing is not written.
    if (count == 0)
        return;
    ThreadedStreamBuffer& stream = s_BatchDeleteWorker->stream;
    const uint32_t capacity = uint32_t(std::min<uint64_t>(count, kMaxBatchDeleteCount));
    *static_cast<uint32_t*>(stream.GetWriteDataPointer(sizeof(uint32_t), sizeof(uint32_t))) = capacity;
    batch.capacity = capacity;
    batch.size = 0;
    batch.slots = static_cast<Object**>(stream.GetWriteDataPointer(capacity * sizeof(Object*), sizeof(Object*)));
}

// Expects batch.size to be at most batch.capacity, with the first size slots filled by an object
// or null.
void CommitBatchDelete(BatchDelete& batch)
{
    if (batch.slots == nullptr)
        return;  // nothing was reserved
    // Each object takes the object-table lock only while it leaves the tables: its destroy callbacks
    // and clean-up may resolve a reference that loads an object, and loading takes the persistent
    // manager's locks before the table's.
    for (uint64_t i = 0; i < batch.size; ++i)
        if (batch.slots[i] != nullptr)
            UnregisterObject(batch.slots[i]);
    // The worker was already promised capacity entries, so the unused tail must be null. With
    // capacity 8 and size 5, slots 5 to 7 are cleared.
    for (uint64_t i = batch.size; i < batch.capacity; ++i)
        batch.slots[i] = nullptr;
    // Submitted last: once the worker can see the batch it may free the objects, so they must have
    // left the tables by then.
    s_BatchDeleteWorker->stream.WriteSubmitData();
}

// Works in chunks of at most kMaxBatchDeleteCount. An id should occur only once, because a whole
// chunk is looked up before any of its objects is unregistered.
void BatchDeleteInstanceIDs(const int32_t* instanceIDs, size_t count)
{
    if (s_BatchDeleteWorker == nullptr)
    {
        for (size_t i = 0; i < count; ++i)
            UnloadEngineObject(FindRegisteredObject(instanceIDs[i]));
        return;
    }
    for (size_t done = 0; done < count;)
    {
        const size_t chunk = std::min<size_t>(count - done, kMaxBatchDeleteCount);
        BatchDelete batch;
        BeginBatchDelete(batch, chunk);
        for (size_t i = 0; i < chunk; ++i)
        {
            // Unloaded, not destroyed: a persistent object stays in its file's table.
            batch.slots[i] = FindRegisteredObject(instanceIDs[done + i]);
        }
        batch.size = chunk;
        CommitBatchDelete(batch);
        done += chunk;
    }
}

void SetBatchDeleteObserver(BatchDeleteObserver observer) { s_BatchDeleteObserver.store(observer); }
