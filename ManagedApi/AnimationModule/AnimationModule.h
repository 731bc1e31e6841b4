#pragma once
// The animation module's managed classes, "VeltoEngine.AnimationModule.dll": the legacy Animation
// component with its AnimationState entries and their enumerator, AnimationClip's length, the
// AnimationEvent record, and the other classes of the module's class table (declared without
// members here). Each member that reaches the engine resolves its internal call by full name with
// the parameter list; each instance member refuses a null receiver with System.NullReferenceException.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/RuntimeSupport.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"

namespace VeltoEngine
{
    enum class PlayMode : int32_t
    {
        StopSameLayer = 0,
        StopAll = 4,
    };

    class AnimationClip : public Object
    {
    };
    class AnimationState : public TrackedReference
    {
    };
    class Animation : public Behaviour
    {
    };
    // Walks an Animation's states for a foreach; the count is read afresh at every step.
    class AnimationStateEnumerator : public managed::Object
    {
    public:
        Animation* m_Outer;
        int32_t m_CurrentIndex;
    };
    // An event of a clip as scripts receive it.
    class AnimationEvent : public managed::Object
    {
    public:
        float m_Time;
        managed::String* m_FunctionName;
        managed::String* m_StringParameter;
        Object* m_ObjectReferenceParameter;
        float m_FloatParameter;
        int32_t m_IntParameter;
        int32_t m_MessageOptions;
        int32_t m_Source;
        AnimationState* m_StateSender;
    };

    bool Animation_Play(Animation* self);
    bool Animation_Play(Animation* self, PlayMode mode);
    void Animation_Stop(Animation* self);
    AnimationState* Animation_get_Item(Animation* self, managed::String* name);
    AnimationStateEnumerator* Animation_GetEnumerator(Animation* self);
    void Animation_set_clip(Animation* self, AnimationClip* clip);
    // The internal calls behind them.
    bool Animation_PlayDefaultAnimation(Animation* self, PlayMode mode);
    void Animation_INTERNAL_CALL_Stop(Animation* self);
    AnimationState* Animation_GetState(Animation* self, managed::String* name);
    AnimationState* Animation_GetStateAtIndex(Animation* self, int32_t index);
    int32_t Animation_GetStateCount(Animation* self);

    bool AnimationStateEnumerator_MoveNext(AnimationStateEnumerator* self);
    managed::Object* AnimationStateEnumerator_get_Current(AnimationStateEnumerator* self);
    void AnimationStateEnumerator_Reset(AnimationStateEnumerator* self);

    void AnimationState_set_time(AnimationState* self, float value);
    void AnimationState_set_speed(AnimationState* self, float value);
    float AnimationClip_get_length(AnimationClip* self);

    // Time 0, the function name and the string parameter empty, the rest zero.
    AnimationEvent* AnimationEvent_New();
    // The conversion of a record that crosses to native code by value: an AnimationEvent cannot be
    // converted (it holds a reference to its state), so this raises
    // System.Runtime.InteropServices.MarshalDirectiveException.
    [[noreturn]] void AnimationEvent_MarshalToNative(AnimationEvent* event);
}

// Declares "VeltoEngine.AnimationModule.dll" with the managed runtime (once).
void RegisterAnimationModuleImage();
