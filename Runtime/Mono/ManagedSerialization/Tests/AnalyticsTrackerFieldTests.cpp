// The analytics tracker package's data as script fields: a payload with its parameters and values,
// and the older component's tracked set, streamed out and back in keep every serialized setting
// (private fields marked to serialize, nested classes, lists, enums); the editor-only type
// reference and the component's event dictionary are left out.
#include <gtest/gtest.h>

#include <string>

#include "ManagedApi/AnalyticsTracker/AnalyticsTracker.h"
#include "ManagedApi/AnalyticsTracker/AnalyticsTrackerImages.h"
#include "ManagedApi/AnalyticsTracker/TrackerPayload.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/ManagedSerialization/Tests/FieldTestSupport.h"
#include "Runtime/Mono/ManagedSerialization/Tests/ScriptFieldFixtures.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"

namespace
{
    using namespace VeltoEngine::Analytics;

    // Builds tracker objects by hand in the managed runtime, writes their fields to a byte vector,
    // reads the bytes into a second, freshly constructed object and checks the copy's fields one
    // by one. Data that is meant to be left out is filled in on the source first, so finding it
    // empty in the copy means something. The fixture has to register the tracker images before its
    // base class sets up. Managed strings are turned into std::string for the checks, with a
    // marker text standing in for null.
    std::string TrackerFieldText(managed::String* text)
    {
        if (text == nullptr)
            return "<null>";
        // The UTF-8 buffer belongs to the caller, so its text is copied into the result before the
        // buffer is freed.
        char* utf8 = managed::StringToUtf8(text);
        std::string result = utf8;
        managed::FreeText(utf8);
        return result;
    }

    // Allocates through the runtime class that belongs to T. The tests call the matching
    // constructor function themselves, and they do so before using members that it creates.
    template <class T>
    T* TrackerFieldNew()
    {
        return static_cast<T*>(managed::ObjectNew(managed::ClassOf<T>()));
    }

    class AnalyticsTrackerFieldTest : public ScriptComponentTest
    {
    protected:
        // The package's classes are user data only in an assembly the script manager loads.
        AnalyticsTrackerFieldTest() : ScriptComponentTest({field_fixtures::kFieldScriptsAssembly, kAnalyticsTrackerImageName}) {}
        // Registration goes before the base set-up, so the image named in the constructor exists
        // by the time the base fixture runs.
        void SetUp() override
        {
            RegisterAnalyticsTrackerImages();  // declared at once: the runtime has started
            ScriptComponentTest::SetUp();
        }
    };

