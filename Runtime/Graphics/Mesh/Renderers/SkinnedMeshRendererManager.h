#pragma once
// The one object that follows every skinned mesh renderer in the renderer scene. A skinned
// renderer's matrix and bounds depend on transforms other than its own (its root bone and, when it
// updates off-screen, every bone), so the manager keeps for each renderer a slot with its state bits
// and a bone hierarchy cache: the nodes of the renderer's transform hierarchy that lead to its bones,
// from which worker jobs compute the renderer's matrix and bounds straight from the local poses.
// It plugs renderer kind 2 into the renderer update manager, forces the per-frame update of the
// renderers whose bounds follow animation (grouped by hierarchy into at most sixteen jobs), drops
// caches when a hierarchy changes shape, and lists the renderers the per-frame skinning must skin.
//
// Slots, bit sets, cache building and dropping happen on the main thread; the update jobs read the
// caches and hierarchies and write only their renderer's matrices, bounds and scene bounds entry.
#include <cstdint>

#include "Runtime/Math/AABB.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/dynamic_array.h"

class SkinnedMeshRenderer;
class GameObject;
class Matrix4x4f;
struct SkinMatrixJobData;

// One renderer's cached view of its bone hierarchy, one allocation holding the record and its
// arrays. Node 0 is a virtual root (identity, or the root matrix of a skin-matrix product); every
// other node is a hierarchy node on the way from the cache root to a bone, numbered so that a
// parent always comes before its children.
struct BoneHierarchyCache
{
    struct BoneBox
    {
        Vector3f center;
        Vector3f extent;
    };

    uint8_t animatorFed;      // the bones come from an animator's skeleton (jobData is set)
    uint8_t trOnly;           // the renderer's matrix carries only the root's position and rotation
    uint8_t blend;            // effective bones per vertex is not 1 (transform-type flag 2)
    uint8_t foundBone;        // at least one bone resolved to a node
    uint8_t boundsFromBones;  // off-screen updating of a skinned mesh: bounds follow the bone boxes
    int32_t rootKey;          // instance ID of the cache root's game object
    TransformAccess rendererTransform;  // the hierarchy read by the cache and the renderer's node in it
    int32_t rootBoneIndex;    // the root bone's node index in that hierarchy
    uint32_t nodeCount;
    uint32_t boneCount;
    uint32_t boneBoxCount;
    uint32_t* nodeParents;            // per node: the parent's node number, 0 when outside the cache
    int32_t* nodeHierarchyIndices;    // per node: its index in the hierarchy, -1 for node 0
    uint32_t* boneToNode;             // per bone: its node number, 0 for a missing bone
    uint32_t* boneBoxNodes;           // per bone box: the node whose matrix places it
    BoneBox* boneBoxes;               // per bone box: the bone's vertex bounds in bone space
    AABB localBounds;                 // the renderer's m_AABB
    SkinMatrixJobData* jobData;       // animator-fed: a copy that is not self-owned, else null
};

// The data of one update pass of renderer kind 2 (the renderer update manager's job context).
struct SkinnedBoundsUpdateData;

class SkinnedMeshRendererManager
{
public:
    enum { kBucketCount = 1024, kForcedJobRows = 16 };

    // Class start-up and shutdown of SkinnedMeshRenderer: the manager, its renderer-kind callbacks
    // and its two hierarchy-change systems.
    static void Create();
    static void Destroy();

    // Scene membership (the renderer's manager index holds the slot, -1 outside).
    void AddRenderer(SkinnedMeshRenderer& renderer);
    void RemoveRenderer(SkinnedMeshRenderer& renderer);
    // The renderer's mesh, bones, binding or settings changed: its cache is dropped and rebuilt at
    // the next update pass. RendererChanged also takes the off-screen flag anew (after load).
    void MarkChanged(SkinnedMeshRenderer& renderer);
    void RendererChanged(SkinnedMeshRenderer& renderer);
    void SetVisible(SkinnedMeshRenderer& renderer, bool visible);
    void SetUpdateWhenOffscreen(SkinnedMeshRenderer& renderer, bool updateWhenOffscreen);
    // New local bounds go into the cache of a registered renderer whose cache is current.
    void SetLocalAABB(SkinnedMeshRenderer& renderer, const AABB& bounds);

