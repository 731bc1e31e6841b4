#pragma once
// Object: the base of every engine object. Instance ids, the object table, creation through a type
// record's factory, deletion, per-object event callbacks and the managed-wrapper slot.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/TypeRecord.h"

// Transfer kinds; built by the serialization layer.
class StreamWriteTransfer;
class StreamReadTransfer;
class PPtrRemapTransfer;
class TypeTreeGenerateTransfer;
class TypeTreeReadTransfer;
class MemoryPool;

// Declares a class's overrides of the transfer entry points; the source file defines them with
// VELTO_IMPLEMENT_OBJECT_TRANSFERS (Runtime/Serialize/ObjectTransfer.h).
#define VELTO_DECLARE_OBJECT_TRANSFERS()                                    \
    void TransferStreamedWrite(StreamWriteTransfer& transfer) override;     \
    void TransferStreamedRead(StreamReadTransfer& transfer) override;       \
    void TransferRemapPPtrs(PPtrRemapTransfer& transfer) override;          \
    void TransferTypeTree(TypeTreeGenerateTransfer& transfer) override;     \
    void TransferSafeRead(TypeTreeReadTransfer& transfer) override;

// A managed object (the managed runtime's own handle type; the same typedef as the scripting layer's).
namespace managed { class Object; }
typedef managed::Object* ScriptingObjectPtr;

// The managed wrapper held by an engine object.
struct ScriptingGCHandle
{
    int64_t handle = -1;        // -1: none
    int32_t kind = 0;
    ScriptingObjectPtr object = nullptr;

    bool HasTarget() const { return handle != -1; }
    // Holds the object by a strong handle (kind 2) from the object services, keeping its pointer.
    void AcquireStrong(ScriptingObjectPtr target);
    // Frees the handle when one is held (through the object services) and resets the record.
    void Release();
};

enum AwakeFromLoadMode : int  // bit flags: any combination is a valid mode
{
    kDidLoadFromDisk = 3,            // read from a serialized file (also after a reload)
    kInstantiateOrCreateFromCodeAwakeFromLoad = 4, // created at run time
    kActivateAwakeFromLoad = 8,      // the game object is or became active
    kDefaultAwakeFromLoad = 0,       // a component added to an inactive game object
};

enum ObjectEventCode
{
    kObjectEventBecameVisible = 0,
    kObjectEventBecameInvisible = 1,
    kObjectEventWillDestroy = 2,
    kObjectEventAnimatorClearEvaluation = 3,
};

enum DisallowedOperations : uint32_t
{
    kDisallowImmediateDestruction = 1u << 0,
    kDisallowSendingMessages = 1u << 2,
};

typedef void (*ObjectEventCallback)(void* userData, class Object* object, int eventCode);

