/*
 * Draws opaque objects in two geometry passes with a lighting pass between them. The base pass
 * writes a normals texture and stencil marks, the lighting pass collects the lights in a light
 * buffer, and the final pass draws the same records again with that buffer bound.
 * RenderLegacyDeferredLoop runs the steps in this order and carries their shared state in one
 * LegacyDeferredPass. Records whose shader has no subshader for this path go to the caller's
 * leftovers list. The lights test the depth and stencil left by the base pass, so both passes bind
 * the same depth surface.
 */
#include "Runtime/Camera/RenderLoops/LegacyDeferredRenderLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeviceMatrixUtility.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/ShaderLightValues.h"
#include "Runtime/Camera/Lighting/ShadowMapCache.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/PerObjectLights.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/DeferredDepth.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LightProbeParameters.h"
#include "Runtime/Camera/RenderLoops/PerDrawCaches.h"
#include "Runtime/Camera/RenderLoops/RenderLoopSort.h"
#include "Runtime/Camera/RenderLoops/ScreenSpaceShadows.h"
#include "Runtime/Camera/RenderLoops/ShadowMapJobs.h"
#include "Runtime/Camera/RenderLoops/ShadowMapRendering.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeDrawing.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // These are plain integers handed to device, texture, keyword and command-buffer calls, so a
    // value changed here must still agree with the numbering the receiving side uses.
    enum
    {
        // Built-in render-texture types of the camera stack.
        kLegacyNormalsTextureType = 7,
        kLegacyLightBufferType = 8,
        // Clear flags.
        kLegacyClearColor = 1,
        kLegacyClearAll = 7,
        kLegacyFilterPoint = 0,
        kLegacyFormatDefault = 0,
        kLegacyLinearReadWrite = 1,
        // The subshader path of legacy deferred passes.
        kLegacySubShaderPath = 3,
        // Built-in keywords.
        kLegacyKeywordShadowsFirst = 5,
        // The range is inclusive: LegacyShadowKeywordsOff disables indices 5 through 10, so a
        // keyword given a number inside it would be switched off together with the shadows.
        kLegacyKeywordShadowsLast = 10,
        kLegacyKeywordInstancing = 26,
        kLegacyKeywordProceduralInstancing = 27,
        // Camera command-buffer events.
        kLegacyEventBeforeGBuffer = 4,
        kLegacyEventAfterGBuffer = 5,
        kLegacyEventBeforeLighting = 6,
        kLegacyEventAfterLighting = 7,
        kLegacyEventBeforeFinalPass = 8,
        kLegacyEventAfterFinalPass = 9,
        // Compare functions, stencil operations and cull modes of the device states.
        kLegacyCompareLessEqual = 4,
        kLegacyCompareGreater = 5,
        kLegacyCompareNotEqual = 6,
        kLegacyCompareEqual = 3,
        kLegacyCompareAlways = 8,
        kLegacyStencilKeep = 0,
        kLegacyStencilZero = 1,
        kLegacyStencilReplace = 2,
        kLegacyStencilInvert = 5,
        kLegacyCullOff = 0,
        kLegacyCullFront = 1,
        kLegacyCullBack = 2,
        // Cache entry flag of a screen-space shadow texture (the forward loop's meaning).
        kLegacyShadowCacheScreenSpace = 1,
    };

    // The property names of the loop, registered at start-up.
    struct LegacyDeferredNames
    {
        int32_t cameraDepth = 0, cameraNormals = 0, lastCameraDepth = 0, lastCameraNormals = 0;
        int32_t lightPos = 0, lightDir = 0, lightColor = 0, lightTexture0 = 0, lightTextureB0 = 0;
        int32_t lightBuffer = 0, lightAsQuad = 0, shadowMapTexture = 0;
    };
    // The ids are zero until RegisterLegacyDeferredNames has run. Read them through LegacyNames(),
    // which registers on demand, and not directly.
    LegacyDeferredNames s_LegacyNames;
    // Clean-up sets this back to false, so a later start looks the ids up again instead of using
    // those from before the clean-up.
    bool s_LegacyNamesRegistered = false;

    // The lighting material (instance id; 0 none).
    int32_t s_LegacyLightingMaterial = 0;

    void RegisterLegacyDeferredNames()
    {
        s_LegacyNames.cameraDepth = ShaderPropertyNameToID("_CameraDepthTexture");
        s_LegacyNames.cameraNormals = ShaderPropertyNameToID("_CameraNormalsTexture");
        s_LegacyNames.lastCameraDepth = ShaderPropertyNameToID("_LastCameraDepthTexture");
        s_LegacyNames.lastCameraNormals = ShaderPropertyNameToID("_LastCameraNormalsTexture");
        s_LegacyNames.lightPos = ShaderPropertyNameToID("_LightPos");
        s_LegacyNames.lightDir = ShaderPropertyNameToID("_LightDir");
        s_LegacyNames.lightColor = ShaderPropertyNameToID("_LightColor");
        s_LegacyNames.lightTexture0 = ShaderPropertyNameToID("_LightTexture0");
        s_LegacyNames.lightTextureB0 = ShaderPropertyNameToID("_LightTextureB0");
        s_LegacyNames.lightBuffer = ShaderPropertyNameToID("_LightBuffer");
        s_LegacyNames.lightAsQuad = ShaderPropertyNameToID("_LightAsQuad");
        s_LegacyNames.shadowMapTexture = ShaderPropertyNameToID("_ShadowMapTexture");
        s_LegacyNamesRegistered = true;
    }

    void StartLegacyDeferred(void*)
    {
        // With no registry yet the flag stays false, and the first LegacyNames() call does the
        // work instead.
        if (IsShaderPropertyNameRegistryCreated())
            RegisterLegacyDeferredNames();
    }
    // At engine clean-up the objects go with the object system: the material is only forgotten.
    void StopLegacyDeferred(void*)
    {
        s_LegacyLightingMaterial = 0;
        s_LegacyNamesRegistered = false;
    }
    // After the property-name registry.
    RegisterRuntimeInitializeAndCleanup s_LegacyDeferredRegistration(&StartLegacyDeferred, &StopLegacyDeferred, kRuntimeInitOrderDefault + 1);

    const LegacyDeferredNames& LegacyNames()
    {
        // Tests create the registry after start-up; the ids are then registered on first use.
        if (!s_LegacyNamesRegistered)
            RegisterLegacyDeferredNames();
        return s_LegacyNames;
    }

    void LegacyShadowKeywordsOff(ShaderPassContext& state)
    {
        for (int k = kLegacyKeywordShadowsFirst; k <= kLegacyKeywordShadowsLast; ++k)
            state.keywords.Disable(k);
    }

    // Both geometry passes call this after their last flush and before their closing command
    // buffers, so that the instancing keywords do not reach draws made outside the batch.
    void LegacyInstancingKeywordsOff(ShaderPassContext& state)
    {
        state.keywords.Disable(kLegacyKeywordInstancing);
        state.keywords.Disable(kLegacyKeywordProceduralInstancing);
    }

    // memcpy reads the bit pattern without breaking the aliasing rules.
    // CompareLegacyDeferredObjects uses the bits to sort distances into coarse buckets.
    uint32_t LegacyFloatBits(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }

    // Without a VR device no camera renders in stereo.
    bool LegacyCameraInStereo(const Camera&) { return false; }

    // Returns null when there are no settings or they hold no level. The lighting pass then keeps
    // the defaults of LegacyLightShared, whose qualityShadows of 0 turns shadows off.
    const QualitySetting* LegacyQualityLevel()
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        return quality != nullptr && quality->GetLevelCount() > 0 ? &quality->GetCurrent() : nullptr;
    }

    // Id 0 and an object that is not a render texture both give null, so callers need one check
    // for either case.
    RenderTexture* LegacyTextureOfID(int32_t id) { return id != 0 ? dynamic_cast<RenderTexture*>(FindRegisteredObject(id)) : nullptr; }

    // A temporary of the current camera stack by built-in type (camera size with -1), named and point
    // filtered; straight from the pool when no stack is open.
    RenderTexture* LegacyStackTexture(int builtinType, int width, int height, int colorFormat, const char* name)
    {
        // The id stays 0 when neither an open stack nor the camera services can supply a texture;
        // the lookup below then ends in a null return.
        int32_t id = 0;
        RenderManager* manager = GetRenderManager();
        CameraStackRenderingState* state = manager != nullptr ? manager->GetCurrentStackState() : nullptr;
        if (state != nullptr)
            id = GetTemporaryBuiltinRenderTexture(*state, builtinType, width, height, 0, colorFormat, 0, kLegacyLinearReadWrite, 0, 1);
        else if (const CameraServices& services = GetCameraServices(); services.getTemporaryRenderTexture != nullptr)
            id = services.getTemporaryRenderTexture(width, height, 0, colorFormat, 0, kLegacyLinearReadWrite, 1, 0);
        RenderTexture* texture = LegacyTextureOfID(id);
        if (texture == nullptr)
            return nullptr;
        texture->SetName(name);
        texture->SetFilterMode(kLegacyFilterPoint);
        // A texture that cannot be created counts as no texture, so callers get either a created
        // one or null.
        if (!texture->Create())
            return nullptr;
        return texture;
    }

    // Binds the texture's colour surface with the depth surface (the back buffer's for null).
    void LegacyBindColorWithDepth(RenderTexture* texture, RenderSurfaceBase* depth)
    {
        RenderSurfaceBase* color = texture != nullptr ? texture->GetColorSurface() : GetGfxDevice().GetBackBufferColorSurface();
        (void)RenderTexture::SetRenderTargetSurfaces(1, &color, depth, &texture, 0, -1, 0, 0);
    }

    // Returns a temporary to the pool. The caller must not use the texture afterwards, because the
    // pool may hand it out again. Null is accepted and does nothing.
    void LegacyGiveBack(RenderTexture* texture)
    {
        if (texture == nullptr)
            return;
        if (RenderBufferManager* pool = GetRenderBufferManager())
            pool->ReleaseTempBuffer(texture);
    }

    // A per-material array takes precedence over the node's single sheet. The index is not checked
    // here: both geometry passes call this after MakeLegacyDrawState has found a material, which
    // means materialIndex was below materialCount.
    const ShaderPropertySheet* LegacyCustomProperties(const RenderNode& node, int materialIndex)
    {
        if (const RenderNodeCustomProperties* entries = node.GetCustomPropertiesArray())
            return entries[materialIndex].sheet;
        return node.GetSingleCustomProperties();
    }

    // A pass type outside the table, or one without a tag, gives tag 0 and counts as enabled.
    // Otherwise the material's list of disabled tags is searched from start to end.
    bool LegacyPassDisabled(const SharedMaterialData& material, int passType)
    {
        const int32_t tag = passType >= 0 && passType < kShaderPassTypeCount ? gShaderPassTypeTagIDs[passType] : 0;
        if (tag == 0)
            return false;
        for (int32_t disabled : material.disabledPasses)
            if (disabled == tag)
                return true;
        return false;
    }

    // The subshader the record draws its legacy deferred passes with, or null when its shader has none.
    const Prism::SubShader* LegacySubShader(const RenderObjectData& record, int& index)
    {
        const Prism::RuntimeShader* runtime = record.shader != nullptr ? record.shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr)
            return nullptr;
        // The index is written before its range is tested, so it may hold an unusable value when
        // null is returned. Both geometry passes read it after a non-null result.
        index = runtime->m_BestSubShaderForPath[kLegacySubShaderPath];
        if (index < 0 || index >= runtime->GetSubShaderCount())
            return nullptr;
        return &runtime->GetSubShader(index);
    }

    // Lightmap indices from kLightmapIndexNotBaked upwards stand for "no baked map" and are not
    // positions in the lightmap list; smaller ones are real indices.
    bool LegacyHasNoBakedLightmap(const RenderNode& node) { return node.lightmapIndex >= kLightmapIndexNotBaked; }

    // Used by both geometry passes, so the stencil value of the base pass and the probe values of
    // the final pass rest on the same classification of a node.
    int LegacyLightingClass(const RenderLoopContext& context, const RenderNode& node)
    {
        return GetRendererLightingMode(GetProbeContextSceneFlags(context.probes), node.rendererFlags, node.lightmapIndex < kLightmapIndexNotBaked,
                                       node.realtimeLightmapIndex < kLightmapIndexNotBaked, 0, false);
    }

    // What decides whether a pass is applied again.
    struct LegacyDrawState
    {
        const SharedMaterialData* material = nullptr;
        const Shader* shader = nullptr;
        // Stays -1 in the per-object state; the pass loops copy that state and fill in the pass
        // index, so two passes of one object compare as different.
        int pass = -1;
        uint32_t flags = 0;
        uint32_t lightmapIndices = 0;
        // Materials are compared by the address of their shared data, not by content. Whatever
        // must break a batch has to be a field here or be tested separately next to this
        // comparison, as the base pass does with the stencil value.
        bool operator==(const LegacyDrawState& o) const
        {
            return material == o.material && shader == o.shader && pass == o.pass && flags == o.flags && lightmapIndices == o.lightmapIndices;
        }
    };
    // The low 15 bits hold the subshader index and bits 15 to 17 the draw modes, so one integer
    // compare covers them together. Subshader 2 with negative scale and a negative fade gives 2 +
    // 0x8000 + 0x10000 + 0x20000 = 0x38002.
    enum : uint32_t
    {
        kLegacyStateSubShaderMask = 0x7FFF,
        kLegacyStateNegativeScale = 1u << 15,
        kLegacyStateLODFade = 1u << 16,
        kLegacyStateLODFadeNegative = 1u << 17,
    };

    LegacyDrawState MakeLegacyDrawState(const RenderObjectData& record, const RenderNode& node, int subShaderIndex)
    {
        LegacyDrawState state;
        // A missing material array or an index past its end leaves null here, and both geometry
        // passes take that as the sign to skip the record.
        state.material = node.materials != nullptr && record.materialIndex < node.materialCount ? node.materials[record.materialIndex].sharedData : nullptr;
        state.shader = record.shader;
        // A subshader fixed in the record takes precedence over the one found for this path. The
        // number only feeds the comparison key; the passes drawn come from LegacySubShader.
        const int sub = record.subShaderIndex >= 0 ? record.subShaderIndex : subShaderIndex;
        state.flags = uint32_t(sub) & kLegacyStateSubShaderMask;
        if ((node.transformType & 4u) != 0)
            state.flags |= kLegacyStateNegativeScale;
        if (node.lodFade != 0.0f)
            state.flags |= kLegacyStateLODFade;
        if (node.lodFade < 0.0f)
            state.flags |= kLegacyStateLODFadeNegative;
        // Packs both indices into one value, the baked one in the low 16 bits and the realtime one
        // in the high 16 bits: baked 3 with realtime 1 gives 0x00010003.
        state.lightmapIndices = uint32_t(node.lightmapIndex) | (uint32_t(node.realtimeLightmapIndex) << 16);
        return state;
    }

    // Turns the packed flags back into modes. A fade of 0.25 sets just the fade flag and gives
    // mode 1, a fade of -0.25 sets both fade flags and gives -1, and 0 sets neither and gives 0.
    // It runs before the shader pass is applied, since it changes the keywords of the context that
    // pass is applied with.
    void ApplyLegacyDrawStateModes(ShaderPassContext& passContext, BuiltinShaderParamValues& builtins, const LegacyDrawState& state)
    {
        SetLODFadeKeywordMode(passContext, (state.flags & kLegacyStateLODFade) == 0 ? 0 : (state.flags & kLegacyStateLODFadeNegative) != 0 ? -1 : 1);
        SetNegativeScaleSign(builtins, (state.flags & kLegacyStateNegativeScale) != 0);
    }

    // The node's reflection probes as the per-draw cache takes them: its two probes of the culling
    // output (the scene's default reflection when it has none).
    ReflectionProbeBlock MakeLegacyReflectionProbeBlock(const CullResults& results, const RenderNode& node)
    {
        ReflectionProbeBlock block;
        auto fromBlend = [](const ReflectionProbeBlendEntry& entry, ReflectionProbeEntry& out) {
            out.boxCenter = Vector4f(entry.boxCenter.x, entry.boxCenter.y, entry.boxCenter.z, 1.0f);
            out.boxExtents = Vector4f(entry.boxExtents.x, entry.boxExtents.y, entry.boxExtents.z, 0.0f);
            out.cubeTextureID = entry.textureID;
            out.hdrDecode = entry.hdrDecode;
            out.position = Vector4f(entry.position.x, entry.position.y, entry.position.z, entry.boxProjection);
        };
        const int first = node.reflectionProbeIndices[0], second = node.reflectionProbeIndices[1];
        // A negative or out-of-range first index means the node has no probe of its own. The
        // second index is then ignored and both default probes are used with their own blend
        // factor.
        if (first < 0 || size_t(first) >= results.reflectionProbeData.size())
        {
            fromBlend(results.defaultReflectionBlend.probes[0], block.probes[0]);
            fromBlend(results.defaultReflectionBlend.probes[1], block.probes[1]);
            block.blend = results.defaultReflectionBlend.blendFactor;
            return block;
        }
        auto fromProbe = [&](int index, ReflectionProbeEntry& out) {
            const ReflectionProbeData& data = results.reflectionProbeData[size_t(index)];
            // The bounds are held apart from the probe data, so the index is checked against them
            // as well; a probe without bounds gets a default box.
            const AABB box = size_t(index) < results.reflectionProbeBounds.size() ? results.reflectionProbeBounds[size_t(index)] : AABB();
            const Vector3f position = data.probeMatrix.GetPosition();
            out.boxCenter = Vector4f(box.m_Center.x, box.m_Center.y, box.m_Center.z, 1.0f);
            out.boxExtents = Vector4f(box.m_Extent.x, box.m_Extent.y, box.m_Extent.z, 0.0f);
            out.cubeTextureID = int32_t(data.textureID.id);
            out.hdrDecode = data.hdrDecode;
            out.position = Vector4f(position.x, position.y, position.z, data.boxProjection != 0 ? 1.0f : 0.0f);
        };
        fromProbe(first, block.probes[0]);
        if (second >= 0 && size_t(second) < results.reflectionProbeData.size())
        {
            fromProbe(second, block.probes[1]);
            // Two probes share the weight equally; no finer weight is worked out from the distance
            // or overlap of the object.
            block.blend = 0.5f;
        }
        else
        {
            // With one probe the second slot repeats the first, so both slots hold valid values
            // whichever of them is sampled.
            block.probes[1] = block.probes[0];
            block.blend = 1.0f;
        }
        return block;
    }
}

