/*
 * Decides which depth-style textures a camera needs and draws them ahead of its main render.
 * RenderCameraDepthTextures gathers the inputs, passes them to a decision that reads nothing else,
 * then switches the soft-particles keyword and runs the chosen passes. The passes share one order:
 * hand the old texture to the pool, take a new one (which also becomes the active target), clear,
 * set up the camera, run the before-event command buffers, draw, publish, run the after-event
 * ones. The camera holds the depth and depth-normals ids between calls, while the world-position
 * texture's id stays with the caller.
 */
#include "Runtime/Camera/RenderLoops/CameraDepthTextures.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/DepthPasses.h"
#include "Runtime/Camera/RenderLoops/ScreenSpaceShadows.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"

namespace
{
    enum
    {
        kKeywordSoftParticles = 22,
        kDepthTexturesClearAll = 7,  // colour, depth and stencil
        kDepthTexturesFilterPoint = 0,
        kDepthTexturesRequestDynamicScale = 0x40,
        kDepthTexturesLinearReadWrite = 1,
        // Depth-buffer and format codes of the temporary pool.
        kDepthTexturesDepthBuffer = 2,
        kDepthTexturesFormatDepth = 1,
        kDepthTexturesFormatColor = 0,
        kDepthTexturesFormatODS = 11,
        // Camera command-buffer events around the depth and the depth-normals textures.
        kEventBeforeDepthTexture = 0,
        kEventAfterDepthTexture = 1,
        kEventBeforeDepthNormalsTexture = 2,
        kEventAfterDepthNormalsTexture = 3,
    };

    bool IsDeferredPath(int path) { return path == 2 || path == 3; }

    const GraphicsSettings* DepthTexturesGraphicsSettings() { return GetGraphicsSettingsPtr(); }

