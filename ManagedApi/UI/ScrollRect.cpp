/*
 * Scrolls a content rect inside a view rect and keeps up to two scroll bars in step with it. The
 * handlers, LateUpdate and the bars' listeners work out a new place for the content and hand it to
 * one of two virtual setters, SetContentAnchoredPosition or SetNormalizedPosition. They rely on
 * m_ViewBounds and m_ContentBounds, both in the view's local space, so ScrollRect_UpdateBounds has
 * to run after a move or resize and before the bounds are used. In a layout rebuild, Prelayout
 * caches the bar data, the SetLayout methods size the view and the bars, and PostLayout takes the
 * snapshot that LateUpdate later compares against. The two Declare functions register the types
 * with the managed runtime, classes before members.
 */
#include "ManagedApi/UI/ScrollRect.h"

#include <cmath>
#include <limits>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/UI/ExecuteEvents.h"
#include "ManagedApi/UI/LayoutRebuilder.h"
#include "ManagedApi/UI/Scrollbar.h"
#include "ManagedApi/UIModule/CanvasApi.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        // These class handles are null until the Declare functions at the end have run.
        managed::Class* g_ScrollRect = nullptr;
        managed::Class* g_ScrollRectEvent = nullptr;
        managed::Class* g_MovementType = nullptr;
        managed::Class* g_Visibility = nullptr;
        // The one-argument action closed over float, the delegate type of the bar listeners. It is
        // set with the members, so bars can be listened to only after that.
        managed::Class* g_FloatAction = nullptr;
        // The two virtual setters as declared on ScrollRect. CallVirtual starts from these, so an
        // override in a derived class is the one that runs.
        managed::Method* g_SetContentAnchoredPosition = nullptr;
        managed::Method* g_SetNormalizedPosition = nullptr;
        // The managed methods that the bars' events call back. Adding and removing a listener must
        // name the same one for the same bar.
        managed::Method* g_SetHorizontalListener = nullptr;
        managed::Method* g_SetVerticalListener = nullptr;
        // The value-changed marker's name, made once (a root of the collector as a static field).
        managed::String* s_ValueChangedMarker = nullptr;

        constexpr const char* kValueChangedMarker = "ScrollRect.value";

        // Axis 0 is x and any other value is y, so loops can treat both directions alike. The
        // reference overloads let callers write through the result, while the const ones return a
        // copy.
        float& At(Vector2& v, int32_t axis) { return axis == 0 ? v.x : v.y; }
        float& At(Vector3& v, int32_t axis) { return axis == 0 ? v.x : v.y; }
        float At(const Vector2& v, int32_t axis) { return axis == 0 ? v.x : v.y; }
        float At(const Vector3& v, int32_t axis) { return axis == 0 ? v.x : v.y; }
        // Bounds stores half sizes, so the full size is twice the extents: extents of 50 mean a
        // size of 100.
        Vector3 SizeOf(const Bounds& b) { return Vector3_op_Multiply(b.extents, 2.0f); }
        Vector3 MinOf(const Bounds& b) { return Vector3_op_Subtraction(b.center, b.extents); }
        Vector3 MaxOf(const Bounds& b) { return Vector3_op_Addition(b.center, b.extents); }
        // A rect as a flat box with no depth. A rect at (-50, -100) sized 100 by 200 gives centre
        // (0, 0) and extents (50, 100).
        Bounds BoxOf(Rect rect)
        {
            Bounds box{};
            Bounds_ctor(&box, Vector2_ToVector3(Rect_get_center(&rect)), Vector2_ToVector3(Rect_get_size(&rect)));
            return box;
        }

        // There is no check for missing content here. A caller must have made sure of it first,
        // either directly or through IsActive, which requires live content.
        Vector2 AnchoredPosition(ScrollRect* self) { return RectTransform_get_anchoredPosition(self->m_Content); }

        // The content's world corners in the view rect's space.
        Bounds GetBounds(ScrollRect* self)
        {
            // Without content the result is a zero-sized box at the origin, which callers can
            // still measure.
            if (!Alive(self->m_Content))
                return Bounds{};
            RectTransform_GetWorldCorners(self->m_Content, self->m_Corners);
            // The corners go from world space into the view's space, so the content's own scale
            // and rotation are already part of the result.
            Matrix4x4 toView = Transform_get_worldToLocalMatrix(ScrollRect_get_viewRect(self));
            // The largest finite float. Starting min at the top and max at the bottom of the range
            // makes the first corner replace both.
            const float big = 3.40282347e38f;
            Vector3 min{big, big, big};
            Vector3 max{-big, -big, -big};
            const Vector3* corners = self->m_Corners->Elements<Vector3>();
            for (int i = 0; i < 4; ++i)
            {
                // All four corners are needed, because on rotated content the extremes need not
                // lie at two fixed corners.
                const Vector3 p = Matrix4x4_MultiplyPoint3x4(&toView, corners[i]);
                min = Vector3_Min(p, min);
                max = Vector3_Max(p, max);
            }
            Bounds bounds{};
            // The box starts as a point at min and is then stretched to max. With min (0, -300)
            // and max (100, 0) it ends with centre (50, -150) and size (100, 300).
            Bounds_ctor(&bounds, min, Vector3{0.0f, 0.0f, 0.0f});
            Bounds_Encapsulate(&bounds, max);
            return bounds;
        }

        // Content smaller than the view grows to the view's size, away from its pivot.
        void AdjustBounds(const Bounds& view, Vector2 pivot, Vector3& size, Vector3& center)
        {
            const Vector3 viewSize = SizeOf(view);
            for (int32_t axis = 0; axis < 2; ++axis)
            {
                // How much the view is larger than the content on this axis. Zero or less means
                // the content already fills the view and stays as it is.
                const float excess = At(viewSize, axis) - At(size, axis);
                if (excess > 0.0f)
                {
                    // Shifting the centre by the pivot's distance from the middle keeps the pivot
                    // side in place. With a view of 200, content of 120 centred at 40 and pivot 1,
                    // the excess is 80 and the centre moves to 0: the box was -20 to 100 and
                    // becomes -100 to 100, with its top still at 100. A pivot of 0.5 grows both
                    // sides equally.
                    At(center, axis) -= excess * (At(pivot, axis) - 0.5f);
                    At(size, axis) = At(viewSize, axis);
                }
            }
        }

        // The correction that brings the content back to its limits once it has moved by delta. It
        // uses the cached bounds, so delta must be measured from the position at which those
        // bounds were taken.
        Vector2 CalculateOffset(ScrollRect* self, Vector2 delta)
        {
            return ScrollRect_InternalCalculateOffset(self->m_ViewBounds, self->m_ContentBounds, self->m_Horizontal, self->m_Vertical,
                                                      self->m_MovementType, delta);
        }

        void EnsureLayoutHasRebuilt(ScrollRect* self)
        {
            // Before the first PostLayout pass the sizes are not settled, so the canvases are
            // brought up to date first. This is skipped while layout is being rebuilt, since
            // forcing an update there would start a pass from inside a pass.
            if (!self->m_HasRebuiltLayout && !CanvasUpdateRegistry_IsRebuildingLayout())
                Canvas_ForceUpdateCanvases();
        }

        void UpdatePrevData(ScrollRect* self)
        {
            // This snapshot is what LateUpdate compares with to find a change, and m_PrevPosition
            // is also the start point for measuring drag speed. Taking it too early would hide a
            // change from both.
            self->m_PrevPosition = Alive(self->m_Content) ? AnchoredPosition(self) : Vector2{0.0f, 0.0f};
            self->m_PrevViewBounds = self->m_ViewBounds;
            self->m_PrevContentBounds = self->m_ContentBounds;
        }

        // The part of the hidden length that lies below (or left of) the view, where 0 is the
        // bottom or left end and 1 the top or right. For a view from 0 to 100 and content from
        // -100 to 200, that is (0 + 100) / (300 - 100) = 0.5.
        float NormalizedPosition(ScrollRect* self, int32_t axis)
        {
            // The bounds are refreshed on each read, so a caller gets the present position even if
            // the content was moved from elsewhere.
            ScrollRect_UpdateBounds(self);
            Vector3 contentSize = SizeOf(self->m_ContentBounds);
            Vector3 viewSize = SizeOf(self->m_ViewBounds);
            Vector3 contentMin = MinOf(self->m_ContentBounds);
            Vector3 viewMin = MinOf(self->m_ViewBounds);
            // With no hidden length the division below would be by zero, so the answer is one of
            // the two ends. Content lying exactly on the view gives 0.
            if (At(contentSize, axis) <= At(viewSize, axis))
                return At(viewMin, axis) > At(contentMin, axis) ? 1.0f : 0.0f;
            return (At(viewMin, axis) - At(contentMin, axis)) / (At(contentSize, axis) - At(viewSize, axis));
        }

        // ---- Scroll bars ----
        managed::Delegate* BarListener(ScrollRect* self, managed::Method* method) { return managed::DelegateNew(g_FloatAction, self, method); }
        // A missing bar is skipped, so the bar setters can pass null to mean no bar.
        void Listen(ScrollRect* self, Scrollbar* bar, managed::Method* method)
        {
            if (Alive(bar))
                Events::VeltoEvent1_AddListener(Scrollbar_get_onValueChanged(bar), BarListener(self, method));
        }
        // The delegate passed here is a new object, not the one that was added. Removal therefore
        // depends on the event matching target and method rather than object identity.
        void StopListening(ScrollRect* self, Scrollbar* bar, managed::Method* method)
        {
            if (Alive(bar))
                Events::VeltoEvent1_RemoveListener(Scrollbar_get_onValueChanged(bar), BarListener(self, method));
        }

        // The listeners behind the bars: a bar's value is taken directly as the normalized
        // position on its axis.
        void SetHorizontalNormalizedPosition(ScrollRect* self, float value) { ScrollRect_SetNormalizedPosition(self, value, 0); }
        void SetVerticalNormalizedPosition(ScrollRect* self, float value) { ScrollRect_SetNormalizedPosition(self, value, 1); }

        // The offset is how far the content is pulled past its limits. It only affects the handle
        // sizes, and its sign does not matter.
        void UpdateScrollbars(ScrollRect* self, Vector2 offset)
        {
            Vector3 contentSize = SizeOf(self->m_ContentBounds);
            Vector3 viewSize = SizeOf(self->m_ViewBounds);
            Scrollbar* bars[2] = {self->m_HorizontalScrollbar, self->m_VerticalScrollbar};
            for (int32_t axis = 0; axis < 2; ++axis)
            {
                Scrollbar* bar = bars[axis];
                if (!Alive(bar))
                    continue;
                const float content = At(contentSize, axis);
                // The handle covers the visible share of the content and shrinks while it is
                // overstretched. A view of 100 on content of 400 gives 0.25, and with an offset of
                // 20 it gives 80 / 400 = 0.2. Empty content gets a full handle instead of a
                // division by zero.
                Scrollbar_set_size(bar, content > 0.0f ? Mathf_Clamp01((At(viewSize, axis) - std::fabs(At(offset, axis))) / content) : 1.0f);
                // If the bar reports this value back through its listener,
                // SetNormalizedPositionOwn finds the content already in place and its 0.01
                // threshold ends the loop.
                Scrollbar_set_value(bar, NormalizedPosition(self, axis));
            }
        }

        // Outside play mode the answer is yes whatever the sizes are, so automatic bars stay
        // visible and keep their room while a scene is being edited.
        bool ScrollingNeeded(ScrollRect* self, int32_t axis)
        {
            if (!Application_get_isPlaying())
                return true;
            Vector3 contentSize = SizeOf(self->m_ContentBounds);
            Vector3 viewSize = SizeOf(self->m_ViewBounds);
            // The margin keeps rounding noise from switching a bar on: content of 100.005 in a
            // view of 100 does not need scrolling.
            return At(contentSize, axis) > At(viewSize, axis) + 0.01f;
        }

        // A permanent bar follows whether its axis is enabled. In the two hiding modes only the
        // need to scroll counts, and axisEnabled is not looked at.
        void UpdateOneScrollbarVisibility(bool scrollingNeeded, bool axisEnabled, ScrollbarVisibility visibility, Scrollbar* bar)
        {
            if (!Alive(bar))
                return;
            GameObject* go = Component_get_gameObject(bar);
            const bool active = visibility == ScrollbarVisibility::Permanent ? axisEnabled : scrollingNeeded;
            // This is reached at the end of each LateUpdate with live content, so the object is
            // touched only when its state really has to change.
            if (GameObject_get_activeSelf(go) != active)
                GameObject_SetActive(go, active);
        }

        void UpdateScrollbarVisibility(ScrollRect* self)
        {
            UpdateOneScrollbarVisibility(ScrollingNeeded(self, 1), self->m_Vertical, self->m_VerticalScrollbarVisibility, self->m_VerticalScrollbar);
            UpdateOneScrollbarVisibility(ScrollingNeeded(self, 0), self->m_Horizontal, self->m_HorizontalScrollbarVisibility, self->m_HorizontalScrollbar);
        }

        // Runs in the Prelayout phase, because SetLayoutHorizontal and UpdateScrollbarLayout read
        // these rects, flags and thicknesses instead of asking the bars again.
        void UpdateCachedData(ScrollRect* self)
        {
            Transform* transform = Component_get_transform(self);
            self->m_HorizontalScrollbarRect = Alive(self->m_HorizontalScrollbar) ? CastAs<RectTransform>(Component_get_transform(self->m_HorizontalScrollbar)) : nullptr;
            self->m_VerticalScrollbarRect = Alive(self->m_VerticalScrollbar) ? CastAs<RectTransform>(Component_get_transform(self->m_VerticalScrollbar)) : nullptr;
            // When the view rect is the scroll rect's own transform this is false. That turns
            // expansion off, so the layout code does not resize the scroll rect itself.
            const bool viewIsChild = Same(Transform_get_parent(ScrollRect_get_viewRect(self)), transform);
            // A missing bar counts as a child, so that having only one bar does not rule out
            // expansion for it.
            const bool hIsChild = !Alive(self->m_HorizontalScrollbarRect) || Same(Transform_get_parent(self->m_HorizontalScrollbarRect), transform);
            const bool vIsChild = !Alive(self->m_VerticalScrollbarRect) || Same(Transform_get_parent(self->m_VerticalScrollbarRect), transform);
            // Expansion sets anchors and sizes relative to the parent. The view and the bars only
            // line up when they all share the scroll rect as that parent.
            const bool allAreChildren = viewIsChild && hIsChild && vIsChild;
            // A bar gives up its room only when it exists, its mode asks for that, and the
            // hierarchy allows it. If any of these fails, the view keeps the size it was given.
            self->m_HSliderExpand = allAreChildren && Alive(self->m_HorizontalScrollbarRect) &&
                                    self->m_HorizontalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
            self->m_VSliderExpand = allAreChildren && Alive(self->m_VerticalScrollbarRect) &&
                                    self->m_VerticalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
            // The thickness taken from the view when a bar is shown: height for the horizontal
            // bar, width for the vertical one, and zero without a bar.
            self->m_HSliderHeight = Alive(self->m_HorizontalScrollbarRect) ? RectTransform_get_rect(self->m_HorizontalScrollbarRect).height : 0.0f;
            self->m_VSliderWidth = Alive(self->m_VerticalScrollbarRect) ? RectTransform_get_rect(self->m_VerticalScrollbarRect).width : 0.0f;
        }

        // Marks only the layout. This is enough for values the layout code reads directly, such as
        // the bar spacing.
        void SetDirty(ScrollRect* self)
        {
            if (UIBehaviour_IsActive(self))
                LayoutRebuilder_MarkLayoutForRebuild(ScrollRect_get_rectTransform(self));
        }
        // Registering the scroll rect itself also brings a Rebuild call, whose Prelayout phase
        // reads the bar data again. Use this one when a bar, its mode or the viewport changes.
        void SetDirtyCaching(ScrollRect* self)
        {
            if (!UIBehaviour_IsActive(self))
                return;
            CanvasUpdateRegistry_RegisterCanvasElementForLayoutRebuild(self);
            LayoutRebuilder_MarkLayoutForRebuild(ScrollRect_get_rectTransform(self));
        }

        // The view's and the content's bounds again, after the view rect or the content changed size.
        void RecordBoxes(ScrollRect* self)
        {
            // Unlike ScrollRect_UpdateBounds, this does not grow small content to the view's size,
            // so the layout steps compare the raw sizes. The PostLayout phase puts the adjusted
            // bounds back.
            self->m_ViewBounds = BoxOf(RectTransform_get_rect(ScrollRect_get_viewRect(self)));
            self->m_ContentBounds = GetBounds(self);
        }
        // The content is laid out at once rather than queued, because the caller measures its new
        // size on the next line.
        void RebuildContent(ScrollRect* self) { LayoutRebuilder_ForceRebuildLayoutImmediate(self->m_Content); }

        // Shortens each bar where the other one takes up the corner. It relies on the flags and
        // thicknesses from UpdateCachedData and on bounds measured after the view got its size.
        void UpdateScrollbarLayout(ScrollRect* self)
        {
            // The vertical bar's flag governs the horizontal bar here, since it is the vertical
            // bar's width that the horizontal one has to make room for.
            if (self->m_VSliderExpand && Alive(self->m_HorizontalScrollbar))
            {
                RectTransform* bar = self->m_HorizontalScrollbarRect;
                // With x anchors at 0 and 1 the bar spans its parent, and sizeDelta.x becomes the
                // difference from the parent's width. The y values are kept, so the bar's height
                // and vertical place do not change.
                RectTransform_set_anchorMin(bar, Vector2{0.0f, RectTransform_get_anchorMin(bar).y});
                RectTransform_set_anchorMax(bar, Vector2{1.0f, RectTransform_get_anchorMax(bar).y});
                RectTransform_set_anchoredPosition(bar, Vector2{0.0f, RectTransform_get_anchoredPosition(bar).y});
                // A vertical bar 20 wide with a spacing of 5 makes the horizontal bar 25 narrower
                // than its parent. If no vertical scrolling is needed, it takes the full width.
                const float width = ScrollingNeeded(self, 1) ? -(self->m_VSliderWidth + self->m_VerticalScrollbarSpacing) : 0.0f;
                RectTransform_set_sizeDelta(bar, Vector2{width, RectTransform_get_sizeDelta(bar).y});
            }
            // The same on the other axis: the vertical bar spans the height, less the horizontal
            // bar's height and spacing when that bar is needed.
            if (self->m_HSliderExpand && Alive(self->m_VerticalScrollbar))
            {
                RectTransform* bar = self->m_VerticalScrollbarRect;
                RectTransform_set_anchorMin(bar, Vector2{RectTransform_get_anchorMin(bar).x, 0.0f});
                RectTransform_set_anchorMax(bar, Vector2{RectTransform_get_anchorMax(bar).x, 1.0f});
                RectTransform_set_anchoredPosition(bar, Vector2{RectTransform_get_anchoredPosition(bar).x, 0.0f});
                const float height = ScrollingNeeded(self, 0) ? -(self->m_HSliderHeight + self->m_HorizontalScrollbarSpacing) : 0.0f;
                RectTransform_set_sizeDelta(bar, Vector2{RectTransform_get_sizeDelta(bar).x, height});
            }
        }

        // ---- Lifecycle ----
        void OnEnableOwn(ScrollRect* self)
        {
            UIBehaviour_Hook(self);
            // Both listeners are attached here and detached in OnDisableOwn, so a disabled scroll
            // rect does not react to its bars.
            Listen(self, self->m_HorizontalScrollbar, g_SetHorizontalListener);
            Listen(self, self->m_VerticalScrollbar, g_SetVerticalListener);
            // This registration leads to the Rebuild calls that fill the cached bar data and
            // finally set m_HasRebuiltLayout.
            CanvasUpdateRegistry_RegisterCanvasElementForLayoutRebuild(self);
            SetDirty(self);
        }
        void OnDisableOwn(ScrollRect* self)
        {
            // Taken out of the rebuild queue first, so a pending rebuild does not reach a disabled
            // element.
            CanvasUpdateRegistry_UnRegisterCanvasElementForRebuild(self);
            StopListening(self, self->m_HorizontalScrollbar, g_SetHorizontalListener);
            StopListening(self, self->m_VerticalScrollbar, g_SetVerticalListener);
            // The layout may change while this is disabled, so the next scroll after enabling has
            // to wait for a fresh rebuild.
            self->m_HasRebuiltLayout = false;
            // Without this, the content would resume its old glide when enabled again.
            self->m_Velocity = Vector2{0.0f, 0.0f};
            // Marked directly and not through SetDirty, which does nothing for a behaviour that is
            // no longer active.
            LayoutRebuilder_MarkLayoutForRebuild(ScrollRect_get_rectTransform(self));
            UIBehaviour_Hook(self);
        }

        // The default body of the virtual setter, and the place where a disabled axis is held: its
        // coordinate is replaced by the current one, whatever the caller asked for.
        void SetContentAnchoredPositionOwn(ScrollRect* self, Vector2 position)
        {
            const Vector2 current = AnchoredPosition(self);
            if (!self->m_Horizontal)
                position.x = current.x;
            if (!self->m_Vertical)
                position.y = current.y;
            // Nothing is written when the content is already there. After a real move the cached
            // bounds are out of date, hence the refresh.
            if (Vector2_op_Inequality(position, current))
            {
                RectTransform_set_anchoredPosition(self->m_Content, position);
                ScrollRect_UpdateBounds(self);
            }
        }

        void SetNormalizedPositionOwn(ScrollRect* self, float value, int32_t axis)
        {
            // Without content there is nothing to place.
            if (!Alive(self->m_Content))
                return;
            // The order matters: the layout has to be settled before the bounds are measured, and
            // the bounds measured before the hidden length is taken from them.
            EnsureLayoutHasRebuilt(self);
            ScrollRect_UpdateBounds(self);
            Vector3 contentSize = SizeOf(self->m_ContentBounds);
            Vector3 viewSize = SizeOf(self->m_ViewBounds);
            Vector3 contentMin = MinOf(self->m_ContentBounds);
            Vector3 viewMin = MinOf(self->m_ViewBounds);
            // Places the content so that the share given by value lies hidden before the view's
            // lower edge. With a view from 0 to 100, content from -200 to 100 and value 0.5, the
            // hidden length is 200 and the content's lower edge has to be at 0 - 100 = -100.
            const float hiddenLength = At(contentSize, axis) - At(viewSize, axis);
            const float contentBoundsMinPosition = At(viewMin, axis) - value * hiddenLength;
            Vector3 localPosition = Transform_get_localPosition(self->m_Content);
            // The local position changes by the distance between the wanted and the present edge.
            // In the case above that is -100 - (-200), so the content moves up by 100. Value is
            // not limited to 0 to 1, and going beyond puts the content past its end.
            const float newLocalPosition = At(localPosition, axis) + contentBoundsMinPosition - At(contentMin, axis);
            // Moves of 0.01 or less are ignored, which also stops a bar and the content from
            // setting each other back and forth.
            if (std::fabs(At(localPosition, axis) - newLocalPosition) > 0.01f)
            {
                At(localPosition, axis) = newLocalPosition;
                Transform_set_localPosition(self->m_Content, localPosition);
                // Glide on this axis would carry the content away from the place just asked for.
                // The other axis keeps its speed.
                At(self->m_Velocity, axis) = 0.0f;
                ScrollRect_UpdateBounds(self);
            }
        }

        // One body for four interface methods for which a scroll rect has nothing to do.
        void EmptyOwn(ScrollRect*) {}
        float UnsetOwn(ScrollRect*) { return -1.0f; }
        int32_t PriorityOwn(ScrollRect*) { return -1; }
        managed::Object* OnValueChangedGetter(ScrollRect* self) { return self->m_OnValueChanged; }
        // This replaces the whole event object, so listeners added to the former one are no longer
        // called by this scroll rect.
        void OnValueChangedSetter(ScrollRect* self, managed::Object* value) { self->m_OnValueChanged = static_cast<Events::VeltoEvent1*>(value); }
        managed::Object* HorizontalBarGetter(ScrollRect* self) { return self->m_HorizontalScrollbar; }
        // Goes through the full setter rather than writing the field, so the listener moves from
        // the old bar to the new one.
        void HorizontalBarSetter(ScrollRect* self, managed::Object* value) { ScrollRect_set_horizontalScrollbar(self, static_cast<Scrollbar*>(value)); }
        managed::Object* VerticalBarGetter(ScrollRect* self) { return self->m_VerticalScrollbar; }
        void VerticalBarSetter(ScrollRect* self, managed::Object* value) { ScrollRect_set_verticalScrollbar(self, static_cast<Scrollbar*>(value)); }

        // Plain properties.
        template <class T, T ScrollRect::*Field>
        T Get(ScrollRect* self)
        {
            return self->*Field;
        }
        // Stores the value without marking the layout. That suits settings which are read afresh
        // on each drag, scroll or update, while properties the layout depends on have setters of
        // their own.
        template <class T, T ScrollRect::*Field>
        void Set(ScrollRect* self, T value)
        {
            self->*Field = value;
        }
    }

    managed::Class* ScrollRectClass() { return g_ScrollRect; }

    void ScrollRect_ctor(ScrollRect* self)
    {
        self->m_Horizontal = true;
        self->m_Vertical = true;
        self->m_MovementType = ScrollRectMovementType::Elastic;
        // Used as the smoothing time of the spring in LateUpdate, so a larger value makes
        // overstretched content return more slowly.
        self->m_Elasticity = 0.1f;
        self->m_Inertia = true;
        // The share of the speed left after one second of gliding: 1000 units per second drops to
        // 135.
        self->m_DecelerationRate = 0.135f;
        self->m_ScrollSensitivity = 1.0f;
        self->m_HorizontalScrollbarVisibility = ScrollbarVisibility::Permanent;
        self->m_VerticalScrollbarVisibility = ScrollbarVisibility::Permanent;
        // LateUpdate invokes this event without checking it, so it has to exist from the start.
        auto* event = static_cast<Events::VeltoEvent1*>(managed::ObjectNew(g_ScrollRectEvent));
        Events::VeltoEventBase_ctor(event);
        self->m_OnValueChanged = event;
        // One array for the four corners, filled again by each GetBounds call so that measuring in
        // every frame allocates nothing.
        self->m_Corners = managed::ArrayNew(managed::ClassOf<Vector3>(), 4);
    }

    RectTransform* ScrollRect_get_content(ScrollRect* self) { return self->m_Content; }
    // Only stores the reference. LateUpdate measures the bounds anew, so it notices different
    // content by itself.
    void ScrollRect_set_content(ScrollRect* self, RectTransform* value) { self->m_Content = value; }
    RectTransform* ScrollRect_get_viewport(ScrollRect* self) { return self->m_Viewport; }
    void ScrollRect_set_viewport(ScrollRect* self, RectTransform* value)
    {
        self->m_Viewport = value;
        SetDirtyCaching(self);
    }
    Scrollbar* ScrollRect_get_horizontalScrollbar(ScrollRect* self) { return self->m_HorizontalScrollbar; }
    // The old bar's listener has to go before the field is overwritten, otherwise that bar would
    // still move the content. The cached rect and thickness belong to the old bar too, hence the
    // caching variant of the dirty mark.
    void ScrollRect_set_horizontalScrollbar(ScrollRect* self, Scrollbar* value)
    {
        StopListening(self, self->m_HorizontalScrollbar, g_SetHorizontalListener);
        self->m_HorizontalScrollbar = value;
        Listen(self, value, g_SetHorizontalListener);
        SetDirtyCaching(self);
    }
    Scrollbar* ScrollRect_get_verticalScrollbar(ScrollRect* self) { return self->m_VerticalScrollbar; }
    // The same exchange as for the horizontal bar, with the listener for axis 1.
    void ScrollRect_set_verticalScrollbar(ScrollRect* self, Scrollbar* value)
    {
        StopListening(self, self->m_VerticalScrollbar, g_SetVerticalListener);
        self->m_VerticalScrollbar = value;
        Listen(self, value, g_SetVerticalListener);
        SetDirtyCaching(self);
    }
    // The mode decides the expand flags, which are cached in Prelayout, so a plain layout mark
    // would not be enough.
    void ScrollRect_set_horizontalScrollbarVisibility(ScrollRect* self, ScrollbarVisibility value)
    {
        self->m_HorizontalScrollbarVisibility = value;
        SetDirtyCaching(self);
    }
    void ScrollRect_set_verticalScrollbarVisibility(ScrollRect* self, ScrollbarVisibility value)
    {
        self->m_VerticalScrollbarVisibility = value;
        SetDirtyCaching(self);
    }
    // The spacing is read straight from the field during layout, so there is no cached value to
    // renew.
    void ScrollRect_set_horizontalScrollbarSpacing(ScrollRect* self, float value)
    {
        self->m_HorizontalScrollbarSpacing = value;
        SetDirty(self);
    }
    void ScrollRect_set_verticalScrollbarSpacing(ScrollRect* self, float value)
    {
        self->m_VerticalScrollbarSpacing = value;
        SetDirty(self);
    }
    Events::VeltoEvent1* ScrollRect_get_onValueChanged(ScrollRect* self) { return self->m_OnValueChanged; }

    // The assigned viewport comes first and the scroll rect's own transform is the fallback, so it
    // works without a separate viewport object.
    RectTransform* ScrollRect_get_viewRect(ScrollRect* self)
    {
        if (!Alive(self->m_ViewRect))
            self->m_ViewRect = self->m_Viewport;
        if (!Alive(self->m_ViewRect))
            self->m_ViewRect = CastStrict<RectTransform>(Component_get_transform(self));
        return self->m_ViewRect;
    }

    RectTransform* ScrollRect_get_rectTransform(ScrollRect* self)
    {
        if (!Alive(self->m_Rect))
            self->m_Rect = Component_GetComponent<RectTransform>(self);
        return self->m_Rect;
    }

    Vector2 ScrollRect_get_velocity(ScrollRect* self) { return self->m_Velocity; }
    void ScrollRect_set_velocity(ScrollRect* self, Vector2 value) { self->m_Velocity = value; }
    void ScrollRect_StopMovement(ScrollRect* self) { self->m_Velocity = Vector2{0.0f, 0.0f}; }

    Vector2 ScrollRect_get_normalizedPosition(ScrollRect* self)
    {
        const float x = ScrollRect_get_horizontalNormalizedPosition(self);
        return Vector2{x, ScrollRect_get_verticalNormalizedPosition(self)};
    }
    // Each axis goes through the virtual setter on its own, and the second call measures again
    // after the first has moved the content.
    void ScrollRect_set_normalizedPosition(ScrollRect* self, Vector2 value)
    {
        ScrollRect_SetNormalizedPosition(self, value.x, 0);
        ScrollRect_SetNormalizedPosition(self, value.y, 1);
    }
    float ScrollRect_get_horizontalNormalizedPosition(ScrollRect* self) { return NormalizedPosition(self, 0); }
    void ScrollRect_set_horizontalNormalizedPosition(ScrollRect* self, float value) { ScrollRect_SetNormalizedPosition(self, value, 0); }
    float ScrollRect_get_verticalNormalizedPosition(ScrollRect* self) { return NormalizedPosition(self, 1); }
    void ScrollRect_set_verticalNormalizedPosition(ScrollRect* self, float value) { ScrollRect_SetNormalizedPosition(self, value, 1); }

    // Stricter than being enabled: without live content the scroll rect counts as inactive. The
    // drag and scroll handlers depend on this, since they read the content's position right after
    // asking.
    bool ScrollRect_IsActive(ScrollRect* self) { return Behaviour_get_isActiveAndEnabled(self) && Alive(self->m_Content); }

    // ---- Handlers ----
    void ScrollRect_OnInitializePotentialDrag(ScrollRect* self, PointerEventData* eventData)
    {
        if (eventData->button != InputButton::Left)
            return;
        // Pressing on gliding content stops it at once, even if no drag follows.
        self->m_Velocity = Vector2{0.0f, 0.0f};
    }

    void ScrollRect_OnBeginDrag(ScrollRect* self, PointerEventData* eventData)
    {
        if (eventData->button != InputButton::Left || !UIBehaviour_IsActive(self))
            return;
        // Getting bounds up to date here also covers a layout change since the last frame.
        ScrollRect_UpdateBounds(self);
        // The start cursor and the start position of the content form a pair. OnDrag adds the
        // whole cursor travel to that start instead of frame by frame steps, so corrections at the
        // edges do not add up during a drag.
        self->m_PointerStartLocalCursor = Vector2{0.0f, 0.0f};
        (void)RectTransformUtility_ScreenPointToLocalPointInRectangle(ScrollRect_get_viewRect(self), eventData->position,
                                                                      PointerEventData_get_pressEventCamera(eventData), self->m_PointerStartLocalCursor);
        self->m_ContentStartPosition = AnchoredPosition(self);
        self->m_Dragging = true;
    }

    void ScrollRect_OnDrag(ScrollRect* self, PointerEventData* eventData)
    {
        if (eventData->button != InputButton::Left || !UIBehaviour_IsActive(self))
            return;
        Vector2 localCursor{};
        // The cursor may have no position on the view's plane. The content then stays where it is
        // until a later event gives one.
        if (!RectTransformUtility_ScreenPointToLocalPointInRectangle(ScrollRect_get_viewRect(self), eventData->position,
                                                                     PointerEventData_get_pressEventCamera(eventData), localCursor))
            return;
        ScrollRect_UpdateBounds(self);
        // Where the content would be if it followed the cursor exactly. Starting at y = 50 with
        // the cursor going from 10 to 40, it is 80.
        Vector2 position = Vector2_op_Addition(self->m_ContentStartPosition, Vector2_op_Subtraction(localCursor, self->m_PointerStartLocalCursor));
        // The bounds belong to the present position, so the step is measured from there and not
        // from the start of the drag. Adding the offset leaves the content flush with the view's
        // edge, and for unrestricted movement the offset is zero.
        const Vector2 offset = CalculateOffset(self, Vector2_op_Subtraction(position, AnchoredPosition(self)));
        position = Vector2_op_Addition(position, offset);
        // Elastic movement gives back part of the correction, so the content follows the cursor
        // past the edge, but by less and less.
        if (self->m_MovementType == ScrollRectMovementType::Elastic)
        {
            const Vector3 viewSize = SizeOf(self->m_ViewBounds);
            // Zero is skipped because an axis inside its limits has no stretch to give back.
            if (offset.x != 0.0f)
                position.x -= ScrollRect_RubberDelta(offset.x, viewSize.x);
            if (offset.y != 0.0f)
                position.y -= ScrollRect_RubberDelta(offset.y, viewSize.y);
        }
        ScrollRect_SetContentAnchoredPosition(self, position);
    }

    void ScrollRect_OnEndDrag(ScrollRect* self, PointerEventData* eventData)
    {
        // There is no IsActive check, unlike in the other drag handlers, so the flag is cleared
        // even if the scroll rect was disabled during the drag.
        if (eventData->button != InputButton::Left)
            return;
        self->m_Dragging = false;
    }

    void ScrollRect_OnScroll(ScrollRect* self, PointerEventData* eventData)
    {
        if (!UIBehaviour_IsActive(self))
            return;
        EnsureLayoutHasRebuilt(self);
        ScrollRect_UpdateBounds(self);
        Vector2 delta = eventData->scrollDelta;
        // A positive wheel step has to lower the content to show what is above it, while anchored
        // y grows upwards, so the sign is turned.
        delta.y *= -1.0f;
        // With one axis enabled, the stronger wheel direction drives it, so a sideways wheel can
        // scroll a vertical list. A delta of (3, -1) becomes (0, 3).
        if (self->m_Vertical && !self->m_Horizontal)
        {
            if (std::fabs(delta.x) > std::fabs(delta.y))
                delta.y = delta.x;
            delta.x = 0.0f;
        }
        // The same for a horizontal list: a plain wheel step with delta (0, -2) moves it by (-2,
        // 0).
        if (self->m_Horizontal && !self->m_Vertical)
        {
            if (std::fabs(delta.y) > std::fabs(delta.x))
                delta.x = delta.y;
            delta.y = 0.0f;
        }
        const Vector2 anchored = AnchoredPosition(self);
        // The sensitivity turns wheel steps into units of the content's position: a step of 1 at
        // sensitivity 20 moves it by 20.
        Vector2 position = Vector2_op_Addition(anchored, Vector2_op_Multiply(delta, self->m_ScrollSensitivity));
        // Only clamped movement is held at the edge right away. Elastic content may overshoot here
        // and is pulled back by LateUpdate.
        if (self->m_MovementType == ScrollRectMovementType::Clamped)
            position = Vector2_op_Addition(position, CalculateOffset(self, Vector2_op_Subtraction(position, anchored)));
        ScrollRect_SetContentAnchoredPosition(self, position);
        // The setter is virtual, so the bounds are refreshed here whether or not an override does
        // it.
        ScrollRect_UpdateBounds(self);
    }

    void ScrollRect_LateUpdate(ScrollRect* self)
    {
        if (!Alive(self->m_Content))
            return;
        // Settled layout and fresh bounds come first, because all decisions below compare the
        // content with the view.
        EnsureLayoutHasRebuilt(self);
        ScrollRect_UpdateBounds(self);
        // Unscaled time, so scrolling still works while the game's time scale is zero.
        const float deltaTime = Time_get_unscaledDeltaTime();
        // With a zero delta this is how far the content lies outside its limits right now, or zero
        // when it is within them.
        Vector2 offset = CalculateOffset(self, Vector2{0.0f, 0.0f});
        const Vector2 zero{0.0f, 0.0f};
        // During a drag OnDrag owns the position. Otherwise there is work only if the content is
        // outside its limits or still has speed.
        if (!self->m_Dragging && (Vector2_op_Inequality(offset, zero) || Vector2_op_Inequality(self->m_Velocity, zero)))
        {
            const Vector2 anchored = AnchoredPosition(self);
            Vector2 position = anchored;
            for (int32_t axis = 0; axis < 2; ++axis)
            {
                // A reference into m_Velocity, so the assignments below change the field for this
                // axis.
                float& velocity = At(self->m_Velocity, axis);
                // The choice is made per axis: one can spring back while the other still glides.
                if (self->m_MovementType == ScrollRectMovementType::Elastic && At(offset, axis) != 0.0f)
                {
                    float speed = velocity;
                    const float current = At(anchored, axis);
                    // The target is the position flush with the edge. The spring starts from the
                    // current speed, so a glide runs into it without a jump, and SmoothDamp writes
                    // the new speed back through the argument.
                    At(position, axis) = Mathf_SmoothDamp(current, current + At(offset, axis), speed, self->m_Elasticity,
                                                          std::numeric_limits<float>::infinity(), deltaTime);
                    // Speeds below 1 unit per second are cut to zero so that the movement comes to
                    // an end instead of fading forever.
                    if (std::fabs(speed) < 1.0f)
                        speed = 0.0f;
                    velocity = speed;
                }
                else if (self->m_Inertia)
                {
                    // The power makes the slowdown independent of the frame rate: two frames of
                    // 0.5 seconds reduce the speed as much as one frame of a second.
                    velocity *= Mathf_Pow(self->m_DecelerationRate, deltaTime);
                    if (std::fabs(velocity) < 1.0f)
                        velocity = 0.0f;
                    At(position, axis) += velocity * deltaTime;
                }
                else
                {
                    // Without inertia and with nothing to spring back from, leftover speed is
                    // dropped and the content stays.
                    velocity = 0.0f;
                }
            }
            // Clamped content is corrected before it is placed, so the glide does not show it past
            // the edge.
            if (self->m_MovementType == ScrollRectMovementType::Clamped)
            {
                offset = CalculateOffset(self, Vector2_op_Subtraction(position, anchored));
                position = Vector2_op_Addition(position, offset);
            }
            ScrollRect_SetContentAnchoredPosition(self, position);
        }

        // The drag's velocity from this frame's motion; a frame without time (a paused clock) has no
        // motion to measure and keeps the velocity it had.
        if (self->m_Dragging && self->m_Inertia && deltaTime > 0.0f)
        {
            // Measured against the last snapshot, so this must come before UpdatePrevData below.
            // Moving 8 units in 0.016 seconds gives 500 units per second.
            const Vector2 newVelocity = Vector2_op_Division(Vector2_op_Subtraction(AnchoredPosition(self), self->m_PrevPosition), deltaTime);
            // Blending smooths out uneven pointer motion: a frame of 0.02 seconds takes a fifth of
            // the new speed, and one of 0.1 seconds or more takes all of it. A pointer held still
            // lets the speed fade, so the release causes little glide.
            const float t = Mathf_Clamp01(deltaTime * 10.0f);
            self->m_Velocity = Vector2{Mathf_LerpUnclamped(self->m_Velocity.x, newVelocity.x, t), Mathf_LerpUnclamped(self->m_Velocity.y, newVelocity.y, t)};
        }

        // A change of position, view or content counts, so resized content also updates the bars
        // and raises the event.
        if (Bounds_op_Inequality(self->m_ViewBounds, self->m_PrevViewBounds) || Bounds_op_Inequality(self->m_ContentBounds, self->m_PrevContentBounds) ||
            Vector2_op_Inequality(AnchoredPosition(self), self->m_PrevPosition))
        {
            // The bars come first, so listeners of the event find them already in step with the
            // content.
            UpdateScrollbars(self, offset);
            UISystemProfilerApi_AddMarker(s_ValueChangedMarker, self);
            Events::VeltoEvent1_InvokeWith(self->m_OnValueChanged, ScrollRect_get_normalizedPosition(self));
            // Taken after the event, so a move that a listener makes through the setters is part
            // of the snapshot and does not raise the event again in the next frame.
            UpdatePrevData(self);
        }
        // Done without regard to a change above, because a visibility mode or an enabled axis can
        // be switched while nothing moves.
        UpdateScrollbarVisibility(self);
    }

    // ---- Movement ----
    void ScrollRect_UpdateBounds(ScrollRect* self)
    {
        // Both boxes are measured together in the view's space, which is what makes their edges
        // comparable.
        self->m_ViewBounds = BoxOf(RectTransform_get_rect(ScrollRect_get_viewRect(self)));
        self->m_ContentBounds = GetBounds(self);
        if (!Alive(self->m_Content))
            return;
        Vector3 size = SizeOf(self->m_ContentBounds);
        Vector3 center = self->m_ContentBounds.center;
        // From here on the content is at least as large as the view on both axes, so it cannot
        // fall short of both edges at once.
        AdjustBounds(self->m_ViewBounds, RectTransform_get_pivot(self->m_Content), size, center);
        // The size setter changes the extents only, so the shifted centre is stored separately.
        Bounds_set_size(&self->m_ContentBounds, size);
        self->m_ContentBounds.center = center;
    }

    // Works on its arguments alone and changes no state. The result is the extra move that closes
    // a gap between a content edge and the view's edge, and a disabled axis gets zero.
    Vector2 ScrollRect_InternalCalculateOffset(const Bounds& viewBounds, const Bounds& contentBounds, bool horizontal, bool vertical,
                                               ScrollRectMovementType movementType, Vector2 delta)
    {
        Vector2 offset{0.0f, 0.0f};
        if (movementType == ScrollRectMovementType::Unrestricted)
            return offset;
        Vector2 min = Vector2_FromVector3(MinOf(contentBounds));
        Vector2 max = Vector2_FromVector3(MaxOf(contentBounds));
        const Vector3 viewMin = MinOf(viewBounds);
        const Vector3 viewMax = MaxOf(viewBounds);
        if (horizontal)
        {
            min.x += delta.x;
            max.x += delta.x;
            // With a view from 0 to 100 and content from -50 to 150, a delta of 70 leaves a gap of
            // 20 on the left and gives -20. A delta of -80 puts the right edge at 70 and gives 30.
            if (min.x > viewMin.x)
                offset.x = viewMin.x - min.x;
            else if (max.x < viewMax.x)
                offset.x = viewMax.x - max.x;
        }
        if (vertical)
        {
            min.y += delta.y;
            max.y += delta.y;
            // The top edge is tested first here, while the horizontal case starts with the left.
            // Bounds smaller than the view that miss both edges are thus aligned to the top left.
            if (max.y < viewMax.y)
                offset.y = viewMax.y - max.y;
            else if (min.y > viewMin.y)
                offset.y = viewMin.y - min.y;
        }
        return offset;
    }

    // Turns a pull past the edge into the distance actually shown, which approaches the view's
    // size without reaching it. In a view of 100, a pull of 40 shows about 18 and a pull of 400
    // shows 68.75. The sign of the pull is kept.
    float ScrollRect_RubberDelta(float overStretching, float viewSize)
    {
        return (1.0f - 1.0f / (std::fabs(overStretching) * 0.55f / viewSize + 1.0f)) * viewSize * Mathf_Sign(overStretching);
    }

    // Callers use these two instead of the Own bodies, so that overrides in derived classes take
    // part in each move.
    void ScrollRect_SetContentAnchoredPosition(ScrollRect* self, Vector2 position) { CallVirtual<void>(g_SetContentAnchoredPosition, self, position); }
    void ScrollRect_SetNormalizedPosition(ScrollRect* self, float value, int32_t axis) { CallVirtual<void>(g_SetNormalizedPosition, self, value, axis); }

    // ---- Bars and layout ----
    void ScrollRect_Rebuild(ScrollRect* self, CanvasUpdate executing)
    {
        // Comes before the SetLayout calls of the same rebuild, which use the cached data.
        if (executing == CanvasUpdate::Prelayout)
            UpdateCachedData(self);
        // The sizes are final now. The snapshot keeps the rebuild's own changes from raising the
        // event in the next LateUpdate, and the flag tells EnsureLayoutHasRebuilt that no forced
        // update is needed.
        if (executing == CanvasUpdate::PostLayout)
        {
            ScrollRect_UpdateBounds(self);
            UpdateScrollbars(self, Vector2{0.0f, 0.0f});
            UpdatePrevData(self);
            self->m_HasRebuiltLayout = true;
        }
    }

    void ScrollRect_SetLayoutHorizontal(ScrollRect* self)
    {
        RectTransform* view = ScrollRect_get_viewRect(self);
        // If neither bar gives up its room, the view is left as its owner placed it.
        if (self->m_HSliderExpand || self->m_VSliderExpand)
        {
            // The view at full size first, so the content's layout sees all the room there is.
            RectTransform_set_anchorMin(view, Vector2{0.0f, 0.0f});
            // Anchors from 0 to 1 with no size difference make the view fill its parent.
            RectTransform_set_anchorMax(view, Vector2{1.0f, 1.0f});
            RectTransform_set_sizeDelta(view, Vector2{0.0f, 0.0f});
            RectTransform_set_anchoredPosition(view, Vector2{0.0f, 0.0f});
            // The content may adapt to the view's size, so it is laid out again before anything is
            // measured.
            RebuildContent(self);
            RecordBoxes(self);
        }
        // Width is taken away only if the content is too tall for the full view. A narrower view
        // can change the content's height, for example by wrapping text, hence another rebuild.
        if (self->m_VSliderExpand && ScrollingNeeded(self, 1))
        {
            RectTransform_set_sizeDelta(view, Vector2{-(self->m_VSliderWidth + self->m_VerticalScrollbarSpacing), RectTransform_get_sizeDelta(view).y});
            RebuildContent(self);
            RecordBoxes(self);
        }
        // This takes height, measured after the vertical bar has had its share. The content is not
        // laid out again here, only the boxes are renewed.
        if (self->m_HSliderExpand && ScrollingNeeded(self, 0))
        {
            RectTransform_set_sizeDelta(view, Vector2{RectTransform_get_sizeDelta(view).x, -(self->m_HSliderHeight + self->m_HorizontalScrollbarSpacing)});
            RecordBoxes(self);
        }
        // The horizontal bar's room may have made the content need the vertical bar after all.
        const Vector2 sizeDelta = RectTransform_get_sizeDelta(view);
        // A width difference of zero means the vertical bar has no room yet, and a negative height
        // difference means the horizontal bar took some. Content 95 tall fits a view of 100, but
        // no longer fits once a bar of 20 leaves 80.
        if (self->m_VSliderExpand && ScrollingNeeded(self, 1) && sizeDelta.x == 0.0f && sizeDelta.y < 0.0f)
            RectTransform_set_sizeDelta(view, Vector2{-(self->m_VSliderWidth + self->m_VerticalScrollbarSpacing), sizeDelta.y});
    }

    // Runs after the horizontal step, when the view has its final size, so the bars are fitted to
    // what is really needed.
    void ScrollRect_SetLayoutVertical(ScrollRect* self)
    {
        UpdateScrollbarLayout(self);
        RecordBoxes(self);
    }

    bool ScrollRect_get_hScrollingNeeded(ScrollRect* self) { return ScrollingNeeded(self, 0); }
    bool ScrollRect_get_vScrollingNeeded(ScrollRect* self) { return ScrollingNeeded(self, 1); }
}

void DeclareUIScrollRectClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    // Declared first, because the two enums and the event class below are nested in it and need
    // its handle.
    g_ScrollRect = DeclareClass<ScrollRect>(image, ns, "ScrollRect", ClassOf<UIBehaviour>()).Get();
    auto movement = DeclareEnum<ScrollRectMovementType>(image, ns, "MovementType", kClassNestedPublic | kClassSealed, g_ScrollRect);
    g_MovementType = movement.Get();
    // The order has to match the values of the native enum, since the index is cast to the
    // constant.
    const char* movements[] = {"Unrestricted", "Elastic", "Clamped"};
    for (int32_t i = 0; i < 3; ++i)
        movement.Constant(movements[i], ScrollRectMovementType(i), g_MovementType);
    auto visibility = DeclareEnum<ScrollbarVisibility>(image, ns, "ScrollbarVisibility", kClassNestedPublic | kClassSealed, g_ScrollRect);
    g_Visibility = visibility.Get();
    // The same holds here: the position in the list is the value of the constant.
    const char* visibilities[] = {"Permanent", "AutoHide", "AutoHideAndExpandViewport"};
    for (int32_t i = 0; i < 3; ++i)
        visibility.Constant(visibilities[i], ScrollbarVisibility(i), g_Visibility);
    Class* vector2 = ClassOf<Vector2>();
    // The event carries a Vector2, the normalized position, so it derives from the one-argument
    // event closed over that type.
    g_ScrollRectEvent = DeclareDerivedClass(image, ns, "ScrollRectEvent", ClassInflate(Events::VeltoEvent1Definition(), &vector2, 1),
                                            kClassNestedPublic | kClassSerializable, g_ScrollRect)
                            .Get();
}