// ---- Sort order ----------------------------------------------------------------------------------

bool CompareLegacyDeferredObjects(const RenderNodeQueue& queue, const RenderObjectData& a, const RenderObjectData& b, bool coarseDistance)
{
    // The tests run from keys that fix the drawing order down to keys that group records by state.
    // Each returns as soon as its values differ and uses a strict compare, so two equal records
    // give false in both directions, as the sort requires.
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    if (coarseDistance)
    {
        // Keeps the sign and the top seven exponent bits, which makes buckets a factor of four
        // wide. Distances -3 and -7 both give 0xC0 and -8 gives 0xC1, so for negative values the
        // greater one comes first, the same direction as the full sortDistance test further down.
        // Records in one bucket go on to the state keys, so grouping by material wins over small
        // differences in distance.
        const uint32_t ta = LegacyFloatBits(a.sortDistance) >> 24, tb = LegacyFloatBits(b.sortDistance) >> 24;
        if (ta != tb)
            return ta < tb;
    }
    const RenderNode& na = queue.GetNode(int(a.nodeIndex));
    const RenderNode& nb = queue.GetNode(int(b.nodeIndex));
    const bool sa = na.staticBatchSubsetCount != 0, sb = nb.staticBatchSubsetCount != 0;
    // For two static-batched records the material, then the mesh, then the first subset decide, so
    // neighbouring subsets of one combined mesh end up next to each other. Distance and tie-break
    // play no part in this branch.
    if (sa && sb)
    {
        if (a.materialKey != b.materialKey)
            return a.materialKey < b.materialKey;
        if (na.meshID != nb.meshID)
            return na.meshID < nb.meshID;
        return na.staticBatchFirstSubset < nb.staticBatchFirstSubset;
    }
    // When one of the two is static-batched, it goes first, so static and other records form
    // separate runs.
    if (sa != sb)
        return sa;
    // The realtime index sits in the high half, so it decides first and the baked index orders
    // records within it. LegacyDrawState packs the pair the same way, which is why sorting by it
    // reduces state changes.
    const uint32_t la = uint32_t(na.lightmapIndex) | (uint32_t(na.realtimeLightmapIndex) << 16);
    const uint32_t lb = uint32_t(nb.lightmapIndex) | (uint32_t(nb.realtimeLightmapIndex) << 16);
    if (la != lb)
        return la < lb;
    if (a.materialKey != b.materialKey)
        return a.materialKey < b.materialKey;
    // From here on the larger value goes first: the key, then sortDistance, then the node's
    // tie-break.
    if (a.staticBatchKey != b.staticBatchKey)
        return a.staticBatchKey > b.staticBatchKey;
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance > b.sortDistance;
    return na.sortingTieBreak > nb.sortingTieBreak;
}

