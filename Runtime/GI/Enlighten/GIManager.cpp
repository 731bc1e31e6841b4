/*
 * Owns the realtime GI state of the loaded scenes and keeps the kit in step with the active scene
 * mapping. During a scene load the loading hook suspends updates and calls LoadSceneData in time
 * slices to fill the data cache; OnSceneLoaded then has SyncSceneSystems load what is missing,
 * reconcile the kit's systems and probe sets and, on a full load, release the rest. Two keys run
 * through this: a data hash names cached data, a system GUID names the kit system, and
 * m_SystemsByHash leads from the first to the second.
 */
#include "Runtime/GI/Enlighten/GIManager.h"
#include "Runtime/GI/Enlighten/GIInputUpdates.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "Platform/GIKit/KitRuntime.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GI/Enlighten/GIManagerAtlasedSystem.h"
#include "Runtime/Graphics/Mesh/Renderers/LightingSettings.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/SceneLoading/RuntimeSceneManager.h"
#include "Runtime/Threads/ProcessorCount.h"
#include "Runtime/Utilities/SpookyHash.h"

namespace
{
    // Created by InstallGIManager and deleted by ShutdownGIManager; SetEnlightenRuntimeManager
    // swaps the pointer without deleting the old one.
    EnlightenRuntimeManager* s_GIManager = nullptr;
    int32_t s_GIIrradianceFormat = 22;

    const int kGIUnlimitedBudget = 2147483647;

    int64_t GIManagerNowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    bool GIEntryKeyLess(const SortedHashMap::Entry& a, const SortedHashMap::Entry& b) { return a.key < b.key; }

    // The mapping of the active scene's lightmap settings, or an empty one.
    const EnlightenSceneMapping& GIActiveSceneMapping()
    {
        static const EnlightenSceneMapping s_EmptyMapping;
        LightmapSettings* settings = GetLightmapSettings();
        return settings != nullptr ? settings->GetEnlightenSceneMapping() : s_EmptyMapping;
    }
}

EnlightenRuntimeManager* GetEnlightenRuntimeManager() { return s_GIManager; }
void SetEnlightenRuntimeManager(EnlightenRuntimeManager* manager) { s_GIManager = manager; }
int32_t GetGIIrradianceTextureFormat() { return s_GIIrradianceFormat; }
void SetGIIrradianceTextureFormat(int32_t format) { s_GIIrradianceFormat = format; }

core::string GIHashString(const Hash128& hash)
{
    char text[33];
    Hash128ToString(hash.bytes, text);
    return core::string(text);
}

// ---- Containers ---------------------------------------------------------------------------------

void SortedHashMap::Append(const Hash128& key, const Hash128& value)
{
    // Only appended here, duplicates included; sorting waits for the next lookup, so that filling
    // the map costs one sort instead of one per key.
    entries.push_back({key, value});
    needsSort = true;
    contentChanged = true;
}

void SortedHashMap::EnsureSorted()
{
    if (!needsSort)
        return;
    // The stable sort keeps equal keys in the order they were appended and unique keeps the first:
    // appending (A, 1) and then (A, 2) leaves (A, 1).
    std::stable_sort(entries.begin(), entries.end(), &GIEntryKeyLess);
    entries.erase(std::unique(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key == b.key; }),
                  entries.end());
    needsSort = false;
}

// The pointer leads into the vector and is good only until the next change to the map. Not const,
// as a lookup may have to sort first.
const SortedHashMap::Entry* SortedHashMap::Find(const Hash128& key)
{
    EnsureSorted();
    auto found = std::lower_bound(entries.begin(), entries.end(), Entry{key, Hash128()}, &GIEntryKeyLess);
    return found != entries.end() && found->key == key ? &*found : nullptr;
}

bool SortedHashMap::Erase(const Hash128& key)
{
    const Entry* found = Find(key);
    if (found == nullptr)
        return false;
    const size_t index = size_t(found - entries.data());
    // The last entry fills the gap, which avoids shifting the rest but breaks the order; hence the
    // sort flag.
    entries[index] = entries.back();
    entries.pop_back();
    needsSort = true;
    contentChanged = true;
    return true;
}

