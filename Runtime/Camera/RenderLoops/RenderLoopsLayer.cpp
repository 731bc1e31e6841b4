#include "Runtime/Camera/RenderLoops/RenderLoopsLayer.h"

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/Lighting/LightingServices.h"
#include "Runtime/Camera/RenderLoops/LensFlares.h"
#include "Runtime/Camera/RenderLoops/LightHalos.h"
#include "Runtime/Camera/RenderLoops/RenderLoopServices.h"
#include "Runtime/Camera/ReflectionProbeCulling.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/CameraDepthTextures.h"
#include "Runtime/Camera/RenderLoops/LightProbeParameters.h"
#include "Runtime/Camera/RenderLoops/MotionVectors.h"
#include "Runtime/Camera/RenderLoops/PerDrawCaches.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopServices.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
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

    // ---- Reflection probes ----------------------------------------------------------------------------
    void UpdateReflectionProbeData()
    {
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
        const ProbeAnchorManager* anchors = GetProbeAnchorManager();
        return anchors != nullptr && anchors->GetAnchorPosition(anchor.GetInstanceID(), position);
    }

    void AddProbeAnchorReference(int32_t anchor)
    {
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
        if (ReflectionProbes* probes = GetReflectionProbes())
            probes->SetDefaultReflection(cubemap, intensity);
    }
}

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
    camera.addImageFilter = [](RenderLoop& loop, const ImageFilter& filter) { GetRenderLoopImageFilters(loop).AddImageFilter(filter); };
    camera.removeImageFilter = [](RenderLoop& loop, const ImageFilter& filter) { GetRenderLoopImageFilters(loop).RemoveImageFilter(filter); };
    camera.renderLoopHasImageFilters = &RenderLoopHasImageFilters;
    camera.createRenderLoopContext = &CreateRenderLoopContextForCull;
    camera.releaseRenderLoopContext = &ReleaseRenderLoopContext;
    camera.renderFinalImageFilters = [](RenderLoop& loop) { RenderCameraImageFilters(loop, false); };
    camera.getRendererLightProbeVolumeIndex = &RendererLightProbeVolumeIndex;
    camera.updateLightProbeProxyVolumes = &UpdateLightProbeProxyVolumes;
    camera.renderDepthTextures = &RenderCameraDepthTextures;
    FillSkyboxCameraServices(camera);
    FillFlareCameraServices(camera);
}

void InstallRenderLoopsLayer()
{
    CameraServices camera = GetCameraServices();
    LightingServices lighting = GetLightingServices();
    FillRenderLoopsCameraServices(camera);
    FillReflectionProbeServices(camera, lighting);
    InstallCameraServices(camera);
    RenderLoopServices loops = GetRenderLoopServices();
    FillHaloRenderLoopServices(loops);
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
    // The engine initialises its classes before it installs the layers, so the graphics settings'
    // class initialisation found no halo-list hook: the list is made here (once); the settings'
    // class clean-up or the layer's clean-up destroys it.
    CreateHaloList();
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
        DestroyHaloList();
        DestroyFlareManager();
    }
    LayerRegistration s_RenderLoopsLayer({"VeltoRenderLoops", &InstallRenderLoopsLayer, &ConnectLightProbeProxyVolumesToProbeChanges,
                                          &CleanupRenderLoopsLayer});
}
