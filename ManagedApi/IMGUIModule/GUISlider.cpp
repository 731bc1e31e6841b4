/*
 * Runs sliders and scrollbars in an event-driven GUI: a caller passes in its value on every event
 * and stores the value that comes back. GUI_Slider packs the arguments into a short-lived
 * SliderHandler, whose Handle picks the press, release, drag or repaint code. What must outlast
 * one event lives elsewhere: the drag's start in a SliderState found by control id, the hot
 * control, page side and repeat time in shared GUI state. GUI_DoScrollbar lays step buttons at
 * both ends of such a slider. DeclareGUISliderClasses must have run before the state is looked up.
 */
#include "ManagedApi/IMGUIModule/GUISlider.h"

#include <string>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        // Null until DeclareGUISliderClasses sets it. SliderHandler::State passes it to the state
        // lookup.
        managed::Class* g_SliderStateClass = nullptr;

        Event* SliderCurrentEvent()
        {
            Event* current = Event_get_current();
            RequireReceiver(current);
            return current;
        }
        float SliderHorizontalPadding(RectOffset* offset) { return float(RectOffset_get_left(offset) + RectOffset_get_right(offset)); }
        float SliderVerticalPadding(RectOffset* offset) { return float(RectOffset_get_top(offset) + RectOffset_get_bottom(offset)); }

        Vector2 SliderMouse() { return Event_get_mousePosition(SliderCurrentEvent()); }
        // The event's plain type, not the one filtered for a control id that Handle uses. It is
        // read anew on each call, so it shows EventType::Used once a control has used the event;
        // GUI_DoScrollbar depends on that.
        int32_t SliderEventType() { return Event_get_type(SliderCurrentEvent()); }

        // The ends of a rectangle along the slider's axis.
        float SliderAxisExtent(const Rect& r, bool horizontal) { return horizontal ? r.width : r.height; }

        // The companion style of a scrollbar style in the current skin.
        GUIStyle* SliderCompanionStyle(GUIStyle* scrollbar, const char* suffix)
        {
            RequireReceiver(scrollbar);
            char* utf8 = managed::StringToUtf8(GUIStyle_get_name(scrollbar));
            // The text is copied before its buffer is freed. A null buffer counts as an empty
            // name, so the bare suffix is then looked up.
            std::string name = utf8 != nullptr ? utf8 : "";
            managed::FreeText(utf8);
            name += suffix;
            // GUISkin_GetStyle falls back to the error style when the name is unknown, so the
            // callers can read fixed sizes without a null check.
            return GUISkin_GetStyle(GUI_get_skin(), managed::StringNew(name.c_str()));
        }
    }

    managed::Class* SliderStateClass() { return g_SliderStateClass; }

    // ---- SliderHandler: geometry ------------------------------------------------------------------
    float SliderHandler::MousePosition() const
    {
        // Measured from the control's own edge, not from the padded trough: with position.x 20 and
        // the mouse at x 80 the result is 60.
        const Vector2 mouse = SliderMouse();
        return horizontal ? mouse.x - position.x : mouse.y - position.y;
    }
    // The thumb's length before any share for the visible size is added. A fixed size of 0 means
    // unset, and the thumb style's padding stands in: 6 left and 6 right give 12.
    float SliderHandler::ThumbSize() const
    {
        if (horizontal)
        {
            const float fixedWidth = GUIStyle_get_fixedWidth(thumb);
            return fixedWidth != 0.0f ? fixedWidth : SliderHorizontalPadding(GUIStyle_get_padding(thumb));
        }
        const float fixedHeight = GUIStyle_get_fixedHeight(thumb);
        return fixedHeight != 0.0f ? fixedHeight : SliderVerticalPadding(GUIStyle_get_padding(thumb));
    }
    // Thumb travel divided by the signed range. A width of 110 without padding and a thumb of 10
    // give 1 over the range 0 to 100, and -1 over 100 to 0; the geometry below relies on that
    // sign. Equal ends divide by zero, so press and repaint check IsEmpty before they use it.
    float SliderHandler::PixelsPerValue() const
    {
        RectOffset* pad = GUIStyle_get_padding(slider);
        if (horizontal)
            return (position.width - SliderHorizontalPadding(pad) - ThumbSize()) / (end - start);
        return (position.height - SliderVerticalPadding(pad) - ThumbSize()) / (end - start);
    }
    float SliderHandler::MinValue() const { return Mathf_Min(start, end); }
    // The value marks the low end of the visible part, so it has to stop one size short of the
    // top: range 0 to 100 with size 20 ends at 80.
    float SliderHandler::MaxValue() const { return Mathf_Max(start, end) - size; }
    float SliderHandler::Clamp(float value) const { return Mathf_Clamp(value, MinValue(), MaxValue()); }
    float SliderHandler::ClampedCurrentValue() const { return Clamp(currentValue); }
    bool SliderHandler::IsEmpty() const { return start == end; }

    // Places the thumb from the clamped value, so a value out of range is still drawn inside the
    // trough. With width 110, no padding, a thumb of 10, range 0 to 100 and size 20, the value 80
    // gives an offset of 80 and a width of 30, which ends exactly at 110.
    Rect SliderHandler::ThumbRect() const
    {
        const float ppv = PixelsPerValue();
        const float v = ClampedCurrentValue();
        const float thumbSize = ThumbSize();
        RectOffset* pad = GUIStyle_get_padding(slider);
        const float left = float(RectOffset_get_left(pad));
        const float top = float(RectOffset_get_top(pad));
        if (horizontal)
        {
            if (start < end)
                return Rect{ppv * (v - start) + position.x + left, position.y + top, ppv * size + thumbSize,
                            position.height - SliderVerticalPadding(pad)};
            // An inverted range ignores the trough's top and vertical padding.
            return Rect{ppv * (v + size - start) + position.x + left, position.y, thumbSize - ppv * size, position.height};
        }
        const float width = position.width - SliderHorizontalPadding(pad);
        if (start < end)
            return Rect{position.x + left, ppv * (v - start) + position.y + top, width, ppv * size + thumbSize};
        // Here ppv is negative, so subtracting ppv * size makes the thumb longer. Over 100 to 0
        // with size 20, ppv -1 and a thumb of 10, the value 80 gives offset 0 and height 30, and
        // the value 0 gives offset 80.
        return Rect{position.x + left, ppv * (v + size - start) + position.y + top, width, thumbSize - ppv * size};
    }
    // Grows a thin thumb evenly on both sides so that it can still be grabbed. If the minimum were
    // 12, a thumb at x 50 with width 4 would become x 46 with width 12. Only the press test uses
    // this; drawing and the page repeat use ThumbRect.
    Rect SliderHandler::ThumbHitRect() const
    {
        Rect r = ThumbRect();
        if (r.width < kGUISliderMinimumHitSize)
        {
            r.x -= (kGUISliderMinimumHitSize - r.width) * 0.5f;
            r.width = kGUISliderMinimumHitSize;
        }
        if (r.height < kGUISliderMinimumHitSize)
        {
            r.y -= (kGUISliderMinimumHitSize - r.height) * 0.5f;
            r.height = kGUISliderMinimumHitSize;
        }
        return r;
    }
    // Gives 1 past the thumb's near edge and -1 otherwise, never 0. That leaves 0 free as the "not
    // paging" mark in the page step side.
    int32_t SliderHandler::CurrentTroughSide() const
    {
        const Vector2 mouse = SliderMouse();
        const Rect thumbRect = ThumbRect();
        return (horizontal ? mouse.x > thumbRect.x : mouse.y > thumbRect.y) ? 1 : -1;
    }
    float SliderHandler::ThumbFarEdge() const
    {
        const Rect r = ThumbRect();
        // The control's position is taken off to match MousePosition, with which PageStepValue
        // compares it.
        return horizontal ? r.x + r.width - position.x : r.y + r.height - position.y;
    }
    float SliderHandler::PageStepValue() const
    {
        // The sign follows the direction of the range, so a click beyond the thumb moves toward
        // end even when end is the smaller value.
        const float step = start > end ? -size : size;
        const float d = MousePosition() > ThumbFarEdge() ? kGUISliderPageFraction * step : -kGUISliderPageFraction * step;
        return Clamp(currentValue + d);
    }
    // Inverts ThumbRect for a slider of size 0: at 1 pixel per value from start 0, with a thumb of
    // 10, a mouse at 60 gives 55, and a thumb drawn from 55 to 65 is centred on it. The result is
    // not clamped; OnMouseDown does that.
    float SliderHandler::ValueAtMouse() const
    {
        const float thumbExtent = SliderAxisExtent(ThumbRect(), horizontal);
        return start + (MousePosition() - thumbExtent * 0.5f) / PixelsPerValue() - size * 0.5f;
    }
    // A size of 0 leaves no page to step by, so plain sliders take the jump path whatever the GUI
    // setting is.
    bool SliderHandler::SupportsPaging() const { return size != 0.0f && GUI_get_usePageScrollbars(); }
    SliderState* SliderHandler::State() const
    {
        return static_cast<SliderState*>(GUIUtility_GetStateObject(managed::ClassGetSystemType(g_SliderStateClass), controlId));
    }
    // Stores the mouse and the value together; OnMouseDrag works from this fixed pair and not from
    // the previous event's value, so rounding and clamping don't add up over a drag.
    void SliderHandler::StartDragging(float value) const
    {
        SliderState* state = State();
        state->dragStartPosition = MousePosition();
        state->dragStartValue = value;
        state->isDragging = true;
    }

    // ---- SliderHandler: events --------------------------------------------------------------------
    float SliderHandler::Handle() const
    {
        if (slider == nullptr || thumb == nullptr)
            return currentValue;
        // The type is filtered for this control id. Other types return currentValue as it came,
        // without clamping it to the range.
        switch (EventType(Event_GetTypeForControl(SliderCurrentEvent(), controlId)))
        {
            case EventType::MouseDown: return OnMouseDown();
            case EventType::MouseUp: return OnMouseUp();
            case EventType::MouseDrag: return OnMouseDrag();
            case EventType::Repaint: return OnRepaint();
            default: return currentValue;
        }
    }

    float SliderHandler::OnMouseDown() const
    {
        Rect whole = position;
        if (!Rect_Contains(&whole, SliderMouse()) || IsEmpty())
            return currentValue;
        // Clears a side left by an earlier page press. OnRepaint reads 0 as a thumb drag and then
        // keeps the hot control while the mouse is over the thumb.
        GUI_set_pageStepSide(0);
        GUIUtility_set_hotControl(controlId);
        Event_Use(SliderCurrentEvent());
        Rect hit = ThumbHitRect();
        if (Rect_Contains(&hit, SliderMouse()))
        {
            // Starts from the clamped value, which is where the thumb is drawn, so it doesn't jump
            // on the first drag. Nothing has moved yet, so the GUI isn't marked as changed.
            StartDragging(ClampedCurrentValue());
            return currentValue;
        }
        GUI_set_changed(true);
        if (SupportsPaging())
        {
            // The control is hot from here on, so a flag left over from an earlier drag would let
            // OnMouseDrag move the value during a page press.
            State()->isDragging = false;
            GUI_set_nextRepeatTime(GUI_Now() + kGUIRepeatFirstDelayMs * kGUITicksPerMillisecond);
            // The side is stored before the step moves the thumb; OnRepaint repeats only while the
            // mouse is still on that side.
            GUI_set_pageStepSide(CurrentTroughSide());
            return PageStepValue();
        }
        // A click in the trough of a plain slider jumps the thumb's centre to the mouse.
        const float v = ValueAtMouse();
        // The drag keeps the unclamped value so that the thumb's centre stays under the mouse.
        // With 1 pixel per value from start 0 and a thumb of 10, a click at 2 gives -3 and returns
        // 0; dragging on to 12 gives 7, centred on 12 again.
        StartDragging(v);
        return Clamp(v);
    }

    float SliderHandler::OnMouseDrag() const
    {
        if (GUIUtility_get_hotControl() != controlId)
            return currentValue;
        SliderState* state = State();
        // A page press also makes the control hot but clears this flag, so moving the mouse then
        // has no effect.
        if (!state->isDragging)
            return currentValue;
        GUI_set_changed(true);
        Event_Use(SliderCurrentEvent());
        // A drag begun at value 20 and moved 15 pixels at 1 pixel per value gives 35. On an
        // inverted range the negative scale turns the same move into 5.
        return Clamp(state->dragStartValue + (MousePosition() - state->dragStartPosition) / PixelsPerValue());
    }

    float SliderHandler::OnMouseUp() const
    {
        // Only the control that took the press uses the release. The drag flag stays as it is:
        // OnMouseDrag checks the hot control first, and the next press in this control writes the
        // flag anew.
        if (GUIUtility_get_hotControl() == controlId)
        {
            Event_Use(SliderCurrentEvent());
            GUIUtility_set_hotControl(0);
        }
        return currentValue;
    }

    // Draws the control and also drives the page repeat, so a held press can change the value
    // during a repaint.
    float SliderHandler::OnRepaint() const
    {
        GUIStyle_Draw(slider, position, GUIContent_get_none(), controlId);
        if (!IsEmpty())
            GUIStyle_Draw(thumb, ThumbRect(), GUIContent_get_none(), controlId);
        Rect whole = position;
        if (GUIUtility_get_hotControl() != controlId || !Rect_Contains(&whole, SliderMouse()) || IsEmpty())
            return currentValue;
        Rect thumbRect = ThumbRect();
        if (Rect_Contains(&thumbRect, SliderMouse()))
        {
            // A page repeat that has brought the thumb under the mouse stops there.
            if (GUI_get_pageStepSide() != 0)
                GUIUtility_set_hotControl(0);
            return currentValue;
        }
        // Asks for another repaint before the time check; a mouse held still sends no events of
        // its own, and the repeat needs further passes to see its time come.
        GUI_InternalRepaintEditorWindow();
        const int64_t now = GUI_Now();
        if (now < GUI_get_nextRepeatTime())
            return currentValue;
        // Ends the stepping once the thumb has passed the mouse, which would otherwise send it
        // back and forth. A thumb drag with the mouse off the thumb also stops here, as its stored
        // side is 0 and never matches.
        if (CurrentTroughSide() != GUI_get_pageStepSide())
            return currentValue;
        GUI_set_nextRepeatTime(now + kGUIRepeatIntervalMs * kGUITicksPerMillisecond);
        if (SupportsPaging())
        {
            State()->isDragging = false;
            GUI_set_changed(true);
            return PageStepValue();
        }
        return ClampedCurrentValue();
    }

    // ---- GUI members ------------------------------------------------------------------------------
    float GUI_HorizontalSlider(Rect position, float value, float leftValue, float rightValue, GUIStyle* slider, GUIStyle* thumb)
    {
        return GUI_Slider(position, value, 0.0f, leftValue, rightValue, slider, thumb, true, 0);
    }

    float GUI_Slider(Rect position, float value, float size, float start, float end, GUIStyle* slider, GUIStyle* thumb, bool horizontal,
                     int32_t controlId)
    {
        GUIUtility_RequireInsideGUI();
        // An id of 0 asks for a new one. GUI_DoScrollbar passes the id it has already taken, so
        // that no second one is drawn for the same trough.
        if (controlId == 0)
            controlId = GUIUtility_GetControlID(GUI_Statics().sliderHint, FocusType::Passive, position);
        // Filled by position, so the order must match the members' declaration; swapping two of
        // the floats would still compile.
        const SliderHandler handler{position, value, size, start, end, slider, thumb, horizontal, controlId};
        return handler.Handle();
    }

    float GUI_HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle* style)
    {
        GUIStyle* thumb = SliderCompanionStyle(style, kGUIScrollbarThumbSuffix);
        GUIStyle* left = SliderCompanionStyle(style, kGUIScrollbarLeftSuffix);
        GUIStyle* right = SliderCompanionStyle(style, kGUIScrollbarRightSuffix);
        return GUI_DoScrollbar(position, value, size, leftValue, rightValue, style, thumb, left, right, true);
    }

    float GUI_VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue, GUIStyle* style)
    {
        GUIStyle* thumb = SliderCompanionStyle(style, kGUIScrollbarThumbSuffix);
        GUIStyle* up = SliderCompanionStyle(style, kGUIScrollbarUpSuffix);
        GUIStyle* down = SliderCompanionStyle(style, kGUIScrollbarDownSuffix);
        return GUI_DoScrollbar(position, value, size, topValue, bottomValue, style, thumb, up, down, false);
    }

    // Takes the ends and buttons in axis order: leftButton and leftValue are the top ones when
    // horizontal is false. The button lengths come from the fixed width or fixed height of their
    // styles.
    float GUI_DoScrollbar(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle* slider, GUIStyle* thumb,
                          GUIStyle* leftButton, GUIStyle* rightButton, bool horizontal)
    {
        GUIUtility_RequireInsideGUI();
        GUIStatics& statics = GUI_Statics();
        const int32_t id = GUIUtility_GetControlID(statics.sliderHint, FocusType::Passive, position);
        Rect trough{}, minButton{}, maxButton{};
        if (horizontal)
        {
            const float leftWidth = GUIStyle_get_fixedWidth(leftButton);
            const float rightWidth = GUIStyle_get_fixedWidth(rightButton);
            // The trough gets what the buttons leave: a width of 200 with two buttons of 15 gives
            // a trough of 170 starting at 15, and the last button starts at 185.
            trough = Rect{position.x + leftWidth, position.y, position.width - leftWidth - rightWidth, position.height};
            minButton = Rect{position.x, position.y, leftWidth, position.height};
            maxButton = Rect{position.x + position.width - rightWidth, position.y, rightWidth, position.height};
        }
        else
        {
            const float topHeight = GUIStyle_get_fixedHeight(leftButton);
            const float bottomHeight = GUIStyle_get_fixedHeight(rightButton);
            trough = Rect{position.x, position.y + topHeight, position.width, position.height - topHeight - bottomHeight};
            minButton = Rect{position.x, position.y, position.width, topHeight};
            maxButton = Rect{position.x, position.y + position.height - bottomHeight, position.width, bottomHeight};
        }
        value = GUI_Slider(trough, value, size, leftValue, rightValue, slider, thumb, horizontal, id);
        // Read after the slider: a release the slider used is no release of the buttons.
        const bool wasMouseUp = SliderEventType() == int32_t(EventType::MouseUp);
        // The first button moves toward leftValue and the second toward rightValue, whichever is
        // larger. With a step of 10, the first button takes 50 to 40 on a range of 0 to 100, and
        // to 60 on 100 to 0.
        const float step = statics.scrollStepSize;
        if (GUI_ScrollbarStepButton(id, minButton, leftButton))
            value += leftValue < rightValue ? -step : step;
        if (GUI_ScrollbarStepButton(id, maxButton, rightButton))
            value += leftValue < rightValue ? step : -step;
        // The type turning from MouseUp to Used shows that one of the buttons took the release.
        // Forgetting the scroller makes the next press count as a first click again.
        if (wasMouseUp && SliderEventType() == int32_t(EventType::Used))
            statics.scrollControlId = 0;
        // Uses the same limits as the slider, since a step can overshoot: 75 plus 10 with size 20
        // on 0 to 100 gives 80. An untouched value is clamped here too, unlike in GUI_Slider.
        return Mathf_Clamp(value, Mathf_Min(leftValue, rightValue), Mathf_Max(leftValue, rightValue) - size);
    }

    bool GUI_ScrollbarStepButton(int32_t scrollerId, Rect position, GUIStyle* style)
    {
        // True from the repeat button only means it is active in this pass; the clock below
        // decides whether that counts as a step.
        if (!GUI_DoRepeatButton(position, GUIContent_get_none(), style, FocusType::Passive))
            return false;
        GUIStatics& statics = GUI_Statics();
        // The id is the scrollbar's, shared by its two buttons, and it stays stored until
        // GUI_DoScrollbar sees the release. The first active pass steps at once and sets the
        // longer-term wait; later ones step only when the repeat time has come.
        const bool firstClick = statics.scrollControlId != scrollerId;
        statics.scrollControlId = scrollerId;
        bool result = false;
        const int64_t now = GUI_Now();
        if (firstClick)
        {
            GUI_set_nextRepeatTime(now + kGUIRepeatFirstDelayMs * kGUITicksPerMillisecond);
            result = true;
        }
        else if (now >= GUI_get_nextRepeatTime())
        {
            GUI_set_nextRepeatTime(now + kGUIRepeatIntervalMs * kGUITicksPerMillisecond);
            result = true;
        }
        // Keeps repaints coming while the button is held, so that the next repeat time is noticed
        // without mouse movement.
        if (SliderEventType() == int32_t(EventType::Repaint))
            GUI_InternalRepaintEditorWindow();
        return result;
    }
}

void DeclareGUISliderClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    // The handler's fields need the style class, so the style classes have to be declared first.
    // Otherwise nothing is declared here and g_SliderStateClass stays null.
    Class* styleClass = ClassOf<GUIStyle>();
    if (styleClass == nullptr)
        return;
    auto state = DeclareClass<SliderState>(image, "VeltoEngine", "SliderState", nullptr, kClassSealed);
    g_SliderStateClass = state.Get();
    state.Field("dragStartPosition", &SliderState::dragStartPosition);
    state.Field("dragStartValue", &SliderState::dragStartValue);
    state.Field("isDragging", &SliderState::isDragging);

    auto handler = DeclareValueType<SliderHandler>(image, "VeltoEngine", "SliderHandler", kClassSealed);
    handler.Field("position", &SliderHandler::position, kFieldPrivate);
    handler.Field("currentValue", &SliderHandler::currentValue, kFieldPrivate);
    handler.Field("size", &SliderHandler::size, kFieldPrivate);
    handler.Field("start", &SliderHandler::start, kFieldPrivate);
    handler.Field("end", &SliderHandler::end, kFieldPrivate);
    // FieldOf names the managed type explicitly, here the style class looked up above.
    handler.FieldOf("slider", &SliderHandler::slider, TypeRef{styleClass}, kFieldPrivate);
    handler.FieldOf("thumb", &SliderHandler::thumb, TypeRef{styleClass}, kFieldPrivate);
    handler.Field("horizontal", &SliderHandler::horizontal, kFieldPrivate);
    handler.Field("controlId", &SliderHandler::controlId, kFieldPrivate);
}