// A chained hash over the sorted keys, recomputed only after a change; an empty map gives (0, 0).
// Values do not count, which lets DiffSortedHashMap compare a map with a plain set of keys.
Hash128 SortedHashMap::ContentHash()
{
    if (contentChanged)
    {
        EnsureSorted();
        uint64_t hash1 = 0, hash2 = 0;
        for (const Entry& entry : entries)
            SpookyHash::Hash128(entry.key.bytes, sizeof(entry.key.bytes), &hash1, &hash2);
        contentHash = Hash128(hash1, hash2);
        contentChanged = false;
    }
    return contentHash;
}

void SortedHashMap::Clear()
{
    entries.clear();
    needsSort = false;
    contentChanged = true;
}

// Walks both sorted sequences in step. A key only in the map goes to toRemove, one only in the
// target to toAdd, and one in both is passed over: map {1, 3} against target {2, 3} gives toRemove
// {1}, toAdd {2} and the answer 2.
size_t DiffSortedHashMap(SortedHashMap& map, SortedHashSet& target, std::vector<Hash128>& toAdd,
                         std::vector<SortedHashMap::Entry>& toRemove)
{
    toAdd.clear();
    toRemove.clear();
    map.EnsureSorted();
    target.EnsureSorted();
    if (map.ContentHash() == target.ContentHash())
        return 0;
    size_t m = 0, t = 0;
    while (m < map.entries.size() || t < target.items.size())
    {
        if (t == target.items.size() || (m < map.entries.size() && map.entries[m].key < target.items[t]))
            toRemove.push_back(map.entries[m++]);
        else if (m == map.entries.size() || target.items[t] < map.entries[m].key)
            toAdd.push_back(target.items[t++]);
        else
            ++m, ++t;
    }
    return toAdd.size() + toRemove.size();
}

// Inserts at the sorted position, which keeps the list in order and free of duplicates. Queueing a
// system twice leaves one entry, and false says that it was already there.
bool SortedGuidList::Insert(const Hash128& hash)
{
    auto found = std::lower_bound(items.begin(), items.end(), hash);
    if (found != items.end() && *found == hash)
        return false;
    items.insert(found, hash);
    return true;
}

bool SortedGuidList::Erase(const Hash128& hash)
{
    auto found = std::lower_bound(items.begin(), items.end(), hash);
    if (found == items.end() || *found != hash)
        return false;
    items.erase(found);
    return true;
}

bool SortedGuidList::Contains(const Hash128& hash) const { return std::binary_search(items.begin(), items.end(), hash); }

// Textures are held by instance ID and resolved on each call, so one that has been destroyed is
// not reached through a stale pointer. An ID of 0 marks an empty slot.
Texture2D* AtlasTextureSet::GetTexture(int slot) const
{
    if (slot < 0 || slot > 2 || textures[slot] == 0)
        return nullptr;
    Object* object = ResolveInstanceID(textures[slot]);
    return object != nullptr && object->GetType()->IsDerivedFrom(TYPEOF(Texture2D)) ? static_cast<Texture2D*>(object) : nullptr;
}

// Takes over the set only when it succeeds: on false a non-null set and its textures still exist
// and remain the caller's concern.
bool ReleaseAtlasTextureSet(AtlasTextureSet* set)
{
    if (set == nullptr)
        return false;
    if (set->useCount.load(std::memory_order_acquire) > 0)
    {
        ErrorStringFormat("Attempting to release atlas texture that is in use. Cannot release texture.");
        return false;
    }
    for (int slot = 0; slot < 3; ++slot)
        if (Texture2D* texture = set->GetTexture(slot))
            DeleteEngineObject(texture);
    delete set;
    return true;
}

// ---- The manager --------------------------------------------------------------------------------

EnlightenRuntimeManager::EnlightenRuntimeManager()
    : m_ProbeSHOutput(kMemDynamicArray)
{
    // The processors this process may use, as the job system counts them.
    m_ProcessorCount = uint32_t(UsableProcessorCount());
}

namespace
{
    bool GIManagerUsesSystem(const Hash128& hash, void* manager)
    {
        return static_cast<EnlightenRuntimeManager*>(manager)->FindKitSystem(hash) != nullptr;
    }
    bool GIManagerUsesProbeSet(const Hash128& hash, void* manager)
    {
        return static_cast<EnlightenRuntimeManager*>(manager)->FindKitProbeSet(hash) != nullptr;
    }
}

EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    // The probes may point at m_ProbeSHOutput, a member that goes away with the manager, so they
    // are detached first; any other output is left alone.
    if (LightmapSettings* settings = GetLightmapSettings())
        if (LightProbes* probes = settings->GetLightProbes())
            if (probes->GetRealtimeCoefficients() == &m_ProbeSHOutput)
                probes->AttachRealtimeCoefficients(nullptr);
    // The kit answers which systems it uses from the commands it has run: the ones still queued
    // (an added system's albedo among them) read the cache's buffers, so they run first.
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
    // Drops only the data no kit system uses; the rest must last until the kit has let go of its
    // systems.
    m_DataCache.ReleaseSystemsUnusedByManager(&GIManagerUsesSystem, this);
    m_DataCache.ReleaseProbeSetsUnusedByManager(&GIManagerUsesProbeSet, this);
    if (m_UpdateManager != nullptr)
    {
        RemoveAll(true);
        // The removals run on the worker; the kit destroys the systems, which gives back their
        // atlas references, before it is released.
        m_UpdateManager->Update();
        m_UpdateManager->FlushCommands();
        m_UpdateManager->StopWorker();
    }
    m_PendingMaterialRenders.Clear();
    m_PendingAlbedoApplies.Clear();
    m_Lights.Clear();
    m_EnvironmentSource[0] = m_EnvironmentSource[1] = 0;
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Release();
    m_UpdateManager = nullptr;
    // Comes after the kit's release, because ReleaseAtlasTextureSet refuses a set whose use count
    // is still above zero.
    for (auto& entry : m_AtlasTextures)
        (void)ReleaseAtlasTextureSet(entry.second);
    m_AtlasTextures.clear();
    free(m_EnvironmentBuffer);
    m_EnvironmentBuffer = nullptr;
    ReleaseInputLightFalloffTable(*this);
}

bool EnlightenRuntimeManager::UpdateRendererEmission(Object& renderer, const float* rgba)
{
    return UpdateRendererEmissionOfManager(*this, renderer.GetInstanceID(), rgba);
}

// False when the active scene mapping gives the renderer no system. Otherwise its whole system is
// queued, since materials are re-rendered per system.
bool EnlightenRuntimeManager::QueueRendererMaterialUpdate(int32_t rendererInstanceID)
{
    const Hash128 system = GIActiveSceneMapping().GetSystemInputHashOfRenderer(rendererInstanceID);
    if (!system.IsValid())
        return false;
    (void)m_PendingMaterialRenders.Insert(system);
    return true;
}

// Masking out bit 4 turns 5 into 1, so both modes compare equal to 1; modes 0 and 4 both give 0
// and replace what is loaded.
void EnlightenRuntimeManager::OnSceneLoaded(int sceneHandle, int loadMode)
{
    // Modes 1 and 5 (single-scene additive, with or without the editor bit) add to what is loaded.
    SyncSceneSystems(sceneHandle, (loadMode & ~4) == 1, GetSceneGIDataFolder(sceneHandle));
}

// Loads missing data, then makes the kit match it. Reconciling comes before the release of cached
// data, because kit systems on their way out may still point into it. An additive load brings in
// one scene's systems and releases nothing here.
void EnlightenRuntimeManager::SyncSceneSystems(int sceneHandle, bool additive, const core::string& folder)
{
    // Commands still queued may read cache buffers that are released further down.
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
    const EnlightenSceneMapping& mapping = GIActiveSceneMapping();

    SortedHashSet systems;
    if (additive)
    {
        const int block = mapping.FindSceneBlock(sceneHandle);
        if (block >= 0)
        {
            const SceneMappingBlock& range = mapping.m_SceneRanges[block];
            for (int i = 0; i < range.systemCount; ++i)
            {
                const int index = range.firstSystem + i;
                if (index >= 0 && size_t(index) < mapping.m_Systems.size())
                    systems.Add(mapping.m_Systems[index].radiositySystemHash);
            }
        }
    }
    else
        for (const EnlightenSystemInformation& system : mapping.m_Systems)
            systems.Add(system.radiositySystemHash);
    // Probe sets come from the whole mapping in both cases, not from the scene's block.
    SortedHashSet probeSets;
    for (const Hash128& hash : mapping.m_Probesets)
        probeSets.Add(hash);

    // No kit yet and nothing to put in one (a scene without GI unloading before the first GI scene
    // is activated): there is nothing to take out either. Making the kit now would build it for the
    // settings of the moment and rebuild it a frame later, and releasing the cache would drop what a
    // loading scene has already read within its budget.
    if (m_UpdateManager == nullptr && systems.empty() && probeSets.empty())
        return;

    (void)LoadSystemData(folder, systems, kGIUnlimitedBudget);
    (void)LoadProbeSetData(folder, probeSets, kGIUnlimitedBudget);

    LightmapSettings* settings = GetLightmapSettings();
    LightProbes* probes = settings != nullptr ? settings->GetLightProbes() : nullptr;
    ProbeSetIndexMap probeTable;
    if (probes != nullptr)
        BuildProbeSetIndexMap(probes->GetData(), probeTable);
    AdjustProbeOutput(probes);

    EnsureUpdateManager();
    ReconcileSystems(systems, additive, !additive);
    ReconcileProbeSets(probeSets, probeTable, !additive);

    m_DataCache.CommitPending();
    // Only for a full load: in an additive one the systems set names just the new scene's, and
    // releasing by it would drop the data of scenes already loaded.
    if (!additive)
    {
        m_DataCache.ReleaseSystemsNotIn(systems);
        m_DataCache.ReleaseProbeSetsNotIn(probeSets);
    }
    ReconcileWithCache(probeTable);

    if (probes != nullptr)
        probes->AttachRealtimeCoefficients(&m_ProbeSHOutput);
    PublishRealtimeLightmaps();
}

