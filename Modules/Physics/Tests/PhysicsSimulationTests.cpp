// The physics manager's step, colliders and rigid bodies on scenes built in code.
#include <cmath>
#include <limits>

#include "Modules/Physics/PhysicsGlue.h"
#include "Modules/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Runtime/Utilities/Tests/LogMessageCapture.h"

namespace
{
    bool Contains(const std::vector<std::string>& messages, const std::string& text)
    {
        for (const std::string& message : messages)
            if (message.find(text) != std::string::npos)
                return true;
        return false;
    }

    const TypeRecord* kTransform = TYPEOF(Transform);
    const TypeRecord* kBody = TYPEOF(Rigidbody);
    const TypeRecord* kBox = TYPEOF(BoxCollider);
    const TypeRecord* kSphere = TYPEOF(SphereCollider);

    // The Animator's built-in root-motion message with the record.
    void SendRootMotion(GameObject& target, RootMotionData& motion)
    {
        MessageData data;
        data.SetData<RootMotionData*>(&motion, TYPEOF_BUILTIN(RootMotionData));
        target.SendEngineMessage(kOnAnimatorMoveBuiltinMessage, data);
    }
}

// The manager's defaults, the layer checks and the contact offset's refusal.
// The step's completion task, run by a worker as the job system runs a kit task (run, then
// release): the step is done only once the release has let go of the task, so the next step's
// Prepare, which the main thread starts as soon as it sees the step done, never writes the task
// while the worker still reads it.
TEST(PhysicsCompletionTaskTest, IsDoneOnlyOnceTheWorkerHasReleasedIt)
{
    CompletionTask task;
    EXPECT_FALSE(task.IsDone());
    task.run();
    EXPECT_FALSE(task.IsDone()) << "done before the worker's release";
    task.release();
    EXPECT_TRUE(task.IsDone());
}

TEST_F(PhysicsTest, ManagerDefaultsAndRefusals)
{
    PhysicsManager& manager = Manager();
    EXPECT_FLOAT_EQ(-9.81f, manager.GetGravity().y);
    EXPECT_FLOAT_EQ(0.005f, manager.GetSleepThreshold());
    EXPECT_FLOAT_EQ(0.01f, manager.GetDefaultContactOffset());
    EXPECT_EQ(6, manager.GetDefaultSolverIterations());
    EXPECT_EQ(1, manager.GetDefaultSolverVelocityIterations());
    EXPECT_EQ(32u, manager.GetLayerCollisionMatrix().size());
    EXPECT_FALSE(manager.GetIgnoreCollision(3, 17));  // every pair collides

    physkit::Material* material = nullptr;
    ASSERT_EQ(1u, GetPhysicsGlobals().physics->getMaterials(&material, 1, 0));
    EXPECT_FLOAT_EQ(0.6f, material->getDynamicFriction());
    EXPECT_FLOAT_EQ(0.6f, material->getStaticFriction());
    EXPECT_FLOAT_EQ(0.0f, material->getRestitution());

    LogMessageCapture log;
    EXPECT_FALSE(manager.GetIgnoreCollision(32, 0));
    EXPECT_TRUE(Contains(log.messages, "layer numbers must be between 0 and 31"));
    manager.SetDefaultContactOffset(0);
    EXPECT_TRUE(Contains(log.messages, "The default contact offset must be greater than zero"));
    EXPECT_FLOAT_EQ(0.01f, manager.GetDefaultContactOffset());
}

// A stored matrix of fewer than 32 entries is read as 32: the missing layers collide with all.
TEST_F(PhysicsTest, AShortLayerMatrixIsFilledWithCollidingEntries)
{
    std::vector<uint32_t> matrix(5, 0u);
    NormalizeLayerCollisionMatrix(matrix);
    ASSERT_EQ(32u, matrix.size());
    EXPECT_EQ(0u, matrix[4]);
    EXPECT_EQ(0xFFFFFFFFu, matrix[31]);
    std::vector<uint32_t> longer(40, 7u);
    NormalizeLayerCollisionMatrix(longer);
    EXPECT_EQ(32u, longer.size());
}

// The step's refusals leave everything as it was; a scene of static colliders alone is not stepped.
TEST_F(PhysicsTest, RefusedStepsAndStaticScenes)
{
    Make("Floor", Vector3f(0, 0, 0), {kTransform, kBox});
    LogMessageCapture log;
    const uint64_t tasks = GetPhysicsKitScheduledTasks();
    Manager().Simulate(0);
    EXPECT_TRUE(Contains(log.messages, "Physics.Simulate(...) was called with a negative time."));
    Manager().Simulate(0.02f);
    EXPECT_EQ(tasks, GetPhysicsKitScheduledTasks()) << "static colliders alone are not stepped";
}

