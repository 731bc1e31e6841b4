/*
 * Keeps two views of a transform tree in step: the parent and child links on the Transform
 * objects, and the nodes of a TransformHierarchy block, chained depth-first through nextIndices. A
 * block is built from the objects on demand, and releasing it writes the values back to them.
 * Edits sync the fence, change the object links, relink or copy nodes, repair indices and counts,
 * and then queue the block and notify listeners. Building or resizing replaces the block, so
 * hierarchy pointers and node indices must be fetched again afterwards. The class at the end
 * offers merging and replacement to the object model through ObjectServices.
 */
#include "Runtime/Transform/TransformHierarchyOps.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/TransformHierarchyHooks.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformMath.h"
#include "Runtime/Transform/TransformServices.h"
#include "Runtime/Objects/Core/ObjectServices.h"

namespace
{
    // Used as a shift count in a 32-bit mask, so a registered handle has to lie between 0 and 31.
    int32_t gRectHierarchySystem = -1;
    int32_t gRectChangeSystem = -1;
    const RectTransformReparentHooks* RectHooks() { return &GetTransformServices().rectTransformReparent; }

    void Queue(TransformHierarchy* h)
    {
        // Without a dispatcher the request is dropped, so callers need no check of their own.
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
            dispatch->QueueHierarchy(h);
    }

    void DispatchChildren(TransformAccess a, uint32_t kinds)
    {
        // Goes down from the node, for changes that its descendants also feel, such as moved
        // storage or a new parent. DispatchParents goes up instead, for changes to a child list.
        if (TransformHierarchyChangeDispatch* d = GetTransformHierarchyChangeDispatchPtr())
            d->DispatchSelfAndChildren(a, kinds);
    }

    void DispatchParents(TransformAccess a, uint32_t kinds)
    {
        if (TransformHierarchyChangeDispatch* d = GetTransformHierarchyChangeDispatchPtr())
            d->DispatchSelfAndParents(a, kinds);
    }

    uint64_t TransformSystemBit()
    {
        // Handle 3 gives the mask 8. A negative handle gives 0, which leaves new nodes with no
        // transform system bit. The 64-bit one is needed because the masks hold up to 64 systems.
        const int32_t handle = GetTransformChangeSystemHandle();
        return handle >= 0 ? uint64_t(1) << handle : 0;
    }

    void SyncFenceOf(Transform* t)
    {
        // Accepts null and transforms without storage, so callers can pass an optional parent
        // directly.
        if (t != nullptr && t->GetHierarchyInternal() != nullptr)
            SyncTransformFence(t->GetHierarchyInternal()->fence);
    }

    void RemoveChild(Transform& parent, Transform* child)
    {
        Transform::TransformComList& children = parent.GetChildrenInternal();
        // Removing the last child needs no search and shifts no elements. Otherwise the entry is
        // erased in place, which keeps the order of the remaining siblings.
        if (!children.empty() && children[children.size() - 1] == child)
        {
            children.pop_back();
            return;
        }
        const size_t at = Transform::FindChild(parent, child);
        // FindChild answers an index past the end when the child is not listed, and the list is
        // then left alone.
        if (at < children.size())
            children.erase(children.begin() + at);
    }

    void SendToGameObject(Transform* t, const MessageDescriptor& message)
    {
        if (t != nullptr && t->GetGameObjectPtr() != nullptr)
            t->GetGameObjectPtr()->SendEngineMessage(message);
    }
}

// Only stores the handle. Nodes that already exist keep their bits, even through a later rebuild,
// so the system has to be registered before hierarchies are built.
void SetRectTransformHierarchySystem(int32_t handle) { gRectHierarchySystem = handle; }
int32_t GetRectTransformHierarchySystem() { return gRectHierarchySystem; }
void SetRectTransformChangeSystem(int32_t handle) { gRectChangeSystem = handle; }
int32_t GetRectTransformChangeSystem() { return gRectChangeSystem; }

// --- Storage from the object tree ------------------------------------------------------------------

void FixNodeLinks(TransformHierarchy& h, uint32_t node)
{
    int32_t n = static_cast<int32_t>(node);
    // The count bounds the walk because the subtree is a stretch of a longer chain; following
    // nextIndices to its end would run into nodes outside it.
    const uint32_t count = h.deepChildCount[node];
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* t = h.transforms[n];
        // Parents come before children in the chain, so by the time a child asks its parent for an
        // index below, the parent already holds its new one. The first node's parent may lie
        // outside the subtree and must already have a valid index.
        t->SetHierarchyInternal(&h, static_cast<uint32_t>(n));
        Transform* parent = t->GetParent();
        // Reads the parent from the object, not from the old index, so SetParentInternal has to
        // run before this function when a transform moves.
        h.parentIndices[n] = n == 0 || parent == nullptr ? -1 : static_cast<int32_t>(parent->GetNodeIndexInternal());
        n = h.nextIndices[n];
    }
}

