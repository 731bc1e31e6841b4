// VeltoEngine.Light's shadow members: the strength (kept within 0..1, with a warning when a script
// asks for more or less) and the bias. Both write the light's own copy of its settings record, so a
// record that culling, a render job or another light still holds keeps its values.
#include <cmath>

#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Logging/LogAssert.h"

namespace light_bindings
{
    float GetShadowStrength(ScriptingObjectPtr self)
    {
        return ScriptingObjectToNativeOrThrow<Light>(self).GetLightData().m_Shadows.m_Strength;
    }

    void SetShadowStrength(ScriptingObjectPtr self, float value)
    {
        const float clamped = std::isnan(value) ? 1.0f : value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
        if (!(clamped == value))
        {
            // The warning names the light when there is one; a destroyed light is refused right after.
            const Object* light = ScriptingObjectGetCachedPtr(self);
            PostLogMessageFormat(__FILE__, __LINE__, kLogModeWarning, light != nullptr ? light->GetInstanceID() : 0,
                                 "Shadow strength %f was clamped to 0..1 range.", double(value));
        }
        ScriptingObjectToNativeOrThrow<Light>(self).SetShadowStrength(clamped);
    }

    void SetShadowBias(ScriptingObjectPtr self, float value) { ScriptingObjectToNativeOrThrow<Light>(self).SetShadowBias(value); }

    void Register()
    {
        RegisterInternalCallFunction("VeltoEngine.Light::get_shadowStrength", &GetShadowStrength);
        RegisterInternalCallFunction("VeltoEngine.Light::set_shadowStrength", &SetShadowStrength);
        RegisterInternalCallFunction("VeltoEngine.Light::set_shadowBias", &SetShadowBias);
    }

    const InternalCallRegistration registration(&Register);
}
