/*
 * Runs queued load operations on one loading thread and finishes them on the main thread.
 * QueueOperation puts an operation on the waiting list; the thread moves it to the integrating
 * list, runs its loading part and marks it loaded. UpdatePreloading then steps the head of that
 * list within a time budget, and finishes, reports and releases it. Both lists are guarded by
 * m_QueueLock, while read objects pass between the threads through the operation's own queues. An
 * unfinished head holds back those behind it.
 */
#include "Runtime/SceneLoading/PreloadManager.h"

#include <chrono>
#include <climits>

#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Misc/GlobalCallbacks.h"

namespace
{
    PreloadManager* gPreloadManager = nullptr;

    // Handed to the thread in StartThreadIfNeeded, before Run; 256 * 1024 is 262144 bytes.
    const size_t kLoadingThreadTempAllocatorSize = 256 * 1024;
#if defined(__SANITIZE_ADDRESS__)
    const size_t kLoadingThreadStackSize = 1024 * 1024;  // instrumented frames are several times larger
#else
    const size_t kLoadingThreadStackSize = 128 * 1024;
#endif

    // Ticks are nanoseconds: 1500000 of them give 1.5 ms.
    float TicksToMilliseconds(int64_t ticks) { return float(double(ticks) / 1000000.0); }

    // At a fixed frame time the main thread's loading work is not measured by the wall clock: a step
    // waits for what it needs (the loading thread's part, texture uploads, the integration lock) and
    // finishes the operation's objects in one go, so a load takes the same frames on any machine.
    bool LoadsByWholeOperations()
    {
        const LoadingServices& services = GetLoadingServices();
        return services.isFrameTimeFixed != nullptr && services.isFrameTimeFixed();
    }

    // One pause while waiting for the loading thread or an upload; the uploads move on meanwhile.
    void PauseForLoadingWork()
    {
        // The main thread is the one waiting here, so without this step an upload it waits for
        // might not advance.
        if (GetLoadingServices().runAsyncUploadStep != nullptr)
            GetLoadingServices().runAsyncUploadStep();
        Thread::Sleep(0.001);
    }
}

// A steady clock never runs backwards, so differences between two readings are not disturbed by
// changes to the system time.
int64_t GetLoadingTicks()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// --- PreloadManagerOperation ---------------------------------------------------------------------

PreloadManagerOperation::PreloadManagerOperation(MemLabelId label)
    : AsyncOperation(label)
    , startTicks(0)
    , integrateTicks(0)
    , loadTicks(0)
    , m_PreloadState(kQueued)
    , m_Priority(0)
    , m_Progress(0.0f)
{
}

void PreloadManagerOperation::ReportLoadTimes(float, float, float, float) {}

// --- LoadOperation -------------------------------------------------------------------------------

LoadOperation::LoadOperation(MemLabelId label)
    : PreloadManagerOperation(label)
    , m_InstanceIDs(label)
    , m_LoadInListOrder(true)
    , m_Unused(label)
{
}

LoadOperation::~LoadOperation() {}

// Runs on the loading thread for each object read, so that integration can start before the whole
// list is loaded. A texture still uploading goes to the upload queue with its fence; clips, other
// textures and meshes go to the plain queue. Other objects are skipped here and picked up by
// LoadOnPreloadThread once reading ends.
void LoadOperation::OnObjectLoaded(Object* object, void* userData)
{
    IntegrationQueues& queues = *static_cast<IntegrationQueues*>(userData);
    const LoadingServices& services = GetLoadingServices();
    const std::atomic<uint64_t>* fence = nullptr;
    uint64_t value = 0;
    if (services.getUploadFence != nullptr && services.getUploadFence(object, &fence, &value) && fence != nullptr && value != 0)
    {
        UploadQueueRecord record = { fence, value, object->GetInstanceID() };
        queues.PushUpload(record);
        return;
    }
    if (object->Is(TYPEOF(AnimationClip)) || object->Is(TYPEOF(Texture)) || object->Is(TYPEOF(AudioClip)) || object->Is(TYPEOF(Mesh)))
        queues.PushObject(object->GetInstanceID());
}

