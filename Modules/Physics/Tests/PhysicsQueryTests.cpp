// The engine's scene queries over colliders built in code: rays, all hits, overlaps, their layer and
// trigger filters, and the ray-cast interface the rest of the engine calls.
#include "Modules/Physics/PhysicsModule.h"
#include "Runtime/Geometry/Intersection.h"
#include <cmath>
#include <limits>
#include <thread>

#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/Tests/PhysicsTestSupport.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/RaycastInterface.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Transform/TransformHierarchyOps.h"

namespace physics_query_tests
{

namespace
{
    // Checks the physics scene queries by placing unit boxes and a sphere at known x positions and
    // comparing hits with distances worked out by hand. The fixture builds the colliders and hands
    // out the manager's query object. Tests go in through that object, the ray-cast interface or
    // the managed entry points, and compare collider IDs, pointers or game objects. Apart from the
    // fixture's own state, what tests can share is the manager's trigger setting, which teardown
    // puts back. No test here runs a simulation step, so each query has to pick up transform,
    // layer and component changes by itself.
    const TypeRecord* kTransform = TYPEOF(Transform);
    const TypeRecord* kBody = TYPEOF(Rigidbody);
    const TypeRecord* kBox = TYPEOF(BoxCollider);
    const TypeRecord* kSphere = TYPEOF(SphereCollider);
    // As a ray length this means no limit.
    const float kInfinity = std::numeric_limits<float>::infinity();
    const Vector3f kRight(1, 0, 0);

    // Fixture for the queries. Boxes keep their default size, so a box at x = 5 has its near face
    // at 4.5; the expected distances rest on that half extent of 0.5.
    class QueryTest : public PhysicsTest
    {
    protected:
        void TearDown() override
        {
            // Tests switch this setting on the manager itself, so it is put back to true before
            // the base class tears down; otherwise a false could carry over into a later test.
            Manager().SetQueriesHitTriggers(true);
            PhysicsTest::TearDown();
        }
        PhysicsQuery& Query() { return Manager().GetPhysicsQuery(); }
        GameObject& Box(const char* name, const Vector3f& position, bool trigger = false)
        {
            GameObject& go = Make(name, position, {kTransform, kBox});
            if (trigger)
                Get<BoxCollider>(go).SetIsTrigger(true);
            return go;
        }
        // Hits carry an instance ID, not a pointer, so expectations compare IDs. The lookup asks
        // for the base Collider, which finds boxes and spheres alike; the result is dereferenced
        // unchecked, so the object must have a collider.
        int IDOf(GameObject& go) { return go.QueryComponent<Collider>()->GetInstanceID(); }
    };

