/*
 * Keeps one map from instance id to holder count and hands its keys to the unused-asset collection
 * as extra roots. The map is made by start-up or by the first acquire, whichever comes first, and
 * its marking callback is registered in the same step. Handles carry just the id, while acquire
 * and release move the count. Clean-up unregisters the callback before freeing the map, since the
 * collection would otherwise walk freed memory.
 */
#include "Runtime/Misc/Assets/AssetReferenceStorage.h"

#include "Runtime/Misc/Assets/UnusedAssetCollection.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/hash_map.h"

namespace
{
    typedef hash_map<int32_t, int32_t> AssetReferenceCounts;

    AssetReferenceCounts* g_AssetReferenceCounts = nullptr;

    void MarkReferencedAssets(const void* userData, GenericSlowGarbageCollector& collector)
    {
        const AssetReferenceCounts& counts = *static_cast<const AssetReferenceCounts*>(userData);
        for (const auto& entry : counts)
            collector.MarkInstanceID(entry.first);
    }

    AssetReferenceCounts& GetOrCreateAssetReferenceCounts()
    {
        if (g_AssetReferenceCounts == nullptr)
        {
            g_AssetReferenceCounts = VELTO_NEW(AssetReferenceCounts, kMemAssetReference, kMemAssetReference);
            GetGlobalCallbacks().onCollectUnusedAssetRoots.Register(&MarkReferencedAssets, g_AssetReferenceCounts);
        }
        return *g_AssetReferenceCounts;
    }

    void InitializeAssetReferenceStorageEntry(void*) { InitializeAssetReferenceStorage(); }
    void CleanupAssetReferenceStorageEntry(void*) { CleanupAssetReferenceStorage(); }
    RegisterRuntimeInitializeAndCleanup s_AssetReferenceStorageRegistration(&InitializeAssetReferenceStorageEntry,
                                                                            &CleanupAssetReferenceStorageEntry);
}

void InitializeAssetReferenceStorage()
{
    (void)GetOrCreateAssetReferenceCounts();  // created unless it exists already
}

void CleanupAssetReferenceStorage()
{
    if (g_AssetReferenceCounts == nullptr)
        return;
    GetGlobalCallbacks().onCollectUnusedAssetRoots.Unregister(&MarkReferencedAssets, g_AssetReferenceCounts);
    VELTO_DELETE(g_AssetReferenceCounts, kMemAssetReference);
    g_AssetReferenceCounts = nullptr;
}

void ResetHandle(AssetReferenceHandle& handle)
{
    // The count is untouched: a handle that still holds a reference goes through
    // ReleaseAssetReference instead.
    handle.instanceID = 0;
}

void AcquireAssetReference(AssetReferenceHandle& handle, int32_t instanceID)
{
    // Reacquiring the id a handle already holds is a drop and a retake: a count of 1 goes to 0,
    // the entry is erased, then inserted again at 1.
    ReleaseAssetReference(handle);
    handle.instanceID = instanceID;
    if (instanceID == 0)
        return;
    AssetReferenceCounts& counts = GetOrCreateAssetReferenceCounts();
    auto inserted = counts.insert(instanceID, 1);
    if (inserted.first == counts.end())
        return;  // no memory for the entry: the asset is not held
    // The insert leaves an existing entry as it was, so a second holder takes the count from 1 to
    // 2 here.
    if (!inserted.second)
        ++inserted.first->second;
}

void ReleaseAssetReference(AssetReferenceHandle& handle)
{
    const int32_t instanceID = handle.instanceID;
    handle.instanceID = 0;
    if (instanceID == 0 || g_AssetReferenceCounts == nullptr)
        return;
    auto found = g_AssetReferenceCounts->find(instanceID);
    if (found == g_AssetReferenceCounts->end())
        return;
    // Erasing at 0 keeps stored counts at 1 or more, which is why marking can take every key
    // without looking at its count.
    if (--found->second == 0)
        g_AssetReferenceCounts->erase(found);
}

int32_t GetAssetReferenceCount(int32_t instanceID)
{
    if (g_AssetReferenceCounts == nullptr)
        return 0;
    auto found = g_AssetReferenceCounts->find(instanceID);
    return found != g_AssetReferenceCounts->end() ? found->second : 0;
}
