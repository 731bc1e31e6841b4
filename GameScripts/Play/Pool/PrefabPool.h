#pragma once
// The game's object pool ("Assembly-CSharp.dll", global namespace), a singleton scene component.
// Prefabs are named by their root transform and registered in seven parallel lists (prefabs,
// preloadCounts, keys, ids, useContainer, allowGrowth, deferPreload), filled in the scene or by
// RegisterPrefab. Preloading a prefab instantiates its count of instances at the pool, marks each
// pooled, gives it its prefab and deactivates it into the prefab's idle record; a spawn activates an
// idle instance (its OnEnable runs at its old pose), then sets its position and rotation, and moves
// it into the prefab's active record; with growth on, an exhausted prefab gets a new instance at the
// pose, unmarked, except one with a timed life (a SpawnedObject's lifetime), which is marked and
// enabled again as a reused one is, so its time runs out and it comes back. A
// despawn deactivates the instance and moves it back; an object the pool never made is only
// deactivated. Every warning goes through the game log (colour 5, size 12); exhaustion and unknown
// prefabs, keys and ids give null silently.
//
// The container and growth flags of a prefab are read at the prefab's own index (the one its idle
// record was preloaded for), whatever order the records were preloaded in.
#include <cstdint>

#include "GameScripts/Game/Core/SingletonBehaviour.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace managed
{
    class ListObject;
}

namespace GamePlay
{
    // Generated keys: the base, then the base followed by 0, 1, 2, ...
    inline constexpr const char* kPoolKeyBase = "prefab";
    // The warnings (colour 5, size 12); those naming an object end with its key or name.
    inline constexpr const char* kPoolNullPrefabText = "PrefabPool: cannot register a missing prefab";
    inline constexpr const char* kPoolStillActiveText = "PrefabPool: preloading again with instances still out: ";
    inline constexpr const char* kPoolDropIdleText = "PrefabPool: preloading again drops idle instances: ";
    inline constexpr const char* kPoolNoComponentText = "PrefabPool: the instance has no pooled-object component";
    inline constexpr const char* kPoolUnknownPrefabText = "PrefabPool: despawn with a prefab the pool does not have: ";
    inline constexpr const char* kPoolSearchText = "PrefabPool: searching the active records for ";
    // The engine error of a preload past the prefab list (followed by the index).
    inline constexpr const char* kPoolPreloadRangeText = "PrefabPool: no prefab to preload at index ";
}

// One prefab's instances, idle or active.
class PoolRecord : public managed::Object
{
public:
    VeltoEngine::Transform* prefab;
    managed::ListObject* instances;  // List<Transform>, in order; made on first use
    int32_t prefabIndex;             // the prefab index the record was made for (-1: none)
};
PoolRecord* NewPoolRecord(VeltoEngine::Transform* prefab, int32_t prefabIndex);
bool PoolRecord_Contains(PoolRecord* self, VeltoEngine::Transform* instance);
int32_t PoolRecord_Count(PoolRecord* self);
void PoolRecord_Add(PoolRecord* self, VeltoEngine::Transform* instance);
void PoolRecord_Remove(PoolRecord* self, VeltoEngine::Transform* instance);
VeltoEngine::Transform* PoolRecord_Take(PoolRecord* self);  // null when empty
void PoolRecord_RemoveFirst(PoolRecord* self);
void PoolRecord_Clear(PoolRecord* self);

class PrefabPool : public SingletonBehaviour<PrefabPool>
{
public:
    managed::ListObject* prefabs;        // List<Transform>
    managed::ListObject* preloadCounts;  // List<int>
    managed::ListObject* keys;           // List<string>
    managed::ListObject* ids;            // List<int>
    managed::ListObject* useContainer;   // List<bool>
    managed::ListObject* allowGrowth;    // List<bool>
    managed::ListObject* deferPreload;   // List<bool>
    managed::ListObject* idleRecords;    // List<PoolRecord>, made on first use
    managed::ListObject* activeRecords;  // List<PoolRecord>, made on first use
};

void PrefabPool_ctor(PrefabPool* self);
void PrefabPool_Awake(PrefabPool* self);
void PrefabPool_RegisterPrefab(PrefabPool* self, VeltoEngine::Transform* prefab, int32_t preloadCount);
void PrefabPool_Preload(PrefabPool* self, int32_t index);
void PrefabPool_PreloadAll(PrefabPool* self);
VeltoEngine::Transform* PrefabPool_Spawn(PrefabPool* self, VeltoEngine::Transform* prefab, VeltoEngine::Vector3 position, VeltoEngine::Quaternion rotation);
VeltoEngine::Transform* PrefabPool_SpawnUnder(PrefabPool* self, VeltoEngine::Transform* prefab, VeltoEngine::Vector3 position, VeltoEngine::Quaternion rotation,
                                              VeltoEngine::Transform* parent);
VeltoEngine::Transform* PrefabPool_SpawnAt(PrefabPool* self, VeltoEngine::Transform* prefab, VeltoEngine::Vector3 position);
VeltoEngine::Transform* PrefabPool_SpawnAtOrigin(PrefabPool* self, VeltoEngine::Transform* prefab);
VeltoEngine::Transform* PrefabPool_SpawnByKey(PrefabPool* self, managed::String* key, VeltoEngine::Vector3 position, VeltoEngine::Quaternion rotation);
VeltoEngine::Transform* PrefabPool_SpawnUnderByKey(PrefabPool* self, managed::String* key, VeltoEngine::Vector3 position, VeltoEngine::Quaternion rotation,
                                                   VeltoEngine::Transform* parent);
VeltoEngine::Transform* PrefabPool_SpawnByKeyAt(PrefabPool* self, managed::String* key, VeltoEngine::Vector3 position);
VeltoEngine::Transform* PrefabPool_SpawnByKeyAtOrigin(PrefabPool* self, managed::String* key);
VeltoEngine::Transform* PrefabPool_SpawnById(PrefabPool* self, int32_t id, VeltoEngine::Vector3 position, VeltoEngine::Quaternion rotation);
VeltoEngine::Transform* PrefabPool_SpawnUnderById(PrefabPool* self, int32_t id, VeltoEngine::Vector3 position, VeltoEngine::Quaternion rotation,
                                                  VeltoEngine::Transform* parent);
VeltoEngine::Transform* PrefabPool_SpawnByIdAt(PrefabPool* self, int32_t id, VeltoEngine::Vector3 position);
VeltoEngine::Transform* PrefabPool_SpawnByIdAtOrigin(PrefabPool* self, int32_t id);
void PrefabPool_Despawn(PrefabPool* self, VeltoEngine::Transform* instance, VeltoEngine::Transform* prefab, bool keepActiveEntry);
void PrefabPool_DespawnAny(PrefabPool* self, VeltoEngine::Transform* instance, bool keepActiveEntry);
void PrefabPool_DespawnSearch(PrefabPool* self, VeltoEngine::Transform* instance, bool keepActiveEntry);
void PrefabPool_DespawnAfter(PrefabPool* self, VeltoEngine::Transform* instance, float delay);
void PrefabPool_DespawnAfter(PrefabPool* self, VeltoEngine::Transform* instance, VeltoEngine::Transform* prefab, float delay);
void PrefabPool_DespawnAll(PrefabPool* self);
void PrefabPool_DestroyAll(PrefabPool* self);
// The registered pool, or null (a destroyed one counts as none).
PrefabPool* PrefabPoolInstance();

// The pool's members of the game's service record.
struct GameServices;
void FillPoolServices(GameServices& services);

void DeclarePrefabPoolClasses(managed::Image* image);
