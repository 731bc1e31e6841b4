#pragma once
// The realtime global-illumination scene mapping baked with each scene: which renderers belong to
// which GI system and where their texels lie in its lightmap, each system's atlas and hashes, the
// probe-set hashes, the system atlases and the terrain chunk grids. After every read, merge and
// removal a sorted index from renderer instance id to entry is rebuilt. Additively loaded scenes
// append their mapping as one scene block and take it out again when they unload. Also the
// transfer of the scene's GISettings with its old-file upgrade and its write rule.
#include <cstdint>

#include "Runtime/Graphics/Mesh/Renderers/LightingSettings.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

class Renderer;

// Per loaded scene: its handle and two (first, count) runs. The lightmap settings keep one per scene
// that brought lightmaps (run A the lightmaps, run B unused).
struct SceneDataRange
{
    int32_t sceneHandle = 0;
    int32_t firstA = 0;
    int32_t countA = 0;
    int32_t firstB = 0;
    int32_t countB = 0;
};

// The mapping's record of one loaded scene: its systems and its probe sets. The hash is always zero.
struct SceneMappingBlock
{
    Hash128 hash;
    int32_t sceneHandle = 0;
    int32_t firstSystem = 0;
    int32_t systemCount = 0;
    int32_t firstProbeSet = 0;
    int32_t probeSetCount = 0;
};

struct EnlightenRendererInformation
{
    int32_t renderer = 0;                 // instance id
    Vector4f dynamicLightmapSTInSystem = Vector4f(1, 1, 0, 0);
    int32_t systemId = 0;
    Hash128 instanceHash;

    static const char* GetTypeString() { return "EnlightenRendererInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct EnlightenSystemInformation
{
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;

    static const char* GetTypeString() { return "EnlightenSystemInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct EnlightenSystemAtlasInformation
{
    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;

    static const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct EnlightenTerrainChunksInformation
{
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;

    static const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// What a removal asks of the renderers' lightmap indices: every index at least `first` (and below
// the reserved values) moves by `change`. {-1, 0} moves nothing.
struct LightmapIndexShift
{
    int32_t first = -1;
    int32_t change = 0;
};

class EnlightenSceneMapping
{
public:
    struct RendererIndexPair
    {
        int32_t instanceID;
        int32_t index;
    };

    EnlightenSceneMapping();

    static const char* GetTypeString() { return "EnlightenSceneMapping"; }
    // Both reads end by rebuilding the renderer index; the scene blocks are not stored.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- Lookups ----
    // Pairs {instance id, entry} sorted by instance id; of equal ids the lowest entry stays.
    void BuildRendererIndex();
    const EnlightenRendererInformation* FindRendererInformation(int32_t instanceID) const;
    // The input hash of the renderer's system; zero when the renderer is not mapped.
    Hash128 GetSystemInputHashOfRenderer(int32_t instanceID) const;
    // Null and 0 for an index outside the systems.
    const EnlightenRendererInformation* GetFirstRendererOfSystem(int systemIndex) const;
    int GetRendererCountOfSystem(int systemIndex) const;
    int FindSystemIndexByHash(const Hash128& hash) const;
    const EnlightenSystemInformation* FindSystemByHash(const Hash128& hash) const;
    // Null for null and for an atlas index outside the atlases.
    const EnlightenSystemAtlasInformation* GetSystemAtlas(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlasByHash(const Hash128& hash) const;
    void GetRadiositySystemHashes(dynamic_array<Hash128>& out) const;
    void GetProbeSetHashes(dynamic_array<Hash128>& out) const;
    int FindSceneBlock(int sceneHandle) const;
    [[nodiscard]] bool GetTerrainSystems(int32_t instanceID, int& firstSystem, int& chunksX, int& chunksY) const;
    [[nodiscard]] bool GetTerrainChunkST(Vector4f& scaleOffset, int32_t instanceID, const Hash128& hash) const;
    [[nodiscard]] bool GetTerrainChunkCountsByHash(int& chunksX, int& chunksY, const Hash128& hash) const;
    // The renderer's realtime lightmap scale-offset: the stored one, undone from the renderer's own
    // scale-offset when the renderer is statically batched.
    static Vector4f ComputeDynamicLightmapST(const Renderer* renderer, const EnlightenRendererInformation& entry);

    // ---- Scenes ----
    // One block holding everything when the mapping has systems or probe sets, else none.
    void ResetSceneBlocks(int sceneHandle);
    void AddSceneBlock(int sceneHandle, int firstSystem, int systemCount, int firstProbeSet, int probeSetCount);
    // Appends the other scene's mapping as one block, its indices moved past the current arrays.
    void AppendSceneMapping(int sceneHandle, const EnlightenSceneMapping& other);
    // Erases the block's systems, their renderers and atlases, its terrain chunks and probe sets and
    // lowers the later indices. The atlas shift the renderers' realtime indices need.
    LightmapIndexShift RemoveSceneBlock(int blockIndex);

    bool HasSystemsOrProbeSets() const { return !m_Systems.empty() || !m_Probesets.empty(); }
    void Clear();

    dynamic_array<EnlightenRendererInformation> m_Renderers;
    dynamic_array<EnlightenSystemInformation> m_Systems;
    dynamic_array<Hash128> m_Probesets;
    dynamic_array<SceneMappingBlock> m_SceneRanges;
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases;
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks;
    dynamic_array<RendererIndexPair> m_RendererIndexMap;
};

// The first block of the array with the scene's handle, or -1.
int FindSceneBlock(const dynamic_array<SceneMappingBlock>& blocks, int sceneHandle);

// The scene's GISettings as a transferred field ("GISettings", version 2). Files of version 1 carry
// "m_DynamicEnv" instead of the mode; a write stores mode 1 as 0 while baked lightmaps are off.
struct GISettingsField
{
    GISettings& value;

    static const char* GetTypeString() { return "GISettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
