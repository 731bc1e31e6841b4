#pragma once
// Sliders and scrollbars of VeltoEngine.GUI. A slider moves a thumb along a trough; a scrollbar is a
// slider whose thumb is as long as the visible part of its range, between two arrow buttons that
// step by GUI's scroll step and repeat while held. Everything is managed: SliderHandler, a value
// built fresh for every call, interprets the current event for one slider; VeltoEngine.SliderState
// (one per control id) remembers a drag between events; the page and arrow repeats share GUI's
// pageStepSide, nextRepeatTime and scrollControlId, so only one control repeats at a time, and read
// the time through GUI_Now.
//
// Repeat timing: the first repeat 250 ms after the press, then every 30 ms. A thumb is hit within at
// least 12 x 12 pixels around it. A page step is 0.9 of the thumb's size in values.
//
// A scrollbar's thumb and buttons are the current skin's styles named after the scrollbar style with
// the suffixes kGUIScrollbarThumbSuffix (both bars), kGUIScrollbarLeftSuffix and
// kGUIScrollbarRightSuffix (horizontal), kGUIScrollbarUpSuffix and kGUIScrollbarDownSuffix
// (vertical): "horizontalscrollbar thumb", "verticalscrollbar up" and so on in the built-in skin.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace managed
{
    template <class T>
    class ClassBuilder;
}

namespace VeltoEngine
{
    class GUIStyle;

    inline constexpr const char* kGUIScrollbarThumbSuffix = " thumb";
    inline constexpr const char* kGUIScrollbarLeftSuffix = " left";
    inline constexpr const char* kGUIScrollbarRightSuffix = " right";
    inline constexpr const char* kGUIScrollbarUpSuffix = " up";
    inline constexpr const char* kGUIScrollbarDownSuffix = " down";

    inline constexpr int64_t kGUIRepeatFirstDelayMs = 250;
    inline constexpr int64_t kGUIRepeatIntervalMs = 30;
    inline constexpr float kGUISliderMinimumHitSize = 12.0f;
    inline constexpr float kGUISliderPageFraction = 0.9f;

    // VeltoEngine.SliderState: the drag of one slider control.
    class SliderState : public managed::Object
    {
    public:
        float dragStartPosition;  // the mouse along the axis, from the slider's left or top edge
        float dragStartValue;
        bool isDragging;
    };
    managed::Class* SliderStateClass();

    // VeltoEngine.SliderHandler (internal value type, fields in this order): one slider for the
    // current event. Along the axis means x for a horizontal slider, y for a vertical one; the mouse is
    // the current event's, in the current clip's coordinates.
    struct SliderHandler
    {
        Rect position;       // the whole slider
        float currentValue;  // the value before this event
        float size;          // the thumb's extent in values (0: a plain slider)
        float start;         // the value at the left or top end (may exceed end)
        float end;           // the value at the right or bottom end
        GUIStyle* slider;    // the trough's style
        GUIStyle* thumb;
        bool horizontal;
        int32_t controlId;

        // The new value after the current event (currentValue when either style is null).
        float Handle() const;
        float OnMouseDown() const;
        float OnMouseDrag() const;
        float OnMouseUp() const;
        float OnRepaint() const;

        // Geometry.
        float MousePosition() const;
        float ThumbSize() const;
        float PixelsPerValue() const;
        float MinValue() const;
        float MaxValue() const;
        float Clamp(float value) const;
        float ClampedCurrentValue() const;
        bool IsEmpty() const;
        Rect ThumbRect() const;
        Rect ThumbHitRect() const;
        int32_t CurrentTroughSide() const;
        float ThumbFarEdge() const;
        float PageStepValue() const;
        float ValueAtMouse() const;
        bool SupportsPaging() const;
        void StartDragging(float value) const;
        SliderState* State() const;
    };

    // ---- the GUI members (all raise ArgumentException outside OnGUI) ----
    // A plain horizontal slider: Slider with size 0 and a control id of its own.
    float GUI_HorizontalSlider(Rect position, float value, float leftValue, float rightValue, GUIStyle* slider, GUIStyle* thumb);
    // controlId 0 takes the next slider id.
    float GUI_Slider(Rect position, float value, float size, float start, float end, GUIStyle* slider, GUIStyle* thumb, bool horizontal,
                     int32_t controlId);
    float GUI_HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle* style);
    float GUI_VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue, GUIStyle* style);
    // The trough between the two buttons; the value comes back within [min, max - size] of the ends.
    float GUI_DoScrollbar(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle* slider, GUIStyle* thumb,
                          GUIStyle* leftButton, GUIStyle* rightButton, bool horizontal);
    // An arrow button of the scrollbar scrollerId: true on the first repaint after the press, then at
    // the repeat times while it is held.
    bool GUI_ScrollbarStepButton(int32_t scrollerId, Rect position, GUIStyle* style);
}

// Declares VeltoEngine.SliderState and VeltoEngine.SliderHandler (DeclareIMGUIModule runs it after
// the GUI classes).
void DeclareGUISliderClasses(managed::Image* image);
// Adds the slider and scrollbar members to VeltoEngine.GUI (DeclareGUIClasses calls it last).
void DeclareGUISliderMembers(managed::ClassBuilder<void>& gui);
