// The camera and view tools as script components and records, on frames with set deltas.
#include <cmath>

#include "GameScripts/StandardAssets/CameraUtilities.h"
#include "GameScripts/StandardAssets/Tests/StandardAssetsTestSupport.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    namespace ve = VeltoEngine;

    class CameraUtilitiesTest : public StandardAssetsTest
    {
    protected:
        template <class T>
        T* AddInactive(const char* className, const char* objectName = "Camera")
        {
            managed::Class* klass = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", className);
            EXPECT_NE(nullptr, klass) << className;
            return static_cast<T*>(AddScript(NewGameObject(objectName, false), klass)->GetInstance());
        }
        static void Enable(ve::MonoBehaviour* script) { NativeObjectOf(script)->SetActive(true); }
        static ve::Transform* TransformOf(ve::MonoBehaviour* script) { return ve::Component_get_transform(script); }
        // A plain object's transform (a target to follow).
        static ve::Transform* NewTarget(ve::Vector3 position, float yaw)
        {
            ve::Transform* target = ve::GameObject_get_transform(ve::GameObject_New(Name("Target")));
            ve::Transform_set_position(target, position);
            ve::Transform_set_rotation(target, ve::Quaternion_Euler(0.0f, yaw, 0.0f));
            return target;
        }
        // An angle in degrees as -180..180.
        static float Signed(float degrees) { return float(std::remainder(double(degrees), 360.0)); }
    };

    void ExpectNear(ve::Vector3 expected, ve::Vector3 actual, float tolerance = 1e-3f)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance);
        EXPECT_NEAR(expected.y, actual.y, tolerance);
        EXPECT_NEAR(expected.z, actual.z, tolerance);
    }
}

TEST_F(CameraUtilitiesTest, ChaseCameraKeepsItsYawAndHeightWithoutDampingAndSnapsWithAHighOne)
{
    ChaseCamera* chase = AddInactive<ChaseCamera>("ChaseCamera");
    chase->target = NewTarget({5.0f, 0.0f, 5.0f}, 90.0f);
    Enable(chase);
    ve::Transform_set_position(TransformOf(chase), {0.0f, 3.0f, -20.0f});
    for (int frame = 0; frame < 3; ++frame)
    {
        Step(1.0f / 30.0f);
        ExpectNear({5.0f, 3.0f, -5.0f}, ve::Transform_get_position(TransformOf(chase)));
        EXPECT_NEAR(0.0f, Signed(ve::Transform_get_eulerAngles(TransformOf(chase)).y), 1e-3f) << "the yaw stays; it looks at the target";
    }

    chase->turnDamping = 100.0f;  // 100 x 1/30 clamps to 1
    Step(1.0f / 30.0f);
    ExpectNear({-5.0f, 3.0f, 5.0f}, ve::Transform_get_position(TransformOf(chase)));
    EXPECT_NEAR(90.0f, Signed(ve::Transform_get_eulerAngles(TransformOf(chase)).y), 1e-2f);

    chase->climbDamping = 15.0f;  // half way at 1/30
    Step(1.0f / 30.0f);
    EXPECT_NEAR(4.0f, ve::Transform_get_position(TransformOf(chase)).y, 1e-3f);

    chase->target = nullptr;  // no target: nothing moves
    Step(1.0f / 30.0f);
    EXPECT_NEAR(4.0f, ve::Transform_get_position(TransformOf(chase)).y, 1e-3f);
}

TEST_F(CameraUtilitiesTest, OffsetFollowerAddsItsOffsetWithoutRotation)
{
    OffsetFollower* follower = AddInactive<OffsetFollower>("OffsetFollower");
    follower->target = NewTarget({1.0f, 2.0f, 3.0f}, 45.0f);
    Enable(follower);
    Step(0.0f);
    ExpectNear({1.0f, 9.5f, 3.0f}, ve::Transform_get_position(TransformOf(follower)));
}

TEST_F(CameraUtilitiesTest, PointerRotatorAbsoluteFollowsTheScreenAndRelativeWrapsWholeTurns)
{
    InputWorld().screenWidth = 800;
    InputWorld().screenHeight = 600;
    PointerRotator* rotator = AddInactive<PointerRotator>("PointerRotator");
    rotator->relativeMode = false;
    Enable(rotator);
    struct Case
    {
        float x, y;
        ve::Vector3 goal;
    };
    for (const Case& c : {Case{400.0f, 300.0f, {0.0f, 0.0f, 0.0f}}, Case{800.0f, 300.0f, {0.0f, 35.0f, 0.0f}}, Case{0.0f, 600.0f, {35.0f, -35.0f, 0.0f}}})
    {
        InputWorld().mouse = {c.x, c.y, 0.0f};
        Step(1.0f / 30.0f);
        ExpectNear(c.goal, rotator->goalAngles);
    }

    // Relative: a goal past 180 moves with the shown angle by a whole turn before the input adds.
    PointerRotator* relative = AddInactive<PointerRotator>("PointerRotator", "Relative");
    relative->angleRange = {400.0f, 400.0f};
    Enable(relative);
    Step(0.0f);
    relative->goalAngles = {0.0f, 190.0f, 0.0f};
    relative->shownAngles = {0.0f, 190.0f, 0.0f};
    InputWorld().axes = {{StandardAssets::kPointerXAxisName, 0.5f}};
    Step(0.0f);  // a zero delta leaves the shown angles where they are
    EXPECT_NEAR(-165.0f, relative->goalAngles.y, 1e-4f);
    EXPECT_NEAR(-170.0f, relative->shownAngles.y, 1e-4f);
    // The clamp holds the goal within half the range.
    relative->angleRange = {70.0f, 70.0f};
    Step(0.0f);
    EXPECT_NEAR(-35.0f, relative->goalAngles.y, 1e-4f);
}

TEST_F(CameraUtilitiesTest, CurveBobWalksItsCurveAndWrapsPastTheLastKey)
{
    CurveBob* bob = CurveBob_New();
    ve::MonoBehaviour* camera = AddInactive<ve::MonoBehaviour>("OffsetFollower", "BobCamera");
    ve::Transform_set_localPosition(TransformOf(camera), {0.0f, 0.0f, 4.0f});
    CurveBob_Setup(bob, camera, 1.0f);
    EXPECT_EQ(2.0f, bob->curveEnd);
    InputWorld().delta = 0.5f;
    const float expected[] = {0.0f, 0.33f, 0.0f, -0.33f, 0.0f, 0.33f};
    for (float y : expected)
    {
        const ve::Vector3 position = CurveBob_Step(bob, 1.0f);
        EXPECT_NEAR(y, position.y, 1e-5f);
        EXPECT_NEAR(y, position.x, 1e-5f);
        EXPECT_EQ(0.0f, position.z) << "never the rest z";
    }
}
