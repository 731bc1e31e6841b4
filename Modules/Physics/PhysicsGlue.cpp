/*
 * Serves the physics kit's requests for memory, logging and threads from the engine, and keeps the
 * kit's global state in one object. Kit tasks go through submitTask to the job queue; the thread
 * waiting in CompletionTask::Wait helps to run them.
 */
#include "Modules/Physics/PhysicsGlue.h"

#include <cstdio>
#include <thread>

#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // Relaxed atomics suffice, as these are statistics and order no other data; bytes and blocks
    // read together may differ by an allocation in progress.
    std::atomic<size_t> g_KitBytes{0};
    std::atomic<size_t> g_KitBlocks{0};
    std::atomic<uint64_t> g_KitTasks{0};

    // Each block carries its size in front, so that the count follows frees.
    constexpr size_t kHeader = 16;
}

PhysicsGlobals& GetPhysicsGlobals()
{
    // Built on the first call, which the language makes thread-safe.
    static PhysicsGlobals globals;
    return globals;
}

size_t GetPhysicsKitAllocatedBytes() { return g_KitBytes.load(std::memory_order_relaxed); }
size_t GetPhysicsKitAllocatedBlocks() { return g_KitBlocks.load(std::memory_order_relaxed); }
uint64_t GetPhysicsKitScheduledTasks() { return g_KitTasks.load(std::memory_order_relaxed); }

void* KitAllocator::allocate(size_t size, const char*, const char*, int)
{
    // A 16-byte header on a 16-aligned block keeps the kit's pointer 16-aligned. A request for 100
    // bytes takes 116 and counts as 100.
    char* block = static_cast<char*>(AllocateWithLabel(size + kHeader, 16, kMemPhysics, kAllocateOptionNone, __FILE__, __LINE__));
    if (block == nullptr)
        return nullptr;
    *reinterpret_cast<size_t*>(block) = size;
    g_KitBytes.fetch_add(size, std::memory_order_relaxed);
    g_KitBlocks.fetch_add(1, std::memory_order_relaxed);
    return block + kHeader;
}

void KitAllocator::deallocate(void* ptr)
{
    if (ptr == nullptr)
        return;
    char* block = static_cast<char*>(ptr) - kHeader;
    // The size must be read before the block is freed.
    g_KitBytes.fetch_sub(*reinterpret_cast<size_t*>(block), std::memory_order_relaxed);
    g_KitBlocks.fetch_sub(1, std::memory_order_relaxed);
    FreeWithLabel(block, kMemPhysics);
}

void KitErrorStream::reportError(int code, const char* message, const char* file, int line)
{
    if (code == physkit::kErrorDebugWarning || code == physkit::kErrorPerfWarning)
        return;
    char text[10240];
    // The message is an argument and not the format, so percent signs in it are harmless. The
    // prefix takes 16 characters, leaving room for 10223; the rest is cut.
    std::snprintf(text, sizeof text, "[Physics.PhysX] %s", message != nullptr ? message : "");
    text[sizeof text - 1] = 0;
    if (code == physkit::kErrorDebugInfo)
        PostLogMessage(text, 0, "", 0, kLogModeLog);
    PostLogMessage(text, 0, file != nullptr ? file : "", line, kLogModeError);
}

namespace
{
    void RunKitTask(void* userData)
    {
        physkit::BaseTask* task = static_cast<physkit::BaseTask*>(userData);
        task->run();
        // Must come last: releasing the completion task marks it done, and Prepare may then
        // rewrite it.
        task->release();
    }
}

void KitJobDispatcher::submitTask(physkit::BaseTask& task)
{
    // Counted before the queue check, so tasks run inline count too.
    g_KitTasks.fetch_add(1, std::memory_order_relaxed);
    if (!IsJobQueueCreated())
    {
        // Without a job queue the task runs on the caller's thread.
        RunKitTask(&task);
        return;
    }
    (void)ScheduleJobWithoutFence(&RunKitTask, &task, 1);
}

// With 7 queue threads this gives 8.
uint32_t KitJobDispatcher::getWorkerCount() const { return uint32_t(GetJobQueueThreadCount()) + 1; }

// Needed before each step: m_Done stays true from the last one, and Wait would return at once.
void CompletionTask::Prepare(physkit::Scene& scene)
{
    setTaskManager(scene.getTaskManager());
    setReference(1);
    m_Continuation = nullptr;
    m_Scene = &scene;
    m_Done.store(false, std::memory_order_release);
}

bool CompletionTask::Wait()
{
    while (!IsDone())
    {
        // Running jobs here lets the step finish even when the workers are busy.
        if (!RunOneQueuedJob())
            std::this_thread::yield();
    }
    return true;
}

void CreateControllerManager()
{
    PhysicsGlobals& globals = GetPhysicsGlobals();
    if (globals.scene != nullptr)
        globals.controllerManager = physkit::CreateControllerManager(*globals.scene);
}

void ReleaseControllerManager()
{
    PhysicsGlobals& globals = GetPhysicsGlobals();
    if (globals.controllerManager != nullptr)
        globals.controllerManager->release();
    globals.controllerManager = nullptr;
}

void RecreateControllerManager()
{
    // Without a manager nothing is made, so this never creates the first one.
    if (GetPhysicsGlobals().controllerManager == nullptr)
        return;
    ReleaseControllerManager();
    CreateControllerManager();
}
