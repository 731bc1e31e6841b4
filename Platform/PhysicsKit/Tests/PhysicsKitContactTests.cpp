// The kit's contact reports: a reported point's impulse is the one the solver gave that point; the
// actors a step simulates are the ones in the scene when it starts, however many came and went before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>

#include "Platform/PhysicsKit/PhysicsKit.h"

namespace physics_kit_contact_tests
{

namespace
{
    using namespace physkit;

    class TestAllocator : public AllocatorCallback
    {
    public:
        void* allocate(size_t size, const char*, const char*, int) override { return std::aligned_alloc(16, (size + 15) & ~size_t(15)); }
        void deallocate(void* ptr) override { std::free(ptr); }
    };

    class TestErrors : public ErrorCallback
    {
    public:
        void reportError(int code, const char* message, const char*, int) override { ADD_FAILURE() << code << ": " << message; }
    };

    // Runs each task at once on the stepping thread.
    class InlineDispatcher : public CpuDispatcher
    {
    public:
        void submitTask(BaseTask& task) override
        {
            task.run();
            task.release();
        }
        uint32_t getWorkerCount() const override { return 0; }
    };

    // Solid pairs are solved and report their points; pairs with a trigger report touches only.
    uint32_t ContactFilter(uint32_t attributes0, FilterData, uint32_t attributes1, FilterData, uint32_t& pairFlags)
    {
        if ((attributes0 | attributes1) & kFilterObjectTrigger)
            pairFlags = kPairNotifyTouchFound | kPairNotifyTouchLost;
        else
            pairFlags = kPairSolveContact | kPairDetectDiscreteContact | kPairNotifyTouchFound | kPairNotifyTouchPersists | kPairNotifyContactPoints;
        return 0;
    }

    class ContactRecorder : public SimulationEventCallback
    {
    public:
        const Shape* solid = nullptr;
        std::vector<float> impulses;  // the step's points of the solid child's pair, along their normals
        void onConstraintBreak(void**, uint32_t) override {}
        void onWake(RigidActor**, uint32_t) override {}
        void onSleep(RigidActor**, uint32_t) override {}
        void onTrigger(TriggerPair*, uint32_t) override {}
        void onContact(const ContactPairHeader&, const ContactPair* pairs, uint32_t count) override
        {
            for (uint32_t i = 0; i < count; ++i)
            {
                if (pairs[i].shapes[0] != solid && pairs[i].shapes[1] != solid)
                    continue;
                for (uint32_t p = 0; p < pairs[i].contactCount; ++p)
                {
                    const ContactPairPoint& point = pairs[i].points[p];
                    impulses.push_back(point.impulse.x * point.normal.x + point.impulse.y * point.normal.y + point.impulse.z * point.normal.z);
                }
            }
        }
    };

    // The library gives each child of a compound body a manifold of its own. The test makes one
    // manifold join two children: each step the point in the manifold's first slot is named as the
    // trigger child's, so the kit drops it before solving while it keeps the points above it, the
    // last of which then moves down into the freed slot.
    const void* g_Compound = nullptr;
    btPersistentManifold* g_Manifold = nullptr;

