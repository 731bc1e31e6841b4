/*
 * Connects the render loops to the rest of the engine by filling records of function pointers.
 * InstallRenderLoopsLayer copies each current record, overwrites the members it provides and
 * installs the copy, so members it does not touch keep their values. The small functions in the
 * unnamed namespace sit behind some of these members and forward calls to the probe, proxy volume
 * and deferred code; the reflection probe ones check that their manager exists first. The
 * registration at the end hands the install, connect and clean-up functions to the layer registry.
 */
#include "Runtime/Camera/RenderLoops/RenderLoopsLayer.h"

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/Lighting/LightingServices.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LensFlares.h"
#include "Runtime/Camera/RenderLoops/LightHalos.h"
#include "Runtime/Camera/RenderLoops/RenderLoopServices.h"
#include "Runtime/Camera/ReflectionProbeCulling.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/CameraDepthTextures.h"
#include "Runtime/Camera/RenderLoops/DeferredDepth.h"
#include "Runtime/Camera/RenderLoops/DeferredShadingRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LegacyDeferredRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LightProbeParameters.h"
#include "Runtime/Camera/RenderLoops/MotionVectors.h"
#include "Runtime/Camera/RenderLoops/PerDrawCaches.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopServices.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    int16_t RendererLightProbeVolumeIndex(const Renderer& renderer) { return GetLightProbeProxyVolumeManager().GetRendererVolumeIndex(renderer); }

    void UpdateLightProbeProxyVolumes()
    {
        const CameraServices& services = GetCameraServices();
        const bool probes = services.hasLightProbes != nullptr && services.hasLightProbes();
        // Stays false without graphics settings or with a tier outside 0 to 2, so a bad tier index
        // never reaches GetTierSettings.
        bool tierEnables = false;
        // The graphics settings keep three tiers.
        const int tier = GetGraphicsCaps().activeTier;
        if (const GraphicsSettings* settings = GetGraphicsSettingsPtr(); settings != nullptr && tier >= 0 && tier < 3)
            tierEnables = settings->GetTierSettings(tier).enableLPPV;
        LightProbeProxyVolumeManager& manager = GetLightProbeProxyVolumeManager();
        // The enabled state is passed on even when there are no volumes; only the costlier
        // lighting capture and the update below are skipped then.
        manager.UpdateEnabled(probes, probes, tierEnables);
        if (manager.GetVolumes().empty())
            return;
        ProbeContext lighting;
        CaptureSceneLightProbes(lighting);
        LightProbeProxyVolumeFrame frame;
        frame.hasLightProbes = probes;
        frame.supported = LightProbeProxyVolumeManager::IsSupported();
        frame.tierEnablesProxyVolumes = tierEnables;
        // The realtime textures serve the realtime global illumination, which this engine does not
        // run yet.
        frame.realtimeTexturesNeeded = false;
        // The frame holds the address of a local, which is valid only until this function returns:
        // Update must not keep it for later.
        frame.lighting = &lighting;
        manager.Update(frame);
    }

    // The deferred paths: path 3 the deferred shading loop, path 2 the legacy deferred lighting loop.
    void RenderDeferredLoopOfPath(int renderingPath, RenderLoopContext& context, CullResults& results, const dynamic_array<RenderObjectData>& opaque,
                                  dynamic_array<RenderObjectData>& leftovers)
    {
        // Any other path value draws nothing and leaves the leftovers as they came in.
        if (renderingPath == kRenderingPathDeferred)
        {
            // The service has no parameter for these outputs, so they are dropped when the block
            // ends.
            DeferredLoopOutputs outputs;
            DoDeferredRenderLoop(context, opaque, leftovers, results, outputs);
        }
        else if (renderingPath == kRenderingPathLegacyDeferred)
        {
            // The legacy loop needs somewhere to put its depth results; the caller of this service
            // does not get them.
            RenderTexture* depth = nullptr;
            RenderTexture* depthNormals = nullptr;
            bool resolved = false;
            RenderLegacyDeferredLoop(context, opaque, leftovers, results, depth, depthNormals, resolved);
        }
    }

    // A material needs per-object lights when it draws after the opaque queues or its shader has no
    // subshader for the deferred lighting path (3 legacy deferred, 4 deferred shading).
    bool DeferredMaterialNeedsForwardLighting(const SharedMaterialData* data, int32_t customRenderQueue, int lightingPath)
    {
        // A null material record gives a null shader and runtime, and so ends in the answer true
        // below.
        const Shader* shader = data != nullptr ? static_cast<const Shader*>(data->shader) : nullptr;
        const Prism::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        // A negative custom queue means no override. With -1 and a shader queue of 3000 the result
        // is 3000; with a custom queue of 2450 the shader's own value is not looked at. 2000
        // stands in when there is no runtime shader.
        const int32_t queue = customRenderQueue >= 0 ? customRenderQueue : (runtime != nullptr ? runtime->m_Queue : 2000);
        if (queue > kOpaqueRenderQueueLast)
            return true;
        // The range check guards the array index below. lightingPath is not numbered like
        // renderingPath above: shading is 4 here and 3 there.
        if (runtime == nullptr || lightingPath < 0 || lightingPath >= Prism::kLightingPathCount)
            return true;
        // A negative entry marks a path for which the shader has no subshader.
        return runtime->m_BestSubShaderForPath[lightingPath] < 0;
    }
    // ---- Reflection probes ----------------------------------------------------------------------------
    void UpdateReflectionProbeData()
    {
        // The two managers are checked separately, so one of them missing does not stop the
        // other's update.
        if (ReflectionProbes* probes = GetReflectionProbes())
            probes->UpdateProbeTransforms();
        if (ProbeAnchorManager* anchors = GetProbeAnchorManager())
            anchors->UpdateAnchors();
    }

    void UpdateReflectionProbes()
    {
        if (ReflectionProbes* probes = GetReflectionProbes())
            (void)probes->Update();
    }

    int ReflectionProbeCount()
    {
        const ReflectionProbes* probes = GetReflectionProbes();
        return probes != nullptr ? int(probes->GetProbes().size()) : 0;
    }

    bool ProbeAnchorPosition(Object& anchor, Vector3f& position)
    {
        // Without a manager the answer is false and position is left untouched, so the caller may
        // read it only after a true result.
        const ProbeAnchorManager* anchors = GetProbeAnchorManager();
        return anchors != nullptr && anchors->GetAnchorPosition(anchor.GetInstanceID(), position);
    }

    void AddProbeAnchorReference(int32_t anchor)
    {
        // Without a manager the reference is dropped, not queued: an anchor added before the
        // manager exists has to be added again.
        if (ProbeAnchorManager* anchors = GetProbeAnchorManager())
            anchors->AddAnchor(anchor);
    }

    void RemoveProbeAnchorReference(int32_t anchor)
    {
        if (ProbeAnchorManager* anchors = GetProbeAnchorManager())
            anchors->RemoveAnchor(anchor);
    }

    void SetDefaultReflection(int32_t cubemap, float intensity)
    {
        // The cubemap and intensity are not stored here, so a call made while there is no manager
        // has no later effect.
        if (ReflectionProbes* probes = GetReflectionProbes())
            probes->SetDefaultReflection(cubemap, intensity);
    }
}

