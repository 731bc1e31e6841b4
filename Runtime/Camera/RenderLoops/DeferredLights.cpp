// The deferred paths' lights (see DeferredLights.h).
#include "Runtime/Camera/RenderLoops/DeferredLights.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeviceMatrixUtility.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/ShaderLightValues.h"
#include "Runtime/Camera/Lighting/ShadowMapCache.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/ScreenSpaceShadows.h"
#include "Runtime/Camera/RenderLoops/ShadowMapJobs.h"
#include "Runtime/Camera/RenderLoops/ShadowMapRendering.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeDrawing.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/StereoRenderState.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/Assets/BuiltinResourceManager.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/ProceduralDrawing.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // Camera command-buffer events around the lights.
    enum { kDeferredLightsEventBefore = 6, kDeferredLightsEventAfter = 7 };

    // Device compare functions, stencil operations and cull modes.
    enum
    {
        kLightsCompareEqual = 3,
        kLightsCompareLessEqual = 4,
        kLightsCompareGreater = 5,
        kLightsCompareNotEqual = 6,
        kLightsCompareAlways = 8,
        kLightsStencilKeep = 0,
        kLightsStencilZero = 1,
        kLightsStencilInvert = 5,
        kLightsCullOff = 0,
        kLightsCullFront = 1,
        kLightsCullBack = 2,
    };

    // Blend factors the light passes read from "_SrcBlend" / "_DstBlend".
    enum { kLightsBlendOne = 1, kLightsBlendDstColor = 2, kLightsBlendZero = 0 };

    // The light keywords: bits 0 to 4 of the first keyword word.
    enum : uint64_t { kLightsKeywordMask = 0x1F };

    // The deferred shading material of the graphics settings (instance id; 0 none).
    int32_t s_DeferredShadingMaterial = 0;
    // Plain pointers to built-in meshes, filled by LoadDeferredLightMeshes when a light is first
    // drawn. A null field means that mesh was not found yet, so a user of the set has to test the
    // one it wants.
    DeferredLightMeshes s_LightMeshes;
    bool s_LightMeshesLoaded = false;

    // Nothing to set up at start: the material and the meshes are fetched when first needed.
    void StartDeferredLights(void*) {}
    // Forgets the cached id and mesh pointers without destroying the objects behind them, so a
    // later start looks them up again instead of following stale pointers.
    void StopDeferredLights(void*)
    {
        s_DeferredShadingMaterial = 0;
        s_LightMeshes = DeferredLightMeshes();
        s_LightMeshesLoaded = false;
    }
    RegisterRuntimeInitializeAndCleanup s_DeferredLightsRegistration(&StartDeferredLights, &StopDeferredLights, kRuntimeInitOrderDefault + 1);

    int32_t LightsPropertyID(const char* name) { return ShaderPropertyNameToID(name); }

    // Null when there are no quality settings or they hold no level. BuildDeferredLightList takes
    // null as shadows off; RenderDeferredLights then leaves the quality fields of its state at
    // their defaults.
    const QualitySetting* LightsQualityLevel()
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        return quality != nullptr && quality->GetLevelCount() > 0 ? &quality->GetCurrent() : nullptr;
    }

    // Null while the built-in resources are not ready, and also when the named resource is not a
    // mesh. Neither result is final, since LoadDeferredLightMeshes asks again for a missing mesh.
    Mesh* LoadLightMesh(const char* name)
    {
        BuiltinResourceManager& resources = GetBuiltinResourceManager();
        if (!resources.IsReady())
            return nullptr;
        return dynamic_cast<Mesh*>(resources.GetResource(TYPEOF(Mesh), name));
    }

    // The active tier is clamped to 0 to 2 before it indexes the tier settings, so a tier of 5
    // reads the settings of tier 2. Without graphics settings the answer is false.
    bool LightsTierUsesCascadedShadowMaps()
    {
        const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
        const int tier = std::clamp(int(GetGraphicsCaps().activeTier), 0, 2);
        return graphics != nullptr && graphics->GetTierSettings(tier).useCascadedShadowMaps;
    }

    // For a map that was made for one light and not handed to the frame's cache. A cached map must
    // not come here, as other passes may still read it.
    void GiveLightShadowTextureBack(RenderTexture* texture)
    {
        if (texture == nullptr)
            return;
        if (RenderBufferManager* pool = GetRenderBufferManager())
            pool->ReleaseTempBuffer(texture);
    }

    // Without a VR device no camera renders in stereo.
    bool LightsCameraInStereo(const Camera&) { return false; }

    Vector4f LightsColorVector(const ColorRGBAf& c) { return Vector4f(c.r, c.g, c.b, c.a); }

    // Replaces the five light bits and leaves the other keywords of the word alone, so at most one
    // light keyword is on. A point light with a cookie drawn after a spot light turns 00001 into
    // 10000. A spot light has one keyword with or without a cookie; an area light ends with none.
    void SetLightKeywords(ShaderKeywordSet& keywords, const SharedLightData& data)
    {
        uint64_t flags = 0;
        switch (data.m_Type)
        {
            case kLightSpot: flags = 1; break;
            case kLightDirectional: flags = data.m_HasCookie ? 4 : 2; break;
            case kLightPoint: flags = data.m_HasCookie ? 16 : 8; break;
            default: break;
        }
        keywords.words[0] = (keywords.words[0] & ~kLightsKeywordMask) | flags;
    }

    // "velto_WorldToLight" of the deferred light shaders (area lights get none).
    bool DeferredWorldToLight(const SharedLightData& data, Matrix4x4f& out)
    {
        // The half offset moves coordinates centred on the light's axis to the 0 to 1 range of a
        // texture, with the axis at 0.5.
        const Matrix4x4f& w = data.m_WorldToLocal;
        Matrix4x4f translate;
        translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        switch (data.m_Type)
        {
            case kLightPoint: out = w; return true;
            case kLightDirectional:
            {
                // With a cookie size of 10, a light-space x of -5 becomes -0.5 and then 0, and an
                // x of 5 becomes 1, so one cookie covers 10 units. A size of 0 gives a factor of 0
                // instead of a division by zero, and each point then reads the cookie's centre.
                const float inv = data.m_CookieSize != 0.0f ? 1.0f / data.m_CookieSize : 0.0f;
                Matrix4x4f scale;
                scale.SetScale(Vector3f(inv, inv, 0.0f));
                out = translate * scale * w;
                return true;
            }
            case kLightSpot:
            {
                // The factors apply from right to left: into light space, halve and flip x and y,
                // project, then offset. The offset acts before the divide by w and so adds 0.5
                // times w, which is 0.5 once the shader has divided. Moving it to another place in
                // the product would shift the cookie.
                Matrix4x4f projection;
                projection.SetPerspectiveCotan(data.m_SpotCotangent, 0.0f, data.m_Range);
                Matrix4x4f scale;
                scale.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
                out = translate * projection * scale * w;
                return true;
            }
            default: return false;
        }
    }

    // Four diagonal offsets of half a texel around a sample point, for filtering the shadow map.
    // They depend on the size of the map in use, so they are set again for each shadowed light.
    void SetShadowOffsets(BuiltinShaderParamValues& builtins, const RenderTexture& map)
    {
        // A map 1024 texels wide gives h = 0.5 / 1024, about 0.00049. The lower limit of 1 keeps a
        // size of zero out of the division.
        const float h = 0.5f / float(std::max(1, map.GetWidth())), v = 0.5f / float(std::max(1, map.GetHeight()));
        SetBuiltinVector(builtins, "_ShadowOffsets0", Vector4f(-h, -v, 0, 0));
        SetBuiltinVector(builtins, "_ShadowOffsets1", Vector4f(h, -v, 0, 0));
        SetBuiltinVector(builtins, "_ShadowOffsets2", Vector4f(-h, v, 0, 0));
        SetBuiltinVector(builtins, "_ShadowOffsets3", Vector4f(h, v, 0, 0));
    }

    // Binds the light buffer with the scene's depth unless it is still bound, so a run of lights
    // without new shadow maps shares one bind. Code that changes the render target between lights
    // has to clear lightBufferBound, as SetupDeferredLightShadows does; otherwise the next light
    // is drawn into the wrong target.
    void BindLightBuffer(DeferredLightPassState& state)
    {
        if (state.lightBufferBound)
            return;
        GfxDevice& device = GetGfxDevice();
        // With no texture (the back buffer) the device's active colour surface stands in, so the
        // camera's target must be the active one at this point.
        RenderSurfaceBase* color = state.lightBuffer != nullptr ? state.lightBuffer->GetColorSurface() : device.GetActiveRenderColorSurface(0);
        RenderTexture* textures[1] = {state.lightBuffer};
        (void)RenderTexture::SetRenderTargetSurfaces(1, &color, state.depthSurface, textures, 0, -1, 0, 0);
        state.lightBufferBound = true;
    }

    // Textures are held by instance id and looked up at each use. An id of 0, or an object that is
    // not a texture, gives null, and callers then leave the material's property as it is.
    Texture* LightsTextureOf(int32_t instanceID) { return instanceID != 0 ? dynamic_cast<Texture*>(FindRegisteredObject(instanceID)) : nullptr; }
}