// Sorts the records in place. The comparison looks nodes up through nodeIndex, so the queue must
// be the one the records were made from.
void SortLegacyDeferredObjects(const RenderNodeQueue& queue, RenderObjectData* records, int count, bool coarseDistance)
{
    RenderLoopIntroSort(records, count,
                        [&](const RenderObjectData& a, const RenderObjectData& b) { return CompareLegacyDeferredObjects(queue, a, b, coarseDistance); });
}

// ---- Loop values ---------------------------------------------------------------------------------

void BuildLegacyDeferredLayerTable(const ActiveLights& lights, DeferredLayerStencilTable& out)
{
    out = DeferredLayerStencilTable();
    // Starts with every layer set, so with no lights nothing is excluded and the table stays
    // empty. A light with mask 0 is left out of the intersection, because it would make all 32
    // layers look excluded and use up the four bits.
    uint32_t common = 0xFFFFFFFFu;
    for (const ActiveLightRecord& light : lights.lights)
        if (light.cullingMask != 0)
            common &= light.cullingMask;
    // A layer is set here when at least one counted light does not reach it. Layers reached by all
    // of these lights need no stencil bit.
    const uint32_t excluded = ~common;
    // Hands out the bits 3, 2, 1, 0 in rising layer order. If one light leaves out layer 8 and
    // another layer 10, layer 8 gets bit 3 and layer 10 gets bit 2. The loop stops after four
    // layers, so a fifth excluded layer gets no bit.
    for (int layer = 0; layer < 32 && out.count < 4; ++layer)
        if ((excluded & (1u << layer)) != 0)
            out.bits[layer] = int8_t(3 - out.count++);
}

// The z and w parts form a ramp over distance d, as z * d + w. With far plane 1000 and both
// distances 100 the band is 20 and the result (0, 10, 0.05, -4): at 80 the ramp gives 0 and at 100
// it gives 1.
Vector4f MakeLegacyDeferredShadowFade(float farPlane, float shadowDistance, float fadeDistance)
{
    // Writing the test as a negated "greater than" also catches NaN. The value returned makes the
    // ramp 1 at any distance and avoids dividing by a zero distance or band.
    if (!(fadeDistance > 0.0f) || !(shadowDistance > 0.0f))
        return Vector4f(0, std::numeric_limits<float>::infinity(), 0, 1);
    const float band = 0.2f * shadowDistance;
    return Vector4f(0, farPlane / shadowDistance, 1.0f / band, -(fadeDistance - band) / band);
}

// Applies the sRGB-to-linear curve to the three colour channels and passes alpha through. An input
// of 0.5 gives about 0.214; negative values stay on the straight part, so no negative number
// reaches pow.
Vector4f LinearizeLegacyDeferredAmbient(const Vector4f& color)
{
    auto channel = [](float c) {
        if (c <= 0.04045f)
            return c / 12.92f;
        if (c < 1.0f)
            return std::pow((c + 0.055f) / 1.055f, 2.4f);
        if (c == 1.0f)
            return 1.0f;
        // Values above 1 follow a plain 2.2 power instead of the sRGB curve, so a bright ambient
        // of 2.0 becomes about 4.59.
        return std::pow(c, 2.2f);
    };
    return Vector4f(channel(color.x), channel(color.y), channel(color.z), color.w);
}

Material* GetLegacyDeferredLightingMaterial()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    const BuiltinShaderSettings& builtin = settings->GetBuiltinShaderSettings(GraphicsSettings::kLegacyDeferredLighting);
    // Mode 0 means no shader is set for this pass. The lighting pass then returns at once without
    // a light buffer, and the final pass falls back to a plain texture.
    if (builtin.mode == 0)
        return nullptr;
    // The static id is handed over to be filled in, so the material is shared by later calls; an
    // id that is still 0 afterwards means none could be made.
    builtin.CreateMaterialIfNeeded(s_LegacyLightingMaterial, 2);
    if (s_LegacyLightingMaterial == 0)
        return nullptr;
    Material* material = PPtr<Material>(s_LegacyLightingMaterial);
    if (material == nullptr)
    {
        // A scene unload destroyed it: made anew next time.
        s_LegacyLightingMaterial = 0;
        return nullptr;
    }
    // A material without a shader is reported as missing, since the lighting pass goes on to use
    // the shader without a check of its own.
    return material->GetShader() != nullptr ? material : nullptr;
}

// Deletes the object itself, unlike StopLegacyDeferred, which drops the id. The id is cleared even
// when the object is already gone, so the next request makes a new material.
void ReleaseLegacyDeferredLightingMaterial()
{
    if (s_LegacyLightingMaterial != 0)
        if (Object* material = FindRegisteredObject(s_LegacyLightingMaterial))
            DeleteEngineObject(material);
    s_LegacyLightingMaterial = 0;
}

// ---- Base pass -----------------------------------------------------------------------------------

