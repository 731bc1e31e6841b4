#pragma once
// What render loops and the shadow code call when they draw a node: the world matrix hand-over,
// lightmap keywords and textures, the shadow mask, the replacement subshader choice, the
// quality-dependent pass check, the assignment of texture-valued shader properties, and the
// per-frame update of renderers and lights that runs before any camera renders.
#include <cstdint>

#include "Runtime/Math/Vector4.h"

class GfxDevice;
class Shader;
class ShaderPropertySheet;
struct BuiltinShaderParamValues;
struct BuiltinTextureEntry;
struct RenderNode;
struct RenderNodeLightmapData;
struct ShaderKeywordSet;

// The built-in keywords of lightmapping: bit n of a keyword set.
enum LightmapKeyword
{
    kKeywordLightmapOn = 11,
    kKeywordDirLightmapCombined = 12,
    kKeywordDynamicLightmapOn = 13,
    kKeywordLightmapShadowMixing = 14,
    kKeywordShadowsShadowmask = 15,
};

// A texture-valued property: texture, its dimension, the property's dimension (1: any), an extra value
// and a flag. The same five words lead a built-in texture slot.
struct TexturePropertyValue
{
    int32_t textureID = 0;
    int32_t textureDimension = 0;
    int32_t propertyDimension = 1;
    int32_t extra = 0;
    int32_t flag = 0;
};

// What the shadow-mask helpers read of a light.
struct ShadowmaskLight
{
    int32_t occlusionMaskChannel = -1;  // -1: none
    bool mixedWithShadowmask = false;    // effective bake mode: mixed, shadow-mask lighting
    bool contributesBakedDirect = false; // baked, area, or mixed in subtractive mode
};

// A (tag name id, value id) pair of a material's sorted override tags.
struct ShaderTagPair
{
    int32_t name;
    int32_t value;
};

void SetRenderNodeWorldMatrix(GfxDevice& device, const RenderNode& node, int transformType);
// Lightmap keywords and the lightmap textures of indices (baked, realtime).
void ApplyRenderNodeLightmaps(const RenderNodeLightmapData& data, const uint16_t indices[2], ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins);
void ApplyLightShadowmaskKeywords(bool mixShadowmask, const ShadowmaskLight& light, ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins);
void ApplyShadowmaskTexture(bool hasMask, const RenderNodeLightmapData& data, const uint16_t indices[2], ShaderKeywordSet& keywords,
                            BuiltinShaderParamValues& builtins, bool updateKeyword);
void ApplyLightShadowmaskState(bool mixShadowmask, const ShadowmaskLight& light, const RenderNodeLightmapData& data, const uint16_t indices[2],
                               ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins);
// "velto_Lightmap_HDR" and "velto_DynamicLightmap_HDR" on the pass's property sheet.
void SetLightmapDecodeValues(const Vector4f& lightmapDecode, const Vector4f& realtimeLightmapDecode, ShaderPropertySheet& properties);
// The subshader to draw with, or -1 to skip the object.
int GetReplacementSubShaderIndex(const Shader* shader, const Shader* replacementShader, int32_t replacementTag, const ShaderTagPair* materialTags,
                                 int materialTagCount);
bool IsSoftVegetationEnabled();
// False only when the pass of the material's shader requires soft vegetation and it is off.
bool IsPassEnabledByQualityOptions(int passIndex, int32_t materialInstanceID);
// Stores the texture; a non-empty binding whose dimension is not the property's (unless "any")
// logs the dimension error and is stored all the same.
void AssignTexturePropertyValue(TexturePropertyValue& value, int32_t textureID, int32_t dimension, int32_t extra, int32_t flag, const char* propertyName);
void AssignTexturePropertyValue(BuiltinTextureEntry& entry, int32_t textureID, int32_t dimension, int32_t extra, int32_t flag, const char* propertyName);

// The per-frame update before rendering: particle systems, renderers, lights, proxy volumes.
void UpdateRenderersAndLights();
