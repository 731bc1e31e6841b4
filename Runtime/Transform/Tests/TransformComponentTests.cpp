/*
 * Tests the Transform component on real game objects: setters, reparenting, sibling order,
 * messages, paths, repair of loaded data and the growth of the hierarchy block. The fixture swaps
 * in a scene double, and its Make function creates objects and remembers them for the teardown.
 * After structural changes the tests call ExpectConsistent, which compares the object links with
 * the node arrays, and they compare world poses taken before and after a move. Callbacks here are
 * plain functions without captures, so they report through static variables that the tests reset
 * or fill themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Transform/Tests/TransformComponentSupport.h"
#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Runtime/Transform/TransformMath.h"
#include "Runtime/Utilities/CoreString.h"

namespace
{
    const float kPi = 3.14159265358979f;

    // The angle is in radians and the axis need not have unit length. A quarter turn about y gives
    // roughly (0, 0.707, 0, 0.707).
    Quaternionf AxisAngle(const Vector3f& axis, float angle)
    {
        const Vector3f a = Normalize(axis);
        const float s = std::sin(angle * 0.5f);
        return Quaternionf(a.x * s, a.y * s, a.z * s, std::cos(angle * 0.5f));
    }

    class TransformComponentTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            gSceneA.Empty();
            // Only the scene hooks are replaced; copying the installed services first keeps the
            // others.
            TransformServices services = GetTransformServices();
            services.scene = FakeSceneHooks();
            InstallTransformServices(services);
            Messages().clear();
        }
        void TearDown() override
        {
            // The roots are gathered before anything is destroyed. DestroyObject takes the whole
            // subtree along, so looking at m_Objects afterwards would read deleted children.
            std::vector<GameObject*> roots;
            for (GameObject* go : m_Objects)
                if (TransformOf(go).GetParent() == nullptr)
                    roots.push_back(go);
            for (GameObject* go : roots)
                DestroyObject(go);
            // The scene double is still hooked up while the objects go away; the real hooks return
            // once that is done.
            gSceneA.UnlinkRoots();
            TransformServices services = GetTransformServices();
            services.scene = TransformSceneHooks();
            InstallTransformServices(services);
        }
        // A named object, optionally under a parent, with a pose.
        Transform& Make(const char* name, Transform* parent = nullptr, const Vector3f& position = Vector3f::zero,
                        const Quaternionf& rotation = Quaternionf::identity, const Vector3f& scale = Vector3f::one)
        {
            GameObject* go = NewObject(name);
            m_Objects.push_back(go);
            Transform& t = TransformOf(go);
            if (parent != nullptr)
            {
                // With no flags the local values are kept as they are. The pose is set afterwards,
                // so the position, rotation and scale given to Make are relative to the parent.
                EXPECT_TRUE(SetParent(t, parent, 0));
            }
            t.SetLocalTRS(position, rotation, scale);
            return t;
        }
        // Every invariant of every tree in use, and the links between nodes and objects.
        void ExpectConsistent()
        {
            for (GameObject* go : m_Objects)
            {
                Transform& t = TransformOf(go);
                TransformHierarchy* h = t.GetHierarchyInternal();
                ASSERT_NE(nullptr, h) << t.GetName();
                // The link must hold in both directions: the object knows its node index, and that
                // node points back to the object.
                EXPECT_EQ(&t, h->transforms[t.GetNodeIndexInternal()]) << t.GetName();
                Transform* parent = t.GetParent();
                // Parents are stored as node indices within the same block, with -1 for a root.
                EXPECT_EQ(parent ? int32_t(parent->GetNodeIndexInternal()) : -1, h->parentIndices[t.GetNodeIndexInternal()]) << t.GetName();
                if (parent != nullptr)
                {
                    EXPECT_EQ(parent->GetHierarchyInternal(), h) << t.GetName();
                    // An index below the child count means that the parent lists this child.
                    EXPECT_LT(Transform::FindChild(*parent, &t), parent->GetChildCount()) << t.GetName();
                }
                else
                {
                    // A root sits at node 0 of its block.
                    EXPECT_EQ(0u, t.GetNodeIndexInternal()) << t.GetName();
                    EXPECT_EQ("", CheckHierarchy(*h)) << t.GetName();
                    // The depth-first chain follows the children arrays.
                    std::vector<Transform*> objects;
                    // An explicit stack gives the depth-first order. Children are pushed from last
                    // to first so that the first one is popped next: for children B and C, C goes
                    // in before B and B comes out first.
                    std::vector<Transform*> stack{ &t };
                    while (!stack.empty())
                    {
                        Transform* x = stack.back();
                        stack.pop_back();
                        objects.push_back(x);
                        for (size_t i = x->GetChildCount(); i-- > 0;)
                            stack.push_back(&x->GetChild(i));
                    }
                    // Follows nextIndices from the root. Nodes need not lie in depth-first order
                    // in the block, so the chain and not the index gives the order.
                    int32_t n = 0;
                    for (Transform* x : objects)
                    {
                        EXPECT_EQ(x, h->transforms[n]) << "depth-first order under " << t.GetName();
                        n = h->nextIndices[n];
                    }
                }
            }
        }
        struct Pose
        {
            Vector3f position;
            Quaternionf rotation;
            Vector3f lossy;
        };
        // Keyed by the object, which stays the same when a move gives it another block or node
        // index.
        std::map<Transform*, Pose> WorldPoses()
        {
            std::map<Transform*, Pose> out;
            for (GameObject* go : m_Objects)
            {
                Transform& t = TransformOf(go);
                out[&t] = Pose{ t.GetPosition(), t.GetRotation(), t.GetLossyScale() };
            }
            return out;
        }
        void ExpectSamePoses(const std::map<Transform*, Pose>& before, float tolerance)
        {
            for (const auto& entry : before)
            {
                const Pose now{ entry.first->GetPosition(), entry.first->GetRotation(), entry.first->GetLossyScale() };
                EXPECT_TRUE(CompareApproximately(entry.second.position, now.position, tolerance)) << entry.first->GetName();
                // A quaternion and its negative describe the same rotation, so the absolute value
                // of the dot product is compared with 1.
                EXPECT_NEAR(1.0f, std::fabs(Dot(entry.second.rotation, now.rotation)), tolerance) << entry.first->GetName();
                EXPECT_TRUE(CompareApproximately(entry.second.lossy, now.lossy, tolerance)) << entry.first->GetName();
            }
        }

        std::vector<GameObject*> m_Objects;
    };
}

TEST_F(TransformComponentTest, ANewTransformIsTheRootOfItsOwnOneNodeHierarchyAndOfTheScene)
{
    Transform& t = Make("Single");
    TransformHierarchy* h = t.GetHierarchyInternal();
    ASSERT_NE(nullptr, h);
    // A block with one slot, which the root uses, so the free list is empty (-1).
    EXPECT_EQ(1u, h->capacity);
    EXPECT_EQ(-1, h->firstFree);
    EXPECT_EQ(-1, h->parentIndices[0]);
    EXPECT_EQ(1u, h->deepChildCount[0]);
    EXPECT_TRUE(t.IsInSceneRootList());
    EXPECT_EQ(reinterpret_cast<RuntimeScene*>(&gSceneA), t.GetScene());
    // The transform code has a change system of its own, and a new root must already listen to it.
    const uint64_t own = uint64_t(1) << GetTransformChangeSystemHandle();
    EXPECT_EQ(own, h->systemInterested[0] & own);
}

TEST_F(TransformComponentTest, SettersNormaliseCompareAndMarkOnlyRealChanges)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    TransformChangeSystemHandle system = dispatch.RegisterSystem(kTransformInterestPosition | kTransformInterestRotation);
    Transform& parent = Make("Parent", nullptr, Vector3f(1, 2, 3));
    Transform& child = Make("Child", &parent, Vector3f(1, 0, 0));
    // Only the child listens. A change of the parent can therefore be seen just through what it
    // does to the child.
    dispatch.SetSystemInterested(child.GetTransformAccess(), system, true);
    dynamic_array<TransformAccess> changed;
    // Takes away what the setup may have left, so the counts below start from nothing.
    dispatch.GetChangedTransforms(system, changed);

    // A zero quaternion cannot be normalised and becomes the identity. (0, 0, 0, 2) normalises to
    // the identity too, which is the value already held, so neither write may mark a change.
    child.SetLocalRotation(Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(Quaternionf::identity, child.GetLocalRotation());
    child.SetLocalRotation(Quaternionf(0, 0, 0, 2));
    EXPECT_EQ(Quaternionf::identity, child.GetLocalRotation());
    EXPECT_EQ(0u, dispatch.GetChangedTransforms(system, changed)) << "writing the held value changes nothing";

    // The second write repeats the held value. One node is reported, and collecting it empties the
    // queue.
    child.SetLocalPosition(Vector3f(5, 0, 0));
    child.SetLocalPosition(Vector3f(5, 0, 0));
    EXPECT_EQ(1u, dispatch.GetChangedTransforms(system, changed));
    EXPECT_EQ(0u, dispatch.GetQueueSize());

    // Moving the parent reaches the child through its subtree bits.
    parent.SetLocalRotation(AxisAngle(Vector3f::yAxis, kPi / 2));
    EXPECT_EQ(1u, dispatch.GetChangedTransforms(system, changed));

    // World setters: converted for a child, written as given on a root.
    parent.SetPosition(Vector3f(10, 0, 0));
    EXPECT_EQ(Vector3f(10, 0, 0), parent.GetLocalPosition());
    // The parent stands at (10, 0, 0) with a quarter turn about y, which maps its x axis to world
    // -z. The world offset (0, 0, -2) is thus two units along the parent's x, which gives local
    // (2, 0, 0).
    child.SetPosition(Vector3f(10, 0, -2));
    EXPECT_TRUE(CompareApproximately(Vector3f(2, 0, 0), child.GetLocalPosition(), 1e-5f));
    // The same world rotation as the parent's leaves the identity as the local rotation.
    child.SetRotation(AxisAngle(Vector3f::yAxis, kPi / 2));
    EXPECT_NEAR(1.0f, std::fabs(Dot(Quaternionf::identity, child.GetLocalRotation())), 1e-5f);
    child.SetPositionAndRotation(Vector3f(10, 1, 0), Quaternionf::identity);
    EXPECT_TRUE(CompareApproximately(Vector3f(10, 1, 0), child.GetPosition(), 1e-5f));
    dispatch.UnregisterSystem(system);
}

TEST_F(TransformComponentTest, ReparentingKeepsWorldPosesAndEveryArrayConsistent)
{
    // A: B(C), D   and a second tree E(F)
    Transform& a = Make("A", nullptr, Vector3f(1, 2, 3), AxisAngle(Vector3f(1, 1, 0), 0.4f), Vector3f(2, 2, 2));
    Transform& b = Make("B", &a, Vector3f(0, 1, 0), AxisAngle(Vector3f::zAxis, 0.3f), Vector3f(1, 1, 1));
    Transform& c = Make("C", &b, Vector3f(1, 0, 1), AxisAngle(Vector3f::xAxis, -0.5f), Vector3f(0.5f, 0.5f, 0.5f));
    Transform& d = Make("D", &a, Vector3f(-2, 0, 0), AxisAngle(Vector3f::yAxis, kPi / 2), Vector3f(3, 3, 3));
    Transform& e = Make("E", nullptr, Vector3f(10, 0, 0), AxisAngle(Vector3f::yAxis, kPi / 2), Vector3f::one);
    Transform& f = Make("F", &e, Vector3f(0, 0, 1));
    ExpectConsistent();

    // The steps build on each other, so their order matters. After the fourth the tree is A(E(F,
    // B)) beside D(C), and at the end A(E(B), F(D(C))).
    struct Step
    {
        const char* name;
        Transform* transform;
        Transform* parent;
    } steps[] = {
        { "inside one tree", &c, &d },
        { "subtree into another tree", &b, &e },
        { "detached to a root", &d, nullptr },
        { "whole tree under another", &e, &a },
        { "up to the grandparent", &f, &a },
        { "root under a leaf of another tree", &d, &f },
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        // Taken anew for each step, so rounding errors of earlier steps do not add up against the
        // tolerance.
        const auto before = WorldPoses();
        ASSERT_TRUE(SetParent(*step.transform, step.parent, kWorldPositionStays));
        EXPECT_EQ(step.parent, step.transform->GetParent());
        ExpectConsistent();
        ExpectSamePoses(before, 2e-4f);
    }

    // Without keeping the world pose the local values stay and the world pose follows the new parent.
    const Vector3f local = c.GetLocalPosition();
    ASSERT_TRUE(SetParent(c, &e, 0));
    EXPECT_EQ(local, c.GetLocalPosition());
    EXPECT_TRUE(CompareApproximately(e.TransformPoint(local), c.GetPosition(), 1e-4f));
    ExpectConsistent();
}

TEST_F(TransformComponentTest, KeepingTheWorldPoseUnderARotatedParentExpressesTheOldPositionInItsSpace)
{
    // The parent's x axis points to world -z, so T at (10, 0, -3) lies three units along it and
    // must get the local position (3, 0, 0).
    Transform& parent = Make("Parent", nullptr, Vector3f(10, 0, 0), AxisAngle(Vector3f::yAxis, kPi / 2));
    Transform& t = Make("T", nullptr, Vector3f(10, 0, -3), AxisAngle(Vector3f::xAxis, 0.25f));
    ASSERT_TRUE(SetParent(t, &parent, kWorldPositionStays));
    EXPECT_TRUE(CompareApproximately(Vector3f(10, 0, -3), t.GetPosition(), 1e-5f));
    EXPECT_TRUE(CompareApproximately(parent.InverseTransformPoint(Vector3f(10, 0, -3)), t.GetLocalPosition(), 1e-5f));
    EXPECT_TRUE(CompareApproximately(Vector3f(3, 0, 0), t.GetLocalPosition(), 1e-5f));
    EXPECT_NEAR(1.0f, std::fabs(Dot(AxisAngle(Vector3f::xAxis, 0.25f), t.GetRotation())), 1e-5f);
}

TEST_F(TransformComponentTest, DetachingMakesASceneRootWithAHierarchyOfItsNodeCount)
{
    Transform& a = Make("A");
    Transform& b = Make("B", &a);
    Make("C", &b);
    Make("D", &b);
    EXPECT_FALSE(b.IsInSceneRootList());
    ASSERT_TRUE(SetParent(b, nullptr, kWorldPositionStays));
    EXPECT_TRUE(b.IsInSceneRootList());
    // B leaves with C and D, so its new block has room for exactly three nodes.
    EXPECT_EQ(3u, b.GetHierarchyInternal()->capacity);
    EXPECT_EQ(0u, b.GetNodeIndexInternal());
    const std::vector<Transform*> roots = gSceneA.Roots();
    EXPECT_NE(roots.end(), std::find(roots.begin(), roots.end(), &b));
    ASSERT_TRUE(SetParent(b, &a, 0));
    EXPECT_FALSE(b.IsInSceneRootList());
    ExpectConsistent();
}

TEST_F(TransformComponentTest, RefusalsChangeNothing)
{
    Transform& a = Make("A");
    Transform& b = Make("B", &a);
    Transform& c = Make("C", &b);
    Messages().clear();
    // A under its own grandchild, and then under itself, would both close a cycle. The refusal
    // must come before any message is sent.
    EXPECT_FALSE(SetParent(a, &c, kWorldPositionStays));
    EXPECT_FALSE(SetParent(a, &a, kWorldPositionStays));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(nullptr, a.GetParent());
    // Setting the current parent again counts as success but does no work, so no messages follow.
    EXPECT_TRUE(SetParent(c, &b, kWorldPositionStays));  // the current parent again
    EXPECT_TRUE(Messages().empty());

    // From a deactivation callback of the old parent's game object.
    static Transform* moving;
    static bool answered;
    moving = &c;
    // Starts as true, so the false checked below proves that the callback ran and was refused.
    answered = true;
    MessageRecorder* recorder = b.GetGameObjectPtr()->QueryComponent<MessageRecorder>();
    // Deactivating B calls this callback, which tries to move C out from under B while B is in the
    // middle of the change.
    recorder->onDeactivate = [](MessageRecorder*) { answered = SetParent(*moving, nullptr, kWorldPositionStays); };
    LogCapture log;
    b.GetGameObjectPtr()->SetActive(false);
    // Taken out again so that later deactivations, such as those during the teardown, do not
    // repeat the attempt.
    recorder->onDeactivate = nullptr;
    EXPECT_FALSE(answered);
    EXPECT_EQ(1, log.CountContaining("Cannot change GameObject hierarchy while activating or deactivating the parent."));
    EXPECT_EQ(&b, c.GetParent());
    b.GetGameObjectPtr()->SetActive(true);
    ExpectConsistent();
}

TEST_F(TransformComponentTest, MessagesAndHierarchyEventsComeInTheirOrder)
{
    Transform& a = Make("A");
    Transform& b = Make("B", &a);
    Make("C", &b);
    Transform& d = Make("D", &a);
    Transform& e = Make("E");

    static std::vector<std::pair<int, uint32_t> > events;  // (system, node count)
    TransformHierarchyChangeDispatch& hd = GetTransformHierarchyChangeDispatch();
    TransformHierarchyChangeSystemHandle moved = hd.RegisterSystem(kHierarchyChangeStorageMoved, [](const TransformAccess*, uint32_t n) { events.push_back({ 1, n }); });
    TransformHierarchyChangeSystemHandle parent = hd.RegisterSystem(kHierarchyChangeParentChanged, [](const TransformAccess*, uint32_t n) { events.push_back({ 4, n }); });
    // Just B and C listen, so each event for a move of B's subtree is expected to carry two nodes.
    for (Transform* t : { &b, &b.GetChild(0) })
    {
        TransformHierarchyChangeDispatch::SetSystemInterested(t->GetTransformAccess(), moved, true);
        TransformHierarchyChangeDispatch::SetSystemInterested(t->GetTransformAccess(), parent, true);
    }

    Messages().clear();
    events.clear();
    // The address of the block is remembered to tell a move within it from a change of storage.
    TransformHierarchy* block = a.GetHierarchyInternal();
    ASSERT_TRUE(SetParent(b, &d, kWorldPositionStays));
    EXPECT_EQ(block, a.GetHierarchyInternal()) << "a move inside one tree keeps the block";
    // The first number is the label written by the callback, 1 for moved storage and 4 for a
    // changed parent. Inside one tree no storage moves, so the parent event comes alone.
    EXPECT_EQ((std::vector<std::pair<int, uint32_t> >{ { 4, 2 } }), events);
    // The whole subtree is told before the change, then the whole subtree after it, and at last
    // the old parent followed by the new one.
    EXPECT_EQ((std::vector<std::string>{ "B:OnBeforeTransformParentChanged", "C:OnBeforeTransformParentChanged",
                                         "B:OnTransformParentChanged", "C:OnTransformParentChanged",
                                         "A:OnTransformChildrenChanged", "D:OnTransformChildrenChanged" }),
              Messages());

    events.clear();
    // Now B goes to E's tree, and thus to another block: the storage event comes first, then the
    // parent event.
    ASSERT_TRUE(SetParent(b, &e, kWorldPositionStays));
    EXPECT_EQ((std::vector<std::pair<int, uint32_t> >{ { 1, 2 }, { 4, 2 } }), events) << "kind 5 reaches both, once each";
    hd.UnregisterSystem(moved);
    hd.UnregisterSystem(parent);
    ExpectConsistent();
}

TEST_F(TransformComponentTest, SiblingOrderFollowsTheChildrenArray)
{
    Transform& p = Make("P");
    Transform& x = Make("X", &p);
    Transform& y = Make("Y", &p);
    Transform& z = Make("Z", &p);
    // A child below Y makes its moves carry a subtree, so the depth-first chain has to be relinked
    // around two nodes.
    Make("Y1", &y);
    // Each case starts from the order the previous one left, beginning with X, Y, Z. An index past
    // the end and -1 both mean the last place. The index is the place after the move: X going to 1
    // in Y, Z, X gives Y, X, Z.
    struct Case { Transform* t; int index; std::vector<Transform*> order; } cases[] = {
        { &x, 100, { &y, &z, &x } },
        { &y, -1, { &z, &x, &y } },
        { &y, 0, { &y, &z, &x } },
        { &x, 1, { &y, &x, &z } },
        { &x, 1, { &y, &x, &z } },  // already there: nothing happens
    };

    for (const Case& c : cases)
    {
        Messages().clear();
        SetSiblingIndex(*c.t, c.index, true);
        std::vector<Transform*> order;
        for (size_t i = 0; i < p.GetChildCount(); ++i)
            order.push_back(&p.GetChild(i));
        EXPECT_EQ(c.order, order) << c.t->GetName() << " to " << c.index;
        // The last case is recognised by its address. It asks for the place X already has, so even
        // the parent must not hear of it.
        if (&c == &cases[4])
            EXPECT_TRUE(Messages().empty());
        else
            EXPECT_EQ(std::vector<std::string>{ "P:OnTransformChildrenChanged" }, Messages());
        ExpectConsistent();

    }
}

TEST_F(TransformComponentTest, AHierarchyDeeperThanSixtyFourLevels)
{
    Transform* previous = &Make("L0");
    std::vector<Transform*> chain{ previous };
    // Makes 150 objects in one line, so the last has depth 149, well beyond 64 levels. The small
    // turn at each level makes a skipped or repeated level show in the position.
    for (int i = 1; i < 150; ++i)
    {
        char name[16];
        snprintf(name, sizeof(name), "L%d", i);
        previous = &Make(name, previous, Vector3f(1, 0, 0), AxisAngle(Vector3f::zAxis, 0.02f));
        chain.push_back(previous);
    }
    ExpectConsistent();
    // Multiplies the local matrices from the root down, as a check that does not rely on the
    // component's own way of finding world positions.
    Matrix4x4f expected = Matrix4x4f::identity;
    for (Transform* t : chain)
    {
        Matrix4x4f local;
        local.SetTRS(t->GetLocalPosition(), t->GetLocalRotation(), t->GetLocalScale());
        expected = expected * local;
    }
    EXPECT_TRUE(CompareApproximately(expected.GetPosition(), chain.back()->GetPosition(), 1e-3f));
    EXPECT_EQ(149, chain.back()->GetDepth());

    // The lower half moves to a tree of its own and back, keeping its world pose.
    Transform& other = Make("Other", nullptr, Vector3f(0, 5, 0));
    const auto before = WorldPoses();
    // Carries 90 nodes, L60 to L149, into another tree. Rounding adds up over that many levels,
    // hence the wider tolerance.
    ASSERT_TRUE(SetParent(*chain[60], &other, kWorldPositionStays));
    ExpectConsistent();
    ExpectSamePoses(before, 2e-3f);
    ASSERT_TRUE(SetParent(*chain[60], chain[59], kWorldPositionStays));
    ExpectConsistent();
    ExpectSamePoses(before, 2e-3f);
    EXPECT_EQ("L0/L1/L2", std::string(GetTransformPath(*chain[2], nullptr).c_str()));
}

TEST_F(TransformComponentTest, LoadedValuesAreRepairedByTheConsistencyCheck)
{
    Transform& p = Make("P");
    Transform& c = Make("C", &p);
    // Only a rotation clearly off unit length is normalised. One that is off by 0.000005 must keep
    // its exact value, so that loading does not alter good data; a zero or NaN rotation becomes
    // the identity.
    struct Case { Quaternionf in; Quaternionf out; } cases[] = {
        { Quaternionf(0, 0, 0, 2), Quaternionf(0, 0, 0, 1) },
        { Quaternionf(0, 0, 0, 1.000005f), Quaternionf(0, 0, 0, 1.000005f) },
        { Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 1) },
        { Quaternionf(std::nanf(""), 0, 0, 1), Quaternionf(0, 0, 0, 1) },
    };
    for (const Case& k : cases)
    {
        p.SetSerializedLocalValues(Vector3f::zero, k.in, Vector3f::one);
        p.CheckConsistency();
        EXPECT_EQ(k.out, p.GetSerializedLocalRotation());
    }
    // C is listed already, so two more entries make three. The check keeps one and logs a single
    // message for the lot.
    p.GetChildrenInternal().push_back(&c);
    p.GetChildrenInternal().push_back(&c);
    LogCapture log;
    p.CheckConsistency();
    EXPECT_EQ(1u, p.GetChildCount());
    EXPECT_EQ(1, log.CountContaining("Transform child is linked multiple times to parent"));
}

TEST_F(TransformComponentTest, PathsRelativeToATransform)
{
    Transform& r = Make("R");
    Transform& a = Make("A", &r);
    Transform& b = Make("B", &a);
    Transform& t = Make("T", &r);
    EXPECT_EQ("R/A/B", std::string(GetTransformPath(b, nullptr).c_str()));
    EXPECT_EQ("A/B", std::string(GetTransformPath(b, &r).c_str()));
    // An empty path means the start itself, and ".." goes up one level, so "../T" from T leads
    // back to T. Names must match in full: "AB" does not find A, and a missing last part makes the
    // whole search fail.
    struct Case { Transform* from; const char* path; Transform* found; } cases[] = {
        { &t, "", &t },
        { &t, "../A", &a },
        { &t, "../T", &t },
        { &r, "A/B", &b },
        { &b, "..", &a },
        { &b, "../..", &r },
        { &r, "A/C", nullptr },
        { &r, "AB", nullptr },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.found, FindTransformByRelativePath(*c.from, c.path, false)) << c.path;
}

TEST_F(TransformComponentTest, TypeBasedInterestFollowsTheComponentsOfTheGameObject)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    TransformChangeSystemHandle system = dispatch.RegisterSystemForType(TYPEOF(MeshFilter)->runtimeTypeIndex,
                                                                        TYPEOF(MeshFilter)->descendantCount, kTransformInterestPosition);
    // Every test object carries a recorder (a MeshFilter), added after its transform woke.
    Transform& a = Make("A");
    Transform& b = Make("B", &a);
    // AddComponentInternal alone does not switch the interest on. The test therefore sends the
    // message for an added component itself.
    EXPECT_FALSE(dispatch.GetSystemInterested(b.GetTransformAccess(), system));
    MessageData added;
    added.SetData(static_cast<Component*>(b.GetGameObjectPtr()->QueryComponent<MessageRecorder>()), TYPEOF(Component));
    b.SendEngineMessageDirect(kOnDidAddComponentMessage, added);
    EXPECT_TRUE(dispatch.GetSystemInterested(b.GetTransformAccess(), system));
    // A rebuilt hierarchy takes the interest from the components it finds.
    ReleaseHierarchy(a);
    EXPECT_EQ(nullptr, b.GetHierarchyInternal());
    EnsureHierarchy(b);
    EXPECT_TRUE(dispatch.GetSystemInterested(a.GetTransformAccess(), system));
    EXPECT_TRUE(dispatch.GetSystemInterested(b.GetTransformAccess(), system));
    // A moves and B moves with it; both listen now, so two nodes are reported.
    a.SetLocalPosition(Vector3f(1, 0, 0));
    dynamic_array<TransformAccess> changed;
    EXPECT_EQ(2u, dispatch.GetChangedTransforms(system, changed));

    // Removing the component takes the interest away.
    GameObject* go = b.GetGameObjectPtr();
    // The pointer is kept because the component is only detached, not deleted. It goes into the
    // message below and is added back at the end, so the teardown deletes it with its object.
    Component* recorder = go->QueryComponent<MessageRecorder>();
    go->RemoveComponentAtIndex(size_t(go->GetComponentIndex(recorder)));
    MessageData data;
    data.SetData(recorder, TYPEOF(Component));
    b.SendEngineMessageDirect(kOnDidRemoveComponentMessage, data);
    EXPECT_FALSE(dispatch.GetSystemInterested(b.GetTransformAccess(), system));
    go->AddComponentInternal(recorder);
    dispatch.UnregisterSystem(system);
}

TEST_F(TransformComponentTest, PathsFromTheTopSearchTheActiveGameObjects)
{
    Transform& level = Make("Level");
    Transform& door = Make("Door", &level);
    Transform& handle = Make("Handle", &door);
    Transform& other = Make("Other");
    Make("Door", &other);

    // "Door/Handle" works although Door is not a root; the Door under Other has no Handle, so the
    // search must settle on the one under Level.
    struct Case { const char* path; Transform* found; } cases[] = {
        { "Level/Door/Handle", &handle },
        { "/Level/Door", &door },
        { "/Door", nullptr },       // only roots from a leading "/"
        { "Door/Handle", &handle }, // any active object whose name starts the path
        { "/", nullptr },
        { "Level/Window", nullptr },
    };
    for (const Case& c : cases)
    {
        GameObject* go = FindGameObjectByPath(c.path);
        EXPECT_EQ(c.found, go ? &TransformOf(go) : nullptr) << c.path;
    }
    // A leading "/" makes the search start from the top, whatever transform it is called on.
    EXPECT_EQ(&handle, FindTransformByRelativePath(other, "/Level/Door/Handle", false));
    // Inactive objects are not found.
    door.GetGameObjectPtr()->SetActive(false);
    // Handle is not switched off itself, but the inactive Door on the way is enough to make the
    // path fail.
    EXPECT_EQ(nullptr, FindGameObjectByPath("/Level/Door/Handle"));
    door.GetGameObjectPtr()->SetActive(true);
}

TEST_F(TransformComponentTest, PathsFromTheTopTakeTheTaggedListFirstThenTheUntaggedOneEachNewestFirst)
{
    Transform& first = Make("Twin");
    Transform& second = Make("Twin");
    Transform& child = Make("Child", &first);
    // Within a list the most recently linked object comes first; a search below it that fails
    // moves on to the next object of that name.
    EXPECT_EQ(second.GetGameObjectPtr(), FindGameObjectByPath("Twin"));
    // The newer Twin is tried first and has no Child, so the search has to go on to the older one.
    EXPECT_EQ(child.GetGameObjectPtr(), FindGameObjectByPath("Twin/Child"));
    // A tagged object is found before every untagged one, whenever it was linked.
    first.GetGameObjectPtr()->SetTag(5);
    EXPECT_EQ(first.GetGameObjectPtr(), FindGameObjectByPath("Twin"));
    EXPECT_EQ(first.GetGameObjectPtr(), FindGameObjectByPath("/Twin"));
    second.GetGameObjectPtr()->SetTag(7);
    // Both are tagged now, and second was linked into the tagged list later. The different tag
    // values play no part.
    EXPECT_EQ(second.GetGameObjectPtr(), FindGameObjectByPath("Twin"));
    // Untagged again, it is linked at the untagged list's front: the tagged one still wins.
    second.GetGameObjectPtr()->SetTag(0);
    EXPECT_EQ(first.GetGameObjectPtr(), FindGameObjectByPath("Twin"));
    first.GetGameObjectPtr()->SetTag(0);
    // Both are untagged again, and first was linked into that list last, so it now comes before
    // second.
    EXPECT_EQ(first.GetGameObjectPtr(), FindGameObjectByPath("Twin"));
    // Deactivating and reactivating links second again, which brings it to the front.
    second.GetGameObjectPtr()->SetActive(false);
    second.GetGameObjectPtr()->SetActive(true);
    EXPECT_EQ(second.GetGameObjectPtr(), FindGameObjectByPath("Twin"));
}

TEST_F(TransformComponentTest, GrowingATreeDoublesItsBlockAndAnUnchangedSizeMovesNothing)
{
    static int moves;
    moves = 0;
    TransformHierarchyChangeDispatch& hd = GetTransformHierarchyChangeDispatch();
    TransformHierarchyChangeSystemHandle moved = hd.RegisterSystem(kHierarchyChangeStorageMoved, [](const TransformAccess*, uint32_t) { ++moves; });
    Transform& root = Make("Root");
    TransformHierarchyChangeDispatch::SetSystemInterested(root.GetTransformAccess(), moved, true);

    // The first child needs 2 nodes and the block holds 1, so it grows to 4, which lasts for three
    // children. The fourth needs 5 and gives 10, enough for nine children, and the tenth needs 11
    // and gives 22.
    const uint32_t expected[] = { 4, 4, 4, 10, 10, 10, 10, 10, 10, 22 };  // 2 x the nodes needed when full
    int resizes = 0;
    for (uint32_t k = 0; k < sizeof(expected) / sizeof(expected[0]); ++k)
    {
        const uint32_t before = root.GetHierarchyInternal()->capacity;
        Make("Leaf", &root);
        EXPECT_EQ(expected[k], root.GetHierarchyInternal()->capacity) << "after " << k + 1 << " children";
        // The comparison adds 1 for each change of capacity, which makes three over the ten
        // children.
        resizes += root.GetHierarchyInternal()->capacity != before;
    }
    EXPECT_EQ(resizes, moves) << "every resize and only a resize tells that the storage moved";

    moves = 0;
    TransformHierarchy* block = root.GetHierarchyInternal();
    // Asking for the capacity the block already has must keep the same block and send no event.
    ResizeHierarchy(root, block->capacity);
    EXPECT_EQ(block, root.GetHierarchyInternal());
    EXPECT_EQ(0, moves);
    hd.UnregisterSystem(moved);
    ExpectConsistent();
}

TEST_F(TransformComponentTest, AwakingFromALoadReachesATransformWhoseAncestorDoesNotListItsChild)
{
    Transform& g = Make("G");
    Transform& p = Make("P", &g);
    Transform& c = Make("C", &p);
    ReleaseHierarchy(g);
    // A damaged file: g does not list p, and c awakes before g's or p's own check mended the link.
    g.GetChildrenInternal().clear();
    // Waking C has to climb through P to G and put P back into G's list. Otherwise a tree built
    // from the child lists would start at G and miss both P and C.
    c.AwakeAfterLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(nullptr, c.GetHierarchyInternal());
    ASSERT_EQ(1u, g.GetChildCount());
    EXPECT_EQ(&p, &g.GetChild(0));
    EXPECT_EQ(g.GetHierarchyInternal(), c.GetHierarchyInternal());
    EXPECT_EQ(&g, &c.GetRoot());
    ExpectConsistent();
}

TEST_F(TransformComponentTest, TheConsistencyCheckDropsChildLinksItCannotKeep)
{
    Transform& p = Make("P");
    Transform& q = Make("Q");
    Transform& c = Make("C", &q);
    // p lists c although c's parent is q, and lists a child that could not be loaded.
    p.GetChildrenInternal().push_back(&c);
    p.GetChildrenInternal().push_back(nullptr);
    LogCapture log;
    // Both entries are dropped, each with its own message: the first because C names Q as its
    // parent, the second because it is null.
    p.CheckConsistency();
    EXPECT_EQ(0u, p.GetChildCount());
    EXPECT_EQ(1, log.CountContaining("CheckConsistency: Transform child has another parent"));
    EXPECT_EQ(1, log.CountContaining("CheckConsistency: Transform child can't be loaded"));
    // A child missing from its parent's list is put back.
    q.GetChildrenInternal().clear();
    // The repair works from the child's side as well: C knows its parent and enters itself in the
    // empty list.
    c.CheckConsistency();
    ASSERT_EQ(1u, q.GetChildCount());
    EXPECT_EQ(&c, &q.GetChild(0));
}

TEST_F(TransformComponentTest, WorldScaleAndShearTakesTheRotationOut)
{
    Transform& plain = Make("Plain", nullptr, Vector3f(1, 2, 3), AxisAngle(Vector3f::yAxis, 0.7f));
    // Without scale anywhere, taking the rotation out leaves the identity, whatever the position.
    Matrix3x3f m = plain.GetWorldScaleAndShear();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(r == c ? 1.0f : 0.0f, m.Get(r, c), 1e-5f) << r << c;

    // A rotated child under a non-uniformly scaled parent is sheared in its own axes.
    Transform& parent = Make("Parent", nullptr, Vector3f(0, 0, 0), Quaternionf::identity, Vector3f(2, 1, 1));
    Transform& child = Make("Child", &parent, Vector3f(0, 0, 0), AxisAngle(Vector3f::zAxis, kPi / 4), Vector3f(1, -3, 1));
    m = child.GetWorldScaleAndShear();
    // The world rotation applied after it gives the local-to-world map.
    const Matrix3x3f rotation = QuaternionToMatrix(child.GetRotation());
    // Both sides are linear once the position is subtracted, so agreement on the three unit
    // vectors covers each vector.
    for (const Vector3f& v : {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)})
        EXPECT_TRUE(CompareApproximately(child.TransformPoint(v) - child.GetPosition(), rotation.MultiplyVector3(m.MultiplyVector3(v)), 1e-5f));
    EXPECT_GT(std::fabs(m.Get(0, 1)), 0.01f);
    EXPECT_NEAR(1.0f, m.Get(2, 2), 1e-5f);
}