    // Keeps the colliders in the order the query reports them and ignores the hit details. The
    // pointers are not owned and hold only while the colliders live.
    class Recorded : public PhysicsQuery::OverlapCallback
    {
    public:
        std::vector<Collider*> colliders;
        void Process(Collider* collider, const physkit::QueryHit&) override { colliders.push_back(collider); }
    };
}

TEST_F(QueryTest, ARayReportsTheNearestColliderButNotOneItStartsIn)
{
    GameObject& start = Box("Start", Vector3f(0, 0, 0));
    GameObject& wall = Box("Wall", Vector3f(5, 0, 0));
    RaycastHit hit;
    // The mask -1 has every bit set and so admits every layer; the 0 after it is the trigger
    // policy.
    ASSERT_TRUE(Query().Raycast(Vector3f(0, 0, 0), kRight, hit, -1, 0, kInfinity));
    EXPECT_EQ(IDOf(wall), hit.collider);
    EXPECT_NE(IDOf(start), hit.collider);
    EXPECT_NEAR(4.5f, hit.distance, 1e-5f);
    EXPECT_NEAR(4.5f, hit.point[0], 1e-5f);
    EXPECT_NEAR(-1.0f, hit.normal[0], 1e-5f);
    EXPECT_EQ(0xFFFFFFFFu, hit.faceID);
    EXPECT_TRUE(Query().RaycastTest(Vector3f(0, 0, 0), kRight, -1, 0, kInfinity));
    // The wall's near face is at 4.5, so a ray of length 4 ends short of it.
    EXPECT_FALSE(Query().RaycastTest(Vector3f(0, 0, 0), kRight, -1, 0, 4.0f));
    RaycastHit none;
    // Backwards there is only the box the ray starts in, which does not count, so the hit keeps
    // collider ID 0.
    EXPECT_FALSE(Query().Raycast(Vector3f(0, 0, 0), Vector3f(-1, 0, 0), none, -1, 0, kInfinity));
    EXPECT_EQ(0, none.collider);
}

TEST_F(QueryTest, TriggerPoliciesAndLayerMasksChooseTheColliders)
{
    GameObject& trigger = Box("Trigger", Vector3f(3, 0, 0), true);
    GameObject& solid = Box("Solid", Vector3f(6, 0, 0));
    Manager().SetQueriesHitTriggers(false);
    struct Case
    {
        int policy;
        bool settingsHitTriggers;
        bool expectTrigger;
    };
    // Policy 0 follows the manager's setting, 1 leaves triggers out even when the setting is true,
    // and 2 takes them even when it is false. The values 3 and -1 lie outside that range and are
    // expected to answer as 0 does under the same setting. The trigger at 3 stands before the
    // solid box at 6, so the nearest hit shows whether triggers counted.
    const Case cases[] = {{0, false, false}, {0, true, true}, {1, true, false}, {2, false, true}, {3, false, false}, {-1, true, true}};
    for (const Case& c : cases)
    {
        Manager().SetQueriesHitTriggers(c.settingsHitTriggers);
        RaycastHit hit;
        ASSERT_TRUE(Query().Raycast(Vector3f(0, 0, 0), kRight, hit, -1, c.policy, kInfinity)) << c.policy;
        EXPECT_EQ(IDOf(c.expectTrigger ? trigger : solid), hit.collider) << "policy " << c.policy;
    }
    // The layer mask: the solid box moves to layer 4, which the mask leaves out.
    Manager().SetQueriesHitTriggers(false);
    solid.SetLayer(4);
    RaycastHit hit;
    // The trigger's layer is still in this mask, so only the false setting under policy 0 keeps it
    // out; with the loop's last value, true, the ray would hit it.
    EXPECT_FALSE(Query().Raycast(Vector3f(0, 0, 0), kRight, hit, ~(1 << 4), 0, kInfinity));
    EXPECT_TRUE(Query().Raycast(Vector3f(0, 0, 0), kRight, hit, 1 << 4, 0, kInfinity));
}

TEST_F(QueryTest, RaycastAllGivesEveryColliderAlongTheRayInSceneOrder)
{
    GameObject& far = Box("Far", Vector3f(9, 0, 0));
    GameObject& near = Box("Near", Vector3f(3, 0, 0));
    GameObject& middle = Make("Middle", Vector3f(6, 0, 0), {kTransform, kBody, kSphere});
    Get<Rigidbody>(middle).SetUseGravity(false);
    // The result is a reference, so all reads of it come before the next RaycastAll. The expected
    // order is that of creation, not distance: 8.5, then 2.5, then 5.5. Callers who want the
    // nearest hit must compare distances.
    const std::vector<RaycastHit>& hits = Query().RaycastAll(Vector3f(0, 0, 0), kRight, -1, 0, kInfinity);
    ASSERT_EQ(3u, hits.size());
    EXPECT_EQ(IDOf(far), hits[0].collider);
    EXPECT_EQ(IDOf(near), hits[1].collider);
    EXPECT_EQ(IDOf(middle), hits[2].collider);
    EXPECT_NEAR(8.5f, hits[0].distance, 1e-5f);
    EXPECT_NEAR(5.5f, hits[2].distance, 1e-5f);
    // Only the near box, at 2.5, lies within 4; the sphere starts at 5.5 and the far box at 8.5.
    EXPECT_EQ(1u, Query().RaycastAll(Vector3f(0, 0, 0), kRight, -1, 0, 4.0f).size());
    EXPECT_TRUE(Query().RaycastAll(Vector3f(0, 0, 0), Vector3f(0, 1, 0), -1, 0, kInfinity).empty());

    // A body that detects no collisions is not hit.
    Get<Rigidbody>(middle).SetDetectCollisions(false);
    EXPECT_EQ(2u, Query().RaycastAll(Vector3f(0, 0, 0), kRight, -1, 0, kInfinity).size());
}

TEST_F(QueryTest, OverlapsFindCollidersAroundAPoint)
{
    GameObject& near = Box("Near", Vector3f(1, 0, 0));
    GameObject& far = Box("Far", Vector3f(50, 0, 0));
    GameObject& other = Box("OtherLayer", Vector3f(-1, 0, 0));
    other.SetLayer(2);
    // The boxes at 1 and -1 reach in to 0.5 from the centre, so a radius of 1 touches both, while
    // the one at 50 stays out. The mask -1 lets layer 2 through.
    const std::vector<Collider*>& small = Query().OverlapSphere(Vector3f(0, 0, 0), 1, -1, 0);
    ASSERT_EQ(2u, small.size());
    EXPECT_EQ(near.QueryComponent<Collider>(), small[0]);
    EXPECT_EQ(other.QueryComponent<Collider>(), small[1]);
    // A huge radius reaches everything the mask lets through.
    const std::vector<Collider*>& huge = Query().OverlapSphere(Vector3f(0, 0, 0), 1e30f, ~(1 << 2), 0);
    // The mask drops only the layer-2 box, so the far one takes the second place.
    ASSERT_EQ(2u, huge.size());
    EXPECT_EQ(near.QueryComponent<Collider>(), huge[0]);
    EXPECT_EQ(far.QueryComponent<Collider>(), huge[1]);

    // The box hands every overlapping collider to the callback.
    Recorded recorded;
    // The layer-2 box is expected here too, so neither 0 acts as an empty layer mask.
    Query().OverlapBox(Vector3f(0, 0, 0), Vector3f(1, 1, 1), Quaternionf(0, 0, 0, 1), 0, 0, recorded);
    ASSERT_EQ(2u, recorded.colliders.size());
    EXPECT_EQ(near.QueryComponent<Collider>(), recorded.colliders[0]);
    EXPECT_EQ(other.QueryComponent<Collider>(), recorded.colliders[1]);
}

TEST_F(QueryTest, QueriesSeeTransformsMovedSinceTheLastStep)
{
    GameObject& box = Box("Moved", Vector3f(0, 10, 0));
    // At its first position the box is off the ray, so a hit at 4.5 proves the query used the new
    // transform.
    TransformOf(box).SetPosition(Vector3f(5, 0, 0));
    RaycastHit hit;
    ASSERT_TRUE(Query().Raycast(Vector3f(0, 0, 0), kRight, hit, -1, 0, kInfinity));
    EXPECT_NEAR(4.5f, hit.distance, 1e-5f);
}

TEST_F(QueryTest, TheRaycastInterfaceNamesTheHitGameObject)
{
    IRaycast* raycast = GetIRaycast();
    ASSERT_NE(nullptr, raycast);
    GameObject& body = Make("Body", Vector3f(5, 0, 0), {kTransform, kBody});
    Get<Rigidbody>(body).SetUseGravity(false);
    GameObject& child = Make("Child", Vector3f(5, 0, 0), {kTransform, kBox});
    // Keeping the world position leaves the child at x = 5, in front of the plain box at 9. The
    // collider now belongs to the body, which is why the hit names the body and not the child.
    ASSERT_TRUE(SetParent(TransformOf(child), &TransformOf(body), kWorldPositionStays));
    Box("Plain", Vector3f(9, 0, 0));

    RaycastRay ray;
    ray.direction[0] = 1;
    ray.direction[2] = 0;
    RaycastHit hit;
    ASSERT_TRUE(raycast->Raycast(ray, -1, 0, hit, kInfinity));
    EXPECT_EQ(&body, raycast->GetHitGameObject(hit));
    // The vector starts with one entry and ends with three: RaycastAll appends its two hits and
    // does not clear, so the plain box is at index 2.
    std::vector<RaycastHit> all(1);
    raycast->RaycastAll(ray, -1, 0, all, kInfinity);
    ASSERT_EQ(3u, all.size());
    EXPECT_EQ("Plain", std::string(raycast->GetHitGameObject(all[2])->GetName()));

    // The cameras' ray cast answers the closest hit's game object within the distance and mask.
    const Ray cameraRay(Vector3f(0, 0, 0), Vector3f(1, 0, 0));
    EXPECT_EQ(&body, RaycastClosestGameObject(cameraRay, kInfinity, 0xFFFFFFFFu));
    // The hit is 4.5 away, beyond a limit of 1; the mask 0 in the next check admits no layer.
    EXPECT_EQ(nullptr, RaycastClosestGameObject(cameraRay, 1.0f, 0xFFFFFFFFu));
    EXPECT_EQ(nullptr, RaycastClosestGameObject(cameraRay, kInfinity, 0u));

    // Once the collider is gone its hit names nothing.
    (void)DestroyObjectChecked(child.QueryComponent<Collider>(), true);
    // The hit holds only the collider's ID, so the name is looked up at call time and a destroyed
    // collider gives null.
    EXPECT_EQ(nullptr, raycast->GetHitGameObject(hit));
}

// The managed ray calls: the direction is normalised, one without length answers false at once and
// leaves the hit's collider ID 0.
TEST_F(QueryTest, TheManagedRayCallsNormaliseTheDirection)
{
    // Registration has to come first, because the lookups below find the calls by name.
    RegisterExportInternalCalls();
    using RaycastCall = bool (*)(const void*, const void*, void*, float, int32_t, int32_t);
    using RaycastTestCall = bool (*)(const void*, const void*, float, int32_t, int32_t);
    // The compiler cannot check this cast, so the alias must match the registered function
    // exactly. Here the distance comes before the mask and policy, unlike in the query object's
    // own calls.
    auto raycast = reinterpret_cast<RaycastCall>(const_cast<void*>(managed::LookupInternalCall("VeltoEngine.Physics::INTERNAL_CALL_Internal_Raycast")));
    auto raycastTest = reinterpret_cast<RaycastTestCall>(const_cast<void*>(managed::LookupInternalCall("VeltoEngine.Physics::INTERNAL_CALL_Internal_RaycastTest")));
    ASSERT_NE(nullptr, raycast);
    ASSERT_NE(nullptr, raycastTest);
    EXPECT_NE(nullptr, managed::LookupInternalCall("VeltoEngine.Physics::INTERNAL_CALL_RaycastAll"));
    EXPECT_NE(nullptr, managed::LookupInternalCall("VeltoEngine.Physics::INTERNAL_CALL_OverlapSphere"));

    GameObject& wall = Box("Wall", Vector3f(5, 0, 0));
    const Vector3f origin(0, 0, 0), longRight(10, 0, 0), zero(0, 0, 0), tiny(1e-6f, 0, 0);
    RaycastHit hit;
    ASSERT_TRUE(raycast(&origin, &longRight, &hit, kInfinity, -1, 0));
    EXPECT_EQ(IDOf(wall), hit.collider);
    EXPECT_NEAR(4.5f, hit.distance, 1e-5f);  // along the unit direction
    EXPECT_TRUE(raycastTest(&origin, &longRight, kInfinity, -1, 0));
    for (const Vector3f* direction : {&zero, &tiny})
    {
        // A non-zero ID is planted before each call, so reading 0 afterwards proves the failed
        // call cleared it. The length 1e-6 counts as no length, just like zero.
        hit.collider = 1234;
        EXPECT_FALSE(raycast(&origin, direction, &hit, kInfinity, -1, 0));
        EXPECT_EQ(0, hit.collider);
        EXPECT_FALSE(raycastTest(&origin, direction, kInfinity, -1, 0));
    }
}
}  // namespace physics_query_tests

