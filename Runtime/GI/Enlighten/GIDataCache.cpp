/*
 * Keeps precomputed lighting data in two maps, one for radiosity systems and one for probe sets,
 * both keyed by a 128-bit hash. The Add calls load pieces from a folder into the entry of their
 * hash; a system core or probe set that loads completely also puts its hash in a pending set,
 * which CommitPending moves into the committed set. Cleanup releases what a list of required
 * hashes or a callback no longer names. The hash sets accept items in any order and sort
 * themselves only when a lookup, comparison or content hash needs it. Working buffers of a system
 * are allocated on first request.
 */
#include "Runtime/GI/Enlighten/GIDataCache.h"

#include <algorithm>
#include <cstring>

#include "Platform/GIKit/GeoAllocator.h"
#include "Platform/GIKit/KitMaterial.h"
#include "Runtime/Utilities/SpookyHash.h"

// ---- SortedHashSet ----

Hash128& SortedHashSet::Append()
{
    // Capacity grows 1, 2, 4, 8 and so on. The slot comes back default-constructed for the caller
    // to fill, and the reference lasts only until the vector next reallocates.
    if (items.size() == items.capacity())
        items.reserve(items.empty() ? 1 : items.capacity() * 2);
    items.emplace_back();
    return items.back();
}

// Input may be unordered and hold duplicates, as EnsureSorted deals with both later. A count of 0
// empties the set.
void SortedHashSet::Assign(const Hash128* hashes, size_t count)
{
    items.assign(hashes, hashes + count);
    MarkChanged();
}

// Sorting is put off until someone needs the order, so a run of additions costs one sort.
// Duplicates are dropped here too, which means the item count may be too high before this call.
void SortedHashSet::EnsureSorted()
{
    if (!needsSort)
        return;
    if (items.size() >= 2)
    {
        // std::unique only removes equal neighbours, so the sort has to come first.
        std::stable_sort(items.begin(), items.end());
        items.erase(std::unique(items.begin(), items.end()), items.end());
    }
    needsSort = false;
}

// The binary search needs sorted items, and sorting can move the end, so begin() and end() are
// read after it. A missing hash gives end(), and the returned pointer holds only until the set
// changes.
const Hash128* SortedHashSet::Find(const Hash128& hash)
{
    EnsureSorted();
    const Hash128* found = std::lower_bound(begin(), end(), hash);
    return found != end() && *found == hash ? found : end();
}

// Fills the gap with the last item instead of shifting the rest: erasing 3 from {1, 3, 5, 7}
// leaves {1, 7, 5}. This breaks the order, so the set must be marked as changed. Find has already
// removed duplicates, so taking out one item is enough.
void SortedHashSet::Erase(const Hash128& hash)
{
    const Hash128* found = Find(hash);
    if (found == end())
        return;
    const size_t index = size_t(found - begin());
    if (items.size() > 1)
        items[index] = items.back();
    items.pop_back();
    MarkChanged();
}

// Each round feeds the previous result back in as the seed, so the hash depends on the order of
// the items. Sorting first gives equal sets equal hashes however they were filled. The result is
// cached until the content changes, and an empty set hashes to two zeros.
Hash128 SortedHashSet::ContentHash()
{
    if (contentChanged)
    {
        EnsureSorted();
        uint64_t hash1 = 0, hash2 = 0;
        for (const Hash128& item : items)
            SpookyHash::Hash128(item.bytes, sizeof(item.bytes), &hash1, &hash2);
        contentHash = Hash128(hash1, hash2);
        contentChanged = false;
    }
    return contentHash;
}

// Walks both sorted sets side by side. With {1, 3, 5} here and {3, 4} in the other, 1 and 5 go to
// onlyInThis, 4 goes to onlyInOther and the result is 3. The vectors are appended to, not cleared,
// so the result counts only what this call added. Note that the list for the other set comes
// first.
size_t SortedHashSet::Difference(SortedHashSet& other, std::vector<Hash128>& onlyInOther, std::vector<Hash128>& onlyInThis)
{
    if (ContentHash() == other.ContentHash())
        return 0;
    // A cached content hash is returned without sorting, so the order is ensured here before the
    // walk.
    EnsureSorted();
    other.EnsureSorted();
    const size_t before = onlyInOther.size() + onlyInThis.size();
    const Hash128 *mine = begin(), *theirs = other.begin();
    while (mine != end() || theirs != other.end())
    {
        // The end checks come before the comparisons, so neither pointer is read once it has
        // reached its end.
        if (theirs == other.end() || (mine != end() && *mine < *theirs))
            onlyInThis.push_back(*mine++);
        else if (mine == end() || *theirs < *mine)
            onlyInOther.push_back(*theirs++);
        else
        {
            ++mine;
            ++theirs;
        }
    }
    return onlyInOther.size() + onlyInThis.size() - before;
}