// One time slice of a scene load; false asks for another call, which skips what is already cached.
// With 10 ms, systems that take 4 leave 6 for the probe sets. A remainder of exactly 0 counts as
// unfinished, so the budget must be positive for a load to complete.
bool EnlightenRuntimeManager::LoadSceneData(int milliseconds, int sceneHandle, LightmapSettings* settings, int)
{
    const core::string folder = GetSceneGIDataFolder(sceneHandle);
    SortedHashSet systems, probeSets;
    if (settings != nullptr)
    {
        const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        for (const EnlightenSystemInformation& system : mapping.m_Systems)
            systems.Add(system.radiositySystemHash);
        for (const Hash128& hash : mapping.m_Probesets)
            probeSets.Add(hash);
    }
    const int remainder = LoadSystemData(folder, systems, milliseconds);
    if (remainder <= 0 || LoadProbeSetData(folder, probeSets, remainder) <= 0)
        return false;
    m_Suspended = false;
    return true;
}

void EnlightenRuntimeManager::QueueAllSystemsForMaterialUpdate()
{
    for (const auto& system : m_Systems)
        (void)m_PendingMaterialRenders.Insert(system.first);
}

// All ones rather than zero: (0, 0) is the fingerprint of a missing environment, so zeroing would
// make UpdateEnvironment see no change when a sky has to be cleared.
void EnlightenRuntimeManager::InvalidateEnvironment()
{
    m_EnvironmentSource[0] = ~uint64_t(0);
    m_EnvironmentSource[1] = ~uint64_t(0);
}

void EnlightenRuntimeManager::SuspendUpdates() { m_Suspended = true; }

void EnlightenRuntimeManager::Reserved() {}

// Answers the budget left, or -1 when it ran out. The clock is tested after each system that
// needed loading, so a call works on at least one of them whatever the budget; complete systems
// are passed over without a test.
int EnlightenRuntimeManager::LoadSystemData(const core::string& folder, SortedHashSet& hashes, int budget)
{
    const int64_t start = GIManagerNowMs();
    hashes.EnsureSorted();
    for (const Hash128& hash : hashes)
    {
        RadiosityData* held = m_DataCache.FindRadiosityData(hash);
        if (held != nullptr && held->inputWorkspace != nullptr && held->visibilityData != nullptr && held->systemCore != nullptr &&
            held->materialData != nullptr)
            continue;
        // All four are tried even after a failure; what an earlier call loaded is kept.
        bool loaded = true;
        // Looked up again before each part, since the Add calls may have created the entry in the
        // meantime.
        held = m_DataCache.FindRadiosityData(hash);
        if (held == nullptr || held->inputWorkspace == nullptr)
            loaded &= m_DataCache.AddInputWorkspace(folder, hash);
        held = m_DataCache.FindRadiosityData(hash);
        if (held == nullptr || held->visibilityData == nullptr)
            loaded &= m_DataCache.AddVisibilityData(folder, hash);
        held = m_DataCache.FindRadiosityData(hash);
        if (held == nullptr || held->systemCore == nullptr)
            loaded &= m_DataCache.AddSystemCore(folder, hash);
        held = m_DataCache.FindRadiosityData(hash);
        if (held == nullptr || held->materialData == nullptr)
            loaded &= m_DataCache.AddMaterialData(folder, hash);
        const int64_t elapsed = GIManagerNowMs() - start;
        if (elapsed >= budget)
            return -1;
        // A failure is logged but does not stop the others, and the return value does not show it.
        if (!loaded)
            ErrorStringFormat("Failed loading Enlighten system data for hash: 0x%s", GIHashString(hash).c_str());
    }
    return int(budget - (GIManagerNowMs() - start));
}

