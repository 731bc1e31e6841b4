/*
 * Hands out clones of registered prefabs and takes them back switched off, for reuse. A prefab is
 * one index into seven parallel lists (prefab, preload count, key, id, three flags) and has a
 * PoolRecord among the idle records and one among the active ones. Preload fills the idle record,
 * Spawn moves an instance from idle to active, and the Despawn functions move it back, finding the
 * prefab through the instance's pooled component or by searching the active records. The key and
 * id variants look up a prefab and go through Spawn. The service functions near the end offer the
 * pool and some actor state to the game.
 */
#include "GameScripts/Play/Pool/PrefabPool.h"

#include <string>

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Play/Actors/Actor.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/SpawnedObject.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;
    using ve::Quaternion;
    using ve::Transform;
    using ve::Vector3;

    constexpr int32_t kPoolLogColour = 5;
    constexpr int32_t kPoolLogSize = 12;

    void PoolLog(const std::string& text) { LogTool_Log(text, kPoolLogColour, kPoolLogSize); }
    std::string PoolText(managed::String* text)
    {
        if (text == nullptr)
            return std::string();
        // The runtime hands over a buffer that has to be freed, so the text is copied out first
        // and the buffer released before returning.
        char* utf8 = managed::StringToUtf8(text);
        std::string result(utf8);
        managed::FreeText(utf8);
        return result;
    }
    std::string PoolObjectName(Transform* instance) { return PoolText(ve::Object_get_name(ve::Component_get_gameObject(instance))); }

    // Takes the field by reference so that a list made here is stored in it. The constructor
    // leaves both record lists unset, so code that needs one goes through this function.
    managed::ListObject*& PoolRecords(managed::ListObject*& records)
    {
        if (records == nullptr)
            records = pm::NewList(managed::ClassOf<PoolRecord>());
        return records;
    }
    managed::ListObject* PoolInstances(PoolRecord* record)
    {
        if (record->instances == nullptr)
            record->instances = pm::NewList(managed::ClassOf<Transform>());
        return record->instances;
    }

    // The flag of a parallel list at the prefab's index (false outside the list).
    bool PoolFlag(managed::ListObject* flags, int32_t index) { return index >= 0 && index < pm::Count(flags) && pm::At<bool>(flags, index); }
    // Serves the log lines of Preload only. An index without a key gives null, which PoolText
    // turns into an empty string.
    managed::String* PoolKeyAt(PrefabPool* self, int32_t index)
    {
        return index >= 0 && index < pm::Count(self->keys) ? pm::At<managed::String*>(self->keys, index) : nullptr;
    }

    // Compares prefabs by pointer and returns the first match. Preload keeps at most one record
    // per prefab in each of the two lists, so the first match is the only one.
    PoolRecord* PoolFindRecord(managed::ListObject* records, Transform* prefab)
    {
        const int32_t count = pm::Count(records);
        for (int32_t i = 0; i < count; ++i)
        {
            PoolRecord* record = pm::At<PoolRecord*>(records, i);
            if (record != nullptr && record->prefab == prefab)
                return record;
        }
        return nullptr;
    }

    // Files the instance under its prefab so that a despawn can find it again. Spawn gets here
    // only through an idle record, and Preload sets up the active record before it adds the idle
    // one, so a match is there.
    void PoolAddActive(PrefabPool* self, Transform* prefab, Transform* instance)
    {
        managed::ListObject* records = PoolRecords(self->activeRecords);
        const int32_t count = pm::Count(records);
        for (int32_t i = 0; i < count; ++i)
        {
            PoolRecord* record = pm::At<PoolRecord*>(records, i);
            if (record != nullptr && record->prefab == prefab)
                PoolRecord_Add(record, instance);
        }
    }

    bool PoolKeyTaken(PrefabPool* self, const std::string& key)
    {
        const int32_t count = pm::Count(self->keys);
        for (int32_t i = 0; i < count; ++i)
        {
            managed::String* existing = pm::At<managed::String*>(self->keys, i);
            if (existing != nullptr && managed::StringEquals(existing, key.c_str()))
                return true;
        }
        return false;
    }
    // Tries the bare base text, then the base with 0, 1 and so on appended, until no registered
    // key equals it. With the base and base0 taken, the next prefab gets base1.
    std::string PoolNewKey(PrefabPool* self)
    {
        std::string key = GamePlay::kPoolKeyBase;
        for (int32_t n = 0; PoolKeyTaken(self, key); ++n)
            key = GamePlay::kPoolKeyBase + std::to_string(n);
        return key;
    }
    // Finds the smallest id from 0 upward that is not in use: with ids 0, 1 and 3 registered the
    // result is 2.
    int32_t PoolNewId(PrefabPool* self)
    {
        int32_t id = 0;
        while (pm::IndexOf<int32_t>(self->ids, id) >= 0)
            ++id;
        return id;
    }

    // Guards only against a negative index. At does no bounds check, so the caller must have
    // tested the upper end, as the spawns by key and by id do.
    Transform* PoolIndexedPrefab(PrefabPool* self, int32_t index) { return index >= 0 ? pm::At<Transform*>(self->prefabs, index) : nullptr; }
    // Returns the first entry equal to the key, or -1. The pointer test settles the same string at
    // once and lets a null key match a null entry. Otherwise both must be non-null and of equal
    // length before the characters are compared, which keeps the compare inside both strings.
    int32_t PoolIndexOfKey(PrefabPool* self, managed::String* key)
    {
        const int32_t count = pm::Count(self->keys);
        for (int32_t i = 0; i < count; ++i)
        {
            managed::String* existing = pm::At<managed::String*>(self->keys, i);
            if (existing == key || (existing != nullptr && key != nullptr && managed::StringGetLength(existing) == managed::StringGetLength(key) &&
                                    std::char_traits<char16_t>::compare(managed::StringGetChars(existing), managed::StringGetChars(key),
                                                                        size_t(managed::StringGetLength(key))) == 0))
                return i;
        }
        return -1;
    }

    // The waiting half of both DespawnAfter overloads. The instance may be destroyed during the
    // wait; both calls below test for that first and then do nothing.
    managed::Iterator PoolDespawnLater(PrefabPool* self, Transform* instance, Transform* prefab, bool withPrefab, float delay)
    {
        co_yield ve::NewWaitForSeconds(delay);
        if (withPrefab)
            PrefabPool_Despawn(self, instance, prefab, false);
        else
            PrefabPool_DespawnAny(self, instance, false);
    }

    // A new instance's transform (the clone of a prefab transform), checked as the engine's cast does.
    Transform* PoolTransform(ve::Object* clone) { return reinterpret_cast<Transform*>(ve::CastStrict(clone, managed::ClassOf<Transform>())); }

    ve::GameObject* PoolObjectOf(Transform* transform) { return transform != nullptr ? ve::Component_get_gameObject(transform) : nullptr; }
}

