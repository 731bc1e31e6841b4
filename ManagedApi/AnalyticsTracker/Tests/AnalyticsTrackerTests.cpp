// The older tracker component: its parameters from the tracked set (kept while the names stay,
// cleared when one changes), fixed fields, the set's hash, and the lifecycle message of each
// trigger code.
#include <gtest/gtest.h>

#include "ManagedApi/AnalyticsTracker/AnalyticsTracker.h"
#include "ManagedApi/AnalyticsTracker/Tests/AnalyticsTrackerTestSupport.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace trackertests
{
    namespace
    {
        using namespace VeltoEngine::Analytics;

        // The object is filled by hand after ObjectNew and no constructor runs here. m_FixedType
        // is not touched, and the tests count on it being off, so that the value is read from the
        // target's member and not from the empty fixed text.
        TrackedPropertyField* LegacyNewPropertyField(const char* name, VeltoEngine::Object* target, const char* path)
        {
            auto* field = static_cast<TrackedPropertyField*>(managed::ObjectNew(managed::ClassOf<TrackedPropertyField>()));
            field->m_ParamName = Str(name);
            field->m_Target = target;
            field->m_FieldPath = Str(path);
            field->m_FixedValue = Str("");
            return field;
        }
        // Starts from a property field with a null target and an empty path, then turns
        // m_FixedType on. With that flag set the field still gives its text, which is why a
        // missing target does not make BuildParameters skip it.
        TrackedPropertyField* LegacyNewFixedField(const char* name, const char* text)
        {
            TrackedPropertyField* field = LegacyNewPropertyField(name, nullptr, "");
            field->m_FixedType = true;
            field->m_FixedValue = Str(text);
            return field;
        }
        AnalyticsTracker* LegacyNewTracker(const char* eventName, std::initializer_list<TrackedPropertyField*> fields, int32_t trigger = 0)
        {
            auto* tracker = static_cast<AnalyticsTracker*>(managed::ObjectNew(managed::ClassOf<AnalyticsTracker>()));
            // The constructor has to run before the list below is touched: nothing here creates
            // m_TrackableProperty or its m_Fields, yet both are dereferenced.
            AnalyticsTracker_ctor(tracker);
            // A non-null native pointer marks the component as live. The number is a marker, not
            // the address of an object.
            tracker->m_CachedPtr = reinterpret_cast<void*>(0x7100);
            tracker->m_EventName = Str(eventName);
            tracker->m_Trigger = trigger;
            // ListOf wraps the tracker's own managed list, so the Add calls below change the set
            // that BuildParameters reads. The order given by the caller becomes the order of the
            // entries.
            managed::ListOf<TrackedPropertyField*> list(tracker->m_TrackableProperty->m_Fields);
            for (TrackedPropertyField* field : fields)
                list.Add(field);
            return tracker;
        }
        // The event data as "key=value" lines in entry order.
        std::vector<std::string> LegacyEntries(managed::KeyedStoreObject* data)
        {
            std::vector<std::string> entries;
            // Goes over the used slots by index and passes over those with -1 in m_Next, which
            // hold no entry. The three arrays run in parallel: slot i of m_Keys belongs to slot i
            // of m_Values.
            for (int32_t i = 0; i < data->m_Used; ++i)
                if (data->m_Next->Elements<int32_t>()[i] != -1)
                    entries.push_back(Text(static_cast<managed::String*>(data->m_Keys->Elements<managed::Object*>()[i])) + "=" +
                                      Text(static_cast<managed::String*>(data->m_Values->Elements<managed::Object*>()[i])));
            return entries;
        }
    }

    using AnalyticsTrackerTest = TrackerTest;

    TEST_F(AnalyticsTrackerTest, EntriesStayWhileTheNamesStayAndAreClearedWhenANameChanges)
    {
        TrackerTarget* target = NewTarget();
        TrackedPropertyField* score = LegacyNewPropertyField("score", target, "integer");
        TrackedPropertyField* mode = LegacyNewFixedField("mode", "timed");
        AnalyticsTracker* tracker = LegacyNewTracker("e", {score, mode});
        // The first build fills the dictionary from both fields: integer is 42 in a new target,
        // and the fixed field gives its text.
        AnalyticsTracker_BuildParameters(tracker);
        EXPECT_EQ(LegacyEntries(tracker->m_Dict), (std::vector<std::string>{"score=42", "mode=timed"}));

        // A field without a target is skipped; its entry from before stays while no name changed.
        score->m_Target = nullptr;
        // The member changes as well, so a build that still read it would give score=7. Seeing
        // score=42 afterwards shows that the old entry was kept and not read again.
        target->integer = 7;
        AnalyticsTracker_BuildParameters(tracker);
        EXPECT_EQ(LegacyEntries(tracker->m_Dict), (std::vector<std::string>{"score=42", "mode=timed"}));

        // A renamed parameter: every entry goes, so the stale "score" is no longer sent.
        mode->m_ParamName = Str("style");
        AnalyticsTracker_BuildParameters(tracker);
        EXPECT_EQ(LegacyEntries(tracker->m_Dict), (std::vector<std::string>{"style=timed"}));

        // One entry is left by now, so the service sees a single AddString between the create and
        // the send.
        AnalyticsTracker_SendEvent(tracker);
        const std::vector<std::string> sent = {"event create e", "AddString style timed", "send event"};
        EXPECT_EQ(g_Recorder.calls, sent);
    }

    TEST_F(AnalyticsTrackerTest, FieldsGiveTheirFixedTextOrTheTextFormOfTheirMember)
    {
        TrackerTarget* target = NewTarget();
        // This field has both a fixed text and a readable member (integer, 42). The fixed text
        // must win, and its outer spaces must survive, unlike the text of a TrackedValue, which is
        // trimmed.
        TrackedPropertyField* fixedWithTarget = LegacyNewFixedField("f", " as written ");
        fixedWithTarget->m_Target = target;
        fixedWithTarget->m_FieldPath = Str("integer");
        AnalyticsTracker* tracker = LegacyNewTracker("e", {fixedWithTarget, LegacyNewPropertyField("x", target, "positionProperty.x"),
                                                     LegacyNewPropertyField("s", target, "speedProperty"), LegacyNewPropertyField("b", target, "inner.b")});
        // Traced from the target's values: x of position (1, 2.5, -3) prints as 1 without
        // decimals, the enum prints its name Fast and not its number, and b is the field inside
        // inner.
        AnalyticsTracker_BuildParameters(tracker);
        EXPECT_EQ(LegacyEntries(tracker->m_Dict), (std::vector<std::string>{"f= as written ", "x=1", "s=Fast", "b=9"}));

        // A path that reads nothing is a null value: BuildParameters raises.
        EXPECT_EQ(TrackedPropertyField_GetValue(LegacyNewPropertyField("m", target, "inner.missing")), nullptr);
        // GetValue itself answers null for the unknown member, so the exception comes from
        // BuildParameters using that null. TrackedField_GetValue differs here: it raises on such a
        // path.
        AnalyticsTracker* broken = LegacyNewTracker("e", {LegacyNewPropertyField("m", target, "inner.missing")});
        EXPECT_EQ(RaisedClass(RaisedBy([&] { AnalyticsTracker_BuildParameters(broken); })), "System.NullReferenceException");
        broken->m_TrackableProperty = nullptr;
        EXPECT_EQ(RaisedClass(RaisedBy([&] { AnalyticsTracker_BuildParameters(broken); })), "System.NullReferenceException");
    }

    TEST_F(AnalyticsTrackerTest, TheSetHashFollowsTheParameterNames)
    {
        AnalyticsTracker* tracker = LegacyNewTracker("e", {LegacyNewFixedField("a", "1"), LegacyNewFixedField("b", "2")});
        // Starting from 17, each name does hash = hash * 23 + hash of the name. For a and b that
        // is (391 + h(a)) * 23 + h(b). The sum is done in uint32_t because it may overflow, and
        // unsigned arithmetic wraps where signed overflow would be undefined. Str makes new
        // strings here, so the name hash must depend on the text and not on the object.
        const uint32_t expected = (17u * 23u + uint32_t(managed::LibraryObjectHashCode(Str("a")))) * 23u + uint32_t(managed::LibraryObjectHashCode(Str("b")));
        EXPECT_EQ(uint32_t(TrackedPropertySet_GetHashCode(tracker->m_TrackableProperty)), expected);
        // Without fields no step is applied and the starting value 17 comes back.
        EXPECT_EQ(TrackedPropertySet_GetHashCode(LegacyNewTracker("e", {})->m_TrackableProperty), 17);
    }

    // The engine calls the messages by name: each trigger code sends on its own message only, and
    // TriggerEvent sends whatever the code.
    TEST_F(AnalyticsTrackerTest, EachTriggerCodeSendsOnItsLifecycleMessageOnly)
    {
        // The position in this array gives the trigger code: messages[m] belongs to code m + 1, so
        // OnEnable at index 2 answers to code 3. Code 0 belongs to none of them. Reordering the
        // names breaks the comparison below.
        const char* messages[] = {"Awake", "Start", "OnEnable", "OnDisable", "OnDestroy", "OnApplicationQuit"};
        for (int32_t trigger = 0; trigger <= 6; ++trigger)
        {
            AnalyticsTracker* tracker = LegacyNewTracker("e", {LegacyNewFixedField("a", "1")}, trigger);
            for (int32_t m = 0; m < 6; ++m)
            {
                SCOPED_TRACE(std::to_string(trigger) + " " + messages[m]);
                // The recorder keeps adding lines, so it is emptied before each message; otherwise
                // a send from an earlier message would be counted again.
                g_Recorder.calls.clear();
                managed::Method* method = managed::ClassGetMethodFromName(managed::ObjectGetClass(tracker), messages[m], 0);
                ASSERT_NE(method, nullptr);
                // RuntimeInvoke reports an exception through this pointer. It is checked apart
                // from the calls, because a message that raised before sending would also leave
                // zero calls.
                managed::Object* exception = nullptr;
                (void)managed::RuntimeInvoke(method, tracker, nullptr, &exception);
                EXPECT_EQ(exception, nullptr);
                // A send with one parameter is three lines: create, AddString, send. For trigger 3
                // the counts over the six messages are 0, 0, 3, 0, 0, 0.
                EXPECT_EQ(g_Recorder.calls.size(), trigger == m + 1 ? 3u : 0u);
            }
            g_Recorder.calls.clear();
            AnalyticsTracker_TriggerEvent(tracker);
            EXPECT_EQ(g_Recorder.calls, (std::vector<std::string>{"event create e", "AddString a 1", "send event"}));
        }
    }
}