void EnsureCapacity(Transform& target, uint32_t added)
{
    EnsureHierarchy(target);
    TransformHierarchy* h = target.GetHierarchyInternal();
    // Node 0 is the root and its count includes itself, so this is the whole tree plus the
    // newcomers. With 6 nodes and 3 added, 9 are needed: a capacity of 9 is kept, while 8 is
    // replaced by 18.
    const uint32_t needed = h->deepChildCount[0] + added;
    if (h->capacity < needed)
        ResizeHierarchy(target, 2 * needed);
}

void ResizeHierarchy(Transform& transform, uint32_t capacity)
{
    // The new capacity has to hold all nodes of the tree, since the copy starts at node 0. Does
    // nothing for a transform without storage or when the capacity already matches.
    TransformHierarchy* old = transform.GetHierarchyInternal();
    if (old == nullptr || old->capacity == capacity)
        return;
    SyncTransformFence(old->fence);
    Transform* root = old->transforms[0];
    TransformHierarchy* h = CreateTransformHierarchy(capacity, root->GetMemoryLabel());
    CopySubtreeToNewHierarchy(*old, 0, *h);
    // Points the transforms at the new block, which must happen before the old one is destroyed or
    // they would refer to freed memory.
    FixNodeLinks(*h, 0);
    DestroyTransformHierarchy(old);
    Queue(h);
    DispatchChildren(TransformAccess{ h, 0 }, kHierarchyChangeStorageMoved);
}

// A node for a transform that had no hierarchy: its serialized values, the transform system's bits.
static void InitializeNewNode(TransformHierarchy& h, uint32_t i, Transform& t, uint64_t transformBit)
{
    // The serialized fields hold the local values while a transform has no storage; from here on
    // the node does.
    SetNodeTRS(h, i, t.GetSerializedLocalPosition(), t.GetSerializedLocalRotation(), t.GetSerializedLocalScale());
    h.systemChanged[i] = transformBit;
    h.systemInterested[i] = transformBit;
    h.nodeHandles[i] = -1;
    uint32_t hierarchyBits = 0;
    // Is also accepts types derived from RectTransform.
    if (gRectHierarchySystem >= 0 && t.Is(TYPEOF(RectTransform)))
        hierarchyBits |= 1u << gRectHierarchySystem;
    h.hierarchySystemInterested[i] = hierarchyBits;
    // Looks up the transform through h.transforms[i], so both callers fill that entry first. It
    // also trims systemChanged to the final interest, so the bit set above may be cleared again.
    RecomputeNodeInterest(TransformAccess{ &h, i });
}