// A body falls, lands on a static box, comes to rest and sleeps; the step's work went through the
// job queue; both game objects hear of the contact with their own side.
TEST_F(PhysicsTest, ABodyFallsLandsAndSleeps)
{
    GameObject& floor = Make("Floor", Vector3f(0, 0, 0), {kTransform, kBox});
    Get<BoxCollider>(floor).SetSize(Vector3f(20, 1, 20));
    GameObject& crate = Make("Crate", Vector3f(0, 3, 0), {kTransform, kBody, kBox});
    AddRecorder(floor, MaskOf(kOnCollisionEnterMessage));
    AddRecorder(crate, MaskOf(kOnCollisionEnterMessage));
    Rigidbody& body = Get<Rigidbody>(crate);
    ASSERT_NE(nullptr, body.GetActor());
    ASSERT_EQ(&body, Get<BoxCollider>(crate).GetRigidbody());

    const uint64_t tasks = GetPhysicsKitScheduledTasks();
    Step(10);
    EXPECT_LT(TransformOf(crate).GetPosition().y, 3.0f) << "the write-back moves the transform";
    EXPECT_GE(GetPhysicsKitScheduledTasks(), tasks + 20) << "each step: the step's task and the completion task";

    for (int i = 0; i < 200 && !body.IsSleeping(); ++i)
        Step();
    EXPECT_TRUE(body.IsSleeping());
    EXPECT_NEAR(1.0f, TransformOf(crate).GetPosition().y, 0.05f);

    const std::vector<RecordedMessage> enters = Messages("OnCollisionEnter");
    ASSERT_EQ(2u, enters.size());
    for (const RecordedMessage& enter : enters)
    {
        const int expectedSide = enter.colliders[0] == &Get<BoxCollider>(enter.gameObject == "Crate" ? crate : floor) ? 0 : 1;
        EXPECT_EQ(expectedSide, enter.side) << enter.gameObject;
        EXPECT_GT(enter.contacts, 0u);
    }

    // A sleeping body keeps the transform a script gives it.
    TransformOf(crate).SetPosition(Vector3f(5, 1, 5));
    body.GetActor()->putToSleep();
    Step();
    EXPECT_NEAR(5.0f, TransformOf(crate).GetPosition().x, 0.01f);
    EXPECT_NEAR(5.0f, TransformOf(crate).GetPosition().z, 0.01f);
}

// Layers 8 and 9 cleared against each other: a layer-8 box falls through a layer-9 floor.
TEST_F(PhysicsTest, IgnoredLayersFallThrough)
{
    GameObject& floor = Make("Floor", Vector3f(0, 0, 0), {kTransform, kBox});
    floor.SetLayer(9);
    Get<BoxCollider>(floor).SetSize(Vector3f(20, 1, 20));
    GameObject& crate = Make("Crate", Vector3f(0, 2, 0), {kTransform, kBody, kBox});
    crate.SetLayer(8);
    Manager().SetIgnoreCollision(8, 9, true);
    Get<BoxCollider>(floor).Recreate();
    Get<BoxCollider>(crate).Recreate();
    Step(60);
    EXPECT_LT(TransformOf(crate).GetPosition().y, -1.0f);
    Manager().SetIgnoreCollision(8, 9, false);
}

// A trigger pair whose objects do not handle "OnTriggerStay" gets Enter and Exit but no Stay;
// disabling the trigger inside drops the pair without Exit.
TEST_F(PhysicsTest, TriggerEnterAndExitWithoutStay)
{
    GameObject& zone = Make("Zone", Vector3f(0, 0, 0), {kTransform, kBox});
    Get<BoxCollider>(zone).SetSize(Vector3f(4, 1, 4));
    Get<BoxCollider>(zone).SetIsTrigger(true);
    AddRecorder(zone);
    GameObject& ball = Make("Ball", Vector3f(0, 3, 0), {kTransform, kBody, kSphere});
    for (int i = 0; i < 120 && Messages("OnTriggerExit").empty(); ++i)
        Step();
    EXPECT_EQ(1u, Messages("OnTriggerEnter").size());
    EXPECT_EQ(1u, Messages("OnTriggerExit").size());
    EXPECT_TRUE(Messages("OnTriggerStay").empty());
    EXPECT_EQ(&Get<SphereCollider>(ball), Messages("OnTriggerEnter")[0].argument);
    EXPECT_EQ(0u, Manager().GetTriggerEnterCount() + Manager().GetTriggerStayCount());

    // Again, now disabled while inside: no exit.
    MessageRecorder::Log().clear();
    Get<Rigidbody>(ball).SetPosition(Vector3f(0, 0, 0));
    Get<Rigidbody>(ball).SetVelocity(Vector3f(0, 0, 0));
    Get<Rigidbody>(ball).SetUseGravity(false);
    Step();
    ASSERT_EQ(1u, Messages("OnTriggerEnter").size());
    Get<BoxCollider>(zone).SetEnabled(false);
    Step(3);
    EXPECT_TRUE(Messages("OnTriggerExit").empty());
    EXPECT_EQ(0u, Manager().GetTriggerEnterCount() + Manager().GetTriggerStayCount());
}