    // Null when there are no quality settings or they have no levels; GetCurrent is reached only
    // once a level exists. On null the gatherer leaves soft particles off.
    const QualitySetting* DepthTexturesQualityLevel()
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        return quality != nullptr && quality->GetLevelCount() > 0 ? &quality->GetCurrent() : nullptr;
    }

    // Id 0 and an id that belongs to another kind of object both give null, so callers test only
    // the pointer.
    Shader* DepthTexturesShaderOfID(int32_t instanceID) { return instanceID != 0 ? dynamic_cast<Shader*>(FindRegisteredObject(instanceID)) : nullptr; }

    // The tag is passed on only with a shader that resolved. With a null shader the depth pass
    // draws each record with its own shader.
    ReplacementRequest CullingReplacement(const CullResults& results)
    {
        ReplacementRequest request;
        request.shader = DepthTexturesShaderOfID(results.replacementShader);
        request.tagID = request.shader != nullptr ? results.replacementTag : 0;
        return request;
    }

    // There are two separate grounds: the camera allows it and the device can do it, or the
    // texture the camera currently draws to already scales dynamically. A camera without a target
    // texture can qualify only by the first.
    bool UsesDynamicResolution(const Camera& camera)
    {
        if (camera.GetAllowDynamicResolution() && GetGraphicsCaps().hasDynamicResolution)
            return true;
        const CameraServices& services = GetCameraServices();
        const int32_t target = camera.GetCurrentTargetTexture();
        if (target == 0 || services.getRenderTextureFormat == nullptr)
            return false;
        Object* texture = FindRegisteredObject(target);
        int format = 0, samples = 1;
        bool dynamicScale = false;
        return texture != nullptr && services.getRenderTextureFormat(*texture, format, samples, dynamicScale) && dynamicScale;
    }

    void ReturnToPool(int32_t texture)
    {
        const CameraServices& services = GetCameraServices();
        if (texture != 0 && services.releaseTemporaryRenderTexture != nullptr)
            services.releaseTemporaryRenderTexture(texture);
    }

    // A temporary texture of the camera's target size, point-filtered, made the active target; 0 when
    // the pool has none.
    int32_t AcquireCameraPassTexture(const Camera& camera, int depthCode, int format, const char* name)
    {
        const CameraServices& services = GetCameraServices();
        if (services.getTemporaryRenderTexture == nullptr)
            return 0;
        const uint32_t flags = UsesDynamicResolution(camera) ? kDepthTexturesRequestDynamicScale : 0u;
        const int32_t texture = services.getTemporaryRenderTexture(-1, -1, depthCode, format, flags, kDepthTexturesLinearReadWrite, 1, 0);
        if (texture == 0)
            return 0;
        // An id that does not resolve to a RenderTexture is still bound and returned, just without
        // the name and filter; only id 0 counts as failure.
        if (RenderTexture* renderTexture = dynamic_cast<RenderTexture*>(FindRegisteredObject(texture)))
        {
            renderTexture->SetName(name);
            renderTexture->SetFilterMode(kDepthTexturesFilterPoint);
        }
        // The caller's clear and draws rely on this binding to land in the new texture, so the
        // target must not change in between.
        if (services.setActiveRenderTexture != nullptr)
            services.setActiveRenderTexture(texture);
        return texture;
    }

    void PublishCameraTexture(ShaderPassContext& passContext, const char* name, int32_t texture)
    {
        passContext.properties.SetTexture(ShaderTexturePropertyNames(ShaderPropertyNameToID(name)), ResolveMaterialTexture(texture));
    }

    void ClearCameraPassTexture(const float color[4], const ShaderPassContext& passContext)
    {
        GraphicsHelperClear(GetGfxDevice(), kDepthTexturesClearAll, color, 1.0f, 0, &passContext.properties);
    }

    // The pass shared by the depth-normals and the world-position textures.
    void RenderCameraReplacementTexturePass(Camera& camera, CullResults& results, ShaderPassContext& passContext, Shader* shader, const float clearColor[4],
                                            const char* property, const char* secondProperty, int eventBefore, int eventAfter, int32_t texture)
    {
        // Depends on AcquireCameraPassTexture having made the texture active; nothing in this
        // function binds it.
        ClearCameraPassTexture(clearColor, passContext);
        camera.SetupRenderDefault(passContext, 0);
        {
            // The block ends this queue's life before the after-event queue is made, so the two
            // temporary queues do not overlap.
            RenderNodeQueue queue(kMemTempAlloc);
            camera.ExecuteCommandBuffers(eventBefore, passContext, queue);
            RenderReplacementPass(results, shader, "RenderType", passContext);
            GetGfxDevice().SetBackfaceMode(false);
        }
        // Published before the after-event runs, so command buffers hooked there can already
        // sample the texture.
        PublishCameraTexture(passContext, property, texture);
        PublishCameraTexture(passContext, secondProperty, texture);
        RenderNodeQueue queue(kMemTempAlloc);
        camera.ExecuteCommandBuffers(eventAfter, passContext, queue);
    }

    // On the OpenGL ES devices a pass leaves its texture bound; the camera's target comes back.
    void RestoreCameraTargetOnGLES(const Camera& camera)
    {
        // Other devices leave here with the active target unchanged. On the three listed ones the
        // target is put back even if the pass returned false, since the caller does not look at
        // the result.
        const GfxDeviceRenderer renderer = GetGfxDevice().GetRenderer();
        if (renderer != kGfxRendererOpenGLES20 && renderer != kGfxRendererOpenGLES3x && renderer != kGfxRendererOpenGLCore)
            return;
        const CameraServices& services = GetCameraServices();
        if (services.setActiveRenderTexture != nullptr)
            services.setActiveRenderTexture(camera.GetCurrentTargetTexture());
    }
}

CameraDepthTextureDecision DecideCameraDepthTextures(const CameraDepthTextureInputs& in)
{
    // Take a supported format and a valid camera. A forward camera with mode 4 (motion vectors)
    // becomes 4 | 1 = 5 and gets a depth pass. A deferred camera with mode 2 becomes 2 | 1 = 3
    // when the device does not supply the depth, then loses the depth-normals bit and ends at 1: a
    // depth pass only.
    CameraDepthTextureDecision out;
    const bool soft = in.perspective && in.qualitySoftParticles;
    const bool deferred = IsDeferredPath(in.renderingPath);
    // Deferred cameras get the keyword without regard to the depth pass, even on the early return
    // below. Forward ones wait until a depth pass is chosen, as soft particles compare against the
    // depth texture.
    out.softParticles = soft && deferred;

    int m = in.depthTextureMode;
    if ((m & kDepthTextureModeMotionVectors) != 0)
        m |= kDepthTextureModeDepth;
    if (deferred && !in.deviceSuppliesDeferredDepth)
        m |= kDepthTextureModeDepth;
    // Screen-space shadows of the main light are collected from the depth texture.
    if (!deferred && (!in.replacementShaderInUse || in.replacementHasLitPasses) && in.tierCascadedShadows && in.screenSpaceShadowsShaderEnabled &&
        in.hasMainLight && in.screenSpaceShadowsInEffect)
        m |= kDepthTextureModeDepth;
    // When the device supplies the depth, the bit goes even if the camera or the motion-vector
    // rule asked for it: mode 4 turns to 5 and back to 4.
    if (deferred && (m & kDepthTextureModeDepth) != 0 && in.deviceSuppliesDeferredDepth)
        m &= ~kDepthTextureModeDepth;
    // The deferred loop makes depth-normals itself.
    if (deferred)
        m &= ~kDepthTextureModeDepthNormals;
    // Stored before the checks below, so mode can still carry the depth bits while both pass flags
    // are false.
    out.mode = m;

    if ((m & (kDepthTextureModeDepth | kDepthTextureModeDepthNormals)) == 0 || !in.depthFormatSupported || !in.cameraValid)
        return out;
    if (soft && (m & kDepthTextureModeDepth) != 0)
        out.softParticles = true;
    out.depthPass = (m & kDepthTextureModeDepth) != 0;
    out.depthNormalsPass = (m & kDepthTextureModeDepthNormals) != 0;
    return out;
}