void BuildHierarchy(Transform& transform)
{
    // Starts from the root whichever transform was passed, because one block covers a whole tree.
    Transform& root = transform.GetRoot();
    const uint32_t count = static_cast<uint32_t>(root.CountNodesRecursive());
    TransformHierarchy* h = CreateTransformHierarchy(count, root.GetMemoryLabel());
    // The walk below hands out indices 0 to count - 1 in order, so the highest one is passed here.
    TakeFirstNodes(*h, count - 1);
    const uint64_t transformBit = TransformSystemBit();

    // A single transform that already has storage takes the general path instead, which copies its
    // old values and frees its old block.
    if (count == 1 && root.GetHierarchyInternal() == nullptr)
    {
        // A lone transform without storage (the usual case while a scene loads): one node, no walk.
        root.SetHierarchyInternal(h, 0);
        h->parentIndices[0] = -1;
        h->transforms[0] = &root;
        InitializeNewNode(*h, 0, root, transformBit);
        h->combinedSystemChanged |= h->systemChanged[0];
        h->combinedSystemInterest |= h->systemInterested[0];
        h->deepChildCount[0] = 1;
        Queue(h);
        DispatchChildren(TransformAccess{ h, 0 }, kHierarchyChangeStorageMoved);
        return;
    }

    // Old blocks whose root node belonged to this tree are freed once every node has moved.
    dynamic_array<TransformHierarchy*> oldBlocks(kMemTempAlloc);

    // Depth-first pre-order with an explicit stack of (transform, parent index, next child).
    struct Frame
    {
        Transform* transform;
        uint32_t index;
        size_t nextChild;
    };
    dynamic_array<Frame> stack(kMemTempAlloc);
    uint32_t next = 0;
    // Gives the transform the next free index, then either copies its old node or starts one from
    // the serialized values. The old block and index are read first because SetHierarchyInternal
    // overwrites them.
    auto assign = [&](Transform* t, int32_t parent) {
        const uint32_t i = next++;
        TransformHierarchy* oldH = t->GetHierarchyInternal();
        const uint32_t oldI = t->GetNodeIndexInternal();
        t->SetHierarchyInternal(h, i);
        h->parentIndices[i] = parent;
        h->transforms[i] = t;
        if (oldH != nullptr)
        {
            // Nodes may come from different old blocks, so the fence is synced for each node
            // before its values are read.
            SyncTransformFence(oldH->fence);
            h->localTransforms[i] = oldH->localTransforms[oldI];
            h->transformType[i] = oldH->transformType[oldI];
            h->systemChanged[i] = oldH->systemChanged[oldI];
            h->systemInterested[i] = oldH->systemInterested[oldI];
            h->hierarchySystemInterested[i] = oldH->hierarchySystemInterested[oldI];
            h->nodeHandles[i] = oldH->nodeHandles[oldI];
            // A block has one node 0, so it enters the list at most once, and only when its root
            // was reached by this walk.
            if (oldI == 0)
                oldBlocks.push_back(oldH);
        }
        else
            InitializeNewNode(*h, i, *t, transformBit);
        // The combined masks gather the bits of all nodes, so they are updated after the node's
        // own bits are final.
        h->combinedSystemChanged |= h->systemChanged[i];
        h->combinedSystemInterest |= h->systemInterested[i];
        stack.push_back(Frame{ t, i, 0 });
    };
    assign(&root, -1);
    while (!stack.empty())
    {
        // This reference holds only until assign pushes a frame, which may reallocate the stack.
        // So nextChild is advanced and index is read before the call body runs, and continue
        // fetches the top again.
        Frame& top = stack[stack.size() - 1];
        if (top.nextChild < top.transform->GetChildCount())
        {
            Transform* child = &top.transform->GetChild(top.nextChild++);
            assign(child, static_cast<int32_t>(top.index));
            continue;
        }
        // All descendants have been numbered by now, so the difference is the subtree size
        // including the node. For a root with children A and C, and B under A, the indices are 0,
        // A 1, B 2, C 3. A is finished when next is 3 and gets 2; the root is finished when next
        // is 4 and gets 4.
        h->deepChildCount[top.index] = next - top.index;
        stack.pop_back();
    }

    Queue(h);
    // Waits until the walk is over because later nodes may still read their values from the same
    // old block.
    for (size_t i = 0; i < oldBlocks.size(); ++i)
        DestroyTransformHierarchy(oldBlocks[i]);
    DispatchChildren(TransformAccess{ h, 0 }, kHierarchyChangeStorageMoved);
}

void EnsureHierarchy(Transform& transform)
{
    if (transform.GetHierarchyInternal() == nullptr)
        BuildHierarchy(transform);
}

void ReleaseHierarchy(Transform& transform)
{
    // Any transform of a tree releases the block for the whole tree, since the loop starts at node
    // 0.
    TransformHierarchy* h = transform.GetHierarchyInternal();
    if (h == nullptr)
        return;
    SyncTransformFence(h->fence);
    int32_t n = 0;
    const uint32_t count = h->deepChildCount[0];
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* t = h->transforms[n];
        // A reference into the block, so the values have to reach the transform before the block
        // is destroyed below.
        const TransformTRS& trs = h->localTransforms[n];
        t->SetHierarchyInternal(nullptr, 0);
        t->SetSerializedLocalValues(trs.position, trs.rotation, trs.scale);
        n = h->nextIndices[n];
    }
    DestroyTransformHierarchy(h);
}

int32_t GetLastNodeIndex(Transform& transform)
{
    // Follows the last child down through the object links, not the stored chain, so the result
    // reflects child lists already edited. A leaf answers its own index.
    Transform* t = &transform;
    while (t->GetChildCount() > 0)
        t = &t->GetChild(t->GetChildCount() - 1);
    return static_cast<int32_t>(t->GetNodeIndexInternal());
}