RenderTexture* RenderLegacyDeferredBasePass(LegacyDeferredPass& pass, dynamic_array<RenderObjectData>& leftovers)
{
    // Besides the returned normals texture and the leftovers, this pass fills pass.receiverBounds
    // and pass.leftoversHaveReceivers. Shadow setup reads both later, so the base pass has to be
    // complete before lights are prepared.
    RenderLoopContext& context = *pass.context;
    Camera& camera = *pass.camera;
    ShaderPassContext& passContext = *pass.passContext;
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();

    // 1. The normals texture with the target's depth and stencil.
    device.SetBackfaceMode(false);
    GfxStencilState stencilDesc;
    stencilDesc.stencilEnable = 1;
    stencilDesc.readMask = 0xFF;
    // The mask 0xCF leaves bits 16 and 32 alone. Bit 16 is the mark of the light-volume pre-pass;
    // the values written here use the low four bits for layers and 64 and 128 for the lighting
    // state.
    stencilDesc.writeMask = 0xCF;
    stencilDesc.front = GfxStencilFaceState{kLegacyCompareAlways, kLegacyStencilReplace, kLegacyStencilKeep, kLegacyStencilKeep};
    stencilDesc.back = stencilDesc.front;
    const DeviceStencilState* stencil = device.CreateStencilState(stencilDesc);
    RenderTexture* normals = LegacyStackTexture(kLegacyNormalsTextureType, -1, -1, kLegacyFormatDefault, "Deferred NormalsSpec");
    if (normals != nullptr)
        LegacyBindColorWithDepth(normals, pass.targetDepth);
    const float clearColor[4] = {0, 0, 0, 0};
    // Clear flags 4 (nothing) keep the depth and stencil the camera's earlier draws left.
    GraphicsHelperClear(device, camera.GetClearFlags() == kCameraClearNothing ? kLegacyClearColor : kLegacyClearAll, clearColor, 1.0f, 0,
                        &passContext.properties);

    // 2. The view and the camera's command buffers before the G-buffer.
    device.SetViewMatrix(context.viewMatrix);
    // The second queue is used here when there is one; the later events of this loop pass the main
    // queue.
    camera.ExecuteCommandBuffers(kLegacyEventBeforeGBuffer, passContext, context.secondQueue != nullptr ? *context.secondQueue : *context.queue);

    // 3. The batch and its caches.
    RenderNodeQueue& queue = *context.queue;
    BatchRenderer batch(queue, false, true);
    LODFadeCache lodFade;
    ReflectionProbeCache probes;
    InitLODFadeCache(lodFade, batch, builtins);
    InitReflectionProbeCache(probes, batch, builtins);

    const float shadowDistance = pass.results != nullptr ? pass.results->shadowCullData.shadowDistance : 0.0f;
    // The third row of the view matrix is the view axis in world space. Its sign does not matter,
    // because just the absolute values are used below.
    const Vector4f forward = context.viewMatrix.GetRow(2);
    LegacyDrawState last;
    bool haveLast = false;
    // Starts at -1, a value the low four stencil bits cannot take.
    int lastLowBits = -1;
    for (int i = 0; i < pass.count; ++i)
    {
        const RenderObjectData& record = pass.records[pass.drawOrder[i]];
        const RenderNode& node = queue.GetNode(int(record.nodeIndex));

        // 4.1 Shadow range.
        const Vector3f& extent = node.worldBounds.m_Extent;
        // Half the depth of the world box along the view axis. With extents (1, 2, 3) and a view
        // straight along z it is 3, so an object whose centre is at depth 52 reaches back to 49
        // and still counts as a receiver at a shadow distance of 50.
        const float radius = extent.x * std::fabs(forward.x) + extent.y * std::fabs(forward.y) + extent.z * std::fabs(forward.z);
        const bool inShadowRange = record.viewDepth <= shadowDistance || record.viewDepth - radius <= shadowDistance;
        const bool receiver = inShadowRange && (node.rendererFlags & kRendererReceiveShadowsBit) != 0;

        // 4.2 / 4.3 The record's state; without a legacy deferred subshader it is a leftover.
        int subShaderIndex = -1;
        const Prism::SubShader* subShader = LegacySubShader(record, subShaderIndex);
        if (subShader == nullptr)
        {
            // A leftover is drawn after this loop but still needs shadows. It therefore widens the
            // receiver bounds and sets the flag that makes SetupLegacyLightShadows keep fresh maps
            // in the cache instead of giving them back.
            if (receiver)
            {
                pass.receiverBounds.Encapsulate(node.worldBounds.m_Center - node.worldBounds.m_Extent);
                pass.receiverBounds.Encapsulate(node.worldBounds.m_Center + node.worldBounds.m_Extent);
                pass.leftoversHaveReceivers = true;
            }
            leftovers.push_back(record);
            continue;
        }
        const LegacyDrawState objectState = MakeLegacyDrawState(record, node, subShaderIndex);
        // Such a record is dropped and not passed on as a leftover. The final pass makes the same
        // test, so both passes agree on what is drawn.
        if (objectState.material == nullptr)
            continue;

        // 4.4 Per-object values and the stencil value.
        SetLODFade(lodFade, node.lodFade);
        const ReflectionProbeBlock block = MakeLegacyReflectionProbeBlock(*pass.results, node);
        // Compares whole blocks by value, so neighbouring records lit by the same probes skip the
        // update.
        if (!(block == probes.block))
        {
            probes.block = block;
            SetReflectionProbes(batch, block);
        }
        const int lightingClass = LegacyLightingClass(context, node);
        // A layer outside 0 to 31 is treated like one without a stencil bit, which keeps the table
        // index in range.
        const int layerBit = node.layer >= 0 && node.layer < 32 ? pass.layers.bits[node.layer] : -1;
        // Bit 128 goes on all objects drawn here, and 64 is added for those with no baked lightmap
        // and a lighting class below baked probes. Such an object on a layer with bit 3 gets 8 +
        // 192 = 200; a lightmapped one without a layer bit gets 128. The lighting pass picks its
        // pixels by these bits.
        const int stencilValue =
            (layerBit >= 0 ? 1 << layerBit : 0) | (LegacyHasNoBakedLightmap(node) && lightingClass < kLightingClassBakedProbes ? 192 : 128);

        // 4.5 The base passes.
        const ShaderPropertySheet* properties = LegacyCustomProperties(node, record.materialIndex);
        for (int p = 0; p < subShader->GetPassCount(); ++p)
        {
            Prism::Pass& shaderPass = *subShader->GetPass(p);
            // The search goes through all passes of the subshader, so one with several enabled
            // base passes draws the object once for each.
            if (shaderPass.m_PassType != kPassPrepassBase || LegacyPassDisabled(*objectState.material, kPassPrepassBase))
                continue;
            LegacyDrawState state = objectState;
            state.pass = p;
            const bool fits = batch.CustomPropertiesFitBatch(properties, node.batchFlags) == kCustomPropertiesFit;
            // The low stencil bits are not part of LegacyDrawState, so they are compared beside
            // it; otherwise two layers with different bits could end up in one batch and share a
            // stencil value.
            if (!haveLast || !(state == last) || (stencilValue & 15) != lastLowBits || !fits)
            {
                // Objects already added belong to the old state, so they have to be drawn before
                // the pass, keywords or stencil change.
                batch.Flush();
                last = state;
                haveLast = true;
                lastLowBits = stencilValue & 15;
                ApplyLegacyDrawStateModes(passContext, builtins, state);
                batch.ApplyShaderPass(passContext, *state.material, record.shader, shaderPass, p, node.batchFlags, false, false, nullptr);
                // No device of this engine reserves stencil bits of its own to or in.
                device.SetStencilState(stencil, stencilValue);
            }
            // Bounds of normal receivers grow here, inside the pass loop, so an object whose base
            // passes are disabled does not stretch the shadow area.
            if (receiver)
            {
                pass.receiverBounds.Encapsulate(node.worldBounds.m_Center - node.worldBounds.m_Extent);
                pass.receiverBounds.Encapsulate(node.worldBounds.m_Center + node.worldBounds.m_Extent);
            }
            batch.Add(int(record.nodeIndex), record.subMeshIndex);
        }
    }

    // 5. The end of the G-buffer.
    batch.Flush();
    LegacyInstancingKeywordsOff(passContext);
    camera.ExecuteCommandBuffers(kLegacyEventAfterGBuffer, passContext, queue);
    return normals;
}

// ---- Lighting pass -------------------------------------------------------------------------------

namespace
{
    // Filled once by RenderLegacyDeferredLighting and then only read by the lights. The view and
    // projection are kept because rendering a shadow map replaces the ones on the device.
    struct LegacyLightShared
    {
        Material* material = nullptr;
        int subShaderIndex = 0;
        // 0 turns shadows off for all lights, 1 forces shadow type 1, and other values let a light
        // use its own type.
        int qualityShadows = 0;
        int qualityProjection = 1;
        bool softAllowed = false;
        const DeviceStencilState* disabledStencil = nullptr;
        Matrix4x4f view;
        Matrix4x4f projection;
    };

    // Builds the matrix from world space to cookie coordinates. Products apply from right to left,
    // so a point first enters the light's own space and the shift by 0.5 comes last, which moves
    // the centre of the light to the middle of the cookie.
    Matrix4x4f LegacyCookieTransform(const SharedLightData& data, int type)
    {
        Matrix4x4f translate, scale, perspective;
        translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        switch (type)
        {
            case kLightDirectional:
            {
                // With a cookie size of 10, local x from -5 to 5 maps to 0 to 1. A size of 0 gives
                // a scale of 0 instead of a division by zero, so all points land on 0.5. The z
                // scale of 0 makes the result independent of the distance along the light.
                const float inverse = data.m_CookieSize != 0.0f ? 1.0f / data.m_CookieSize : 0.0f;
                scale.SetScale(Vector3f(inverse, inverse, 0.0f));
                return translate * scale * data.m_WorldToLocal;
            }
            // The shift stands to the left of the perspective matrix, so it is multiplied by w and
            // turns into a plain 0.5 once the coordinates are divided by w.
            case kLightSpot:
                perspective.SetPerspective(data.m_SpotAngle, 1.0f, 0.0f, data.m_Range);
                scale.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
                return translate * perspective * scale * data.m_WorldToLocal;
            // A point light's cookie needs no projection; the position in light space is enough to
            // give a direction.
            default: return data.m_WorldToLocal;
        }
    }

    // The light's keywords and cookie (the render settings' spot cookie for a spot light without one).
    void SetLegacyLightKeywordsAndCookie(const SharedLightData& data, int type, Material& material, ShaderPassContext& passContext,
                                         BuiltinShaderParamValues& builtins)
    {
        const bool cookie = data.m_HasCookie && data.m_Cookie != 0;
        uint64_t flags = 0;
        switch (type)
        {
            case kLightSpot: flags = 1; break;
            case kLightDirectional: flags = cookie ? 4 : 2; break;
            case kLightPoint: flags = cookie ? 16 : 8; break;
            default: break;
        }
        // The low five keyword bits hold the kind of light and are replaced as a group, so at most
        // one is set: 1 spot, 2 directional, 4 directional with cookie, 8 point, 16 point with
        // cookie. Spot needs no second bit, because a fallback cookie takes the place of a missing
        // one. Other types clear all five.
        passContext.keywords.words[0] = (passContext.keywords.words[0] & ~uint64_t(0x1F)) | flags;
        if (type != kLightArea)
            SetBuiltinMatrix(builtins, "velto_WorldToLight", LegacyCookieTransform(data, type));
        int32_t cookieID = cookie ? data.m_Cookie : 0;
        if (cookieID == 0 && type == kLightSpot)
            if (const RenderSettings* render = GetRenderSettings())
                cookieID = render->GetSpotCookieFallback();
        if (cookieID != 0)
            if (Texture* texture = dynamic_cast<Texture*>(FindRegisteredObject(cookieID)))
                material.SetTextureFromScript(LegacyNames().lightTexture0, texture);
    }

