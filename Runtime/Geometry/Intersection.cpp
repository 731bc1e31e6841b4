/*
 * Overlap, ray and clipping arithmetic over boxes, spheres, planes and frusta, in free functions
 * that keep no state between calls. A plane keeps the side where n.p + d is not negative;
 * ExtractProjectionPlanes derives such inward-facing planes from a matrix, ready for the box and
 * sphere tests. PrepareOptimizedPlanes repacks planes in groups of four for the two grouped tests.
 * Frustum corners come near face first, then the far face in matching order, which slicing and
 * clipping rely on. Some functions leave their output parameters unwritten when they answer false.
 */
#include "Runtime/Geometry/Intersection.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Matrix3x3.h"

namespace
{
    // The corners of the clip cube in normalised device coordinates, near face first.
    const Vector3f kClipCubeCorners[8] = {
        Vector3f(-1, -1, -1), Vector3f(1, -1, -1), Vector3f(1, 1, -1), Vector3f(-1, 1, -1),
        Vector3f(-1, -1, 1),  Vector3f(1, -1, 1),  Vector3f(1, 1, 1),  Vector3f(-1, 1, 1),
    };

    // Half the length of the box's shadow along n, for half-extents e: the corner furthest along n
    // has every term positive, hence the absolute values. With n = (0.6, 0.8, 0) and e = (1, 2, 3)
    // it is 0.6 + 1.6 = 2.2.
    inline float ProjectedRadius(const Vector3f& n, const Vector3f& e)
    {
        return std::fabs(n.x) * e.x + std::fabs(n.y) * e.y + std::fabs(n.z) * e.z;
    }

    // Behind the plane: d + n.c + r < 0; touching is in front.
    inline bool IsBoxBehindPlane(const AABB& box, const Plane& p)
    {
        // Tests the corner furthest along the normal; if even that one is behind, the whole box
        // is. For the plane z + 1 = 0 and a box at z = -2 with extent 1, the sum is 1 - 2 + 1 = 0,
        // so the box touches and is not behind.
        return p.distance + Dot(p.normal, box.m_Center) + ProjectedRadius(p.normal, box.m_Extent) < 0.0f;
    }

    // Expands along row 0, with the sign alternating by column. Double precision limits the loss
    // when large, nearly equal products cancel.
    double Det4(const double m[4][4])
    {
        double result = 0;
        for (int column = 0; column < 4; ++column)
        {
            double minor[3][3];
            for (int r = 1; r < 4; ++r)
            {
                // Packs the three remaining columns together, skipping the one being expanded.
                int mc = 0;
                for (int c = 0; c < 4; ++c)
                    if (c != column)
                        minor[r - 1][mc++] = m[r][c];
            }
            const double det = minor[0][0] * (minor[1][1] * minor[2][2] - minor[1][2] * minor[2][1]) -
                               minor[0][1] * (minor[1][0] * minor[2][2] - minor[1][2] * minor[2][0]) +
                               minor[0][2] * (minor[1][0] * minor[2][1] - minor[1][1] * minor[2][0]);
            result += ((column & 1) ? -1.0 : 1.0) * m[0][column] * det;
        }
        return result;
    }

    // Scales the offset together with the normal, so that distances come out in world units: (0,
    // 0, 2, 6) becomes normal (0, 0, 1) with distance 3. A zero normal gives an all-zero plane,
    // which puts no point behind it.
    Plane NormalizedPlane(const Vector4f& v)
    {
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        const float inv = length > 0 ? 1.0f / length : 0.0f;
        return Plane(Vector3f(v.x * inv, v.y * inv, v.z * inv), v.w * inv);
    }
}

// ---- Boxes ---------------------------------------------------------------------------------------------

float CalculateSqrDistance(const Vector3f& p, const AABB& box)
{
    float sum = 0;
    for (int i = 0; i < 3; ++i)
    {
        // How far p lies beyond the box on this axis, zero when it is within. For a box at the
        // origin with extent 1 and p = (4, 5, 0) the gaps are 3, 4 and 0, giving 25.
        const float gap = std::max(std::fabs(p[i] - box.m_Center[i]) - box.m_Extent[i], 0.0f);
        sum += gap * gap;
    }
    return sum;
}

// Bits 0, 1 and 2 of the index choose the positive side of x, y and z, so corner 5 is (+x, -y,
// +z). This is not the order around a face that kClipCubeCorners uses, so the two corner arrays
// cannot be exchanged.
void GetAABBCorners(const AABB& box, Vector3f corners[8])
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3f(c.x + ((i & 1) ? e.x : -e.x), c.y + ((i & 2) ? e.y : -e.y), c.z + ((i & 4) ? e.z : -e.z));
}

