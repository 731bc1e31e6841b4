#pragma once
// The automatic-layout tree of the immediate-mode GUI, in "VeltoEngine.IMGUIModule.dll":
// - GUILayoutOption: one sizing request (fixed, minimum or maximum width or height, a stretch
//   weight, a group's spacing) attached to a control or a group.
// - GUILayoutEntry: one laid-out control with its size limits, stretch weights, style and the
//   rectangle the placement pass gives it.
// - GUILayoutGroup: a row or column of entries. During the layout event the tree is built, then
//   measured bottom-up (CalcWidth, CalcHeight: minimum, maximum and stretch weight) and placed
//   top-down (SetHorizontal, SetVertical); all widths are settled before any height so that wrapped
//   text takes its height from its final width. Later events of the frame walk the same tree with
//   GetNext and hand each control its rectangle.
// - GUIScrollGroup: the group of a scroll view; its content may be larger than the view, and it
//   reserves room for the scrollbars it needs.
// - GUIWrappedTextEntry: an entry whose height follows its width (word-wrapped text).
// The passes are C++ virtuals; the managed virtual methods of the same names run them, so a managed
// call and the tree's own recursion take the same code.
#include <cstdint>
#include <initializer_list>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace managed
{
    class ListObject;
}

namespace VeltoEngine
{
    class GUIStyle;
    class GUIContent;
    class RectOffset;

    // GUILayoutOption.Type. Values not listed here are ignored by the layout tree.
    enum class GUILayoutOptionType : int32_t
    {
        fixedWidth = 0,
        fixedHeight = 1,
        minWidth = 2,
        maxWidth = 3,
        minHeight = 4,
        maxHeight = 5,
        stretchWidth = 6,
        stretchHeight = 7,
        alignStart = 8,
        alignMiddle = 9,
        alignEnd = 10,
        alignJustify = 11,
        equalSize = 12,
        spacing = 13,
    };

    class GUILayoutOption : public managed::Object
    {
    public:
        GUILayoutOptionType type;
        managed::Object* value;  // a boxed float for sizes, a boxed int for stretch and spacing
    };
    void GUILayoutOption_ctor(GUILayoutOption* self, GUILayoutOptionType type, managed::Object* value);
    // New options with the value boxed as the type wants it.
    GUILayoutOption* GUILayoutOption_NewFloat(GUILayoutOptionType type, float value);
    GUILayoutOption* GUILayoutOption_NewInt(GUILayoutOptionType type, int32_t value);
    managed::Class* GUILayoutOptionClass();
    // A GUILayoutOption[] of the given options (null entries allowed).
    managed::Array* GUILayoutOption_NewArray(std::initializer_list<GUILayoutOption*> options);

    class GUILayoutEntry : public managed::Object
    {
    public:
        float minWidth;
        float maxWidth;
        float minHeight;
        float maxHeight;
        Rect rect;
        int32_t stretchWidth;
        int32_t stretchHeight;
        GUIStyle* m_Style;

        // The margin to keep around the entry: the style's for a plain entry.
        virtual RectOffset* GetMargin();
        virtual void CalcWidth();
        virtual void CalcHeight();
        virtual void SetHorizontal(float x, float width);
        virtual void SetVertical(float y, float height);
        virtual void ApplyStyleSettings(GUIStyle* style);
        // options: a GUILayoutOption[] or null.
        virtual void ApplyOptions(managed::Array* options);
        // The debug text (ToString).
        virtual managed::String* DebugText();
    };
    // Sets the limits; a null style becomes GUIStyle.none; then the style property.
    void GUILayoutEntry_ctor(GUILayoutEntry* self, float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style);
    // The same without the substitution, then ApplyOptions.
    void GUILayoutEntry_ctor(GUILayoutEntry* self, float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style,
                             managed::Array* options);
    GUIStyle* GUILayoutEntry_get_style(GUILayoutEntry* self);
    // Keeps the style and applies its settings.
    void GUILayoutEntry_set_style(GUILayoutEntry* self, GUIStyle* style);
    // A new entry of the first constructor's form.
    GUILayoutEntry* GUILayoutEntry_New(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style, managed::Array* options);
    managed::Class* GUILayoutEntryClass();
    // (0, 0, 1, 1): the rectangle handed out where none has been laid out.
    inline constexpr Rect kLayoutPlaceholderRect{0.0f, 0.0f, 1.0f, 1.0f};