    void SetLegacyShadowOffsets(BuiltinShaderParamValues& builtins, const RenderTexture& map)
    {
        // Half a texel in each direction, giving four sample positions around a point. A map 1024
        // wide has h = 0.5 / 1024, about 0.00049. The lower limit of 1 keeps a map without size
        // from dividing by zero.
        const float h = 0.5f / float(std::max(1, map.GetWidth())), v = 0.5f / float(std::max(1, map.GetHeight()));
        SetBuiltinVector(builtins, "_ShadowOffsets0", Vector4f(-h, -v, 0, 0));
        SetBuiltinVector(builtins, "_ShadowOffsets1", Vector4f(h, -v, 0, 0));
        SetBuiltinVector(builtins, "_ShadowOffsets2", Vector4f(-h, v, 0, 0));
        SetBuiltinVector(builtins, "_ShadowOffsets3", Vector4f(h, v, 0, 0));
    }

    // Answers false without graphics settings. The tier is clamped to 0 to 2 before it is used to
    // look up the settings.
    bool LegacyTierUsesCascades()
    {
        const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
        const int tier = std::clamp(int(GetGraphicsCaps().activeTier), 0, 2);
        return graphics != nullptr && graphics->GetTierSettings(tier).useCascadedShadowMaps;
    }

    // The light's shadow map set up for its draw: the map (null: no shadows), and whether the light
    // gives it back after drawing.
    RenderTexture* SetupLegacyLightShadows(LegacyDeferredPass& pass, const LegacyLightShared& shared, DeferredLightEntry& entry, Material& material,
                                           bool& releaseAfter)
    {
        // Stays false for a map the cache owns or keeps; true tells RenderLegacyLight to return
        // the map after the light has been drawn.
        releaseAfter = false;
        ShaderPassContext& passContext = *pass.passContext;
        const CulledLight& light = *entry.light;
        const SharedLightData& data = *light.lightData;
        // Without shadow quality, or with neither culled casters nor a cached map, the light is
        // drawn unshadowed. The keywords must still be cleared, since the light before it may have
        // left them on.
        if (shared.qualityShadows == 0 || (entry.shadowCulling == nullptr && entry.cachedShadowMap == nullptr))
        {
            LegacyShadowKeywordsOff(passContext);
            return nullptr;
        }
        GfxDevice& device = GetGfxDevice();
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        Camera& camera = *pass.camera;
        const bool stereo = LegacyCameraInStereo(camera);
        const int shadowType = shared.qualityShadows == 1 ? 1 : data.m_Shadows.m_Type;
        // A cached directional map may already be the screen-space collection of the cascades.
        bool screenSpace = entry.cachedShadowMap != nullptr && (entry.cachedShadowMap->flags & kLegacyShadowCacheScreenSpace) != 0;
        // The keywords go on before it is known whether a map can be made, so the failing paths
        // below have to switch them off again before returning null.
        SetupShadowKeywordFlags(passContext, light.type, shadowType, shared.qualityProjection, screenSpace, shared.softAllowed);
        device.SetViewMatrix(pass.context->viewMatrix);
        // The previous light left its stencil test on the device, and it would cut pixels out of
        // the draws made for the shadows.
        device.SetStencilState(shared.disabledStencil, 0);

        RenderTexture* map = nullptr;
        Matrix4x4f worldToShadow[4];
        float splits[5] = {};
        Vector4f spheres[4];
        int cascades = 0;
        // True when the map was rendered here and not taken from the cache. It decides at the end
        // whether the map is stored or given back.
        bool fresh = false;
        if (entry.cachedShadowMap != nullptr)
        {
            const ShadowMapCacheEntry& cached = *entry.cachedShadowMap;
            map = cached.shadowMap;
            for (int i = 0; i < 4; ++i)
            {
                worldToShadow[i] = cached.worldToShadow[i];
                splits[i] = cached.splitDistances[i];
                spheres[i] = cached.splitSpheres[i];
            }
            cascades = cached.cascadeCount;
        }
        else if (pass.results != nullptr)
        {
            device.ResetSurfaceWriteFlags();
            ShadowMapJobHeader* job = PrepareShadowMapJob(*pass.results, light, *entry.shadowCulling, pass.receiverBounds);
            // PrepareShadowMapJob has read the culling result by now. Clearing the pointer keeps
            // the entry from referring to released data.
            ReleaseShadowCasterCulling(entry.shadowCulling);
            entry.shadowCulling = nullptr;
            if (job != nullptr)
            {
                map = RenderShadowMap(*job, passContext, 0);
                fresh = map != nullptr;
                cascades = job->cascadeCount;
                for (int i = 0; i < kMaxShadowCascades && i < 4; ++i)
                {
                    worldToShadow[i] = job->worldToShadow[i];
                    spheres[i] = job->splitSpheres[i];
                }
                // Cascades have one more boundary than there are cascades, hence the inclusive
                // limit; the second condition keeps the index inside the five-element local array.
                for (int i = 0; i <= kMaxShadowCascades && i < 5; ++i)
                    splits[i] = job->splits[i];
                // Matrices, spheres, splits and the cascade count were copied into locals above
                // because the job must not be read after its release.
                device.ReleaseAsyncCommandArg(job);
            }
        }
        // Reached when no job could be prepared or the map failed to render. The light is then
        // drawn without shadows instead of being skipped.
        if (map == nullptr)
        {
            LegacyShadowKeywordsOff(passContext);
            return nullptr;
        }

        const LegacyDeferredNames& names = LegacyNames();
        if (light.type == kLightPoint)
        {
            const float range = data.m_Range;
            const float f = range * 1.01f;
            // With range 10 and a near plane of 0.05, n is max(0.05, min(0.1, 0.1)) = 0.1 and f is
            // 10.1. The first two projection values become -1.01 and -0.101, so y / d - x gives 0
            // at distance n and 1 at distance f.
            const float n = std::max(data.m_Shadows.m_NearPlane, std::min(range * 0.01f, 0.1f));
            SetBuiltinVector(builtins, "_LightPositionRange", Vector4f(light.position.x, light.position.y, light.position.z, range > 0.0f ? 1.0f / range : 0.0f));
            SetBuiltinVector(builtins, "_LightProjectionParams", Vector4f(f / (n - f), f * n / (n - f), data.m_Shadows.m_Bias, 0.97f));
        }
        // A strength of 0.8 is stored as 0.2. This version is in force during the screen-space
        // collection; RenderLegacyLight writes the vector again with the fade values before the
        // lighting draw.
        SetBuiltinVector(builtins, "_LightShadowData", Vector4f(1.0f - data.m_Shadows.m_Strength, 0, 0, 0));
        if (light.type == kLightSpot)
            builtins.SetMatrix(kShaderMatWorldToShadow, worldToShadow[0]);
        else if (light.type == kLightDirectional)
        {
            builtins.SetMatrix(kShaderMatWorldToShadow, worldToShadow[0]);
            SetShadowCascadeShaderParams(worldToShadow, cascades, splits, spheres, passContext);
            if ((entry.cachedShadowMap == nullptr || stereo) && !screenSpace)
            {
                // The collection reads the camera's own values, which the map's passes replaced.
                camera.SetupRenderDefault(passContext, 0);
                RenderTexture* screen = RenderScreenSpaceShadowMap(camera, data, map, shadowType, shared.qualityProjection, passContext, 0);
                // Without the collected texture the directional light falls back to no shadows, so
                // the keywords set earlier have to go.
                if (screen == nullptr)
                {
                    LegacyShadowKeywordsOff(passContext);
                    return nullptr;
                }
                // From here on the collected texture is the one that is bound, cached or given
                // back, and the flag is stored with it so a later user does not collect it a
                // second time.
                map = screen;
                screenSpace = true;
                if (!fresh)
                    releaseAfter = true;  // a cached map collected again in stereo
            }
        }
        SetLegacyShadowOffsets(builtins, *map);
        material.SetTextureFromScript(names.shadowMapTexture, map);

        if (fresh)
        {
            // A fresh map is worth keeping when leftovers that receive shadows are drawn later.
            // The exception is a directional light on a tier without cascades, whose map goes back
            // after the draw unless the camera is in stereo.
            const bool keep = stereo || (pass.leftoversHaveReceivers && !(light.type == kLightDirectional && !LegacyTierUsesCascades()));
            ShadowMapCache* cache = pass.context->shadowMaps;
            if (keep && cache != nullptr)
            {
                ShadowMapCacheEntry cached;
                cached.shadowMap = map;
                for (int i = 0; i < 4; ++i)
                {
                    cached.worldToShadow[i] = worldToShadow[i];
                    cached.splitDistances[i] = splits[i];
                    cached.splitSpheres[i] = spheres[i];
                }
                cached.cascadeCount = cascades;
                cached.flags = screenSpace ? kLegacyShadowCacheScreenSpace : 0;
                // The entry is filed under the light's owner id and carries its matrices, splits
                // and spheres, so a later hit needs no new shadow job. releaseAfter stays false,
                // because the cache now holds the map.
                cache->Insert(data.m_OwnerInstanceID, cached);
            }
            else
                releaseAfter = true;
        }
        return map;
    }