// Moves the centre and takes the extents through the absolute values of the 3x3 part, which gives
// the tightest enclosing box without visiting corners. A quarter turn about z carries extents (1,
// 2, 3) to (2, 1, 3). out is written last, so it may be the same object as box.
void TransformAABB(const AABB& box, const Matrix4x4f& m, AABB& out)
{
    const Vector3f center = m.MultiplyPoint3(box.m_Center);
    Vector3f extent;
    for (int i = 0; i < 3; ++i)
        extent[i] = std::fabs(m.Get(i, 0)) * box.m_Extent.x + std::fabs(m.Get(i, 1)) * box.m_Extent.y + std::fabs(m.Get(i, 2)) * box.m_Extent.z;
    out = AABB(center, extent);
}

void TransformAABBThroughCorners(const AABB& box, const Matrix4x4f& m, AABB& out)
{
    Vector3f corners[8];
    GetAABBCorners(box, corners);
    MinMaxAABB bounds;
    for (const Vector3f& corner : corners)
        bounds.Encapsulate(m.MultiplyPoint3(corner));
    out = bounds.ToAABB();
}

void TransformAABBCorners(const MinMaxAABB& box, const Matrix4x4f& m, MinMaxAABB& out)
{
    // Gathered in a local first, so that out may be the input box without changing corners still
    // to be read.
    MinMaxAABB result;
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f corner((i & 1) ? box.m_Max.x : box.m_Min.x, (i & 2) ? box.m_Max.y : box.m_Min.y, (i & 4) ? box.m_Max.z : box.m_Min.z);
        result.Encapsulate(m.MultiplyPoint3(corner));
    }
    out = result;
}

namespace
{
    // Only the extents are worked out here; the callers pass a centre already carried into the
    // target space.
    void TransformAABBByRotation(const AABB& box, const Matrix3x3f& r, const Vector3f& center, AABB& out)
    {
        Vector3f extent;
        for (int i = 0; i < 3; ++i)
            extent[i] = std::fabs(r.Get(i, 0) * box.m_Extent.x) + std::fabs(r.Get(i, 1) * box.m_Extent.y) + std::fabs(r.Get(i, 2) * box.m_Extent.z);
        out = AABB(center, extent);
    }

    Vector3f Multiply(const Matrix3x3f& r, const Vector3f& v)
    {
        return Vector3f(r.Get(0, 0) * v.x + r.Get(0, 1) * v.y + r.Get(0, 2) * v.z, r.Get(1, 0) * v.x + r.Get(1, 1) * v.y + r.Get(1, 2) * v.z,
                        r.Get(2, 0) * v.x + r.Get(2, 1) * v.y + r.Get(2, 2) * v.z);
    }
}

void TransformAABBByPose(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    const Matrix3x3f r = QuaternionToMatrix(rotation);
    // Rotates the centre first and then adds the position, so the position is not turned.
    TransformAABBByRotation(box, r, Multiply(r, box.m_Center) + position, out);
}

void InverseTransformAABBByPose(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    // The conjugate undoes the rotation only for a unit quaternion. The position is subtracted
    // before turning, the reverse of the forward order. The result still encloses the box, so a
    // round trip can grow it: a square of extent 1 turned by 45 degrees and back ends with extent
    // 2.
    const Matrix3x3f r = QuaternionToMatrix(Conjugate(rotation));
    TransformAABBByRotation(box, r, Multiply(r, box.m_Center - position), out);
}

// Is a within b? Shared faces count as inside, so a box is inside itself.
bool IsAABBInsideAABB(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        if (a.m_Center[i] - a.m_Extent[i] < b.m_Center[i] - b.m_Extent[i])
            return false;
        if (a.m_Center[i] + a.m_Extent[i] > b.m_Center[i] + b.m_Extent[i])
            return false;
    }
    return true;
}

// Strict: boxes that merely touch do not intersect. With centres 0 and 2 and extents of 1 on an
// axis, 2 < 2 fails. The negated comparison also turns a NaN into false.
bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    // The same separation test with <=, so the touching boxes of that example do intersect.
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) <= a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(a.m_Min[i] <= b.m_Max[i] && a.m_Max[i] >= b.m_Min[i]))
            return false;
    return true;
}