// Ids that OnObjectLoaded did not queue reach the main thread through the collection after
// LoadObjects. Without persistence, or with an empty list, nothing is read, yet the progress still
// ends at 1.
void LoadOperation::LoadOnPreloadThread()
{
    LoadingPersistence* persistence = GetLoadingServices().persistence;
    if (persistence != nullptr && !m_InstanceIDs.empty())
    {
        LoadProgress progress;
        progress.progress = &GetProgressField();
        // Leaves the last tenth of the progress to the SetProgress(1.0f) at the end.
        progress.weight = 0.9f;
        progress.total = float(m_InstanceIDs.size());
        progress.callbacks.push_back(LoadProgress::Callback{ &OnObjectLoaded, &m_Queues });
        // The flag is inverted because the callee asks whether to sort: the default, list order,
        // passes false.
        persistence->LoadObjects(m_InstanceIDs.data(), m_InstanceIDs.size(), progress, !m_LoadInListOrder);

        dynamic_array<int32_t> queued(kMemTempAlloc);
        persistence->CollectQueuedInstanceIDs(queued);
        for (size_t i = 0; i < queued.size(); ++i)
            m_Queues.PushObject(queued[i]);
    }
    m_InstanceIDs.clear_dealloc();
    SetProgress(1.0f);
}

// Hands read objects to the persistent manager one at a time, uploads first, and returns true once
// both queues are empty. That alone does not mean the load is over, since the loading thread may
// still push more; UpdatePreloadingSingleStep checks the state for that.
bool LoadOperation::IntegrateQueues(int milliseconds)
{
    if (m_Queues.IsEmpty())
        return true;
    LoadingPersistence* persistence = GetLoadingServices().persistence;
    // Objects that wait without a persistent manager cannot be integrated, so the operation stays
    // unfinished.
    if (persistence == nullptr)
        return false;

    const bool whole = LoadsByWholeOperations();
    const int64_t start = GetLoadingTicks();
    // The time is checked between objects, so one slow object can overrun the budget. Elapsed time
    // is cut to whole milliseconds: with a budget of 2, an object may still start at 1.9 ms but
    // not at 2.0.
    auto timeLeft = [&]() { return whole || (GetLoadingTicks() - start) / 1000000 < int64_t(milliseconds); };

    while (timeLeft())
    {
        const UploadQueueRecord* record = static_cast<const UploadQueueRecord*>(m_Queues.uploads.Peek());
        if (record == nullptr)
            break;
        // The fence keeps its hand-over value until the upload is done, so equality means wait.
        // The queue is taken in order: a slow upload at its head also holds back later uploads and
        // the plain objects.
        if (record->fence->load(std::memory_order_acquire) == record->fenceValue)
        {
            if (!whole)
                return false;  // still uploading
            PauseForLoadingWork();
            continue;
        }
        if (!persistence->TryLockIntegration())
        {
            if (!whole)
                return false;  // the loading thread holds it: try again next frame
            PauseForLoadingWork();
            continue;
        }
        persistence->IntegrateObjectAndUnlock(record->instanceID);
        // Popped after the integration, because record points at the queue's entry and its id is
        // read until then. A failed lock attempt leaves the entry in place for the next try.
        m_Queues.uploads.Pop();
    }
    while (timeLeft())
    {
        const int32_t* id = static_cast<const int32_t*>(m_Queues.objects.Peek());
        if (id == nullptr)
            break;
        if (!persistence->TryLockIntegration())
        {
            if (!whole)
                return false;
            PauseForLoadingWork();
            continue;
        }
        persistence->IntegrateObjectAndUnlock(*id);
        m_Queues.objects.Pop();
    }
    // False when the time ran out with entries left; the next step carries on from them.
    return m_Queues.IsEmpty();
}

