/*
 * Checks custom events and purchase transactions and hands the accepted ones to the client's
 * queue. Both kinds need the configuration and the local switch to be on; custom events then pass
 * the name, item, size and hourly checks, which transactions skip. The configuration arrives
 * through the listener that Start adds and Stop removes, and is guarded by m_ConfigLock. That
 * mutex is not recursive, so the enabled check has to finish before the limit check locks it
 * again.
 */
#include "Modules/VeltoAnalytics/VeltoAnalytics.h"

#include "Modules/CloudWebServices/CloudClock.h"
#include "Modules/JSONSerialize/JSONRead.h"
#include "Modules/VeltoAnalytics/AnalyticsEvents.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace VeltoEngine
{
namespace Analytics
{
    VeltoAnalytics::VeltoAnalytics(AnalyticsClientLink* client) : m_Client(client)
    {
        SetEnabled(true);
    }

    VeltoAnalytics::~VeltoAnalytics()
    {
        Stop();
    }

    void VeltoAnalytics::Start()
    {
        if (m_Listening)
            return;
        m_Listening = true;
        if (m_Client == nullptr)
            return;
        if (m_Registry == nullptr)
        {
            m_Registry = m_Client->GetConfigSource();
            if (m_Registry != nullptr)
                m_Registry->Retain();
        }
        m_Client->SetAppRunningEnabled(true);
        if (m_Registry != nullptr)
            m_Registry->AddKeyListener(m_ServiceName, &VeltoAnalytics::OnConfigKey, this);
    }

    void VeltoAnalytics::Stop()
    {
        if (!m_Listening)
            return;
        m_Listening = false;
        // Start can have run without a client or a registry, so listening alone doesn't mean there
        // is one to leave. The listener goes first, as the Release below may give up the last
        // reference.
        if (m_Registry != nullptr)
        {
            m_Registry->RemoveKeyListener(m_ServiceName, &VeltoAnalytics::OnConfigKey, this);
            m_Registry->Release();
            m_Registry = nullptr;
        }
    }

    void VeltoAnalytics::SetEnabled(bool enabled)
    {
        // Only a change moves the count. m_Enabled starts out false, so the constructor's call
        // adds one, and a second SetEnabled(true) adds nothing.
        if (enabled == m_Enabled)
            return;
        m_Enabled = enabled;
        if (m_Client != nullptr)
            m_Client->ChangeServiceEnableCount(enabled);
    }

    bool VeltoAnalytics::IsEnabled() const
    {
        std::lock_guard<std::mutex> lock(m_ConfigLock);
        return m_Config.enabled && m_Enabled;
    }

    int32_t VeltoAnalytics::CheckEnabled() const
    {
        return IsEnabled() ? kAnalyticsResultOk : kAnalyticsResultDisabled;
    }

    AnalyticsConfig VeltoAnalytics::GetConfig() const
    {
        std::lock_guard<std::mutex> lock(m_ConfigLock);
        return m_Config;
    }

    void VeltoAnalytics::ApplyConfig(JSONRead& root)
    {
        std::lock_guard<std::mutex> lock(m_ConfigLock);
        ReadAnalyticsConfig(root, m_Config);
    }

    void VeltoAnalytics::OnConfigKey(const void* userData, const core::string&, JSONRead& root, bool)
    {
        static_cast<VeltoAnalytics*>(const_cast<void*>(userData))->ApplyConfig(root);
    }

    int32_t VeltoAnalytics::Transaction(const core::string& productId, const core::string& currency, const core::string& receiptData,
                                        const core::string& signature, bool fromPurchasingService, double amount)
    {
        // Being disabled is answered before the data is looked at: an empty product id gives 2
        // while the service is off, 6 while it is on.
        if (const int32_t enabled = CheckEnabled(); enabled != kAnalyticsResultOk)
            return enabled;
        if (productId.empty() || currency.empty())
            return kAnalyticsResultInvalidData;
        TransactionEvent event;
        event.productId = productId;
        event.amount = amount;
        event.currency = currency;
        event.transactionId = NewTransactionId();
        event.fromPurchasingService = fromPurchasingService;
        event.receiptData = receiptData;
        event.signature = signature;
        if (m_Client != nullptr)
            m_Client->QueueServiceEvent(event);
        return kAnalyticsResultOk;
    }

    int32_t VeltoAnalytics::SendCustomEventName(const core::string& name)
    {
        // SendCustomEvent asks this again; asking here first saves building the event while the
        // service is off.
        if (const int32_t enabled = CheckEnabled(); enabled != kAnalyticsResultOk)
            return enabled;
        const UserCustomEvent event(name);
        return SendCustomEvent(&event);
    }

    int32_t VeltoAnalytics::SendCustomEvent(const UserCustomEvent* event)
    {
        if (event == nullptr)
            return kAnalyticsResultInvalidData;
        if (const int32_t enabled = CheckEnabled(); enabled != kAnalyticsResultOk)
            return enabled;
        if (const int32_t limits = CheckCustomEventLimits(*event); limits != kAnalyticsResultOk)
            return limits;
        if (m_Client != nullptr)
            m_Client->QueueServiceEvent(const_cast<UserCustomEvent&>(*event));
        return kAnalyticsResultOk;
    }

    int32_t VeltoAnalytics::CheckCustomEventLimits(const UserCustomEvent& event)
    {
        LimitEventConfig limit;
        LimitState* state = &m_UnnamedState;
        core::string limitName;
        {
            // The limit is copied out because the configuration may be replaced once the lock is
            // gone. The state pointer stays good: map nodes don't move when others are added, and
            // no entry is erased. Names without a limit of their own share m_UnnamedState, and so
            // one hourly count.
            std::lock_guard<std::mutex> lock(m_ConfigLock);
            auto named = m_Config.events.customLimits.find(event.GetEventName());
            if (named != m_Config.events.customLimits.end())
            {
                limit = named->second;
                state = &m_NamedStates[event.GetEventName()];
                limitName = event.GetEventName();
            }
            else
                limit = m_Config.events.customEvent;
        }
        if (!limit.enabled)
            return kAnalyticsResultDisabled;
        // Reaching a limit exactly still passes: with limits at 100, a name of size 100 goes on
        // and one of 101 returns 4.
        if (event.GetEventName().size() > limit.limits)
            return kAnalyticsResultSizeLimitReached;
        if (event.GetItemCount() > limit.maxNumOfItems)
            return kAnalyticsResultTooManyItems;
        if (event.GetTotalSize() > limit.maxTotalItemsSize)
            return kAnalyticsResultSizeLimitReached;
        // The hourly check comes last because it counts the event; one refused above takes no
        // place in the window.
        return CheckHourlyLimit(limit.maxEventPerHour, *state, limitName) ? kAnalyticsResultOk : kAnalyticsResultTooManyRequests;
    }

    bool VeltoAnalytics::CheckHourlyLimit(uint32_t limit, LimitState& state, const core::string& name)
    {
        const uint64_t now = CloudWebService::GetCloudTimeSince1970Milliseconds();
        // A window runs for an hour from the event that opened it, not by the hours of the clock.
        // A windowStart of 0 makes elapsed far longer than that, so the first event opens a
        // window.
        const uint64_t elapsed = now - state.windowStart;
        if (elapsed < kAnalyticsLimitWindowMs)
        {
            // With a limit of 2, the opening event left count at 1, the next makes it 2, and a
            // third is refused because 3 is above 2. The 64-bit sum can't wrap.
            if (uint64_t(state.count) + 1 <= limit)
            {
                ++state.count;
                return true;
            }
            if (state.dropped == 0 && m_Client != nullptr)
            {
                EventLimitReachedEvent reached(true);
                reached.limit = limit;
                reached.timeRemainingMs = elapsed;
                reached.limitReachedMs = kAnalyticsLimitWindowMs - elapsed;
                reached.limitName = name;
                m_Client->QueueServiceEvent(reached);
            }
            ++state.dropped;
            return false;
        }
        // No timer ends a window: the first event after it announces the resumption, with the
        // number refused in between.
        if (state.dropped != 0)
        {
            if (m_Client != nullptr)
            {
                EventLimitResumedEvent resumed(true);
                resumed.droppedEvents = state.dropped;
                resumed.limitName = name;
                m_Client->QueueServiceEvent(resumed);
            }
            state.dropped = 0;
        }
        state.windowStart = now;
        state.count = 1;
        return true;
    }

    void VeltoAnalytics::Release()
    {
        // fetch_sub returns the value before the subtraction, so 1 means that this was the last
        // reference.
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            Stop();
            VELTO_DELETE(this, kMemCloudService);
        }
    }
}
}
