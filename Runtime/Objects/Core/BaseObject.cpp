#include "Runtime/Objects/Core/BaseObject.h"

#include <algorithm>
#include <atomic>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/ObjectPersistence.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Utilities/hash_map.h"

// ---------------------------------------------------------------------------------------------
// Global state

namespace
{
    enum { kPerTypeSetCount = kMaxRuntimeTypeCount };
    // The instance id map starts this large, so that loading scenes does not rebuild it.
    const size_t kInstanceIDMapBuckets = 262144;

    // The per-type sets are maps to a byte that is not used.
    typedef hash_map<Object*, uint8_t> ObjectSet;

    // Instance ids step by two, and a load, a clone or a scene registers a run of consecutive ids that
    // are then looked up again in the same order. Runs of 16 consecutive ids share one mixed home
    // region of 16 neighbouring buckets (four cache lines), so such a pass touches a region once; the
    // regions themselves are spread over the table, and an erased or overfull run is never longer
    // than a region.
    struct InstanceIDRegionHash
    {
        uint32_t operator()(int32_t instanceID) const
        {
            const uint32_t sequence = uint32_t(instanceID) >> 1;
            // The map takes the home bucket from the bits above the two lowest.
            return ((hash_map_detail::Mix32(sequence >> 4) << 4) | (sequence & 15u)) << 2;
        }
    };

    const uint32_t kPresenceBitLimit = 1u << 24;
    const uint32_t kPresenceChunkBits = 1u << 16;
    const uint32_t kPresenceChunkWords = kPresenceChunkBits / 64;
    const uint32_t kPresenceChunkCount = kPresenceBitLimit / kPresenceChunkBits;

    // One bit per positive id below kPresenceBitLimit, set while an object is registered under it:
    // loading asks about many ids that are not registered, and the bit answers those without the
    // lock or a probe into the large map. Ids beyond the bits always go to the map. The bits come in
    // chunks of 65,536, each made the first time an id of its range is registered and kept as long
    // as the table, so that a reader without the lock never sees one move. Changed only with the
    // object-table lock held.
    class PresenceBits
    {
    public:
        PresenceBits()
        {
            for (std::atomic<std::atomic<uint64_t>*>& chunk : m_Chunks)
                chunk.store(nullptr, std::memory_order_relaxed);
        }
        ~PresenceBits()
        {
            for (std::atomic<std::atomic<uint64_t>*>& chunk : m_Chunks)
                if (std::atomic<uint64_t>* words = chunk.load(std::memory_order_relaxed))
                    VELTO_FREE(kMemBaseObject, words);
        }
        PresenceBits(const PresenceBits&) = delete;
        PresenceBits& operator=(const PresenceBits&) = delete;

        static bool Covers(int32_t instanceID) { return instanceID > 0 && uint32_t(instanceID) < kPresenceBitLimit; }

        void Set(int32_t instanceID, bool present)
        {
            if (!Covers(instanceID))
                return;
            std::atomic<std::atomic<uint64_t>*>& slot = m_Chunks[uint32_t(instanceID) / kPresenceChunkBits];
            std::atomic<uint64_t>* words = slot.load(std::memory_order_relaxed);
            if (words == nullptr)
            {
                if (!present)
                    return;
                words = static_cast<std::atomic<uint64_t>*>(
                    VELTO_MALLOC_NULL(kMemBaseObject, kPresenceChunkWords * sizeof(std::atomic<uint64_t>)));
                if (words == nullptr)
                {
                    // Without its bits the range can no longer say "absent".
                    m_Incomplete.store(true, std::memory_order_release);
                    return;
                }
                for (uint32_t i = 0; i < kPresenceChunkWords; ++i)
                    new (&words[i]) std::atomic<uint64_t>(0);
                slot.store(words, std::memory_order_release);
            }
            std::atomic<uint64_t>& word = words[(uint32_t(instanceID) % kPresenceChunkBits) / 64];
            const uint64_t bit = uint64_t(1) << (uint32_t(instanceID) % 64);
            const uint64_t value = word.load(std::memory_order_relaxed);
            word.store(present ? value | bit : value & ~bit, std::memory_order_release);
        }