// ---- PoolRecord ----
PoolRecord* NewPoolRecord(Transform* prefab, int32_t prefabIndex)
{
    // The instance list stays null until PoolInstances makes it at the first add. Until then Count
    // and IndexOf read the null list as empty.
    auto* record = static_cast<PoolRecord*>(managed::ObjectNew(managed::ClassOf<PoolRecord>()));
    record->prefab = prefab;
    record->prefabIndex = prefabIndex;
    return record;
}
bool PoolRecord_Contains(PoolRecord* self, Transform* instance) { return pm::IndexOf<Transform*>(self->instances, instance) >= 0; }
int32_t PoolRecord_Count(PoolRecord* self) { return pm::Count(self->instances); }
void PoolRecord_Add(PoolRecord* self, Transform* instance) { pm::Add<Transform*>(PoolInstances(self), instance); }
// Takes out the first occurrence only, and an instance that is not in the record changes nothing.
void PoolRecord_Remove(PoolRecord* self, Transform* instance)
{
    const int32_t index = pm::IndexOf<Transform*>(self->instances, instance);
    if (index >= 0)
        pm::RemoveAt(self->instances, index);
}
// Takes the entry that has waited longest, so instances are reused first in, first out. Null means
// the record is empty, which is Spawn's cue to consider growth.
Transform* PoolRecord_Take(PoolRecord* self)
{
    if (pm::Count(self->instances) == 0)
        return nullptr;
    Transform* first = pm::At<Transform*>(self->instances, 0);
    pm::RemoveAt(self->instances, 0);
    return first;
}
void PoolRecord_RemoveFirst(PoolRecord* self)
{
    if (pm::Count(self->instances) > 0)
        pm::RemoveAt(self->instances, 0);
}
void PoolRecord_Clear(PoolRecord* self)
{
    if (self->instances != nullptr)
        pm::Clear(self->instances);
}

// ---- PrefabPool ----
PrefabPool* PrefabPoolInstance()
{
    // A destroyed pool counts as no pool, so callers need only a null test.
    PrefabPool* pool = PrefabPool::GetInstance();
    return pm::Exists(pool) ? pool : nullptr;
}

// Makes the seven parallel lists. The idle and active record lists are left out, since PoolRecords
// makes them when they are first needed.
void PrefabPool_ctor(PrefabPool* self)
{
    self->prefabs = pm::NewList(managed::ClassOf<Transform>());
    self->preloadCounts = pm::NewList(pm::Int32Class());
    self->keys = pm::NewList(pm::StringClass());
    self->ids = pm::NewList(pm::Int32Class());
    self->useContainer = pm::NewList(pm::BooleanClass());
    self->allowGrowth = pm::NewList(pm::BooleanClass());
    self->deferPreload = pm::NewList(pm::BooleanClass());
}

void PrefabPool_Awake(PrefabPool* self)
{
    // Has to run first, because the test below relies on the instance this step has settled.
    SingletonBehaviour_Awake<PrefabPool>(self);
    // A second pool removes itself: it makes no instances of its own.
    if (PrefabPool::GetInstance() != self)
        return;
    // Walks deferPreload rather than prefabs, so a prefab with no entry in that list is not
    // preloaded here. Deferred prefabs wait for a call of Preload or PreloadAll.
    for (int32_t i = 0; i < pm::Count(self->deferPreload); ++i)
        if (!pm::At<bool>(self->deferPreload, i))
            PrefabPool_Preload(self, i);
}