// A handler that starts handling "OnTriggerStay" promotes the pair; stays then follow each step.
TEST_F(PhysicsTest, AStayHandlerPromotesThePair)
{
    GameObject& zone = Make("Zone", Vector3f(0, 0, 0), {kTransform, kBox});
    Get<BoxCollider>(zone).SetSize(Vector3f(4, 4, 4));
    Get<BoxCollider>(zone).SetIsTrigger(true);
    MessageRecorder& recorder = AddRecorder(zone);
    GameObject& ball = Make("Ball", Vector3f(0, 0, 0), {kTransform, kBody, kSphere});
    Get<Rigidbody>(ball).SetUseGravity(false);
    Step();
    ASSERT_EQ(1u, Messages("OnTriggerEnter").size());
    EXPECT_EQ(1u, Manager().GetTriggerEnterCount());
    recorder.SetMask(MaskOf(kOnTriggerStayMessage));
    Step(2);
    EXPECT_EQ(2u, Messages("OnTriggerStay").size());
}

// A message handler's immediate destroy is refused while the step delivers its reports.
TEST_F(PhysicsTest, ImmediateDestroyFromAHandlerIsRefused)
{
    GameObject& floor = Make("Floor", Vector3f(0, 0, 0), {kTransform, kBox});
    Get<BoxCollider>(floor).SetSize(Vector3f(20, 1, 20));
    GameObject& crate = Make("Crate", Vector3f(0, 1.2f, 0), {kTransform, kBody, kBox});
    MessageRecorder& recorder = AddRecorder(crate, MaskOf(kOnCollisionEnterMessage));
    static bool s_Destroyed;
    s_Destroyed = false;
    recorder.onMessage = [](MessageRecorder& self, const char*) { s_Destroyed = DestroyObjectChecked(&self.GetGameObject(), true); };
    LogMessageCapture log;
    for (int i = 0; i < 30 && Messages("OnCollisionEnter").empty(); ++i)
        Step();
    ASSERT_FALSE(Messages("OnCollisionEnter").empty());
    EXPECT_FALSE(s_Destroyed);
    EXPECT_FALSE(log.messages.empty());
}

// Parents are written back before their children; too deep a hierarchy is named.
TEST_F(PhysicsTest, DepthOrderAndTooDeepHierarchies)
{
    LogMessageCapture log;
    DepthNode node;
    Manager().SetRigidbodyDepth(node, 63);
    EXPECT_TRUE(Contains(log.messages, "Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange"));
    EXPECT_EQ(&Manager().m_DepthLists[63], node.prev);
    node.Unlink();
}

// Interpolation at the last step's time gives the previous pose; a teleported body is left alone.
TEST_F(PhysicsTest, InterpolationStartsFromThePreviousPose)
{
    GameObject& ball = Make("Ball", Vector3f(0, 10, 0), {kTransform, kBody, kSphere});
    Rigidbody& body = Get<Rigidbody>(ball);
    body.SetInterpolation(1);
    ASSERT_NE(nullptr, body.GetInterpolationNode());
    Step(3);
    const Vector3f previous = body.GetInterpolationNode()->previousPosition;
    Vector3f current;
    Quaternionf rotation;
    body.GetGlobalPose(current, rotation);
    EXPECT_GT(previous.y, current.y);
    // Without a time manager the frame time is 0, the factor clamps to 0: the previous pose.
    Manager().InterpolateBodies();
    EXPECT_NEAR(previous.y, TransformOf(ball).GetPosition().y, 1e-4f);
    body.SetPosition(Vector3f(0, 50, 0));
    EXPECT_EQ(1, body.GetInterpolationNode()->teleported);
    Manager().InterpolateBodies();
    EXPECT_NEAR(previous.y, TransformOf(ball).GetPosition().y, 1e-4f) << "left alone";
}

