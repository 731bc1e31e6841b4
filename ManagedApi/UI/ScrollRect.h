#pragma once
// VeltoEngine.UI.ScrollRect, in "VeltoEngine.UI.dll": moves a content rect inside a view rect (the
// viewport, else the scroll view's own rect).
// - Movement: the content follows left-button drags and the wheel, keeps its velocity after a drag
//   (decaying by the deceleration rate each second, stopping below 1 unit a second) and is held to
//   the view's edges: elastically (a smooth-damp spring pulls it back and over-drag is damped),
//   clamped, or not at all. All positions and bounds are in the view rect's local space; content
//   smaller than the view counts as padded to the view's size, away from its pivot.
// - Reporting: a frame in which the content, its bounds or the view's bounds changed reports the
//   normalized position (0..1 per axis; 0 is left and bottom) once, from LateUpdate.
// - Scroll bars: two optional bars follow the position (size and value) and move the content
//   through their value-changed events; they show permanently (while their axis is enabled) or
//   only while scrolling is needed, and an auto-hiding bar that is the scroll view's child can give
//   its room back to the viewport.
// - Layout: the scroll view is a canvas element of the rebuild registry (caches before the layout,
//   bounds and bars after it) and a layout group whose control passes size the viewport and lay
//   out the bars; as a layout element it sets no sizes.
// A frame whose unscaled delta time is 0 leaves the drag velocity as it was.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/UI/CanvasUpdateRegistry.h"
#include "ManagedApi/UI/UIBehaviour.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine::Events
{
    class VeltoEvent1;
}

namespace VeltoEngine::UI
{
    class Scrollbar;

    enum class ScrollRectMovementType : int32_t
    {
        Unrestricted = 0,
        Elastic = 1,
        Clamped = 2,
    };
    enum class ScrollbarVisibility : int32_t
    {
        Permanent = 0,
        AutoHide = 1,
        AutoHideAndExpandViewport = 2,
    };

    class ScrollRect : public UIBehaviour
    {
    public:
        // Saved.
        RectTransform* m_Content;
        bool m_Horizontal;
        bool m_Vertical;
        ScrollRectMovementType m_MovementType;
        float m_Elasticity;
        bool m_Inertia;
        float m_DecelerationRate;
        float m_ScrollSensitivity;
        RectTransform* m_Viewport;
        Scrollbar* m_HorizontalScrollbar;
        Scrollbar* m_VerticalScrollbar;
        ScrollbarVisibility m_HorizontalScrollbarVisibility;
        ScrollbarVisibility m_VerticalScrollbarVisibility;
        float m_HorizontalScrollbarSpacing;
        float m_VerticalScrollbarSpacing;
        Events::VeltoEvent1* m_OnValueChanged;  // a ScrollRect/ScrollRectEvent (Vector2)
        // State.
        Vector2 m_PointerStartLocalCursor;
        Vector2 m_ContentStartPosition;
        RectTransform* m_ViewRect;
        Bounds m_ContentBounds;
        Bounds m_ViewBounds;
        Vector2 m_Velocity;
        bool m_Dragging;
        Vector2 m_PrevPosition;
        Bounds m_PrevContentBounds;
        Bounds m_PrevViewBounds;
        bool m_HasRebuiltLayout;
        bool m_HSliderExpand;
        bool m_VSliderExpand;
        float m_HSliderHeight;
        float m_VSliderWidth;
        RectTransform* m_Rect;
        RectTransform* m_HorizontalScrollbarRect;
        RectTransform* m_VerticalScrollbarRect;
        managed::Array* m_Corners;  // Vector3[4], reused by GetBounds
    };

    void ScrollRect_ctor(ScrollRect* self);

