// Object loading through the persistent manager: producing objects empty, the activation queue,
// reading (also on the loading thread), and integration on the main thread.
#include <algorithm>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/SerializeServices.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/ConstantString.h"

const int kScriptReferenceAttributeKind = 3;

namespace
{
    ScriptReferenceSetter FindScriptReferenceSetter(const TypeRecord* type)
    {
        if (type == nullptr)
            return nullptr;
        for (uint64_t i = 0; i < type->attributeCount; ++i)
            if (type->attributes[i].kind == &kScriptReferenceAttributeKind)
                return reinterpret_cast<ScriptReferenceSetter>(const_cast<void*>(type->attributes[i].value));
        return nullptr;
    }

}


// ---------------------------------------------------------------------------------------------------
// Producing

Object* PersistentManager::ProduceObject(SerializedFile& file, int32_t fileIndex, int64_t localID, int32_t instanceID,
                                         ObjectCreationMode mode)
{
    const TypeRecord* type = nullptr;
    LocalSerializedObjectIdentifier script;
    MemLabelId label = kMemBaseObject;
    if (!file.GetProduceData(localID, type, script, label))
        return nullptr;

    Object* object = ProduceObjectFromType(nullptr, type, instanceID, label, mode);
    if (object == nullptr)
    {
        if (type != nullptr)
            ErrorStringFormat("Could not produce class with ID %d.\nThis could be caused by a class being stripped from the build even though it is needed. Try disabling 'Strip Engine Code' in Player Settings.",
                              type->persistentTypeID);
        else
            ErrorString("Could not produce class with NULL type.");
        return nullptr;
    }

    ScriptingObjectPtr wrapper = nullptr;
    if (script.localIdentifierInFile == 0)
    {
        if (m_ProduceHook != nullptr)
            wrapper = m_ProduceHook(m_ProduceHookUserData, instanceID, type, object);
        if (wrapper != nullptr)
            object->SetCachedScriptingObject(wrapper);
        return object;
    }

    const bool isBehaviour = object->Is(TYPEOF(MonoBehaviour));
    const ScriptReferenceSetter setter = isBehaviour ? nullptr : FindScriptReferenceSetter(type);
    if (!isBehaviour && setter == nullptr)
        return object;

    // The script the object runs: queued or live, and only when it is a script.
    int32_t scriptInstanceID = 0;
    LocalFileIDToInstanceID(fileIndex, script.localSerializedFileIndex, script.localIdentifierInFile, scriptInstanceID,
                            kMutexLock | kIntegrationMutexLock);
    Object* scriptObject = nullptr;
    if (scriptInstanceID != 0)
    {
        auto queued = m_ActivationQueue.find(scriptInstanceID);
        scriptObject = queued != m_ActivationQueue.end() ? queued->second.object : FindLiveObject(scriptInstanceID);
        if (scriptObject != nullptr && !scriptObject->Is(TYPEOF(MonoScript)))
            scriptObject = nullptr;
    }

    if (!isBehaviour)
    {
        setter(*object, scriptObject != nullptr ? scriptInstanceID : 0);
        return object;
    }
    if (m_ProduceHook != nullptr)
        wrapper = m_ProduceHook(m_ProduceHookUserData, instanceID, type, object);
    if (const BehaviourScriptBinder binder = GetSerializeServices().behaviourScriptBinder)
        binder(*object, scriptInstanceID, scriptObject, wrapper);
    else if (wrapper != nullptr)
        object->SetCachedScriptingObject(wrapper);
    return object;
}

Object* PersistentManager::PreallocateObject(SerializedFile& file, int32_t fileIndex, int64_t localID, int32_t instanceID,
                                             bool requested, int held)
{
    ScopedLocks locks(*this, kIntegrationMutexLock, held);
    auto found = m_ActivationQueue.find(instanceID);
    if (found != m_ActivationQueue.end())
    {
        if (requested)
            found->second.readRequested = true;
        return found->second.object;
    }

    return QueueNewObject(file, fileIndex, localID, instanceID, requested);
}