void SortedHashSet::Clear()
{
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<Hash128>().swap(items);
    MarkChanged();
}

// ---- RadiosityData ----

bool RadiosityData::GetAlbedoTextureSize(int32_t& width, int32_t& height) const
{
    // The size is stored in the system core, so there is none before a core is loaded; width and
    // height are then left untouched.
    if (systemCore == nullptr)
        return false;
    return Enlighten::GetTextureSize(*systemCore, 1, width, height);
}

// Goes through the addresses of the fields so that the members themselves become null. A null
// field is what makes the getters allocate again.
void RadiosityData::ReleaseRuntimeBuffers()
{
    void** buffers[] = {&albedoTextureData, &emissiveTextureData, &dynamicMaterialWorkspace, &albedoBuffer, &emissiveBuffer};
    for (void** buffer : buffers)
    {
        Geo::AlignedFree(*buffer);
        *buffer = nullptr;
    }
}

// Needs the system core, material data and input workspace to be loaded. All five buffers are
// rebuilt together and the old ones are freed first, so pointers handed out earlier end with this
// call.
bool RadiosityData::AllocateRuntimeBuffers()
{
    if (systemCore == nullptr || materialData == nullptr || inputWorkspace == nullptr)
        return false;
    ReleaseRuntimeBuffers();

    // A size of 0 gives null instead of an empty block. Other blocks are aligned to 16 bytes.
    const auto allocate = [](uint32_t size) { return size != 0 ? Geo::AlignedMalloc(size, 16) : nullptr; };
    const auto keep = [](void* memory, void* created) {
        // A block the kit did not take goes back at once.
        if (created == nullptr)
            Geo::AlignedFree(memory);
        return created;
    };
    void* memory = allocate(Enlighten::CalcDynamicMaterialWorkspaceSize(*materialData));
    dynamicMaterialWorkspace = keep(memory, Enlighten::CreateDynamicMaterialWorkspace(*materialData, memory));
    memory = allocate(Enlighten::CalcAlbedoBufferSize(*inputWorkspace));
    albedoBuffer = keep(memory, Enlighten::CreateAlbedoBuffer(*inputWorkspace, memory));
    memory = allocate(Enlighten::CalcEmissiveBufferSize(*inputWorkspace));
    emissiveBuffer = keep(memory, Enlighten::CreateEmissiveBuffer(*inputWorkspace, memory));

    // The texture sizes come from the file: computed in 64 bits and refused beyond the largest
    // texture, so that a damaged header cannot wrap to a small block the kit then overruns.
    int32_t width = 0, height = 0;
    if (GetAlbedoTextureSize(width, height) && width > 0 && height > 0 && width <= kGIMaxTextureSize &&
        height <= kGIMaxTextureSize)
    {
        // Albedo takes 4 bytes per texel and emissive 8: a 64 by 32 texture has 2048 texels and
        // needs 8192 and 16384 bytes. Both are zeroed so that a first read finds defined values.
        const uint64_t texels = uint64_t(width) * uint64_t(height);
        albedoTextureData = Geo::AlignedMalloc(size_t(texels * 4), 16);
        emissiveTextureData = Geo::AlignedMalloc(size_t(texels * 8), 16);
        if (albedoTextureData != nullptr)
            memset(albedoTextureData, 0, size_t(texels * 4));
        if (emissiveTextureData != nullptr)
            memset(emissiveTextureData, 0, size_t(texels * 8));
    }
    // Success means all five exist. After a failure, the buffers that were made stay in their
    // fields until the next release.
    return albedoTextureData != nullptr && emissiveTextureData != nullptr && dynamicMaterialWorkspace != nullptr &&
           albedoBuffer != nullptr && emissiveBuffer != nullptr;
}

namespace
{
    // Allocates on first use. The overall result is ignored because only the requested field
    // matters here; the caller gets null if that one could not be made.
    void* GIRuntimeBuffer(RadiosityData& data, void* RadiosityData::*field)
    {
        if (data.*field == nullptr)
            (void)data.AllocateRuntimeBuffers();
        return data.*field;
    }
}