// Appends one entry to each of the seven lists, so that one index names the prefab in all of them,
// then preloads it at once. Leaving one list out would shift that setting for the prefabs
// registered later.
void PrefabPool_RegisterPrefab(PrefabPool* self, Transform* prefab, int32_t preloadCount)
{
    if (!pm::Exists(prefab))
    {
        PoolLog(GamePlay::kPoolNullPrefabText);
        return;
    }
    pm::Add<Transform*>(self->prefabs, prefab);
    pm::Add<int32_t>(self->preloadCounts, preloadCount);
    // The key and the id are worked out before they are appended, so the search for a free one
    // does not meet the new entry itself.
    pm::Add<managed::String*>(self->keys, managed::StringNew(PoolNewKey(self).c_str()));
    pm::Add<int32_t>(self->ids, PoolNewId(self));
    pm::Add<bool>(self->useContainer, false);
    // A prefab registered this way cannot grow: with a preloadCount of 3, a fourth spawn while
    // three are out returns null.
    pm::Add<bool>(self->allowGrowth, false);
    pm::Add<bool>(self->deferPreload, false);
    PrefabPool_Preload(self, pm::Count(self->prefabs) - 1);
}

// Builds the prefab's idle record with as many switched-off clones as its preload count says, and
// makes sure it has an active record. An index out of range or a destroyed prefab logs an error
// and changes nothing.
void PrefabPool_Preload(PrefabPool* self, int32_t index)
{
    if (index < 0 || index >= pm::Count(self->prefabs) || !pm::Exists(pm::At<Transform*>(self->prefabs, index)))
    {
        ve::Debug_LogError(managed::StringNew((GamePlay::kPoolPreloadRangeText + std::to_string(index)).c_str()));
        return;
    }
    Transform* prefab = pm::At<Transform*>(self->prefabs, index);
    Transform* poolTransform = ve::Component_get_transform(self);
    const bool contained = PoolFlag(self->useContainer, index);

    Transform* container = nullptr;
    if (contained)
    {
        // The container is a child of the pool that carries the prefab's name. An existing child
        // of that name is reused, so a repeated preload adds no second one, and two prefabs with
        // the same name share it.
        managed::String* name = ve::Object_get_name(ve::Component_get_gameObject(prefab));
        const int32_t children = ve::Transform_get_childCount(poolTransform);
        for (int32_t i = 0; i < children && container == nullptr; ++i)
        {
            Transform* child = ve::Transform_GetChild(poolTransform, i);
            if (PoolText(ve::Object_get_name(ve::Component_get_gameObject(child))) == PoolText(name))
                container = child;
        }
        if (container == nullptr)
        {
            container = ve::GameObject_get_transform(ve::GameObject_New(name));
            ve::Transform_set_parent(container, poolTransform);
        }
    }

    // An active record that already exists is kept, because instances out in the scene must still
    // be found when they come back. A second record for the same prefab would make PoolAddActive
    // file each instance twice.
    managed::ListObject* active = PoolRecords(self->activeRecords);
    if (PoolRecord* record = PoolFindRecord(active, prefab))
    {
        if (PoolRecord_Count(record) > 0)
            PoolLog(GamePlay::kPoolStillActiveText + PoolText(PoolKeyAt(self, index)));
    }
    else
        pm::Add<PoolRecord*>(active, NewPoolRecord(prefab, index));

    managed::ListObject* idle = PoolRecords(self->idleRecords);
    if (PoolRecord* record = PoolFindRecord(idle, prefab))
    {
        if (PoolRecord_Count(record) > 0)
            PoolLog(GamePlay::kPoolDropIdleText + PoolText(PoolKeyAt(self, index)));
        // The idle record is replaced, not topped up: after a repeated preload it holds just the
        // new clones, as many as the preload count.
        pm::RemoveAt(idle, pm::IndexOf<PoolRecord*>(idle, record));
    }

    PoolRecord* fresh = NewPoolRecord(prefab, index);
    // The count is read without a bounds check, so preloadCounts must be at least as long as
    // prefabs. A count of 0 still leaves an empty idle record, which Spawn needs before it can
    // grow the prefab.
    for (int32_t made = 0; made < pm::At<int32_t>(self->preloadCounts, index); ++made)
    {
        auto* instance = PoolTransform(
            ve::Object_Instantiate(prefab, ve::Transform_get_position(poolTransform), ve::Transform_get_rotation(poolTransform)));
        managed::Object* pooled = FindPooledObject(instance);
        if (container != nullptr)
            ve::Transform_set_parent(instance, container);
        if (pooled != nullptr)
        {
            IPooledObject_MarkPooled(pooled);
            // DespawnAny reads this prefab back later, which spares it the search through the
            // active records.
            IPooledObject_SetPoolPrefab(pooled, prefab);
        }
        else
            PoolLog(std::string(GamePlay::kPoolNoComponentText) + ": " + PoolObjectName(prefab));
        // Switched off after the mark and the prefab are set, so code that reacts to the
        // switch-off already finds both.
        ve::GameObject_SetActive(ve::Component_get_gameObject(instance), false);
        PoolRecord_Add(fresh, instance);
    }
    pm::Add<PoolRecord*>(idle, fresh);
}

