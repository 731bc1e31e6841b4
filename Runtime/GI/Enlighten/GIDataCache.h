#pragma once
// The GI data cache: per GI system and per probe set, the objects read from its GI data files and
// the system's runtime buffers, keyed by the system's (or probe set's) hash, with the hashes loaded
// in the current pass (pending) and those of the data in use (committed). Used only from the thread
// that drives the GI runtime manager.
#include <map>
#include <vector>

#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Hash128.h"

// A set of hashes in an array sorted lazily, with a cached content hash.
class SortedHashSet
{
public:
    // A new zeroed element at the end; the caller writes the hash and calls MarkChanged.
    Hash128& Append();
    void MarkChanged()
    {
        needsSort = true;
        contentChanged = true;
    }
    void Add(const Hash128& hash)
    {
        Append() = hash;
        MarkChanged();
    }
    void Assign(const Hash128* hashes, size_t count);
    // Sorts ascending and drops duplicates (the first of equal hashes stays) when needed.
    void EnsureSorted();
    // The element equal to hash, or end().
    const Hash128* Find(const Hash128& hash);
    // Moves the last element into the erased one's place.
    void Erase(const Hash128& hash);
    // SpookyHash of the sorted elements, chained element by element from seeds 0.
    Hash128 ContentHash();
    // Hashes only in other go to onlyInOther, hashes only here to onlyInThis, both ascending; the
    // count placed. Nothing when the content hashes are equal.
    size_t Difference(SortedHashSet& other, std::vector<Hash128>& onlyInOther, std::vector<Hash128>& onlyInThis);
    // Empties the set and frees its array.
    void Clear();

    size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }
    const Hash128* begin() const { return items.data(); }
    const Hash128* end() const { return items.data() + items.size(); }

    std::vector<Hash128> items;
    bool needsSort = false;
    Hash128 contentHash;
    bool contentChanged = false;
};

// The data of one GI system; every field null when absent.
struct RadiosityData
{
    Enlighten::InputWorkspace* inputWorkspace = nullptr;
    Enlighten::VisibilityData* visibilityData = nullptr;
    Enlighten::RadSystemCore* systemCore = nullptr;
    Enlighten::ClusterAlbedoWorkspaceMaterialData* materialData = nullptr;
    Geo::GeoRGBXTexture* rgbxTexture = nullptr;
    GIChartIndexMap* chartIndexMap = nullptr;
    void* albedoTextureData = nullptr;   // width × height × 4 bytes
    void* emissiveTextureData = nullptr; // width × height × 8 bytes
    void* dynamicMaterialWorkspace = nullptr;
    void* albedoBuffer = nullptr;
    void* emissiveBuffer = nullptr;

    // The five runtime buffers, made from the loaded objects; false (and none of them) without the
    // core, the material data or the input workspace, or when the albedo texture size is refused.
    [[nodiscard]] bool AllocateRuntimeBuffers();
    // Each getter allocates the runtime buffers first when its own is missing; null when that failed.
    void* GetAlbedoTextureData();
    void* GetEmissiveTextureData();
    void* GetAlbedoBuffer();
    void* GetEmissiveBuffer();
    void* GetDynamicMaterialWorkspace();
    // The output size shifted right by one; false without a core or for a core the kit refuses.
    bool GetAlbedoTextureSize(int32_t& width, int32_t& height) const;
    void Release();

private:
    void ReleaseRuntimeBuffers();
};

struct ProbeSetData
{
    Enlighten::RadProbeSetCore* probeSetCore = nullptr;
    ProbeSetPositions* positions = nullptr;

    void Release();
};

// The largest GI texture side the runtime buffers are made for.
enum { kGIMaxTextureSize = 16384 };

class GIDataCache
{
public:
    typedef bool (*IsUsedFunction)(const Hash128& hash, void* userData);

    RadiosityData* FindRadiosityData(const Hash128& hash);
    ProbeSetData* FindProbeSetData(const Hash128& hash);

    // Each loads one file of the system into its entry (made when absent); the load's result.
    [[nodiscard]] bool AddInputWorkspace(const core::string& folder, const Hash128& hash);
    [[nodiscard]] bool AddVisibilityData(const core::string& folder, const Hash128& hash);
    [[nodiscard]] bool AddMaterialData(const core::string& folder, const Hash128& hash);
    // The core, the chart colours and the chart index map together; on a failure after the core the
    // whole entry is released. On success the hash is pending.
    [[nodiscard]] bool AddSystemCore(const core::string& folder, const Hash128& hash);
    [[nodiscard]] bool AddProbeSet(const core::string& folder, const Hash128& hash);

    void CommitPending();
    void ReleaseSystemsNotIn(SortedHashSet& required);
    void ReleaseProbeSetsNotIn(SortedHashSet& required);
    // Releases every system (probe set) that isUsed does not report as added to the kit.
    void ReleaseSystemsUnusedByManager(IsUsedFunction isUsed, void* userData);
    void ReleaseProbeSetsUnusedByManager(IsUsedFunction isUsed, void* userData);
    void ReleaseSystem(const Hash128& hash);
    void ReleaseProbeSet(const Hash128& hash);

    SortedHashSet committedSystems;
    SortedHashSet pendingSystems;
    std::map<Hash128, RadiosityData> systems;
    SortedHashSet committedProbeSets;
    SortedHashSet pendingProbeSets;
    std::map<Hash128, ProbeSetData> probeSets;
};
