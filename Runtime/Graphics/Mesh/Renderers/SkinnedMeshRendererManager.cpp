/*
 * Tracks registered skinned mesh renderers in numbered slots and keeps their world matrices and
 * bounds up to date from prebuilt caches. Each cache flattens what an update needs (hierarchy
 * indices, parent links, bone boxes or an Animator job) into one block, and is dropped when the
 * hierarchy it indexes changes. An update pass first rebuilds flagged caches, then lets jobs
 * update renderers whose transforms changed; a finishing step handles the deferred ones on the
 * main thread and then the forced ones not yet done. A flagged renderer has no usable cache, so it
 * takes the main-thread route until a rebuild succeeds. Caches are also chained in hash buckets by
 * root object, so that a change at a root finds its dependents.
 */
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRendererManager.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinPreparation.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/SkinMatrixJobData.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/AnimationModuleInterface.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformMath.h"

namespace
{
    SkinnedMeshRendererManager* gSkinnedManager = nullptr;

    enum { kManagerStackBytes = 2000 };

    // A temporary array of T: on the stack below 2000 bytes, else from the temporary allocator.
    template<class T>
    class ManagerTempArray
    {
    public:
        // The elements are left uninitialised, so the user must fill them before reading. The test
        // is strict: 499 int32_t values (1996 bytes) stay on the stack, 500 (exactly 2000 bytes)
        // come from the allocator.
        explicit ManagerTempArray(size_t count)
            : m_Data(count * sizeof(T) < kManagerStackBytes ? reinterpret_cast<T*>(m_Stack)
                                                            : static_cast<T*>(VELTO_MALLOC_ALIGNED(kMemTempAlloc, sizeof(T) * count, 16)))
        {
        }
        ~ManagerTempArray()
        {
            // The pointer itself records where the storage came from, so no separate flag is
            // needed.
            if (m_Data != reinterpret_cast<T*>(m_Stack))
                VELTO_FREE(kMemTempAlloc, m_Data);
        }
        // A copy would keep m_Data pointing into the other object's m_Stack, or free the same
        // block twice.
        ManagerTempArray(const ManagerTempArray&) = delete;
        ManagerTempArray& operator=(const ManagerTempArray&) = delete;
        T* Data() { return m_Data; }
        T& operator[](size_t i) { return m_Data[i]; }

    private:
        alignas(16) unsigned char m_Stack[kManagerStackBytes];
        T* m_Data;
    };

    // The renderer's own transform (its game object's), or null.
    Transform* ManagerRendererTransform(const SkinnedMeshRenderer& renderer)
    {
        GameObject* go = renderer.GetGameObjectPtr();
        return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    }

    bool ManagerMeshHasBoneWeights(const Mesh* mesh) { return mesh != nullptr && !mesh->GetSharedData().m_BoneWeights.empty(); }

    bool ManagerBoxIsEmpty(const MinMaxAABB& box)
    {
        // A minimum of +infinity or a maximum of -infinity on all three axes marks a box that no
        // point was ever added to. Its centre would be infinity minus infinity, which is NaN, so
        // such a box must not reach the bounds arithmetic.
        const float inf = std::numeric_limits<float>::infinity();
        return (box.m_Min.x == inf && box.m_Min.y == inf && box.m_Min.z == inf) ||
               (box.m_Max.x == -inf && box.m_Max.y == -inf && box.m_Max.z == -inf);
    }

    // Whether the renderer's bone boxes can be used (step "bone boxes" of both cache builds): false
    // ends the build; boxes says whether there are any.
    bool ManagerCheckBoneBoxes(const SkinnedMeshRenderer& renderer, Mesh* mesh, uint32_t boneCount, bool& boxes)
    {
        boxes = false;
        // Bone boxes matter only for renderers that update while offscreen; the others use their
        // stored local bounds, so the build may go on without boxes.
        if (!renderer.GetUpdateWhenOffscreen())
            return true;
        if (mesh == nullptr)
            return false;
        if (!ManagerMeshHasBoneWeights(mesh))
            return true;
        // Box i belongs to bone i, so the two counts must match, and the mesh's bone indices must
        // be valid for this many bones. A mismatch ends the build, which leaves the renderer
        // flagged and updated on the main thread.
        if (!mesh->GetMaxBoneIndexValid(int(boneCount)) || mesh->GetBoneBounds().size() != boneCount)
            return false;
        boxes = true;
        return true;
    }