// Pays no heed to deferPreload, and builds a new idle record even for prefabs that Awake has
// preloaded.
void PrefabPool_PreloadAll(PrefabPool* self)
{
    for (int32_t i = 0; i < pm::Count(self->prefabs); ++i)
        PrefabPool_Preload(self, i);
}

// Returns an idle instance if there is one, else a new clone if the prefab may grow, else null.
// The result is also null for a prefab that is not registered or has had no Preload, since it has
// no idle record then.
Transform* PrefabPool_Spawn(PrefabPool* self, Transform* prefab, Vector3 position, Quaternion rotation)
{
    if (pm::IndexOf<Transform*>(self->prefabs, prefab) < 0)
        return nullptr;
    managed::ListObject* idle = PoolRecords(self->idleRecords);
    for (int32_t i = 0; i < pm::Count(idle); ++i)
    {
        PoolRecord* record = pm::At<PoolRecord*>(idle, i);
        if (record == nullptr || record->prefab != prefab)
            continue;
        // The flags of the prefab the record was preloaded for, not of the record's position.
        const int32_t index = record->prefabIndex;
        if (Transform* instance = PoolRecord_Take(record))
        {
            // The switch-on comes before the placing, so code that runs on it still sees the pose
            // the instance was left with.
            ve::GameObject_SetActive(ve::Component_get_gameObject(instance), true);
            ve::Transform_set_position(instance, position);
            ve::Transform_set_rotation(instance, rotation);
            // Takes the instance out of the container to the scene root. The despawn functions do
            // not put it back, so from its second use on it comes from wherever it was last
            // parented.
            if (PoolFlag(self->useContainer, index))
                ve::Transform_set_parent(instance, nullptr);
            PoolAddActive(self, prefab, instance);
            return instance;
        }
        if (PoolFlag(self->allowGrowth, index))
        {
            // The clone goes straight into the active records and joins the idle ones when it is
            // despawned. So a prefab preloaded with 2 that once had 3 out has 3 to reuse
            // afterwards.
            auto* instance = PoolTransform(ve::Object_Instantiate(prefab, position, rotation));
            managed::Object* pooled = FindPooledObject(instance);
            if (PoolFlag(self->useContainer, index))
                ve::Transform_set_parent(instance, nullptr);
            if (pooled != nullptr)
            {
                IPooledObject_SetPoolPrefab(pooled, prefab);
                // A grown instance that only its timed life returns is marked, switched off and on
                // again as a reused one is, so its time runs and it comes back: left unmarked, it
                // never came back, and every effect spawned past the busiest moment made one more.
                // Other grown instances stay unmarked; their own ends (a hit, a fuse, a death)
                // return them.
                SpawnedObject* timed = ve::CastAs<SpawnedObject>(pooled);
                if (timed != nullptr && timed->lifetime > 0.0f)
                {
                    IPooledObject_MarkPooled(pooled);
                    ve::GameObject* object = ve::Component_get_gameObject(instance);
                    ve::GameObject_SetActive(object, false);
                    ve::GameObject_SetActive(object, true);
                }
            }
            else
                PoolLog(std::string(GamePlay::kPoolNoComponentText) + ": " + PoolObjectName(prefab));
            PoolAddActive(self, prefab, instance);
            return instance;
        }
    }
    return nullptr;
}

namespace
{
    // Parents the instance (world pose kept); an instance already under the parent is left alone.
    void PoolParent(Transform* instance, Transform* parent)
    {
        if (instance != nullptr && ve::Transform_get_parent(instance) != parent)
            ve::Transform_set_parent(instance, parent);
    }
}