bool LoadOperation::IntegrateStep(int milliseconds) { return IntegrateQueues(milliseconds); }

// The manager calls this after a step that found the queues empty with loading already over, so
// nothing is pushed any more.
void LoadOperation::FinishOnMainThread() { m_Queues.FreeStorage(); }

// --- UnloadUnusedAssetsOperation ------------------------------------------------------------------

UnloadUnusedAssetsOperation::UnloadUnusedAssetsOperation(MemLabelId label, int collectionFlag)
    : PreloadManagerOperation(label)
    , m_CollectionFlag(collectionFlag)
{
}

// Drops the creator's reference at once; the one QueueOperation took keeps the operation alive
// until it has run.
void UnloadUnusedAssetsOperation::Queue(int collectionFlag) { QueueAndKeep(collectionFlag)->Release(); }

// The caller owns the returned reference and has to release it.
UnloadUnusedAssetsOperation* UnloadUnusedAssetsOperation::QueueAndKeep(int collectionFlag)
{
    UnloadUnusedAssetsOperation* operation = VELTO_NEW(UnloadUnusedAssetsOperation, kMemDefault, kMemDefault, collectionFlag);
    GetPreloadManager().QueueOperation(operation);
    return operation;
}

// Unused files are closed on the loading thread first; the asset collection follows on the main
// thread in FinishOnMainThread.
void UnloadUnusedAssetsOperation::LoadOnPreloadThread()
{
    if (LoadingPersistence* persistence = GetLoadingServices().persistence)
        persistence->UnloadUnusedSerializedFiles();
}

void UnloadUnusedAssetsOperation::FinishOnMainThread()
{
    if (GetLoadingServices().collectUnusedAssets != nullptr)
        GetLoadingServices().collectUnusedAssets(m_CollectionFlag);
    SetProgress(1.0f);
}

// --- PreloadManager ------------------------------------------------------------------------------

PreloadManager::PreloadManager()
    : m_Waiting(kMemManager)
    , m_Integrating(kMemManager)
    , m_ScriptingDomain(nullptr)
{
    m_Thread.SetName("VeltoPreload");
    m_Thread.SetPriority(kDefaultThreadPriority);
}

PreloadManager::~PreloadManager() { Stop(); }

// Takes a reference for the manager, given back after completion or in Stop. Each operation brings
// one signal, matching RunThread, which picks at most one operation per wake.
void PreloadManager::QueueOperation(PreloadManagerOperation* operation)
{
    {
        Mutex::AutoLock lock(m_QueueLock);
        operation->AddRef();
        m_Waiting.push_back(operation);
    }
    // Signalled after the lock is released, so the woken thread does not run straight into it.
    m_WakeSemaphore.Signal();
}

bool PreloadManager::HasPendingOperations()
{
    Mutex::AutoLock lock(m_QueueLock);
    // Both lists count: an operation being read is already on the integrating list.
    return !m_Waiting.empty() || !m_Integrating.empty();
}

// The thread is started by the first step that finds something waiting, not by QueueOperation.
void PreloadManager::StartThreadIfNeeded()
{
    if (m_Thread.IsRunning())
        return;
    {
        Mutex::AutoLock lock(m_QueueLock);
        if (m_Waiting.empty())
            return;
    }
    if (m_Thread.GetPlatformThread().HasHandle())
        m_Thread.WaitForExit(false);  // a thread that ended after a stop: collect it before a new one
    // Has to be set before Run, because the new thread attaches itself to this domain first.
    m_ScriptingDomain = GetLoadingServices().getRootDomain != nullptr ? GetLoadingServices().getRootDomain() : nullptr;
    m_Thread.SetTempAllocatorBlockSize(kLoadingThreadTempAllocatorSize);
    m_Thread.Run(&ThreadEntry, this, kLoadingThreadStackSize);
}