    // The alignment must be a power of two for the mask to work: 20 aligned to 16 gives 35 & ~15 =
    // 32, while 32 stays 32.
    size_t ManagerAlignUp(size_t value, size_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

    // One block: the record, then the arrays (and the job-data copy), each 16-byte aligned.
    struct ManagerCacheLayout
    {
        size_t nodeParents, nodeIndices, boneToNode, boxNodes, boxes, jobData, total;
        // Each step stores the current offset, then moves past the array and rounds up; 5 nodes
        // take 20 bytes, so the next array starts 32 bytes later. An empty array takes no room and
        // shares its offset with the next one. An array added here also needs its pointer set in
        // ManagerAllocateCache.
        ManagerCacheLayout(uint32_t nodes, uint32_t bones, uint32_t boxSlots, bool withJob)
        {
            size_t at = ManagerAlignUp(sizeof(BoneHierarchyCache), 16);
            nodeParents = at, at = ManagerAlignUp(at + sizeof(uint32_t) * nodes, 16);
            nodeIndices = at, at = ManagerAlignUp(at + sizeof(int32_t) * nodes, 16);
            boneToNode = at, at = ManagerAlignUp(at + sizeof(uint32_t) * bones, 16);
            boxNodes = at, at = ManagerAlignUp(at + sizeof(uint32_t) * boxSlots, 16);
            boxes = at, at = ManagerAlignUp(at + sizeof(BoneHierarchyCache::BoneBox) * boxSlots, 16);
            jobData = at, at = ManagerAlignUp(at + (withJob ? sizeof(SkinMatrixJobData) : 0), 16);
            total = at;
        }
    };

    BoneHierarchyCache* ManagerAllocateCache(uint32_t nodes, uint32_t bones, uint32_t boxSlots, bool withJob)
    {
        const ManagerCacheLayout layout(nodes, bones, boxSlots, withJob);
        char* block = static_cast<char*>(VELTO_MALLOC_ALIGNED(kMemDefault, layout.total, 16));
        // Zeroing the block is the only initialisation the record gets: no constructor runs.
        // ManagerAddBoneBoxes relies on it, as it counts boneBoxCount up from zero.
        std::memset(block, 0, layout.total);
        BoneHierarchyCache* cache = reinterpret_cast<BoneHierarchyCache*>(block);
        // Empty arrays get a null pointer, because their offset is really the start of whatever
        // follows, or the end of the block.
        cache->nodeParents = nodes != 0 ? reinterpret_cast<uint32_t*>(block + layout.nodeParents) : nullptr;
        cache->nodeHierarchyIndices = nodes != 0 ? reinterpret_cast<int32_t*>(block + layout.nodeIndices) : nullptr;
        cache->boneToNode = bones != 0 ? reinterpret_cast<uint32_t*>(block + layout.boneToNode) : nullptr;
        cache->boneBoxNodes = boxSlots != 0 ? reinterpret_cast<uint32_t*>(block + layout.boxNodes) : nullptr;
        cache->boneBoxes = boxSlots != 0 ? reinterpret_cast<BoneHierarchyCache::BoneBox*>(block + layout.boxes) : nullptr;
        cache->jobData = withJob ? reinterpret_cast<SkinMatrixJobData*>(block + layout.jobData) : nullptr;
        return cache;
    }

    // The arrays lie inside the record's own block, so a single free releases everything. No
    // destructor runs either, so a field added to the record must not own memory of its own.
    void ManagerFreeCache(BoneHierarchyCache* cache)
    {
        if (cache != nullptr)
            VELTO_FREE(kMemDefault, cache);
    }

    // The fields both builds share.
    void ManagerFillCommon(BoneHierarchyCache& cache, SkinnedMeshRenderer& renderer, Mesh* mesh, const GameObject& cacheRoot,
                           TransformAccess rendererAccess, int32_t rootBoneIndex)
    {
        // With trOnly the world matrix holds just position and rotation, and the scale is folded
        // into the local bounds instead; see UpdateBoundsFromCache. Bone weights, cloth or a
        // missing mesh each select it.
        cache.trOnly = mesh == nullptr || ManagerMeshHasBoneWeights(mesh) || renderer.GetSkinState().clothHandle != nullptr;
        cache.blend = renderer.GetEffectiveBonesPerVertex() != 1;
        // Bounds from bones imply trOnly, since both cases accepted here also set it above. The
        // update depends on that when it brings the world box back into local space with position
        // and rotation alone.
        cache.boundsFromBones = renderer.GetUpdateWhenOffscreen() && (mesh == nullptr || ManagerMeshHasBoneWeights(mesh));
        // The key is the root object's instance ID, not a pointer, so it can still be hashed,
        // compared and resolved again after the object is gone.
        cache.rootKey = cacheRoot.GetInstanceID();
        cache.rendererTransform = rendererAccess;
        cache.rootBoneIndex = rootBoneIndex;
        cache.localBounds = renderer.GetStoredAABB();
    }

    // Packs the non-empty boxes to the front of the arrays, each with the node whose matrix moves
    // it. With boxes for bones 0 and 2 and an empty one for bone 1, boneBoxCount ends at 2 and the
    // entries refer to bones 0 and 2.
    void ManagerAddBoneBoxes(BoneHierarchyCache& cache, Mesh& mesh, uint32_t boneCount, bool animatorFed)
    {
        const dynamic_array<MinMaxAABB>& bounds = mesh.GetBoneBounds();
        for (uint32_t i = 0; i < boneCount && i < bounds.size(); ++i)
        {
            if (ManagerBoxIsEmpty(bounds[i]))
                continue;
            const AABB box = bounds[i].ToAABB();
            // In an Animator-fed cache matrix i is written to node i + 1, as node 0 is the
            // identity. A cache built from bones has its own numbering, which boneToNode
            // translates.
            cache.boneBoxNodes[cache.boneBoxCount] = animatorFed ? i + 1 : cache.boneToNode[i];
            cache.boneBoxes[cache.boneBoxCount] = BoneHierarchyCache::BoneBox{ box.m_Center, box.m_Extent };
            ++cache.boneBoxCount;
        }
    }

    // ---- Hierarchy-change systems ---------------------------------------------------------------

    // The game object of a hierarchy node, and its skinned renderer (null when none).
    GameObject* ManagerObjectAt(const TransformAccess& access)
    {
        Transform* transform = access.hierarchy->transforms[access.index];
        return transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    }

    SkinnedMeshRenderer* ManagerRendererAt(const TransformAccess& access)
    {
        GameObject* go = ManagerObjectAt(access);
        return go != nullptr ? go->QueryComponent<SkinnedMeshRenderer>() : nullptr;
    }

    // Runs when the storage of a renderer's own transform moves. The cache holds that transform's
    // hierarchy pointer and index, both of which may now be stale, so it is dropped and the
    // renderer flagged for a rebuild.
    void ManagerSystemA(const TransformAccess* nodes, uint32_t count)
    {
        if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
            for (uint32_t i = 0; i < count; ++i)
                if (SkinnedMeshRenderer* renderer = ManagerRendererAt(nodes[i]))
                    manager->MarkChanged(*renderer);
    }

    // Runs for changes at a cache root. One root can serve several renderers, so the drop goes by
    // root object and not by renderer.
    void ManagerSystemB(const TransformAccess* nodes, uint32_t count)
    {
        if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
            for (uint32_t i = 0; i < count; ++i)
                if (GameObject* go = ManagerObjectAt(nodes[i]))
                    manager->DropCachesOfRoot(*go);
    }

    void ManagerSetHierarchyInterest(Transform* transform, TransformHierarchyChangeSystemHandle system, bool on)
    {
        // A transform outside any hierarchy has no access to register with, so the request is
        // skipped.
        if (transform != nullptr && transform->GetHierarchyInternal() != nullptr)
            TransformHierarchyChangeDispatch::SetSystemInterested(transform->GetTransformAccessUnsynced(), system, on);
    }

    Transform* ManagerTransformOfObject(int32_t gameObjectID)
    {
        // Resolved from the ID at each call because the object may have been destroyed since the
        // cache was built; the result is then null and ManagerSetHierarchyInterest does nothing.
        GameObject* go = PPtr<GameObject>(gameObjectID).Resolve();
        return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    }
}

// ---- Update pass data -----------------------------------------------------------------------------

struct SkinnedBoundsUpdateData : RendererUpdateJobContext
{
    // Slot and word counts are taken when the pass is created and fix the size of each row, so
    // slots added later have no bit in it.
    int slotCount = 0;
    int wordCount = 0;
    bool hasForced = false;
    uint32_t* doneSets = nullptr;  // kForcedJobRows rows of (1 in-use word + wordCount words)
    SkinnedMeshRenderer** deferred = nullptr;
    int deferredCapacity = 0;
    std::atomic<int> deferredCount{ 0 };
    // Renderers beyond the deferred list's room (unregistered renderers are not counted in it).
    std::mutex overflowLock;
    dynamic_array<SkinnedMeshRenderer*> overflow;

    // The stride is wordCount + 1 because of the leading in-use word. With 70 slots wordCount is
    // 3, so a row is 4 words long and row 2 starts at word 8.
    uint32_t* Row(int row) { return doneSets + size_t(row) * size_t(wordCount + 1); }

    // Called from several jobs at once. The atomic increment hands each caller its own index, so
    // the array part needs no lock. The counter keeps rising past the capacity, which is why
    // Finish clamps it: with room for 2, the third caller gets index 2 and goes to the overflow
    // list.
    void Defer(SkinnedMeshRenderer* renderer)
    {
        const int at = deferredCount.fetch_add(1);
        if (at < deferredCapacity)
        {
            deferred[at] = renderer;
            return;
        }
        std::lock_guard<std::mutex> lock(overflowLock);
        overflow.push_back(renderer);
    }
};

// The callbacks given to the renderer update manager. PreUpdate marks the forced slots, a Create
// function prepares the pass data, Job runs on batches of transforms, and Finish completes the
// pass and frees that data.
struct SkinnedManagerPass
{
    static SkinnedBoundsUpdateData* CreatePassData(SkinnedMeshRendererManager& manager, RendererScene& scene, MemLabelId label, bool allowForced,
                                                   int deferredCapacity)
    {
        SkinnedBoundsUpdateData* data = VELTO_NEW(SkinnedBoundsUpdateData, label);
        RendererUpdateManager::InitJobContext(*data, scene);
        data->slotCount = manager.m_Count;
        data->wordCount = (manager.m_Count + 31) / 32;
        // Done bits are needed only when some slot is forced, as they serve to tell Finish which
        // forced renderers a job already handled.
        data->hasForced = allowForced && manager.m_Sets[SkinnedMeshRendererManager::kForced].count != 0;
        if (data->hasForced)
        {
            const size_t words = size_t(SkinnedMeshRendererManager::kForcedJobRows) * size_t(data->wordCount + 1);
            data->doneSets = static_cast<uint32_t*>(VELTO_MALLOC(label, sizeof(uint32_t) * words));
            std::memset(data->doneSets, 0, sizeof(uint32_t) * words);
        }
        // Kept at one or more so that the array is never allocated with zero elements.
        data->deferredCapacity = std::max(deferredCapacity, 1);
        data->deferred = static_cast<SkinnedMeshRenderer**>(VELTO_MALLOC(label, sizeof(SkinnedMeshRenderer*) * size_t(data->deferredCapacity)));
        return data;
    }

