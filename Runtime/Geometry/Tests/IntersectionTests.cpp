// The box, plane, ray and frustum routines at the edges their callers depend on.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Geometry/Intersection.h"

namespace
{
    // A box of half size 1 at the origin.
    AABB UnitBox() { return AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)); }
}

// Five box and sphere tests get the same planes, so a difference in how one of them treats contact
// shows up here. The plane array is filled with harmless planes first, leaving slot 3 as the one
// plane that can reject.
TEST(GeometryBoxPlane, BoxTouchingAPlaneFromInsideIsInsideInEveryRoutine)
{
    const AABB box = UnitBox();

    Plane planes[6];
    for (Plane& p : planes)
        p = Plane(Vector3f(0, 1, 0), 10.0f);  // far away, box in front
    // The signed distance of the centre is 0 - 1 = -1 and the box reaches 1 along the normal, so
    // the sum is exactly 0. These values are exact in float, which lets the test sit right on the
    // >= 0 boundary. The sphere of radius 1 gives the same sum.
    planes[3] = Plane(Vector3f(1, 0, 0), -1.0f);  // x >= 1: box centre 0, extent 1 -> exactly touching
    EXPECT_TRUE(IntersectAABBPlanes(box, planes, 6));
    EXPECT_TRUE(IntersectAABBFrustum(box, planes));
    EXPECT_TRUE(IntersectAABBPlaneMask(box, planes, 0x3F));
    // Six planes need ceil(6 / 4) = 2 groups, and the padded count is 8. The grouped routines are
    // given that padded count, not 6.
    OptimizedPlaneGroup groups[2];
    const int padded = PrepareOptimizedPlanes(planes, 6, groups);
    EXPECT_TRUE(IntersectAABBOptimizedPlanes(box, groups, padded));
    EXPECT_TRUE(IntersectSphereOptimizedPlanes(Sphere(Vector3f(0, 0, 0), 1.0f), groups, padded));

    // Moved out by a positive distance, every routine answers outside.
    planes[3] = Plane(Vector3f(1, 0, 0), -1.001f);
    EXPECT_FALSE(IntersectAABBPlanes(box, planes, 6));
    EXPECT_FALSE(IntersectAABBFrustum(box, planes));
    // Selecting only bit 3 shows that the rejection comes from the moved plane: -1.001 + 1 =
    // -0.001.
    EXPECT_FALSE(IntersectAABBPlaneMask(box, planes, 1u << 3));
    // 0x37 is binary 110111, every one of the six bits except bit 3, so the rejecting plane is
    // skipped and the box passes.
    EXPECT_TRUE(IntersectAABBPlaneMask(box, planes, 0x37));  // plane 3 not selected
    EXPECT_TRUE(IntersectAABBPlaneMask(box, planes, 0));
    // The groups hold a copy of the planes, so a changed plane takes effect only after packing
    // again. The count is still 6, so the earlier padded value of 8 remains right.
    PrepareOptimizedPlanes(planes, 6, groups);
    EXPECT_FALSE(IntersectAABBOptimizedPlanes(box, groups, padded));
    EXPECT_FALSE(IntersectSphereOptimizedPlanes(Sphere(Vector3f(0, 0, 0), 1.0f), groups, padded));

    // With no planes nothing can reject the box, so the answer is true even though the arrays
    // still hold the rejecting plane.
    EXPECT_TRUE(IntersectAABBPlanes(box, planes, 0));
    EXPECT_TRUE(IntersectAABBOptimizedPlanes(box, groups, 0));
}

