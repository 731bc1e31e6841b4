#pragma once
// Lighting and quality for scripts: Light's shadow strength and bias, the scene's lightmaps
// (LightmapSettings with its exchange record LightmapData), QualitySettings' per-level pixel light
// count and shadow distance and the active colour space, and Skybox's material. The values live in
// the engine; each member reaches it through its internal call by full name.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"

namespace VeltoEngine
{
    class Light : public Behaviour
    {
    };
    class Skybox : public Behaviour
    {
    };
    // One lightmap's textures as the lightmap calls exchange them (each null for none); the engine
    // builds new records when read and takes their textures when written.
    class LightmapData : public managed::Object
    {
    public:
        Texture2D* m_Light;
        Texture2D* directionalTexture;
        Texture2D* shadowMaskTexture;
    };

    // ---- Light ----
    float Light_get_shadowStrength(Light* self);
    // The engine keeps the strength within 0..1 (not a number: 1) and warns when it had to change it.
    void Light_set_shadowStrength(Light* self, float value);
    void Light_set_shadowBias(Light* self, float value);

    // ---- LightmapData ----
    void LightmapData_ctor(LightmapData* self);
    LightmapData* LightmapData_New();

    // ---- LightmapSettings ----
    // A new array of records, one a lightmap.
    managed::Array* LightmapSettings_get_lightmaps();
    // Replaces every lightmap (null: none); a null element is refused and the lightmaps stay.
    void LightmapSettings_set_lightmaps(managed::Array* value);

    // ---- QualitySettings (the level members are with SystemInfo) ----
    int32_t QualitySettings_get_pixelLightCount();
    void QualitySettings_set_pixelLightCount(int32_t value);
    void QualitySettings_set_shadowDistance(float value);
    // 0 gamma, 1 linear.
    int32_t QualitySettings_get_activeColorSpace();

    // ---- Skybox ----
    Material* Skybox_get_material(Skybox* self);
    void Skybox_set_material(Skybox* self, Material* value);
}

// Adds Light, Skybox, LightmapData and LightmapSettings and the QualitySettings members above to
// "VeltoEngine.CoreModule.dll" (after the textures and materials, whose classes they name).
void DeclareLightingQualityClasses(managed::Image* image);
