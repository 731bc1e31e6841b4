#pragma once
// What the physics kit asks of its host, and the process-wide kit state: the kit's allocator
// (memory under the "Physics" label), its error stream (the kit's messages as "[Physics.PhysX] ..."
// log entries), its CPU dispatcher (each kit task becomes an engine job), the step's completion task
// and the character-controller manager of the scene.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Platform/PhysicsKit/PhysicsKit.h"

class KitAllocator : public physkit::AllocatorCallback
{
public:
    void* allocate(size_t size, const char* typeName, const char* file, int line) override;
    void deallocate(void* ptr) override;
};

class KitErrorStream : public physkit::ErrorCallback
{
public:
    void reportError(int code, const char* message, const char* file, int line) override;
};

class KitJobDispatcher : public physkit::CpuDispatcher
{
public:
    // An engine job without fence (flag 1) runs the task, then releases it.
    void submitTask(physkit::BaseTask& task) override;
    // The job queue's workers plus the thread that waits.
    uint32_t getWorkerCount() const override;
};

// The step's completion task: set done when the kit starts it; the main thread waits for it while
// running queued jobs.
// The step's last task: done once the worker that ran it has let go of it (its release, which reads
// and clears the continuation, comes after its run), so that the next step's Prepare never writes
// the task while that worker still touches it.
class CompletionTask : public physkit::LightCpuTask
{
public:
    void run() override {}
    void release() override
    {
        physkit::LightCpuTask::release();
        m_Done.store(true, std::memory_order_release);
    }
    const char* getName() const override { return "Completion Task"; }
    void Prepare(physkit::Scene& scene);
    // Runs queued jobs on the calling thread until the task ran; true once it has.
    bool Wait();
    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    physkit::Scene* GetScene() const { return m_Scene; }

private:
    std::atomic<bool> m_Done{false};
    physkit::Scene* m_Scene = nullptr;
};

// The process-wide kit state (one instance, outside the physics manager).
struct PhysicsGlobals
{
    KitAllocator allocator;
    KitErrorStream errorStream;
    KitJobDispatcher dispatcher;
    CompletionTask completionTask;
    physkit::Foundation* foundation = nullptr;
    physkit::Physics* physics = nullptr;
    physkit::Cooking* cooking = nullptr;
    physkit::Scene* scene = nullptr;
    physkit::Material* defaultMaterial = nullptr;
    physkit::ControllerManager* controllerManager = nullptr;
    bool kitReady = false;
};
PhysicsGlobals& GetPhysicsGlobals();

// Bytes and blocks the kit holds under the physics label now.
size_t GetPhysicsKitAllocatedBytes();
size_t GetPhysicsKitAllocatedBlocks();
// Jobs the dispatcher scheduled since start.
uint64_t GetPhysicsKitScheduledTasks();

void CreateControllerManager();
void ReleaseControllerManager();
void RecreateControllerManager();
