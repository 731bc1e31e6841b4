#pragma once
// Operations that tie Transform objects to their hierarchy storage: building a hierarchy from the
// object tree, growing it, releasing it, relinking nodes to their objects, type-based interest, and
// the re-parenting and sibling-order operations.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/TransformHierarchy.h"

class Transform;

// --- Storage from the object tree --------------------------------------------------------------
// For the node and its descendants: each owning transform's hierarchy pointer and index, and the
// parent index from the transform's parent (-1 for node 0).
void FixNodeLinks(TransformHierarchy& hierarchy, uint32_t node);
// Makes room for `added` more nodes in the target's hierarchy (doubling the needed size).
void EnsureCapacity(Transform& target, uint32_t added);
void ResizeHierarchy(Transform& transform, uint32_t capacity);
// Builds the hierarchy of the tree the transform belongs to (see the storage description).
void BuildHierarchy(Transform& transform);
void EnsureHierarchy(Transform& transform);
// Copies every node's values back into its transform's serialized fields and frees the block.
void ReleaseHierarchy(Transform& transform);
// The node of the last transform of the subtree in depth-first order.
int32_t GetLastNodeIndex(Transform& transform);
// After a clone-mode copy (whose `transforms` entries still name the source transforms): for every
// node from `first` along the depth-first chain, the clone (remap[source node index]) takes the node,
// its parent from the parent index (null for -1) and children mapped from its source's children.
void LinkClonedTransforms(TransformHierarchy& hierarchy, Transform* const* remap, int32_t first);

// --- Type-based interest -----------------------------------------------------------------------
// Keeps the node's interest bits that are not type-based and adds those of the transform's own type
// and of every non-transform component type of its game object.
void RecomputeNodeInterest(TransformAccess access);

// The hierarchy-change system of rect transforms: its bit is set on every RectTransform node when a
// hierarchy is built (-1: none registered).
void SetRectTransformHierarchySystem(int32_t handle);
int32_t GetRectTransformHierarchySystem();
// The change system of rect transforms (-1: none registered).
void SetRectTransformChangeSystem(int32_t handle);
int32_t GetRectTransformChangeSystem();

// --- Parenting and sibling order ---------------------------------------------------------------
enum SetParentOption
{
    kWorldPositionStays = 1 << 0,  // keep the world pose; otherwise the local values stay
    kLocalPositionStays = 1 << 1,
};
// Answers false (changing nothing) when a game object involved is being destroyed, when the old or
// new parent's game object is being activated or deactivated (with an error), or for a cycle.
[[nodiscard]] bool SetParent(Transform& transform, Transform* newParent, int options);
// Moves the transform among its siblings; a negative or too large index means last.
void SetSiblingIndex(Transform& transform, int index, bool notify);
// Takes a transform being destroyed (and its subtree) out of its parent and the storage.
void RemoveFromHierarchyForDestroy(Transform& transform);

