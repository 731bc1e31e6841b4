// VeltoEngine.Skybox's material: the camera's own sky. Reading resolves the stored reference (null
// when there is none or it does not resolve); writing stores the material's instance id (0 for null).
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Shaders/Material/Material.h"

namespace skybox_bindings
{
    ScriptingObjectPtr GetMaterial(ScriptingObjectPtr self)
    {
        Material* material = ScriptingObjectToNativeOrThrow<Skybox>(self).GetMaterial();
        return material != nullptr ? GetScriptingWrapperForInstanceID(material->GetInstanceID()) : nullptr;
    }

    void SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr value)
    {
        Skybox& skybox = ScriptingObjectToNativeOrThrow<Skybox>(self);
        skybox.SetMaterial(dynamic_engine_cast<Material>(ScriptingObjectGetCachedPtr(value)));
    }

    void Register()
    {
        RegisterInternalCallFunction("VeltoEngine.Skybox::get_material", &GetMaterial);
        RegisterInternalCallFunction("VeltoEngine.Skybox::set_material", &SetMaterial);
    }

    const InternalCallRegistration registration(&Register);
}
