#pragma once
// What the mesh renderers' layer needs from the layers above it: the scene's global-illumination
// settings and the render pipeline's answer on lightmap bake types. Each provider fills its members
// once at start-up (copy the current record, set the members, install it). Without a provider a
// member does what its comment names.
struct GISettings;

struct MeshRenderersServices
{
    // The global-illumination settings of the scene's lightmap data, made private first. Null: one
    // record with the defaults kept by this layer.
    // Filled by VeltoLighting.
    GISettings* (*getLightmapGISettings)() = nullptr;
    // Whether the active render pipeline supports the lightmap bake type. Null: no pipeline answers,
    // so false.
    // Filled by VeltoGI.
    bool (*isLightmapBakeTypeSupported)(int bakeType) = nullptr;
};

const MeshRenderersServices& GetMeshRenderersServices();
// Replaces the whole record.
void InstallMeshRenderersServices(const MeshRenderersServices& services);
// Back to the defaults (all null).
void ResetMeshRenderersServices();