    class GUILayoutGroup : public GUILayoutEntry
    {
    public:
        managed::ListObject* entries;  // List<GUILayoutEntry>
        bool isVertical;
        bool resetCoords;
        float spacing;
        int32_t windowID;
        int32_t m_Cursor;
        int32_t m_StretchableCountX;
        int32_t m_StretchableCountY;
        bool m_UserSpecifiedWidth;
        bool m_UserSpecifiedHeight;
        float m_ChildMinWidth;
        float m_ChildMaxWidth;
        float m_ChildMinHeight;
        float m_ChildMaxHeight;
        RectOffset* m_Margin;

        RectOffset* GetMargin() override;
        void CalcWidth() override;
        void CalcHeight() override;
        void SetHorizontal(float x, float width) override;
        void SetVertical(float y, float height) override;
        void ApplyStyleSettings(GUIStyle* style) override;
        void ApplyOptions(managed::Array* options) override;
        managed::String* DebugText() override;
    };
    void GUILayoutGroup_ctor(GUILayoutGroup* self);
    GUILayoutGroup* GUILayoutGroup_New();
    void GUILayoutGroup_Add(GUILayoutGroup* self, GUILayoutEntry* entry);
    void GUILayoutGroup_ResetCursor(GUILayoutGroup* self);
    // The entry at the cursor, advancing it; past the end raises System.ArgumentException.
    GUILayoutEntry* GUILayoutGroup_GetNext(GUILayoutGroup* self);
    // The rectangle of the entry before the cursor; (0, 0, 1, 1) with an error logged when there is
    // none.
    Rect GUILayoutGroup_GetLast(GUILayoutGroup* self);
    int32_t GUILayoutGroup_Count(GUILayoutGroup* self);
    GUILayoutEntry* GUILayoutGroup_EntryAt(GUILayoutGroup* self, int32_t index);
    managed::Class* GUILayoutGroupClass();

    class GUIScrollGroup : public GUILayoutGroup
    {
    public:
        float calcMinWidth;
        float calcMaxWidth;
        float calcMinHeight;
        float calcMaxHeight;
        float clientWidth;
        float clientHeight;
        bool allowHorizontalScroll;
        bool allowVerticalScroll;
        bool needsHorizontalScrollbar;
        bool needsVerticalScrollbar;
        GUIStyle* horizontalScrollbar;
        GUIStyle* verticalScrollbar;

        void CalcWidth() override;
        void CalcHeight() override;
        void SetHorizontal(float x, float width) override;
        void SetVertical(float y, float height) override;
    };
    void GUIScrollGroup_ctor(GUIScrollGroup* self);
    GUIScrollGroup* GUIScrollGroup_New();
    managed::Class* GUIScrollGroupClass();

    // Word-wrapped text: its width limits come from the content's shortest and longest line, its
    // height from the width the horizontal pass gave it.
    class GUIWrappedTextEntry : public GUILayoutEntry
    {
    public:
        GUIContent* content;
        float forcedMinHeight;
        float forcedMaxHeight;

        void CalcWidth() override;
        void CalcHeight() override;
    };
    // Limits (0, 0, 0, 0) and the style, a copy of the content, the options, then the forced heights
    // from the heights the options left.
    void GUIWrappedTextEntry_ctor(GUIWrappedTextEntry* self, GUIContent* content, GUIStyle* style, managed::Array* options);
    GUIWrappedTextEntry* GUIWrappedTextEntry_New(GUIContent* content, GUIStyle* style, managed::Array* options);
    managed::Class* GUIWrappedTextEntryClass();

    // Rounds to the nearest whole number, halves to the even neighbour.
    float LayoutRoundToEven(float value);
}

// Declares GUILayoutOption, GUILayoutEntry, GUILayoutGroup, GUIScrollGroup and GUIWrappedTextEntry
// (DeclareIMGUIModule calls it).
void DeclareGUILayoutEntryClasses(managed::Image* image);
