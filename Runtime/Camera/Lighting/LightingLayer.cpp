#include "Runtime/Camera/Lighting/LightingLayer.h"

#include <algorithm>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/ShadowMapCache.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    void UpdateLightTransforms()
    {
        if (LightManager* manager = GetLightManager())
            manager->ApplyTransformChanges();
    }

    void CaptureSceneRenderSettings(SceneRenderSettings& settings)
    {
        const RenderSettings* render = GetRenderSettings();
        if (render == nullptr)
            return;
        const SphericalHarmonicsL2& probe = render->GetAmbientProbeForRendering();
        std::copy(probe.sh, probe.sh + SphericalHarmonicsL2::kFloatCount, settings.ambientProbe);
        probe.GetShaderConstants(settings.ambientShaderConstants);
    }

    ActiveLightList* CreateActiveLightList() { return VELTO_NEW(ActiveLightList, kMemRenderer); }

    void DestroyActiveLightList(ActiveLightList* lights)
    {
        if (lights == nullptr)
            return;
        lights->Clear();
        VELTO_DELETE(lights, kMemRenderer);
    }
}

void FillLightingCameraServices(CameraServices& camera)
{
    camera.updateLightTransforms = &UpdateLightTransforms;
    camera.captureSceneRenderSettings = &CaptureSceneRenderSettings;
    camera.createActiveLightList = &CreateActiveLightList;
    camera.destroyActiveLightList = &DestroyActiveLightList;
    camera.cullLights = &CullLightsForCamera;
    camera.createShadowMapCache = &CreateShadowMapCache;
    camera.destroyShadowMapCache = &DestroyShadowMapCache;
}

void FillLightingSettingsServices(SettingsServices& settings) { settings.recomputeLightColors = &RecomputeAllLightColors; }

void InstallLightingLayer()
{
    CameraServices camera = GetCameraServices();
    FillLightingCameraServices(camera);
    InstallCameraServices(camera);
    SettingsServices settings = GetSettingsServices();
    FillLightingSettingsServices(settings);
    InstallSettingsServices(settings);
}

void ProvideLightingClassImplementations()
{
    ProvideLightClassImplementation();
    ProvideRenderSettingsClassImplementation();
}

namespace
{
    LayerRegistration s_LightingLayer({"VeltoLighting", &InstallLightingLayer, nullptr, nullptr});
}
