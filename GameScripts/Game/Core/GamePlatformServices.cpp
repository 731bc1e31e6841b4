/*
 * Implements the three cloud calls of GamePlatformServices on local files, one file per entry. A
 * write or read resolves its two paths to a file name on the calling thread, then posts a closure
 * to a single worker, which does the file work and hands a TaskResult to the caller's completion.
 * Outside a repeatable run the calls share one queue, so a read posted after a write sees that
 * write's outcome. The root folder is shared state under its own lock.
 */
#include "GameScripts/Game/Core/GamePlatformServices.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Utilities/RepeatableRun.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(GamePlatformServices)

namespace
{
    // The local database's one worker: calls complete there, in the order they were made. Joined
    // when the program ends, after the work queued so far has run. In a repeatable run a call
    // completes on the calling thread before it returns, so that its answer comes in the same
    // frame every time.
    class LocalCloudWorker
    {
    public:
        LocalCloudWorker() : m_Thread([this] { Run(); }) {}
        ~LocalCloudWorker()
        {
            {
                // Set under the lock, so the worker cannot test the flag, miss the notification
                // and then sleep for good, which would hang the join.
                std::lock_guard<std::mutex> lock(m_Lock);
                m_Stopping = true;
            }
            m_Wake.notify_one();
            m_Thread.join();
        }
        void Post(std::function<void()> work)
        {
            if (IsRepeatableRun())
            {
                work();
                return;
            }
            {
                std::lock_guard<std::mutex> lock(m_Lock);
                m_Work.push_back(std::move(work));
            }
            m_Wake.notify_one();
        }

    private:
        void Run()
        {
            for (;;)
            {
                std::function<void()> work;
                {
                    std::unique_lock<std::mutex> lock(m_Lock);
                    // The condition is tested before sleeping and after each wake-up, so an early
                    // notification or a spurious wake-up does no harm.
                    m_Wake.wait(lock, [this] { return m_Stopping || !m_Work.empty(); });
                    // Empty here means stopping: queued work is still taken first, one item per
                    // pass.
                    if (m_Work.empty())
                        return;
                    work = std::move(m_Work.front());
                    m_Work.pop_front();
                }
                // Runs with the lock released, so other threads can post meanwhile and a
                // completion may itself call Post without deadlock.
                work();
            }
        }

        std::mutex m_Lock;
        std::condition_variable m_Wake;
        std::deque<std::function<void()>> m_Work;
        bool m_Stopping = false;
        // Declared last so that the lock, the condition, the queue and the flag are constructed
        // before the thread starts using them.
        std::thread m_Thread;
    };

    LocalCloudWorker& LocalCloudWorkerInstance()
    {
        static LocalCloudWorker worker;
        return worker;
    }

    // An entry larger than this is no progress document: it is refused before it is read.
    constexpr off_t kLocalCloudEntryLimit = 16 * 1024 * 1024;

    std::mutex g_LocalCloudRootLock;
    std::string g_LocalCloudRoot;

    // The folder set for it, else the persistent-data folder's "cloud" folder (read on the calling
    // thread, the game's main thread).
    std::string LocalCloudRoot()
    {
        {
            std::lock_guard<std::mutex> lock(g_LocalCloudRootLock);
            if (!g_LocalCloudRoot.empty())
                return g_LocalCloudRoot;
        }
        managed::String* persistent = VeltoEngine::Application_get_persistentDataPath();
        if (persistent == nullptr || managed::StringGetLength(persistent) == 0)
            return std::string();
        char* utf8 = managed::StringToUtf8(persistent);
        std::string folder = std::string(utf8) + "/" + GamePlatform::kLocalCloudFolder;
        managed::FreeText(utf8);
        return folder;
    }

    // Leaves missing false; the read sets it itself when there is no entry.
    GamePlatform::TaskResult LocalCloudFault(const std::string& text)
    {
        GamePlatform::TaskResult result;
        result.status = GamePlatform::TaskStatus::Faulted;
        result.error = text;
        return result;
    }