    // Properties.
    RectTransform* ScrollRect_get_content(ScrollRect* self);
    void ScrollRect_set_content(ScrollRect* self, RectTransform* value);
    RectTransform* ScrollRect_get_viewport(ScrollRect* self);
    void ScrollRect_set_viewport(ScrollRect* self, RectTransform* value);
    Scrollbar* ScrollRect_get_horizontalScrollbar(ScrollRect* self);
    void ScrollRect_set_horizontalScrollbar(ScrollRect* self, Scrollbar* value);
    Scrollbar* ScrollRect_get_verticalScrollbar(ScrollRect* self);
    void ScrollRect_set_verticalScrollbar(ScrollRect* self, Scrollbar* value);
    void ScrollRect_set_horizontalScrollbarVisibility(ScrollRect* self, ScrollbarVisibility value);
    void ScrollRect_set_verticalScrollbarVisibility(ScrollRect* self, ScrollbarVisibility value);
    void ScrollRect_set_horizontalScrollbarSpacing(ScrollRect* self, float value);
    void ScrollRect_set_verticalScrollbarSpacing(ScrollRect* self, float value);
    Events::VeltoEvent1* ScrollRect_get_onValueChanged(ScrollRect* self);
    RectTransform* ScrollRect_get_viewRect(ScrollRect* self);
    RectTransform* ScrollRect_get_rectTransform(ScrollRect* self);
    Vector2 ScrollRect_get_velocity(ScrollRect* self);
    void ScrollRect_set_velocity(ScrollRect* self, Vector2 value);
    void ScrollRect_StopMovement(ScrollRect* self);
    Vector2 ScrollRect_get_normalizedPosition(ScrollRect* self);
    void ScrollRect_set_normalizedPosition(ScrollRect* self, Vector2 value);
    float ScrollRect_get_horizontalNormalizedPosition(ScrollRect* self);
    void ScrollRect_set_horizontalNormalizedPosition(ScrollRect* self, float value);
    float ScrollRect_get_verticalNormalizedPosition(ScrollRect* self);
    void ScrollRect_set_verticalNormalizedPosition(ScrollRect* self, float value);
    // The base's active-and-enabled, and content.
    bool ScrollRect_IsActive(ScrollRect* self);

    // The event handlers (left button only, except the scroll wheel).
    void ScrollRect_OnInitializePotentialDrag(ScrollRect* self, PointerEventData* eventData);
    void ScrollRect_OnBeginDrag(ScrollRect* self, PointerEventData* eventData);
    void ScrollRect_OnDrag(ScrollRect* self, PointerEventData* eventData);
    void ScrollRect_OnEndDrag(ScrollRect* self, PointerEventData* eventData);
    void ScrollRect_OnScroll(ScrollRect* self, PointerEventData* eventData);
    // Springs, inertia, change detection and the bars' visibility, once a frame.
    void ScrollRect_LateUpdate(ScrollRect* self);

    // Movement.
    void ScrollRect_UpdateBounds(ScrollRect* self);
    // The offset that brings content bounds moved by delta back to the view's edges.
    Vector2 ScrollRect_InternalCalculateOffset(const Bounds& viewBounds, const Bounds& contentBounds, bool horizontal, bool vertical,
                                               ScrollRectMovementType movementType, Vector2 delta);
    // How far past the edge the content stands when dragged overStretching past it.
    float ScrollRect_RubberDelta(float overStretching, float viewSize);
    // The virtuals, dispatched.
    void ScrollRect_SetContentAnchoredPosition(ScrollRect* self, Vector2 position);
    void ScrollRect_SetNormalizedPosition(ScrollRect* self, float value, int32_t axis);

    // Bars and layout.
    void ScrollRect_Rebuild(ScrollRect* self, CanvasUpdate executing);
    void ScrollRect_SetLayoutHorizontal(ScrollRect* self);
    void ScrollRect_SetLayoutVertical(ScrollRect* self);
    bool ScrollRect_get_hScrollingNeeded(ScrollRect* self);
    bool ScrollRect_get_vScrollingNeeded(ScrollRect* self);

    managed::Class* ScrollRectClass();
}

void DeclareUIScrollRectClasses(managed::Image* image);
void DeclareUIScrollRectMembers(managed::Image* image);
