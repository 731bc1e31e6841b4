// The internal calls of the legacy animation API ("VeltoEngine.AnimationModule.dll"): the Animation
// component's default clip, play, stop and states, a state's time and speed, and a clip's length.
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/LegacyAnimation.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace animation_bindings
{
    using jorvane::AnimationClip;
    using jorvane::AnimationState;

    // Resolves managed animation objects to native ones and forwards each call to them. Animation
    // components and clips are resolved by ScriptingObjectToNativeOrThrow, while State reads a
    // state's native pointer straight out of the managed object. States travel the other way
    // through WrapperOf, so GetState and GetStateAtIndex hand script an object that SetTime and
    // SetSpeed later resolve again. Register binds the managed names to these functions and is
    // passed to the registration object at the end.
    Animation& Component(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<Animation>(self); }

    // The state a managed AnimationState stands for; raises when it is gone.
    AnimationState& State(ScriptingObjectPtr self)
    {
        // The native pointer lies kScriptingWrapperCachedPtrOffset bytes into the managed object.
        // The read checks no type, so only a managed AnimationState may come here. A null self
        // skips the read and ends in the same exception as a cleared pointer.
        AnimationState* state = self != nullptr ? *reinterpret_cast<AnimationState**>(reinterpret_cast<char*>(self) + kScriptingWrapperCachedPtrOffset) : nullptr;
        if (state == nullptr)
            RaiseNullReferenceException("GetRef");
        return *state;
    }

    ScriptingObjectPtr WrapperOf(AnimationState* state)
    {
        // The class table supplies the managed type for the wrapper. Without it, or without a
        // state, script gets null and no exception.
        AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
        if (state == nullptr || classes == nullptr)
            return nullptr;
        // The handle is passed by address, so the link between a state and its wrapper is kept in
        // the state itself.
        return GetOrCreateTrackedReferenceWrapper(&state->GetScriptingHandle(), classes->animationState);
    }

    void SetClip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
    {
        Animation& animation = Component(self);
        // The receiver is resolved before the clip is looked at, so a dead component raises
        // whatever the clip is.
        animation.SetClip(dynamic_engine_cast<AnimationClip>(ScriptingObjectGetCachedPtr(clip)));
    }
    void Stop(ScriptingObjectPtr self) { Component(self).StopAll(); }
    bool PlayDefaultAnimation(ScriptingObjectPtr self, int32_t mode) { return Component(self).PlayDefaultAnimation(mode); }
    ScriptingObjectPtr GetState(ScriptingObjectPtr self, ScriptingStringPtr name)
    {
        Animation& animation = Component(self);
        return WrapperOf(animation.GetState(ScriptingStringToCoreString(name)));
    }
    ScriptingObjectPtr GetStateAtIndex(ScriptingObjectPtr self, int32_t index)
    {
        Animation& animation = Component(self);
        // With 3 states, indices 0 to 2 pass, while -1 and 3 raise before the native lookup.
        if (index < 0 || index >= animation.GetStateCount())
            RaiseVeltoException("Animation State out of bounds!");
        return WrapperOf(animation.GetStateAtIndex(index));
    }
    int32_t GetStateCount(ScriptingObjectPtr self) { return Component(self).GetStateCount(); }
    void SetTime(ScriptingObjectPtr self, float value) { State(self).SetTime(value); }
    void SetSpeed(ScriptingObjectPtr self, float value) { State(self).SetSpeed(value); }
    // The length is the clip's end time as it stands; no start time is subtracted.
    float GetLength(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<AnimationClip>(self).GetEndTime(); }

    void Register()
    {
        RegisterInternalCallFunction("VeltoEngine.Animation::set_clip", &SetClip);
        RegisterInternalCallFunction("VeltoEngine.Animation::INTERNAL_CALL_Stop", &Stop);
        RegisterInternalCallFunction("VeltoEngine.Animation::PlayDefaultAnimation", &PlayDefaultAnimation);
        RegisterInternalCallFunction("VeltoEngine.Animation::GetState", &GetState);
        RegisterInternalCallFunction("VeltoEngine.Animation::GetStateAtIndex", &GetStateAtIndex);
        RegisterInternalCallFunction("VeltoEngine.Animation::GetStateCount", &GetStateCount);
        RegisterInternalCallFunction("VeltoEngine.AnimationState::set_time", &SetTime);
        RegisterInternalCallFunction("VeltoEngine.AnimationState::set_speed", &SetSpeed);
        RegisterInternalCallFunction("VeltoEngine.AnimationClip::get_length", &GetLength);
    }
    const InternalCallRegistration registration(&Register);
}
