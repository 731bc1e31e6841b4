#pragma once
// Rectangular clipping, in "VeltoEngine.UI.dll":
// - RectMask2D: clips every maskable graphic below it to the intersection of its rect and the rects
//   of the other active rect masks above it (not cut off by a canvas that sorts on its own), in the
//   space of its canvas. Once per canvas update, between the layout and the graphic passes, the
//   clipper registry runs PerformClipping: the rect goes to the targets when it changed or a target
//   came or went, and a target wholly outside it (or every target of a screen-space mask outside its
//   root canvas) is culled. Its clip targets are kept in an IndexedSet<IClippable>.
// - RectangularVertexClipper: a rect transform's rect in a canvas's space.
// - Clipping.FindCullAndClipWorldRect over rect masks.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/UI/UIBehaviour.h"

namespace VeltoEngine
{
    class Canvas;
    class RectTransform;
}

namespace VeltoEngine::UI
{
    class IndexedSet;

    class RectangularVertexClipper : public managed::Object
    {
    public:
        managed::Array* m_WorldCorners;   // Vector3[4]
        managed::Array* m_CanvasCorners;  // Vector3[4]
    };
    RectangularVertexClipper* RectangularVertexClipper_New();
    // The zero rect without a canvas; else corner 0 to corner 2 of t in c's local space.
    Rect RectangularVertexClipper_GetCanvasRect(RectangularVertexClipper* self, RectTransform* t, Canvas* c);

    class RectMask2D : public UIBehaviour
    {
    public:
        RectangularVertexClipper* m_VertexClipper;
        RectTransform* m_RectTransform;
        IndexedSet* m_ClipTargets;  // IndexedSet<IClippable>
        bool m_ShouldRecalculateClipRects;
        managed::ListObject* m_Clippers;  // List<RectMask2D>
        Rect m_LastClipRectCanvasSpace;
        bool m_ForceClip;
        Canvas* m_Canvas;
        managed::Array* m_Corners;  // Vector3[4]
    };

    managed::Class* RectMask2DClass();
    void RectMask2D_ctor(RectMask2D* self);
    Rect RectMask2D_get_canvasRect(RectMask2D* self);
    RectTransform* RectMask2D_get_rectTransform(RectMask2D* self);
    // The outermost canvas above (or on) the mask, cached; null when there is none.
    Canvas* RectMask2D_get_Canvas(RectMask2D* self);
    // The root canvas's rect in its own space (without a canvas: the mask's world rect).
    Rect RectMask2D_get_rootCanvasRect(RectMask2D* self);
    bool RectMask2D_IsRaycastLocationValid(RectMask2D* self, Vector2 sp, Camera* eventCamera);
    // clippable: an IClippable.
    void RectMask2D_AddClippable(RectMask2D* self, managed::Object* clippable);
    void RectMask2D_RemoveClippable(RectMask2D* self, managed::Object* clippable);
    void RectMask2D_PerformClipping(RectMask2D* self);

    // The overlap of the canvas rects of the masks (a List<RectMask2D>, in list order); validRect is
    // false, and the result the zero rect, when there is no mask or the overlap has no area.
    Rect Clipping_FindCullAndClipWorldRect(managed::ListObject* rectMaskParents, bool& validRect);
}

void DeclareUIRectMask2DClasses(managed::Image* image);
void DeclareUIRectMask2DMembers(managed::Image* image);
