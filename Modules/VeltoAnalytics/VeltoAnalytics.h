#pragma once
// The analytics service: a game's custom events and purchase transactions, queued through the
// connect client, and the limits the "analytics" configuration sets on custom events (name length,
// parameter count and size, and events per hour for each named limit, announced when a limit
// starts dropping events and when it lets them through again). The analytics manager makes the
// one instance when the first analytics session starts; scripts reach it through the internal
// calls of the managed analytics handler.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include "Modules/VeltoAnalytics/AnalyticsClientLink.h"
#include "Modules/VeltoAnalytics/AnalyticsConfig.h"
#include "Runtime/Utilities/CoreString.h"

namespace VeltoEngine
{
namespace Analytics
{
    class UserCustomEvent;

    // The answers of the sends (the managed analytics result).
    enum AnalyticsResultCode : int32_t
    {
        kAnalyticsResultOk = 0,
        kAnalyticsResultNotInitialized = 1,
        kAnalyticsResultDisabled = 2,
        kAnalyticsResultTooManyItems = 3,
        kAnalyticsResultSizeLimitReached = 4,
        kAnalyticsResultTooManyRequests = 5,
        kAnalyticsResultInvalidData = 6,
    };

    // One hourly window of a limit.
    struct LimitState
    {
        uint32_t count = 0;         // events accepted in the window
        uint32_t dropped = 0;       // events refused since the limit was reached
        uint64_t windowStart = 0;   // wall-clock milliseconds since 1970; 0 before the first event
    };

    constexpr uint64_t kAnalyticsLimitWindowMs = 3600000;

    class BaseVeltoAnalytics
    {
    public:
        virtual ~BaseVeltoAnalytics() = default;
        virtual bool IsEnabled() const = 0;
        virtual int32_t CheckEnabled() const = 0;
    };

    class VeltoAnalytics : public BaseVeltoAnalytics
    {
    public:
        // With the client at construction; enabled (counted in the client's enable count).
        explicit VeltoAnalytics(AnalyticsClientLink* client);
        ~VeltoAnalytics() override;
        VeltoAnalytics(const VeltoAnalytics&) = delete;
        VeltoAnalytics& operator=(const VeltoAnalytics&) = delete;

        // Listens to the "analytics" configuration key (taking a reference to the registry) and
        // switches the client's app-running events on; Stop undoes the listening.
        void Start();
        void Stop();
        bool IsListening() const { return m_Listening; }

        // Moves the client's enable count when the value changes.
        void SetEnabled(bool enabled);
        // The configuration's "enabled" and the local switch, both.
        bool IsEnabled() const override;
        // 0 when enabled, else 2.
        int32_t CheckEnabled() const override;

        // Purchases: 6 for an empty product id or currency.
        int32_t Transaction(const core::string& productId, const core::string& currency, const core::string& receiptData,
                            const core::string& signature, bool fromPurchasingService, double amount);
        int32_t SendCustomEventName(const core::string& name);
        // The event may be null (6); its text is taken at once, so the caller keeps it.
        int32_t SendCustomEvent(const UserCustomEvent* event);

        void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
        // At 0 the instance stops and is destroyed (the enable count stays as it is).
        void Release();
        int32_t GetRefCount() const { return m_RefCount.load(); }

        // The applied configuration (a copy: the configuration reader writes it from the job thread).
        AnalyticsConfig GetConfig() const;
        // Reads the "analytics" member of the configuration root (the key listener's body).
        void ApplyConfig(JSONRead& root);

    private:
        int32_t CheckCustomEventLimits(const UserCustomEvent& event);
        bool CheckHourlyLimit(uint32_t limit, LimitState& state, const core::string& name);
        static void OnConfigKey(const void* userData, const core::string& key, JSONRead& root, bool serverResponded);

        AnalyticsClientLink* m_Client;
        const char* m_ServiceName = "analytics";
        std::atomic<int32_t> m_RefCount{1};
        bool m_Listening = false;
        bool m_Enabled = false;
        ConnectConfigSource* m_Registry = nullptr;
        mutable std::mutex m_ConfigLock;  // the reader writes from the job thread
        AnalyticsConfig m_Config;
        std::map<core::string, LimitState> m_NamedStates;
        LimitState m_UnnamedState;
    };
}
}
