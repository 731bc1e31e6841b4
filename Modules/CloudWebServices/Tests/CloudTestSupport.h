#pragma once
// What the cloud service tests share: a clock the tests move (through the cloud clock seam), a
// fixture with the services manager in its slot, the loopback server and a clean service folder,
// pumping the main thread (its callbacks and the manager's frame step) until a condition holds,
// and a listener that records what a handler tells it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Modules/CloudWebServices/CloudClock.h"
#include "Modules/CloudWebServices/CloudServiceHandler.h"
#include "Modules/CloudWebServices/CloudWebServicesManager.h"
#include "Testing/HttpServer/HttpServer.h"

namespace cloudtest
{
    // While it lives, the cloud clocks read the values set here (from any thread).
    class ManualCloudClock
    {
    public:
        explicit ManualCloudClock(double sinceStartup = 1000.0, double since1970 = 1.7e9);
        ~ManualCloudClock();
        ManualCloudClock(const ManualCloudClock&) = delete;
        ManualCloudClock& operator=(const ManualCloudClock&) = delete;

        void Advance(double seconds);
        void SetSinceStartup(double seconds);
        void SetSince1970(double seconds);
    };

    // One main-thread round: the main thread's queued callbacks, then the frame step of the
    // services manager.
    void PumpCloudFrame();
    // Rounds (1 ms apart) until the condition holds or the time is up.
    template<class Condition>
    bool PumpCloudUntil(Condition condition, double seconds = 30.0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            PumpCloudFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // The folder under which services keep their folders ("<persistent data>/Velto").
    std::string CloudServicesFolder();
    std::string ReadWholeFile(const std::string& path);
    bool WriteWholeFile(const std::string& path, const std::string& text);
    bool PathExists(const std::string& path);
    // The names in a folder, sorted; empty when it is missing.
    std::vector<std::string> FolderEntries(const std::string& path);

    // Records the listener calls of a handler; the thread of each call is recorded too.
    class RecordingCloudListener : public ICloudServiceHandlerListener
    {
    public:
        struct Downloaded
        {
            std::string fileName;
            std::string etag;
            bool changed;
            int32_t status;
        };
        struct Read
        {
            std::string fileName;
            std::string content;
            bool success;
            std::thread::id thread;
        };

        void OnCloudFileDownloaded(const core::string& fileName, const core::string& etag, bool changed, int32_t httpStatus) override;
        void OnCloudFileRead(const core::string& fileName, const core::string& content, bool success) override;

        std::vector<Downloaded> Downloads();
        std::vector<Read> Reads();

    private:
        std::mutex m_Mutex;
        std::vector<Downloaded> m_Downloads;
        std::vector<Read> m_Reads;
    };

    // The services manager in its slot (deleted after the test, which releases its handlers), the
    // loopback server started, and no service folder left from an earlier test.
    class CloudServicesTest : public ::testing::Test
    {
    protected:
        void SetUp() override;
        void TearDown() override;

        CloudWebServicesManager* manager = nullptr;
        HttpServer server;
    };
}
