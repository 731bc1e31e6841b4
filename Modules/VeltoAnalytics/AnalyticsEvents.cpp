#include "Modules/VeltoAnalytics/AnalyticsEvents.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Modules/JSONSerialize/JSONWrite.h"
#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/GUID.h"

namespace VeltoEngine
{
namespace Analytics
{
    UserCustomEvent::UserCustomEvent(const core::string& eventName) : CloudServiceEvent("custom", 0), m_EventName(eventName)
    {
    }

    namespace
    {
        // Events carry a handful of parameters: one block holds them, and a scan finds a key
        // faster than a tree would.
        constexpr size_t kAnalyticsTypicalParameters = 4;
        constexpr size_t kScannedKeys = 16;

        bool AnalyticsKeyLess(const core::string& key, std::string_view probe) { return std::string_view(key.c_str(), key.size()) < probe; }
    }

    bool UserCustomEvent::HasKey(const char* key, size_t length)
    {
        const std::string_view probe(key, length);
        if (m_Parameters.size() <= kScannedKeys)
        {
            for (const Parameter& parameter : m_Parameters)
                if (std::string_view(parameter.key.c_str(), parameter.key.size()) == probe)
                    return true;
            return false;
        }
        if (m_KeyIndex.size() != m_Parameters.size())
        {
            // The index starts once the scan grows long, and is kept from then on.
            m_KeyIndex.resize(m_Parameters.size());
            for (uint32_t i = 0; i < m_KeyIndex.size(); ++i)
                m_KeyIndex[i] = i;
            std::sort(m_KeyIndex.begin(), m_KeyIndex.end(), [this](uint32_t a, uint32_t b) {
                return AnalyticsKeyLess(m_Parameters[a].key, std::string_view(m_Parameters[b].key.c_str(), m_Parameters[b].key.size()));
            });
        }
        const auto at = std::lower_bound(m_KeyIndex.begin(), m_KeyIndex.end(), probe,
                                         [this](uint32_t index, std::string_view wanted) { return AnalyticsKeyLess(m_Parameters[index].key, wanted); });
        return at != m_KeyIndex.end() && std::string_view(m_Parameters[*at].key.c_str(), m_Parameters[*at].key.size()) == probe;
    }

    bool UserCustomEvent::Add(const char* key, CustomParameterValue&& value, uint64_t size)
    {
        if (key == nullptr)
            return false;
        const size_t length = std::strlen(key);
        if (HasKey(key, length))
            return false;
        if (m_Parameters.empty())
            m_Parameters.reserve(kAnalyticsTypicalParameters);
        m_TotalSize += length + size;
        ++m_ItemCount;
        m_Parameters.push_back(Parameter{core::string(key, length), std::move(value)});
        if (!m_KeyIndex.empty())
        {
            const std::string_view probe(key, length);
            const auto at = std::lower_bound(m_KeyIndex.begin(), m_KeyIndex.end(), probe,
                                             [this](uint32_t index, std::string_view wanted) { return AnalyticsKeyLess(m_Parameters[index].key, wanted); });
            m_KeyIndex.insert(at, uint32_t(m_Parameters.size() - 1));
        }
        return true;
    }

    bool UserCustomEvent::AddParameter(const char* key, int32_t value)
    {
        CustomParameterValue typed;
        typed.type = CustomParameterValue::kInt32;
        typed.value.i = value;
        return Add(key, std::move(typed), 4);
    }

    bool UserCustomEvent::AddParameter(const char* key, uint32_t value)
    {
        CustomParameterValue typed;
        typed.type = CustomParameterValue::kUInt32;
        typed.value.u = value;
        return Add(key, std::move(typed), 4);
    }

    bool UserCustomEvent::AddParameter(const char* key, int64_t value)
    {
        CustomParameterValue typed;
        typed.type = CustomParameterValue::kInt64;
        typed.value.i = value;
        return Add(key, std::move(typed), 8);
    }

    bool UserCustomEvent::AddParameter(const char* key, uint64_t value)
    {
        CustomParameterValue typed;
        typed.type = CustomParameterValue::kUInt64;
        typed.value.u = value;
        return Add(key, std::move(typed), 8);
    }