        // False only when no object is registered under the id, or its registration has not finished
        // (the caller then answers as if it had asked a moment earlier). Needs no lock.
        bool MayBeSet(int32_t instanceID) const
        {
            if (!Covers(instanceID) || m_Incomplete.load(std::memory_order_acquire))
                return true;
            const std::atomic<uint64_t>* words = m_Chunks[uint32_t(instanceID) / kPresenceChunkBits].load(std::memory_order_acquire);
            if (words == nullptr)
                return false;
            const uint64_t value = words[(uint32_t(instanceID) % kPresenceChunkBits) / 64].load(std::memory_order_acquire);
            return (value >> (uint32_t(instanceID) % 64) & 1u) != 0;
        }

    private:
        std::atomic<std::atomic<uint64_t>*> m_Chunks[kPresenceChunkCount];
        std::atomic<bool> m_Incomplete{ false };
    };

    struct ObjectTable
    {
        ObjectTable() : instanceIDMap(kMemBaseObject)
        {
            // Without the storage the map grows from its usual start instead.
            (void)instanceIDMap.reserve(kInstanceIDMapBuckets);
            for (ObjectSet& set : perType)
                set = ObjectSet(kMemBaseObject);
        }
        hash_map<int32_t, Object*, InstanceIDRegionHash> instanceIDMap;
        PresenceBits present;
        // Ids erased from the map since it was last emptied: each leaves a mark that later probes
        // step over until the map is cleared.
        size_t erasedSinceClear = 0;
        ObjectSet perType[kPerTypeSetCount];
    };

    ObjectTable* gObjectTable = nullptr;
    std::atomic<uint64_t> gInstanceIDTableRemovals{1};
    // Event callback nodes: 32-byte blocks from 4,096-byte bubbles.
    MemoryPool* gEventManagerPool = nullptr;
    // The object-table lock, and how deep the calling thread holds it. The lock is taken last, inside
    // the persistent manager's: nothing that may load an object (a reference resolved by an object's
    // destroy callbacks or its clean-up before deletion) runs while a deletion holds it.
    Mutex gObjectTableLock;
    thread_local int t_ObjectTableLockDepth = 0;

    struct ObjectTableAutoLock
    {
        ObjectTableAutoLock() { LockObjectTable(); }
        ~ObjectTableAutoLock() { UnlockObjectTable(); }
        ObjectTableAutoLock(const ObjectTableAutoLock&) = delete;
        ObjectTableAutoLock& operator=(const ObjectTableAutoLock&) = delete;
    };
    std::atomic<int64_t> gInstanceIDCounter{-10};
    std::atomic<uint32_t> gDisallowedOperations{0};
}

struct Object::EventNode
{
    void* userData;
    EventNode* next;
    ObjectEventCallback callback;
    std::atomic<int32_t> referenceCount;
};
static_assert(sizeof(Object::EventNode) <= 32, "event nodes are 32-byte pool blocks");

static void FreeEventNode(Object::EventNode* node)
{
    node->~EventNode();
    gEventManagerPool->Deallocate(node);
}


static ObjectPersistenceInterface* Persistence() { return GetObjectPersistence(); }

bool IsWorldPlaying() { return true; }

void LockObjectTable()
{
    gObjectTableLock.Lock();
    ++t_ObjectTableLockDepth;
}
void UnlockObjectTable()
{
    --t_ObjectTableLockDepth;
    gObjectTableLock.Unlock();
}
bool IsObjectTableLockedByThisThread() { return t_ObjectTableLockDepth > 0; }
uint32_t GetDisallowedOperationFlags() { return gDisallowedOperations.load(std::memory_order_relaxed); }
uint32_t SetDisallowedOperationFlags(uint32_t flags) { return gDisallowedOperations.exchange(flags); }

