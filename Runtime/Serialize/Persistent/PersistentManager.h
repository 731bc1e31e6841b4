#pragma once
// The persistent manager knows where every loaded object came from. It gives every serialized-file
// path a global file index, keeps the open SerializedFile of each index, translates between the local
// file ids a file uses in its pointers and the global indexes, and maps each object's place in a file
// (file index, local id) to the positive, even instance id the object carries at run time.
//
// Loading has two stages. Reading produces an object empty, with its final instance id, enters it in
// the activation queue and reads its data; this may run on the loading thread. Integration, on the
// main thread, registers queued objects in the object table and wakes them in class order.
//
// Locks, always taken in this order: the main lock (all reading and the tables), the integration
// lock (the activation queue), then the object-table lock. Operations take a word of the lock bits
// their caller already holds and take only the others.
#include <cstdint>
#include <set>
#include <vector>
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/ObjectPersistence.h"
#include "Runtime/Serialize/Persistent/LoadProgress.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Utilities/hash_map.h"

class AwakeFromLoadQueue;
class TypeTree;

bool operator<(const SerializedObjectIdentifier& a, const SerializedObjectIdentifier& b);
bool operator==(const SerializedObjectIdentifier& a, const SerializedObjectIdentifier& b);

enum PersistentManagerLockFlags
{
    kLockFlagNone = 0,
    kMutexLock = 1,
    kIntegrationMutexLock = 2,
};

// Flags of LoadFile.
enum LoadFileFlags
{
    kLoadFilePreallocateInstanceIDs = 1,   // one block of instance ids; objects are not persistent
    kLoadFileReferencedObjectsImmediately = 2,
};

// One object between producing and integration.
struct ActivationEntry
{
    int32_t instanceID = 0;
    // The flags share the id's word, so that the type below costs the entry no room.
    bool readThroughTypeTree = false;
    bool completed = false;
    bool readRequested = false;
    const TypeTree* typeTree = nullptr;   // borrowed from the file
    Object* object = nullptr;
    const TypeRecord* type = nullptr;     // the object's type, taken when it was produced
};

// Called for every object the manager produces; a non-null result becomes the object's managed
// wrapper.
typedef ScriptingObjectPtr (*PersistentProduceHook)(void* userData, int32_t instanceID, const TypeRecord* type, Object* object);
// Produced script behaviours are bound to their scripts through the serialize service record's
// behaviourScriptBinder, installed by the scripting layer.
// The script-reference attribute of other classes: an attribute whose kind is
// &kScriptReferenceAttributeKind carries a ScriptReferenceSetter.
typedef void (*ScriptReferenceSetter)(Object& object, int32_t scriptInstanceID);
extern const int kScriptReferenceAttributeKind;
// The objects a preload-data object lists come from the serialize service record's preloadDataAssets.

class PersistentManager : public ObjectPersistenceInterface
{
public:
    struct StreamEntry
    {
        SerializedFile* file = nullptr;
        int64_t highestLocalID = 0;
        dynamic_array<int64_t>* destroyedLocalIDs = nullptr;
        int32_t loadError = 0;
        // The first file whose external table named this one (-1: none did). A named file that
        // is not there is data the bundle lacks: the objects it refers to in it cannot load.
        int32_t namedByFile = -1;
    };

    explicit PersistentManager(MemLabelId label);
    ~PersistentManager() override;
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // --- Paths ----------------------------------------------------------------------------------
    virtual int32_t InsertFileIdentifier(const FileIdentifier& identifier, bool create) = 0;
    // The global file index of a path; -1 for an unknown path when create is false.
    virtual int32_t InsertPathName(const core::string& path, bool create) = 0;
    virtual core::string PathIndexToPathName(int32_t index) = 0;
    virtual FileIdentifier PathIndexToFileIdentifier(int32_t index) = 0;

    // Path names whose file lies elsewhere (an empty replacement removes the entry); names compare
    // without case.
    void SetPathRemap(const core::string& path, const core::string& replacement);
    core::string RemapPathName(const core::string& path);
    // Whether the remap table holds the name (without case).
    bool HasPathRemap(const core::string& path);