    // The light-volume pre-pass: bit 4 marks the pixels inside the volume.
    void DrawLegacyLightVolumePrePass(GfxDevice& device, const Camera& camera, const CulledLight& light, uint32_t excludedBits, ShaderPassContext& passContext)
    {
        Material* stencilWrite = Material::GetStencilWriteMaterial();
        if (stencilWrite == nullptr || stencilWrite->GetShader() == nullptr)
            return;
        const int channels = stencilWrite->SetPass(0, passContext, stencilWrite->GetShader()->GetActiveSubShaderIndex());
        GfxBlendState blend;
        // No colour is written; this draw exists for its effect on the stencil.
        blend.renderTargets[0].writeMask = 0;
        device.SetBlendState(device.CreateBlendState(blend));
        GfxRasterState raster;
        // Both sides of the volume must be rasterised, because the mark comes from counting front
        // and back faces together.
        raster.cullMode = kLegacyCullOff;
        device.SetRasterState(device.CreateRasterState(raster));
        GfxDepthState depth;
        depth.depthWrite = 0;
        depth.depthFunc = kLegacyCompareLessEqual;
        device.SetDepthState(device.CreateDepthState(depth));
        GfxStencilState stencil;
        stencil.stencilEnable = 1;
        stencil.readMask = 0xFF;
        // Restricting writes to bit 16 keeps the layer and lighting bits of the base pass intact
        // while the mark is flipped.
        stencil.writeMask = 16;
        // The mark flips where a volume face lies behind the visible surface. For a surface inside
        // the volume that is just the back face, one flip, so the bit ends up set. In front of the
        // volume both faces flip it and behind the volume neither does, so it stays 0. The compare
        // function comes into play when the light leaves out layers.
        stencil.front = GfxStencilFaceState{uint8_t(excludedBits != 0 ? kLegacyCompareNotEqual : kLegacyCompareAlways), kLegacyStencilKeep, kLegacyStencilKeep,
                                            kLegacyStencilInvert};
        stencil.back = stencil.front;
        device.SetStencilState(device.CreateStencilState(stencil), int(excludedBits | 192));
        DrawDeferredLightShape(device, camera, light, light.position, light.range, light.lightData->m_LocalToWorld, false, uint32_t(std::max(channels, 0)));
        // Replaces the state with colour writes off, so that it does not stay on the device for
        // the draws that follow.
        GfxBlendState colorOn;
        device.SetBlendState(device.CreateBlendState(colorOn));
    }

    // Draws one light into the light buffer. Shadows come first, because making a map changes the
    // render target and matrices; the light buffer and camera matrices are then set again, the
    // volume is marked if possible, and the light's shape is drawn.
    void RenderLegacyLight(LegacyDeferredPass& pass, const LegacyLightShared& shared, DeferredLightEntry& entry)
    {
        if (entry.light == nullptr || entry.light->lightData == nullptr)
            return;
        GfxDevice& device = GetGfxDevice();
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        ShaderPassContext& passContext = *pass.passContext;
        Camera& camera = *pass.camera;
        Material& material = *shared.material;
        const CulledLight& light = *entry.light;
        const SharedLightData& data = *light.lightData;
        const LegacyDeferredNames& names = LegacyNames();

        // 1. The first light makes the light buffer.
        if (pass.lightBuffer == nullptr)
        {
            const int format = pass.highDynamicRange ? device.GetDefaultHDRRenderTextureFormat() : kLegacyFormatDefault;
            pass.lightBuffer = LegacyStackTexture(kLegacyLightBufferType, -1, -1, format, "Light Buffer");
            if (pass.lightBuffer == nullptr)
                return;
            LegacyBindColorWithDepth(pass.lightBuffer, pass.targetDepth);
            const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 0};
            GraphicsHelperClear(device, kLegacyClearColor, pass.highDynamicRange ? black : white, 1.0f, 0, &passContext.properties);
        }
        ++pass.lightsDrawn;

        // 2. and 3. Keywords, cookie and the light's values.
        SetLegacyLightKeywordsAndCookie(data, light.type, material, passContext, builtins);
        // A directional light covers the whole screen. A volume that cuts both the near and the
        // far plane would lose faces on either side to clipping, so it is drawn as a full-screen
        // quad too.
        const bool asQuad = light.type == kLightDirectional || (light.crossesNearPlane && light.crossesFarPlane);
        const Vector3f direction = data.m_LocalToWorld.GetAxisZ();
        const float range = light.range;
        passContext.properties.SetFloat(names.lightAsQuad, 0, asQuad ? 1.0f : 0.0f);
        // The w part is the inverse squared range: a range of 10 gives 0.01. A range of 0 gives 0
        // instead of infinity.
        passContext.properties.SetVector(names.lightPos, Vector4f(light.position.x, light.position.y, light.position.z, range > 0.0f ? 1.0f / (range * range) : 0.0f), 0);
        passContext.properties.SetVector(names.lightDir, Vector4f(direction.x, direction.y, direction.z, 0.0f), 0);
        // The final colour in the active colour space, as the forward passes get it ("_LightColor0").
        const ColorRGBAf color = data.m_LightVectors.Color();
        passContext.properties.SetVector(names.lightColor, Vector4f(color.r, color.g, color.b, color.a), 0);
        if (Texture2D* attenuation = GetAttenuationTexture())
            material.SetTextureFromScript(names.lightTextureB0, attenuation);

        // 4. and 5. Shadows.
        bool releaseMap = false;
        RenderTexture* map = SetupLegacyLightShadows(pass, shared, entry, material, releaseMap);

        // 6. Back to the light buffer with the camera's matrices.
        LegacyBindColorWithDepth(pass.lightBuffer, pass.targetDepth);
        // Shadow rendering and SetupLegacyLightShadows may have set other matrices, so the ones
        // saved before the first light are loaded again.
        device.SetViewMatrix(shared.view);
        device.SetProjectionMatrix(shared.projection);
        UpdateDeviceCameraClipPlanes(device);
        device.SetBackfaceMode(false);

        {
            // 7. The drawing scope.
            DeviceMVPMatricesState drawing(device);
            if (asQuad)
                LoadFullScreenOrthoMatrix(device, 0.0f, camera.GetProjectionFar());

            // 8. The volume pre-pass.
            const uint32_t excluded = GetExcludedLayerStencilBits(light.cullingMask, pass.layers);
            const bool volume = light.type == kLightSpot || light.type == kLightPoint;
            // Marking works by counting faces, which needs both the front and the back of the
            // volume unclipped, so a light crossing either plane goes without it. Lights in a
            // lightmapped mode also skip it.
            const bool prePass = volume && !light.crossesNearPlane && !light.crossesFarPlane && entry.lightmappingMode == kDeferredLightRealtime;
            if (prePass)
                DrawLegacyLightVolumePrePass(device, camera, light, excluded, passContext);

            // 9. The fade values and the lighting pass.
            const Vector4f& f = pass.shadowFade;
            // The fade ramp goes to one of two vectors. With a fade of (0, 10, 0.05, -4), a
            // realtime light puts 0.05 and -4 into the shadow data and zeros into the lightmap
            // fade; the other modes do the reverse. This must follow the shadow setup, which
            // writes _LightShadowData as well.
            const bool mode = entry.lightmappingMode != kDeferredLightRealtime;
            SetBuiltinVector(builtins, "velto_LightmapFade", Vector4f(f.x, f.y, mode ? f.z : 0.0f, mode ? f.w : 0.0f));
            SetBuiltinVector(builtins, "_LightShadowData",
                             Vector4f(1.0f - data.m_Shadows.m_Strength, f.y, !mode ? f.z : 0.0f, !mode ? f.w : 0.0f));
            // Pass 1 serves the high dynamic range buffer and pass 0 the other, matching the clear
            // colour chosen for it.
            const int channels = material.SetPass(pass.highDynamicRange ? 1 : 0, passContext, shared.subShaderIndex);

            GfxStencilState stencil;
            stencil.stencilEnable = 1;
            // Excluded layer bits are in the read mask but not in the reference, so a pixel with
            // such a bit fails the equality test. With excluded bit 8 and 128 as the drawn bit,
            // the mask is 136 and the reference 128: a stencil of 200 reads as 136 and is
            // rejected, while 192 reads as 128 and is lit.
            uint32_t readMask = excluded | kDeferredStencilDrawn;
            int reference = kDeferredStencilDrawn;
            // Here the realtime-lit bit is required too, so objects the base pass wrote without
            // it, such as those with a baked lightmap, take nothing from this light.
            if (entry.lightmappingMode == kDeferredLightMixedLightmapped)
            {
                readMask |= kDeferredStencilRealtimeLit;
                reference |= kDeferredStencilRealtimeLit;
            }
            GfxStencilFaceState face{kLegacyCompareEqual, kLegacyStencilKeep, kLegacyStencilKeep, kLegacyStencilKeep};
            stencil.writeMask = 0xFF;
            if (prePass)
            {
                // The light is limited to the pixels marked by the pre-pass, and the write mask is
                // narrowed so the draw can change no other bit.
                readMask |= kDeferredStencilVolumeMark;
                reference |= kDeferredStencilVolumeMark;
                stencil.writeMask = kDeferredStencilVolumeMark;
                // The mark is zeroed whether the tests pass or fail, so the next light's flips
                // start from 0 under this shape.
                face = GfxStencilFaceState{kLegacyCompareEqual, kLegacyStencilZero, kLegacyStencilZero, kLegacyStencilZero};
            }
            stencil.readMask = uint8_t(readMask);
            stencil.front = face;
            stencil.back = face;
            device.SetStencilState(device.CreateStencilState(stencil), reference);
            GfxRasterState raster;
            GfxDepthState depth;
            depth.depthWrite = 0;
            // With the camera's near plane inside the volume the front faces are clipped. The back
            // faces are drawn instead, with a "greater" depth test that keeps pixels whose surface
            // lies in front of the far side of the volume.
            if (volume && light.crossesNearPlane && !light.crossesFarPlane)
            {
                raster.cullMode = kLegacyCullFront;
                depth.depthFunc = kLegacyCompareGreater;
            }
            else
            {
                // The full-screen quad always faces the camera, but its corners wind clockwise
                // only on some devices: it is drawn without culling, which keeps every pixel a
                // back-face test of a screen-aligned quad would keep.
                raster.cullMode = asQuad ? kLegacyCullOff : kLegacyCullBack;
                depth.depthFunc = kLegacyCompareLessEqual;
            }
            device.SetRasterState(device.CreateRasterState(raster));
            device.SetDepthState(device.CreateDepthState(depth));
            DrawDeferredLightShape(device, camera, light, light.position, range, data.m_LocalToWorld, asQuad, uint32_t(std::max(channels, 0)));
        }

