// Fields marked FormerlySerializedAs read data stored under their former names: an event whose
// data was written entirely under the event classes' former field names loads into the current
// fields, and binds and runs its persistent calls from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagedApi/CoreModule/Events.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/ManagedSerialization/Tests/FieldTestSupport.h"
#include "Runtime/Mono/ManagedSerialization/Tests/ScriptFieldFixtures.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace
{
    // The stored form under the former names.
    class OldArguments : public managed::Object
    {
    public:
        // These field names are the stored names: the type tree is generated from this class, so
        // renaming a member's declaration in Holders changes what the test covers.
        managed::String* objectArgumentAssemblyTypeName;
        int32_t intArgument;
        float floatArgument;
        managed::String* stringArgument;
    };
    class OldCall : public managed::Object
    {
    public:
        // Has no field for the call's target, so the loaded call gets its target from the test,
        // not from the data.
        managed::String* methodName;
        int32_t mode;
        OldArguments* arguments;
        int32_t enabled;
    };
    class OldGroup : public managed::Object
    {
    public:
        managed::ListObject* m_Listeners;
    };
    class OldEvent : public managed::Object
    {
    public:
        OldGroup* m_PersistentListeners;
    };
    class StoredHolder : public VeltoEngine::MonoBehaviour
    {
    public:
        OldEvent* onEvent;
    };
    class CurrentHolder : public VeltoEngine::MonoBehaviour
    {
    public:
        VeltoEngine::Events::VeltoEvent* onEvent;
    };

    // Global because Receive is a plain function with no test object to write to; the test clears
    // it before it invokes the event.
    std::vector<int32_t> g_Received;
    // Copies the text into a std::string before the runtime's buffer is given back with FreeText.
    std::string Text(managed::String* string)
    {
        char* text = managed::StringToUtf8(string);
        std::string result = text;
        managed::FreeText(text);
        return result;
    }
    // Registered as an instance method of CurrentHolder, so the first parameter is the object it
    // is called on and only the int is an argument of the call.
    void Receive(VeltoEngine::Object*, int32_t value) { g_Received.push_back(value); }

    struct HolderClasses
    {
        managed::Class *stored = nullptr, *current = nullptr, *call = nullptr, *arguments = nullptr, *group = nullptr,
                       *event = nullptr;
    };
    // Declares the classes on first use and hands out the same set afterwards. They are declared
    // from the inside out, arguments before call, call before group and so on, so that a field's
    // class exists when the field is added.
    const HolderClasses& Holders()
    {
        static HolderClasses classes;
        if (classes.stored == nullptr)
        {
            using namespace managed;
            Image* image = ImageFromName("FieldScripts.dll");
            Class* monoBehaviour = ClassFromName(ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "MonoBehaviour");
            const uint32_t serializable = kClassPublic | kClassSerializable;
            auto arguments = DeclareClass<OldArguments>(image, "Former", "OldArguments", nullptr, serializable);
            arguments.Field("objectArgumentAssemblyTypeName", &OldArguments::objectArgumentAssemblyTypeName);
            arguments.Field("intArgument", &OldArguments::intArgument);
            arguments.Field("floatArgument", &OldArguments::floatArgument);
            arguments.Field("stringArgument", &OldArguments::stringArgument);
            auto call = DeclareClass<OldCall>(image, "Former", "OldCall", nullptr, serializable);
            call.Field("methodName", &OldCall::methodName);
            call.Field("mode", &OldCall::mode);
            call.Field("arguments", &OldCall::arguments);
            call.Field("enabled", &OldCall::enabled);
            Class* callClass = call.Get();
            auto group = DeclareClass<OldGroup>(image, "Former", "OldGroup", nullptr, serializable);
            // A ListObject pointer does not say what the list holds, so the field is given the
            // closed type List of OldCall. Without it the serializer could not know the element's
            // fields.
            group.FieldOf("m_Listeners", &OldGroup::m_Listeners, TypeRef{ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &callClass, 1)});
            auto event = DeclareClass<OldEvent>(image, "Former", "OldEvent", nullptr, serializable);
            event.Field("m_PersistentListeners", &OldEvent::m_PersistentListeners);
            auto stored = DeclareClass<StoredHolder>(image, "Former", "StoredHolder", monoBehaviour);
            stored.Field("onEvent", &StoredHolder::onEvent);
            auto current = DeclareClass<CurrentHolder>(image, "Former", "CurrentHolder", monoBehaviour);
            current.FieldOf("onEvent", &CurrentHolder::onEvent, TypeRef{VeltoEngine::Events::VeltoEventClass()});
            // The name must equal the method name stored in the record, since the event finds its
            // method by that text.
            current.InstanceMethod<&Receive>("Receive");
            // Filled in one step at the end, because a non-null stored class is what marks the
            // whole set as declared.
            classes = {stored.Get(), current.Get(), callClass, arguments.Get(), group.Get(), event.Get()};
        }
        return classes;
    }

    class FormerNameFieldTest : public ScriptComponentTest
    {
    protected:
        FormerNameFieldTest() : ScriptComponentTest({field_fixtures::kFieldScriptsAssembly}) {}
    };

    // Builds an event in the old layout by hand, reads it into the current one through the type
    // tree and follows it down to the running call. Names change at several levels:
    // m_PersistentListeners becomes m_StoredListeners, m_Listeners becomes m_ListenerRecords, and
    // the call and its arguments get new names too. If one level did not match, the levels below
    // it would not load.
    TEST_F(FormerNameFieldTest, AnEventStoredUnderItsFormerFieldNamesLoadsIntoTheCurrentFields)
    {
        const HolderClasses& classes = Holders();
        auto* stored = static_cast<StoredHolder*>(managed::ObjectNew(classes.stored));
        stored->onEvent = static_cast<OldEvent*>(managed::ObjectNew(classes.event));
        stored->onEvent->m_PersistentListeners = static_cast<OldGroup*>(managed::ObjectNew(classes.group));
        managed::Object* exception = nullptr;
        // ClassInflate takes the address of its type arguments, and the shared set is const, so a
        // local copy of the pointer is passed.
        managed::Class* callClass = classes.call;
        // The list is the one object here made through its constructor, as a list needs its own
        // state set up before an element can be added. The plain records are only allocated and
        // then filled field by field.
        stored->onEvent->m_PersistentListeners->m_Listeners = static_cast<managed::ListObject*>(
            managed::ObjectNewAndConstruct(managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &callClass, 1), &exception));
        ASSERT_EQ(nullptr, exception);
        auto* record = static_cast<OldCall*>(managed::ObjectNew(classes.call));
        record->methodName = managed::StringNew("Receive");
        record->mode = int32_t(VeltoEngine::Events::PersistentCallMode::IntArgument);
        // Stored as enabled and expected back as m_ListenerState with the same value.
        record->enabled = 1;
        record->arguments = static_cast<OldArguments*>(managed::ObjectNew(classes.arguments));
        record->arguments->intArgument = 11;
        record->arguments->floatArgument = 2.5f;
        record->arguments->stringArgument = managed::StringNew("kept");
        record->arguments->objectArgumentAssemblyTypeName = managed::StringNew("VeltoEngine.Transform, VeltoEngine.CoreModule, Version=0.0.0.0");
        // Takes the address of the element; for a reference type that is the address of the
        // pointer, not the pointer itself.
        managed::ListAddRaw(stored->onEvent->m_PersistentListeners->m_Listeners, &record);

        auto* current = static_cast<CurrentHolder*>(managed::ObjectNew(classes.current));
        field_fixtures::SafeReadFields(stored, current, 0);
        // The pointers are checked with ASSERT on the way down, so a level that did not load ends
        // the test before it is dereferenced.
        ASSERT_NE(nullptr, current->onEvent);
        VeltoEngine::Events::PersistentCallGroup* group = current->onEvent->m_StoredListeners;
        ASSERT_NE(nullptr, group);
        ASSERT_NE(nullptr, group->m_ListenerRecords);
        ASSERT_EQ(1, group->m_ListenerRecords->m_Size);
        auto* loaded = managed::ListOf<VeltoEngine::Events::PersistentCall*>(group->m_ListenerRecords)[0];
        EXPECT_EQ("Receive", Text(loaded->m_MethodName));
        EXPECT_EQ(int32_t(VeltoEngine::Events::PersistentCallMode::IntArgument), loaded->m_Mode);
        EXPECT_EQ(1, loaded->m_ListenerState);
        ASSERT_NE(nullptr, loaded->m_Arguments);
        EXPECT_EQ(11, loaded->m_Arguments->m_IntArgument);
        EXPECT_EQ(2.5f, loaded->m_Arguments->m_FloatArgument);
        EXPECT_EQ("kept", Text(loaded->m_Arguments->m_StringArgument));
        // The load's callback trimmed the stored type name.
        EXPECT_EQ("VeltoEngine.Transform, VeltoEngine", Text(loaded->m_Arguments->m_ObjectArgumentAssemblyTypeName));

        // Bound at the first Invoke: the record's target is the holder itself.
        current->m_CachedPtr = stored;  // alive
        // The stored call had no target. With the holder as target, the name Receive is looked up
        // on CurrentHolder.
        loaded->m_TargetObject = current;
        g_Received.clear();
        VeltoEngine::Events::VeltoEvent_Invoke(current->onEvent);
        // The mode IntArgument selects the integer among the stored arguments, so exactly one call
        // arrives, with 11 and not with the float or the string.
        EXPECT_EQ(std::vector<int32_t>{11}, g_Received);

        // Both former names of the listener state are known to the reads.
        const AllowedNameConversions::OldNames* states = FindAllowedNameConversions(GetAllowedNameConversions(), "PersistentCall", "m_ListenerState");
        // The load above used only enabled. This looks at the conversion table itself, so the
        // other former name, m_Enabled, is covered too.
        ASSERT_NE(nullptr, states);
        EXPECT_TRUE(states->Contains("enabled"));
        EXPECT_TRUE(states->Contains("m_Enabled"));
    }
}
