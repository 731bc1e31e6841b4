/*
 * Builds the analytics events and writes them as JSON members, the base class's members ahead of
 * each event's own. A custom event takes its parameters through typed overloads, which store the
 * value with a type code and hand it to the one Add. Add refuses duplicate keys through HasKey,
 * stores the entry and keeps the count, the total size and the sorted key index in step.
 * WriteFields later switches on the same type code to write each value in its own type. The other
 * events are plain records whose fields are filled in before writing.
 */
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
        // Events carry a handful of parameters: a scan finds a key faster than a tree would.
        constexpr size_t kScannedKeys = 16;

        // Views the stored text without copying it, so the view holds only while the key stays in
        // place.
        std::string_view AnalyticsKeyView(const core::string& key) { return std::string_view(key.c_str(), key.size()); }
    }

    // Up to 16 stored parameters are scanned; from 17 on, a binary search over m_KeyIndex answers.
    // It is not const because it may have to build that index first.
    bool UserCustomEvent::HasKey(const char* key, size_t length)
    {
        const std::string_view probe(key, length);
        const size_t count = size_t(m_ItemCount);
        if (count <= kScannedKeys)
        {
            for (size_t i = 0; i < count; ++i)
                if (AnalyticsKeyView(ParameterAt(i).key) == probe)
                    return true;
            return false;
        }
        // True only when the index is first needed. The 17th parameter is still checked by
        // scanning 16 and leaves the index empty; the check for the 18th finds 17 stored and
        // builds all 17 entries. From then on Add inserts one entry per parameter, so the sizes
        // agree.
        if (m_KeyIndex.size() != count)
        {
            // The index starts once the scan grows long, and is kept from then on.
            m_KeyIndex.resize(count);
            for (uint32_t i = 0; i < m_KeyIndex.size(); ++i)
                m_KeyIndex[i] = i;
            std::sort(m_KeyIndex.begin(), m_KeyIndex.end(),
                      [this](uint32_t a, uint32_t b) { return AnalyticsKeyView(ParameterAt(a).key) < AnalyticsKeyView(ParameterAt(b).key); });
        }
        const auto at = std::lower_bound(m_KeyIndex.begin(), m_KeyIndex.end(), probe,
                                         [this](uint32_t index, std::string_view wanted) { return AnalyticsKeyView(ParameterAt(index).key) < wanted; });
        // The search gives the first key not less than the wanted one, which may be the end or a
        // different key, so both are tested.
        return at != m_KeyIndex.end() && AnalyticsKeyView(ParameterAt(*at).key) == probe;
    }

    bool UserCustomEvent::Add(const char* key, CustomParameterValue&& value, uint64_t size)
    {
        if (key == nullptr)
            return false;
        const size_t length = std::strlen(key);
        if (HasKey(key, length))
            return false;
        // The old count is the new parameter's position: 0 to 3 go into m_Inline, and 4 becomes
        // m_Overflow[0], as ParameterAt expects. Parameters are only appended, so positions held
        // in m_KeyIndex stay right.
        const size_t index = size_t(m_ItemCount);
        Parameter parameter{core::string(key, length), std::move(value)};
        if (index < kInlineParameters)
            m_Inline[index] = std::move(parameter);
        else
            m_Overflow.push_back(std::move(parameter));
        // The key "level" with a 32-bit value adds 5 + 4 = 9.
        m_TotalSize += length + size;
        ++m_ItemCount;
        // An empty index has not been built yet, and HasKey will build it whole. Once built it
        // must grow here, at the sorted place, or the binary search would miss this key.
        if (!m_KeyIndex.empty())
        {
            const std::string_view probe(key, length);
            const auto at = std::lower_bound(m_KeyIndex.begin(), m_KeyIndex.end(), probe,
                                             [this](uint32_t entry, std::string_view wanted) { return AnalyticsKeyView(ParameterAt(entry).key) < wanted; });
            m_KeyIndex.insert(at, uint32_t(index));
        }
        return true;
    }

    bool UserCustomEvent::AddParameter(const char* key, int32_t value)
    {
        CustomParameterValue typed;
        typed.type = CustomParameterValue::kInt32;
        // Widened with its sign, so -1 stays -1 and the cast back to int32_t in WriteFields loses
        // nothing.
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

    // Text has to arrive as a core::string: a plain char pointer would select the bool overload,
    // since the language prefers that conversion to building a string.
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
        // Without parameters "custom_params" is left out altogether. EndObject pairs only with a
        // BeginObject that succeeded, so a refusal returns before it.
        if (m_ItemCount == 0 || !writer.BeginObject("custom_params"))
            return;
        for (size_t i = 0; i < size_t(m_ItemCount); ++i)
        {
            const Parameter& entry = ParameterAt(i);
            const core::string& key = entry.key;
            const CustomParameterValue& parameter = entry.value;
            // Each case reads the union member its AddParameter overload set. A new type code
            // needs a case of its own, because the default writes the text, which stays empty for
            // numbers.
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
        // Either text opens the object, and the tests below leave out the empty one: receipt data
        // without a signature gives "data" alone.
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
        // Clearing bit 63 keeps the id at or below 2^63 - 1, so it reads the same as a signed or
        // an unsigned number; a hash of 0x8000000000000005 becomes 5.
        return CityHash64(guid.data, sizeof(guid.data)) & ~(uint64_t(1) << 63);
    }

    // The flag only picks the event's type text and is not kept, so it has to be right at
    // construction.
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
        // A limit without a name gives "dropped_events" alone after the common members.
        if (!limitName.empty())
            writer.Transfer(limitName, "name");
    }
}
}