class Object
{
public:
    explicit Object(MemLabelId label, ObjectCreationMode mode);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Slot order of the virtual operations.
    virtual ~Object();
    virtual void CleanupBeforeDelete();
    virtual void AwakeAfterLoad(AwakeFromLoadMode mode);
    virtual void AfterReload();
    virtual void CheckConsistency();
    virtual void Reset();
    virtual void ResetWithContext();
    virtual bool IsScriptInstance() const;
    virtual const TypeRecord* GetType() const;
    virtual const char* GetName() const;
    virtual void SetName(const char* name);
    virtual bool AnswersBaseQuery() const;
    virtual void SetHideFlags(int flags);
    virtual size_t GetAdditionalMemorySize() const;
    virtual void SetCachedScriptingObject(ScriptingObjectPtr object);
    virtual bool HasVariableSerializedLayout() const;
    // The transfer entry points; each class runs its base's transfer first, then its own fields.
    // Object and EditorExtension have no serialized fields.
    virtual void TransferStreamedWrite(StreamWriteTransfer& transfer);
    virtual void TransferStreamedRead(StreamReadTransfer& transfer);
    virtual void TransferRemapPPtrs(PPtrRemapTransfer& transfer);
    virtual void TransferTypeTree(TypeTreeGenerateTransfer& transfer);
    virtual void ReservedTransferSlot();
    virtual void TransferSafeRead(TypeTreeReadTransfer& transfer);
    virtual void ReservedTransferSlot2();

    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Object); }

    // The class's transfer function, which every derived class runs first: Object has no fields.
    template<class TransferFunction>
    void Transfer(TransferFunction&) {}

    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int32_t id) { m_InstanceID = id; }

    MemLabelId GetMemoryLabel() const { return MemLabelId{int32_t(m_Flags & kLabelMask)}; }
    int GetHideFlags() const { return int((m_Flags >> kHideFlagsShift) & 0x7F); }
    bool IsPersistent() const { return (m_Flags & kPersistentBit) != 0; }
    uint32_t GetRuntimeTypeIndex() const { return m_Flags >> kTypeIndexShift; }
    // The index an object of the type keeps in its flag word.
    static uint32_t RuntimeTypeIndexOf(const TypeRecord* type) { return type->runtimeTypeIndex & (kTypeIndexMask >> kTypeIndexShift); }
    uint32_t GetFlagWord() const { return m_Flags; }

    // Type test on the index bits of the flag word; no virtual call.
    bool Is(const TypeRecord* type) const { return GetRuntimeTypeIndex() - type->runtimeTypeIndex < type->descendantCount; }
    template<class T> bool Is() const { return Is(T::GetClassTypeRecord()); }

    const char* GetClassName() const { return GetType()->className; }

    // Instance ids and the object table.
    static int32_t AllocateNextInstanceID();
    static void AssignNewInstanceID(Object* object);
    static void AssignNewInstanceIDNoLock(Object* object);
    static void SetTypeAndRegister(Object* object);
    static void RegisterInTablesLocked(Object* object);
    // Asks the processor for the table entries that registering the object (with this id and type)
    // will touch, so that a batch registers without waiting on memory for each object. Reads nothing
    // of the object and changes nothing.
    static void PrefetchRegistration(const Object* object, int32_t instanceID, const TypeRecord* type);
    static bool IsInstanceIDAvailable(int32_t instanceID);
    static void CollectInstanceIDsOfType(const TypeRecord* type, std::vector<int32_t>& out, bool sort);
    static void CollectObjectsOfType(const TypeRecord* type, std::vector<Object*>& out, bool sort);
    static void SetPersistentFlag(Object* object, bool persistent);

    // Event callbacks: the newest callback runs first. Adding fails (false, the pool has logged its
    // out-of-memory error, the list is unchanged) when no node can be allocated.
    [[nodiscard]] static bool AddEventCallback(Object* object, ObjectEventCallback callback, void* userData);
    static void RemoveEventCallback(Object* object, ObjectEventCallback callback, void* userData);
    static bool HasEventCallback(const Object* object, ObjectEventCallback callback, void* userData);
    static void InvokeEventCallbacks(Object* object, int eventCode);

    const ScriptingGCHandle& GetCachedScriptingHandle() const { return m_ScriptingHandle; }
    ScriptingObjectPtr GetCachedScriptingObject() const { return m_ScriptingHandle.object; }
    bool HasCachedScriptingObject() const { return m_ScriptingHandle.HasTarget(); }

    struct EventNode;

    enum : uint32_t
    {
        kLabelMask = 0xFFFu,
        kHideFlagsShift = 13,
        kHideFlagsMask = 0x7Fu << 13,
        kPersistentBit = 1u << 20,
        kTypeIndexShift = 21,
        kTypeIndexMask = 0x7FFu << 21,
    };

private:
    friend struct ObjectTableAccess;
    void SetRuntimeTypeIndexFromType();

    int32_t m_InstanceID;
    uint32_t m_Flags;
    EventNode* m_EventList;
    ScriptingGCHandle m_ScriptingHandle;
};

// Creation and lookup (the object model's free functions).
Object* ProduceObjectFromType(const TypeRecord* requestedType, const TypeRecord* typeToProduce, int32_t instanceID,
                              MemLabelId label, ObjectCreationMode mode);
