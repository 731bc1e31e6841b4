/*
 * Draws adjoining buttons, one of which can be selected, and returns the selected index after the
 * current event. GUI_Toolbar finds the styles for the first, middle and last button and passes
 * them to GUI_DoButtonGrid as a single row. The grid works out the button size, has
 * GUI_CalcButtonRects place the buttons and then offers the event to each in turn. The selection
 * is not stored here: the caller passes it in and keeps the result. A press is remembered between
 * events through the hot control, so each button needs the same control id at press and at
 * release.
 */
#include "ManagedApi/IMGUIModule/GUIToolbar.h"

#include <algorithm>
#include <string>

#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/SerializationApi.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUILayoutEntry.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        // base + suffix as a new managed string (a null base counts as empty).
        managed::String* ToolbarStyleName(managed::String* base, managed::String* suffix)
        {
            std::u16string name;
            if (base != nullptr)
                name.append(base->Chars(), size_t(base->Length()));
            if (suffix != nullptr)
                name.append(suffix->Chars(), size_t(suffix->Length()));
            return managed::StringNewUtf16(name.data(), int32_t(name.size()));
        }

        // Looks in the skin for a style named base followed by suffix: "tab" and "mid" would ask
        // for "tabmid". The fallback stands in when the skin has no such style.
        GUIStyle* ToolbarFindOr(GUISkin* skin, managed::String* base, managed::String* suffix, GUIStyle* fallback)
        {
            GUIStyle* found = GUISkin_FindStyle(skin, ToolbarStyleName(base, suffix));
            return found != nullptr ? found : fallback;
        }

        int32_t ToolbarMarginLeft(GUIStyle* style) { return RectOffset_get_left(GUIStyle_get_margin(style)); }
        int32_t ToolbarMarginRight(GUIStyle* style) { return RectOffset_get_right(GUIStyle_get_margin(style)); }
        // Facing margins overlap and do not add up: a top of 4 and a bottom of 6 leave 6 between
        // two rows, not 10.
        int32_t ToolbarVerticalGap(GUIStyle* style)
        {
            RectOffset* margin = GUIStyle_get_margin(style);
            return std::max(RectOffset_get_top(margin), RectOffset_get_bottom(margin));
        }

        // A null array counts as no buttons, and the grid returns before it reads any content.
        int32_t ToolbarCount(managed::Array* contents) { return int32_t(managed::ArrayGetLengthOrZero(contents)); }
        GUIContent* ToolbarContentAt(managed::Array* contents, int32_t i)
        {
            return static_cast<GUIContent*>(managed::ArrayGetRef(contents, size_t(i)));
        }

        // The style button i of count draws with.
        GUIStyle* ToolbarButtonStyle(int32_t i, int32_t count, GUIStyle* style, GUIStyle* firstStyle, GUIStyle* midStyle, GUIStyle* lastStyle)
        {
            // A lone button has no neighbour to join and takes the whole style. The test must come
            // before the one for index 0, which a lone button also meets.
            if (count == 1)
                return style;
            // With a count of 4, indices 0 to 3 give first, middle, middle, last.
            if (i == 0)
                return firstStyle;
            if (i == count - 1)
                return lastStyle;
            return midStyle;
        }
    }

    int32_t GUI_Toolbar(Rect position, int32_t selected, managed::Array* contents, GUIStyle* style, ButtonSizing sizing)
    {
        // With null names the grid skips naming its buttons.
        return GUI_Toolbar(position, selected, contents, nullptr, style, sizing);
    }

    int32_t GUI_Toolbar(Rect position, int32_t selected, managed::Array* contents, managed::Array* controlNames, GUIStyle* style, ButtonSizing sizing)
    {
        GUIUtility_RequireInsideGUI();
        GUIStyle* firstStyle = nullptr;
        GUIStyle* midStyle = nullptr;
        GUIStyle* lastStyle = nullptr;
        // style goes in by reference as well: a null from the caller comes back as the skin's
        // button style, which the grid call below relies on.
        GUI_FindSegmentStyles(style, firstStyle, midStyle, lastStyle, managed::StringNew(kGUISegmentFirstSuffix), managed::StringNew(kGUISegmentMidSuffix),
                              managed::StringNew(kGUISegmentLastSuffix));
        // As many buttons per row as there are contents makes a single row. With no contents
        // xCount is 0 too, but the grid tests for an empty array first and returns without its
        // warning.
        return GUI_DoButtonGrid(position, selected, contents, controlNames, ToolbarCount(contents), style, firstStyle, midStyle, lastStyle, sizing);
    }

    // Lets a skin define just some of the segment styles. The middle one falls back to style, and
    // the first and last fall back to the middle one, so the middle has to be found first. A skin
    // with only a middle variant uses it for all three; a skin with none uses style throughout.
    void GUI_FindSegmentStyles(GUIStyle*& style, GUIStyle*& firstStyle, GUIStyle*& midStyle, GUIStyle*& lastStyle, managed::String* first,
                               managed::String* mid, managed::String* last)
    {
        GUISkin* skin = GUI_get_skin();
        if (style == nullptr)
            style = GUISkin_get_button(skin);
        managed::String* base = GUIStyle_get_name(style);
        midStyle = ToolbarFindOr(skin, base, mid, style);
        firstStyle = ToolbarFindOr(skin, base, first, midStyle);
        lastStyle = ToolbarFindOr(skin, base, last, midStyle);
    }

    // Gives the total width of the gaps in a row, which the grid takes off before it shares out
    // the rest. Each gap is the larger of the two margins that face each other. With a right
    // margin of 2 on the first, 3 left and 1 right on the middle and 4 left on the last, four
    // buttons need max(2, 3) + max(1, 4) + max(3, 1) = 10.
    int32_t GUI_CalcSegmentSpacing(int32_t xCount, GUIStyle* style, GUIStyle* firstStyle, GUIStyle* midStyle, GUIStyle* lastStyle)
    {
        (void)style;
        if (xCount < 2)
            return 0;
        // Two buttons have no middle one between them, so the first and last share a single gap.
        if (xCount == 2)
            return std::max(ToolbarMarginRight(firstStyle), ToolbarMarginLeft(lastStyle));
        // The gap between two middle buttons. Of the xCount - 1 gaps in a row two touch an end
        // button, which leaves xCount - 3 of this kind: none for three buttons, one for four.
        const int32_t inner = std::max(ToolbarMarginLeft(midStyle), ToolbarMarginRight(midStyle));
        return std::max(ToolbarMarginRight(firstStyle), ToolbarMarginLeft(midStyle)) + std::max(ToolbarMarginRight(midStyle), ToolbarMarginLeft(lastStyle)) +
               inner * (xCount - 3);
    }

    // Places the buttons from left to right and top to bottom and returns a new managed array with
    // one Rect per content. x and y are the running position, column counts the buttons in the row
    // and current is the style whose margins and size apply to the button being placed.
    managed::Array* GUI_CalcButtonRects(Rect position, managed::Array* contents, int32_t xCount, float elemWidth, float elemHeight, GUIStyle* style,
                                        GUIStyle* firstStyle, GUIStyle* midStyle, GUIStyle* lastStyle, bool addBorders, ButtonSizing sizing)
    {
        const int32_t count = ToolbarCount(contents);
        float x = position.x;
        float y = position.y;
        managed::Array* result = managed::ArrayNew(managed::ClassOf<Rect>(), size_t(count));
        Rect* rects = result->Elements<Rect>();
        int32_t column = 0;
        GUIStyle* current = count == 1 ? style : firstStyle;
        for (int32_t i = 0; i < count; ++i)
        {
            float width = 0.0f;
            // FitToContent ignores elemWidth and measures each content with the current style, so
            // widths can differ within a row and the row need not fill the position.
            if (sizing == ButtonSizing::FixedWidth)
                width = elemWidth;
            else if (sizing == ButtonSizing::FitToContent)
                width = GUIStyle_CalcSize(current, ToolbarContentAt(contents, i)).x;
            Rect r{x, y, width, elemHeight};
            if (addBorders)
            {
                // Grows the rectangle by the margins on all four sides: x 10 and width 50 with 4
                // left and right become x 6 and width 58. Only r grows; x and width go on without
                // the margins.
                RectOffset* margin = GUIStyle_get_margin(current);
                const float left = float(RectOffset_get_left(margin));
                const float top = float(RectOffset_get_top(margin));
                r = Rect{r.x - left, r.y - top, r.width + left + float(RectOffset_get_right(margin)), r.height + top + float(RectOffset_get_bottom(margin))};
            }
            // Whole pixels across, so that neighbouring segments meet without seams.
            const float left = LayoutRoundToEven(r.x);
            r.width = LayoutRoundToEven(r.x + r.width) - left;
            r.x = left;
            rects[i] = r;

            GUIStyle* next = (i == xCount - 2 || i == count - 2) ? lastStyle : midStyle;
            // The next button's style is needed already here, because the gap is the larger of
            // this right margin and that left margin, the rule GUI_CalcSegmentSpacing uses.
            const float gap = float(std::max(ToolbarMarginRight(current), ToolbarMarginLeft(next)));
            if (++column < xCount)
            {
                // Moves on by the unrounded width, so rounding errors do not add up along the row.
                x += width + gap;
            }
            else
            {
                // The row is full: the position returns to the left edge and drops by one height
                // plus the vertical gap, and the new row begins with the first style again.
                column = 0;
                x = position.x;
                y += elemHeight + float(ToolbarVerticalGap(style));
                next = firstStyle;
            }
            current = next;
        }
        return result;
    }

    // Lays out the grid and then runs the current event past each button. A press makes a button
    // hot, and a release over that same button returns its index; in other cases selected comes
    // back unchanged.
    int32_t GUI_DoButtonGrid(Rect position, int32_t selected, managed::Array* contents, managed::Array* controlNames, int32_t xCount, GUIStyle* style,
                             GUIStyle* firstStyle, GUIStyle* midStyle, GUIStyle* lastStyle, ButtonSizing sizing)
    {
        GUIUtility_RequireInsideGUI();
        const int32_t count = ToolbarCount(contents);
        if (count == 0)
            return selected;
        // The row count and the button width are both divided by xCount below, so zero must not
        // get past here.
        if (xCount <= 0)
        {
            Debug_LogWarning(managed::StringNew("GUI: a button grid needs a positive number of buttons per row (xCount); nothing is drawn."), nullptr);
            return selected;
        }
        // Rounds up so that a partly filled last row counts: 7 buttons with 3 per row need 3 rows.
        // Both numbers are positive here, so rows is at least 1 and can be divided by.
        const int32_t rows = count / xCount + (count % xCount != 0 ? 1 : 0);
        const float spacing = float(GUI_CalcSegmentSpacing(xCount, style, firstStyle, midStyle, lastStyle));
        const float verticalGap = float(ToolbarVerticalGap(style));
        // The rows share the height that the gaps leave: a height of 100 with 3 rows and a gap of
        // 5 gives (100 - 10) / 3 = 30.
        float elemHeight = (position.height - float(rows - 1) * verticalGap) / float(rows);
        // The same across: a width of 310 with a spacing of 10 and 4 buttons gives 75 each.
        float elemWidth = (position.width - spacing) / float(xCount);
        // A fixed size of 0 means none. Any other value replaces the computed share, and the grid
        // may then fall short of the position or run past it.
        if (GUIStyle_get_fixedWidth(style) != 0.0f)
            elemWidth = GUIStyle_get_fixedWidth(style);
        if (GUIStyle_get_fixedHeight(style) != 0.0f)
            elemHeight = GUIStyle_get_fixedHeight(style);

        // The rectangles are computed for every event type, because the mouse tests need them as
        // much as the drawing does.
        managed::Array* rectArray =
            GUI_CalcButtonRects(position, contents, xCount, elemWidth, elemHeight, style, firstStyle, midStyle, lastStyle, false, sizing);
        Rect* rects = rectArray->Elements<Rect>();
        Event* current = Event_get_current();
        RequireReceiver(current);
        const int32_t hint = GUI_Statics().buttonGridHint;
        const int32_t nameCount = int32_t(managed::ArrayGetLengthOrZero(controlNames));
        int32_t selectedId = 0;
        GUIStyle* selectedStyle = nullptr;
        for (int32_t i = 0; i < count; ++i)
        {
            // The name applies to the next control, so it has to be set before the id is
            // requested. If there are fewer names than buttons, the rest stay unnamed.
            if (controlNames != nullptr && i < nameCount)
                GUI_SetNextControlName(static_cast<managed::String*>(managed::ArrayGetRef(controlNames, size_t(i))));
            // Requested in index order before the event type is looked at, so a button can get the
            // same id at press, drag and release.
            const int32_t id = GUIUtility_GetControlID(hint, FocusType::Passive, rects[i]);
            // Kept for the draw after the loop, which has to know whether the selected button is
            // the hot one.
            if (i == selected)
                selectedId = id;
            switch (EventType(Event_GetTypeForControl(current, id)))
            {
                case EventType::MouseDown:
                    // A press only captures the mouse; the selection changes on release.
                    if (Rect_Contains(&rects[i], Event_get_mousePosition(current)))
                    {
                        GUIUtility_set_hotControl(id);
                        Event_Use(current);
                    }
                    break;
                case EventType::MouseDrag:
                    // A drag that began on this button is used up even outside its rectangle, so
                    // other controls do not react to it.
                    if (GUIUtility_get_hotControl() == id)
                        Event_Use(current);
                    break;
                case EventType::MouseUp:
                    if (GUIUtility_get_hotControl() == id)
                    {
                        // Cleared before the position is tested, so a release outside the button
                        // also frees the mouse.
                        GUIUtility_set_hotControl(0);
                        Event_Use(current);
                        // Released away from the pressed button: the press is given up.
                        if (Rect_Contains(&rects[i], Event_get_mousePosition(current)))
                        {
                            // Set without comparing i with selected: clicking the button that is
                            // already selected reports a change too, with the same index.
                            GUI_set_changed(true);
                            return i;
                        }
                    }
                    break;
                case EventType::Repaint:
                {
                    GUIStyle* buttonStyle = ToolbarButtonStyle(i, count, style, firstStyle, midStyle, lastStyle);
                    GUIContent* content = ToolbarContentAt(contents, i);
                    const bool over = Rect_Contains(&rects[i], Event_get_mousePosition(current));
                    if (i != selected)
                    {
                        const int32_t hot = GUIUtility_get_hotControl();
                        const bool enabled = GUI_get_enabled();
                        // The button looks hovered when the pointer is over it and it holds the
                        // press, or when nothing is held and the GUI is enabled. While another
                        // button is held it stays plain. The pressed look does not depend on the
                        // pointer, so it remains when the pointer slides off.
                        GUIStyle_Draw(buttonStyle, rects[i], content, over && (hot == id || (enabled && hot == 0)), hot == id && enabled, false, false);
                    }
                    else
                    {
                        selectedStyle = buttonStyle;
                    }
                    if (over)
                    {
                        GUIUtility_set_mouseUsed(true);
                        // A null content or an empty tooltip sets nothing.
                        managed::String* tooltip = content != nullptr ? GUIContent_get_tooltip(content) : nullptr;
                        if (tooltip != nullptr && tooltip->Length() > 0)
                            GUIStyle_SetMouseTooltip(tooltip, rects[i]);
                    }
                    break;
                }
                default:
                    break;
            }
        }
        // selectedStyle is set only on a repaint and only if selected matched a button, so this
        // test also ensures that rects[selected] is within the array. A selected of -1 passes
        // through the loop with every button drawn in its off look.
        if (selectedStyle != nullptr)
        {
            // The selected button last, so that its on look lies over its neighbours' edges.
            const bool over = Rect_Contains(&rects[selected], Event_get_mousePosition(current));
            const int32_t hot = GUIUtility_get_hotControl();
            const bool enabled = GUI_get_enabled();
            // Hover and press follow the same rules as in the loop; the on flag is what differs.
            GUIStyle_Draw(selectedStyle, rects[selected], ToolbarContentAt(contents, selected), over && (hot == selectedId || (enabled && hot == 0)),
                          hot == selectedId && enabled, true, false);
        }
        return selected;
    }
}