bool IntersectionOfMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out)
{
    // out is left as it was when the boxes are apart. Boxes that only touch still pass and yield a
    // region of zero thickness.
    if (!IntersectMinMaxAABB(a, b))
        return false;
    out.m_Min = Max(a.m_Min, b.m_Min);
    out.m_Max = Min(a.m_Max, b.m_Max);
    return true;
}

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    // Compares squares to avoid a root. A sphere that just touches the box does not count, and
    // neither does one of radius zero.
    return CalculateSqrDistance(sphere.center, box) < sphere.radius * sphere.radius;
}

// ---- Planes --------------------------------------------------------------------------------------------

bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count)
{
    // A box is rejected only when a single plane has all of it behind. One that lies outside near
    // an edge, but behind no single plane, is still accepted, so true means "may intersect". With
    // no planes the answer is true.
    for (int i = 0; i < count; ++i)
        if (IsBoxBehindPlane(box, planes[i]))
            return false;
    return true;
}

bool IntersectAABBFrustum(const AABB& box, const Plane planes[6]) { return IntersectAABBPlanes(box, planes, 6); }

bool IntersectAABBPlaneMask(const AABB& box, const Plane* planes, uint32_t mask)
{
    // Bit i selects planes[i], so mask 5 tests planes 0 and 2. The loop stops once bit passes the
    // mask's highest set bit, so the array need not reach beyond that plane.
    for (uint32_t i = 0, bit = 1; bit != 0 && bit <= mask && i < 31; ++i, bit <<= 1)
        if ((mask & bit) != 0 && IsBoxBehindPlane(box, planes[i]))
            return false;
    return true;
}

int PrepareOptimizedPlanes(const Plane* planes, int count, OptimizedPlaneGroup* out)
{
    if (count < 1)
        return 0;
    // Rounds up to a multiple of four: 6 planes become 8. out needs room for padded / 4 groups.
    const int padded = (count + 3) & ~3;
    for (int i = 0; i < padded; ++i)
    {
        // Spare lanes repeat the last plane, which cannot change an all-planes test, so the
        // readers need no special case for a partly filled group.
        const Plane& p = planes[std::min(i, count - 1)];
        OptimizedPlaneGroup& group = out[i / 4];
        group.nx[i & 3] = p.normal.x;
        group.ny[i & 3] = p.normal.y;
        group.nz[i & 3] = p.normal.z;
        group.d[i & 3] = p.distance;
    }
    return padded;
}

bool IntersectAABBOptimizedPlanes(const AABB& box, const OptimizedPlaneGroup* groups, int planeCount)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    // Works with the original count or the padded one: 6 and 8 both visit two groups, and all four
    // lanes of a visited group are tested.
    for (int g = 0; 4 * g < planeCount; ++g)
    {
        const OptimizedPlaneGroup& group = groups[g];
        for (int lane = 0; lane < 4; ++lane)
        {
            const float r = std::fabs(group.nx[lane]) * e.x + std::fabs(group.ny[lane]) * e.y + std::fabs(group.nz[lane]) * e.z;
            const float distance = group.nx[lane] * c.x + group.ny[lane] * c.y + group.nz[lane] * c.z + group.d[lane];
            if (distance + r < 0.0f)
                return false;
        }
    }
    return true;
}

bool IntersectSphereOptimizedPlanes(const Sphere& sphere, const OptimizedPlaneGroup* groups, int planeCount)
{
    const Vector3f& c = sphere.center;
    for (int g = 0; 4 * g < planeCount; ++g)
    {
        const OptimizedPlaneGroup& group = groups[g];
        // The radius is compared with the raw plane value, so normals must have unit length here;
        // in the box tests both sides scale with the normal. A sphere that touches from behind is
        // kept.
        for (int lane = 0; lane < 4; ++lane)
            if (group.nx[lane] * c.x + group.ny[lane] * c.y + group.nz[lane] * c.z + group.d[lane] < -sphere.radius)
                return false;
    }
    return true;
}

float CalculateOutsideDistance(const Vector3f& p, const Plane* planes, int count)
{
    bool behind = false;
    float nearest = 0;
    for (int i = 0; i < count; ++i)
    {
        const float distance = planes[i].GetDistanceToPoint(p);
        // Among the planes that have p behind them, keeps the one it is least far behind:
        // distances -5 and -2 give 2. The behind flag lets the first negative value replace the
        // initial zero, which no negative value would exceed.
        if (distance < 0 && (!behind || distance > nearest))
        {
            nearest = distance;
            behind = true;
        }
    }
    return behind ? -nearest : 0.0f;
}

