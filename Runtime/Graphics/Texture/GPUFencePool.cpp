/*
 * Hands out fence records, polls the device for the fences that have passed and recycles the
 * records. AcquireGPUFence puts a record on the current pending stack; UpdateGPUFences moves it to
 * the other stack or, once its fence has passed, advances its version and drops the pending
 * reference. The last ReleaseGPUFence gives the device fence back and returns the record to the
 * free stack. A record is its own stack node, so it must be popped from one stack before it is
 * pushed on another.
 */
#include "Runtime/Graphics/Texture/GPUFencePool.h"

#include <new>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/AtomicStack.h"

static_assert(sizeof(GfxGPUFenceRecord) == 48, "a fence record is the stack node with the handle, count and version");

struct GPUFencePool
{
    AtomicStack free;
    AtomicStack pending[2];
    // The pending stack new records go on; UpdateGPUFences walks it and then the other one takes over.
    int current = 0;
    MemLabelId label = kMemGfxDevice;
};

namespace
{
    GPUFencePool* s_GPUFencePool = nullptr;
    const int kGPUFencePoolInitialRecords = 32;

    GfxGPUFenceRecord* NewFenceRecord(MemLabelId label)
    {
        void* memory = VELTO_MALLOC_ALIGNED(label, sizeof(GfxGPUFenceRecord), alignof(GfxGPUFenceRecord));
        GfxGPUFenceRecord* record = new (memory) GfxGPUFenceRecord();
        record->SetNext(nullptr);
        for (int i = 0; i < 3; ++i)
            record->SetData(i, nullptr);
        return record;
    }

    // Pops each record before freeing it, because the link to the next one lies inside the record.
    void FreeFenceRecords(AtomicStack& stack, MemLabelId label)
    {
        while (AtomicNode* node = stack.Pop())
        {
            GfxGPUFenceRecord* record = static_cast<GfxGPUFenceRecord*>(node);
            record->~GfxGPUFenceRecord();
            VELTO_FREE(label, record);
        }
    }
}

void CreateGPUFencePool()
{
    if (s_GPUFencePool != nullptr)
        return;
    GPUFencePool* pool = VELTO_NEW(GPUFencePool, kMemGfxDevice);
    for (int i = 0; i < kGPUFencePoolInitialRecords; ++i)
        pool->free.Push(NewFenceRecord(pool->label));
    // Published only once the free stack is filled.
    s_GPUFencePool = pool;
}

void DestroyGPUFencePool()
{
    GPUFencePool* pool = s_GPUFencePool;
    if (pool == nullptr)
        return;
    // Cleared before the stacks are emptied, so GetGPUFencePool no longer returns a pool that is
    // being torn down.
    s_GPUFencePool = nullptr;
    // Records still pending at shutdown are freed with the free ones: nothing polls them any more.
    FreeFenceRecords(pool->pending[0], pool->label);
    FreeFenceRecords(pool->pending[1], pool->label);
    FreeFenceRecords(pool->free, pool->label);
    VELTO_DELETE(pool, kMemGfxDevice);
}

GPUFencePool* GetGPUFencePool() { return s_GPUFencePool; }

GfxGPUFenceRecord* AcquireGPUFence(GPUFencePool& pool)
{
    GfxGPUFenceRecord* record = static_cast<GfxGPUFenceRecord*>(pool.free.Pop());
    if (record == nullptr)
        record = NewFenceRecord(pool.label);
    // This reference belongs to the pending stack and takes an unused record from 0 to 1. A caller
    // that keeps the record beyond the next update needs a reference of its own.
    __atomic_add_fetch(&record->refCount, 1, __ATOMIC_ACQ_REL);
    pool.pending[pool.current].Push(record);
    return record;
}

void ReleaseGPUFence(GfxGPUFenceRecord& record)
{
    if (__atomic_sub_fetch(&record.refCount, 1, __ATOMIC_RELEASE) != 0)
        return;
    // Everything the other holders did with the record happens before the fence goes.
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    if (record.handle != 0)
    {
        if (GfxDevice* device = GetRealGfxDevicePointer())
            device->ReleaseGPUFence(record.handle);
    }
    // A reused record must not start out with the handle of a fence already given back.
    record.handle = 0;
    if (s_GPUFencePool != nullptr)
        s_GPUFencePool->free.Push(&record);
    else
    {
        // The pool went first (shutdown): nothing would reuse the record.
        record.~GfxGPUFenceRecord();
        VELTO_FREE(kMemGfxDevice, &record);
    }
}

void UpdateGPUFences(GPUFencePool& pool)
{
    // Records still waiting go to the other stack; pushed back on the source, they would keep this
    // loop from ending.
    const int source = pool.current;
    const int target = 1 - source;
    GfxDevice* device = GetRealGfxDevicePointer();
    while (AtomicNode* node = pool.pending[source].Pop())
    {
        GfxGPUFenceRecord* record = static_cast<GfxGPUFenceRecord*>(node);
        // Without a device nothing can still be in flight on it.
        if (device == nullptr || device->HasGPUFencePassed(record->handle))
        {
            // The version advances before the release, since the release may put the record on the
            // free stack for reuse. It is never reset, so a holder can compare it with the value
            // it saved.
            __atomic_add_fetch(&record->version, 1, __ATOMIC_ACQ_REL);
            ReleaseGPUFence(*record);
        }
        else
            pool.pending[target].Push(record);
    }
    pool.current = target;
}
