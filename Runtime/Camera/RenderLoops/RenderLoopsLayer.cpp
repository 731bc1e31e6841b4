#include "Runtime/Camera/RenderLoops/RenderLoopsLayer.h"

#include "Runtime/Camera/CameraServices.h"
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
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    int16_t RendererLightProbeVolumeIndex(const Renderer& renderer) { return GetLightProbeProxyVolumeManager().GetRendererVolumeIndex(renderer); }

    void UpdateLightProbeProxyVolumes()
    {
        const CameraServices& services = GetCameraServices();
        const bool probes = services.hasLightProbes != nullptr && services.hasLightProbes();
        bool tierEnables = false;
        // The graphics settings keep three tiers.
        const int tier = GetGraphicsCaps().activeTier;
        if (const GraphicsSettings* settings = GetGraphicsSettingsPtr(); settings != nullptr && tier >= 0 && tier < 3)
            tierEnables = settings->GetTierSettings(tier).enableLPPV;
        LightProbeProxyVolumeManager& manager = GetLightProbeProxyVolumeManager();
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
        frame.lighting = &lighting;
        manager.Update(frame);
    }

    // The deferred paths: path 3 the deferred shading loop, path 2 the legacy deferred lighting loop.
    void RenderDeferredLoopOfPath(int renderingPath, RenderLoopContext& context, CullResults& results, const dynamic_array<RenderObjectData>& opaque,
                                  dynamic_array<RenderObjectData>& leftovers)
    {
        if (renderingPath == kRenderingPathDeferred)
        {
            DeferredLoopOutputs outputs;
            DoDeferredRenderLoop(context, opaque, leftovers, results, outputs);
        }
        else if (renderingPath == kRenderingPathLegacyDeferred)
        {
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
        const Shader* shader = data != nullptr ? static_cast<const Shader*>(data->shader) : nullptr;
        const Prism::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        const int32_t queue = customRenderQueue >= 0 ? customRenderQueue : (runtime != nullptr ? runtime->m_Queue : 2000);
        if (queue > kOpaqueRenderQueueLast)
            return true;
        if (runtime == nullptr || lightingPath < 0 || lightingPath >= Prism::kLightingPathCount)
            return true;
        return runtime->m_BestSubShaderForPath[lightingPath] < 0;
    }
}

void FillRenderLoopsCameraServices(CameraServices& camera)
{
    camera.setSingleProbeInterpolation = &SetSingleProbeInterpolation;
    camera.createRenderLoop = &CreateRenderLoop;
    camera.deleteRenderLoop = &DeleteRenderLoop;
    camera.doRenderLoop = &DoRenderLoop;
    camera.addImageFilter = [](RenderLoop& loop, const ImageFilter& filter) { GetRenderLoopImageFilters(loop).AddImageFilter(filter); };
    camera.removeImageFilter = [](RenderLoop& loop, const ImageFilter& filter) { GetRenderLoopImageFilters(loop).RemoveImageFilter(filter); };
    camera.renderLoopHasImageFilters = &RenderLoopHasImageFilters;
    camera.createRenderLoopContext = &CreateRenderLoopContextForCull;
    camera.releaseRenderLoopContext = &ReleaseRenderLoopContext;
    camera.renderFinalImageFilters = [](RenderLoop& loop) { RenderCameraImageFilters(loop, false); };
    camera.getRendererLightProbeVolumeIndex = &RendererLightProbeVolumeIndex;
    camera.updateLightProbeProxyVolumes = &UpdateLightProbeProxyVolumes;
    camera.renderDepthTextures = &RenderCameraDepthTextures;
    camera.materialNeedsForwardLighting = &DeferredMaterialNeedsForwardLighting;
    FillSkyboxCameraServices(camera);
}

void InstallRenderLoopsLayer()
{
    CameraServices camera = GetCameraServices();
    FillRenderLoopsCameraServices(camera);
    InstallCameraServices(camera);
    RenderLoopServices loops = GetRenderLoopServices();
    loops.renderDeferredLoop = &RenderDeferredLoopOfPath;
    loops.renderMotionVectors = [](RenderLoopContext& context, CullResults&) { RenderCameraMotionVectors(context); };
    InstallRenderLoopServices(loops);
    GfxDeviceServices device = GetGfxDeviceServices();
    device.supportsMotionVectors = &SupportsMotionVectors;
    InstallGfxDeviceServices(device);
}

namespace
{
    // The layer's clean-up: the proxy volumes leave the probe-change callbacks, and the sky's meshes
    // go while the device still exists.
    void CleanupRenderLoopsLayer()
    {
        DisconnectLightProbeProxyVolumesFromProbeChanges();
        CleanupSkyboxBuffers();
        CleanupMotionVectors();
    }
    LayerRegistration s_RenderLoopsLayer({"VeltoRenderLoops", &InstallRenderLoopsLayer, &ConnectLightProbeProxyVolumesToProbeChanges,
                                          &CleanupRenderLoopsLayer});
}
