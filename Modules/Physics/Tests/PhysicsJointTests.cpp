// Spring joints: defaults from the renderer's bounds, the settings and frames pushed to the kit
// joint, the connected body, and a joint that breaks under its body's weight.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Modules/Physics/PhysicsServices.h"
#include "Modules/Physics/Tests/PhysicsTestSupport.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Utilities/Tests/LogMessageCapture.h"

namespace physics_joint_tests
{

namespace
{
    const TypeRecord* kTransform = TYPEOF(Transform);
    const TypeRecord* kBody = TYPEOF(Rigidbody);
    const TypeRecord* kSpring = TYPEOF(SpringJoint);

    // Looks for the text anywhere inside a message, so a test can name just the part it cares
    // about. An empty list gives false.
    bool Contains(const std::vector<std::string>& messages, const std::string& text)
    {
        for (const std::string& message : messages)
            if (message.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Compares w with +1, so the negated quaternion (0, 0, 0, -1), which is the same rotation,
    // does not count as identity here. A NaN component fails too.
    bool IsIdentity(const physkit::Quat& q) { return std::fabs(q.x) < 1e-6f && std::fabs(q.y) < 1e-6f && std::fabs(q.z) < 1e-6f && std::fabs(q.w - 1) < 1e-6f; }

    // Reports the same box for whatever object is asked about. Its top is at centre 1 plus extent
    // 2, so y = 3, which is the anchor height the test expects.
    bool BoundsOfTallRenderer(GameObject&, AABB& bounds)
    {
        bounds.m_Center = Vector3f(0, 1, 0);
        bounds.m_Extent = Vector3f(1, 2, 1);
        return true;
    }

    // Swaps one physics service for as long as the object lives. The member initializer copies the
    // installed services before the constructor body replaces them, and the destructor puts them
    // back, also when a failed ASSERT leaves the test early.
    struct RendererBoundsDouble
    {
        PhysicsServices saved = GetPhysicsServices();
        RendererBoundsDouble()
        {
            // Works on a copy of the whole set, so the other services stay as they were.
            PhysicsServices services = saved;
            services.calculateLocalRendererBounds = &BoundsOfTallRenderer;
            InstallPhysicsServices(services);
        }
        ~RendererBoundsDouble() { InstallPhysicsServices(saved); }
    };
}

TEST_F(PhysicsTest, ASpringJointAnchorsOnTopOfTheRendererBounds)
{
    // Made before the bounds double is installed: this object has no renderer, and its anchor
    // stays at the origin.
    GameObject& plain = Make("Plain", Vector3f(0, 0, 0), {kTransform, kBody, kSpring});
    Get<SpringJoint>(plain).Reset();
    EXPECT_EQ(Vector3f(0, 0, 0), Get<SpringJoint>(plain).GetAnchor());
    {
        RendererBoundsDouble renderer;
        GameObject& tall = Make("Tall", Vector3f(0, 0, 0), {kTransform, kBody, kSpring});
        SpringJoint& joint = Get<SpringJoint>(tall);
        // Reset is what asks for the renderer's bounds, so it must run while the double is
        // installed.
        joint.Reset();
        EXPECT_EQ(Vector3f(0, 3, 0), joint.GetAnchor());
        EXPECT_EQ(Vector3f(1, 0, 0), joint.GetAxis());
        EXPECT_FLOAT_EQ(10.0f, joint.GetSpring());
        EXPECT_FLOAT_EQ(0.2f, joint.GetDamper());
        EXPECT_FLOAT_EQ(0.025f, joint.GetTolerance());
    }
}

TEST_F(PhysicsTest, TheKitJointGetsThresholdsFramesAndOrderedDistances)
{
    GameObject& go = Make("Hanging", Vector3f(1, 2, 3), {kTransform, kBody, kSpring});
    SpringJoint& joint = Get<SpringJoint>(go);
    joint.Reset();
    // The frames are computed when the kit joint is made, here at the object's place.
    joint.DestroyKitJoint();
    // Makes the kit joint again from the present fields and the object's place at (1, 2, 3).
    joint.Create();
    physkit::DistanceJoint* kit = joint.GetKitJoint();
    ASSERT_NE(nullptr, kit);
    EXPECT_EQ(&joint, kit->userData);

    // Infinite thresholds reach the kit as the largest float.
    float force = 0, torque = 0;
    kit->getBreakForce(force, torque);
    EXPECT_EQ(3.4028235e38f, force);
    EXPECT_EQ(3.4028235e38f, torque);

    // Default anchor and axis: identity frames; without a connected body frame 1 sits at the world
    // point of the own anchor, which the connected anchor then holds.
    EXPECT_FALSE(joint.AreAnchorsDirty());
    EXPECT_TRUE(IsIdentity(kit->getLocalPose(0).q));
    EXPECT_TRUE(IsIdentity(kit->getLocalPose(1).q));
    const physkit::Vec3 p1 = kit->getLocalPose(1).p;
    EXPECT_EQ(Vector3f(1, 2, 3), Vector3f(p1.x, p1.y, p1.z));
    EXPECT_EQ(Vector3f(1, 2, 3), joint.GetConnectedAnchor());
    physkit::RigidActor* actors[2];
    kit->getActors(actors[0], actors[1]);
    EXPECT_EQ(Get<Rigidbody>(go).GetActor(), actors[0]);
    // With no connected body the second actor is null, and the joint holds its body to a fixed
    // place in the world.
    EXPECT_EQ(nullptr, actors[1]);
    EXPECT_EQ(uint32_t(physkit::kDistanceMaxEnabled | physkit::kDistanceMinEnabled | physkit::kDistanceSpringEnabled),
              kit->getDistanceJointFlags());

    // A zero axis counts as (1, 0, 0).
    joint.SetAxis(Vector3f(0, 0, 0));
    EXPECT_TRUE(IsIdentity(kit->getLocalPose(0).q));
    // The same kit pointer shows the turned frame, so the setter has to update the living kit
    // joint and not just the stored axis.
    joint.SetAxis(Vector3f(0, 0, 1));
    EXPECT_FALSE(IsIdentity(kit->getLocalPose(0).q));

    // A negative maximum is 0; the kit gets the smaller stored distance as its minimum.
    joint.SetMaxDistance(5);
    EXPECT_FLOAT_EQ(0.0f, kit->getMinDistance());
    EXPECT_FLOAT_EQ(5.0f, kit->getMaxDistance());
    joint.SetMaxDistance(-1);
    EXPECT_FLOAT_EQ(0.0f, joint.GetMaxDistance());
    EXPECT_FLOAT_EQ(0.0f, kit->getMinDistance());
    EXPECT_FLOAT_EQ(0.0f, kit->getMaxDistance());

    joint.SetSpring(-3);
    EXPECT_FLOAT_EQ(0.0f, joint.GetSpring());
    EXPECT_FLOAT_EQ(0.0f, kit->getStiffness());
    joint.SetDamper(std::numeric_limits<float>::infinity());
    // Infinity is clamped to the float just below the largest one, unlike the break thresholds
    // above, which reach the kit as the largest float itself. The comparison is exact, so the two
    // limits can't be exchanged.
    EXPECT_EQ(3.40282326e38f, joint.GetDamper());
}

TEST_F(PhysicsTest, AJointCannotConnectItsOwnBody)
{
    GameObject& other = Make("Other", Vector3f(0, 5, 0), {kTransform, kBody});
    GameObject& go = Make("Own", Vector3f(0, 0, 0), {kTransform, kBody, kSpring});
    SpringJoint& joint = Get<SpringJoint>(go);
    joint.Reset();
    // The body is named by instance ID, and the change has to reach the kit joint without a call
    // to Create.
    joint.SetConnectedBody(Get<Rigidbody>(other).GetInstanceID());
    physkit::DistanceJoint* kit = joint.GetKitJoint();
    ASSERT_NE(nullptr, kit);
    physkit::RigidActor* actors[2];
    kit->getActors(actors[0], actors[1]);
    EXPECT_EQ(Get<Rigidbody>(other).GetActor(), actors[1]);

    LogMessageCapture log;
    joint.SetConnectedBody(Get<Rigidbody>(go).GetInstanceID());
    EXPECT_TRUE(Contains(log.messages, "A joint can't connect the body to itself."));
    // The refused call keeps the earlier connection: the ID still names the other body, and a kit
    // joint still exists.
    EXPECT_EQ(Get<Rigidbody>(other).GetInstanceID(), joint.GetConnectedBody());
    EXPECT_NE(nullptr, joint.GetKitJoint());

    joint.SetConnectedBody(0);
    EXPECT_EQ(0, joint.GetConnectedBody());
    // Fetched afresh, so the check holds whether or not the change of body made a new kit joint.
    // An ID of 0 means no body, which gives a null second actor.
    kit = joint.GetKitJoint();
    kit->getActors(actors[0], actors[1]);
    EXPECT_EQ(nullptr, actors[1]);
}

TEST_F(PhysicsTest, AJointWithoutItsRigidbodyMakesNoKitJoint)
{
    GameObject& go = Make("Bodiless", Vector3f(0, 0, 0), {kTransform, kBody, kSpring});
    SpringJoint& joint = Get<SpringJoint>(go);
    joint.Reset();
    // The kit joint goes first, so a null pointer after Create shows that none was made, not that
    // an old one was dropped.
    joint.DestroyKitJoint();
    ASSERT_TRUE(DestroyObjectChecked(&Get<Rigidbody>(go), true));
    // Capture starts after the body is destroyed, so the message found below comes from Create.
    LogMessageCapture log;
    joint.Create();
    EXPECT_EQ(nullptr, joint.GetKitJoint());
    EXPECT_TRUE(Contains(log.messages, "'Bodiless' has no Rigidbody"));
}

TEST_F(PhysicsTest, ASpringJointBreaksUnderItsBodysWeight)
{
    GameObject& go = Make("Weight", Vector3f(0, 0, 0), {kTransform, kBody, kSpring});
    AddRecorder(go);
    SpringJoint& joint = Get<SpringJoint>(go);
    joint.Reset();
    joint.SetSpring(1000);
    joint.SetBreakForce(5);  // the body weighs 9.81
    // Reading the threshold from the kit shows that the setter passed 5 on to the living joint
    // before any step runs.
    physkit::DistanceJoint* kit = joint.GetKitJoint();
    ASSERT_NE(nullptr, kit);
    float force = 0, torque = 0;
    kit->getBreakForce(force, torque);
    EXPECT_FLOAT_EQ(5.0f, force);

    // The ID is taken while the joint is alive. Breaking destroys the joint, so the reference must
    // not be used after the loop.
    const int32_t id = joint.GetInstanceID();
    // Stops at the first break message, so the checks below see the state right after the breaking
    // step. The limit of 50 keeps a joint that never breaks from looping on.
    for (int i = 0; i < 50 && Messages("OnJointBreak").empty(); ++i)
        Step();
    const std::vector<RecordedMessage> breaks = Messages("OnJointBreak");
    ASSERT_EQ(1u, breaks.size());
    EXPECT_EQ("Weight", breaks[0].gameObject);
    // The message carries the force that broke the joint, which has to be above the threshold of
    // 5.
    EXPECT_GT(breaks[0].value, 5.0f);
    // The handler did nothing, and the joint is gone after the step all the same.
    EXPECT_EQ(nullptr, static_cast<Object*>(PPtr<Object>(id)));
    EXPECT_EQ(nullptr, go.QueryComponent<SpringJoint>());
    // Further steps must not report the same break again.
    Step(3);
    EXPECT_EQ(1u, Messages("OnJointBreak").size());
}

TEST_F(PhysicsTest, SettersOnABrokenJointChangeOnlyTheFields)
{
    GameObject& go = Make("Broken", Vector3f(0, 0, 0), {kTransform, kBody, kSpring});
    SpringJoint& joint = Get<SpringJoint>(go);
    joint.Reset();
    joint.SetSpring(1000);
    joint.SetBreakForce(5);
    physkit::DistanceJoint* kit = joint.GetKitJoint();
    ASSERT_NE(nullptr, kit);
    // Marked broken by the kit, not yet processed by the manager.
    kit->setConstraintFlag(physkit::kConstraintBroken, true);
    // The flag is set on the kit joint directly and no step follows, so the engine's joint still
    // holds a kit joint that is already broken.
    ASSERT_TRUE(joint.IsKitJointBroken());
    joint.SetSpring(42);
    EXPECT_FLOAT_EQ(42.0f, joint.GetSpring());
    // The broken kit joint keeps the stiffness it had, 1000, while the field already reads 42.
    EXPECT_FLOAT_EQ(1000.0f, kit->getStiffness());
    // A new Create replaces the broken kit joint.
    joint.Create();
    // From here on the test asks the joint for its kit joint, since the pointer kept above belongs
    // to the replaced one.
    ASSERT_NE(nullptr, joint.GetKitJoint());
    EXPECT_FALSE(joint.IsKitJointBroken());
    // The value set while the joint was broken is not lost: Create builds the new kit joint from
    // the fields.
    EXPECT_FLOAT_EQ(42.0f, joint.GetKitJoint()->getStiffness());
}

}

namespace physics_joint_tests
{
// The managed physics API reaches the engine through these calls, by their full names.
TEST_F(PhysicsTest, ThePhysicsScriptCallsAreRegisteredByFullName)
{
    // The lookups below search what this call registers, so it has to come first.
    RegisterExportInternalCalls();
    const char* kCalls[] = {
        "VeltoEngine.Physics::INTERNAL_CALL_RaycastAll",        "VeltoEngine.Physics::INTERNAL_CALL_OverlapSphere",
        "VeltoEngine.Physics::INTERNAL_CALL_Internal_Raycast",  "VeltoEngine.Physics::INTERNAL_CALL_Internal_RaycastTest",
        "VeltoEngine.Rigidbody::INTERNAL_set_velocity",         "VeltoEngine.Rigidbody::INTERNAL_get_angularVelocity",
        "VeltoEngine.Rigidbody::INTERNAL_set_angularVelocity",  "VeltoEngine.Rigidbody::get_drag",
        "VeltoEngine.Rigidbody::set_drag",                      "VeltoEngine.Rigidbody::get_angularDrag",
        "VeltoEngine.Rigidbody::set_angularDrag",               "VeltoEngine.Rigidbody::get_isKinematic",
        "VeltoEngine.Rigidbody::set_isKinematic",               "VeltoEngine.Rigidbody::INTERNAL_CALL_AddRelativeTorque",
        "VeltoEngine.Rigidbody::set_maxAngularVelocity",        "VeltoEngine.Joint::get_connectedBody",
        "VeltoEngine.Joint::set_connectedBody",                 "VeltoEngine.Joint::INTERNAL_set_anchor",
        "VeltoEngine.SpringJoint::set_spring",                  "VeltoEngine.SpringJoint::set_damper",
        "VeltoEngine.SpringJoint::set_maxDistance",             "VeltoEngine.Collider::get_enabled",
        "VeltoEngine.Collider::set_enabled",                    "VeltoEngine.Collider::get_attachedRigidbody",
    };
    // Guards the list itself: a forgotten comma would join two neighbouring literals into one name
    // and leave 23 entries. Adding a name means raising the number.
    static_assert(std::size(kCalls) == 24);
    // EXPECT rather than ASSERT, so one run lists all the names that are not registered.
    for (const char* name : kCalls)
        EXPECT_NE(nullptr, managed::LookupInternalCall(name)) << name;
}
}

namespace physics_joint_tests
{
// Two overlapping boxes joined by a joint that pulls on neither (no spring, no damper): they touch,
// push apart and hear of it only while the joint lets its bodies collide.
TEST_F(PhysicsTest, JoinedBodiesCollideOnlyWhenTheJointLetsThem)
{
    enum class Mode
    {
        kEnabled,       // collision on from the start
        kEnabledLater,  // off for a while, then switched on
        kJointRemoved,  // off for a while, then the joint is destroyed
    };
    const Mode modes[] = {Mode::kEnabled, Mode::kEnabledLater, Mode::kJointRemoved};
    float x = 0;
    for (Mode mode : modes)
    {
        SCOPED_TRACE(int(mode));
        // The three modes share one test and one message log. Without clearing it, the count of
        // two messages below would include those of the mode before.
        MessageRecorder::Log().clear();
        GameObject& a = Make("A", Vector3f(x, 0, 0), {kTransform, kBody, TYPEOF(BoxCollider), kSpring});
        GameObject& b = Make("B", Vector3f(x + 0.5f, 0, 0), {kTransform, kBody, TYPEOF(BoxCollider)});
        // The pairs of earlier modes stay in the scene, so each new pair stands 100 further along
        // x, out of their reach.
        x += 100;
        for (GameObject* go : {&a, &b})
        {
            // Without gravity, and with a joint that pulls on neither box, a change of the gap can
            // only come from the boxes' contact.
            Get<Rigidbody>(*go).SetUseGravity(false);
            AddRecorder(*go, MaskOf(kOnCollisionEnterMessage));
        }
        SpringJoint& joint = Get<SpringJoint>(a);
        joint.Reset();
        joint.SetSpring(0);
        joint.SetDamper(0);
        // Set before the first step, so in the first mode the overlap is a contact from the start,
        // and in the other two it is held back from the start.
        joint.SetEnableCollision(mode == Mode::kEnabled);
        joint.SetConnectedBody(Get<Rigidbody>(b).GetInstanceID());
        ASSERT_NE(nullptr, joint.GetKitJoint());
        // Captures by reference and reads the positions anew at each call, so the same lambda
        // serves before and after the steps.
        auto gap = [&] { return TransformOf(b).GetPosition().x - TransformOf(a).GetPosition().x; };

        if (mode != Mode::kEnabled)
        {
            Step(10);
            EXPECT_NEAR(0.5f, gap(), 1e-4f) << "the joined boxes pushed each other";
            EXPECT_TRUE(Messages("OnCollisionEnter").empty());
            // Neither box has moved since the start, so the change to the joint alone has to bring
            // their contact to life. In the removal case the joint reference is dead after this
            // and is not used again.
            if (mode == Mode::kEnabledLater)
                joint.SetEnableCollision(true);
            else
                ASSERT_TRUE(DestroyObjectChecked(&joint, true));
        }
        Step(30);
        EXPECT_GT(gap(), 0.9f) << "the boxes did not push apart";
        const std::vector<RecordedMessage> enters = Messages("OnCollisionEnter");
        // One message for each box, and the next check makes sure that they come from two
        // different objects. In the later modes none came before the switch, so both belong to
        // these last 30 steps.
        ASSERT_EQ(2u, enters.size());
        EXPECT_NE(enters[0].gameObject, enters[1].gameObject);
    }
}

// A joint pulling two equal bodies together moves each by its inverse mass times the joint's scale
// for it: the same impulse on both, so their speeds stand as the scales; a scale of 0 leaves the
// body where it is.
TEST_F(PhysicsTest, MassScalesShareAJointsPullBetweenItsBodies)
{
    struct Case
    {
        float own, connected;
    };
    // Equal scales, each side held still in turn, and two uneven pairs. With {3, 1} the first body
    // should move three times as fast as the second, with {0.5, 2} a quarter as fast.
    const Case cases[] = {{1, 1}, {0, 1}, {1, 0}, {3, 1}, {0.5f, 2}};
    float x = 0;
    for (const Case& scales : cases)
    {
        SCOPED_TRACE(testing::Message() << scales.own << " " << scales.connected);
        GameObject& own = Make("Own", Vector3f(x, 0, 0), {kTransform, kBody, kSpring});
        GameObject& other = Make("Other", Vector3f(x + 3, 0, 0), {kTransform, kBody});
        x += 100;
        Get<Rigidbody>(own).SetUseGravity(false);
        Get<Rigidbody>(other).SetUseGravity(false);
        SpringJoint& joint = Get<SpringJoint>(own);
        joint.Reset();
        // The anchors at the two centres, 3 apart, held within 1 by a stiff spring.
        joint.SetAutoConfigureConnectedAnchor(false);
        // The other body's own centre. The centres are 3 apart and the limit is 1, so the spring
        // starts stretched by 2, and it pulls through both centres without turning the bodies.
        joint.SetConnectedAnchor(Vector3f(0, 0, 0));
        joint.SetSpring(1000);
        joint.SetMaxDistance(1);
        joint.SetMassScale(scales.own);
        joint.SetConnectedMassScale(scales.connected);
        joint.SetConnectedBody(Get<Rigidbody>(other).GetInstanceID());
        ASSERT_NE(nullptr, joint.GetKitJoint());
        // The joint's own scale goes to the kit's side 0 and the connected one to side 1, the same
        // order as the kit's actors.
        EXPECT_FLOAT_EQ(scales.own, joint.GetKitJoint()->getInvMassScale0());
        EXPECT_FLOAT_EQ(scales.connected, joint.GetKitJoint()->getInvMassScale1());

        // One step from rest: the velocities read next are the shares of that single pull.
        Step();
        const Vector3f v0 = Get<Rigidbody>(own).GetVelocity();
        const Vector3f v1 = Get<Rigidbody>(other).GetVelocity();
        // The first body is drawn towards +x and the second towards -x. Zero is allowed because a
        // scale of 0 leaves its body at rest.
        EXPECT_GE(v0.x, 0.0f);
        EXPECT_LE(v1.x, 0.0f);
        // Needed beside the ratio check below, which two bodies at rest would also pass.
        EXPECT_GT(std::max(v0.x, -v1.x), 1.0f) << "the joint did not pull";
        // Compares the ratio by cross-multiplying, so a scale of 0 causes no division. For {3, 1},
        // v0 times 1 should equal -v1 times 3; for {0, 1} both sides are 0. The tolerance grows
        // with the faster body's speed.
        EXPECT_NEAR(v0.x * scales.connected, -v1.x * scales.own, 1e-3f * std::max(v0.x, -v1.x));
    }
}

// The kit takes only scales a solver can use.
TEST_F(PhysicsTest, TheKitJointRefusesUnusableMassScales)
{
    GameObject& go = Make("Scaled", Vector3f(0, 0, 0), {kTransform, kBody, kSpring});
    SpringJoint& joint = Get<SpringJoint>(go);
    joint.Reset();
    physkit::DistanceJoint* kit = joint.GetKitJoint();
    ASSERT_NE(nullptr, kit);
    // A valid value for the kit to keep, so a refused one shows as an unchanged 2.
    joint.SetMassScale(2);
    for (float bad : {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        // A new capture for each value, so a message from an earlier round can't satisfy the
        // check.
        LogMessageCapture log;
        // Calls the kit's setter directly, so the refusal tested is the kit's own and not one made
        // by the engine's joint.
        kit->setInvMassScale0(bad);
        EXPECT_FLOAT_EQ(2.0f, kit->getInvMassScale0());
        EXPECT_TRUE(Contains(log.messages, "setInvMassScale0: the scale is not valid")) << bad;
    }
}
}
