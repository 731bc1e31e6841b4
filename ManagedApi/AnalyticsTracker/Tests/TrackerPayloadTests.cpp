// The payload: which parameters go into the event data, the checks of unnamed and required
// parameters, and what Send hands to the analytics service.
#include <gtest/gtest.h>

#include "ManagedApi/AnalyticsTracker/Tests/AnalyticsTrackerTestSupport.h"
#include "ManagedApi/AnalyticsTracker/TrackerPayload.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace trackertests
{
    namespace
    {
        using namespace VeltoEngine::Analytics;

        TrackedValue* PayloadValidValue() { return NewFixedValue("1", "System.Int32"); }
        // An empty text is invalid only together with the type System.String. With System.Int32,
        // as in the helper above, it would count as valid and the tests that use this value would
        // lose their meaning.
        TrackedValue* PayloadInvalidValue() { return NewFixedValue("", "System.String"); }
    }

    using TrackerPayloadTest = TrackerTest;

    TEST_F(TrackerPayloadTest, RequiredParametersWithoutAGroupMustAllBeValidAndAGroupNeedsOne)
    {
        struct Case
        {
            const char* name;
            std::vector<TrackerParam*> parameters;
            bool valid;
        };
        // Required parameters are grouped by name, and each named group needs one valid required
        // member. In "g met, h not", a satisfies g, but b is the only member of h and is invalid,
        // so the payload fails. In the last row the valid b is optional, so g has only the invalid
        // a to count.
        const Case cases[] = {
            {"none", {}, true},
            {"optional invalid", {NewParam("a", PayloadInvalidValue())}, true},
            {"required invalid, no group", {NewParam("a", PayloadInvalidValue(), true)}, false},
            {"required valid, no group", {NewParam("a", PayloadValidValue(), true)}, true},
            {"no group, one of two invalid", {NewParam("a", PayloadValidValue(), true), NewParam("b", PayloadInvalidValue(), true)}, false},
            {"group g, both invalid", {NewParam("a", PayloadInvalidValue(), true, "g"), NewParam("b", PayloadInvalidValue(), true, "g")}, false},
            {"group g, one valid", {NewParam("a", PayloadInvalidValue(), true, "g"), NewParam("b", PayloadValidValue(), true, "g")}, true},
            {"g met, h not", {NewParam("a", PayloadValidValue(), true, "g"), NewParam("b", PayloadInvalidValue(), true, "h")}, false},
            {"optional valid in g does not count", {NewParam("a", PayloadInvalidValue(), true, "g"), NewParam("b", PayloadValidValue(), false, "g")}, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // NewPayload takes an initializer_list, which cannot be made from a vector at run
            // time. The payload is therefore created empty and its managed list is filled
            // afterwards.
            TrackerPayload* payload = NewPayload("e", {});
            managed::ListOf<TrackerParam*> list(payload->m_Parameters->m_Parameters);
            for (TrackerParam* parameter : c.parameters)
                list.Add(parameter);
            EXPECT_EQ(TrackerPayload_IsRequiredDataValid(payload), c.valid);
            g_Recorder.calls.clear();
            // The check and Send are compared on the same payload: Send must raise exactly where
            // IsRequiredDataValid answers false.
            const std::string raised = RaisedBy([&] { (void)TrackerPayload_Send(payload); });
            EXPECT_EQ(raised, c.valid ? "" : std::string("System.Exception: ") + kTrackerPayloadRequiredMessage);
            // A payload that passes reaches the service even with no usable parameters, as in
            // "none" and "optional invalid". One that fails makes no call at all, not even the
            // create.
            EXPECT_EQ(g_Recorder.calls.empty(), !c.valid);
        }
    }

    TEST_F(TrackerPayloadTest, AnUnnamedParameterBlocksTheEventOnlyWithAValidValue)
    {
        // The unnamed parameter has an invalid value, so it would not be sent anyway and does no
        // harm. The event goes out with a alone.
        TrackerPayload* ignored = NewPayload("e", {NewParam("", PayloadInvalidValue()), NewParam("a", PayloadValidValue())});
        EXPECT_TRUE(TrackerPayload_IsCustomDataValid(ignored));
        EXPECT_EQ(TrackerPayload_Send(ignored), AnalyticsResult::Ok);
        const std::vector<std::string> sent = {"event create e", "AddString a 1", "send event"};
        EXPECT_EQ(g_Recorder.calls, sent);

        // Drops the calls of the successful send, so that the empty check at the end speaks for
        // the blocked payloads only.
        g_Recorder.calls.clear();
        for (const char* name : {"", "   "})
        {
            TrackerPayload* blocked = NewPayload("e", {NewParam(name, PayloadValidValue())});  // the constructor trims the name
            EXPECT_FALSE(TrackerPayload_IsCustomDataValid(blocked));
            EXPECT_EQ(RaisedBy([&] { (void)TrackerPayload_Send(blocked); }), std::string("System.Exception: ") + kTrackerPayloadUnnamedParameterMessage);
        }
        EXPECT_TRUE(g_Recorder.calls.empty());
    }

    TEST_F(TrackerPayloadTest, TwoValidParametersOfOneNameRaiseAndNothingIsSent)
    {
        // The values differ, 1 and 2, but the event data is keyed by name, so the second a
        // collides with the first.
        TrackerPayload* payload = NewPayload("e", {NewParam("a", PayloadValidValue()), NewParam("a", NewFixedValue("2", "System.Int32"))});
        EXPECT_EQ(RaisedClass(RaisedBy([&] { (void)TrackerPayload_Send(payload); })), "System.ArgumentException");
        // The collision happens while the event data is being filled, which comes before the first
        // call to the service, so no half-built event is left there.
        EXPECT_TRUE(g_Recorder.calls.empty());
        // An invalid one of the same name is left out and does not collide.
        TrackerPayload* fine = NewPayload("e", {NewParam("a", PayloadValidValue()), NewParam("a", PayloadInvalidValue())});
        // The event data is shared between payloads, and the failed send above may have left an a
        // in it. This send works because the data is emptied before it is filled.
        EXPECT_EQ(TrackerPayload_Send(fine), AnalyticsResult::Ok);
    }

    TEST_F(TrackerPayloadTest, SendRefusesAnUnnamedEvent)
    {
        // The cast lets the null and the literal share the type const char*. The parameter is
        // valid in both passes, so the exception can come only from the event name.
        for (const char* name : {static_cast<const char*>(nullptr), ""})
            EXPECT_EQ(RaisedBy([&] { (void)TrackerPayload_Send(NewPayload(name, {NewParam("a", PayloadValidValue())})); }),
                      std::string("System.Exception: ") + kTrackerPayloadNoNameMessage);
        EXPECT_TRUE(g_Recorder.calls.empty());
    }

    // The values reach the analytics API as text, whatever their type; the name is trimmed; the
    // answer of the service comes back and is logged by the standard-events sender.
    TEST_F(TrackerPayloadTest, SendHandsEveryValueAsTextToTheStandardEventsSender)
    {
        TrackerTarget* target = NewTarget();
        // The parameters cover a required member, a getter, a text with spaces, a fixed text and a
        // member that is null. The last one is optional and invalid, so it is left out without an
        // exception or a log line.
        TrackerPayload* payload = NewPayload(" quad_started ", {NewParam("x", NewTrackedValue(target, "single", "System.Single"), true),
                                                                NewParam("n", NewTrackedValue(target, "integerProperty", "System.Int32")),
                                                                NewParam("t", NewTrackedValue(target, "text", "System.String")),
                                                                NewParam("f", NewFixedValue(" 12 ", "System.Int32")),
                                                                NewParam("gone", NewTrackedValue(target, "inner.next", "System.Object"))});
        EXPECT_EQ(TrackerPayload_Send(payload), AnalyticsResult::Ok);
        const std::vector<std::string> expected = {"event create quad_started", "AddString x 3.5", "AddString n 42", "AddString t Hello",
                                                   "AddString f 12", "send event"};
        EXPECT_EQ(g_Recorder.calls, expected);
        EXPECT_TRUE(g_Recorder.log.empty());

        // Clearing the recorder's pointer is not enough: the first send left a handler in the
        // static field, and it would be used again. Setting that field to null as well makes the
        // next send ask for the service anew and find none.
        g_Recorder.handlerPointer = nullptr;
        managed::Field* handler = managed::ClassGetFieldFromName(
            managed::ClassFromName(managed::ImageFromName(VeltoEngine::kVeltoConnectModuleImageName), "VeltoEngine.Analytics", "Analytics"),
            "s_VeltoAnalyticsHandler");
        *static_cast<managed::Object**>(managed::FieldGetStaticAddress(handler)) = nullptr;
        // The same payload can be sent twice: its names do not collide with those of the first
        // send, since the shared data is emptied in between.
        EXPECT_EQ(TrackerPayload_Send(payload), AnalyticsResult::NotInitialized);
        // The first send logged nothing, so this one line belongs to the second. The event name is
        // trimmed here too.
        EXPECT_EQ(g_Recorder.log, std::vector<std::string>{"0 Analytics event 'quad_started' could not be sent: NotInitialized."});
    }

    TEST_F(TrackerPayloadTest, EveryPayloadFillsTheOneSharedEventData)
    {
        TrackerPayload* first = NewPayload("one", {NewParam("a", PayloadValidValue()), NewParam("b", PayloadValidValue())});
        TrackerPayload* second = NewPayload("two", {NewParam("c", PayloadValidValue())});
        // The returned dictionary belongs to no single payload. Its content holds until the next
        // GetParameters call, on whichever payload, so it must be used before that.
        managed::KeyedStoreObject* data = TrackerPayload_GetParameters(first);
        EXPECT_EQ(data->m_Count, 2);
        EXPECT_EQ(TrackerPayload_GetParameters(second), data);
        // Read through the pointer from the first call: the count goes from 2 to 1 and not to 3,
        // so a and b were removed before c was added.
        EXPECT_EQ(data->m_Count, 1);
        // A new string object is used for the lookup, so the key is found by its text and not by
        // its reference. A result of 0 or more is the index of the entry.
        managed::String* key = Str("c");
        EXPECT_GE(managed::DictionaryFindRaw(data, &key), 0);
    }
}
