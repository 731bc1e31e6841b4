/*
 * Moves a colour or a float from a start to a target value over time and reports each step through
 * an event. The records carry the values, the timing and the event; the runner turns a copy of a
 * record into a coroutine on its container and keeps that iterator so that it can stop it. A
 * caller adds its callbacks to the record, calls Init on the runner, then StartTween. Starting
 * replaces the tween in progress, so a runner keeps hold of one tween at a time. The declarations
 * at the end fill the class pointers that creating runners and callbacks depends on.
 */
#include "ManagedApi/UI/UITweens.h"

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        // These three stay null until DeclareUITweens has run, so no runner or callback can be
        // created before that.
        managed::Class* g_TweenRunner = nullptr;
        managed::Class* g_ColorTweenCallback = nullptr;
        managed::Class* g_FloatTweenCallback = nullptr;

        Events::VeltoEvent1* NewCallback(managed::Class* callbackClass)
        {
            // The callback classes are declared without members of their own, so the event base's
            // constructor is run directly on the new object.
            auto* event = static_cast<Events::VeltoEvent1*>(managed::ObjectNew(callbackClass));
            Events::VeltoEventBase_ctor(event);
            return event;
        }

        // The two records as the runner sees them.
        bool IgnoresTimeScale(const ColorTween& tween) { return tween.m_IgnoreTimeScale; }
        bool IgnoresTimeScale(const FloatTween& tween) { return tween.m_IgnoreTimeScale; }
        float DurationOf(const ColorTween& tween) { return tween.m_Duration; }
        float DurationOf(const FloatTween& tween) { return tween.m_Duration; }
        // TweenCoroutine and StartTween reach a record only through these overload pairs; a
        // further record type needs its own version of all four functions.
        bool ValidTarget(ColorTween& tween) { return ColorTween_ValidTarget(&tween); }
        bool ValidTarget(FloatTween& tween) { return FloatTween_ValidTarget(&tween); }
        void TweenValue(ColorTween& tween, float percentage) { ColorTween_TweenValue(&tween, percentage); }
        void TweenValue(FloatTween& tween, float percentage) { FloatTween_TweenValue(&tween, percentage); }

        // The record is taken by value so that the coroutine owns its copy across yields, whatever
        // happens to the caller's. The copy still refers to the same event object. With a duration
        // of 0.25 and steps of 0.1 it reports 0.4, 0.8 and 1 (1.2 clamped), then 1 once more after
        // the loop.
        template <class T>
        managed::Iterator TweenCoroutine(T info)
        {
            if (!ValidTarget(info))
                co_return;
            float elapsed = 0.0f;
            // A zero or negative duration skips the loop, which also keeps the division below from
            // seeing zero; the target value is then reported straight away.
            while (elapsed < DurationOf(info))
            {
                // Time is added before the first report, so the first value already lies one
                // frame's step past the start. The clock is chosen anew each frame from the
                // record's flag.
                elapsed += IgnoresTimeScale(info) ? Time_get_unscaledDeltaTime() : Time_get_deltaTime();
                TweenValue(info, Mathf_Clamp01(elapsed / DurationOf(info)));
                co_yield nullptr;
            }
            // Ends on exactly the target, also when the loop never ran.
            TweenValue(info, 1.0f);
        }

        // Checks the container, stops the previous tween, then either finishes at once or starts
        // the coroutine. The order matters: without a container there is nothing to stop or start
        // a coroutine on, so that case leaves before StopTween.
        template <class T>
        void StartTween(TweenRunner* self, T& info)
        {
            if (Object_op_Equality(self->m_CoroutineContainer, nullptr))
            {
                Debug_LogWarningMessage(managed::StringNew("A tween runner has no script component to run its tween on: call Init first."));
                return;
            }
            TweenRunner_StopTween(self);
            // On an inactive game object no coroutine is started: the listeners get the final
            // value immediately, and m_Tween stays null after the stop above.
            if (!GameObject_get_activeInHierarchy(Component_get_gameObject(self->m_CoroutineContainer)))
            {
                TweenValue(info, 1.0f);
                return;
            }
            // Stored before it is started, so that a listener calling StopTween while
            // StartCoroutine is still running finds this tween. StopTween must later pass this
            // same iterator.
            self->m_Tween = TweenCoroutine(info).Get();
            (void)MonoBehaviour_StartCoroutine(self->m_CoroutineContainer, self->m_Tween);
        }

        // The generic definition's code dispatches on the instance's record class.
        managed::Class* RecordClassOf(managed::Method* method)
        {
            // The method belongs to the inflated runner class, whose single generic argument is
            // the record class. The bare definition has no such argument and raises instead.
            managed::Class* runner = managed::MethodGetClass(method);
            if (!managed::ClassIsInflated(runner))
                managed::RaiseByName("System", "InvalidOperationException", "A generic definition runs no tween.");
            return managed::ClassGetGenericArgument(runner, 0);
        }
        void StartTweenThunk(managed::Method* method, void* target, void** args, void*)
        {
            // args[0] points at the record itself, and its layout follows from the record class.
            // Every class other than ColorTween is read as a FloatTween, so a third record type
            // needs a branch here and in StartThunk.
            auto* self = static_cast<TweenRunner*>(static_cast<managed::Object*>(target));
            if (RecordClassOf(method) == managed::ClassOf<ColorTween>())
                TweenRunner_StartTween(self, *static_cast<ColorTween*>(args[0]));
            else
                TweenRunner_StartTween(self, *static_cast<FloatTween*>(args[0]));
        }
        // Start is declared static, so the target is ignored; the result slot receives the
        // iterator as an object reference.
        void StartThunk(managed::Method* method, void*, void** args, void* result)
        {
            managed::Iterator iterator = RecordClassOf(method) == managed::ClassOf<ColorTween>() ? TweenRunner_Start(*static_cast<ColorTween*>(args[0]))
                                                                                                 : TweenRunner_Start(*static_cast<FloatTween*>(args[0]));
            *static_cast<managed::Object**>(result) = iterator.Get();
        }

        // Nothing to set up: Init supplies the container and StartTween the iterator.
        // TweenRunner_New does not call this, so set-up added here would not reach runners made
        // there.
        void TweenRunnerConstruct(TweenRunner*) {}

        // Accessors of the records' fields, for the managed declarations.
        Color ColorTween_get_startColor(ColorTween* self) { return self->m_StartColor; }
        void ColorTween_set_startColor(ColorTween* self, Color value) { self->m_StartColor = value; }
        Color ColorTween_get_targetColor(ColorTween* self) { return self->m_TargetColor; }
        void ColorTween_set_targetColor(ColorTween* self, Color value) { self->m_TargetColor = value; }
        ColorTweenMode ColorTween_get_tweenMode(ColorTween* self) { return self->m_TweenMode; }
        void ColorTween_set_tweenMode(ColorTween* self, ColorTweenMode value) { self->m_TweenMode = value; }
        float ColorTween_get_duration(ColorTween* self) { return self->m_Duration; }
        // Stored unchecked; TweenCoroutine copes with zero and negative durations.
        void ColorTween_set_duration(ColorTween* self, float value) { self->m_Duration = value; }
        bool ColorTween_get_ignoreTimeScale(ColorTween* self) { return self->m_IgnoreTimeScale; }
        void ColorTween_set_ignoreTimeScale(ColorTween* self, bool value) { self->m_IgnoreTimeScale = value; }
        float FloatTween_get_startValue(FloatTween* self) { return self->m_StartValue; }
        void FloatTween_set_startValue(FloatTween* self, float value) { self->m_StartValue = value; }
        float FloatTween_get_targetValue(FloatTween* self) { return self->m_TargetValue; }
        void FloatTween_set_targetValue(FloatTween* self, float value) { self->m_TargetValue = value; }
        float FloatTween_get_duration(FloatTween* self) { return self->m_Duration; }
        void FloatTween_set_duration(FloatTween* self, float value) { self->m_Duration = value; }
        bool FloatTween_get_ignoreTimeScale(FloatTween* self) { return self->m_IgnoreTimeScale; }
        void FloatTween_set_ignoreTimeScale(FloatTween* self, bool value) { self->m_IgnoreTimeScale = value; }
    }

    // Interpolates all four channels, then puts back the start's channels that the mode leaves
    // out. From (1, 0, 0, 1) to (0, 0, 1, 0) at 0.25, All gives (0.75, 0, 0.25, 0.75), RGB gives
    // (0.75, 0, 0.25, 1) and Alpha gives (1, 0, 0, 0.75).
    void ColorTween_TweenValue(ColorTween* self, float percentage)
    {
        if (!ColorTween_ValidTarget(self))
            return;
        Color value = Color_Lerp(self->m_StartColor, self->m_TargetColor, percentage);
        if (self->m_TweenMode == ColorTweenMode::Alpha)
        {
            value.r = self->m_StartColor.r;
            value.g = self->m_StartColor.g;
            value.b = self->m_StartColor.b;
        }
        else if (self->m_TweenMode == ColorTweenMode::RGB)
        {
            value.a = self->m_StartColor.a;
        }
        Events::VeltoEvent1_InvokeWith(self->m_Target, value);
    }

    // Creates the event on first use. Add the first callback before handing the record to
    // StartTween: a copy made while m_Target is null never gains an event, and its coroutine ends
    // at once. Copies made later share the event, so callbacks added afterwards reach them too.
    void ColorTween_AddOnChangedCallback(ColorTween* self, managed::Delegate* callback)
    {
        if (self->m_Target == nullptr)
            self->m_Target = NewCallback(g_ColorTweenCallback);
        Events::VeltoEvent1_AddListener(self->m_Target, callback);
    }

    // True once a callback has been added; it tells that the event exists, not that it still has
    // listeners.
    bool ColorTween_ValidTarget(ColorTween* self) { return self->m_Target != nullptr; }

    void FloatTween_TweenValue(FloatTween* self, float percentage)
    {
        if (!FloatTween_ValidTarget(self))
            return;
        // From 2 to 6, a percentage of 0.25 reports 3.
        Events::VeltoEvent1_InvokeWith(self->m_Target, Mathf_Lerp(self->m_StartValue, self->m_TargetValue, percentage));
    }

    // Follows the same rule as the colour version: the event must exist before the record is
    // copied.
    void FloatTween_AddOnChangedCallback(FloatTween* self, managed::Delegate* callback)
    {
        if (self->m_Target == nullptr)
            self->m_Target = NewCallback(g_FloatTweenCallback);
        Events::VeltoEvent1_AddListener(self->m_Target, callback);
    }

    bool FloatTween_ValidTarget(FloatTween* self) { return self->m_Target != nullptr; }

    // The record class must be that of ColorTween or FloatTween, the two the thunks can read.
    TweenRunner* TweenRunner_New(managed::Class* recordClass)
    {
        return static_cast<TweenRunner*>(managed::ObjectNew(managed::ClassInflate(g_TweenRunner, &recordClass, 1)));
    }

    // Call StopTween before changing the container: a stop goes to the current container, not to
    // the one the tween was started on.
    void TweenRunner_Init(TweenRunner* self, MonoBehaviour* container) { self->m_CoroutineContainer = container; }
    void TweenRunner_StartTween(TweenRunner* self, ColorTween info) { StartTween(self, info); }
    void TweenRunner_StartTween(TweenRunner* self, FloatTween info) { StartTween(self, info); }

    // Reports no value, so the listeners keep the last one they received. It may be called at any
    // time, since without a stored tween it does nothing.
    void TweenRunner_StopTween(TweenRunner* self)
    {
        if (self->m_Tween == nullptr)
            return;
        MonoBehaviour_StopCoroutine(self->m_CoroutineContainer, self->m_Tween);
        self->m_Tween = nullptr;
    }

    // Only builds the iterator: it is neither started nor stored in m_Tween, so StopTween does not
    // know of it.
    managed::Iterator TweenRunner_Start(ColorTween info) { return TweenCoroutine(info); }
    managed::Iterator TweenRunner_Start(FloatTween info) { return TweenCoroutine(info); }

    managed::Class* TweenRunnerDefinition() { return g_TweenRunner; }
}

