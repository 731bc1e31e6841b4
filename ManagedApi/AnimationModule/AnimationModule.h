#pragma once
// The animation module's managed classes, "VeltoEngine.AnimationModule.dll": the legacy Animation
// component with its AnimationState entries and their enumerator, AnimationClip's length, the
// AnimationEvent record, the Animator's triggers, speed and bound-playables query, the override
// controller's invalidation hook, the playable wrappers, and the other classes of the module's class
// table (declared without members here). Each member that reaches the engine resolves its internal call by full name with
// the parameter list; each instance member refuses a null receiver with System.NullReferenceException.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/PlayableApi.h"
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

    class Animator : public Behaviour
    {
    };
    class RuntimeAnimatorController : public Object
    {
    };
    // An override controller keeps the delegate its owner asked to hear of invalidations through.
    class AnimatorOverrideController : public RuntimeAnimatorController
    {
    public:
        managed::Delegate* OnOverrideControllerDirty;  // parameterless; null when unset
    };

    // The trigger parameter of that name is set or cleared; the name goes to the engine as it is,
    // which turns it into the parameter's id.
    void Animator_SetTrigger(Animator* self, managed::String* name);
    void Animator_ResetTrigger(Animator* self, managed::String* name);
    void Animator_set_speed(Animator* self, float value);
    bool Animator_get_hasBoundPlayables(Animator* self);
    // The internal calls behind the two trigger members.
    void Animator_SetTriggerString(Animator* self, managed::String* name);
    void Animator_ResetTriggerString(Animator* self, managed::String* name);

    // What the engine calls by name when an override controller becomes dirty: runs the
    // controller's dirty delegate when one is set. A null controller raises NullReferenceException.
    void AnimatorOverrideController_OnInvalidateOverrideController(AnimatorOverrideController* controller);

    // The animator a UI control drives, in the shape of the UI toolkit's service record: the
    // Animator on the game object (null when it has none), and the three members above on it.
    Behaviour* Animator_FindOnGameObject(GameObject* gameObject);
    bool Animator_HasBoundPlayablesOf(Behaviour* animator);
    void Animator_SetTriggerOf(Behaviour* animator, managed::String* name);
    void Animator_ResetTriggerOf(Behaviour* animator, managed::String* name);

    // The value types that wrap a playable of the animation module (a node handle, or for the output
    // an output handle). Three kinds of wrapper: plain ones only hand out and compare their handle;
    // validating ones are built from a handle, refuse a valid handle of another playable type with
    // System.InvalidCastException ("Incompatible playable handle type.") and have a null instance;
    // the settable one takes its handle once through AssignHandle, which refuses a second valid one
    // with System.InvalidOperationException ("The wrapper already holds a valid playable handle.").
    namespace Animations
    {
        struct AnimationMixerPlayable  // plain
        {
            PlayableHandle m_Handle;
        };
        struct AnimationLayerMixerPlayable  // plain
        {
            PlayableHandle m_Handle;
        };
        struct AnimationPlayableOutput  // plain
        {
            PlayableOutputHandle m_Handle;
        };
        struct AnimationClipPlayable  // validating
        {
            PlayableHandle m_Handle;
        };
        struct AnimationOffsetPlayable  // validating
        {
            PlayableHandle m_Handle;
        };
        struct AnimatorControllerPlayable  // settable
        {
            PlayableHandle m_Handle;
        };
        struct AnimationMotionXToDeltaPlayable  // no operations
        {
            PlayableHandle m_Handle;
        };

        PlayableHandle AnimationMixerPlayable_GetPlayableHandle(AnimationMixerPlayable* self);
        bool AnimationMixerPlayable_Equals(AnimationMixerPlayable* self, AnimationMixerPlayable other);
        PlayableHandle AnimationLayerMixerPlayable_GetPlayableHandle(AnimationLayerMixerPlayable* self);
        bool AnimationLayerMixerPlayable_Equals(AnimationLayerMixerPlayable* self, AnimationLayerMixerPlayable other);
        PlayableOutputHandle AnimationPlayableOutput_GetPlayableHandle(AnimationPlayableOutput* self);
        bool AnimationPlayableOutput_Equals(AnimationPlayableOutput* self, AnimationPlayableOutput other);

        void AnimationClipPlayable_ctor(AnimationClipPlayable* self, PlayableHandle handle);
        PlayableHandle AnimationClipPlayable_GetPlayableHandle(AnimationClipPlayable* self);
        bool AnimationClipPlayable_Equals(AnimationClipPlayable* self, AnimationClipPlayable other);
        AnimationClipPlayable AnimationClipPlayable_get_Null();
        void AnimationOffsetPlayable_ctor(AnimationOffsetPlayable* self, PlayableHandle handle);
        PlayableHandle AnimationOffsetPlayable_GetPlayableHandle(AnimationOffsetPlayable* self);
        // The two values compared as values: same type and same fields.
        bool AnimationOffsetPlayable_Equals(AnimationOffsetPlayable* self, AnimationOffsetPlayable other);
        AnimationOffsetPlayable AnimationOffsetPlayable_get_Null();

        void AnimatorControllerPlayable_ctor(AnimatorControllerPlayable* self, PlayableHandle handle);
        void AnimatorControllerPlayable_AssignHandle(AnimatorControllerPlayable* self, PlayableHandle handle);
        PlayableHandle AnimatorControllerPlayable_GetPlayableHandle(AnimatorControllerPlayable* self);
        bool AnimatorControllerPlayable_Equals(AnimatorControllerPlayable* self, AnimatorControllerPlayable other);
        AnimatorControllerPlayable AnimatorControllerPlayable_get_Null();
    }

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
