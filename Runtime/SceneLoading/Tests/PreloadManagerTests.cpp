/*
 * Drives the preload manager, its operations and the integration queues through whole frames, and
 * checks what ran, in which order and on which thread. Scripted operations write "load:" and
 * "finish:" entries to a shared event log; the loading thread produces the first kind, and
 * UpdatePreloading, WaitForAllOperations or a stop leads to the second. The fixture installs a
 * service table with a fake persistence layer before each test, then releases the manager and
 * resets the table afterwards. Atomics and WaitUntil polling hold the two threads at known points.
 * The queue tests and the thread name test need no manager and run without the fixture.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <algorithm>
#include <chrono>
#include <climits>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/SceneLoading/PersistentLoadingBridge.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/SceneLoading/Tests/SceneTestSupport.h"
#include "Runtime/Misc/GlobalCallbacks.h"

namespace
{
    // An operation whose parts record themselves; its loading part can be held until released.
    class ScriptedOperation : public PreloadManagerOperation
    {
    public:
        ScriptedOperation(MemLabelId label, const char* name) : PreloadManagerOperation(label), m_Name(name) {}

        // The event is logged before loading is set, so a test that has seen loading turn true can
        // rely on the "load:" entry being there. The wait comes last and keeps the loading thread
        // inside this operation.
        void LoadOnPreloadThread() override
        {
            Events().Add(std::string("load:") + m_Name);
            loading.store(true);
            // With holdUntilQuit set, the quit signal ends the wait even though hold stays true.
            // That lets a test stop the manager while this operation is still in its loading part.
            WaitUntil([this]() { return !hold.load() || (holdUntilQuit && GetPreloadManager().GetThread().IsQuitSignaled()); });
        }
        // Reports completion on the first call, so one recorded budget stands for one integration
        // step given to this operation.
        bool IntegrateStep(int milliseconds) override
        {
            budgets.push_back(milliseconds);
            return true;
        }
        void FinishOnMainThread() override { Events().Add(std::string("finish:") + m_Name); }
        bool GetAllowSceneActivation() const override { return allowActivation; }
        void SetAllowSceneActivation(bool allow) override { allowActivation = allow; }
        bool NeedsBlockingCompletion() const override { return blocking; }

        // Tests clear hold while the loading thread polls it, and loading travels the other way,
        // hence the atomics. holdUntilQuit is a plain bool and is set before the operation is
        // queued.
        std::atomic<bool> hold{ false };
        bool holdUntilQuit = false;
        std::atomic<bool> loading{ false };
        bool allowActivation = true;
        bool blocking = false;
        std::vector<int> budgets;

    private:
        std::string m_Name;
    };

    // The caller owns a reference of its own besides the manager's, so the operation can still be
    // inspected after it is done. Each test gives that reference back with Release.
    ScriptedOperation* NewOperation(const char* name)
    {
        return VELTO_NEW(ScriptedOperation, kMemDefault, kMemDefault, name);
    }

    void RecordCompletion(Object*, void*) {}
    // The loading-state callback takes no user data, so what it records has to live in static
    // storage. It survives from test to test; whoever uses it clears it first.
    std::vector<bool>& LoadingStates()
    {
        static std::vector<bool> states;
        return states;
    }
    void RecordLoadingState(bool loading) { LoadingStates().push_back(loading); }
    // userData must point to a null-terminated string that is still alive when the cleanup runs.
    void RecordCleanup(void* userData) { Events().Add(std::string("cleanup:") + static_cast<const char*>(userData)); }

    class PreloadManagerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The event log is shared between tests, so entries left by an earlier one would upset
            // the index and count checks.
            Events().Clear();
            services = LoadingServices();
            // Writes the flag into the event name: an unload queued with 1 shows up as
            // "collect:1".
            services.collectUnusedAssets = [](int flag) { Events().Add("collect:" + std::to_string(flag)); };
            services.persistence = &persistence;
            // A test that changes a field of services later calls InstallLoadingServices again to
            // put the change into effect.
            InstallLoadingServices(services);
        }
        void TearDown() override
        {
            // The manager goes first, while the services and the fake persistence its operations
            // may use are still in place.
            ReleasePreloadManager();
            ResetLoadingServices();
        }

        // Starts the thread on a held operation and waits until it is loading.
        ScriptedOperation* StartHeldOperation(const char* name)
        {
            ScriptedOperation* op = NewOperation(name);
            op->hold.store(true);
            GetPreloadManager().QueueOperation(op);
            // Queueing alone does not start the loading thread; the first step that finds work
            // does. Without this call the wait below would have nothing to wait for.
            GetPreloadManager().UpdatePreloadingSingleStep(0, 0);
            // An EXPECT rather than an ASSERT, because fatal assertions can only be used in
            // functions returning void.
            EXPECT_TRUE(WaitUntil([op]() { return op->loading.load(); }));
            return op;
        }

        // Keeps the "load:" entries and strips that five-character prefix, so "load:busy" becomes
        // "busy". Other events are skipped and the order is kept.
        std::vector<std::string> LoadOrder()
        {
            std::vector<std::string> loads;
            for (const std::string& e : Events().Events())
                if (e.compare(0, 5, "load:") == 0)
                    loads.push_back(e.substr(5));
            return loads;
        }

        LoadingServices services;
        FakeLoadingPersistence persistence;
    };
}

TEST_F(PreloadManagerTest, LoadsTheHighestPriorityFirstAndEqualPrioritiesInQueueOrder)
{
    // Keeps the thread occupied until the other three are queued. Otherwise it could take low0
    // before the higher priorities arrive, and the order would depend on timing.
    ScriptedOperation* busy = StartHeldOperation("busy");
    ScriptedOperation* low = NewOperation("low0");
    ScriptedOperation* firstHigh = NewOperation("first5");
    ScriptedOperation* secondHigh = NewOperation("second5");
    firstHigh->SetPriority(5);
    secondHigh->SetPriority(5);
    GetPreloadManager().QueueOperation(low);
    GetPreloadManager().QueueOperation(firstHigh);
    GetPreloadManager().QueueOperation(secondHigh);
    busy->hold.store(false);

    GetPreloadManager().WaitForAllOperations();

    // busy was already loading, the two operations with priority 5 follow in the order they were
    // queued, and low0, queued before both, comes last.
    EXPECT_EQ((std::vector<std::string>{ "busy", "first5", "second5", "low0" }), LoadOrder());
    for (ScriptedOperation* op : { busy, low, firstHigh, secondHigh })
    {
        EXPECT_TRUE(op->IsDone());
        EXPECT_EQ(1, op->GetRefCount());  // the manager dropped its reference
        op->Release();
    }
}

TEST_F(PreloadManagerTest, AnOperationWaitingForActivationHoldsBackEveryLaterOne)
{
    ScriptedOperation* first = NewOperation("first");
    ScriptedOperation* second = NewOperation("second");
    first->SetAllowSceneActivation(false);
    first->SetCompletionCallback(&RecordCompletion, 0, nullptr, nullptr);
    GetPreloadManager().QueueOperation(first);
    GetPreloadManager().QueueOperation(second);

    // The thread loads both; frame after frame neither finishes.
    GetPreloadManager().UpdatePreloading();
    // Reaching kLoaded shows that the second operation's loading part is not held back by the
    // first; only finishing is.
    ASSERT_TRUE(WaitUntil([second]() { return second->GetPreloadState() == PreloadManagerOperation::kLoaded; }));
    for (int frame = 0; frame < 3; ++frame)
        GetPreloadManager().UpdatePreloading();
    EXPECT_FALSE(first->IsDone());
    EXPECT_FALSE(second->IsDone());
    EXPECT_FALSE(Events().Has("finish:second"));

    first->SetAllowSceneActivation(true);
    // The limit of 100 frames turns an operation that never finishes into a failed check instead
    // of an endless loop.
    for (int frame = 0; frame < 100 && !second->IsDone(); ++frame)
        GetPreloadManager().UpdatePreloading();

    EXPECT_TRUE(first->IsDone());
    EXPECT_TRUE(second->IsDone());
    EXPECT_LT(Events().IndexOf("finish:first"), Events().IndexOf("finish:second"));
    // ScriptedOperation reports no progress of its own, so the value is still 0 after it is done.
    EXPECT_FLOAT_EQ(0.0f, first->GetProgress());
    first->Release();
    second->Release();
}

TEST_F(PreloadManagerTest, MainThreadBudgetFollowsTheThreadPriority)
{
    // Only 0, 2 and 4 have budgets of their own here. The gaps 3 and 5 and the out-of-range -1 and
    // 1000 get the same 4 ms as priority 1.
    const struct { int priority; int budget; } cases[] = {
        { 0, 2 }, { 1, 4 }, { 2, 10 }, { 3, 4 }, { 4, 50 }, { 5, 4 }, { -1, 4 }, { 1000, 4 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.budget, PreloadManager::GetBudgetMilliseconds(c.priority)) << c.priority;

    // The first step of a frame gets the whole budget (less at most the millisecond being counted).
    for (int priority : { 1, 4, 5 })
    {
        ScriptedOperation* op = NewOperation("op");
        // Without activation the operation stays pending after its integration step, so the
        // measured frame below still finds it.
        op->SetAllowSceneActivation(false);
        GetPreloadManager().SetThreadPriority(priority);
        GetPreloadManager().QueueOperation(op);
        GetPreloadManager().UpdatePreloadingSingleStep(0, 0);
        ASSERT_TRUE(WaitUntil([op]() { return op->GetPreloadState() == PreloadManagerOperation::kLoaded; }));
        // The step that started the thread may already have recorded a budget. Clearing once the
        // operation is loaded leaves exactly the entry of the next frame.
        op->budgets.clear();
        GetPreloadManager().UpdatePreloading();
        ASSERT_EQ(1u, op->budgets.size());
        const int budget = PreloadManager::GetBudgetMilliseconds(priority);
        EXPECT_LE(op->budgets[0], budget);
        // For priority 4 the step may receive 49 or 50 ms.
        EXPECT_GE(op->budgets[0], budget - 1);
        op->SetAllowSceneActivation(true);
        GetPreloadManager().UpdatePreloading();
        EXPECT_TRUE(op->IsDone());
        op->Release();
    }
}

TEST_F(PreloadManagerTest, TheLoadingThreadStartsWithTheFirstStepThatFindsWorkAndIsNamed)
{
    PreloadManager& manager = GetPreloadManager();
    EXPECT_EQ(1, manager.GetThreadPriority());
    manager.UpdatePreloadingSingleStep(0, 4);
    EXPECT_FALSE(manager.IsThreadRunning());  // nothing queued yet

    ScriptedOperation* op = NewOperation("op");
    manager.QueueOperation(op);
    manager.UpdatePreloadingSingleStep(PreloadManager::kStepStopping, 4);
    EXPECT_FALSE(manager.IsThreadRunning());  // the stopping step never starts it
    manager.UpdatePreloadingSingleStep(0, 4);
    EXPECT_TRUE(manager.IsThreadRunning());

    // The thread names itself as it enters.
    char name[32] = {};
    // The thread may count as running before it has set its name, so the name is polled. The
    // 32-byte buffer is above the 16 bytes pthread_getname_np needs on Linux.
    EXPECT_TRUE(WaitUntil([&]() {
        return pthread_getname_np(manager.GetThread().GetPlatformThread().GetHandle(), name, sizeof(name)) == 0 &&
               std::strcmp(name, "VeltoPreload") == 0;
    })) << name;
    manager.WaitForAllOperations();
    op->Release();
}

namespace
{
    pthread_t gTestThread;
    std::atomic<int> gMaintenanceOnLoadingThread{ 0 };
    std::atomic<int> gMaintenanceOnTestThread{ 0 };
    // Runs on whichever thread calls the service, and uses that thread's identity to choose the
    // counter.
    void CountMaintenance()
    {
        (pthread_equal(pthread_self(), gTestThread) ? gMaintenanceOnTestThread : gMaintenanceOnLoadingThread).fetch_add(1);
    }
}

TEST_F(PreloadManagerTest, TheLoadingThreadRunsItsTemporaryAllocatorsFrameMaintenanceAfterEveryWake)
{
    // Must be set before the loading thread exists, since CountMaintenance compares against it
    // from there.
    gTestThread = pthread_self();
    gMaintenanceOnLoadingThread = 0;
    gMaintenanceOnTestThread = 0;
    services.threadTempAllocatorFrameMaintenance = &CountMaintenance;
    InstallLoadingServices(services);
    ScriptedOperation* first = NewOperation("first");
    ScriptedOperation* second = NewOperation("second");
    GetPreloadManager().QueueOperation(first);
    GetPreloadManager().QueueOperation(second);
    GetPreloadManager().WaitForAllOperations();
    // Two operations must give at least two maintenance calls. The loading thread counts them at
    // its own pace, so the total is polled rather than read once.
    EXPECT_TRUE(WaitUntil([]() { return gMaintenanceOnLoadingThread.load() >= 2; })) << gMaintenanceOnLoadingThread.load();
    EXPECT_EQ(0, gMaintenanceOnTestThread.load());
    first->Release();
    second->Release();

    // The layer's wiring fills it with the memory manager's, which serves the calling thread.
    InstallLoadingServices(LoadingServices());
    InstallSceneLoadingLayer();
    void (*installed)() = GetLoadingServices().threadTempAllocatorFrameMaintenance;
    // Fatal, because the pointer is called on the next line.
    ASSERT_NE(nullptr, installed);
    installed();
    RemoveSceneLoadingLayerServices();
    EXPECT_EQ(nullptr, GetLoadingServices().threadTempAllocatorFrameMaintenance);
}

TEST(PreloadThreadNameTest, NamesLongerThanTheSystemKeepsAreCut)
{
    Thread thread;
    thread.SetName("VeltoPreloadWithALongerName");
    std::atomic<bool> named{ false };
    std::atomic<bool> release{ false };
    struct Context { std::atomic<bool>* named; std::atomic<bool>* release; } context{ &named, &release };
    // A lambda without captures converts to the plain function pointer Run takes, so the flags
    // travel through the context pointer.
    thread.Run([](void* data) -> void* {
        Context* c = static_cast<Context*>(data);
        c->named->store(true);
        // Keeps the thread alive while its name is read through its handle.
        WaitUntil([c]() { return c->release->load(); });
        return nullptr;
    }, &context);
    ASSERT_TRUE(WaitUntil([&]() { return named.load(); }));
    char name[32] = {};
    ASSERT_EQ(0, pthread_getname_np(thread.GetPlatformThread().GetHandle(), name, sizeof(name)));
    EXPECT_STREQ("VeltoPreloadWit", name);  // 15 characters
    release.store(true);
    thread.WaitForExit(false);
}

TEST_F(PreloadManagerTest, StoppingFinishesStartedOperationsAndReleasesUnstartedOnesWithTheirCleanupOnce)
{
    ScriptedOperation* started = NewOperation("started");
    started->hold.store(true);
    // hold is never cleared in this test, so the quit signal is what lets the loading part return.
    started->holdUntilQuit = true;           // loads until the stop is requested
    started->SetAllowSceneActivation(false); // the stop finishes it anyway
    GetPreloadManager().QueueOperation(started);
    GetPreloadManager().UpdatePreloadingSingleStep(0, 0);
    // The operation has to be inside its loading part before the stop, or it would not count as
    // started.
    ASSERT_TRUE(WaitUntil([started]() { return started->loading.load(); }));

    // Queued while the thread is held by the first operation, so it cannot begin loading before
    // the stop.
    ScriptedOperation* unstarted = NewOperation("unstarted");
    // A non-const array, because the callback's user data is a void pointer and a string literal
    // would not convert to one.
    static char label[] = "unstarted";
    unstarted->SetCompletionCallback(&RecordCompletion, 0, label, &RecordCleanup);
    GetPreloadManager().QueueOperation(unstarted);

    StopPreloadManager();

    EXPECT_TRUE(started->IsDone());
    EXPECT_FALSE(unstarted->IsDone());
    EXPECT_FALSE(Events().Has("load:unstarted"));
    std::vector<std::string> events = Events().Events();
    EXPECT_EQ(1, int(std::count(events.begin(), events.end(), std::string("cleanup:unstarted"))));
    // The manager gave up its reference although the operation never ran, leaving the one this
    // test releases.
    EXPECT_EQ(1, unstarted->GetRefCount());
    EXPECT_FALSE(GetPreloadManager().HasPendingOperations());
    unstarted->InvokeCleanupOnce();  // already ran: nothing more
    events = Events().Events();
    EXPECT_EQ(1, int(std::count(events.begin(), events.end(), std::string("cleanup:unstarted"))));
    started->Release();
    unstarted->Release();
}

TEST_F(PreloadManagerTest, UnusedAssetUnloadRunsAfterTheLoadBeforeItAndHoldsTheThreadUntilCollected)
{
    ScriptedOperation* before = NewOperation("before");
    ScriptedOperation* after = NewOperation("after");
    GetPreloadManager().QueueOperation(before);
    UnloadUnusedAssetsOperation::Queue(1);
    GetPreloadManager().QueueOperation(after);

    GetPreloadManager().WaitForAllOperations();

    const int finishBefore = Events().IndexOf("finish:before");
    const int unloadFiles = Events().IndexOf("unloadUnusedFiles");
    const int collect = Events().IndexOf("collect:1");
    const int loadAfter = Events().IndexOf("load:after");
    // A missing event must be caught here: an index below 0 would let the greater-than checks
    // below pass without proving anything.
    ASSERT_GE(finishBefore, 0);
    ASSERT_GE(unloadFiles, 0);
    EXPECT_GT(collect, finishBefore);
    EXPECT_GT(collect, unloadFiles);
    EXPECT_GT(loadAfter, collect);  // the thread waited for the collection
    EXPECT_EQ(1, persistence.unloadUnusedFilesCalls);
    before->Release();
    after->Release();
}

TEST_F(PreloadManagerTest, AnOperationThatMustCompleteMakesTheNextFrameWaitForEverything)
{
    ScriptedOperation* ordinary = NewOperation("ordinary");
    ScriptedOperation* urgent = NewOperation("urgent");
    // Only the operation queued second is blocking, yet the single UpdatePreloading call below has
    // to finish the ordinary one before it too.
    urgent->blocking = true;
    ordinary->SetAllowSceneActivation(false);  // waiting for all finishes it anyway
    GetPreloadManager().QueueOperation(ordinary);
    GetPreloadManager().QueueOperation(urgent);

    std::vector<bool>& loadingStates = LoadingStates();
    loadingStates.clear();
    GetGlobalCallbacks().onLoadingStateChanged.Register(&RecordLoadingState);
    GetPreloadManager().UpdatePreloading();
    // Removed straight after the one frame under test, as the callback list is global and would
    // carry the recorder into later tests.
    GetGlobalCallbacks().onLoadingStateChanged.Unregister(&RecordLoadingState);

    EXPECT_TRUE(ordinary->IsDone());
    EXPECT_TRUE(urgent->IsDone());
    EXPECT_FALSE(GetPreloadManager().HasPendingOperations());
    // Calling back() on an empty vector is undefined, so this check has to be fatal.
    ASSERT_FALSE(loadingStates.empty());
    EXPECT_FALSE(loadingStates.back());
    ordinary->Release();
    urgent->Release();
}

// --- LoadOperation ---------------------------------------------------------------------------------

namespace
{
    // Stands at 7 while the texture's upload counts as running; storing 8 ends it.
    std::atomic<uint64_t> gUploadFence{ 7 };
    int32_t gUploadingTexture = 0;

    // Returns false for objects other than the chosen texture and leaves both output parameters
    // untouched, so those objects have no upload to wait for.
    bool UploadFenceOf(Object* object, const std::atomic<uint64_t>** fence, uint64_t* value)
    {
        if (object->GetInstanceID() != gUploadingTexture)
            return false;
        *fence = &gUploadFence;
        *value = 7;
        return true;
    }
}

TEST_F(PreloadManagerTest, LoadOperationFinishesAssetsThroughItsQueuesWithoutBlocking)
{
    services.getUploadFence = &UploadFenceOf;
    InstallLoadingServices(services);
    gUploadFence.store(7);
    const int32_t mesh = persistence.AddLoadableObject(TYPEOF(Mesh), "mesh");
    const int32_t material = persistence.AddLoadableObject(TYPEOF(Material), "material");
    const int32_t texture = persistence.AddLoadableObject(TYPEOF(Texture2D), "texture");
    gUploadingTexture = texture;

    LoadOperation* op = VELTO_NEW(LoadOperation, kMemDefault, kMemDefault);
    op->GetInstanceIDsToLoad().push_back(mesh);
    op->GetInstanceIDsToLoad().push_back(material);
    op->GetInstanceIDsToLoad().push_back(texture);
    // Called directly on the test thread, so the queues are completely filled before the first
    // integration step and the outcome does not depend on timing.
    op->LoadOnPreloadThread();
    EXPECT_FLOAT_EQ(1.0f, op->GetProgress());
    EXPECT_TRUE(op->GetInstanceIDsToLoad().empty());

    // No time: nothing is finished.
    EXPECT_FALSE(op->IntegrateStep(0));
    EXPECT_TRUE(persistence.integrated.empty());
    // The integration lock is taken elsewhere: give up until later.
    persistence.integrationLockAvailable = false;
    EXPECT_FALSE(op->IntegrateStep(1000));
    EXPECT_TRUE(persistence.integrated.empty());
    persistence.integrationLockAvailable = true;
    // The texture is still uploading: it waits, and so does everything behind it.
    EXPECT_FALSE(op->IntegrateStep(1000));
    EXPECT_TRUE(persistence.integrated.empty());

    gUploadFence.store(8);
    EXPECT_TRUE(op->IntegrateStep(1000));
    // The uploaded texture, then the mesh from the callback, then everything left in the activation
    // queue (the material) in awake order.
    ASSERT_EQ(3u, persistence.integrated.size());
    EXPECT_EQ(texture, persistence.integrated[0]);
    EXPECT_EQ(mesh, persistence.integrated[1]);
    EXPECT_EQ(material, persistence.integrated[2]);
    // The reads follow the order of the id list and happen in the loading part. The wakes come
    // from integration, where the texture moves ahead of the mesh and the material.
    EXPECT_EQ((std::vector<std::string>{ "read:mesh", "read:material", "read:texture", "wake:Texture2D:texture", "wake:Mesh:mesh",
                                         "wake:Material:material" }),
              Events().Events());
    op->FinishOnMainThread();
    op->Release();
    for (int32_t id : { mesh, material, texture })
        DeleteEngineObject(ResolveInstanceID(id));
}

// --- Integration queues ------------------------------------------------------------------------------

TEST(IntegrationQueueTest, ItemsCrossBlocksInOrderAndEmptiedBlocksAreFreed)
{
    IntegrationQueues queues;
    for (int32_t i = 0; i < 2500; ++i)
        queues.PushObject(i);
    // 2,500 ids fill two blocks of 1,024 and put the remaining 452 in a third.
    EXPECT_EQ(3u, queues.objects.GetAllocatedBlockCount());  // 1,024 ids per 4 KB block
    for (int32_t i = 0; i < 2048; ++i)
    {
        const int32_t* id = static_cast<const int32_t*>(queues.objects.Peek());
        ASSERT_NE(nullptr, id);
        ASSERT_EQ(i, *id);
        queues.objects.Pop();
    }
    // Popping 2,048 ids empties exactly the first two blocks, leaving the one with 452 ids.
    EXPECT_EQ(1u, queues.objects.GetAllocatedBlockCount());
    UploadQueueRecord record = { nullptr, 3, 9 };
    for (int i = 0; i < 1025; ++i)
        queues.PushUpload(record);
    // The 1,025th record is the first that needs a second block.
    EXPECT_EQ(2u, queues.uploads.GetAllocatedBlockCount());  // 1,024 records per block
    // Both queues still hold items here, 452 ids and 1,025 records; freeing the storage drops them
    // as well.
    queues.FreeStorage();
    EXPECT_TRUE(queues.IsEmpty());
    EXPECT_EQ(0u, queues.objects.GetAllocatedBlockCount());
    EXPECT_EQ(nullptr, queues.objects.Peek());
}

TEST(IntegrationQueueTest, OneProducerAndOneConsumerKeepEveryItemInOrder)
{
    IntegrationQueues queues;
    const int32_t count = 200000;
    std::thread producer([&]() {
        for (int32_t i = 0; i < count; ++i)
            queues.PushObject(i);
    });
    int32_t expected = 0;
    bool ordered = true;
    while (expected < count)
    {
        const int32_t* id = static_cast<const int32_t*>(queues.objects.Peek());
        // Null means the producer has not delivered the next id yet, not that the stream has
        // ended; the count decides when to stop.
        if (id == nullptr)
        {
            std::this_thread::yield();
            continue;
        }
        // The comparison binds tighter than the assignment, so one mismatch keeps the flag false
        // to the end.
        ordered &= *id == expected;
        // Pop comes after the read because it may free the block that id points into.
        queues.objects.Pop();
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(queues.IsEmpty());
    // 200,000 ids fill 195 blocks and put 320 ids in one more, so at most that last, partly used
    // block may remain.
    EXPECT_LE(queues.objects.GetAllocatedBlockCount(), 1u);
}

// --- At a fixed frame time -------------------------------------------------------------------------

namespace
{
    int gUploadSteps = 0;
    // Borrowed from the running test's fixture and set back to null before the fixture goes away.
    FakeLoadingPersistence* gSteppedPersistence = nullptr;

    // The upload step the main thread runs while it waits: the lock frees up after two steps, the
    // texture's upload ends after four.
    void CountedUploadStep()
    {
        ++gUploadSteps;
        if (gUploadSteps == 2 && gSteppedPersistence != nullptr)
            gSteppedPersistence->integrationLockAvailable = true;
        if (gUploadSteps == 4)
            gUploadFence.store(8);
    }
}

TEST_F(PreloadManagerTest, AtAFixedFrameTimeAFrameWaitsForTheLoadingPartAndFinishesWholeOperations)
{
    services.isFrameTimeFixed = []() { return true; };
    InstallLoadingServices(services);

    // However long the loading thread takes, the frame after the queueing finishes the operation,
    // and every operation pending at the frame's start gets its step. One waiting for activation
    // stays.
    ScriptedOperation* slow = NewOperation("slow");
    ScriptedOperation* second = NewOperation("second");
    ScriptedOperation* held = NewOperation("held");
    slow->hold.store(true);
    held->SetAllowSceneActivation(false);
    GetPreloadManager().QueueOperation(slow);
    GetPreloadManager().QueueOperation(second);
    GetPreloadManager().QueueOperation(held);
    // UpdatePreloading blocks the test thread until the slow load ends, so another thread has to
    // release it. The 50 ms pause makes the frame really wait.
    std::thread releaser([slow]() {
        WaitUntil([slow]() { return slow->loading.load(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        slow->hold.store(false);
    });
    GetPreloadManager().UpdatePreloading();
    // The releaser uses slow, so it must be finished before that operation is released; destroying
    // an unjoined std::thread would also end the program.
    releaser.join();
    EXPECT_TRUE(slow->IsDone());
    EXPECT_TRUE(second->IsDone());
    EXPECT_FALSE(held->IsDone());
    // Exactly one step, with an unlimited budget in place of the few milliseconds a priority would
    // give.
    EXPECT_EQ(std::vector<int>{ INT_MAX }, slow->budgets);
    held->SetAllowSceneActivation(true);
    GetPreloadManager().UpdatePreloading();
    EXPECT_TRUE(held->IsDone());
    for (ScriptedOperation* op : { slow, second, held })
        op->Release();

    // A load's step waits out a held integration lock and a running upload instead of leaving them
    // to a later frame, running the upload step meanwhile.
    services.getUploadFence = &UploadFenceOf;
    services.runAsyncUploadStep = &CountedUploadStep;
    InstallLoadingServices(services);
    gUploadSteps = 0;
    gSteppedPersistence = &persistence;
    gUploadFence.store(7);
    const int32_t mesh = persistence.AddLoadableObject(TYPEOF(Mesh), "mesh");
    const int32_t texture = persistence.AddLoadableObject(TYPEOF(Texture2D), "texture");
    gUploadingTexture = texture;
    LoadOperation* load = VELTO_NEW(LoadOperation, kMemDefault, kMemDefault);
    load->GetInstanceIDsToLoad().push_back(mesh);
    load->GetInstanceIDsToLoad().push_back(texture);
    load->LoadOnPreloadThread();
    persistence.integrationLockAvailable = false;
    // Completes despite a budget of 0, with which a step finishes nothing when the frame time is
    // not fixed.
    EXPECT_TRUE(load->IntegrateStep(0));
    // The lock frees up at step 2 and the upload ends at step 4; the wait stops there without
    // running a fifth.
    EXPECT_EQ(4, gUploadSteps);
    EXPECT_EQ((std::vector<int32_t>{ texture, mesh }), persistence.integrated);
    gSteppedPersistence = nullptr;
    load->FinishOnMainThread();
    load->Release();
    for (int32_t id : { mesh, texture })
        DeleteEngineObject(ResolveInstanceID(id));
}
