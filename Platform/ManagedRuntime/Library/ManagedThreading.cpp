// System.Threading.Thread (a thread running a ThreadStart delegate, started once and joined),
// System.Threading.ThreadStart and System.Threading.Monitor, the recursive lock of any object
// (Enter, Exit), with the exceptions they raise.

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/Library/ManagedLibraryDeclare.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedMetadata.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace managed
{
    namespace threading
    {
        // One lock record per object locked: made by the first Enter and kept while the table is
        // small, so that an object locked again and again (a list guarded for every log message)
        // reuses it; once more than kMonitorKeptRecords records are free, the Exit that frees one
        // drops every free record, so the table never grows with the objects a program ever locked.
        // A free record's address may be that of a collected object: it holds nothing (no owner, no
        // waiter), so a new object at that address simply takes it.
        struct MonitorRecord
        {
            std::mutex mutex;
            std::condition_variable released;
            std::thread::id owner;
            int32_t depth = 0;    // Enter calls of the owner not yet matched by Exit
            int32_t waiting = 0;  // threads waiting for the release; guarded by mutex
            int32_t users = 0;    // the owner and the threads waiting; guarded by the table's lock
        };

        constexpr size_t kMonitorKeptRecords = 1024;

        struct MonitorTable
        {
            std::mutex lock;
            std::unordered_map<Object*, MonitorRecord*> records;
            size_t freeRecords = 0;  // records with no user
        };

        MonitorTable& Monitors()
        {
            static MonitorTable* table = new MonitorTable();  // lives to the process's end
            return *table;
        }

        [[noreturn]] void RaiseLockException(const char* message) { RaiseByName("System.Threading", "SynchronizationLockException", message); }

        void Release(MonitorTable& table, MonitorRecord* record)
        {
            std::lock_guard<std::mutex> tableLock(table.lock);
            if (--record->users != 0 || ++table.freeRecords <= kMonitorKeptRecords)
                return;
            for (auto it = table.records.begin(); it != table.records.end();)
                if (it->second->users == 0)
                {
                    delete it->second;
                    it = table.records.erase(it);
                }
                else
                    ++it;
            table.freeRecords = 0;
        }
    }

    void MonitorEnter(Object* object)
    {
        using namespace threading;
        if (!object)
            RaiseArgumentNull("obj");
        MonitorTable& table = Monitors();
        MonitorRecord* record;
        {
            std::lock_guard<std::mutex> tableLock(table.lock);
            MonitorRecord*& slot = table.records[object];
            const bool made = slot == nullptr;
            if (made)
                slot = new MonitorRecord();
            record = slot;
            if (record->users++ == 0 && !made)
                --table.freeRecords;
        }
        const std::thread::id self = std::this_thread::get_id();
        bool again = false;
        {
            std::unique_lock<std::mutex> lock(record->mutex);
            if (record->depth > 0 && record->owner == self)
            {
                ++record->depth;
                again = true;
            }
            else
            {
                ++record->waiting;
                record->released.wait(lock, [record] { return record->depth == 0; });
                --record->waiting;
                record->owner = self;
                record->depth = 1;
            }
        }
        if (again)  // the holder entered again: it counts once among the users
            Release(table, record);
    }

    void MonitorExit(Object* object)
    {
        using namespace threading;
        if (!object)
            RaiseArgumentNull("obj");
        MonitorTable& table = Monitors();
        MonitorRecord* record = nullptr;
        {
            std::lock_guard<std::mutex> tableLock(table.lock);
            auto found = table.records.find(object);
            if (found != table.records.end())
                record = found->second;
        }
        bool free = false;
        bool owned = false;
        if (record)
        {
            std::lock_guard<std::mutex> lock(record->mutex);
            owned = record->depth > 0 && record->owner == std::this_thread::get_id();
            if (owned && --record->depth == 0)
            {
                record->owner = std::thread::id();
                free = true;
                if (record->waiting > 0)
                    record->released.notify_one();
            }
        }
        if (!owned)
            RaiseLockException("Object synchronization method was called from an unsynchronized block of code.");
        if (free)
            Release(table, record);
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
