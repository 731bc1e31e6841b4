#pragma once
// The rect-transform utilities of the canvas module: whether a screen point lies on a UI element,
// and the snapping of a point or an element's rectangle to the pixels of its pixel-perfect canvas.
// Main thread only.
#include "Runtime/Math/Vector2.h"
#include "Runtime/Transform/Rectf.h"

class Camera;
class RectTransform;
class Transform;

namespace UI
{
    class Canvas;

    namespace RectTransformUtility
    {
        // With a camera: the ray through the point meets either triangle of the element's quad.
        // Without one: the world x and y of the corners are screen coordinates; inside by the
        // even-odd rule, or exactly on an edge. No element: false.
        bool RectangleContainsScreenPoint(RectTransform* rect, const Vector2f& screenPoint, Camera* camera);
        // The point of the element's space snapped to the pixels of the canvas's pixel-perfect
        // reference canvas; unchanged without element or canvas, in world space, at scale factor 0,
        // when not pixel perfect or without a reference rect transform.
        Vector2f PixelAdjustPoint(const Vector2f& point, Transform* elementTransform, Canvas* canvas);
        // The element's rectangle with its four mid-edge points snapped the same way; the zero
        // rectangle without element.
        Rectf PixelAdjustRect(RectTransform* rect, Canvas* canvas);
    }
}
