#pragma once
// The realtime GI runtime manager: the engine's one implementation of IEnlighten. It owns the GI
// kit's update manager, knows every kit system and probe set of the loaded scenes, the output
// textures of each system atlas, the realtime light-probe coefficients the kit writes and the queues
// of systems whose surface data must be rendered or sent again. It decides which GI data of the
// loaded scenes is loaded into its data cache, added to the kit or removed from it. Main thread only,
// except the atlas texture sets' use counts, which kit systems lower on the kit's worker.
#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "Platform/GIKit/KitRuntime.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/GI/Enlighten/GIDataCache.h"
#include "Runtime/GI/Enlighten/GIRealtimeLights.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Misc/GIModuleInterface.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

class AtlasedSystem;
class Texture2D;

// Entries {key, value} keyed by hash in an array sorted lazily, with a cached content hash over the
// sorted keys (chained from seeds 0, as SortedHashSet's).
class SortedHashMap
{
public:
    struct Entry
    {
        Hash128 key;
        Hash128 value;
    };

    void Append(const Hash128& key, const Hash128& value);
    // Sorts by key and drops later entries whose key equals an earlier one's, when needed.
    void EnsureSorted();
    // The entry of the key, or null.
    const Entry* Find(const Hash128& key);
    // Moves the last entry into the erased one's place; false when the key is absent.
    bool Erase(const Hash128& key);
    Hash128 ContentHash();
    void Clear();

    size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }

    std::vector<Entry> entries;
    bool needsSort = false;
    bool contentChanged = false;
    Hash128 contentHash;
};

// The keys of target that map lacks (ascending) and the entries of map whose key target lacks
// (ascending); their total. Nothing at all when both content hashes are equal.
size_t DiffSortedHashMap(SortedHashMap& map, SortedHashSet& target, std::vector<Hash128>& toAdd,
                         std::vector<SortedHashMap::Entry>& toRemove);

// Hashes in ascending order without duplicates.
class SortedGuidList
{
public:
    // False when the hash was already there.
    bool Insert(const Hash128& hash);
    bool Erase(const Hash128& hash);
    bool Contains(const Hash128& hash) const;
    void Clear() { items.clear(); }
    size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }

    std::vector<Hash128> items;
};

// The three output textures one system atlas shares among its systems: 0 irradiance, 1 directionality,
// 2 the systems' chart colours.
struct AtlasTextureSet
{
    int32_t textures[3] = {0, 0, 0};  // instance ids, 0: none
    uint8_t needsApply[3] = {0, 0, 0};
    uint8_t valid[3] = {0, 0, 0};
    std::atomic<int32_t> useCount{1};

    // The texture of the slot when it resolves to a live Texture2D.
    Texture2D* GetTexture(int slot) const;
};

// Destroys the set's textures and frees it at use count 0; at a higher count logs "Attempting to
// release atlas texture that is in use. Cannot release texture." and keeps it. True when freed.
bool ReleaseAtlasTextureSet(AtlasTextureSet* set);

struct GIProbeSetEntry
{
    Enlighten::BaseProbeSet* probeSet = nullptr;  // owned by the kit
    int32_t outputVersion = 0;
};

class EnlightenRuntimeManager final : public IEnlighten
{
public:
    EnlightenRuntimeManager();
    ~EnlightenRuntimeManager();
    EnlightenRuntimeManager(const EnlightenRuntimeManager&) = delete;
    EnlightenRuntimeManager& operator=(const EnlightenRuntimeManager&) = delete;

    // ---- IEnlighten ----
    bool UpdateRendererEmission(Object& renderer, const float* rgba) override;
    bool QueueRendererMaterialUpdate(int32_t rendererInstanceID) override;
    void OnSceneLoaded(int sceneHandle, int loadMode) override;
    void SyncSceneSystems(int sceneHandle, bool additive, const core::string& folder) override;
    bool LoadSceneData(int milliseconds, int sceneHandle, LightmapSettings* settings, int loadMode) override;
    void QueueAllSystemsForMaterialUpdate() override;
    void InvalidateEnvironment() override;
    void SuspendUpdates() override;
    void Reserved() override;

    // ---- Lookups ----
    // Texture 0, 1 or 2 of the atlas of the system of the data hash; null at any missing step.
    Texture2D* GetAtlasTexture(const Hash128& dataHash, int index);
    // Every system's outputs were written and uploaded (slot 1 only in directional mode).
    bool AreOutputsReady();
    Enlighten::BaseSystem* FindKitSystem(const Hash128& dataHash);
    Enlighten::BaseProbeSet* FindKitProbeSet(const Hash128& dataHash);

