#pragma once
// Scroll views of VeltoEngine.GUI: a large virtual area (the view rectangle) seen through a smaller
// window (the position rectangle) with optional scrollbars and a background. BeginScrollView decides
// which bars are needed, runs them, and opens a clip whose offset scrolls the content; the caller
// draws the content in view coordinates and closes the view with EndScrollView, which also applies
// the mouse wheel. The wheel acts at the end of the view, so its result waits in the control's
// VeltoEngine.ScrollViewState until the next BeginScrollView of the same control hands it back.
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

    // Content units scrolled per unit of wheel delta.
    inline constexpr float kGUIScrollWheelFactor = 20.0f;

    // VeltoEngine.ScrollViewState: one per scroll view control id.
    class ScrollViewState : public managed::Object
    {
    public:
        Rect position;           // the window of the last BeginScrollView
        Rect visibleRect;        // the view's origin, with the window's room for content as its size
        Rect viewRect;           // the virtual content
        Vector2 scrollPosition;  // the scroll position last known here
        bool applyPending;       // the wheel changed scrollPosition: the next Begin hands it back
    };
    managed::Class* ScrollViewStateClass();

    // ---- the GUI members (both raise ArgumentException outside OnGUI) ----
    // Returns the new scroll position, which the caller keeps and passes back next time. A style of
    // GUIStyle.none leaves that bar out (the position is then only limited to the content).
    Vector2 GUI_BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                GUIStyle* horizontalScrollbar, GUIStyle* verticalScrollbar, GUIStyle* background);
    // Closes the innermost scroll view; with handleScrollWheel a wheel event over it scrolls it.
    void GUI_EndScrollView(bool handleScrollWheel);
}

// Declares VeltoEngine.ScrollViewState (DeclareIMGUIModule runs it after the GUI classes).
void DeclareGUIScrollViewClasses(managed::Image* image);
// Adds BeginScrollView and EndScrollView to VeltoEngine.GUI (DeclareGUIClasses calls it last).
void DeclareGUIScrollViewMembers(managed::ClassBuilder<void>& gui);
