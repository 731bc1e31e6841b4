#pragma once
// The mesh renderers' layer: LOD groups, mesh filters and mesh renderers fill the camera, settings
// and materials layers' hooks.
struct CameraServices;
struct SettingsServices;
struct MaterialsServices;

void FillMeshRenderersServices(CameraServices& camera, SettingsServices& settings, MaterialsServices& materials);
void InstallMeshRenderersLayer();
// The classes of the layer: LODGroup, MeshFilter, MeshRenderer and SkinnedMeshRenderer.
void ProvideMeshRendererClassImplementations();
