#pragma once
// "VeltoEngine.IMGUIModule.dll": the managed style classes. VeltoEngine.GUIStyle and
// VeltoEngine.GUIStyleState own (or, for a style's own states, wrap) the native records of the GUI
// module, whose address they keep in their first field; every member that reaches the engine
// forwards to the internal call of the same name. The style also carries the cursor blink and the
// selection drawing of text fields. GUIControlStateCache keeps one state object per control id;
// GUITargetAttribute marks the displays an OnGUI method draws on, which the engine reads through
// GetGUITargetAttrValue.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/SerializationApi.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    class GUIContent;
    class GUIStyle;
    class Texture2D;

    // VeltoEngine.ImagePosition and VeltoEngine.TextClipping.
    enum class ImagePosition : int32_t
    {
        ImageLeft = 0,
        ImageAbove = 1,
        ImageOnly = 2,
        TextOnly = 3,
    };
    enum class TextClipping : int32_t
    {
        Overflow = 0,
        Clip = 1,
    };

    class GUIStyleState : public managed::Object
    {
    public:
        void* m_Ptr;                // the native state record
        GUIStyle* m_SourceStyle;    // the style whose record this is; null: the state owns its record
        Texture2D* m_Background;    // the background last set or read
    };

    class GUIStyle : public managed::Object
    {
    public:
        void* m_Ptr;  // the native style record
        // Wrappers of the style's own states and offsets, made on first use.
        GUIStyleState* m_Normal;
        GUIStyleState* m_Hover;
        GUIStyleState* m_Active;
        GUIStyleState* m_Focused;
        GUIStyleState* m_OnNormal;
        GUIStyleState* m_OnHover;
        GUIStyleState* m_OnActive;
        GUIStyleState* m_OnFocused;
        RectOffset* m_Border;
        RectOffset* m_Padding;
        RectOffset* m_Margin;
        RectOffset* m_Overflow;
    };

    // Marks an OnGUI method with the displays it draws on (bit n: display n).
    class GUITargetAttribute : public managed::Object
    {
    public:
        int32_t displayMask;
    };

    // The value record Internal_Draw takes by reference.
    struct Internal_DrawArguments
    {
        void* target;  // the native style
        Rect position;
        int32_t isHover;
        int32_t isActive;
        int32_t on;
        int32_t hasKeyboardFocus;
    };
    static_assert(sizeof(Internal_DrawArguments) == 40 && offsetof(Internal_DrawArguments, isHover) == 24);
    // The value record Internal_DrawWithTextSelection takes by reference.
    struct Internal_DrawWithTextSelectionArguments
    {
        void* target;
        Rect position;
        int32_t firstPos;
        int32_t lastPos;
        Color cursorColor;
        Color selectionColor;
        int32_t isHover;
        int32_t isActive;
        int32_t on;
        int32_t hasKeyboardFocus;
        int32_t drawSelectionAsComposition;
    };
    static_assert(offsetof(Internal_DrawWithTextSelectionArguments, cursorColor) == 32 &&
                  offsetof(Internal_DrawWithTextSelectionArguments, isHover) == 64 &&
                  offsetof(Internal_DrawWithTextSelectionArguments, drawSelectionAsComposition) == 80);

    // ---- GUIStyle ----
    void GUIStyle_ctor(GUIStyle* self);
    // A copy of the other style's record; a null source raises System.NullReferenceException "GetRef".
    void GUIStyle_ctor(GUIStyle* self, GUIStyle* other);
    GUIStyle* GUIStyle_New();
    GUIStyle* GUIStyle_New(GUIStyle* other);
    // The shared empty style (GUIStyle.none), made on first use.
    GUIStyle* GUIStyle_get_none();
    // The static drawKeyboardFocus: whether text fields draw their keyboard focus (true from the
    // class's initialisation).
    bool GUIStyle_get_drawKeyboardFocus();
    void GUIStyle_set_drawKeyboardFocus(bool value);

    GUIStyleState* GUIStyle_get_normal(GUIStyle* self);
    GUIStyleState* GUIStyle_get_hover(GUIStyle* self);
    GUIStyleState* GUIStyle_get_active(GUIStyle* self);
    GUIStyleState* GUIStyle_get_focused(GUIStyle* self);
    GUIStyleState* GUIStyle_get_onNormal(GUIStyle* self);
    GUIStyleState* GUIStyle_get_onHover(GUIStyle* self);
    GUIStyleState* GUIStyle_get_onActive(GUIStyle* self);
    GUIStyleState* GUIStyle_get_onFocused(GUIStyle* self);
    // The offsets: the same wrapper of the style's own record on every call; the setters copy the
    // given offset's four values (null raises System.NullReferenceException).
    RectOffset* GUIStyle_get_border(GUIStyle* self);
    RectOffset* GUIStyle_get_margin(GUIStyle* self);
    RectOffset* GUIStyle_get_padding(GUIStyle* self);
    RectOffset* GUIStyle_get_overflow(GUIStyle* self);
    void GUIStyle_set_border(GUIStyle* self, RectOffset* value);
    void GUIStyle_set_margin(GUIStyle* self, RectOffset* value);
    void GUIStyle_set_padding(GUIStyle* self, RectOffset* value);

    managed::String* GUIStyle_get_name(GUIStyle* self);
    void GUIStyle_set_name(GUIStyle* self, managed::String* value);
    ImagePosition GUIStyle_get_imagePosition(GUIStyle* self);
    void GUIStyle_set_imagePosition(GUIStyle* self, ImagePosition value);
    void GUIStyle_set_alignment(GUIStyle* self, int32_t anchor);
    bool GUIStyle_get_wordWrap(GUIStyle* self);
    void GUIStyle_set_wordWrap(GUIStyle* self, bool value);
    void GUIStyle_set_clipping(GUIStyle* self, TextClipping value);
    Vector2 GUIStyle_get_contentOffset(GUIStyle* self);
    void GUIStyle_set_contentOffset(GUIStyle* self, Vector2 value);
    void GUIStyle_set_Internal_clipOffset(GUIStyle* self, Vector2 value);
    float GUIStyle_get_fixedWidth(GUIStyle* self);
    void GUIStyle_set_fixedWidth(GUIStyle* self, float value);
    float GUIStyle_get_fixedHeight(GUIStyle* self);
    void GUIStyle_set_fixedHeight(GUIStyle* self, float value);
    bool GUIStyle_get_stretchWidth(GUIStyle* self);
    void GUIStyle_set_stretchWidth(GUIStyle* self, bool value);
    bool GUIStyle_get_stretchHeight(GUIStyle* self);
    void GUIStyle_set_stretchHeight(GUIStyle* self, bool value);
    // The font (a VeltoEngine.Font, or null for the default).
    managed::Object* GUIStyle_get_font(GUIStyle* self);
    void GUIStyle_set_fontSize(GUIStyle* self, int32_t value);
    void GUIStyle_set_fontStyle(GUIStyle* self, int32_t value);
    // The line height rounded to the nearest whole point (halves to even).
    float GUIStyle_get_lineHeight(GUIStyle* self);

    // Drawing. Draw with a null content logs an error and draws nothing.
    void GUIStyle_Draw(GUIStyle* self, Rect position, GUIContent* content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
    void GUIStyle_Draw(GUIStyle* self, Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
    void GUIStyle_Draw(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID);
    void GUIStyle_Draw(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID, bool on);
    // Text fields: the blinking cursor (repaint only) and the selection.
    void GUIStyle_DrawCursor(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID, int32_t character);
    void GUIStyle_DrawWithTextSelection(GUIStyle* self, Rect position, GUIContent* content, bool isActive, bool hasKeyboardFocus, int32_t firstSelectedCharacter,
                                        int32_t lastSelectedCharacter, bool drawSelectionAsComposition);
    void GUIStyle_DrawWithTextSelection(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID, int32_t firstSelectedCharacter,
                                        int32_t lastSelectedCharacter, bool drawSelectionAsComposition);
    void GUIStyle_DrawWithTextSelection(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID, int32_t firstSelectedCharacter,
                                        int32_t lastSelectedCharacter);
    // The cursor colour of the blink now: the skin's cursor colour while visible, else (0, 0, 0, 0).
    Color GUIStyle_CursorBlinkColor();
    // The tooltip of the control under the mouse (the rectangle is not used).
    void GUIStyle_SetMouseTooltip(managed::String* tooltip, Rect screenRect);
    // The font styles without a font use (GUISkin.MakeCurrent passes the skin's font).
    void GUIStyle_SetDefaultFont(managed::Object* font);

    // Measuring.
    Vector2 GUIStyle_GetCursorPixelPosition(GUIStyle* self, Rect position, GUIContent* content, int32_t cursorStringIndex);
    int32_t GUIStyle_GetCursorStringIndex(GUIStyle* self, Rect position, GUIContent* content, Vector2 cursorPixelPosition);
    Vector2 GUIStyle_CalcSize(GUIStyle* self, GUIContent* content);
    Vector2 GUIStyle_CalcSizeWithConstraints(GUIStyle* self, GUIContent* content, Vector2 constraints);
    float GUIStyle_CalcHeight(GUIStyle* self, GUIContent* content, float width);
    void GUIStyle_CalcMinMaxWidth(GUIStyle* self, GUIContent* content, float& minWidth, float& maxWidth);

    // The current skin's style of that name; without a current skin an error and the error style.
    GUIStyle* GUIStyle_op_Implicit(managed::String* name);
    managed::String* GUIStyle_ToString(GUIStyle* self);

    // ---- GUIStyleState ----
    void GUIStyleState_ctor(GUIStyleState* self);
    GUIStyleState* GUIStyleState_New();
    // A wrapper of a style's own state record (never freed by the wrapper).
    GUIStyleState* GUIStyleState_WrapNative(GUIStyle* style, void* record);
    Texture2D* GUIStyleState_get_background(GUIStyleState* self);
    void GUIStyleState_set_background(GUIStyleState* self, Texture2D* value);
    void GUIStyleState_set_textColor(GUIStyleState* self, Color value);

    // ---- GUIControlStateCache ----
    // The state object of the control id, when its class is exactly the one asked for; otherwise a
    // new object of that class (parameterless constructor), stored under the id in place of any
    // other.
    managed::Object* GUIControlStateCache_GetOrCreate(managed::Object* type, int32_t controlID);

    // ---- GUITargetAttribute ----
    // The display mask of the class's instance method of that name (public or not), -1 when the
    // method or its attribute is missing.
    int32_t GUITargetAttribute_GetGUITargetAttrValue(managed::Object* type, managed::String* methodName);
}

// Declares the classes above in "VeltoEngine.IMGUIModule.dll" (the module image's contents call it
// after the content classes are declared).
void DeclareGUIStyleClasses(managed::Image* image);
