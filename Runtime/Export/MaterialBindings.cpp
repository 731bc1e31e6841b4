// The internal calls of VeltoEngine.Material: property values by name id, keywords, tags, the shader,
// applying a pass and creating materials from scripts. Managed colours, vectors and matrices travel
// by address.
#include <vector>

#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Shaders/Material/ComputeShader.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"

namespace material_bindings
{
    // The property, keyword, tag and shader calls resolve their material here. CreateWithShader
    // and CreateWithMaterial do not, because their managed object has no native material until
    // ConnectScriptingWrapper links one.
    Material& Self(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<Material>(self); }
    // A null managed string becomes an empty one, so callers can take c_str() without a test. The
    // string is returned by value: in a call such as EnableKeyword(Text(keyword).c_str()) the
    // temporary lives until the full expression ends, so the pointer is good for that call and no
    // longer.
    core::string Text(ScriptingStringPtr text) { return text != nullptr ? ScriptingStringToCoreString(text) : core::string(); }

    void SetFloatImpl(ScriptingObjectPtr self, int32_t name, float value) { Self(self).SetFloatFromScript(name, value); }
    // A managed colour is read as a Vector4f, four floats in a row, so the colour type behind the
    // address must keep that layout.
    void SetColorImpl(ScriptingObjectPtr self, int32_t name, const void* color) { Self(self).SetColorFromScript(name, ValueIn<Vector4f>(color)); }
    void SetMatrixImpl(ScriptingObjectPtr self, int32_t name, const void* matrix) { Self(self).SetMatrixFromScript(name, ValueIn<Matrix4x4f>(matrix)); }
    void SetTextureImpl(ScriptingObjectPtr self, int32_t name, ScriptingObjectPtr texture)
    {
        // Nothing tests the cast's result here: a null is handed on like a texture, which leaves
        // the meaning of a missing texture to the material.
        Self(self).SetTextureFromScript(name, dynamic_engine_cast<Texture>(ScriptingObjectGetCachedPtr(texture)));
    }
    void SetColorArrayImpl(ScriptingObjectPtr self, int32_t name, ScriptingArrayPtr values, int32_t count)
    {
        Material& material = Self(self);
        // A null array counts as length zero, so null with a count of 0 passes the check below
        // while null with a count of 1 raises.
        const size_t length = ScriptingArrayLengthOrZero(values);
        // With an array of 8, counts 0 to 8 pass, and 9 or -1 raises. The sign is tested
        // separately because the length comparison is unsigned. The code below has no further
        // guard, so it relies on the raise leaving the function.
        if (count < 0 || size_t(count) > length)
            RaiseArgumentException("The count is larger than the array.");
        // Leaving here avoids asking for the address of element 0, which an empty or null array
        // does not have. A count of 0 therefore leaves the property as it was.
        if (count == 0)
            return;
        // The material reads straight from the managed array's memory with a stride of
        // sizeof(Vector4f), so the managed element must be exactly four floats.
        material.SetVectorArray(name, static_cast<const Vector4f*>(ScriptingArrayElementAddress(values, 0, sizeof(Vector4f))), count);
    }
    void SetBufferImpl(ScriptingObjectPtr self, int32_t name, ScriptingObjectPtr buffer)
    {
        // A buffer is reached through its native record and not through the cached pointer that
        // textures and shaders use. The static_cast checks nothing at run time, so the managed
        // declaration has to guarantee the argument's type.
        Self(self).SetBufferFromScript(name, buffer != nullptr ? static_cast<const ComputeBuffer*>(ScriptingObjectGetNativeRecord(buffer)) : nullptr);
    }
    float GetFloatImpl(ScriptingObjectPtr self, int32_t name) { return Self(self).GetFloatFromScript(name); }
    // The result is written into storage the managed caller provides, since the struct travels by
    // address in both directions.
    void GetColorImpl(ScriptingObjectPtr self, int32_t name, void* result) { ValueOut<Vector4f>(result) = Self(self).GetColorFromScript(name); }
    ScriptingObjectPtr GetTextureImpl(ScriptingObjectPtr self, int32_t name)
    {
        Texture* texture = Self(self).GetTextureFromScript(name);
        // The wrapper is asked for only when there is a texture; a property without one reads as
        // null in the script.
        return texture != nullptr ? GetOrCreateScriptingWrapper(texture) : nullptr;
    }
    void GetTextureScaleAndOffsetImpl(ScriptingObjectPtr self, int32_t name, void* result)
    {
        // Scale and offset come back together in one Vector4f, while the two setters below take
        // them separately as Vector2f values.
        ValueOut<Vector4f>(result) = Self(self).GetTextureScaleAndOffsetFromScript(name);
    }
    void SetTextureOffsetImpl(ScriptingObjectPtr self, int32_t name, const void* offset) { Self(self).SetTextureOffsetFromScript(name, ValueIn<Vector2f>(offset)); }
    void SetTextureScaleImpl(ScriptingObjectPtr self, int32_t name, const void* scale) { Self(self).SetTextureScaleFromScript(name, ValueIn<Vector2f>(scale)); }
    // Truth values cross to the managed side as an int32_t of 1 or 0, here and in SetPass.
    int32_t HasProperty(ScriptingObjectPtr self, int32_t name) { return Self(self).HasPropertyFromScript(name) ? 1 : 0; }

