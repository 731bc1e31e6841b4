#pragma once
// The render worker: reads the client's command stream in order and calls the real device, on its
// own thread ("VeltoGfxDeviceWorker") in the threaded mode. It owns the real device while the client
// records, answers the client's synchronous exchanges on its reply semaphore, paces frames on its
// present semaphore, counts CPU fences and serves the GPU program requests of its queue.
#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

class AtomicQueue;
class GfxDevice;
class Thread;
class ThreadedStreamBuffer;
class ThreadedDisplayList;
struct ThreadedRenderSurface;

// One GPU program the client wants created on the worker's thread (the client frees it after the
// answer).
struct GpuProgramCreateRequest
{
    int32_t programType = 0;
    const void* source = nullptr;  // the caller's program source, alive until the answer
    int* outResult = nullptr;
    GpuProgram** resultSlot = nullptr;
    Semaphore done;
};

class GfxDeviceWorker
{
public:
    // The client stream is the main queue (null for a client without one); not owned.
    explicit GfxDeviceWorker(ThreadedStreamBuffer* clientStream);
    // Joins the thread when there is one, then destroys the real device on the calling thread.
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    // Reads commands until one ends the stream (the quit command on the main queue).
    virtual void RunCommandLoop(ThreadedStreamBuffer& stream);
    // Logs "Gfx command not handled: %d (Last command: %d)".
    virtual void ReportUnhandledCommand(int id, ThreadedStreamBuffer& stream);
    virtual int GetThreadAffinity() const { return -1; }
    virtual int GetThreadPriority() const { return 5; }

    void SetRealDevice(GfxDevice* device) { m_RealDevice = device; }
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    // Starts the worker thread; the calling thread gives up the real device first. Returns once the
    // worker thread is the real device's thread.
    void StartThread();
    bool HasThread() const { return m_Thread != nullptr; }
    // The worker thread's body: takes the device and runs the main queue's commands.
    void Run();
    // Reads and executes one command: 0 continue, 1 the stream ended.
    int RunCommand(ThreadedStreamBuffer& stream);
    // Creates every queued GPU program on the calling thread and answers each request.
    void ProcessGpuProgramRequests();
    void QueueGpuProgramRequest(GpuProgramCreateRequest* request);

    // Bulk data of a command: by pointer, streamed in pieces into the scratch copy, or in place.
    const uint8_t* ReadBufferData(ThreadedStreamBuffer& stream, size_t size, bool byPointer);
    // After the call that used the data: the space goes back to the writer, the scratch is emptied.
    void ReleaseBufferData(ThreadedStreamBuffer& stream);

    void CopyStatistics(GfxDeviceStats& destination);
    // Runs a display list's recorded commands on the calling thread (up to its end command).
    void RunDisplayList(ThreadedDisplayList& list);

    Semaphore& GetReplySemaphore() { return m_Reply; }
    Semaphore& GetPresentSemaphore() { return m_Present; }
    Semaphore& GetFenceSemaphore() { return m_Fence; }
    uint32_t GetExecutedFence() const { return m_FenceCounter.load(std::memory_order_acquire); }
    uint32_t GetPresentedCount() const { return m_PresentedCount.load(std::memory_order_acquire); }
    bool OwnsDevice() const { return m_OwnsDevice.load(std::memory_order_acquire); }
    int GetLastCommand() const { return m_LastCommand; }

    // The worker-side surface of a client surface (null stays null).
    static RenderSurfaceBase* RealSurface(RenderSurfaceBase* clientSurface);

private:
    int ExecuteCommand(uint32_t id, ThreadedStreamBuffer& stream);
    // The geometry commands (GfxDeviceWorkerGeometry.cpp): false for an id that is not one of them.
    bool ExecuteGeometryCommand(uint32_t id, ThreadedStreamBuffer& stream);
    // The compute, readback, plug-in, profiling and nested-stream commands and the remaining single
    // slots (GfxDeviceWorkerCompute.cpp): false for an id that is not one of them.
    bool ExecuteComputeCommand(uint32_t id, ThreadedStreamBuffer& stream);
    // The display-list replay command: patches the list's values, runs it, drops the run's reference.
    void ExecuteCallDisplayList(ThreadedStreamBuffer& stream);

    std::vector<uint8_t> m_Scratch;
    // The copies of a command's variable-size blocks (GfxCommandBlockReader).
    std::vector<uint8_t> m_BlockCopies;
    Semaphore m_Present;
    Semaphore m_Fence;
    Semaphore m_Reply;
    Semaphore m_Started;
    Mutex m_StatsLock;
    GfxDeviceStats m_Stats;
    int m_LastCommand = 0;
    GfxDevice* m_RealDevice = nullptr;
    Thread* m_Thread = nullptr;
    ThreadedStreamBuffer* m_ClientStream;
    ThreadedStreamBuffer* m_CurrentStream = nullptr;
    std::atomic<uint32_t> m_FenceCounter{0};
    std::atomic<uint32_t> m_PresentedCount{0};
    std::atomic<bool> m_OwnsDevice{true};
    bool m_ReleasedAtQuit = false;
    AtomicQueue* m_Requests = nullptr;
    int m_DisplayListDepth = 0;
};

// The fence that follows a fence: 0 is never a fence, so 0xFFFFFFFF is followed by 1.
inline uint32_t NextGfxCPUFence(uint32_t fence) { return fence == 0xFFFFFFFFu ? 1u : fence + 1u; }