// Only writes into the two records passed in. Nothing takes effect until the caller installs them,
// which InstallRenderLoopsLayer does at different moments for the two.
void FillReflectionProbeServices(CameraServices& camera, LightingServices& lighting)
{
    camera.updateReflectionProbeData = &UpdateReflectionProbeData;
    camera.getReflectionProbeBlend = &GetReflectionProbeAnchorBlendInfo;
    camera.getProbeAnchorPosition = &ProbeAnchorPosition;
    camera.getReflectionProbeCount = &ReflectionProbeCount;
    camera.scheduleReflectionProbeCulling = &ScheduleCameraReflectionProbeCulling;
    camera.addProbeAnchorReference = &AddProbeAnchorReference;
    camera.removeProbeAnchorReference = &RemoveProbeAnchorReference;
    camera.updateReflectionProbes = &UpdateReflectionProbes;
    lighting.setDefaultReflection = &SetDefaultReflection;
    lighting.createReflectionProbes = &CreateReflectionProbes;
    lighting.destroyReflectionProbes = &DestroyReflectionProbes;
}

void FillRenderLoopsCameraServices(CameraServices& camera)
{
    camera.setSingleProbeInterpolation = &SetSingleProbeInterpolation;
    camera.createRenderLoop = &CreateRenderLoop;
    camera.deleteRenderLoop = &DeleteRenderLoop;
    camera.doRenderLoop = &DoRenderLoop;
    // The image filters belong to the render loop, so these two adapters first fetch them from the
    // loop they are given.
    camera.addImageFilter = [](RenderLoop& loop, const ImageFilter& filter) { GetRenderLoopImageFilters(loop).AddImageFilter(filter); };
    camera.removeImageFilter = [](RenderLoop& loop, const ImageFilter& filter) { GetRenderLoopImageFilters(loop).RemoveImageFilter(filter); };
    camera.renderLoopHasImageFilters = &RenderLoopHasImageFilters;
    camera.createRenderLoopContext = &CreateRenderLoopContextForCull;
    camera.releaseRenderLoopContext = &ReleaseRenderLoopContext;
    // The service member takes only the loop, so the second argument is fixed to false here.
    camera.renderFinalImageFilters = [](RenderLoop& loop) { RenderCameraImageFilters(loop, false); };
    camera.getRendererLightProbeVolumeIndex = &RendererLightProbeVolumeIndex;
    camera.updateLightProbeProxyVolumes = &UpdateLightProbeProxyVolumes;
    camera.renderDepthTextures = &RenderCameraDepthTextures;
    camera.materialNeedsForwardLighting = &DeferredMaterialNeedsForwardLighting;
    // The skybox and flare code fill their own members of the same record. They run last, so they
    // would win over a member set above.
    FillSkyboxCameraServices(camera);
    FillFlareCameraServices(camera);
}

