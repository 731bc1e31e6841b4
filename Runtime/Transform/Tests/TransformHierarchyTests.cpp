/*
 * Checks the storage under a transform hierarchy: one block of parallel arrays whose nodes are
 * chained in depth-first order, with unused slots on a free chain. The tests build small trees,
 * then copy, unlink, free and relink ranges of nodes, and compare the result as pairs of tags.
 * Moving a subtree takes several calls whose order matters, because the links, parent indices and
 * subtree counts are updated separately. Further tests cover the change and interest bits kept per
 * node, the release of node handles, the change dispatch queue, and the return of memory to the
 * allocators.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
    class TransformHierarchyStorage : public TransformDispatchFixture {};

    // One pair per node in depth-first order: the node's tag and its parent's tag, with 0 as the
    // parent of the root. Tags follow a node across copies, while its index may change.
    typedef std::vector<std::pair<uintptr_t, uintptr_t> > Tree;

    // Moves the subtree of node under newParent inside one hierarchy, as the last child.
    void MoveWithin(TransformHierarchy& h, int32_t node, int32_t newParent)
    {
        // The count includes the node itself, so a leaf moves as 1. The count and the last node
        // are read while the range is still linked in its old place.
        const int32_t count = static_cast<int32_t>(h.deepChildCount[node]);
        const int32_t last = GetLastNodeOfSubtree(h, static_cast<uint32_t>(node));
        UnlinkRange(h, node, last);
        // This must run before parentIndices[node] is overwritten below, as the old parent's count
        // is the one to reduce.
        AddToDeepChildCount(h, h.parentIndices[node], -count);
        // Looked up only after the range is unlinked. If node were already the last child of
        // newParent, an earlier lookup would give a node inside the moved range, and the range
        // would be linked after itself.
        const int32_t anchor = GetLastNodeOfSubtree(h, static_cast<uint32_t>(newParent));
        LinkRangeAfter(h, anchor, node, last);
        h.parentIndices[node] = newParent;
        AddToDeepChildCount(h, newParent, count);
    }
}

TEST_F(TransformHierarchyStorage, NewBlockHasEveryNodeFreeInIndexOrderAndTheDispatchMasks)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    // Both systems are registered before the hierarchy is created, so that the new block's masks
    // already contain them.
    const TransformChangeSystemHandle self = dispatch.RegisterSystem(kTransformInterestLocal);
    const TransformChangeSystemHandle moves = dispatch.RegisterSystem(kTransformInterestPosition | kTransformInterestScale);

    TransformHierarchy* h = CreateTransformHierarchy(5, kMemTransform);
    EXPECT_EQ(5u, h->capacity);
    EXPECT_EQ(0, h->firstFree);
    EXPECT_EQ(-1, h->changeDispatchIndex);
    EXPECT_EQ(0u, h->combinedSystemChanged);
    EXPECT_EQ(0u, h->combinedSystemInterest);
    EXPECT_EQ(kMemTransform, h->memLabel);
    EXPECT_TRUE(h->fence.IsEmpty());
    for (int k = 0; k < 5; ++k)
    {
        // The free chain runs 0, 1, 2, 3, 4 and ends in -1. The backward links mirror it, with -1
        // before node 0.
        EXPECT_EQ(k == 4 ? -1 : k + 1, h->nextIndices[k]);
        EXPECT_EQ(k - 1, h->prevIndices[k]);
    }
    // A mask holds one bit per system, at the position of its handle. The local interest appears
    // only in the self mask, while the second system shows up in both the position and scale masks
    // and leaves rotation at zero.
    EXPECT_EQ(uint64_t(1) << self, h->selfChangeMask);
    EXPECT_EQ(uint64_t(1) << moves, h->positionChangeMask);
    EXPECT_EQ(0u, h->rotationChangeMask);
    EXPECT_EQ(uint64_t(1) << moves, h->scaleChangeMask);

    // One block: the arrays follow the header in their fixed order, each aligned to its element.
    const char* base = reinterpret_cast<const char*>(h);
    const void* arrays[] = { h->localTransforms, h->parentIndices, h->deepChildCount, h->transforms, h->nodeHandles,
                             h->transformType, h->systemChanged, h->systemInterested, h->hierarchySystemInterested,
                             h->nextIndices, h->prevIndices };
    const size_t alignments[] = { 16, 4, 4, alignof(Transform*), 4, 4, 8, 8, 4, 4, 4 };
    // Starts at the header's last byte, so that a first array placed directly behind the header
    // passes the strict comparison.
    const char* previous = base + sizeof(TransformHierarchy) - 1;
    for (size_t i = 0; i < sizeof(arrays) / sizeof(arrays[0]); ++i)
    {
        const char* p = static_cast<const char*>(arrays[i]);
        EXPECT_GT(p, previous) << "array " << i;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % alignments[i]) << "array " << i;
        previous = p;
    }
    DestroyTransformHierarchy(h);
}

TEST_F(TransformHierarchyStorage, SingleNodeHierarchyUsesItsOnlySlot)
{
    TransformHierarchy* h = MakeHierarchy({ -1 });
    EXPECT_EQ(1u, h->capacity);
    // The one slot is in use, so the free chain is empty.
    EXPECT_EQ(-1, h->firstFree);
    EXPECT_EQ(-1, h->parentIndices[0]);
    EXPECT_EQ(1u, h->deepChildCount[0]);
    EXPECT_EQ(-1, h->nextIndices[0]);
    EXPECT_EQ("", CheckHierarchy(*h));
    DestroyTransformHierarchy(h);
}

TEST_F(TransformHierarchyStorage, MovingSubtreesOutAndInKeepsBothChainsWhole)
{
    //        1
    //      / | \ .
    //     2  5  7
    //    / \  \ .
    //   3   4  6
    TransformHierarchy* a = MakeHierarchy({ -1, 0, 1, 1, 0, 4, 0 }, 12, 1);
    ASSERT_EQ("", CheckHierarchy(*a));
    // 10 - 11 - 12, 10 - 13
    TransformHierarchy* b = MakeHierarchy({ -1, 0, 1, 0 }, 4, 10);

    // Take the subtree of 2 (nodes 1..3) out into a tree of its own.
    const uint32_t count = a->deepChildCount[1];
    TransformHierarchy* detached = CreateTransformHierarchy(count, kMemTransform);
    // The copy leaves the source as it was. The nodes still have to be unlinked, freed and taken
    // off the parent's count, or they would exist in both trees.
    CopySubtreeToNewHierarchy(*a, 1, *detached);
    const int32_t last = GetLastNodeOfSubtree(*a, 1);
    EXPECT_EQ(3, last);
    UnlinkRange(*a, 1, last);
    FreeRange(*a, 1, last);
    AddToDeepChildCount(*a, 0, -static_cast<int32_t>(count));
    EXPECT_EQ("", CheckHierarchy(*a));
    EXPECT_EQ("", CheckHierarchy(*detached));
    EXPECT_EQ(Tree({ { 2, 0 }, { 3, 2 }, { 4, 2 } }), DescribeTree(*detached));
    EXPECT_EQ(Tree({ { 1, 0 }, { 5, 1 }, { 6, 5 }, { 7, 1 } }), DescribeTree(*a));

    // Move the subtree of 11 from b into a, under 6 (node 5 of a), reusing the freed slots.
    int32_t first = -1, lastCopied = -1;
    // The copied nodes sit in slots of the target but are not yet part of its tree. The two out
    // parameters name the ends of the new range, which is linked, given a parent and counted
    // further down.
    CopySubtreeInto(*b, 1, *a, first, lastCopied);
    EXPECT_EQ(1, first);  // the freed range went to the head of the free chain
    // Read before the range is freed, because the target's count is raised by it afterwards.
    const uint32_t moved = b->deepChildCount[1];
    const int32_t lastInB = GetLastNodeOfSubtree(*b, 1);
    EXPECT_EQ(2, lastInB);
    UnlinkRange(*b, 1, lastInB);
    FreeRange(*b, 1, lastInB);
    AddToDeepChildCount(*b, 0, -static_cast<int32_t>(moved));
    // Node 5 is a leaf, so it is its own last node and the range goes right behind it. For a
    // parent with children the anchor would be the end of its last child's subtree.
    LinkRangeAfter(*a, GetLastNodeOfSubtree(*a, 5), first, lastCopied);
    a->parentIndices[first] = 5;
    AddToDeepChildCount(*a, 5, static_cast<int32_t>(moved));
    EXPECT_EQ("", CheckHierarchy(*a));
    EXPECT_EQ("", CheckHierarchy(*b));
    EXPECT_EQ(Tree({ { 1, 0 }, { 5, 1 }, { 6, 5 }, { 11, 6 }, { 12, 11 }, { 7, 1 } }), DescribeTree(*a));
    EXPECT_EQ(Tree({ { 10, 0 }, { 13, 10 } }), DescribeTree(*b));

    // Inside one tree: 5's subtree (now 5, 6, 11, 12) goes under 7.
    MoveWithin(*a, 4, 6);
    EXPECT_EQ("", CheckHierarchy(*a));
    EXPECT_EQ(Tree({ { 1, 0 }, { 7, 1 }, { 5, 7 }, { 6, 5 }, { 11, 6 }, { 12, 11 } }), DescribeTree(*a));

    DestroyTransformHierarchy(a);
    DestroyTransformHierarchy(b);
    DestroyTransformHierarchy(detached);
}

TEST_F(TransformHierarchyStorage, CopiesCarryValuesAndInterestAndCloneModeFiltersThem)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    const TransformChangeSystemHandle plain = dispatch.RegisterSystem(kTransformInterestPosition);
    // This system is registered by type. Clone mode keeps its interest bit and drops that of the
    // plain system above.
    const TransformChangeSystemHandle typed = dispatch.RegisterSystemForType(5, 1, kTransformInterestPosition);
    const uint64_t plainBit = uint64_t(1) << plain, typedBit = uint64_t(1) << typed;

    TransformHierarchy* source = MakeHierarchy({ -1, 0, 1 });
    for (uint32_t k = 0; k < 3; ++k)
    {
        SetNodeTRS(*source, k, Vector3f(float(k), 0, 0), Quaternionf::identity, Vector3f(1, 2, 1));
        source->systemInterested[k] = plainBit | typedBit;
        // Only node 1 starts with a pending change, which lets the copies show whether changed
        // bits travel with their node.
        source->systemChanged[k] = k == 1 ? plainBit : 0;
        source->hierarchySystemInterested[k] = 0x5;
        source->nodeHandles[k] = 40 + int32_t(k);
    }
    // The per-node words were written directly, so the combined words are set by hand to the union
    // of their bits.
    source->combinedSystemInterest = plainBit | typedBit;
    source->combinedSystemChanged = plainBit;

    TransformHierarchy* normal = CreateTransformHierarchy(3, kMemTransform);
    // Copying from node 1 puts source nodes 1 and 2 into slots 0 and 1. That is why slot 0 shows
    // position 1 and slot 1 shows handle 42.
    CopySubtreeToNewHierarchy(*source, 1, *normal);
    EXPECT_EQ("", CheckHierarchy(*normal));
    EXPECT_EQ(1.0f, normal->localTransforms[0].position.x);
    EXPECT_EQ(2, normal->transformType[0]);
    EXPECT_EQ(plainBit, normal->systemChanged[0]);
    EXPECT_EQ(plainBit | typedBit, normal->systemInterested[1]);
    EXPECT_EQ(0x5u, normal->hierarchySystemInterested[1]);
    EXPECT_EQ(42, normal->nodeHandles[1]);
    EXPECT_EQ(plainBit, normal->combinedSystemChanged);
    EXPECT_EQ(2, normal->firstFree);  // two nodes copied into three slots

    TransformCopyOptions clone;
    clone.cloneMode = true;
    clone.extraChangedBits = typedBit;
    // The source nodes hold 0x5, so keeping only 0x4 leaves 0x4 on each clone.
    clone.keptHierarchyInterestBits = 0x4;
    TransformHierarchy* cloned = CreateTransformHierarchy(3, kMemTransform);
    CopySubtreeToNewHierarchy(*source, 0, *cloned, clone);
    EXPECT_EQ("", CheckHierarchy(*cloned));
    for (uint32_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ(typedBit, cloned->systemInterested[k]) << k;  // only the type-based systems
        // For node 1 this is typed & (plain | typed), which gives typed: the source's plain change
        // is dropped because the clone no longer has that interest. Nodes 0 and 2 had no change
        // and get the bit from the extra ones alone.
        EXPECT_EQ(typedBit, cloned->systemChanged[k]) << k;     // interest & (source | extra)
        EXPECT_EQ(0x4u, cloned->hierarchySystemInterested[k]) << k;
        // A clone does not take over the source's handles 40 to 42, whereas the normal copy above
        // does.
        EXPECT_EQ(-1, cloned->nodeHandles[k]) << k;
    }
    EXPECT_EQ(typedBit, cloned->combinedSystemChanged);
    EXPECT_EQ(typedBit, cloned->combinedSystemInterest);

    DestroyTransformHierarchy(source);
    DestroyTransformHierarchy(normal);
    DestroyTransformHierarchy(cloned);
}

TEST_F(TransformHierarchyStorage, MarkingReachesOnlyInterestedNodesAndOnlyTheNodeForSelfBits)
{
    TransformHierarchy* h = MakeHierarchy({ -1, 0, 1, 0 });
    const uint64_t self = 0x1, subtree = 0x6;
    h->systemInterested[0] = 0x7;
    h->systemInterested[1] = 0x7;
    h->systemInterested[2] = 0x2;  // hears only about bit 1
    h->systemInterested[3] = 0x7;  // outside the marked subtree
    // A node gets the requested bits masked by its own interest. Node 1 is offered self and
    // subtree bits, 0x1 | 0x6, and takes 0x7. Node 2 is offered only 0x6 and with interest 0x2
    // takes 0x2. The parent and the sibling stay at zero.
    MarkNodeAndSubtree(*h, 1, self, subtree);
    EXPECT_EQ(0u, h->systemChanged[0]);
    EXPECT_EQ(0x7u, h->systemChanged[1]);
    EXPECT_EQ(0x2u, h->systemChanged[2]);
    EXPECT_EQ(0u, h->systemChanged[3]);
    EXPECT_EQ(0x7u, h->combinedSystemChanged);
    DestroyTransformHierarchy(h);
}

TEST_F(TransformHierarchyStorage, ReleasingNodeHandlesListsOnlyAttachedOnes)
{
    TransformHierarchy* h = MakeHierarchy({ -1, 0, 1, 0 });
    // No node has a handle yet, so nothing is listed.
    ReleaseNodeHandles(*h, 0);
    EXPECT_EQ(0u, GetReleasedNodeHandleCount());

    h->nodeHandles[2] = 7;
    h->nodeHandles[3] = 9;
    // Nodes 1 and 2 are visited. Node 1 holds no handle and adds no entry; node 2 gives up its 7
    // and is reset to -1.
    ReleaseNodeHandles(*h, 1);  // 3 is outside the subtree
    ASSERT_EQ(1u, GetReleasedNodeHandleCount());
    EXPECT_EQ(7, GetReleasedNodeHandles()[0]);
    EXPECT_EQ(-1, h->nodeHandles[2]);
    EXPECT_EQ(9, h->nodeHandles[3]);
    DestroyTransformHierarchy(h);
}

TEST_F(TransformHierarchyStorage, DestroyingAQueuedHierarchyHandsItsQueueSlotToTheLast)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    const TransformChangeSystemHandle system = dispatch.RegisterSystem(kTransformInterestPosition);
    TransformHierarchy* hs[3];
    for (TransformHierarchy*& h : hs)
    {
        h = MakeHierarchy({ -1 });
        // Interest has to be set before marking, since marking skips nodes without it.
        dispatch.SetSystemInterested(TransformAccess{ h, 0 }, system, true);
        MarkNodeAndSubtree(*h, 0, 0, h->positionChangeMask);
        dispatch.QueueHierarchy(h);
    }
    ASSERT_EQ(3u, dispatch.GetQueueSize());
    // The queue holds hierarchies 0, 1, 2. Removing the first moves the last into slot 0 rather
    // than shifting the rest, so hierarchy 2 must learn its new index while hierarchy 1 keeps
    // index 1.
    DestroyTransformHierarchy(hs[0]);
    ASSERT_EQ(2u, dispatch.GetQueueSize());
    EXPECT_EQ(hs[2], dispatch.GetQueuedHierarchy(0));
    EXPECT_EQ(0, hs[2]->changeDispatchIndex);
    EXPECT_EQ(1, hs[1]->changeDispatchIndex);
    DestroyTransformHierarchy(hs[1]);
    DestroyTransformHierarchy(hs[2]);
    EXPECT_EQ(0u, dispatch.GetQueueSize());
    // Destroying null is allowed and does nothing.
    DestroyTransformHierarchy(nullptr);
}

TEST_F(TransformHierarchyStorage, SubtreesFarDeeperThanSixtyFourLevelsCopyWithTheirParents)
{
    std::vector<int> parents(300);
    // A chain of 300 nodes, each the only child of the one before except for the root, which gets
    // a second child below. After the deepest node the walk has to climb back to the root to find
    // that child's parent.
    for (int k = 0; k < 300; ++k)
        parents[k] = k - 1;
    parents.push_back(0);  // a second child of the root after the long chain
    TransformHierarchy* h = MakeHierarchy(parents);
    ASSERT_EQ("", CheckHierarchy(*h));

    // One node tagged 1000 and 399 free slots, enough for the 301 nodes copied in.
    TransformHierarchy* into = MakeHierarchy({ -1 }, 400, 1000);
    int32_t first, last;
    CopySubtreeInto(*h, 0, *into, first, last);
    LinkRangeAfter(*into, 0, first, last);
    into->parentIndices[first] = 0;
    AddToDeepChildCount(*into, 0, static_cast<int32_t>(h->deepChildCount[0]));
    EXPECT_EQ("", CheckHierarchy(*into));
    Tree tree = DescribeTree(*into);
    ASSERT_EQ(302u, tree.size());
    // The copied root now hangs under tag 1000, the end of the chain keeps its parent 299, and the
    // late child still belongs to tag 1 and not to a node of the chain.
    EXPECT_EQ(std::make_pair(uintptr_t(1), uintptr_t(1000)), tree[1]);
    EXPECT_EQ(std::make_pair(uintptr_t(300), uintptr_t(299)), tree[300]);
    EXPECT_EQ(std::make_pair(uintptr_t(301), uintptr_t(1)), tree[301]);
    DestroyTransformHierarchy(h);
    DestroyTransformHierarchy(into);
}

TEST_F(TransformHierarchyStorage, ManyOneNodeHierarchiesAreSeparateAndGiveBackAllTheirMemory)
{
    // More one-node hierarchies than share an allocation, under more labels than are carved from at
    // once, destroyed in an order unrelated to their creation.
    const MemLabelId labels[] = { kMemTransform, kMemBaseObject, kMemDefault, kMemAnimation, kMemAudio, kMemTransform };
    std::vector<size_t> before;
    for (const MemLabelId& label : labels)
        before.push_back(GetMemoryManager().GetAllocator(label)->GetAllocatedMemorySize());

    std::vector<TransformHierarchy*> made;
    for (int i = 0; i < 300; ++i)
    {
        // The label changes after every seven hierarchies, so creation keeps returning to labels
        // used earlier. kMemTransform is listed twice and gets two runs per round of 42.
        const MemLabelId label = labels[(i / 7) % 6];
        TransformHierarchy* h = CreateTransformHierarchy(1, label);
        ASSERT_NE(h, nullptr);
        // Destroying takes only the hierarchy, so the block itself has to remember its label.
        EXPECT_EQ(label, h->memLabel);
        EXPECT_EQ(1u, h->capacity);
        EXPECT_EQ(0, h->firstFree);
        EXPECT_EQ(-1, h->nextIndices[0]);
        EXPECT_EQ(-1, h->prevIndices[0]);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(h->localTransforms) % 16);
        TakeFirstNodes(*h, 0);
        // A distinct tag and position per hierarchy, read back after all 300 exist, reveal any
        // overlap between blocks.
        h->transforms[0] = Tag(uintptr_t(i) + 1);
        h->localTransforms[0].position = Vector3f(float(i), 0, 0);
        h->nextIndices[0] = -1;
        made.push_back(h);
    }
    // Every block is its own: nothing written into one shows in another.
    std::set<const void*> distinct;
    for (size_t i = 0; i < made.size(); ++i)
    {
        EXPECT_EQ(uintptr_t(i) + 1, TagOf(made[i]->transforms[0]));
        EXPECT_EQ(float(i), made[i]->localTransforms[0].position.x);
        distinct.insert(made[i]);
    }
    EXPECT_EQ(made.size(), distinct.size());
    EXPECT_GT(GetMemoryManager().GetAllocator(kMemTransform)->GetAllocatedMemorySize(), before[0]);

    // The first pass destroys every third hierarchy, 100 of them, while their neighbours stay
    // alive. The second destroys the other 200, and the null entries keep it from destroying one
    // twice.
    for (size_t step : { size_t(3), size_t(1) })
        for (size_t i = 0; i < made.size(); i += step)
            if (made[i] != nullptr)
            {
                DestroyTransformHierarchy(made[i]);
                made[i] = nullptr;
            }
    // Sizes are compared per allocator, so memory still held back under a single label would show.
    for (size_t k = 0; k < before.size(); ++k)
        EXPECT_EQ(before[k], GetMemoryManager().GetAllocator(labels[k])->GetAllocatedMemorySize()) << k;

    // A hierarchy made and destroyed alone leaves nothing behind either.
    DestroyTransformHierarchy(CreateTransformHierarchy(1, kMemTransform));
    EXPECT_EQ(before[0], GetMemoryManager().GetAllocator(kMemTransform)->GetAllocatedMemorySize());
}