void LinkClonedTransforms(TransformHierarchy& h, Transform* const* remap, int32_t first)
{
    // Runs until the chain ends at -1, not for a count, so nothing but cloned nodes may follow
    // first.
    for (int32_t n = first; n != -1; n = h.nextIndices[n])
    {
        Transform* source = h.transforms[n];
        // The source must still have the node index it had when remap was filled, as that index is
        // the key.
        Transform* clone = remap[source->GetNodeIndexInternal()];
        h.transforms[n] = clone;
        clone->SetHierarchyInternal(&h, static_cast<uint32_t>(n));
        const int32_t parent = h.parentIndices[n];
        // The chain visits parents first, so a parent inside the cloned range has already been
        // swapped for its clone here.
        clone->SetParentInternal(parent == -1 ? nullptr : h.transforms[parent]);
        Transform::TransformComList& children = clone->GetChildrenInternal();
        // The elements start without a value; the loop below writes each of them.
        children.resize_uninitialized(source->GetChildCount());
        for (size_t i = 0; i < source->GetChildCount(); ++i)
            children[i] = remap[source->GetChild(i).GetNodeIndexInternal()];
    }
}

// --- Type-based interest -------------------------------------------------------------------------

void RecomputeNodeInterest(TransformAccess a)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr || a.hierarchy == nullptr)
        return;
    TransformHierarchy& h = *a.hierarchy;
    Transform* t = h.transforms[a.index];
    // Drops the type-based bits and then adds them afresh, so a removed component type loses its
    // interest. With interest 1011, type-based systems 0011 and a type interest of 0001, the
    // result is 1001.
    uint64_t interest = h.systemInterested[a.index] & ~dispatch->GetTypeBasedSystems();
    interest |= dispatch->GetTypeInterest(t->GetRuntimeTypeIndex());
    if (GameObject* go = t->GetGameObjectPtr())
    {
        const TypeRecord* transformType = TYPEOF(Transform);
        for (size_t i = 0; i < go->GetComponentCount(); ++i)
        {
            Component* c = go->GetComponentPtrAtIndex(i);
            // Transform components are skipped because the transform's own type was added above.
            if (c != nullptr && !c->Is(transformType))
                interest |= dispatch->GetTypeInterest(c->GetRuntimeTypeIndex());
        }
    }
    h.systemInterested[a.index] = interest;
    // A pending change is kept only for systems that are still interested. The combined mask below
    // only gains bits here, so it may cover more than the nodes currently ask for.
    h.systemChanged[a.index] &= interest;
    h.combinedSystemInterest |= interest;
}

// --- Parenting -----------------------------------------------------------------------------------

