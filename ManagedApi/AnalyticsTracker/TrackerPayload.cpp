/*
 * Collects the parameters of an analytics event, checks them and hands them to
 * StandardEvents_SendCustom. TrackerPayload_Send drives this: it tests the event name, then the
 * unnamed parameters, then the required ones, and only then fills the dictionary. The parameters
 * come from a TrackerParamList, and each gets its text and validity from a TrackedValue. One
 * dictionary is shared by all payloads, so its content lasts until the next
 * TrackerPayload_GetParameters call. DeclareTrackerPayloadClasses must run before lists or
 * dictionaries are made, because it builds their generic classes.
 */
#include "ManagedApi/AnalyticsTracker/TrackerPayload.h"

#include <string>
#include <utility>
#include <vector>

#include "ManagedApi/AnalyticsTracker/AnalyticsTrackerImages.h"
#include "ManagedApi/AnalyticsTracker/StandardEvents.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::Analytics
{
    namespace
    {
        // Both class pointers are null until DeclareTrackerPayloadClasses sets them;
        // TrackerParamList_ctor and TrackerPayload_GetParameters allocate from them.
        managed::Class* g_PayloadParamListClass = nullptr;  // List<TrackerParam>
        managed::Class* g_PayloadEventDataClass = nullptr;  // Dictionary<string, object>
        // TrackerPayload.s_EventData: the event data every payload fills (static data is a root of
        // the collector); made on first use.
        managed::KeyedStoreObject* s_PayloadEventData = nullptr;

        bool PayloadIsNullOrEmpty(managed::String* text) { return text == nullptr || managed::StringGetLength(text) == 0; }

        // A parameter without a value object counts as invalid and does not raise. The parameter
        // itself must not be null, which PayloadForEachParam ensures.
        bool PayloadParamIsValid(TrackerParam* parameter) { return parameter->m_Value != nullptr && TrackedValue_IsValid(parameter->m_Value); }

        // Calls the function for each parameter of the payload that is not null, in list order.
        template<class F>
        void PayloadForEachParam(TrackerPayload* self, F&& function)
        {
            // A missing list is an error, unlike an empty one, for which the function is simply
            // not called. Null entries inside the list are skipped.
            if (self->m_Parameters == nullptr || self->m_Parameters->m_Parameters == nullptr)
                managed::RaiseNullReference("Object reference not set to an instance of an object.");
            managed::ListObject* list = self->m_Parameters->m_Parameters;
            // The callback cannot stop the loop: a return inside it ends the work for that one
            // parameter.
            for (int32_t i = 0; i < list->m_Size; ++i)
                if (auto* parameter = managed::ListOf<TrackerParam*>(list)[i])
                    function(parameter);
        }
    }

    // ---- TrackerParam ----
    void TrackerParam_ctor(TrackerParam* self)
    {
        self->m_GroupID = managed::StringEmpty();
        self->m_Tooltip = managed::StringEmpty();
        self->m_Name = managed::StringEmpty();
        // The constructor is called by hand after the allocation; it is what sets the FixedText
        // source and the empty text.
        auto* value = static_cast<TrackedValue*>(managed::ObjectNew(managed::ClassOf<TrackedValue>()));
        TrackedValue_ctor(value);
        self->m_Value = value;
    }
    void TrackerParam_ctorName(TrackerParam* self, managed::String* name)
    {
        // Runs first because it sets the name to the empty string, which the next line replaces. A
        // null name stays null after trimming; the validity check treats null and empty alike.
        TrackerParam_ctor(self);
        self->m_Name = TrackedTrim(name);
        self->m_RequirementType = 0;
    }
    int32_t TrackerParam_get_requirement(TrackerParam* self) { return self->m_RequirementType; }
    managed::String* TrackerParam_get_groupId(TrackerParam* self) { return self->m_GroupID; }
    TrackedValue* TrackerParam_get_valueProperty(TrackerParam* self) { return self->m_Value; }
    managed::String* TrackerParam_get_name(TrackerParam* self) { return self->m_Name; }
    managed::String* TrackerParam_get_value(TrackerParam* self)
    {
        // Raises where PayloadParamIsValid would return false, so code that may meet a parameter
        // without a value should test validity first, as GetParameters does.
        if (self->m_Value == nullptr)
            managed::RaiseNullReference("Object reference not set to an instance of an object.");
        return TrackedValue_get_valueText(self->m_Value);
    }

    // ---- TrackerParamList ----
    void TrackerParamList_ctor(TrackerParamList* self) { self->m_Parameters = static_cast<managed::ListObject*>(managed::ObjectNew(g_PayloadParamListClass)); }
    managed::ListObject* TrackerParamList_get_parameters(TrackerParamList* self) { return self->m_Parameters; }
    // Keeps the caller's list itself, so later changes to that list show up in the payload. After
    // storing null, the checks and GetParameters raise.
    void TrackerParamList_set_parameters(TrackerParamList* self, managed::ListObject* parameters) { self->m_Parameters = parameters; }

    // ---- TrackerPayload ----
    void TrackerPayload_ctor(TrackerPayload* self)
    {
        self->m_IsEventExpanded = true;
        self->m_StandardEventType = managed::StringNew(kTrackerDefaultEventType);
        auto* parameters = static_cast<TrackerParamList*>(managed::ObjectNew(managed::ClassOf<TrackerParamList>()));
        TrackerParamList_ctor(parameters);
        self->m_Parameters = parameters;
        // The empty name makes Send raise until a name is set.
        self->m_Name = managed::StringEmpty();
    }
    TrackerParamList* TrackerPayload_get_parameters(TrackerPayload* self) { return self->m_Parameters; }
    managed::String* TrackerPayload_get_name(TrackerPayload* self) { return self->m_Name; }
    void TrackerPayload_set_name(TrackerPayload* self, managed::String* name) { self->m_Name = name; }

    managed::KeyedStoreObject* TrackerPayload_GetParameters(TrackerPayload* self)
    {
        // The dictionary is made once, and every later call for any payload returns the same
        // object.
        if (s_PayloadEventData == nullptr)
            s_PayloadEventData = managed::DictionaryNew(g_PayloadEventDataClass, 0, nullptr);
        // Without this, entries from the previous call, possibly made for another payload, would
        // be sent along. It also empties the dictionary an earlier caller may still hold, so
        // whoever needs the data longer must copy it.
        managed::DictionaryClearRaw(s_PayloadEventData);
        PayloadForEachParam(self, [](TrackerParam* parameter) {
            // Invalid parameters are left out without an error. Send relies on its earlier checks
            // to report those that were required.
            if (!PayloadParamIsValid(parameter))
                return;
            managed::String* key = parameter->m_Name;
            // Reads the tracked member a second time, after the validity test, so its getters run
            // twice for each parameter that is sent.
            managed::String* value = TrackerParam_get_value(parameter);
            // Key and value are passed by address, hence the two local variables.
            managed::DictionaryAddRaw(s_PayloadEventData, &key, &value);
        });
        return s_PayloadEventData;
    }

    // Fails when a parameter has something to send but no name to send it under. An unnamed
    // parameter whose value is invalid is accepted, because GetParameters drops it anyway.
    bool TrackerPayload_IsCustomDataValid(TrackerPayload* self)
    {
        bool valid = true;
        PayloadForEachParam(self, [&](TrackerParam* parameter) {
            // The order of the tests saves reads: the value is evaluated just for unnamed
            // parameters, and no longer once one has failed.
            if (valid && PayloadIsNullOrEmpty(parameter->m_Name) && PayloadParamIsValid(parameter))
                valid = false;
        });
        return valid;
    }

    // Ungrouped required parameters must all be valid, whereas a named group needs at least one
    // valid member. Results are gathered per group first because members of a group may be
    // scattered through the list.
    bool TrackerPayload_IsRequiredDataValid(TrackerPayload* self)
    {
        // The groups in their order of first appearance, each with its parameters' results.
        std::vector<std::pair<std::u16string, std::vector<bool>>> groups;
        // Widens the key character by character so that it can be compared with UTF-16 group IDs.
        // A parameter whose group ID equals this key is counted among the ungrouped ones.
        const std::u16string noGroup(kTrackerNoGroupKey, kTrackerNoGroupKey + std::char_traits<char>::length(kTrackerNoGroupKey));
        PayloadForEachParam(self, [&](TrackerParam* parameter) {
            // Optional parameters take no part, so a payload without required ones has no groups
            // and passes.
            if (parameter->m_RequirementType != kTrackerParamRequired)
                return;
            // The length is passed explicitly, so the whole managed string is compared. Null and
            // empty IDs fall under the same key.
            const std::u16string key = PayloadIsNullOrEmpty(parameter->m_GroupID)
                                           ? noGroup
                                           : std::u16string(managed::StringGetChars(parameter->m_GroupID), size_t(managed::StringGetLength(parameter->m_GroupID)));
            const bool valid = PayloadParamIsValid(parameter);
            // A linear search keeps the order of first appearance, which a sorted or hashed map
            // would not.
            for (auto& group : groups)
                if (group.first == key)
                {
                    group.second.push_back(valid);
                    return;
                }
            // A new group starts with its first result, so no group is ever empty when it is
            // judged below.
            groups.push_back({key, {valid}});
        });
        for (const auto& [key, results] : groups)
        {
            bool all = true;
            bool any = false;
            for (bool result : results)
            {
                all = all && result;
                any = any || result;
            }
            // With the results {true, false}, a named group passes because one is true, while the
            // ungrouped parameters fail because not all are. With {false, false} both fail.
            if (key == noGroup ? !all : !any)
                return false;
        }
        return true;
    }

    // All three checks come before the dictionary is filled, so a payload that fails one raises
    // and sends nothing. Each has its own message, and the first failure is the one reported.
    AnalyticsResult TrackerPayload_Send(TrackerPayload* self)
    {
        if (PayloadIsNullOrEmpty(self->m_Name))
            managed::RaiseByName("System", "Exception", kTrackerPayloadNoNameMessage);
        if (!TrackerPayload_IsCustomDataValid(self))
            managed::RaiseByName("System", "Exception", kTrackerPayloadUnnamedParameterMessage);
        if (!TrackerPayload_IsRequiredDataValid(self))
            managed::RaiseByName("System", "Exception", kTrackerPayloadRequiredMessage);
        // The trimmed name goes out, while m_Name keeps its text as it was. The dictionary passed
        // on is the shared one.
        return StandardEvents_SendCustom(TrackedTrim(self->m_Name), TrackerPayload_GetParameters(self));
    }

    namespace
    {
        // The managed members over the C++ list and dictionary types, which have no class of their
        // own: declared as objects, typed by Returns and Param.
        managed::Object* PayloadListGetThunk(TrackerParamList* self) { return TrackerParamList_get_parameters(self); }
        // The cast is not checked at run time; it rests on the parameter type declared for
        // set_parameters below, which admits a List<TrackerParam>.
        void PayloadListSetThunk(TrackerParamList* self, managed::Object* value) { TrackerParamList_set_parameters(self, static_cast<managed::ListObject*>(value)); }
        managed::Object* PayloadGetParametersThunk(TrackerPayload* self) { return TrackerPayload_GetParameters(self); }
    }

    // TrackerParam has to be declared before the list class can be built from it, and both generic
    // classes must exist before the fields and methods that name them.
    void DeclareTrackerPayloadClasses(managed::Image* image)
    {
        using namespace managed;
        Class* serializeField = TrackerSerializeFieldClass();
        Class* string = GetCoreClass("System", "String");
        const uint32_t serializable = kClassPublic | kClassSerializable;
        auto parameter = DeclareClass<TrackerParam>(image, kAnalyticsTrackerNamespace, "TrackerParam", nullptr, serializable);
        auto list = DeclareClass<TrackerParamList>(image, kAnalyticsTrackerNamespace, "TrackerParamList", nullptr, serializable);
        auto payload = DeclareClass<TrackerPayload>(image, kAnalyticsTrackerNamespace, "TrackerPayload", nullptr, serializable);
        Class* parameterClass = parameter.Get();
        g_PayloadParamListClass = ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &parameterClass, 1);
        // The value type is object, although GetParameters itself stores strings.
        Class* entryTypes[] = {string, GetCoreClass("System", "Object")};
        g_PayloadEventDataClass = ClassInflate(GetCoreClass("System.Collections.Generic", "Dictionary`2"), entryTypes, 2);

        parameter.Field("m_RequirementType", &TrackerParam::m_RequirementType, kFieldPrivate).Attribute(serializeField);
        parameter.Field("m_GroupID", &TrackerParam::m_GroupID, kFieldPrivate).Attribute(serializeField);
        parameter.Field("m_Tooltip", &TrackerParam::m_Tooltip, kFieldPrivate).Attribute(serializeField);
        parameter.Field("m_Name", &TrackerParam::m_Name, kFieldPrivate).Attribute(serializeField);
        parameter.Field("m_Value", &TrackerParam::m_Value, kFieldPrivate).Attribute(serializeField);
        parameter.InstanceMethod<&TrackerParam_ctor>(".ctor");
        // The second constructor shares the name ".ctor" and is told apart by its string
        // parameter.
        parameter.InstanceMethod<&TrackerParam_ctorName>(".ctor");
        parameter.InstanceMethod<&TrackerParam_get_requirement>("get_requirement");
        parameter.InstanceMethod<&TrackerParam_get_groupId>("get_groupId");
        parameter.InstanceMethod<&TrackerParam_get_valueProperty>("get_valueProperty");
        parameter.InstanceMethod<&TrackerParam_get_name>("get_name");
        parameter.InstanceMethod<&TrackerParam_get_value>("get_value");

        list.FieldOf("m_Parameters", &TrackerParamList::m_Parameters, TypeRef{g_PayloadParamListClass}, kFieldPrivate).Attribute(serializeField);
        list.InstanceMethod<&TrackerParamList_ctor>(".ctor");
        list.InstanceMethod<&PayloadListGetThunk>("get_parameters").Returns(g_PayloadParamListClass);
        list.InstanceMethod<&PayloadListSetThunk>("set_parameters").Param(0, g_PayloadParamListClass, "value");

        payload.Field("m_IsEventExpanded", &TrackerPayload::m_IsEventExpanded, kFieldPrivate).Attribute(serializeField);
        payload.Field("m_StandardEventType", &TrackerPayload::m_StandardEventType, kFieldPrivate).Attribute(serializeField);
        // Marked as not serialized and given no SerializeField attribute, so unlike the other
        // instance fields of the payload it is not part of the saved data.
        payload.FieldOf("m_StandardEventServiceType", &TrackerPayload::m_StandardEventServiceType, TypeRef{GetCoreClass("System", "Type")},
                        kFieldPrivate | kFieldNotSerialized);
        payload.Field("m_Parameters", &TrackerPayload::m_Parameters, kFieldPrivate).Attribute(serializeField);
        payload.Field("m_Name", &TrackerPayload::m_Name, kFieldPrivate).Attribute(serializeField);
        // Binds the managed static field to the C++ variable, so both sides see the same
        // dictionary.
        payload.StaticFieldOf("s_EventData", &s_PayloadEventData, TypeRef{g_PayloadEventDataClass}, kFieldPrivate);
        payload.InstanceMethod<&TrackerPayload_ctor>(".ctor");
        payload.InstanceMethod<&TrackerPayload_get_parameters>("get_parameters");
        payload.InstanceMethod<&TrackerPayload_get_name>("get_name");
        payload.InstanceMethod<&TrackerPayload_set_name>("set_name");
        // The thunk returns a plain object, so Returns supplies the real Dictionary<string,
        // object> type for managed callers.
        payload.InstanceMethod<&PayloadGetParametersThunk>("GetParameters").Returns(g_PayloadEventDataClass);
        payload.InstanceMethod<&TrackerPayload_IsCustomDataValid>("IsCustomDataValid");
        payload.InstanceMethod<&TrackerPayload_IsRequiredDataValid>("IsRequiredDataValid");
        payload.InstanceMethod<&TrackerPayload_Send>("Send");
    }
}