// ---- Rays, segments and triangles -----------------------------------------------------------------------

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float* outT)
{
    const float den = Dot(plane.normal, ray.direction);
    // Accepts only rays that run against the normal, meaning into the plane from its front.
    // Parallel rays and rays from behind leave outT unwritten.
    if (den > 0 || std::fabs(den) <= 1e-6f)
        return false;
    const float t = (-Dot(plane.normal, ray.origin) - plane.distance) / den;
    // Written even when t is zero or negative and the answer is false, so the return value has to
    // be checked. From z = 5 heading along -z to the plane z = 0, den is -1 and t is -5 / -1 = 5.
    if (outT)
        *outT = t;
    return t > 0;
}

float IntersectRayPlanes(const Ray& ray, const Plane* planes, int count, int* outIndex)
{
    float best = -1;
    int index = -1;
    for (int i = 0; i < count; ++i)
    {
        float t;
        // The index test admits the first hit, since best starts at -1. Later hits must be
        // strictly nearer, so the lower index wins a tie. Without a hit both the result and the
        // index are -1.
        if (IntersectRayPlane(ray, planes[i], &t) && (index == -1 || t < best))
        {
            best = t;
            index = i;
        }
    }
    if (outIndex)
        *outIndex = index;
    return best;
}

bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f* outPoint)
{
    const Vector3f delta = p1 - p0;
    const float den = Dot(delta, plane.normal);
    if (std::fabs(den) <= 1e-6f)
        return false;
    // The fraction of the way from p0 to p1, with both ends accepted: from z = -1 to z = 3 across
    // z = 0 it is 1 / 4 = 0.25.
    const float t = (-Dot(plane.normal, p0) - plane.distance) / den;
    if (t < 0 || t > 1)
        return false;
    if (outPoint)
        *outPoint = p0 + delta * t;
    return true;
}

// The Möller–Trumbore test: solves origin + t * direction = a + u * edge1 + v * edge2 with cross
// and dot products. det may have either sign, so both sides of the triangle can be hit. t is
// measured in lengths of the direction vector and may be zero.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float* outT)
{
    const Vector3f edge1 = b - a;
    const Vector3f edge2 = c - a;
    const Vector3f p = Cross(ray.direction, edge2);
    const float det = Dot(edge1, p);
    // The ray runs nearly parallel to the triangle's plane, or the triangle has almost no area;
    // dividing by det would give meaningless coordinates.
    if (std::fabs(det) < 1e-6f)
        return false;
    const float inv = 1.0f / det;
    const Vector3f s = ray.origin - a;
    const float u = Dot(s, p) * inv;
    if (u < 0 || u > 1)
        return false;
    const Vector3f q = Cross(s, edge1);
    const float v = Dot(ray.direction, q) * inv;
    // With u and v both at least 0, their sum must not pass 1, or the point lies beyond the edge
    // from b to c.
    if (v < 0 || u + v > 1)
        return false;
    const float t = Dot(edge2, q) * inv;
    if (t < 0)
        return false;
    if (outT)
        *outT = t;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return IntersectRayTriangle(ray, a, b, c, nullptr);
}

float CalculateTriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    // The cross product's length is the area of the parallelogram, so legs of 3 and 4 at a right
    // angle give 12 / 2 = 6.
    return Magnitude(Cross(b - a, c - a)) * 0.5f;
}

// ---- Frusta and clipping -------------------------------------------------------------------------------

void CalculateFrustumCorners(const Matrix4x4f& m, Vector3f corners[8])
{
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f& p = kClipCubeCorners[i];
        // m maps the clip cube to the wanted space, as an inverse projection does. Its elements
        // are stored by column, so m[12] to m[14] hold the translation.
        const float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
        const float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
        const float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
        const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
        // A corner whose w is almost zero has no finite position and is reported as the origin.
        corners[i] = std::fabs(w) <= 1e-7f ? Vector3f(0, 0, 0) : Vector3f(x / w, y / w, z / w);
    }
}

void CalculateFrustumSliceCorners(const Vector3f corners[8], float a, float b, Vector3f out[8])
{
    for (int i = 0; i < 4; ++i)
    {
        // a and b are fractions along the edge from a near corner to its far partner; 0 and 1
        // reproduce the input. corners[i] is read again after out[i] is written, so out must be a
        // separate array.
        const Vector3f delta = corners[4 + i] - corners[i];
        out[i] = corners[i] + delta * a;
        out[4 + i] = corners[i] + delta * b;
    }
}