    // --- Files ----------------------------------------------------------------------------------
    // Opens the file on first use; the caller holds the main lock. Null for an unknown index.
    StreamEntry* GetStream(int32_t index);
    SerializedFile* GetSerializedFileByIndex(int32_t index, int held = kLockFlagNone);
    SerializedFile* GetSerializedFile(const core::string& path, int held = kLockFlagNone);
    // The file when it holds the local id and the object was not destroyed.
    SerializedFile* GetStreamContainingObject(const SerializedObjectIdentifier& identifier, int held = kLockFlagNone);
    core::string GetLoadError(const core::string& path);
    void ListLocalIDsInFile(const core::string& path, dynamic_array<int64_t>& outLocalIDs);
    void ListObjectsInFile(const core::string& path, dynamic_array<int64_t>& outLocalIDs, dynamic_array<const TypeRecord*>& outTypes);
    void UnloadUnusedSerializedFiles();
    void UnloadStream(const core::string& path, bool freeDestroyedList);
    bool IsPathKeptOpen(const core::string& path);

    // --- Instance ids ---------------------------------------------------------------------------
    [[nodiscard]] bool InstanceIDToSerializedObjectIdentifier(int32_t instanceID, SerializedObjectIdentifier& outIdentifier);
    int32_t SerializedObjectIdentifierToInstanceID(const SerializedObjectIdentifier& identifier);
    // One contiguous block of instance ids for a file being loaded completely: local id L gets
    // start + 2L for 0 <= L <= maxLocalID. Returns the start.
    int32_t PreallocateInstanceIDBlock(int32_t fileIndex, int64_t maxLocalID);
    void ReleaseInstanceIDBlock();
    int32_t GetInstanceIDFromPathAndLocalID(const core::string& path, int64_t localID);
    const TypeRecord* GetTypeOfInstanceID(int32_t instanceID);
    bool IsObjectAvailable(int32_t instanceID);
    // A pointer read from the file being read (or from the given file).
    void LocalFileIDToInstanceID(int32_t localFileID, int64_t localID, int32_t& outInstanceID, int held = kLockFlagNone);
    void LocalFileIDToInstanceID(int32_t fileIndex, int32_t localFileID, int64_t localID, int32_t& outInstanceID, int held);
    // How the file being written refers to the object: (local file id, local id); (0, 0) for none
    // and while no file is being written.
    void InstanceIDToLocalFileAndPathID(int32_t instanceID, LocalSerializedObjectIdentifier& outPointer);
    void SetActiveWriteFileIndex(int32_t index);

    // --- Locks ----------------------------------------------------------------------------------
    void Lock(int bits, int held = kLockFlagNone);
    void Unlock(int bits);
    [[nodiscard]] bool TryLockIntegration();

    // Takes the wanted locks the caller does not hold and releases exactly those, also on early
    // returns.
    class ScopedLocks
    {
    public:
        ScopedLocks(PersistentManager& manager, int wanted, int held) : m_Manager(manager), m_Taken(wanted & ~held)
        {
            if (m_Taken != kLockFlagNone)
                manager.Lock(m_Taken);
        }
        ~ScopedLocks() { Release(); }
        void Release()
        {
            if (m_Taken == kLockFlagNone)
                return;
            m_Manager.Unlock(m_Taken);
            m_Taken = kLockFlagNone;
        }
        ScopedLocks(const ScopedLocks&) = delete;
        ScopedLocks& operator=(const ScopedLocks&) = delete;

    private:
        PersistentManager& m_Manager;
        int m_Taken;
    };