    // The registered renderers that are visible or update off-screen and whose cloth presence
    // matches, in slot order, handed to the per-frame skinning and copied into out when given.
    void SkinVisibleRenderers(bool withoutCloth, dynamic_array<SkinnedMeshRenderer*>* out);

    // The renderer's cache, or null when it is not registered, is marked changed or has none.
    const BoneHierarchyCache* GetUsableCache(const SkinnedMeshRenderer& renderer) const;

    // Drops the cache of every renderer whose cache root is the game object (its hierarchy changed).
    void DropCachesOfRoot(const GameObject& root);
    // Builds the caches of the renderers marked changed (the start of every update pass).
    void RebuildChangedCaches();

    // Per-renderer state (tests and the update pass).
    bool IsRegistered(const SkinnedMeshRenderer& renderer) const;
    bool IsMarkedChanged(const SkinnedMeshRenderer& renderer) const;
    bool NeedsBoundsEveryFrame(const SkinnedMeshRenderer& renderer) const;
    int GetRendererCount() const { return m_Count - int(m_FreeSlots.size()); }

    // The steps of an update pass, public for the pass's callbacks.
    void UpdateOnMainThread(SkinnedMeshRenderer* const* renderers, int count, AABB* sceneBounds, int frameIndex);
    void UpdateForcedRenderers(const uint32_t* forcedWords, AABB* sceneBounds, int frameIndex);
    static void UpdatePreviousMatrix(SkinnedMeshRenderer& renderer, int frameIndex, const Matrix4x4f& savedMatrix);
    // Worker-safe: the renderer's matrix and bounds from its cache and the hierarchy's local poses.
    static void UpdateBoundsFromCache(SkinnedMeshRenderer& renderer, const BoneHierarchyCache& cache, AABB* sceneEntry);

    ~SkinnedMeshRendererManager();

private:
    friend struct SkinnedBoundsUpdateData;
    friend struct SkinnedManagerPass;

    // A bit set over slots with its count of set bits.
    struct SlotBits
    {
        dynamic_array<uint32_t> words;
        int count = 0;
        bool initial = false;
        bool Test(int slot) const { return (words[size_t(slot) >> 5] >> (slot & 31)) & 1u; }
        void Set(int slot, bool value);
    };
    enum SetIndex { kChanged, kVisible, kOffscreen, kNeedsBounds, kForced, kSetCount };

    SkinnedMeshRendererManager();
    int AllocateSlot();
    void FreeSlot(int slot);
    int SlotOf(const SkinnedMeshRenderer& renderer) const;
    void RecomputeNeedsBounds(int slot);

    void LinkCache(int slot, BoneHierarchyCache* cache);
    void DropCache(int slot);
    void RebuildCache(int slot);
    BoneHierarchyCache* BuildBoneCache(int slot);
    BoneHierarchyCache* BuildAnimatorCache(int slot);
    bool ChainHasKey(int bucket, int32_t key, int skipSlot) const;

    int m_Capacity = 0;
    int m_Count = 0;
    dynamic_array<int> m_FreeSlots;
    dynamic_array<SkinnedMeshRenderer*> m_Renderers;
    dynamic_array<BoneHierarchyCache*> m_Caches;
    dynamic_array<int> m_NextInChain;
    SlotBits m_Sets[kSetCount];
    int m_Buckets[kBucketCount];
    int32_t m_SystemA = -1;  // hierarchy-change system for renderers' own transforms
    int32_t m_SystemB = -1;  // hierarchy-change system for cache roots
};

// Consecutive groups of about count / groupTarget entries of sorted keys, each group extended while
// the next key equals its last, leading null keys skipped (room for groupTarget groups). Answers the
// number of groups.
struct SkinnedGroupRange
{
    int first;
    int count;
};
int SplitIntoGroups(const void* const* sortedKeys, int count, int groupTarget, SkinnedGroupRange* groups);

// Null while no manager exists.
SkinnedMeshRendererManager* GetSkinnedMeshRendererManager();
// The bucket of a cache root's instance ID (the six-step integer mix, 1024 buckets).
uint32_t SkinnedCacheBucket(int32_t instanceID);