// ---------------------------------------------------------------------------------------------
// Table lifetime

void InitializeObjectTable()
{
    if (gObjectTable != nullptr)
        return;
    gObjectTable = VELTO_NEW(ObjectTable, kMemBaseObject);
    gInstanceIDTableRemovals.fetch_add(1, std::memory_order_relaxed);
    if (gEventManagerPool == nullptr)
        gEventManagerPool = VELTO_NEW(MemoryPool, kMemBaseObject, kMemBaseObject, "EventManager", 32, 4096);
    CreateTypeRegistry();
    RegisterObjectType();
}

void CleanupObjectTable()
{
    DestroyTypeRegistry();
    VELTO_DELETE(gObjectTable, kMemBaseObject);
    gObjectTable = nullptr;
    gInstanceIDTableRemovals.fetch_add(1, std::memory_order_relaxed);
    VELTO_DELETE(gEventManagerPool, kMemBaseObject);
    gEventManagerPool = nullptr;
}

static void InitializeObjectTableCallback(void*) { InitializeObjectTable(); }
static void CleanupObjectTableCallback(void*) { CleanupObjectTable(); }
static RegisterRuntimeInitializeAndCleanup sObjectTableRegistration(&InitializeObjectTableCallback, &CleanupObjectTableCallback, kRuntimeInitOrderDefault);

bool IsObjectTableInitialized() { return gObjectTable != nullptr; }

MemoryPool* GetEventCallbackPool() { return gEventManagerPool; }

size_t GetInstanceIDMapBucketCount()
{
    ObjectTableAutoLock lock;
    return gObjectTable ? gObjectTable->instanceIDMap.bucket_count() : 0;
}

size_t GetRegisteredObjectCount()
{
    ObjectTableAutoLock lock;
    return gObjectTable ? gObjectTable->instanceIDMap.size() : 0;
}

// ---------------------------------------------------------------------------------------------
// Object

Object::Object(MemLabelId label, ObjectCreationMode)
    : m_InstanceID(0)
    , m_Flags((uint32_t(label.identifier) & kLabelMask) | kTypeIndexMask)
    , m_EventList(nullptr)
{
}

Object::~Object() {}
void Object::CleanupBeforeDelete() {}
void Object::AwakeAfterLoad(AwakeFromLoadMode) {}
void Object::AfterReload() {}
void Object::CheckConsistency() {}
void Object::Reset() {}
void Object::ResetWithContext() {}
bool Object::IsScriptInstance() const { return false; }
const TypeRecord* Object::GetType() const { return TYPEOF(Object); }
const char* Object::GetName() const { return ""; }
void Object::SetName(const char*) {}
bool Object::AnswersBaseQuery() const { return false; }
size_t Object::GetAdditionalMemorySize() const { return 0; }
bool Object::HasVariableSerializedLayout() const { return false; }
void Object::TransferStreamedWrite(StreamWriteTransfer&) {}
void Object::TransferStreamedRead(StreamReadTransfer&) {}
void Object::TransferRemapPPtrs(PPtrRemapTransfer&) {}
void Object::TransferTypeTree(TypeTreeGenerateTransfer&) {}
void Object::ReservedTransferSlot() {}
void Object::TransferSafeRead(TypeTreeReadTransfer&) {}
void Object::ReservedTransferSlot2() {}

void Object::SetHideFlags(int flags)
{
    m_Flags = (m_Flags & ~uint32_t(kHideFlagsMask)) | ((uint32_t(flags) & 0x7Fu) << kHideFlagsShift);
}

void ScriptingGCHandle::AcquireStrong(ScriptingObjectPtr target)
{
    kind = 2;
    object = target;
    handle = GetObjectServices().acquireScriptingHandle ? GetObjectServices().acquireScriptingHandle(target, 2) : 0;
}

void ScriptingGCHandle::Release()
{
    if (HasTarget() && GetObjectServices().releaseScriptingHandle)
        GetObjectServices().releaseScriptingHandle(handle);
    *this = ScriptingGCHandle();
}