    static RendererUpdateJobContext* CreateForAll(RendererScene& scene, MemLabelId label)
    {
        SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager();
        if (manager == nullptr)
            return nullptr;
        // Must come before the pass data is created: jobs only read caches, and the count of slots
        // still flagged afterwards is the number of registered renderers expected to be deferred.
        manager->RebuildChangedCaches();
        return CreatePassData(*manager, scene, label, true, manager->m_Sets[SkinnedMeshRendererManager::kChanged].count);
    }

    static RendererUpdateJobContext* CreateForOne(RendererScene& scene, SceneRenderer& sceneRenderer, MemLabelId label)
    {
        SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager();
        if (manager == nullptr)
            return nullptr;
        SkinnedMeshRenderer& renderer = static_cast<SkinnedMeshRenderer&>(static_cast<Renderer&>(sceneRenderer));
        const int slot = manager->SlotOf(renderer);
        // Rebuilds just this renderer's cache. The pass is then created without forced handling,
        // so the forced set stays untouched for a pass over all renderers.
        if (slot >= 0 && manager->m_Sets[SkinnedMeshRendererManager::kChanged].Test(slot))
            manager->RebuildCache(slot);
        return CreatePassData(*manager, scene, label, false, 1);
    }

    static void PreUpdate(RendererScene&, int)
    {
        SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager();
        if (manager == nullptr || manager->m_Sets[SkinnedMeshRendererManager::kNeedsBounds].count == 0)
            return;
        SkinnedMeshRendererManager::SlotBits& forced = manager->m_Sets[SkinnedMeshRendererManager::kForced];
        const SkinnedMeshRendererManager::SlotBits& needs = manager->m_Sets[SkinnedMeshRendererManager::kNeedsBounds];
        // Forced slots get an update even if their transform did not change, since bones can move
        // while the renderer's own transform stays still. Bits are only added here; Finish clears
        // them.
        for (int slot = 0; slot < manager->m_Count; ++slot)
            if (needs.Test(slot))
                forced.Set(slot, true);
    }

    static AABB* SceneEntryOf(const SkinnedMeshRenderer& renderer, AABB* sceneBounds)
    {
        // A handle of -1 means the renderer has no entry in the scene's bounds array, so only its
        // own data is written.
        const int handle = renderer.GetSceneHandle();
        return sceneBounds != nullptr && handle != -1 ? &sceneBounds[handle] : nullptr;
    }

    // The job-side update of one registered renderer with a current cache.
    static void UpdateFromCache(SkinnedMeshRenderer& renderer, const BoneHierarchyCache& cache, AABB* sceneBounds, int frameIndex)
    {
        // The old world matrix must be copied first, because the bounds update overwrites it and
        // the previous-matrix step needs the old value.
        const Matrix4x4f saved = renderer.GetRendererData().worldMatrix;
        SkinnedMeshRendererManager::UpdateBoundsFromCache(renderer, cache, SceneEntryOf(renderer, sceneBounds));
        SkinnedMeshRendererManager::UpdatePreviousMatrix(renderer, frameIndex, saved);
    }

    static void Job(void* userData, uint32_t jobIndex, const TransformAccess* accesses, const uint64_t*, uint32_t count)
    {
        SkinnedBoundsUpdateData& data = *static_cast<SkinnedBoundsUpdateData*>(userData);
        SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager();
        uint32_t* row = nullptr;
        if (data.hasForced)
        {
            // Folds the job index into the fixed number of rows. The first word of a row marks it
            // as used, so that Finish can skip rows no job wrote to.
            row = data.Row(int(jobIndex % SkinnedMeshRendererManager::kForcedJobRows));
            if (row[0] == 0)
            {
                row[0] = 1;
                std::memset(row + 1, 0, sizeof(uint32_t) * size_t(data.wordCount));
            }
        }
        AABB* sceneBounds = const_cast<AABB*>(data.sceneBounds);
        for (uint32_t i = 0; i < count; ++i)
        {
            SkinnedMeshRenderer* renderer = ManagerRendererAt(accesses[i]);
            if (renderer == nullptr)
                continue;
            const int slot = manager != nullptr ? manager->SlotOf(*renderer) : -1;
            const BoneHierarchyCache* cache = slot >= 0 ? manager->GetUsableCache(*renderer) : nullptr;
            if (cache == nullptr)
            {
                // No cache means the renderer is unregistered, flagged as changed or without a
                // built cache. Its full update is left to the main thread in Finish.
                data.Defer(renderer);
                continue;
            }
            UpdateFromCache(*renderer, *cache, sceneBounds, data.frameNumber);
            // Records the slot as done: slot 37 sets bit 5 of bitmap word 1, which is row[2] after
            // the in-use word. The test against slotCount keeps the write inside the row.
            if (row != nullptr && slot < data.slotCount)
                row[1 + (slot >> 5)] |= 1u << (slot & 31);
        }
    }

