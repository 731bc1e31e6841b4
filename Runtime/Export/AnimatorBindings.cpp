// The internal calls of the managed Animator ("VeltoEngine.AnimationModule.dll"): the playback
// speed, whether any animation output is bound, and setting or resetting a trigger by name. Each
// takes the managed Animator first; a null or destroyed one raises a NullReferenceException.
#include "Runtime/Animation/Animator.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace animator_bindings
{
    Animator& AnimatorOf(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<Animator>(self); }

    uint32_t NameID(ScriptingStringPtr name) { return jorvane::AnimatorStringToHash(ScriptingStringToCoreString(name).c_str()); }

    void SetSpeed(ScriptingObjectPtr self, float value) { AnimatorOf(self).SetSpeed(value); }
    bool GetHasBoundPlayables(ScriptingObjectPtr self) { return AnimatorOf(self).HasBoundPlayables(); }
    // Unknown names and type mismatches change nothing; the status is not reported.
    void SetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
    {
        Animator& animator = AnimatorOf(self);
        (void)animator.SetTrigger(NameID(name));
    }
    void ResetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
    {
        Animator& animator = AnimatorOf(self);
        (void)animator.ResetTrigger(NameID(name));
    }

    void Register()
    {
        RegisterInternalCallFunction("VeltoEngine.Animator::set_speed", &SetSpeed);
        RegisterInternalCallFunction("VeltoEngine.Animator::get_hasBoundPlayables", &GetHasBoundPlayables);
        RegisterInternalCallFunction("VeltoEngine.Animator::SetTriggerString", &SetTriggerString);
        RegisterInternalCallFunction("VeltoEngine.Animator::ResetTriggerString", &ResetTriggerString);
    }
    const InternalCallRegistration registration(&Register);
}