// Passes the parent on even when it is null, so SpawnAt and SpawnAtOrigin bring a reused instance
// to the scene root. A bare Spawn of a prefab without the container flag leaves it under its last
// parent.
Transform* PrefabPool_SpawnUnder(PrefabPool* self, Transform* prefab, Vector3 position, Quaternion rotation, Transform* parent)
{
    Transform* instance = PrefabPool_Spawn(self, prefab, position, rotation);
    PoolParent(instance, parent);
    return instance;
}
Transform* PrefabPool_SpawnAt(PrefabPool* self, Transform* prefab, Vector3 position)
{
    return PrefabPool_SpawnUnder(self, prefab, position, ve::Quaternion_get_identity(), nullptr);
}
Transform* PrefabPool_SpawnAtOrigin(PrefabPool* self, Transform* prefab)
{
    return PrefabPool_SpawnUnder(self, prefab, Vector3{0.0f, 0.0f, 0.0f}, ve::Quaternion_get_identity(), nullptr);
}
Transform* PrefabPool_SpawnByKey(PrefabPool* self, managed::String* key, Vector3 position, Quaternion rotation)
{
    const int32_t index = PoolIndexOfKey(self, key);
    // The upper bound is tested against prefabs because the keys are a separate list, which may be
    // longer. An unknown key ends here as well, with index -1.
    if (index < 0 || index >= pm::Count(self->prefabs))
        return nullptr;
    return PrefabPool_Spawn(self, PoolIndexedPrefab(self, index), position, rotation);
}
Transform* PrefabPool_SpawnUnderByKey(PrefabPool* self, managed::String* key, Vector3 position, Quaternion rotation, Transform* parent)
{
    Transform* instance = PrefabPool_SpawnByKey(self, key, position, rotation);
    PoolParent(instance, parent);
    return instance;
}
// Goes through the plain spawn, so unlike PrefabPool_SpawnAt it does not clear the parent of a
// reused instance.
Transform* PrefabPool_SpawnByKeyAt(PrefabPool* self, managed::String* key, Vector3 position)
{
    return PrefabPool_SpawnByKey(self, key, position, ve::Quaternion_get_identity());
}
Transform* PrefabPool_SpawnByKeyAtOrigin(PrefabPool* self, managed::String* key)
{
    return PrefabPool_SpawnByKey(self, key, Vector3{0.0f, 0.0f, 0.0f}, ve::Quaternion_get_identity());
}
Transform* PrefabPool_SpawnById(PrefabPool* self, int32_t id, Vector3 position, Quaternion rotation)
{
    // The id is a value to look up, not a position: id 2 is the entry that holds 2, wherever it
    // stands in the list.
    const int32_t index = pm::IndexOf<int32_t>(self->ids, id);
    if (index < 0 || index >= pm::Count(self->prefabs))
        return nullptr;
    return PrefabPool_Spawn(self, PoolIndexedPrefab(self, index), position, rotation);
}
Transform* PrefabPool_SpawnUnderById(PrefabPool* self, int32_t id, Vector3 position, Quaternion rotation, Transform* parent)
{
    Transform* instance = PrefabPool_SpawnById(self, id, position, rotation);
    PoolParent(instance, parent);
    return instance;
}
// Leaves the parent as Spawn left it, like the variant by key. PoolExerciser spawns its instances
// through this one.
Transform* PrefabPool_SpawnByIdAt(PrefabPool* self, int32_t id, Vector3 position)
{
    return PrefabPool_SpawnById(self, id, position, ve::Quaternion_get_identity());
}
Transform* PrefabPool_SpawnByIdAtOrigin(PrefabPool* self, int32_t id)
{
    return PrefabPool_SpawnById(self, id, Vector3{0.0f, 0.0f, 0.0f}, ve::Quaternion_get_identity());
}

// Returns the instance to the idle record of the given prefab. The prefab chooses only the target;
// the instance itself is looked for in all active records. A null prefab is left to DespawnAny and
// an unregistered one to the search, and a destroyed instance is ignored.
void PrefabPool_Despawn(PrefabPool* self, Transform* instance, Transform* prefab, bool keepActiveEntry)
{
    if (!pm::Exists(instance))
        return;
    if (prefab == nullptr)
    {
        // This cannot go round in circles, as DespawnAny calls back here only with a live prefab.
        PrefabPool_DespawnAny(self, instance, false);
        return;
    }
    if (pm::IndexOf<Transform*>(self->prefabs, prefab) < 0)
    {
        PoolLog(GamePlay::kPoolUnknownPrefabText + PoolObjectName(instance));
        PrefabPool_DespawnSearch(self, instance, false);
        return;
    }
    managed::ListObject* active = PoolRecords(self->activeRecords);
    managed::ListObject* idle = PoolRecords(self->idleRecords);
    for (int32_t i = 0; i < pm::Count(active); ++i)
    {
        PoolRecord* record = pm::At<PoolRecord*>(active, i);
        const int32_t at = record != nullptr ? pm::IndexOf<Transform*>(record->instances, instance) : -1;
        if (at < 0)
            continue;
        // DespawnAll walks this same list by index and clears it afterwards, so it asks for the
        // entry to stay. Removing it during that walk would move the next instance into a slot
        // already visited, and it would be skipped.
        if (!keepActiveEntry)
            pm::RemoveAt(record->instances, at);
        ve::GameObject_SetActive(ve::Component_get_gameObject(instance), false);
        if (PoolRecord* target = PoolFindRecord(idle, prefab))
        {
            PoolRecord_Add(target, instance);
            return;
        }
    }
    // Reached for instance when the same object is despawned twice. No active record holds it any
    // more, so the search only switches it off, and it does not enter the idle record a second
    // time.
    PrefabPool_DespawnSearch(self, instance, false);
}

// Asks the instance's pooled component for its prefab and takes the direct way with it. An object
// without such a component, or whose prefab is unset or destroyed, goes to the search.
void PrefabPool_DespawnAny(PrefabPool* self, Transform* instance, bool keepActiveEntry)
{
    if (!pm::Exists(instance))
        return;
    managed::Object* pooled = FindPooledObject(instance);
    Transform* prefab = pooled != nullptr ? IPooledObject_GetPoolPrefab(pooled) : nullptr;
    if (pm::Exists(prefab))
        PrefabPool_Despawn(self, instance, prefab, keepActiveEntry);
    else
        PrefabPool_DespawnSearch(self, instance, keepActiveEntry);
}

