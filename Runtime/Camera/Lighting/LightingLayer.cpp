/*
 * Connects the lighting code to the engine through records of function pointers, and turns a
 * camera cull into a list of active lights. InstallLightingLayer, handed to the layer registry by
 * the static registration at the end, copies each current service record, sets the lighting
 * members and installs the record again. During a cull, ScheduleCameraLightCulling waits for scene
 * culling, derives its parameters from the cull results, culls into a shared list and flattens
 * that list into plain records. The cull result keeps both the records and the list they came
 * from.
 */
#include "Runtime/Camera/Lighting/LightingLayer.h"

#include <algorithm>
#include <memory>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/LightProbeInterpolation.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/Projector.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/ShadowMapCache.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderersServices.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/SceneLoading/LoadingServices.h"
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
        // Without render settings the ambient members keep what the caller's record already held;
        // nothing is zeroed here.
        if (render == nullptr)
            return;
        const SphericalHarmonicsL2& probe = render->GetAmbientProbeForRendering();
        // The raw coefficients and the shader constants are taken from the same probe, so the two
        // forms in one snapshot agree.
        std::copy(probe.sh, probe.sh + SphericalHarmonicsL2::kFloatCount, settings.ambientProbe);
        probe.GetShaderConstants(settings.ambientShaderConstants);
    }

    void CaptureSceneRenderSettingsWithLightmaps(SceneRenderSettings& settings)
    {
        CaptureSceneRenderSettings(settings);
        // This also puts a holder into the settings that keeps the lightmap block alive, so the
        // captured pointers stay valid after the manager has moved on to another block.
        CaptureSceneLightmaps(settings);
    }

    GISettings* SceneLightmapGISettings()
    {
        LightmapSettings* settings = GetLightmapSettings();
        // GetGISettings first detaches the block from any snapshot, so the pointer belongs to the
        // block current at this moment. Fetch it again for each use: a later detach can leave it
        // pointing into a block the manager no longer owns.
        return settings != nullptr ? &settings->GetGISettings() : nullptr;
    }

    int LightCount()
    {
        LightManager* manager = GetLightManager();
        return manager != nullptr ? manager->Count() : 0;
    }
}

namespace
{
    // The render settings' skybox material when it resolves to a material.
    int32_t SceneSkyboxMaterial()
    {
        const RenderSettings* settings = GetRenderSettings();
        if (settings == nullptr || settings->m_SkyboxMaterial == 0)
            return 0;
        // The result is the id, not the object. An id that no longer resolves to a material gives
        // 0, the same answer as no skybox.
        return PPtrResolveInstanceID(settings->m_SkyboxMaterial, TYPEOF(Material)) != nullptr ? settings->m_SkyboxMaterial : 0;
    }
}

// Sets only the members below and leaves the others alone, which lets the projector and light
// probe fillers work on the same record afterwards.
void FillLightingCameraServices(CameraServices& camera)
{
    camera.updateLightTransforms = &UpdateLightTransforms;
    camera.captureSceneRenderSettings = &CaptureSceneRenderSettingsWithLightmaps;
    camera.getLightCount = &LightCount;
    camera.scheduleLightCulling = &ScheduleCameraLightCulling;
    camera.createShadowMapCache = &CreateShadowMapCache;
    camera.destroyShadowMapCache = &DestroyShadowMapCache;
    camera.clearShadowMapCache = [](ShadowMapCache* cache) {
        if (cache != nullptr)
            cache->Clear();
    };
    camera.getSkyboxMaterial = &SceneSkyboxMaterial;
}

LightCullingParameters MakeLightCullingParameters(const CullResults& results)
{
    const SceneCullingParameters& scene = results.sceneCullingParameters;
    const ShadowCullingInput& camera = results.shadowCullData;
    LightCullingParameters parameters;
    // At most six planes are passed on: a cull with ten keeps the first six. Dropping planes can
    // only widen the volume the remaining ones enclose.
    parameters.planeCount = std::min(scene.cullingPlaneCount, 6);
    for (int i = 0; i < parameters.planeCount; ++i)
        parameters.planes[i] = Vector4f(scene.cullingPlanes[i].normal.x, scene.cullingPlanes[i].normal.y, scene.cullingPlanes[i].normal.z,
                                        scene.cullingPlanes[i].distance);
    parameters.cullingMask = scene.cullingMask;
    parameters.sceneMask = scene.sceneMask;
    parameters.cameraPosition = camera.cameraPosition;
    // The camera looks along its local negative z axis, so the forward direction is the negated z
    // axis of its world matrix.
    parameters.cameraForward = -camera.cameraToWorld.GetAxisZ();
    parameters.nearDistance = camera.nearClip;
    parameters.farDistance = camera.farClip;
    parameters.shadowDistance = camera.shadowDistance;
    parameters.viewProjection = camera.worldToClip;
    // Both eye matrices are copied in either case; this flag tells whether the cull was a stereo
    // one.
    parameters.twoEyes = camera.stereo != 0;
    parameters.eyeViewProjection[0] = camera.stereoWorldToClip[0];
    parameters.eyeViewProjection[1] = camera.stereoWorldToClip[1];
    return parameters;
}