void CalculatePyramidCorners(const Matrix4x4f& m, float s, float k, Vector3f out[5])
{
    const Vector3f apex = m.GetPosition();
    const Vector3f x = m.GetAxisX();
    const Vector3f y = m.GetAxisY();
    const Vector3f z = m.GetAxisZ();
    // Half the side of the base at distance s along z, which makes k the cotangent of the half
    // angle: s = 10 and k = 2 give h = 5. The base corners follow the apex in order around the
    // square.
    const float h = s / k;
    out[0] = apex;
    const Vector3f base = apex + z * s;
    out[1] = base + (-h * x - h * y);
    out[2] = base + (h * x - h * y);
    out[3] = base + (h * x + h * y);
    out[4] = base + (-h * x + h * y);
}

void CalculateFrustumBoundingSphere(const Vector3f corners[8], Vector3f* outCenter, float* outRadius)
{
    const Vector3f p[4] = {corners[0], corners[3], corners[5], corners[7]};
    // First tries the sphere that has corners 5 and 7 as its diameter. These are opposite corners
    // of the far face in kClipCubeCorners order, so for a rectangular far face the other two
    // corners lie on it as well.
    Vector3f center = (p[2] + p[3]) * 0.5f;
    float sqrRadius = SqrMagnitude(p[2] - center);
    if (!(SqrMagnitude(p[0] - center) <= sqrRadius && SqrMagnitude(p[1] - center) <= sqrRadius))
    {
        center = (p[0] + p[1]) * 0.5f;
        sqrRadius = SqrMagnitude(p[0] - center);
        if (!(SqrMagnitude(p[2] - center) <= sqrRadius && SqrMagnitude(p[3] - center) <= sqrRadius))
        {
            // The sphere through all four points.
            double a[4][4], dx[4][4], dy[4][4], dz[4][4], cm[4][4];
            for (int i = 0; i < 4; ++i)
            {
                // A point on the sphere satisfies s = 2cx * x + 2cy * y + 2cz * z + k, with k = r²
                // - |c|². Four points give four linear equations, solved by Cramer's rule: dx, dy
                // and dz put s in place of one column each.
                const double x = p[i].x, y = p[i].y, z = p[i].z, s = x * x + y * y + z * z;
                const double rowA[4] = {x, y, z, 1}, rowX[4] = {s, y, z, 1}, rowY[4] = {x, s, z, 1}, rowZ[4] = {x, y, s, 1}, rowC[4] = {s, x, y, z};
                for (int j = 0; j < 4; ++j)
                {
                    a[i][j] = rowA[j];
                    dx[i][j] = rowX[j];
                    dy[i][j] = rowY[j];
                    dz[i][j] = rowZ[j];
                    cm[i][j] = rowC[j];
                }
            }
            const double detA = Det4(a);
            const double twoA = 2.0 * detA;
            center = Vector3f(float(Det4(dx) / twoA), float(Det4(dy) / twoA), float(Det4(dz) / twoA));
            // cm has s in its first column instead of its last, which flips the sign of the
            // determinant. Hence k = -Det4(cm) / detA, and r² = |c|² + k.
            sqrRadius = float(double(SqrMagnitude(center)) - Det4(cm) / detA);
        }
    }
    *outCenter = center;
    *outRadius = std::sqrt(sqrRadius);
}

// Walks the edges and emits what remains in front of the plane, in the polygon's own order. out
// must be a separate array with room for two points per edge. A square from -1 to 1 cut at x >= 0
// gives two crossings and two old corners. Fewer than three vertices give an empty result.
uint8_t ClipPolygonAgainstPlane(const Vector3f* polygon, int count, const Plane& plane, Vector3f* out, std::vector<Vector3f>* onPlane, bool* outAny)
{
    int emitted = 0;
    if (count >= 3)
    {
        for (int i = 0; i < count; ++i)
        {
            const Vector3f& start = polygon[i];
            const Vector3f& end = polygon[(i + 1) % count];
            // Points exactly on the plane count as inside.
            const bool startInside = !(plane.GetDistanceToPoint(start) < 0);
            const bool endInside = !(plane.GetDistanceToPoint(end) < 0);
            Vector3f crossing;
            if (startInside && endInside)
                out[emitted++] = end;
            else if (startInside != endInside)
            {
                // Only the crossing and the end point are emitted, since the start was handled as
                // the end of the previous edge. An edge almost parallel to the plane yields no
                // crossing.
                if (IntersectSegmentPlane(start, end, plane, &crossing))
                {
                    out[emitted++] = crossing;
                    if (onPlane)
                        onPlane->push_back(crossing);
                }
                if (endInside)
                    out[emitted++] = end;
            }
        }
    }
    if (outAny)
        *outAny = emitted != 0;
    return uint8_t(emitted);
}

