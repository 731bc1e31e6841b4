/*
 * Turns per-node and per-light data into the state a draw needs: keywords in a ShaderKeywordSet,
 * textures and vectors in BuiltinShaderParamValues, and the choice of subshader and pass. The
 * lightmap and shadow-mask functions find built-in slots by name through the small helpers at the
 * top, so a name the tables lack is passed over silently. The keywords and built-in values belong
 * to the caller and keep what earlier calls wrote. Engine facilities are reached through optional
 * function pointers in CameraServices, which are tested before use.
 */
#include "Runtime/Camera/RenderNodeDrawing.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    // The BuiltinTextureEntry overload of AssignTexturePropertyValue copies this struct to and
    // from the entry's words as raw bytes, so a new field or padding would change what is copied.
    static_assert(sizeof(TexturePropertyValue) == 5 * sizeof(int32_t), "five words");

    void SetKeyword(ShaderKeywordSet& keywords, int keyword, bool on)
    {
        if (on)
            keywords.Enable(keyword);
        else
            keywords.Disable(keyword);
    }

    // The built-in texture slot of a name, or -1 when the tables do not have it.
    int BuiltinTexture(const char* name)
    {
        int index = -1;
        return FindBuiltinTextureParam(name, &index) ? index : -1;
    }

    void AssignBuiltinTexture(BuiltinShaderParamValues& builtins, const char* name, int32_t textureID)
    {
        const int slot = BuiltinTexture(name);
        if (slot < 0)
            return;
        AssignTexturePropertyValue(builtins.textures[slot], textureID, kTexDim2D, 0, 0, name);
        builtins.dirty = true;
    }

    void SetBuiltinVector(BuiltinShaderParamValues& builtins, const char* name, const Vector4f& value)
    {
        int index = -1;
        if (FindBuiltinVectorParam(name, &index))
            builtins.SetVector(index, value);
    }

    // The index is unsigned, so only the upper bound needs a test. A null array or an index past
    // the count gives the static empty record, which lets callers read texture ids without a check
    // of their own.
    const LightmapRecord& RecordAt(const LightmapRecord* records, int32_t count, uint16_t index)
    {
        static const LightmapRecord kEmpty;
        return records != nullptr && int32_t(index) < count ? records[index] : kEmpty;
    }
}

void SetRenderNodeWorldMatrix(GfxDevice& device, const RenderNode& node, int transformType) { device.SetWorldMatrixAndType(node.worldMatrix, transformType); }

// An index at or above kLightmapIndexNotBaked means no lightmap of that kind: its keyword goes
// off, while textures assigned earlier stay in their slots.
void ApplyRenderNodeLightmaps(const RenderNodeLightmapData& data, const uint16_t indices[2], ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins)
{
    const uint16_t baked = indices[0];
    const uint16_t realtime = indices[1];
    // The combined keyword serves both kinds of lightmap, so it is settled once before the
    // branches. With at least one lightmap, lightmapsMode 1 and workflowWord 0 turn it on;
    // workflowWord 2 turns it off in the same mode.
    if (baked >= kLightmapIndexNotBaked && realtime >= kLightmapIndexNotBaked)
        keywords.Disable(kKeywordDirLightmapCombined);
    else
        SetKeyword(keywords, kKeywordDirLightmapCombined, data.lightmapsMode == 1 && data.workflowWord != 2);

    if (baked >= kLightmapIndexNotBaked)
        keywords.Disable(kKeywordLightmapOn);
    else
    {
        keywords.Enable(kKeywordLightmapOn);
        const LightmapRecord& record = RecordAt(data.lightmaps, data.lightmapCount, baked);
        AssignBuiltinTexture(builtins, "velto_Lightmap", record.colorTextureID);
        AssignBuiltinTexture(builtins, "velto_LightmapInd", record.directionTextureID);
    }

    if (realtime >= kLightmapIndexNotBaked)
        keywords.Disable(kKeywordDynamicLightmapOn);
    else
    {
        keywords.Enable(kKeywordDynamicLightmapOn);
        const LightmapRecord& record = RecordAt(data.realtimeLightmaps, data.realtimeLightmapCount, realtime);
        AssignBuiltinTexture(builtins, "velto_DynamicLightmap", record.colorTextureID);
        if (data.lightmapsMode != 0)
            AssignBuiltinTexture(builtins, "velto_DynamicDirectionality", record.directionTextureID);
    }
}

