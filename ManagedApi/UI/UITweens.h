#pragma once
// The UI toolkit's tweens, in "VeltoEngine.UI.dll": the colour and float tween records and the
// tween runner, generic over the record, which runs one tween at a time as a coroutine on a script
// component. The coroutine keeps its copy of the record in its iterator frame (on the collected
// heap, scanned), yields null once per frame, and applies clamp01(elapsed / duration) at each
// step; the step that finds the elapsed time not below the duration applies 1.0 and ends.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/Events.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"

namespace VeltoEngine::UI
{
    enum class ColorTweenMode : int32_t
    {
        All = 0,    // all four channels move
        RGB = 1,    // alpha stays the start colour's
        Alpha = 2,  // red, green and blue stay the start colour's
    };

    // VeltoEngine.UI.ColorTween: a value record. m_Target is a ColorTween/ColorTweenCallback (a
    // VeltoEvent<Color>), made by the first AddOnChangedCallback and shared by later copies.
    struct ColorTween
    {
        Events::VeltoEvent1* m_Target;
        Color m_StartColor;
        Color m_TargetColor;
        ColorTweenMode m_TweenMode;
        float m_Duration;
        bool m_IgnoreTimeScale;
    };

    // VeltoEngine.UI.FloatTween: m_Target is a FloatTween/FloatTweenCallback (a VeltoEvent<float>).
    struct FloatTween
    {
        Events::VeltoEvent1* m_Target;
        float m_StartValue;
        float m_TargetValue;
        float m_Duration;
        bool m_IgnoreTimeScale;
    };

    // Nothing without a target; otherwise the start-to-target interpolation at clamp01(percentage)
    // (the colour one keeping the channels its mode keeps) goes to the target event.
    void ColorTween_TweenValue(ColorTween* self, float percentage);
    // Adds the listener (a VeltoAction<Color>) to the target event, made first when missing.
    void ColorTween_AddOnChangedCallback(ColorTween* self, managed::Delegate* callback);
    bool ColorTween_ValidTarget(ColorTween* self);
    void FloatTween_TweenValue(FloatTween* self, float percentage);
    void FloatTween_AddOnChangedCallback(FloatTween* self, managed::Delegate* callback);
    bool FloatTween_ValidTarget(FloatTween* self);

    class TweenRunner : public managed::Object
    {
    public:
        MonoBehaviour* m_CoroutineContainer;  // the script component the tweens run on
        managed::Object* m_Tween;             // the running tween's IEnumerator, or null
    };

    // A new runner of the TweenRunner<ColorTween> or TweenRunner<FloatTween> instance.
    TweenRunner* TweenRunner_New(managed::Class* recordClass);
    void TweenRunner_Init(TweenRunner* self, MonoBehaviour* container);
    // Without a live container: a warning and nothing else. Otherwise stops the running tween (its
    // end value is not applied); on an inactive container applies 1.0 at once, else starts the
    // tween's coroutine on the container, whose first step runs at once.
    void TweenRunner_StartTween(TweenRunner* self, ColorTween info);
    void TweenRunner_StartTween(TweenRunner* self, FloatTween info);
    void TweenRunner_StopTween(TweenRunner* self);
    // The tween coroutine over a copy of the record, not started.
    managed::Iterator TweenRunner_Start(ColorTween info);
    managed::Iterator TweenRunner_Start(FloatTween info);

    managed::Class* TweenRunnerDefinition();
}

void DeclareUITweens(managed::Image* image);