    static void Finish(RendererUpdateJobContext* base, MemLabelId label)
    {
        SkinnedBoundsUpdateData* data = static_cast<SkinnedBoundsUpdateData*>(base);
        SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager();
        AABB* sceneBounds = const_cast<AABB*>(data->sceneBounds);
        if (manager != nullptr)
        {
            // The counter also includes renderers that went to the overflow list, so it is limited
            // to the entries the array really holds.
            const int deferred = std::min(data->deferredCount.load(), data->deferredCapacity);
            manager->UpdateOnMainThread(data->deferred, deferred, sceneBounds, data->frameNumber);
            manager->UpdateOnMainThread(data->overflow.data(), int(data->overflow.size()), sceneBounds, data->frameNumber);
            if (data->hasForced)
            {
                SkinnedMeshRendererManager::SlotBits& forced = manager->m_Sets[SkinnedMeshRendererManager::kForced];
                // Takes a copy of the forced set and empties the set for the next pass, then
                // removes what the jobs did: forced bits 1011 with done bits 0010 leave 1001 to
                // update.
                dynamic_array<uint32_t> rest(forced.words);
                std::fill(forced.words.begin(), forced.words.end(), 0u);
                forced.count = 0;
                for (int r = 0; r < SkinnedMeshRendererManager::kForcedJobRows; ++r)
                {
                    const uint32_t* row = data->Row(r);
                    if (row[0] == 0)
                        continue;
                    for (int w = 0; w < data->wordCount && size_t(w) < rest.size(); ++w)
                        rest[size_t(w)] &= ~row[1 + w];
                }
                manager->UpdateForcedRenderers(rest.data(), sceneBounds, data->frameNumber);
            }
        }
        // Reached even when the manager is already gone, so that the pass data is released. The
        // label must be the one the data was allocated with.
        if (data->doneSets != nullptr)
            VELTO_FREE(label, data->doneSets);
        VELTO_FREE(label, data->deferred);
        VELTO_DELETE(data, label);
    }
};

// ---- Manager ------------------------------------------------------------------------------------

uint32_t SkinnedCacheBucket(int32_t instanceID)
{
    // Unsigned arithmetic makes the overflow in these steps well defined. The final mask keeps the
    // low bits only, so kBucketCount must stay a power of two for every bucket to be reachable.
    uint32_t a = uint32_t(instanceID);
    a = (a + 0x7ED55D16u) + (a << 12);
    a = (a ^ 0xC761C23Cu) ^ (a >> 19);
    a = (a + 0x165667B1u) + (a << 5);
    a = (a + 0xD3A2646Cu) ^ (a << 9);
    a = (a + 0xFD7046C5u) + (a << 3);
    a = (a ^ 0xB55A4F09u) ^ (a >> 16);
    return a & uint32_t(SkinnedMeshRendererManager::kBucketCount - 1);
}

// Cuts an array sorted by key into at most groupTarget ranges without splitting a run of equal
// keys; the caller must provide room for groupTarget ranges. Leading null keys belong to no group.
int SplitIntoGroups(const void* const* sortedKeys, int count, int groupTarget, SkinnedGroupRange* groups)
{
    if (count <= 0 || groupTarget <= 0)
        return 0;
    // Rounded up, which bounds the number of groups: 5 keys for a target of 2 give a size of 3.
    // With keys A A A A B the first group grows from 3 to 4 entries to keep the A run whole, and
    // the second holds B.
    const int size = (count + groupTarget - 1) / groupTarget;
    int at = 0;
    while (at < count && sortedKeys[at] == nullptr)
        ++at;
    int groupCount = 0;
    while (at < count)
    {
        int end = std::min(at + size, count);
        while (end < count && sortedKeys[end] == sortedKeys[end - 1])
            ++end;
        groups[groupCount++] = SkinnedGroupRange{ at, end - at };
        at = end;
    }
    return groupCount;
}

SkinnedMeshRendererManager* GetSkinnedMeshRendererManager() { return gSkinnedManager; }

void SkinnedMeshRendererManager::SlotBits::Set(int slot, bool value)
{
    uint32_t& word = words[size_t(slot) >> 5];
    const uint32_t bit = 1u << (slot & 31);
    // Returns early when nothing changes, so that count stays the exact number of set bits. Other
    // code tests count against zero to skip whole scans.
    if (((word & bit) != 0) == value)
        return;
    word ^= bit;
    count += value ? 1 : -1;
}

SkinnedMeshRendererManager::SkinnedMeshRendererManager()
{
    // Slot 0 is valid, so -1 marks an empty bucket and also the end of a chain.
    for (int& head : m_Buckets)
        head = -1;
    // Each newly allocated slot starts out flagged, which makes the next full pass build its first
    // cache.
    m_Sets[kChanged].initial = true;
}

SkinnedMeshRendererManager::~SkinnedMeshRendererManager()
{
    for (BoneHierarchyCache*& cache : m_Caches)
    {
        ManagerFreeCache(cache);
        cache = nullptr;
    }
}

void SkinnedMeshRendererManager::Create()
{
    if (gSkinnedManager != nullptr)
        return;
    // Placement new in aligned memory. The pointer is set before the callbacks are registered
    // below, as they all reach the manager through it.
    gSkinnedManager = new (VELTO_MALLOC_ALIGNED(kMemDefault, sizeof(SkinnedMeshRendererManager), 16)) SkinnedMeshRendererManager();
    // The update manager keeps a type's callbacks (and its transform-change system) once registered.
    if (GetTransformChangeDispatchPtr() != nullptr && !GetRendererUpdateManager().IsRegistered(kRendererTypeSkinnedMesh))
    {
        RendererUpdateManager& updates = GetRendererUpdateManager();
        updates.RegisterRendererType(kRendererTypeSkinnedMesh, 0, &SkinnedManagerPass::Job, &SkinnedManagerPass::CreateForAll,
                                     &SkinnedManagerPass::CreateForOne, &SkinnedManagerPass::Finish, &SkinnedManagerPass::PreUpdate);
    }
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
    {
        gSkinnedManager->m_SystemA = dispatch->RegisterSystem(kHierarchyChangeStorageMoved, &ManagerSystemA);
        // System B watches cache roots and listens to more than moved storage: a changed parent or
        // child, or a destroyed object, also invalidates the recorded parent links.
        gSkinnedManager->m_SystemB = dispatch->RegisterSystem(kHierarchyChangeStorageMoved | kHierarchyChangeChildrenChanged |
                                                                  kHierarchyChangeParentChanged | kHierarchyChangeDestroyed,
                                                              &ManagerSystemB);
    }
}

void SkinnedMeshRendererManager::Destroy()
{
    if (gSkinnedManager == nullptr)
        return;
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
    {
        // Both handles are read from the manager, so the systems are unregistered while it still
        // exists.
        dispatch->UnregisterSystem(gSkinnedManager->m_SystemA);
        dispatch->UnregisterSystem(gSkinnedManager->m_SystemB);
    }
    SkinnedMeshRendererManager* manager = gSkinnedManager;
    // Cleared before deletion, so that a callback still registered with the update manager finds
    // null and does nothing.
    gSkinnedManager = nullptr;
    VELTO_DELETE(manager, kMemDefault);
}

int SkinnedMeshRendererManager::AllocateSlot()
{
    if (!m_FreeSlots.empty())
    {
        const int slot = m_FreeSlots.back();
        m_FreeSlots.pop_back();
        // A reused slot gets the same starting bits as a new one. FreeSlot already reset its
        // renderer, cache and chain entries.
        for (SlotBits& set : m_Sets)
            set.Set(slot, set.initial);
        return slot;
    }
    if (m_Count == m_Capacity)
    {
        // Doubles the per-slot arrays together, so any valid slot can index all of them. The bit
        // sets need one word per 32 slots: a capacity of 32 takes 1 word, 64 takes 2.
        m_Capacity = m_Capacity == 0 ? 1 : m_Capacity * 2;
        m_Renderers.resize_initialized(size_t(m_Capacity), nullptr);
        m_Caches.resize_initialized(size_t(m_Capacity), nullptr);
        m_NextInChain.resize_initialized(size_t(m_Capacity), -1);
        for (SlotBits& set : m_Sets)
            set.words.resize_initialized(size_t(m_Capacity + 31) / 32, 0u);
    }
    const int slot = m_Count++;
    for (SlotBits& set : m_Sets)
        set.Set(slot, set.initial);
    return slot;
}

void SkinnedMeshRendererManager::FreeSlot(int slot)
{
    // Bits are cleared through Set so the counts stay right. The cache must have been dropped
    // before, since the pointer and chain link below are simply overwritten.
    for (SlotBits& set : m_Sets)
        set.Set(slot, false);
    m_Renderers[size_t(slot)] = nullptr;
    m_Caches[size_t(slot)] = nullptr;
    m_NextInChain[size_t(slot)] = -1;
    m_FreeSlots.push_back(slot);
}

int SkinnedMeshRendererManager::SlotOf(const SkinnedMeshRenderer& renderer) const
{
    // The stored index alone is not enough: the slot must also hold this very renderer. That
    // rejects an index that is out of range or whose slot now belongs to another.
    const int slot = renderer.GetSkinState().managerIndex;
    return slot >= 0 && slot < m_Count && m_Renderers[size_t(slot)] == &renderer ? slot : -1;
}

void SkinnedMeshRendererManager::RecomputeNeedsBounds(int slot)
{
    const SkinnedMeshRenderer& renderer = *m_Renderers[size_t(slot)];
    // A slot needs bounds each frame if it has a root bone, is visible or updates offscreen. It
    // must be recomputed after a change to any of the three, as the result is stored.
    m_Sets[kNeedsBounds].Set(slot, renderer.GetRootBoneID() != 0 || m_Sets[kVisible].Test(slot) || m_Sets[kOffscreen].Test(slot));
}

void SkinnedMeshRendererManager::AddRenderer(SkinnedMeshRenderer& renderer)
{
    if (SlotOf(renderer) >= 0)
        return;
    const int slot = AllocateSlot();
    renderer.GetSkinState().managerIndex = slot;
    m_Renderers[size_t(slot)] = &renderer;
    m_Sets[kOffscreen].Set(slot, renderer.GetUpdateWhenOffscreen());
    RecomputeNeedsBounds(slot);
}

void SkinnedMeshRendererManager::RemoveRenderer(SkinnedMeshRenderer& renderer)
{
    const int slot = SlotOf(renderer);
    if (slot < 0)
        return;
    // The cache goes first, because dropping it reads m_Renderers[slot] to withdraw the hierarchy
    // interest, and FreeSlot clears that entry.
    DropCache(slot);
    FreeSlot(slot);
    renderer.GetSkinState().managerIndex = -1;
}

void SkinnedMeshRendererManager::MarkChanged(SkinnedMeshRenderer& renderer)
{
    const int slot = SlotOf(renderer);
    if (slot < 0)
        return;
    // The flag is what brings the cache back: a slot without a cache and without the flag would
    // not be looked at by RebuildChangedCaches.
    m_Sets[kChanged].Set(slot, true);
    DropCache(slot);
}

// The general entry point after renderer settings changed: besides dropping the cache it reads the
// offscreen setting again, and the recompute picks up a new root bone.
void SkinnedMeshRendererManager::RendererChanged(SkinnedMeshRenderer& renderer)
{
    MarkChanged(renderer);
    const int slot = SlotOf(renderer);
    if (slot < 0)
        return;
    m_Sets[kOffscreen].Set(slot, renderer.GetUpdateWhenOffscreen());
    RecomputeNeedsBounds(slot);
}

void SkinnedMeshRendererManager::SetVisible(SkinnedMeshRenderer& renderer, bool visible)
{
    const int slot = SlotOf(renderer);
    if (slot < 0)
        return;
    // Visibility is not part of a cache, so the cache stays valid and only the bits change.
    m_Sets[kVisible].Set(slot, visible);
    RecomputeNeedsBounds(slot);
}

void SkinnedMeshRendererManager::SetUpdateWhenOffscreen(SkinnedMeshRenderer& renderer, bool updateWhenOffscreen)
{
    // The cache must go, since boundsFromBones and the bone boxes were chosen from the offscreen
    // setting when it was built.
    MarkChanged(renderer);
    const int slot = SlotOf(renderer);
    if (slot < 0)
        return;
    m_Sets[kOffscreen].Set(slot, updateWhenOffscreen);
    RecomputeNeedsBounds(slot);
}

void SkinnedMeshRendererManager::SetLocalAABB(SkinnedMeshRenderer& renderer, const AABB& bounds)
{
    const int slot = SlotOf(renderer);
    // Patches the cache in place instead of rebuilding it. If there is no current cache nothing is
    // lost, because the next build reads the renderer's stored bounds.
    if (slot < 0 || m_Sets[kChanged].Test(slot) || m_Caches[size_t(slot)] == nullptr)
        return;
    m_Caches[size_t(slot)]->localBounds = bounds;
}

bool SkinnedMeshRendererManager::IsRegistered(const SkinnedMeshRenderer& renderer) const { return SlotOf(renderer) >= 0; }

bool SkinnedMeshRendererManager::IsMarkedChanged(const SkinnedMeshRenderer& renderer) const
{
    const int slot = SlotOf(renderer);
    return slot >= 0 && m_Sets[kChanged].Test(slot);
}

bool SkinnedMeshRendererManager::NeedsBoundsEveryFrame(const SkinnedMeshRenderer& renderer) const
{
    const int slot = SlotOf(renderer);
    return slot >= 0 && m_Sets[kNeedsBounds].Test(slot);
}

const BoneHierarchyCache* SkinnedMeshRendererManager::GetUsableCache(const SkinnedMeshRenderer& renderer) const
{
    const int slot = SlotOf(renderer);
    // The flag is tested as well as the pointer. The returned cache stays owned by the manager and
    // is valid only until it is dropped, so callers must not keep it beyond the pass.
    if (slot < 0 || m_Sets[kChanged].Test(slot))
        return nullptr;
    BoneHierarchyCache* cache = m_Caches[size_t(slot)];
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return cache;
}

// Tells whether another cache in the bucket hangs on the same root. Keys are compared because
// different roots can share a bucket. LinkCache and DropCache use the answer to switch system B on
// with the first cache of a root and off with the last.
bool SkinnedMeshRendererManager::ChainHasKey(int bucket, int32_t key, int skipSlot) const
{
    for (int slot = m_Buckets[bucket]; slot != -1; slot = m_NextInChain[size_t(slot)])
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (slot != skipSlot && m_Caches[size_t(slot)] != nullptr && m_Caches[size_t(slot)]->rootKey == key)
            return true;
    }
    return false;
}