    // The entry's file, or empty when the path is not a plain sequence of names (no empty element,
    // no "." or ".."), which keeps every entry inside the database's folder.
    std::string LocalCloudFile(const std::string& root, const std::string& databasePath, const std::string& childPath)
    {
        if (root.empty())
            return std::string();
        const std::string path = databasePath + "/" + childPath;
        // Under root "/r", "a" and "b/c" give "/r/a/b/c", while "a" and "../c" give an empty
        // result.
        size_t start = 0;
        // The bound is inclusive to catch a trailing slash: for "a/" the second pass starts at 2,
        // the size, and finds an empty element.
        while (start <= path.size())
        {
            const size_t slash = path.find('/', start);
            const std::string element = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            if (element.empty() || element == "." || element == "..")
                return std::string();
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
        return root + "/" + path;
    }

    void LocalCloudSignIn(GamePlatform::TaskDone done)
    {
        LocalCloudWorkerInstance().Post([done = std::move(done)] {
            GamePlatform::TaskResult result;
            result.status = GamePlatform::TaskStatus::Done;
            done(result);
        });
    }

    void LocalCloudWrite(const std::string& databasePath, const std::string& childPath, const std::string& bytes, GamePlatform::TaskDone done)
    {
        // Resolved before posting, so the managed path is read on the calling thread and a root
        // set later does not redirect this call.
        const std::string file = LocalCloudFile(LocalCloudRoot(), databasePath, childPath);
        LocalCloudWorkerInstance().Post([file, databasePath, childPath, bytes, done = std::move(done)] {
            if (file.empty())
            {
                done(LocalCloudFault("the local cloud database has no place for \"" + databasePath + "/" + childPath + "\""));
                return;
            }
            std::error_code error;
            std::filesystem::create_directories(std::filesystem::path(file).parent_path(), error);
            if (error)
            {
                done(LocalCloudFault("could not make the folder of \"" + file + "\": " + error.message()));
                return;
            }
            // The bytes go to a neighbouring file first, so a failed write leaves the earlier
            // entry as it was.
            const std::string fresh = file + ".new";
            FILE* out = std::fopen(fresh.c_str(), "wb");
            if (out == nullptr)
            {
                done(LocalCloudFault("could not write \"" + fresh + "\": " + std::strerror(errno)));
                return;
            }
            const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
            // Closing flushes buffered bytes, so a full disk may show only here; the file is
            // closed even after a short write.
            const bool closed = std::fclose(out) == 0;
            if (!written || !closed || std::rename(fresh.c_str(), file.c_str()) != 0)
            {
                std::remove(fresh.c_str());
                done(LocalCloudFault("could not write \"" + file + "\""));
                return;
            }
            // A repeatable run dates its entries by its own clock, as it dates the save.
            if (IsRepeatableRun())
            {
                // Sets both access and modification time in whole seconds; a read returns the
                // modification time as unixSeconds.
                const struct timespec stamp[2] = {{time_t(RunCalendarSeconds()), 0}, {time_t(RunCalendarSeconds()), 0}};
                (void)::utimensat(AT_FDCWD, file.c_str(), stamp, 0);
            }
            GamePlatform::TaskResult result;
            result.status = GamePlatform::TaskStatus::Done;
            done(result);
        });
    }

    void LocalCloudReadEntry(const std::string& databasePath, const std::string& childPath, GamePlatform::TaskDone done)
    {
        const std::string file = LocalCloudFile(LocalCloudRoot(), databasePath, childPath);
        LocalCloudWorkerInstance().Post([file, databasePath, childPath, done = std::move(done)] {
            const std::string place = "\"" + databasePath + "/" + childPath + "\"";
            FILE* in = file.empty() ? nullptr : std::fopen(file.c_str(), "rb");
            if (in == nullptr)
            {
                // A refused path counts as a missing entry here. ENOTDIR arises when a parent
                // element is itself a file, as for "a/b/c" when "a/b" is an entry, so nothing can
                // exist at that path either.
                const int error = file.empty() ? ENOENT : errno;
                const bool missing = error == ENOENT || error == ENOTDIR;
                GamePlatform::TaskResult fault = LocalCloudFault(missing ? "no entry at " + place : "could not read " + place + ": " + std::strerror(error));
                fault.missing = missing;
                done(fault);
                return;
            }
            struct stat info;
            GamePlatform::TaskResult result;
            // Opening a folder for reading can succeed, so the type is checked, and the size
            // before memory is taken for it: 16777216 bytes are accepted, one more is refused.
            const bool regular = ::fstat(fileno(in), &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kLocalCloudEntryLimit;
            if (regular)
            {
                result.value.resize(size_t(info.st_size));
                // Shrinks the value to the count fread delivered, so no zero padding from the
                // first resize remains.
                result.value.resize(std::fread(result.value.data(), 1, result.value.size(), in));
            }
            const bool failed = !regular || std::ferror(in) != 0;
            std::fclose(in);
            if (failed)
            {
                done(LocalCloudFault("could not read " + place + ": not a whole entry file of at most " + std::to_string(kLocalCloudEntryLimit) + " bytes"));
                return;
            }
            result.status = GamePlatform::TaskStatus::Done;
            result.unixSeconds = int64_t(info.st_mtime);
            done(result);
        });
    }
}

namespace GamePlatform
{
    // Sets only these three members and leaves the rest of the record alone; installing the record
    // is left to the caller.
    void FillLocalCloudDatabase(GamePlatformServices& services)
    {
        services.cloudSignIn = &LocalCloudSignIn;
        services.cloudWrite = &LocalCloudWrite;
        services.cloudReadEntry = &LocalCloudReadEntry;
    }

    // Existing entries are not moved, and calls already posted keep the file name they resolved.
    void SetLocalCloudRoot(const std::string& folder)
    {
        std::lock_guard<std::mutex> lock(g_LocalCloudRootLock);
        g_LocalCloudRoot = folder;
    }
}