// A kinematic body moved through its transform follows by kinematic target and is not moved back.
TEST_F(PhysicsTest, KinematicBodiesFollowTheirTransform)
{
    GameObject& mover = Make("Mover", Vector3f(0, 0, 0), {kTransform, kBody, kBox});
    Rigidbody& body = Get<Rigidbody>(mover);
    body.SetIsKinematic(true);
    GameObject& anchor = Make("Anchor", Vector3f(0, 100, 0), {kTransform, kBody, kSphere});  // a dynamic body, so the scene steps
    Get<Rigidbody>(anchor).SetUseGravity(false);
    TransformOf(mover).SetPosition(Vector3f(3, 0, 0));
    Step();
    EXPECT_NEAR(3.0f, TransformOf(mover).GetPosition().x, 1e-4f);
    EXPECT_NEAR(3.0f, body.GetActor()->getGlobalPose().p.x, 1e-4f);
}

// The Animator's built-in root motion: a kinematic body moves by the step to the new rotation and
// takes the message; one already handled, or a game object without a body, is left alone.
TEST_F(PhysicsTest, AKinematicBodyTakesTheAnimatorsRootMotion)
{
    GameObject& mover = Make("Mover", Vector3f(1, 0, 0), {kTransform, kBody, kBox});
    Rigidbody& body = Get<Rigidbody>(mover);
    body.SetIsKinematic(true);
    GameObject& anchor = Make("Anchor", Vector3f(0, 100, 0), {kTransform, kBody, kSphere});  // a dynamic body, so the scene steps
    Get<Rigidbody>(anchor).SetUseGravity(false);
    GameObject& plain = Make("Plain", Vector3f(5, 0, 0), {kTransform});

    const Quaternionf turned(0, std::sin(0.7853982f), 0, std::cos(0.7853982f));  // a quarter turn about y
    auto send = [&](GameObject& target, bool handled) {
        RootMotionData motion;
        motion.deltaPosition = Vector3f(0, 0, 0.5f);
        motion.targetRotation = turned;
        motion.gravityWeight = 1.0f;
        motion.handled = handled;
        SendRootMotion(target, motion);
        return motion.handled;
    };
    EXPECT_FALSE(send(plain, false)) << "no body, no handler";
    EXPECT_TRUE(send(mover, true));
    Step();
    EXPECT_NEAR(1.0f, TransformOf(mover).GetPosition().x, 1e-4f);
    EXPECT_NEAR(0.0f, TransformOf(mover).GetPosition().z, 1e-4f) << "a handled record moves nothing";

    EXPECT_TRUE(send(mover, false));
    Step();
    const Vector3f position = TransformOf(mover).GetPosition();
    EXPECT_NEAR(1.0f, position.x, 1e-4f);
    EXPECT_NEAR(0.0f, position.y, 1e-4f);
    EXPECT_NEAR(0.5f, position.z, 1e-4f);
    const Quaternionf rotation = TransformOf(mover).GetRotation();
    EXPECT_NEAR(1.0f, std::fabs(Dot(turned, rotation)), 1e-4f);
    EXPECT_NEAR(0.5f, body.GetActor()->getGlobalPose().p.z, 1e-4f);
}

// A dynamic body takes the step over the frame's delta time as its velocity, the vertical part
// blended with its own by the gravity weight, and the new rotation.
TEST_F(PhysicsTest, ADynamicBodyTakesTheAnimatorsRootMotionAsVelocity)
{
    GameObject& mover = Make("Mover", Vector3f(0, 0, 0), {kTransform, kBody, kBox});
    Rigidbody& body = Get<Rigidbody>(mover);
    body.SetUseGravity(false);
    body.SetVelocity(Vector3f(0, -2, 0));
    // A frame of the nominal length after a pause: 0.02 s.
    TimeManager* time = CreateObjectOfType<TimeManager>();
    time->Reset();
    time->AwakeAfterLoad(kDefaultAwakeFromLoad);
    time->ResetTime(true);
    SetManagerInSlot(kTimeManagerSlot, time);
    time->ResetDeltaAfterPause();
    time->Update();
    const float deltaTime = time->GetDeltaTime();
    EXPECT_NEAR(0.02f, deltaTime, 1e-6f);

    const Quaternionf turned(0, std::sin(0.25f), 0, std::cos(0.25f));
    RootMotionData motion;
    motion.deltaPosition = Vector3f(0.1f, 0.2f, 0);
    motion.targetRotation = turned;
    motion.gravityWeight = 0.25f;
    SendRootMotion(mover, motion);
    EXPECT_TRUE(motion.handled);
    const Vector3f velocity = body.GetVelocity();
    EXPECT_NEAR(0.1f / deltaTime, velocity.x, 1e-3f);
    EXPECT_NEAR(0.75f * (0.2f / deltaTime) + 0.25f * -2.0f, velocity.y, 1e-3f);
    EXPECT_NEAR(0.0f, velocity.z, 1e-4f);
    EXPECT_NEAR(1.0f, std::fabs(Dot(turned, body.GetRotation())), 1e-4f);
    SetManagerInSlot(kTimeManagerSlot, nullptr);
    DeleteEngineObject(time);

    // Without a frame length the body keeps its velocity and still turns.
    body.SetVelocity(Vector3f(0, -2, 0));
    motion.handled = false;
    motion.targetRotation = Quaternionf(0, 0, 0, 1);
    SendRootMotion(mover, motion);
    EXPECT_TRUE(motion.handled);
    EXPECT_NEAR(-2.0f, body.GetVelocity().y, 1e-4f);
    EXPECT_NEAR(0.0f, body.GetVelocity().x, 1e-4f);
    EXPECT_NEAR(1.0f, std::fabs(body.GetRotation().w), 1e-4f);
}

