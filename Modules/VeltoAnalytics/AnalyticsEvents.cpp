#include "Modules/VeltoAnalytics/AnalyticsEvents.h"

#include <cstring>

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

    bool UserCustomEvent::Add(const char* key, CustomParameterValue&& value, uint64_t size)
    {
        if (key == nullptr)
            return false;
        core::string name(key);
        if (m_Parameters.find(name) != m_Parameters.end())
            return false;
        m_TotalSize += name.size() + size;
        ++m_ItemCount;
        m_Order[m_ItemCount] = name;
        m_Parameters.emplace(std::move(name), std::move(value));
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
        if (m_Order.empty() || !writer.BeginObject("custom_params"))
            return;
        for (const auto& entry : m_Order)
        {
            const core::string& key = entry.second;
            const CustomParameterValue& parameter = m_Parameters.find(key)->second;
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
