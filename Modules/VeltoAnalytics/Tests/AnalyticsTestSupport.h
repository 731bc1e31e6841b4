#pragma once
// What the analytics tests share: a wall clock they set (through the cloud clock seam), a stand-in
// for the connect client that records the events the service queues (as one-line JSON), its
// enable count and app-running switch, and a configuration registry that hands a JSON text to its
// listeners as the connect client's registry does.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Modules/VeltoAnalytics/AnalyticsClientLink.h"

namespace analyticstest
{
    using VeltoEngine::Analytics::AnalyticsClientLink;
    using VeltoEngine::Analytics::ConnectConfigSource;

    // Records what the log prints while it lives.
    class AnalyticsLogCapture
    {
    public:
        AnalyticsLogCapture();
        ~AnalyticsLogCapture();
        bool Contains(const std::string& text) const;
    };

    // While it lives, the cloud wall clock reads the milliseconds set here.
    class AnalyticsTestClock
    {
    public:
        explicit AnalyticsTestClock(uint64_t since1970Ms = 1700000000000ull);
        ~AnalyticsTestClock();
        void AdvanceMs(uint64_t ms);
    };

    class FakeConfigSource : public ConnectConfigSource
    {
    public:
        void Retain() override { ++refCount; }
        void Release() override { --refCount; }
        void AddKeyListener(const char* key, KeyListener listener, const void* userData) override;
        void RemoveKeyListener(const char* key, KeyListener listener, const void* userData) override;
        void AddBeforeFetchListener(BeforeFetchListener listener, const void* userData) override;
        void RemoveBeforeFetchListener(BeforeFetchListener listener, const void* userData) override;
        void AddUpdateCompletedListener(UpdateCompletedListener listener, const void* userData) override;
        void RemoveUpdateCompletedListener(UpdateCompletedListener listener, const void* userData) override;

        // A configuration read as the registry makes it: when changed, the key listeners of the
        // document's root members (in key order); then, in every case, the update-completed list.
        void Read(const char* text, bool serverResponded, bool changed, int32_t responseCode);
        void BeforeFetch();
        size_t ListenerCount() const;

        std::atomic<int> refCount{0};

    private:
        struct KeyEntry
        {
            KeyListener listener;
            const void* userData;
        };
        std::map<std::string, std::vector<KeyEntry>> m_Keys;
        std::vector<std::pair<BeforeFetchListener, const void*>> m_BeforeFetch;
        std::vector<std::pair<UpdateCompletedListener, const void*>> m_Completed;
    };

    class RecordingClientLink : public AnalyticsClientLink
    {
    public:
        void QueueServiceEvent(VeltoEngine::CloudWebService::CloudServiceEvent& event) override;
        void ChangeServiceEnableCount(bool up) override { enableCount += up ? 1 : -1; }
        void SetAppRunningEnabled(bool enabled) override { appRunning = enabled; }
        ConnectConfigSource* GetConfigSource() override { return &registry; }

        std::vector<std::string> Events();
        void ClearEvents();

        FakeConfigSource registry;
        int enableCount = 0;
        bool appRunning = false;

    private:
        std::mutex m_Mutex;
        std::vector<std::string> m_Events;
    };
}
