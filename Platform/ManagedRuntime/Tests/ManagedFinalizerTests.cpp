// Finalizers run on the finalizer thread; the engine calls they make run on the main thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"

using namespace managed;

namespace finalizer_tests
{
    // Checks which thread finalizers run on and where the engine calls they make end up. Finalize
    // and ReleaseNative record their thread and argument in g_Observed, which the finalizer thread
    // and the test's thread share under its lock. The tests allocate unreachable objects on a
    // helper thread, collect, wait for the finalizers, and then run the queued main thread calls.
    // Each test first drains what earlier ones left queued, since the record and the queue outlive
    // a single test.
    struct Observed
    {
        std::mutex lock;
        std::vector<std::thread::id> finalizerThreads;
        // Starts true and is only ever and-ed, so one finalizer on a wrong thread leaves it false
        // for the rest of the run.
        bool finalizersOnFinalizerThread = true;
        std::vector<uintptr_t> released;
        bool releasedOnMainThread = true;
    };
    Observed g_Observed;
    Class* g_Releasable = nullptr;

    // Owns native state that only the main thread may release.
    class Releasable : public Object
    {
    public:
        // Holds a small number in these tests and is never dereferenced.
        void* m_Native;

        void Finalize()
        {
            {
                // The inner scope ends the lock before the engine call. ReleaseNative takes the
                // same non-recursive mutex, so a call that ran at once would otherwise lock it
                // twice on one thread.
                std::lock_guard<std::mutex> lock(g_Observed.lock);
                g_Observed.finalizerThreads.push_back(std::this_thread::get_id());
                g_Observed.finalizersOnFinalizerThread &= IsFinalizerThread() && !IsMainThread();
            }
            static InternalCallSlot slot{"Tests.Releasable::ReleaseNative(System.IntPtr)"};
            CallInternalOnMainThread(slot, m_Native);
        }
    };

    void ReleaseNative(void* native)
    {
        std::lock_guard<std::mutex> lock(g_Observed.lock);
        g_Observed.released.push_back(reinterpret_cast<uintptr_t>(native));
        g_Observed.releasedOnMainThread &= IsMainThread();
    }

    void DeclareReleasable(Image* image)
    {
        auto releasable = DeclareClass<Releasable>(image, "Tests", "Releasable");
        g_Releasable = releasable;
        releasable.Field("m_Native", &Releasable::m_Native, kFieldPrivate);
        releasable.Method<&Releasable::Finalize>("Finalize", kMethodPrivate | kMethodVirtual);
        // Registered by name without the parameter list, while the call slots spell out the
        // signature.
        AddInternalCall("Tests.Releasable::ReleaseNative", reinterpret_cast<const void*>(&ReleaseNative));
    }

    // Every test calls this first, so they can run alone or in any order; the once flag keeps the
    // registration to a single time.
    void EnsureReleasable()
    {
        static std::once_flag once;
        std::call_once(once, [] { RegisterImageContents("FinalizerFixtures.dll", &DeclareReleasable); });
    }

    // Allocates on a thread of its own, so no stale pointer on the test's stack keeps them.
    void AllocateUnreachable(int count, bool suppress = false)
    {
        std::thread([count, suppress] {
            // The helper thread is attached before it allocates managed objects and detached
            // before it ends. The join means all objects exist when the function returns.
            Thread* thread = ThreadAttach(GetRootDomain());
            for (int i = 1; i <= count; ++i)
            {
                auto* object = static_cast<Releasable*>(ObjectNew(g_Releasable));
                object->m_Native = reinterpret_cast<void*>(uintptr_t(i));
                if (suppress)
                    GCSuppressFinalize(object);
            }
            ThreadDetach(thread);
        }).join();
    }
}

using namespace finalizer_tests;