// The fallback when the prefab is not known from the instance: the active record that holds the
// instance tells which prefab it belongs to, and so which idle record it goes back to.
void PrefabPool_DespawnSearch(PrefabPool* self, Transform* instance, bool keepActiveEntry)
{
    if (!pm::Exists(instance))
        return;
    PoolLog(GamePlay::kPoolSearchText + PoolObjectName(instance));
    managed::ListObject* active = PoolRecords(self->activeRecords);
    managed::ListObject* idle = PoolRecords(self->idleRecords);
    for (int32_t i = 0; i < pm::Count(active); ++i)
    {
        PoolRecord* record = pm::At<PoolRecord*>(active, i);
        if (record == nullptr || !PoolRecord_Contains(record, instance))
            continue;
        if (!keepActiveEntry)
            PoolRecord_Remove(record, instance);
        if (PoolRecord* target = PoolFindRecord(idle, record->prefab))
        {
            PoolRecord_Add(target, instance);
            ve::GameObject_SetActive(ve::Component_get_gameObject(instance), false);
            return;
        }
    }
    // An object that no active record holds is still switched off, so it leaves play, but it is
    // not kept for reuse.
    ve::GameObject_SetActive(ve::Component_get_gameObject(instance), false);
}

// The wait runs as a coroutine of the pool, not of the instance, so DespawnAll can cancel it with
// the pool's other coroutines. The prefab is looked up when the delay has passed.
void PrefabPool_DespawnAfter(PrefabPool* self, Transform* instance, float delay)
{
    if (!pm::Exists(instance))
        return;
    (void)ve::MonoBehaviour_StartCoroutine(self, PoolDespawnLater(self, instance, nullptr, false, delay).Get());
}
// Differs from the overload above in that the caller names the prefab now, and the despawn then
// uses it instead of asking the instance.
void PrefabPool_DespawnAfter(PrefabPool* self, Transform* instance, Transform* prefab, float delay)
{
    if (!pm::Exists(instance))
        return;
    (void)ve::MonoBehaviour_StartCoroutine(self, PoolDespawnLater(self, instance, prefab, true, delay).Get());
}
namespace
{
    // InstanceMethod takes a function as its template argument, and PrefabPool_DespawnAfter alone
    // would be ambiguous between its two overloads. These wrappers give each one a name of its
    // own.
    void PoolDespawnAfterAny(PrefabPool* self, Transform* instance, float delay) { PrefabPool_DespawnAfter(self, instance, delay); }
    void PoolDespawnAfterPrefab(PrefabPool* self, Transform* instance, Transform* prefab, float delay)
    {
        PrefabPool_DespawnAfter(self, instance, prefab, delay);
    }
}

void PrefabPool_DespawnAll(PrefabPool* self)
{
    // Timed despawns still waiting are cancelled first. Otherwise one could run out later and take
    // away an instance that had been spawned again in the meantime.
    ve::MonoBehaviour_StopAllCoroutines(self);
    managed::ListObject* active = PoolRecords(self->activeRecords);
    for (int32_t i = 0; i < pm::Count(active); ++i)
    {
        PoolRecord* record = pm::At<PoolRecord*>(active, i);
        if (record == nullptr || PoolRecord_Count(record) == 0)
            continue;
        for (int32_t k = 0; k < PoolRecord_Count(record); ++k)
        {
            Transform* instance = pm::At<Transform*>(record->instances, k);
            if (pm::Exists(instance))
                PrefabPool_DespawnAny(self, instance, true);
        }
        // Drops the entries the loop asked to keep, together with those of instances destroyed
        // elsewhere, which the loop passed over.
        PoolRecord_Clear(record);
    }
}

// Destroys the clones of both lists, idle and active, and empties the lists. The registered
// prefabs stay, but Spawn returns null until Preload or PreloadAll has made records again.
void PrefabPool_DestroyAll(PrefabPool* self)
{
    // Holds the addresses of the two fields, so that a list PoolRecords has to make ends up in the
    // pool itself.
    for (managed::ListObject** list : {&self->idleRecords, &self->activeRecords})
    {
        managed::ListObject* records = PoolRecords(*list);
        for (int32_t i = 0; i < pm::Count(records); ++i)
        {
            PoolRecord* record = pm::At<PoolRecord*>(records, i);
            if (record == nullptr)
                continue;
            for (int32_t k = 0; k < PoolRecord_Count(record); ++k)
            {
                Transform* instance = pm::At<Transform*>(record->instances, k);
                // Destruction takes effect at once, so an instance listed a second time fails this
                // test and is passed over.
                if (pm::Exists(instance))
                    ve::Object_DestroyImmediate(ve::Component_get_gameObject(instance));
            }
            PoolRecord_Clear(record);
        }
        pm::Clear(records);
    }
}