// ---- The deferred shading material -------------------------------------------------------------

Material* GetDeferredShadingMaterial() { return GetDeferredBuiltinMaterial(GraphicsSettings::kDeferredShading, s_DeferredShadingMaterial); }

// Shared by the built-in deferred materials, each with its own cached id owned by the caller.
// Returns null when the settings are absent, when no material could be made, or when the material
// has no shader.
Material* GetDeferredBuiltinMaterial(int builtinShaderType, int32_t& cachedInstanceID)
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    const BuiltinShaderSettings& builtin = settings->GetBuiltinShaderSettings(builtinShaderType);
    Material* material = nullptr;
    // Two tries are enough: the first may find that the cached id no longer leads to a material
    // and sets it to 0, and the second starts from that 0 and makes a new one. A failure of the
    // new material ends the loop as well.
    for (int attempt = 0; attempt < 2 && material == nullptr; ++attempt)
    {
        builtin.CreateMaterialIfNeeded(cachedInstanceID, 1);
        // Still 0 after the request means there is nothing to make a material from, so a second
        // try would not help.
        if (cachedInstanceID == 0)
            return nullptr;
        material = PPtr<Material>(cachedInstanceID);
        // The material went away with the objects of an unloaded scene: it is made anew.
        if (material == nullptr)
            cachedInstanceID = 0;
    }
    if (material == nullptr)
        return nullptr;
    // A material without a shader is refused here because RenderDeferredLight calls through
    // GetShader() without testing it.
    return material->GetShader() != nullptr ? material : nullptr;
}

// ---- Device states and camera events the deferred passes share ------------------------------------

const DeviceStencilState* CreateDeferredStencilState(GfxDevice& device, uint8_t compare, uint8_t readMask, uint8_t writeMask, uint8_t pass,
                                                     uint8_t fail, uint8_t depthFail)
{
    GfxStencilState state;
    state.stencilEnable = 1;
    state.readMask = readMask;
    state.writeMask = writeMask;
    state.front.compare = compare;
    state.front.pass = pass;
    state.front.fail = fail;
    state.front.depthFail = depthFail;
    // Both faces get the same operations. The volume pre-pass draws front and back faces in one go
    // and relies on each of them inverting the mark.
    state.back = state.front;
    return device.CreateStencilState(state);
}

// Call this after SetPass, so that these states and not those of the pass are in force for the
// draw. Depth writes stay off because the lights that follow test against the same scene depth.
void SetDeferredRasterAndDepth(GfxDevice& device, int cullMode, int depthFunc)
{
    GfxRasterState raster;
    raster.cullMode = cullMode;
    device.SetRasterState(device.CreateRasterState(raster));
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = int8_t(depthFunc);
    device.SetDepthState(device.CreateDepthState(depth));
}

