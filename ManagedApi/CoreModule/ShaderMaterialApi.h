#pragma once
// The managed shader, material and material property block. Shader is the property-name registry,
// lookup by name and the global keywords; Material is a shader with a sheet of property values and
// keywords, read and written by property id, every by-name member turning the name into its id
// first. Each member that reaches the engine resolves its internal call by full name.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace VeltoEngine
{
    class Shader : public Object
    {
    };
    class Material : public Object
    {
    };
    // Per-draw overrides: the native property sheet (null when there is none), released once.
    class MaterialPropertyBlock : public managed::Object
    {
    public:
        void* m_Ptr;
    };

    // ---- Shader ----
    // The id of a property name, registering the name on first use; -1 for null.
    int32_t Shader_PropertyToID(managed::String* name);
    Shader* Shader_Find(managed::String* name);
    void Shader_set_maximumLOD(Shader* self, int32_t value);
    void Shader_EnableKeyword(managed::String* keyword);
    void Shader_DisableKeyword(managed::String* keyword);

    // ---- Material: construction and the whole material ----
    // The main colour and main texture properties of the conveniences.
    inline constexpr const char* kMainColorPropertyName = "_Color";
    inline constexpr const char* kMainTexturePropertyName = "_MainTex";
    // What GetTag answers for a tag the shader does not have.
    inline constexpr const char* kMissingTagValue = "";

    // A null or destroyed shader raises System.ArgumentNullException "shader".
    void Material_ctor(Material* self, Shader* shader);
    // A copy of the source's shader, values and keywords; null raises ArgumentNullException "source".
    void Material_ctor(Material* self, Material* source);
    bool Material_SetPass(Material* self, int32_t pass);
    void Material_CopyPropertiesFromMaterial(Material* self, Material* source);
    void Material_set_shaderKeywords(Material* self, managed::Array* keywords);
    Shader* Material_get_shader(Material* self);
    void Material_set_shader(Material* self, Shader* shader);
    void Material_EnableKeyword(Material* self, managed::String* keyword);
    void Material_DisableKeyword(Material* self, managed::String* keyword);
    // The tag's value; searching the fallbacks too when asked, the empty text when none has it.
    managed::String* Material_GetTag(Material* self, managed::String* tag, bool searchFallbacks);

    // ---- Material: property values ----
    bool Material_HasProperty(Material* self, managed::String* name);
    bool Material_HasProperty(Material* self, int32_t nameID);
    void Material_SetFloat(Material* self, managed::String* name, float value);
    void Material_SetFloat(Material* self, int32_t nameID, float value);
    // Integers are kept as floats.
    void Material_SetInt(Material* self, managed::String* name, int32_t value);
    void Material_SetInt(Material* self, int32_t nameID, int32_t value);
    void Material_SetColor(Material* self, managed::String* name, Color value);
    void Material_SetColor(Material* self, int32_t nameID, Color value);
    // Vectors are kept as colours: x, y, z, w go to r, g, b, a.
    void Material_SetVector(Material* self, managed::String* name, Vector4 value);
    void Material_SetVector(Material* self, int32_t nameID, Vector4 value);
    void Material_SetMatrix(Material* self, int32_t nameID, Matrix4x4 value);
    void Material_SetTexture(Material* self, managed::String* name, Texture* value);
    void Material_SetTexture(Material* self, int32_t nameID, Texture* value);
    // The buffer is a VeltoEngine.ComputeBuffer (or null).
    void Material_SetBuffer(Material* self, managed::String* name, managed::Object* buffer);
    // The whole array; a null array raises System.NullReferenceException (its length is read first).
    void Material_SetColorArray(Material* self, managed::String* name, managed::Array* values);
    // The first count colours; a null array, an empty one or one shorter than count raises and
    // leaves the material as it was.
    void Material_SetColorArray(Material* self, int32_t nameID, managed::Array* values, int32_t count);
    float Material_GetFloat(Material* self, managed::String* name);
    Color Material_GetColor(Material* self, managed::String* name);
    Texture* Material_GetTexture(Material* self, managed::String* name);
    void Material_SetTextureOffset(Material* self, managed::String* name, Vector2 value);
    void Material_SetTextureOffset(Material* self, int32_t nameID, Vector2 value);
    void Material_SetTextureScale(Material* self, managed::String* name, Vector2 value);
    void Material_SetTextureScale(Material* self, int32_t nameID, Vector2 value);
    Vector2 Material_GetTextureOffset(Material* self, managed::String* name);
    Vector2 Material_GetTextureOffset(Material* self, int32_t nameID);
    Vector2 Material_GetTextureScale(Material* self, managed::String* name);
    Vector2 Material_GetTextureScale(Material* self, int32_t nameID);

    // ---- Material: the main colour and texture ----
    Color Material_get_color(Material* self);
    void Material_set_color(Material* self, Color value);
    Texture* Material_get_mainTexture(Material* self);
    void Material_set_mainTexture(Material* self, Texture* value);
    void Material_set_mainTextureOffset(Material* self, Vector2 value);
    void Material_set_mainTextureScale(Material* self, Vector2 value);

    // ---- MaterialPropertyBlock ----
    // Releases the native sheet once (a second call finds none) and leaves nothing to finalize.
    void MaterialPropertyBlock_Dispose(MaterialPropertyBlock* self);
    // The finalizer: the same release, from whatever thread collects the block.
    void MaterialPropertyBlock_Finalize(MaterialPropertyBlock* self);
}

// Adds Shader, Material and MaterialPropertyBlock to "VeltoEngine.CoreModule.dll".
void DeclareShaderMaterialClasses(managed::Image* image);
