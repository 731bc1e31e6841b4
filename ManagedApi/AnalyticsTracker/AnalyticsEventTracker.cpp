/*
 * Decides when an analytics event goes out and whether its conditions hold. Lifecycle callbacks, a
 * timer coroutine and a public call all end in SendEvent, which asks the trigger's Test and sends
 * the payload only if that passes. Test evaluates the rules, each comparing the current value of a
 * tracked member with text stored in the rule, and combines the results. The trigger also holds
 * the repetition count, which Test itself raises, so testing changes state.
 * DeclareAnalyticsEventTrackerClasses must run before a rule or trigger is created, since creation
 * uses the class handles it fills.
 */
#include "ManagedApi/AnalyticsTracker/AnalyticsEventTracker.h"

#include <cmath>
#include <cstring>
#include <string>

#include "ManagedApi/AnalyticsTracker/TrackedValue.h"
#include "ManagedApi/AnalyticsTracker/TrackerPayload.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::Analytics
{
    namespace
    {
        managed::Class* g_TrackerRuleClass = nullptr;
        managed::Class* g_TrackerRuleListClass = nullptr;
        managed::Class* g_TrackerRuleListOfClass = nullptr;  // List<TrackerRule>
        managed::Class* g_TrackerTriggerClass = nullptr;
        managed::Class* g_AnalyticsEventTrackerClass = nullptr;

        // Two numbers closer than this compare equal.
        constexpr double kTrackerRuleEpsilon = 1e-7;

        // Both helpers raise managed exceptions and never return, so callers may go on to use the
        // checked pointer without a further branch.
        [[noreturn]] void TrackerRaiseNull() { managed::RaiseNullReference("Object reference not set to an instance of an object."); }
        [[noreturn]] void TrackerRaiseInvalidCast() { managed::RaiseByName("System", "InvalidCastException", "Specified cast is not valid."); }

        // Returns its argument so that checks can be chained inside an expression, as in AddRule,
        // where the trigger and its rule list are both tested in one line.
        template<class T>
        T* TrackerNotNull(T* object)
        {
            if (object == nullptr)
                TrackerRaiseNull();
            return object;
        }

        // Ordinal comparison of UTF-16 units: case matters, and the length is compared first so
        // that memcmp never reads past the shorter text.
        bool TrackerTextEquals(managed::String* a, managed::String* b)
        {
            // With at least one side null, a == b holds only when both are null.
            if (a == nullptr || b == nullptr)
                return a == b;
            const int32_t length = managed::StringGetLength(a);
            return length == managed::StringGetLength(b) &&
                   std::memcmp(managed::StringGetChars(a), managed::StringGetChars(b), size_t(length) * sizeof(char16_t)) == 0;
        }

        // The core library's own parsers (invariant culture), so their format errors are the ones raised.
        double TrackerParseDouble(managed::String* text)
        {
            // The method handle is looked up at the first call and kept for later ones. The result
            // comes back boxed, hence the unboxing before the number is read.
            static managed::Method* parse = managed::ClassGetMethodFromName(managed::GetCoreClass("System", "Double"), "Parse", 1);
            void* args[] = {text};
            return *static_cast<const double*>(managed::ObjectUnbox(managed::RuntimeInvoke(parse, nullptr, args, nullptr)));
        }
        // Accepts the words true and false in any letter case; other text raises a format error
        // instead of counting as false.
        bool TrackerParseBool(managed::String* text)
        {
            static managed::Method* parse = managed::ClassGetMethodFromName(managed::GetCoreClass("System", "Boolean"), "Parse", 1);
            void* args[] = {text};
            return *static_cast<const bool*>(managed::ObjectUnbox(managed::RuntimeInvoke(parse, nullptr, args, nullptr)));
        }
        managed::String* TrackerToLower(managed::String* text)
        {
            static managed::Method* lower = managed::ClassGetMethodFromName(managed::GetCoreClass("System", "String"), "ToLower", 0);
            return static_cast<managed::String*>(managed::RuntimeInvoke(lower, text, nullptr, nullptr));
        }
        // The object's own Equals(object).
        bool TrackerObjectEquals(managed::Object* object, managed::Object* other)
        {
            // Looked up on the object's runtime class, so an override is preferred; without a
            // match the library's general comparison decides.
            managed::Method* equals = managed::ClassGetMethodFromName(managed::ObjectGetClass(object), "Equals", 1);
            if (equals == nullptr)
                return managed::LibraryObjectEquals(object, other);
            void* args[] = {other};
            // A value type's method expects a pointer to the bare value, while a reference type's
            // method expects the object itself. Passing the box for a value type would make the
            // method read the object header as data.
            void* target = managed::ClassIsValueType(managed::ObjectGetClass(object)) ? managed::ObjectUnbox(object) : static_cast<void*>(object);
            managed::Object* result = managed::RuntimeInvoke(equals, target, args, nullptr);
            return result != nullptr && *static_cast<const bool*>(managed::ObjectUnbox(result));
        }

        // The target as a double: it must be of exactly the declared numeric class.
        bool TrackerNumericTarget(managed::Object* target, const char* typeName, double& value)
        {
            struct Numeric
            {
                const char* name;
                const char* className;
            };
            static constexpr Numeric kNumerics[] = {{"System.Single", "Single"}, {"System.Double", "Double"}, {"System.Decimal", "Decimal"},
                                                    {"System.Int32", "Int32"},   {"System.Int16", "Int16"},   {"System.Int64", "Int64"}};
            for (const Numeric& numeric : kNumerics)
            {
                if (std::strcmp(typeName, numeric.name) != 0)
                    continue;
                managed::Class* klass = managed::GetCoreClass("System", numeric.className);
                if (klass == nullptr || managed::ObjectGetClass(target) != klass)
                    TrackerRaiseInvalidCast();
                const void* data = managed::ObjectUnbox(target);
                // All kinds are widened to double so that one comparison routine serves them. An
                // Int64 beyond 2^53 may be rounded to a neighbouring value on the way.
                if (std::strcmp(numeric.className, "Single") == 0)
                    value = double(*static_cast<const float*>(data));
                else if (std::strcmp(numeric.className, "Double") == 0)
                    value = *static_cast<const double*>(data);
                else if (std::strcmp(numeric.className, "Int32") == 0)
                    value = double(*static_cast<const int32_t*>(data));
                else if (std::strcmp(numeric.className, "Int16") == 0)
                    value = double(*static_cast<const int16_t*>(data));
                else if (std::strcmp(numeric.className, "Int64") == 0)
                    value = double(*static_cast<const int64_t*>(data));
                else
                {
                    // Only Decimal reaches this branch. No C++ type matches its layout, so the
                    // value travels through its text, and the temporary UTF-8 copy is freed
                    // afterwards.
                    char* text = managed::StringToUtf8(managed::ObjectToString(target));
                    value = std::strtod(text, nullptr);
                    managed::FreeText(text);
                }
                return true;
            }
            return false;
        }

        // The tolerance absorbs the widening of a float: 0.1f becomes about 0.1000000015 as a
        // double, which differs from 0.1 by 1.5e-9 and so counts as equal. The limit is absolute
        // and does not grow with the size of the numbers.
        bool TrackerNumbersEqual(double a, double b) { return std::fabs(a - b) < kTrackerRuleEpsilon; }

        // x is the member's value and a the rule's first value. The rule's text is parsed again at
        // each test, so text that is not a number raises whichever operator is set.
        bool TrackerCompareNumbers(TrackerRule* self, double x)
        {
            const double a = TrackerParseDouble(TrackedValue_get_valueText(self->m_Value));
            switch (self->m_Operator)
            {
            case RuleOperator::Equal: return TrackerNumbersEqual(x, a);
            case RuleOperator::NotEqual: return !TrackerNumbersEqual(x, a);
            // The strict operators use no tolerance, so they can overlap with Equal: for a = 5 and
            // x = 5.00000001 both GreaterThan and Equal hold.
            case RuleOperator::GreaterThan: return x > a;
            case RuleOperator::GreaterThanOrEqual: return x > a || TrackerNumbersEqual(x, a);
            case RuleOperator::LessThan: return x < a;
            case RuleOperator::LessThanOrEqual: return x < a || TrackerNumbersEqual(x, a);
            case RuleOperator::Between:
            case RuleOperator::BetweenOrEqual:
            {
                // The second value is needed by the two range operators alone. The other operators
                // leave it unread, so it may be null for them; here null raises.
                const double b = TrackerParseDouble(TrackedValue_get_valueText(TrackerNotNull(self->m_Value2)));
                // For bounds 2 and 5, x = 2 fails Between and passes BetweenOrEqual. The first
                // value must be the lower one: with 5 and 2 nothing lies strictly between, and
                // BetweenOrEqual then accepts just the two bounds.
                if (self->m_Operator == RuleOperator::Between)
                    return a < x && x < b;
                return TrackerNumbersEqual(x, a) || TrackerNumbersEqual(x, b) || (a < x && x < b);
            }
            }
            // Reached only if the stored operator is none of the listed values; such a rule fails.
            return false;
        }

        // Equality operators only; every other operator fails.
        bool TrackerEqualityResult(RuleOperator op, bool equal)
        {
            if (op == RuleOperator::Equal)
                return equal;
            if (op == RuleOperator::NotEqual)
                return !equal;
            return false;
        }

        // Sends without any test of its own; SendEvent is the gate in front of it. The result of
        // the send is dropped.
        void TrackerSend(AnalyticsEventTracker* self)
        {
            (void)TrackerPayload_Send(TrackerNotNull(self->m_Payload));
        }

        // A lifecycle trigger fires on its own moment only.
        void TrackerLifecycle(AnalyticsEventTracker* self, LifecycleMoment moment)
        {
            // Each engine callback passes its own moment, so a trigger set to Start ignores the
            // OnEnable call. A moment of None matches no callback, as none passes that value. A
            // null trigger raises even when nothing would have been sent.
            TrackerTrigger* trigger = TrackerNotNull(self->m_Trigger);
            if (trigger->m_Kind == TriggerKind::Lifecycle && trigger->m_LifecycleMoment == moment)
                AnalyticsEventTracker_SendEvent(self);
        }

        // The thunks give the class builder plain function addresses with managed-friendly
        // signatures. This one turns the iterator into the object that the engine's coroutines
        // take.
        managed::Object* TrackerTimerThunk(AnalyticsEventTracker* self) { return AnalyticsEventTracker_TrackerTimer(self).Get(); }
        // TrackerRule_Test is overloaded, so its bare name cannot serve as a template argument
        // without a cast; the two thunks tell the versions apart.
        bool TrackerRuleTestThunk(TrackerRule* self) { return TrackerRule_Test(self); }
        bool TrackerRuleTestOutThunk(TrackerRule* self, bool& error, managed::String*& message) { return TrackerRule_Test(self, error, message); }
        // The managed method returns nothing, while C++ callers of AddRule get the new rule to
        // fill in.
        void TrackerTriggerAddRuleThunk(TrackerTrigger* self) { (void)TrackerTrigger_AddRule(self); }
    }

    // ---- TrackerRule ----
    TrackerRule* TrackerRule_New()
    {
        // The fields are set here by hand, as no constructor is called. Until a target is
        // assigned, testing the new rule gives an error with the target message.
        auto* rule = static_cast<TrackerRule*>(managed::ObjectNew(g_TrackerRuleClass));
        rule->m_Target = nullptr;
        rule->m_Operator = RuleOperator::Equal;
        rule->m_Value = nullptr;
        rule->m_Value2 = nullptr;
        return rule;
    }

    // Has three outcomes: true, false with error unset (the comparison did not hold), and false
    // with error set and a message (the rule is incomplete). Mismatched types and unparsable text
    // are not reported through error; they raise a managed exception.
    bool TrackerRule_Test(TrackerRule* self, bool& error, managed::String*& message)
    {
        TrackerNotNull(self);
        error = false;
        message = nullptr;
        // A member that currently holds null counts as a missing target, so it ends as an error
        // and is not compared. The null test on the field comes first because GetValue needs the
        // field.
        if (self->m_Target == nullptr || TrackedField_GetValue(self->m_Target) == nullptr)
        {
            error = true;
            message = managed::StringNew(kTrackerRuleTargetMessage);
            return false;
        }
        // Only the first value is checked. A missing second value shows up later, when a range
        // operator reads it.
        if (self->m_Value == nullptr || TrackedValue_get_target(self->m_Value) == nullptr || TrackedValue_get_valueText(self->m_Value) == nullptr)
        {
            error = true;
            message = managed::StringNew(kTrackerRuleValueMessage);
            return false;
        }

        // The member is read afresh: the comparison sees its current value.
        managed::Object* target = TrackedField_GetValue(self->m_Target);
        // The type declared in the rule's value, not the member's runtime class, selects the
        // comparison below.
        managed::String* typeText = TrackedValue_get_valueType(self->m_Value);
        char* typeName = typeText != nullptr ? managed::StringToUtf8(typeText) : nullptr;
        // Copied into a std::string so that the UTF-8 buffer can be freed before the branches
        // below, which may leave by an exception.
        const std::string type = typeName != nullptr ? typeName : "";
        managed::FreeText(typeName);
        const RuleOperator op = self->m_Operator;

        if (type == "System.String")
        {
            // Null is let through here because the text comparison handles it; the cast below
            // needs any other object to be a String.
            if (target != nullptr && managed::ObjectGetClass(target) != managed::GetCoreClass("System", "String"))
                TrackerRaiseInvalidCast();
            return TrackerEqualityResult(op, TrackerTextEquals(static_cast<managed::String*>(target), TrackedValue_get_valueText(self->m_Value)));
        }
        if (type == "System.Boolean")
        {
            // The expected text is parsed before the target is looked at, so when both are
            // unusable the format error is the one raised.
            const bool expected = TrackerParseBool(TrackedValue_get_valueText(self->m_Value));
            if (target == nullptr || managed::ObjectGetClass(target) != managed::GetCoreClass("System", "Boolean"))
                TrackerRaiseInvalidCast();
            return TrackerEqualityResult(op, *static_cast<const bool*>(managed::ObjectUnbox(target)) == expected);
        }
        double number = 0.0;
        // The return value says whether the type was numeric; only then does number hold the
        // member's value and are the ordering operators available.
        if (TrackerNumericTarget(target, type.c_str(), number))
            return TrackerCompareNumbers(self, number);
        if (type == kTrackerEnumTypeName)
        {
            if (target == nullptr || !managed::ClassIsEnum(managed::ObjectGetClass(target)))
                TrackerRaiseInvalidCast();
            // An enum value's text is its member name. Both sides are lowered, so a rule text of
            // onenable matches the member OnEnable.
            managed::String* member = TrackerToLower(managed::ObjectToString(target));
            managed::String* expected = TrackerToLower(TrackedValue_get_valueText(self->m_Value));
            return TrackerEqualityResult(op, TrackerTextEquals(member, expected));
        }
        // Any other type is left to the target's own Equals, which receives the rule's text as a
        // String object.
        return TrackerEqualityResult(op, TrackerObjectEquals(TrackerNotNull(target), TrackedValue_get_valueText(self->m_Value)));
    }

    // Drops the error and its message, so an incomplete rule looks the same as one whose
    // comparison did not hold.
    bool TrackerRule_Test(TrackerRule* self)
    {
        bool error = false;
        managed::String* message = nullptr;
        return TrackerRule_Test(self, error, message);
    }

    // ---- TrackerTrigger ----
    void TrackerTrigger_ctor(TrackerTrigger* self)
    {
        // A fresh trigger has the Lifecycle kind with no moment, so no callback fires it until a
        // moment is set. Its rules are off, so an explicit TriggerEvent passes straight away.
        self->m_Expanded = true;
        self->m_Kind = TriggerKind::Lifecycle;
        self->m_LifecycleMoment = LifecycleMoment::None;
        self->m_ApplyRules = false;
        // The rules sit two levels deep, a wrapper object around the managed list. Both are
        // created here because AddRule, RemoveRule and a test with rules on raise if either is
        // null.
        auto* rules = static_cast<TrackerRuleList*>(managed::ObjectNew(g_TrackerRuleListClass));
        rules->m_Rules = static_cast<managed::ListObject*>(managed::ObjectNew(g_TrackerRuleListOfClass));
        self->m_Rules = rules;
        self->m_Combination = RuleCombination::All;
        self->m_InitTime = 5.0f;
        self->m_RepeatTime = 5.0f;
        // Zero means no limit, and the count then stays at zero.
        self->m_Repetitions = 0;
        self->m_RepetitionCount = 0;
    }

    TrackerTrigger* TrackerTrigger_New()
    {
        // Allocation and construction are separate steps; the constructor must follow at once so
        // that nobody sees a trigger without its defaults and rule list.
        auto* trigger = static_cast<TrackerTrigger*>(managed::ObjectNew(g_TrackerTriggerClass));
        TrackerTrigger_ctor(trigger);
        return trigger;
    }

    // The accessors raise on a null receiver and store values unchecked. Zero or negative times
    // are legal: the timer tests for values above zero and otherwise skips the wait or continues
    // on the next frame.
    float TrackerTrigger_get_initTime(TrackerTrigger* self) { return TrackerNotNull(self)->m_InitTime; }
    void TrackerTrigger_set_initTime(TrackerTrigger* self, float value) { TrackerNotNull(self)->m_InitTime = value; }
    float TrackerTrigger_get_repeatTime(TrackerTrigger* self) { return TrackerNotNull(self)->m_RepeatTime; }
    void TrackerTrigger_set_repeatTime(TrackerTrigger* self, float value) { TrackerNotNull(self)->m_RepeatTime = value; }
    int32_t TrackerTrigger_get_repetitions(TrackerTrigger* self) { return TrackerNotNull(self)->m_Repetitions; }
    void TrackerTrigger_set_repetitions(TrackerTrigger* self, int32_t value) { TrackerNotNull(self)->m_Repetitions = value; }
    TriggerKind TrackerTrigger_get_triggerType(TrackerTrigger* self) { return TrackerNotNull(self)->m_Kind; }
    LifecycleMoment TrackerTrigger_get_lifecycleEvent(TrackerTrigger* self) { return TrackerNotNull(self)->m_LifecycleMoment; }

    TrackerRule* TrackerTrigger_AddRule(TrackerTrigger* self)
    {
        TrackerRuleList* rules = TrackerNotNull(TrackerNotNull(self)->m_Rules);
        TrackerRule* rule = TrackerRule_New();
        // The raw list call takes the address of the element, here the address of the pointer, not
        // the rule itself.
        managed::ListAddRaw(TrackerNotNull(rules->m_Rules), &rule);
        return rule;
    }

    void TrackerTrigger_RemoveRule(TrackerTrigger* self, int32_t index)
    {
        // The index counts from zero, while the warnings logged by Test number the rules from one:
        // rule 3 in a warning is index 2 here. Removing a rule moves the later ones down.
        TrackerRuleList* rules = TrackerNotNull(TrackerNotNull(self)->m_Rules);
        managed::ListRemoveAtRaw(TrackerNotNull(rules->m_Rules), index);
    }

    // Answers whether the event may go out now and, when a limit is set, uses up one repetition on
    // success. Call it once per attempted send; an extra call made just to look would consume a
    // repetition. The game object serves the warning text alone.
    bool TrackerTrigger_Test(TrackerTrigger* self, GameObject* gameObject)
    {
        TrackerNotNull(self);
        // With rules off the limit and the count are skipped too, so m_Repetitions restricts
        // nothing unless m_ApplyRules is set.
        if (!self->m_ApplyRules)
            return true;
        // Checked ahead of the rules, so a used-up trigger reads no members and logs no warnings.
        // With a limit of 3, calls pass at counts 0, 1 and 2, and the next one is refused at 3.
        if (self->m_Repetitions > 0 && self->m_RepetitionCount >= self->m_Repetitions)
            return false;

        managed::ListObject* list = TrackerNotNull(TrackerNotNull(self->m_Rules)->m_Rules);
        const int32_t count = list->m_Size;
        int32_t passed = 0;
        // The loop does not stop early even when the outcome is settled, so each incomplete rule
        // gets its own warning.
        for (int32_t j = 0; j < count; ++j)
        {
            TrackerRule* rule = TrackerNotNull(list->m_Items->Elements<TrackerRule*>()[j]);
            bool error = false;
            managed::String* message = nullptr;
            // A rule in error is merely not counted as passed. With three rules, two passing and
            // one in error, passed is 2: All fails, Any succeeds and None fails. If all three were
            // in error, None would succeed.
            if (TrackerRule_Test(rule, error, message))
                ++passed;
            else if (error)
            {
                // Stays null when there is no live game object; the warning is logged all the
                // same.
                managed::Object* where = nullptr;
                if (gameObject != nullptr && Object_op_Implicit(gameObject))
                {
                    managed::Object* name = Object_get_name(gameObject);
                    where = managed::StringFormat(managed::StringNew(kTrackerGameObjectFormat), &name, 1);
                }
                const int32_t position = j + 1;
                managed::Array* args = managed::ArrayNew(managed::GetCoreClass("System", "Object"), 3);
                // The format call takes an array of objects, so the integer has to be boxed.
                managed::ArraySetRef(args, 0, managed::ValueBox(managed::GetCoreClass("System", "Int32"), &position));
                managed::ArraySetRef(args, 1, message);
                managed::ArraySetRef(args, 2, where);
                Debug_LogWarningFormat(managed::StringNew(kTrackerRuleWarningFormat), args);
            }
        }

        bool result = false;
        // With an empty list passed and count are both 0, so All and None succeed and Any fails.
        switch (self->m_Combination)
        {
        case RuleCombination::All: result = passed == count; break;
        case RuleCombination::Any: result = passed > 0; break;
        case RuleCombination::None: result = passed == 0; break;
        }
        // Only a successful test with a positive limit is counted; failed attempts use up nothing.
        if (result && self->m_Repetitions > 0)
            ++self->m_RepetitionCount;
        return result;
    }

    // ---- AnalyticsEventTracker ----
    void AnalyticsEventTracker_ctor(AnalyticsEventTracker* self)
    {
        // Both parts are created together because SendEvent raises on a missing trigger, and on a
        // missing payload once the test has passed.
        self->m_Trigger = TrackerTrigger_New();
        auto* payload = static_cast<TrackerPayload*>(managed::ObjectNew(managed::ClassOf<TrackerPayload>()));
        TrackerPayload_ctor(payload);
        self->m_Payload = payload;
    }

    TrackerPayload* AnalyticsEventTracker_get_payload(AnalyticsEventTracker* self) { return TrackerNotNull(self)->m_Payload; }

    // The entry for scripts. It ignores the trigger's kind and moment, so it also works on a timer
    // or on a trigger without a moment, but the rules and the repetition limit still apply.
    void AnalyticsEventTracker_TriggerEvent(AnalyticsEventTracker* self) { AnalyticsEventTracker_SendEvent(self); }

    // The single gate that the lifecycle, timer and explicit paths go through. The repetition is
    // counted inside the test, before the payload is sent, so it is spent whatever the send
    // returns.
    void AnalyticsEventTracker_SendEvent(AnalyticsEventTracker* self)
    {
        TrackerNotNull(self);
        if (TrackerTrigger_Test(TrackerNotNull(self->m_Trigger), Component_get_gameObject(self)))
            TrackerSend(self);
    }

    void AnalyticsEventTracker_Awake(AnalyticsEventTracker* self) { TrackerLifecycle(self, LifecycleMoment::Awake); }

    // At most one of the two steps acts, since a trigger is either of the Lifecycle or of the
    // Timer kind.
    void AnalyticsEventTracker_Start(AnalyticsEventTracker* self)
    {
        TrackerLifecycle(self, LifecycleMoment::Start);
        // m_Trigger can be read without a check here because TrackerLifecycle has already raised
        // if it was null.
        if (self->m_Trigger->m_Kind == TriggerKind::Timer)
            (void)MonoBehaviour_StartCoroutine(self, AnalyticsEventTracker_TrackerTimer(self).Get());
    }

    void AnalyticsEventTracker_OnEnable(AnalyticsEventTracker* self) { TrackerLifecycle(self, LifecycleMoment::OnEnable); }
    void AnalyticsEventTracker_OnDisable(AnalyticsEventTracker* self) { TrackerLifecycle(self, LifecycleMoment::OnDisable); }
    // The engine reports pausing and resuming through one callback with a flag; the flag is split
    // into two moments so that a trigger can pick one of them.
    void AnalyticsEventTracker_OnApplicationPause(AnalyticsEventTracker* self, bool paused)
    {
        TrackerLifecycle(self, paused ? LifecycleMoment::OnApplicationPause : LifecycleMoment::OnApplicationUnpause);
    }
    void AnalyticsEventTracker_OnDestroy(AnalyticsEventTracker* self) { TrackerLifecycle(self, LifecycleMoment::OnDestroy); }

    // Tries to send after the initial wait and then again after each repeat wait. With the default
    // times of 5 and 5 the attempts come about 5, 10 and 15 seconds after Start. An attempt whose
    // rules fail does not stop the timer.
    managed::Iterator AnalyticsEventTracker_TrackerTimer(AnalyticsEventTracker* self)
    {
        // The trigger is fetched once, but its fields are read again on each round, so a new
        // repeat time counts from the next wait. SendEvent reads self->m_Trigger afresh, so
        // replacing the trigger object would change the test and not the timing.
        TrackerTrigger* trigger = TrackerNotNull(self->m_Trigger);
        if (trigger->m_InitTime > 0.0f)
            co_yield NewWaitForSeconds(trigger->m_InitTime);
        for (;;)
        {
            AnalyticsEventTracker_SendEvent(self);
            // A negative limit is below any count: the timer ends after its first step. A positive
            // one is never passed (the count stops at it), so a limited timer keeps testing.
            if (trigger->m_Repetitions != 0 && trigger->m_Repetitions < trigger->m_RepetitionCount)
                co_return;
            // Both branches yield. Without a yield for a zero or negative time the loop would
            // never return control to the engine; with it, the next attempt comes one frame later.
            if (trigger->m_RepeatTime > 0.0f)
                co_yield NewWaitForSeconds(trigger->m_RepeatTime);
            else
                co_yield nullptr;
        }
    }

    // Configures a tracker from code: one lifecycle moment, one event name and one required
    // parameter taken from a member of target. The kind, moment and name are replaced, but the
    // parameter is appended, so a second call leaves the first parameter in the list.
    void AnalyticsEventTracker_SetUpMomentEvent(AnalyticsEventTracker* self, LifecycleMoment moment, const char* eventName, const char* parameterName,
                                                Object* target, const char* memberPath)
    {
        TrackerTrigger* trigger = TrackerNotNull(TrackerNotNull(self)->m_Trigger);
        trigger->m_Kind = TriggerKind::Lifecycle;
        trigger->m_LifecycleMoment = moment;
        // Rules are switched off, so the event goes out each time the moment occurs, whatever
        // repetition limit is stored.
        trigger->m_ApplyRules = false;
        TrackerPayload* payload = TrackerNotNull(self->m_Payload);
        TrackerPayload_set_name(payload, managed::StringNew(eventName));

        // Built from the inside out: the field names the object and member, the value wraps the
        // field, the parameter wraps the value, and the finished parameter joins the payload's
        // list. Each object's constructor is called by hand after allocation.
        auto* field = static_cast<TrackedField*>(managed::ObjectNew(managed::ClassOf<TrackedField>()));
        TrackedField_ctor(field, nullptr);
        TrackedField_set_target(field, target);
        field->m_Path = managed::StringNew(memberPath);
        auto* value = static_cast<TrackedValue*>(managed::ObjectNew(managed::ClassOf<TrackedValue>()));
        TrackedValue_ctor(value);
        // Marks the value as coming from the tracked member that m_Target supplies.
        value->m_ValueSource = int32_t(ValueSource::TrackedMember);
        value->m_Target = field;
        auto* parameter = static_cast<TrackerParam*>(managed::ObjectNew(managed::ClassOf<TrackerParam>()));
        TrackerParam_ctorName(parameter, managed::StringNew(parameterName));
        parameter->m_RequirementType = kTrackerParamRequired;
        parameter->m_Value = value;
        managed::ListAddRaw(TrackerNotNull(TrackerPayload_get_parameters(payload))->m_Parameters, &parameter);
    }

    // The handles are local to this translation unit, so other code reaches them through these
    // getters, which return null until the classes are declared.
    managed::Class* AnalyticsEventTrackerClass() { return g_AnalyticsEventTrackerClass; }
    managed::Class* TrackerTriggerClass() { return g_TrackerTriggerClass; }
    managed::Class* TrackerRuleClass() { return g_TrackerRuleClass; }
}

void DeclareAnalyticsEventTrackerClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::Analytics;
    constexpr const char* ns = "VeltoEngine.Analytics";
    Class* systemObject = GetCoreClass("System", "Object");
    Class* ienumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");
    Class* trackedField = ClassOf<TrackedField>();
    Class* trackedValue = ClassOf<TrackedValue>();
    Class* payload = ClassOf<TrackerPayload>();
    // Private fields are stored when they carry the attribute, as a script's would be.
    Class* serializeField = ClassFromName(ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "SerializeField");

    // The enums are declared ahead of the classes because the field and return types further down
    // need their class handles.
    auto kind = DeclareEnum<TriggerKind>(image, ns, "TriggerKind");
    kind.Constant("Lifecycle", TriggerKind::Lifecycle, kind.Get());
    kind.Constant("Timer", TriggerKind::Timer, kind.Get());
    auto moment = DeclareEnum<LifecycleMoment>(image, ns, "LifecycleMoment");
    for (const auto& [name, value] : {std::pair{"None", LifecycleMoment::None}, std::pair{"Awake", LifecycleMoment::Awake},
                                      std::pair{"Start", LifecycleMoment::Start}, std::pair{"OnEnable", LifecycleMoment::OnEnable},
                                      std::pair{"OnDisable", LifecycleMoment::OnDisable},
                                      std::pair{"OnApplicationPause", LifecycleMoment::OnApplicationPause},
                                      std::pair{"OnApplicationUnpause", LifecycleMoment::OnApplicationUnpause},
                                      std::pair{"OnDestroy", LifecycleMoment::OnDestroy}})
        moment.Constant(name, value, moment.Get());
    auto combination = DeclareEnum<RuleCombination>(image, ns, "RuleCombination");
    combination.Constant("All", RuleCombination::All, combination.Get());
    combination.Constant("Any", RuleCombination::Any, combination.Get());
    combination.Constant("None", RuleCombination::None, combination.Get());
    auto op = DeclareEnum<RuleOperator>(image, ns, "RuleOperator");
    for (const auto& [name, value] : {std::pair{"Equal", RuleOperator::Equal}, std::pair{"NotEqual", RuleOperator::NotEqual},
                                      std::pair{"GreaterThan", RuleOperator::GreaterThan},
                                      std::pair{"GreaterThanOrEqual", RuleOperator::GreaterThanOrEqual},
                                      std::pair{"LessThan", RuleOperator::LessThan}, std::pair{"LessThanOrEqual", RuleOperator::LessThanOrEqual},
                                      std::pair{"Between", RuleOperator::Between}, std::pair{"BetweenOrEqual", RuleOperator::BetweenOrEqual}})
        op.Constant(name, value, op.Get());

    // All four classes are created before fields are added, since the fields refer to one another:
    // the tracker holds a trigger, the trigger a rule list, and that a List of rules.
    auto rule = DeclareClass<TrackerRule>(image, ns, "TrackerRule", systemObject, kClassPublic | kClassSerializable);
    g_TrackerRuleClass = rule.Get();
    auto list = DeclareClass<TrackerRuleList>(image, ns, "TrackerRuleList", systemObject, kClassPublic | kClassSerializable);
    g_TrackerRuleListClass = list.Get();
    // The generic List is closed over TrackerRule, so g_TrackerRuleClass must already be set; the
    // constructor of TrackerTrigger later allocates from this handle.
    g_TrackerRuleListOfClass = ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &g_TrackerRuleClass, 1);
    auto trigger = DeclareClass<TrackerTrigger>(image, ns, "TrackerTrigger", systemObject, kClassPublic | kClassSerializable);
    g_TrackerTriggerClass = trigger.Get();
    auto tracker = DeclareClass<AnalyticsEventTracker>(image, ns, "AnalyticsEventTracker", ClassOf<MonoBehaviour>());
    g_AnalyticsEventTrackerClass = tracker.Get();

    rule.FieldOf("m_Target", &TrackerRule::m_Target, TypeRef{trackedField}, kFieldPrivate).Attribute(serializeField);
    rule.FieldOf("m_Operator", &TrackerRule::m_Operator, TypeRef{op.Get()}, kFieldPrivate).Attribute(serializeField);
    rule.FieldOf("m_Value", &TrackerRule::m_Value, TypeRef{trackedValue}, kFieldPrivate).Attribute(serializeField);
    rule.FieldOf("m_Value2", &TrackerRule::m_Value2, TypeRef{trackedValue}, kFieldPrivate).Attribute(serializeField);
    // Two overloads share the managed name Test and differ in their parameters: the first also
    // hands back the error flag and the message.
    rule.InstanceMethod<&TrackerRuleTestOutThunk>("Test");
    rule.InstanceMethod<&TrackerRuleTestThunk>("Test");

    list.FieldOf("m_Rules", &TrackerRuleList::m_Rules, TypeRef{g_TrackerRuleListOfClass}, kFieldPrivate).Attribute(serializeField);

    trigger.Field("m_Expanded", &TrackerTrigger::m_Expanded, kFieldPrivate).Attribute(serializeField);
    trigger.FieldOf("m_Kind", &TrackerTrigger::m_Kind, TypeRef{kind.Get()}, kFieldPrivate).Attribute(serializeField);
    trigger.FieldOf("m_LifecycleMoment", &TrackerTrigger::m_LifecycleMoment, TypeRef{moment.Get()}, kFieldPrivate).Attribute(serializeField);
    trigger.Field("m_ApplyRules", &TrackerTrigger::m_ApplyRules, kFieldPrivate).Attribute(serializeField);
    trigger.FieldOf("m_Rules", &TrackerTrigger::m_Rules, TypeRef{list.Get()}, kFieldPrivate).Attribute(serializeField);
    trigger.FieldOf("m_Combination", &TrackerTrigger::m_Combination, TypeRef{combination.Get()}, kFieldPrivate).Attribute(serializeField);
    trigger.Field("m_InitTime", &TrackerTrigger::m_InitTime, kFieldPrivate).Attribute(serializeField);
    trigger.Field("m_RepeatTime", &TrackerTrigger::m_RepeatTime, kFieldPrivate).Attribute(serializeField);
    trigger.Field("m_Repetitions", &TrackerTrigger::m_Repetitions, kFieldPrivate).Attribute(serializeField);
    // The managed name has no m_ prefix, unlike the trigger's other fields; a lookup by name must
    // use this spelling.
    trigger.Field("repetitionCount", &TrackerTrigger::m_RepetitionCount, kFieldPrivate).Attribute(serializeField);
    // Registered so that an instance created from managed code gets the same defaults and rule
    // list as one from TrackerTrigger_New.
    trigger.InstanceMethod<&TrackerTrigger_ctor>(".ctor");
    trigger.InstanceMethod<&TrackerTrigger_get_initTime>("get_initTime");
    trigger.InstanceMethod<&TrackerTrigger_set_initTime>("set_initTime");
    trigger.InstanceMethod<&TrackerTrigger_get_repeatTime>("get_repeatTime");
    trigger.InstanceMethod<&TrackerTrigger_set_repeatTime>("set_repeatTime");
    trigger.InstanceMethod<&TrackerTrigger_get_repetitions>("get_repetitions");
    trigger.InstanceMethod<&TrackerTrigger_set_repetitions>("set_repetitions");
    trigger.InstanceMethod<&TrackerTrigger_get_triggerType>("get_triggerType").Returns(kind.Get());
    trigger.InstanceMethod<&TrackerTrigger_get_lifecycleEvent>("get_lifecycleEvent").Returns(moment.Get());
    trigger.InstanceMethod<&TrackerTriggerAddRuleThunk>("AddRule");
    trigger.InstanceMethod<&TrackerTrigger_RemoveRule>("RemoveRule");
    trigger.InstanceMethod<&TrackerTrigger_Test>("Test");

    // Public, so unlike the private payload field it needs no attribute to be stored. Both managed
    // names differ from the C++ members.
    tracker.FieldOf("trigger", &AnalyticsEventTracker::m_Trigger, TypeRef{trigger.Get()}, kFieldPublic);
    tracker.FieldOf("payload", &AnalyticsEventTracker::m_Payload, TypeRef{payload}, kFieldPrivate).Attribute(serializeField);
    tracker.InstanceMethod<&AnalyticsEventTracker_ctor>(".ctor");
    tracker.InstanceMethod<&AnalyticsEventTracker_get_payload>("get_payload").Returns(payload);
    tracker.InstanceMethod<&AnalyticsEventTracker_TriggerEvent>("TriggerEvent");
    tracker.InstanceMethod<&AnalyticsEventTracker_SendEvent>("SendEvent", kMethodPrivate);
    // The engine finds its callbacks by name, so they may stay private, but the spelling has to be
    // exact.
    tracker.InstanceMethod<&AnalyticsEventTracker_Awake>("Awake", kMethodPrivate);
    tracker.InstanceMethod<&AnalyticsEventTracker_Start>("Start", kMethodPrivate);
    tracker.InstanceMethod<&AnalyticsEventTracker_OnEnable>("OnEnable", kMethodPrivate);
    tracker.InstanceMethod<&AnalyticsEventTracker_OnDisable>("OnDisable", kMethodPrivate);
    tracker.InstanceMethod<&AnalyticsEventTracker_OnApplicationPause>("OnApplicationPause", kMethodPrivate);
    tracker.InstanceMethod<&AnalyticsEventTracker_OnDestroy>("OnDestroy", kMethodPrivate);
    // Registered by hand through the thunk so that the declared return type is IEnumerator,
    // although the C++ function gives a plain object pointer.
    tracker.RawMethod("TrackerTimer", kMethodPrivate, &detail::InstanceThunk<&TrackerTimerThunk>::Call, {}, TypeRef{ienumerator});
}