void ApplyLightShadowmaskKeywords(bool mixShadowmask, const ShadowmaskLight& light, ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins)
{
    // Channel 2 gives (0, 0, 1, 0). The range test also guards the component write, as -1 stands
    // for no channel. For a light that is not mixed, the else branch below replaces this selector
    // with (1, 0, 0, 0).
    if (light.occlusionMaskChannel >= 0 && light.occlusionMaskChannel < 4)
    {
        Vector4f selector(0, 0, 0, 0);
        selector[light.occlusionMaskChannel] = 1.0f;
        SetBuiltinVector(builtins, "velto_OcclusionMaskSelector", selector);
    }
    if (light.mixedWithShadowmask)
    {
        keywords.Enable(kKeywordShadowsShadowmask);
        SetKeyword(keywords, kKeywordLightmapShadowMixing, mixShadowmask);
    }
    else
    {
        SetBuiltinVector(builtins, "velto_OcclusionMaskSelector", Vector4f(1, 0, 0, 0));
        keywords.Disable(kKeywordShadowsShadowmask);
        SetKeyword(keywords, kKeywordLightmapShadowMixing, light.contributesBakedDirect);
    }
}

// The mask comes from the baked index alone. Without a mask, or when the record's texture id is 0,
// white is bound instead. The keyword follows hasMask and not the texture, so hasMask with id 0
// still enables it, with white in the slot.
void ApplyShadowmaskTexture(bool hasMask, const RenderNodeLightmapData& data, const uint16_t indices[2], ShaderKeywordSet& keywords,
                            BuiltinShaderParamValues& builtins, bool updateKeyword)
{
    const LightmapRecord& record = RecordAt(data.lightmaps, data.lightmapCount, indices[0]);
    int32_t texture = record.shadowMaskTextureID;
    if (!hasMask || texture == 0)
    {
        const CameraServices& services = GetCameraServices();
        texture = services.getWhiteTextureID ? services.getWhiteTextureID() : 0;
    }
    AssignBuiltinTexture(builtins, "velto_ShadowMask", texture);
    if (updateKeyword)
        SetKeyword(keywords, kKeywordShadowsShadowmask, hasMask);
}

void ApplyLightShadowmaskState(bool mixShadowmask, const ShadowmaskLight& light, const RenderNodeLightmapData& data, const uint16_t indices[2],
                               ShaderKeywordSet& keywords, BuiltinShaderParamValues& builtins)
{
    ApplyLightShadowmaskKeywords(mixShadowmask, light, keywords, builtins);
    // ApplyLightShadowmaskKeywords has already enabled the shadow-mask keyword for a mixed light.
    // A node whose baked index is kLightmapIndexNone has no mask, so the texture step must come
    // second to turn the keyword off again.
    const bool hasMask = indices[0] != kLightmapIndexNone && light.mixedWithShadowmask;
    ApplyShadowmaskTexture(hasMask, data, indices, keywords, builtins, true);
}

void SetLightmapDecodeValues(const Vector4f& lightmapDecode, const Vector4f& realtimeLightmapDecode, ShaderPropertySheet& properties)
{
    properties.SetVector(ShaderPropertyNameToID("velto_Lightmap_HDR"), lightmapDecode, 0);
    properties.SetVector(ShaderPropertyNameToID("velto_DynamicLightmap_HDR"), realtimeLightmapDecode, 0);
}