    bool UserCustomEvent::AddParameter(const char* key, double value)
    {
        CustomParameterValue typed;
        typed.type = CustomParameterValue::kDouble;
        typed.value.d = value;
        return Add(key, std::move(typed), 8);
    }

    bool UserCustomEvent::AddParameter(const char* key, bool value)
    {
        CustomParameterValue typed;
        typed.type = CustomParameterValue::kBool;
        typed.value.b = value;
        return Add(key, std::move(typed), 1);
    }

    bool UserCustomEvent::AddParameter(const char* key, const core::string& value)
    {
        CustomParameterValue typed;
        typed.type = CustomParameterValue::kString;
        typed.text = value;
        return Add(key, std::move(typed), value.size());
    }

    void UserCustomEvent::WriteFields(JSONWrite& writer) const
    {
        CloudServiceEvent::WriteFields(writer);
        writer.Transfer(m_EventName, "name");
        if (m_Parameters.empty() || !writer.BeginObject("custom_params"))
            return;
        for (const Parameter& entry : m_Parameters)
        {
            const core::string& key = entry.key;
            const CustomParameterValue& parameter = entry.value;
            switch (parameter.type)
            {
                case CustomParameterValue::kInt32: writer.Transfer(int32_t(parameter.value.i), key.c_str()); break;
                case CustomParameterValue::kUInt32: writer.Transfer(uint32_t(parameter.value.u), key.c_str()); break;
                case CustomParameterValue::kInt64: writer.Transfer(parameter.value.i, key.c_str()); break;
                case CustomParameterValue::kUInt64: writer.Transfer(parameter.value.u, key.c_str()); break;
                case CustomParameterValue::kDouble: writer.Transfer(parameter.value.d, key.c_str()); break;
                case CustomParameterValue::kBool: writer.Transfer(parameter.value.b, key.c_str()); break;
                default: writer.Transfer(parameter.text, key.c_str()); break;
            }
        }
        writer.EndObject();
    }

    TransactionEvent::TransactionEvent() : CloudServiceEvent("transaction", int32_t(CloudWebService::kQueuedEventPostAtOnce))
    {
    }

    void TransactionEvent::WriteFields(JSONWrite& writer) const
    {
        CloudServiceEvent::WriteFields(writer);
        writer.Transfer(productId, "productid");
        writer.Transfer(amount, "amount");
        writer.Transfer(currency, "currency");
        writer.Transfer(transactionId, "transactionid");
        writer.Transfer(fromPurchasingService, "iap_service");
        if ((receiptData.empty() && signature.empty()) || !writer.BeginObject("receipt"))
            return;
        if (!receiptData.empty())
            writer.Transfer(receiptData, "data");
        if (!signature.empty())
            writer.Transfer(signature, "signature");
        writer.EndObject();
    }

    uint64_t NewTransactionId()
    {
        const GUID guid = GenerateGUID();
        return CityHash64(guid.data, sizeof(guid.data)) & ~(uint64_t(1) << 63);
    }

    EventLimitReachedEvent::EventLimitReachedEvent(bool customEvent)
        : CloudServiceEvent(customEvent ? "customLimitReached" : "eventLimitReached", 0)
    {
    }

    void EventLimitReachedEvent::WriteFields(JSONWrite& writer) const
    {
        CloudServiceEvent::WriteFields(writer);
        writer.Transfer(limit, "limit");
        writer.Transfer(timeRemainingMs, "time_remaining_in_msec");
        writer.Transfer(limitReachedMs, "limit_reached_in_msec");
        if (!limitName.empty())
            writer.Transfer(limitName, "name");
    }

    EventLimitResumedEvent::EventLimitResumedEvent(bool customEvent)
        : CloudServiceEvent(customEvent ? "customLimitResumed" : "eventLimitResumed", 0)
    {
    }

    void EventLimitResumedEvent::WriteFields(JSONWrite& writer) const
    {
        CloudServiceEvent::WriteFields(writer);
        writer.Transfer(droppedEvents, "dropped_events");
        if (!limitName.empty())
            writer.Transfer(limitName, "name");
    }
}
}
