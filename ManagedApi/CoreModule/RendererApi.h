#pragma once
// VeltoEngine.Renderer, the managed face of every component that draws something, and the
// static VeltoEngine.RenderSettings. Both hold nothing: every read and write goes to the engine
// through an internal call; the managed side only passes structures through locals and fills the
// static lightmap type of the conveniences.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"

namespace VeltoEngine
{
    // Derived renderers (mesh, skinned mesh, line, sprite ...) derive their classes from this one.
    class Renderer : public Component
    {
    };
}

namespace VeltoEngineInternal
{
    // Which of a renderer's lightmap slots a call addresses.
    enum class LightmapType : int32_t
    {
        StaticLightmap = 0,
        DynamicLightmap = 1,
    };
}

namespace VeltoEngine
{
    // ---- Renderer: bounds, matrix, enabling and sorting ----
    // The world-space bounding box.
    Bounds Renderer_get_bounds(Renderer* self);
    Matrix4x4 Renderer_get_worldToLocalMatrix(Renderer* self);
    bool Renderer_get_enabled(Renderer* self);
    // The engine puts the renderer into or takes it out of what is drawn.
    void Renderer_set_enabled(Renderer* self, bool value);
    int32_t Renderer_get_sortingLayerID(Renderer* self);
    // The engine's 16-bit order, widened with its sign.
    int32_t Renderer_get_sortingOrder(Renderer* self);

    // ---- Renderer: materials ----
    // This renderer's own instance of its first material, made by the engine on first access.
    Material* Renderer_get_material(Renderer* self);
    // Both put the material itself (not a copy) in the first slot; the other slots stay.
    void Renderer_set_material(Renderer* self, Material* value);
    void Renderer_set_sharedMaterial(Renderer* self, Material* value);
    // The first material as assigned.
    Material* Renderer_get_sharedMaterial(Renderer* self);
    // New arrays: of per-renderer instances, and of the assigned materials.
    managed::Array* Renderer_get_materials(Renderer* self);
    managed::Array* Renderer_get_sharedMaterials(Renderer* self);
    // The slot count becomes the array's length; a null array raises ArgumentNullException "m".
    void Renderer_set_materials(Renderer* self, managed::Array* value);
    void Renderer_set_sharedMaterials(Renderer* self, managed::Array* value);

    // ---- Renderer: lightmaps ----
    // The slot's index, -1 for none.
    int32_t Renderer_GetLightmapIndex(Renderer* self, VeltoEngineInternal::LightmapType lightmapType);
    // -1 and 0 to 65535; the engine logs any other value and stores none.
    void Renderer_SetLightmapIndex(Renderer* self, int32_t index, VeltoEngineInternal::LightmapType lightmapType);
    int32_t Renderer_get_lightmapIndex(Renderer* self);
    void Renderer_set_lightmapIndex(Renderer* self, int32_t value);
    // Scale x, scale y, offset x, offset y of the slot.
    Vector4 Renderer_GetLightmapST(Renderer* self, VeltoEngineInternal::LightmapType lightmapType);
    Vector4 Renderer_get_lightmapScaleOffset(Renderer* self);
    // Always the static slot; a statically batched renderer warns that its value is not drawn.
    void Renderer_set_lightmapScaleOffset(Renderer* self, Vector4 value);
    void Renderer_SetStaticLightmapST(Renderer* self, Vector4 st);

    // ---- RenderSettings: the active scene's fog settings, read only ----
    bool RenderSettings_get_fog();
    float RenderSettings_get_fogStartDistance();
    float RenderSettings_get_fogEndDistance();
    // The engine's fog falloff value.
    int32_t RenderSettings_get_fogMode();
    float RenderSettings_get_fogDensity();
    // The stored colour, also while fog is off.
    Color RenderSettings_get_fogColor();
}

// Adds Renderer, VeltoEngineInternal.LightmapType and RenderSettings to
// "VeltoEngine.CoreModule.dll", once the material classes are declared; before the mesh classes,
// whose renderer derives from it.
void DeclareRendererClasses(managed::Image* image);
