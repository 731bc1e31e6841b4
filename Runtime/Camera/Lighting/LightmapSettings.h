#pragma once
// The scene's baked lighting (manager slot 26): its lightmaps (colour, directional and shadow-mask
// textures), the lightmaps mode, the global-illumination settings, the scene's light probe set, the
// shadow-mask switch and the realtime GI scene mapping. What culling and drawing read (texture ids,
// mode, GI settings) lives in one reference-counted block that culling results and render jobs hold
// while the main thread goes on; every change makes the manager's block private first. Additively
// loaded scenes bring their lightmaps and GI data into the active scene's manager, which removes them
// again when such a scene unloads.
#include <atomic>
#include <cstdint>

#include "Runtime/Camera/Lighting/GISceneMapping.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Utilities/dynamic_array.h"

class AwakeFromLoadQueue;
class LightProbes;
class RuntimeScene;
class Texture;

// A lightmap's three texture ids, as the render nodes' drawing reads them.
typedef LightmapRecord LightmapTextureIDs;

enum { kMaxLightmapCount = 65533 };

// One baked lightmap: three Texture2D instance ids (0: none).
struct LightmapData
{
    int32_t m_Lightmap = 0;
    int32_t m_DirLightmap = 0;
    int32_t m_ShadowMask = 0;

    static const char* GetTypeString() { return "LightmapData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The block culling and drawing share. Created with one reference; the holder that drops the last
// one frees the texture-id arrays and the block.
struct LightmapSettingsData
{
    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount{1};
    int32_t m_WorkflowMode = 1;
    int32_t m_LightmapsMode = 1;
    bool m_HasShadowMask = false;
    LightmapTextureIDs* m_LightmapTextures = nullptr;
    int32_t m_LightmapTextureCount = 0;
    LightmapTextureIDs* m_RealtimeLightmapTextures = nullptr;
    int32_t m_RealtimeLightmapTextureCount = 0;
    GISettings m_GISettings;

    explicit LightmapSettingsData(MemLabelId label) : m_Label(label) {}
    ~LightmapSettingsData();
    LightmapSettingsData(const LightmapSettingsData&) = delete;
    LightmapSettingsData& operator=(const LightmapSettingsData&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the block at the last reference.
    void Release();
};

class LightmapSettings : public LevelGameManager
{
public:
    LightmapSettings(MemLabelId label, ObjectCreationMode mode);
    ~LightmapSettings() override;

    const TypeRecord* GetType() const override { return TYPEOF(LightmapSettings); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(LightmapSettings); }

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static void InitializeClass();
    static void CleanupClass();

    // ---- The shared block ----
    LightmapSettingsData& GetOrCreateLightmapData();
    // The block with a reference taken for the caller, who releases it.
    LightmapSettingsData* AcquireLightmapData();
    // Replaces a block others hold by a private copy.
    void UnshareLightmapData();
    void ReleaseLightmapData();
    // The GI settings of a private block: the way other code changes them.
    GISettings& GetGISettings();
    const LightmapSettingsData* GetSharedData() const { return m_SharedData; }

    // ---- Accessors ----
    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    const dynamic_array<SceneDataRange>& GetLightmapSceneRanges() const { return m_LightmapSceneRanges; }
    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    const EnlightenSceneMapping& GetEnlightenSceneMapping() const { return m_EnlightenSceneMapping; }
    int GetLightmapsMode() const { return m_SharedData->m_LightmapsMode; }
    void SetLightmapsMode(int mode);
    bool GetUseShadowmask() const { return m_UseShadowmask; }
    int32_t GetLightProbesID() const { return m_LightProbes; }
    void SetLightProbesID(int32_t instanceID) { m_LightProbes = instanceID; }
    // The probe set when it resolves to one, else null.
    LightProbes* GetLightProbes() const;
    // The probe set resolves and has at least one probe, or at least one tetrahedron.
    bool HasLightProbeData() const;
    bool HasLightProbeTetrahedra() const;
    // 4 floats each: the baked lightmaps' decode vector and the realtime lightmaps'.
    Vector4f GetLightmapDecodeValues() const;
    static Vector4f GetDynamicLightmapDecodeValues();

    // ---- Changes ----
    // Replaces the lightmaps; the scene ranges are forgotten.
    void SetLightmaps(const LightmapData* lightmaps, size_t count);
    // One record per realtime GI system atlas (copied).
    void SetRealtimeLightmaps(const LightmapTextureIDs* records, int count);
    void RebuildLightmapTextures();
    // Appends a scene's lightmaps as one range; refused (an error logged) beyond the lightmap limit.
    void AppendLightmaps(int sceneHandle, const dynamic_array<LightmapData>& lightmaps);
    // Erases the scene's range; the shift the remaining renderers' baked indices need.
    LightmapIndexShift RemoveSceneLightmaps(int sceneHandle);
    // For a scene that replaced the others: one range each for the mapping and the lightmaps.
    void ResetSceneRanges(int sceneHandle);
    // Brings an additively loaded scene's lightmaps, GI data and probes in.
    void MergeAdditiveScene(int sceneHandle, AwakeFromLoadQueue& objects);

    // ---- Scene events ----
    static void OnSceneLoaded(int sceneHandle, AwakeFromLoadQueue& objects, int loadMode);
    static void OnSceneUnloading(int sceneHandle);
    static void OnActiveSceneChanged(RuntimeScene* previous, RuntimeScene* next);

private:
    void TakeStateFrom(const LightmapSettings& previous);

    LightmapSettingsData* m_SharedData = nullptr;
    int32_t m_LightProbes = 0;
    dynamic_array<LightmapData> m_Lightmaps;
    dynamic_array<SceneDataRange> m_LightmapSceneRanges;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    bool m_UseShadowmask = true;
};

// The active scene's lightmap settings (slot 26), or null.
LightmapSettings* GetLightmapSettings();
// The texture id a lightmap slot stores: the texture's, or the built-in black texture's when the
// texture does not resolve.
int32_t GetLightmapTextureID(const Texture* texture);
// The name of a lightmaps mode ("Non-Directional", "Directional").
const char* GetLightmapsModeName(int mode);
// The weights of p0, p1 and p2 for q, in the triangle's dominant projection plane.
void CalculateTriangleBarycentric(const float p0[3], const float p1[3], const float p2[3], const float q[3], float weights[3]);
// Fills the captured scene settings' lightmaps from the active scene's block, holding a reference
// on it for as long as the snapshot or a copy of it lives.
void CaptureSceneLightmaps(SceneRenderSettings& settings);
// The scene load's hook: the loaded scene's lightmaps applied or merged by load mode.
void ApplySceneLightmaps(AwakeFromLoadQueue& queue, int loadMode);
// Keeps the lightmap settings class with its scene event handlers.
void ProvideLightmapSettingsClassImplementation();
