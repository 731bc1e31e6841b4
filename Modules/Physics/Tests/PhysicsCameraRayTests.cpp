// A camera's ray test over real colliders: what the camera's culling and event masks leave out is
// never hit and layer 2 never is; a hit on a rigidbody's child collider names the rigidbody's game
// object; too short a distance or direction asks nothing.
#include <limits>

#include "Modules/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Transform/TransformHierarchyOps.h"

namespace physics_camera_ray_tests
{

namespace
{
    const TypeRecord* kTransform = TYPEOF(Transform);
    const TypeRecord* kBody = TYPEOF(Rigidbody);
    const TypeRecord* kBox = TYPEOF(BoxCollider);
    const float kInfinity = std::numeric_limits<float>::infinity();

    // The camera is made by hand, not through the base fixture's Make, so this class owns it and
    // deletes it before the base tear-down runs.
    class CameraRayTest : public PhysicsTest
    {
    protected:
        void SetUp() override
        {
            PhysicsTest::SetUp();
            camera = CreateObjectOfType<Camera>();
            camera->Reset();
        }
        void TearDown() override
        {
            DeleteEngineObject(camera);
            PhysicsTest::TearDown();
        }
        // Boxes lie along the x axis, so a ray from the origin meets them in order of x and the
        // mask alone decides which one is named.
        GameObject& BoxOnLayer(const char* name, float x, uint32_t layer)
        {
            GameObject& go = Make(name, Vector3f(x, 0, 0), {kTransform, kBox});
            go.SetLayer(layer);
            return go;
        }
        Camera* camera = nullptr;
    };
}

TEST_F(CameraRayTest, OnlyTheCamerasLayersAreHitAndNeverLayerTwo)
{
    ASSERT_NE(GetCameraServices().raycastClosest, nullptr) << "the physics layer provides the camera's ray cast";
    BoxOnLayer("Ignored", 3, 2);
    GameObject& eight = BoxOnLayer("Eight", 6, 8);
    GameObject& zero = BoxOnLayer("Zero", 9, 0);
    const Ray ray(Vector3f(0, 0, 0), Vector3f(2, 0, 0));

    EXPECT_EQ(camera->RaycastTry(ray, kInfinity), &eight) << "layer 2 is passed through even though the camera renders it";
    // Clears bit 8 only: the box at 6 drops out and the one at 9 is next.
    camera->SetCullingMask(~(1u << 8));
    EXPECT_EQ(camera->RaycastTry(ray, kInfinity), &zero);
    // The direction is 2 long. Were the distance counted in direction lengths, 7 would reach x =
    // 14 and hit the box at 9.
    EXPECT_EQ(camera->RaycastTry(ray, 7), nullptr) << "within the distance only";
    // The mask now allows nothing but layer 2, and the box at 3 is still not hit.
    camera->SetCullingMask(1u << 2);
    EXPECT_EQ(camera->RaycastTry(ray, kInfinity), nullptr);

    // All layers are back, so the null results below come from the short distance and the short
    // direction, not from the mask.
    camera->SetCullingMask(~0u);
    EXPECT_EQ(camera->RaycastTry(ray, 1e-8f), nullptr);
    EXPECT_EQ(camera->RaycastTry(Ray(Vector3f(0, 0, 0), Vector3f(1e-5f, 0, 0)), kInfinity), nullptr);
    // Together with the line above, this places the shortest accepted direction between 1e-5 and
    // 2e-5.
    EXPECT_EQ(camera->RaycastTry(Ray(Vector3f(0, 0, 0), Vector3f(2e-5f, 0, 0)), kInfinity), &eight);
}

TEST_F(CameraRayTest, AHitOnARigidbodysChildNamesTheRigidbody)
{
    GameObject& body = Make("Body", Vector3f(5, 0, 0), {kTransform, kBody});
    Get<Rigidbody>(body).SetUseGravity(false);
    GameObject& child = Make("Child", Vector3f(5, 0, 0), {kTransform, kBox});
    // The child keeps its world place at x = 5, in the ray's way. The body has no collider of its
    // own, so the hit can only come from the child's box.
    ASSERT_TRUE(SetParent(TransformOf(child), &TransformOf(body), kWorldPositionStays));
    EXPECT_EQ(camera->RaycastTry(Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), kInfinity), &body);
}

}