void ExecuteDeferredCameraEvent(RenderLoopContext& context, int event, ShaderPassContext& passContext)
{
    // The frame's own node queue is used when the context has one.
    if (context.queue != nullptr)
    {
        context.camera->ExecuteCommandBuffers(event, passContext, *context.queue);
        return;
    }
    // A context without a queue gets an empty temporary one that lives for this call only.
    RenderNodeQueue queue(kMemTempAlloc);
    context.camera->ExecuteCommandBuffers(event, passContext, queue);
}

// ---- The light list ------------------------------------------------------------------------------

int GetDeferredLightmappingMode(const CulledLight& light)
{
    // The order of the tests matters. An area light counts as baked even when isBaked is not set,
    // as the deferred passes have no shape to draw it with.
    if (light.type == kLightArea)
        return kDeferredLightBaked;
    // Tested before the bake type: a light set to baked or mixed but not yet baked is still lit in
    // real time.
    if (!light.isBaked)
        return kDeferredLightRealtime;
    if (light.lightmapBakeType == kLightBakeBaked)
        return kDeferredLightBaked;
    // Only mixed mode 1 is treated as lightmapped here. A baked mixed light with mode 2 falls
    // through to realtime, and RenderDeferredLight handles its shadowmask through the keywords
    // instead.
    if (light.lightmapBakeType == kLightBakeMixed && light.mixedLightingMode == 1)
        return kDeferredLightMixedLightmapped;
    return kDeferredLightRealtime;
}

namespace
{
    void FillDeferredLightEntry(DeferredLightEntry& entry, const CulledLight& light, CullResults& results, ShadowMapCache* shadowMaps,
                                const MinMaxAABB& receiverBounds, bool shadowsOn)
    {
        // The entry points into the culled light list and does not copy the light, so the culling
        // results must outlive the list.
        entry.light = &light;
        entry.lightmappingMode = GetDeferredLightmappingMode(light);
        if (shadowMaps != nullptr)
            if (const ShadowMapCacheEntry* cached = shadowMaps->Find(light.lightData->m_OwnerInstanceID); cached != nullptr && cached->shadowMap != nullptr)
            {
                // With a map already in the frame's cache there is nothing to render, so no
                // casters are culled and shadowCulling is left unset.
                entry.cachedShadowMap = cached;
                return;
            }
        // No receivers, no casters to cull for them.
        const bool hasReceivers = receiverBounds.m_Min.x <= receiverBounds.m_Max.x;
        // Casters are culled only if the quality level has shadows, something receives them, the
        // light has a shadow index and its own shadow type is not 0. The entry owns the result
        // until the light is drawn or the list is freed.
        if (shadowsOn && hasReceivers && light.shadowIndex >= 0 && light.lightData->m_Shadows.m_Type != 0)
            entry.shadowCulling = CullShadowCasters(results, light, receiverBounds);
    }
}

// Turns the visible lights into entries for RenderDeferredLights and starts from their shadow
// data. The result is never null, even without lights, and belongs to the caller, who hands it to
// FreeDeferredLightList.
DeferredLightList* BuildDeferredLightList(const ActiveLights& visibleLights, CullResults& results, ShadowMapCache* shadowMaps,
                                          const MinMaxAABB& receiverBounds)
{
    // Light culling must have finished before the light list and its run counts are read.
    SyncFence(results.lightCullingFence);
    DeferredLightList* list = new DeferredLightList();
    list->receiverBounds = receiverBounds;
    const ActiveLightList* lights = visibleLights.culledLights.get();
    if (lights == nullptr)
        return list;
    const QualitySetting* level = LightsQualityLevel();
    const bool shadowsOn = level != nullptr && level->shadows != 0;
    // Takes the directional, spot and point runs at the front of the list. With runs of 2, 3 and 4
    // in a list of 11 lights, the first 9 are used and the last 2 left out. The inner limit stops
    // a negative sum from turning into a huge size_t, the outer one stops reads past the list.
    const size_t count = std::min(lights->lights.size(), size_t(std::max(0, visibleLights.runCounts[kRunDirectional] + visibleLights.runCounts[kRunSpot] +
                                                                                 visibleLights.runCounts[kRunPoint])));
    for (size_t i = 0; i < count; ++i)
    {
        const CulledLight& light = lights->lights[i];
        if (light.lightData == nullptr)
            continue;
        // The main light, when there is one, is the first of the list. It is kept apart so that
        // RenderDeferredLights can draw it after the others. If it has no light data it was
        // skipped above, and hasMainLight is not set here.
        if (i == 0 && visibleLights.hasMainLight)
        {
            FillDeferredLightEntry(list->mainLight, light, results, shadowMaps, list->receiverBounds, shadowsOn);
            list->hasMainLight = true;
            continue;
        }
        DeferredLightEntry& entry = list->lights.emplace_back();
        FillDeferredLightEntry(entry, light, results, shadowMaps, list->receiverBounds, shadowsOn);
    }
    return list;
}

// Releases the caster culling of lights that were never drawn, for example when
// RenderDeferredLights returned early, and then the list. Cached shadow maps are not touched, as
// the entries only point at them. Null is accepted.
void FreeDeferredLightList(DeferredLightList* list)
{
    if (list == nullptr)
        return;
    // Drawing a shadowed light releases its culling and sets the pointer to null, so what is still
    // set here has not been released yet.
    const auto release = [](DeferredLightEntry& entry) {
        if (entry.shadowCulling != nullptr)
            ReleaseShadowCasterCulling(entry.shadowCulling);
        entry.shadowCulling = nullptr;
    };
    for (DeferredLightEntry& entry : list->lights)
        release(entry);
    // Done without asking hasMainLight: an unused main entry has no culling to release.
    release(list->mainLight);
    delete list;
}

// Collects the stencil bits of the layers missing from the light's culling mask. If layer 8 is
// missing and bits[8] is 1, the result gets 1 << 1 = 2. Layers without a stencil bit add nothing,
// so the stencil test cannot leave them out. The result stays within the low four bits, clear of
// the volume mark in bit 4.
uint32_t GetExcludedLayerStencilBits(uint32_t cullingMask, const DeferredLayerStencilTable& layers)
{
    uint32_t bits = 0;
    for (int layer = 0; layer < 32; ++layer)
        if ((cullingMask & (1u << layer)) == 0 && layers.bits[layer] >= 0 && layers.bits[layer] < 4)
            bits |= 1u << layers.bits[layer];
    return bits;
}

