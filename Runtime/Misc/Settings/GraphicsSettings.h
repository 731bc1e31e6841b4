#pragma once
// The graphics settings (class 30, manager slot 6): the shader of each built-in rendering effect,
// the shaders and variant collections every build keeps and warms up, the sprites' default
// material, the active render pipeline asset, transparency sorting, per-tier feature switches, the
// per-platform shader keyword masks and how light intensities are interpreted. The class's
// initialisation creates the render manager and the light-halo list.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/Settings/SettingsFieldTypes.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Utilities/dynamic_array.h"

struct BuiltinShaderSettings
{
    ShaderRef shader;
    // 0 switches the effect off; any other mode uses the shader.
    int32_t mode = 1;

    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(mode, "m_Mode");
        transfer.Transfer(shader, "m_Shader");
    }

    // Keeps a caller-owned material (instance id, 0 for none) in step with the shader: creates it
    // when missing, switches its shader when it differs. A shader that does not resolve leaves the
    // material alone; one whose active sub-shader has fewer passes than minimumPasses logs an error
    // and leaves it alone too.
    void CreateMaterialIfNeeded(int32_t& material, int minimumPasses) const;
};

struct TierGraphicsSettings
{
    int32_t renderingPath = 0;
    int32_t hdrMode = 0;
    int32_t realtimeGICPUUsage = 0;
    bool useCascadedShadowMaps = false;
    bool prefer32BitShadowMaps = false;
    bool enableLPPV = false;
    bool useHDR = false;

    static const char* GetTypeString() { return "TierGraphicsSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderingPath, "renderingPath");
        transfer.Transfer(hdrMode, "hdrMode");
        transfer.Transfer(realtimeGICPUUsage, "realtimeGICPUUsage");
        transfer.Transfer(useCascadedShadowMaps, "useCascadedShadowMaps");
        transfer.Transfer(prefer32BitShadowMaps, "prefer32BitShadowMaps");
        transfer.Transfer(enableLPPV, "enableLPPV");
        transfer.Transfer(useHDR, "useHDR");
        transfer.Align();
    }
};

// Stores a 32-bit keyword set as "fixed_bitset": an array of one "unsigned int", then align.
template<class TransferFunction>
void TransferShaderKeywordMask(TransferFunction& transfer, uint32_t& bits, const char* name);

struct PlatformShaderDefines
{
    int32_t shaderPlatform = 0;
    uint32_t tiers[3] = { 0, 0, 0 };  // keyword sets of tiers 1 to 3

    static const char* GetTypeString() { return "PlatformShaderDefines"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(shaderPlatform, "shaderPlatform");
        TransferShaderKeywordMask(transfer, tiers[0], "defines_Tier1");
        TransferShaderKeywordMask(transfer, tiers[1], "defines_Tier2");
        TransferShaderKeywordMask(transfer, tiers[2], "defines_Tier3");
        transfer.Align();
    }
};

class GraphicsSettings : public GlobalGameManager
{
public:
    // The built-in effects, by the index callers pass.
    enum BuiltinShaderType
    {
        kDeferredShading = 0,
        kDeferredReflections = 1,
        kLegacyDeferredLighting = 2,
        kScreenSpaceShadows = 3,
        kDepthNormals = 4,
        kMotionVectors = 5,
        kLightHalo = 6,
        kLensFlare = 7,
        kBuiltinShaderCount = 8
    };

    GraphicsSettings(MemLabelId label, ObjectCreationMode mode);
    ~GraphicsSettings() override;

    const TypeRecord* GetType() const override { return TYPEOF(GraphicsSettings); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(GraphicsSettings); }

    // Every mode 1 (shaders kept), no preloaded collections, tiers zero, default sorting, light flags
    // off; the always-included shaders, the sprite material, the pipeline and the defines stay.
    void Reset() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The entry of a built-in effect; an index outside 0..7 gives the deferred-shading entry.
    BuiltinShaderSettings& GetBuiltinShaderSettings(int type);
    // For kind 0 the render pipeline's default material when it has one, else the sprites' default;
    // none for other kinds.
    int32_t GetSpritesDefaultMaterial(int kind) const;
    int32_t GetRenderPipeline() const { return m_CustomRenderPipeline.instanceID; }
    // Copies the first defines entry of the running device's shader compiler platform into the
    // current defines.
    void SelectPlatformShaderDefines();
    const PlatformShaderDefines& GetCurrentPlatformShaderDefines() const { return m_CurrentPlatformDefines; }
    // Warms up each preloaded shader variant collection, in order.
    void WarmUpPreloadedShaders() const;

    bool LightsUseLinearIntensity() const { return m_LightsUseLinearIntensity; }
    bool LightsUseColorTemperature() const { return m_LightsUseColorTemperature; }
    void SetLightsUseLinearIntensity(bool value) { m_LightsUseLinearIntensity = value; }
    void SetLightsUseColorTemperature(bool value) { m_LightsUseColorTemperature = value; }
    const TierGraphicsSettings& GetTierSettings(int tier) const { return m_TierSettings[tier]; }
    TierGraphicsSettings& GetTierSettings(int tier) { return m_TierSettings[tier]; }
    dynamic_array<ShaderRef>& GetAlwaysIncludedShaders() { return m_AlwaysIncludedShaders; }
    dynamic_array<ShaderVariantCollectionRef>& GetPreloadedShaders() { return m_PreloadedShaders; }
    dynamic_array<PlatformShaderDefines>& GetShaderDefinesPerShaderCompiler() { return m_ShaderDefinesPerShaderCompiler; }
    void SetSpritesDefaultMaterial(int32_t material) { m_SpritesDefaultMaterial.instanceID = material; }
    void SetRenderPipeline(int32_t pipeline) { m_CustomRenderPipeline.instanceID = pipeline; }
    int32_t GetTransparencySortMode() const { return m_TransparencySortMode; }
    void SetTransparencySortMode(int32_t mode) { m_TransparencySortMode = mode; }
    const Vector3f& GetTransparencySortAxis() const { return m_TransparencySortAxis; }
    void SetTransparencySortAxis(const Vector3f& axis) { m_TransparencySortAxis = axis; }

    // Class initialisation and clean-up: the render manager and the light-halo list.
    static void InitializeClass();
    static void CleanupClass();

private:
    // A read light flag: a change recomputes every light's colour.
    void ApplyReadLightFlags(bool linearIntensity, bool colorTemperature);

    BuiltinShaderSettings m_Builtin[kBuiltinShaderCount];  // in BuiltinShaderType order
    dynamic_array<ShaderRef> m_AlwaysIncludedShaders;
    dynamic_array<ShaderVariantCollectionRef> m_PreloadedShaders;
    MaterialRef m_SpritesDefaultMaterial;
    MonoBehaviourRef m_CustomRenderPipeline;
    TierGraphicsSettings m_TierSettings[3];
    dynamic_array<PlatformShaderDefines> m_ShaderDefinesPerShaderCompiler;
    PlatformShaderDefines m_CurrentPlatformDefines;
    int32_t m_TransparencySortMode = 0;
    Vector3f m_TransparencySortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    bool m_LightsUseLinearIntensity = false;
    bool m_LightsUseColorTemperature = false;
};

// The manager in slot 6, or null.
GraphicsSettings* GetGraphicsSettingsPtr();