void* PreloadManager::ThreadEntry(void* manager)
{
    static_cast<PreloadManager*>(manager)->RunThread();
    return nullptr;
}

PreloadManagerOperation* PreloadManager::PickNextOperation()
{
    Mutex::AutoLock lock(m_QueueLock);
    if (m_Waiting.empty())
        return nullptr;
    // The highest priority; the earliest queued among equals.
    size_t best = 0;
    // With priorities 1, 3 and 3, index 1 is taken: the comparison is strict, so the later 3 does
    // not replace it.
    for (size_t i = 1; i < m_Waiting.size(); ++i)
        if (m_Waiting[i]->GetPriority() > m_Waiting[best]->GetPriority())
            best = i;
    PreloadManagerOperation* operation = m_Waiting[best];
    m_Waiting.erase(m_Waiting.begin() + best);
    // Moved from one list to the other under a single lock, so HasPendingOperations never misses
    // it. The operation is on the integrating list before its loading starts, hence the main
    // thread can step it while it is still being read.
    m_Integrating.push_back(operation);
    return operation;
}

void PreloadManager::RunThread()
{
    const LoadingServices& services = GetLoadingServices();
    void* scriptingThread = services.threadAttach != nullptr ? services.threadAttach(m_ScriptingDomain) : nullptr;
    for (;;)
    {
        m_WakeSemaphore.WaitForSignal();
        GetGlobalCallbacks().onLoadingThreadWake.Invoke();
        // Tested before picking, so after a quit signal no further operation is started; Stop
        // cleans up those left waiting.
        if (m_Thread.IsQuitSignaled())
            break;

        if (PreloadManagerOperation* operation = PickNextOperation())
        {
            operation->startTicks = GetLoadingTicks();
            // At a fixed frame time the main thread waits for this part at a fixed point: what it
            // prints is printed there too, not whenever the threads' timing lets it.
            const bool holdConsole = LoadsByWholeOperations();
            // Kept in a local so that hold and release match even if the frame-time mode changes
            // during the load.
            if (holdConsole)
                HoldConsoleOutput(&operation->heldConsole);
            operation->LoadOnPreloadThread();
            if (holdConsole)
                HoldConsoleOutput(nullptr);
            operation->loadTicks = GetLoadingTicks() - operation->startTicks;
            // Once the state says loaded the main thread may finish and free the operation: nothing
            // of it is touched afterwards.
            const bool continues = operation->LetsThreadContinue();
            operation->SetPreloadState(PreloadManagerOperation::kLoaded);
            // An operation that does not let the thread continue blocks it until the main thread
            // has finished that operation, so the next one is not read before then.
            if (!continues)
                m_FinishSemaphore.WaitForSignal();
        }
        if (services.threadTempAllocatorFrameMaintenance != nullptr)
            services.threadTempAllocatorFrameMaintenance();
    }
    if (services.threadDetach != nullptr)
        services.threadDetach(scriptingThread);
}