// Same budget rule as LoadSystemData, except that the clock is also tested after sets already
// held. A set that fails to load is passed over without a message from here.
int EnlightenRuntimeManager::LoadProbeSetData(const core::string& folder, SortedHashSet& hashes, int budget)
{
    const int64_t start = GIManagerNowMs();
    hashes.EnsureSorted();
    for (const Hash128& hash : hashes)
    {
        if (m_DataCache.FindProbeSetData(hash) == nullptr)
            (void)m_DataCache.AddProbeSet(folder, hash);
        if (GIManagerNowMs() - start >= budget)
            return -1;
    }
    return int(budget - (GIManagerNowMs() - start));
}

Texture2D* EnlightenRuntimeManager::GetAtlasTexture(const Hash128& dataHash, int index)
{
    const SortedHashMap::Entry* entry = m_SystemsByHash.Find(dataHash);
    if (entry == nullptr)
        return nullptr;
    auto system = m_Systems.find(entry->value);
    if (system == m_Systems.end() || system->second == nullptr || system->second->textures == nullptr)
        return nullptr;
    return system->second->textures->GetTexture(index);
}

// True when no system has output pending, and so also without systems. Null systems, missing
// bounce buffers and empty texture slots do not hold it up.
bool EnlightenRuntimeManager::AreOutputsReady()
{
    for (const auto& entry : m_Systems)
    {
        AtlasedSystem* system = entry.second;
        if (system == nullptr)
            continue;
        if (system->GetBounceBuffer() != nullptr && !system->IsBounceBufferValid())
            return false;
        if (AtlasTextureSet* set = system->textures)
            for (int slot = 0; slot < 3; ++slot)
            {
                // Slot 1 does not count when m_LightmapsModeAtCreation is 0.
                if (set->textures[slot] == 0 || (slot == 1 && m_LightmapsModeAtCreation == 0))
                    continue;
                if (set->needsApply[slot] != 0 || set->valid[slot] == 0)
                    return false;
            }
    }
    return true;
}

// m_SystemsByHash turns the data hash into the GUID the kit uses. The kit answers from commands
// already run, so a system whose adding is still queued is not found.
Enlighten::BaseSystem* EnlightenRuntimeManager::FindKitSystem(const Hash128& dataHash)
{
    const SortedHashMap::Entry* entry = m_SystemsByHash.Find(dataHash);
    if (entry == nullptr || m_UpdateManager == nullptr)
        return nullptr;
    return m_UpdateManager->FindSystem(Geo::GeoGuid::FromBytes(entry->value.bytes));
}

Enlighten::BaseProbeSet* EnlightenRuntimeManager::FindKitProbeSet(const Hash128& dataHash)
{
    const SortedHashMap::Entry* entry = m_ProbeSetsByHash.Find(dataHash);
    if (entry == nullptr || m_UpdateManager == nullptr)
        return nullptr;
    return m_UpdateManager->FindProbeSet(Geo::GeoGuid::FromBytes(entry->value.bytes));
}

void EnlightenRuntimeManager::EnsureUpdateManager()
{
    if (m_UpdateManager == nullptr)
        BuildUpdateManager(*this);
}

// ---- Scenes -------------------------------------------------------------------------------------

core::string GetSceneGIDataFolder(int sceneHandle)
{
    core::string path;
    RuntimeSceneManager* scenes = GetSceneManagerPtr();
    if (RuntimeScene* scene = scenes != nullptr ? scenes->GetSceneByHandle(sceneHandle) : nullptr)
    {
        // A scene with build index -1 gives its own path; others get theirs from the build
        // settings. An unknown scene leaves the path empty, and so the folder.
        if (scene->GetBuildIndex() == -1)
            path = scene->GetPath();
        else if (const BuildSettings* buildSettings = GetBuildSettingsPtr())
            path = buildSettings->GetScenePath(scene->GetBuildIndex());
    }
    return MakeSceneGIDataFolder(path);
}