void DeclareGUIToolbarMembers(managed::ClassBuilder<void>& gui)
{
    using namespace managed;
    using namespace VeltoEngine;
    constexpr uint32_t kToolbarInternal = 0x3;  // visible to the module's own classes
    Class* styleClass = ClassOf<GUIStyle>();
    // The native signatures say only Array, so the element types for contents and names are
    // spelled out through these classes.
    Class* contents = ArrayClassOf(GUIContentClass(), 1);
    Class* strings = ArrayClassOf(GetCoreClass("System", "String"), 1);
    // Declared before the methods, because their signatures refer to the enum's class through
    // sizing.Get().
    auto sizing = DeclareEnum<ButtonSizing>(ClassGetImage(gui.Get()), "VeltoEngine", "ButtonSizing", kClassPublic | kClassSealed, gui.Get());
    sizing.Constant("FixedWidth", ButtonSizing::FixedWidth, sizing.Get());
    sizing.Constant("FitToContent", ButtonSizing::FitToContent, sizing.Get());

    // The lambdas take styles as plain objects and cast them, while Param supplies the class for
    // the managed signature. Its indices count from 0 with position as 0, so they shift by one in
    // the overload with names.
    gui.Method<+[](Rect position, int32_t selected, Array* contents, managed::Object* style, ButtonSizing sizing) {
        return GUI_Toolbar(position, selected, contents, static_cast<GUIStyle*>(style), sizing);
    }>("Toolbar")
        .Param(2, contents)
        .Param(3, styleClass)
        .Param(4, sizing.Get());
    gui.Method<+[](Rect position, int32_t selected, Array* contents, Array* names, managed::Object* style, ButtonSizing sizing) {
        return GUI_Toolbar(position, selected, contents, names, static_cast<GUIStyle*>(style), sizing);
    }>("Toolbar")
        .Param(2, contents)
        .Param(3, strings)
        .Param(4, styleClass)
        .Param(5, sizing.Get());
    // The four styles refer to the caller's own variables, so GUI_FindSegmentStyles writes its
    // results straight into them, and ByRef declares them that way. The casts change only the
    // pointer type, which requires that an object pointer and a GUIStyle pointer to the same
    // object have the same value.
    gui.Method<+[](managed::Object*& style, managed::Object*& first, managed::Object*& mid, managed::Object*& last, String* firstSuffix, String* midSuffix, String* lastSuffix) {
        auto** s = reinterpret_cast<GUIStyle**>(&style);
        auto** f = reinterpret_cast<GUIStyle**>(&first);
        auto** m = reinterpret_cast<GUIStyle**>(&mid);
        auto** l = reinterpret_cast<GUIStyle**>(&last);
        GUI_FindSegmentStyles(*s, *f, *m, *l, firstSuffix, midSuffix, lastSuffix);
    }>("FindSegmentStyles", kToolbarInternal)
        .Param(0, ByRef(styleClass))
        .Param(1, ByRef(styleClass))
        .Param(2, ByRef(styleClass))
        .Param(3, ByRef(styleClass));
    gui.Method<+[](Rect position, int32_t selected, Array* contents, Array* names, int32_t xCount, managed::Object* style, managed::Object* first, managed::Object* mid, managed::Object* last,
                   ButtonSizing sizing) {
        return GUI_DoButtonGrid(position, selected, contents, names, xCount, static_cast<GUIStyle*>(style), static_cast<GUIStyle*>(first),
                                static_cast<GUIStyle*>(mid), static_cast<GUIStyle*>(last), sizing);
    }>("DoButtonGrid", kMethodPrivate)
        .Param(2, contents)
        .Param(3, strings)
        .Param(5, styleClass)
        .Param(6, styleClass)
        .Param(7, styleClass)
        .Param(8, styleClass)
        .Param(9, sizing.Get());
    gui.Method<+[](int32_t xCount, managed::Object* style, managed::Object* first, managed::Object* mid, managed::Object* last) {
        return GUI_CalcSegmentSpacing(xCount, static_cast<GUIStyle*>(style), static_cast<GUIStyle*>(first), static_cast<GUIStyle*>(mid),
                                      static_cast<GUIStyle*>(last));
    }>("CalcSegmentSpacing", kMethodPrivate)
        .Param(1, styleClass)
        .Param(2, styleClass)
        .Param(3, styleClass)
        .Param(4, styleClass);
    // Returns is given explicitly, because the native return type does not tell that the array
    // holds Rect values.
    gui.Method<+[](Rect position, Array* contents, int32_t xCount, float elemWidth, float elemHeight, managed::Object* style, managed::Object* first, managed::Object* mid,
                   managed::Object* last, bool addBorders, ButtonSizing sizing) {
        return GUI_CalcButtonRects(position, contents, xCount, elemWidth, elemHeight, static_cast<GUIStyle*>(style), static_cast<GUIStyle*>(first),
                                   static_cast<GUIStyle*>(mid), static_cast<GUIStyle*>(last), addBorders, sizing);
    }>("CalcButtonRects", kMethodPrivate)
        .Param(1, contents)
        .Param(5, styleClass)
        .Param(6, styleClass)
        .Param(7, styleClass)
        .Param(8, styleClass)
        .Param(10, sizing.Get())
        .Returns(ArrayClassOf(ClassOf<Rect>(), 1));
}
