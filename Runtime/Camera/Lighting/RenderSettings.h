#pragma once
// The scene's render settings (manager slot 25): fog, ambient light, skybox material, sun, halo and
// flare strengths, default reflection and the subtractive shadow colour. Applying them writes the
// fog and ambient values shaders read (built-in vectors and keywords of the global pass context) and
// builds the ambient probe that culling captures per camera.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Objects/Core/GameManager.h"

struct BuiltinShaderParamValues;
struct ShaderKeywordSet;

enum AmbientMode
{
    kAmbientSkybox = 0,
    kAmbientTrilight = 1,
    kAmbientFlat = 3,
    kAmbientCustom = 4,
};

enum FogMode
{
    kFogDisabled = 0,
    kFogLinear = 1,
    kFogExp = 2,
    kFogExp2 = 3,
};

class RenderSettings : public LevelGameManager
{
public:
    RenderSettings(MemLabelId label, ObjectCreationMode mode);
    ~RenderSettings() override;

    const TypeRecord* GetType() const override { return TYPEOF(RenderSettings); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(RenderSettings); }

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static void InitializeClass();
    static void CleanupClass();

    // Pushes fog, ambient probe, halo texture, default reflection and indirect specular colour out.
    void Apply();
    // The ambient built-in vectors (render loops call it per camera).
    void ApplyAmbientToDevice(BuiltinShaderParamValues& builtins) const;
    void SetFogEnabled(bool enabled);
    // Fog built-in vectors and keywords.
    void SetupFogParameters(BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords) const;
    void ComputeRenderingAmbientProbe();
    void ComputeIndirectSpecularColor();
    int32_t GetSpotCookieFallback() const { return m_SpotCookie; }
    class Light* ResolveSunLight() const;
    enum { kRefreshHalosAndFlares = 0, kRefreshHalosOnly = 1, kRefreshFlaresOnly = 2 };
    // Every listed light re-applies its halo, its flare or both.
    static void RefreshLightHalosAndFlares(int kind);

    const SphericalHarmonicsL2& GetAmbientProbeForRendering() const { return m_AmbientProbeForRendering; }
    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }

    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    SphericalHarmonicsL2 m_AmbientProbe;
    float m_AmbientIntensity;
    int32_t m_AmbientMode;
    ColorRGBAf m_SubtractiveShadowColor;
    SphericalHarmonicsL2 m_AmbientProbeForRendering;
    bool m_UseRadianceAmbientProbe;
    float m_HaloStrength;
    float m_FlareStrength;
    float m_FlareFadeSpeed;
    bool m_Fog;
    int32_t m_FogMode;
    ColorRGBAf m_FogColor;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    float m_FogDensity;
    int32_t m_SpotCookie = 0;
    int32_t m_HaloTexture = 0;
    int32_t m_SkyboxMaterial = 0;
    float m_ReflectionIntensity;
    int32_t m_DefaultReflectionMode;
    int32_t m_DefaultReflectionResolution;
    int32_t m_ReflectionBounces;
    int32_t m_CustomReflection = 0;
    int32_t m_GeneratedSkyboxReflection = 0;
    int32_t m_Sun = 0;
    ColorRGBAf m_IndirectSpecularColor;

private:
    bool HasSkyboxMaterial() const;
};

// The active scene's render settings (slot 25), or null.
RenderSettings* GetRenderSettings();
// Keeps the render settings class's built-in texture callbacks; call after they are provided.
void ProvideRenderSettingsClassImplementation();
// The nearest power of two to r (ties go up), clamped to 16..2048.
int RoundReflectionResolution(int r);
// The scripts' fog getters ("VeltoEngine.RenderSettings::get_fog" and the others), each reading the
// active scene's settings.
void RegisterRenderSettingsBindings();