namespace physics_query_tests
{
// Colliders moved and put on another layer after they were made: the queries see both.
TEST_F(QueryTest, CollidersMovedAndRelayeredAfterCreationAreQueriedWhereAndAsTheyAreNow)
{
    for (int i = 0; i < 20; ++i)
    {
        GameObject& box = Box("Row", Vector3f(0, 0, 0));
        // The boxes end up at 3, 5, 7 and so on to 41. Left at the origin, they would all contain
        // the ray's start and none would be reported.
        TransformOf(box).SetPosition(Vector3f(3.0f + float(i) * 2.0f, 0, 0));
        box.SetLayer(i % 2 == 0 ? 0 : 2);
    }
    const std::vector<RaycastHit>& hits = Query().RaycastAll(Vector3f(0, 0, 0), kRight, ~(1 << 2), 0, kInfinity);
    // Even indices stay on layer 0: 3, 7, 11 up to 39, ten boxes.
    EXPECT_EQ(10u, hits.size());
    RaycastHit hit;
    // The start at 4.1 is past the first box, which ends at 3.5. The box at 7 begins at 6.5, and
    // 6.5 - 4.1 = 2.4.
    ASSERT_TRUE(Query().Raycast(Vector3f(4.1f, 0, 0), kRight, hit, ~(1 << 2), 0, kInfinity));
    EXPECT_NEAR(2.4f, hit.distance, 1e-4f);  // the layer-2 box at 5 is skipped; the next at 7 is hit
}
}