bool SetParent(Transform& t, Transform* p, int options)
{
    Transform* o = t.GetParent();
    SyncFenceOf(&t);
    if (t.GetHierarchyInternal() != nullptr)
        SyncFenceOf(p);
    // Keeping the same parent counts as success, with no message sent and no sibling order
    // changed.
    if (p == o)
        return true;

    GameObject* tg = t.GetGameObjectPtr();
    GameObject* pg = p != nullptr ? p->GetGameObjectPtr() : nullptr;
    GameObject* og = o != nullptr ? o->GetGameObjectPtr() : nullptr;
    if ((tg != nullptr && (tg->GetActivationState() & kBeingDestroyed)) || (pg != nullptr && (pg->GetActivationState() & kBeingDestroyed)))
        return false;
    // These states mean the parent's children or components are being walked, and changing the
    // child list then would disturb that walk.
    const int walking = kActivatingChildren | kActivatingComponents | kDeactivatingChildren | kDeactivatingComponents;
    if ((og != nullptr && (og->GetActivationState() & walking)) || (pg != nullptr && (pg->GetActivationState() & walking)))
    {
        PostLogMessage("Cannot change GameObject hierarchy while activating or deactivating the parent.", 0, __FILE__, __LINE__,
                       kLogModeError, t.GetInstanceID());
        return false;
    }
    if (p != nullptr && p->IsChildOf(t))
        return false;

    // Sent only after all refusals, so a call that answers false leaves listeners undisturbed.
    t.BroadcastEngineMessage(kOnBeforeTransformParentChangedMessage);

    // All branches below work on nodes, so both trees need storage from here on.
    EnsureHierarchy(t);
    if (p != nullptr)
        EnsureHierarchy(*p);
    const bool worldPositionStays = (options & kWorldPositionStays) != 0;
    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldScale;
    const bool restoreRect = worldPositionStays && t.GetType() == TYPEOF(RectTransform) &&
                             RectHooks()->getWorldPivotAndSize != nullptr && RectHooks()->restoreWorldPivotAndSize != nullptr;
    Vector3f rectPosition;
    float rectWidth = 0.0f, rectHeight = 0.0f;
    if (worldPositionStays)
    {
        // The world pose depends on the old parent chain, so it has to be read before any link
        // changes.
        const TransformAccess a = t.GetTransformAccess();
        CalculateGlobalPositionAndRotation(a, worldPosition, worldRotation);
        worldScale = CalculateGlobalRotationAndScale(a);
        if (restoreRect)
            RectHooks()->getWorldPivotAndSize(t, rectPosition, rectWidth, rectHeight);
    }
    // Counts the transform itself as well as its descendants, so it is the number of nodes that
    // move.
    const uint32_t n = t.GetHierarchyInternal()->deepChildCount[t.GetNodeIndexInternal()];

    if (o != nullptr)
        RemoveChild(*o, &t);
    int32_t anchor = -1;
    if (p != nullptr)
    {
        // Within one block no extra nodes are needed. Otherwise room is made before the anchor is
        // looked up, because a resize replaces the block and may change its indices.
        if (o == nullptr || o->GetHierarchyInternal() != p->GetHierarchyInternal())
            EnsureCapacity(*p, n);
        // Taken after the removal from the old parent and before the addition to the new one.
        // Otherwise the last node could belong to the moving subtree, which would then be linked
        // after itself.
        anchor = GetLastNodeIndex(*p);
        p->GetChildrenInternal().push_back(&t);
    }
    // FixNodeLinks derives the parent index from this link, so it is set before the nodes are
    // relinked.
    t.SetParentInternal(p);

    uint32_t kinds;
    if (p != nullptr && o == nullptr)
    {
        // Without an old parent the transform is the root of its own block, so the copy starts at
        // node 0 and the emptied block is destroyed whole.
        TransformHierarchy* source = t.GetHierarchyInternal();
        TransformHierarchy& target = *p->GetHierarchyInternal();
        int32_t first, last;
        CopySubtreeInto(*source, 0, target, first, last);
        LinkRangeAfter(target, anchor, first, last);
        AddToDeepChildCount(target, static_cast<int32_t>(p->GetNodeIndexInternal()), static_cast<int32_t>(n));
        FixNodeLinks(target, static_cast<uint32_t>(first));
        DestroyTransformHierarchy(source);
        kinds = kHierarchyChangeParentChanged | kHierarchyChangeStorageMoved;
    }
    else if (p != nullptr && o->GetHierarchyInternal() == p->GetHierarchyInternal())
    {
        // The nodes keep their block and indices; only the chain, the counts and one parent index
        // change. With root 0, A 1, B 2 under A and C 3, moving B under C turns the chain 0, 1, 2,
        // 3 into 0, 1, 3, 2, while A's count drops from 2 to 1 and C's rises from 1 to 2.
        TransformHierarchy& h = *t.GetHierarchyInternal();
        const int32_t node = static_cast<int32_t>(t.GetNodeIndexInternal());
        const int32_t last = GetLastNodeOfSubtree(h, static_cast<uint32_t>(node));
        UnlinkRange(h, node, last);
        AddToDeepChildCount(h, static_cast<int32_t>(o->GetNodeIndexInternal()), -static_cast<int32_t>(n));
        LinkRangeAfter(h, anchor, node, last);
        AddToDeepChildCount(h, static_cast<int32_t>(p->GetNodeIndexInternal()), static_cast<int32_t>(n));
        FixNodeLinks(h, static_cast<uint32_t>(node));
        kinds = kHierarchyChangeParentChanged;
    }
    else if (p != nullptr)
    {
        TransformHierarchy& source = *t.GetHierarchyInternal();
        TransformHierarchy& target = *p->GetHierarchyInternal();
        const int32_t node = static_cast<int32_t>(t.GetNodeIndexInternal());
        int32_t first, last;
        // The subtree is copied while its source chain is intact. Only then are the old nodes
        // unlinked and freed.
        CopySubtreeInto(source, static_cast<uint32_t>(node), target, first, last);
        const int32_t sourceLast = GetLastNodeOfSubtree(source, static_cast<uint32_t>(node));
        UnlinkRange(source, node, sourceLast);
        AddToDeepChildCount(source, static_cast<int32_t>(o->GetNodeIndexInternal()), -static_cast<int32_t>(n));
        FreeRange(source, node, sourceLast);
        LinkRangeAfter(target, anchor, first, last);
        AddToDeepChildCount(target, static_cast<int32_t>(p->GetNodeIndexInternal()), static_cast<int32_t>(n));
        FixNodeLinks(target, static_cast<uint32_t>(first));
        kinds = kHierarchyChangeParentChanged | kHierarchyChangeStorageMoved;
    }
    else
    {
        // No new parent, and therefore an old one, since equal parents returned early. The subtree
        // becomes a tree of its own in a block sized for exactly n nodes.
        TransformHierarchy& source = *t.GetHierarchyInternal();
        const int32_t node = static_cast<int32_t>(t.GetNodeIndexInternal());
        TransformHierarchy* h = CreateTransformHierarchy(n, t.GetMemoryLabel());
        CopySubtreeToNewHierarchy(source, static_cast<uint32_t>(node), *h);
        const int32_t sourceLast = GetLastNodeOfSubtree(source, static_cast<uint32_t>(node));
        UnlinkRange(source, node, sourceLast);
        FreeRange(source, node, sourceLast);
        AddToDeepChildCount(source, static_cast<int32_t>(o->GetNodeIndexInternal()), -static_cast<int32_t>(n));
        FixNodeLinks(*h, 0);
        kinds = kHierarchyChangeParentChanged | kHierarchyChangeStorageMoved;
    }

    // Fetched only now because the transform may have ended up in another block under another
    // index.
    const TransformAccess a = t.GetTransformAccessUnsynced();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        MarkNodeAndSubtree(*a.hierarchy, a.index, 0,
                           dispatch->GetSystemMaskForInterests(kTransformInterestPosition | kTransformInterestRotation |
                                                               kTransformInterestScale | kTransformInterestParent));
    Queue(a.hierarchy);

    if (worldPositionStays)
    {
        // Recomputes the local values so that the world pose read earlier holds under the new
        // parent. Without the option the local values stay and the world pose may change.
        KeepWorldPoseAfterReparent(a, worldPosition, worldRotation, worldScale);
        if (restoreRect)
            RectHooks()->restoreWorldPivotAndSize(t, rectPosition, rectWidth, rectHeight);
    }
    Queue(t.GetHierarchyInternal());

    DispatchChildren(t.GetTransformAccessUnsynced(), kinds);
    if (o != nullptr)
        DispatchParents(o->GetTransformAccessUnsynced(), kHierarchyChangeChildrenChanged);
    if (p != nullptr)
        DispatchParents(p->GetTransformAccessUnsynced(), kHierarchyChangeChildrenChanged);

    // Being active can depend on the parent, so this runs once the new link is in place and before
    // the messages that announce it.
    if (tg != nullptr)
        tg->ReevaluateActivation();
    t.BroadcastEngineMessage(kOnTransformParentChangedMessage);
    SendToGameObject(o, kOnTransformChildrenChangedMessage);
    SendToGameObject(p, kOnTransformChildrenChangedMessage);

    // Only transforms without a parent belong in a scene's root list, so one that had none leaves
    // it here.
    if (o == nullptr)
        t.RemoveFromSceneRootList();
    if (p == nullptr)
    {
        const TransformSceneHooks* hooks = &GetTransformServices().scene;
        // The old parent exists whenever the new one is null. Its scene is preferred, and the
        // active scene is used only when it has none.
        RuntimeScene* scene = o->GetScene();
        if (scene == nullptr && hooks != nullptr && hooks->getActiveScene != nullptr)
            scene = hooks->getActiveScene();
        if (scene != nullptr && !t.IsPersistent())
            t.AddToSceneRootList(scene);
    }
    return true;
}

