// The calls of VeltoEngine.Transform: pose, parenting, children, look-at.
#include <cmath>

#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"

namespace ve = VeltoEngine;

using TransformCallTest = ExportCallTest;

namespace
{
    // Compares within 1e-5 per component and not exactly, which leaves room for float rounding
    // when a position is converted between spaces.
    void ExpectVector(const ve::Vector3& value, float x, float y, float z)
    {
        EXPECT_NEAR(value.x, x, 1e-5f);
        EXPECT_NEAR(value.y, y, 1e-5f);
        EXPECT_NEAR(value.z, z, 1e-5f);
    }
}

TEST_F(TransformCallTest, PositionsGoThroughTheParentsSpace)
{
    GameObject* parent = NewGameObject("Parent");
    GameObject* child = NewChild("Child", parent);
    ve::Transform_set_position(TransformOf(parent), ve::Vector3{10.0f, 0.0f, 0.0f});
    ve::Transform_set_position(TransformOf(child), ve::Vector3{11.0f, 2.0f, 0.0f});
    ExpectVector(ve::Transform_get_position(TransformOf(child)), 11.0f, 2.0f, 0.0f);
    // World x 11 under a parent at x 10 leaves a local x of 1. The parent is at 0 on the other
    // axes, so y and z are the same in both spaces.
    ExpectVector(ve::Transform_get_localPosition(TransformOf(child)), 1.0f, 2.0f, 0.0f);
}

TEST_F(TransformCallTest, SetParentHonoursWorldPositionStays)
{
    GameObject* parent = NewGameObject("Parent");
    ve::Transform_set_position(TransformOf(parent), ve::Vector3{5.0f, 0.0f, 0.0f});
    for (bool stays : {true, false})
    {
        // A new child for each pass, so that the second one also starts without a parent.
        GameObject* child = NewGameObject("Child");
        ve::Transform_set_position(TransformOf(child), ve::Vector3{1.0f, 1.0f, 1.0f});
        ve::Transform_SetParent(TransformOf(child), TransformOf(parent), stays);
        EXPECT_EQ(ve::Transform_get_parent(TransformOf(child)), TransformOf(parent));
        // With stays set, the world position (1, 1, 1) is kept, which makes the local x -4 under a
        // parent at x 5. Without it, (1, 1, 1) is kept as the local position and the child jumps
        // to world x 6.
        if (stays)
            ExpectVector(ve::Transform_get_position(TransformOf(child)), 1.0f, 1.0f, 1.0f);
        else
            ExpectVector(ve::Transform_get_localPosition(TransformOf(child)), 1.0f, 1.0f, 1.0f);
    }
}

TEST_F(TransformCallTest, GetChildOutsideTheChildrenRaises)
{
    GameObject* parent = NewGameObject("Parent");
    GameObject* child = NewChild("Child", parent);
    EXPECT_EQ(ve::Transform_get_childCount(TransformOf(parent)), 1);
    EXPECT_EQ(ve::Transform_GetChild(TransformOf(parent), 0), TransformOf(child));
    // With one child, 1 is the first index past the end and -1 the first below the start.
    for (int32_t index : {1, -1})
    {
        const RaisedException raised = CatchManaged([&] { (void)ve::Transform_GetChild(TransformOf(parent), index); });
        EXPECT_EQ(raised.className, "VeltoEngine.VeltoException") << index;
        EXPECT_EQ(raised.message, "Transform child out of bounds");
    }
}

TEST_F(TransformCallTest, LookAtItsOwnPositionKeepsTheRotationAndStraightUpTurnsForwardUp)
{
    GameObject* looker = NewGameObject("Looker");
    ve::Transform* transform = TransformOf(looker);
    ve::Transform_set_position(transform, ve::Vector3{1.0f, 2.0f, 3.0f});
    const ve::Quaternion before = ve::Transform_get_rotation(transform);
    // The target equals the position, so the direction has no length and gives no rotation to turn
    // to.
    ve::Transform_LookAt(transform, ve::Vector3{1.0f, 2.0f, 3.0f}, ve::Vector3{0.0f, 1.0f, 0.0f});
    const ve::Quaternion same = ve::Transform_get_rotation(transform);
    // Compared exactly, because the rotation must be left alone and not recomputed to something
    // close.
    EXPECT_EQ(same.x, before.x);
    EXPECT_EQ(same.w, before.w);

    // From (1, 2, 3) the direction is (0, 5, 0), parallel to the up vector, so up cannot settle
    // the roll.
    ve::Transform_LookAt(transform, ve::Vector3{1.0f, 7.0f, 3.0f}, ve::Vector3{0.0f, 1.0f, 0.0f});
    Transform& native = *looker->QueryComponent<Transform>();
    const Vector3f forward = native.TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(forward.x, 0.0f, 1e-5f);
    EXPECT_NEAR(forward.y, 1.0f, 1e-5f);
    EXPECT_NEAR(forward.z, 0.0f, 1e-5f);
    // The shortest turn: a quarter turn about the x axis.
    const ve::Quaternion rotation = ve::Transform_get_rotation(transform);
    // A quarter turn has sin(45 degrees), about 0.7071, as its x component. The absolute value is
    // taken because a quaternion and its negation describe the same rotation; the forward vector
    // above already settles the direction of the turn.
    EXPECT_NEAR(std::fabs(rotation.x), std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(rotation.y, 0.0f, 1e-5f);
    EXPECT_NEAR(rotation.z, 0.0f, 1e-5f);
}
