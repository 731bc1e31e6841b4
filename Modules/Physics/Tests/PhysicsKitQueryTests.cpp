// The kit's scene queries on the manager's scene: rays (nearest, any, all touches in batches),
// overlaps and sweeps with their filters, and queries from several threads at once.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/Tests/PhysicsTestSupport.h"
#include "Platform/PhysicsKit/PhysicsKit.h"

namespace physics_kit_query_tests
{

namespace
{
    using namespace physkit;

    // Gives the tests the manager's scene and one material. Whatever Add creates is released in
    // TearDown, so a test that releases an actor earlier must also take it out of m_Actors, or it
    // would be released twice.
    class KitQueryTest : public PhysicsTest
    {
    protected:
        void SetUp() override
        {
            PhysicsTest::SetUp();
            m_Scene = PhysicsManager::GetScene();
            ASSERT_NE(nullptr, m_Scene);
            m_Material = m_Scene->getPhysics()->createMaterial(0.5f, 0.5f, 0);
        }
        void TearDown() override
        {
            // The shapes were created with m_Material, so their actors go first.
            for (RigidActor* actor : m_Actors)
                actor->release();
            m_Material->release();
            PhysicsTest::TearDown();
        }
        // Creates an actor with one shape at the given position and puts it into the scene.
        // Dynamic actors get no mass here, so tests that step the simulation build their bodies
        // themselves.
        Shape* Add(const Geometry& geometry, const Vec3& position, bool dynamic = false, uint8_t flags = kShapeSimulation | kShapeSceneQuery)
        {
            Pose pose;
            pose.p = position;
            // Both branches are cast to the common base because the two create calls return
            // different pointer types, and a conditional needs one type.
            RigidActor* actor = dynamic ? static_cast<RigidActor*>(m_Scene->getPhysics()->createRigidDynamic(pose))
                                        : static_cast<RigidActor*>(m_Scene->getPhysics()->createRigidStatic(pose));
            Shape* shape = actor->createShape(geometry, &m_Material, 1, flags);
            m_Scene->addActor(*actor);
            m_Actors.push_back(actor);
            return shape;
        }

        Scene* m_Scene = nullptr;
        Material* m_Material = nullptr;
        std::vector<RigidActor*> m_Actors;
    };

    // Every hit a touch; the post-filter drops hits at distance 0 or less, as engine queries do.
    class TouchFilter : public QueryFilterCallback
    {
    public:
        // What both filters answer for a hit they let through: kTouch collects everything along
        // the way, kBlock looks for the nearest.
        QueryHitType type = QueryHitType::kTouch;
        // Holds each shape offered to the pre-filter, the refused one included, so a test can tell
        // candidates from results.
        std::vector<const Shape*> seen;
        // A shape the pre-filter turns away; null refuses none.
        const Shape* refuse = nullptr;
        QueryHitType preFilter(const FilterData&, const Shape* shape, const RigidActor*, uint16_t&) override
        {
            seen.push_back(shape);
            return shape == refuse ? QueryHitType::kNone : type;
        }
        QueryHitType postFilter(const FilterData&, const QueryHit& hit) override { return hit.distance > 0 ? type : QueryHitType::kNone; }
    };

    // Gathers touches from a query whose buffer may be smaller than the number of hits, and counts
    // how often the buffer was handed over.
    class Collect : public QueryHitCallback
    {
    public:
        // The capacity sets the batch size and must not exceed the 8 entries of m_Buffer. The base
        // is constructed before m_Buffer, so at this point only its address may be taken, not its
        // contents.
        explicit Collect(uint32_t capacity) : QueryHitCallback(m_Buffer, capacity) {}
        bool processTouches(const QueryHit* hits, uint32_t count) override
        {
            ++batches;
            // The hits are copied out because the same buffer is filled again for the next batch.
            all.insert(all.end(), hits, hits + count);
            return true;
        }
        int batches = 0;
        std::vector<QueryHit> all;