void Object::SetCachedScriptingObject(ScriptingObjectPtr object)
{
    if (object != nullptr)
    {
        if (m_ScriptingHandle.HasTarget() && m_ScriptingHandle.object == object)
            return;
        m_ScriptingHandle.Release();
        m_ScriptingHandle.AcquireStrong(object);
        return;
    }
    if (!m_ScriptingHandle.HasTarget())
        return;
    if (GetObjectServices().clearNativePointer && m_ScriptingHandle.object)
        GetObjectServices().clearNativePointer(m_ScriptingHandle.object);
    m_ScriptingHandle.Release();
}

void Object::SetRuntimeTypeIndexFromType()
{
    uint32_t index = RuntimeTypeIndexOf(GetType());
    m_Flags = (m_Flags & ~uint32_t(kTypeIndexMask)) | (index << kTypeIndexShift);
}

void Object::SetPersistentFlag(Object* object, bool persistent)
{
    if (persistent)
        object->m_Flags |= kPersistentBit;
    else
        object->m_Flags &= ~uint32_t(kPersistentBit);
}

// ---------------------------------------------------------------------------------------------
// Instance ids and registration

struct ObjectTableAccess
{
    static void Register(Object* object)
    {
        auto inserted = gObjectTable->instanceIDMap.insert(object->m_InstanceID, object);
        if (!inserted.second)
        {
            // An id already in the map keeps its entry. A second object under it belongs to nobody
            // and would never be freed, so it is reported.
            if (inserted.first->second != object)
                ErrorStringFormat("Instance id %d is registered already; a second object of type %s under it is not registered",
                                  object->m_InstanceID, object->GetType() != nullptr ? object->GetType()->className : "<none>");
            return;
        }
        gObjectTable->present.Set(object->m_InstanceID, true);
        uint32_t index = object->GetRuntimeTypeIndex();
        if (index < kPerTypeSetCount)
            gObjectTable->perType[index].insert(object, 0);
    }

    // Destroying many objects leaves long runs of erase marks in the id map, and every later lookup
    // of an absent id walks them. Once the map has drained after many erasures, it is emptied at once
    // (a few marks are not worth sweeping the whole table for).
    static void ForgetErasedIDsWhenEmpty()
    {
        ObjectTable& table = *gObjectTable;
        ++table.erasedSinceClear;
        if (table.instanceIDMap.empty() && table.erasedSinceClear > table.instanceIDMap.bucket_count() / 64)
        {
            table.instanceIDMap.clear();
            table.erasedSinceClear = 0;
        }
    }

    static void SetTypeIndex(Object* object) { object->SetRuntimeTypeIndexFromType(); }

    static void ReleaseEventList(Object* object)
    {
        Object::EventNode* node = object->m_EventList;
        object->m_EventList = nullptr;
        while (node != nullptr)
        {
            Object::EventNode* next = node->next;
            if (node->referenceCount.fetch_sub(1) == 1)
                FreeEventNode(node);
            node = next;
        }
    }

    // Unregistering runs the object's destroy callbacks and its clean-up, which may run any code
    // (among it the resolution of a reference, which may load an object and so take the persistent
    // manager's locks); only the removal from the tables and the release of the managed wrapper
    // (bound under the lock) need the object-table lock. Unregister takes it for those two steps
    // alone, so a deletion never holds it while something loads; UnregisterLocked is for callers
    // that hold it throughout.
    static void Unregister(Object* object) { UnregisterSteps(object, true); }
    static void UnregisterLocked(Object* object) { UnregisterSteps(object, false); }

    static void UnregisterSteps(Object* object, bool lockEachStep)
    {
        if (object->m_EventList != nullptr)
        {
            Object::InvokeEventCallbacks(object, kObjectEventWillDestroy);
            ReleaseEventList(object);
        }

        if (lockEachStep)
            LockObjectTable();
        RemoveFromTables(object);
        if (lockEachStep)
            UnlockObjectTable();

        object->CleanupBeforeDelete();
        object->m_InstanceID = 0;

        if (IsManagerInSlot(kMonoManagerSlot) && object->HasCachedScriptingObject())
        {
            if (lockEachStep)
                LockObjectTable();
            object->SetCachedScriptingObject(nullptr);
            if (lockEachStep)
                UnlockObjectTable();
        }
    }