TEST(GeometryBoxPlane, OptimizedPlanesPadTheLastGroupWithTheLastPlane)
{
    Plane planes[6];
    // Plane i gets normal x = i and distance 10 + i, so each lane tells which plane it was copied
    // from, and nx must equal d - 10. The normals are not unit length, which does not matter to
    // packing.
    for (int i = 0; i < 6; ++i)
        planes[i] = Plane(Vector3f(float(i), 0, 0), float(10 + i));
    OptimizedPlaneGroup groups[2];
    ASSERT_EQ(PrepareOptimizedPlanes(planes, 6, groups), 8);
    // Planes 4 and 5 fill the first two lanes and plane 5 repeats in the other two. A repeated
    // plane cannot change an inside or outside answer, whereas an unwritten lane could.
    const float expectedSecond[4] = {14, 15, 15, 15};
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ(groups[0].d[lane], float(10 + lane));
        EXPECT_EQ(groups[1].d[lane], expectedSecond[lane]);
        EXPECT_EQ(groups[1].nx[lane], expectedSecond[lane] - 10);
    }

    OptimizedPlaneGroup one;
    // Starting at plane 2 with a count of 1 makes that single plane both first and last, so all
    // four lanes hold its distance of 12.
    ASSERT_EQ(PrepareOptimizedPlanes(planes + 2, 1, &one), 4);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(one.d[lane], 12.0f);

    // The value 99 is a marker: a count of 0 must return 0 and leave the output alone.
    OptimizedPlaneGroup untouched;
    untouched.d[0] = 99;
    EXPECT_EQ(PrepareOptimizedPlanes(planes, 0, &untouched), 0);
    EXPECT_EQ(untouched.d[0], 99.0f);
}