    private:
        QueryHit m_Buffer[8];
    };
}

TEST_F(KitQueryTest, RaysFindTheNearestBlockAnyHitOrAllTouchesInBatches)
{
    Shape* boxes[3];
    // The centres are at x = 5, 8 and 11, so the near faces are at 4.5, 7.5 and 10.5.
    for (int i = 0; i < 3; ++i)
        boxes[i] = Add(Geometry::Box(0.5f, 0.5f, 0.5f), Vec3{float(5 + 3 * i), 0, 0});
    const Vec3 origin{0, 0, 0}, right{1, 0, 0};

    QueryBlockBuffer nearest;
    ASSERT_TRUE(m_Scene->raycast(origin, right, 100, nearest));
    EXPECT_EQ(boxes[0], nearest.block.shape);
    EXPECT_NEAR(4.5f, nearest.block.distance, 1e-5f);
    EXPECT_NEAR(4.5f, nearest.block.position.x, 1e-5f);
    EXPECT_NEAR(-1.0f, nearest.block.normal.x, 1e-5f);
    EXPECT_EQ(kNoFaceIndex, nearest.block.faceIndex);

    QueryBlockBuffer tooShort;
    // The nearest face is at 4.5, just out of reach of a ray of length 4.
    EXPECT_FALSE(m_Scene->raycast(origin, right, 4.0f, tooShort));
    EXPECT_FALSE(tooShort.hasBlock);

    QueryFilterData any;
    any.flags = kQueryStatic | kQueryDynamic | kQueryAnyHit;
    QueryBlockBuffer anyHit;
    EXPECT_TRUE(m_Scene->raycast(origin, right, 100, anyHit, 0, any));
    // An any-hit query may stop at whichever shape it meets first, so only the presence of a hit
    // is checked and not which box it was.
    EXPECT_TRUE(anyHit.hasBlock);

    // All touches, two to a batch: three hits in two batches, the last left in the buffer.
    TouchFilter touches;
    QueryFilterData filtered;
    filtered.flags = kQueryStatic | kQueryDynamic | kQueryPrefilter | kQueryPostfilter;
    // With room for two, the three hits arrive as 2 and then 1, which is why nbTouches is 1 after
    // the query.
    Collect all(2);
    EXPECT_TRUE(m_Scene->raycast(origin, right, 100, all, kHitPosition | kHitNormal | kHitDistance, filtered, &touches));
    // The filter answers touch for every box, so nothing stops the ray and there is no block.
    EXPECT_FALSE(all.hasBlock);
    EXPECT_EQ(2, all.batches);
    ASSERT_EQ(3u, all.all.size());
    EXPECT_EQ(1u, all.nbTouches);
    // The touches are expected in the order the boxes were added, which here is also their order
    // along the ray.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(boxes[i], all.all[i].shape);

    // Dynamic actors only: the static boxes are not visited.
    QueryFilterData dynamicOnly;
    dynamicOnly.flags = kQueryDynamic;
    QueryBlockBuffer none;
    EXPECT_FALSE(m_Scene->raycast(origin, right, 100, none, 0, dynamicOnly));
}

TEST_F(KitQueryTest, RaysStartingInsideAShapeHitAtDistanceZero)
{
    // The box reaches from -1 to 1 on each axis and the rays start at its centre.
    Shape* inside = Add(Geometry::Box(1, 1, 1), Vec3{0, 0, 0});
    Shape* beyond = Add(Geometry::Sphere(1), Vec3{10, 0, 0});
    QueryBlockBuffer plain;
    ASSERT_TRUE(m_Scene->raycast(Vec3{0, 0, 0}, Vec3{1, 0, 0}, 100, plain));
    EXPECT_EQ(inside, plain.block.shape);
    EXPECT_EQ(0.0f, plain.block.distance);

    // A post-filter refusing distance 0 leaves the shape behind.
    TouchFilter filter;
    // Hits that pass now block, but the post-filter still answers none for the box at distance 0,
    // so the search must go on to the sphere.
    filter.type = QueryHitType::kBlock;
    QueryFilterData data;
    data.flags = kQueryStatic | kQueryDynamic | kQueryPrefilter | kQueryPostfilter;
    QueryBlockBuffer filtered;
    ASSERT_TRUE(m_Scene->raycast(Vec3{0, 0, 0}, Vec3{1, 0, 0}, 100, filtered, kHitDistance, data, &filter));
    EXPECT_EQ(beyond, filtered.block.shape);
    // The sphere's near side is at 10 - 1 = 9.
    EXPECT_NEAR(9.0f, filtered.block.distance, 1e-5f);
}

TEST_F(KitQueryTest, RaysMeetSpheresAndCapsulesOnTheirSurfaces)
{
    struct Case
    {
        Geometry geometry;
        Vec3 origin, direction;
        float distance;
        Vec3 normal;
    };
    // The distances come from the sizes: 10 - 2 = 8 for the sphere; 10 - 0.5 = 9.5 for the
    // capsule's side, where x = 1.5 is still within the half length of 2; 10 - 2 - 0.5 = 7.5 for
    // its cap; 10 - 3 = 7 for the box along z.
    const Case cases[] = {
        {Geometry::Sphere(2), {0, 10, 0}, {0, -1, 0}, 8, {0, 1, 0}},
        // A capsule lies along X: from above onto its side, from the right onto its cap.
        {Geometry::Capsule(0.5f, 2), {1.5f, 10, 0}, {0, -1, 0}, 9.5f, {0, 1, 0}},
        {Geometry::Capsule(0.5f, 2), {10, 0, 0}, {-1, 0, 0}, 7.5f, {1, 0, 0}},
        {Geometry::Box(1, 2, 3), {0, 0, -10}, {0, 0, 1}, 7, {0, 0, -1}},
    };
    for (const Case& c : cases)
    {
        Shape* shape = Add(c.geometry, Vec3{0, 0, 0});
        QueryBlockBuffer hit;
        ASSERT_TRUE(m_Scene->raycast(c.origin, c.direction, 100, hit)) << int(c.geometry.type);
        EXPECT_EQ(shape, hit.block.shape);
        EXPECT_NEAR(c.distance, hit.block.distance, 1e-4f) << int(c.geometry.type);
        EXPECT_NEAR(c.normal.x, hit.block.normal.x, 1e-4f);
        EXPECT_NEAR(c.normal.y, hit.block.normal.y, 1e-4f);
        EXPECT_NEAR(c.normal.z, hit.block.normal.z, 1e-4f);
        // The next case places its shape at the same spot, so this one has to leave the scene
        // first. Popping it keeps TearDown from releasing it again.
        m_Actors.back()->release();
        m_Actors.pop_back();
    }
}

TEST_F(KitQueryTest, OverlapsHandEachCandidateToThePreFilterAndReportTouchingShapes)
{
    // The query sphere has radius 1. This box begins at 1.2 - 0.5 = 0.7, and the sphere and
    // capsule below also come as near as 0.7, so all three overlap it, while the last box begins
    // at 4.5.
    Shape* near = Add(Geometry::Box(0.5f, 0.5f, 0.5f), Vec3{1.2f, 0, 0});
    Shape* body = Add(Geometry::Sphere(0.5f), Vec3{0, 1.2f, 0}, true);
    Shape* refused = Add(Geometry::Capsule(0.5f, 1), Vec3{0, -1.2f, 0});
    Add(Geometry::Box(0.5f, 0.5f, 0.5f), Vec3{5, 0, 0});
    TouchFilter filter;
    // The capsule does overlap but is refused: it counts among the three seen shapes and not among
    // the two reported.
    filter.refuse = refused;
    QueryFilterData data;
    // No post-filter is asked for, since the one in TouchFilter drops hits whose distance is not
    // above 0.
    data.flags = kQueryStatic | kQueryDynamic | kQueryPrefilter;
    Collect touching(8);
    ASSERT_TRUE(m_Scene->overlap(Geometry::Sphere(1), Pose(), touching, data, &filter));
    ASSERT_EQ(2u, touching.all.size());
    EXPECT_EQ(near, touching.all[0].shape);
    EXPECT_EQ(body, touching.all[1].shape);
    // The far box's bounds miss the sphere's: it is no candidate.
    EXPECT_EQ(3u, filter.seen.size());

    // A rotated box: turned 45 degrees about Z its corner reaches the sphere above.
    Pose turned;
    // A turn by an angle about Z has z = sin(angle / 2) and w = cos(angle / 2); these are the
    // values for 22.5 degrees.
    turned.q = Quat{0, 0, 0.38268343f, 0.92387953f};
    QueryBlockBuffer corner;
    // The turned corner reaches 0.4 * 1.414 = 0.566 above the centre, to y = 0.766, past the
    // sphere's lowest point at 0.7. Unturned, the box would end at 0.6 and miss.
    EXPECT_TRUE(m_Scene->overlap(Geometry::Box(0.4f, 0.4f, 0.4f), Pose{turned.q, Vec3{0, 0.2f, 0}}, corner));
    QueryBlockBuffer flat;
    // This box ends at 0.3 + 0.2 = 0.5, short of the sphere at 0.7.
    EXPECT_FALSE(m_Scene->overlap(Geometry::Box(0.2f, 0.2f, 0.2f), Pose{Quat(), Vec3{0, 0.3f, 0}}, flat));
}

TEST_F(KitQueryTest, SweepsReportTheContactOrANegativeDistanceWhenStartingInside)
{
    Shape* wall = Add(Geometry::Box(0.5f, 2, 2), Vec3{5, 0, 0});
    QueryBlockBuffer hit;
    ASSERT_TRUE(m_Scene->sweep(Geometry::Sphere(0.5f), Pose(), Vec3{1, 0, 0}, 10, hit));
    EXPECT_EQ(wall, hit.block.shape);
    // The wall's near face is at 4.5, and the sphere's centre stops one radius before it, at 4.
    EXPECT_NEAR(4.0f, hit.block.distance, 2e-2f);
    EXPECT_NEAR(-1.0f, hit.block.normal.x, 1e-2f);

    QueryBlockBuffer miss;
    // The contact comes only after 4 units, so a sweep of 3 ends before it.
    EXPECT_FALSE(m_Scene->sweep(Geometry::Sphere(0.5f), Pose(), Vec3{1, 0, 0}, 3, miss));

    // Starting inside: minus the depth, the normal pushing the sphere out.
    QueryHit inside;
    ASSERT_TRUE(SweepGeometry(Vec3{1, 0, 0}, 1, Geometry::Sphere(0.5f), Pose{Quat(), Vec3{4.8f, 0, 0}}, Geometry::Box(0.5f, 2, 2),
                              Pose{Quat(), Vec3{5, 0, 0}}, inside, kHitNormal | kHitDistance | kHitMTD));
    // The sphere reaches to x = 5.3 and the wall begins at 4.5, so the way out to the left is
    // about 0.8. The check asks only for more than the radius, which holds because the centre
    // itself is inside the wall.
    EXPECT_LT(inside.distance, -0.5f);
    EXPECT_NEAR(-1.0f, inside.normal.x, 1e-2f);
    QueryHit apart;
    // The sphere moves along y and reaches no further than x = 0.5, while the wall begins at 4.5.
    EXPECT_FALSE(SweepGeometry(Vec3{0, 1, 0}, 10, Geometry::Sphere(0.5f), Pose(), Geometry::Box(0.5f, 2, 2), Pose{Quat(), Vec3{5, 0, 0}},
                               apart));
    // The capsule lies along X, so across Y only the radii count: 1 + 0.5 = 1.5. At 1.4 the shapes
    // meet, at 1.6 they do not.
    EXPECT_TRUE(OverlapGeometry(Geometry::Sphere(1), Pose(), Geometry::Capsule(0.5f, 1), Pose{Quat(), Vec3{0, 1.4f, 0}}));
    EXPECT_FALSE(OverlapGeometry(Geometry::Sphere(1), Pose(), Geometry::Capsule(0.5f, 1), Pose{Quat(), Vec3{0, 1.6f, 0}}));
}

TEST_F(KitQueryTest, QueriesFromSeveralThreadsAnswerAsOneThreadDoes)
{
    // A grid of five columns and four rows, 2 apart, with boxes and spheres taking turns.
    for (int i = 0; i < 20; ++i)
        Add(i % 2 ? Geometry::Sphere(0.4f) : Geometry::Box(0.4f, 0.4f, 0.4f), Vec3{float(i % 5) * 2, float(i / 5) * 2, 0});
    // One run of the whole workload. It only queries the scene, and its buffers and the output
    // vector belong to the caller's thread, so the scene is the one thing the threads share. Each
    // round adds three numbers, which makes 1200 per run.
    auto run = [this](std::vector<float>& out) {
        for (int k = 0; k < 400; ++k)
        {
            // The pair of remainders repeats after 40 rounds, so each start point is asked ten
            // times. The offsets make some rays hit and others pass between the shapes.
            const Vec3 origin{float(k % 10) - 0.5f, float(k % 8) - 0.3f, -5};
            QueryBlockBuffer ray;
            // -1 stands for a miss; it cannot be mistaken for a hit because the rays start at z =
            // -5, well outside the shapes.
            out.push_back(m_Scene->raycast(origin, Vec3{0, 0, 1}, 20, ray) ? ray.block.distance : -1.0f);
            QueryBlockBuffer sweep;
            out.push_back(m_Scene->sweep(Geometry::Sphere(0.2f), Pose{Quat(), origin}, Vec3{0, 0, 1}, 20, sweep) ? sweep.block.distance : -1.0f);
            Collect overlap(8);
            m_Scene->overlap(Geometry::Sphere(0.6f), Pose{Quat(), Vec3{origin.x, origin.y, 0}}, overlap);
            out.push_back(float(overlap.all.size()));
        }
    };
    std::vector<float> expected;
    // The reference answers are taken on this thread before any worker starts.
    run(expected);
    std::vector<float> answers[3];
    std::thread workers[3];
    for (int t = 0; t < 3; ++t)
        workers[t] = std::thread(run, std::ref(answers[t]));
    // The answers may be read only after all workers have been joined.
    for (std::thread& worker : workers)
        worker.join();
    for (const std::vector<float>& answer : answers)
        EXPECT_EQ(expected, answer);
}

namespace
{
    // Keeps the pointers reported for broken constraints and ignores the other events.
    class BreakRecorder : public SimulationEventCallback
    {
    public:
        std::vector<void*> broken;
        void onConstraintBreak(void** constraints, uint32_t count) override { broken.insert(broken.end(), constraints, constraints + count); }
        void onWake(RigidActor**, uint32_t) override {}
        void onSleep(RigidActor**, uint32_t) override {}
        void onContact(const ContactPairHeader&, const ContactPair*, uint32_t) override {}
        void onTrigger(TriggerPair*, uint32_t) override {}
    };
}

// A body hanging from the world on a distance joint: the spring holds it near the range, a stiff
// joint holds it at the range, and a joint whose break force its weight exceeds breaks once.
TEST_F(KitQueryTest, DistanceJointsHoldBodiesAndBreakPastTheirForce)
{
    struct Case
    {
        uint32_t flags;
        // 3.4028235e38 is the largest finite float, so a joint given it is meant never to break.
        float breakForce;
        bool breaks;
    };
    // Springy or stiff, the joint is a row of the solver, which measures its force.
    for (const Case& c : {Case{kDistanceMaxEnabled | kDistanceSpringEnabled, 3.4028235e38f, false}, Case{kDistanceMaxEnabled, 3.4028235e38f, false},
                          Case{kDistanceMaxEnabled | kDistanceSpringEnabled, 1.0f, true}, Case{kDistanceMaxEnabled, 1.0f, true}})
    {
        Pose start;
        // The body starts one unit below the anchor, exactly at the maximum distance set below, so
        // gravity loads the joint from the first step.
        start.p = Vec3{0, -1, 0};
        RigidDynamic* body = m_Scene->getPhysics()->createRigidDynamic(start);
        body->createShape(Geometry::Sphere(0.2f), &m_Material, 1, kShapeSimulation | kShapeSceneQuery);
        ASSERT_TRUE(SetMassAndUpdateInertia(*body, 1.0f));
        m_Scene->addActor(*body);
        m_Actors.push_back(body);
        // With no second body the joint is tied to the world, here at the origin.
        DistanceJoint* joint = DistanceJointCreate(*m_Scene->getPhysics(), body, Pose(), nullptr, Pose());
        ASSERT_NE(nullptr, joint);
        joint->setMaxDistance(1);
        // Stiffness and damping are set in every case; the spring flag in c.flags tells the
        // springy cases from the stiff ones.
        joint->setStiffness(1000);
        joint->setDamping(20);
        joint->setDistanceJointFlags(c.flags);
        joint->setBreakForce(c.breakForce, 3.4028235e38f);
        // The joint and its user data are the same pointer, which is the one expected in the
        // recorder after a break.
        joint->userData = joint;

        SimulationEventCallback* previous = m_Scene->getSimulationEventCallback();
        BreakRecorder recorder;
        m_Scene->setSimulationEventCallback(&recorder);
        // Over the last steps the joint's pull balances the weight on average.
        float pull = 0;
        for (int i = 0; i < 150; ++i)
        {
            ASSERT_TRUE(m_Scene->simulate(0.02f));
            // The argument makes the call wait for the step to finish, so the joint and the body
            // can be read right after it.
            ASSERT_TRUE(m_Scene->fetchResults(true));
            Vec3 force, torque;
            joint->getForce(force, torque);
            // The first 50 steps, one second, are left out to let the body settle. The remaining
            // 100 each add a hundredth of their force, which makes pull their mean.
            if (i >= 50)
                pull += force.y / 100.0f;
        }
        // The recorder is a local object, so the scene must get its earlier callback back before
        // the recorder goes out of scope.
        m_Scene->setSimulationEventCallback(previous);
        const float y = body->getGlobalPose().p.y;
        if (c.breaks)
        {
            // The weight of 9.81 is far above the break force of 1. The simulation runs on after
            // the break, and it must still be reported only once.
            ASSERT_EQ(1u, recorder.broken.size());
            EXPECT_EQ(joint, recorder.broken[0]);
            EXPECT_NE(0u, joint->getConstraintFlags() & kConstraintBroken);
            EXPECT_LT(y, -5.0f);  // it fell
        }
        else
        {
            EXPECT_TRUE(recorder.broken.empty());
            // At rest the spring stretches by 9.81 / 1000, about 0.01, so the springy and the
            // stiff joint both end close to -1.
            EXPECT_GT(y, -1.1f) << c.flags;
            EXPECT_LT(y, -0.9f) << c.flags;
            EXPECT_NEAR(9.81f, pull, 1.0f) << c.flags;
        }
        // The joint goes before the body it is attached to.
        joint->release();
        m_Actors.back()->release();
        m_Actors.pop_back();
    }
}
}  // namespace physics_kit_query_tests

