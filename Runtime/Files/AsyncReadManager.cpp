/*
 * Runs file reads on one worker thread and keeps up to ten files open between them. A request
 * marks the caller's command as in progress, queues its address and wakes the worker, which takes
 * the whole queue as a batch and publishes a final status per command. Synchronous reads share the
 * file cache but run on the calling thread. One lock covers the queue and the wait handshake,
 * another the cache and the reading. The functions at the end build the application's data folder
 * paths.
 */
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Files/PlatformFolders.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    enum { kOpenFileCacheSize = 10 };

    // An empty path marks a free slot, whose stamp of 0 gets it taken before any used slot, as
    // those hold at least 1. There is no lock in here: the manager calls in with m_CacheLock held.
    struct OpenFileCache
    {
        MemLabelId label = kMemFile;
        File files[kOpenFileCacheSize];
        core::string paths[kOpenFileCacheSize];
        uint32_t stamps[kOpenFileCacheSize] = {};
        uint32_t counter = 0;

        // The open file for path, opening it in the least recently used slot when needed.
        File* Get(const core::string& path)
        {
            ++counter;
            for (int i = 0; i < kOpenFileCacheSize; ++i)
                if (!paths[i].empty() && paths[i] == path)
                {
                    stamps[i] = counter;
                    return &files[i];
                }
            // The lowest stamp loses its slot. With ten files stamped 1 to 10, an eleventh path
            // makes the counter 11, and slot 0 with stamp 1 is closed and reused.
            int slot = 0;
            for (int i = 1; i < kOpenFileCacheSize; ++i)
                if (stamps[i] < stamps[slot])
                    slot = i;
            if (files[slot].IsOpen())
                files[slot].Close();
            if (files[slot].Open(path, kFileOpenRead, 0))
            {
                paths[slot] = path;
                stamps[slot] = counter;
                return &files[slot];
            }
            // The slot's former file is already closed, so its path must go too, or a later Get
            // would match it and return a closed file.
            ErrorStringFormat("Could not open file %s for read", path.c_str());
            stamps[slot] = 0;
            paths[slot] = core::string();
            return nullptr;
        }

        void Close(const core::string& path)
        {
            for (int i = 0; i < kOpenFileCacheSize; ++i)
                if (!paths[i].empty() && paths[i] == path)
                {
                    files[i].Close();
                    paths[i] = core::string();
                    stamps[i] = 0;
                    return;
                }
        }

        void CloseAll()
        {
            for (int i = 0; i < kOpenFileCacheSize; ++i)
            {
                files[i].Close();
                paths[i] = core::string();
                stamps[i] = 0;
            }
        }
    };

    class AsyncReadManager
    {
    public:
        AsyncReadManager()
        {
            (void)m_Pending.reserve(16);  // a capacity hint: appending grows the array on its own
            m_Worker.SetName("AsyncReadManager");
            m_Worker.Run(WorkerEntry, this);
        }

        ~AsyncReadManager()
        {
            // Quit is flagged before the wake-up. The other way round, the worker could wake, see
            // no quit flag and block again, and WaitForExit would not return.
            m_Worker.SignalQuit();
            m_Wake.Signal();
            m_Worker.WaitForExit(false);
            Mutex::AutoLock lock(m_CacheLock);
            m_Cache.CloseAll();
        }

        void Request(AsyncReadCommand& command)
        {
            {
                // The queue holds just the address, so the command must stay in place until it
                // completes. Its status is set before the worker can see it; set later, it could
                // overwrite a final status.
                Mutex::AutoLock lock(m_QueueLock);
                command.status.store(kAsyncReadInProgress, std::memory_order_release);
                m_Pending.push_back(&command);
            }
            m_Wake.Signal();
        }

        void WaitDone(AsyncReadCommand& command)
        {
            if (command.status.load(std::memory_order_acquire) != kAsyncReadInProgress)
                return;
            // Complete stores the status and reads waiting under this same lock. Without it, the
            // worker could finish between the second check and the setting of waiting, send no
            // signal, and leave this thread blocked.
            m_QueueLock.Lock();
            if (command.status.load(std::memory_order_acquire) == kAsyncReadInProgress)
            {
                command.waiting = true;
                m_QueueLock.Unlock();
                command.done.WaitForSignal();
                m_QueueLock.Lock();
                command.waiting = false;
            }
            m_QueueLock.Unlock();
        }

        void SyncRequest(AsyncReadCommand& command)
        {
            // Waits for a read the worker has under way, but goes ahead of commands still queued.
            // The cancel flag is not looked at and done is not signalled.
            Mutex::AutoLock lock(m_CacheLock);
            command.status.store(ReadLocked(command), std::memory_order_release);
        }

        void CloseFile(const core::string& path)
        {
            Mutex::AutoLock lock(m_CacheLock);
            m_Cache.Close(path);
        }

    private:
        // With the cache lock held: the read of one command, as its final status.
        int32_t ReadLocked(AsyncReadCommand& command)
        {
            File* file = m_Cache.Get(command.fileName);
            if (file == nullptr)
                return kAsyncReadFailed;
            if (command.size == 0)
                return kAsyncReadComplete;
            const uint64_t got = file->ReadAt(command.offset, command.buffer, command.size);
            // A short read is a failure: 20 bytes asked for at offset 90 of a 100-byte file bring
            // 10, so the command fails.
            return got == command.size ? kAsyncReadComplete : kAsyncReadFailed;
        }

        void Complete(AsyncReadCommand& command, int32_t status)
        {
            Mutex::AutoLock lock(m_QueueLock);
            command.status.store(status, std::memory_order_release);
            if (command.waiting)
                command.done.Signal();
        }

        static void* WorkerEntry(void* self)
        {
            static_cast<AsyncReadManager*>(self)->Run();
            return nullptr;
        }

        void Run()
        {
            dynamic_array<AsyncReadCommand*> batch(kMemFile);
            (void)batch.reserve(16);  // a capacity hint: appending grows the array on its own
            while (!m_Worker.IsQuitSignaled())
            {
                m_Wake.WaitForSignal();
                {
                    // Swapping with the empty batch keeps this lock short, so new requests can
                    // queue up while the batch is being read.
                    Mutex::AutoLock lock(m_QueueLock);
                    batch.swap(m_Pending);
                    m_Pending.clear();
                }
                for (AsyncReadCommand* command : batch)
                {
                    // Checked once, just before the read: a cancel set later no longer changes the
                    // outcome.
                    if (command->cancel.load(std::memory_order_acquire) != 0)
                    {
                        Complete(*command, kAsyncReadFailed);
                        continue;
                    }
                    int32_t status;
                    {
                        // Dropped before Complete takes the queue lock, so a slow read does not
                        // hold up threads that queue or wait on commands.
                        Mutex::AutoLock lock(m_CacheLock);
                        status = ReadLocked(*command);
                    }
                    Complete(*command, status);
                }
                batch.clear();
            }
        }

        dynamic_array<AsyncReadCommand*> m_Pending{ kMemFile };
        Mutex m_QueueLock;
        Thread m_Worker;
        Semaphore m_Wake;
        OpenFileCache m_Cache;
        Mutex m_CacheLock;
    };

    AsyncReadManager* gManager = nullptr;
}

