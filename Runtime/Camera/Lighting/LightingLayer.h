#pragma once
// The lighting library's part of the engine's start: lights and the render settings serve the
// cameras' per-frame light update, light culling and scene capture, and the graphics settings' light
// colour refresh.
struct CameraServices;
struct SettingsServices;
struct LoadingServices;
struct MeshRenderersServices;
struct CullResults;
struct JobFence;
struct LightCullingParameters;
struct ActiveLights;
struct ActiveLightList;

void FillLightingCameraServices(CameraServices& camera);
void FillLightingSettingsServices(SettingsServices& settings);
// The lightmap settings' part: the scene load's lightmap hook and the scene's GI settings.
void FillLightmapLoadingServices(LoadingServices& loading);
void FillLightmapMeshRenderersServices(MeshRenderersServices& renderers);
void InstallLightingLayer();
// A camera cull's light culling: its parameters from the cull, the lights culled after scene
// culling, and the list copied into the result in its five runs.
LightCullingParameters MakeLightCullingParameters(const CullResults& results);
void CopyToCullResultLights(const ActiveLightList& list, ActiveLights& out);
void ScheduleCameraLightCulling(CullResults& results, const JobFence& sceneCullingFence);
// The Light and RenderSettings classes (after the built-in texture callbacks are provided).
void ProvideLightingClassImplementations();