TEST(GeometryBoxes, SharedFacesIntersectOnlyInclusively)
{
    const AABB a(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // Box a covers x from -1 to 1 and b covers 1 to 3, so they share only the face at x = 1. The
    // min/max boxes below describe the same pair.
    const AABB b(Vector3f(2, 0, 0), Vector3f(1, 1, 1));
    EXPECT_FALSE(IntersectAABBAABB(a, b));
    EXPECT_TRUE(IntersectAABBAABBInclusive(a, b));
    MinMaxAABB ma, mb;
    ma.m_Min = Vector3f(-1, -1, -1);
    ma.m_Max = Vector3f(1, 1, 1);
    mb.m_Min = Vector3f(1, -1, -1);
    mb.m_Max = Vector3f(3, 1, 1);
    EXPECT_TRUE(IntersectMinMaxAABB(ma, mb));
    MinMaxAABB overlap;
    ASSERT_TRUE(IntersectionOfMinMaxAABB(ma, mb, overlap));
    // Contact alone gives a valid overlap box of zero thickness, from x = 1 to x = 1, so callers
    // can receive a box without volume along with true.
    EXPECT_EQ(overlap.m_Min.x, 1.0f);
    EXPECT_EQ(overlap.m_Max.x, 1.0f);

    mb.m_Min.x = 1.5f;
    EXPECT_FALSE(IntersectMinMaxAABB(ma, mb));
    EXPECT_FALSE(IntersectionOfMinMaxAABB(ma, mb, overlap));

    // The first box covers x from 0 to 1 and ends on a's face, which is still inside. The second
    // covers 0.1 to 1.1 and sticks out by 0.1.
    EXPECT_TRUE(IsAABBInsideAABB(AABB(Vector3f(0.5f, 0, 0), Vector3f(0.5f, 1, 1)), a));
    EXPECT_FALSE(IsAABBInsideAABB(AABB(Vector3f(0.6f, 0, 0), Vector3f(0.5f, 1, 1)), a));
}

TEST(GeometryBoxes, CornersDistancesAndTransforms)
{
    Vector3f corners[8];
    // Centre and extent are equal, so the box runs from the origin to (2, 4, 6). Bit 0 of a corner
    // index picks the x side, bit 1 the y side and bit 2 the z side; corner 3 is therefore (2, 4,
    // 0).
    GetAABBCorners(AABB(Vector3f(1, 2, 3), Vector3f(1, 2, 3)), corners);
    EXPECT_EQ(corners[0].x, 0.0f);
    EXPECT_EQ(corners[1].x, 2.0f);
    EXPECT_EQ(corners[2].y, 4.0f);
    EXPECT_EQ(corners[4].z, 6.0f);
    EXPECT_EQ(corners[3].z, 0.0f);

    // The nearest point of the box is x = 1, so the distance is 2 and its square 4. A point inside
    // the box gives 0.
    EXPECT_EQ(CalculateSqrDistance(Vector3f(3, 0, 0), UnitBox()), 4.0f);
    EXPECT_EQ(CalculateSqrDistance(Vector3f(0.5f, 0, 0), UnitBox()), 0.0f);
    // The gap from the face at x = 1 to the centre is 1.5. Radius 1.6 reaches it, while 1.5 only
    // touches and is rejected, unlike contact with a plane.
    EXPECT_TRUE(IntersectAABBSphere(UnitBox(), Sphere(Vector3f(2.5f, 0, 0), 1.6f)));
    EXPECT_FALSE(IntersectAABBSphere(UnitBox(), Sphere(Vector3f(2.5f, 0, 0), 1.5f)));  // touching is not

    // A quarter turn about z and a translation: the extents swap.
    Matrix4x4f m;
    m.SetTR(Vector3f(10, 0, 0), Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)));
    AABB out;
    // The turn takes the centre (1, 0, 0) to (0, 1, 0), and the translation then gives (10, 1, 0).
    // The extents (1, 2, 3) become (2, 1, 3).
    TransformAABB(AABB(Vector3f(1, 0, 0), Vector3f(1, 2, 3)), m, out);
    EXPECT_NEAR(out.m_Center.x, 10.0f, 1e-5f);
    EXPECT_NEAR(out.m_Center.y, 1.0f, 1e-5f);
    EXPECT_NEAR(out.m_Extent.x, 2.0f, 1e-5f);
    EXPECT_NEAR(out.m_Extent.y, 1.0f, 1e-5f);
    AABB corners2;
    TransformAABBThroughCorners(AABB(Vector3f(1, 0, 0), Vector3f(1, 2, 3)), m, corners2);
    EXPECT_NEAR(corners2.m_Extent.x, 2.0f, 1e-5f);
    AABB posed, back;
    TransformAABBByPose(AABB(Vector3f(1, 0, 0), Vector3f(1, 2, 3)), Vector3f(10, 0, 0), Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)), posed);
    EXPECT_NEAR(posed.m_Center.y, 1.0f, 1e-5f);
    // The round trip gives back the starting box only because a quarter turn maps axes onto axes.
    // At a slanted angle each enclosing box would grow, and the extents would not return.
    InverseTransformAABBByPose(posed, Vector3f(10, 0, 0), Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)), back);
    EXPECT_NEAR(back.m_Center.x, 1.0f, 1e-5f);
    EXPECT_NEAR(back.m_Extent.z, 3.0f, 1e-5f);
}

TEST(GeometryPlanes, OutsideDistanceIsThatOfTheNearestPlaneBehind)
{
    const Plane planes[3] = {Plane(Vector3f(1, 0, 0), -1), Plane(Vector3f(0, 1, 0), -5), Plane(Vector3f(0, 0, 1), 100)};
    // The origin is 1 behind the first plane and 5 behind the second, and the smaller distance is
    // the answer. The point (2, 6, 0) below is in front of all three.
    EXPECT_EQ(CalculateOutsideDistance(Vector3f(0, 0, 0), planes, 3), 1.0f);
    EXPECT_EQ(CalculateOutsideDistance(Vector3f(2, 6, 0), planes, 3), 0.0f);
    EXPECT_EQ(CalculateOutsideDistance(Vector3f(0, 0, 0), planes, 0), 0.0f);
}