// The slot must not be in a chain already; RebuildCache ensures this by dropping any old cache
// first.
void SkinnedMeshRendererManager::LinkCache(int slot, BoneHierarchyCache* cache)
{
    const int bucket = int(SkinnedCacheBucket(cache->rootKey));
    if (!ChainHasKey(bucket, cache->rootKey, slot))
        ManagerSetHierarchyInterest(ManagerTransformOfObject(cache->rootKey), m_SystemB, true);
    ManagerSetHierarchyInterest(ManagerRendererTransform(*m_Renderers[size_t(slot)]), m_SystemA, true);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // The order matters for a walk through the chain: the cache and the next link are written
    // before the bucket head, so a walker that sees the new head finds a complete entry behind it.
    m_Caches[size_t(slot)] = cache;
    m_NextInChain[size_t(slot)] = m_Buckets[bucket];
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_Buckets[bucket] = slot;
}

void SkinnedMeshRendererManager::DropCache(int slot)
{
    BoneHierarchyCache* cache = m_Caches[size_t(slot)];
    if (cache == nullptr)
        return;
    const int bucket = int(SkinnedCacheBucket(cache->rootKey));
    // Walks pointers to links rather than slots, so removing the first entry of a bucket and one
    // from the middle are the same assignment.
    for (int* link = &m_Buckets[bucket]; *link != -1; link = &m_NextInChain[size_t(*link)])
    {
        if (*link != slot)
            continue;
        *link = m_NextInChain[size_t(slot)];
        break;
    }
    m_NextInChain[size_t(slot)] = -1;
    m_Caches[size_t(slot)] = nullptr;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Checked after unlinking, so only the remaining caches count. If another renderer still
    // depends on this root, its interest must stay on or that cache would miss changes.
    if (!ChainHasKey(bucket, cache->rootKey, slot))
        ManagerSetHierarchyInterest(ManagerTransformOfObject(cache->rootKey), m_SystemB, false);
    ManagerSetHierarchyInterest(ManagerRendererTransform(*m_Renderers[size_t(slot)]), m_SystemA, false);
    // Freed last, because rootKey is still read above.
    ManagerFreeCache(cache);
}

// Drops all caches built on this root in a single walk of its bucket, and flags their slots for a
// rebuild.
void SkinnedMeshRendererManager::DropCachesOfRoot(const GameObject& root)
{
    const int32_t key = root.GetInstanceID();
    const int bucket = int(SkinnedCacheBucket(key));
    int* link = &m_Buckets[bucket];
    while (*link != -1)
    {
        // After a removal link is not advanced, as it already names the following slot; it moves
        // on only past entries that stay.
        const int slot = *link;
        BoneHierarchyCache* cache = m_Caches[size_t(slot)];
        if (cache == nullptr || cache->rootKey != key)
        {
            link = &m_NextInChain[size_t(slot)];
            continue;
        }
        m_Sets[kChanged].Set(slot, true);
        ManagerSetHierarchyInterest(ManagerRendererTransform(*m_Renderers[size_t(slot)]), m_SystemA, false);
        m_Caches[size_t(slot)] = nullptr;
        std::atomic_thread_fence(std::memory_order_seq_cst);
        ManagerFreeCache(cache);
        *link = m_NextInChain[size_t(slot)];
        m_NextInChain[size_t(slot)] = -1;
    }
    // Switched off once after the walk, since no cache with this key is left. LinkCache switches
    // it on again with the next cache for this root.
    ManagerSetHierarchyInterest(root.QueryComponent<Transform>(), m_SystemB, false);
}