// Assets/Scenes/Cave.unity becomes Assets/Scenes/GI/Cave. An empty path stays empty instead of
// turning into a bare GI folder.
core::string MakeSceneGIDataFolder(const core::string& scenePath)
{
    if (scenePath.empty())
        return scenePath;
    return AppendPathName(AppendPathName(DeleteLastPathNameComponent(scenePath), "GI"),
                          DeletePathNameExtension(GetLastPathNameComponent(scenePath)));
}

namespace
{
    // The scene loader's view of the manager.
    class GISceneLoadingHook final : public SceneRealtimeGI
    {
    public:
        void SceneLoadBegan() override
        {
            m_LoadsInFlight.fetch_add(1);
            if (IEnlighten* gi = GetIEnlighten())
                gi->SuspendUpdates();
        }
        void RefreshSystems() override
        {
            if (IEnlighten* gi = GetIEnlighten())
            {
                gi->QueueAllSystemsForMaterialUpdate();
                gi->InvalidateEnvironment();
            }
        }
        // Without GI the answer is true, as there is nothing to wait for. An object that is no
        // LightmapSettings is passed on as null.
        bool IntegrationStep(int milliseconds, int sceneHandle, Object* lightingSettings, int loadMode) override
        {
            IEnlighten* gi = GetIEnlighten();
            if (gi == nullptr)
                return true;
            LightmapSettings* settings = lightingSettings != nullptr && lightingSettings->GetType()->IsDerivedFrom(TYPEOF(LightmapSettings))
                                             ? static_cast<LightmapSettings*>(lightingSettings)
                                             : nullptr;
            return gi->LoadSceneData(milliseconds, sceneHandle, settings, loadMode);
        }
        void SceneLoaded(int sceneHandle, int loadMode) override
        {
            IEnlighten* gi = GetIEnlighten();
            if (gi != nullptr)
                gi->OnSceneLoaded(sceneHandle, loadMode);
            // A scene without lighting settings never reaches the integration step that resumes the
            // updates; once no load is in flight any more, nothing is left to wait for.
            if (m_LoadsInFlight.fetch_sub(1) <= 1)
            {
                m_LoadsInFlight.store(0);
                if (EnlightenRuntimeManager* manager = dynamic_cast<EnlightenRuntimeManager*>(gi))
                    manager->m_Suspended = false;
            }
        }

    private:
        std::atomic<int> m_LoadsInFlight{0};
    };

    GISceneLoadingHook s_GISceneLoadingHook;

    // The irradiance output is shared-exponent where the device samples it, else RGBM in RGBA32.
    void GIChooseIrradianceFormat()
    {
        SetGIIrradianceTextureFormat(GetGraphicsCaps().IsFormatSupportedForUsage1(56, 0) ? 22 : 4);
    }
}

SceneRealtimeGI* GetGISceneLoadingHook() { return GetIEnlighten() != nullptr ? &s_GISceneLoadingHook : nullptr; }
bool IsSceneRealtimeGIEnabled() { return GetGISettings().IsRealtimeGIEnabled(); }

// Can be called again: an existing manager is kept, and unregistering before registering leaves a
// single callback. The format is chosen at once and again when graphics is initialised, as the
// answer depends on the device.
void InstallGIManager()
{
    if (s_GIManager == nullptr)
    {
        s_GIManager = new EnlightenRuntimeManager();
        SetIEnlighten(s_GIManager);
    }
    GIChooseIrradianceFormat();
    GetGlobalCallbacks().onGraphicsInitialized.Unregister(&GIChooseIrradianceFormat);
    (void)GetGlobalCallbacks().onGraphicsInitialized.Register(&GIChooseIrradianceFormat);
}

// Unpublished before the delete, so that nothing reaches a half-destroyed manager through
// GetIEnlighten. The layer can call this twice at shutdown, before the objects are destroyed and
// again at cleanup; the second call finds a null manager, and deleting null does nothing.
void ShutdownGIManager()
{
    if (GetIEnlighten() == s_GIManager)
        SetIEnlighten(nullptr);
    delete s_GIManager;
    s_GIManager = nullptr;
    GetGlobalCallbacks().onGraphicsInitialized.Unregister(&GIChooseIrradianceFormat);
}