    void OnManifoldStarted(btPersistentManifold* const& manifold)
    {
        const btCollisionObject* b0 = manifold->getBody0();
        const btCollisionObject* b1 = manifold->getBody1();
        if (b0->getUserPointer() == g_Compound || b1->getUserPointer() == g_Compound)
            g_Manifold = manifold;
    }
    void OnManifoldEnded(btPersistentManifold* const& manifold)
    {
        if (manifold == g_Manifold)
            g_Manifold = nullptr;
    }
    bool OnPointProcessed(btManifoldPoint& point, void* body0, void*)
    {
        if (g_Manifold == nullptr || g_Manifold->getNumContacts() < 2 || &point != &g_Manifold->getContactPoint(0))
            return false;
        if (static_cast<btCollisionObject*>(body0)->getUserPointer() == g_Compound)
            point.m_index0 = 1;
        else
            point.m_index1 = 1;
        return false;
    }
}

TEST(PhysicsKitContacts, AKeptPointReportsItsOwnImpulseAfterAnEarlierPointOfItsManifoldIsDropped)
{
    TestAllocator allocator;
    TestErrors errors;
    InlineDispatcher dispatcher;
    Foundation* foundation = CreateFoundation(kVersion, allocator, errors);
    ASSERT_NE(nullptr, foundation);
    Physics* physics = CreatePhysics(kVersion, *foundation, TolerancesScale());
    ASSERT_NE(nullptr, physics);
    SceneDesc desc;
    desc.filterShader = &ContactFilter;
    desc.cpuDispatcher = &dispatcher;
    Scene* scene = physics->createScene(desc);
    ASSERT_NE(nullptr, scene);
    Material* material = physics->createMaterial(0.6f, 0.6f, 0);

    Pose groundPose;
    groundPose.p = Vec3{0, -0.5f, 0};
    RigidStatic* ground = physics->createRigidStatic(groundPose);
    ground->createShape(Geometry::Box(5, 0.5f, 5), &material, 1, kShapeSimulation);
    scene->addActor(*ground);

    // A box resting on the ground, with a trigger child that floats well clear of it.
    Pose bodyPose;
    bodyPose.p = Vec3{0, 0.49f, 0};
    RigidDynamic* body = physics->createRigidDynamic(bodyPose);
    Shape* solid = body->createShape(Geometry::Box(0.5f, 0.5f, 0.5f), &material, 1, kShapeSimulation);
    Shape* trigger = body->createShape(Geometry::Box(0.2f, 0.2f, 0.2f), &material, 1, kShapeTrigger);
    ASSERT_NE(nullptr, solid);
    ASSERT_NE(nullptr, trigger);
    Pose triggerPose;
    triggerPose.p = Vec3{3, 2, 0};
    trigger->setLocalPose(triggerPose);
    ASSERT_TRUE(SetMassAndUpdateInertia(*body, 1.0f));
    scene->addActor(*body);

    ContactRecorder recorder;
    recorder.solid = solid;
    scene->setSimulationEventCallback(&recorder);
    g_Compound = body;
    g_Manifold = nullptr;
    const ContactStartedCallback previousStarted = gContactStartedCallback;
    const ContactEndedCallback previousEnded = gContactEndedCallback;
    const ContactProcessedCallback previousProcessed = gContactProcessedCallback;
    gContactStartedCallback = &OnManifoldStarted;
    gContactEndedCallback = &OnManifoldEnded;
    gContactProcessedCallback = &OnPointProcessed;

    // After each step the manifold holds the points the solver solved, each with its impulse:
    // the kit reports exactly those.
    int compared = 0;
    for (int step = 0; step < 40; ++step)
    {
        recorder.impulses.clear();
        ASSERT_TRUE(scene->simulate(1.0f / 60.0f));
        ASSERT_TRUE(scene->fetchResults(true));
        if (g_Manifold == nullptr || g_Manifold->getNumContacts() == 0 || int(recorder.impulses.size()) != g_Manifold->getNumContacts())
            continue;
        std::vector<float> solved;
        for (int p = 0; p < g_Manifold->getNumContacts(); ++p)
            solved.push_back(g_Manifold->getContactPoint(p).getAppliedImpulse());
        std::vector<float> reported = recorder.impulses;
        std::sort(solved.begin(), solved.end());
        std::sort(reported.begin(), reported.end());
        SCOPED_TRACE(step);
        for (size_t i = 0; i < solved.size(); ++i)
            EXPECT_NEAR(solved[i], reported[i], 1e-5f) << "point " << i;
        ++compared;
    }
    EXPECT_GE(compared, 20);

    gContactStartedCallback = previousStarted;
    gContactEndedCallback = previousEnded;
    gContactProcessedCallback = previousProcessed;
    scene->setSimulationEventCallback(nullptr);
    body->release();
    ground->release();
    material->release();
    scene->release();
    physics->release();
    foundation->release();
}

// Actors enter the library's world when a step needs them; those added and taken away again before
// the step never stand in the way, the ones that stay do, at the pose they were given last.
TEST(PhysicsKitContacts, AStepSimulatesTheActorsInTheSceneWhenItStartsWhateverCameAndWentBefore)
{
    TestAllocator allocator;
    TestErrors errors;
    InlineDispatcher dispatcher;
    Foundation* foundation = CreateFoundation(kVersion, allocator, errors);
    ASSERT_NE(nullptr, foundation);
    Physics* physics = CreatePhysics(kVersion, *foundation, TolerancesScale());
    ASSERT_NE(nullptr, physics);
    SceneDesc desc;
    desc.filterShader = &ContactFilter;
    desc.cpuDispatcher = &dispatcher;
    Scene* scene = physics->createScene(desc);
    ASSERT_NE(nullptr, scene);
    Material* material = physics->createMaterial(0.6f, 0.6f, 0);

    // A box that falls from y = 3 onto the ground (top at y = 0), through the place of the shelves.
    Pose bodyPose;
    bodyPose.p = Vec3{0, 3, 0};
    RigidDynamic* body = physics->createRigidDynamic(bodyPose);
    ASSERT_NE(nullptr, body->createShape(Geometry::Box(0.5f, 0.5f, 0.5f), &material, 1, kShapeSimulation));
    ASSERT_TRUE(SetMassAndUpdateInertia(*body, 1.0f));

    // Cases: how many shelves come and go before the first step (more than the waiting list keeps
    // empty slots for, and few), and whether the falling body enters before or after them.
    struct Case
    {
        int shelves;
        bool bodyFirst;
    };
    for (const Case& c : {Case{300, false}, Case{3, true}, Case{0, false}})
    {
        SCOPED_TRACE(c.shelves);
        body->setGlobalPose(bodyPose, true);
        body->setLinearVelocity(Vec3{0, 0, 0}, true);
        if (c.bodyFirst)
            scene->addActor(*body);
        // The ground starts far away and is moved under the body while it waits for the step.
        Pose away;
        away.p = Vec3{100, -0.5f, 0};
        RigidStatic* ground = nullptr;
        std::vector<RigidStatic*> shelves;
        for (int i = 0; i < c.shelves; ++i)
        {
            if (i == c.shelves / 2)
            {
                ground = physics->createRigidStatic(away);
                ASSERT_NE(nullptr, ground->createShape(Geometry::Box(5, 0.5f, 5), &material, 1, kShapeSimulation));
                scene->addActor(*ground);
            }
            Pose shelfPose;
            shelfPose.p = Vec3{0, 1.5f, 0};
            RigidStatic* shelf = physics->createRigidStatic(shelfPose);
            ASSERT_NE(nullptr, shelf->createShape(Geometry::Box(5, 0.1f, 5), &material, 1, kShapeSimulation));
            scene->addActor(*shelf);
            shelves.push_back(shelf);
        }
        if (ground == nullptr)
        {
            ground = physics->createRigidStatic(away);
            ASSERT_NE(nullptr, ground->createShape(Geometry::Box(5, 0.5f, 5), &material, 1, kShapeSimulation));
            scene->addActor(*ground);
        }
        if (!c.bodyFirst)
            scene->addActor(*body);
        // Every other shelf is taken out of the scene, the others released with it.
        for (size_t i = 0; i < shelves.size(); ++i)
        {
            if (i % 2 == 0)
                scene->removeActor(*shelves[i]);
            shelves[i]->release();
        }
        Pose groundPose;
        groundPose.p = Vec3{0, -0.5f, 0};
        ground->setGlobalPose(groundPose);
        EXPECT_EQ(2u, scene->getNbActors(kActorTypeStatic | kActorTypeDynamic));

        for (int step = 0; step < 120; ++step)
        {
            ASSERT_TRUE(scene->simulate(1.0f / 60.0f));
            ASSERT_TRUE(scene->fetchResults(true));
        }
        // Resting on the ground: neither on a shelf (y 2.1) nor fallen through (below -0.5).
        EXPECT_NEAR(0.5f, body->getGlobalPose().p.y, 0.05f);
        scene->removeActor(*body);
        ground->release();
    }

    body->release();
    material->release();
    scene->release();
    physics->release();
    foundation->release();
}

}  // namespace physics_kit_contact_tests