void SkinnedMeshRendererManager::RebuildChangedCaches()
{
    if (m_Sets[kChanged].count == 0)
        return;
    for (int slot = 0; slot < m_Count; ++slot)
        if (m_Sets[kChanged].Test(slot) && m_Renderers[size_t(slot)] != nullptr)
            RebuildCache(slot);
}

void SkinnedMeshRendererManager::RebuildCache(int slot)
{
    // A renderer returned early here, or whose build fails below, keeps its changed flag. It is
    // thus retried in the next pass and meanwhile handled by the main-thread path.
    SkinnedMeshRenderer& renderer = *m_Renderers[size_t(slot)];
    // Without local bounds the renderer is updated on the main thread until they are computed.
    if (renderer.GetDirtyAABB())
        return;
    DropCache(slot);
    Mesh* mesh = renderer.GetCachedMesh();
    // Explicit bones win. Only a renderer with no bones but with a mesh that has bind poses is fed
    // by the Animator; without bind poses there would be nothing for the Animator to fill.
    const bool fromBones = !renderer.GetBones().empty() || mesh == nullptr || mesh->GetBindposes().empty();
    BoneHierarchyCache* cache = fromBones ? BuildBoneCache(slot) : BuildAnimatorCache(slot);
    if (cache == nullptr)
        return;
    LinkCache(slot, cache);
    m_Sets[kChanged].Set(slot, false);
}

BoneHierarchyCache* SkinnedMeshRendererManager::BuildBoneCache(int slot)
{
    SkinnedMeshRenderer& renderer = *m_Renderers[size_t(slot)];
    Transform* own = ManagerRendererTransform(renderer);
    Transform* rootBone = &renderer.GetRootBone();
    if (own == nullptr || rootBone == nullptr || own->GetHierarchyInternal() == nullptr)
        return nullptr;
    const TransformAccess rendererAccess = own->GetTransformAccess();
    const TransformAccess rootAccess = rootBone->GetTransformAccess();
    // The cache stores plain indices into one hierarchy, so everything it refers to must live
    // there. The same rule rejects bones of another hierarchy below.
    if (rootAccess.hierarchy != rendererAccess.hierarchy)
        return nullptr;
    TransformHierarchy& hierarchy = *rendererAccess.hierarchy;

    // Bones: their hierarchy indices, and the lowest common ancestor of the root bone and all bones.
    const dynamic_array<int32_t>& bones = renderer.GetBones();
    const uint32_t boneCount = uint32_t(bones.size());
    ManagerTempArray<int32_t> boneIndices(boneCount);
    int32_t cacheRoot = int32_t(rootAccess.index);
    bool anyBone = false;
    for (uint32_t i = 0; i < boneCount; ++i)
    {
        Transform* bone = PPtr<Transform>(bones[i]).Resolve();
        if (bone == nullptr || bone->GetHierarchyInternal() == nullptr)
        {
            // A missing bone does not end the build. Its -1 later maps to node 0, the identity.
            boneIndices[i] = -1;
            continue;
        }
        if (bone->GetHierarchyInternal() != &hierarchy)
            return nullptr;
        const int32_t index = int32_t(bone->GetTransformAccessUnsynced().index);
        boneIndices[i] = index;
        anyBone = true;
        // Climbs from the bone looking for cacheRoot; when that fails, cacheRoot moves up one
        // parent and the climb restarts. With root bone 3 and bone 4 both under 1, the climb from
        // 4 misses 3, cacheRoot becomes 1, and the next climb meets it.
        for (;;)
        {
            int32_t n = index;
            while (n != -1 && n != cacheRoot)
                n = hierarchy.parentIndices[n];
            if (n == cacheRoot || cacheRoot == -1)
                break;
            cacheRoot = hierarchy.parentIndices[cacheRoot];
        }
    }
    if (cacheRoot < 0)
        cacheRoot = 0;

    // Nodes: every present bone and its ancestors, each parent numbered before its children.
    ManagerTempArray<int32_t> nodeOfIndex(hierarchy.capacity);
    for (uint32_t n = 0; n < hierarchy.capacity; ++n)
        nodeOfIndex[n] = -1;
    dynamic_array<int32_t> nodeIndices(kMemTempAlloc);
    // Node 0 is reserved as the identity: it stands for missing bones and is the parent of the
    // topmost real nodes, hence its hierarchy index of -1.
    nodeIndices.push_back(-1);
    dynamic_array<int32_t> walk(kMemTempAlloc);
    for (uint32_t i = 0; i < boneCount; ++i)
    {
        walk.clear();
        // Climbs until the top or a node already numbered, so shared ancestors are added once.
        // Note that it goes to the top of the hierarchy, not to cacheRoot, because the update
        // multiplies local transforms all the way down to get world matrices.
        for (int32_t n = boneIndices[i]; n != -1 && nodeOfIndex[uint32_t(n)] == -1; n = hierarchy.parentIndices[n])
        {
            nodeOfIndex[uint32_t(n)] = 0;  // visited
            walk.push_back(n);
        }
        // The walk ran from child to parent, so it is numbered backwards. For bone 3 with parents
        // 1 and 0, the nodes become 0 -> 1, 1 -> 2, 3 -> 3; a second bone 4 under 1 then adds only
        // 4 -> 4.
        for (size_t k = walk.size(); k-- > 0;)
        {
            nodeOfIndex[uint32_t(walk[k])] = int32_t(nodeIndices.size());
            nodeIndices.push_back(walk[k]);
        }
    }

    Mesh* mesh = renderer.GetCachedMesh();
    bool boxes = false;
    if (!ManagerCheckBoneBoxes(renderer, mesh, boneCount, boxes))
        return nullptr;

    const uint32_t nodeCount = uint32_t(nodeIndices.size());
    BoneHierarchyCache* cache = ManagerAllocateCache(nodeCount, boneCount, boxes ? boneCount : 0, false);
    Transform* cacheRootTransform = hierarchy.transforms[cacheRoot];
    GameObject* cacheRootObject = cacheRootTransform != nullptr ? cacheRootTransform->GetGameObjectPtr() : nullptr;
    if (cacheRootObject == nullptr)
    {
        // The root needs a game object, because its ID is the key under which changes find this
        // cache. The block is already allocated at this point and has to be released.
        ManagerFreeCache(cache);
        return nullptr;
    }
    ManagerFillCommon(*cache, renderer, mesh, *cacheRootObject, rendererAccess, int32_t(rootAccess.index));
    cache->nodeCount = nodeCount;
    cache->boneCount = boneCount;
    cache->nodeParents[0] = 0;
    cache->nodeHierarchyIndices[0] = -1;
    for (uint32_t k = 1; k < nodeCount; ++k)
    {
        const int32_t parent = hierarchy.parentIndices[nodeIndices[k]];
        cache->nodeHierarchyIndices[k] = nodeIndices[k];
        // Parents are translated from hierarchy indices to node numbers. Since each one was
        // numbered first, nodeParents[k] < k holds for all k above 0, and the update can fill its
        // matrices in one forward loop.
        cache->nodeParents[k] = parent == -1 ? 0u : uint32_t(nodeOfIndex[uint32_t(parent)]);
    }
    for (uint32_t i = 0; i < boneCount; ++i)
        cache->boneToNode[i] = boneIndices[i] == -1 ? 0u : uint32_t(nodeOfIndex[uint32_t(boneIndices[i])]);
    cache->foundBone = anyBone;
    if (boxes && cache->boundsFromBones)
        ManagerAddBoneBoxes(*cache, *mesh, boneCount, false);
    return cache;
}