void CopyToCullResultLights(const ActiveLightList& list, ActiveLights& out)
{
    // Clearing first means a reused result has its records replaced, not appended to.
    out.lights.clear();
    out.hasMainLight = list.hasMainLight;
    // The order here is the order of the runs in the list. A run starts at the sum of the counts
    // before it: with 1 directional light, 2 visible spots and 3 visible points, the off-screen
    // spots begin at record 6. The loop below keeps the list's order, so the counts fit the copied
    // records too.
    const int counts[kActiveLightRunCount] = {list.directionalCount, list.visibleSpotCount, list.visiblePointCount, list.offScreenSpotCount,
                                              list.offScreenPointCount};
    std::copy(counts, counts + kActiveLightRunCount, out.runCounts);
    for (const CulledLight& light : list.lights)
    {
        ActiveLightRecord record;
        // A culled light may carry no shared data. Shadow type 0, a spot cotangent of 1 and an
        // identity matrix then stand in, so these members are still defined.
        const SharedLightData* data = light.lightData;
        record.type = light.type;
        record.shadowType = data != nullptr ? data->m_Shadows.m_Type : 0;
        record.position = light.position;
        record.range = light.range;
        record.spotCotangent = data != nullptr ? data->m_SpotCotangent : 1.0f;
        if (data != nullptr)
            record.worldToLight = data->m_WorldToLocal;
        else
            record.worldToLight.SetIdentity();
        record.bakeValue = light.bakeStatus;
        record.cullingMask = light.cullingMask;
        record.bounds = AABB(light.boundsCenter, light.boundsExtents);
        // The culled sphere packs its centre into x, y and z and its radius into w.
        record.sphere = Sphere(Vector3f(light.sphere.x, light.sphere.y, light.sphere.z), light.sphere.w);
        record.importance = light.importance;
        record.renderMode = light.renderMode;
        out.lights.push_back(record);
    }
}

void ScheduleCameraLightCulling(CullResults& results, const JobFence& sceneCullingFence)
{
    // The light culling of the camera runs once scene culling is done; its output goes into the
    // result's list in the five runs the per-object lists read.
    SyncFenceNoClear(sceneCullingFence);
    // The parameters are read out of the cull results, so this has to come after the wait for
    // scene culling.
    const LightCullingParameters parameters = MakeLightCullingParameters(results);
    // The deleter calls Clear before the delete and runs when the last holder lets go of the list,
    // which may be long after this function has returned.
    std::shared_ptr<ActiveLightList> list(new ActiveLightList(), [](ActiveLightList* lights) {
        lights->Clear();
        delete lights;
    });
    CullLightsForCamera(parameters, &results.output, *list);
    // The list is read through the pointer here, so the copy must come before the move on the next
    // line empties it.
    CopyToCullResultLights(*list, results.visibleLights);
    results.visibleLights.culledLights = std::move(list);
}

void FillLightingSettingsServices(SettingsServices& settings) { settings.recomputeLightColors = &RecomputeAllLightColors; }

void FillLightmapLoadingServices(LoadingServices& loading) { loading.applySceneLightmaps = &ApplySceneLightmaps; }

void FillLightmapMeshRenderersServices(MeshRenderersServices& renderers) { renderers.getLightmapGISettings = &SceneLightmapGISettings; }

void InstallLightingLayer()
{
    // Each filler works on a copy of the current record, so members that other layers have already
    // set are carried over into the record that is installed.
    CameraServices camera = GetCameraServices();
    FillLightingCameraServices(camera);
    FillProjectorCameraServices(camera);
    FillLightProbeCameraServices(camera);
    InstallCameraServices(camera);
    SettingsServices settings = GetSettingsServices();
    FillLightingSettingsServices(settings);
    InstallSettingsServices(settings);
    LoadingServices loading = GetLoadingServices();
    FillLightmapLoadingServices(loading);
    InstallLoadingServices(loading);
    MeshRenderersServices renderers = GetMeshRenderersServices();
    FillLightmapMeshRenderersServices(renderers);
    InstallMeshRenderersServices(renderers);
}

void ProvideLightingClassImplementations()
{
    ProvideLightClassImplementation();
    ProvideRenderSettingsClassImplementation();
    ProvideProjectorClassImplementation();
    ProvideLightProbesClassImplementation();
    ProvideLightmapSettingsClassImplementation();
}

namespace
{
    // Constructing this object during static initialisation is what makes the install function
    // known to the registry; no code here calls it directly.
    LayerRegistration s_LightingLayer({"VeltoLighting", &InstallLightingLayer, nullptr, nullptr});
}
