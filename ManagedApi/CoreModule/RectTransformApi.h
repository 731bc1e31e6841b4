#pragma once
// The managed rect transform and rect offset. A rect transform forwards its layout values (anchors,
// anchored position, size delta, pivot, the derived rectangle) to the engine's component and adds
// the conveniences that combine them: corners, corner offsets, insets from a parent edge, a size
// that respects the anchors, and the static event through which the engine asks listeners to
// reapply the properties they drive. A rect offset is four integer offsets in a native record,
// owned by the offset or, for a style's offsets, by the style.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/SerializationApi.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace managed
{
    class Delegate;
}

namespace VeltoEngine
{
    class RectTransform : public Transform
    {
    };
    // RectTransform/Edge and RectTransform/Axis. An axis is the index into a Vector2.
    enum class RectTransformEdge : int32_t
    {
        Left = 0,
        Right = 1,
        Top = 2,
        Bottom = 3,
    };
    enum class RectTransformAxis : int32_t
    {
        Horizontal = 0,
        Vertical = 1,
    };

    // The messages the corner queries log for a missing or short array.
    inline constexpr const char* kLocalCornersArrayMessage = "GetLocalCorners: the corners array must hold at least four elements.";
    inline constexpr const char* kWorldCornersArrayMessage = "GetWorldCorners: the corners array must hold at least four elements.";

    // ---- RectTransform: the layout values, through the engine ----
    Rect RectTransform_get_rect(RectTransform* self);
    Vector2 RectTransform_get_anchorMin(RectTransform* self);
    void RectTransform_set_anchorMin(RectTransform* self, Vector2 value);
    Vector2 RectTransform_get_anchorMax(RectTransform* self);
    void RectTransform_set_anchorMax(RectTransform* self, Vector2 value);
    Vector2 RectTransform_get_anchoredPosition(RectTransform* self);
    void RectTransform_set_anchoredPosition(RectTransform* self, Vector2 value);
    Vector2 RectTransform_get_sizeDelta(RectTransform* self);
    void RectTransform_set_sizeDelta(RectTransform* self, Vector2 value);
    Vector2 RectTransform_get_pivot(RectTransform* self);
    void RectTransform_set_pivot(RectTransform* self, Vector2 value);

    // ---- RectTransform: conveniences ----
    // Corners 0 to 3 (min-min, min-max, max-max, max-min) with z 0; a null array or one shorter than
    // four logs an error and writes nothing; elements past index 3 stay as they are.
    void RectTransform_GetLocalCorners(RectTransform* self, managed::Array* corners);
    // The local corners through the transform's local-to-world matrix.
    void RectTransform_GetWorldCorners(RectTransform* self, managed::Array* corners);
    // Move the lower-left (offsetMin) or upper-right (offsetMax) corner relative to the anchors,
    // keeping the other corner.
    void RectTransform_set_offsetMin(RectTransform* self, Vector2 value);
    void RectTransform_set_offsetMax(RectTransform* self, Vector2 value);
    // Anchors to the parent's edge, the size along its axis and the distance from that edge.
    void RectTransform_SetInsetAndSizeFromParentEdge(RectTransform* self, RectTransformEdge edge, float inset, float size);
    // The size along the axis whatever the anchors' spread; an axis other than 0 or 1 raises
    // System.IndexOutOfRangeException before anything is written.
    void RectTransform_SetSizeWithCurrentAnchors(RectTransform* self, RectTransformAxis axis, float size);
    // The size of the parent's rectangle when the parent is a live rect transform, else (0, 0).
    Vector2 RectTransform_GetParentSize(RectTransform* self);

    // ---- RectTransform: the reapply event ----
    // Safe to call from any thread: a compare-and-exchange loop on the event's field. A result that
    // is not a RectTransform/ReapplyDrivenProperties raises System.InvalidCastException.
    void RectTransform_add_reapplyDrivenProperties(managed::Delegate* handler);
    void RectTransform_remove_reapplyDrivenProperties(managed::Delegate* handler);
    // Invokes the event with the driven transform; nothing when it is empty. The engine calls it by name.
    void RectTransform_SendReapplyDrivenProperties(RectTransform* driven);
    managed::Class* RectTransform_ReapplyDrivenPropertiesClass();

    // ---- RectOffset ----
    // The default constructor and the finalizer are SerializationApi.h's.
    void RectOffset_ctor(RectOffset* self, int32_t left, int32_t right, int32_t top, int32_t bottom);
    // Wraps a style's native record; the offset never frees it.
    void RectOffset_ctor(RectOffset* self, managed::Object* sourceStyle, void* source);
    int32_t RectOffset_get_left(RectOffset* self);
    void RectOffset_set_left(RectOffset* self, int32_t value);
    int32_t RectOffset_get_right(RectOffset* self);
    void RectOffset_set_right(RectOffset* self, int32_t value);
    int32_t RectOffset_get_top(RectOffset* self);
    void RectOffset_set_top(RectOffset* self, int32_t value);
    int32_t RectOffset_get_bottom(RectOffset* self);
    void RectOffset_set_bottom(RectOffset* self, int32_t value);
    int32_t RectOffset_get_horizontal(RectOffset* self);
    int32_t RectOffset_get_vertical(RectOffset* self);
    // The rectangle grown (Add) or shrunk (Remove) by the offsets.
    Rect RectOffset_Add(RectOffset* self, Rect rect);
    Rect RectOffset_Remove(RectOffset* self, Rect rect);
    managed::String* RectOffset_ToString(RectOffset* self);
}

// Adds the rect transform's class and members and the rect offset's members to the core module
// image, once the transform, the value types and the serialization classes are declared.
void DeclareRectTransformClasses(managed::Image* image);