Object* ResolveInstanceID(int32_t instanceID);
Object* ResolveInstanceIDThreadSafe(int32_t instanceID, bool takeLock);
// Counts the objects that have left the instance-id table and the tables made anew (never 0). While
// it stays the same, every id that resolved to a registered object still resolves to that object, so
// a holder that checked its ids at one count need not check them again.
uint64_t GetInstanceIDTableRemovalCount();
// Asks the processor for the object table's entry of the id ahead of a lookup. Changes nothing.
void PrefetchInstanceIDLookup(int32_t instanceID);
// The registered object of the id, looked up under the object-table lock (an id nothing is
// registered under is answered without it); never asks the persistent manager (for the persistent
// manager itself, which keeps the objects it has not integrated yet).
Object* FindRegisteredObject(int32_t instanceID);
Object* LoadObjectByInstanceID(int32_t instanceID);
void FilterLoadedInstanceIDs(int32_t* instanceIDs, size_t count);
[[nodiscard]] bool InstanceIDToFileAndPathID(int32_t instanceID, struct SerializedObjectIdentifier& out);
[[nodiscard]] bool FileAndPathIDToInstanceID(const struct SerializedObjectIdentifier& identifier, int32_t& outInstanceID);
void LockObjectTable();
void UnlockObjectTable();
// Whether the calling thread holds the object-table lock. The lock is taken last: nothing that may
// load an object (and so take the persistent manager's locks) runs while a thread holds it.
bool IsObjectTableLockedByThisThread();
uint32_t GetDisallowedOperationFlags();
uint32_t SetDisallowedOperationFlags(uint32_t flags);
bool IsWorldPlaying();

// Deletion. Deleting a persistent object destroys it on disk too: its file no longer hands it out.
// Unloading frees a persistent object while its file keeps it: the next resolve of its instance id
// reads it again (for objects of other files, such as unused assets, nothing else holds).
// Both take the object-table lock only while the object leaves the tables: its destroy callbacks,
// clean-up and destructor run outside it, since they may resolve a reference that loads an object.
void DeleteEngineObject(Object* object);
void UnloadEngineObject(Object* object);
void DeleteObjectWithoutLock(Object* object);
// Removes the object from the engine's tables as DeleteEngineObject does, without destroying it;
// the caller frees it later with DeleteObjectNoUnregister. Like the deletions it takes the
// object-table lock only to change the tables, not while the object's destroy callbacks and
// clean-up run (they may load objects): the caller must not hold it.
void UnregisterObject(Object* object);
void DeleteObjectNoUnregister(Object* object);

// The table's lifetime: created before the first engine object (with the type registry and Object's
// own record), destroyed after the last.
void InitializeObjectTable();
void CleanupObjectTable();
bool IsObjectTableInitialized();
size_t GetRegisteredObjectCount();
// The instance id map's bucket count (0 while there is no table).
size_t GetInstanceIDMapBucketCount();
// The pool of event callback nodes ("EventManager"), alive while the table is.
MemoryPool* GetEventCallbackPool();

// The factory of a concrete class: allocates under the label and constructs.
template<class T>
Object* ProduceEngineObject(MemLabelId label, ObjectCreationMode mode)
{
    void* memory = AllocateWithLabel(sizeof(T), alignof(T) > 16 ? alignof(T) : 16, label, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    return new (memory) T(label, mode);
}
// The factory of an abstract class.
Object* ProduceNothing(MemLabelId label, ObjectCreationMode mode);

// Creates an object of a class at run time: a new negative instance id, registered.
template<class T>
T* CreateObjectOfType(MemLabelId label = kMemBaseObject)
{
    return static_cast<T*>(ProduceObjectFromType(T::GetClassTypeRecord(), T::GetClassTypeRecord(), 0, label, kCreateObjectDefault));
}

template<class T>
T* dynamic_engine_cast(Object* object)
{
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

// EditorExtension: abstract; no fields and no behaviour of its own in this build.
class EditorExtension : public Object
{
public:
    explicit EditorExtension(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(EditorExtension); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(EditorExtension); }
};