namespace
{
    // Where the ray v - t L leaves (or enters) the box, by slabs z, y, x.
    bool ExtrudeToBox(const Vector3f& v, const Vector3f& lightDirection, const MinMaxAABB& box, Vector3f& outPoint)
    {
        const Vector3f direction = -lightDirection;
        // Narrows the range of t axis by axis: tEnter is the latest entry into a slab and tExit
        // the earliest exit.
        float tEnter = -1e30f, tExit = 1e30f;
        for (int axis = 2; axis >= 0; --axis)
        {
            if (std::fabs(direction[axis]) <= 1e-10f)
            {
                // The ray does not move along this axis, so it must already lie within the slab;
                // dividing by the direction would be meaningless.
                if (v[axis] < box.m_Min[axis] || v[axis] > box.m_Max[axis])
                    return false;
                continue;
            }
            float t0 = (box.m_Min[axis] - v[axis]) / direction[axis];
            float t1 = (box.m_Max[axis] - v[axis]) / direction[axis];
            // A negative direction component reaches the maximum side first, so the two are put in
            // order.
            if (t0 > t1)
                std::swap(t0, t1);
            tEnter = std::max(tEnter, std::max(t0, -1e30f));
            tExit = std::min(tExit, std::min(t1, 1e30f));
        }
        if (tExit >= 0)
        {
            // The exit is preferred, which pushes a point inside the box to its far side against
            // the light. With z from 0 to 10, v at z = 4 and light along -z, tExit is 6 and the
            // point lands at z = 10.
            outPoint = v + direction * tExit;
            return true;
        }
        if (tEnter >= 0)
        {
            outPoint = v + direction * tEnter;
            return true;
        }
        return false;
    }
}

// Cuts the six faces of the frustum by the six sides of the bounds, then appends each remaining
// vertex to out, together with its projection towards the light where there is one. Earlier
// contents of out are kept, and nothing is added when the frustum lies outside the bounds.
void ClipFrustumToBoundsAndExtrude(const Vector3f corners[8], const Vector3f& lightDirection, const MinMaxAABB& bounds, std::vector<Vector3f>& out)
{
    // Corner indices around each face; the first is the near face and the second the far face.
    static const int kFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4}, {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};
    std::vector<std::vector<Vector3f> > faces;
    for (const auto& face : kFaces)
        faces.push_back({corners[face[0]], corners[face[1]], corners[face[2]], corners[face[3]]});

    // The normals point into the box: the first keeps y - min.y >= 0 and the second max.y - y >=
    // 0.
    const Plane clipPlanes[6] = {
        Plane(Vector3f(0, 1, 0), -bounds.m_Min.y), Plane(Vector3f(0, -1, 0), bounds.m_Max.y),
        Plane(Vector3f(1, 0, 0), -bounds.m_Min.x), Plane(Vector3f(-1, 0, 0), bounds.m_Max.x),
        Plane(Vector3f(0, 0, 1), -bounds.m_Min.z), Plane(Vector3f(0, 0, -1), bounds.m_Max.z),
    };
    for (int p = 0; p < 6; ++p)
    {
        std::vector<std::vector<Vector3f> > clipped;
        std::vector<Vector3f> onPlane;
        for (const std::vector<Vector3f>& face : faces)
        {
            // An edge emits at most two points, so twice the size is always enough; the list is
            // trimmed to the real count afterwards.
            std::vector<Vector3f> result(face.size() * 2 + 2);
            bool any = false;
            const uint8_t count = ClipPolygonAgainstPlane(face.data(), int(face.size()), clipPlanes[p], result.data(), &onPlane, &any);
            if (any)
            {
                result.resize(count);
                clipped.push_back(result);
            }
        }
        // The crossings join the set as a further face, so that the remaining planes cut them too.
        // After the last plane nothing is left to cut, and the crossings are already in the
        // clipped faces.
        if (p < 5 && !onPlane.empty())
            clipped.push_back(onPlane);
        faces.swap(clipped);
    }
    if (faces.empty())
        return;
    size_t vertexCount = 0;
    for (const std::vector<Vector3f>& face : faces)
        vertexCount += face.size();
    // Room for the worst case of two points per vertex. A corner shared by several faces is
    // written once for each.
    out.reserve(out.size() + vertexCount * 2);
    for (const std::vector<Vector3f>& face : faces)
    {
        for (const Vector3f& v : face)
        {
            out.push_back(v);
            Vector3f extruded;
            if (ExtrudeToBox(v, lightDirection, bounds, extruded))
                out.push_back(extruded);
        }
    }
}