// Gives the head of the integrating list one step and returns true only when that operation is
// completely done. False covers an empty list, unfinished integration, loading still under way and
// an activation not yet allowed; UpdatePreloading stops for the frame on any of these.
bool PreloadManager::UpdatePreloadingSingleStep(int flags, int milliseconds)
{
    if ((flags & kStepStopping) == 0)
        StartThreadIfNeeded();
    if (GetLoadingServices().runAsyncUploadStep != nullptr)
        GetLoadingServices().runAsyncUploadStep();
    // Left out while stopping: the thread may have ended with operations still waiting, and the
    // wait would then never return.
    if ((flags & kStepStopping) == 0 && LoadsByWholeOperations())
        WaitForLoadedHead();

    PreloadManagerOperation* operation = nullptr;
    {
        Mutex::AutoLock lock(m_QueueLock);
        if (m_Integrating.empty())
            return false;
        // Usable after the lock is released, because the loading thread only appends to this list
        // and the entry is removed further down.
        operation = m_Integrating[0];
    }

    // Read before the step on purpose. If the thread pushed its last objects and became loaded
    // just after the step found the queues empty, a later reading would finish the operation with
    // objects still queued.
    const int stateBeforeStep = operation->GetPreloadState();
    if (stateBeforeStep != PreloadManagerOperation::kQueued)
        PrintHeldConsoleOutput(operation->heldConsole);
    const int64_t stepStart = GetLoadingTicks();
    const bool finished = operation->IntegrateStep(milliseconds);
    operation->integrateTicks += GetLoadingTicks() - stepStart;
    if (!finished)
        return false;
    if (stateBeforeStep != PreloadManagerOperation::kLoaded)
        return false;
    // A held-back operation stays at the head, and those behind it wait as well. Stopping and
    // waiting for all ignore the permission, since their loops would otherwise not end.
    if ((flags & (kStepStopping | kStepWaitingForAll)) == 0 && !operation->GetAllowSceneActivation())
        return false;

    {
        Mutex::AutoLock lock(m_QueueLock);
        // Taken off before it is finished, so code run by the finish no longer finds it pending.
        m_Integrating.erase(m_Integrating.begin());
    }
    const int64_t finishStart = GetLoadingTicks();
    operation->FinishOnMainThread();
    const int64_t finishEnd = GetLoadingTicks();
    // Releases the thread waiting in RunThread, now that this operation's main-thread part is
    // over.
    if (!operation->LetsThreadContinue())
        m_FinishSemaphore.Signal();
    // The total counts from the moment the thread picked the operation, not from queueing, and
    // includes idle time between steps. With 30 ms of loading and a finish that ends 50 ms after
    // the pick, it is 50.
    operation->ReportLoadTimes(TicksToMilliseconds(operation->loadTicks), TicksToMilliseconds(finishEnd - finishStart),
                               TicksToMilliseconds(operation->integrateTicks), TicksToMilliseconds(finishEnd - operation->startTicks));
    // Set before the completion is invoked, so its listeners already see the operation as done.
    operation->SetPreloadState(PreloadManagerOperation::kDone);
    operation->InvokeCompletion();
    // Comes last, as this may be the final reference.
    operation->Release();
    return true;
}

int PreloadManager::GetBudgetMilliseconds(int threadPriority)
{
    // The cast turns a negative priority into a large number, which falls to the default of 4 ms.
    switch (unsigned(threadPriority))
    {
        case 0: return 2;
        case 1: return 4;
        case 2: return 10;
        case 3: return 4;
        case 4: return 50;
        default: return 4;
    }
}

void PreloadManager::UpdatePreloading()
{
    bool blocking = false;
    {
        Mutex::AutoLock lock(m_QueueLock);
        for (size_t i = 0; i < m_Waiting.size(); ++i)
            blocking |= m_Waiting[i]->NeedsBlockingCompletion();
        for (size_t i = 0; i < m_Integrating.size(); ++i)
            blocking |= m_Integrating[i]->NeedsBlockingCompletion();
    }
    // One blocking operation is enough to complete everything pending in this call, not just
    // itself.
    if (blocking)
    {
        WaitForAllOperations();
        return;
    }

    if (LoadsByWholeOperations())
    {
        // Every operation pending now gets one step; each step finishes its operation's objects.
        size_t pending;
        {
            Mutex::AutoLock lock(m_QueueLock);
            // Counted once, so operations queued by a finishing one wait for the next call.
            pending = m_Waiting.size() + m_Integrating.size();
        }
        for (size_t i = 0; i < pending; ++i)
            if (!UpdatePreloadingSingleStep(0, INT_MAX))
                break;
        GetGlobalCallbacks().onLoadingStateChanged.Invoke(false);
        return;
    }

    const int budget = GetBudgetMilliseconds(GetThreadPriority());
    const int64_t start = GetLoadingTicks();
    for (;;)
    {
        // With a budget of 10 ms and 3.7 ms spent, the elapsed time is cut to 3 and the next step
        // gets 7.
        const int remaining = budget - int((GetLoadingTicks() - start) / 1000000);
        if (remaining <= 0)
            break;
        if (!UpdatePreloadingSingleStep(0, remaining))
            break;
    }
    GetGlobalCallbacks().onLoadingStateChanged.Invoke(false);
}