TEST(GeometryRays, PlanesSegmentsAndTriangles)
{
    const Plane facing(Vector3f(0, 0, -1), 5);  // z <= 5, normal against +z rays
    float t = 0;
    EXPECT_TRUE(IntersectRayPlane(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), facing, &t));
    EXPECT_EQ(t, 5.0f);
    // This plane is also crossed at t = 5, but its normal points along the ray. Only planes facing
    // the ray count as hits.
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), Plane(Vector3f(0, 0, 1), -5), &t));  // along the ray
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 0, 5), Vector3f(0, 0, 1)), facing, &t));                    // t = 0
    EXPECT_FALSE(IntersectRayPlane(Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), facing, &t));                    // parallel

    // The hits are at t = 9, 5 and 5. The tie goes to the earlier plane, so the index is 1 and not
    // 2.
    const Plane several[3] = {Plane(Vector3f(0, 0, -1), 9), facing, Plane(Vector3f(0, 0, -1), 5)};
    int index = 7;
    EXPECT_EQ(IntersectRayPlanes(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), several, 3, &index), 5.0f);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(IntersectRayPlanes(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), several, 0, &index), -1.0f);
    EXPECT_EQ(index, -1);

    Vector3f point;
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(0, 0, 10), facing, &point));
    EXPECT_EQ(point.z, 5.0f);
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(0, 0, 4), facing, &point));

    const Vector3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    // A ray that starts on the triangle hits it at t = 0, whereas the plane test above rejects t =
    // 0. The triangle is also hit from both sides.
    EXPECT_TRUE(IntersectRayTriangle(Ray(Vector3f(0.2f, 0.2f, 0), Vector3f(0, 0, 1)), a, b, c, &t));  // t = 0
    EXPECT_EQ(t, 0.0f);
    EXPECT_TRUE(IntersectRayTriangle(Ray(Vector3f(0.2f, 0.2f, 3), Vector3f(0, 0, -1)), a, b, c, &t));  // other side
    EXPECT_EQ(t, 3.0f);
    // 0.8 + 0.8 = 1.6 is beyond the edge x + y = 1, so the ray passes outside although each
    // coordinate is below 1.
    EXPECT_FALSE(IntersectRayTriangle(Ray(Vector3f(0.8f, 0.8f, 3), Vector3f(0, 0, -1)), a, b, c));
    EXPECT_EQ(CalculateTriangleArea(a, b, c), 0.5f);
}

TEST(GeometryFrusta, CornersSlicesAndSpheres)
{
    Vector3f corners[8];
    CalculateFrustumCorners(Matrix4x4f::identity, corners);
    EXPECT_EQ(corners[0].x, -1.0f);
    EXPECT_EQ(corners[6].z, 1.0f);

    // A matrix whose w row is x: the corners with x = 0 cannot exist, those at x = +-1 divide.
    Matrix4x4f wIsZero = Matrix4x4f::identity;
    wIsZero.Get(3, 3) = 0;
    wIsZero.Get(3, 0) = 0;  // w = 0 everywhere
    // No corner can be divided by a w of 0, and each must come out as the zero vector instead of
    // infinity or NaN.
    CalculateFrustumCorners(wIsZero, corners);
    for (const Vector3f& corner : corners)
        EXPECT_EQ(SqrMagnitude(corner), 0.0f);

    Matrix4x4f projection;
    projection.SetPerspective(90, 1, 1, 3);
    Matrix4x4f inverse;
    ASSERT_TRUE(InvertMatrix4x4Full(projection, inverse));
    // The view looks down -z, so near 1 and far 3 put the corners at z = -1 and z = -3. The slice
    // and sphere checks below reuse these corners.
    CalculateFrustumCorners(inverse, corners);
    EXPECT_NEAR(corners[0].z, -1.0f, 1e-5f);
    EXPECT_NEAR(corners[4].z, -3.0f, 1e-4f);
    Vector3f slice[8];
    // Fractions run from the near face to the far one: 0.5 gives -1 + 0.5 * (-2) = -2, and 1 gives
    // the far face itself.
    CalculateFrustumSliceCorners(corners, 0.5f, 1.0f, slice);
    EXPECT_NEAR(slice[0].z, -2.0f, 1e-4f);
    EXPECT_NEAR(slice[4].z, -3.0f, 1e-4f);

    Vector3f center;
    float radius = 0;
    CalculateFrustumBoundingSphere(corners, &center, &radius);
    for (const Vector3f& corner : corners)
        EXPECT_LE(Magnitude(corner - center), radius + 1e-3f);

    Vector3f pyramid[5];
    Matrix4x4f pose;
    pose.SetTranslate(Vector3f(1, 2, 3));
    // The apex is the pose's position (1, 2, 3). The base lies 4 further along +z, at z = 7, and
    // its corners are 4 / 2 = 2 to each side: x = 1 - 2 = -1 and y = 2 + 2 = 4.
    CalculatePyramidCorners(pose, 4, 2, pyramid);
    EXPECT_EQ(pyramid[0].x, 1.0f);
    EXPECT_EQ(pyramid[1].x, -1.0f);
    EXPECT_EQ(pyramid[3].y, 4.0f);
    EXPECT_EQ(pyramid[3].z, 7.0f);
}