TEST(ManagedFinalizers, RunOnTheFinalizerThreadAndTheirEngineCallsOnTheMainThread)
{
    EnsureReleasable();
    // Finalizes and releases leftovers first, so the counts below come from this test's objects.
    GCCollect();
    GCWaitForPendingFinalizers();
    RunMainThreadCalls();
    {
        std::lock_guard<std::mutex> lock(g_Observed.lock);
        g_Observed.finalizerThreads.clear();
        g_Observed.released.clear();
    }

    constexpr int kCount = 64;
    AllocateUnreachable(kCount);
    GCCollect();
    GCWaitForPendingFinalizers();

    size_t finalized;
    {
        std::lock_guard<std::mutex> lock(g_Observed.lock);
        finalized = g_Observed.finalizerThreads.size();
        // A minimum and not an exact count: more than 32 of the 64 must be finalized. The later
        // checks compare with the number actually seen.
        EXPECT_GT(finalized, size_t(kCount / 2)) << "most unreachable objects are finalized";
        EXPECT_TRUE(g_Observed.finalizersOnFinalizerThread);
        for (std::thread::id id : g_Observed.finalizerThreads)
            EXPECT_NE(id, std::this_thread::get_id());
        EXPECT_TRUE(g_Observed.released.empty()) << "engine calls wait for the main thread";
    }
    // One queued call is expected per finalized object, and none has run yet.
    EXPECT_EQ(GetPendingMainThreadCallCount(), finalized);

    EXPECT_EQ(RunMainThreadCalls(), finalized);
    EXPECT_EQ(GetPendingMainThreadCallCount(), 0u);
    // Taken only after the queued calls have run, because ReleaseNative locks the same mutex on
    // this thread.
    std::lock_guard<std::mutex> lock(g_Observed.lock);
    EXPECT_TRUE(g_Observed.releasedOnMainThread);
    ASSERT_EQ(g_Observed.released.size(), finalized);
    // The set drops repeats, so a pointer released twice would make it smaller than the number of
    // finalized objects.
    std::set<uintptr_t> distinct(g_Observed.released.begin(), g_Observed.released.end());
    EXPECT_EQ(distinct.size(), finalized) << "each object's native pointer released once";
    EXPECT_GE(*distinct.begin(), 1u);
    EXPECT_LE(*distinct.rbegin(), uintptr_t(kCount));
}

TEST(ManagedFinalizers, AMainThreadCallFromTheMainThreadRunsAtOnce)
{
    EnsureReleasable();
    // Empties the queue, so the zero expected below shows that the direct call was not queued.
    RunMainThreadCalls();
    size_t before;
    {
        std::lock_guard<std::mutex> lock(g_Observed.lock);
        // Earlier tests may have left entries, so the check is for growth by one. The lock is
        // dropped before the call, which needs it.
        before = g_Observed.released.size();
    }
    static InternalCallSlot slot{"Tests.Releasable::ReleaseNative(System.IntPtr)"};
    CallInternalOnMainThread(slot, reinterpret_cast<void*>(uintptr_t(0xbeef)));
    EXPECT_EQ(GetPendingMainThreadCallCount(), 0u);
    std::lock_guard<std::mutex> lock(g_Observed.lock);
    ASSERT_EQ(g_Observed.released.size(), before + 1);
    EXPECT_EQ(g_Observed.released.back(), 0xbeefu);
}

TEST(ManagedFinalizers, ASuppressedFinalizerNeverRuns)
{
    EnsureReleasable();
    GCCollect();
    GCWaitForPendingFinalizers();
    RunMainThreadCalls();
    {
        std::lock_guard<std::mutex> lock(g_Observed.lock);
        g_Observed.finalizerThreads.clear();
    }
    // Same allocation as in the first test, but each object has its finalizer suppressed while it
    // is still reachable.
    AllocateUnreachable(32, true);
    GCCollect();
    GCWaitForPendingFinalizers();
    RunMainThreadCalls();
    {
        std::lock_guard<std::mutex> lock(g_Observed.lock);
        EXPECT_TRUE(g_Observed.finalizerThreads.empty());
    }
    bool raised = false;
    try
    {
        // A null object is expected to raise a managed exception, which arrives in native code as
        // Raised.
        GCSuppressFinalize(nullptr);
    }
    catch (const Raised&)
    {
        raised = true;
    }
    EXPECT_TRUE(raised);
}
