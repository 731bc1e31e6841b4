/*
 * Unloads the loaded objects that cannot be reached from the roots, working on a snapshot of the
 * object table. Each object gets a record whose index serves as its handle in the id map and both
 * queues, so the record list must reach its final order before the map is built. Marking then
 * follows references outward: native ones go through MarkInstanceID, and managed ones go through a
 * liveness walk whose reported objects arrive at that same method. Records still unmarked at the
 * end are unloaded by instance id. The state of a pass lives in one UnusedAssetPass, and objects
 * must not be loaded or destroyed while it marks.
 */
#include "Runtime/Misc/Assets/UnusedAssetCollection.h"

#include <chrono>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Assets/AssetsServices.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingServices.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Utilities/hash_map.h"

namespace
{
    // One 32-bit word holds the runtime type index in bits 0 to 28 and three flags in bits 29 to
    // 31. An index above 536870911 would spill into the flags, which is why it is masked when the
    // record is made.
    enum : uint32_t
    {
        kRecordTypeIndexMask = (1u << 29) - 1,
        kRecordMarked = 1u << 29,
        kRecordPersistent = 1u << 30,
        kRecordKeep = 1u << 31,
    };
    // A single bit (bit 5) of the hide flags, so it is tested with a mask and may be combined with
    // others.
    constexpr int kHideFlagDontUnload = 32;
    // Slots 0 to 23 are visited as roots; a manager in a later slot survives only if something
    // else marks it.
    constexpr int kCollectedManagerSlots = 24;

    struct UnusedAssetRecord
    {
        // Raw pointer taken when the snapshot is made and not refreshed: the object has to stay
        // alive until DeleteUnmarkedObjects has read its id.
        Object* object;
        uint32_t flags;
    };

    // Types whose references keep nothing alive (the type registry's weak-references attribute):
    // marked, never scanned. The resource manager is one: listing an asset by path does not keep it
    // loaded.
    bool IsNoScanType(const TypeRecord* type) { return gWeakReferencesAttribute.HasType(type); }

    double MillisecondsSince(std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
}

// Everything one pass builds on entry and frees on exit.
struct UnusedAssetPass
{
    // Elements are addressed by index and not by pointer, because removing scene objects moves
    // records and appending may reallocate the list.
    dynamic_array<UnusedAssetRecord> records{kMemGarbageCollector};
    // Instance id to record index, for the records that were unmarked when the map was built.
    // Entries stay in place once marked, so a lookup must also test the mark.
    hash_map<int32_t, uint32_t> candidates{kMemGarbageCollector};
    // Roots that need a scan. Entries are not popped: rootQueueLeft counts those still to do, and
    // they are taken from the end towards the front.
    dynamic_array<uint32_t> rootQueue{kMemDynamicArray};
    size_t rootQueueLeft = 0;
    // Marked records waiting for their scan, used as a stack. Keeping the work here and not in
    // recursive calls means a long reference chain cannot exhaust the call stack.
    dynamic_array<uint32_t> pending{kMemGarbageCollector};
    // Set only while MarkObjects runs, and null throughout if there is no managed heap to walk;
    // users must test it.
    ScriptingLivenessState* liveness = nullptr;

    bool IsMarked(uint32_t index) const { return (records[index].flags & kRecordMarked) != 0; }
    // Sets the marked bit; answers whether the record is to be scanned.
    bool Mark(uint32_t index)
    {
        // The bit is set before the scan, which ends reference cycles: if A refers to B and B back
        // to A, the second visit to A finds it marked and queues nothing.
        records[index].flags |= kRecordMarked;
        return !IsNoScanType(records[index].object->GetType());
    }
    void MarkAsRoot(uint32_t index)
    {
        if (Mark(index))
            rootQueue.push_back(index);
    }
    // The candidate index of an id not marked yet, or -1.
    int64_t UnmarkedCandidate(int32_t instanceID) const
    {
        // Id 0 is the null reference, so it is turned away before the lookup.
        if (instanceID == 0)
            return -1;
        auto found = candidates.find(instanceID);
        if (found == candidates.end() || IsMarked(found->second))
            return -1;
        // The 64-bit result holds the whole uint32_t index range and still leaves -1 free for
        // "none".
        return found->second;
    }
};

namespace
{
    // The managed-heap walk's state: engine-object classes pass, their native objects get marked.
    struct LivenessMarking
    {
        ScriptingClassPtr engineObjectClass;
        GenericSlowGarbageCollector* marker;
    };

