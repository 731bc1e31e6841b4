// The internal calls of VeltoEngine.Shader: lookup by name, the level of detail, the global keywords
// and property ids.
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"

int32_t ShaderPropertyIDFromScriptingString(ScriptingStringPtr name)
{
    if (name == nullptr)
        return -1;
    return ShaderPropertyNameToID(ScriptingStringToCoreString(name).c_str());
}

namespace shader_bindings
{
    ScriptingObjectPtr Find(ScriptingStringPtr name)
    {
        ScriptMapper* mapper = GetScriptMapperPtr();
        if (mapper == nullptr || name == nullptr)
            return nullptr;
        Shader* shader = mapper->FindShader(ScriptingStringToCoreString(name));
        return shader != nullptr ? GetOrCreateScriptingWrapper(shader) : nullptr;
    }

    void SetMaximumLOD(ScriptingObjectPtr self, int32_t value) { ScriptingObjectToNativeOrThrow<Shader>(self).SetMaximumLOD(value); }

    // Global keywords live in the global pass context; without graphics there is nothing to set.
    void SetGlobalKeyword(ScriptingStringPtr keyword, bool enable)
    {
        ShaderPassContext* context = GetGlobalPassContext();
        if (context == nullptr)
            return;
        const int index = ShaderKeywordMap::Create(keyword == nullptr ? "" : ScriptingStringToCoreString(keyword).c_str());
        if (enable)
            context->keywords.Enable(index);
        else
            context->keywords.Disable(index);
    }
    void EnableKeyword(ScriptingStringPtr keyword) { SetGlobalKeyword(keyword, true); }
    void DisableKeyword(ScriptingStringPtr keyword) { SetGlobalKeyword(keyword, false); }

    void Register()
    {
        RegisterInternalCallFunction("VeltoEngine.Shader::Find", &Find);
        RegisterInternalCallFunction("VeltoEngine.Shader::set_maximumLOD", &SetMaximumLOD);
        RegisterInternalCallFunction("VeltoEngine.Shader::EnableKeyword", &EnableKeyword);
        RegisterInternalCallFunction("VeltoEngine.Shader::DisableKeyword", &DisableKeyword);
        RegisterInternalCallFunction("VeltoEngine.Shader::PropertyToID", &ShaderPropertyIDFromScriptingString);
    }

    const InternalCallRegistration registration(&Register);
}
