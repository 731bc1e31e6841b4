#pragma once
// The client-side records of the compute, readback and vertex-layout slots: what the client hands
// out at once where the real device would hand out its own object. The worker (or, when the client
// does not record, the client itself) writes the real object into each record; callers only ever
// hold the record.
#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/ThreadedObjects.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Memory/MemoryMacros.h"

// A compute program of the client; callers see its address as the program handle.
struct ThreadedComputeProgram
{
    ComputeProgramHandle* realProgram = nullptr;
};
inline ThreadedComputeProgram* AsThreadedComputeProgram(ComputeProgramHandle* handle) { return reinterpret_cast<ThreadedComputeProgram*>(handle); }
inline ComputeProgramHandle* RealComputeProgram(ComputeProgramHandle* handle)
{
    return handle != nullptr ? AsThreadedComputeProgram(handle)->realProgram : nullptr;
}

// A compute constant buffer of the client: the requested size, and the device's handle once made.
struct ThreadedComputeConstantBuffer
{
    void* handle = nullptr;
    uint32_t size = 0;
};
inline void* RealComputeConstantBuffer(void* record) { return record != nullptr ? static_cast<ThreadedComputeConstantBuffer*>(record)->handle : nullptr; }

// An asynchronous readback of the client. The base's state word is what the main thread reads; the
// worker publishes the real record's state and the number of the request it last handled, and the
// client takes that state over once the numbers agree.
struct ThreadedAsyncReadbackData : GfxAsyncReadbackData
{
    GfxAsyncReadbackData* realData = nullptr;
    int32_t requestNumber = 0;
    std::atomic<int32_t> completedRequest{-1};
    std::atomic<int32_t> workerState{kStateRefused};

    // Worker side, after each request or update: the state first, then the number (release).
    void PublishWorkerState(int32_t handledRequest)
    {
        workerState.store(realData != nullptr ? realData->state : kStateRefused, std::memory_order_release);
        completedRequest.store(handledRequest, std::memory_order_release);
    }
    // Client side: takes the worker's state over once it handled the latest request.
    void RefreshFromWorker()
    {
        if (completedRequest.load(std::memory_order_acquire) == requestNumber)
            state = workerState.load(std::memory_order_acquire);
    }
};

// The client's vertex declarations: one proxy per channel layout, its real declaration made by the
// worker on first use, so that a layout never costs a command.
class ThreadedVertexDeclarationCache : public VertexDeclarationCache
{
public:
    ~ThreadedVertexDeclarationCache() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& layout) override
    {
        return VELTO_NEW(ThreadedVertexDeclaration, kMemGfxThread, &layout, VertexLayoutKey(layout).StreamMask());
    }
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override
    {
        ThreadedVertexDeclaration* proxy = static_cast<ThreadedVertexDeclaration*>(declaration);
        VELTO_DELETE(proxy, kMemGfxThread);
    }
};