Object* PersistentManager::QueueNewObject(SerializedFile& file, int32_t fileIndex, int64_t localID, int32_t instanceID, bool requested)
{
    // Producing may queue further objects (a behaviour's script), so the entry is inserted after.
    Object* object = ProduceObject(file, fileIndex, localID, instanceID, kCreateObjectFromNonMainThread);
    if (object == nullptr)
        return nullptr;
    ActivationEntry entry;
    entry.instanceID = instanceID;
    entry.object = object;
    entry.type = object->GetType();
    entry.readRequested = requested;
    m_ActivationQueue.insert(instanceID, entry);
    return object;
}

// ---------------------------------------------------------------------------------------------------
// Reading

Object* PersistentManager::LoadObjectThreaded(int32_t instanceID, int held)
{
    ScopedLocks locks(*this, kMutexLock | kIntegrationMutexLock, held);
    const int locked = held | kMutexLock | kIntegrationMutexLock;
    // An id has a live object or an activation entry, never both (integration removes the entry
    // as it registers the object), so the queue, which a batch load asks most, is looked at first.
    auto queued = m_ActivationQueue.find(instanceID);
    if (queued != m_ActivationQueue.end())
        return queued->second.object;
    // The queue was just asked (and stays locked): only the object table is left to ask.
    if (Object* live = FindLiveObject(instanceID))
        return live;

    SerializedObjectIdentifier identifier;
    if (!InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return nullptr;
    SerializedFile* file = GetStreamContainingObject(identifier, locked);
    if (file == nullptr)
        return nullptr;
    return QueueNewObject(*file, identifier.serializedFileIndex, identifier.localIdentifierInFile, instanceID, false);
}

Object* PersistentManager::LoadObjectFromFile(int32_t instanceID, const SerializedObjectIdentifier& identifier, SerializedFile* file,
                                              bool persistent, int held)
{
    ScopedLocks locks(*this, kMutexLock, held);
    const int locked = held | kMutexLock;
    const bool callerKeepsFile = file != nullptr;
    if (file == nullptr)
        file = GetStreamContainingObject(identifier, locked);
    if (file == nullptr)
        return nullptr;
    // A batch's ids were filtered when it began; one of them may have been registered since (read
    // for an object earlier in the batch). A second copy would find its id taken at integration.
    if (Object* live = FindLiveObject(instanceID))
        return live;
    Object* object = PreallocateObject(*file, identifier.serializedFileIndex, identifier.localIdentifierInFile, instanceID, true, locked);
    if (object == nullptr)
        return nullptr;

    // The file stays alive for the read whatever the object's hooks do to the open files.
    if (!callerKeepsFile)
        file->Retain();
    ReadObjectState read;
    read.object = object;
    read.instanceID = instanceID;
    ReadProducedObject(*file, identifier, persistent, read, locked);
    {
        ScopedLocks integration(*this, kIntegrationMutexLock, locked);
        CompleteReadObject(read);
    }
    if (!callerKeepsFile)
        file->Release();
    return object;
}

void PersistentManager::ReadProducedObject(SerializedFile& file, const SerializedObjectIdentifier& identifier, bool persistent,
                                           ReadObjectState& read, int held)
{
    const int32_t previousFile = m_ActiveFileIndex;
    m_ActiveFileIndex = identifier.serializedFileIndex;
    {
        ReadingOnThisThread reading(*this, held | kMutexLock);
        file.ReadObject(identifier.localIdentifierInFile, 1, persistent, &read.typeTree, &read.readThroughTypeTree, *read.object);
    }
    m_ActiveFileIndex = previousFile;
}

void PersistentManager::CompleteReadObject(ReadObjectState& read)
{
    read.object->AfterReload();
    auto entry = m_ActivationQueue.find(read.instanceID);
    if (entry != m_ActivationQueue.end())
    {
        entry->second.typeTree = read.typeTree;
        entry->second.readThroughTypeTree = read.readThroughTypeTree;
        entry->second.completed = true;
    }
    read.object = nullptr;
}

Object* PersistentManager::LoadObject(int32_t instanceID, int held)
{
    {
        ScopedLocks integration(*this, kIntegrationMutexLock, held);
        auto found = m_ActivationQueue.find(instanceID);
        if (found != m_ActivationQueue.end() && found->second.readRequested)
            return found->second.object;
    }
    ScopedLocks locks(*this, kMutexLock, held);
    SerializedObjectIdentifier identifier;
    if (!InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return nullptr;
    return LoadObjectFromFile(instanceID, identifier, nullptr, true, held | kMutexLock);
}

bool PersistentManager::TakeCompletedEntry(int32_t instanceID, Object*& outObject)
{
    outObject = nullptr;
    auto found = m_ActivationQueue.find(instanceID);
    if (found == m_ActivationQueue.end() || !found->second.completed)
        return false;
    outObject = found->second.object;
    m_ActivationQueue.erase(found);
    ForgetErasedEntriesWhenEmpty();
    if (outObject != nullptr)
        Object::RegisterInTablesLocked(outObject);
    return true;
}

Object* PersistentManager::ReadObject(int32_t instanceID)
{
    Object* taken = nullptr;
    bool wasQueued;
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        wasQueued = TakeCompletedEntry(instanceID, taken);
    }
    if (wasQueued)
    {
        if (taken != nullptr)
            AwakeObjectFromLoad(*taken, kDidLoadFromDisk, true);
        return taken;
    }

    Mutex::AutoLock lock(m_Mutex);
    if (m_ActiveFileIndex != -1)
    {
        ErrorString("Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# classes may not load objects either. See stacktrace.)");
        return nullptr;
    }
    Object* object = LoadObject(instanceID, kMutexLock);
    if (object != nullptr)
        LoadAndIntegrateRemaining(kMutexLock);
    return object;
}

void PersistentManager::FillRequests(dynamic_array<LoadRequest>& requests, const int32_t* instanceIDs, int count, bool sort)
{
    requests.resize_uninitialized(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        LoadRequest& request = requests[size_t(i)];
        request.instanceID = instanceIDs[i];
        request.requestedID = instanceIDs[i];
        if (request.instanceID == 0 || !InstanceIDToSerializedObjectIdentifier(request.instanceID, request.identifier))
        {
            request.instanceID = 0;
            request.identifier.serializedFileIndex = -1;
            request.identifier.localIdentifierInFile = 0;
        }
    }
    if (sort)
        std::stable_sort(requests.begin(), requests.end(),
                         [](const LoadRequest& a, const LoadRequest& b) { return a.identifier < b.identifier; });
}

void PersistentManager::ClearAlreadyLoadedInstanceIDs(int32_t* instanceIDs, int count, int held)
{
    ScopedLocks integration(*this, kIntegrationMutexLock, held);
    if (!m_ActivationQueue.empty())
        for (int i = 0; i < count; ++i)
            if (instanceIDs[i] != 0 && m_ActivationQueue.contains(instanceIDs[i]))
                instanceIDs[i] = 0;
    FilterLoadedInstanceIDs(instanceIDs, size_t(count));
}

void PersistentManager::LoadRemainingQueuedObjects(int held)
{
    ScopedLocks locks(*this, kMutexLock, held);
    const int locked = held | kMutexLock;
    dynamic_array<int32_t> pending(kMemTempAlloc);
    (void)pending.reserve(100);  // a capacity hint: appending grows the array on its own
    dynamic_array<LoadRequest> requests(kMemTempAlloc);
    while (!m_AbortLoading)
    {
        pending.clear();
        {
            ScopedLocks integration(*this, kIntegrationMutexLock, locked);
            for (const auto& queued : m_ActivationQueue)
                if (!queued.second.readRequested)
                    pending.push_back(queued.first);
        }
        if (pending.empty())
            break;
        FillRequests(requests, pending.data(), int(pending.size()), true);
        for (size_t i = 0; i < requests.size() && !m_AbortLoading; ++i)
        {
            const LoadRequest& request = requests[i];
            if (request.instanceID != 0 && LoadObjectFromFile(request.instanceID, request.identifier, nullptr, true, locked) != nullptr)
                continue;
            // An object handed out earlier whose data can no longer be read (its file went away or it
            // was destroyed) stays as produced and is not asked for again.
            ScopedLocks integration(*this, kIntegrationMutexLock, locked);
            auto found = m_ActivationQueue.find(request.requestedID);
            if (found != m_ActivationQueue.end() && !found->second.readRequested)
            {
                found->second.readRequested = true;
                found->second.completed = true;
            }
        }
    }
}

void PersistentManager::IntegrateAllThreadedObjects()
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        // Entries still waiting for their data stay queued: they are integrated once read.
        dynamic_array<int32_t> done(kMemTempAlloc);
        (void)done.reserve(m_ActivationQueue.size());  // a capacity hint: appending grows the array on its own
        queue.Reserve(m_ActivationQueue.size());
        // The entries carry each object's id and type, so filing them needs no object read.
        for (const auto& queued : m_ActivationQueue)
        {
            if (!queued.second.completed)
                continue;
            if (queued.second.object != nullptr)
                queue.Add(AwakeFromLoadQueue::Item{ queued.second.object, queued.first, queued.second.type });
            done.push_back(queued.first);
        }
        // Usually every entry is done: the queue is emptied at once rather than id by id.
        if (done.size() == m_ActivationQueue.size())
            m_ActivationQueue.clear();
        else
            for (int32_t id : done)
                m_ActivationQueue.erase(id);
        // Registered before the integration lock is let go (the object-table lock comes second): a
        // loading thread that asks for one of these objects finds it either queued or registered,
        // never in between, where it would produce a second object under the same id.
        queue.RegisterObjectTypes();
    }
    // What was read is checked (stored values corrected) before it wakes.
    queue.AwakeFromLoadAll(kDidLoadFromDisk, true);
}