BoneHierarchyCache* SkinnedMeshRendererManager::BuildAnimatorCache(int slot)
{
    SkinnedMeshRenderer& renderer = *m_Renderers[size_t(slot)];
    const int bindPoseCount = renderer.GetBindPoseCount();
    // The skin matrix job is created here only to take its settings; it is copied and destroyed
    // again below, before the checks that can end the build.
    SkinMatrixJobData* job = CreateSkinMatrixJob(renderer, nullptr, bindPoseCount, false, true);
    if (job == nullptr)
        return nullptr;
    SkinMatrixJobData copy = *job;
    // The copy outlives the job it came from, so it drops the shared mesh data pointer, the
    // ownership mark and the output. Each update supplies its own output array.
    copy.sharedMeshData = nullptr;
    copy.selfOwned = false;
    copy.output = nullptr;
    DestroySkinMatrixJobData(job);

    Transform* own = ManagerRendererTransform(renderer);
    Transform* rootBone = &renderer.GetRootBone();
    // The Animator has to share the renderer's hierarchy, as the cache is keyed by the Animator's
    // object and indexes a single hierarchy.
    if (own == nullptr || own->GetHierarchyInternal() == nullptr || copy.animatorTransform.hierarchy != own->GetHierarchyInternal())
        return nullptr;
    const TransformAccess rendererAccess = own->GetTransformAccess();
    Transform* animatorTransform = copy.animatorTransform.hierarchy->transforms[copy.animatorTransform.index];
    GameObject* animatorObject = animatorTransform != nullptr ? animatorTransform->GetGameObjectPtr() : nullptr;
    if (animatorObject == nullptr)
        return nullptr;

    Mesh* mesh = renderer.GetCachedMesh();
    bool boxes = false;
    if (!ManagerCheckBoneBoxes(renderer, mesh, uint32_t(bindPoseCount), boxes))
        return nullptr;
    const uint32_t boxSlots = boxes ? uint32_t(bindPoseCount) : 0;
    BoneHierarchyCache* cache = ManagerAllocateCache(0, 0, boxSlots, true);
    // A root bone outside this hierarchy cannot be expressed as an index here, so the renderer's
    // own transform takes its place.
    const int32_t rootIndex = rootBone != nullptr && rootBone->GetHierarchyInternal() == rendererAccess.hierarchy
                                  ? int32_t(rootBone->GetTransformAccessUnsynced().index)
                                  : int32_t(rendererAccess.index);
    ManagerFillCommon(*cache, renderer, mesh, *animatorObject, rendererAccess, rootIndex);
    cache->animatorFed = 1;
    *cache->jobData = copy;
    // One node per bind pose plus the identity at 0. The parent and index arrays stay null, since
    // the matrices come from the Animator job and not from a walk over parents.
    cache->nodeCount = cache->boundsFromBones ? uint32_t(bindPoseCount) + 1 : 0;
    cache->boneCount = 0;
    cache->foundBone = 1;
    if (boxes && cache->boundsFromBones)
        ManagerAddBoneBoxes(*cache, *mesh, uint32_t(bindPoseCount), true);
    return cache;
}

// Computes matrix, type and both bounds from the cache and writes them to the renderer and, if
// given, its scene entry. It only reads the cache, and all temporary matrices are local to the
// call.
void SkinnedMeshRendererManager::UpdateBoundsFromCache(SkinnedMeshRenderer& renderer, const BoneHierarchyCache& cache, AABB* sceneEntry)
{
    const TransformAccess root{ cache.rendererTransform.hierarchy, uint32_t(cache.rootBoneIndex) };
    const Matrix4x4f full = CalculateLocalToWorldMatrix(root);
    const uint32_t t = uint32_t(ComputeTransformType(root));
    Vector3f position;
    Quaternionf rotation;
    CalculateGlobalPositionAndRotation(root, position, rotation);

    Matrix4x4f world;
    Matrix4x4f scaleFold;
    scaleFold.SetIdentity();
    uint32_t type;
    // Leaves scale out of the world matrix when trOnly is set, or when the root has type 0 and
    // there is no scale to leave out.
    if (t == 0 || cache.trOnly)
    {
        world.SetTR(position, rotation);
        type = t & kTransformTypeOddNegativeScale;
        if (t != 0)
        {
            // Removing position and rotation from the full matrix leaves the scale. For a root at
            // (5, 0, 0) with scale 2, world holds just the translation and scaleFold doubles the
            // local bounds, so world applied to them still covers the same space as the full
            // matrix applied to the originals.
            Matrix4x4f inverse;
            inverse.SetTRInverse(position, rotation);
            scaleFold = inverse * full;
        }
    }
    else
    {
        world = full;
        type = t;
    }
    // The flag is added whatever the root's own scale is, so it can be set even for a type of 0.
    if (cache.blend)
        type |= kTransformTypeNonUniformScale;

    AABB worldBounds, localBounds;
    if (!cache.boundsFromBones)
    {
        // Stored bounds are taken straight to world space with the full matrix; the local bounds
        // receive just the part that world leaves out.
        TransformAABB(cache.localBounds, full, worldBounds);
        TransformAABB(cache.localBounds, scaleFold, localBounds);
    }
    else
    {
        // Holds one matrix per node, and at least one, so that the identity at index 0 exists even
        // for a cache without nodes.
        ManagerTempArray<Matrix4x4f> nodes(std::max<uint32_t>(cache.nodeCount, 1));
        nodes[0].SetIdentity();
        if (!cache.animatorFed)
        {
            const TransformHierarchy& hierarchy = *cache.rendererTransform.hierarchy;
            // A single forward pass is enough, because the parent's matrix is already done when
            // node k needs it.
            for (uint32_t k = 1; k < cache.nodeCount; ++k)
            {
                Matrix4x4f local;
                TRSToMatrix(hierarchy.localTransforms[cache.nodeHierarchyIndices[k]], local);
                MultiplyMatrices4x4(&nodes[cache.nodeParents[k]], &local, &nodes[k]);
            }
        }
        else if (cache.nodeCount > 1)
        {
            AnimatorSkinMatrices skinMatrices = GetAnimatorSkinMatrices();
            // Filled with identities first, so that every box has a defined matrix even when the
            // Animator function is absent.
            for (uint32_t k = 1; k < cache.nodeCount; ++k)
                nodes[k].SetIdentity();
            if (skinMatrices != nullptr && cache.jobData != nullptr)
            {
                // Works on a local copy because the output differs per call, and the cached job
                // must stay unchanged for the next one. Writing starts at node 1, so bind pose i
                // lands in node i + 1, as the box entries expect.
                SkinMatrixJobData job = *cache.jobData;
                job.output = nodes.Data() + 1;
                job.selfOwned = false;
                skinMatrices(job);
            }
        }
        MinMaxAABB box;
        for (uint32_t b = 0; b < cache.boneBoxCount; ++b)
        {
            AABB moved;
            TransformAABB(AABB(cache.boneBoxes[b].center, cache.boneBoxes[b].extent), nodes[cache.boneBoxNodes[b]], moved);
            // Adding both corners of each moved box grows the union on all axes. The result is in
            // world space, as the node matrices are.
            box.Encapsulate(moved.m_Center - moved.m_Extent);
            box.Encapsulate(moved.m_Center + moved.m_Extent);
        }
        worldBounds = box.ToAABB();
        // Uses the same position and rotation that make up world here, so the local box and the
        // world matrix fit together.
        InverseTransformAABBByPose(worldBounds, position, rotation, localBounds);
    }

    BaseRendererData& data = renderer.GetRendererData();
    data.worldMatrix = world;
    data.transformType = type;
    data.localBounds = localBounds;
    data.worldBounds = worldBounds;
    if (sceneEntry != nullptr)
        *sceneEntry = worldBounds;
}

void SkinnedMeshRendererManager::UpdatePreviousMatrix(SkinnedMeshRenderer& renderer, int frameIndex, const Matrix4x4f& savedMatrix)
{
    // The order in the condition matters: the matrix is stored whether or not motion vectors are
    // on, and the vertex buffers are swapped only if the store reports true.
    if (renderer.StorePreviousMatrixOnce(frameIndex, savedMatrix) && renderer.GetSkinnedMotionVectors())
        renderer.SwapSkinnedVertexBuffers();
}

