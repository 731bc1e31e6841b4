#pragma once
// Deletion in two steps: the main thread takes objects out of the engine's tables (nothing can find
// them any more) and hands them in batches of at most 256 through a 1 MiB ring to the thread
// "BatchDeleteObjects", which runs their destructors and frees their memory. Objects are destroyed
// in the order they were committed. Main thread only, except the worker itself.
#include <cstddef>
#include <cstdint>

class Object;

enum { kMaxBatchDeleteCount = 256 };

// A batch being filled, its slots reserved in place in the ring.
struct BatchDelete
{
    uint64_t capacity = 0;  // reserved slots, at most 256
    uint64_t size = 0;      // slots filled so far
    Object** slots = nullptr;
};

// Started by engine initialisation, stopped by engine clean-up. After the stop returns every object
// committed before it has been destroyed.
void CreateBatchDeleteThread();
void ShutdownBatchDeleteThread();
bool IsBatchDeleteThreadRunning();

// Reserves min(count, 256) slots (waiting while the worker frees enough of the ring). The thread
// must be running. A count of 0 is refused: the batch gets no slots and nothing reaches the worker.
void BeginBatchDelete(BatchDelete& batch, uint64_t count);
// Unregisters the filled slots' objects (each under the object-table lock only while it leaves the
// tables: its destroy callbacks and clean-up run outside it), nulls the unfilled ones and hands the
// batch to the worker (a batch without slots: nothing). The caller must not hold the lock.
void CommitBatchDelete(BatchDelete& batch);
// Unloads the objects of the instance ids in batches of at most 256 (ids that name no object are
// skipped): persistent ones stay in their files and load again when asked for. Without the worker
// they are unloaded here, one by one.
void BatchDeleteInstanceIDs(const int32_t* instanceIDs, size_t count);

// Called on the worker after each batch with its slot count and the number of objects it deleted
// (for diagnostics and tests).
typedef void (*BatchDeleteObserver)(uint32_t slotCount, uint32_t deletedCount);
void SetBatchDeleteObserver(BatchDeleteObserver observer);
