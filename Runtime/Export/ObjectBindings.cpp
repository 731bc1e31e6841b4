// The internal calls of VeltoEngine.Object and VeltoEngine.ScriptableObject: destroying, cloning,
// finding and naming engine objects.
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/ComponentRules/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Mono/ScriptingObjectQueries.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/SceneLoading/RuntimeSceneManager.h"

namespace object_bindings
{
    void Destroy(ScriptingObjectPtr obj, float t) { ScriptingDestroyObject(ScriptingObjectGetInstanceID(obj), t); }

    void DestroyImmediate(ScriptingObjectPtr obj, int32_t /*allowDestroyingAssets*/)
    {
        if (Object* object = ScriptingObjectGetCachedPtr(obj))
            (void)ScriptingDestroyObjectImmediate(object);  // refusals are logged by the destroy itself
    }

    ScriptingArrayPtr FindObjectsOfType(ScriptingObjectPtr type) { return FindAllObjectsOfType(type, 1); }

    void DontDestroyOnLoad(ScriptingObjectPtr target)
    {
        Object& object = ScriptingObjectToNativeOrThrow(target);
        (void)GetSceneManager().DontDestroyOnLoad(&object);  // a refusal is logged as a warning
    }

    void SetHideFlags(ScriptingObjectPtr self, int32_t flags) { ScriptingObjectToNativeOrThrow(self).SetHideFlags(flags); }

    int32_t GetOffsetOfInstanceIDInCPlusPlusObject() { return GetInstanceIDOffsetInNativeObject(); }

    ScriptingObjectPtr CloneSingle(ScriptingObjectPtr data)
    {
        Object& source = ScriptingObjectToNativeOrThrow(data);
        return GetOrCreateScriptingWrapper(CloneObject(source));
    }

    ScriptingObjectPtr InstantiateSingle(ScriptingObjectPtr data, const void* position, const void* rotation)
    {
        Object& source = ScriptingObjectToNativeOrThrow(data);
        return GetOrCreateScriptingWrapper(InstantiateObject(source, ValueIn<Vector3f>(position), ValueIn<Quaternionf>(rotation)));
    }

    ScriptingStringPtr ToString(ScriptingObjectPtr obj)
    {
        const core::string text = ObjectToString(ScriptingObjectGetCachedPtr(obj));
        return ScriptingStringNewLen(text.c_str(), text.size());
    }

    ScriptingStringPtr GetName(ScriptingObjectPtr obj) { return ScriptingStringNew(ScriptingObjectToNativeOrThrow(obj).GetName()); }

    void SetName(ScriptingObjectPtr obj, ScriptingStringPtr name)
    {
        Object& object = ScriptingObjectToNativeOrThrow(obj);
        const core::string text = ScriptingStringRefToCoreString(&name);
        object.SetName(text.c_str());
    }

    ScriptingObjectPtr FindObjectFromInstanceID(int32_t instanceID) { return GetOrCreateScriptingWrapper(ResolveInstanceID(instanceID)); }

    void CreateScriptableObject(ScriptingObjectPtr self) { WarnScriptableObjectCreatedWithNew(self); }

    ScriptingObjectPtr CreateScriptableObjectInstanceFromType(ScriptingObjectPtr type) { return CreateScriptableObjectFromType(type, true); }

    void Register()
    {
        RegisterInternalCallFunction("VeltoEngine.Object::Destroy", &Destroy);
        RegisterInternalCallFunction("VeltoEngine.Object::DestroyObject", &Destroy);
        RegisterInternalCallFunction("VeltoEngine.Object::DestroyImmediate", &DestroyImmediate);
        RegisterInternalCallFunction("VeltoEngine.Object::FindObjectsOfType", &FindObjectsOfType);
        RegisterInternalCallFunction("VeltoEngine.Object::DontDestroyOnLoad", &DontDestroyOnLoad);
        RegisterInternalCallFunction("VeltoEngine.Object::set_hideFlags", &SetHideFlags);
        RegisterInternalCallFunction("VeltoEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject", &GetOffsetOfInstanceIDInCPlusPlusObject);
        RegisterInternalCallFunction("VeltoEngine.Object::Internal_CloneSingle", &CloneSingle);
        RegisterInternalCallFunction("VeltoEngine.Object::Internal_InstantiateSingle_Injected", &InstantiateSingle);
        RegisterInternalCallFunction("VeltoEngine.Object::ToString", &ToString);
        RegisterInternalCallFunction("VeltoEngine.Object::GetName", &GetName);
        RegisterInternalCallFunction("VeltoEngine.Object::SetName", &SetName);
        RegisterInternalCallFunction("VeltoEngine.Object::FindObjectFromInstanceID", &FindObjectFromInstanceID);
        RegisterInternalCallFunction("VeltoEngine.ScriptableObject::CreateScriptableObject", &CreateScriptableObject);
        RegisterInternalCallFunction("VeltoEngine.ScriptableObject::CreateScriptableObjectInstanceFromType", &CreateScriptableObjectInstanceFromType);
    }

    const InternalCallRegistration registration(&Register);
}