    static void RemoveFromTables(Object* object)
    {
        if (gObjectTable == nullptr)
            return;
        auto found = gObjectTable->instanceIDMap.find(object->m_InstanceID);
        // Only the object the id names leaves the map (a duplicate id never entered it).
        if (found != gObjectTable->instanceIDMap.end() && found->second == object)
        {
            gObjectTable->instanceIDMap.erase(found);
            gInstanceIDTableRemovals.fetch_add(1, std::memory_order_relaxed);
            gObjectTable->present.Set(object->m_InstanceID, false);
            uint32_t index = object->GetRuntimeTypeIndex();
            if (index < kPerTypeSetCount)
                gObjectTable->perType[index].erase(object);
            ForgetErasedIDsWhenEmpty();
        }
    }

    static void DestroyAndFree(Object* object)
    {
        MemLabelId label = object->GetMemoryLabel();
        object->~Object();
        FreeWithLabel(object, label);
    }
};

int32_t Object::AllocateNextInstanceID()
{
    return int32_t(gInstanceIDCounter.fetch_add(-2) - 2);
}

void Object::AssignNewInstanceIDNoLock(Object* object)
{
    object->m_InstanceID = AllocateNextInstanceID();
    object->SetRuntimeTypeIndexFromType();
    ObjectTableAccess::Register(object);
}

void Object::AssignNewInstanceID(Object* object)
{
    ObjectTableAutoLock lock;
    AssignNewInstanceIDNoLock(object);
}

void Object::SetTypeAndRegister(Object* object)
{
    object->SetRuntimeTypeIndexFromType();
    ObjectTableAccess::Register(object);
}

void PrefetchInstanceIDLookup(int32_t instanceID)
{
    if (gObjectTable != nullptr)
        gObjectTable->instanceIDMap.prefetch(instanceID);
}

void Object::PrefetchRegistration(const Object* object, int32_t instanceID, const TypeRecord* type)
{
    if (gObjectTable == nullptr || type == nullptr)
        return;
    PrefetchInstanceIDLookup(instanceID);
    const uint32_t index = RuntimeTypeIndexOf(type);
    if (index < kPerTypeSetCount)
        gObjectTable->perType[index].prefetch(const_cast<Object*>(object));
}

void Object::RegisterInTablesLocked(Object* object)
{
    ObjectTableAutoLock lock;
    ObjectTableAccess::Register(object);
}

Object* ProduceNothing(MemLabelId, ObjectCreationMode) { return nullptr; }

Object* ProduceObjectFromType(const TypeRecord* requestedType, const TypeRecord* typeToProduce, int32_t instanceID,
                              MemLabelId label, ObjectCreationMode mode)
{
    if (typeToProduce == nullptr || typeToProduce->factory == nullptr)
        return nullptr;
    Object* object = typeToProduce->factory(label, mode);
    if (object == nullptr)
        return nullptr;

    if (instanceID != 0)
    {
        object->SetInstanceID(instanceID);
        if (mode == kCreateObjectDefault)
        {
            ObjectTableAutoLock lock;
            Object::SetTypeAndRegister(object);
        }
        else if (mode == kCreateObjectDefaultNoLock)
            Object::SetTypeAndRegister(object);
        else
            ObjectTableAccess::SetTypeIndex(object);  // registered when the loading thread's objects are integrated
    }
    else if (mode == kCreateObjectDefaultNoLock)
        Object::AssignNewInstanceIDNoLock(object);
    else
        Object::AssignNewInstanceID(object);

    if (requestedType != nullptr && !object->Is(requestedType))
    {
        object->Reset();
        DeleteEngineObject(object);
        return nullptr;
    }
    return object;
}

