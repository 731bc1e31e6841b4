#include "Runtime/GI/Enlighten/GIManager.h"

namespace
{
    EnlightenRuntimeManager* s_GIManager = nullptr;
    int32_t s_GIIrradianceFormat = 22;
}

EnlightenRuntimeManager* GetEnlightenRuntimeManager() { return s_GIManager; }
void SetEnlightenRuntimeManager(EnlightenRuntimeManager* manager) { s_GIManager = manager; }
int32_t GetGIIrradianceTextureFormat() { return s_GIIrradianceFormat; }
void SetGIIrradianceTextureFormat(int32_t format) { s_GIIrradianceFormat = format; }

EnlightenRuntimeManager::EnlightenRuntimeManager() = default;
EnlightenRuntimeManager::~EnlightenRuntimeManager() = default;

bool EnlightenRuntimeManager::UpdateRendererEmission(Object&, const float*) { return false; }
bool EnlightenRuntimeManager::QueueRendererMaterialUpdate(int32_t) { return false; }
void EnlightenRuntimeManager::OnSceneLoaded(int, int) {}
void EnlightenRuntimeManager::SyncSceneSystems(int, bool, const core::string&) {}
bool EnlightenRuntimeManager::LoadSceneData(int, int, LightmapSettings*, int) { return true; }
void EnlightenRuntimeManager::QueueAllSystemsForMaterialUpdate() {}
void EnlightenRuntimeManager::InvalidateEnvironment() {}
void EnlightenRuntimeManager::SuspendUpdates() { m_Suspended = true; }
void EnlightenRuntimeManager::Reserved() {}
Texture2D* EnlightenRuntimeManager::GetAtlasTexture(const Hash128&, int) { return nullptr; }
bool EnlightenRuntimeManager::AreOutputsReady() { return true; }
Enlighten::BaseSystem* EnlightenRuntimeManager::FindKitSystem(const Hash128&) { return nullptr; }
Enlighten::BaseProbeSet* EnlightenRuntimeManager::FindKitProbeSet(const Hash128&) { return nullptr; }
int EnlightenRuntimeManager::LoadSystemData(const core::string&, SortedHashSet&, int budget) { return budget; }
int EnlightenRuntimeManager::LoadProbeSetData(const core::string&, SortedHashSet&, int budget) { return budget; }
void EnlightenRuntimeManager::ReconcileSystems(SortedHashSet&, bool, bool) {}
void EnlightenRuntimeManager::ReconcileProbeSets(SortedHashSet&, const ProbeSetIndexMap&, bool) {}
void EnlightenRuntimeManager::AdjustProbeOutput(const LightProbes*) {}
void EnlightenRuntimeManager::PublishRealtimeLightmaps() {}
void EnlightenRuntimeManager::RemoveAll(bool) {}
void EnlightenRuntimeManager::ReconcileWithCache(const ProbeSetIndexMap&) {}

void SortedHashMap::Append(const Hash128& key, const Hash128& value)
{
    entries.push_back({key, value});
    needsSort = true;
    contentChanged = true;
}
void SortedHashMap::EnsureSorted() {}
const SortedHashMap::Entry* SortedHashMap::Find(const Hash128&) { return nullptr; }
bool SortedHashMap::Erase(const Hash128&) { return false; }
Hash128 SortedHashMap::ContentHash() { return contentHash; }
void SortedHashMap::Clear() { entries.clear(); }
size_t DiffSortedHashMap(SortedHashMap&, SortedHashSet&, std::vector<Hash128>&, std::vector<SortedHashMap::Entry>&) { return 0; }
bool SortedGuidList::Insert(const Hash128&) { return false; }
bool SortedGuidList::Erase(const Hash128&) { return false; }
bool SortedGuidList::Contains(const Hash128&) const { return false; }
Texture2D* AtlasTextureSet::GetTexture(int) const { return nullptr; }
bool ReleaseAtlasTextureSet(AtlasTextureSet*) { return false; }
core::string GetSceneGIDataFolder(int) { return core::string(); }