void* RadiosityData::GetAlbedoTextureData() { return GIRuntimeBuffer(*this, &RadiosityData::albedoTextureData); }
void* RadiosityData::GetEmissiveTextureData() { return GIRuntimeBuffer(*this, &RadiosityData::emissiveTextureData); }
void* RadiosityData::GetAlbedoBuffer() { return GIRuntimeBuffer(*this, &RadiosityData::albedoBuffer); }
void* RadiosityData::GetEmissiveBuffer() { return GIRuntimeBuffer(*this, &RadiosityData::emissiveBuffer); }
void* RadiosityData::GetDynamicMaterialWorkspace() { return GIRuntimeBuffer(*this, &RadiosityData::dynamicMaterialWorkspace); }

// Every field is set to null after its release, so the entry no longer refers to freed objects.
// The texture and the index map are released through their own member functions, hence the null
// checks.
void RadiosityData::Release()
{
    Enlighten::ReleaseInputWorkspace(inputWorkspace);
    inputWorkspace = nullptr;
    Enlighten::ReleaseVisibilityData(visibilityData);
    visibilityData = nullptr;
    Enlighten::ReleaseRadSystemCore(systemCore);
    systemCore = nullptr;
    Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(materialData);
    materialData = nullptr;
    if (rgbxTexture != nullptr)
        rgbxTexture->Release();
    rgbxTexture = nullptr;
    if (chartIndexMap != nullptr)
        chartIndexMap->Release();
    chartIndexMap = nullptr;
    ReleaseRuntimeBuffers();
}

void ProbeSetData::Release()
{
    Enlighten::ReleaseRadProbeSetCore(probeSetCore);
    probeSetCore = nullptr;
    if (positions != nullptr)
        positions->Release();
    positions = nullptr;
}

// ---- GIDataCache ----

namespace
{
    // Loads one piece; on success it is written into the one field of the hash's entry.
    template<class Entry, class T, class Load>
    bool GICacheAdd(std::map<Hash128, Entry>& map, const Hash128& hash, T* Entry::*field, Load load)
    {
        // The entry is created only after a successful load, so a failed one adds nothing to the
        // map.
        T* object = nullptr;
        if (!load(object) || object == nullptr)
            return false;
        // try_emplace keeps an existing entry, so pieces of one system loaded by separate calls
        // gather under the same hash.
        map.try_emplace(hash).first->second.*field = object;
        return true;
    }
}

// Returns null for an unknown hash. The pointer stays valid while other entries come and go, since
// std::map does not move its elements, but it ends when this entry is released.
RadiosityData* GIDataCache::FindRadiosityData(const Hash128& hash)
{
    auto found = systems.find(hash);
    return found != systems.end() ? &found->second : nullptr;
}

ProbeSetData* GIDataCache::FindProbeSetData(const Hash128& hash)
{
    auto found = probeSets.find(hash);
    return found != probeSets.end() ? &found->second : nullptr;
}

// Like the visibility and material loaders, this fills one field and leaves the pending set alone.
// Only AddSystemCore makes a system pending.
bool GIDataCache::AddInputWorkspace(const core::string& folder, const Hash128& hash)
{
    return GICacheAdd(systems, hash, &RadiosityData::inputWorkspace, [&](Enlighten::InputWorkspace*& out) {
        return LoadInputWorkspaceFile(out, folder, hash, kGIPlatformSolver, false);
    });
}

bool GIDataCache::AddVisibilityData(const core::string& folder, const Hash128& hash)
{
    return GICacheAdd(systems, hash, &RadiosityData::visibilityData, [&](Enlighten::VisibilityData*& out) {
        return LoadVisibilityDataFile(out, folder, hash, kGIPlatformSolver, false);
    });
}

bool GIDataCache::AddMaterialData(const core::string& folder, const Hash128& hash)
{
    return GICacheAdd(systems, hash, &RadiosityData::materialData, [&](Enlighten::ClusterAlbedoWorkspaceMaterialData*& out) {
        return LoadMaterialDataFile(out, folder, hash, kGIPlatformSolver, false);
    });
}

// Loads the core, then its texture and chart index map, and makes the hash pending only when all
// three are there. If the core itself fails, the entry stays as it was.
bool GIDataCache::AddSystemCore(const core::string& folder, const Hash128& hash)
{
    if (!GICacheAdd(systems, hash, &RadiosityData::systemCore, [&](Enlighten::RadSystemCore*& out) {
            return LoadSystemCoreFile(out, folder, hash, kGIPlatformSolver, false);
        }))
        return false;
    const bool loaded =
        GICacheAdd(systems, hash, &RadiosityData::rgbxTexture,
                   [&](Geo::GeoRGBXTexture*& out) { return LoadRGBXTextureFile(out, folder, hash, kGIPlatformSolver, false); }) &&
        GICacheAdd(systems, hash, &RadiosityData::chartIndexMap,
                   [&](GIChartIndexMap*& out) { return LoadChartIndexMapFile(out, folder, hash, kGIPlatformSolver, false); });
    if (!loaded)
    {
        // Removes the whole entry, including a workspace, visibility or material data loaded
        // earlier, and takes the hash out of both sets.
        ReleaseSystem(hash);
        return false;
    }
    pendingSystems.Add(hash);
    return true;
}