void CreateAsyncReadManager()
{
    if (gManager == nullptr)
        gManager = VELTO_NEW(AsyncReadManager, kMemFile);
}

void DestroyAsyncReadManager()
{
    AsyncReadManager* manager = gManager;
    // Cleared before the delete, so a request that finds no manager fails at once instead of
    // joining a queue that is going away.
    gManager = nullptr;
    VELTO_DELETE(manager, kMemFile);
}

void AsyncReadRequest(AsyncReadCommand& command)
{
    if (gManager != nullptr)
        gManager->Request(command);
    else
        command.status.store(kAsyncReadFailed, std::memory_order_release);
}

void AsyncReadWaitDone(AsyncReadCommand& command)
{
    if (gManager != nullptr)
        gManager->WaitDone(command);
}

void AsyncReadSyncRequest(AsyncReadCommand& command)
{
    if (gManager != nullptr)
        gManager->SyncRequest(command);
    else
        command.status.store(kAsyncReadFailed, std::memory_order_release);
}

void AsyncReadCloseFile(const core::string& path)
{
    if (gManager != nullptr)
        gManager->CloseFile(path);
}

// ---- data folders ----

core::string GetDataPath()
{
    FileSystem* fs = GetFileSystem();
    const core::string contents = fs != nullptr ? fs->GetLocalHandler()->GetApplicationContentsPath() : core::string();
    return AppendPathName(contents, core::string("Data"));
}

core::string GetStreamingAssetsPath()
{
    return AppendPathName(GetDataPath(), core::string("Raw"));
}

// Asking for the path creates a missing folder. An empty result means there was no path or the
// folder could not be made.
static core::string ExistingOrCreated(const core::string& path)
{
    if (path.empty())
        return core::string();
    if (!IsDirectoryCreated(path) && !CreateDirectoryRecursive(path))
        return core::string();
    return path;
}

core::string GetPersistentDataPath() { return ExistingOrCreated(GetDocumentsPath()); }
core::string GetTemporaryCachePath() { return ExistingOrCreated(VeltoCachesPath()); }
