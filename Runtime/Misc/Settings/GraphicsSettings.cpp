/*
 * Stores and applies the graphics settings: one transfer routine reads and writes the fields, and
 * small helpers hand the loaded values to the rest of the engine. The engine is reached through
 * the function table from GetSettingsServices, whose entries may be null, so each call is guarded
 * and a missing service turns that step into a no-op. Reading the light flags is the one part of a
 * transfer with a side effect, because a change asks for light colours to be recomputed. The
 * current platform's keyword masks are a separate copy that stays at its defaults until
 * SelectPlatformShaderDefines finds a match.
 */
#include "Runtime/Misc/Settings/GraphicsSettings.h"

#include <cstdio>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"

namespace
{
    // The stored order of the built-in effects and their field names.
    const struct
    {
        // The rows follow the stored order, which differs from the enum: screen-space shadows (3)
        // come third and legacy deferred (2) fourth. Transfer therefore indexes m_Builtin by this
        // value and not by the row number.
        GraphicsSettings::BuiltinShaderType type;
        const char* name;
    } kBuiltinShaderFields[GraphicsSettings::kBuiltinShaderCount] = {
        { GraphicsSettings::kDeferredShading, "m_Deferred" },
        { GraphicsSettings::kDeferredReflections, "m_DeferredReflections" },
        { GraphicsSettings::kScreenSpaceShadows, "m_ScreenSpaceShadows" },
        { GraphicsSettings::kLegacyDeferredLighting, "m_LegacyDeferred" },
        { GraphicsSettings::kDepthNormals, "m_DepthNormals" },
        { GraphicsSettings::kMotionVectors, "m_MotionVectors" },
        { GraphicsSettings::kLightHalo, "m_LightHalo" },
        { GraphicsSettings::kLensFlare, "m_LensFlare" },
    };
    // Materials of built-in effects are neither saved nor shown.
    const int32_t kBuiltinEffectMaterialHideFlags = 61;
    // The kind of default material a render pipeline returns for sprites.
    const int32_t kRenderPipelineDefault2DMaterial = 7;
}

template<class TransferFunction>
void TransferShaderKeywordMask(TransferFunction& transfer, uint32_t& bits, const char* name)
{
    // One word per tier. Damaged data with another count is read whole (the stream bounds it) and
    // its first word kept, rather than written past a one-word buffer.
    dynamic_array<uint32_t> words(kMemTempAlloc);
    // Seeding the array with the current bits makes a write store exactly one word.
    words.push_back(bits);
    // A read replaces the seeded contents. Stored words {5, 9} leave bits at 5, and a stored empty
    // array sets it to 0. When the field is absent, the check below keeps the caller's value
    // instead.
    transfer.TransferWithTypeString(words, name, "fixed_bitset");
    if (transfer.IsReading() && transfer.DidReadLastProperty())
        bits = words.empty() ? 0u : words[0];
    transfer.Align();
}

// The material id is an in-out parameter: it is overwritten only when it was 0 and a new material
// was created. The shader is checked first, so a rejected shader neither creates a material nor
// changes an existing one.
void BuiltinShaderSettings::CreateMaterialIfNeeded(int32_t& material, int minimumPasses) const
{
    const SettingsServices& services = GetSettingsServices();
    // A missing service gives -1, the same as a shader that cannot be resolved, so both end
    // silently at the next check.
    const int32_t passes = services.getShaderPassCount != nullptr ? services.getShaderPassCount(shader.instanceID) : -1;
    if (passes < 0)
        return;
    // The separate test for 0 matters when minimumPasses is 0: a shader without passes is still
    // refused.
    if (passes < minimumPasses || passes == 0)
    {
        char message[128];
        snprintf(message, sizeof(message), "This custom render path shader needs to have at least %i passes.", minimumPasses);
        ErrorStringObject(message, shader.instanceID);
        return;
    }
    if (material == 0)
    {
        // Without a factory the id stays 0, so a later call tries again.
        if (services.createMaterial != nullptr)
            material = services.createMaterial(shader.instanceID, kBuiltinEffectMaterialHideFlags);
        return;
    }
    // Comparing first avoids setting a shader the material already has. Both services are needed,
    // since one reads the current shader and the other replaces it.
    if (services.getMaterialShader != nullptr && services.setMaterialShader != nullptr &&
        services.getMaterialShader(material) != shader.instanceID)
        services.setMaterialShader(material, shader.instanceID);
}

GraphicsSettings::GraphicsSettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_AlwaysIncludedShaders(kMemManager)
    , m_PreloadedShaders(kMemManager)
    , m_ShaderDefinesPerShaderCompiler(kMemManager)
{
}

GraphicsSettings::~GraphicsSettings() {}

void GraphicsSettings::Reset()
{
    GlobalGameManager::Reset();
    for (BuiltinShaderSettings& builtin : m_Builtin)
        builtin.mode = 1;
    m_PreloadedShaders.clear();
    for (TierGraphicsSettings& tier : m_TierSettings)
        tier = TierGraphicsSettings();
    m_TransparencySortMode = 0;
    m_TransparencySortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    // The flags are set directly here, without the recompute request that ApplyReadLightFlags
    // makes.
    m_LightsUseLinearIntensity = false;
    m_LightsUseColorTemperature = false;
}

BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int type)
{
    // Returns a reference into m_Builtin, so the caller edits the stored settings. An index of -1
    // or 8 lands on entry 0, and writes through it change the deferred-shading entry.
    return m_Builtin[type >= 0 && type < kBuiltinShaderCount ? type : kDeferredShading];
}