// Needs the handles made by DeclareUIScrollRectClasses, and the event, action and scrollbar
// classes it refers to.
void DeclareUIScrollRectMembers(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    (void)image;
    Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
    Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");
    Class* rectTransform = ClassOf<RectTransform>();
    Class* scrollbar = ScrollbarClass();
    Class* single = ClassOf<float>();
    g_FloatAction = ClassInflate(Events::VeltoAction1Definition(), &single, 1);

    // The event class adds nothing to construction, so the base constructor is registered as its
    // own.
    ClassBuilder<void>(g_ScrollRectEvent).InstanceMethod<&Events::VeltoEventBase_ctor>(".ctor");

    ClassBuilder<ScrollRect> scroll(g_ScrollRect);
    // Running in edit mode is why ScrollingNeeded has a case for not playing. The required
    // RectTransform is what get_viewRect's strict cast and get_rectTransform count on.
    scroll.Attribute(ExecuteInEditModeClass()).Attribute(RequireComponentClass(), {AttributeArgument(rectTransform)});
    // Each interface listed here needs its methods among the virtuals declared at the end of this
    // function.
    scroll.Implements(HandlerInterface(EventTriggerType::InitializePotentialDrag))
        .Implements(HandlerInterface(EventTriggerType::BeginDrag))
        .Implements(HandlerInterface(EventTriggerType::EndDrag))
        .Implements(HandlerInterface(EventTriggerType::Drag))
        .Implements(HandlerInterface(EventTriggerType::Scroll))
        .Implements(ICanvasElementClass())
        .Implements(ILayoutElementClass())
        .Implements(ILayoutGroupClass());
    // Two kinds of fields: settings that are private but serialized through the attribute, and
    // working state that is left out of serialization and worked out again at run time.
    const uint32_t saved = kFieldPrivate;
    const uint32_t state = kFieldPrivate | kFieldNotSerialized;
    scroll.FieldOf("m_Content", &ScrollRect::m_Content, TypeRef{rectTransform}, saved).Attribute(serializeField);
    scroll.Field("m_Horizontal", &ScrollRect::m_Horizontal, saved).Attribute(serializeField);
    scroll.Field("m_Vertical", &ScrollRect::m_Vertical, saved).Attribute(serializeField);
    scroll.FieldOf("m_MovementType", &ScrollRect::m_MovementType, TypeRef{g_MovementType}, saved).Attribute(serializeField);
    scroll.Field("m_Elasticity", &ScrollRect::m_Elasticity, saved).Attribute(serializeField);
    scroll.Field("m_Inertia", &ScrollRect::m_Inertia, saved).Attribute(serializeField);
    scroll.Field("m_DecelerationRate", &ScrollRect::m_DecelerationRate, saved).Attribute(serializeField);
    scroll.Field("m_ScrollSensitivity", &ScrollRect::m_ScrollSensitivity, saved).Attribute(serializeField);
    scroll.FieldOf("m_Viewport", &ScrollRect::m_Viewport, TypeRef{rectTransform}, saved).Attribute(serializeField);
    scroll.FieldOf("m_HorizontalScrollbar", &ScrollRect::m_HorizontalScrollbar, TypeRef{scrollbar}, saved).Attribute(serializeField);
    scroll.FieldOf("m_VerticalScrollbar", &ScrollRect::m_VerticalScrollbar, TypeRef{scrollbar}, saved).Attribute(serializeField);
    scroll.FieldOf("m_HorizontalScrollbarVisibility", &ScrollRect::m_HorizontalScrollbarVisibility, TypeRef{g_Visibility}, saved).Attribute(serializeField);
    scroll.FieldOf("m_VerticalScrollbarVisibility", &ScrollRect::m_VerticalScrollbarVisibility, TypeRef{g_Visibility}, saved).Attribute(serializeField);
    scroll.Field("m_HorizontalScrollbarSpacing", &ScrollRect::m_HorizontalScrollbarSpacing, saved).Attribute(serializeField);
    scroll.Field("m_VerticalScrollbarSpacing", &ScrollRect::m_VerticalScrollbarSpacing, saved).Attribute(serializeField);
    scroll.FieldOf("m_OnValueChanged", &ScrollRect::m_OnValueChanged, TypeRef{g_ScrollRectEvent}, saved).Attribute(serializeField);
    scroll.Field("m_PointerStartLocalCursor", &ScrollRect::m_PointerStartLocalCursor, state);
    // Open to derived classes, like m_ContentBounds below, so that an override of the drag or
    // movement methods can use it.
    scroll.Field("m_ContentStartPosition", &ScrollRect::m_ContentStartPosition, kFieldFamily | kFieldNotSerialized);
    scroll.FieldOf("m_ViewRect", &ScrollRect::m_ViewRect, TypeRef{rectTransform}, state);
    scroll.Field("m_ContentBounds", &ScrollRect::m_ContentBounds, kFieldFamily | kFieldNotSerialized);
    scroll.Field("m_ViewBounds", &ScrollRect::m_ViewBounds, state);
    scroll.Field("m_Velocity", &ScrollRect::m_Velocity, state);
    scroll.Field("m_Dragging", &ScrollRect::m_Dragging, state);
    scroll.Field("m_PrevPosition", &ScrollRect::m_PrevPosition, state);
    scroll.Field("m_PrevContentBounds", &ScrollRect::m_PrevContentBounds, state);
    scroll.Field("m_PrevViewBounds", &ScrollRect::m_PrevViewBounds, state);
    scroll.Field("m_HasRebuiltLayout", &ScrollRect::m_HasRebuiltLayout, state);
    scroll.Field("m_HSliderExpand", &ScrollRect::m_HSliderExpand, state);
    scroll.Field("m_VSliderExpand", &ScrollRect::m_VSliderExpand, state);
    scroll.Field("m_HSliderHeight", &ScrollRect::m_HSliderHeight, state);
    scroll.Field("m_VSliderWidth", &ScrollRect::m_VSliderWidth, state);
    scroll.FieldOf("m_Rect", &ScrollRect::m_Rect, TypeRef{rectTransform}, state);
    scroll.FieldOf("m_HorizontalScrollbarRect", &ScrollRect::m_HorizontalScrollbarRect, TypeRef{rectTransform}, state);
    scroll.FieldOf("m_VerticalScrollbarRect", &ScrollRect::m_VerticalScrollbarRect, TypeRef{rectTransform}, state);
    // Assigned once in the constructor. Its elements still change with each measurement.
    scroll.FieldOf("m_Corners", &ScrollRect::m_Corners, TypeRef{ArrayClassOf(ClassOf<Vector3>(), 1)}, kFieldPrivate | kFieldInitOnly | kFieldNotSerialized);
    scroll.StaticFieldOf("s_ValueChangedMarker", &s_ValueChangedMarker, TypeRef{GetCoreClass("System", "String")}, kFieldPrivate);
    // Made after the static field is registered, so the string has a root from the start.
    s_ValueChangedMarker = StringNew(kValueChangedMarker);

    scroll.InstanceMethod<&ScrollRect_ctor>(".ctor");
    scroll.InstanceMethod<&ScrollRect_get_content>("get_content");
    scroll.InstanceMethod<&ScrollRect_set_content>("set_content");
    scroll.InstanceMethod<&Get<bool, &ScrollRect::m_Horizontal>>("get_horizontal");
    scroll.InstanceMethod<&Set<bool, &ScrollRect::m_Horizontal>>("set_horizontal");
    scroll.InstanceMethod<&Get<bool, &ScrollRect::m_Vertical>>("get_vertical");
    scroll.InstanceMethod<&Set<bool, &ScrollRect::m_Vertical>>("set_vertical");
    // The managed enum type is named explicitly for the return value, and for the parameter of the
    // setter below.
    scroll.InstanceMethod<&Get<ScrollRectMovementType, &ScrollRect::m_MovementType>>("get_movementType").Returns(g_MovementType);
    scroll.InstanceMethod<&Set<ScrollRectMovementType, &ScrollRect::m_MovementType>>("set_movementType").Param(0, g_MovementType);
    scroll.InstanceMethod<&Get<float, &ScrollRect::m_Elasticity>>("get_elasticity");
    scroll.InstanceMethod<&Set<float, &ScrollRect::m_Elasticity>>("set_elasticity");
    scroll.InstanceMethod<&Get<bool, &ScrollRect::m_Inertia>>("get_inertia");
    scroll.InstanceMethod<&Set<bool, &ScrollRect::m_Inertia>>("set_inertia");
    scroll.InstanceMethod<&Get<float, &ScrollRect::m_DecelerationRate>>("get_decelerationRate");
    scroll.InstanceMethod<&Set<float, &ScrollRect::m_DecelerationRate>>("set_decelerationRate");
    scroll.InstanceMethod<&Get<float, &ScrollRect::m_ScrollSensitivity>>("get_scrollSensitivity");
    scroll.InstanceMethod<&Set<float, &ScrollRect::m_ScrollSensitivity>>("set_scrollSensitivity");
    scroll.InstanceMethod<&ScrollRect_get_viewport>("get_viewport");
    scroll.InstanceMethod<&ScrollRect_set_viewport>("set_viewport");
    scroll.InstanceMethod<&HorizontalBarGetter>("get_horizontalScrollbar").Returns(scrollbar);
    scroll.InstanceMethod<&HorizontalBarSetter>("set_horizontalScrollbar").Param(0, scrollbar);
    scroll.InstanceMethod<&VerticalBarGetter>("get_verticalScrollbar").Returns(scrollbar);
    scroll.InstanceMethod<&VerticalBarSetter>("set_verticalScrollbar").Param(0, scrollbar);
    scroll.InstanceMethod<&Get<ScrollbarVisibility, &ScrollRect::m_HorizontalScrollbarVisibility>>("get_horizontalScrollbarVisibility").Returns(g_Visibility);
    scroll.InstanceMethod<&ScrollRect_set_horizontalScrollbarVisibility>("set_horizontalScrollbarVisibility").Param(0, g_Visibility);
    scroll.InstanceMethod<&Get<ScrollbarVisibility, &ScrollRect::m_VerticalScrollbarVisibility>>("get_verticalScrollbarVisibility").Returns(g_Visibility);
    scroll.InstanceMethod<&ScrollRect_set_verticalScrollbarVisibility>("set_verticalScrollbarVisibility").Param(0, g_Visibility);
    scroll.InstanceMethod<&Get<float, &ScrollRect::m_HorizontalScrollbarSpacing>>("get_horizontalScrollbarSpacing");
    scroll.InstanceMethod<&ScrollRect_set_horizontalScrollbarSpacing>("set_horizontalScrollbarSpacing");
    scroll.InstanceMethod<&Get<float, &ScrollRect::m_VerticalScrollbarSpacing>>("get_verticalScrollbarSpacing");
    scroll.InstanceMethod<&ScrollRect_set_verticalScrollbarSpacing>("set_verticalScrollbarSpacing");
    scroll.InstanceMethod<&OnValueChangedGetter>("get_onValueChanged").Returns(g_ScrollRectEvent);
    scroll.InstanceMethod<&OnValueChangedSetter>("set_onValueChanged").Param(0, g_ScrollRectEvent);
    scroll.InstanceMethod<&ScrollRect_get_viewRect>("get_viewRect");
    scroll.InstanceMethod<&ScrollRect_get_rectTransform>("get_rectTransform", kMethodPrivate);
    scroll.InstanceMethod<&ScrollRect_get_velocity>("get_velocity");
    scroll.InstanceMethod<&ScrollRect_set_velocity>("set_velocity");
    scroll.InstanceMethod<&ScrollRect_StopMovement>("StopMovement");
    scroll.InstanceMethod<&ScrollRect_get_normalizedPosition>("get_normalizedPosition");
    scroll.InstanceMethod<&ScrollRect_set_normalizedPosition>("set_normalizedPosition");
    scroll.InstanceMethod<&ScrollRect_get_horizontalNormalizedPosition>("get_horizontalNormalizedPosition");
    scroll.InstanceMethod<&ScrollRect_set_horizontalNormalizedPosition>("set_horizontalNormalizedPosition");
    scroll.InstanceMethod<&ScrollRect_get_verticalNormalizedPosition>("get_verticalNormalizedPosition");
    scroll.InstanceMethod<&ScrollRect_set_verticalNormalizedPosition>("set_verticalNormalizedPosition");
    scroll.InstanceMethod<&ScrollRect_get_hScrollingNeeded>("get_hScrollingNeeded", kMethodPrivate);
    scroll.InstanceMethod<&ScrollRect_get_vScrollingNeeded>("get_vScrollingNeeded", kMethodPrivate);
    // The handles are kept because Listen and StopListening build their delegates from them.
    g_SetHorizontalListener = scroll.InstanceMethod<&SetHorizontalNormalizedPosition>("SetHorizontalNormalizedPosition", kMethodPrivate).Get();
    g_SetVerticalListener = scroll.InstanceMethod<&SetVerticalNormalizedPosition>("SetVerticalNormalizedPosition", kMethodPrivate).Get();

    // Virtuals.
    DeclareVirtual<&ScrollRect_IsActive>(scroll, "IsActive");
    DeclareVirtual<&OnEnableOwn>(scroll, "OnEnable");
    DeclareVirtual<&OnDisableOwn>(scroll, "OnDisable");
    // A change of the rect's own size only needs the layout mark, so SetDirty serves directly as
    // the callback.
    DeclareVirtual<&SetDirty>(scroll, "OnRectTransformDimensionsChange");
    // The handle is kept for CallVirtual. Without it, ScrollRect_SetContentAnchoredPosition would
    // have nothing to dispatch on.
    g_SetContentAnchoredPosition = DeclareVirtual<&SetContentAnchoredPositionOwn>(scroll, "SetContentAnchoredPosition").Get();
    DeclareVirtual<&ScrollRect_LateUpdate>(scroll, "LateUpdate");
    // Kept for the same reason, for moves that come from the bars and the normalized position
    // properties.
    g_SetNormalizedPosition = DeclareVirtual<&SetNormalizedPositionOwn>(scroll, "SetNormalizedPosition").Get();
    Class* pointer = ClassOf<PointerEventData>();
    DeclareVirtual<&ScrollRect_OnInitializePotentialDrag>(scroll, "OnInitializePotentialDrag").Param(0, pointer);
    DeclareVirtual<&ScrollRect_OnBeginDrag>(scroll, "OnBeginDrag").Param(0, pointer);
    DeclareVirtual<&ScrollRect_OnDrag>(scroll, "OnDrag").Param(0, pointer);
    DeclareVirtual<&ScrollRect_OnEndDrag>(scroll, "OnEndDrag").Param(0, pointer);
    DeclareVirtual<&ScrollRect_OnScroll>(scroll, "OnScroll").Param(0, pointer);
    // The canvas element.
    DeclareVirtual<&ScrollRect_Rebuild>(scroll, "Rebuild");
    DeclareVirtual<&EmptyOwn>(scroll, "LayoutComplete");
    DeclareVirtual<&EmptyOwn>(scroll, "GraphicUpdateComplete");
    // The layout element: sets no sizes.
    DeclareVirtual<&EmptyOwn>(scroll, "CalculateLayoutInputHorizontal");
    DeclareVirtual<&EmptyOwn>(scroll, "CalculateLayoutInputVertical");
    // All six size getters share one body that returns -1.
    for (const char* size : {"get_minWidth", "get_preferredWidth", "get_flexibleWidth", "get_minHeight", "get_preferredHeight", "get_flexibleHeight"})
        DeclareVirtual<&UnsetOwn>(scroll, size);
    DeclareVirtual<&PriorityOwn>(scroll, "get_layoutPriority");
    // The layout controller.
    DeclareVirtual<&ScrollRect_SetLayoutHorizontal>(scroll, "SetLayoutHorizontal");
    DeclareVirtual<&ScrollRect_SetLayoutVertical>(scroll, "SetLayoutVertical");
}