namespace physics_kit_query_tests
{
// Many static shapes: the queries' tree finds the nearest along a ray and follows a static actor
// that moves, a shape that goes and a new actor.
TEST_F(KitQueryTest, TheQueryTreeFollowsStaticChanges)
{
    std::vector<Shape*> boxes;
    // Ten rows of thirty boxes, 2 apart: index 60 is column 0 of row 2, at (0, 4), and index 69 is
    // column 9 of the same row.
    for (int i = 0; i < 300; ++i)
        boxes.push_back(Add(Geometry::Box(0.4f, 0.4f, 0.4f), Vec3{float(i % 30) * 2.0f, float(i / 30) * 2.0f, 0}));
    QueryBlockBuffer hit;
    QueryFilterData data;
    ASSERT_TRUE(m_Scene->raycast(Vec3{-5, 4, 0}, Vec3{1, 0, 0}, 1000, hit, kHitDistance, data));
    EXPECT_EQ(boxes[60], hit.block.shape);
    // The first box's near face is at x = -0.4, which is 4.6 from the start at -5.
    EXPECT_NEAR(4.6f, hit.block.distance, 1e-4f);

    // The tenth box of that row moves in front of the first.
    Pose moved;
    moved.p = Vec3{-3, 4, 0};
    boxes[69]->getActor()->setGlobalPose(moved);
    // No step is simulated between the change and this query, so the tree has to take up the new
    // pose by itself. The moved box's near face is at -3.4, ahead of the first one at -0.4.
    ASSERT_TRUE(m_Scene->raycast(Vec3{-5, 4, 0}, Vec3{1, 0, 0}, 1000, hit, kHitDistance, data));
    EXPECT_EQ(boxes[69], hit.block.shape);

    // It loses its shape; a new actor stands further back.
    boxes[69]->getActor()->detachShape(*boxes[69]);
    Shape* late = Add(Geometry::Box(0.4f, 0.4f, 0.4f), Vec3{-2, 4, 0});
    ASSERT_TRUE(m_Scene->raycast(Vec3{-5, 4, 0}, Vec3{1, 0, 0}, 1000, hit, kHitDistance, data));
    EXPECT_EQ(late, hit.block.shape);
    // A ray between the rows meets nothing.
    EXPECT_FALSE(m_Scene->raycast(Vec3{-5, 5, 0}, Vec3{1, 0, 0}, 1000, hit, kHitDistance, data));
}
}