void SetSiblingIndex(Transform& t, int index, bool notify)
{
    SyncFenceOf(&t);
    Transform* parent = t.GetParent();
    if (parent == nullptr)
        return;
    Transform::TransformComList& children = parent->GetChildrenInternal();
    const int size = static_cast<int>(children.size());
    // A child already in place returns without any notification. A negative or too large index
    // does not match here, so a last child sent to the end is still relinked and announced.
    if (index >= 0 && index < size && children[index] == &t)
        return;
    // With 4 siblings, both -1 and 9 become 3.
    const int target = index < 0 || index >= size ? size - 1 : index;
    const size_t at = Transform::FindChild(*parent, &t);
    if (at >= children.size())
        return;
    children.erase(children.begin() + at);
    // The target is the final position, counted after the removal: moving A to 1 in A, B, C gives
    // B, A, C.
    children.insert(children.begin() + target, &t);

    TransformHierarchy* h = t.GetHierarchyInternal();
    if (h != nullptr)
    {
        const int32_t node = static_cast<int32_t>(t.GetNodeIndexInternal());
        const int32_t last = GetLastNodeOfSubtree(*h, static_cast<uint32_t>(node));
        // A first child follows its parent directly in the chain; any other follows the last node
        // of the sibling before it. The child list is already updated, so that sibling is never
        // the moving transform. The counts and parent indices need no repair, as the subtree keeps
        // its parent.
        const int32_t anchorNode = target == 0 ? static_cast<int32_t>(parent->GetNodeIndexInternal()) : GetLastNodeIndex(*children[target - 1]);
        UnlinkRange(*h, node, last);
        LinkRangeAfter(*h, anchorNode, node, last);
    }
    if (notify)
    {
        if (h != nullptr)
        {
            DispatchParents(parent->GetTransformAccessUnsynced(), kHierarchyChangeChildrenChanged);
            // Marks only systems interested in sibling order, since no position, rotation or scale
            // has changed.
            if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
                MarkNodeAndSubtree(*h, t.GetNodeIndexInternal(), 0, dispatch->GetSystemMaskForInterests(kTransformInterestSiblingOrder));
            Queue(h);
        }
        SendToGameObject(parent, kOnTransformChildrenChangedMessage);
    }
}