    void EnableKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword) { Self(self).EnableKeyword(Text(keyword).c_str()); }
    void DisableKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword) { Self(self).DisableKeyword(Text(keyword).c_str()); }
    void SetShaderKeywords(ScriptingObjectPtr self, ScriptingArrayPtr names)
    {
        Material& material = Self(self);
        std::vector<core::string> keywords;
        // A null array is treated like an empty one: the loop does not run and the material
        // receives an empty keyword list.
        const size_t count = ScriptingArrayLengthOrZero(names);
        for (size_t i = 0; i < count; ++i)
            keywords.push_back(Text(reinterpret_cast<ScriptingStringPtr>(ScriptingArrayGetRef(names, i))));
        // The names are gathered first and passed in one call, in array order. Null elements have
        // become empty strings and duplicates are still present, so any filtering is up to the
        // material.
        material.SetShaderKeywordNames(keywords);
    }
    ScriptingStringPtr GetTagImpl(ScriptingObjectPtr self, ScriptingStringPtr tag, int32_t activeSubShaderOnly, ScriptingStringPtr defaultValue)
    {
        // Both Text temporaries stay alive until GetTag has returned. Its result is held in a
        // string of its own, so the next line does not depend on them.
        const core::string value = Self(self).GetTag(Text(tag).c_str(), activeSubShaderOnly != 0, Text(defaultValue).c_str());
        return ScriptingStringNew(value.c_str());
    }

    ScriptingObjectPtr GetShader(ScriptingObjectPtr self)
    {
        Shader* shader = Self(self).GetShader();
        return shader != nullptr ? GetOrCreateScriptingWrapper(shader) : nullptr;
    }
    // As with SetTextureImpl, a null from the cast goes on to the material instead of being
    // rejected here.
    void SetShader(ScriptingObjectPtr self, ScriptingObjectPtr shader) { Self(self).SetShader(dynamic_engine_cast<Shader>(ScriptingObjectGetCachedPtr(shader))); }
    int32_t SetPass(ScriptingObjectPtr self, int32_t pass) { return SetMaterialPassFromScript(Self(self), pass) ? 1 : 0; }
    void CopyPropertiesFromMaterial(ScriptingObjectPtr self, ScriptingObjectPtr source)
    {
        // A missing source is reported and changes nothing, whatever self is.
        Material* other = dynamic_engine_cast<Material>(ScriptingObjectGetCachedPtr(source));
        if (other == nullptr)
        {
            ErrorString("Trying to copy properties from null material.");
            return;
        }
        Self(self).CopyPropertiesFromMaterial(*other);
    }

    // A new material for a new managed one.
    void CreateWithShader(ScriptingObjectPtr self, ScriptingObjectPtr shader)
    {
        // The shader is resolved and checked before anything is created, so a bad argument raises
        // without leaving an unconnected material behind. CreateMaterial would otherwise receive
        // the null.
        Shader* nativeShader = dynamic_engine_cast<Shader>(ScriptingObjectGetCachedPtr(shader));
        if (nativeShader == nullptr)
            RaiseArgumentNullException("shader");
        // The new material is tied to the managed object whose construction made this call; until
        // the next line runs, self has no native side.
        Material* material = Material::CreateMaterial(nativeShader, 0);
        (void)ConnectScriptingWrapper(self, *material);
    }
    void CreateWithMaterial(ScriptingObjectPtr self, ScriptingObjectPtr source)
    {
        // The same order as in CreateWithShader, and here the check also protects the dereference
        // of other below.
        Material* other = dynamic_engine_cast<Material>(ScriptingObjectGetCachedPtr(source));
        if (other == nullptr)
            RaiseArgumentNullException("source");
        Material* material = Material::CreateMaterialFromMaterial(*other, 0);
        (void)ConnectScriptingWrapper(self, *material);
    }

    void Register()
    {
        // Each string names a managed method as namespace, class and method, and has to match the
        // managed declaration exactly. Names ending in _Injected belong to the functions above
        // that take or return a struct through an address; keep the suffix and the pointer
        // parameter together.
        RegisterInternalCallFunction("VeltoEngine.Material::SetFloatImpl", &SetFloatImpl);
        RegisterInternalCallFunction("VeltoEngine.Material::SetColorImpl_Injected", &SetColorImpl);
        RegisterInternalCallFunction("VeltoEngine.Material::SetMatrixImpl_Injected", &SetMatrixImpl);
        RegisterInternalCallFunction("VeltoEngine.Material::SetTextureImpl", &SetTextureImpl);
        RegisterInternalCallFunction("VeltoEngine.Material::SetBufferImpl", &SetBufferImpl);
        RegisterInternalCallFunction("VeltoEngine.Material::SetColorArrayImpl", &SetColorArrayImpl);
        RegisterInternalCallFunction("VeltoEngine.Material::GetFloatImpl", &GetFloatImpl);
        RegisterInternalCallFunction("VeltoEngine.Material::GetColorImpl_Injected", &GetColorImpl);
        RegisterInternalCallFunction("VeltoEngine.Material::GetTextureImpl", &GetTextureImpl);
        RegisterInternalCallFunction("VeltoEngine.Material::GetTextureScaleAndOffsetImpl_Injected", &GetTextureScaleAndOffsetImpl);
        RegisterInternalCallFunction("VeltoEngine.Material::SetTextureOffsetImpl_Injected", &SetTextureOffsetImpl);
        RegisterInternalCallFunction("VeltoEngine.Material::SetTextureScaleImpl_Injected", &SetTextureScaleImpl);
        RegisterInternalCallFunction("VeltoEngine.Material::HasProperty", &HasProperty);
        RegisterInternalCallFunction("VeltoEngine.Material::EnableKeyword", &EnableKeyword);
        RegisterInternalCallFunction("VeltoEngine.Material::DisableKeyword", &DisableKeyword);
        RegisterInternalCallFunction("VeltoEngine.Material::set_shaderKeywords", &SetShaderKeywords);
        RegisterInternalCallFunction("VeltoEngine.Material::GetTagImpl", &GetTagImpl);
        RegisterInternalCallFunction("VeltoEngine.Material::get_shader", &GetShader);
        RegisterInternalCallFunction("VeltoEngine.Material::set_shader", &SetShader);
        RegisterInternalCallFunction("VeltoEngine.Material::SetPass", &SetPass);
        RegisterInternalCallFunction("VeltoEngine.Material::CopyPropertiesFromMaterial", &CopyPropertiesFromMaterial);
        RegisterInternalCallFunction("VeltoEngine.Material::CreateWithShader", &CreateWithShader);
        RegisterInternalCallFunction("VeltoEngine.Material::CreateWithMaterial", &CreateWithMaterial);
    }

    // The constructor receives Register while statics are initialised. Being const at namespace
    // scope, the object has internal linkage.
    const InternalCallRegistration registration(&Register);
}
