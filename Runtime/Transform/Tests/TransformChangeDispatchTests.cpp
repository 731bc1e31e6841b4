/*
 * Exercises the change dispatch from registering systems up to handing changed nodes to jobs. A
 * typical test builds small hierarchies, switches interest on per node, marks nodes, queues the
 * hierarchy and collects, then checks what was handed over and what stays in the queue. Two tests
 * install a job bridge that runs jobs inline and records its calls in static vectors, so they
 * reset the records they rely on first. The last test builds one seeded scene twice and compares
 * batched passes on worker threads with passes on the calling thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformServices.h"

namespace
{
    class TransformChangeDispatchTest : public TransformDispatchFixture {};

    // The handle is the bit's index, so it must lie in 0..63: handle 9 gives 0x200. Shifting by
    // the -1 that a refused registration returns would be undefined.
    inline uint64_t Bit(TransformChangeSystemHandle h) { return uint64_t(1) << h; }

    // Marks a node changed for the systems of bits (restricted to its interest) and queues the hierarchy.
    void MarkAndQueue(TransformHierarchy* h, uint32_t node, uint64_t bits)
    {
        // The third argument marks the node alone and the fourth its whole subtree; zero there
        // keeps the change off the descendants.
        MarkNodeAndSubtree(*h, node, bits, 0);
        GetTransformChangeDispatch().QueueHierarchy(h);
    }

    // A bridge that records what the dispatch asks of the job system.
    struct RecordingJobs
    {
        // Groups of the fences passed to Sync, in call order.
        static std::vector<JobGroup*> synced;
        static std::vector<std::vector<JobGroup*> > dependencies;  // per job of the last run: the fences' groups
        static int runs;
        static void Sync(TransformJobFence& fence)
        {
            // The group has to be read before the fence is overwritten. Emptying the caller's
            // fence is what lets a test see afterwards that a hierarchy has been waited for.
            synced.push_back(fence.group);
            fence = TransformJobFence();
        }
        // Groups given to each Combine call. Its size also numbers the fences that Combine hands
        // out.
        static std::vector<std::vector<JobGroup*> > combined;
        static TransformJobFence Combine(const TransformJobFence* fences, uint32_t count)
        {
            std::vector<JobGroup*> groups;
            for (uint32_t i = 0; i < count; ++i)
                groups.push_back(fences[i].group);
            combined.push_back(groups);
            // The group is a distinct non-null token rather than a real object. Since the push
            // comes first, the size is at least 1: the first call gives 0x1000, the second 0x2000.
            return TransformJobFence{ reinterpret_cast<JobGroup*>(uintptr_t(0x1000 * combined.size())), 0 };
        }
        // Runs the jobs one after another on the calling thread, so all of them have finished when
        // it returns. deps holds one fence per job, at the job's index.
        static void Run(TransformJobFunction job, void* userData, uint32_t count, const TransformJobFence* deps)
        {
            ++runs;
            // Drops the records of the previous run, so a test that makes several runs sees the
            // last one alone, while runs keeps counting.
            dependencies.clear();
            for (uint32_t i = 0; i < count; ++i)
            {
                dependencies.push_back({ deps[i].group });
                job(userData, i);
            }
        }
        // With one worker the job limit that the last test expects, min(16, 2 * workers + 2), is
        // 4. Three queued hierarchies stay below it and can get a job each.
        static uint32_t Workers() { return 1; }
    };
    std::vector<JobGroup*> RecordingJobs::synced;
    std::vector<std::vector<JobGroup*> > RecordingJobs::dependencies;
    std::vector<std::vector<JobGroup*> > RecordingJobs::combined;
    int RecordingJobs::runs = 0;
    // The initialiser is positional, so the functions must stand in the order of the bridge's
    // members. The object has static storage, so the pointer a test puts into the services stays
    // valid after that test returns.
    const TransformJobBridge kRecording = { RecordingJobs::Sync, RecordingJobs::Combine, RecordingJobs::Run, RecordingJobs::Workers };

    typedef std::set<std::pair<uint32_t, uint32_t> > NodeSet;  // (hierarchy ordinal, node)

    // The set drops the order in which nodes were handed over, so a comparison does not depend on
    // it. A hierarchy missing from the list gets the ordinal hierarchies.size() and shows up as an
    // unexpected entry instead of being lost.
    NodeSet AsSet(const dynamic_array<TransformAccess>& accesses, const std::vector<TransformHierarchy*>& hierarchies)
    {
        NodeSet out;
        for (size_t i = 0; i < accesses.size(); ++i)
        {
            const size_t ordinal = std::find(hierarchies.begin(), hierarchies.end(), accesses[i].hierarchy) - hierarchies.begin();
            EXPECT_TRUE(out.insert({ uint32_t(ordinal), accesses[i].index }).second) << "reported twice";
        }
        return out;
    }
}

// Fills all 64 bits, checks the refusals, then frees one bit in the middle to see that it is the
// one given out again.
TEST_F(TransformChangeDispatchTest, RegistrationTakesTheLowestFreeBitAndRefusesASixtyFifthSystem)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    std::vector<TransformChangeSystemHandle> handles;
    // Even handles hear position, odd ones rotation and scale, so that each interest maps to a
    // mask that is easy to tell apart.
    for (int i = 0; i < 64; ++i)
        handles.push_back(dispatch.RegisterSystem(i % 2 == 0 ? kTransformInterestPosition : kTransformInterestRotation | kTransformInterestScale));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(i, handles[i]);
    // Bits 0, 2, 4 up to 62 make 0x5555555555555555, the odd bits 0xAAAAAAAAAAAAAAAA. A query for
    // several interests joins the systems that hear at least one of them, so position with
    // rotation gives all 64.
    EXPECT_EQ(0x5555555555555555ull, dispatch.GetSystemMaskForInterests(kTransformInterestPosition));
    EXPECT_EQ(0xAAAAAAAAAAAAAAAAull, dispatch.GetSystemMaskForInterests(kTransformInterestScale));
    EXPECT_EQ(~0ull, dispatch.GetSystemMaskForInterests(kTransformInterestPosition | kTransformInterestRotation));

    {
        LogCapture log;
        // Each refused call logs for itself: two calls, two messages.
        EXPECT_EQ(-1, dispatch.RegisterSystem(kTransformInterestPosition));
        EXPECT_EQ(-1, dispatch.RegisterSystem(kTransformInterestPosition));
        EXPECT_EQ(2, log.CountContaining("Only up to 64 systems are supported in TransformChangeDispatch"));
    }

    // UnregisterSystem takes the handle by reference and sets it to -1. Working on a copy leaves
    // handles[9] as it was.
    TransformChangeSystemHandle freed = handles[9];
    dispatch.UnregisterSystem(freed);
    EXPECT_EQ(-1, freed);
    EXPECT_EQ(0u, dispatch.GetSystemMaskForInterests(kTransformInterestRotation) & Bit(9));
    // Bit 9 is the only free one now, and it takes the new interests: the rotation and scale of
    // its former owner are gone, and it alone hears local changes.
    EXPECT_EQ(9, dispatch.RegisterSystem(kTransformInterestLocal));
    EXPECT_EQ(Bit(9), dispatch.GetSystemMaskForInterests(kTransformInterestLocal));

    TransformChangeSystemHandle none = -1;
    dispatch.UnregisterSystem(none);  // ignored
    EXPECT_EQ(~0ull, dispatch.GetRegisteredSystems());
}

// A type registration covers a run of type indices given by its first index and its length: (10,
// 3) covers 10, 11 and 12, while (11, 1) covers 11 alone. Indices 9 and 13 lie just outside and
// check both ends.
TEST_F(TransformChangeDispatchTest, TypeBasedSystemsCoverTheTypeAndItsDescendants)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    TransformChangeSystemHandle plain = dispatch.RegisterSystem(kTransformInterestPosition);
    TransformChangeSystemHandle a = dispatch.RegisterSystemForType(10, 3, kTransformInterestPosition);
    TransformChangeSystemHandle b = dispatch.RegisterSystemForType(11, 1, kTransformInterestParent);
    EXPECT_EQ(Bit(a) | Bit(b), dispatch.GetTypeBasedSystems());
    EXPECT_EQ(Bit(a), dispatch.GetTypeInterest(10));
    EXPECT_EQ(Bit(a) | Bit(b), dispatch.GetTypeInterest(11));
    EXPECT_EQ(Bit(a), dispatch.GetTypeInterest(12));
    EXPECT_EQ(0u, dispatch.GetTypeInterest(13));
    EXPECT_FALSE(dispatch.HasTypeInterest(9));

    // Removing a must take its bit out of each type it covered and leave b's bit on type 11, where
    // the two overlapped.
    dispatch.UnregisterSystem(a);
    EXPECT_EQ(Bit(b), dispatch.GetTypeInterest(11));
    EXPECT_EQ(0u, dispatch.GetTypeInterest(10));
    EXPECT_EQ(Bit(b), dispatch.GetTypeBasedSystems());
    // a is gone and b hears parent changes, which leaves plain as the one system for position.
    EXPECT_EQ(Bit(plain), dispatch.GetSystemMaskForInterests(kTransformInterestPosition));
}

TEST_F(TransformChangeDispatchTest, ChangesOfTheExcludedSystemAloneNeverQueueAHierarchy)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    TransformChangeSystemHandle own = dispatch.RegisterSystemForType(4, 2, kTransformInterestPosition | kTransformInterestRotation | kTransformInterestScale);
    dispatch.SetExcludedSystem(own);
    TransformChangeSystemHandle other = dispatch.RegisterSystem(kTransformInterestPosition);

    TransformHierarchy* h = MakeHierarchy({ -1, 0 });
    // The interest is written straight into the arrays here, so the union in
    // combinedSystemInterest has to be set by hand to match.
    h->systemInterested[0] = h->systemInterested[1] = Bit(own) | Bit(other);
    h->combinedSystemInterest = Bit(own) | Bit(other);
    MarkAndQueue(h, 1, Bit(own));
    EXPECT_EQ(-1, h->changeDispatchIndex);
    EXPECT_EQ(0u, dispatch.GetQueueSize());
    EXPECT_EQ(Bit(own), h->systemChanged[1]);  // the node still records its change

    dynamic_array<TransformAccess> out;
    // Collecting goes through the queue, which is empty. Even own, whose bit is set on node 1,
    // therefore gets nothing.
    EXPECT_EQ(0u, dispatch.GetChangedTransforms(other, out));
    EXPECT_EQ(0u, dispatch.GetChangedTransforms(own, out));

    // Once another system has a change the hierarchy queues; processing never hands over the
    // excluded system's bits (they are read per node) and does not keep the hierarchy for them.
    MarkAndQueue(h, 0, Bit(other));
    EXPECT_EQ(0, h->changeDispatchIndex);
    // The hierarchy is queued now and node 1 still has own's bit, yet own gets nothing; the bit is
    // still there after both collections.
    EXPECT_EQ(0u, dispatch.GetChangedTransforms(own, out));
    ASSERT_EQ(1u, dispatch.GetChangedTransforms(other, out));
    EXPECT_EQ(TransformAccess({ h, 0 }), out[0]);
    EXPECT_EQ(-1, h->changeDispatchIndex);
    EXPECT_EQ(Bit(own), h->systemChanged[1]);
    DestroyTransformHierarchy(h);
}

TEST_F(TransformChangeDispatchTest, EachSystemClearsOnlyItsOwnBitsAndTheHierarchyStaysQueuedForTheOther)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    TransformChangeSystemHandle a = dispatch.RegisterSystem(kTransformInterestPosition);
    TransformChangeSystemHandle b = dispatch.RegisterSystem(kTransformInterestRotation);

    TransformHierarchy* first = MakeHierarchy({ -1 });
    // Parents by node: 1 and 3 hang under the root 0, and 2 hangs under 1. The subtree of node 1
    // is therefore {1, 2}.
    TransformHierarchy* h = MakeHierarchy({ -1, 0, 1, 0 });
    for (uint32_t k = 0; k < 4; ++k)
    {
        dispatch.SetSystemInterested(TransformAccess{ h, k }, a, true);
        // Node 2 listens to a alone, so a mark for both systems must reach it with a's bit only.
        dispatch.SetSystemInterested(TransformAccess{ h, k }, b, k != 2);
    }
    dispatch.SetSystemInterested(TransformAccess{ first, 0 }, a, true);
    MarkAndQueue(first, 0, Bit(a));
    // Marks the subtree of node 1 for both systems. After the restriction by interest, node 1
    // holds a and b, and node 2 holds a.
    MarkNodeAndSubtree(*h, 1, 0, Bit(a) | Bit(b));
    dispatch.QueueHierarchy(h);
    // first was queued before and has index 0, so h comes second.
    ASSERT_EQ(1, h->changeDispatchIndex);

    dynamic_array<TransformAccess> out;
    dynamic_array<uint64_t> bits;
    // Three nodes changed for a: the root of first and nodes 1 and 2 of h. The bits handed over
    // contain just the requested systems, so node 1 reports a alone although b is pending there
    // too.
    ASSERT_EQ(3u, dispatch.GetChangedTransformsAndIndices(Bit(a), out, bits));
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(Bit(a), bits[i]);
    EXPECT_EQ(NodeSet({ { 0, 0 }, { 1, 1 }, { 1, 2 } }), AsSet(out, { first, h }));
    // first is done and leaves; h keeps b's change and moves to the front.
    ASSERT_EQ(1u, dispatch.GetQueueSize());
    EXPECT_EQ(h, dispatch.GetQueuedHierarchy(0));
    EXPECT_EQ(0, h->changeDispatchIndex);
    EXPECT_EQ(-1, first->changeDispatchIndex);
    // The first collection cleared a's bits, so asking again finds none, even though h is still
    // queued for b.
    EXPECT_EQ(0u, dispatch.GetChangedTransforms(a, out));

    ASSERT_EQ(1u, dispatch.GetChangedTransforms(b, out));  // node 2 is not interested in b
    EXPECT_EQ(TransformAccess({ h, 1 }), out[0]);
    EXPECT_EQ(0u, dispatch.GetQueueSize());
    EXPECT_EQ(-1, h->changeDispatchIndex);

    // Turning interest off drops a pending change.
    MarkNodeAndSubtree(*h, 3, Bit(a), 0);
    dispatch.QueueHierarchy(h);
    dispatch.SetSystemInterested(TransformAccess{ h, 3 }, a, false);
    EXPECT_FALSE(dispatch.GetSystemInterested(TransformAccess{ h, 3 }, a));
    EXPECT_EQ(0u, dispatch.GetChangedTransforms(a, out));
    DestroyTransformHierarchy(first);
    DestroyTransformHierarchy(h);
}

// AnyChanged clears the bits it reports: the second call after one mark answers false. A caller
// that needs to know which nodes changed has to collect them instead of asking this first.
TEST_F(TransformChangeDispatchTest, AnyChangedConsumesTheChanges)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    TransformChangeSystemHandle a = dispatch.RegisterSystem(kTransformInterestPosition);
    TransformHierarchy* h = MakeHierarchy({ -1 });
    dispatch.SetSystemInterested(TransformAccess{ h, 0 }, a, true);
    EXPECT_FALSE(dispatch.AnyChanged(Bit(a)));
    MarkAndQueue(h, 0, Bit(a));
    EXPECT_TRUE(dispatch.AnyChanged(Bit(a)));
    EXPECT_FALSE(dispatch.AnyChanged(Bit(a)));
    DestroyTransformHierarchy(h);
}

// A hierarchy carries its own change masks. Registering a system does not touch those of a
// hierarchy that already exists; switching interest on for one of its nodes brings them up to
// date. Here the position interest lands in positionChangeMask and the local interest in
// selfChangeMask.
TEST_F(TransformChangeDispatchTest, ASystemRegisteredLaterReachesAHierarchyOnlyAfterItsMasksAreRefreshed)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    TransformHierarchy* h = MakeHierarchy({ -1 });
    TransformChangeSystemHandle late = dispatch.RegisterSystem(kTransformInterestPosition | kTransformInterestLocal);
    EXPECT_EQ(0u, h->positionChangeMask);
    dispatch.SetSystemInterested(TransformAccess{ h, 0 }, late, true);
    EXPECT_EQ(Bit(late), h->positionChangeMask);
    EXPECT_EQ(Bit(late), h->selfChangeMask);
    EXPECT_EQ(Bit(late), h->combinedSystemInterest);
    DestroyTransformHierarchy(h);
}

TEST_F(TransformChangeDispatchTest, NothingToHandOverSchedulesNoJobsButStillCompletes)
{
    TransformServices services = GetTransformServices();
    // The services are copied, changed in one member and installed again, so the other services
    // stay as they were.
    services.jobBridge = &kRecording;
    InstallTransformServices(services);
    RecordingJobs::runs = 0;
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    TransformChangeSystemHandle a = dispatch.RegisterSystem(kTransformInterestPosition);
    TransformChangeSystemHandle b = dispatch.RegisterSystem(kTransformInterestPosition);
    TransformHierarchy* h = MakeHierarchy({ -1 });
    // The change belongs to a while the call below asks for b. The queue is therefore not empty,
    // but there is nothing to hand over.
    dispatch.SetSystemInterested(TransformAccess{ h, 0 }, a, true);
    MarkAndQueue(h, 0, Bit(a));

    int completions = 0;
    // The callback fails the test if it is entered at all. The completion function must still run
    // exactly once, because a caller waiting for it would otherwise never go on.
    dispatch.ProcessChangedTransforms(Bit(b), [](void*, uint32_t, const TransformAccess*, const uint64_t*, uint32_t) { FAIL(); },
                                      &completions, [](void* data) { ++*static_cast<int*>(data); });
    EXPECT_EQ(1, completions);
    EXPECT_EQ(0, RecordingJobs::runs);
    // The hierarchy keeps its place in the queue, since a's change has not been taken yet.
    EXPECT_EQ(0, h->changeDispatchIndex);
    DestroyTransformHierarchy(h);
}

TEST_F(TransformChangeDispatchTest, JobsWaitForTheFencesOfTheirHierarchies)
{
    TransformServices services = GetTransformServices();
    services.jobBridge = &kRecording;
    InstallTransformServices(services);
    RecordingJobs::synced.clear();
    RecordingJobs::combined.clear();
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    TransformChangeSystemHandle a = dispatch.RegisterSystem(kTransformInterestPosition);

    // With one worker the queue of three is cut into three single-hierarchy jobs.
    std::vector<TransformHierarchy*> hs;
    for (int i = 0; i < 3; ++i)
    {
        TransformHierarchy* h = MakeHierarchy({ -1 });
        dispatch.SetSystemInterested(TransformAccess{ h, 0 }, a, true);
        MarkAndQueue(h, 0, Bit(a));
        hs.push_back(h);
    }
    // The addresses serve as tokens to compare; the recording bridge stores them without following
    // them.
    JobGroup* const groupA = reinterpret_cast<JobGroup*>(uintptr_t(0xA0));
    JobGroup* const groupC = reinterpret_cast<JobGroup*>(uintptr_t(0xC0));
    // hs[1] keeps an empty fence, so its job is expected to depend on a null group, while jobs 0
    // and 2 carry the groups of their hierarchies.
    hs[0]->fence = TransformJobFence{ groupA, 1 };
    hs[2]->fence = TransformJobFence{ groupC, 1 };

    // The callback has no captures, so the counter travels through the data pointer. It is atomic
    // because the callback is written for jobs that may run at the same time.
    std::atomic<int> seen{ 0 };
    dispatch.ProcessChangedTransforms(Bit(a),
                                      [](void* data, uint32_t, const TransformAccess*, const uint64_t*, uint32_t count) {
                                          static_cast<std::atomic<int>*>(data)->fetch_add(int(count));
                                      },
                                      &seen);
    EXPECT_EQ(3, seen.load());
    ASSERT_EQ(3u, RecordingJobs::dependencies.size());
    EXPECT_EQ(groupA, RecordingJobs::dependencies[0][0]);
    EXPECT_EQ(nullptr, RecordingJobs::dependencies[1][0]);
    EXPECT_EQ(groupC, RecordingJobs::dependencies[2][0]);

    // Collecting for a system waits on the fences of the queued hierarchies it counts.
    MarkAndQueue(hs[1], 0, Bit(a));
    hs[1]->fence = TransformJobFence{ groupA, 2 };
    dynamic_array<TransformAccess> out;
    EXPECT_EQ(1u, dispatch.GetChangedTransforms(a, out));
    ASSERT_EQ(1u, RecordingJobs::synced.size());
    EXPECT_EQ(groupA, RecordingJobs::synced[0]);
    EXPECT_TRUE(hs[1]->fence.IsEmpty());

    // Destroying a hierarchy waits for its last job.
    RecordingJobs::synced.clear();
    // hs[0] still holds the fence of groupA it was given above, which makes the wait visible.
    DestroyTransformHierarchy(hs[0]);
    ASSERT_EQ(1u, RecordingJobs::synced.size());
    EXPECT_EQ(groupA, RecordingJobs::synced[0]);
    DestroyTransformHierarchy(hs[1]);
    DestroyTransformHierarchy(hs[2]);
}

namespace
{
    // A reproducible scene: many hierarchies of different sizes with scattered changes for three systems.
    struct Scene
    {
        std::vector<TransformHierarchy*> hierarchies;
        TransformChangeSystemHandle systems[3];

        // The same seed gives the same trees, interests and marks, because each random choice is
        // drawn from one sequence. Adding, removing or moving a call of next changes everything
        // drawn after it.
        void Build(uint32_t seed)
        {
            TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
            for (int s = 0; s < 3; ++s)
                systems[s] = dispatch.RegisterSystem(kTransformInterestPosition);
            uint32_t state = seed;
            // Unsigned overflow wraps, which this kind of generator relies on. The lowest eight
            // bits are dropped because they repeat after short periods.
            auto next = [&state]() { state = state * 1664525u + 1013904223u; return state >> 8; };
            for (int i = 0; i < 300; ++i)
            {
                const int nodes = 1 + int(next() % 70);
                std::vector<int> parents(nodes);
                parents[0] = -1;
                for (int k = 1; k < nodes; ++k)
                    parents[k] = int(next() % 2) == 0 ? k - 1 : parents[k - 1] < 0 ? 0 : parents[k - 1];
                TransformHierarchy* h = MakeHierarchy(parents);
                for (int k = 0; k < nodes; ++k)
                    for (int s = 0; s < 3; ++s)
                        if (next() % 4 != 0)
                            dispatch.SetSystemInterested(TransformAccess{ h, uint32_t(k) }, systems[s], true);
                // Zero to three subtree marks, so some hierarchies have no change at all.
                const int marks = int(next() % 4);
                for (int m = 0; m < marks; ++m)
                    MarkNodeAndSubtree(*h, next() % uint32_t(nodes), 0, Bit(systems[next() % 3]));
                dispatch.QueueHierarchy(h);
                hierarchies.push_back(h);
            }
        }
        void Destroy()
        {
            for (TransformHierarchy* h : hierarchies)
                DestroyTransformHierarchy(h);
            hierarchies.clear();
            // Taken by reference because unregistering resets the handle stored in the array.
            for (TransformChangeSystemHandle& s : systems)
                GetTransformChangeDispatch().UnregisterSystem(s);
        }

        // The changed nodes handed over for each system in turn and the queue left after each pass.
        struct Outcome
        {
            std::vector<NodeSet> changed;
            std::vector<std::set<uint32_t> > queued;
            // The job numbers seen in all three passes together.
            std::set<uint32_t> jobs;
        };
        // One pass per system in registration order. Each pass must take its own system's bits and
        // leave the rest, so the queue left after a pass shows which hierarchies still wait for
        // later systems.
        Outcome Run()
        {
            TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
            Outcome outcome;
            for (int s = 0; s < 3; ++s)
            {
                struct Collected
                {
                    // Jobs may call back from several threads at once, so both containers are
                    // filled under this lock.
                    std::mutex lock;
                    std::vector<std::tuple<TransformHierarchy*, uint32_t, uint64_t> > nodes;
                    std::set<uint32_t> jobs;
                } collected;
                dispatch.ProcessChangedTransforms(
                    Bit(systems[s]),
                    [](void* data, uint32_t job, const TransformAccess* accesses, const uint64_t* bits, uint32_t count) {
                        Collected& c = *static_cast<Collected*>(data);
                        std::lock_guard<std::mutex> guard(c.lock);
                        c.jobs.insert(job);
                        for (uint32_t i = 0; i < count; ++i)
                            c.nodes.emplace_back(accesses[i].hierarchy, accesses[i].index, bits[i]);
                    },
                    &collected);
                NodeSet changed;
                for (auto& node : collected.nodes)
                {
                    // A pass asks for one system, so each node must carry exactly that bit even if
                    // others are pending on it.
                    EXPECT_EQ(Bit(systems[s]), std::get<2>(node));
                    const uint32_t ordinal = uint32_t(std::find(hierarchies.begin(), hierarchies.end(), std::get<0>(node)) - hierarchies.begin());
                    EXPECT_TRUE(changed.insert({ ordinal, std::get<1>(node) }).second) << "node handed over twice";
                }
                outcome.changed.push_back(changed);
                outcome.jobs.insert(collected.jobs.begin(), collected.jobs.end());
                std::set<uint32_t> queued;
                for (size_t i = 0; i < dispatch.GetQueueSize(); ++i)
                {
                    TransformHierarchy* h = dispatch.GetQueuedHierarchy(i);
                    // Entries leave the queue during a pass, and the remaining hierarchies must
                    // know their new positions.
                    EXPECT_EQ(int32_t(i), h->changeDispatchIndex);
                    queued.insert(uint32_t(std::find(hierarchies.begin(), hierarchies.end(), h) - hierarchies.begin()));
                }
                outcome.queued.push_back(queued);
            }
            return outcome;
        }

        // What a plain walk over the hierarchies expects system s to hear.
        NodeSet Expected(int s) const
        {
            NodeSet out;
            // deepChildCount of the root includes the root itself, and a freshly built hierarchy
            // has its nodes at indices 0 up to that count, so this loop reaches each node.
            for (uint32_t i = 0; i < hierarchies.size(); ++i)
                for (uint32_t n = 0; n < hierarchies[i]->deepChildCount[0]; ++n)
                    if (hierarchies[i]->systemChanged[n] & Bit(systems[s]))
                        out.insert({ i, n });
            return out;
        }
    };
}

TEST_F(TransformChangeDispatchTest, BatchedJobsOnWorkerThreadsGiveTheSameAnswerAsASingleThreadedPass)
{
    Scene threadedScene, serialScene;

    // On the job system's worker threads (at least one, even on a single processor).
    CreateJobSystem();
    const uint32_t workers = uint32_t(GetJobQueueThreadCount());
    threadedScene.Build(77);
    // Read before Run, which clears the very bits this walk looks at.
    const NodeSet expected[3] = { threadedScene.Expected(0), threadedScene.Expected(1), threadedScene.Expected(2) };
    // Ensures that there is enough work to fill the largest expected number of jobs, 16.
    ASSERT_GT(GetTransformChangeDispatch().GetQueueSize(), 100u);
    Scene::Outcome threaded = threadedScene.Run();
    // Two workers give min(16, 6) = 6 jobs; from seven workers on the limit of 16 applies.
    EXPECT_EQ(std::min(16u, 2 * workers + 2), threaded.jobs.size()) << "the queue is cut into jobs for the workers";
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(expected[s], threaded.changed[s]) << "system " << s;
    // After the third pass no system has a change left, so no hierarchy may remain queued.
    EXPECT_TRUE(threaded.queued[2].empty());
    // Frees the three bits as well, so the second scene is given the same handles.
    threadedScene.Destroy();
    DestroyJobSystem();

    // Without a job queue: one pass on the calling thread.
    ASSERT_FALSE(IsJobQueueCreated());
    serialScene.Build(77);
    Scene::Outcome serial = serialScene.Run();
    // Each pass makes up a single job, so one job number is seen over all three.
    EXPECT_EQ(1u, serial.jobs.size());
    EXPECT_EQ(serial.changed, threaded.changed);
    EXPECT_EQ(serial.queued, threaded.queued);
    serialScene.Destroy();
}