// ---- The service record's members ----
namespace
{
    // The kind number given to PoolServiceRemoveLive is an index into this table, so the order
    // matters to its callers: 0 is HealthPickup, 1 AmmoPickup, 2 EffectPickup.
    const char* const kPoolRemovableKinds[3] = {"HealthPickup", "AmmoPickup", "EffectPickup"};

    // The services deal in game objects while the pool works with transforms, so this converts on
    // the way in and out. Without a pool, a live prefab or a free instance the result is null.
    ve::GameObject* PoolServiceSpawn(ve::GameObject* prefab)
    {
        PrefabPool* pool = PrefabPoolInstance();
        if (pool == nullptr || !pm::Exists(prefab))
            return nullptr;
        return PoolObjectOf(PrefabPool_SpawnAtOrigin(pool, ve::GameObject_get_transform(prefab)));
    }
    ve::GameObject* PoolServiceSpawnAt(ve::GameObject* prefab, const Vector3& position)
    {
        PrefabPool* pool = PrefabPoolInstance();
        if (pool == nullptr || !pm::Exists(prefab))
            return nullptr;
        return PoolObjectOf(PrefabPool_SpawnAt(pool, ve::GameObject_get_transform(prefab), position));
    }
    void PoolServiceDespawn(ve::GameObject* instance)
    {
        PrefabPool* pool = PrefabPoolInstance();
        if (pool != nullptr && pm::Exists(instance))
            PrefabPool_DespawnAny(pool, ve::GameObject_get_transform(instance), false);
    }
    void PoolServiceDespawnAll()
    {
        if (PrefabPool* pool = PrefabPoolInstance())
            PrefabPool_DespawnAll(pool);
    }
    // Every live object of one of the pick-up kinds the in-place restart clears, through its
    // removal (Actor's Despawn; a kind not built into the game has none).
    void PoolServiceRemoveLive(int32_t kind)
    {
        if (kind < 0 || kind > 2)
            return;
        // The class is looked up by name at run time, so this code needs no header of the pick-up
        // kinds.
        managed::Class* klass = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", kPoolRemovableKinds[kind]);
        if (klass == nullptr)
            return;
        managed::Array* live = ve::Object_FindObjectsOfType(managed::ClassGetSystemType(klass));
        const size_t count = managed::ArrayGetLengthOrZero(live);
        for (size_t i = 0; i < count; ++i)
        {
            auto* object = reinterpret_cast<ve::Object*>(managed::ArrayGetRef(live, i));
            // Tested for each object in turn, because removing one actor may have destroyed
            // another that is still in the array.
            if (Actor* actor = ve::CastAs<Actor>(object); pm::Exists(actor))
                Actor_CallDespawn(actor);
        }
    }
    // Callers hold actors as plain behaviours. A destroyed one, or one that is not an Actor, gives
    // null here, and the functions below then answer with null or false, or set nothing.
    Actor* PoolServiceActor(ve::MonoBehaviour* behaviour) { return pm::Exists(behaviour) ? ve::CastAs<Actor>(behaviour) : nullptr; }
    managed::String* PoolServiceActorKey(ve::MonoBehaviour* behaviour)
    {
        Actor* actor = PoolServiceActor(behaviour);
        return actor != nullptr ? actor->passKey : nullptr;
    }
    bool PoolServiceActorTaken(ve::MonoBehaviour* behaviour)
    {
        Actor* actor = PoolServiceActor(behaviour);
        return actor != nullptr && actor->taken;
    }
    void PoolServiceSetActorTaken(ve::MonoBehaviour* behaviour, bool taken)
    {
        if (Actor* actor = PoolServiceActor(behaviour))
            actor->taken = taken;
    }
    ve::MonoBehaviour* PoolServiceActorOf(ve::Component* component)
    {
        return pm::Exists(component) ? ve::Component_GetComponent<Actor>(component) : nullptr;
    }
    // Searches from the collider's object up through its parents, so a collider on a child part
    // still leads to its actor. PoolServiceActorOf looks on the component's own object only.
    ve::MonoBehaviour* PoolServiceParentActorOf(ve::Component* collider)
    {
        return pm::Exists(collider) ? ve::Component_GetComponentInParent<Actor>(collider) : nullptr;
    }
    managed::Array* PoolServiceActorMarkers(ve::MonoBehaviour* behaviour)
    {
        Actor* actor = PoolServiceActor(behaviour);
        return actor != nullptr ? actor->markerChildren : nullptr;
    }
}

// Fills in this library's share of the service record, through which callers reach the pool and
// the actors. The pool functions look up the pool on each call, so the record can be filled before
// a pool exists.
void FillPoolServices(GameServices& services)
{
    services.prefabPoolSpawn = &PoolServiceSpawn;
    services.prefabPoolSpawnAt = &PoolServiceSpawnAt;
    services.prefabPoolDespawn = &PoolServiceDespawn;
    services.prefabPoolDespawnAll = &PoolServiceDespawnAll;
    services.spawnedObjectRemoveLive = &PoolServiceRemoveLive;
    services.getActorKey = &PoolServiceActorKey;
    services.getActorTaken = &PoolServiceActorTaken;
    services.setActorTaken = &PoolServiceSetActorTaken;
    services.getActorMarkerChildren = &PoolServiceActorMarkers;
    services.getActorOf = &PoolServiceActorOf;
    services.getParentActorOf = &PoolServiceParentActorOf;
}

