#pragma once
// The preload manager runs load operations: each is split into a part on the loading thread
// "VeltoPreload" (reading serialized files into objects) and parts on the main thread inside the
// player-loop step "UpdatePreloading" (finishing read objects a few at a time within a per-frame time
// budget, then completing the operation in one go). Operations are picked by priority and finish on
// the main thread strictly in the order the loading thread started them. The main thread never waits
// for the loading thread: it tries the integration lock and gives up until the next frame.
#include <atomic>
#include <cstdint>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneLoading/AsyncOperation.h"
#include "Runtime/SceneLoading/IntegrationQueues.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class PreloadManagerOperation : public AsyncOperation
{
public:
    enum PreloadState
    {
        kQueued = 0,   // queued, or being loaded
        kLoaded = 1,   // the loading thread finished its part
        kDone = 2,     // the main thread finished
    };

    explicit PreloadManagerOperation(MemLabelId label);

    bool IsDone() const override { return GetPreloadState() == kDone; }
    float GetProgress() const override { return m_Progress.load(std::memory_order_relaxed); }
    int GetPriority() const override { return m_Priority.load(std::memory_order_relaxed); }
    void SetPriority(int priority) override { m_Priority.store(priority, std::memory_order_relaxed); }

    // Times in milliseconds: the loading part, the main-thread finish, the time-sliced steps, all.
    virtual void ReportLoadTimes(float loadMs, float finishMs, float integrateMs, float totalMs);
    virtual void LoadOnPreloadThread() = 0;
    // One time-sliced main-thread step within the budget; true when finished.
    virtual bool IntegrateStep(int milliseconds) = 0;
    virtual void FinishOnMainThread() = 0;
    // True makes the next "UpdatePreloading" wait for every pending operation.
    virtual bool NeedsBlockingCompletion() const { return false; }
    // False keeps the loading thread from starting another operation until this one has finished.
    virtual bool LetsThreadContinue() const { return true; }
    virtual core::string GetDescription() const { return core::string(); }

    int GetPreloadState() const { return m_PreloadState.load(std::memory_order_acquire); }
    void SetPreloadState(int state) { m_PreloadState.store(state, std::memory_order_release); }
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_relaxed); }
    std::atomic<float>& GetProgressField() { return m_Progress; }

    // Ticks are nanoseconds of the monotonic clock.
    int64_t startTicks;
    int64_t integrateTicks;
    int64_t loadTicks;
    // At a fixed frame time, the lines the loading thread printed while it loaded this operation:
    // the main thread prints them once it has waited for that part, where it takes the work up.
    HeldConsoleOutput heldConsole;

private:
    std::atomic<int32_t> m_PreloadState;
    std::atomic<int32_t> m_Priority;
    std::atomic<float> m_Progress;
};

// Loads a list of objects on the loading thread and finishes the assets among them a few per frame.
class LoadOperation : public PreloadManagerOperation
{
public:
    explicit LoadOperation(MemLabelId label);
    ~LoadOperation() override;

    void LoadOnPreloadThread() override;
    bool IntegrateStep(int milliseconds) override;
    void FinishOnMainThread() override;

    dynamic_array<int32_t>& GetInstanceIDsToLoad() { return m_InstanceIDs; }
    // While set (the default) the ids are loaded in list order, not sorted by file and local id.
    void SetLoadInListOrder(bool inListOrder) { m_LoadInListOrder = inListOrder; }
    IntegrationQueues& GetIntegrationQueues() { return m_Queues; }

    // The per-object callback of the loading thread: textures still uploading go to the upload
    // queue, animation clips, textures, audio clips and meshes to the object queue.
    static void OnObjectLoaded(Object* object, void* queues);

protected:
    // Drains the two queues within the budget; true when both are empty.
    bool IntegrateQueues(int milliseconds);
    void FreeQueues() { m_Queues.FreeStorage(); }

private:
    dynamic_array<int32_t> m_InstanceIDs;
    bool m_LoadInListOrder;
    IntegrationQueues m_Queues;
    core::string m_Unused;
};

// Closes the serialized files nobody uses on the loading thread, then runs the unused-asset
// collection on the main thread; the loading thread waits for the collection.
class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    // Creates the operation and queues it at once; the manager's reference is the only one left.
    static void Queue(int collectionFlag);
    // The same for a caller that waits for it (a script's request): the creator's reference is
    // returned, and the caller releases it.
    static UnloadUnusedAssetsOperation* QueueAndKeep(int collectionFlag);

    explicit UnloadUnusedAssetsOperation(MemLabelId label, int collectionFlag);

    void LoadOnPreloadThread() override;
    bool IntegrateStep(int) override { return true; }
    void FinishOnMainThread() override;
    bool LetsThreadContinue() const override { return false; }

private:
    int32_t m_CollectionFlag;
};

class PreloadManager
{
public:
    enum StepFlags
    {
        kStepStopping = 1,      // finish even without allowed activation; never start the thread
        kStepWaitingForAll = 2, // finish even without allowed activation
    };
    enum { kDefaultThreadPriority = 1 };

    PreloadManager();
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // Adds a reference, appends to the waiting list and wakes the thread.
    void QueueOperation(PreloadManagerOperation* operation);
    // The native step of the player loop's "UpdatePreloading".
    void UpdatePreloading();
    // One main-thread step; true when an operation finished.
    bool UpdatePreloadingSingleStep(int flags, int milliseconds);
    // Blocks the main thread until no operation is waiting or integrating.
    void WaitForAllOperations();
    // Blocks until the oldest operation's loading part has finished (or nothing is pending).
    void WaitForLoadedHead();
    bool HasPendingOperations();
    // Finishes the started operations, stops the thread and releases the unstarted ones.
    void Stop();

    // The main thread's per-frame loading budget for a thread priority.
    static int GetBudgetMilliseconds(int threadPriority);

    int GetThreadPriority() const { return m_Thread.GetPriority(); }
    void SetThreadPriority(int priority) { m_Thread.SetPriority(priority); }
    bool IsThreadRunning() const { return m_Thread.IsRunning(); }
    const Thread& GetThread() const { return m_Thread; }

private:
    static void* ThreadEntry(void* manager);
    void RunThread();
    void StartThreadIfNeeded();
    PreloadManagerOperation* PickNextOperation();

    Thread m_Thread;
    Semaphore m_WakeSemaphore;
    Semaphore m_FinishSemaphore;
    Mutex m_QueueLock;
    dynamic_array<PreloadManagerOperation*> m_Waiting;
    dynamic_array<PreloadManagerOperation*> m_Integrating;
    void* m_ScriptingDomain;
};

// The manager, created on first use (its thread starts with the first queued operation).
PreloadManager& GetPreloadManager();
// Player quit: stops the thread when the manager exists.
void StopPreloadManager();
// Player shutdown: stops the thread and destroys the manager.
void ReleasePreloadManager();
// Whether the manager exists.
bool HasPreloadManager();

// Nanoseconds of the monotonic clock.
int64_t GetLoadingTicks();