// Without a replacement shader the object's active subshader is used. With one but no tag,
// subshader 0 is taken. Otherwise the object's own tag value is found first, then matched against
// the replacement's subshaders.
int GetReplacementSubShaderIndex(const Shader* shader, const Shader* replacementShader, int32_t replacementTag, const ShaderTagPair* materialTags,
                                 int materialTagCount)
{
    const CameraServices& services = GetCameraServices();
    const int active = shader != nullptr && services.getActiveSubShaderIndex ? services.getActiveSubShaderIndex(*shader) : 0;
    if (replacementShader == nullptr)
        return active;
    if (replacementTag <= 0)
        return 0;
    int32_t tagValue = 0;
    if (materialTags != nullptr && materialTagCount > 0)
    {
        const ShaderTagPair* end = materialTags + materialTagCount;
        // This is a binary search, so materialTags must be sorted by ascending name id. The
        // material's value takes precedence over the shader's; 0 or less counts as unset and falls
        // through to the tag of the active subshader.
        const ShaderTagPair* found = std::lower_bound(materialTags, end, replacementTag, [](const ShaderTagPair& pair, int32_t name) { return pair.name < name; });
        if (found != end && found->name == replacementTag)
            tagValue = found->value;
    }
    if (tagValue <= 0)
    {
        tagValue = shader != nullptr && services.getSubShaderTag ? services.getSubShaderTag(*shader, active, replacementTag) : 0;
        if (tagValue <= 0)
            return -1;
    }
    const int count = services.getSubShaderCount ? services.getSubShaderCount(*replacementShader) : 0;
    // The first match wins: if subshaders 1 and 3 both carry the value, 1 is returned.
    for (int i = 0; i < count; ++i)
        if (services.getSubShaderTag && services.getSubShaderTag(*replacementShader, i, replacementTag) == tagValue)
            return i;
    return -1;
}

// Missing quality settings count as off.
bool IsSoftVegetationEnabled()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && quality->GetCurrent().softVegetation;
}

// If the shader or the service cannot be had, the pass stays enabled; the quality setting is
// consulted only for a pass that requires it.
bool IsPassEnabledByQualityOptions(int passIndex, int32_t materialInstanceID)
{
    const CameraServices& services = GetCameraServices();
    const Shader* shader = services.getMaterialShader ? services.getMaterialShader(materialInstanceID) : nullptr;
    if (shader == nullptr || services.passRequiresSoftVegetation == nullptr || !services.passRequiresSoftVegetation(*shader, passIndex))
        return true;
    return IsSoftVegetationEnabled();
}

void AssignTexturePropertyValue(TexturePropertyValue& value, int32_t textureID, int32_t dimension, int32_t extra, int32_t flag, const char* propertyName)
{
    value.textureID = textureID;
    value.textureDimension = dimension;
    if ((textureID != 0 || dimension != 0) && value.propertyDimension != kTexDimAny && value.propertyDimension != dimension)
        ErrorStringFormat("Error assigning %s texture to %s texture property '%s': Dimensions must match", GetTextureDimensionName(dimension),
                          GetTextureDimensionName(value.propertyDimension), propertyName);
    value.extra = extra;
    value.flag = flag == 1 ? 1 : 0;
}

void AssignTexturePropertyValue(BuiltinTextureEntry& entry, int32_t textureID, int32_t dimension, int32_t extra, int32_t flag, const char* propertyName)
{
    TexturePropertyValue value;
    // The slot is loaded first so that its propertyDimension survives the round trip and can be
    // compared with the new texture's dimension.
    std::memcpy(&value, entry.words, sizeof(value));
    AssignTexturePropertyValue(value, textureID, dimension, extra, flag, propertyName);
    std::memcpy(entry.words, &value, sizeof(value));
}

void UpdateRenderersAndLights()
{
    const CameraServices& services = GetCameraServices();
    if (services.synchronizeParticleSystems)
        services.synchronizeParticleSystems();
    if (services.updateRenderers)
        services.updateRenderers();
    if (services.updateLightTransforms)
        services.updateLightTransforms();
    if (services.updateLightProbeProxyVolumes)
        services.updateLightProbeProxyVolumes();
}
