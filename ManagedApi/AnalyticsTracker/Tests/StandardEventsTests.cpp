// The standard-events sender over the recording stand-in of the analytics module: what is sent
// with and without a dictionary, what each answer of the service logs, debug mode's details, and
// the refusal of an unnamed event.
#include <gtest/gtest.h>

#include "ManagedApi/AnalyticsTracker/AnalyticsTrackerImages.h"
#include "ManagedApi/AnalyticsTracker/StandardEvents.h"
#include "ManagedApi/AnalyticsTracker/Tests/AnalyticsTrackerTestSupport.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace trackertests
{
    namespace
    {
        using namespace VeltoEngine::Analytics;

        // Dictionary<string, object> of text values, in this order.
        managed::KeyedStoreObject* StandardEventData(std::initializer_list<std::pair<const char*, const char*>> entries)
        {
            // The type arguments are in the order key, value. The value type is Object, and a
            // string is already a reference, so it can be stored without boxing.
            managed::Class* types[] = {managed::GetCoreClass("System", "String"), managed::GetCoreClass("System", "Object")};
            managed::Class* klass = managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "Dictionary`2"), types, 2);
            managed::KeyedStoreObject* data = managed::DictionaryNew(klass, 0, nullptr);
            for (const auto& [key, value] : entries)
            {
                // DictionaryAddRaw takes the addresses of the key and the value, so both
                // references need a local variable to point at.
                managed::String* k = Str(key);
                managed::String* v = Str(value);
                managed::DictionaryAddRaw(data, &k, &v);
            }
            return data;
        }

        // Writes the static field directly, found by image, namespace, class and field name, so
        // renaming any of these in the runtime class breaks the helper. The fixture turns debug
        // mode off again for the next test.
        void StandardEventsSetDebugMode(bool on)
        {
            managed::Class* klass = managed::ClassFromName(managed::ImageFromName(kStandardEventsImageName), kAnalyticsTrackerNamespace, "StandardEvents");
            *static_cast<bool*>(managed::FieldGetStaticAddress(managed::ClassGetFieldFromName(klass, "s_DebugMode"))) = on;
        }
    }

    using StandardEventsTest = TrackerTest;

    TEST_F(StandardEventsTest, ASuccessfulSendLogsNothingAndReachesTheServiceWithItsParameters)
    {
        // With a dictionary the event is built step by step: create, one AddString per entry in
        // the order of insertion, then send.
        EXPECT_EQ(StandardEvents_SendCustom(Str("level_done"), StandardEventData({{"score", "42"}, {"mode", "timed"}})), AnalyticsResult::Ok);
        const std::vector<std::string> expected = {"event create level_done", "AddString score 42", "AddString mode timed", "send event"};
        EXPECT_EQ(g_Recorder.calls, expected);
        // A null dictionary takes the short route, a single call with the name. The recorder still
        // holds the four lines of the first send, so the check below looks at the last line.
        EXPECT_EQ(StandardEvents_SendCustom(Str("level_done"), nullptr), AnalyticsResult::Ok);
        EXPECT_EQ(g_Recorder.calls.back(), "send name level_done");
        EXPECT_TRUE(g_Recorder.log.empty());
        // The empty log above depends on this: with debug mode on, a success is logged too.
        EXPECT_FALSE(StandardEvents_get_debugMode());
    }

    TEST_F(StandardEventsTest, WithoutAnAnalyticsServiceEverySendLogsNotInitializedAsAnError)
    {
        // Set before the first send, while no shared analytics handler exists yet. A handler made
        // earlier would be kept and used again, and the sends would still reach the service.
        g_Recorder.handlerPointer = nullptr;
        EXPECT_EQ(StandardEvents_SendCustom(Str("a"), StandardEventData({{"k", "v"}})), AnalyticsResult::NotInitialized);
        EXPECT_EQ(StandardEvents_SendCustom(Str("b"), nullptr), AnalyticsResult::NotInitialized);
        const std::vector<std::string> expected = {"0 Analytics event 'a' could not be sent: NotInitialized.",
                                                   "0 Analytics event 'b' could not be sent: NotInitialized."};
        EXPECT_EQ(g_Recorder.log, expected);
        // Both routes, with and without a dictionary, stop before the service is called, so
        // NotInitialized does not come from sendResult.
        EXPECT_TRUE(g_Recorder.calls.empty());
    }

    // Each answer of the service, with a dictionary and without one: refusals for too many items and
    // invalid data are warnings, every other refusal an error, and the answer comes back as it was.
    TEST_F(StandardEventsTest, EachRefusalLogsByItsResultWithOrWithoutADictionary)
    {
        struct Case
        {
            AnalyticsResult result;
            const char* logged;  // null: nothing
        };
        // The digit that opens each text is the log type, and the wording goes with it: type 2
        // says "was refused", type 0 says "could not be sent". A result moved from one group to
        // the other changes both parts of its row.
        const Case cases[] = {
            {AnalyticsResult::Ok, nullptr},
            {AnalyticsResult::AnalyticsDisabled, "0 Analytics event 'e' could not be sent: AnalyticsDisabled."},
            {AnalyticsResult::TooManyItems, "2 Analytics event 'e' was refused: TooManyItems."},
            {AnalyticsResult::SizeLimitReached, "0 Analytics event 'e' could not be sent: SizeLimitReached."},
            {AnalyticsResult::TooManyRequests, "0 Analytics event 'e' could not be sent: TooManyRequests."},
            {AnalyticsResult::InvalidData, "2 Analytics event 'e' was refused: InvalidData."},
        };
        for (const Case& c : cases)
            for (bool withData : {false, true})
            {
                SCOPED_TRACE(std::to_string(int(c.result)) + (withData ? " with data" : " by name"));
                // Calls and log are emptied on each pass because the log is compared as a whole.
                // Lines left from the pass before would fail the comparison.
                g_Recorder.calls.clear();
                g_Recorder.log.clear();
                g_Recorder.sendResult = int32_t(c.result);
                EXPECT_EQ(StandardEvents_SendCustom(Str("e"), withData ? StandardEventData({{"k", "v"}}) : nullptr), c.result);
                // The service is called even when its answer is a refusal, so the last call tells
                // which route was taken whatever the result.
                EXPECT_EQ(g_Recorder.calls.back(), withData ? "send event" : "send name e");
                EXPECT_EQ(g_Recorder.log, c.logged != nullptr ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
            }
    }

    TEST_F(StandardEventsTest, DebugModeLogsASuccessWithTheParametersInTheirOrder)
    {
        StandardEventsSetDebugMode(true);
        EXPECT_TRUE(StandardEvents_get_debugMode());
        // The keys go in as b, then a, so the expected "b=2; a=1;" shows insertion order and would
        // fail if the parameters were sorted.
        EXPECT_EQ(StandardEvents_SendCustom(Str("e"), StandardEventData({{"b", "2"}, {"a", "1"}})), AnalyticsResult::Ok);
        EXPECT_EQ(StandardEvents_SendCustom(Str("e"), nullptr), AnalyticsResult::Ok);
        // In debug mode a refusal keeps its warning type and gains the details. This dictionary is
        // empty but not null, which gives "Parameters (0):", while the null one in the send before
        // gives "No parameters."
        g_Recorder.sendResult = int32_t(AnalyticsResult::TooManyItems);
        EXPECT_EQ(StandardEvents_SendCustom(Str("e"), StandardEventData({})), AnalyticsResult::TooManyItems);
        const std::vector<std::string> expected = {"3 Analytics event 'e' sent: Ok. Parameters (2): b=2; a=1;",
                                                   "3 Analytics event 'e' sent: Ok. No parameters.",
                                                   "2 Analytics event 'e' was refused: TooManyItems. Parameters (0):"};
        EXPECT_EQ(g_Recorder.log, expected);
    }

    TEST_F(StandardEventsTest, AnUnnamedEventRaisesArgumentExceptionAndIsNotSent)
    {
        // The cast gives both elements the type managed::String*, without which the type of the
        // braced list could not be deduced. The data passed along is usable, so the name alone
        // causes the exception.
        for (managed::String* name : {static_cast<managed::String*>(nullptr), Str("")})
            EXPECT_EQ(RaisedBy([&] { (void)StandardEvents_SendCustom(name, StandardEventData({{"k", "v"}})); }),
                      std::string("System.ArgumentException: ") + kStandardEventEmptyNameMessage);
        // Both lists stay empty because the name is checked first: the exception reaches the
        // caller with no event created and no log line written.
        EXPECT_TRUE(g_Recorder.calls.empty());
        EXPECT_TRUE(g_Recorder.log.empty());
    }
}