void InstallRenderLoopsLayer()
{
    // Both records are copied up front, but the lighting copy is installed only near the end, once
    // the halos and flares have added their members. Anything that changed the installed lighting
    // record in between would be overwritten by this older copy.
    CameraServices camera = GetCameraServices();
    LightingServices lighting = GetLightingServices();
    FillRenderLoopsCameraServices(camera);
    FillReflectionProbeServices(camera, lighting);
    InstallCameraServices(camera);
    // Installing replaces the whole record, so it starts from the current one to keep members that
    // are already set.
    RenderLoopServices loops = GetRenderLoopServices();
    loops.renderDeferredLoop = &RenderDeferredLoopOfPath;
    FillHaloRenderLoopServices(loops);
    // The motion vector pass needs only the context; the cull results in the service's signature
    // are ignored.
    loops.renderMotionVectors = [](RenderLoopContext& context, CullResults&) { RenderCameraMotionVectors(context); };
    InstallRenderLoopServices(loops);
    GfxDeviceServices device = GetGfxDeviceServices();
    device.supportsMotionVectors = &SupportsMotionVectors;
    InstallGfxDeviceServices(device);
    FillHaloLightingServices(lighting);
    FillFlareLightingServices(lighting);
    InstallLightingServices(lighting);
    SettingsServices settings = GetSettingsServices();
    FillHaloSettingsServices(settings);
    InstallSettingsServices(settings);
    // The list is made here too (once), for a start that initialises the classes before it installs
    // the layers; the settings' class clean-up or the layer's clean-up destroys it.
    CreateHaloList();
}

namespace
{
    // The layer's clean-up: the proxy volumes leave the probe-change callbacks, and the sky's meshes
    // go while the device still exists.
    void CleanupRenderLoopsLayer()
    {
        // Undoes the connect function given to the registration below, so that later probe changes
        // no longer reach the proxy volumes.
        DisconnectLightProbeProxyVolumesFromProbeChanges();
        CleanupSkyboxBuffers();
        CleanupMotionVectors();
        DestroyHaloList();
        DestroyFlareManager();
    }
    // Constructed during static initialisation, when other files' statics may not exist yet, so it
    // passes only a name and function addresses. The third entry makes the connection that the
    // clean-up in the fourth takes down; the two must stay paired.
    LayerRegistration s_RenderLoopsLayer({"VeltoRenderLoops", &InstallRenderLoopsLayer, &ConnectLightProbeProxyVolumesToProbeChanges,
                                          &CleanupRenderLoopsLayer});
}