Object* ResolveInstanceID(int32_t instanceID)
{
    if (instanceID == 0 || gObjectTable == nullptr)
        return nullptr;
    auto found = gObjectTable->instanceIDMap.find(instanceID);
    if (found != gObjectTable->instanceIDMap.end())
        return found->second;
    if (instanceID > 0 && Persistence() != nullptr)
        return Persistence()->ReadObject(instanceID);
    return nullptr;
}

uint64_t GetInstanceIDTableRemovalCount() { return gInstanceIDTableRemovals.load(std::memory_order_relaxed); }

Object* ResolveInstanceIDThreadSafe(int32_t instanceID, bool takeLock)
{
    if (!takeLock)
        return ResolveInstanceID(instanceID);
    if (instanceID == 0 || gObjectTable == nullptr)
        return nullptr;
    {
        ObjectTableAutoLock lock;
        auto found = gObjectTable->instanceIDMap.find(instanceID);
        if (found != gObjectTable->instanceIDMap.end())
            return found->second;
    }
    return Persistence() != nullptr ? Persistence()->FindObjectReadButNotIntegrated(instanceID) : nullptr;
}

Object* FindRegisteredObject(int32_t instanceID)
{
    if (instanceID == 0 || gObjectTable == nullptr)
        return nullptr;
    // A clear bit answers without the lock: most ids a load asks about are not registered.
    if (!gObjectTable->present.MayBeSet(instanceID))
        return nullptr;
    ObjectTableAutoLock lock;
    auto found = gObjectTable->instanceIDMap.find(instanceID);
    return found != gObjectTable->instanceIDMap.end() ? found->second : nullptr;
}

Object* LoadObjectByInstanceID(int32_t instanceID)
{
    if (instanceID <= 0 || Persistence() == nullptr)
        return nullptr;
    return Persistence()->ReadObject(instanceID);
}

static bool IsRegistered(int32_t instanceID)
{
    return gObjectTable != nullptr && gObjectTable->instanceIDMap.find(instanceID) != gObjectTable->instanceIDMap.end();
}

bool Object::IsInstanceIDAvailable(int32_t instanceID)
{
    if (instanceID == 0)
        return false;
    if (IsRegistered(instanceID))
        return true;
    return instanceID > 0 && Persistence() != nullptr && Persistence()->IsInstanceIDLoadable(instanceID);
}

