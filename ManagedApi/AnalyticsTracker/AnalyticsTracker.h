#pragma once
// The package's older, simpler component: AnalyticsTracker (component menu path
// "Analytics/AnalyticsTracker") sends Analytics.CustomEvent with the parameters of its
// TrackedPropertySet, on one lifecycle message chosen by its trigger code or when called.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"

namespace VeltoEngine::Analytics
{
    // AnalyticsTracker.m_Trigger: 0 manual; else the lifecycle message that sends.
    enum class AnalyticsTrackerTrigger : int32_t
    {
        External = 0,
        Awake = 1,
        Start = 2,
        OnEnable = 3,
        OnDisable = 4,
        OnDestroy = 5,
        OnApplicationQuit = 6,
    };

    class TrackedPropertyField : public managed::Object
    {
    public:
        managed::String* m_ParamName;
        VeltoEngine::Object* m_Target;
        managed::String* m_FieldPath;
        managed::String* m_Type;  // editor data
        bool m_FixedType;
        managed::String* m_FixedValue;
    };

    class TrackedPropertySet : public managed::Object
    {
    public:
        managed::ListObject* m_Fields;  // List<TrackedPropertyField>
    };

    class AnalyticsTracker : public VeltoEngine::MonoBehaviour
    {
    public:
        managed::String* m_EventName;
        managed::KeyedStoreObject* m_Dict;  // Dictionary<string, object>
        int32_t m_PrevDictHash;
        TrackedPropertySet* m_TrackableProperty;
        int32_t m_Trigger;  // AnalyticsTrackerTrigger
    };

    // The fixed text with the fixed flag set; else the member path read from the target (public
    // getter, else public field, else null).
    managed::Object* TrackedPropertyField_GetValue(TrackedPropertyField* self);
    // 17, then ×23 + the parameter name's hash code for each field (32-bit wrapping).
    int32_t TrackedPropertySet_GetHashCode(TrackedPropertySet* self);

    void AnalyticsTracker_ctor(AnalyticsTracker* self);
    // Rebuilds the event dictionary (cleared when the parameter names changed), then sends it.
    void AnalyticsTracker_TriggerEvent(AnalyticsTracker* self);
    // Sends the dictionary as it stands; the result is ignored.
    void AnalyticsTracker_SendEvent(AnalyticsTracker* self);
    void AnalyticsTracker_BuildParameters(AnalyticsTracker* self);
}