    // The filter given to the liveness walk: accepts the engine's managed object class itself and
    // everything derived from it.
    bool IsEngineObjectClass(ScriptingClassPtr klass, void* state)
    {
        const ScriptingClassPtr engineObject = static_cast<const LivenessMarking*>(state)->engineObjectClass;
        return klass == engineObject || ScriptingClassIsSubclassOf(klass, engineObject);
    }
}

namespace
{
    void WalkFromHeldManagedObject(ScriptingObjectPtr object, void* liveness)
    {
        // The untyped argument is the liveness state that ScanRecord hands to
        // visitHeldManagedObjects; the two casts must agree.
        ScriptingLivenessFromRoot(static_cast<ScriptingLivenessState*>(liveness), object);
    }
}

void GenericSlowGarbageCollector::MarkInstanceID(int32_t instanceID)
{
    const int64_t index = m_Pass.UnmarkedCandidate(instanceID);
    if (index < 0)
        return;
    if (m_Pass.Mark(uint32_t(index)))
        m_Pass.pending.push_back(uint32_t(index));
}

// Called by the remap transfer for each reference it meets. Returning the id unchanged makes the
// remapping leave the object as it was, so the transfer serves purely as a way to enumerate
// references.
int32_t GenericSlowGarbageCollector::operator()(int32_t instanceID, uint32_t)
{
    MarkInstanceID(instanceID);
    return instanceID;
}

// Takes one root at a time and drains everything it leads to before the next, which keeps the
// pending stack short. Marks made before the call, by the extra-root callbacks and the walk from
// statics, already sit in pending and are drained along with the first root, or by the tail of the
// loop when there are no roots.
void GenericSlowGarbageCollector::ProcessQueues()
{
    for (;;)
    {
        if (m_Pass.rootQueueLeft > 0)
        {
            ScanRecord(m_Pass.rootQueue[--m_Pass.rootQueueLeft]);
            while (!m_Pass.pending.empty())
            {
                const uint32_t index = m_Pass.pending.back();
                // Popped before the scan, since ScanRecord pushes onto the same stack.
                m_Pass.pending.pop_back();
                ScanRecord(index);
            }
            continue;
        }
        if (m_Pass.pending.empty())
            return;
        const uint32_t index = m_Pass.pending.back();
        m_Pass.pending.pop_back();
        ScanRecord(index);
    }
}

// Marks what one record refers to. The special cases compare exact types, so a class derived from
// Transform takes the generic transfer at the end, while the MonoBehaviour test also accepts
// derived types.
void GenericSlowGarbageCollector::ScanRecord(uint32_t index)
{
    Object& object = *m_Pass.records[index].object;
    const bool persistent = (m_Pass.records[index].flags & kRecordPersistent) != 0;
    const TypeRecord* type = object.GetType();
    if (type == TYPEOF(GameObject))
    {
        // A persistent hierarchy is kept or dropped as a whole. A reference to a child game object
        // marks its transform, that marks the parent transform, and that in turn marks the
        // parent's game object with its other components.
        if (persistent)
        {
            GameObject& gameObject = static_cast<GameObject&>(object);
            for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
                MarkInstanceID(gameObject.GetComponentPtrAtIndex(i)->GetInstanceID());
        }
        return;
    }
    if (type == TYPEOF(Transform))
    {
        Transform& transform = static_cast<Transform&>(object);
        if (persistent && transform.GetGameObjectPtr() != nullptr)
            MarkInstanceID(transform.GetGameObjectPtr()->GetInstanceID());
        for (size_t i = 0; i < transform.GetChildCount(); ++i)
            MarkInstanceID(transform.GetChild(i).GetInstanceID());
        if (transform.GetParent() != nullptr)
            MarkInstanceID(transform.GetParent()->GetInstanceID());
        return;
    }
    if (object.Is(TYPEOF(MonoBehaviour)))
    {
        Component& behaviour = static_cast<Component&>(object);
        if (persistent && behaviour.GetGameObjectPtr() != nullptr)
            MarkInstanceID(behaviour.GetGameObjectPtr()->GetInstanceID());
        // Keeps the script asset loaded for as long as an instance of it is. An id of 0 is ignored
        // by MarkInstanceID.
        if (GetAssetsServices().getScriptAssetID != nullptr)
            MarkInstanceID(GetAssetsServices().getScriptAssetID(behaviour));
        // Its fields are managed: the walk from its managed object, and from what it holds through
        // handles, finds what it references.
        if (m_Pass.liveness == nullptr)
            return;
        // A behaviour may have no managed object at the moment; there is then nothing to start
        // this walk from.
        if (object.GetCachedScriptingObject() != nullptr)
            ScriptingLivenessFromRoot(m_Pass.liveness, object.GetCachedScriptingObject());
        if (GetAssetsServices().visitHeldManagedObjects != nullptr)
            GetAssetsServices().visitHeldManagedObjects(behaviour, &WalkFromHeldManagedObject, m_Pass.liveness);
        return;
    }
    // Every other type is covered by its own serialized fields: the transfer passes each object
    // reference to operator() above.
    PPtrRemapTransfer transfer(0, false);
    transfer.SetGenerateIDFunctor(this);
    object.TransferRemapPPtrs(transfer);
}

namespace
{
    void MarkReportedManagedObject(ScriptingObjectPtr object, void* state)
    {
        // Brings a managed find back to the native side: the object's instance id is marked like
        // any other reference, and its record is scanned later from the pending stack.
        static_cast<LivenessMarking*>(state)->marker->MarkInstanceID(ScriptingObjectGetInstanceID(object));
    }