// Returns when nothing is pending or the head has left the queued state. With an empty integrating
// list and something still waiting, it goes on until the thread has picked that operation.
void PreloadManager::WaitForLoadedHead()
{
    for (;;)
    {
        {
            Mutex::AutoLock lock(m_QueueLock);
            if (m_Integrating.empty() ? m_Waiting.empty() : m_Integrating[0]->GetPreloadState() != PreloadManagerOperation::kQueued)
                return;
        }
        PauseForLoadingWork();
    }
}

// Blocks the main thread until both lists are empty, at priority 4 meanwhile, and puts the old
// priority back afterwards. Operations queued during the wait are completed too.
void PreloadManager::WaitForAllOperations()
{
    const int previousPriority = GetThreadPriority();
    SetThreadPriority(4);
    while (HasPendingOperations())
    {
        UpdatePreloadingSingleStep(kStepWaitingForAll, 16);
        Thread::Sleep(0.010);
        Thread::Sleep(0.001);
        GetGlobalCallbacks().onLoadingStateChanged.Invoke(HasPendingOperations());
    }
    SetThreadPriority(previousPriority);
}

// Operations the thread has already picked are still completed; those still waiting are only
// cleaned up and released.
void PreloadManager::Stop()
{
    // The quit mark has to precede the signal, otherwise the thread could wake, miss it and sleep
    // again.
    m_Thread.SignalQuit();
    m_WakeSemaphore.Signal();
    for (;;)
    {
        bool integrating;
        {
            Mutex::AutoLock lock(m_QueueLock);
            integrating = !m_Integrating.empty();
        }
        if (!m_Thread.IsRunning() && !integrating)
            break;
        // Stepping goes on while the thread runs, because it may be waiting for an operation to be
        // finished before it can see the quit mark.
        UpdatePreloadingSingleStep(kStepStopping, INT_MAX);
        Thread::Sleep(0.010);
    }
    m_Thread.WaitForExit(false);
    // Drops the signals of operations that never started, so they do not wake a later thread for
    // nothing.
    m_WakeSemaphore.Reset();

    dynamic_array<PreloadManagerOperation*> unstarted(kMemTempAlloc);
    {
        Mutex::AutoLock lock(m_QueueLock);
        // Copied out under the lock and cleaned up outside it, so clean-up code can use the queue
        // without meeting a held lock.
        unstarted.assign(m_Waiting.begin(), m_Waiting.end());
        m_Waiting.clear_dealloc();
    }
    for (size_t i = 0; i < unstarted.size(); ++i)
    {
        unstarted[i]->InvokeCleanupOnce();
        unstarted[i]->Release();
    }
    m_ScriptingDomain = nullptr;
}

PreloadManager& GetPreloadManager()
{
    if (gPreloadManager == nullptr)
        gPreloadManager = VELTO_NEW(PreloadManager, kMemManager);
    return *gPreloadManager;
}

// Lets a caller ask without creating the manager, which GetPreloadManager would do.
bool HasPreloadManager() { return gPreloadManager != nullptr; }

void StopPreloadManager()
{
    if (gPreloadManager != nullptr)
        gPreloadManager->Stop();
}

void ReleasePreloadManager()
{
    if (gPreloadManager == nullptr)
        return;
    // Stopped while the global pointer is still set, so clean-up code that asks for the manager
    // gets this one and not a new one. The destructor's own Stop then finds nothing left to do.
    gPreloadManager->Stop();
    VELTO_DELETE(gPreloadManager, kMemManager);
    gPreloadManager = nullptr;
}
