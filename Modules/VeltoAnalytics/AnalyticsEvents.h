#pragma once
// The analytics service's events: a game's custom event with its typed parameters, a purchase
// transaction, and the announcements that a custom event's hourly limit started dropping events or
// let them through again. Each writes its members after "ts" (CloudServiceEvent).
#include <cstdint>
#include <vector>

#include "Modules/CloudWebServices/CloudServiceEvent.h"
#include "Runtime/Utilities/CoreString.h"

namespace VeltoEngine
{
namespace Analytics
{
    // A custom event's parameter: its type code, the 8-byte value and, for strings, the text.
    struct CustomParameterValue
    {
        enum Type : int32_t
        {
            kInt32 = 0,
            kUInt32 = 1,
            kInt64 = 2,
            kUInt64 = 3,
            kDouble = 4,
            kBool = 5,
            kString = 6,
        };
        int32_t type = kInt32;
        union
        {
            int64_t i;
            uint64_t u;
            double d;
            bool b;
        } value{};
        core::string text;
    };

    // "custom": a game's event with its name and parameters; queue flags 0. The parameters are
    // written under "custom_params" in the order they were added.
    class UserCustomEvent : public CloudWebService::CloudServiceEvent
    {
    public:
        explicit UserCustomEvent(const core::string& eventName);

        // Each refuses (false) a key already present, and a null key. Otherwise the key's length
        // and the value's size (4 for 32-bit numbers, 8 for 64-bit ones and doubles, 1 for a bool,
        // the text's length for a string) are added to the total size.
        [[nodiscard]] bool AddParameter(const char* key, int32_t value);
        [[nodiscard]] bool AddParameter(const char* key, uint32_t value);
        [[nodiscard]] bool AddParameter(const char* key, int64_t value);
        [[nodiscard]] bool AddParameter(const char* key, uint64_t value);
        [[nodiscard]] bool AddParameter(const char* key, double value);
        [[nodiscard]] bool AddParameter(const char* key, bool value);
        [[nodiscard]] bool AddParameter(const char* key, const core::string& value);

        void WriteFields(JSONWrite& writer) const override;

        const core::string& GetEventName() const { return m_EventName; }
        uint64_t GetItemCount() const { return m_ItemCount; }
        uint64_t GetTotalSize() const { return m_TotalSize; }

    private:
        struct Parameter
        {
            core::string key;
            CustomParameterValue value;
        };

        static constexpr size_t kInlineParameters = 4;

        [[nodiscard]] bool Add(const char* key, CustomParameterValue&& value, uint64_t size);
        [[nodiscard]] bool HasKey(const char* key, size_t length);
        const Parameter& ParameterAt(size_t index) const { return index < kInlineParameters ? m_Inline[index] : m_Overflow[index - kInlineParameters]; }

        core::string m_EventName;
        // The parameters in the order they were added: the first few in the event itself, the
        // rest after them. A few keys are found by a scan; past kScannedKeys, m_KeyIndex holds
        // the parameters' indices sorted by key.
        Parameter m_Inline[kInlineParameters];
        std::vector<Parameter> m_Overflow;
        std::vector<uint32_t> m_KeyIndex;
        uint64_t m_ItemCount = 0;
        uint64_t m_TotalSize = 0;
    };

    // "transaction": a purchase; queue flags 1 (posted at once). "receipt" is written only when the
    // receipt data or the signature is not empty.
    class TransactionEvent : public CloudWebService::CloudServiceEvent
    {
    public:
        TransactionEvent();
        void WriteFields(JSONWrite& writer) const override;

        core::string productId;
        double amount = 0.0;
        core::string currency;
        uint64_t transactionId = 0;
        bool fromPurchasingService = false;
        core::string receiptData;
        core::string signature;
    };

    // A new transaction id: the 64-bit hash of a fresh random identifier, top bit cleared.
    uint64_t NewTransactionId();

    // "customLimitReached" (a custom event's limit; "eventLimitReached" otherwise): the first event a
    // limit refused in its window.
    class EventLimitReachedEvent : public CloudWebService::CloudServiceEvent
    {
    public:
        explicit EventLimitReachedEvent(bool customEvent);
        void WriteFields(JSONWrite& writer) const override;

        uint32_t limit = 0;
        uint64_t timeRemainingMs = 0;   // "time_remaining_in_msec": the part of the window gone by
        uint64_t limitReachedMs = 0;    // "limit_reached_in_msec": the part of the window left
        core::string limitName;         // "name", written when not empty
    };

    // "customLimitResumed" ("eventLimitResumed" otherwise): a new window after refusals.
    class EventLimitResumedEvent : public CloudWebService::CloudServiceEvent
    {
    public:
        explicit EventLimitResumedEvent(bool customEvent);
        void WriteFields(JSONWrite& writer) const override;

        uint32_t droppedEvents = 0;
        core::string limitName;
    };
}
}
