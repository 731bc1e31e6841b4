#pragma once
// An analytics event as the tracker package describes it: TrackerParam (a named value, required or
// optional, in a group), TrackerParamList and TrackerPayload, which checks the parameters and sends
// the event through StandardEvents.SendCustom with every value as text.
#include <cstdint>

#include "ManagedApi/AnalyticsTracker/TrackedValue.h"
#include "ManagedApi/VeltoConnectModule/AnalyticsApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"

namespace VeltoEngine::Analytics
{
    // The texts of the payload: Send's three refusals, the group of required parameters that have
    // none, and the default event type (editor data).
    inline constexpr const char* kTrackerPayloadNoNameMessage = "The analytics event has no name.";
    inline constexpr const char* kTrackerPayloadUnnamedParameterMessage = "A parameter of the analytics event has a value but no name.";
    inline constexpr const char* kTrackerPayloadRequiredMessage = "A required parameter of the analytics event has no valid value.";
    inline constexpr const char* kTrackerNoGroupKey = "<no group>";
    inline constexpr const char* kTrackerDefaultEventType = "Custom Event";

    // TrackerParam.m_RequirementType: 1 required, any other value optional.
    inline constexpr int32_t kTrackerParamRequired = 1;

    class TrackerParam : public managed::Object
    {
    public:
        int32_t m_RequirementType;
        managed::String* m_GroupID;
        managed::String* m_Tooltip;  // editor data, empty by default
        managed::String* m_Name;
        TrackedValue* m_Value;
    };

    class TrackerParamList : public managed::Object
    {
    public:
        managed::ListObject* m_Parameters;  // List<TrackerParam>
    };

    class TrackerPayload : public managed::Object
    {
    public:
        bool m_IsEventExpanded;            // editor state, true
        managed::String* m_StandardEventType;  // editor data, kTrackerDefaultEventType
        managed::Object* m_StandardEventServiceType;  // System.Type, editor data (not serialized)
        TrackerParamList* m_Parameters;
        managed::String* m_Name;
    };

    // new TrackerParam(): an optional parameter with empty texts; new TrackerParam(name): the name
    // trimmed.
    void TrackerParam_ctor(TrackerParam* self);
    void TrackerParam_ctorName(TrackerParam* self, managed::String* name);
    int32_t TrackerParam_get_requirement(TrackerParam* self);
    managed::String* TrackerParam_get_groupId(TrackerParam* self);
    TrackedValue* TrackerParam_get_valueProperty(TrackerParam* self);
    managed::String* TrackerParam_get_name(TrackerParam* self);
    // The value's valueText.
    managed::String* TrackerParam_get_value(TrackerParam* self);

    void TrackerParamList_ctor(TrackerParamList* self);
    managed::ListObject* TrackerParamList_get_parameters(TrackerParamList* self);
    void TrackerParamList_set_parameters(TrackerParamList* self, managed::ListObject* parameters);

    void TrackerPayload_ctor(TrackerPayload* self);
    TrackerParamList* TrackerPayload_get_parameters(TrackerPayload* self);
    managed::String* TrackerPayload_get_name(TrackerPayload* self);
    void TrackerPayload_set_name(TrackerPayload* self, managed::String* name);
    // The shared event data (one Dictionary<string, object> for every payload), cleared and filled
    // with the name and value text of each valid parameter in list order; a second valid parameter
    // of one name raises ArgumentException.
    managed::KeyedStoreObject* TrackerPayload_GetParameters(TrackerPayload* self);
    // False when a parameter without a name has a valid value.
    bool TrackerPayload_IsCustomDataValid(TrackerPayload* self);
    // The required parameters by group (no group: every one valid; a group: at least one valid).
    bool TrackerPayload_IsRequiredDataValid(TrackerPayload* self);
    // Refuses an unnamed event, an unnamed valid parameter and unmet required parameters with
    // System.Exception before anything is sent; else StandardEvents.SendCustom(name trimmed,
    // GetParameters()).
    AnalyticsResult TrackerPayload_Send(TrackerPayload* self);
}