void RemoveFromHierarchyForDestroy(Transform& t)
{
    SyncFenceOf(&t);
    TransformHierarchy* h = t.GetHierarchyInternal();
    if (h != nullptr)
    {
        // Sent while the subtree's nodes are still linked, so the dispatch can still reach the
        // descendants.
        DispatchChildren(t.GetTransformAccessUnsynced(), kHierarchyChangeDestroyed);
        ReleaseNodeHandles(*h, t.GetNodeIndexInternal());
    }
    Transform* o = t.GetParent();
    // A root keeps its storage here, as there is no parent list or surrounding chain to take it
    // out of.
    if (o == nullptr)
        return;
    RemoveChild(*o, &t);
    if (h != nullptr)
    {
        const int32_t node = static_cast<int32_t>(t.GetNodeIndexInternal());
        const uint32_t count = h->deepChildCount[node];
        // Found before the unlinking, while the chain still describes the subtree.
        const int32_t last = GetLastNodeOfSubtree(*h, static_cast<uint32_t>(node));
        // The subtree's objects are about to be deleted: they let go of the nodes they leave.
        for (int32_t n = node, i = 0; i < int32_t(count); ++i, n = h->nextIndices[n])
            h->transforms[n]->SetHierarchyInternal(nullptr, 0);
        UnlinkRange(*h, node, last);
        FreeRange(*h, node, last);
        AddToDeepChildCount(*h, static_cast<int32_t>(o->GetNodeIndexInternal()), -static_cast<int32_t>(count));
    }
    SyncFenceOf(o);
    DispatchParents(o->GetTransformAccessUnsynced(), kHierarchyChangeChildrenChanged);
    SendToGameObject(o, kOnTransformChildrenChangedMessage);
}

// --- The object model's hierarchy seam ---------------------------------------------------------------

namespace
{
    // Moves the other transform's parent link, children and scene-root entry to the survivor. The
    // storage of both trees is released first; it is rebuilt from the objects on next use.
    void MoveLinks(Transform& survivor, Transform& other)
    {
        // Releasing also writes the node values back to the serialized fields, so no pose is lost.
        // If both transforms share a tree, the first call clears the survivor's storage too and
        // the second does nothing.
        ReleaseHierarchy(other);
        ReleaseHierarchy(survivor);
        if (Transform* parent = other.GetParent())
        {
            Transform::TransformComList& siblings = parent->GetChildrenInternal();
            const size_t at = Transform::FindChild(*parent, &other);
            // A survivor without a parent takes over the same slot, which keeps the sibling order.
            // One that already has a parent stays there, and the other's entry is simply removed.
            if (survivor.GetParent() == nullptr && at < siblings.size())
            {
                siblings[at] = &survivor;
                survivor.SetParentInternal(parent);
            }
            else if (at < siblings.size())
                siblings.erase(siblings.begin() + at);
            other.SetParentInternal(nullptr);
        }
        Transform::TransformComList& children = other.GetChildrenInternal();
        for (size_t i = 0; i < children.size(); ++i)
        {
            children[i]->SetParentInternal(&survivor);
            // The children are added behind the survivor's own: X joined by A and B gives X, A, B.
            survivor.GetChildrenInternal().push_back(children[i]);
        }
        children.clear();
        if (other.IsInSceneRootList())
        {
            // Read before the transform leaves the root list, so the survivor can be added to the
            // same scene.
            RuntimeScene* scene = other.GetSceneInternal();
            other.RemoveFromSceneRootList();
            if (survivor.GetParent() == nullptr)
                survivor.AddToSceneRootList(scene);
        }
    }