void SkinnedMeshRendererManager::UpdateOnMainThread(SkinnedMeshRenderer* const* renderers, int count, AABB* sceneBounds, int frameIndex)
{
    for (int i = 0; i < count; ++i)
    {
        SkinnedMeshRenderer& renderer = *renderers[i];
        const Matrix4x4f saved = renderer.GetRendererData().worldMatrix;
        // The renderer computes its own transform info here without a cache. The old matrix is
        // saved before, as in the job path, and the new world bounds are copied to the scene entry
        // afterwards.
        renderer.UpdateTransformInfo();
        UpdatePreviousMatrix(renderer, frameIndex, saved);
        if (AABB* entry = SkinnedManagerPass::SceneEntryOf(renderer, sceneBounds))
            *entry = renderer.GetRendererData().worldBounds;
    }
}

namespace
{
    // Holds pointers into arrays owned by UpdateForcedRenderers. They stay valid because that
    // function waits for its jobs before it returns, and the arrays must not grow once the groups
    // are set up.
    struct ManagerGroupJob
    {
        SkinnedMeshRenderer* const* renderers;
        const BoneHierarchyCache* const* caches;
        int count;
        AABB* sceneBounds;
        int frameIndex;
    };

    void ManagerRunGroup(void* userData)
    {
        const ManagerGroupJob& group = *static_cast<const ManagerGroupJob*>(userData);
        for (int i = 0; i < group.count; ++i)
            SkinnedManagerPass::UpdateFromCache(*group.renderers[i], *group.caches[i], group.sceneBounds, group.frameIndex);
    }
}

// Updates the renderers whose bits are set in forcedWords, which must cover m_Count slots. Those
// with a current cache are split into jobs, the others are updated on the calling thread.
void SkinnedMeshRendererManager::UpdateForcedRenderers(const uint32_t* forcedWords, AABB* sceneBounds, int frameIndex)
{
    struct Entry
    {
        const void* hierarchy;
        SkinnedMeshRenderer* renderer;
        const BoneHierarchyCache* cache;
    };
    dynamic_array<SkinnedMeshRenderer*> mainThread(kMemTempAlloc);
    dynamic_array<Entry> jobs(kMemTempAlloc);
    for (int slot = 0; slot < m_Count; ++slot)
    {
        if (((forcedWords[size_t(slot) >> 5] >> (slot & 31)) & 1u) == 0)
            continue;
        SkinnedMeshRenderer* renderer = m_Renderers[size_t(slot)];
        if (renderer == nullptr)
            continue;
        const BoneHierarchyCache* cache = m_Sets[kChanged].Test(slot) ? nullptr : m_Caches[size_t(slot)];
        if (cache == nullptr)
            mainThread.push_back(renderer);
        else
            jobs.push_back(Entry{ cache->rendererTransform.hierarchy, renderer, cache });
    }

    // Renderers of one hierarchy stay in one job: sorted by hierarchy, cut into at most 16 groups.
    std::stable_sort(jobs.begin(), jobs.end(), [](const Entry& a, const Entry& b) { return a.hierarchy < b.hierarchy; });
    const int jobCount = int(jobs.size());
    dynamic_array<const void*> keys(kMemTempAlloc);
    dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    dynamic_array<const BoneHierarchyCache*> caches(kMemTempAlloc);
    for (const Entry& entry : jobs)
    {
        keys.push_back(entry.hierarchy);
        renderers.push_back(entry.renderer);
        caches.push_back(entry.cache);
    }
    // Fixed arrays are enough, since SplitIntoGroups returns no more groups than its target.
    SkinnedGroupRange ranges[kForcedJobRows];
    const int groupCount = SplitIntoGroups(keys.data(), jobCount, kForcedJobRows, ranges);
    ManagerGroupJob groups[kForcedJobRows];
    JobFence fences[kForcedJobRows];
    const bool withQueue = IsJobQueueCreated() && groupCount > 0;
    {
        JobBatchDispatcher* batch = nullptr;
        // Raw storage lets the dispatcher be constructed only when a job queue exists; its
        // destructor therefore has to be called by hand below.
        alignas(JobBatchDispatcher) unsigned char batchStorage[sizeof(JobBatchDispatcher)];
        if (withQueue)
            batch = new (batchStorage) JobBatchDispatcher(kJobScheduleNoDefaultDependency, JobBatchDispatcher::kNoLimit);
        for (int g = 0; g < groupCount; ++g)
        {
            groups[g] = ManagerGroupJob{ renderers.data() + ranges[g].first, caches.data() + ranges[g].first, ranges[g].count, sceneBounds, frameIndex };
            if (batch == nullptr)
                continue;
            // The hierarchies' pending jobs (each distinct fence once) come first.
            dynamic_array<JobFence> dependencies(kMemTempAlloc);
            for (int i = ranges[g].first; i < ranges[g].first + ranges[g].count; ++i)
            {
                // The keys are sorted, so entries of one hierarchy are neighbours and all but the
                // first can be skipped.
                if (i > ranges[g].first && keys[size_t(i)] == keys[size_t(i) - 1])
                    continue;
                TransformHierarchy* hierarchy = const_cast<TransformHierarchy*>(static_cast<const TransformHierarchy*>(keys[size_t(i)]));
                if (hierarchy->fence.IsEmpty())
                    continue;
                // Different hierarchies can wait on the same fence, so it is added only if not yet
                // in the list.
                if (std::find(dependencies.begin(), dependencies.end(), hierarchy->fence) == dependencies.end())
                    dependencies.push_back(hierarchy->fence);
                // The group's dependency now carries this fence. A hierarchy lies in exactly one
                // group, so no other group misses it.
                hierarchy->fence = JobFence();
            }
            JobFence dependency;
            // A single fence is passed on directly; several are first merged into one, because
            // ScheduleJob takes one dependency.
            if (dependencies.size() == 1)
                dependency = dependencies[0];
            else if (dependencies.size() > 1)
                batch->ScheduleDependencies(dependency, dependencies.data(), int(dependencies.size()));
            batch->ScheduleJob(fences[g], &ManagerRunGroup, &groups[g], dependency);
        }
        if (batch != nullptr)
        {
            // Kicked before the main-thread work below, so that the jobs can run alongside it.
            batch->KickJobs();
            batch->~JobBatchDispatcher();
        }
    }

    UpdateOnMainThread(mainThread.data(), int(mainThread.size()), sceneBounds, frameIndex);
    // The wait is required before returning, as the jobs use local arrays. Without a queue the
    // same groups run here one after another.
    if (withQueue)
        SyncFences(fences, groupCount);
    else
        for (int g = 0; g < groupCount; ++g)
            ManagerRunGroup(&groups[g]);
}

// Collects the visible or always-updating renderers of one kind and skins them together: with
// withoutCloth true those that have no cloth, with false those that have it.
void SkinnedMeshRendererManager::SkinVisibleRenderers(bool withoutCloth, dynamic_array<SkinnedMeshRenderer*>* out)
{
    dynamic_array<SkinnedMeshRenderer*> list(kMemTempAlloc);
    for (int slot = 0; slot < m_Count; ++slot)
    {
        SkinnedMeshRenderer* renderer = m_Renderers[size_t(slot)];
        if (renderer == nullptr || !(m_Sets[kVisible].Test(slot) || m_Sets[kOffscreen].Test(slot)))
            continue;
        if ((renderer->GetSkinState().clothHandle == nullptr) != withoutCloth)
            continue;
        list.push_back(renderer);
    }
    SkinRenderers(withoutCloth, list.data(), int(list.size()));
    // Replaces what the caller's list held before; null means the caller does not need the list.
    if (out != nullptr)
        out->assign(list.begin(), list.end());
}