CameraDepthTextureInputs GatherCameraDepthTextureInputs(const Camera& camera, const CullResults& results)
{
    // deviceSuppliesDeferredDepth is not filled in and keeps its default of false, so a deferred
    // camera gathered here ends up with the depth bit set.
    CameraDepthTextureInputs in;
    in.depthTextureMode = camera.GetDepthTextureMode();
    in.renderingPath = results.renderingPath;
    in.perspective = !camera.GetOrthographic();
    if (const QualitySetting* level = DepthTexturesQualityLevel())
        in.qualitySoftParticles = level->softParticles;
    const Shader* replacement = DepthTexturesShaderOfID(results.replacementShader);
    in.replacementShaderInUse = replacement != nullptr;
    in.replacementHasLitPasses = replacement != nullptr && replacement->GetRuntimeShader() != nullptr && replacement->GetRuntimeShader()->m_HasLightingPasses;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Without graphics settings tierCascadedShadows stays false, which alone stops the
    // screen-space shadow rule from asking for depth.
    if (const GraphicsSettings* settings = DepthTexturesGraphicsSettings())
    {
        const int tier = caps.activeTier;
        // The range test keeps a tier outside 0 to 2 from reaching GetTierSettings; tier 3, for
        // instance, counts as having no cascades.
        in.tierCascadedShadows = tier >= 0 && tier < 3 && settings->GetTierSettings(tier).useCascadedShadowMaps;
        in.screenSpaceShadowsShaderEnabled =
            const_cast<GraphicsSettings*>(settings)->GetBuiltinShaderSettings(GraphicsSettings::kScreenSpaceShadows).mode != 0;
    }
    in.hasMainLight = results.visibleLights.hasMainLight;
    in.screenSpaceShadowsInEffect = CheckShadowsEnabled(true);
    in.depthFormatSupported = caps.IsFormatSupported(kGraphicsFormatOfDepthRenderTexture, 0, 0);
    in.cameraValid = camera.IsValidToRender();
    return in;
}

bool RenderCameraDepthTexturePass(Camera& camera, CullResults& results, ShaderPassContext& passContext)
{
    ReturnToPool(camera.GetBuiltinRenderTexture(3));
    // Zeroed before the pool is asked again: if that fails, the camera must not go on naming a
    // texture it has already given back.
    camera.SetDepthTexture(0);
    const int32_t texture = AcquireCameraPassTexture(camera, kDepthTexturesDepthBuffer, kDepthTexturesFormatDepth, "Camera DepthTexture");
    if (texture == 0)
        return false;
    camera.SetDepthTexture(texture);

    const float white[4] = {1, 1, 1, 1};
    ClearCameraPassTexture(white, passContext);
    camera.SetupRenderDefault(passContext, 0);
    {
        RenderNodeQueue queue(kMemTempAlloc);
        camera.ExecuteCommandBuffers(kEventBeforeDepthTexture, passContext, queue);
        RenderDepthPass(results, CullingReplacement(results), false, passContext);
        // Reset so that a backface mode left by the draws does not carry over into the after-event
        // buffers and later passes.
        GetGfxDevice().SetBackfaceMode(false);
    }
    PublishCameraTexture(passContext, "_CameraDepthTexture", texture);
    PublishCameraTexture(passContext, "_LastCameraDepthTexture", texture);
    RenderNodeQueue queue(kMemTempAlloc);
    camera.ExecuteCommandBuffers(kEventAfterDepthTexture, passContext, queue);
    return true;
}

