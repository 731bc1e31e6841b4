// Finalizers on the runtime's finalizer thread, and the queue of calls deferred to the main thread.
//
// The collector finds finalizable objects unreachable and queues them; with finalization on demand
// it only notifies, and the finalizer thread runs the queue. Engine calls a finalizer makes
// (releasing native state the main thread owns) go through CallInternalOnMainThread into the
// deferred queue, which the main thread runs with RunMainThreadCalls.

#define GC_THREADS
#include <gc/gc.h>

#include "Platform/ManagedRuntime/ManagedMetadata.h"

#include <condition_variable>
#include <thread>

namespace managed
{
    namespace finalizers
    {
        struct FinalizerState
        {
            std::mutex lock;
            std::condition_variable wake;     // the finalizer thread waits on it
            std::condition_variable passDone; // waiters for a finished pass
            uint64_t requested = 0;           // passes asked for (notifications and waits)
            uint64_t completed = 0;           // the request number the last finished pass served
            bool stop = false;
            bool running = false;
            std::thread thread;
        };

        FinalizerState& Finalizers()
        {
            static FinalizerState state;
            return state;
        }

        thread_local bool t_IsFinalizerThread = false;

        void Notify()
        {
            FinalizerState& state = Finalizers();
            {
                std::lock_guard<std::mutex> lock(state.lock);
                ++state.requested;
            }
            state.wake.notify_one();
        }

        void FinalizerThreadMain()
        {
            t_IsFinalizerThread = true;
            Thread* thread = ThreadAttach(GetRootDomain());
            FinalizerState& state = Finalizers();
            std::unique_lock<std::mutex> lock(state.lock);
            for (;;)
            {
                state.wake.wait(lock, [&] { return state.stop || state.requested != state.completed; });
                if (state.stop)
                    break;
                const uint64_t serving = state.requested;
                lock.unlock();
                while (GC_invoke_finalizers() > 0)
                {
                }
                lock.lock();
                state.completed = serving;
                state.passDone.notify_all();
            }
            state.passDone.notify_all();
            lock.unlock();
            ThreadDetach(thread);
        }

        void RunFinalizer(void* object, void* method)
        {
            // An exception leaving a finalizer has no managed caller to go to: it is dropped.
            Object* exception = nullptr;
            RuntimeInvoke(static_cast<Method*>(method), object, nullptr, &exception);
        }

        Method* FindFinalizer(Class* klass)
        {
            for (Class* current = klass; current; current = current->parent)
                for (Method* method : current->methods)
                    if (method->name == "Finalize" && method->parameters.empty() && !(method->flags & kMethodStatic) && method->thunk)
                        return method;
            return nullptr;
        }

        // Deferred main-thread calls.
        struct DeferredQueue
        {
            std::mutex lock;
            std::vector<std::pair<DeferredCall, void*>> calls;
            std::vector<std::pair<DeferredCall, void*>> spare;  // empty: the room of a list already run
        };

        DeferredQueue& Deferred()
        {
            static DeferredQueue queue;
            return queue;
        }
    }

    void StartFinalizerThread()
    {
        using namespace finalizers;
        FinalizerState& state = Finalizers();
        if (state.running)
            return;
        GC_set_finalize_on_demand(1);
        GC_set_finalizer_notifier(&Notify);
        state.stop = false;
        state.running = true;
        state.thread = std::thread(&FinalizerThreadMain);
    }

    void StopFinalizerThread()
    {
        using namespace finalizers;
        FinalizerState& state = Finalizers();
        if (!state.running)
            return;
        {
            std::lock_guard<std::mutex> lock(state.lock);
            state.stop = true;
        }
        state.wake.notify_one();
        state.thread.join();
        state.running = false;
    }

    void RegisterFinalizer(Object* object, Class* klass)
    {
        using namespace finalizers;
        uint8_t known = klass->finalizerKnown.load(std::memory_order_acquire);
        if (known == 0)
        {
            std::lock_guard<std::recursive_mutex> lock(MetadataLock());
            known = klass->finalizerKnown.load(std::memory_order_relaxed);
            if (known == 0)
            {
                klass->finalizer = FindFinalizer(klass);
                known = klass->finalizer ? 2 : 1;
                klass->finalizerKnown.store(known, std::memory_order_release);
            }
        }
        if (known == 2)
            GC_register_finalizer_no_order(object, &RunFinalizer, klass->finalizer, nullptr, nullptr);
    }

    void GCSuppressFinalize(Object* object)
    {
        if (object == nullptr)
            RaiseArgumentNull("obj");
        GC_register_finalizer_no_order(object, nullptr, nullptr, nullptr, nullptr);
    }

    void GCWaitForPendingFinalizers()
    {
        using namespace finalizers;
        FinalizerState& state = Finalizers();
        if (t_IsFinalizerThread)
            return;
        std::unique_lock<std::mutex> lock(state.lock);
        if (!state.running)
            return;
        const uint64_t request = ++state.requested;
        state.wake.notify_one();
        state.passDone.wait(lock, [&] { return state.stop || state.completed >= request; });
    }

    bool IsFinalizerThread() { return finalizers::t_IsFinalizerThread; }

    void* DeferredCallAllocate(size_t size)
    {
        // Uncollectable but scanned: the block is a root until RunMainThreadCalls frees it.
        return GC_MALLOC_UNCOLLECTABLE(size);
    }

    void DeferredCallQueue(DeferredCall function, void* block)
    {
        finalizers::DeferredQueue& queue = finalizers::Deferred();
        std::lock_guard<std::mutex> lock(queue.lock);
        queue.calls.emplace_back(function, block);
    }

    size_t RunMainThreadCalls()
    {
        finalizers::DeferredQueue& queue = finalizers::Deferred();
        // The queue takes back this list's room once it is run, so that a steady stream of
        // finalized objects does not grow a new list every frame.
        std::vector<std::pair<DeferredCall, void*>> calls;
        {
            std::lock_guard<std::mutex> lock(queue.lock);
            if (queue.calls.empty())
                return 0;
            calls.swap(queue.calls);
            queue.calls.swap(queue.spare);
        }
        for (auto& [function, block] : calls)
        {
            try
            {
                function(block);
            }
            catch (const Raised&)
            {
                // No managed caller to report to.
            }
            GC_FREE(block);
        }
        const size_t count = calls.size();
        calls.clear();
        std::lock_guard<std::mutex> lock(queue.lock);
        if (queue.spare.capacity() < calls.capacity())
            queue.spare.swap(calls);
        return count;
    }

    size_t GetPendingMainThreadCallCount()
    {
        finalizers::DeferredQueue& queue = finalizers::Deferred();
        std::lock_guard<std::mutex> lock(queue.lock);
        return queue.calls.size();
    }
}