        // 10. A map no cache keeps goes back.
        if (releaseMap && map != nullptr)
            LegacyGiveBack(map);
    }
}

void RenderLegacyDeferredLighting(LegacyDeferredPass& pass, DeferredLightList& lights)
{
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& passContext = *pass.passContext;
    Camera& camera = *pass.camera;
    const LegacyDeferredNames& names = LegacyNames();

    // 1. Quality, material and volume meshes.
    LegacyLightShared shared;
    // Without a quality level the defaults remain: no shadows and no soft filtering.
    if (const QualitySetting* level = LegacyQualityLevel())
    {
        shared.qualityShadows = level->shadows;
        shared.qualityProjection = level->shadowProjection;
        const BuildSettings* build = GetBuildSettingsPtr();
        shared.softAllowed = build != nullptr && IsSoftShadowFilterAllowed(build->HasShadows(), build->HasSoftShadows(), level->shadows, level->shadowDistance);
    }
    shared.material = GetLegacyDeferredLightingMaterial();
    // Returning here leaves pass.lightBuffer null and also skips the command buffers before and
    // after lighting. The final pass then binds a white or black texture instead.
    if (shared.material == nullptr)
        return;
    shared.subShaderIndex = shared.material->GetShader()->GetActiveSubShaderIndex();
    (void)LoadDeferredLightMeshes();

    // 2. What the lights read.
    if (GetGraphicsCaps().hasSampleableDepthTextures && pass.depthSourceDepth != nullptr && pass.normals != nullptr)
    {
        // The size and texel size set with the depth id are taken from the normals texture. A zero
        // dimension gives 0 as texel size, not infinity.
        const int width = pass.normals->GetWidth(), height = pass.normals->GetHeight();
        const int32_t depthID = int32_t(pass.depthSourceDepth->textureID.id);
        for (int32_t name : {names.cameraDepth, names.lastCameraDepth})
            passContext.properties.SetTextureById(ShaderTexturePropertyNames(name), depthID, width, height, width > 0 ? 1.0f / float(width) : 0.0f,
                                                  height > 0 ? 1.0f / float(height) : 0.0f);
    }
    if (pass.normals != nullptr)
    {
        const ShaderTextureSource* normals = ResolveMaterialTexture(pass.normals->GetInstanceID());
        passContext.properties.SetTexture(ShaderTexturePropertyNames(names.cameraNormals), normals);
        passContext.properties.SetTexture(ShaderTexturePropertyNames(names.lastCameraNormals), normals);
    }

    // 3. Device state for the lights.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.SetBackfaceMode(false);
    GfxStencilState disabled;
    disabled.stencilEnable = 0;
    shared.disabledStencil = device.CreateStencilState(disabled);
    DeviceMVPMatricesState saved(device);
    // Taken before the first light, since shadow maps and the full-screen quad change the device
    // matrices; RenderLegacyLight loads these again for its own draw.
    shared.view = device.GetViewMatrix();
    shared.projection = device.GetProjectionMatrix();
    device.SetWorldMatrix(Matrix4x4f::identity);

    // 4. The lights, the main light last.
    RenderNodeQueue& queue = *pass.context->queue;
    camera.ExecuteCommandBuffers(kLegacyEventBeforeLighting, passContext, queue);
    for (DeferredLightEntry& entry : lights.lights)
        RenderLegacyLight(pass, shared, entry);
    if (lights.hasMainLight)
        RenderLegacyLight(pass, shared, lights.mainLight);
    // The last light may have left its shadow keywords on, and they would otherwise select shader
    // variants in the final pass.
    LegacyShadowKeywordsOff(passContext);
    // The light draws changed z and w of this vector. The final pass runs with both set to 1.
    SetBuiltinVector(device.GetBuiltinParamValues(), "velto_LightmapFade", Vector4f(pass.shadowFade.x, pass.shadowFade.y, 1, 1));
    device.SetStencilState(shared.disabledStencil, 0);

    // 5. Without lights the final pass still reads a cleared buffer.
    if (pass.lightsDrawn == 0)
    {
        // Reached when there were no lights to draw or their buffer could not be made. The texture
        // holds one colour throughout, so 16 by 16 is as good as full size.
        pass.lightBuffer = LegacyStackTexture(kLegacyLightBufferType, 16, 16, kLegacyFormatDefault, "Fake Light Buffer");
        if (pass.lightBuffer != nullptr)
        {
            (void)RenderTexture::SetActive(pass.lightBuffer, 0, -1, 0, 0);
            const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 0};
            GraphicsHelperClear(device, kLegacyClearColor, pass.highDynamicRange ? black : white, 1.0f, 0, &passContext.properties);
            device.ResetSurfaceWriteFlags();
        }
    }

    device.SetWireframe(wireframe);
    // 6. After the lighting.
    camera.ExecuteCommandBuffers(kLegacyEventAfterLighting, passContext, queue);
}

// ---- Final pass ----------------------------------------------------------------------------------

void RenderLegacyDeferredFinalPass(LegacyDeferredPass& pass)
{
    RenderLoopContext& context = *pass.context;
    Camera& camera = *pass.camera;
    ShaderPassContext& passContext = *pass.passContext;
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();

    // 1. The camera target, its colour cleared.
    device.SetBackfaceMode(false);
    (void)camera.SetRenderTargetsForCamera();
    camera.Clear(true);

    // 2. The light buffer.
    const LegacyDeferredNames& names = LegacyNames();
    int32_t lightBuffer = pass.lightBuffer != nullptr ? pass.lightBuffer->GetInstanceID() : 0;
    if (lightBuffer == 0)
    {
        // Used when lighting returned early, was not run at all, or could not get a texture. Black
        // or white matches the clear colour of a real light buffer, so objects look as they would
        // with no lights.
        const Texture2D* fallback = pass.highDynamicRange ? GetBlackTexture() : GetWhiteTexture();
        lightBuffer = fallback != nullptr ? fallback->GetInstanceID() : 0;
    }
    passContext.properties.SetTexture(ShaderTexturePropertyNames(names.lightBuffer), ResolveMaterialTexture(lightBuffer));

    // 3. Events and lightmap decode values.
    RenderNodeQueue& queue = *context.queue;
    camera.ExecuteCommandBuffers(kLegacyEventBeforeFinalPass, passContext, queue);
    if (const LightmapSettings* lightmaps = GetLightmapSettings())
        SetLightmapDecodeValues(lightmaps->GetLightmapDecodeValues(), LightmapSettings::GetDynamicLightmapDecodeValues(), passContext.properties);

    // 4. The batch and its caches.
    BatchRenderer batch(queue, false, true);
    SHCache sh;
    LightmapScaleOffsetCache lightmapOffsets;
    ProxyVolumeCache proxy;
    LODFadeCache lodFade;
    InitSHCache(sh, batch, builtins, passContext);
    InitLightmapScaleOffsetCache(lightmapOffsets, batch, builtins);
    InitProxyVolumeCache(proxy, batch, builtins);
    InitLODFadeCache(lodFade, batch, builtins);
    const dynamic_array<ProxyVolumeRecord>& volumes = GetLightProbeProxyVolumeManager().GetRecords();

    // 5. The final passes of the records the base pass drew.
    LegacyDrawState last;
    bool haveLast = false;
    // Walks the same sorted order as the base pass and repeats its skips, so both draw the same
    // records. Records without a subshader were already put on the leftovers list and are not
    // added again.
    for (int i = 0; i < pass.count; ++i)
    {
        const RenderObjectData& record = pass.records[pass.drawOrder[i]];
        const RenderNode& node = queue.GetNode(int(record.nodeIndex));
        int subShaderIndex = -1;
        const Prism::SubShader* subShader = LegacySubShader(record, subShaderIndex);
        if (subShader == nullptr)
            continue;
        const LegacyDrawState objectState = MakeLegacyDrawState(record, node, subShaderIndex);
        if (objectState.material == nullptr)
            continue;
        const ShaderPropertySheet* properties = LegacyCustomProperties(node, record.materialIndex);
        ApplyNodeLightmapScaleOffsets(lightmapOffsets, node);
        SetLODFade(lodFade, node.lodFade);
        const int lightingClass = LegacyLightingClass(context, node);
        ApplyNodeProbeSH(sh, context.probes, lightingClass, node, properties);
        ProxyVolumeRecord volume;
        GetProxyVolumeRecord(volumes.data(), int(volumes.size()), node.lightProbeProxyVolumeIndex, volume);
        // The volume values depend on the volume index and the lighting class, so they are set
        // again when either differs from the last object. Index -1 means the object uses no
        // volume.
        if (node.lightProbeProxyVolumeIndex != proxy.volumeIndex || lightingClass != proxy.lightingClass)
        {
            proxy.volumeIndex = node.lightProbeProxyVolumeIndex;
            proxy.lightingClass = lightingClass;
            SetProxyVolume(batch, volume, lightingClass, node.lightProbeProxyVolumeIndex != -1);
        }
        for (int p = 0; p < subShader->GetPassCount(); ++p)
        {
            Prism::Pass& shaderPass = *subShader->GetPass(p);
            if (shaderPass.m_PassType != kPassPrepassFinal || LegacyPassDisabled(*objectState.material, kPassPrepassFinal))
                continue;
            LegacyDrawState state = objectState;
            state.pass = p;
            const bool fits = batch.CustomPropertiesFitBatch(properties, node.batchFlags) == kCustomPropertiesFit;
            // The base pass also compares stencil bits here; this pass sets no stencil value per
            // object, so the draw state and the custom properties decide alone.
            if (!haveLast || !(state == last) || !fits)
            {
                batch.Flush();
                last = state;
                haveLast = true;
                ApplyLegacyDrawStateModes(passContext, builtins, state);
                // Binding lightmaps inside the state change is enough, because both indices are
                // part of LegacyDrawState and a batch therefore cannot mix them. It comes before
                // the shader pass is applied, as it also changes keywords.
                const uint16_t indices[2] = {node.lightmapIndex, node.realtimeLightmapIndex};
                ApplyRenderNodeLightmaps(context.sceneSettings.lightmaps, indices, passContext.keywords, builtins);
                batch.ApplyShaderPass(passContext, *state.material, record.shader, shaderPass, p, node.batchFlags, false, false, nullptr);
            }
            batch.Add(int(record.nodeIndex), record.subMeshIndex);
        }
    }

    // 6. The end of the final pass.
    batch.Flush();
    LegacyInstancingKeywordsOff(passContext);
    camera.ExecuteCommandBuffers(kLegacyEventAfterFinalPass, passContext, queue);
}