bool GIDataCache::AddProbeSet(const core::string& folder, const Hash128& hash)
{
    if (!GICacheAdd(probeSets, hash, &ProbeSetData::probeSetCore, [&](Enlighten::RadProbeSetCore*& out) {
            return LoadProbeSetCoreFile(out, folder, hash, kGIPlatformSolver, false);
        }))
        return false;
    // A probe set without positions is not kept: the core just loaded is released along with the
    // entry.
    if (!GICacheAdd(probeSets, hash, &ProbeSetData::positions,
                    [&](ProbeSetPositions*& out) { return LoadProbeSetPositionsFile(out, folder, hash, kGIPlatformSolver, false); }))
    {
        ReleaseProbeSet(hash);
        return false;
    }
    pendingProbeSets.Add(hash);
    return true;
}

namespace
{
    // Appends without merging and leaves order and duplicates to the next sort: {1, 5} plus
    // pending {2, 5} is held as {1, 5, 2, 5} and becomes {1, 2, 5}. Pending ends up empty.
    void GICommit(SortedHashSet& pending, SortedHashSet& committed)
    {
        pending.EnsureSorted();
        committed.items.insert(committed.items.end(), pending.items.begin(), pending.items.end());
        committed.MarkChanged();
        pending.Clear();
    }
}

void GIDataCache::CommitPending()
{
    GICommit(pendingSystems, committedSystems);
    GICommit(pendingProbeSets, committedProbeSets);
}

// Only hashes that are committed but not required are released; required ones that are absent are
// not loaded here, and systems that are merely pending stay. The differences are collected first
// because ReleaseSystem changes the committed set.
void GIDataCache::ReleaseSystemsNotIn(SortedHashSet& required)
{
    std::vector<Hash128> onlyRequired, onlyCommitted;
    committedSystems.Difference(required, onlyRequired, onlyCommitted);
    for (const Hash128& hash : onlyCommitted)
        ReleaseSystem(hash);
}

void GIDataCache::ReleaseProbeSetsNotIn(SortedHashSet& required)
{
    std::vector<Hash128> onlyRequired, onlyCommitted;
    committedProbeSets.Difference(required, onlyRequired, onlyCommitted);
    for (const Hash128& hash : onlyCommitted)
        ReleaseProbeSet(hash);
}

// Looks at every entry in the map, so pending and partly loaded systems are covered too. Releasing
// inside the first loop would erase the element the iterator stands on, hence the second pass.
void GIDataCache::ReleaseSystemsUnusedByManager(IsUsedFunction isUsed, void* userData)
{
    std::vector<Hash128> unused;
    for (const auto& entry : systems)
        if (!isUsed(entry.first, userData))
            unused.push_back(entry.first);
    for (const Hash128& hash : unused)
        ReleaseSystem(hash);
}

// Works in the same two passes as the version for systems.
void GIDataCache::ReleaseProbeSetsUnusedByManager(IsUsedFunction isUsed, void* userData)
{
    std::vector<Hash128> unused;
    for (const auto& entry : probeSets)
        if (!isUsed(entry.first, userData))
            unused.push_back(entry.first);
    for (const Hash128& hash : unused)
        ReleaseProbeSet(hash);
}

// The hash is used again after the entry is erased, so it must not refer to the map's own key or
// to an item of either set. The callers here pass copies or their own argument. Both sets are
// updated even if the map has no entry.
void GIDataCache::ReleaseSystem(const Hash128& hash)
{
    auto found = systems.find(hash);
    if (found != systems.end())
    {
        found->second.Release();
        systems.erase(found);
    }
    committedSystems.Erase(hash);
    pendingSystems.Erase(hash);
}

void GIDataCache::ReleaseProbeSet(const Hash128& hash)
{
    auto found = probeSets.find(hash);
    if (found != probeSets.end())
    {
        // The objects are released while the entry still holds their pointers, and the entry is
        // erased afterwards.
        found->second.Release();
        probeSets.erase(found);
    }
    committedProbeSets.Erase(hash);
    pendingProbeSets.Erase(hash);
}
