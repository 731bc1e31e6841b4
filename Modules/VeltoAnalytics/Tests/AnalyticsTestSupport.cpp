/*
 * Replaces the cloud clock, the log printer, the configuration registry and the client link with
 * fakes that a test drives by hand. Time is a global millisecond counter behind the cloud clock,
 * and the link stamps each queued event from that clock before turning it into JSON text. A
 * configuration read calls its listeners directly on the calling thread, so a test chooses the
 * thread by where it calls from.
 */
#include "Modules/VeltoAnalytics/Tests/AnalyticsTestSupport.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "Modules/CloudWebServices/CloudClock.h"
#include "Modules/CloudWebServices/CloudServiceEvent.h"
#include "Modules/JSONSerialize/JSONRead.h"
#include "Runtime/Logging/LogAssert.h"

namespace analyticstest
{
    namespace
    {
        std::atomic<uint64_t> s_AnalyticsTestNowMs{0};
        // The counter is in milliseconds and the clock answers in seconds: 1500 gives 1.5.
        double AnalyticsTestSince1970() { return double(s_AnalyticsTestNowMs.load()) / 1000.0; }

        std::string s_AnalyticsPrinted;
        bool AnalyticsRecordPrint(int, const char* format, va_list args)
        {
            // A message longer than 4095 characters is cut, so Contains cannot find text beyond
            // that point.
            char buffer[4096];
            vsnprintf(buffer, sizeof(buffer), format, args);
            s_AnalyticsPrinted += buffer;
            return false;
        }
    }

    AnalyticsLogCapture::AnalyticsLogCapture()
    {
        // The text is shared by all captures, so starting one discards what an earlier one
        // recorded.
        s_AnalyticsPrinted.clear();
        SetLogPrintHook(&AnalyticsRecordPrint);
    }
    AnalyticsLogCapture::~AnalyticsLogCapture() { SetLogPrintHook(nullptr); }
    bool AnalyticsLogCapture::Contains(const std::string& text) const { return s_AnalyticsPrinted.find(text) != std::string::npos; }

    AnalyticsTestClock::AnalyticsTestClock(uint64_t since1970Ms)
    {
        s_AnalyticsTestNowMs.store(since1970Ms);
        // Static because SetCloudClock is given its address, which must stay valid after the
        // constructor returns.
        static const VeltoEngine::CloudWebService::CloudClock clock{nullptr, &AnalyticsTestSince1970};
        VeltoEngine::CloudWebService::SetCloudClock(&clock);
    }

    AnalyticsTestClock::~AnalyticsTestClock() { VeltoEngine::CloudWebService::SetCloudClock(nullptr); }

    void AnalyticsTestClock::AdvanceMs(uint64_t ms) { s_AnalyticsTestNowMs.fetch_add(ms); }

    void FakeConfigSource::AddKeyListener(const char* key, KeyListener listener, const void* userData)
    {
        m_Keys[key].push_back(KeyEntry{listener, userData});
    }

    void FakeConfigSource::RemoveKeyListener(const char* key, KeyListener listener, const void* userData)
    {
        auto& list = m_Keys[key];
        // Both the function and its user data must match. Stores share the same static functions,
        // so the user data tells them apart.
        list.erase(std::remove_if(list.begin(), list.end(), [&](const KeyEntry& e) { return e.listener == listener && e.userData == userData; }),
                   list.end());
    }

    void FakeConfigSource::AddBeforeFetchListener(BeforeFetchListener listener, const void* userData) { m_BeforeFetch.emplace_back(listener, userData); }

    void FakeConfigSource::RemoveBeforeFetchListener(BeforeFetchListener listener, const void* userData)
    {
        m_BeforeFetch.erase(std::remove(m_BeforeFetch.begin(), m_BeforeFetch.end(), std::make_pair(listener, userData)), m_BeforeFetch.end());
    }

    void FakeConfigSource::AddUpdateCompletedListener(UpdateCompletedListener listener, const void* userData) { m_Completed.emplace_back(listener, userData); }

    void FakeConfigSource::RemoveUpdateCompletedListener(UpdateCompletedListener listener, const void* userData)
    {
        m_Completed.erase(std::remove(m_Completed.begin(), m_Completed.end(), std::make_pair(listener, userData)), m_Completed.end());
    }

    void FakeConfigSource::Read(const char* text, bool serverResponded, bool changed, int32_t responseCode)
    {
        if (changed)
        {
            JSONRead reader(text);
            for (auto& key : m_Keys)
            {
                if (reader.GetMember(key.first.c_str()) == nullptr)
                    continue;
                const core::string name(key.first.c_str());
                // Looping over a copy lets a listener remove itself during the call.
                for (const KeyEntry& entry : std::vector<KeyEntry>(key.second))
                    entry.listener(entry.userData, name, reader, serverResponded);
            }
        }
        // Runs after the key listeners and also when nothing changed, so "completed" follows
        // "updated" and can come alone.
        for (auto& entry : std::vector<std::pair<UpdateCompletedListener, const void*>>(m_Completed))
            entry.first(entry.second, serverResponded, changed, responseCode);
    }

    void FakeConfigSource::BeforeFetch()
    {
        for (auto& entry : std::vector<std::pair<BeforeFetchListener, const void*>>(m_BeforeFetch))
            entry.first(entry.second);
    }

    size_t FakeConfigSource::ListenerCount() const
    {
        size_t count = m_BeforeFetch.size() + m_Completed.size();
        for (const auto& key : m_Keys)
            count += key.second.size();
        return count;
    }

    void RecordingClientLink::QueueServiceEvent(VeltoEngine::CloudWebService::CloudServiceEvent& event)
    {
        event.timestamp = VeltoEngine::CloudWebService::GetCloudTimeSince1970Milliseconds();
        const core::string text = VeltoEngine::CloudWebService::ToJson(event, 1, "analytics");
        // The event is serialized before the lock is taken, which then covers just the append.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Events.emplace_back(text.c_str());
    }

    std::vector<std::string> RecordingClientLink::Events()
    {
        // The copy is made under the lock, so the caller can read it while other threads queue
        // events.
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Events;
    }

    void RecordingClientLink::ClearEvents()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Events.clear();
    }
}