void PersistentManager::LoadAndIntegrateRemaining(int held)
{
    ScopedLocks locks(*this, kMutexLock | kIntegrationMutexLock, held);
    const int locked = held | kMutexLock | kIntegrationMutexLock;
    while (!m_ActivationQueue.empty() && !m_AbortLoading)
    {
        const size_t before = m_ActivationQueue.size();
        LoadRemainingQueuedObjects(locked);
        IntegrateAllThreadedObjects();
        if (m_ActivationQueue.size() >= before)
            break;
    }
}

void PersistentManager::LoadObjects(const int32_t* instanceIDs, int count, LoadProgress& progress, bool sort)
{
    if (count <= 0)
        return;
    Mutex::AutoLock lock(m_Mutex);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.assign(instanceIDs, instanceIDs + count);
    ReserveActivationQueue(size_t(count), kMutexLock);
    ClearAlreadyLoadedInstanceIDs(ids.data(), count, kMutexLock);
    dynamic_array<LoadRequest> requests(kMemTempAlloc);
    FillRequests(requests, ids.data(), count, sort);
    ConstantStringSharingScope sharedNames;
    for (const LoadRequest& request : requests)
    {
        if (m_AbortLoading)
            break;
        progress.Step();
        if (request.instanceID == 0)
            continue;
        if (Object* object = LoadObjectFromFile(request.instanceID, request.identifier, nullptr, true, kMutexLock))
            progress.ObjectLoaded(object);
    }
    LoadRemainingQueuedObjects(kMutexLock);
}