namespace physics_kit_query_tests
{
// A stiff joint between two moving bodies keeps them within its range from either side.
// A soft spring holding a heavy body settles where its pull equals the weight (stretch m g / k past
// the maximum), and breaks once its pull is past its break force (the first swing pulls harder than
// the weight).
TEST_F(KitQueryTest, ASpringRowSettlesAtItsStretchAndBreaksPastItsForce)
{
    struct Case
    {
        float mass, stiffness, damping, breakForce;
    };
    for (const Case& c : {Case{4, 100, 10, 3.4028235e38f}, Case{0.5f, 400, 1, 3.4028235e38f}, Case{4, 100, 10, 30}, Case{4, 100, 10, 100}})
    {
        SCOPED_TRACE(c.mass);
        SCOPED_TRACE(c.breakForce);
        // With mass 4 the weight is 39.24, so a break force of 30 gives way. A force of 100 holds:
        // let go at zero stretch, even an undamped spring peaks at twice the weight, 78.48.
        const float weight = c.mass * 9.81f;
        Pose start;
        start.p = Vec3{0, -1, 0};
        RigidDynamic* body = m_Scene->getPhysics()->createRigidDynamic(start);
        body->createShape(Geometry::Sphere(0.2f), &m_Material, 1, kShapeSimulation | kShapeSceneQuery);
        ASSERT_TRUE(SetMassAndUpdateInertia(*body, c.mass));
        // The body is kept from falling asleep, so that it goes on moving towards its resting
        // height.
        body->setSleepThreshold(0);
        m_Scene->addActor(*body);
        m_Actors.push_back(body);
        DistanceJoint* joint = DistanceJointCreate(*m_Scene->getPhysics(), body, Pose(), nullptr, Pose());
        ASSERT_NE(nullptr, joint);
        joint->setMaxDistance(1);
        joint->setTolerance(0);
        joint->setStiffness(c.stiffness);
        joint->setDamping(c.damping);
        joint->setDistanceJointFlags(kDistanceMaxEnabled | kDistanceSpringEnabled);
        joint->setBreakForce(c.breakForce, 3.4028235e38f);
        joint->userData = joint;
        SimulationEventCallback* previous = m_Scene->getSimulationEventCallback();
        BreakRecorder recorder;
        m_Scene->setSimulationEventCallback(&recorder);
        Vec3 force, torque;
        // 400 steps make 8 seconds. The swing dies down at the rate damping / (2 * mass), 1.25 per
        // second for the heavy body and 1 for the light one, so almost nothing of it is left at
        // the end.
        for (int i = 0; i < 400; ++i)
        {
            ASSERT_TRUE(m_Scene->simulate(0.02f));
            ASSERT_TRUE(m_Scene->fetchResults(true));
        }
        // Reads the force of the last step; it is compared only when the joint has held.
        joint->getForce(force, torque);
        m_Scene->setSimulationEventCallback(previous);
        if (weight > c.breakForce)
            EXPECT_EQ(1u, recorder.broken.size());
        else
        {
            EXPECT_TRUE(recorder.broken.empty());
            // Mass 4 on stiffness 100 stretches 39.24 / 100 = 0.392, to y = -1.392. Mass 0.5 on
            // 400 stretches 4.905 / 400 = 0.012.
            EXPECT_NEAR(-1.0f - weight / c.stiffness, body->getGlobalPose().p.y, 0.01f);
            EXPECT_NEAR(weight, force.y, 0.02f * weight);
        }
        joint->release();
        m_Actors.back()->release();
        m_Actors.pop_back();
    }
}

TEST_F(KitQueryTest, AStiffJointKeepsTwoBodiesWithinItsRange)
{
    for (const float speed : {3.0f, -3.0f})
    {
        SCOPED_TRACE(speed);
        RigidDynamic* bodies[2];
        for (int i = 0; i < 2; ++i)
        {
            Pose pose;
            // The bodies start 1.5 apart, between the limits of 1 and 2, so the joint has to act
            // only once they have moved.
            pose.p = Vec3{i == 0 ? -0.75f : 0.75f, 20, 0};
            bodies[i] = m_Scene->getPhysics()->createRigidDynamic(pose);
            bodies[i]->createShape(Geometry::Sphere(0.1f), &m_Material, 1, kShapeSimulation | kShapeSceneQuery);
            ASSERT_TRUE(SetMassAndUpdateInertia(*bodies[i], 1.0f));
            // Without gravity only the joint can change the distance between them.
            bodies[i]->setActorFlag(kActorDisableGravity, true);
            m_Scene->addActor(*bodies[i]);
            m_Actors.push_back(bodies[i]);
            // Apart (positive speed) or together.
            bodies[i]->setLinearVelocity(Vec3{i == 0 ? -speed : speed, 0, 0});
        }
        DistanceJoint* joint = DistanceJointCreate(*m_Scene->getPhysics(), bodies[0], Pose(), bodies[1], Pose());
        ASSERT_NE(nullptr, joint);
        joint->setMinDistance(1);
        joint->setMaxDistance(2);
        // Without the spring flag both limits are stiff.
        joint->setDistanceJointFlags(kDistanceMaxEnabled | kDistanceMinEnabled);
        for (int step = 0; step < 60; ++step)
        {
            ASSERT_TRUE(m_Scene->simulate(0.02f));
            ASSERT_TRUE(m_Scene->fetchResults(true));
        }
        // The difference keeps its sign, so bodies that had passed through each other would give a
        // negative value and fail the lower check. With no joint the 60 steps would change the
        // distance by 6 * 1.2 = 7.2.
        const float distance = bodies[1]->getGlobalPose().p.x - bodies[0]->getGlobalPose().p.x;
        EXPECT_LT(distance, 2.1f);
        EXPECT_GT(distance, 0.9f);
        joint->release();
        // The two bodies of this round are the last two entries, so they are released from the
        // back.
        for (int i = 0; i < 2; ++i)
        {
            m_Actors.back()->release();
            m_Actors.pop_back();
        }
    }
}
TEST_F(KitQueryTest, ABodysSpinIsCappedAtItsMaximumAngularVelocity)
{
    struct Case
    {
        float limit;
        float spin;
        float expected;
    };
    // A spin above the limit is scaled down to it before the step turns the body; one below it stays.
    for (const Case& c : {Case{5.0f, 50.0f, 5.0f}, Case{100.0f, 20.0f, 20.0f}, Case{7.0f, 7.0f, 7.0f}})
    {
        Pose start;
        start.p = Vec3{0, 20, 0};
        RigidDynamic* body = m_Scene->getPhysics()->createRigidDynamic(start);
        body->createShape(Geometry::Sphere(0.5f), &m_Material, 1, kShapeSimulation | kShapeSceneQuery);
        ASSERT_TRUE(SetMassAndUpdateInertia(*body, 1.0f));
        // With no damping, a change of the spin can come only from the limit.
        body->setAngularDamping(0.0f);
        body->setMaxAngularVelocity(c.limit);
        m_Scene->addActor(*body);
        m_Actors.push_back(body);
        body->setAngularVelocity(Vec3{0, c.spin, 0}, true);
        ASSERT_TRUE(m_Scene->simulate(0.02f));
        ASSERT_TRUE(m_Scene->fetchResults(true));
        // The tolerance grows with the expected spin, a thousandth of it: 0.005 for a spin of 5.
        EXPECT_NEAR(c.expected, body->getAngularVelocity().y, c.expected * 1e-3f) << c.limit << " " << c.spin;
        // The pose turned by the capped spin over the step (about y, from the identity).
        const float turned = 2.0f * std::asin(std::fabs(body->getGlobalPose().q.y));
        // A spin capped at 5 turns the body by 5 * 0.02 = 0.1 in one step. Had the cap come after
        // the turn, the 50 would have given 1.
        EXPECT_NEAR(c.expected * 0.02f, turned, 1e-3f) << c.limit << " " << c.spin;
    }
}

}