// Fetches just the meshes that are still null and keeps the ones already found. The set that comes
// back can still hold nulls, which DrawDeferredLightShape answers by drawing nothing.
const DeferredLightMeshes& LoadDeferredLightMeshes()
{
    // A mesh missing from the built-in resources is looked for again next time.
    if (!s_LightMeshesLoaded || s_LightMeshes.icosahedron == nullptr || s_LightMeshes.icosphere == nullptr || s_LightMeshes.pyramid == nullptr)
    {
        if (s_LightMeshes.icosahedron == nullptr)
            s_LightMeshes.icosahedron = LoadLightMesh("icosahedron.fbx");
        if (s_LightMeshes.icosphere == nullptr)
            s_LightMeshes.icosphere = LoadLightMesh("icosphere.fbx");
        if (s_LightMeshes.pyramid == nullptr)
            s_LightMeshes.pyramid = LoadLightMesh("pyramid.fbx");
        s_LightMeshesLoaded = true;
    }
    return s_LightMeshes;
}

// ---- Shapes --------------------------------------------------------------------------------------

namespace
{
    // Corners in order around the square. The same table gives the quad's vertices and the
    // viewport points they stand for, so the two cannot get out of step.
    const float kLightsQuadCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

    // Draws a quad over the whole viewport with the pass already set. The world positions travel
    // as texture coordinate 0, so the shader receives an interpolated world position per pixel
    // while the vertices themselves stay the same for any camera.
    void DrawLightsQuad(GfxDevice& device, const Vector3f world[4])
    {
        // Holds the current matrices for this scope. The orthographic and identity matrices set
        // below would otherwise remain for the next light's volume mesh.
        DeviceMVPMatricesState saved(device);
        LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
        device.SetWorldMatrix(Matrix4x4f::identity);
        device.ImmediateBegin(kPrimitiveQuads, 0xFFFFFFFFu);
        for (int i = 0; i < 4; ++i)
        {
            device.ImmediateTexCoord(0, world[i].x, world[i].y, world[i].z);
            device.ImmediateVertex(kLightsQuadCorners[i][0], kLightsQuadCorners[i][1], 0.1f);
        }
        device.ImmediateEnd();
    }
}

void DrawFullScreenQuadForEye(GfxDevice& device, const Camera&, float distance, int eye)
{
    // The eye's corners at the distance: through the eye's inverse projection and camera-to-world.
    const Matrix4x4f inverseProjection = device.GetStereoMatrix(eye, kStereoMatrixCameraInverseProjection);
    const Matrix4x4f cameraToWorld = device.GetStereoMatrix(eye, kStereoMatrixCameraToWorld);
    Vector3f world[4];
    for (int i = 0; i < 4; ++i)
    {
        // Maps the corners from 0 to 1 onto -1 to 1, at a clip depth of -1.
        const Vector3f clip(kLightsQuadCorners[i][0] * 2.0f - 1.0f, kLightsQuadCorners[i][1] * 2.0f - 1.0f, -1.0f);
        Vector3f view = inverseProjection.MultiplyPoint3(clip);
        // Slides the corner along its view ray until its depth equals the distance. A view point
        // (0.2, 0.1, -0.5) at distance 1 is multiplied by 2 and becomes (0.4, 0.2, -1). Dividing
        // by the absolute value keeps the sign of z, so the point stays on the same side of the
        // eye.
        if (view.z != 0.0f)
            view = view * (distance / std::fabs(view.z));
        world[i] = cameraToWorld.MultiplyPoint3(view);
    }
    // The eye is chosen by bit, 1 for eye 0 and 2 for eye 1, and stays chosen after this function
    // returns.
    device.SetStereoActiveEye(1 << eye);
    DrawLightsQuad(device, world);
}

// The distance changes the world positions handed to the shader and not the area covered, which is
// the full viewport in either case.
void DrawFullScreenQuad(GfxDevice& device, const Camera& camera, float distance)
{
    if (LightsCameraInStereo(camera))
    {
        const int activeEye = device.GetStereoActiveEye();
        for (int eye = 0; eye < 2; ++eye)
            DrawFullScreenQuadForEye(device, camera, distance, eye);
        device.SetStereoActiveEye(activeEye);
        return;
    }
    Vector3f world[4];
    for (int i = 0; i < 4; ++i)
        world[i] = camera.ViewportToWorldPoint(Vector3f(kLightsQuadCorners[i][0], kLightsQuadCorners[i][1], distance));
    DrawLightsQuad(device, world);
}

void DrawDeferredLightShape(GfxDevice& device, const Camera& camera, const CulledLight& light, const Vector3f& position, float range,
                            const Matrix4x4f& lightToWorld, bool asQuad, uint32_t channels)
{
    if (asQuad)
    {
        // Places the corner positions just past the near plane: 0.3003 for a near distance of 0.3.
        DrawFullScreenQuad(device, camera, camera.GetNear() * 1.001f);
        return;
    }
    const DeferredLightMeshes& meshes = LoadDeferredLightMeshes();
    if (light.type == kLightSpot)
    {
        if (meshes.pyramid == nullptr || light.lightData == nullptr)
            return;
        // The cotangent of the half angle turns the range into the pyramid's side scale: range 10
        // and cotangent 2 give 10 / 2 = 5. A cotangent of 0 is replaced by 1 to avoid the division
        // by zero.
        const float cotangent = light.lightData->m_SpotCotangent != 0.0f ? light.lightData->m_SpotCotangent : 1.0f;
        const float side = range / cotangent;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(side, side, range));
        // Keeps the light's orientation and overwrites the translation, elements 12 to 14, with
        // the given position. The scale stands on the right of the product, so it stretches the
        // pyramid along the light's own axes before it is turned and moved.
        Matrix4x4f placed = lightToWorld;
        placed.m_Data[12] = position.x;
        placed.m_Data[13] = position.y;
        placed.m_Data[14] = position.z;
        DrawMeshWithMatrix(channels, *meshes.pyramid, -1, placed * scale, 0);
        return;
    }
    if (light.type == kLightPoint)
    {
        // A light that is tall on screen gets the rounder mesh, a small one the coarser mesh with
        // fewer faces. A rectangle height of 0.4 selects the icosphere, one of exactly 0.25 the
        // icosahedron.
        Mesh* mesh = light.screenRects[0].height > 0.25f ? meshes.icosphere : meshes.icosahedron;
        if (mesh == nullptr)
            return;
        // A point light looks the same from each direction, so its matrix has a scale and a
        // position but no rotation.
        Matrix4x4f matrix;
        matrix.SetScale(Vector3f(range, range, range));
        matrix.m_Data[12] = position.x;
        matrix.m_Data[13] = position.y;
        matrix.m_Data[14] = position.z;
        DrawMeshWithMatrix(channels, *mesh, -1, matrix, 0);
    }
}

