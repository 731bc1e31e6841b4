/*
 * Places immediate-mode controls automatically: a call measures its content with a style, gets a
 * rectangle from GUILayoutUtility and passes it to the matching GUI function that draws and
 * handles the control. The convenience overloads fill in the current skin's style or wrap a text
 * or image in a shared GUIContent, then forward to one worker per control. Rows, columns, areas
 * and scroll views open a layout group that later controls fall into, so each Begin call needs its
 * matching End call in nested order. Some group settings are written only during the layout event,
 * and other events work with the group as it is returned to them. DeclareGUILayoutClasses exposes
 * these functions to managed code.
 */
#include "ManagedApi/IMGUIModule/GUILayout.h"

#include <algorithm>
#include <string>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/SerializationApi.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUILayoutEntry.h"
#include "ManagedApi/IMGUIModule/GUILayoutUtility.h"
#include "ManagedApi/IMGUIModule/GUIScrollView.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "ManagedApi/IMGUIModule/GUISlider.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/GUITextField.h"
#include "ManagedApi/IMGUIModule/GUIToolbar.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        // Stays null until DeclareGUILayoutClasses gets past its check of the classes it depends
        // on.
        managed::Class* g_GUILayoutClass = nullptr;

        // The text the slider's height is measured with: one line of the slider style's font.
        constexpr const char kLayoutSliderSizingText[] = "mmmm";

        // Returns -1 when there is no current event, so callers can compare the result with an
        // event type without a null check of their own.
        int32_t LayoutEventType()
        {
            Event* current = Event_get_current();
            return current == nullptr ? -1 : Event_get_type(current);
        }

        // Reading the skin raises ArgumentException outside OnGUI, so the overloads that take
        // their style from here can only be used inside it.
        GUISkin* LayoutSkin() { return GUI_get_skin(); }

        // text + the input method's pending composition.
        managed::String* LayoutWithComposition(managed::String* text)
        {
            managed::String* composition = Input_get_compositionString();
            // With nothing being composed the original string object comes back, which avoids an
            // allocation and keeps a null text null.
            if (composition == nullptr || composition->Length() == 0)
                return text;
            // The composition goes at the end, wherever the caret is; that is enough because the
            // result is only measured. A null text counts as empty, so null with "ka" gives "ka".
            std::u16string joined;
            if (text != nullptr)
                joined.append(text->Chars(), size_t(text->Length()));
            joined.append(composition->Chars(), size_t(composition->Length()));
            return managed::StringNewUtf16(joined.data(), int32_t(joined.size()));
        }

        // The style of button i of a layout toolbar of count buttons.
        GUIStyle* LayoutToolbarStyle(int32_t i, int32_t count, GUIStyle* style, GUIStyle* first, GUIStyle* mid, GUIStyle* last)
        {
            // A lone button keeps the plain style because it has no neighbour to join. With two
            // buttons the styles are first and last, with four they are first, mid, mid, last.
            if (count < 2)
                return style;
            if (i == 0)
                return first;
            if (i == count - 1)
                return last;
            return mid;
        }

    }

    // ---- option makers ----------------------------------------------------------------------------
    GUILayoutOption* GUILayout_Width(float width) { return GUILayoutOption_NewFloat(GUILayoutOptionType::fixedWidth, width); }
    // Like the other makers, this allocates a new option object that pairs a kind with a value; it
    // has no effect until it is passed in a control's or group's options array.
    GUILayoutOption* GUILayout_Height(float height) { return GUILayoutOption_NewFloat(GUILayoutOptionType::fixedHeight, height); }
    GUILayoutOption* GUILayout_MinWidth(float minWidth) { return GUILayoutOption_NewFloat(GUILayoutOptionType::minWidth, minWidth); }
    GUILayoutOption* GUILayout_MaxWidth(float maxWidth) { return GUILayoutOption_NewFloat(GUILayoutOptionType::maxWidth, maxWidth); }
    GUILayoutOption* GUILayout_MinHeight(float minHeight) { return GUILayoutOption_NewFloat(GUILayoutOptionType::minHeight, minHeight); }
    // The flag becomes a stretch weight of 1 or 0. GUILayout_FlexibleSpace uses the same kind of
    // option with a far larger weight.
    GUILayoutOption* GUILayout_ExpandWidth(bool expand) { return GUILayoutOption_NewInt(GUILayoutOptionType::stretchWidth, expand ? 1 : 0); }
    GUILayoutOption* GUILayout_ExpandHeight(bool expand) { return GUILayoutOption_NewInt(GUILayoutOptionType::stretchHeight, expand ? 1 : 0); }

    // ---- labels, boxes, buttons -------------------------------------------------------------------
    void GUILayout_Label(managed::String* text, managed::Array* options) { GUILayout_DoLabel(GUIContent_Temp(text), GUISkin_get_label(LayoutSkin()), options); }
    void GUILayout_Label(GUIContent* content, managed::Array* options) { GUILayout_DoLabel(content, GUISkin_get_label(LayoutSkin()), options); }
    void GUILayout_Label(managed::String* text, GUIStyle* style, managed::Array* options) { GUILayout_DoLabel(GUIContent_Temp(text), style, options); }
    // The same content and style are used to measure and to draw, so the reserved rectangle suits
    // what appears in it. A shared temporary passed in must still hold its text when GUI_Label
    // runs.
    void GUILayout_DoLabel(GUIContent* content, GUIStyle* style, managed::Array* options)
    {
        GUI_Label(GUILayoutUtility_GetRect(content, style, options), content, style);
    }

    // The image goes into the image temporary, separate from the one the text overloads use.
    void GUILayout_Box(Texture* image, managed::Array* options) { GUILayout_DoBox(GUIContent_Temp(image), GUISkin_get_box(LayoutSkin()), options); }
    void GUILayout_Box(managed::String* text, GUIStyle* style, managed::Array* options) { GUILayout_DoBox(GUIContent_Temp(text), style, options); }
    void GUILayout_Box(GUIContent* content, GUIStyle* style, managed::Array* options) { GUILayout_DoBox(content, style, options); }
    // Reserves the rectangle first and then draws into it; GUILayout_BeginHorizontal and
    // GUILayout_BeginVertical do not come through here, as they draw their box on the rectangle of
    // the group.
    void GUILayout_DoBox(GUIContent* content, GUIStyle* style, managed::Array* options)
    {
        GUI_Box(GUILayoutUtility_GetRect(content, style, options), content, style);
    }

    // Takes the button style from the skin at the time of the call, so a skin set earlier in the
    // same OnGUI applies.
    bool GUILayout_Button(managed::String* text, managed::Array* options)
    {
        return GUILayout_DoButton(GUIContent_Temp(text), GUISkin_get_button(LayoutSkin()), options);
    }
    bool GUILayout_Button(managed::String* text, GUIStyle* style, managed::Array* options) { return GUILayout_DoButton(GUIContent_Temp(text), style, options); }
    bool GUILayout_Button(GUIContent* content, GUIStyle* style, managed::Array* options) { return GUILayout_DoButton(content, style, options); }
    // The result is that of GUI_Button; the layout step only supplies the rectangle and does not
    // affect the click.
    bool GUILayout_DoButton(GUIContent* content, GUIStyle* style, managed::Array* options)
    {
        return GUI_Button(GUILayoutUtility_GetRect(content, style, options), content, style);
    }

    // ---- text fields ------------------------------------------------------------------------------
    managed::String* GUILayout_TextField(managed::String* text, GUIStyle* style, managed::Array* options)
    {
        // Single-line and multi-line fields share one worker and differ only in the multiline
        // flag; both pass -1 as maxLength.
        return GUILayout_DoTextField(text, -1, false, style, options);
    }
    managed::String* GUILayout_TextArea(managed::String* text, GUIStyle* style, managed::Array* options)
    {
        return GUILayout_DoTextField(text, -1, true, style, options);
    }
    // Returns the text after the event has been handled, so the caller has to keep the result and
    // pass it in on the next call; nothing is stored here.
    managed::String* GUILayout_DoTextField(managed::String* text, int32_t maxLength, bool multiline, GUIStyle* style, managed::Array* options)
    {
        // The id is taken before measuring because keyboard focus decides which text is measured.
        // The same id is handed to GUI_DoTextField, so the field that was measured and the field
        // that is edited are one control.
        const int32_t id = GUIUtility_GetControlID(0, FocusType::Keyboard);
        const bool focused = GUIUtility_get_keyboardControl() == id;
        // While focused the field reserves room for what the input method is composing too.
        GUIContent* content = GUIContent_Temp(focused ? LayoutWithComposition(text) : text);
        const Rect position = GUILayoutUtility_GetRect(content, style, options);
        // Puts the real text back before editing. With "ab" typed and "c" being composed, the room
        // is measured for "abc" but the field receives "ab"; without this step the unfinished
        // composition would be taken for typed text.
        if (focused)
            content = GUIContent_Temp(text);
        GUI_DoTextField(position, id, content, multiline, maxLength, style);
        // Reads the text back from the content, which is the object GUI_DoTextField was given to
        // work on.
        return GUIContent_get_text(content);
    }

    // ---- slider -----------------------------------------------------------------------------------
    float GUILayout_HorizontalSlider(float value, float leftValue, float rightValue, GUIStyle* slider, GUIStyle* thumb, managed::Array* options)
    {
        return GUILayout_DoHorizontalSlider(value, leftValue, rightValue, slider, thumb, options);
    }
    float GUILayout_DoHorizontalSlider(float value, float leftValue, float rightValue, GUIStyle* slider, GUIStyle* thumb, managed::Array* options)
    {
        // The sample text only serves to get a size; it is never drawn, since just the rectangle
        // goes on to the slider. The thumb style plays no part in the measuring.
        const Rect position = GUILayoutUtility_GetRect(GUIContent_Temp(managed::StringNew(kLayoutSliderSizingText)), slider, options);
        return GUI_HorizontalSlider(position, value, leftValue, rightValue, slider, thumb);
    }

    // ---- toolbar ----------------------------------------------------------------------------------
    int32_t GUILayout_ToolbarTexts(int32_t selected, managed::Array* texts, GUIStyle* style, managed::Array* options)
    {
        // The array overload of Temp creates a separate content for each text, and it raises
        // NullReferenceException when texts is null.
        return GUILayout_Toolbar(selected, GUIContent_Temp(texts), style, ButtonSizing::FixedWidth, options);
    }
    int32_t GUILayout_Toolbar(int32_t selected, managed::Array* contents, GUIStyle* style, managed::Array* options)
    {
        // Without an explicit sizing, the buttons are measured as equally wide.
        return GUILayout_Toolbar(selected, contents, style, ButtonSizing::FixedWidth, options);
    }
    // Measures all the buttons to reserve one rectangle for the whole toolbar, then lets
    // GUI_Toolbar divide it. The style and the sizing passed on are the ones used for measuring;
    // if they differed, the buttons would not match the reserved width.
    int32_t GUILayout_Toolbar(int32_t selected, managed::Array* contents, GUIStyle* style, ButtonSizing sizing, managed::Array* options)
    {
        GUIStyle* first = nullptr;
        GUIStyle* mid = nullptr;
        GUIStyle* last = nullptr;
        // Fills first, mid and last by reference; they are needed before the loop because each
        // button is measured with the style chosen for its place in the row.
        GUI_FindSegmentStyles(style, first, mid, last, managed::StringNew(kGUISegmentFirstSuffix), managed::StringNew(kGUISegmentMidSuffix),
                              managed::StringNew(kGUISegmentLastSuffix));
        // A null array counts as length zero, so the loop is skipped and the width and height
        // requested are both 0.
        const int32_t count = int32_t(managed::ArrayGetLengthOrZero(contents));
        float widest = 0.0f;
        float summed = 0.0f;
        float tallest = 0.0f;
        float gaps = 0.0f;
        for (int32_t i = 0; i < count; ++i)
        {
            GUIStyle* current = LayoutToolbarStyle(i, count, style, first, mid, last);
            // The size depends on the segment style as well as the content, so two buttons with
            // the same text can differ in width between the middle and the ends.
            const Vector2 size = GUIStyle_CalcSize(current, static_cast<GUIContent*>(managed::ArrayGetRef(contents, size_t(i))));
            const int32_t right = RectOffset_get_right(GUIStyle_get_margin(current));
            // Neighbouring margins overlap instead of adding up: a right margin of 4 next to a
            // left margin of 6 gives a gap of 6, not 10. The last button has no neighbour, so its
            // own right margin is added. The test for the last index also keeps i + 1 within the
            // row.
            if (i == count - 1)
                gaps += float(right);
            else
                gaps += float(std::max(right, RectOffset_get_left(GUIStyle_get_margin(LayoutToolbarStyle(i + 1, count, style, first, mid, last)))));
            tallest = std::max(tallest, size.y);
            summed += size.x;
            widest = std::max(widest, size.x);
        }
        // With widths 40, 60 and 50 and gaps of 12 in all, FitToContent asks for 150 + 12 = 162,
        // while the other sizing asks for 60 * 3 + 12 = 192, so that the widest button fits in an
        // equal share.
        const float width = sizing == ButtonSizing::FitToContent ? summed + gaps : widest * float(count) + gaps;
        // The options apply to the toolbar as a whole, not to its single buttons.
        const Rect position = GUILayoutUtility_GetRect(width, tallest, style, options);
        return GUI_Toolbar(position, selected, contents, style, sizing);
    }

    // ---- spacing ----------------------------------------------------------------------------------
    void GUILayout_Space(float pixels)
    {
        // Checked first, because the code below reads the current layout state, which has a
        // meaning only while a GUI pass runs.
        GUIUtility_RequireInsideGUI();
        GUIStyle* spacer = GUILayoutUtility_get_spacerStyle();
        // Space(10) asks for 0 by 10 with a fixed height of 10 in a vertical group, and for 10 by
        // 0 with a fixed width of 10 in a horizontal one. The other dimension stays 0, so the
        // space does not widen a column or heighten a row.
        if (GUILayoutUtility_current()->topLevel->isVertical)
            (void)GUILayoutUtility_GetRect(0.0f, pixels, spacer, GUILayoutOption_NewArray({GUILayout_Height(pixels)}));
        else
            (void)GUILayoutUtility_GetRect(pixels, 0.0f, spacer, GUILayoutOption_NewArray({GUILayout_Width(pixels)}));
    }

    // Asks for no size of its own and relies on stretching alone, so in a group without surplus
    // room it takes up nothing.
    void GUILayout_FlexibleSpace()
    {
        GUIUtility_RequireInsideGUI();
        // A weight far above any control's, so the space takes the whole surplus of its group.
        constexpr int32_t kFlexibleWeight = 10000;
        // Stretches along the direction of the group only. A control made with
        // GUILayout_ExpandWidth(true) has a weight of 1 against the 10000 used here.
        const GUILayoutOptionType type =
            GUILayoutUtility_current()->topLevel->isVertical ? GUILayoutOptionType::stretchHeight : GUILayoutOptionType::stretchWidth;
        (void)GUILayoutUtility_GetRect(0.0f, 0.0f, GUILayoutUtility_get_spacerStyle(), GUILayoutOption_NewArray({GUILayoutOption_NewInt(type, kFlexibleWeight)}));
    }

    // ---- groups -----------------------------------------------------------------------------------
    namespace
    {
        void LayoutBeginRowOrColumn(bool vertical, GUIContent* content, GUIStyle* style, managed::Array* options)
        {
            // The style and options go to the group itself, so they shape the row or column as a
            // whole and not the controls inside it.
            GUILayoutGroup* group = GUILayoutUtility_BeginLayoutGroup(style, options, GUILayoutGroupClass());
            // Set on every event, since the group class is the same for both directions and this
            // flag alone makes it a row or a column. GUILayout_Space and GUILayout_FlexibleSpace
            // read it to choose their axis.
            group->isVertical = vertical;
            // Plain rows and columns skip the background box. The test is by identity, so both
            // arguments must be the shared none objects; passing a style or a content of one's own
            // is enough to have the box drawn.
            if (style != GUIStyle_get_none() || content != GUIContent_get_none())
                GUI_Box(group->rect, content, style);
        }
    }

    // Passes the two shared none objects, which is what makes the row open without a background
    // box.
    void GUILayout_BeginHorizontal(managed::Array* options) { GUILayout_BeginHorizontal(GUIContent_get_none(), GUIStyle_get_none(), options); }
    void GUILayout_BeginHorizontal(GUIStyle* style, managed::Array* options) { GUILayout_BeginHorizontal(GUIContent_get_none(), style, options); }
    void GUILayout_BeginHorizontal(GUIContent* content, GUIStyle* style, managed::Array* options) { LayoutBeginRowOrColumn(false, content, style, options); }
    // Rows and columns close the same way, because only a layout group was opened; there is no
    // clip group to end, unlike for areas and scroll views.
    void GUILayout_EndHorizontal() { GUILayoutUtility_EndLayoutGroup(); }
    void GUILayout_BeginVertical(managed::Array* options) { GUILayout_BeginVertical(GUIContent_get_none(), GUIStyle_get_none(), options); }
    // Differs from the horizontal version only in the direction flag it passes.
    void GUILayout_BeginVertical(GUIContent* content, GUIStyle* style, managed::Array* options) { LayoutBeginRowOrColumn(true, content, style, options); }
    void GUILayout_EndVertical() { GUILayoutUtility_EndLayoutGroup(); }

    // With both shared none objects the area has neither background nor text, but it still opens a
    // clip group.
    void GUILayout_BeginArea(Rect screenRect) { GUILayout_BeginArea(screenRect, GUIContent_get_none(), GUIStyle_get_none()); }
    void GUILayout_BeginArea(Rect screenRect, GUIStyle* style) { GUILayout_BeginArea(screenRect, GUIContent_get_none(), style); }
    // Opens two things, a layout group for placing the controls and a GUI group for clipping and
    // local coordinates; GUILayout_EndArea closes both.
    void GUILayout_BeginArea(Rect screenRect, GUIContent* content, GUIStyle* style)
    {
        GUIUtility_RequireInsideGUI();
        GUILayoutGroup* group = GUILayoutUtility_BeginLayoutArea(style, GUILayoutGroupClass());
        // screenRect is read only during the layout event. On other events the rectangle already
        // held by the group is used, so a caller that changes screenRect in between sees no effect
        // until the next layout event.
        if (LayoutEventType() == int32_t(EventType::Layout))
        {
            // Controls inside the area are placed from its own origin, which matches the local
            // coordinates that GUI_BeginGroup sets up below.
            group->resetCoords = true;
            // Equal minimum and maximum leave the layout no freedom: a screenRect 200 wide gives
            // an area exactly 200 wide, whatever its content asks for.
            group->minWidth = group->maxWidth = screenRect.width;
            group->minHeight = group->maxHeight = screenRect.height;
            // Only the position counts here; the layout pass gives the size.
            const float right = group->rect.x + group->rect.width;
            const float bottom = group->rect.y + group->rect.height;
            // Moves the left and top edges while the right and bottom edges stay put. A group
            // rectangle at 0, 0 of size 100 by 50 with a screenRect at 10, 20 becomes 10, 20 with
            // size 90 by 30.
            group->rect = Rect{screenRect.x, screenRect.y, right - screenRect.x, bottom - screenRect.y};
        }
        GUI_BeginGroup(group->rect, content, style);
    }

    void GUILayout_EndArea()
    {
        GUIUtility_RequireInsideGUI();
        // An event that has already been used ends neither the layout group nor the GUI group
        // here; the two are closed together or not at all.
        if (LayoutEventType() == int32_t(EventType::Used))
            return;
        // Closes both things GUILayout_BeginArea opened. They are kept separately, so leaving out
        // either call would unbalance one of them for the controls that follow.
        GUILayoutUtility_EndLayoutGroup();
        GUI_EndGroup();
    }

    // Takes the scrollbar and background styles from one read of the skin and shows neither
    // scrollbar unconditionally.
    Vector2 GUILayout_BeginScrollView(Vector2 scrollPosition, managed::Array* options)
    {
        GUISkin* skin = LayoutSkin();
        return GUILayout_BeginScrollView(scrollPosition, false, false, GUISkin_get_horizontalScrollbar(skin), GUISkin_get_verticalScrollbar(skin),
                                         GUISkin_get_scrollView(skin), options);
    }
    // Returns the scroll position from GUI_BeginScrollView; the caller has to keep it and pass it
    // in on the next call, because it is not stored in the group.
    Vector2 GUILayout_BeginScrollView(Vector2 scrollPosition, bool alwaysShowHorizontal, bool alwaysShowVertical, GUIStyle* horizontalScrollbar,
                                      GUIStyle* verticalScrollbar, GUIStyle* background, managed::Array* options)
    {
        GUIUtility_RequireInsideGUI();
        // Null is passed for the options on purpose: they are applied further down, after the
        // defaults they may have to override.
        GUILayoutGroup* entry = GUILayoutUtility_BeginLayoutGroup(background, nullptr, GUIScrollGroupClass());
        // The group can come from what the layout event recorded, so calls made in a different
        // order on a later event could bring up an ordinary group here. The cast below does not
        // check, and reading scroll view fields from such a group would be invalid.
        if (!managed::ObjectIsInstanceOf(entry, GUIScrollGroupClass()))
            managed::RaiseByName("System", "InvalidCastException",
                                 "GUILayout: the layout event recorded another kind of group where this scroll view begins.");
        auto* group = static_cast<GUIScrollGroup*>(entry);
        // The group is set up during the layout event only; later events use the sizes that came
        // out of it.
        if (LayoutEventType() == int32_t(EventType::Layout))
        {
            // The content of a scroll view runs downwards, and its coordinates start at its own
            // corner, in line with the view rectangle at 0, 0 passed below.
            group->isVertical = true;
            group->resetCoords = true;
            // By default the view stretches both ways to fill the room available.
            group->stretchWidth = 1;
            group->stretchHeight = 1;
            group->horizontalScrollbar = horizontalScrollbar;
            group->verticalScrollbar = verticalScrollbar;
            // Starts from what the caller insists on, false meaning that no scrollbar is demanded
            // in advance.
            group->needsHorizontalScrollbar = alwaysShowHorizontal;
            group->needsVerticalScrollbar = alwaysShowVertical;
            // Comes after the defaults so that the options win: GUILayout_ExpandWidth(false) turns
            // the stretchWidth of 1 set above back into 0. Applied earlier, it would be
            // overwritten.
            if (options != nullptr)
                group->ApplyOptions(options);
        }
        // The group's rect is the visible window, while clientWidth and clientHeight give the size
        // of the content that scrolls within it.
        return GUI_BeginScrollView(group->rect, scrollPosition, Rect{0.0f, 0.0f, group->clientWidth, group->clientHeight}, alwaysShowHorizontal,
                                        alwaysShowVertical, horizontalScrollbar, verticalScrollbar, background);
    }
    // Scroll wheel handling is on unless the caller turns it off through the other overload.
    void GUILayout_EndScrollView() { GUILayout_EndScrollView(true); }
    void GUILayout_EndScrollView(bool handleScrollWheel)
    {
        // Ends the layout group and then the scroll view, both opened by
        // GUILayout_BeginScrollView; each needs its own end call.
        GUILayoutUtility_EndLayoutGroup();
        GUI_EndScrollView(handleScrollWheel);
    }

    managed::Class* GUILayoutClass() { return g_GUILayoutClass; }
}