bool RenderCameraDepthNormalsTexturePass(Camera& camera, CullResults& results, ShaderPassContext& passContext)
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return false;
    // The shader is settled before the old texture is touched. If it is disabled (mode 0) or does
    // not resolve, the function returns with the camera still holding its previous depth-normals
    // texture.
    const BuiltinShaderSettings& entry = settings->GetBuiltinShaderSettings(GraphicsSettings::kDepthNormals);
    Shader* shader = entry.mode != 0 ? DepthTexturesShaderOfID(entry.shader.instanceID) : nullptr;
    if (shader == nullptr)
        return false;
    ReturnToPool(camera.GetBuiltinRenderTexture(4));
    camera.SetDepthNormalsTexture(0);
    const int32_t texture = AcquireCameraPassTexture(camera, kDepthTexturesDepthBuffer, kDepthTexturesFormatColor, "Camera DepthNormalsTexture");
    if (texture == 0)
        return false;
    camera.SetDepthNormalsTexture(texture);
    // The same clear colour as in CombineDepthNormals of the deferred code, which publishes under
    // the same property names; keep the two in step.
    const float clear[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    RenderCameraReplacementTexturePass(camera, results, passContext, shader, clear, "_CameraDepthNormalsTexture", "_LastCameraDepthNormalsTexture",
                                       kEventBeforeDepthNormalsTexture, kEventAfterDepthNormalsTexture, texture);
    return true;
}

bool RenderCameraODSWorldTexturePass(Camera& camera, CullResults& results, ShaderPassContext& passContext, CameraODSWorldTexture& ods)
{
    if (!ods.shaderLookedUp)
    {
        // Set before the search, so neither the search nor the error message is repeated after a
        // failure. If the fallback shader is missing too, the shader stays null and later calls
        // return false.
        ods.shaderLookedUp = true;
        ScriptMapper* mapper = GetScriptMapperPtr();
        ods.shader = mapper != nullptr ? mapper->FindShader(core::string("Hidden/Internal-ODSWorldTexture")) : nullptr;
        if (ods.shader == nullptr)
        {
            ErrorString("Unable to find ODSWorldTexture shader");
            ods.shader = mapper != nullptr ? mapper->FindShader(core::string("Diffuse")) : nullptr;
        }
    }
    // Unlike in the depth-normals pass, the old texture goes back before the shader is tested, so
    // a false return leaves ods.texture at 0.
    ReturnToPool(ods.texture);
    ods.texture = 0;
    if (ods.shader == nullptr)
        return false;
    const int32_t texture = AcquireCameraPassTexture(camera, kDepthTexturesDepthBuffer, kDepthTexturesFormatODS, "Camera ODSWorldTexture");
    if (texture == 0)
        return false;
    ods.texture = texture;
    const float clear[4] = {0, 0, 0, 1};
    // There is no separate "last" property here, so one name is passed twice and set twice. The
    // pass also shares the depth-normals events: command buffers attached there run for this
    // texture as well.
    RenderCameraReplacementTexturePass(camera, results, passContext, ods.shader, clear, "_CameraODSWorldTexture", "_CameraODSWorldTexture",
                                       kEventBeforeDepthNormalsTexture, kEventAfterDepthNormalsTexture, texture);
    return true;
}

void RenderCameraDepthTextures(Camera& camera, CullResults& results, ShaderPassContext& passContext)
{
    // The pass context may still carry the keyword from an earlier camera, and the decision below
    // only turns it on, so it is switched off first.
    passContext.keywords.Disable(kKeywordSoftParticles);
    const CameraDepthTextureDecision decision = DecideCameraDepthTextures(GatherCameraDepthTextureInputs(camera, results));
    if (decision.softParticles)
        passContext.keywords.Enable(kKeywordSoftParticles);
    if (decision.depthPass)
    {
        (void)RenderCameraDepthTexturePass(camera, results, passContext);
        RestoreCameraTargetOnGLES(camera);
    }
    if (decision.depthNormalsPass)
    {
        (void)RenderCameraDepthNormalsTexturePass(camera, results, passContext);
        RestoreCameraTargetOnGLES(camera);
    }
}