// The primitives' geometry from size and scale, one row per case.
TEST_F(PhysicsTest, PrimitiveGeometryFromSizeAndScale)
{
    GameObject& boxObject = Make("Box", Vector3f(0, 0, 0), {kTransform, kBox});
    BoxCollider& box = Get<BoxCollider>(boxObject);
    box.SetSize(Vector3f(2, 2, 2));
    TransformOf(boxObject).SetLocalScale(Vector3f(1, -1, 1));
    Manager().SyncTransforms();
    const physkit::Vec3 half = box.GetShape()->getGeometry().halfExtents;
    EXPECT_FLOAT_EQ(1.0f, half.x);
    EXPECT_FLOAT_EQ(1.0f, half.y);
    EXPECT_FLOAT_EQ(1.0f, half.z);
    EXPECT_TRUE(box.IsNegativeSizeWarningLinked());
    box.Cleanup();
    EXPECT_FALSE(box.IsNegativeSizeWarningLinked());
    box.SetSize(Vector3f(0, 1, 1));
    EXPECT_FLOAT_EQ(1.1920929e-7f, box.GetScaledExtents().x);

    struct Case
    {
        Vector3f scale;
        float radius, height;
        float expectRadius, expectHalfHeight;
    };
    const Case capsules[] = {
        {Vector3f(2, 1, 2), 0.5f, 1, 1.0f, 5e-6f},
        {Vector3f(1, 3, 1), 0.5f, 1, 0.5f, 1.0f},
    };
    GameObject& capsuleObject = Make("Capsule", Vector3f(0, 0, 0), {kTransform, TYPEOF(CapsuleCollider)});
    CapsuleCollider& capsule = Get<CapsuleCollider>(capsuleObject);
    for (const Case& c : capsules)
    {
        TransformOf(capsuleObject).SetLocalScale(c.scale);
        capsule.Create(nullptr);
        ASSERT_NE(nullptr, capsule.GetShape());
        EXPECT_FLOAT_EQ(c.expectRadius, capsule.GetShape()->getGeometry().radius);
        EXPECT_NEAR(c.expectHalfHeight, capsule.GetShape()->getGeometry().halfHeight, 1e-7f);
    }

    GameObject& sphereObject = Make("Sphere", Vector3f(0, 0, 0), {kTransform, kSphere});
    TransformOf(sphereObject).SetLocalScale(Vector3f(1, 2, 3));
    Get<SphereCollider>(sphereObject).Create(nullptr);
    EXPECT_FLOAT_EQ(1.5f, Get<SphereCollider>(sphereObject).GetShape()->getGeometry().radius);
}