    class TransformHierarchyImplementation : public TransformHierarchyInterface
    {
    public:
        Component* GetParent(Component* transform) override { return static_cast<Transform*>(transform)->GetParent(); }
        size_t GetChildCount(Component* transform) override { return static_cast<Transform*>(transform)->GetChildCount(); }
        Component* GetChild(Component* transform, size_t index) override { return &static_cast<Transform*>(transform)->GetChild(index); }

        void MergeInto(Component* survivor, Component* other) override
        {
            MoveLinks(*static_cast<Transform*>(survivor), *static_cast<Transform*>(other));
        }

        void MergeIntoRectTransform(Component* rectSurvivor, Component* other) override
        {
            Transform& rect = *static_cast<Transform*>(rectSurvivor);
            Transform& from = *static_cast<Transform*>(other);
            // Runs before the values are copied, because releasing the storage is what brings the
            // other's serialized fields up to date.
            MoveLinks(rect, from);
            rect.SetSerializedLocalValues(from.GetSerializedLocalPosition(), from.GetSerializedLocalRotation(), from.GetSerializedLocalScale());
            if (RectHooks()->setAnchoredPositionRaw != nullptr)
                RectHooks()->setAnchoredPositionRaw(rect, from.GetSerializedLocalPosition().x, from.GetSerializedLocalPosition().y);
        }

        void ReplaceTransform(Component* newComponent, Component* oldComponent) override
        {
            Transform& to = *static_cast<Transform*>(newComponent);
            Transform& from = *static_cast<Transform*>(oldComponent);
            // The node may hold newer values than the serialized fields, so these are refreshed
            // before they are copied.
            from.RefreshSerializedValuesFromHierarchy();
            to.SetSerializedLocalValues(from.GetSerializedLocalPosition(), from.GetSerializedLocalRotation(), from.GetSerializedLocalScale());
            // The tree links.
            if (Transform* parent = from.GetParent())
            {
                const size_t at = Transform::FindChild(*parent, &from);
                // The replacement takes the same slot in the parent's list, so the depth-first
                // order and the stored chain still agree.
                if (at < parent->GetChildCount())
                    parent->GetChildrenInternal()[at] = &to;
                to.SetParentInternal(parent);
                from.SetParentInternal(nullptr);
            }
            Transform::TransformComList& children = from.GetChildrenInternal();
            for (size_t i = 0; i < children.size(); ++i)
            {
                children[i]->SetParentInternal(&to);
                to.GetChildrenInternal().push_back(children[i]);
            }
            children.clear();
            if (from.IsInSceneRootList())
            {
                RuntimeScene* scene = from.GetSceneInternal();
                from.RemoveFromSceneRootList();
                to.AddToSceneRootList(scene);
            }
            // The storage slot.
            if (TransformHierarchy* h = from.GetHierarchyInternal())
            {
                // Unlike a merge, the block is kept and only the owner of the node changes; its
                // index, chain position and local values stay.
                SyncTransformFence(h->fence);
                const uint32_t index = from.GetNodeIndexInternal();
                from.SetHierarchyInternal(nullptr, 0);
                to.SetHierarchyInternal(h, index);
                h->transforms[index] = &to;
                if (gRectHierarchySystem >= 0)
                    TransformHierarchyChangeDispatch::SetSystemInterested(TransformAccess{ h, index }, gRectHierarchySystem,
                                                                          to.Is(TYPEOF(RectTransform)));
                // Depends on the new owner being in h->transforms, because the interest is taken
                // from that transform's type and its game object.
                RecomputeNodeInterest(TransformAccess{ h, index });
            }
            if (to.Is(TYPEOF(RectTransform)) && RectHooks()->setAnchoredPositionRaw != nullptr)
                RectHooks()->setAnchoredPositionRaw(to, to.GetSerializedLocalPosition().x, to.GetSerializedLocalPosition().y);
        }
    };

    // Has static storage duration, so the pointer handed out below stays valid while the program
    // runs.
    TransformHierarchyImplementation gHierarchyImplementation;
}

void FillTransformLayer(ObjectServices& services)
{
    services.transformHierarchy = &gHierarchyImplementation;
}
