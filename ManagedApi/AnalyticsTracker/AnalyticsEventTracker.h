#pragma once
// The analytics event tracker of "VeltoEngine.Analytics.dll": a script component that fires a
// designer's analytics event without code. Its trigger decides when (a lifecycle message of the
// component, a timer coroutine, or a manual call) and whether the game state allows it (a list of
// comparison rules over tracked members); its payload (the tracked-value classes) builds the event
// and sends it through the standard-events class. Every setting is a serialized field.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine::Analytics
{
    class TrackedField;
    class TrackedValue;
    class TrackerPayload;

    // When a trigger fires: on a lifecycle message, on a timer, or (any other value) only through
    // TriggerEvent.
    enum class TriggerKind : int32_t
    {
        Lifecycle = 0,
        Timer = 2,
    };

    // The lifecycle message that fires a lifecycle trigger; None matches none.
    enum class LifecycleMoment : int32_t
    {
        None = 0,
        Awake = 1,
        Start = 2,
        OnEnable = 3,
        OnDisable = 4,
        OnApplicationPause = 5,
        OnApplicationUnpause = 6,
        OnDestroy = 7,
    };

    // How the rules' results combine: all pass, at least one passes, none passes.
    enum class RuleCombination : int32_t
    {
        All = 0,
        Any = 1,
        None = 2,
    };

    enum class RuleOperator : int32_t
    {
        Equal = 0,
        NotEqual = 1,
        GreaterThan = 2,
        GreaterThanOrEqual = 3,
        LessThan = 4,
        LessThanOrEqual = 5,
        Between = 6,            // strictly between the value and the second value
        BetweenOrEqual = 7,     // between them, both ends included
    };

    // One comparison of a tracked member with a value (and a second value, the upper end of the two
    // range operators). A new rule is empty.
    class TrackerRule : public managed::Object
    {
    public:
        TrackedField* m_Target;
        RuleOperator m_Operator;
        TrackedValue* m_Value;
        TrackedValue* m_Value2;
    };

    // The trigger's rules: one serialized list of TrackerRule.
    class TrackerRuleList : public managed::Object
    {
    public:
        managed::ListObject* m_Rules;  // List<TrackerRule>
    };

    class TrackerTrigger : public managed::Object
    {
    public:
        bool m_Expanded;                    // editor display state
        TriggerKind m_Kind;
        LifecycleMoment m_LifecycleMoment;
        bool m_ApplyRules;                  // whether the rules and the repetition limit are used
        TrackerRuleList* m_Rules;
        RuleCombination m_Combination;
        float m_InitTime;                   // seconds before a timer's first test
        float m_RepeatTime;                 // seconds between a timer's tests; 0 or less: every frame
        int32_t m_Repetitions;              // passing tests counted at most; 0 or less: no limit
        int32_t m_RepetitionCount;          // passing tests counted so far (never reset)
    };

    class AnalyticsEventTracker : public MonoBehaviour
    {
    public:
        TrackerTrigger* m_Trigger;          // serialized as "trigger"
        TrackerPayload* m_Payload;          // serialized as "payload"
    };

    // The managed texts: the two rule errors, the warning format (arguments: the rule's 1-based
    // position, its message, the game-object text or null) and the game-object text.
    inline constexpr const char* kTrackerRuleTargetMessage = "The rule's target is missing or its tracked member is null.";
    inline constexpr const char* kTrackerRuleValueMessage = "The rule's value is missing, has no tracked member or has no value text.";
    inline constexpr const char* kTrackerRuleWarningFormat = "Analytics event tracker: rule {0} cannot be tested: {1}{2}";
    inline constexpr const char* kTrackerGameObjectFormat = " (on game object \"{0}\")";
    // The type name whose rules compare enumeration members by name.
    inline constexpr const char* kTrackerEnumTypeName = "System.Enum";

    // ---- TrackerRule ----
    TrackerRule* TrackerRule_New();
    // Whether the rule passes; error and message tell why a rule could not be tested.
    bool TrackerRule_Test(TrackerRule* self, bool& error, managed::String*& message);
    bool TrackerRule_Test(TrackerRule* self);

    // ---- TrackerTrigger ----
    void TrackerTrigger_ctor(TrackerTrigger* self);
    TrackerTrigger* TrackerTrigger_New();
    float TrackerTrigger_get_initTime(TrackerTrigger* self);
    void TrackerTrigger_set_initTime(TrackerTrigger* self, float value);
    float TrackerTrigger_get_repeatTime(TrackerTrigger* self);
    void TrackerTrigger_set_repeatTime(TrackerTrigger* self, float value);
    int32_t TrackerTrigger_get_repetitions(TrackerTrigger* self);
    void TrackerTrigger_set_repetitions(TrackerTrigger* self, int32_t value);
    TriggerKind TrackerTrigger_get_triggerType(TrackerTrigger* self);
    LifecycleMoment TrackerTrigger_get_lifecycleEvent(TrackerTrigger* self);
    // Appends a new empty rule (and answers it, for C++ callers).
    TrackerRule* TrackerTrigger_AddRule(TrackerTrigger* self);
    void TrackerTrigger_RemoveRule(TrackerTrigger* self, int32_t index);
    bool TrackerTrigger_Test(TrackerTrigger* self, GameObject* gameObject);

    // ---- AnalyticsEventTracker ----
    void AnalyticsEventTracker_ctor(AnalyticsEventTracker* self);
    TrackerPayload* AnalyticsEventTracker_get_payload(AnalyticsEventTracker* self);
    void AnalyticsEventTracker_TriggerEvent(AnalyticsEventTracker* self);
    void AnalyticsEventTracker_SendEvent(AnalyticsEventTracker* self);
    void AnalyticsEventTracker_Awake(AnalyticsEventTracker* self);
    void AnalyticsEventTracker_Start(AnalyticsEventTracker* self);
    void AnalyticsEventTracker_OnEnable(AnalyticsEventTracker* self);
    void AnalyticsEventTracker_OnDisable(AnalyticsEventTracker* self);
    void AnalyticsEventTracker_OnApplicationPause(AnalyticsEventTracker* self, bool paused);
    void AnalyticsEventTracker_OnDestroy(AnalyticsEventTracker* self);
    managed::Iterator AnalyticsEventTracker_TrackerTimer(AnalyticsEventTracker* self);

    // A tracker as a scene-writing tool sets one up: a lifecycle trigger at the moment, rules off, and
    // a payload sending eventName with one required parameter whose value is the member path read
    // from target (a transform's "position.x", say).
    void AnalyticsEventTracker_SetUpMomentEvent(AnalyticsEventTracker* self, LifecycleMoment moment, const char* eventName, const char* parameterName,
                                                Object* target, const char* memberPath);

    // The classes of this file; null before the image is declared.
    managed::Class* AnalyticsEventTrackerClass();
    managed::Class* TrackerTriggerClass();
    managed::Class* TrackerRuleClass();
}

// Declares this file's classes into the image (after the tracked-value and payload classes).
void DeclareAnalyticsEventTrackerClasses(managed::Image* image);