// A scale that is not a number: the shape keeps its pose, the error names the path; the kit never
// sees the value.
TEST_F(PhysicsTest, ANaNScaleIsRefusedWithThePath)
{
    GameObject& crate = Make("Crate", Vector3f(0, 0, 0), {kTransform, kBody, kBox});
    GameObject& child = Make("Child", Vector3f(0, 0, 0), {kTransform, kSphere});
    ASSERT_TRUE(SetParent(TransformOf(child), &TransformOf(crate), 0));
    Get<SphereCollider>(child).Recreate();
    ASSERT_EQ(&Get<Rigidbody>(crate), Get<SphereCollider>(child).GetRigidbody());
    LogMessageCapture log;
    TransformOf(child).SetLocalPosition(Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    Manager().SyncTransforms();
    EXPECT_TRUE(Contains(log.messages, "Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider."));
    TransformOf(child).SetLocalPosition(Vector3f(0, 0, 0));
}

// The rigid body's clamps, constraints, force modes and refusals.
TEST_F(PhysicsTest, RigidbodySettings)
{
    GameObject& crate = Make("Crate", Vector3f(0, 0, 0), {kTransform, kBody, kBox});
    Rigidbody& body = Get<Rigidbody>(crate);
    body.SetUseGravity(false);
    body.SetMass(0);
    EXPECT_FLOAT_EQ(1e-7f, body.GetMass());
    body.SetMass(2e9f);
    EXPECT_FLOAT_EQ(1e9f, body.GetMass());
    body.SetMass(4);
    EXPECT_FLOAT_EQ(4.0f, body.GetActor()->getMass());

    body.SetConstraints(2 | 8);
    body.SetVelocity(Vector3f(1, 2, 3));
    const physkit::Vec3 v = body.GetActor()->getLinearVelocity();
    EXPECT_FLOAT_EQ(0, v.x);
    EXPECT_FLOAT_EQ(2, v.y);
    EXPECT_FLOAT_EQ(0, v.z);
    body.SetConstraints(0);

    Vector3f vector(1, 0, 0);
    physkit::ForceMode mode;
    ConvertForceMode(vector, 2, 4, mode);
    EXPECT_EQ(physkit::ForceMode::kImpulse, mode);
    EXPECT_FLOAT_EQ(4.0f, vector.x);
    vector = Vector3f(1, 0, 0);
    ConvertForceMode(vector, 5, 4, mode);
    EXPECT_EQ(physkit::ForceMode::kForce, mode);
    EXPECT_FLOAT_EQ(4.0f, vector.x);

    LogMessageCapture log;
    body.SetInertiaTensor(Vector3f(1, 0, 1));
    EXPECT_TRUE(Contains(log.messages, "Inertia tensor must be larger then zero in all coordinates."));
    body.SetRotation(Quaternionf(0, 0, 0, 2));
    EXPECT_TRUE(Contains(log.messages, "Rotation quaternions must be unit length."));

    // A NaN velocity is refused by the kit; the body keeps its state.
    body.SetVelocity(Vector3f(0, 1, 0));
    body.SetVelocity(Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    EXPECT_TRUE(Contains(log.messages, "[Physics.PhysX] RigidDynamic::setLinearVelocity: the velocity is not valid."));
    EXPECT_FLOAT_EQ(1.0f, body.GetActor()->getLinearVelocity().y);
}

// The kit's memory is counted under the physics label and is back where it started once the kit
// is shut down; the kit starts again.
TEST_F(PhysicsTest, KitMemoryIsReturnedAtShutdown)
{
    // The test's objects and the manager's callback go first.
    PhysicsManager& manager = Manager();
    PhysicsManager::CleanupClass();
    EXPECT_EQ(0u, GetPhysicsKitAllocatedBlocks());
    EXPECT_EQ(0u, GetPhysicsKitAllocatedBytes());
    PhysicsManager::InitializeClass();
    EXPECT_GT(GetPhysicsKitAllocatedBlocks(), 0u);
    PhysicsManager::GetScene()->setSimulationEventCallback(&manager);
    GameObject& crate = Make("Crate", Vector3f(0, 3, 0), {kTransform, kBody, kBox});
    Step(3);
    EXPECT_LT(TransformOf(crate).GetPosition().y, 3.0f);
}

// Re-parenting a collider's game object moves its shape to the body of its new ancestors, and to a
// static actor of its own when no body is above it any more.
TEST_F(PhysicsTest, ReparentedCollidersFollowTheNewBody)
{
    GameObject& first = Make("First", Vector3f(0, 5, 0), {kTransform, kBody});
    GameObject& second = Make("Second", Vector3f(5, 5, 0), {kTransform, kBody});
    GameObject& holder = Make("Holder", Vector3f(0, 0, 0), {kTransform});
    GameObject& part = Make("Part", Vector3f(0, 5, 0), {kTransform, kBox});
    BoxCollider& box = Get<BoxCollider>(part);
    ASSERT_EQ(nullptr, box.GetRigidbody());
    ASSERT_TRUE(SetParent(TransformOf(holder), &TransformOf(first), kWorldPositionStays));
    ASSERT_TRUE(SetParent(TransformOf(part), &TransformOf(holder), kWorldPositionStays));
    EXPECT_EQ(&Get<Rigidbody>(first), box.GetRigidbody());
    // The holder moves: the part, below it, follows to the second body.
    ASSERT_TRUE(SetParent(TransformOf(holder), &TransformOf(second), kWorldPositionStays));
    EXPECT_EQ(&Get<Rigidbody>(second), box.GetRigidbody());
    ASSERT_TRUE(SetParent(TransformOf(holder), nullptr, kWorldPositionStays));
    EXPECT_EQ(nullptr, box.GetRigidbody());
    ASSERT_NE(nullptr, box.GetShape());
    Step();
}

// Two bodies of the default material (friction 0.6, averaged) make a pair of friction 0.6: a box
// pushed at 3 m/s along the floor stops after v² / (2 µ g) ≈ 0.76 m (a product of the two values
// would let it slide 1.27 m).
TEST_F(PhysicsTest, ASlidingBoxStopsByTheCombinedFriction)
{
    GameObject& floor = Make("Floor", Vector3f(0, 0, 0), {kTransform, kBox});
    Get<BoxCollider>(floor).SetSize(Vector3f(20, 1, 20));
    GameObject& crate = Make("Crate", Vector3f(0, 1.0f, 0), {kTransform, kBody, kBox});
    Step(10);
    const float start = TransformOf(crate).GetPosition().x;
    Get<Rigidbody>(crate).SetVelocity(Vector3f(3, 0, 0));
    Step(150);
    const float travelled = TransformOf(crate).GetPosition().x - start;
    EXPECT_GT(travelled, 0.6f);
    EXPECT_LT(travelled, 0.95f);
}

// A material's combine mode changed between steps holds from the next step on, also for bodies
// that have been touching for many steps: multiplied, the pair's friction is 0.36 and the box
// slides about 1.27 m.
TEST_F(PhysicsTest, ACombineModeChangedBetweenStepsHoldsFromTheNextStep)
{
    GameObject& floor = Make("Floor", Vector3f(0, 0, 0), {kTransform, kBox});
    Get<BoxCollider>(floor).SetSize(Vector3f(20, 1, 20));
    GameObject& crate = Make("Crate", Vector3f(0, 1.0f, 0), {kTransform, kBody, kBox});
    Step(10);
    physkit::Material* material = Get<BoxCollider>(crate).GetShape()->getMaterial();
    ASSERT_NE(nullptr, material);
    const physkit::CombineMode saved = material->getFrictionCombineMode();
    material->setFrictionCombineMode(physkit::kCombineMultiply);
    const float start = TransformOf(crate).GetPosition().x;
    Get<Rigidbody>(crate).SetVelocity(Vector3f(3, 0, 0));
    Step(150);
    const float travelled = TransformOf(crate).GetPosition().x - start;
    material->setFrictionCombineMode(saved);
    EXPECT_GT(travelled, 1.1f);
    EXPECT_LT(travelled, 1.45f);
}

// The pair flags the filter shader gives shapes made through the layer: continuous detection for a
// continuous-dynamic body (mode 2) against another and for a continuous body against static
// geometry, never between static shapes or for discrete bodies.
TEST_F(PhysicsTest, ContinuousDetectionPairFlags)
{
    GameObject& wall = Make("Wall", Vector3f(0, 0, 0), {kTransform, kBox});
    GameObject& ground = Make("Ground", Vector3f(0, -5, 0), {kTransform, kBox});
    GameObject& fast = Make("Fast", Vector3f(5, 0, 0), {kTransform, kBody, kBox});
    GameObject& faster = Make("Faster", Vector3f(10, 0, 0), {kTransform, kBody, kBox});
    GameObject& continuous = Make("Continuous", Vector3f(15, 0, 0), {kTransform, kBody, kBox});
    GameObject& discrete = Make("Discrete", Vector3f(20, 0, 0), {kTransform, kBody, kBox});
    Get<Rigidbody>(fast).SetCollisionDetectionMode(2);
    Get<Rigidbody>(faster).SetCollisionDetectionMode(2);
    Get<Rigidbody>(continuous).SetCollisionDetectionMode(1);
    auto filter = [&](GameObject& go) { return Get<BoxCollider>(go).GetShape()->getSimulationFilterData(); };
    const struct
    {
        const char* what;
        GameObject* first;
        GameObject* second;
        bool ccd;
    } cases[] = {
        {"static against static", &wall, &ground, false},
        {"mode 2 against mode 2", &fast, &faster, true},
        {"mode 2 against static", &fast, &wall, true},
        {"mode 1 against static", &continuous, &wall, true},
        {"mode 1 against mode 0", &continuous, &discrete, false},
        {"mode 0 against static", &discrete, &wall, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (bool swapped : {false, true})
        {
            uint32_t flags = 0;
            const physkit::FilterData a = filter(swapped ? *c.second : *c.first);
            const physkit::FilterData b = filter(swapped ? *c.first : *c.second);
            EXPECT_EQ(0u, Collider::CollisionFilterShader(0, a, 0, b, flags));
            EXPECT_EQ(c.ccd, (flags & 0x800u) != 0) << std::hex << flags;
            EXPECT_NE(0u, flags & 0x1u) << "solid pairs are solved";
        }
    }
}

// A handler of "OnCollisionStay" added to a static collider's game object raises its shape's report
// flags from 0x21400 to 0x21C00 on the same shape.
TEST_F(PhysicsTest, ReportFlagsRiseWithoutANewShape)
{
    GameObject& wall = Make("Wall", Vector3f(0, 0, 0), {kTransform, kBox});
    MessageRecorder& recorder = AddRecorder(wall, MaskOf(kOnCollisionEnterMessage));
    physkit::Shape* shape = Get<BoxCollider>(wall).GetShape();
    ASSERT_NE(nullptr, shape);
    EXPECT_EQ(0x21400u, shape->getSimulationFilterData().word0 & ~0xFFu);
    recorder.SetMask(MaskOf(kOnCollisionEnterMessage) | MaskOf(kOnCollisionStayMessage));
    EXPECT_EQ(shape, Get<BoxCollider>(wall).GetShape());
    EXPECT_EQ(0x21C00u, shape->getSimulationFilterData().word0 & ~0xFFu);
}

// A kinematic trigger moved by its Transform enters and leaves a static collider: a trigger takes
// part, so the pair is reported without the kinematic-static scene flag.
TEST_F(PhysicsTest, AKinematicTriggerEntersAndLeavesAStaticCollider)
{
    GameObject& wall = Make("Wall", Vector3f(0, 0, 0), {kTransform, kBox});
    AddRecorder(wall);
    GameObject& sensor = Make("Sensor", Vector3f(5, 0, 0), {kTransform, kBody, kSphere});
    Get<Rigidbody>(sensor).SetIsKinematic(true);
    Get<SphereCollider>(sensor).SetIsTrigger(true);
    AddRecorder(sensor);
    Step(2);
    EXPECT_TRUE(Messages("OnTriggerEnter").empty());
    TransformOf(sensor).SetPosition(Vector3f(0.5f, 0, 0));
    Step(2);
    const std::vector<RecordedMessage> enters = Messages("OnTriggerEnter");
    ASSERT_EQ(2u, enters.size()) << "both game objects hear of it";
    for (const RecordedMessage& enter : enters)
        EXPECT_EQ(enter.gameObject == "Wall" ? static_cast<Collider*>(&Get<SphereCollider>(sensor)) : &Get<BoxCollider>(wall), enter.argument)
            << enter.gameObject;
    EXPECT_TRUE(Messages("OnTriggerExit").empty());
    TransformOf(sensor).SetPosition(Vector3f(5, 0, 0));
    Step(2);
    EXPECT_EQ(2u, Messages("OnTriggerExit").size());
    EXPECT_EQ(2u, Messages("OnTriggerEnter").size());
}

// At 262143 kit shapes a collider is refused with the limit error and stays without shape.
TEST_F(PhysicsTest, TheShapeLimitRefusesNewColliders)
{
    PhysicsGlobals& globals = GetPhysicsGlobals();
    physkit::RigidStatic* holder = globals.physics->createRigidStatic(physkit::Pose{});
    ASSERT_NE(nullptr, holder);
    physkit::Material* material = globals.defaultMaterial;
    const physkit::Geometry box = physkit::Geometry::Box(0.5f, 0.5f, 0.5f);
    while (globals.physics->getNbShapes() < 262143)
        ASSERT_NE(nullptr, holder->createShape(box, &material, 1, physkit::kShapeSimulation));
    {
        LogMessageCapture log;
        GameObject& extra = Make("Extra", Vector3f(0, 0, 0), {kTransform, kBox});
        EXPECT_EQ(nullptr, Get<BoxCollider>(extra).GetShape());
        EXPECT_TRUE(Contains(log.messages, "You cannot have more than 262143 Colliders enabled in total"));
    }
    holder->release();
    GameObject& next = Make("Next", Vector3f(0, 0, 0), {kTransform, kBox});
    EXPECT_NE(nullptr, Get<BoxCollider>(next).GetShape());
}

// The manager's own cooker: made from the kit's foundation, or a warning when the kit is down.
TEST_F(PhysicsTest, TheManagerMakesItsFastCookerFromTheFoundation)
{
    PhysicsManager& manager = Manager();
    PhysicsManager* fresh = CreateObjectOfType<PhysicsManager>();
    EXPECT_NE(nullptr, fresh->GetFastCooker());
    DeleteEngineObject(fresh);
    PhysicsManager::CleanupClass();
    EXPECT_EQ(nullptr, manager.GetFastCooker());
    {
        LogMessageCapture log;
        PhysicsManager* orphan = CreateObjectOfType<PhysicsManager>();
        EXPECT_EQ(nullptr, orphan->GetFastCooker());
        EXPECT_TRUE(Contains(log.messages, "Could not initialize FastCooker because PxFoundation is null."));
        DeleteEngineObject(orphan);
    }
    PhysicsManager::InitializeClass();
    PhysicsManager::GetScene()->setSimulationEventCallback(&manager);
}
