// The physics module as other subsystems see it through IPhysics: collider shapes and lists, body
// states, gravity, box overlaps and the transform auto-sync switch.
#include <algorithm>
#include <cmath>

#include "Modules/Physics/PhysicsScripting.h"
#include "Modules/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/PhysicsModuleInterface.h"
#include "Runtime/Transform/TransformHierarchyOps.h"

namespace physics_module_interface_tests
{

namespace
{
    const TypeRecord* kTransform = TYPEOF(Transform);
    const TypeRecord* kBody = TYPEOF(Rigidbody);
    const TypeRecord* kBox = TYPEOF(BoxCollider);
    const TypeRecord* kSphere = TYPEOF(SphereCollider);
    const TypeRecord* kCapsule = TYPEOF(CapsuleCollider);

    // Takes the quaternion in the order x, y, z, w that the interface's float arrays use. The
    // tests turn a shape's own Y axis with it to see where that points in the world.
    Vector3f Rotate(const float q[4], const Vector3f& v) { return RotateVectorByQuat(Quaternionf(q[0], q[1], q[2], q[3]), v); }

    // Stores what the overlap reports, in the order of the calls. The pointers stay owned by their
    // game objects.
    class Gathered : public PhysicsOverlapCallback
    {
    public:
        std::vector<Object*> colliders;
        void Process(Object* collider) override { colliders.push_back(collider); }
    };
}

TEST_F(PhysicsTest, TheModuleDescribesBoxSphereAndCapsuleShapes)
{
    IPhysics* physics = GetIPhysics();
    ASSERT_NE(nullptr, physics);
    GameObject& go = Make("Shapes", Vector3f(1, 2, 3), {kTransform, kBox, kSphere, kCapsule});
    // X alone is stretched, so every description has to show which axes it takes the scale from.
    TransformOf(go).SetLocalScale(Vector3f(2, 1, 1));
    Get<BoxCollider>(go).SetCenter(Vector3f(0, 1, 0));
    Get<SphereCollider>(go).SetRadius(0.5f);
    CapsuleCollider& capsule = Get<CapsuleCollider>(go);
    capsule.SetRadius(0.5f);
    capsule.SetHeight(2);
    capsule.SetDirection(0);

    ColliderShapeDescription box;
    ASSERT_TRUE(physics->DescribeColliderShape(Get<BoxCollider>(go), box));
    EXPECT_EQ(kColliderShapeBox, box.kind);
    // The object's y of 2 plus the local centre's 1, with a Y scale of 1.
    EXPECT_FLOAT_EQ(3.0f, box.centre[1]);
    EXPECT_FLOAT_EQ(2.0f, box.size[0]);
    EXPECT_FLOAT_EQ(1.0f, box.size[1]);

    ColliderShapeDescription sphere;
    ASSERT_TRUE(physics->DescribeColliderShape(Get<SphereCollider>(go), sphere));
    EXPECT_EQ(kColliderShapeSphere, sphere.kind);
    for (float size : sphere.size)
        EXPECT_FLOAT_EQ(2.0f, size);  // 2 x radius x the largest scale

    // A capsule along X: height 2 scaled by 2, radius 0.5 (scale 1 across): Y of the shape is world X.
    ColliderShapeDescription described;
    ASSERT_TRUE(physics->DescribeColliderShape(capsule, described));
    EXPECT_EQ(kColliderShapeCapsule, described.kind);
    // The width across: twice the radius of 0.5, times the scale of 1 on the axes beside X.
    EXPECT_FLOAT_EQ(1.0f, described.size[0]);
    EXPECT_FLOAT_EQ(4.0f, described.size[1]);
    const Vector3f axis = Rotate(described.rotation, Vector3f(0, 1, 0));
    EXPECT_NEAR(1.0f, axis.x, 1e-5f);
    EXPECT_NEAR(0.0f, axis.y, 1e-5f);
    // Direction 2 is Z, so the same shape-space Y axis must now come out along world Z.
    capsule.SetDirection(2);
    ASSERT_TRUE(physics->DescribeColliderShape(capsule, described));
    EXPECT_NEAR(1.0f, Rotate(described.rotation, Vector3f(0, 1, 0)).z, 1e-5f);

    // A Transform is an object but no collider; the call answers false instead of filling in a
    // shape.
    EXPECT_FALSE(physics->DescribeColliderShape(TransformOf(go), described));
}

TEST_F(PhysicsTest, TheModuleCollectsCollidersOfAHierarchy)
{
    IPhysics* physics = GetIPhysics();
    GameObject& root = Make("Root", Vector3f(0, 0, 0), {kTransform, kBox, kSphere});
    GameObject& child = Make("Child", Vector3f(0, 0, 0), {kTransform, kSphere});
    GameObject& hidden = Make("Hidden", Vector3f(0, 0, 0), {kTransform, kBox});
    ASSERT_TRUE(SetParent(TransformOf(child), &TransformOf(root), 0));
    ASSERT_TRUE(SetParent(TransformOf(hidden), &TransformOf(child), 0));
    // Deactivates the grandchild alone. The hierarchy then holds an active sphere on the root and
    // one on the child, a box on an inactive object, and the root's box, which is disabled just
    // below.
    hidden.SetActive(false);
    Get<BoxCollider>(root).SetEnabled(false);

    struct Case
    {
        int includeInactive, includeDisabled;
        size_t count;
    };
    // The two spheres are found in every case and each option adds one box, up to four. The case
    // {2, 2} must give 2 again: the lowest bit of an option is what counts, not whether it is
    // non-zero.
    for (const Case& c : {Case{0, 0, 2}, Case{1, 0, 3}, Case{0, 1, 3}, Case{1, 1, 4}, Case{2, 2, 2}})
    {
        std::vector<Object*> colliders;
        physics->CollectColliders(root, c.includeInactive, c.includeDisabled, colliders);
        EXPECT_EQ(c.count, colliders.size()) << c.includeInactive << " " << c.includeDisabled;
        if ((c.includeDisabled & 1) == 0)
            EXPECT_EQ(colliders.end(), std::find(colliders.begin(), colliders.end(), &Get<BoxCollider>(root)));
    }
}

TEST_F(PhysicsTest, TheModuleReadsAndWritesBodiesAndSettings)
{
    IPhysics* physics = GetIPhysics();
    GameObject& go = Make("Body", Vector3f(0, 0, 0), {kTransform, kBody, kBox});
    Rigidbody& body = Get<Rigidbody>(go);
    RigidbodyState state;
    state.position[1] = 4;
    // Sine and cosine of 45 degrees in z and w: a quarter turn about Z.
    state.rotation[2] = 0.70710678f;
    state.rotation[3] = 0.70710678f;
    state.velocity[0] = 3;
    state.angularVelocity[2] = 1;
    physics->SetRigidbodyState(body, state);
    RigidbodyState read;
    physics->GetRigidbodyState(body, read);
    EXPECT_FLOAT_EQ(4.0f, read.position[1]);
    // A quaternion and its negative are the same rotation, so the sign may come back either way.
    EXPECT_NEAR(0.70710678f, std::fabs(read.rotation[2]), 1e-5f);
    EXPECT_FLOAT_EQ(3.0f, read.velocity[0]);
    EXPECT_FLOAT_EQ(1.0f, read.angularVelocity[2]);
    float velocity[3];
    ASSERT_TRUE(physics->GetRigidbodyVelocity(body, velocity));
    EXPECT_FLOAT_EQ(3.0f, velocity[0]);
    EXPECT_FALSE(physics->GetRigidbodyVelocity(TransformOf(go), velocity));

    EXPECT_FALSE(physics->IsRigidbodyKinematic(body));
    body.SetIsKinematic(true);
    EXPECT_TRUE(physics->IsRigidbodyKinematic(body));
    float gravity[3];
    physics->GetGravity(gravity);
    EXPECT_FLOAT_EQ(Manager().GetGravity().y, gravity[1]);
    // The collider was given no material, which reads as ID 0.
    EXPECT_EQ(0, physics->GetColliderMaterialID(Get<BoxCollider>(go)));

    physics->SetAutoSyncTransforms(false);
    EXPECT_FALSE(physics->GetAutoSyncTransforms());
    // The switch is read from the manager as well, to show that the interface changes the
    // manager's own setting.
    EXPECT_FALSE(Manager().GetAutoSyncTransforms());
    physics->SetAutoSyncTransforms(true);
    EXPECT_TRUE(physics->GetAutoSyncTransforms());

    // The box overlap: every collider inside goes to the callback.
    GameObject& capsule = Make("Capsule", Vector3f(0, 0, 0), {kTransform, kCapsule});
    physics->SetCapsuleHeight(Get<CapsuleCollider>(capsule), 5);
    EXPECT_FLOAT_EQ(5.0f, Get<CapsuleCollider>(capsule).GetHeight());
    Gathered gathered;
    // A height of 5 puts the capsule's top at 2.5, so a small box from y = 2.1 to 2.3 lies inside
    // its upper end. The body made earlier was moved to y = 4, and its box is out of reach.
    const float centre[3] = {0, 2.2f, 0}, half[3] = {0.1f, 0.1f, 0.1f}, rotation[4] = {0, 0, 0, 1};
    physics->OverlapBox(centre, half, rotation, -1, 0, gathered);
    ASSERT_EQ(1u, gathered.colliders.size());
    EXPECT_EQ(&Get<CapsuleCollider>(capsule), gathered.colliders[0]);
}
}  // namespace physics_module_interface_tests

namespace physics_module_interface_tests
{
// The module object is in its slot from the module's start-up to its clean-up.
TEST_F(PhysicsTest, TheModuleStartUpAndCleanUpFillAndEmptyTheSlot)
{
    IPhysics* started = GetIPhysics();
    ASSERT_NE(nullptr, started);
    DestroyPhysicsModule();
    EXPECT_EQ(nullptr, GetIPhysics());
    // Started again because other tests reach the module through this slot. The pointer from
    // before the clean-up is not used any more, and the new object may have any address, so the
    // check is just for non-null.
    CreatePhysicsModule();
    EXPECT_NE(nullptr, GetIPhysics());
}
}