TEST(GeometryFrusta, ClippingAndProjectedBounds)
{
    const Vector3f square[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
    Vector3f out[8];
    std::vector<Vector3f> onPlane;
    bool any = false;
    // The half x >= 0 remains: two original corners plus the crossings at (0, -1) and (0, 1), four
    // vertices in all. Only the crossings go to onPlane.
    EXPECT_EQ(ClipPolygonAgainstPlane(square, 4, Plane(Vector3f(1, 0, 0), 0), out, &onPlane, &any), 4);
    EXPECT_TRUE(any);
    EXPECT_EQ(onPlane.size(), 2u);
    EXPECT_EQ(ClipPolygonAgainstPlane(square, 2, Plane(Vector3f(1, 0, 0), 0), out, nullptr, &any), 0);
    EXPECT_FALSE(any);

    // The unit frustum (a cube) inside a big box keeps its six faces; each vertex is extruded.
    Vector3f cube[8];
    CalculateFrustumCorners(Matrix4x4f::identity, cube);
    MinMaxAABB box;
    box.m_Min = Vector3f(-10, -10, -10);
    box.m_Max = Vector3f(10, 10, 10);
    std::vector<Vector3f> extruded;
    ClipFrustumToBoundsAndExtrude(cube, Vector3f(0, -1, 0), box, extruded);
    // Six faces of four vertices, each giving the vertex and its extruded point, make 6 * 4 * 2 =
    // 48. Corners shared by faces are not merged.
    ASSERT_EQ(extruded.size(), 48u);
    EXPECT_EQ(extruded[1].y, 10.0f);  // extruded along -L up to the box
    MinMaxAABB far;
    far.m_Min = Vector3f(20, 20, 20);
    far.m_Max = Vector3f(30, 30, 30);
    std::vector<Vector3f> none;
    // The box does not meet the cube, so clipping leaves no polygon and nothing is appended.
    ClipFrustumToBoundsAndExtrude(cube, Vector3f(0, -1, 0), far, none);
    EXPECT_TRUE(none.empty());

    // Polygons wholly behind the viewer leave the box as given, clamped to [-1, 1].
    Matrix4x4f projection;
    projection.SetPerspective(60, 1, 0.3f, 100);
    const Vector3f behind[3] = {Vector3f(0, 0, 5), Vector3f(1, 0, 5), Vector3f(0, 1, 5)};
    const int counts[1] = {3};
    MinMaxAABB bounds;
    bounds.m_Min = Vector3f(-5, 0.25f, 0);
    bounds.m_Max = Vector3f(5, 0.5f, 0);
    ExtendProjectedPolygonBounds(behind, counts, 1, projection, bounds);
    EXPECT_EQ(bounds.m_Min.x, -1.0f);
    EXPECT_EQ(bounds.m_Max.x, 1.0f);
    EXPECT_EQ(bounds.m_Min.y, 0.25f);
    const Vector3f ahead[3] = {Vector3f(0, 0, -5), Vector3f(1, 0, -5), Vector3f(0, 1, -5)};
    MinMaxAABB fresh;
    ExtendProjectedPolygonBounds(ahead, counts, 1, projection, fresh);
    EXPECT_NEAR(fresh.m_Min.x, 0.0f, 1e-6f);
    // The vertex (1, 0, -5) projects to x = cot(30°) / 5, about 0.346, just above the limit
    // tested.
    EXPECT_GT(fresh.m_Max.x, 0.3f);
}

TEST(GeometryTransformed, SphereAgainstTransformedBoxes)
{
    const AABB local(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    Matrix4x4f m;
    m.SetTRS(Vector3f(10, 0, 0), Quaternionf::identity, Vector3f(2, 2, 2));
    // Scale 2 and the translation put the box at x from 8 to 12, a gap of 0.5 to the sphere's
    // centre. Type 1 marks a scale that is uniform; the stretched matrix below uses 2, the bit for
    // non-uniform scale.
    EXPECT_TRUE(IntersectTransformedAABBSphere(local, m, 1, Sphere(Vector3f(12.5f, 0, 0), 0.6f)));
    EXPECT_FALSE(IntersectTransformedAABBSphere(local, m, 1, Sphere(Vector3f(12.5f, 0, 0), 0.4f)));

    Matrix4x4f stretched;
    stretched.SetTRS(Vector3f(0, 0, 0), Quaternionf::identity, Vector3f(4, 1, 1));
    // A centre within the radius of the box centre is inside at once.
    EXPECT_TRUE(IntersectTransformedAABBSphere(local, stretched, 2, Sphere(Vector3f(0.1f, 0, 0), 0.5f)));
    // The stretched box ends at x = 4, so the gap is again 0.5 in world units. Measuring in local
    // space without undoing the stretch would give 0.125 and wrongly accept radius 0.4.
    EXPECT_TRUE(IntersectTransformedAABBSphere(local, stretched, 2, Sphere(Vector3f(4.5f, 0, 0), 0.6f)));
    EXPECT_FALSE(IntersectTransformedAABBSphere(local, stretched, 2, Sphere(Vector3f(4.5f, 0, 0), 0.4f)));
}

TEST(GeometryPlanes, PlanesOfTheIdentityAreTheUnitCube)
{
    Plane planes[6];
    ExtractProjectionPlanes(Matrix4x4f::identity, planes);
    // Each row is a normal and a distance. The normals point into the cube: left is x + 1 >= 0 and
    // right is -x + 1 >= 0.
    const float expected[6][4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 1}, {0, 0, -1, 1}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(planes[i].normal.x, expected[i][0]) << i;
        EXPECT_EQ(planes[i].normal.y, expected[i][1]) << i;
        EXPECT_EQ(planes[i].normal.z, expected[i][2]) << i;
        EXPECT_EQ(planes[i].distance, expected[i][3]) << i;
    }
    Matrix4x4f huge = Matrix4x4f::identity;
    // Scaling the whole matrix leaves its planes unchanged, but squaring 1e30 overflows a float,
    // so a plain normalisation would lose the normal. Only the far plane is checked, since only
    // that one is rescaled first.
    for (float& v : huge.m_Data)
        v *= 1e30f;
    Plane robust[6];
    ExtractProjectionPlanesRobust(huge, robust);
    EXPECT_NEAR(robust[kPlaneFrustumFar].normal.z, -1.0f, 1e-6f);
    EXPECT_NEAR(robust[kPlaneFrustumFar].distance, 1.0f, 1e-6f);
}