// Binds each managed method to a C++ function, mostly through small lambdas that pick an overload
// and cast the arguments. Param and Returns name the managed class where the C++ type is only
// Object or Array; parameter numbers start at 0.
void DeclareGUILayoutClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using managed::Object;
    Class* styleClass = ClassOf<GUIStyle>();
    Class* contentClass = GUIContentClass();
    Class* optionClass = GUILayoutOptionClass();
    // The signatures below refer to these classes, so this has to run after they are declared. If
    // one is missing nothing is registered, and GUILayoutClass keeps returning null.
    if (styleClass == nullptr || contentClass == nullptr || optionClass == nullptr || GUISkinClass() == nullptr)
        return;  // the layout needs the styles, contents and the layout tree
    // Shared by the signatures below as the type of their last parameter, a one-dimensional array
    // of options.
    Class* options = ArrayClassOf(optionClass, 1);
    Class* contents = ArrayClassOf(contentClass, 1);
    Class* strings = ArrayClassOf(GetCoreClass("System", "String"), 1);
    Class* textureClass = ClassOf<Texture>();

    auto layout = DeclareDerivedClass(image, "VeltoEngine", "GUILayout", GetCoreClass("System", "Object"), kClassPublic);
    g_GUILayoutClass = layout.Get();

    // ---- option makers ----
    layout.Method<+[](float v) -> Object* { return GUILayout_Width(v); }>("Width").Returns(optionClass);
    // The lambda returns a plain Object, so Returns supplies the option class that managed callers
    // see. The unary plus turns the lambda into a function pointer, which can serve as a template
    // argument.
    layout.Method<+[](float v) -> Object* { return GUILayout_Height(v); }>("Height").Returns(optionClass);
    layout.Method<+[](float v) -> Object* { return GUILayout_MinWidth(v); }>("MinWidth").Returns(optionClass);
    layout.Method<+[](float v) -> Object* { return GUILayout_MaxWidth(v); }>("MaxWidth").Returns(optionClass);
    layout.Method<+[](float v) -> Object* { return GUILayout_MinHeight(v); }>("MinHeight").Returns(optionClass);
    layout.Method<+[](bool v) -> Object* { return GUILayout_ExpandWidth(v); }>("ExpandWidth").Returns(optionClass);
    layout.Method<+[](bool v) -> Object* { return GUILayout_ExpandHeight(v); }>("ExpandHeight").Returns(optionClass);

    // ---- labels, boxes, buttons ----
    layout.Method<+[](String* text, Array* o) { GUILayout_Label(text, o); }>("Label").Param(1, options);
    layout.Method<+[](GUIContent* content, Array* o) { GUILayout_Label(content, o); }>("Label").Param(1, options);
    layout.Method<+[](String* text, Object* s, Array* o) { GUILayout_Label(text, static_cast<GUIStyle*>(s), o); }>("Label").Param(1, styleClass).Param(2, options);
    // The workers are registered as private, so they exist in the class under their own names
    // without being part of its public interface.
    layout.Method<+[](GUIContent* content, Object* s, Array* o) { GUILayout_DoLabel(content, static_cast<GUIStyle*>(s), o); }>("DoLabel", kMethodPrivate)
        .Param(1, styleClass)
        .Param(2, options);
    // The image arrives as Object and is cast to Texture; Param(0, textureClass) is what limits
    // callers to textures and makes the cast valid.
    layout.Method<+[](Object* image, Array* o) { GUILayout_Box(static_cast<Texture*>(image), o); }>("Box").Param(0, textureClass).Param(1, options);
    layout.Method<+[](String* text, Object* s, Array* o) { GUILayout_Box(text, static_cast<GUIStyle*>(s), o); }>("Box").Param(1, styleClass).Param(2, options);
    layout.Method<+[](GUIContent* content, Object* s, Array* o) { GUILayout_Box(content, static_cast<GUIStyle*>(s), o); }>("Box")
        .Param(1, styleClass)
        .Param(2, options);
    layout.Method<+[](GUIContent* content, Object* s, Array* o) { GUILayout_DoBox(content, static_cast<GUIStyle*>(s), o); }>("DoBox", kMethodPrivate)
        .Param(1, styleClass)
        .Param(2, options);
    layout.Method<+[](String* text, Array* o) { return GUILayout_Button(text, o); }>("Button").Param(1, options);
    layout.Method<+[](String* text, Object* s, Array* o) { return GUILayout_Button(text, static_cast<GUIStyle*>(s), o); }>("Button")
        .Param(1, styleClass)
        .Param(2, options);
    layout.Method<+[](GUIContent* content, Object* s, Array* o) { return GUILayout_Button(content, static_cast<GUIStyle*>(s), o); }>("Button")
        .Param(1, styleClass)
        .Param(2, options);
    layout.Method<+[](GUIContent* content, Object* s, Array* o) { return GUILayout_DoButton(content, static_cast<GUIStyle*>(s), o); }>("DoButton", kMethodPrivate)
        .Param(1, styleClass)
        .Param(2, options);

    // ---- text fields, slider ----
    layout.Method<+[](String* text, Object* s, Array* o) { return GUILayout_TextField(text, static_cast<GUIStyle*>(s), o); }>("TextField")
        .Param(1, styleClass)
        .Param(2, options);
    layout.Method<+[](String* text, Object* s, Array* o) { return GUILayout_TextArea(text, static_cast<GUIStyle*>(s), o); }>("TextArea")
        .Param(1, styleClass)
        .Param(2, options);
    // The style is at index 3 and the options at index 4, after the text and the two plain values,
    // which need no class of their own.
    layout.Method<+[](String* text, int32_t maxLength, bool multiline, Object* s, Array* o) {
        return GUILayout_DoTextField(text, maxLength, multiline, static_cast<GUIStyle*>(s), o);
    }>("DoTextField", kMethodPrivate)
        .Param(3, styleClass)
        .Param(4, options);
    layout.Method<+[](float value, float left, float right, Object* slider, Object* thumb, Array* o) {
        return GUILayout_HorizontalSlider(value, left, right, static_cast<GUIStyle*>(slider), static_cast<GUIStyle*>(thumb), o);
    }>("HorizontalSlider")
        .Param(3, styleClass)
        .Param(4, styleClass)
        .Param(5, options);
    layout.Method<+[](float value, float left, float right, Object* slider, Object* thumb, Array* o) {
        return GUILayout_DoHorizontalSlider(value, left, right, static_cast<GUIStyle*>(slider), static_cast<GUIStyle*>(thumb), o);
    }>("DoHorizontalSlider", kMethodPrivate)
        .Param(3, styleClass)
        .Param(4, styleClass)
        .Param(5, options);

    // ---- toolbar ----
    layout.Method<+[](int32_t selected, Array* texts, Object* s, Array* o) { return GUILayout_ToolbarTexts(selected, texts, static_cast<GUIStyle*>(s), o); }>(
              "Toolbar")
        .Param(1, strings)
        .Param(2, styleClass)
        .Param(3, options);
    // Has the same C++ parameter types as the string version above; only the array class given to
    // Param(1) tells the two Toolbar overloads apart for managed callers.
    layout.Method<+[](int32_t selected, Array* items, Object* s, Array* o) { return GUILayout_Toolbar(selected, items, static_cast<GUIStyle*>(s), o); }>(
              "Toolbar")
        .Param(1, contents)
        .Param(2, styleClass)
        .Param(3, options);
    // The sizing sits at index 3 and is passed as its own enum type, which moves the options to
    // index 4.
    layout.Method<+[](int32_t selected, Array* items, Object* s, ButtonSizing sizing, Array* o) {
        return GUILayout_Toolbar(selected, items, static_cast<GUIStyle*>(s), sizing, o);
    }>("Toolbar")
        .Param(1, contents)
        .Param(2, styleClass)
        .Param(4, options);

    // ---- spacing ----
    layout.Method<&GUILayout_Space>("Space");
    layout.Method<&GUILayout_FlexibleSpace>("FlexibleSpace");

    // ---- groups ----
    layout.Method<+[](Array* o) { GUILayout_BeginHorizontal(o); }>("BeginHorizontal").Param(0, options);
    layout.Method<+[](Object* s, Array* o) { GUILayout_BeginHorizontal(static_cast<GUIStyle*>(s), o); }>("BeginHorizontal")
        .Param(0, styleClass)
        .Param(1, options);
    layout.Method<+[](GUIContent* content, Object* s, Array* o) { GUILayout_BeginHorizontal(content, static_cast<GUIStyle*>(s), o); }>("BeginHorizontal")
        .Param(1, styleClass)
        .Param(2, options);
    // This function has no overloads and no parameters to describe, so it is bound directly
    // without a lambda.
    layout.Method<&GUILayout_EndHorizontal>("EndHorizontal");
    layout.Method<+[](Array* o) { GUILayout_BeginVertical(o); }>("BeginVertical").Param(0, options);
    layout.Method<+[](GUIContent* content, Object* s, Array* o) { GUILayout_BeginVertical(content, static_cast<GUIStyle*>(s), o); }>("BeginVertical")
        .Param(1, styleClass)
        .Param(2, options);
    layout.Method<&GUILayout_EndVertical>("EndVertical");
    layout.Method<+[](Rect screenRect) { GUILayout_BeginArea(screenRect); }>("BeginArea");
    layout.Method<+[](Rect screenRect, Object* s) { GUILayout_BeginArea(screenRect, static_cast<GUIStyle*>(s)); }>("BeginArea").Param(1, styleClass);
    layout.Method<+[](Rect screenRect, GUIContent* content, Object* s) { GUILayout_BeginArea(screenRect, content, static_cast<GUIStyle*>(s)); }>("BeginArea")
        .Param(2, styleClass);
    layout.Method<&GUILayout_EndArea>("EndArea");
    layout.Method<+[](Vector2 position, Array* o) { return GUILayout_BeginScrollView(position, o); }>("BeginScrollView").Param(1, options);
    // Indices 3 to 5 are the three styles in the order horizontal scrollbar, vertical scrollbar,
    // background; swapping two of them would still compile, as all arrive as Object.
    layout.Method<+[](Vector2 position, bool alwaysHorizontal, bool alwaysVertical, Object* horizontal, Object* vertical, Object* background, Array* o) {
        return GUILayout_BeginScrollView(position, alwaysHorizontal, alwaysVertical, static_cast<GUIStyle*>(horizontal), static_cast<GUIStyle*>(vertical),
                                         static_cast<GUIStyle*>(background), o);
    }>("BeginScrollView")
        .Param(3, styleClass)
        .Param(4, styleClass)
        .Param(5, styleClass)
        .Param(6, options);
    // The lambda picks the version without parameters; a bare function address would be ambiguous
    // between the two overloads.
    layout.Method<+[]() { GUILayout_EndScrollView(); }>("EndScrollView");
    layout.Method<+[](bool handleScrollWheel) { GUILayout_EndScrollView(handleScrollWheel); }>("EndScrollView");
}