void ExtendProjectedPolygonBounds(const Vector3f* vertices, const int* vertexCounts, int polygonCount, const Matrix4x4f& m, MinMaxAABB& bounds)
{
    int first = 0;
    for (int polygon = 0; polygon < polygonCount && polygon < kProjectedPolygonMaxPolygons; ++polygon)
    {
        Vector4f stage[2][kProjectedPolygonMaxVertices + 1];
        int count = std::min(vertexCounts[polygon], int(kProjectedPolygonMaxVertices));
        for (int i = 0; i < count; ++i)
        {
            const Vector3f& v = vertices[first + i];
            stage[0][i] = Vector4f(m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12], m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13],
                                   m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14], m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15]);
        }
        // Advances by the full count even when the polygon was cut to the vertex limit, so the
        // next polygon still starts at its own first vertex.
        first += vertexCounts[polygon];
        // Against w >= 0, then z + w >= 0.
        int source = 0;
        // Clips in homogeneous coordinates before any division, because a point with negative w
        // would come out mirrored. The two stage buffers swap roles after each pass.
        for (int pass = 0; pass < 2; ++pass)
        {
            const Vector4f* in = stage[source];
            Vector4f* out = stage[1 - source];
            int outCount = 0;
            for (int i = 0; i < count && outCount < kProjectedPolygonMaxVertices; ++i)
            {
                const Vector4f& a = in[i];
                const Vector4f& b = in[(i + 1) % count];
                const float va = pass == 0 ? a.w : a.z + a.w;
                const float vb = pass == 0 ? b.w : b.z + b.w;
                if (va >= 0)
                    out[outCount++] = a;
                // Needs strictly opposite signs, so a vertex lying on the plane is emitted once as
                // a vertex and not again as a crossing.
                if (((va > 0 && vb < 0) || (va < 0 && vb > 0)) && outCount < kProjectedPolygonMaxVertices)
                {
                    // The fraction from a to b where the value reaches zero: va = 3 and vb = -1
                    // give 0.75.
                    const float f = va / (va - vb);
                    out[outCount++] = a + (b - a) * f;
                }
            }
            count = outCount;
            source = 1 - source;
        }
        for (int i = 0; i < count; ++i)
        {
            const Vector4f& c = stage[source][i];
            bounds.Encapsulate(Vector3f(c.x / c.w, c.y / c.w, c.z / c.w));
        }
    }
    // The polygons were not clipped in x or y, so the box is limited to the clip cube here. This
    // also applies to the bounds passed in, even when no polygon adds to them.
    bounds.m_Min = Max(bounds.m_Min, Vector3f(-1, -1, -1));
    bounds.m_Max = Min(bounds.m_Max, Vector3f(1, 1, 1));
}

// ---- Transformed boxes ---------------------------------------------------------------------------------