    // The records of every registered object with their flags.
    void FindLiveObjects(UnusedAssetPass& pass)
    {
        std::vector<Object*> objects;
        // Raw pointers are collected first and turned into records afterwards, so the list can be
        // reserved at its exact size.
        Object::CollectObjectsOfType(TYPEOF(Object), objects, false);
        // Sized once; should the reservation fail, the list grows as records are appended.
        (void)pass.records.reserve(objects.size());
        for (Object* object : objects)
        {
            uint32_t flags = object->GetRuntimeTypeIndex() & kRecordTypeIndexMask;
            if (object->IsPersistent())
                flags |= kRecordPersistent;
            if ((object->GetHideFlags() & kHideFlagDontUnload) != 0)
                flags |= kRecordKeep;
            pass.records.push_back(UnusedAssetRecord{object, flags});
        }
    }

    // Scene objects leave the records (their components are the roots); every other record stays a
    // candidate, a root when flagged to stay loaded.
    void SelectRootsAndCandidates(UnusedAssetPass& pass)
    {
        size_t i = 0;
        while (i < pass.records.size())
        {
            Object& object = *pass.records[i].object;
            const bool persistent = (pass.records[i].flags & kRecordPersistent) != 0;
            const TypeRecord* type = object.GetType();
            // Leaving the records also means these objects can never be unloaded by this pass,
            // since only records are considered for deletion.
            if (!persistent && (type == TYPEOF(GameObject) || type == TYPEOF(Transform)))
            {
                // The last record fills the gap and i stays put, so the moved record is examined
                // next. With [A, B, C] and B removed, C lands at index 1 and is looked at there.
                // Records before i are not touched again, so an index given to MarkAsRoot stays
                // valid.
                pass.records[i] = pass.records.back();
                pass.records.pop_back();
                continue;
            }
            bool root = (pass.records[i].flags & kRecordKeep) != 0;
            if (!persistent && object.Is(TYPEOF(Component)))
            {
                const bool behaviour = object.Is(TYPEOF(MonoBehaviour));
                // A scene component is a root, except a MonoBehaviour without a game object, which
                // must be referenced or flagged to survive. Other non-persistent objects, such as
                // a texture created at run time, are roots only through the keep flag.
                root = root || !behaviour || static_cast<Component&>(object).GetGameObjectPtr() != nullptr;
            }
            if (root)
                pass.MarkAsRoot(uint32_t(i));
            ++i;
        }
    }

    // Runs after SelectRootsAndCandidates because it stores final indices. Roots are left out: a
    // reference to one finds no candidate and is dropped, which is right since the root is already
    // marked and queued if it needs a scan.
    void CreateObjectMapping(UnusedAssetPass& pass)
    {
        // Sized once; should the reservation fail, the map grows as candidates are inserted.
        (void)pass.candidates.reserve(pass.records.size() * 2);
        for (size_t i = 0; i < pass.records.size(); ++i)
        {
            if (!pass.IsMarked(uint32_t(i)))
                pass.candidates.insert(pass.records[i].object->GetInstanceID(), uint32_t(i));
        }
    }