    // --- Loading --------------------------------------------------------------------------------
    Object* ReadObject(int32_t instanceID) override;
    Object* LoadObjectThreaded(int32_t instanceID, int held);
    Object* LoadObject(int32_t instanceID, int held = kLockFlagNone);
    void LoadObjects(const int32_t* instanceIDs, int count, LoadProgress& progress, bool sort);
    // Count -1: every object of the file. False when the file cannot be opened.
    [[nodiscard]] bool LoadFile(const core::string& path, const int64_t* localIDs, int32_t* instanceIDs, int count, int flags,
                                LoadProgress& progress, int held = kLockFlagNone);
    // Loads and integrates every object of the file; false when it cannot be opened.
    [[nodiscard]] bool LoadFileCompletely(const core::string& path);
    void IntegrateAllThreadedObjects();
    void IntegrateObjects(const int32_t* instanceIDs, int count, AwakeFromLoadQueue& queue, int held = kLockFlagNone);
    void CollectQueuedInstanceIDs(std::set<int32_t>& outInstanceIDs, int held = kLockFlagNone);
    Object* FindCompletedQueuedObject(int32_t instanceID);
    Object* FindQueuedObject(int32_t instanceID, int held = kLockFlagNone);
    // For the loading thread's time-sliced integration: the caller holds the integration lock (taken
    // with TryLockIntegration), which is released here.
    int IntegrateObjectAndUnlock(int32_t instanceID);
    [[nodiscard]] bool ReloadFromDisk(Object& object);
    void LoadAndIntegrateRemaining(int held);
    void LoadRemainingQueuedObjects(int held);
    void ClearAlreadyLoadedInstanceIDs(int32_t* instanceIDs, int count, int held);

    // --- Hooks and flags ------------------------------------------------------------------------
    void SetProduceHook(PersistentProduceHook hook, void* userData) { m_ProduceHook = hook; m_ProduceHookUserData = userData; }
    void SetAbortLoading(bool abort) { m_AbortLoading = abort; }
    bool GetLoadReferencedObjectsImmediately() const { return m_LoadReferencedObjectsImmediately; }
    void SetLoadReferencedObjectsImmediately(bool value) { m_LoadReferencedObjectsImmediately = value; }
    int32_t GetActiveFileIndex() const { return m_ActiveFileIndex; }
    MemLabelId GetMemLabel() const { return m_Label; }

    // --- The object model's seam ----------------------------------------------------------------
    // Pointers resolved from inside a read on the reading thread come here with the main lock held.
    Object* LoadObjectThreaded(int32_t instanceID) override { return LoadObjectThreaded(instanceID, LocksHeldByThisThread()); }
    Object* FindObjectReadButNotIntegrated(int32_t instanceID) override { return FindCompletedQueuedObject(instanceID); }
    bool IsInstanceIDLoadable(int32_t instanceID) override { return IsObjectAvailable(instanceID); }
    // While a file is written: its pointer form; otherwise the global (file index, local id).
    [[nodiscard]] bool InstanceIDToFileAndPathID(int32_t instanceID, SerializedObjectIdentifier& out) override;
    // While a file is read: a stored pointer relative to it; otherwise a global identifier.
    int32_t FileAndPathIDToInstanceID(const SerializedObjectIdentifier& identifier) override;
    void MakeObjectUnpersistent(int32_t instanceID, int mode) override;
    int32_t GetInstanceIDFromPathAndLocalID(const char* path, int64_t localID) override;
    [[nodiscard]] bool LoadPreloadedObjectsAndFile(Object* preloadData, const char* path) override;

protected:
    // A new index: its stream entry and file-id maps. Called by InsertPathName.
    void AddStream();

private:
    // A sorted (key, value) table of file ids.
    struct FileIDMap
    {
        dynamic_array<std::pair<int32_t, int32_t>> pairs{ kMemSerialization };
        bool Find(int32_t key, int32_t& outValue) const;
        void Set(int32_t key, int32_t value);
        void Clear() { pairs.clear_dealloc(); }
    };
    struct IdentifierHash
    {
        uint32_t operator()(const SerializedObjectIdentifier& id) const;
    };
    struct IdentifierEqual
    {
        bool operator()(const SerializedObjectIdentifier& a, const SerializedObjectIdentifier& b) const { return a == b; }
    };
    // The instance id of one file's objects by local id: files number their objects 1, 2, 3 ..., so
    // the ids of a file mostly fit a table indexed by local id (0: none).
    struct LocalIDTable
    {
        dynamic_array<int32_t> ids{ kMemSerialization };
        size_t used = 0;
    };
    struct InstanceIDRemapper
    {
        explicit InstanceIDRemapper(MemLabelId label) : identifierToInstanceID(label), instanceIDToIdentifier(label) {}
        // Identifiers whose local id fits the file's table are there, the others in the hash map.
        std::vector<LocalIDTable> byFile;
        hash_map<SerializedObjectIdentifier, int32_t, IdentifierHash, IdentifierEqual> identifierToInstanceID;
        // Instance ids are handed out as 2, 4, 6 ... and never reused: the identifier of id n is
        // entry n / 2 - 1 (file index -1 for none).
        dynamic_array<SerializedObjectIdentifier> instanceIDToIdentifier;
        const SerializedObjectIdentifier* Find(int32_t instanceID) const;
        void Set(int32_t instanceID, const SerializedObjectIdentifier& identifier);
        // The id mapped to the identifier, or else a new one (highestInstanceID + 2).
        int32_t FindOrAdd(const SerializedObjectIdentifier& identifier);
        // Makes room for `count` new identifiers of the file, local ids up to `highestLocalID`, so
        // that mapping a whole file does not grow the tables step by step. Changes no mapping.
        void ReserveForFile(int32_t file, int64_t highestLocalID, size_t count);
        void Erase(const SerializedObjectIdentifier& identifier);
        int32_t highestInstanceID = 0;
        int32_t preallocatedStart = 0;
        int32_t preallocatedEnd = 0;
        int32_t preallocatedFileIndex = -1;
    };
    struct LoadRequest
    {
        SerializedObjectIdentifier identifier;
        int32_t instanceID;     // 0: skipped
        int32_t requestedID;    // the id as asked for
    };

