/*
 * Checks how hierarchy change events reach registered systems: a system gets the nodes that lie in
 * the event's range and carry its interest bit, provided the event's kinds overlap the kinds it
 * registered for. The listeners append each call to one shared log, which the tests compare with
 * the calls they expect. Systems are registered first, because the returned handle selects the
 * interest bit to set on the nodes. Then a hierarchy is built, interest is set, the log is cleared
 * and an event is dispatched.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
    class TransformHierarchyChangeDispatchTest : public TransformDispatchFixture {};

    // What each test system heard: one entry per call, with the nodes delivered.
    struct Heard
    {
        // The listener's template number, not its slot. The two can differ: listener 2 later takes
        // over slot 0.
        int system;
        std::vector<uint32_t> nodes;
        bool operator==(const Heard& o) const { return system == o.system && nodes == o.nodes; }
    };
    // Listeners receive no context argument, so they report through this global. It keeps its
    // entries until a test clears it, hence the clear before a dispatch whose calls are compared.
    std::vector<Heard> gHeard;

    // N is the only thing that tells one listener's calls from another's. Storing plain indices
    // rather than the TransformAccess values keeps the log usable without touching the hierarchy
    // again.
    template<int N>
    void Listener(const TransformAccess* nodes, uint32_t count)
    {
        Heard h{ N, {} };
        for (uint32_t i = 0; i < count; ++i)
            h.nodes.push_back(nodes[i].index);
        gHeard.push_back(h);
    }

    // gtest prints a Heard through this when a comparison fails, for example "system 2: 3 1 0". It
    // must stay in the same namespace as Heard to be found by argument-dependent lookup.
    std::ostream& operator<<(std::ostream& os, const Heard& h)
    {
        os << "system " << h.system << ":";
        for (uint32_t n : h.nodes)
            os << " " << n;
        return os;
    }
}

TEST_F(TransformHierarchyChangeDispatchTest, ThirtyOneSlotsAndAnErrorForTheThirtySecond)
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    // Kinds 0 leaves the slot free in effect.
    EXPECT_EQ(0, dispatch.RegisterSystem(0, Listener<0>));
    for (int i = 0; i < 31; ++i)
        ASSERT_EQ(i, dispatch.RegisterSystem(kHierarchyChangeDestroyed, Listener<0>));
    {
        LogCapture log;
        EXPECT_EQ(-1, dispatch.RegisterSystem(kHierarchyChangeDestroyed, Listener<0>));
        EXPECT_EQ(1, log.CountContaining("TransformHierarchyChangeDispatch only supports up to 31 systems"));
    }
    // A handle is the slot number itself, so a plain 12 names a system registered in the loop
    // above. UnregisterSystem writes -1 back through its argument.
    TransformHierarchyChangeSystemHandle handle = 12;
    dispatch.UnregisterSystem(handle);
    EXPECT_EQ(-1, handle);
    EXPECT_EQ(0u, dispatch.GetRegisteredSlots() & (1u << 12));
    // Slot 12 is the only free one now, so the new system must land there.
    EXPECT_EQ(12, dispatch.RegisterSystem(kHierarchyChangeParentChanged, Listener<0>));
    dispatch.UnregisterSystem(handle);  // -1 is ignored
    // Bits 0 to 30 are set, which is all 31 slots: slot 12 is taken again, and the ignored handle
    // freed nothing.
    EXPECT_EQ(0x7FFFFFFFu, dispatch.GetRegisteredSlots());
}

TEST_F(TransformHierarchyChangeDispatchTest, EachSystemHearsItsInterestingNodesInOneCallPerEvent)
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    const TransformHierarchyChangeSystemHandle moved = dispatch.RegisterSystem(kHierarchyChangeStorageMoved, Listener<0>);
    const TransformHierarchyChangeSystemHandle parent = dispatch.RegisterSystem(kHierarchyChangeParentChanged, Listener<1>);
    const TransformHierarchyChangeSystemHandle children = dispatch.RegisterSystem(kHierarchyChangeChildrenChanged, Listener<2>);

    //   0
    //   +- 1
    //   |  +- 2
    //   |  +- 3
    //   +- 4
    TransformHierarchy* h = MakeHierarchy({ -1, 0, 1, 1, 0 });
    // The three interest sets overlap only in part, so a list delivered to the wrong system would
    // show. Node 3 is in all of them.
    for (uint32_t n : { 1u, 3u, 4u })
        TransformHierarchyChangeDispatch::SetSystemInterested(TransformAccess{ h, n }, moved, true);
    for (uint32_t n : { 0u, 2u, 3u })
        TransformHierarchyChangeDispatch::SetSystemInterested(TransformAccess{ h, n }, parent, true);
    for (uint32_t n : { 0u, 1u, 3u })
        TransformHierarchyChangeDispatch::SetSystemInterested(TransformAccess{ h, n }, children, true);
    EXPECT_TRUE(TransformHierarchyChangeDispatch::GetSystemInterested(TransformAccess{ h, 3 }, parent));
    EXPECT_FALSE(TransformHierarchyChangeDispatch::GetSystemInterested(TransformAccess{ h, 1 }, parent));

    // A subtree event of kinds 5 reaches both the storage-moved and the parent-changed systems,
    // each once, in slot order, with its nodes in depth-first order.
    gHeard.clear();
    // The range is nodes 1, 2 and 3. Of the storage-moved set 1, 3, 4 that leaves 1 and 3; of the
    // parent-changed set 0, 2, 3 it leaves 2 and 3. The third system stays silent although nodes 1
    // and 3 carry its bit, since its kind is not in the event.
    dispatch.DispatchSelfAndChildren(TransformAccess{ h, 1 }, kHierarchyChangeStorageMoved | kHierarchyChangeParentChanged);
    EXPECT_EQ(std::vector<Heard>({ { 0, { 1, 3 } }, { 1, { 2, 3 } } }), gHeard);

    // A path event goes node first, up to the root.
    gHeard.clear();
    dispatch.DispatchSelfAndParents(TransformAccess{ h, 3 }, kHierarchyChangeChildrenChanged);
    EXPECT_EQ(std::vector<Heard>({ { 2, { 3, 1, 0 } } }), gHeard);

    // No interested node, no call.
    gHeard.clear();
    // Node 4 carries only the storage-moved bit, and that kind is not in this event.
    dispatch.DispatchSelfAndChildren(TransformAccess{ h, 4 }, kHierarchyChangeParentChanged | kHierarchyChangeChildrenChanged);
    // A null hierarchy is accepted and reaches nobody.
    dispatch.DispatchSelfAndParents(TransformAccess{ nullptr, 0 }, kHierarchyChangeChildrenChanged);
    // No system registered for the destroyed kind, so the bits on node 2 do not matter.
    dispatch.DispatchSelfAndChildren(TransformAccess{ h, 2 }, kHierarchyChangeDestroyed);
    EXPECT_TRUE(gHeard.empty());

    // Node 3 keeps its bits for the other two systems; only the parent-changed one is cleared, and
    // that is the only kind dispatched next.
    TransformHierarchyChangeDispatch::SetSystemInterested(TransformAccess{ h, 3 }, parent, false);
    dispatch.DispatchSelfAndChildren(TransformAccess{ h, 3 }, kHierarchyChangeParentChanged);
    EXPECT_TRUE(gHeard.empty());
    DestroyTransformHierarchy(h);
}

TEST_F(TransformHierarchyChangeDispatchTest, ALargeSubtreeIsDeliveredInOneCall)
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    const TransformHierarchyChangeSystemHandle a = dispatch.RegisterSystem(kHierarchyChangeDestroyed, Listener<0>);
    const TransformHierarchyChangeSystemHandle b = dispatch.RegisterSystem(kHierarchyChangeDestroyed, Listener<1>);
    std::vector<int> parents(201);
    parents[0] = -1;
    // Node 1 hangs under the root, even nodes hang under node 1, and an odd node from 3 on hangs
    // under the even node before it: 3 under 2, 5 under 4. Index order is therefore also
    // depth-first order.
    for (int k = 1; k <= 200; ++k)
        parents[k] = k == 1 ? 0 : (k % 2 ? k - 1 : 1);
    TransformHierarchy* h = MakeHierarchy(parents);
    ASSERT_EQ("", CheckHierarchy(*h));
    for (uint32_t n = 0; n <= 200; ++n)
    {
        // Node 0 is interested for both systems too, but lies outside the subtree dispatched
        // below, so it must not be counted.
        TransformHierarchyChangeDispatch::SetSystemInterested(TransformAccess{ h, n }, a, true);
        TransformHierarchyChangeDispatch::SetSystemInterested(TransformAccess{ h, n }, b, n % 2 == 0);
    }
    gHeard.clear();
    dispatch.DispatchSelfAndChildren(TransformAccess{ h, 1 }, kHierarchyChangeDestroyed);
    ASSERT_EQ(2u, gHeard.size());
    // The subtree of node 1 is nodes 1 to 200, all of interest to the first system. The second
    // hears the even ones, 2 to 200, which makes 100.
    EXPECT_EQ(200u, gHeard[0].nodes.size());
    EXPECT_EQ(100u, gHeard[1].nodes.size());
    EXPECT_EQ(1u, gHeard[0].nodes.front());
    DestroyTransformHierarchy(h);
}

TEST_F(TransformHierarchyChangeDispatchTest, AFreedSlotFallsSilentAndItsNextOwnerHearsOnlyItsOwnKinds)
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    TransformHierarchyChangeSystemHandle first = dispatch.RegisterSystem(kHierarchyChangeStorageMoved, Listener<0>);
    const TransformHierarchyChangeSystemHandle second = dispatch.RegisterSystem(kHierarchyChangeParentChanged, Listener<1>);
    TransformHierarchy* h = MakeHierarchy({ -1, 0 });
    for (uint32_t n : { 0u, 1u })
    {
        TransformHierarchyChangeDispatch::SetSystemInterested(TransformAccess{ h, n }, first, true);
        TransformHierarchyChangeDispatch::SetSystemInterested(TransformAccess{ h, n }, second, true);
    }
    gHeard.clear();
    dispatch.DispatchSelfAndChildren(TransformAccess{ h, 0 }, kHierarchyChangeStorageMoved);
    EXPECT_EQ(std::vector<Heard>({ { 0, { 0, 1 } } }), gHeard);

    // Unregistering resets the handle to -1, so the slot number is saved for the comparison with
    // the next owner.
    const TransformHierarchyChangeSystemHandle freed = first;
    dispatch.UnregisterSystem(first);
    gHeard.clear();
    dispatch.DispatchSelfAndChildren(TransformAccess{ h, 0 }, kHierarchyChangeStorageMoved);
    EXPECT_TRUE(gHeard.empty());

    // The slot's next owner finds the nodes' bits still set, and hears only the kind it asked for.
    TransformHierarchyChangeSystemHandle third = dispatch.RegisterSystem(kHierarchyChangeDestroyed, Listener<2>);
    EXPECT_EQ(freed, third);
    dispatch.DispatchSelfAndChildren(TransformAccess{ h, 0 }, kHierarchyChangeStorageMoved);
    EXPECT_TRUE(gHeard.empty());
    dispatch.DispatchSelfAndParents(TransformAccess{ h, 1 }, kHierarchyChangeDestroyed | kHierarchyChangeParentChanged);
    // Calls come in slot order, not listener order: listener 2 now owns slot 0 and is called
    // before listener 1 in slot 1.
    EXPECT_EQ(std::vector<Heard>({ { 2, { 1, 0 } }, { 1, { 1, 0 } } }), gHeard);

    // A system without a callback is never called.
    dispatch.UnregisterSystem(third);
    third = dispatch.RegisterSystem(kHierarchyChangeDestroyed, nullptr);
    gHeard.clear();
    dispatch.DispatchSelfAndChildren(TransformAccess{ h, 0 }, kHierarchyChangeDestroyed);
    EXPECT_TRUE(gHeard.empty());
    DestroyTransformHierarchy(h);
}