    // ---- Loading (budgets in ms; the remainder, -1 when the budget ran out) ----
    int LoadSystemData(const core::string& folder, SortedHashSet& hashes, int budget);
    int LoadProbeSetData(const core::string& folder, SortedHashSet& hashes, int budget);

    // ---- Reconciliation with the kit ----
    // The systems become the target set's (only added to when additive); removed systems' data is
    // unloaded from the cache when unload is set.
    void ReconcileSystems(SortedHashSet& target, bool additive, bool unload);
    // probeTable: the scene's light-probe sets by hash (BuildProbeSetIndexMap).
    void ReconcileProbeSets(SortedHashSet& target, const ProbeSetIndexMap& probeTable, bool unload);
    // Sizes the realtime coefficient array for the probes (empty without them), removing every probe
    // set from the kit first when the array must move.
    void AdjustProbeOutput(const LightProbes* probes);
    void PublishRealtimeLightmaps();
    void RemoveAll(bool unload);
    // Creates the kit instance when there is none, then adds what the cache committed.
    void ReconcileWithCache(const ProbeSetIndexMap& probeTable);
    // Builds the kit instance when there is none.
    void EnsureUpdateManager();

    // ---- Fields ----
    SortedGuidList m_PendingMaterialRenders;
    SortedGuidList m_PendingAlbedoApplies;
    int32_t m_AlbedoApplyCount = 0;
    int32_t m_TextureUploadCount = 0;
    GIDataCache m_DataCache;
    int32_t m_ThreadCount = 1;
    Enlighten::IUpdateManager* m_UpdateManager = nullptr;  // owned, released through its Release
    Enlighten::UpdateManagerWorkerProperties m_SolverParameters;
    std::map<Hash128, Hash128> m_GuidToHash;
    std::map<Hash128, AtlasedSystem*> m_Systems;            // owned by the kit
    std::map<Hash128, AtlasTextureSet*> m_AtlasTextures;    // owned, by atlas hash
    GILightSet m_Lights;
    std::map<Hash128, GIProbeSetEntry> m_ProbeSets;
    dynamic_array<SphericalHarmonicsL2> m_ProbeSHOutput;
    SortedHashMap m_SystemsByHash;
    SortedHashMap m_ProbeSetsByHash;
    uint64_t m_EnvironmentSource[2] = {0, 0};
    int32_t m_EnvironmentResolution = 8;
    void* m_EnvironmentBuffer = nullptr;
    int32_t m_EnvironmentBufferSize = 0;
    Hash128 m_EnvironmentGuid = Hash128(0, 8);
    // Set from the loading thread when a scene load begins, read by the frame step.
    std::atomic<bool> m_Suspended{false};
    uint32_t m_ProcessorCount = 1;
    VeltoInputLightFalloffTable* m_LightFalloffTable = nullptr;  // owned, made on first request
    int32_t m_OutputFormatAtCreation = 0;
    int32_t m_LightmapsModeAtCreation = 0;
};

// Builds (or rebuilds) the manager's kit instance and adds every committed system and probe set.
void BuildUpdateManager(EnlightenRuntimeManager& manager);

// The GI layer's start-up: the manager is made and published through SetIEnlighten, and the
// irradiance format follows the device. Shutdown takes it down again.
void InstallGIManager();
void ShutdownGIManager();
// The scene loader's hooks: its four calls onto the manager (null without a manager), and whether
// the active scene runs realtime GI.
class SceneRealtimeGI;
SceneRealtimeGI* GetGISceneLoadingHook();
bool IsSceneRealtimeGIEnabled();

// A hash as the GI messages print it: 32 lowercase hexadecimal digits.
core::string GIHashString(const Hash128& hash);

// The single manager between the GI layer's start-up and shutdown, else null.
EnlightenRuntimeManager* GetEnlightenRuntimeManager();
void SetEnlightenRuntimeManager(EnlightenRuntimeManager* manager);

// The irradiance texture format the outputs use: 22 (shared-exponent) or 4 (RGBM), chosen when
// graphics capabilities are known.
int32_t GetGIIrradianceTextureFormat();
void SetGIIrradianceTextureFormat(int32_t format);

// The GI data folder of a loaded scene: its directory, a component "GI", then its file name without
// extension. Empty when the scene has no path.
core::string GetSceneGIDataFolder(int sceneHandle);
// The same for a scene path.
core::string MakeSceneGIDataFolder(const core::string& scenePath);