void FilterLoadedInstanceIDs(int32_t* instanceIDs, size_t count)
{
    ObjectTableAutoLock lock;
    if (gObjectTable == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
        if (instanceIDs[i] != 0 && gObjectTable->present.MayBeSet(instanceIDs[i]) && IsRegistered(instanceIDs[i]))
            instanceIDs[i] = 0;
}

bool InstanceIDToFileAndPathID(int32_t instanceID, SerializedObjectIdentifier& out)
{
    out = SerializedObjectIdentifier();
    return Persistence() != nullptr && Persistence()->InstanceIDToFileAndPathID(instanceID, out);
}

bool FileAndPathIDToInstanceID(const SerializedObjectIdentifier& identifier, int32_t& outInstanceID)
{
    outInstanceID = Persistence() != nullptr ? Persistence()->FileAndPathIDToInstanceID(identifier) : 0;
    return outInstanceID != 0;
}

template<class Out, class Append>
static void CollectOfType(const TypeRecord* type, Out& out, Append append)
{
    std::vector<const TypeRecord*> types;
    CollectDerivedTypes(type, types, false);
    ObjectTableAutoLock lock;
    if (gObjectTable == nullptr)
        return;
    for (const TypeRecord* t : types)
        if (t->runtimeTypeIndex < kPerTypeSetCount)
            for (const auto& entry : gObjectTable->perType[t->runtimeTypeIndex])
                append(out, entry.first);
}

void Object::CollectInstanceIDsOfType(const TypeRecord* type, std::vector<int32_t>& out, bool sort)
{
    size_t first = out.size();
    CollectOfType(type, out, [](std::vector<int32_t>& o, Object* object) { o.push_back(object->GetInstanceID()); });
    if (sort)
        std::sort(out.begin() + first, out.end());
}

void Object::CollectObjectsOfType(const TypeRecord* type, std::vector<Object*>& out, bool sort)
{
    size_t first = out.size();
    CollectOfType(type, out, [](std::vector<Object*>& o, Object* object) { o.push_back(object); });
    if (sort)
        std::sort(out.begin() + first, out.end(), [](Object* a, Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
}

// ---------------------------------------------------------------------------------------------
// Deletion

void DeleteEngineObject(Object* object)
{
    if (object == nullptr)
        return;
    if (object->IsPersistent() && Persistence() != nullptr)
        Persistence()->MakeObjectUnpersistent(object->GetInstanceID(), 1);
    UnloadEngineObject(object);
}

// Once out of the tables nothing finds the object, so its destructor runs without the lock, as the
// batch deletion's worker runs it.
void UnloadEngineObject(Object* object)
{
    if (object == nullptr)
        return;
    ObjectTableAccess::Unregister(object);
    ObjectTableAccess::DestroyAndFree(object);
}

void DeleteObjectWithoutLock(Object* object)
{
    if (object == nullptr)
        return;
    ObjectTableAccess::UnregisterLocked(object);
    ObjectTableAccess::DestroyAndFree(object);
}

void UnregisterObject(Object* object)
{
    if (object != nullptr)
        ObjectTableAccess::Unregister(object);
}

void DeleteObjectNoUnregister(Object* object)
{
    if (object == nullptr)
        return;
    ObjectTableAccess::ReleaseEventList(object);
    ObjectTableAccess::DestroyAndFree(object);
}

// ---------------------------------------------------------------------------------------------
// Event callbacks

bool Object::AddEventCallback(Object* object, ObjectEventCallback callback, void* userData)
{
    void* memory = gEventManagerPool->Allocate(sizeof(EventNode));
    if (memory == nullptr)
        return false;  // the pool has reported it
    EventNode* node = new (memory) EventNode;
    node->userData = userData;
    node->callback = callback;
    node->referenceCount.store(1);
    node->next = object->m_EventList;
    object->m_EventList = node;
    return true;
}

void Object::RemoveEventCallback(Object* object, ObjectEventCallback callback, void* userData)
{
    for (EventNode** link = &object->m_EventList; *link != nullptr; link = &(*link)->next)
    {
        EventNode* node = *link;
        if (node->callback == callback && node->userData == userData)
        {
            *link = node->next;
            if (node->referenceCount.fetch_sub(1) == 1)
                FreeEventNode(node);
            return;
        }
    }
}

bool Object::HasEventCallback(const Object* object, ObjectEventCallback callback, void* userData)
{
    for (EventNode* node = object->m_EventList; node != nullptr; node = node->next)
        if (node->callback == callback && node->userData == userData)
            return true;
    return false;
}

void Object::InvokeEventCallbacks(Object* object, int eventCode)
{
    // The nodes are taken as the list stands now: a callback may unlink others (their raised count
    // keeps them alive until the walk lowers it) or add new ones (not called in this walk).
    EventNode* inlineNodes[16];
    std::vector<EventNode*> moreNodes;
    size_t count = 0;
    for (EventNode* node = object->m_EventList; node != nullptr; node = node->next)
    {
        node->referenceCount.fetch_add(1);
        if (count < 16)
            inlineNodes[count] = node;
        else
            moreNodes.push_back(node);
        ++count;
    }
    for (size_t i = 0; i < count; ++i)
    {
        EventNode* node = i < 16 ? inlineNodes[i] : moreNodes[i - 16];
        if (node->referenceCount.load() > 1)
            node->callback(node->userData, object, eventCode);
        if (node->referenceCount.fetch_sub(1) == 1)
            FreeEventNode(node);
    }
}