bool PersistentManager::LoadFile(const core::string& path, const int64_t* localIDs, int32_t* instanceIDs, int count, int flags,
                                 LoadProgress& progress, int held)
{
    ScopedLocks locks(*this, kMutexLock, held);
    const int locked = held | kMutexLock;
    const bool savedImmediately = m_LoadReferencedObjectsImmediately;
    if (flags & kLoadFileReferencedObjectsImmediately)
        m_LoadReferencedObjectsImmediately = true;

    const int32_t fileIndex = InsertPathName(path, true);
    SerializedFile* file = GetSerializedFileByIndex(fileIndex, locked);
    if (file == nullptr)
    {
        m_LoadReferencedObjectsImmediately = savedImmediately;
        return false;
    }

    dynamic_array<int64_t> ownLocalIDs(kMemTempAlloc);
    dynamic_array<int32_t> ownInstanceIDs(kMemTempAlloc);
    if (count == -1)
    {
        ListLocalIDsInFile(path, ownLocalIDs);
        count = int(ownLocalIDs.size());
        progress.total += float(count);
        localIDs = ownLocalIDs.data();
        instanceIDs = nullptr;
    }
    if (instanceIDs == nullptr)
    {
        ownInstanceIDs.resize_initialized(size_t(count), 0);
        instanceIDs = ownInstanceIDs.data();
    }

    ReserveActivationQueue(size_t(count), locked);
    const bool preallocate = (flags & kLoadFilePreallocateInstanceIDs) != 0;
    int64_t highest = 0;
    for (int i = 0; i < count; ++i)
        highest = std::max(highest, localIDs[i]);
    if (preallocate)
    {
        const int32_t start = PreallocateInstanceIDBlock(fileIndex, highest);
        for (int i = 0; i < count; ++i)
            instanceIDs[i] = localIDs[i] >= 0 ? int32_t(localIDs[i] * 2 + start) : 0;
    }
    else
    {
        m_Remapper->ReserveForFile(fileIndex, highest, size_t(count));
        for (int i = 0; i < count; ++i)
        {
            SerializedObjectIdentifier identifier;
            identifier.serializedFileIndex = fileIndex;
            identifier.localIdentifierInFile = localIDs[i];
            instanceIDs[i] = SerializedObjectIdentifierToInstanceID(identifier);
        }
        ClearAlreadyLoadedInstanceIDs(instanceIDs, count, locked);
    }

    // Objects of a file mostly repeat a few names: each is made once and shared.
    ConstantStringSharingScope sharedNames;
    // The file stays alive for the whole batch whatever the objects' hooks do to the open files.
    file->Retain();
    // Without load callbacks nothing can tell when an object's read is marked complete between its
    // read and the next object's production, so both share one round trip of the integration lock.
    const bool completeWithNext = progress.callbacks.empty();
    // Integration runs on the main thread only, and every other loader waits for the main lock, so
    // while the main thread reads a batch nothing else changes the activation queue: the integration
    // lock is then held through the whole batch, and the pointers the reads follow find it held.
    // Another thread that only looks for completed objects waits for the batch.
    const bool holdThroughBatch = completeWithNext && CurrentThreadIsMainThread();
    {
        ScopedLocks batch(*this, holdThroughBatch ? kIntegrationMutexLock : kLockFlagNone, locked);
        const int batchLocked = holdThroughBatch ? locked | kIntegrationMutexLock : locked;
        ReadObjectState read;
        for (int i = 0; i < count && !m_AbortLoading; ++i)
        {
            progress.Step();
            if (instanceIDs[i] == 0)
                continue;
            SerializedObjectIdentifier identifier;
            identifier.serializedFileIndex = fileIndex;
            identifier.localIdentifierInFile = localIDs[i];
            Object* object;
            {
                ScopedLocks integration(*this, kIntegrationMutexLock, batchLocked);
                if (read.object != nullptr)
                    CompleteReadObject(read);
                object = PreallocateObject(*file, fileIndex, identifier.localIdentifierInFile, instanceIDs[i], true,
                                           batchLocked | kIntegrationMutexLock);
            }
            if (object == nullptr)
                continue;
            read.object = object;
            read.instanceID = instanceIDs[i];
            ReadProducedObject(*file, identifier, !preallocate, read, batchLocked);
            if (!completeWithNext)
            {
                {
                    ScopedLocks integration(*this, kIntegrationMutexLock, batchLocked);
                    CompleteReadObject(read);
                }
                progress.ObjectLoaded(object);
            }
        }
        if (read.object != nullptr)
        {
            ScopedLocks integration(*this, kIntegrationMutexLock, batchLocked);
            CompleteReadObject(read);
        }
    }
    file->Release();
    LoadRemainingQueuedObjects(locked);
    if (preallocate)
        ReleaseInstanceIDBlock();
    m_LoadReferencedObjectsImmediately = savedImmediately;
    return true;
}

