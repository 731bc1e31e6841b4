#pragma once
// Storage of one transform tree: a single block holding a header and one array per node field.
// Transform objects only point into it (hierarchy, node index). The used nodes form one depth-first
// pre-order chain through nextIndices starting at the root (node 0), so the subtree of node n is the
// deepChildCount[n] nodes reached from n along that chain; the free nodes form a second chain from
// firstFree through the same arrays.
//
// The primitives here never wait on the hierarchy's fence: their callers have done so.
#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Transform/TransformJobBridge.h"
#include "Runtime/Transform/TransformType.h"

class Transform;

// Local position, rotation and scale of one node; the fourth lanes of position and scale are 0.
struct alignas(16) TransformTRS
{
    Vector3f position;
    float positionW;
    Quaternionf rotation;
    Vector3f scale;
    float scaleW;
};
static_assert(sizeof(TransformTRS) == 48, "three 16-byte vectors");

struct TransformHierarchy
{
    TransformJobFence fence;              // the last job scheduled on this hierarchy
    uint32_t capacity;                    // node slots
    int32_t firstFree;                    // head of the free chain, -1 when all slots are used
    TransformTRS* localTransforms;
    int32_t* parentIndices;               // -1 for the root
    uint32_t* deepChildCount;             // 1 + number of descendants
    Transform** transforms;               // the object owning each node
    int32_t* nodeHandles;                 // handle another system attached, -1 for none
    int32_t changeDispatchIndex;          // position in the change queue; -1 not queued, -2 kept during processing
    uint64_t combinedSystemChanged;       // OR of the node change bits since last processed
    uint64_t selfChangeMask;              // copies of the change dispatch's interest masks
    uint64_t positionChangeMask;
    uint64_t rotationChangeMask;
    uint64_t scaleChangeMask;
    uint64_t* systemChanged;              // per node: systems with a change to hear about
    uint64_t* systemInterested;           // per node: systems that want to hear about it
    uint64_t combinedSystemInterest;      // OR of every systemInterested entry ever set
    uint32_t* hierarchySystemInterested;  // per node: hierarchy-change systems interested
    int32_t* transformType;               // per node: classification of the local scale
    int32_t* nextIndices;                 // depth-first successor, or next free node
    int32_t* prevIndices;                 // depth-first predecessor, or previous free node
    MemLabelId memLabel;
    struct HierarchySlab* slab;           // the shared block a one-node hierarchy was carved from, or null
};

// The (hierarchy, node) pair by which a transform's data is read and written.
struct TransformAccess
{
    TransformHierarchy* hierarchy;
    uint32_t index;

    bool operator==(const TransformAccess& o) const { return hierarchy == o.hierarchy && index == o.index; }
    bool operator!=(const TransformAccess& o) const { return !(*this == o); }

    static TransformAccess Null() { return TransformAccess{ nullptr, 0 }; }
};

// Options of the subtree copies.
struct TransformCopyOptions
{
    bool cloneMode = false;                 // duplicating a tree rather than moving it
    uint64_t extraChangedBits = 0;          // clone mode: ORed into the source's change bits
    uint32_t keptHierarchyInterestBits = 0; // clone mode: hierarchy-change interest kept
};

// --- Block ---------------------------------------------------------------------------------------
// All nodes free, in index order; masks copied from the change dispatch.
[[nodiscard]] TransformHierarchy* CreateTransformHierarchy(uint32_t capacity, MemLabelId label);
// Null is ignored. Waits on the fence, leaves the change queue, frees the block.
void DestroyTransformHierarchy(TransformHierarchy* hierarchy);

// --- Node chains ---------------------------------------------------------------------------------
// Takes nodes 0..last of a new hierarchy off its free chain.
void TakeFirstNodes(TransformHierarchy& hierarchy, uint32_t last);
// Copies the subtree of node into nodes 0, 1, 2 ... of a fresh target, in depth-first order, and
// takes them off the target's free chain. The parent indices inside the copied subtree are set; the
// top node's parent is -1.
void CopySubtreeToNewHierarchy(const TransformHierarchy& source, uint32_t node, TransformHierarchy& target,
                               const TransformCopyOptions& options = TransformCopyOptions());
// The same into an existing hierarchy with enough free nodes: each copied node takes the head of the
// free chain; the copy is chained in depth-first order and detached (prev of first and next of last
// are -1; the top node's parent is -1). Answers the first and last node used.
void CopySubtreeInto(const TransformHierarchy& source, uint32_t node, TransformHierarchy& target,
                     int32_t& outFirst, int32_t& outLast, const TransformCopyOptions& options = TransformCopyOptions());
// Inserts the chain first..last into the depth-first order right after node `after`.
void LinkRangeAfter(TransformHierarchy& hierarchy, int32_t after, int32_t first, int32_t last);
// Cuts the chain first..last out of the depth-first order and joins its neighbours.
void UnlinkRange(TransformHierarchy& hierarchy, int32_t first, int32_t last);
// Puts the chain first..last at the head of the free chain.
void FreeRange(TransformHierarchy& hierarchy, int32_t first, int32_t last);
// Adds delta to the deep count of node and of each of its ancestors (nothing for -1).
void AddToDeepChildCount(TransformHierarchy& hierarchy, int32_t node, int32_t delta);
// The last node of the subtree of node in depth-first order.
int32_t GetLastNodeOfSubtree(const TransformHierarchy& hierarchy, uint32_t node);

// --- Node values ---------------------------------------------------------------------------------
// Writes the three vectors and the type of the scale. Inline: animation and physics write-backs call it
// for every node of a pose, and the call costs about as much as the stores.
inline void SetNodeTRS(TransformHierarchy& hierarchy, uint32_t node, const Vector3f& position, const Quaternionf& rotation,
                       const Vector3f& scale)
{
    TransformTRS& trs = hierarchy.localTransforms[node];
    trs.position = position;
    trs.positionW = 0.0f;
    trs.rotation = rotation;
    trs.scale = scale;
    trs.scaleW = 0.0f;
    // Classified from the argument: reading the scale back from the block right after writing it
    // waits for the store.
    hierarchy.transformType[node] = ClassifyLocalScale(scale);
}
void UpdateTransformType(TransformHierarchy& hierarchy, uint32_t node);
// systemChanged[node] |= selfBits & interest; then for node and its descendants d:
// systemChanged[d] |= subtreeBits & interest[d]. Every bit set goes into combinedSystemChanged too.
void MarkNodeAndSubtree(TransformHierarchy& hierarchy, uint32_t node, uint64_t selfBits, uint64_t subtreeBits);

// --- Node handles --------------------------------------------------------------------------------
// Appends every handle other than -1 of the node's subtree to the released-handle list and clears it.
void ReleaseNodeHandles(TransformHierarchy& hierarchy, uint32_t node);
// The released-handle list (its owner takes entries out and clears it).
uint32_t GetReleasedNodeHandleCount();
const int32_t* GetReleasedNodeHandles();
void ClearReleasedNodeHandles();