// ---- The loop ------------------------------------------------------------------------------------

void RenderLegacyDeferredLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& opaque, dynamic_array<RenderObjectData>& leftovers,
                              CullResults& results, RenderTexture*& depthTexture, RenderTexture*& depthNormalsTexture, bool& depthResolved)
{
    // The outputs are cleared first, so the caller reads null or false for anything the steps
    // below do not provide.
    depthTexture = nullptr;
    depthNormalsTexture = nullptr;
    depthResolved = false;
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& passContext = GetRenderLoopPassContext();

    // 1. The sorted copy of the list and its draw order.
    dynamic_array<RenderObjectData> records(kMemTempJobAlloc);
    // The caller's list is const and keeps its order; sorting works on this copy.
    records.assign(opaque.begin(), opaque.end());
    SortLegacyDeferredObjects(*context.queue, records.data(), int(records.size()), UseCoarseSortDistance(0, false));
    dynamic_array<int32_t> drawOrder(kMemTempJobAlloc);
    drawOrder.resize_uninitialized(records.size());
    // The records are already sorted, so the order is the identity. It exists because the passes
    // and RenderBasePassDepth take records together with an index list.
    for (size_t i = 0; i < records.size(); ++i)
        drawOrder[i] = int32_t(i);

    LegacyDeferredPass pass;
    pass.context = &context;
    pass.results = &results;
    pass.camera = &camera;
    pass.passContext = &passContext;
    // The pass holds raw pointers into the two local arrays, so neither may grow or be reassigned
    // until the final pass is done.
    pass.records = records.data();
    pass.drawOrder = drawOrder.data();
    pass.count = int(records.size());
    pass.highDynamicRange = camera.IsHDRActive();

    // 2. Shadow fade values.
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    const ShadowCullingInput& shadows = results.shadowCullData;
    // With a sphere fit the fade ends at the sphere's radius, otherwise at the shadow distance.
    // The flag put in w of velto_ShadowFadeCenterAndType below records which of the two applies.
    const float fadeDistance = shadows.sphereFit != 0 ? shadows.fadeRadius : shadows.shadowDistance;
    pass.shadowFade = MakeLegacyDeferredShadowFade(camera.GetFar(), shadows.shadowDistance, fadeDistance);
    SetBuiltinVector(builtins, "velto_LightmapFade", pass.shadowFade);
    SetBuiltinVector(builtins, "velto_ShadowFadeCenterAndType",
                     Vector4f(shadows.fadeCenter.x, shadows.fadeCenter.y, shadows.fadeCenter.z, shadows.sphereFit != 0 ? 1.0f : 0.0f));

    // 3. Ambient.
    if (const RenderSettings* render = GetRenderSettings())
    {
        const ColorRGBAf& sky = render->m_AmbientSkyColor;
        Vector4f ambient(sky.r, sky.g, sky.b, sky.a);
        if (GetActiveColorSpace() == kLinearColorSpace)
            ambient = LinearizeLegacyDeferredAmbient(ambient);
        SetBuiltinVector(builtins, "velto_Ambient", ambient);
    }

    // 4. The target, the layer table, and passes that keep the loop's stencil state.
    pass.target = RenderTexture::EnsureCreated(LegacyTextureOfID(camera.GetCurrentTargetTexture()));
    // An explicit depth buffer of the camera comes first, then the target texture's own, then the
    // back buffer's. The colour surface below is found in the same order.
    pass.targetDepth = camera.GetTargetDepthBuffer() != nullptr ? camera.GetTargetDepthBuffer()
                       : pass.target != nullptr           ? pass.target->GetDepthSurface()
                                                          : device.GetBackBufferDepthSurface();
    RenderSurfaceBase* targetColor = camera.GetTargetColorCount() > 0 && camera.GetTargetColorBuffer(0) != nullptr ? camera.GetTargetColorBuffer(0)
                                     : pass.target != nullptr ? pass.target->GetColorSurface()
                                                              : device.GetBackBufferColorSurface();
    BuildLegacyDeferredLayerTable(results.visibleLights, pass.layers);
    passContext.setStencilState = false;

    // 5. The base pass.
    pass.normals = RenderLegacyDeferredBasePass(pass, leftovers);
    // The normals texture stands in as the depth output until a real depth texture is made below;
    // depthResolved tells the caller which of the two it got.
    depthTexture = pass.normals;
    // Testing min against max keeps bounds that took in no receiver from being padded into a small
    // real box. The margin of 0.01 on each side gives a flat receiver some thickness. It has to
    // happen before the light list is built, which uses these bounds.
    if (pass.receiverBounds.m_Min.x <= pass.receiverBounds.m_Max.x)
    {
        pass.receiverBounds.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
        pass.receiverBounds.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
    }

    // 6. The lights.
    DeferredLightList* lights = BuildDeferredLightList(results.visibleLights, results, context.shadowMaps, pass.receiverBounds);

    // 7. Depth.
    const bool gles2 = device.GetRenderer() == kGfxRendererOpenGLES20;
    pass.depthSourceColor = targetColor;
    pass.depthSourceDepth = pass.targetDepth;
    if (gles2)
    {
        // On this renderer depth is drawn again into a texture of its own, which also becomes the
        // depth source for the leftovers and the lights. If that fails, the target's surfaces stay
        // the source and depthResolved stays false.
        if (RenderTexture* baseDepth = RenderBasePassDepth(context, records.data(), drawOrder.data(), int(records.size()), passContext))
        {
            depthTexture = baseDepth;
            depthResolved = true;
            pass.depthSourceColor = baseDepth->GetColorSurface();
            pass.depthSourceDepth = baseDepth->GetDepthSurface();
        }
    }
    // True when the main light is directional and casts shadows. Its cascades are collected in
    // screen space, so the depth of the leftovers is wanted even if the camera did not ask for a
    // depth texture.
    bool mainShadowedDirectional = false;
    if (lights != nullptr && lights->hasMainLight && lights->mainLight.light != nullptr && lights->mainLight.light->lightData != nullptr)
        mainShadowedDirectional = lights->mainLight.light->type == kLightDirectional && lights->mainLight.light->lightData->m_Shadows.m_Type != 0;
    // Leftovers were not drawn in the base pass and are missing from its depth. They are added
    // before the resolve below, so that the resolved copy contains them.
    if (GetGraphicsCaps().hasSampleableDepthTextures && (mainShadowedDirectional || (camera.GetDepthTextureMode() & kDepthTextureModeDepth) != 0))
        RenderLeftoverDepth(context, results, pass.target, leftovers, pass.depthSourceColor, pass.depthSourceDepth,
                            (camera.GetDepthTextureMode() & kDepthTextureModeDepth) != 0);
    if (!gles2)
    {
        TextureID resolvedID;
        bool resolved = false;
        RenderTexture* resolvedTexture = nullptr;
        ResolveDeferredDepth(device, pass.depthSourceDepth, 2, resolvedTexture, resolvedID, resolved);
        // Both the texture and the flag are needed; otherwise the normals texture remains the
        // depth output.
        if (resolvedTexture != nullptr && resolved)
        {
            depthTexture = resolvedTexture;
            depthResolved = true;
        }
    }

    // 8. The lighting pass; passes set their full stencil state again.
    if (lights != nullptr)
        RenderLegacyDeferredLighting(pass, *lights);
    // The context comes from GetRenderLoopPassContext and is used beyond this function, so leaving
    // the flag off would also affect passes applied later, beginning with the final pass.
    passContext.setStencilState = true;

    // 9. The final pass.
    RenderLegacyDeferredFinalPass(pass);

    // 10. Depth-normals.
    if ((camera.GetDepthTextureMode() & kDepthTextureModeDepthNormals) != 0)
    {
        // Combining draws into a texture of its own, so the camera's render targets are bound
        // again right after it.
        depthNormalsTexture = CombineDepthNormals(passContext);
        (void)camera.SetRenderTargetsForCamera();
    }

    // 11. Back to the camera's view.
    device.SetViewMatrix(context.viewMatrix);
    device.SetBackfaceMode(false);
    FreeDeferredLightList(lights);
}