// ---- Lights --------------------------------------------------------------------------------------

namespace
{
    // The light's shadow map for this draw, set up for the shader, or null (shadow keywords then off).
    // fresh reports a texture made here; record receives the map with its matrices and cascades.
    RenderTexture* SetupDeferredLightShadows(DeferredLightPassState& state, DeferredLightEntry& entry, bool& fresh, ShadowMapCacheEntry& record)
    {
        // Stays false for a map that belongs to the cache, which the caller then must not give
        // back to the pool.
        fresh = false;
        ShaderPassContext& passContext = *state.passContext;
        const CulledLight& light = *entry.light;
        const SharedLightData& data = *light.lightData;
        GfxDevice& device = GetGfxDevice();
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        Camera& camera = *state.context->camera;
        const bool stereo = LightsCameraInStereo(camera);
        const bool directional = light.type == kLightDirectional;

        Matrix4x4f worldToShadow[kMaxShadowCascades];
        Vector4f splitSpheres[kMaxShadowCascades];
        // One more value than there are cascades, because each cascade needs both a near and a far
        // distance.
        float splits[kMaxShadowCascades + 1] = {};
        int cascadeCount = 1;
        bool screenSpace = false;
        RenderTexture* map = nullptr;
        if (const ShadowMapCacheEntry* cached = entry.cachedShadowMap)
        {
            map = cached->shadowMap;
            // Bit 0 of the flags says the map is already in screen space. The record filled at the
            // end of this function uses the same bit.
            screenSpace = (cached->flags & 1) != 0;
            cascadeCount = cached->cascadeCount;
            for (int i = 0; i < kMaxShadowCascades; ++i)
            {
                worldToShadow[i] = cached->worldToShadow[i];
                splitSpheres[i] = cached->splitSpheres[i];
                splits[i] = cached->splitDistances[i];
            }
            // A cache entry stores no end distance for the last cascade, so one is made 1% past
            // the last stored value: 50 gives 50.5.
            splits[kMaxShadowCascades] = splits[kMaxShadowCascades - 1] * 1.01f;
        }
        else if (entry.shadowCulling != nullptr && state.results != nullptr)
        {
            ShadowMapJobHeader* job = PrepareShadowMapJob(*state.results, light, *entry.shadowCulling, state.receiverBounds);
            // The job has been prepared from the culling, which is no longer needed. Clearing the
            // pointer keeps FreeDeferredLightList from releasing it a second time.
            ReleaseShadowCasterCulling(entry.shadowCulling);
            entry.shadowCulling = nullptr;
            if (job != nullptr)
            {
                // The keywords are set before the map is rendered and once more at the end of the
                // function, when it is known whether the shader will read a screen-space map.
                SetupShadowKeywordFlags(passContext, light.type, data.m_Shadows.m_Type, state.qualityShadowProjection, false, state.softShadows);
                map = RenderShadowMap(*job, passContext, 0);
                fresh = map != nullptr;
                cascadeCount = job->cascadeCount;
                // Matrices, spheres and splits are copied out because the job is released a few
                // lines below.
                for (int i = 0; i < kMaxShadowCascades; ++i)
                {
                    worldToShadow[i] = job->worldToShadow[i];
                    splitSpheres[i] = job->splitSpheres[i];
                }
                for (int i = 0; i <= kMaxShadowCascades; ++i)
                    splits[i] = job->splits[i];
                device.ReleaseAsyncCommandArg(job);
                // The map's passes took over the target, viewport and matrices.
                camera.SetupRenderDefault(passContext, kRenderFlagSetViewport);
                // Makes BindLightBuffer bind the light buffer again before this light is drawn.
                state.lightBufferBound = false;
            }
        }
        // Reached when no job was prepared or the map could not be rendered. The light is still
        // drawn, just without shadows, so keywords left by an earlier light must go.
        if (map == nullptr)
        {
            ClearShadowKeywordFlags(passContext);
            return nullptr;
        }

        if (light.type == kLightPoint)
        {
            const float range = data.m_Range;
            const float farPlane = range * 1.01f;
            // The near plane is at least 1% of the range, with that floor capped at 0.1: a range
            // of 5 gives 0.05, a range of 50 gives 0.1. A larger near plane set on the light wins.
            const float nearPlane = std::max(data.m_Shadows.m_NearPlane, std::min(range * 0.01f, 0.1f));
            SetBuiltinVector(builtins, "_LightPositionRange", Vector4f(light.position.x, light.position.y, light.position.z, range > 0.0f ? 1.0f / range : 0.0f));
            // x and y turn a distance d into projected depth as -x + y / d. For a range of 10 the
            // planes are 0.1 and 10.1, so x = -1.01 and y = -0.101. Depth is then 1.01 - 1.01 = 0
            // at the near plane and 1.01 - 0.01 = 1 at the far plane.
            SetBuiltinVector(builtins, "_LightProjectionParams",
                             Vector4f(farPlane / (nearPlane - farPlane), farPlane * nearPlane / (nearPlane - farPlane), data.m_Shadows.m_Bias, 0.97f));
        }
        // Point lights are left out: they work from the light's position and range set above.
        if (light.type == kLightSpot || directional)
            builtins.SetMatrix(kShaderMatWorldToShadow, worldToShadow[0]);
        if (directional)
        {
            SetShadowCascadeShaderParams(worldToShadow, cascadeCount, splits, splitSpheres, passContext);
            // A directional map made for this light is collected into a screen-space texture. A
            // map from the cache is used as it is, except in stereo.
            if (!screenSpace && (entry.cachedShadowMap == nullptr || stereo))
            {
                // The collection samples the camera's depth with the camera's own values.
                camera.SetupRenderDefault(passContext, 0);
                state.lightBufferBound = false;
                // The collection takes the map over and gives it back to the pool.
                RenderTexture* screen = RenderScreenSpaceShadowMap(camera, data, map, data.m_Shadows.m_Type, state.qualityShadowProjection, passContext, 0);
                // The collection changed the render setup too, so the camera's own is restored
                // whether or not it produced a texture.
                camera.SetupRenderDefault(passContext, kRenderFlagSetViewport);
                if (screen == nullptr)
                {
                    // A cached map stays with the cache; a fresh one went back with the collection.
                    fresh = false;
                    ClearShadowKeywordFlags(passContext);
                    return nullptr;
                }
                // From here on the map is the collected texture, and the light-space map must not
                // be used any more. The texture was made for this light, so it counts as fresh
                // even when its source came from the cache.
                map = screen;
                screenSpace = true;
                fresh = true;
            }
        }
        SetupShadowKeywordFlags(passContext, light.type, data.m_Shadows.m_Type, state.qualityShadowProjection, screenSpace, state.softShadows);
        // Taken from the final map, so after a collection the offsets follow the size of the
        // screen-space texture.
        SetShadowOffsets(builtins, *map);
        // The record has the layout of a cache entry, so the caller can insert it unchanged for
        // the forward passes.
        record.shadowMap = map;
        record.flags = screenSpace ? 1 : 0;
        record.cascadeCount = cascadeCount;
        for (int i = 0; i < kMaxShadowCascades; ++i)
        {
            record.worldToShadow[i] = worldToShadow[i];
            // The extra end distance does not fit in the entry; the cached path at the top of this
            // function rebuilds it.
            record.splitDistances[i] = splits[i];
            record.splitSpheres[i] = splitSpheres[i];
        }
        return map;
    }
}

