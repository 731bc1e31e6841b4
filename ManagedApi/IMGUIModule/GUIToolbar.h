#pragma once
// The toolbar and the button grid of VeltoEngine.GUI. A button grid lays its contents out xCount to
// a row, each button a control of its own; the selected button is drawn last, in its style's on
// state. A toolbar is a grid of one row. The first, middle and last buttons of a row take the
// skin's segment styles, found by the base style's name plus a suffix ("buttonleft", "buttonmid",
// "buttonright" for the skin's button style), and fall back to the base style when the skin has none.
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

    // VeltoEngine.GUI.ButtonSizing: how wide each button of a grid is.
    enum class ButtonSizing : int32_t
    {
        FixedWidth = 0,    // every button the grid's element width
        FitToContent = 1,  // each button as wide as its style needs for its content
    };

    // The segment suffixes: the first and last are the key names of the left and right arrows.
    inline constexpr const char kGUISegmentFirstSuffix[] = "left";
    inline constexpr const char kGUISegmentMidSuffix[] = "mid";
    inline constexpr const char kGUISegmentLastSuffix[] = "right";

    // contents: a GUIContent[]; controlNames: a string[] (one per content) or null.
    int32_t GUI_Toolbar(Rect position, int32_t selected, managed::Array* contents, GUIStyle* style, ButtonSizing sizing);
    int32_t GUI_Toolbar(Rect position, int32_t selected, managed::Array* contents, managed::Array* controlNames, GUIStyle* style, ButtonSizing sizing);
    // A null style becomes the current skin's button style; a missing middle style is the style
    // itself, a missing first or last style the middle one.
    void GUI_FindSegmentStyles(GUIStyle*& style, GUIStyle*& firstStyle, GUIStyle*& midStyle, GUIStyle*& lastStyle, managed::String* first,
                               managed::String* mid, managed::String* last);
    int32_t GUI_DoButtonGrid(Rect position, int32_t selected, managed::Array* contents, managed::Array* controlNames, int32_t xCount, GUIStyle* style,
                             GUIStyle* firstStyle, GUIStyle* midStyle, GUIStyle* lastStyle, ButtonSizing sizing);
    // The horizontal room a row of xCount buttons keeps between them.
    int32_t GUI_CalcSegmentSpacing(int32_t xCount, GUIStyle* style, GUIStyle* firstStyle, GUIStyle* midStyle, GUIStyle* lastStyle);
    // A VeltoEngine.Rect[] of the buttons' rectangles, x positions snapped to whole pixels.
    managed::Array* GUI_CalcButtonRects(Rect position, managed::Array* contents, int32_t xCount, float elemWidth, float elemHeight, GUIStyle* style,
                                        GUIStyle* firstStyle, GUIStyle* midStyle, GUIStyle* lastStyle, bool addBorders, ButtonSizing sizing);
}

// Declares GUI.ButtonSizing and the toolbar members of VeltoEngine.GUI (DeclareGUIClasses calls it).
void DeclareGUIToolbarMembers(managed::ClassBuilder<void>& gui);
