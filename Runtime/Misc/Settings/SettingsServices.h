#pragma once
// What the settings managers need from subsystems above them: the player preferences, the texture,
// LOD, screen, cursor, render-manager, light-halo, light, shader and material code. Each provider
// fills its members once at start-up (copy the current record, set the members, install it); tests
// install doubles the same way. Every member may be null: the effect it stands for is then skipped,
// as each entry says.
#include <cstdint>

struct SettingsServices
{
    // --- Player preferences -----------------------------------------------------------------------
    // The stored integer of a key, or the default when none is stored. Null: the default.
    // Filled by VeltoPlayerStartup.
    int32_t (*playerPrefsGetInt)(const char* key, int32_t defaultValue) = nullptr;
    // Stores an integer under a key. Null: nothing is stored.
    // Filled by VeltoPlayerStartup.
    void (*playerPrefsSetInt)(const char* key, int32_t value) = nullptr;

    // --- Textures and LOD -------------------------------------------------------------------------
    // The anisotropic filtering mode (0 off, 1 per texture, 2 forced on).
    // Filled by VeltoTextures.
    void (*setAnisoLimit)(int32_t mode) = nullptr;
    // The global mip limit; the texture code reloads the textures that use it when it changes.
    // Filled by VeltoTextures.
    void (*setMasterTextureLimit)(int32_t limit) = nullptr;
    // The LOD group manager's bias and maximum level; the provider does nothing while it is absent.
    // Filled by VeltoMeshRenderers.
    void (*setLODBias)(float bias) = nullptr;
    // Filled by VeltoMeshRenderers.
    void (*setMaximumLODLevel)(int32_t level) = nullptr;

    // --- Screen manager ---------------------------------------------------------------------------
    // Requests the pending (or current) resolution and full-screen mode again.
    // Filled by VeltoEngineEntry.
    void (*requestResolutionFromPending)() = nullptr;
    // Allows or forbids an orientation given as mask bit (1 portrait, 2 upside down, 4 landscape
    // left, 8 landscape right).
    // Filled by VeltoEngineEntry.
    void (*setAllowedOrientation)(int32_t mask, bool allowed) = nullptr;
    // Requests a screen orientation (1 to 4, 5 auto-rotation).
    // Filled by VeltoEngineEntry.
    void (*requestOrientation)(int32_t orientation) = nullptr;

    // --- Graphics device and cursor ---------------------------------------------------------------
    // Whether the graphics device exists. Null: it does not.
    // Filled by VeltoEngineEntry.
    bool (*isGraphicsDeviceReady)() = nullptr;
    // Hands the default cursor texture (instance id, 0 for none) and its hotspot to the cursor state.
    // Filled by VeltoEngineEntry.
    void (*setDefaultCursor)(int32_t textureID, float hotspotX, float hotspotY) = nullptr;

    // --- Rendering singletons (graphics settings class initialisation and clean-up) ---------------
    // Filled by VeltoCamera.
    void (*createRenderManager)() = nullptr;
    // Filled by VeltoCamera.
    void (*destroyRenderManager)() = nullptr;
    // Filled by VeltoRenderLoops.
    void (*createLightHalos)() = nullptr;
    // Filled by VeltoRenderLoops.
    void (*destroyLightHalos)() = nullptr;

    // --- Lights, shaders and materials ------------------------------------------------------------
    // Every loaded light unshares its data and recomputes its final colour.
    // Filled by VeltoLighting.
    void (*recomputeLightColors)(bool linearIntensity) = nullptr;
    // The pass count of a shader's active sub-shader: -1 when the id names no shader, 0 when it has
    // no sub-shader. Null: no shader resolves.
    // Filled by VeltoShaderAsset.
    int32_t (*getShaderPassCount)(int32_t shaderID) = nullptr;
    // A new material of the shader with the hide flags; its instance id.
    // Filled by VeltoMaterials.
    int32_t (*createMaterial)(int32_t shaderID, int32_t hideFlags) = nullptr;
    // The shader of a material (0 when the id names no material) and its replacement.
    // Filled by VeltoMaterials.
    int32_t (*getMaterialShader)(int32_t materialID) = nullptr;
    // Filled by VeltoMaterials.
    void (*setMaterialShader)(int32_t materialID, int32_t shaderID) = nullptr;
    // Warms a shader variant collection up; ids that name no collection are skipped there.
    // Filled by VeltoMaterials.
    void (*warmUpShaderVariantCollection)(int32_t collectionID) = nullptr;
    // The default material of the given kind that a render pipeline asset returns (0 for none).
    // Filled by VeltoScriptableRenderLoop.
    int32_t (*getRenderPipelineDefaultMaterial)(int32_t pipelineID, int32_t kind) = nullptr;
    // The shader compiler platform of the running graphics device. Null: unknown, nothing selected.
    // Filled by VeltoShaderAsset.
    int32_t (*getShaderCompilerPlatform)() = nullptr;
};

const SettingsServices& GetSettingsServices();
// Replaces the whole record.
void InstallSettingsServices(const SettingsServices& services);
// Back to the defaults (all null).
void ResetSettingsServices();
