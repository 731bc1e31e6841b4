#include "ManagedApi/IMGUIModule/GUIScrollView.h"

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "ManagedApi/IMGUIModule/GUISlider.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        managed::Class* g_ScrollViewStateClass = nullptr;

        Event* ScrollViewCurrentEvent()
        {
            Event* current = Event_get_current();
            RequireReceiver(current);
            return current;
        }

        managed::StackObject* ScrollViewStack()
        {
            auto* stack = static_cast<managed::StackObject*>(GUI_Statics().scrollViewStack);
            RequireReceiver(stack);
            return stack;
        }

        // The ids of a bar that is not run, so that the controls after it keep theirs.
        void ScrollViewSkipBarIds()
        {
            const GUIStatics& statics = GUI_Statics();
            (void)GUIUtility_GetControlID(statics.sliderHint, FocusType::Passive);
            (void)GUIUtility_GetControlID(statics.repeatButtonHint, FocusType::Passive);
            (void)GUIUtility_GetControlID(statics.repeatButtonHint, FocusType::Passive);
        }
    }

    managed::Class* ScrollViewStateClass() { return g_ScrollViewStateClass; }

    Vector2 GUI_BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                GUIStyle* horizontalScrollbar, GUIStyle* verticalScrollbar, GUIStyle* background)
    {
        GUIUtility_RequireInsideGUI();
        GUIStatics& statics = GUI_Statics();
        const int32_t id = GUIUtility_GetControlID(statics.scrollViewHint, FocusType::Passive);
        auto* state = static_cast<ScrollViewState*>(GUIUtility_GetStateObject(managed::ClassGetSystemType(g_ScrollViewStateClass), id));
        if (state->applyPending)
        {
            scrollPosition = state->scrollPosition;
            state->applyPending = false;
        }
        state->position = position;
        state->scrollPosition = scrollPosition;
        state->visibleRect = state->viewRect = viewRect;
        state->visibleRect.width = position.width;
        state->visibleRect.height = position.height;
        managed::Object* pushed = state;
        managed::StackPushRaw(ScrollViewStack(), &pushed);

        Rect clipRect = position;
        Event* current = ScrollViewCurrentEvent();
        const EventType type = EventType(Event_get_type(current));
        if (type == EventType::Layout)
        {
            // Both bars' ids exist in every pass.
            ScrollViewSkipBarIds();
            ScrollViewSkipBarIds();
        }
        else if (type != EventType::Used)
        {
            GUIStyle* none = GUIStyle_get_none();
            bool needH = alwaysShowHorizontal;
            bool needV = alwaysShowVertical;
            // The room a bar takes is its fixed size and its margin towards the content; the visible
            // part of the view is what the clip leaves.
            auto takeHorizontalBar = [&] {
                const float room = GUIStyle_get_fixedHeight(horizontalScrollbar) + float(RectOffset_get_top(GUIStyle_get_margin(horizontalScrollbar)));
                state->visibleRect.height = position.height - room;
                clipRect.height -= room;
                needH = true;
            };
            if (needH || viewRect.width > clipRect.width)
                takeHorizontalBar();
            if (needV || viewRect.height > clipRect.height)
            {
                const float room = GUIStyle_get_fixedWidth(verticalScrollbar) + float(RectOffset_get_left(GUIStyle_get_margin(verticalScrollbar)));
                state->visibleRect.width = position.width - room;
                clipRect.width -= room;
                needV = true;
                // The vertical bar can make the content too wide in turn.
                if (!needH && viewRect.width > clipRect.width)
                    takeHorizontalBar();
            }

            if (type == EventType::Repaint && background != none)
            {
                Rect whole = position;
                GUIStyle_Draw(background, position, Rect_Contains(&whole, Event_get_mousePosition(current)), false, needH && needV, false);
            }

            if (needH && horizontalScrollbar != none)
            {
                const float height = GUIStyle_get_fixedHeight(horizontalScrollbar);
                scrollPosition.x = GUI_HorizontalScrollbar(Rect{position.x, position.y + position.height - height, clipRect.width, height}, scrollPosition.x,
                                                           Mathf_Min(clipRect.width, viewRect.width), 0.0f, viewRect.width, horizontalScrollbar);
            }
            else
            {
                ScrollViewSkipBarIds();
                scrollPosition.x = horizontalScrollbar == none ? Mathf_Clamp(scrollPosition.x, 0.0f, Mathf_Max(viewRect.width - position.width, 0.0f)) : 0.0f;
            }

            if (needV && verticalScrollbar != none)
            {
                const float left = float(RectOffset_get_left(GUIStyle_get_margin(verticalScrollbar)));
                scrollPosition.y =
                    GUI_VerticalScrollbar(Rect{clipRect.x + clipRect.width + left, clipRect.y, GUIStyle_get_fixedWidth(verticalScrollbar), clipRect.height},
                                          scrollPosition.y, Mathf_Min(clipRect.height, viewRect.height), 0.0f, viewRect.height, verticalScrollbar);
            }
            else
            {
                ScrollViewSkipBarIds();
                scrollPosition.y = verticalScrollbar == none ? Mathf_Clamp(scrollPosition.y, 0.0f, Mathf_Max(viewRect.height - position.height, 0.0f)) : 0.0f;
            }
        }

        GUIClip_Push(clipRect, Vector2{Mathf_Round(-scrollPosition.x - viewRect.x), Mathf_Round(-scrollPosition.y - viewRect.y)}, Vector2{0.0f, 0.0f},
                     false);
        return scrollPosition;
    }

    void GUI_EndScrollView(bool handleScrollWheel)
    {
        GUIUtility_RequireInsideGUI();
        managed::StackObject* stack = ScrollViewStack();
        managed::Object* top = nullptr;
        if (stack->m_Size == 0)
            managed::StackPopRaw(stack, &top);  // raises InvalidOperationException: no view is open
        top = stack->m_Array->Elements<managed::Object*>()[stack->m_Size - 1];
        auto* state = top != nullptr && managed::ObjectIsInstanceOf(top, g_ScrollViewStateClass) ? static_cast<ScrollViewState*>(top) : nullptr;
        GUIClip_Internal_Pop();
        managed::StackPopRaw(stack, &top);

        Event* current = ScrollViewCurrentEvent();
        if (!handleScrollWheel || Event_get_type(current) != int32_t(EventType::ScrollWheel) || state == nullptr)
            return;
        if (!Rect_Contains(&state->position, Event_get_mousePosition(current)))
            return;
        const Vector2 delta = Event_get_mouseDelta(current);
        // Content smaller than the window leaves a negative limit: the position then stays at 0.
        state->scrollPosition.x = Mathf_Max(Mathf_Clamp(state->scrollPosition.x + delta.x * kGUIScrollWheelFactor, 0.0f,
                                                        state->viewRect.width - state->visibleRect.width),
                                            0.0f);
        state->scrollPosition.y = Mathf_Max(Mathf_Clamp(state->scrollPosition.y + delta.y * kGUIScrollWheelFactor, 0.0f,
                                                        state->viewRect.height - state->visibleRect.height),
                                            0.0f);
        state->applyPending = true;
        Event_Use(current);
    }
}

void DeclareGUIScrollViewClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    auto state = DeclareClass<ScrollViewState>(image, "VeltoEngine", "ScrollViewState", nullptr, kClassSealed);
    g_ScrollViewStateClass = state.Get();
    state.Field("position", &ScrollViewState::position);
    state.Field("visibleRect", &ScrollViewState::visibleRect);
    state.Field("viewRect", &ScrollViewState::viewRect);
    state.Field("scrollPosition", &ScrollViewState::scrollPosition);
    state.Field("applyPending", &ScrollViewState::applyPending);
}

void DeclareGUIScrollViewMembers(managed::ClassBuilder<void>& gui)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* styleClass = ClassOf<GUIStyle>();
    gui.Method<+[](Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical, managed::Object* horizontal,
                   managed::Object* vertical, managed::Object* background) {
        return GUI_BeginScrollView(position, scrollPosition, viewRect, alwaysShowHorizontal, alwaysShowVertical, static_cast<GUIStyle*>(horizontal),
                                   static_cast<GUIStyle*>(vertical), static_cast<GUIStyle*>(background));
    }>("BeginScrollView")
        .Param(5, styleClass)
        .Param(6, styleClass)
        .Param(7, styleClass);
    gui.Method<&GUI_EndScrollView>("EndScrollView");
}
