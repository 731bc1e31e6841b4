// Tracked members and values: reading a member path through getters and fields, the value text,
// and when a value counts as valid.
#include <gtest/gtest.h>

#include "ManagedApi/AnalyticsTracker/Tests/AnalyticsTrackerTestSupport.h"
#include "ManagedApi/AnalyticsTracker/TrackedValue.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace trackertests
{
    namespace
    {
        using namespace VeltoEngine::Analytics;

        // Null gets a text of its own, so a member that reads as null cannot be mistaken for one
        // whose text is empty.
        std::string TrackedReadText(managed::Object* value) { return value == nullptr ? "<null>" : Text(managed::ObjectToString(value)); }
        std::string TrackedClassName(managed::Object* value)
        {
            if (value == nullptr)
                return "<null>";
            // ClassGetFullName hands over a buffer that the caller must release with FreeText. The
            // text is copied into the std::string first, since the buffer may not be read after
            // that.
            char* name = managed::ClassGetFullName(managed::ObjectGetClass(value));
            std::string result = name;
            managed::FreeText(name);
            return result;
        }
    }

    using TrackedValueTest = TrackerTest;

    // Every type a target may have, read as a field and through its getter, with its class kept.
    TEST_F(TrackedValueTest, GetValueReadsFieldsAndGettersOfEveryTypeAsTheyAre)
    {
        struct Case
        {
            const char* field;
            const char* getter;
            const char* className;
            const char* text;
        };
        // The getter column is not always the field name plus "Property": shortValue goes with
        // shortProperty. The spaces around Hello stay, because trimming happens in the value text
        // and not in GetValue. The position.y row reads one component out of a struct, by field
        // and by getter.
        const Case cases[] = {
            {"text", "textProperty", "System.String", "  Hello  "},
            {"flag", "flagProperty", "System.Boolean", "True"},
            {"single", "singleProperty", "System.Single", "3.5"},
            {"dbl", "dblProperty", "System.Double", "2.25"},
            {"integer", "integerProperty", "System.Int32", "42"},
            {"shortValue", "shortProperty", "System.Int16", "-7"},
            {"longValue", "longProperty", "System.Int64", "1234567890123"},
            {"speed", "speedProperty", "TrackerTests.TargetSpeed", "Fast"},
            {"position.y", "positionProperty.y", "System.Single", "2.5"},
        };
        TrackerTarget* target = NewTarget();
        for (const Case& c : cases)
            for (const char* path : {c.field, c.getter})
            {
                SCOPED_TRACE(path);
                managed::Object* value = TrackedField_GetValue(NewField(target, path));
                // The text alone would not show a widened number: -7 prints the same as Int16 and
                // as Int32, so the class of the value is compared as well.
                EXPECT_EQ(TrackedClassName(value), c.className);
                EXPECT_EQ(TrackedReadText(value), c.text);
            }
        // A path that ends at the struct gives the whole Vector3 as one object, not one of its
        // components.
        EXPECT_EQ(TrackedClassName(TrackedField_GetValue(NewField(target, "positionProperty"))), "VeltoEngine.Vector3");
    }

    TEST_F(TrackedValueTest, EachSegmentPrefersAWorkingGetterToTheFieldAndRaisesForNeither)
    {
        TrackerTarget* target = NewTarget();
        // A getter a, then a field b that is no getter of a's value.
        EXPECT_EQ(TrackedReadText(TrackedField_GetValue(NewField(target, "innerProperty.b"))), "9");
        // shadow holds 1 and its getter answers 1 + 100, so 101 can come only from the getter.
        EXPECT_EQ(TrackedReadText(TrackedField_GetValue(NewField(target, "shadow"))), "101");  // the getter, not the field
        EXPECT_EQ(TrackedReadText(TrackedField_GetValue(NewField(target, "broken"))), "5");    // the getter raised: the field
        EXPECT_EQ(TrackedField_GetValue(NewField(target, "inner.next")), nullptr);       // a null member is a value

        // The four paths fail at different places: at the first segment, at the second after a
        // getter that worked, on stepping into a null member, and inside a struct. So null is
        // accepted as the last value of a path but not as the object for a further segment.
        for (const char* path : {"missing", "innerProperty.missing", "inner.next.b", "position.w"})
        {
            SCOPED_TRACE(path);
            EXPECT_EQ(RaisedClass(RaisedBy([&] { (void)TrackedField_GetValue(NewField(target, path)); })), "System.NullReferenceException");
        }
    }

    TEST_F(TrackedValueTest, AMissingOrDestroyedTargetOrAnEmptyPathReadsNull)
    {
        TrackerTarget* target = NewTarget();
        EXPECT_EQ(TrackedField_GetValue(NewField(target, "")), nullptr);
        EXPECT_EQ(TrackedField_GetValue(NewField(target, nullptr)), nullptr);
        EXPECT_EQ(TrackedField_GetValue(NewField(nullptr, "integer")), nullptr);
        // The same field object is read before and after the target is destroyed. The managed
        // object and its 42 are still there, so the null below comes from the cleared native
        // pointer alone.
        TrackedField* field = NewField(target, "integer");
        EXPECT_EQ(TrackedReadText(TrackedField_GetValue(field)), "42");
        DestroyTarget(target);
        EXPECT_EQ(TrackedField_GetValue(field), nullptr);
    }

    TEST_F(TrackedValueTest, TheConstructorNamesTheValidTypes)
    {
        // The constructor expects an array of System.Type objects, so the runtime classes are
        // turned into these with ClassGetSystemType before they are stored.
        managed::Array* types = managed::ArrayNew(managed::GetCoreClass("System", "Type"), 2);
        managed::ArraySetRef(types, 0, managed::ClassGetSystemType(managed::GetCoreClass("System", "Single")));
        managed::ArraySetRef(types, 1, managed::ClassGetSystemType(managed::ClassOf<TrackerTarget>()));
        auto* field = static_cast<TrackedField*>(managed::ObjectNew(managed::ClassOf<TrackedField>()));
        TrackedField_ctor(field, types);
        // These two checks are ASSERTs because the lines after them read elements 0 and 1, which
        // must not happen on a null or shorter array.
        ASSERT_NE(field->m_ValidTypeNames, nullptr);
        ASSERT_EQ(managed::ArrayGetLength(field->m_ValidTypeNames), 2u);
        // Names are stored with their namespace and in the order of the types passed in.
        EXPECT_EQ(Text(static_cast<managed::String*>(managed::ArrayGetRef(field->m_ValidTypeNames, 0))), "System.Single");
        EXPECT_EQ(Text(static_cast<managed::String*>(managed::ArrayGetRef(field->m_ValidTypeNames, 1))), "TrackerTests.TrackerTarget");
    }

    TEST_F(TrackedValueTest, TheValueTextIsTheTrimmedTextFormOfTheMemberOrTheFixedText)
    {
        TrackerTarget* target = NewTarget();
        // The member holds "  Hello  ", and GetValue returns it with its spaces. The value text is
        // where they are removed.
        EXPECT_EQ(Text(TrackedValue_get_valueText(NewTrackedValue(target, "text", "System.String"))), "Hello");
        EXPECT_EQ(Text(TrackedValue_get_valueText(NewTrackedValue(target, "single", "System.Single"))), "3.5");
        EXPECT_EQ(Text(TrackedValue_get_valueText(NewTrackedValue(target, "inner.next", "System.Object"))), "<null>");
        // Trimming takes tabs and line breaks as well as spaces, from both ends.
        EXPECT_EQ(Text(TrackedValue_get_valueText(NewFixedValue(" \t7 \n", "System.Int32"))), "7");
        EXPECT_EQ(Text(TrackedValue_get_valueText(NewFixedValue(nullptr, "System.Int32"))), "<null>");
        // A tracked source without its member falls back to the fixed text.
        TrackedValue* orphan = NewFixedValue(" fixed ", "System.String");
        // The source is switched after construction, so the value claims to follow a member but
        // has none set.
        orphan->m_ValueSource = int32_t(ValueSource::TrackedMember);
        EXPECT_EQ(Text(TrackedValue_get_valueText(orphan)), "fixed");
    }

    TEST_F(TrackedValueTest, ValidityOfFixedTextsByTheirTypeAndOfTrackedMembers)
    {
        struct Case
        {
            const char* text;
            const char* typeName;
            bool valid;
        };
        // Read together, the rows give one rule: a fixed text is invalid when it is null or empty
        // and its type resolves to System.String. An empty text passes with a number, an enum, an
        // unknown type or no type name. The text is not matched against an unknown type, as the
        // last row shows.
        const Case fixedCases[] = {
            {"5", "System.Int32", true},
            {"", "System.Int32", true},
            {"", "System.Single", true},
            {"", "TrackerTests.TargetSpeed", true},             // a loaded type of another assembly
            {"", "VeltoEngine.Analytics.ValueSource", true},    // one of the package's own types
            {"", "System.String", false},
            {nullptr, "System.String", false},
            {"", "No.Such.Type", true},   // resolves to nothing, so not the text type
            {"", nullptr, true},
            {"text", "No.Such.Type", true},
        };
        for (const Case& c : fixedCases)
        {
            SCOPED_TRACE(std::string(c.text ? c.text : "<null>") + " " + (c.typeName ? c.typeName : "<null>"));
            EXPECT_EQ(TrackedValue_IsValid(NewFixedValue(c.text, c.typeName)), c.valid);
        }

        TrackerTarget* target = NewTarget();
        EXPECT_TRUE(TrackedValue_IsValid(NewTrackedValue(target, "integer", "System.Int32")));
        // The path itself can be read, but it ends in null, and a tracked member is valid only
        // when it gives a value.
        EXPECT_FALSE(TrackedValue_IsValid(NewTrackedValue(target, "inner.next", "System.Object")));
        TrackedValue* tracked = NewTrackedValue(target, "integer", "System.Int32");
        // The value was made while the target was alive and would pass until this call, as the
        // first check on integer shows.
        DestroyTarget(target);
        EXPECT_FALSE(TrackedValue_IsValid(tracked));
        TrackedValue* orphan = NewFixedValue("5", "System.Int32");
        orphan->m_ValueSource = int32_t(ValueSource::TrackedMember);
        // Validity does not use the fallback that the value text has: this value would still give
        // the text 5, yet it counts as invalid because its tracked member is missing.
        EXPECT_FALSE(TrackedValue_IsValid(orphan));
        // The same text and type pass in the table above, so the source code is the one thing that
        // makes these invalid.
        for (int32_t source : {0, 3})
        {
            TrackedValue* other = NewFixedValue("5", "System.Int32");
            other->m_ValueSource = source;
            EXPECT_FALSE(TrackedValue_IsValid(other));
        }
    }
}