// Draws one light into the light buffer. The order of the steps carries weight: shadows come
// before the buffer is bound because they change the target, the volume mark before the lighting
// pass because it sets a pass of its own, and the raster, depth and stencil states after SetPass.
void RenderDeferredLight(DeferredLightPassState& state, DeferredLightEntry& entry)
{
    if (entry.light == nullptr || entry.light->lightData == nullptr)
        return;
    Material* material = GetDeferredShadingMaterial();
    if (material == nullptr)
        return;
    const CulledLight& light = *entry.light;
    const SharedLightData& data = *light.lightData;
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    ShaderPassContext& passContext = *state.passContext;
    Camera& camera = *state.context->camera;
    const int mode = entry.lightmappingMode;

    // 1. Keywords, cookie transform and cookie.
    SetLightKeywords(passContext.keywords, data);
    ShadowmaskLight mask;
    mask.occlusionMaskChannel = light.occlusionMaskChannel;
    // Mode 2 is the case GetDeferredLightmappingMode reports as realtime, so the mixed light is
    // recognised here from its bake type instead.
    mask.mixedWithShadowmask = light.lightmapBakeType == kLightBakeMixed && light.mixedLightingMode == 2;
    mask.contributesBakedDirect = mode != kDeferredLightRealtime;
    ApplyLightShadowmaskKeywords(state.shadowmaskMode == 0, mask, passContext.keywords, builtins);
    Matrix4x4f worldToLight;
    if (light.type != kLightArea && DeferredWorldToLight(data, worldToLight))
        SetBuiltinMatrix(builtins, "velto_WorldToLight", worldToLight);
    static const int32_t kLightTexture0 = LightsPropertyID("_LightTexture0");
    Texture* cookie = data.m_HasCookie ? LightsTextureOf(data.m_Cookie) : nullptr;
    // A spot light without a cookie of its own takes the one from the render settings, as its
    // single keyword has no variant without a cookie.
    if (cookie == nullptr && light.type == kLightSpot)
        cookie = LightsTextureOf(state.spotCookie);
    if (cookie != nullptr)
        material->SetTextureFromScript(kLightTexture0, cookie);

    // 2. Shape and light values.
    const bool asQuad = light.type == kLightDirectional || (light.crossesNearPlane && light.crossesFarPlane);
    static const int32_t kLightAsQuad = LightsPropertyID("_LightAsQuad");
    static const int32_t kLightPos = LightsPropertyID("_LightPos");
    static const int32_t kLightDir = LightsPropertyID("_LightDir");
    static const int32_t kLightColor = LightsPropertyID("_LightColor");
    static const int32_t kLightTextureB0 = LightsPropertyID("_LightTextureB0");
    const Vector3f position = data.m_LocalToWorld.GetPosition();
    const Vector3f direction = data.m_LocalToWorld.GetAxisZ();
    const float range = data.m_Range;
    material->SetFloatFromScript(kLightAsQuad, asQuad ? 1.0f : 0.0f);
    // w is 1 / range², 0.01 for a range of 10. A squared distance times w then reaches 1 at the
    // edge of the range. A range of 0 gives 0 instead of a division by zero.
    material->SetVectorUnsaved(kLightPos, Vector4f(position.x, position.y, position.z, range > 0.0f ? 1.0f / (range * range) : 0.0f));
    material->SetVectorUnsaved(kLightDir, Vector4f(direction.x, direction.y, direction.z, 0.0f));
    // The final colour in the active colour space, as the forward passes get it.
    material->SetVectorUnsaved(kLightColor, LightsColorVector(data.m_LightVectors.Color()));
    if (Texture* attenuation = LightsTextureOf(state.attenuationTexture))
        material->SetTextureFromScript(kLightTextureB0, attenuation);

    // 3. Shadows.
    RenderTexture* shadowMap = nullptr;
    bool freshMap = false;
    ShadowMapCacheEntry record;
    if (state.qualityShadows != 0 && (entry.shadowCulling != nullptr || entry.cachedShadowMap != nullptr))
        shadowMap = SetupDeferredLightShadows(state, entry, freshMap, record);
    else
        ClearShadowKeywordFlags(passContext);
    bool keepMap = false;
    if (shadowMap != nullptr)
    {
        static const int32_t kShadowMapTexture = LightsPropertyID("_ShadowMapTexture");
        material->SetTextureFromScript(kShadowMapTexture, shadowMap);
        // A fresh map is kept if the camera is in stereo or if leftover objects receive shadows.
        // Without stereo, a directional light's map is kept only on a tier with cascaded shadow
        // maps, whereas spot and point maps need just the receivers.
        if (freshMap && state.context->shadowMaps != nullptr &&
            (LightsCameraInStereo(camera) || (state.leftoversHaveReceivers && !(light.type == kLightDirectional && !LightsTierUsesCascadedShadowMaps()))))
        {
            // The leftovers drawn forward afterwards read the map through the frame's cache.
            state.context->shadowMaps->Insert(data.m_OwnerInstanceID, record);
            // The map now belongs with the cache, so the last step must not return it to the pool
            // while the forward passes can still read it.
            keepMap = true;
        }
    }

    // 4. The light buffer.
    BindLightBuffer(state);

    // 5. Layers the light leaves out.
    const uint32_t excluded = GetExcludedLayerStencilBits(light.cullingMask, *state.layers);

    // 6. The volume pre-pass marks the pixels inside the volume with bit 4.
    const bool localLight = light.type == kLightSpot || light.type == kLightPoint;
    // The marking counts both faces of the volume, so neither may be cut by the near or the far
    // plane. Lights that are not realtime skip it as well and rely on the plain stencil test.
    const bool prePass = localLight && !light.crossesNearPlane && !light.crossesFarPlane && mode == kDeferredLightRealtime;
    Matrix4x4f lightToWorld = data.m_LocalToWorld;
    // Without the stencil-write shader nothing is marked, and the light is tested without the mark.
    bool marked = false;
    if (prePass)
    {
        if (Material* stencilWrite = Material::GetStencilWriteMaterial(); stencilWrite != nullptr && stencilWrite->GetShader() != nullptr)
        {
            marked = true;
            const int channels = stencilWrite->SetPass(0, passContext, stencilWrite->GetShader()->GetActiveSubShaderIndex());
            // The pre-pass is there for its stencil writes alone. Colour writes are switched off
            // after SetPass, so the light buffer keeps the light gathered so far.
            GfxBlendState noColor;
            for (GfxRenderTargetBlendState& target : noColor.renderTargets)
                target.writeMask = 0;
            device.SetBlendState(device.CreateBlendState(noColor));
            // With culling off both faces are tested, and each one behind the scene inverts the
            // mark. A surface inside the volume hides only the back face: one inversion, marked. A
            // surface in front hides both: two inversions, unmarked. A surface behind the volume
            // hides neither and stays unmarked.
            SetDeferredRasterAndDepth(device, kLightsCullOff, kLightsCompareLessEqual);
            // With layers to leave out, pixels whose whole stencil value equals the reference are
            // passed over early. The layer exclusion itself is done by the test of the lighting
            // pass. The write mask limits the inversion to the mark, so the layer and lighting
            // bits survive.
            const DeviceStencilState* stencil =
                CreateDeferredStencilState(device, excluded != 0 ? kLightsCompareNotEqual : kLightsCompareAlways, 0xFF, kDeferredStencilVolumeMark,
                                           kLightsStencilKeep, kLightsStencilKeep, kLightsStencilInvert);
            device.SetStencilState(stencil, int(excluded | kDeferredStencilDrawn | kDeferredStencilRealtimeLit));
            if (channels >= 0)
                DrawDeferredLightShape(device, camera, light, position, range, lightToWorld, false, uint32_t(channels));
        }
    }

    // 7. Fade values, blending, the lighting pass.
    Vector4f fade = state.shadowFade;
    if (mode == kDeferredLightRealtime)
        fade.z = fade.w = 0.0f;
    SetBuiltinVector(builtins, "velto_LightmapFade", fade);
    const Vector4f& f = state.shadowFade;
    // The comparison becomes 1 or 0 and works as a switch on the two fade terms below.
    const float zw = mode == kDeferredLightRealtime;
    // x is the light left in full shadow: a strength of 0.8 gives 0.2.
    SetBuiltinVector(builtins, "_LightShadowData", Vector4f(1.0f - data.m_Shadows.m_Strength, f.y, f.z * zw, f.w * zw));
    static const int32_t kSrcBlend = LightsPropertyID("_SrcBlend");
    static const int32_t kDstBlend = LightsPropertyID("_DstBlend");
    // In high dynamic range the light is added to the buffer, otherwise the buffer is multiplied
    // by the shader's output. An output of 0.5 over a stored 0.5 gives 1 in the first case and
    // 0.25 in the second.
    material->SetFloatFromScript(kSrcBlend, float(state.highDynamicRange ? kLightsBlendOne : kLightsBlendDstColor));
    material->SetFloatFromScript(kDstBlend, float(state.highDynamicRange ? kLightsBlendOne : kLightsBlendZero));
    // Comes after the keywords, textures and blend factors, which the pass has to pick up, and
    // after the pre-pass, whose own SetPass would otherwise replace this one.
    const int channels = material->SetPass(0, passContext, material->GetShader()->GetActiveSubShaderIndex());

    // 8. The light's stencil test.
    uint32_t readMask = excluded | kDeferredStencilDrawn;
    uint32_t reference = kDeferredStencilDrawn;
    // Mixed lightmapped lights reach only pixels that also carry the realtime-lit bit.
    if (mode == kDeferredLightMixedLightmapped)
    {
        readMask |= kDeferredStencilRealtimeLit;
        reference |= kDeferredStencilRealtimeLit;
    }
    const DeviceStencilState* stencil = nullptr;
    if (marked)
    {
        readMask |= kDeferredStencilVolumeMark;
        reference |= kDeferredStencilVolumeMark;
        // All three outcomes write zero and the write mask lets through the mark alone. Each pixel
        // the volume covers thus loses its mark, lit or not, and the next light starts from a
        // clear bit.
        stencil = CreateDeferredStencilState(device, kLightsCompareEqual, uint8_t(readMask), kDeferredStencilVolumeMark, kLightsStencilZero,
                                             kLightsStencilZero, kLightsStencilZero);
    }
    else
        stencil = CreateDeferredStencilState(device, kLightsCompareEqual, uint8_t(readMask), 0xFF, kLightsStencilKeep, kLightsStencilKeep, kLightsStencilKeep);
    device.SetStencilState(stencil, int(reference));

    // 9. Inside the volume the back faces are drawn where the scene is in front of them. A quad has
    // no side to cull: it draws with culling off, as a target that renders upside down turns its
    // winding round.
    if (localLight && light.crossesNearPlane && !light.crossesFarPlane)
        SetDeferredRasterAndDepth(device, kLightsCullFront, kLightsCompareGreater);
    else
        SetDeferredRasterAndDepth(device, asQuad ? kLightsCullOff : kLightsCullBack, kLightsCompareLessEqual);

    // 10. The shape.
    if (channels >= 0)
        DrawDeferredLightShape(device, camera, light, position, range, lightToWorld, asQuad, uint32_t(channels));

    // 11. A map made for this light alone goes back.
    if (freshMap && !keepMap)
        GiveLightShadowTextureBack(shadowMap);
}

