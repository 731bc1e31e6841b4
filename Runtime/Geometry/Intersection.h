#pragma once
// Box, plane, sphere, ray, triangle and frustum routines shared by culling, lights and shadows,
// meshes, particles and the UI. Every routine is a function of its arguments; none allocates except
// ClipFrustumToBoundsAndExtrude, which appends to its output array.
//
// A point p is in front of (inside) plane (n, d) when n.p + d >= 0. A box or sphere that only
// touches a plane counts as inside in every routine here.
#include <cstdint>
#include <vector>

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct Plane
{
    Vector3f normal = Vector3f(0, 0, 0);
    float distance = 0;

    Plane() = default;
    Plane(const Vector3f& n, float d) : normal(n), distance(d) {}
    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
};

struct Sphere
{
    Vector3f center = Vector3f(0, 0, 0);
    float radius = 0;

    Sphere() = default;
    Sphere(const Vector3f& c, float r) : center(c), radius(r) {}
};

struct Ray
{
    Vector3f origin = Vector3f(0, 0, 0);
    Vector3f direction = Vector3f(0, 0, 1);

    Ray() = default;
    Ray(const Vector3f& o, const Vector3f& d) : origin(o), direction(d) {}
    Vector3f GetPoint(float t) const { return origin + direction * t; }
};

// Planes grouped by four, structure of arrays: normal x of the four planes, then y, then z, then d.
struct OptimizedPlaneGroup
{
    float nx[4];
    float ny[4];
    float nz[4];
    float d[4];
};

// Camera planes come in this order.
enum FrustumPlane
{
    kPlaneFrustumLeft = 0,
    kPlaneFrustumRight = 1,
    kPlaneFrustumBottom = 2,
    kPlaneFrustumTop = 3,
    kPlaneFrustumNear = 4,
    kPlaneFrustumFar = 5,
    kPlaneFrustumNum = 6,
};

// ---- Boxes -----------------------------------------------------------------------------------------
float CalculateSqrDistance(const Vector3f& p, const AABB& box);
// x changes fastest, then y, then z.
void GetAABBCorners(const AABB& box, Vector3f corners[8]);
void TransformAABB(const AABB& box, const Matrix4x4f& m, AABB& out);
void TransformAABBThroughCorners(const AABB& box, const Matrix4x4f& m, AABB& out);
void TransformAABBCorners(const MinMaxAABB& box, const Matrix4x4f& m, MinMaxAABB& out);
void TransformAABBByPose(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out);
void InverseTransformAABBByPose(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out);
// a lies inside b on every axis; touching faces count as inside.
bool IsAABBInsideAABB(const AABB& a, const AABB& b);
bool IntersectAABBAABB(const AABB& a, const AABB& b);          // strict
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b); // touching boxes intersect
bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b);
// False when they do not overlap; else the overlap box.
bool IntersectionOfMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out);
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);

// ---- Planes ----------------------------------------------------------------------------------------
bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count);
bool IntersectAABBFrustum(const AABB& box, const Plane planes[6]);
// Tests plane i only when bit i of the mask is set; bit 31 must be clear.
bool IntersectAABBPlaneMask(const AABB& box, const Plane* planes, uint32_t mask);
// Writes ceil(count / 4) groups (missing lanes repeat the last plane); answers the padded count
// ((count + 3) & ~3), 0 for count < 1.
int PrepareOptimizedPlanes(const Plane* planes, int count, OptimizedPlaneGroup* out);
bool IntersectAABBOptimizedPlanes(const AABB& box, const OptimizedPlaneGroup* groups, int planeCount);
bool IntersectSphereOptimizedPlanes(const Sphere& sphere, const OptimizedPlaneGroup* groups, int planeCount);
// The distance behind the nearest plane the point is behind; 0 in front of all.
float CalculateOutsideDistance(const Vector3f& p, const Plane* planes, int count);

// ---- Rays, segments and triangles ------------------------------------------------------------------
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float* outT);
// The smallest t among the planes hit (index of the first reaching it), -1 and index -1 for none.
float IntersectRayPlanes(const Ray& ray, const Plane* planes, int count, int* outIndex);
bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f* outPoint);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float* outT);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);
float CalculateTriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c);

// ---- Frusta and clipping ---------------------------------------------------------------------------
// The clip cube's corners (near face 0..3, far face 4..7) through the inverse view-projection.
void CalculateFrustumCorners(const Matrix4x4f& inverseViewProjection, Vector3f corners[8]);
void CalculateFrustumSliceCorners(const Vector3f corners[8], float nearFraction, float farFraction, Vector3f out[8]);
void CalculatePyramidCorners(const Matrix4x4f& m, float distance, float divisor, Vector3f out[5]);
void CalculateFrustumBoundingSphere(const Vector3f corners[8], Vector3f* outCenter, float* outRadius);
// Sutherland-Hodgman against one plane: the emitted vertices go to out (room for count + 1), the
// crossing points are appended to onPlane (when not null). Answers the emitted count; nothing (and
// false through outAny) below three vertices.
uint8_t ClipPolygonAgainstPlane(const Vector3f* polygon, int count, const Plane& plane, Vector3f* out, std::vector<Vector3f>* onPlane, bool* outAny);
void ClipFrustumToBoundsAndExtrude(const Vector3f corners[8], const Vector3f& lightDirection, const MinMaxAABB& bounds, std::vector<Vector3f>& out);
enum { kProjectedPolygonMaxPolygons = 8, kProjectedPolygonMaxVertices = 64 };
void ExtendProjectedPolygonBounds(const Vector3f* vertices, const int* vertexCounts, int polygonCount, const Matrix4x4f& m, MinMaxAABB& bounds);

// ---- Transformed boxes -----------------------------------------------------------------------------
// transformType: bit 1 non-uniform scale; any bit some scale.
bool IntersectTransformedAABBSphere(const AABB& localBox, const Matrix4x4f& worldMatrix, uint32_t transformType, const Sphere& sphere);

// ---- Planes of a matrix ----------------------------------------------------------------------------
// The six planes (left, right, bottom, top, near, far) of a (view-)projection matrix, normalised.
void ExtractProjectionPlanes(const Matrix4x4f& m, Plane planes[6]);
// The same, the far plane normalised robustly (very large or small components rescaled first).
void ExtractProjectionPlanesRobust(const Matrix4x4f& m, Plane planes[6]);