    TEST_F(AnalyticsTrackerFieldTest, APayloadKeepsItsNameParametersAndValues)
    {
        auto* payload = TrackerFieldNew<TrackerPayload>();
        TrackerPayload_ctor(payload);
        payload->m_Name = managed::StringNew("quad_started");
        // A non-null type on the source makes the null check on the copy meaningful.
        payload->m_StandardEventServiceType = managed::ClassGetSystemType(managed::GetCoreClass("System", "String"));
        auto* required = TrackerFieldNew<TrackerParam>();
        TrackerParam_ctorName(required, managed::StringNew("x"));
        required->m_RequirementType = kTrackerParamRequired;
        required->m_GroupID = managed::StringNew("g");
        required->m_Value->m_ValueSource = int32_t(ValueSource::TrackedMember);
        required->m_Value->m_ValueType = managed::StringNew("System.Single");
        // The constructor has already made m_Value, but the tracked target is attached by hand,
        // giving the round trip another nested object to rebuild.
        required->m_Value->m_Target = TrackerFieldNew<TrackedField>();
        required->m_Value->m_Target->m_Path = managed::StringNew("position.x");
        auto* fixed = TrackerFieldNew<TrackerParam>();
        TrackerParam_ctorName(fixed, managed::StringNew("mode"));
        fixed->m_Value->m_Value = managed::StringNew("timed");
        fixed->m_Value->m_ValueType = managed::StringNew("System.String");
        // The wrapper works on the payload's own list, which the constructor created, so both
        // additions land in the object being written.
        managed::ListOf<TrackerParam*> list(payload->m_Parameters->m_Parameters);
        list.Add(required);
        list.Add(fixed);

        const std::vector<uint8_t> written = field_fixtures::WriteFields(payload);
        auto* back = TrackerFieldNew<TrackerPayload>();
        TrackerPayload_ctor(back);
        ASSERT_TRUE(field_fixtures::ReadFields(written, back));

        EXPECT_EQ(TrackerFieldText(back->m_Name), "quad_started");
        // Neither this field nor the expanded flag below is assigned by the test, so the expected
        // values are the ones the constructor leaves.
        EXPECT_EQ(TrackerFieldText(back->m_StandardEventType), kTrackerDefaultEventType);
        EXPECT_TRUE(back->m_IsEventExpanded);
        EXPECT_EQ(back->m_StandardEventServiceType, nullptr);
        ASSERT_NE(back->m_Parameters, nullptr);
        managed::ListOf<TrackerParam*> parameters(back->m_Parameters->m_Parameters);
        // The count is asserted first because the elements are then indexed as 0 and 1, in the
        // order they were added.
        ASSERT_EQ(parameters.Count(), 2);
        TrackerParam* x = parameters[0];
        EXPECT_EQ(TrackerFieldText(x->m_Name), "x");
        EXPECT_EQ(x->m_RequirementType, kTrackerParamRequired);
        EXPECT_EQ(TrackerFieldText(x->m_GroupID), "g");
        ASSERT_NE(x->m_Value, nullptr);
        EXPECT_EQ(x->m_Value->m_ValueSource, int32_t(ValueSource::TrackedMember));
        EXPECT_EQ(TrackerFieldText(x->m_Value->m_ValueType), "System.Single");
        EXPECT_TRUE(x->m_Value->m_Customizable);
        ASSERT_NE(x->m_Value->m_Target, nullptr);
        EXPECT_EQ(TrackerFieldText(x->m_Value->m_Target->m_Path), "position.x");
        TrackerParam* mode = parameters[1];
        EXPECT_EQ(TrackerFieldText(mode->m_Name), "mode");
        // The second parameter kept its constructed requirement type and value source, which have
        // to come back as 0 and FixedText.
        EXPECT_EQ(mode->m_RequirementType, 0);
        EXPECT_EQ(mode->m_Value->m_ValueSource, int32_t(ValueSource::FixedText));
        // The text is read through the accessor, so the check covers what a user of a FixedText
        // value receives.
        EXPECT_EQ(TrackerFieldText(TrackedValue_get_valueText(mode->m_Value)), "timed");
    }

    TEST_F(AnalyticsTrackerFieldTest, TheOlderComponentKeepsItsEventTriggerAndTrackedSetButNotItsDictionary)
    {
        auto* tracker = TrackerFieldNew<AnalyticsTracker>();
        AnalyticsTracker_ctor(tracker);
        tracker->m_EventName = managed::StringNew("level_done");
        tracker->m_Trigger = int32_t(AnalyticsTrackerTrigger::Start);
        auto* field = TrackerFieldNew<TrackedPropertyField>();
        field->m_ParamName = managed::StringNew("mode");
        field->m_FixedType = true;
        field->m_FixedValue = managed::StringNew("timed");
        managed::ListOf<TrackedPropertyField*>(tracker->m_TrackableProperty->m_Fields).Add(field);
        AnalyticsTracker_BuildParameters(tracker);
        // One tracked field gives one dictionary entry. The source dictionary must be filled
        // before writing, or the zero count expected in the copy would prove nothing.
        ASSERT_EQ(tracker->m_Dict->m_Count, 1);

        const std::vector<uint8_t> written = field_fixtures::WriteFields(tracker);
        auto* back = TrackerFieldNew<AnalyticsTracker>();
        AnalyticsTracker_ctor(back);
        ASSERT_TRUE(field_fixtures::ReadFields(written, back));
        EXPECT_EQ(TrackerFieldText(back->m_EventName), "level_done");
        EXPECT_EQ(back->m_Trigger, int32_t(AnalyticsTrackerTrigger::Start));
        // The copy has the empty dictionary from its own constructor, and reading must not add the
        // source's entry to it.
        EXPECT_EQ(back->m_Dict->m_Count, 0);
        EXPECT_EQ(back->m_PrevDictHash, 0);
        managed::ListOf<TrackedPropertyField*> fields(back->m_TrackableProperty->m_Fields);
        ASSERT_EQ(fields.Count(), 1);
        EXPECT_EQ(TrackerFieldText(fields[0]->m_ParamName), "mode");
        EXPECT_TRUE(fields[0]->m_FixedType);
        EXPECT_EQ(TrackerFieldText(fields[0]->m_FixedValue), "timed");
    }
}