void DeclareGUISliderMembers(managed::ClassBuilder<void>& gui)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* styleClass = ClassOf<GUIStyle>();
    // The unary plus turns the lambda into a plain function pointer, which can be a template
    // argument. Styles arrive as managed::Object, so Param gives their real class by index from 0:
    // position is 0 and the slider is 4. The static_cast does no check of its own.
    gui.Method<+[](Rect position, float value, float left, float right, managed::Object* slider, managed::Object* thumb) {
        return GUI_HorizontalSlider(position, value, left, right, static_cast<GUIStyle*>(slider), static_cast<GUIStyle*>(thumb));
    }>("HorizontalSlider")
        .Param(4, styleClass)
        .Param(5, styleClass);
    gui.Method<+[](Rect position, float value, float size, float start, float end, managed::Object* slider, managed::Object* thumb, bool horizontal,
                   int32_t id) {
        return GUI_Slider(position, value, size, start, end, static_cast<GUIStyle*>(slider), static_cast<GUIStyle*>(thumb), horizontal, id);
    }>("Slider")
        .Param(5, styleClass)
        .Param(6, styleClass);
    gui.Method<+[](Rect position, float value, float size, float left, float right, managed::Object* style) {
        return GUI_HorizontalScrollbar(position, value, size, left, right, static_cast<GUIStyle*>(style));
    }>("HorizontalScrollbar")
        .Param(5, styleClass);
    gui.Method<+[](Rect position, float value, float size, float top, float bottom, managed::Object* style) {
        return GUI_VerticalScrollbar(position, value, size, top, bottom, static_cast<GUIStyle*>(style));
    }>("VerticalScrollbar")
        .Param(5, styleClass);
    gui.Method<+[](Rect position, float value, float size, float left, float right, managed::Object* slider, managed::Object* thumb,
                   managed::Object* leftButton, managed::Object* rightButton, bool horizontal) {
        return GUI_DoScrollbar(position, value, size, left, right, static_cast<GUIStyle*>(slider), static_cast<GUIStyle*>(thumb),
                               static_cast<GUIStyle*>(leftButton), static_cast<GUIStyle*>(rightButton), horizontal);
    }>("DoScrollbar", kMethodPrivate)
        .Param(5, styleClass)
        .Param(6, styleClass)
        .Param(7, styleClass)
        .Param(8, styleClass);
    // The style is the third parameter, hence index 2. An index has to move along with its
    // parameter whenever a signature changes.
    gui.Method<+[](int32_t scrollerId, Rect position, managed::Object* style) {
        return GUI_ScrollbarStepButton(scrollerId, position, static_cast<GUIStyle*>(style));
    }>("ScrollbarStepButton", kMethodPrivate)
        .Param(2, styleClass);
}
