/*
 * Lets cloud tests control time, drive the main thread by hand, look at the files services write
 * and collect listener calls. The manual clock keeps its time in process-wide atomics, which two
 * plain functions hand to the cloud clock seam. The fixture starts the server and empties the
 * service folder before it creates the manager, and takes things down in the reverse order.
 */
#include "Modules/CloudWebServices/Tests/CloudTestSupport.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Jobs/BackgroundWorker.h"
#include "Runtime/Objects/Core/BaseObject.h"

namespace cloudtest
{
    namespace
    {
        // The clock seam takes plain functions that carry no object, so the time lives here and
        // all ManualCloudClock instances share it. A test should therefore keep one alive at a
        // time.
        std::atomic<double> s_ManualSinceStartup{0.0};
        std::atomic<double> s_ManualSince1970{0.0};
        double ManualSinceStartup() { return s_ManualSinceStartup.load(); }
        double ManualSince1970() { return s_ManualSince1970.load(); }
    }

    ManualCloudClock::ManualCloudClock(double sinceStartup, double since1970)
    {
        // The times are set before the clock is installed, so no reader sees values left by an
        // earlier test.
        s_ManualSinceStartup.store(sinceStartup);
        s_ManualSince1970.store(since1970);
        const VeltoEngine::CloudWebService::CloudClock clock = {&ManualSinceStartup, &ManualSince1970};
        VeltoEngine::CloudWebService::SetCloudClock(&clock);
    }

    ManualCloudClock::~ManualCloudClock() { VeltoEngine::CloudWebService::SetCloudClock(nullptr); }

    void ManualCloudClock::Advance(double seconds)
    {
        // Load and store are separate steps, so only one thread at a time may move the clock;
        // reading from other threads is fine.
        s_ManualSinceStartup.store(s_ManualSinceStartup.load() + seconds);
        s_ManualSince1970.store(s_ManualSince1970.load() + seconds);
    }

    void ManualCloudClock::SetSinceStartup(double seconds) { s_ManualSinceStartup.store(seconds); }

    void ManualCloudClock::SetSince1970(double seconds) { s_ManualSince1970.store(seconds); }

    void PumpCloudFrame()
    {
        // Without a worker there are no callbacks to run, but the manager still gets its step.
        if (BackgroundWorker* worker = GetBackgroundWorker())
            worker->RunMainThreadCallbacks();
        CloudWebServicesUpdateStep();
    }

    std::string CloudServicesFolder() { return std::string(GetPersistentDataPath().c_str()) + "/Velto"; }

    std::string ReadWholeFile(const std::string& path)
    {
        // A file that can't be opened reads as an empty string; use PathExists to tell a missing
        // file from an empty one.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    bool WriteWholeFile(const std::string& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        return bool(out);
    }

    bool PathExists(const std::string& path)
    {
        struct stat info;
        // True for folders as well as files. stat follows symbolic links, so a link to a missing
        // target counts as absent.
        return stat(path.c_str(), &info) == 0;
    }

    std::vector<std::string> FolderEntries(const std::string& path)
    {
        std::vector<std::string> names;
        if (DIR* folder = opendir(path.c_str()))
        {
            while (dirent* entry = readdir(folder))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    names.push_back(entry->d_name);
            closedir(folder);
        }
        // readdir promises no order, so sorting lets tests compare against a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    void RecordingCloudListener::OnCloudFileDownloaded(const core::string& fileName, const core::string& etag, bool changed, int32_t httpStatus)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Downloads.push_back({fileName.c_str(), etag.c_str(), changed, httpStatus});
    }

    void RecordingCloudListener::OnCloudFileRead(const core::string& fileName, const core::string& content, bool success)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Built from pointer and size, so content with embedded zero bytes is kept whole.
        m_Reads.push_back({fileName.c_str(), std::string(content.c_str(), content.size()), success, std::this_thread::get_id()});
    }

    std::vector<RecordingCloudListener::Downloaded> RecordingCloudListener::Downloads()
    {
        // Returns a copy made under the lock, so a test can walk it while further calls are being
        // recorded.
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Downloads;
    }

    std::vector<RecordingCloudListener::Read> RecordingCloudListener::Reads()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Reads;
    }

    void CloudServicesTest::SetUp()
    {
        // A failed assertion leaves SetUp at once with manager still null, which TearDown allows
        // for.
        ASSERT_TRUE(server.Start());
        if (IsDirectoryCreated(core::string(CloudServicesFolder().c_str())))
            ASSERT_TRUE(DeleteFileOrDirectory(core::string(CloudServicesFolder().c_str()), true));
        manager = CreateObjectOfType<CloudWebServicesManager>();
        ASSERT_NE(manager, nullptr);
        SetManagerInSlot(kCloudWebServicesManagerSlot, manager);
    }

    void CloudServicesTest::TearDown()
    {
        // The manager goes first, so its handlers are released while the server is still running.
        if (manager != nullptr)
            DeleteEngineObject(manager);
        manager = nullptr;
        server.Stop();
    }
}
