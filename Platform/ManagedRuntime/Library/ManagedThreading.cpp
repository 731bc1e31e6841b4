// System.Threading.Thread (a thread running a ThreadStart delegate, started once and joined),
// System.Threading.ThreadStart and System.Threading.Monitor, the recursive lock of any object
// (Enter, Exit), with the exceptions they raise.

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/Library/ManagedLibraryDeclare.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedMetadata.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace managed
{
    namespace threading
    {
        // An object's lock is a record found by the object's address in a table split into stripes.
        // The record's lock word is taken with one compare-and-swap when free; a thread finding it
        // held spins a little (critical sections are short) and then sleeps on the word; the release
        // wakes a sleeper only when one said it sleeps. Each thread keeps the monitors it holds (with
        // its Enter depth) and a few records it used lately: entering again, leaving, and locking an
        // object it locked before take no table lock.
        //
        // A record is pinned while a thread holds it, waits for it or keeps it among its recent
        // ones; an unpinned record is dropped when its stripe has grown past what it kept, so the
        // table never grows with the objects a program ever locked. A record's address may be that
        // of a collected object: unpinned, it holds nothing (no owner, no waiter), so a new object at
        // that address simply takes it.
        struct MonitorRecord
        {
            std::atomic<int32_t> state{0};  // 0 free, 1 held, 2 held with threads asleep for it
            std::atomic<int32_t> pins{0};   // changed from 0 only under the stripe's lock
        };

        constexpr size_t kMonitorStripes = 64;
        constexpr size_t kMonitorKeptPerStripe = 32;  // unpinned records a stripe keeps
        constexpr int kMonitorSpins = 200;

        struct alignas(64) MonitorStripe
        {
            std::mutex lock;
            std::unordered_map<Object*, MonitorRecord*> records;
            size_t sweepAbove = kMonitorKeptPerStripe;
        };

        struct MonitorTable
        {
            MonitorStripe stripes[kMonitorStripes];
        };

        MonitorTable& Monitors()
        {
            static MonitorTable* table = new MonitorTable();  // lives to the process's end
            return *table;
        }

        MonitorStripe& StripeOf(Object* object)
        {
            const uint64_t hash = (uint64_t(reinterpret_cast<uintptr_t>(object)) >> 4) * 0x9E3779B97F4A7C15ull;
            return Monitors().stripes[hash >> 58];
        }

        // The object's record, pinned once more; made when the object has none.
        MonitorRecord* PinRecord(Object* object)
        {
            MonitorStripe& stripe = StripeOf(object);
            std::lock_guard<std::mutex> stripeLock(stripe.lock);
            auto [slot, made] = stripe.records.try_emplace(object, nullptr);
            if (made)
            {
                if (stripe.records.size() > stripe.sweepAbove)
                {
                    for (auto it = stripe.records.begin(); it != stripe.records.end();)
                        if (it->second != nullptr && it->second->pins.load(std::memory_order_acquire) == 0)
                        {
                            delete it->second;
                            it = stripe.records.erase(it);
                        }
                        else
                            ++it;
                    // Pinned records are not counted against what a stripe keeps.
                    stripe.sweepAbove = stripe.records.size() + kMonitorKeptPerStripe;
                }
                try
                {
                    slot->second = new MonitorRecord();
                }
                catch (...)
                {
                    stripe.records.erase(slot);
                    throw;
                }
            }
            slot->second->pins.fetch_add(1, std::memory_order_relaxed);
            return slot->second;
        }

        // Its user must not touch the record afterwards: unpinned, a sweep may delete it.
        void UnpinRecord(MonitorRecord* record) { record->pins.fetch_sub(1, std::memory_order_release); }

        inline void SpinPause()
        {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
            __asm__ __volatile__("yield");
#endif
        }

        void LockRecord(MonitorRecord* record)
        {
            std::atomic<int32_t>& state = record->state;
            int32_t seen = 0;
            if (state.compare_exchange_strong(seen, 1, std::memory_order_acquire, std::memory_order_relaxed))
                return;
            for (int spin = 0; spin < kMonitorSpins; ++spin)
            {
                SpinPause();
                seen = state.load(std::memory_order_relaxed);
                if (seen == 0 && state.compare_exchange_weak(seen, 1, std::memory_order_acquire, std::memory_order_relaxed))
                    return;
            }
            // Asleep: the word says 2 while anyone may be sleeping, so the release wakes one; a
            // thread taking it after a sleep keeps 2, as others may still sleep.
            if (seen != 2)
                seen = state.exchange(2, std::memory_order_acquire);
            while (seen != 0)
            {
                state.wait(2, std::memory_order_relaxed);
                seen = state.exchange(2, std::memory_order_acquire);
            }
        }

        void UnlockRecord(MonitorRecord* record)
        {
            if (record->state.exchange(0, std::memory_order_release) == 2)
                record->state.notify_one();
        }

        // The calling thread's monitors and recent records.
        struct ThreadMonitors
        {
            struct Held
            {
                Object* object;
                MonitorRecord* record;
                int32_t depth;
                bool pinned;  // this entry holds a pin of its own (its record left the recent ones)
            };
            struct Recent
            {
                Object* object = nullptr;
                MonitorRecord* record = nullptr;
            };
            static constexpr size_t kRecent = 4;

            std::vector<Held> held;  // in Enter order
            Recent recent[kRecent];
            size_t nextRecent = 0;

            ~ThreadMonitors()
            {
                // Monitors still held stay held (and pinned), as when a thread ends inside a lock.
                for (Recent& entry : recent)
                    if (entry.record != nullptr && !IsHeld(entry.record))
                        UnpinRecord(entry.record);
            }

            bool IsHeld(MonitorRecord* record) const
            {
                for (const Held& entry : held)
                    if (entry.record == record)
                        return true;
                return false;
            }

            Held* FindHeld(Object* object)
            {
                for (size_t i = held.size(); i-- > 0;)
                    if (held[i].object == object)
                        return &held[i];
                return nullptr;
            }

            // The object's record, kept among the recent ones (holding their pin).
            MonitorRecord* Record(Object* object)
            {
                for (Recent& entry : recent)
                    if (entry.object == object)
                        return entry.record;
                MonitorRecord* record = PinRecord(object);
                Recent& entry = recent[nextRecent];
                nextRecent = (nextRecent + 1) % kRecent;
                if (entry.record != nullptr)
                {
                    // A held record keeps its pin in the held entry.
                    bool handedOver = false;
                    for (Held& h : held)
                        if (h.record == entry.record && !h.pinned)
                        {
                            h.pinned = true;
                            handedOver = true;
                            break;
                        }
                    if (!handedOver)
                        UnpinRecord(entry.record);
                }
                entry.object = object;
                entry.record = record;
                return record;
            }
        };

        ThreadMonitors& CurrentThreadMonitors()
        {
            thread_local ThreadMonitors monitors;
            return monitors;
        }

        [[noreturn]] void RaiseLockException(const char* message) { RaiseByName("System.Threading", "SynchronizationLockException", message); }
    }

    void MonitorEnter(Object* object)
    {
        using namespace threading;
        if (!object)
            RaiseArgumentNull("obj");
        ThreadMonitors& monitors = CurrentThreadMonitors();
        if (ThreadMonitors::Held* entry = monitors.FindHeld(object))
        {
            ++entry->depth;
            return;
        }
        monitors.held.reserve(monitors.held.size() + 1);  // so nothing fails once the lock is taken
        MonitorRecord* record = monitors.Record(object);
        LockRecord(record);
        monitors.held.push_back({object, record, 1, false});
    }

    void MonitorExit(Object* object)
    {
        using namespace threading;
        if (!object)
            RaiseArgumentNull("obj");
        ThreadMonitors& monitors = CurrentThreadMonitors();
        ThreadMonitors::Held* entry = monitors.FindHeld(object);
        if (entry == nullptr)
            RaiseLockException("Object synchronization method was called from an unsynchronized block of code.");
        if (--entry->depth != 0)
            return;
        MonitorRecord* record = entry->record;
        const bool pinned = entry->pinned;
        monitors.held.erase(monitors.held.begin() + (entry - monitors.held.data()));
        UnlockRecord(record);
        if (pinned)
            UnpinRecord(record);
    }

    namespace threading
    {
        enum ThreadState : int32_t
        {
            kUnstarted = 0,
            kRunning = 1,
            kStopped = 2,
        };

        void ThreadConstruct(ThreadObject* self, Delegate* start)
        {
            if (!start)
                RaiseArgumentNull("start");
            self->m_Start = start;
        }

        // The new thread attaches, runs the delegate and detaches; an exception leaving the delegate
        // is the thread's unhandled exception (reported at the invoke boundary). The thread object
        // stays alive through a strong handle until the thread has ended.
        void ThreadStart(ThreadObject* self)
        {
            int32_t expected = kUnstarted;
            if (!self->m_State.compare_exchange_strong(expected, kRunning))
                RaiseByName("System.Threading", "ThreadStateException", "Thread is running or terminated; it cannot restart.");
            const GCHandle handle = GCHandleNew(self, false);
            try
            {
                std::thread([handle]() {
                    ThreadAttach(GetRootDomain());
                    auto* thread = static_cast<ThreadObject*>(GCHandleGetTarget(handle));
                    try
                    {
                        (void)DelegateInvoke(thread->m_Start, nullptr, nullptr);
                    }
                    catch (const Raised&)
                    {
                        // Already reported to the unhandled-exception handlers at the invoke boundary.
                    }
                    thread->m_State.store(kStopped);
                    thread->m_State.notify_all();
                    GCHandleFree(handle);
                    ThreadDetach(ThreadCurrent());
                }).detach();
            }
            catch (const std::system_error&)
            {
                GCHandleFree(handle);
                self->m_State.store(kUnstarted);
                RaiseByName("System", "OutOfMemoryException", "Thread creation failed.");
            }
        }

        void ThreadJoin(ThreadObject* self)
        {
            int32_t state = self->m_State.load();
            if (state == kUnstarted)
                RaiseByName("System.Threading", "ThreadStateException", "Thread has not been started.");
            while (state != kStopped)
            {
                self->m_State.wait(state);
                state = self->m_State.load();
            }
        }

        void MonitorEnterTaken(Object* object, bool& lockTaken)
        {
            if (lockTaken)
                RaiseByName("System", "ArgumentException", "The lockTaken argument must be set to false before calling this method.");
            MonitorEnter(object);
            lockTaken = true;
        }
    }

    void DeclareLibraryThreading(Image* image)
    {
        using namespace threading;
        CoreClasses& core = GetCoreClasses();
        Class* systemException = ClassFromName(image, "System", "SystemException");
        const uint32_t serializable = kClassPublic | kClassSerializable;
        DeclareDerivedClass(image, "System.Threading", "ThreadStateException", systemException, serializable);
        DeclareDerivedClass(image, "System.Threading", "SynchronizationLockException", systemException, serializable);

        Class* threadStart = DeclareDelegateClass(image, "System.Threading", "ThreadStart", 0, {}, TypeRef{core.voidClass});
        auto thread = DeclareClass<ThreadObject>(image, "System.Threading", "Thread", nullptr, kClassPublic | kClassSealed);
        thread.InstanceMethod<&ThreadConstruct>(".ctor").Param(0, threadStart);
        thread.InstanceMethod<&ThreadStart>("Start");
        thread.InstanceMethod<&ThreadJoin>("Join");

        auto monitor = DeclareDerivedClass(image, "System.Threading", "Monitor", core.object, kClassPublic | kClassSealed | kClassAbstract);
        monitor.Method<&MonitorEnter>("Enter");
        monitor.Method<&MonitorEnterTaken>("Enter");
        monitor.Method<&MonitorExit>("Exit");
    }
}