void DeclarePrefabPoolClasses(managed::Image* image)
{
    using namespace managed;
    // For the two record lists, which refer to clones made at run time and so are kept out of the
    // serialized data.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    Class* transform = ClassOf<Transform>();

    auto pool = DeclareClass<PrefabPool>(image, "", "PrefabPool", ClassOf<ve::MonoBehaviour>());
    // The record class is nested in the pool's, so the pool has to be declared first. The idle and
    // active fields below need the record class in turn for their list type.
    auto record = DeclareClass<PoolRecord>(image, "", "PoolRecord", nullptr, kClassNestedPublic, pool.Get());
    record.Field("prefab", &PoolRecord::prefab);
    record.FieldOf("instances", &PoolRecord::instances, TypeRef{pm::ListClassOf(transform)});
    record.Field("prefabIndex", &PoolRecord::prefabIndex);
    DeclareSingletonMembers(pool, false);
    // In C++ these fields are list pointers without an element type, so the full list class is
    // named here. It has to agree with the lists the constructor makes, as At reads the elements
    // without a type check.
    pool.FieldOf("prefabs", &PrefabPool::prefabs, TypeRef{pm::ListClassOf(transform)});
    pool.FieldOf("preloadCounts", &PrefabPool::preloadCounts, TypeRef{pm::ListClassOf(pm::Int32Class())});
    pool.FieldOf("keys", &PrefabPool::keys, TypeRef{pm::ListClassOf(pm::StringClass())});
    pool.FieldOf("ids", &PrefabPool::ids, TypeRef{pm::ListClassOf(pm::Int32Class())});
    pool.FieldOf("useContainer", &PrefabPool::useContainer, TypeRef{pm::ListClassOf(pm::BooleanClass())});
    pool.FieldOf("allowGrowth", &PrefabPool::allowGrowth, TypeRef{pm::ListClassOf(pm::BooleanClass())});
    pool.FieldOf("deferPreload", &PrefabPool::deferPreload, TypeRef{pm::ListClassOf(pm::BooleanClass())});
    pool.FieldOf("idleRecords", &PrefabPool::idleRecords, TypeRef{pm::ListClassOf(record.Get())}, kState);
    pool.FieldOf("activeRecords", &PrefabPool::activeRecords, TypeRef{pm::ListClassOf(record.Get())}, kState);
    pool.InstanceMethod<&PrefabPool_ctor>(".ctor");
    pool.InstanceMethod<&PrefabPool_Awake>("Awake", kMethodPrivate);
    pool.InstanceMethod<&PrefabPool_RegisterPrefab>("RegisterPrefab");
    pool.InstanceMethod<&PrefabPool_Preload>("Preload");
    pool.InstanceMethod<&PrefabPool_PreloadAll>("PreloadAll");
    pool.InstanceMethod<&PrefabPool_Spawn>("Spawn");
    pool.InstanceMethod<&PrefabPool_SpawnUnder>("SpawnUnder");
    pool.InstanceMethod<&PrefabPool_SpawnAt>("SpawnAt");
    pool.InstanceMethod<&PrefabPool_SpawnAtOrigin>("SpawnAtOrigin");
    pool.InstanceMethod<&PrefabPool_SpawnByKey>("SpawnByKey");
    pool.InstanceMethod<&PrefabPool_SpawnUnderByKey>("SpawnUnderByKey");
    pool.InstanceMethod<&PrefabPool_SpawnByKeyAt>("SpawnByKeyAt");
    pool.InstanceMethod<&PrefabPool_SpawnByKeyAtOrigin>("SpawnByKeyAtOrigin");
    pool.InstanceMethod<&PrefabPool_SpawnById>("SpawnById");
    pool.InstanceMethod<&PrefabPool_SpawnUnderById>("SpawnUnderById");
    pool.InstanceMethod<&PrefabPool_SpawnByIdAt>("SpawnByIdAt");
    pool.InstanceMethod<&PrefabPool_SpawnByIdAtOrigin>("SpawnByIdAtOrigin");
    pool.InstanceMethod<&PrefabPool_Despawn>("Despawn");
    pool.InstanceMethod<&PrefabPool_DespawnAny>("DespawnAny");
    pool.InstanceMethod<&PrefabPool_DespawnSearch>("DespawnSearch");
    // Both wrappers are declared under one managed name, and the overloads are told apart by their
    // parameters: instance and delay, or instance, prefab and delay.
    pool.InstanceMethod<&PoolDespawnAfterAny>("DespawnAfter");
    pool.InstanceMethod<&PoolDespawnAfterPrefab>("DespawnAfter");
    pool.InstanceMethod<&PrefabPool_DespawnAll>("DespawnAll");
    pool.InstanceMethod<&PrefabPool_DestroyAll>("DestroyAll");
}
