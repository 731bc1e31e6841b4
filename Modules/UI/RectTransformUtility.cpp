/*
 * Answers whether a screen point hits a rectangle and moves points and rectangles onto whole
 * pixels for pixel-perfect canvases. The hit test works on the four world-space corners, by ray
 * when a camera is given and otherwise directly in x and y. Snapping first gathers the matrices
 * and the grid corner into one Snap, then takes each point into the reference canvas's space,
 * rounds it there and brings it back. Where snapping does not apply, the input comes back
 * unchanged.
 */
#include "Modules/UI/RectTransformUtility.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Modules/UI/Canvas.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

namespace UI
{
    namespace RectTransformUtility
    {
        namespace
        {
            // The point through the matrix with perspective division; (0, 0, 0) when w is (almost) 0.
            Vector3f Project(const Matrix4x4f& m, const Vector3f& p)
            {
                const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3);
                const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3);
                const float z = m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3);
                const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
                if (std::fabs(w) <= 1e-7f)
                    return Vector3f(0.0f, 0.0f, 0.0f);
                const float inverse = 1.0f / w;
                return Vector3f(x * inverse, y * inverse, z * inverse);
            }

            // Projects the point on the line and clamps to the ends; a segment of zero length
            // counts as the point a. For p (5, 3) and the segment (0, 0) to (4, 0), t is 20 / 16 =
            // 1.25, clamped to 1, so the distance is measured to (4, 0).
            float SegmentDistance(const Vector3f& p, const Vector3f& a, const Vector3f& b)
            {
                const Vector3f ab = b - a;
                const float length = Dot(ab, ab);
                float t = length > 0.0f ? Dot(p - a, ab) / length : 0.0f;
                t = std::clamp(t, 0.0f, 1.0f);
                return Magnitude(p - (a + ab * t));
            }

            // The reference canvas for snapping: up from the canvas while each is pixel perfect.
            RectTransform* ReferenceRect(Canvas& canvas)
            {
                Canvas* reference = &canvas;
                // The climb ends at the first parent that is not pixel perfect, even if one
                // further up is.
                for (Canvas* parent = canvas.GetParentCanvas(); parent != nullptr && parent->GetPixelPerfect(); parent = parent->GetParentCanvas())
                    reference = parent;
                Transform* transform = TransformOf(*reference);
                return transform != nullptr && transform->Is(TYPEOF(RectTransform)) ? static_cast<RectTransform*>(transform) : nullptr;
            }

            // What snapping needs: whether it applies, the matrices and the reference corner.
            struct Snap
            {
                bool applies = false;
                // Pixels per unit of the reference space, taken from the root canvas.
                float scale = 0.0f;
                // The x and y of the reference rectangle, where the pixel grid starts.
                Vector2f origin;
                Matrix4x4f toReference;
                Matrix4x4f fromReference;
            };
            // Leaves applies false for a missing element or canvas, a world-space canvas, a zero
            // scale, a canvas that is not pixel perfect or a reference without a rect transform;
            // callers must test it before snapping.
            Snap PrepareSnap(Transform* element, Canvas* canvas)
            {
                Snap snap;
                if (element == nullptr || canvas == nullptr || canvas->GetRenderMode() == kRenderModeWorldSpace)
                    return snap;
                snap.scale = canvas->GetRootCanvas()->GetScaleFactor();
                // SnapPoint divides by the scale, so zero has to be turned away here.
                if (snap.scale == 0.0f || !canvas->GetPixelPerfect())
                    return snap;
                RectTransform* reference = ReferenceRect(*canvas);
                if (reference == nullptr)
                    return snap;
                // Read from right to left: element space to world, then world to the reference
                // canvas.
                snap.toReference = reference->GetWorldToLocalMatrix() * element->GetLocalToWorldMatrix();
                if (!InvertMatrix4x4Full(snap.toReference, snap.fromReference))
                    snap.fromReference.SetIdentity();
                const Rectf rect = reference->GetRect();
                snap.origin = Vector2f(rect.x, rect.y);
                snap.applies = true;
                return snap;
            }
            // Rounds to the nearest pixel counted from the origin, halves going up. With scale 2
            // and origin 0, an x of 10.3 becomes floor(20.6 + 0.5) = 21 pixels, which is 10.5
            // units. The z of the projected point is kept for the way back, so a tilted element
            // returns from the right depth.
            Vector2f SnapPoint(const Snap& snap, const Vector2f& point)
            {
                Vector3f p = Project(snap.toReference, Vector3f(point.x, point.y, 0.0f));
                const float reciprocal = 1.0f / snap.scale;
                p.x = snap.origin.x + reciprocal * std::floor(snap.scale * (p.x - snap.origin.x) + 0.5f);
                p.y = snap.origin.y + reciprocal * std::floor(snap.scale * (p.y - snap.origin.y) + 0.5f);
                const Vector3f back = Project(snap.fromReference, p);
                return Vector2f(back.x, back.y);
            }
        }

        bool RectangleContainsScreenPoint(RectTransform* rect, const Vector2f& screenPoint, Camera* camera)
        {
            if (rect == nullptr)
                return false;
            const Rectf local = rect->GetRect();
            const Matrix4x4f toWorld = rect->GetLocalToWorldMatrix();
            // The corners run around the outline; both the triangle split and the edge loops below
            // depend on neighbours being adjacent.
            const Vector3f corners[4] = {toWorld.MultiplyPoint3(Vector3f(local.x, local.y, 0.0f)),
                                         toWorld.MultiplyPoint3(Vector3f(local.x, local.y + local.height, 0.0f)),
                                         toWorld.MultiplyPoint3(Vector3f(local.x + local.width, local.y + local.height, 0.0f)),
                                         toWorld.MultiplyPoint3(Vector3f(local.x + local.width, local.y, 0.0f))};
            if (camera != nullptr)
            {
                const Ray ray = camera->ScreenPointToRay(screenPoint);
                // Two triangles sharing the diagonal from corner 0 to corner 2 cover the
                // rectangle.
                return IntersectRayTriangle(ray, corners[0], corners[1], corners[2]) || IntersectRayTriangle(ray, corners[0], corners[2], corners[3]);
            }
            // Without a camera, world x and y are compared with the screen point as they are and z
            // is ignored.
            bool inside = false;
            for (int i = 0, j = 3; i < 4; j = i++)
            {
                const Vector3f& a = corners[i];
                const Vector3f& b = corners[j];
                // Counts the edges crossed to the right of the point; an odd count is inside. An
                // edge with equal y values fails the first test, so the division never sees zero.
                // For a square from 0 to 10 and the point (4, 5), only the edge at x = 10 counts.
                if ((screenPoint.y < a.y) != (screenPoint.y < b.y) && screenPoint.x < a.x + (screenPoint.y - a.y) * (b.x - a.x) / (b.y - a.y))
                    inside = !inside;
            }
            if (inside)
                return true;
            // The crossing test leaves out some border points, such as (10, 5) on that square, so
            // a point at distance exactly 0 from an edge is accepted too.
            const Vector3f p(screenPoint.x, screenPoint.y, 0.0f);
            float nearest = std::numeric_limits<float>::infinity();
            for (int i = 0; i < 4; ++i)
            {
                const Vector3f a(corners[i].x, corners[i].y, 0.0f);
                const Vector3f b(corners[(i + 1) % 4].x, corners[(i + 1) % 4].y, 0.0f);
                nearest = std::min(nearest, SegmentDistance(p, a, b));
            }
            return nearest == 0.0f;
        }

        // The point and the result are both in the element's local space.
        Vector2f PixelAdjustPoint(const Vector2f& point, Transform* elementTransform, Canvas* canvas)
        {
            const Snap snap = PrepareSnap(elementTransform, canvas);
            return snap.applies ? SnapPoint(snap, point) : point;
        }

        // Snaps the middle of each side separately, so the size can change as well as the
        // position. At scale 1 with matching spaces and origin 0, x 0.4 and width 10.3 give sides
        // at 0 and 11, hence width 11. A null rectangle gives an empty one at zero.
        Rectf PixelAdjustRect(RectTransform* rect, Canvas* canvas)
        {
            if (rect == nullptr)
                return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
            const Rectf r = rect->GetRect();
            const Snap snap = PrepareSnap(rect, canvas);
            if (!snap.applies)
                return r;
            const Vector2f left = SnapPoint(snap, Vector2f(r.x, r.y + r.height * 0.5f));
            const Vector2f bottom = SnapPoint(snap, Vector2f(r.x + r.width * 0.5f, r.y));
            const Vector2f right = SnapPoint(snap, Vector2f(r.x + r.width, r.y + r.height * 0.5f));
            const Vector2f top = SnapPoint(snap, Vector2f(r.x + r.width * 0.5f, r.y + r.height));
            return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
        }
    }
}