// The generic event and action definitions must exist already, as they are inflated here. Within
// the function each type is declared before the fields and methods that name it.
void DeclareUITweens(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    const uint32_t record = kClassPublic | kClassSealed | kClassSerializable;
    const uint32_t nested = kClassNestedPublic | kClassSerializable;
    // Kept in locals because ClassInflate takes the address of its argument list, here a list of
    // one.
    Class* colorClass = ClassOf<Color>();
    Class* single = ClassOf<float>();

    auto mode = DeclareEnum<ColorTweenMode>(image, ns, "ColorTweenMode");
    mode.Constant("All", ColorTweenMode::All, mode.Get());
    mode.Constant("RGB", ColorTweenMode::RGB, mode.Get());
    mode.Constant("Alpha", ColorTweenMode::Alpha, mode.Get());

    auto color = DeclareValueType<ColorTween>(image, ns, "ColorTween", record);
    // The callback class is nested in the record, and the record's m_Target has the callback's
    // type. So the record is declared first, then the callback, then the fields.
    g_ColorTweenCallback = DeclareDerivedClass(image, ns, "ColorTweenCallback", ClassInflate(Events::VeltoEvent1Definition(), &colorClass, 1), nested,
                                               color.Get())
                               .Get();
    // The managed type is given explicitly, because native code handles the event as a plain
    // VeltoEvent1, which does not name the nested class.
    color.FieldOf("m_Target", &ColorTween::m_Target, TypeRef{g_ColorTweenCallback}, kFieldPrivate);
    color.Field("m_StartColor", &ColorTween::m_StartColor, kFieldPrivate);
    color.Field("m_TargetColor", &ColorTween::m_TargetColor, kFieldPrivate);
    color.Field("m_TweenMode", &ColorTween::m_TweenMode, kFieldPrivate);
    color.Field("m_Duration", &ColorTween::m_Duration, kFieldPrivate);
    color.Field("m_IgnoreTimeScale", &ColorTween::m_IgnoreTimeScale, kFieldPrivate);
    color.InstanceMethod<&ColorTween_get_startColor>("get_startColor");
    color.InstanceMethod<&ColorTween_set_startColor>("set_startColor");
    color.InstanceMethod<&ColorTween_get_targetColor>("get_targetColor");
    color.InstanceMethod<&ColorTween_set_targetColor>("set_targetColor");
    color.InstanceMethod<&ColorTween_get_tweenMode>("get_tweenMode");
    color.InstanceMethod<&ColorTween_set_tweenMode>("set_tweenMode");
    color.InstanceMethod<&ColorTween_get_duration>("get_duration");
    color.InstanceMethod<&ColorTween_set_duration>("set_duration");
    color.InstanceMethod<&ColorTween_get_ignoreTimeScale>("get_ignoreTimeScale");
    color.InstanceMethod<&ColorTween_set_ignoreTimeScale>("set_ignoreTimeScale");
    color.InstanceMethod<&ColorTween_TweenValue>("TweenValue");
    // The native parameter is an untyped delegate; Param gives managed callers the exact action
    // type, taking a Color.
    color.InstanceMethod<&ColorTween_AddOnChangedCallback>("AddOnChangedCallback")
        .Param(0, ClassInflate(Events::VeltoAction1Definition(), &colorClass, 1));
    // These two names share the property getters' functions, so both spellings give the same
    // answer.
    color.InstanceMethod<&ColorTween_get_ignoreTimeScale>("GetIgnoreTimescale");
    color.InstanceMethod<&ColorTween_get_duration>("GetDuration");
    color.InstanceMethod<&ColorTween_ValidTarget>("ValidTarget");

    auto number = DeclareValueType<FloatTween>(image, ns, "FloatTween", record);
    g_FloatTweenCallback = DeclareDerivedClass(image, ns, "FloatTweenCallback", ClassInflate(Events::VeltoEvent1Definition(), &single, 1), nested,
                                               number.Get())
                               .Get();
    number.FieldOf("m_Target", &FloatTween::m_Target, TypeRef{g_FloatTweenCallback}, kFieldPrivate);
    number.Field("m_StartValue", &FloatTween::m_StartValue, kFieldPrivate);
    number.Field("m_TargetValue", &FloatTween::m_TargetValue, kFieldPrivate);
    number.Field("m_Duration", &FloatTween::m_Duration, kFieldPrivate);
    number.Field("m_IgnoreTimeScale", &FloatTween::m_IgnoreTimeScale, kFieldPrivate);
    number.InstanceMethod<&FloatTween_get_startValue>("get_startValue");
    number.InstanceMethod<&FloatTween_set_startValue>("set_startValue");
    number.InstanceMethod<&FloatTween_get_targetValue>("get_targetValue");
    number.InstanceMethod<&FloatTween_set_targetValue>("set_targetValue");
    number.InstanceMethod<&FloatTween_get_duration>("get_duration");
    number.InstanceMethod<&FloatTween_set_duration>("set_duration");
    number.InstanceMethod<&FloatTween_get_ignoreTimeScale>("get_ignoreTimeScale");
    number.InstanceMethod<&FloatTween_set_ignoreTimeScale>("set_ignoreTimeScale");
    number.InstanceMethod<&FloatTween_TweenValue>("TweenValue");
    number.InstanceMethod<&FloatTween_AddOnChangedCallback>("AddOnChangedCallback").Param(0, ClassInflate(Events::VeltoAction1Definition(), &single, 1));
    number.InstanceMethod<&FloatTween_get_ignoreTimeScale>("GetIgnoreTimescale");
    number.InstanceMethod<&FloatTween_get_duration>("GetDuration");
    number.InstanceMethod<&FloatTween_ValidTarget>("ValidTarget");

    const TypeRef t0 = GenericParameter(0);
    // The suffix and the last argument both state one generic parameter and must agree.
    auto runner = DeclareClass<TweenRunner>(image, ns, "TweenRunner`1", nullptr, kClassPublic, nullptr, 1);
    g_TweenRunner = runner.Get();
    runner.Field("m_CoroutineContainer", &TweenRunner::m_CoroutineContainer, kFieldFamily);
    runner.FieldOf("m_Tween", &TweenRunner::m_Tween, TypeRef{ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator")}, kFieldFamily);
    runner.InstanceMethod<&TweenRunnerConstruct>(".ctor");
    runner.InstanceMethod<&TweenRunner_Init>("Init");
    // Declared raw because the thunk needs the calling method to find out which record type the
    // instance has; t0 stands for that type in the signature.
    runner.RawMethod("StartTween", kMethodPublic, &StartTweenThunk, {t0}, TypeRef{GetCoreClass("System", "Void")});
    runner.InstanceMethod<&TweenRunner_StopTween>("StopTween");
    runner.RawMethod("Start", kMethodPrivate | kMethodStatic, &StartThunk, {t0}, TypeRef{ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator")});
    // The two instances the toolkit carries.
    Class* records[] = {color.Get(), number.Get()};
    // The resulting classes are not kept; TweenRunner_New asks for its instance again by record
    // class.
    for (Class* recordClass : records)
        (void)ClassInflate(g_TweenRunner, &recordClass, 1);
}
