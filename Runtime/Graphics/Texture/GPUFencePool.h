#pragma once
// The process's pool of GPU fence records: one record for each fence that command-buffer execution
// has the device insert around a buffer run on another queue. A record's version advances once the
// device reports its fence passed. Records still pending sit on one of two stacks that swap roles
// at every update, so an update walks only what was pending before it began; the free list keeps
// the others for reuse, and records are never freed while the pool lives.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Threads/AtomicNode.h"

struct GfxGPUFenceRecord : AtomicNode
{
    GfxGPUFence handle = 0;  // the device's fence; 0 until the device sets one
    int32_t refCount = 0;    // atomic add and subtract only
    int32_t version = 1;     // atomic add only
};

struct GPUFencePool;

// Makes the global pool with 32 free records (label "GfxDevice"); called as the device starts.
// Does nothing when one exists.
void CreateGPUFencePool();
// Frees the global pool with every record it still keeps, free or pending, and clears it.
void DestroyGPUFencePool();
// The global pool, or null.
GPUFencePool* GetGPUFencePool();

// A record from the free list, or a new one when the list is empty, with one more reference (the
// pending list's), pushed on the pending stack the next update walks.
[[nodiscard]] GfxGPUFenceRecord* AcquireGPUFence(GPUFencePool& pool);
// Drops one reference; the last one has the real device release the fence and returns the record
// to the global pool's free list. Any thread.
void ReleaseGPUFence(GfxGPUFenceRecord& record);
// Asks the real device about every pending record: a passed fence advances the record's version
// and drops the pending list's reference; the others stay pending for the next update.
void UpdateGPUFences(GPUFencePool& pool);