    void MarkObjects(UnusedAssetPass& pass)
    {
        for (int slot = 0; slot < kCollectedManagerSlots; ++slot)
        {
            if (GameManager* manager = GetManagerInSlot(slot))
            {
                // Gives -1 for a manager that is already a root through its keep flag, so it is
                // not queued twice.
                const int64_t index = pass.UnmarkedCandidate(manager->GetInstanceID());
                if (index >= 0)
                    pass.MarkAsRoot(uint32_t(index));
            }
        }
        // Set once the last root is queued. From here on marks go through MarkInstanceID into
        // pending, and a root appended later would not be counted.
        pass.rootQueueLeft = pass.rootQueue.size();

        GenericSlowGarbageCollector marker(pass);
        // The liveness state keeps a pointer to this local and to the marker, so both must outlive
        // ScriptingLivenessEnd.
        LivenessMarking liveness{nullptr, &marker};
        if (GetScriptingServices().getCoreMember != nullptr)
            liveness.engineObjectClass = static_cast<ScriptingClassPtr>(GetScriptingServices().getCoreMember(kCoreEngineObjectClass));
        // Without the engine's managed object class there is no managed heap to walk.
        if (liveness.engineObjectClass != nullptr)
            pass.liveness = ScriptingLivenessBegin(&IsEngineObjectClass, &MarkReportedManagedObject, &liveness);
        // Subscribers mark through the marker, so they can add only objects that have a record and
        // are not marked yet; other ids are ignored.
        GetGlobalCallbacks().onCollectUnusedAssetRoots.Invoke(marker);
        if (pass.liveness != nullptr)
            ScriptingLivenessFromStatics(pass.liveness);
        // Has to come before ScriptingLivenessEnd, because scanning a MonoBehaviour starts further
        // walks on the same state.
        marker.ProcessQueues();
        if (pass.liveness != nullptr)
            ScriptingLivenessEnd(pass.liveness);
        pass.liveness = nullptr;
    }

    // Gathers ids first and acts on them afterwards. Disabling a script may run code that removes
    // other objects, so each id is looked up again and one that is no longer registered is
    // skipped.
    void DeleteUnmarkedObjects(UnusedAssetPass& pass)
    {
        dynamic_array<int32_t> unmarked(kMemGarbageCollector);
        dynamic_array<int32_t> scripts(kMemGarbageCollector);
        for (size_t i = 0; i < pass.records.size(); ++i)
        {
            if (pass.IsMarked(uint32_t(i)))
                continue;
            Object& object = *pass.records[i].object;
            unmarked.push_back(object.GetInstanceID());
            if (object.Is(TYPEOF(MonoBehaviour)))
                scripts.push_back(object.GetInstanceID());
        }
        const AssetsServices& services = GetAssetsServices();
        // All unmarked scripts are disabled before the first object is deleted, so they can still
        // reach each other and their assets at that point.
        if (services.disableScript != nullptr)
        {
            for (int32_t id : scripts)
            {
                if (Object* script = FindRegisteredObject(id))
                    services.disableScript(*script);
            }
        }
        if (services.deleteObjectsByInstanceID != nullptr)
        {
            services.deleteObjectsByInstanceID(unmarked.data(), unmarked.size());
            return;
        }
        // Game objects go last: until then they still list their components.
        for (int round = 0; round < 2; ++round)
        {
            for (int32_t id : unmarked)
            {
                Object* object = FindRegisteredObject(id);
                // Round 0 takes everything that is not a game object, round 1 only the game
                // objects.
                if (object != nullptr && object->Is(TYPEOF(GameObject)) == (round == 1))
                    UnloadEngineObject(object);
            }
        }
    }
}

void CollectUnusedAssets()
{
    const auto start = std::chrono::steady_clock::now();
    UnusedAssetPass pass;

    auto phase = std::chrono::steady_clock::now();
    FindLiveObjects(pass);
    // Taken before marking as the reference for both the load check and the number reported as
    // unloaded.
    const size_t countBefore = GetRegisteredObjectCount();
    const double findMs = MillisecondsSince(phase);

    // Not timed separately: its cost shows up only in the total, so the four phase times add up to
    // less than that.
    SelectRootsAndCandidates(pass);
    phase = std::chrono::steady_clock::now();
    CreateObjectMapping(pass);
    const double mappingMs = MillisecondsSince(phase);

    phase = std::chrono::steady_clock::now();
    MarkObjects(pass);
    const double markMs = MillisecondsSince(phase);

    // Marking must not load anything. The pass still goes on after the error; an object loaded
    // meanwhile has no record and so is not deleted here.
    if (GetRegisteredObjectCount() != countBefore)
        ErrorString("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.");

    phase = std::chrono::steady_clock::now();
    DeleteUnmarkedObjects(pass);
    const double deleteMs = MillisecondsSince(phase);

    const size_t countAfter = GetRegisteredObjectCount();
    LogPrintf("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n", int(countBefore - countAfter), int(countAfter));
    LogPrintf("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n",
              MillisecondsSince(start), findMs, mappingMs, markMs, deleteMs);
}