    // The reading thread holds the main lock for the whole read of an object, and during a batch read
    // on the main thread the integration lock as well. The pointers the read resolves come back
    // through the object model's interface, which carries no lock bits: this marks the thread that
    // reads and the locks it holds (set and cleared by that thread only, with those locks held).
    class ReadingOnThisThread
    {
    public:
        ReadingOnThisThread(const PersistentManager& manager, int held)
            : m_Previous(s_ReadingManager), m_PreviousLocks(s_ReadingLocks)
        {
            s_ReadingManager = &manager;
            s_ReadingLocks = held;
        }
        ~ReadingOnThisThread()
        {
            s_ReadingManager = m_Previous;
            s_ReadingLocks = m_PreviousLocks;
        }
        ReadingOnThisThread(const ReadingOnThisThread&) = delete;
        ReadingOnThisThread& operator=(const ReadingOnThisThread&) = delete;

    private:
        const PersistentManager* m_Previous;
        int m_PreviousLocks;
    };
    // The locks held while this thread reads an object of this manager, else none.
    int LocksHeldByThisThread() const { return s_ReadingManager == this ? s_ReadingLocks : kLockFlagNone; }
    static thread_local const PersistentManager* s_ReadingManager;
    static thread_local int s_ReadingLocks;

    int TakeLocks(int wanted, int held);
    void ReleaseLocks(int taken);
    // Appends the producible, not destroyed local ids of the file (main lock held); the file, or null
    // when it cannot be opened.
    [[nodiscard]] SerializedFile* AppendLocalIDsInFile(const core::string& path, dynamic_array<int64_t>& outLocalIDs);
    void RegisterExternals(int32_t fileIndex);
    void CloseStream(StreamEntry& entry, bool freeDestroyedList);
    bool IsDestroyed(const StreamEntry& entry, int64_t localID) const;
    Object* ProduceObject(SerializedFile& file, int32_t fileIndex, int64_t localID, int32_t instanceID, ObjectCreationMode mode);
    Object* PreallocateObject(SerializedFile& file, int32_t fileIndex, int64_t localID, int32_t instanceID, bool requested, int held);
    // A file passed in is kept alive by the caller for the read; without one, the file holding the
    // object is looked up and kept alive here.
    Object* LoadObjectFromFile(int32_t instanceID, const SerializedObjectIdentifier& identifier, SerializedFile* file,
                               bool persistent, int held);
    // An object read but not yet marked complete in the activation queue.
    struct ReadObjectState
    {
        Object* object = nullptr;
        int32_t instanceID = 0;
        const TypeTree* typeTree = nullptr;
        bool readThroughTypeTree = false;
    };
    // Reads a produced object from the file; the caller holds the main lock and, when `held` says
    // so, the integration lock.
    void ReadProducedObject(SerializedFile& file, const SerializedObjectIdentifier& identifier, bool persistent,
                            ReadObjectState& read, int held);
    // Runs the object's after-reload step and marks its entry complete; the caller holds the
    // integration lock. Clears read.object.
    void CompleteReadObject(ReadObjectState& read);
    void FillRequests(dynamic_array<LoadRequest>& requests, const int32_t* instanceIDs, int count, bool sort);
    // Takes a completed entry out of the activation queue and registers its object (integration lock held).
    bool TakeCompletedEntry(int32_t instanceID, Object*& outObject);
    // Empties the activation queue's buckets of erased entries once no entry is left.
    void ReserveActivationQueue(size_t objectCount, int held);
    void ForgetErasedEntriesWhenEmpty();
    Object* FindLiveObject(int32_t instanceID);
    // Produces the object and inserts its activation entry; the caller holds the integration lock
    // and knows the queue has no entry for the id.
    Object* QueueNewObject(SerializedFile& file, int32_t fileIndex, int64_t localID, int32_t instanceID, bool requested);

