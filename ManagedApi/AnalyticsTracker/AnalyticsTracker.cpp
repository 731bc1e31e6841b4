/*
 * Sends a named analytics event whose parameters are texts read at run time from members of engine
 * objects, found by dotted path, or taken from fixed values. A matching lifecycle message or a
 * direct call enters through TriggerEvent, which first refreshes the tracker's dictionary from its
 * property set and then hands that dictionary to the analytics class. The dictionary is kept
 * between sends, and a hash of the parameter names decides when it must be emptied. Missing pieces
 * raise a null reference before the send, so an event with half-built parameters does not go out.
 * DeclareAnalyticsTrackerClasses has to run before a tracker is constructed, because the
 * constructor uses the generic classes it stores.
 */
#include "ManagedApi/AnalyticsTracker/AnalyticsTracker.h"

#include <string>

#include "ManagedApi/AnalyticsTracker/AnalyticsTrackerImages.h"
#include "ManagedApi/AnalyticsTracker/TrackedValue.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/VeltoConnectModule/AnalyticsApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::Analytics
{
    namespace
    {
        // Both are filled in by DeclareAnalyticsTrackerClasses and read by AnalyticsTracker_ctor,
        // so they stay null until the classes are declared.
        managed::Class* g_TrackedPropertyFieldListClass = nullptr;  // List<TrackedPropertyField>
        managed::Class* g_AnalyticsTrackerDictionaryClass = nullptr;  // Dictionary<string, object>

        // Does not return, so code after a failed null check can rely on the pointer.
        [[noreturn]] void LegacyTrackerRaiseNullReference() { managed::RaiseNullReference("Object reference not set to an instance of an object."); }

        // Gives GetValue a C++ copy of a managed text that it can search and cut.
        std::string LegacyTrackerUtf8(managed::String* text)
        {
            // The converted buffer belongs to this function: it is copied into the result first
            // and freed exactly once afterwards.
            char* utf8 = managed::StringToUtf8(text);
            std::string result = utf8;
            managed::FreeText(utf8);
            return result;
        }

        // The lifecycle handlers: each sends when the trigger names its message.
        template<AnalyticsTrackerTrigger Message>
        void AnalyticsTrackerOnMessage(AnalyticsTracker* self)
        {
            // The field holds the enumeration as a plain integer, hence the cast. External has no
            // handler of its own, so a tracker set to it sends only when TriggerEvent is called
            // directly.
            if (self->m_Trigger == int32_t(Message))
                AnalyticsTracker_TriggerEvent(self);
        }
    }

    // ---- TrackedPropertyField ----
    managed::Object* TrackedPropertyField_GetValue(TrackedPropertyField* self)
    {
        // A fixed field ignores its target and path, so it needs neither. A null fixed value is
        // returned as it is, and BuildParameters raises on it.
        if (self->m_FixedType)
            return self->m_FixedValue;
        // Walks the path one member at a time, each result becoming the object that the next name
        // is looked up on. With "position.x" the first round finds the dot at 8 and reads
        // "position", start becomes 9, and the second round finds no dot, reads "x" and returns
        // it.
        managed::Object* current = self->m_Target;
        const std::string path = LegacyTrackerUtf8(self->m_FieldPath);
        size_t start = 0;
        for (;;)
        {
            const size_t dot = path.find('.', start);
            const std::string segment = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            // Catches a null target in the first round and a null member in the middle of the path
            // later on. A null read by the last segment is not caught here; it is returned to the
            // caller.
            if (current == nullptr)
                LegacyTrackerRaiseNullReference();
            // The class is taken from the current object in each round, so members are looked up
            // on its run-time type. A property getter wins over a field of the same name.
            managed::Class* klass = managed::ObjectGetClass(current);
            if (managed::Method* getter = TrackedFindGetter(klass, segment))
            {
                // A getter of a value type expects the address of the data inside the box, while
                // one of a reference type expects the object itself. Passing the box for a value
                // type would make the getter read the wrong memory.
                void* target = managed::ClassIsValueType(klass) ? managed::ObjectUnbox(current) : static_cast<void*>(current);
                current = managed::RuntimeInvoke(getter, target, nullptr, nullptr);
            }
            else if (managed::Field* field = TrackedFindField(klass, segment))
                current = TrackedReadField(current, field);
            else
                return nullptr;
            // No further dot means this was the last segment.
            if (dot == std::string::npos)
                return current;
            // Steps over the dot. For a path ending in a dot, start equals the length, which
            // substr still accepts, giving an empty last segment.
            start = dot + 1;
        }
    }

    // ---- TrackedPropertySet ----
    int32_t TrackedPropertySet_GetHashCode(TrackedPropertySet* self)
    {
        // Depends on the parameter names and their order, not on targets or values, so
        // BuildParameters sees a change only when names are added, removed, renamed or moved.
        if (self->m_Fields == nullptr)
            LegacyTrackerRaiseNullReference();
        // Unsigned arithmetic makes overflow wrap, where signed overflow would be undefined. An
        // empty list gives 17. Names hashing to 5 and then 7 give 17 * 23 + 5 = 396 and 396 * 23 +
        // 7 = 9115; in the other order they give 9159.
        uint32_t hash = 17;
        managed::ListOf<TrackedPropertyField*> fields(self->m_Fields);
        for (int32_t i = 0; i < fields.Count(); ++i)
        {
            TrackedPropertyField* field = fields[i];
            if (field == nullptr || field->m_ParamName == nullptr)
                LegacyTrackerRaiseNullReference();
            hash = hash * 23u + uint32_t(managed::LibraryObjectHashCode(field->m_ParamName));
        }
        return int32_t(hash);
    }

    // ---- AnalyticsTracker ----
    void AnalyticsTracker_ctor(AnalyticsTracker* self)
    {
        // Starts a tracker with an empty dictionary and an empty property set, so BuildParameters
        // works on it even before any field is added.
        self->m_Dict = managed::DictionaryNew(g_AnalyticsTrackerDictionaryClass, 0, nullptr);
        auto* set = static_cast<TrackedPropertySet*>(managed::ObjectNew(managed::ClassOf<TrackedPropertySet>()));
        set->m_Fields = static_cast<managed::ListObject*>(managed::ObjectNew(g_TrackedPropertyFieldListClass));
        self->m_TrackableProperty = set;
    }

    // Refreshes the dictionary in place; with unchanged names the existing entries are written
    // over rather than rebuilt.
    void AnalyticsTracker_BuildParameters(AnalyticsTracker* self)
    {
        if (self->m_TrackableProperty == nullptr || self->m_Dict == nullptr)
            LegacyTrackerRaiseNullReference();
        // Entries of names no longer in the set would otherwise stay and be sent.
        const int32_t hash = TrackedPropertySet_GetHashCode(self->m_TrackableProperty);
        if (hash != self->m_PrevDictHash)
            managed::DictionaryClearRaw(self->m_Dict);
        // Stored before the fields are read, so it describes the names even if a later field
        // raises. The hash call has also raised already for a null list, entry or name, before the
        // dictionary was touched.
        self->m_PrevDictHash = hash;
        managed::ListOf<TrackedPropertyField*> fields(self->m_TrackableProperty->m_Fields);
        for (int32_t i = 0; i < fields.Count(); ++i)
        {
            TrackedPropertyField* field = fields[i];
            if (field == nullptr)
                LegacyTrackerRaiseNullReference();
            // A field without a target is skipped quietly, unless it is fixed and needs none. The
            // test goes through the engine's object equality, not a bare pointer comparison.
            if (Object_op_Equality(field->m_Target, nullptr) && !field->m_FixedType)
                continue;
            managed::Object* value = TrackedPropertyField_GetValue(field);
            // Covers a path that names no member, a member that is null and a fixed value that is
            // null. Raising here leaves TriggerEvent before its send, so one such field holds back
            // the whole event.
            if (value == nullptr)
                LegacyTrackerRaiseNullReference();
            managed::String* key = field->m_ParamName;
            // Values go out as text, so a number 5 is stored as "5". If two fields share a name,
            // the later one in the list decides the entry.
            managed::Object* text = managed::ObjectToString(value);
            managed::DictionarySetRaw(self->m_Dict, &key, &text);
        }
    }

    // The result of the send is dropped, so callers are not told whether the event was accepted.
    void AnalyticsTracker_SendEvent(AnalyticsTracker* self) { (void)Analytics_CustomEventWithData(self->m_EventName, self->m_Dict); }

    void AnalyticsTracker_TriggerEvent(AnalyticsTracker* self)
    {
        // Must come before the send, which passes on whatever the dictionary holds at that moment.
        AnalyticsTracker_BuildParameters(self);
        AnalyticsTracker_SendEvent(self);
    }

    // ---- The accessors ----
    namespace
    {
        managed::String* TrackedPropertyField_get_paramName(TrackedPropertyField* self) { return self->m_ParamName; }
        void TrackedPropertyField_set_paramName(TrackedPropertyField* self, managed::String* value) { self->m_ParamName = value; }
        VeltoEngine::Object* TrackedPropertyField_get_target(TrackedPropertyField* self) { return self->m_Target; }
        void TrackedPropertyField_set_target(TrackedPropertyField* self, VeltoEngine::Object* value) { self->m_Target = value; }
        managed::String* TrackedPropertyField_get_fieldPath(TrackedPropertyField* self) { return self->m_FieldPath; }
        void TrackedPropertyField_set_fieldPath(TrackedPropertyField* self, managed::String* value) { self->m_FieldPath = value; }
        managed::String* TrackedPropertyField_get_type(TrackedPropertyField* self) { return self->m_Type; }
        void TrackedPropertyField_set_type(TrackedPropertyField* self, managed::String* value) { self->m_Type = value; }
        bool TrackedPropertyField_get_fixedType(TrackedPropertyField* self) { return self->m_FixedType; }
        void TrackedPropertyField_set_fixedType(TrackedPropertyField* self, bool value) { self->m_FixedType = value; }
        managed::String* TrackedPropertyField_get_fixedValue(TrackedPropertyField* self) { return self->m_FixedValue; }
        void TrackedPropertyField_set_fixedValue(TrackedPropertyField* self, managed::String* value) { self->m_FixedValue = value; }
        // Hands out the live list, not a copy, so changes made through it reach the next hash and
        // send.
        managed::Object* TrackedPropertySet_get_fields(TrackedPropertySet* self) { return self->m_Fields; }
        managed::String* AnalyticsTracker_get_eventName(AnalyticsTracker* self) { return self->m_EventName; }
        void AnalyticsTracker_set_eventName(AnalyticsTracker* self, managed::String* value) { self->m_EventName = value; }
        TrackedPropertySet* AnalyticsTracker_get_trackedProperties(AnalyticsTracker* self) { return self->m_TrackableProperty; }
        // Replaces the whole set. A null is accepted here and raises only when the next event is
        // built.
        void AnalyticsTracker_set_trackedProperties(AnalyticsTracker* self, TrackedPropertySet* value) { self->m_TrackableProperty = value; }
    }

    // The order matters: the classes come first, then the generic types built from them, then the
    // members whose declared types refer to both.
    void DeclareAnalyticsTrackerClasses(managed::Image* image)
    {
        using namespace managed;
        Class* serializeField = TrackerSerializeFieldClass();
        Class* string = GetCoreClass("System", "String");
        const uint32_t serializable = kClassPublic | kClassSerializable;
        auto field = DeclareClass<TrackedPropertyField>(image, kAnalyticsTrackerNamespace, "TrackedPropertyField", nullptr, serializable);
        auto set = DeclareClass<TrackedPropertySet>(image, kAnalyticsTrackerNamespace, "TrackedPropertySet", nullptr, serializable);
        auto tracker = DeclareClass<AnalyticsTracker>(image, kAnalyticsTrackerNamespace, "AnalyticsTracker", ClassOf<MonoBehaviour>());
        // Declared after the tracker because it is nested in it and needs its class.
        auto trigger = DeclareEnum<AnalyticsTrackerTrigger>(image, kAnalyticsTrackerNamespace, "Trigger", kClassNestedPublic | kClassSealed, tracker.Get());
        for (const auto& [name, value] : {std::pair{"External", AnalyticsTrackerTrigger::External}, std::pair{"Awake", AnalyticsTrackerTrigger::Awake},
                                          std::pair{"Start", AnalyticsTrackerTrigger::Start}, std::pair{"OnEnable", AnalyticsTrackerTrigger::OnEnable},
                                          std::pair{"OnDisable", AnalyticsTrackerTrigger::OnDisable},
                                          std::pair{"OnDestroy", AnalyticsTrackerTrigger::OnDestroy},
                                          std::pair{"OnApplicationQuit", AnalyticsTrackerTrigger::OnApplicationQuit}})
            trigger.Constant(name, value, trigger.Get());
        Class* fieldClass = field.Get();
        // The list takes the field class as its type argument, so that class must already be
        // declared. The result is also what the constructor instantiates, which keeps the object
        // and the declared field type the same.
        g_TrackedPropertyFieldListClass = ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &fieldClass, 1);
        Class* entryTypes[] = {string, GetCoreClass("System", "Object")};
        g_AnalyticsTrackerDictionaryClass = ClassInflate(GetCoreClass("System.Collections.Generic", "Dictionary`2"), entryTypes, 2);

        // The fields are private, so the attribute is what marks them for serialization.
        field.Field("m_ParamName", &TrackedPropertyField::m_ParamName, kFieldPrivate).Attribute(serializeField);
        field.Field("m_Target", &TrackedPropertyField::m_Target, kFieldPrivate).Attribute(serializeField);
        field.Field("m_FieldPath", &TrackedPropertyField::m_FieldPath, kFieldPrivate).Attribute(serializeField);
        field.Field("m_Type", &TrackedPropertyField::m_Type, kFieldPrivate).Attribute(serializeField);
        field.Field("m_FixedType", &TrackedPropertyField::m_FixedType, kFieldPrivate).Attribute(serializeField);
        field.Field("m_FixedValue", &TrackedPropertyField::m_FixedValue, kFieldPrivate).Attribute(serializeField);
        field.InstanceMethod<&TrackedPropertyField_get_paramName>("get_paramName");
        field.InstanceMethod<&TrackedPropertyField_set_paramName>("set_paramName");
        field.InstanceMethod<&TrackedPropertyField_get_target>("get_target");
        field.InstanceMethod<&TrackedPropertyField_set_target>("set_target");
        field.InstanceMethod<&TrackedPropertyField_get_fieldPath>("get_fieldPath");
        field.InstanceMethod<&TrackedPropertyField_set_fieldPath>("set_fieldPath");
        field.InstanceMethod<&TrackedPropertyField_get_type>("get_type");
        field.InstanceMethod<&TrackedPropertyField_set_type>("set_type");
        field.InstanceMethod<&TrackedPropertyField_get_fixedType>("get_fixedType");
        field.InstanceMethod<&TrackedPropertyField_set_fixedType>("set_fixedType");
        field.InstanceMethod<&TrackedPropertyField_get_fixedValue>("get_fixedValue");
        field.InstanceMethod<&TrackedPropertyField_set_fixedValue>("set_fixedValue");
        field.InstanceMethod<&TrackedPropertyField_GetValue>("GetValue");

        // The C++ member is an untyped list pointer, so the element type has to be given
        // explicitly here, and again for the getter's return type.
        set.FieldOf("m_Fields", &TrackedPropertySet::m_Fields, TypeRef{g_TrackedPropertyFieldListClass}, kFieldPrivate).Attribute(serializeField);
        set.InstanceMethod<&TrackedPropertySet_get_fields>("get_fields").Returns(g_TrackedPropertyFieldListClass);
        // Virtual, so that managed code asking a set for its hash code reaches the name-based hash
        // above.
        set.InstanceMethod<&TrackedPropertySet_GetHashCode>("GetHashCode", kMethodPublic | kMethodVirtual);

        tracker.Field("m_EventName", &AnalyticsTracker::m_EventName, kFieldPrivate).Attribute(serializeField);
        // Carries no serialize attribute, and neither does the hash below: both are working state
        // that BuildParameters brings up to date at each send.
        tracker.FieldOf("m_Dict", &AnalyticsTracker::m_Dict, TypeRef{g_AnalyticsTrackerDictionaryClass}, kFieldPrivate);
        tracker.Field("m_PrevDictHash", &AnalyticsTracker::m_PrevDictHash, kFieldPrivate);
        tracker.Field("m_TrackableProperty", &AnalyticsTracker::m_TrackableProperty, kFieldPrivate).Attribute(serializeField);
        // Stored as an integer in C++ but declared with the enumeration type, so managed code sees
        // the named constants.
        tracker.FieldOf("m_Trigger", &AnalyticsTracker::m_Trigger, TypeRef{trigger.Get()}, kFieldPrivate).Attribute(serializeField);
        tracker.InstanceMethod<&AnalyticsTracker_ctor>(".ctor");
        tracker.InstanceMethod<&AnalyticsTracker_get_eventName>("get_eventName");
        tracker.InstanceMethod<&AnalyticsTracker_set_eventName>("set_eventName");
        tracker.InstanceMethod<&AnalyticsTracker_get_trackedProperties>("get_trackedProperties");
        tracker.InstanceMethod<&AnalyticsTracker_set_trackedProperties>("set_trackedProperties");
        tracker.InstanceMethod<&AnalyticsTracker_TriggerEvent>("TriggerEvent");
        tracker.InstanceMethod<&AnalyticsTracker_SendEvent>("SendEvent", kMethodPrivate);
        tracker.InstanceMethod<&AnalyticsTracker_BuildParameters>("BuildParameters", kMethodPrivate);
        // The handlers are bound by message name, one template instance for each. A new trigger
        // needs its enumeration constant in the list above as well as a line here, or no message
        // will fire it.
        tracker.InstanceMethod<&AnalyticsTrackerOnMessage<AnalyticsTrackerTrigger::Awake>>("Awake", kMethodPrivate);
        tracker.InstanceMethod<&AnalyticsTrackerOnMessage<AnalyticsTrackerTrigger::Start>>("Start", kMethodPrivate);
        tracker.InstanceMethod<&AnalyticsTrackerOnMessage<AnalyticsTrackerTrigger::OnEnable>>("OnEnable", kMethodPrivate);
        tracker.InstanceMethod<&AnalyticsTrackerOnMessage<AnalyticsTrackerTrigger::OnDisable>>("OnDisable", kMethodPrivate);
        tracker.InstanceMethod<&AnalyticsTrackerOnMessage<AnalyticsTrackerTrigger::OnDestroy>>("OnDestroy", kMethodPrivate);
        tracker.InstanceMethod<&AnalyticsTrackerOnMessage<AnalyticsTrackerTrigger::OnApplicationQuit>>("OnApplicationQuit", kMethodPrivate);
    }
}
