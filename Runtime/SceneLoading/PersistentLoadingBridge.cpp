/*
 * Forwards the loading interface to the persistent manager, so the load operations reach files and
 * objects without naming it. FillSceneLoadingLayer writes one shared bridge object, the temporary
 * allocator's maintenance and the reader of preload-data assets into the records it is given, and
 * TakeOutSceneLoadingLayer undoes that. The bridge keeps no state: its calls fetch the manager
 * afresh, and queue calls work on the awake queue passed in.
 */
#include "Runtime/SceneLoading/PersistentLoadingBridge.h"

#include <set>

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Serialize/SerializeServices.h"

namespace
{
    // An object of another class leaves out untouched, because the cast then gives null. Just the
    // ids are taken from the pointers; the assets are not dereferenced.
    void PreloadDataAssets(Object& object, dynamic_array<int32_t>& out)
    {
        if (PreloadData* preloadData = dynamic_engine_cast<PreloadData>(&object))
            for (size_t i = 0; i < preloadData->GetAssets().size(); ++i)
                out.push_back(preloadData->GetAssets()[i].GetInstanceID());
    }

    class PersistentLoadingBridge : public LoadingPersistence
    {
    public:
        // Dereferenced without a check, so the persistent manager has to exist before the first
        // call through the bridge.
        PersistentManager& Manager() { return *GetPersistentManager(); }

        void LoadObjects(const int32_t* instanceIDs, size_t count, LoadProgress& progress, bool sort) override
        {
            // The count is narrowed to int here, as in IntegrateObjects, so it has to fit into
            // one.
            Manager().LoadObjects(instanceIDs, int(count), progress, sort);
        }
        bool LoadFile(const char* path, const int64_t* localIDs, int32_t* instanceIDs, int count, int flags, LoadProgress& progress) override
        {
            // The flag names the main lock, the same one LockMain takes; the caller holds it
            // around this call.
            return Manager().LoadFile(core::string(path), localIDs, instanceIDs, count, flags, progress, kMutexLock);
        }
        void CollectQueuedInstanceIDs(dynamic_array<int32_t>& out) override
        {
            std::set<int32_t> ids;
            Manager().CollectQueuedInstanceIDs(ids);
            // The ids go behind whatever out already holds, so a caller that wants just these
            // passes an empty array.
            for (int32_t id : ids)
                out.push_back(id);
        }
        void IntegrateObjects(const int32_t* instanceIDs, size_t count, AwakeFromLoadQueue& queue) override
        {
            Manager().IntegrateObjects(instanceIDs, int(count), queue, kMutexLock);
        }
        bool TryLockIntegration() override { return Manager().TryLockIntegration(); }
        void IntegrateObjectAndUnlock(int32_t instanceID) override { Manager().IntegrateObjectAndUnlock(instanceID); }
        void UnloadUnusedSerializedFiles() override { Manager().UnloadUnusedSerializedFiles(); }
        int32_t GetInstanceIDFromPathAndLocalID(const char* path, int64_t localID) override
        {
            return Manager().GetInstanceIDFromPathAndLocalID(core::string(path), localID);
        }
        Object* LoadObjectThreaded(int32_t instanceID) override { return Manager().LoadObjectThreaded(instanceID, kLockFlagNone); }
        core::string GetLoadError(const char* path) override { return Manager().GetLoadError(core::string(path)); }
        void LockMain() override { Manager().Lock(kMutexLock); }
        void UnlockMain() override { Manager().Unlock(kMutexLock); }
        void ListObjectsInFile(const char* path, dynamic_array<int64_t>& localIDs, dynamic_array<const TypeRecord*>& types) override
        {
            Manager().ListObjectsInFile(core::string(path), localIDs, types);
        }
        void SetSerializedFileLabel(const char* path, MemLabelId label) override
        {
            // When the manager gives no file the label is dropped silently; the caller gets no
            // result either way.
            if (SerializedFile* file = Manager().GetSerializedFile(core::string(path)))
                file->SetSceneLabel(label.identifier);
        }
        void UnloadStream(const char* path, bool freeDestroyedList) override { Manager().UnloadStream(core::string(path), freeDestroyedList); }
        bool IsPathKeptOpen(const char* path) override { return Manager().IsPathKeptOpen(core::string(path)); }

        // Two labels are at work: the queue object itself is allocated under kMemSerialization,
        // while the caller's label goes to its constructor. DestroyAwakeQueue has to name
        // kMemSerialization too, whatever label was passed here.
        AwakeFromLoadQueue* CreateAwakeQueue(MemLabelId label) override { return VELTO_NEW(AwakeFromLoadQueue, kMemSerialization, label); }
        void DestroyAwakeQueue(AwakeFromLoadQueue* queue) override { VELTO_DELETE(queue, kMemSerialization); }
        void ClearAwakeQueue(AwakeFromLoadQueue& queue) override { queue.Clear(); }
        void RegisterObjectTypes(AwakeFromLoadQueue& queue) override { queue.RegisterObjectTypes(); }
        // A scene's objects were read from its file: each is checked before it wakes.
        void AwakeFromLoadAll(AwakeFromLoadQueue& queue) override { queue.AwakeFromLoadAll(kDidLoadFromDisk, true); }
        // Copies the object pointers behind out's present content; the queue keeps its items.
        void GetAwakeQueueList(AwakeFromLoadQueue& queue, int listIndex, dynamic_array<Object*>& out) override
        {
            const dynamic_array<AwakeFromLoadQueue::Item>& list = queue.GetList(listIndex);
            for (size_t i = 0; i < list.size(); ++i)
                out.push_back(list[i].object);
        }
    };

    // Its address also serves as the mark by which TakeOutSceneLoadingLayer recognises its own
    // entry.
    PersistentLoadingBridge gBridge;

    // The allocator of "TempAlloc" serves each thread from its own stack: its frame maintenance is
    // the calling thread's.
    void TempAllocatorFrameMaintenance()
    {
        if (BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemTempAlloc))
            allocator->FrameMaintenance(false);
    }
}

// Changes just the two records passed in; installing them is left to the caller.
void FillSceneLoadingLayer(LoadingServices& loading, SerializeServices& serialize)
{
    loading.persistence = &gBridge;
    loading.threadTempAllocatorFrameMaintenance = &TempAllocatorFrameMaintenance;
    serialize.preloadDataAssets = &PreloadDataAssets;
}

void TakeOutSceneLoadingLayer(LoadingServices& loading, SerializeServices& serialize)
{
    // Compared first, so that a persistence set by another provider in the meantime stays in the
    // record.
    if (loading.persistence == &gBridge)
        loading.persistence = nullptr;
    if (loading.threadTempAllocatorFrameMaintenance == &TempAllocatorFrameMaintenance)
        loading.threadTempAllocatorFrameMaintenance = nullptr;
    // Cleared without a comparison, unlike the two members above.
    serialize.preloadDataAssets = nullptr;
}