    dynamic_array<StreamEntry> m_Streams;
    std::vector<FileIDMap> m_GlobalToLocalFileID;
    std::vector<FileIDMap> m_LocalToGlobalFileID;
    InstanceIDRemapper* m_Remapper;
    dynamic_array<std::pair<core::string, core::string>> m_PathRemap;
    int32_t m_ActiveFileIndex;
    int32_t m_ActiveWriteFileIndex;
    std::set<core::string> m_KeptOpenPaths;
    // The ids a load hands out are consecutive (2, 4, 6 ...): hashed to themselves, they fill
    // neighbouring buckets, so reading walks the queue front to back, a new id finds its bucket empty
    // at once and integration takes the queue in id order. (An id from an earlier load may land inside
    // such a run and step over it; that costs that one lookup only.)
    struct ActivationQueueHash
    {
        // The map takes its bucket from the bits above the two lowest.
        uint32_t operator()(int32_t instanceID) const { return uint32_t(instanceID) << 1; }
    };
    hash_map<int32_t, ActivationEntry, ActivationQueueHash> m_ActivationQueue;
    Mutex m_Mutex;
    Mutex m_IntegrationMutex;
    Mutex m_KeptOpenPathsMutex;
    bool m_LoadReferencedObjectsImmediately;
    bool m_AbortLoading;
    MemLabelId m_Label;
    PersistentProduceHook m_ProduceHook;
    void* m_ProduceHookUserData;
};

// The persistent manager over path names. A path names its file exactly (paths that differ only in
// letter case are different files); only the built-in resource names and the names in the remap
// table, which name files inside the player data, match without case.
class PathNamePersistentManager : public PersistentManager
{
public:
    explicit PathNamePersistentManager(MemLabelId label);
    ~PathNamePersistentManager() override;

    int32_t InsertFileIdentifier(const FileIdentifier& identifier, bool create) override;
    int32_t InsertPathName(const core::string& path, bool create) override;
    core::string PathIndexToPathName(int32_t index) override;
    FileIdentifier PathIndexToFileIdentifier(int32_t index) override;

private:
    core::string PathKey(const core::string& path);

    hash_map<core::string, int32_t> m_PathToIndex;
    std::vector<core::string> m_PathNames;
};

// The one instance: created at engine start-up (after the file system, before the first game manager
// is loaded). The object model reaches it through its service record once InstallPersistentLayer ran.
PathNamePersistentManager* CreatePersistentManager();
// Null before creation and after destruction.
PersistentManager* GetPersistentManager();
void DestroyPersistentManager();

// Fills the object service record with the function answering the current persistent manager (null
// while there is none) (PersistentLayer.cpp).
void InstallPersistentLayer();