bool PersistentManager::LoadFileCompletely(const core::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    LoadProgress progress(kMemSerialization);
    const bool loaded = LoadFile(path, nullptr, nullptr, -1, 0, progress, kMutexLock);
    IntegrateAllThreadedObjects();
    return loaded;
}

// ---------------------------------------------------------------------------------------------------
// Integration

void PersistentManager::IntegrateObjects(const int32_t* instanceIDs, int count, AwakeFromLoadQueue& queue, int held)
{
    ScopedLocks integration(*this, kIntegrationMutexLock, held);
    queue.Reserve(size_t(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
    {
        auto found = m_ActivationQueue.find(instanceIDs[i]);
        // An entry still waiting for its data stays queued.
        if (found == m_ActivationQueue.end() || !found->second.completed)
            continue;
        if (found->second.object != nullptr)
            queue.Add(*found->second.object);
        m_ActivationQueue.erase(found);
    }
    ForgetErasedEntriesWhenEmpty();
}

void PersistentManager::ReserveActivationQueue(size_t objectCount, int held)
{
    // Room for a batch's objects up front (with the table's headroom), so that queueing them does
    // not rebuild the table again and again as it fills.
    if (objectCount == 0)
        return;
    ScopedLocks integration(*this, kIntegrationMutexLock, held);
    (void)m_ActivationQueue.reserve(m_ActivationQueue.size() + objectCount + objectCount / 2);  // a capacity hint: inserting grows the table on its own
}

void PersistentManager::ForgetErasedEntriesWhenEmpty()
{
    // Erased entries stay behind as marks that lookups step over; runs of consecutive ids leave runs
    // of marks, so they are dropped as soon as the queue has drained.
    if (m_ActivationQueue.empty())
        m_ActivationQueue.clear();
}

void PersistentManager::CollectQueuedInstanceIDs(std::set<int32_t>& outInstanceIDs, int held)
{
    ScopedLocks integration(*this, kIntegrationMutexLock, held);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (const auto& queued : m_ActivationQueue)
        if (queued.second.object != nullptr)
            queue.Add(*queued.second.object);
    for (int list = 0; list < AwakeFromLoadQueue::kMaxQueues; ++list)
        for (const AwakeFromLoadQueue::Item& item : queue.GetList(list))
            outInstanceIDs.insert(item.instanceID);
}

Object* PersistentManager::FindCompletedQueuedObject(int32_t instanceID)
{
    Mutex::AutoLock integration(m_IntegrationMutex);
    auto found = m_ActivationQueue.find(instanceID);
    return found != m_ActivationQueue.end() && found->second.completed ? found->second.object : nullptr;
}

Object* PersistentManager::FindQueuedObject(int32_t instanceID, int held)
{
    ScopedLocks integration(*this, kIntegrationMutexLock, held);
    auto found = m_ActivationQueue.find(instanceID);
    return found != m_ActivationQueue.end() ? found->second.object : nullptr;
}

int PersistentManager::IntegrateObjectAndUnlock(int32_t instanceID)
{
    Object* object = nullptr;
    TakeCompletedEntry(instanceID, object);
    m_IntegrationMutex.Unlock();
    if (object != nullptr)
        AwakeObjectFromLoad(*object, kDidLoadFromDisk, true);
    return 0;
}

bool PersistentManager::ReloadFromDisk(Object& object)
{
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier identifier;
    if (!InstanceIDToSerializedObjectIdentifier(object.GetInstanceID(), identifier))
    {
        ErrorStringObject("Trying to reload asset from disk that is not stored on disk", object.GetInstanceID());
        return false;
    }
    SerializedFile* file = GetStreamContainingObject(identifier, kMutexLock);
    if (file == nullptr)
    {
        ErrorStringObject("Trying to reload asset but can't find object on disk", object.GetInstanceID());
        return false;
    }
    file->Retain();
    ReadObjectState read;
    read.object = &object;
    read.instanceID = object.GetInstanceID();
    ReadProducedObject(*file, identifier, true, read, kMutexLock);
    object.AfterReload();
    file->Release();
    AwakeObjectFromLoad(object, kDidLoadFromDisk, true);
    LoadAndIntegrateRemaining(kMutexLock);
    return true;
}

bool PersistentManager::LoadPreloadedObjectsAndFile(Object* preloadData, const char* path)
{
    const PreloadDataAssetsFunction preloadDataAssets = GetSerializeServices().preloadDataAssets;
    if (preloadData != nullptr && preloadDataAssets != nullptr)
    {
        dynamic_array<int32_t> assets(kMemTempAlloc);
        preloadDataAssets(*preloadData, assets);
        LoadProgress progress(kMemSerialization);
        LoadObjects(assets.data(), int(assets.size()), progress, true);
        IntegrateAllThreadedObjects();
    }
    return LoadFileCompletely(core::string(path != nullptr ? path : ""));
}