int32_t GraphicsSettings::GetSpritesDefaultMaterial(int kind) const
{
    if (kind != 0)
        return 0;
    const SettingsServices& services = GetSettingsServices();
    // The pipeline is asked only when one is assigned. An answer of 0 means it has no such
    // material, and the lookup falls through to the stored sprite material.
    if (m_CustomRenderPipeline.instanceID != 0 && services.getRenderPipelineDefaultMaterial != nullptr)
    {
        const int32_t material = services.getRenderPipelineDefaultMaterial(m_CustomRenderPipeline.instanceID, kRenderPipelineDefault2DMaterial);
        if (material != 0)
            return material;
    }
    return m_SpritesDefaultMaterial.instanceID;
}

// When several entries share a platform, the first wins. With no match or no service the previous
// m_CurrentPlatformDefines stays. The entry is copied, so later edits to the list show up only
// after another call.
void GraphicsSettings::SelectPlatformShaderDefines()
{
    const SettingsServices& services = GetSettingsServices();
    if (services.getShaderCompilerPlatform == nullptr)
        return;
    const int32_t platform = services.getShaderCompilerPlatform();
    for (const PlatformShaderDefines& defines : m_ShaderDefinesPerShaderCompiler)
        if (defines.shaderPlatform == platform)
        {
            m_CurrentPlatformDefines = defines;
            return;
        }
}

void GraphicsSettings::WarmUpPreloadedShaders() const
{
    const SettingsServices& services = GetSettingsServices();
    if (services.warmUpShaderVariantCollection == nullptr)
        return;
    // Empty slots in the list, with instance id 0, are skipped.
    for (const ShaderVariantCollectionRef& collection : m_PreloadedShaders)
        if (collection.instanceID != 0)
            services.warmUpShaderVariantCollection(collection.instanceID);
}

void GraphicsSettings::ApplyReadLightFlags(bool linearIntensity, bool colorTemperature)
{
    // The comparison must come before the assignments, which overwrite the old values. Both flags
    // are stored before the service is called, so code that reads them through the getters during
    // the call sees the new state.
    const bool changed = linearIntensity != m_LightsUseLinearIntensity || colorTemperature != m_LightsUseColorTemperature;
    m_LightsUseLinearIntensity = linearIntensity;
    m_LightsUseColorTemperature = colorTemperature;
    if (changed && GetSettingsServices().recomputeLightColors != nullptr)
        GetSettingsServices().recomputeLightColors(m_LightsUseLinearIntensity);
}

// The order of the calls is the stored layout, so a field that is moved, added or dropped changes
// the format. The version number lets the reading branch recognise older data.
template<class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(12);
    for (const auto& field : kBuiltinShaderFields)
        transfer.Transfer(m_Builtin[field.type], field.name);
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
    transfer.Align();
    transfer.Transfer(m_PreloadedShaders, "m_PreloadedShaders");
    transfer.Align();
    transfer.Transfer(m_SpritesDefaultMaterial, "m_SpritesDefaultMaterial");
    transfer.Transfer(m_CustomRenderPipeline, "m_CustomRenderPipeline");
    transfer.Transfer(m_TransparencySortMode, "m_TransparencySortMode");
    transfer.Transfer(m_TransparencySortAxis, "m_TransparencySortAxis");
    transfer.Transfer(m_TierSettings[0], "m_TierSettings_Tier1");
    transfer.Transfer(m_TierSettings[1], "m_TierSettings_Tier2");
    transfer.Transfer(m_TierSettings[2], "m_TierSettings_Tier3");
    transfer.Transfer(m_ShaderDefinesPerShaderCompiler, "m_ShaderDefinesPerShaderCompiler");
    transfer.Align();

    // Writing passes the members straight through and returns, so it never reaches the recompute
    // step.
    if (!transfer.IsReading())
    {
        transfer.Transfer(m_LightsUseLinearIntensity, "m_LightsUseLinearIntensity");
        transfer.Transfer(m_LightsUseColorTemperature, "m_LightsUseColorTemperature");
        return;
    }
    // Reading goes through locals so that ApplyReadLightFlags can still compare with the old
    // members. They start from the current values, so a flag missing from the data keeps its
    // setting and does not count as a change.
    bool linearIntensity = m_LightsUseLinearIntensity;
    bool colorTemperature = m_LightsUseColorTemperature;
    transfer.Transfer(linearIntensity, "m_LightsUseLinearIntensity");
    transfer.Transfer(colorTemperature, "m_LightsUseColorTemperature");
    // Before version 11 the flags did not exist in this meaning.
    if (transfer.IsOldVersion(10))
    {
        linearIntensity = false;
        colorTemperature = false;
    }
    ApplyReadLightFlags(linearIntensity, colorTemperature);
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(GraphicsSettings)

void GraphicsSettings::InitializeClass()
{
    // The render manager is created before the light halos, and CleanupClass takes them down in
    // the opposite order.
    const SettingsServices& services = GetSettingsServices();
    if (services.createRenderManager != nullptr)
        services.createRenderManager();
    if (services.createLightHalos != nullptr)
        services.createLightHalos();
}

void GraphicsSettings::CleanupClass()
{
    const SettingsServices& services = GetSettingsServices();
    if (services.destroyLightHalos != nullptr)
        services.destroyLightHalos();
    if (services.destroyRenderManager != nullptr)
        services.destroyRenderManager();
}

// The cast is unchecked and relies on the slot holding this class; a null manager stays null.
GraphicsSettings* GetGraphicsSettingsPtr() { return static_cast<GraphicsSettings*>(GetManagerInSlot(kGraphicsSettingsSlot)); }