bool IntersectTransformedAABBSphere(const AABB& localBox, const Matrix4x4f& m, uint32_t transformType, const Sphere& sphere)
{
    // Without bit 2 the axes are taken as perpendicular and of equal length, so the sphere can be
    // moved into the box's own space, where it remains a sphere.
    if ((transformType & 2) == 0)
    {
        const float s = transformType != 0 ? 1.0f / Magnitude(m.GetAxisX()) : 1.0f;
        const Vector3f relative = sphere.center - m.GetPosition();
        // One factor of s removes the length of the axis and the other the scale itself. At scale
        // 2, a relative (4, 0, 0) gives 8 * 0.5 * 0.5 = 2, and a radius of 3 becomes 1.5.
        const Vector3f local(Dot(relative, m.GetAxisX()) * s * s, Dot(relative, m.GetAxisY()) * s * s, Dot(relative, m.GetAxisZ()) * s * s);
        return IntersectAABBSphere(localBox, Sphere(local, sphere.radius * s));
    }

    const Vector3f worldCenter = m.MultiplyPoint3(localBox.m_Center);
    const Vector3f v = sphere.center - worldCenter;
    // The sphere contains the box's centre, so the axes need not be examined.
    if (SqrMagnitude(v) < sphere.radius * sphere.radius)
        return true;

    Vector3f columns[3] = {m.GetAxisX(), m.GetAxisY(), m.GetAxisZ()};
    float lengths[3];
    Vector3f axes[3];
    for (int i = 0; i < 3; ++i)
    {
        lengths[i] = Magnitude(columns[i]);
        axes[i] = lengths[i] > 0 ? columns[i] / lengths[i] : columns[i];
    }
    // The largest cosine between two axes; zero when all are perpendicular.
    const float skew = std::max(std::fabs(Dot(axes[0], axes[1])), std::max(std::fabs(Dot(axes[1], axes[2])), std::fabs(Dot(axes[2], axes[0]))));
    float half[3];
    const bool skewed = skew > 1e-4f;
    if (skewed)
    {
        Matrix4x4f unit;
        unit.SetPositionAndAxes(Vector3f::zero, axes[0], axes[1], axes[2]);
        Matrix4x4f inverse;
        InvertAffineMatrix4x4(unit, inverse);
        // Row i of the inverse is perpendicular to the other two axes, so it is the normal of a
        // pair of faces of the slanted box. Transposing moves the rows to where the axis getters
        // read them.
        inverse.Transpose();
        Vector3f skewAxes[3] = {inverse.GetAxisX(), inverse.GetAxisY(), inverse.GetAxisZ()};
        for (int i = 0; i < 3; ++i)
        {
            const float length = Magnitude(skewAxes[i]);
            axes[i] = length > 1e-5f ? skewAxes[i] / length : Vector3f::zero;
            // Distance from the centre to the face along its normal, which is shorter than the
            // slanted edge.
            half[i] = localBox.m_Extent[i] * Dot(columns[i], axes[i]);
        }
    }
    else
    {
        for (int i = 0; i < 3; ++i)
            half[i] = localBox.m_Extent[i] * lengths[i];
    }
    float gaps[3];
    for (int i = 0; i < 3; ++i)
        gaps[i] = std::max(std::fabs(Dot(v, axes[i])) - std::fabs(half[i]), 0.0f);
    // Face normals of a slanted box are not perpendicular, so their gaps cannot be combined as
    // squares. The largest gap never exceeds the true distance, so an overlapping sphere is not
    // missed, though one close to an edge or corner may be accepted without touching.
    if (skewed)
        return std::max(gaps[0], std::max(gaps[1], gaps[2])) < sphere.radius;
    return gaps[0] * gaps[0] + gaps[1] * gaps[1] + gaps[2] * gaps[2] < sphere.radius * sphere.radius;
}

// ---- Planes of a matrix --------------------------------------------------------------------------------

void ExtractProjectionPlanes(const Matrix4x4f& m, Plane planes[6])
{
    // A point is inside the clip volume when -w <= x, y, z <= w, and each inequality is a sum or
    // difference of rows: x >= -w means (r3 + r0).p >= 0. For the identity the left plane is x + 1
    // >= 0. All six normals point inwards.
    const Vector4f r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), r3 = m.GetRow(3);
    planes[kPlaneFrustumLeft] = NormalizedPlane(r3 + r0);
    planes[kPlaneFrustumRight] = NormalizedPlane(r3 - r0);
    planes[kPlaneFrustumBottom] = NormalizedPlane(r3 + r1);
    planes[kPlaneFrustumTop] = NormalizedPlane(r3 - r1);
    planes[kPlaneFrustumNear] = NormalizedPlane(r3 + r2);
    planes[kPlaneFrustumFar] = NormalizedPlane(r3 - r2);
}

void ExtractProjectionPlanesRobust(const Matrix4x4f& m, Plane planes[6])
{
    // Fills all six planes; only the far one is replaced below. It keeps this first value when its
    // normal is zero or its largest component is not finite.
    ExtractProjectionPlanes(m, planes);
    const Vector4f far = m.GetRow(3) - m.GetRow(2);
    // Rescale by the largest component first so that very large or very small values keep their
    // precision through the squares.
    const float largest = std::max(std::fabs(far.x), std::max(std::fabs(far.y), std::fabs(far.z)));
    if (largest > 0 && std::isfinite(largest))
    {
        // After the division the largest component is 1 in size, so the length lies between 1 and
        // about 1.73. Components of 1e-30 squared directly would vanish to zero in float.
        const Vector3f scaled(far.x / largest, far.y / largest, far.z / largest);
        const float length = Magnitude(scaled);
        // The offset is divided by the same two factors as the normal, which leaves the plane
        // where it was.
        planes[kPlaneFrustumFar] = Plane(scaled / length, far.w / largest / length);
    }
}