void RenderDeferredLights(RenderLoopContext& context, CullResults& results, DeferredLightList& lights, RenderTexture* cameraTarget,
                          RenderTexture* const gbuffer[kDeferredGBufferCount], const Vector4f& shadowFade, const DeferredLayerStencilTable& layers,
                          bool leftoversHaveReceivers, RenderSurfaceBase* depthSurface)
{
    // Returns before the camera events, so the command buffers around the lights do not run
    // either. The light list stays with the caller in each case.
    if (context.camera == nullptr || GetDeferredShadingMaterial() == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& passContext = GetRenderLoopPassContext();
    Camera& camera = *context.camera;

    // 1. Quality shadows, the volume meshes.
    DeferredLightPassState state;
    state.context = &context;
    state.results = &results;
    state.passContext = &passContext;
    state.layers = &layers;
    // Falls back to the camera target when the G-buffer has no light texture. That can be null for
    // the back buffer, which BindLightBuffer handles.
    state.lightBuffer = gbuffer != nullptr && gbuffer[kDeferredGBufferLight] != nullptr ? gbuffer[kDeferredGBufferLight] : cameraTarget;
    state.depthSurface = depthSurface;
    state.normals = gbuffer != nullptr ? gbuffer[kDeferredGBufferNormals] : nullptr;
    state.shadowFade = shadowFade;
    state.receiverBounds = lights.receiverBounds;
    state.leftoversHaveReceivers = leftoversHaveReceivers;
    state.highDynamicRange = camera.IsHDRActive();
    if (const QualitySetting* level = LightsQualityLevel())
    {
        state.qualityShadows = level->shadows;
        state.qualityShadowProjection = level->shadowProjection;
        state.shadowmaskMode = level->shadowmaskMode;
        if (const BuildSettings* build = GetBuildSettingsPtr())
            state.softShadows = IsSoftShadowFilterAllowed(build->HasShadows(), build->HasSoftShadows(), level->shadows, level->shadowDistance);
    }
    // The textures are passed on as instance ids and looked up again for each light, so the state
    // holds no texture pointer for them.
    if (const Texture2D* attenuation = GetAttenuationTexture())
        state.attenuationTexture = attenuation->GetInstanceID();
    if (const RenderSettings* render = GetRenderSettings())
        state.spotCookie = render->GetSpotCookieFallback();
    (void)LoadDeferredLightMeshes();

    // 2. Normals, device state.
    if (state.normals != nullptr)
    {
        // The normals are published under both names, as the current and as the last camera
        // normals, for shaders that read either.
        const ShaderTextureSource* normals = ResolveMaterialTexture(state.normals->GetInstanceID());
        passContext.properties.SetTexture(ShaderTexturePropertyNames(LightsPropertyID("_CameraNormalsTexture")), normals);
        passContext.properties.SetTexture(ShaderTexturePropertyNames(LightsPropertyID("_LastCameraNormalsTexture")), normals);
    }
    // In wireframe the volumes and quads would light only the pixels along their edges, so it is
    // turned off for the lights and restored afterwards.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.SetBackfaceMode(false);
    GfxStencilState disabled;
    // A default state without the stencil test, set after the loop so that the last light's test
    // does not act on later draws.
    const DeviceStencilState* disabledStencil = device.CreateStencilState(disabled);
    device.SetWorldMatrix(Matrix4x4f::identity);

    // 3. The lights, the main light last.
    ExecuteDeferredCameraEvent(context, kDeferredLightsEventBefore, passContext);
    for (DeferredLightEntry& entry : lights.lights)
        RenderDeferredLight(state, entry);
    if (lights.hasMainLight)
        RenderDeferredLight(state, lights.mainLight);
    // Shadow keywords of the last light would otherwise still be on in the passes that follow.
    ClearShadowKeywordFlags(passContext);
    device.SetStencilState(disabledStencil, 0);
    device.SetWireframe(wireframe);
    // Runs once the stencil and wireframe states are back, so the camera's command buffers do not
    // inherit those of the lights.
    ExecuteDeferredCameraEvent(context, kDeferredLightsEventAfter, passContext);
}
