// The internal calls of VeltoEngine.MonoBehaviour: coroutines, Invoke, the GUI layout switch and
// the script class name. (The coroutine handle's release is registered by the script manager's layer.)
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace monobehaviour_bindings
{
    // The calls below resolve self before they look at their other arguments, so a bad self is
    // reported even when the rest of the call would do nothing.
    MonoBehaviour& Self(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<MonoBehaviour>(self); }

    ScriptingObjectPtr StartCoroutineManaged(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value)
    {
        MonoBehaviour& behaviour = Self(self);
        // The converter takes the address of the string reference, hence the ampersand. The native
        // copy is a local so that the c_str() pointer stays valid for the whole call below.
        const core::string name = ScriptingStringRefToCoreString(&methodName);
        return behaviour.StartCoroutineManaged(name.c_str(), value);
    }

    // This variant starts from an enumerator object the script has already made, whereas the one
    // above looks a method up by name and can pass it one value.
    ScriptingObjectPtr StartCoroutineManaged2(ScriptingObjectPtr self, ScriptingObjectPtr enumerator) { return Self(self).StartCoroutineManaged2(enumerator); }

    void StopCoroutineManaged(ScriptingObjectPtr self, ScriptingObjectPtr routine)
    {
        MonoBehaviour& behaviour = Self(self);
        // The managed coroutine object leads to its native Coroutine through the native record.
        // Without a record nothing is stopped. The cast is unchecked, so the managed declaration
        // has to ensure that routine really is a coroutine.
        if (Coroutine* coroutine = static_cast<Coroutine*>(ScriptingObjectGetNativeRecord(routine)))
            behaviour.StopCoroutineManaged(coroutine);
    }

    void StopCoroutineFromEnumeratorManaged(ScriptingObjectPtr self, ScriptingObjectPtr routine)
    {
        MonoBehaviour& behaviour = Self(self);
        // Here the enumerator object itself identifies the coroutine, so it is passed on as it is,
        // and null stops nothing.
        if (routine != nullptr)
            behaviour.StopCoroutineFromEnumerator(routine);
    }

    void StopCoroutine(ScriptingObjectPtr self, ScriptingStringPtr methodName)
    {
        MonoBehaviour& behaviour = Self(self);
        if (methodName == nullptr)
            return;  // no name: no coroutine has it
        const core::string name = ScriptingStringRefToCoreString(&methodName);
        behaviour.StopCoroutineByName(name.c_str());
    }

    void StopAllCoroutines(ScriptingObjectPtr self) { Self(self).StopAllCoroutines(); }

    void InvokeDelayed(ScriptingObjectPtr self, ScriptingStringPtr methodName, float time, float repeatRate)
    {
        MonoBehaviour& behaviour = Self(self);
        const core::string name = ScriptingStringRefToCoreString(&methodName);
        // The time and the repeat rate go through unchanged; no range is checked here.
        MonoBehaviourInvokeDelayed(behaviour, name.c_str(), time, repeatRate);
    }

    void CancelInvoke(ScriptingObjectPtr self, ScriptingStringPtr methodName)
    {
        MonoBehaviour& behaviour = Self(self);
        // A null name cancels nothing. It is not a shorthand for cancelling everything, which has
        // its own call in CancelInvokeAll.
        if (methodName == nullptr)
            return;
        const core::string name = ScriptingStringRefToCoreString(&methodName);
        MonoBehaviourCancelInvoke(behaviour, name.c_str());
    }

    // No name is involved, so this also covers invokes whose method name the script no longer
    // knows.
    void CancelInvokeAll(ScriptingObjectPtr self) { MonoBehaviourCancelInvokeAll(Self(self)); }

    int32_t IsInvoking(ScriptingObjectPtr self, ScriptingStringPtr methodName)
    {
        MonoBehaviour& behaviour = Self(self);
        // A null name is answered with 0 even if other invokes are pending; IsInvokingAll is the
        // call that asks about those.
        if (methodName == nullptr)
            return 0;
        const core::string name = ScriptingStringRefToCoreString(&methodName);
        return MonoBehaviourIsInvoking(behaviour, name.c_str()) ? 1 : 0;
    }

    int32_t IsInvokingAll(ScriptingObjectPtr self) { return MonoBehaviourIsInvokingAll(Self(self)) ? 1 : 0; }
    int32_t GetUseGUILayout(ScriptingObjectPtr self) { return Self(self).GetUseGUILayout() ? 1 : 0; }
    void SetUseGUILayout(ScriptingObjectPtr self, int32_t value) { Self(self).SetUseGUILayout(value != 0); }
    int32_t GetImageEffectIdle(ScriptingObjectPtr self) { return Self(self).GetImageEffectIdle() ? 1 : 0; }
    void SetImageEffectIdle(ScriptingObjectPtr self, int32_t value) { Self(self).SetImageEffectIdle(value != 0); }
    // The object is resolved without naming a type, unlike in Self. The argument may be some other
    // engine object, and for that the answer should be 0, not an exception.
    int32_t IsObjectMonoBehaviour(ScriptingObjectPtr obj) { return MonoBehaviour::IsObjectMonoBehaviour(&ScriptingObjectToNativeOrThrow(obj)) ? 1 : 0; }

    ScriptingStringPtr GetScriptClassName(ScriptingObjectPtr self)
    {
        const core::string name = Self(self).GetScriptClassName();
        // The length is passed explicitly, so the managed string is built from the size of the
        // name and not by searching for a terminator. The local name keeps the characters alive
        // until the managed string exists.
        return ScriptingStringNewLen(name.c_str(), name.size());
    }

    void Register()
    {
        // The managed names do not always equal the native ones: CancelInvokeAll and IsInvokingAll
        // are registered with an Internal_ prefix, and the GUI layout and image effect accessors
        // as get_ and set_ properties.
        RegisterInternalCallFunction("VeltoEngine.MonoBehaviour::StartCoroutineManaged", &StartCoroutineManaged);
        RegisterInternalCallFunction("VeltoEngine.MonoBehaviour::StartCoroutineManaged2", &StartCoroutineManaged2);
        RegisterInternalCallFunction("VeltoEngine.MonoBehaviour::StopCoroutineManaged", &StopCoroutineManaged);
        RegisterInternalCallFunction("VeltoEngine.MonoBehaviour::StopCoroutineFromEnumeratorManaged", &StopCoroutineFromEnumeratorManaged);
        RegisterInternalCallFunction("VeltoEngine.MonoBehaviour::StopCoroutine", &StopCoroutine);
        RegisterInternalCallFunction("VeltoEngine.MonoBehaviour::StopAllCoroutines", &StopAllCoroutines);
        RegisterInternalCallFunction("VeltoEngine.MonoBehaviour::InvokeDelayed", &InvokeDelayed);
        RegisterInternalCallFunction("VeltoEngine.MonoBehaviour::CancelInvoke", &CancelInvoke);
        RegisterInternalCallFunction("VeltoEngine.MonoBehaviour::Internal_CancelInvokeAll", &CancelInvokeAll);
        RegisterInternalCallFunction("VeltoEngine.MonoBehaviour::IsInvoking", &IsInvoking);
        RegisterInternalCallFunction("VeltoEngine.MonoBehaviour::Internal_IsInvokingAll", &IsInvokingAll);
        RegisterInternalCallFunction("VeltoEngine.MonoBehaviour::get_useGUILayout", &GetUseGUILayout);
        RegisterInternalCallFunction("VeltoEngine.MonoBehaviour::set_useGUILayout", &SetUseGUILayout);
        RegisterInternalCallFunction("VeltoEngine.MonoBehaviour::get_imageEffectIdle", &GetImageEffectIdle);
        RegisterInternalCallFunction("VeltoEngine.MonoBehaviour::set_imageEffectIdle", &SetImageEffectIdle);
        RegisterInternalCallFunction("VeltoEngine.MonoBehaviour::IsObjectMonoBehaviour", &IsObjectMonoBehaviour);
        RegisterInternalCallFunction("VeltoEngine.MonoBehaviour::GetScriptClassName", &GetScriptClassName);
    }

    // This object passes Register on when statics are initialised, before any script can make one
    // of these calls.
    const InternalCallRegistration registration(&Register);
}
