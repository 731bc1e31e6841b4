#include "ManagedApi/IMGUIModule/GUIStyle.h"
#pragma clang diagnostic ignored "-Wunused-parameter"  // stub bodies until the members land

namespace VeltoEngine
{
    void GUIStyle_ctor(GUIStyle* self) {}
    void GUIStyle_ctor(GUIStyle* self, GUIStyle* other) {}
    GUIStyle* GUIStyle_New() { return {}; }
    GUIStyle* GUIStyle_New(GUIStyle* other) { return {}; }
    GUIStyle* GUIStyle_get_none() { return {}; }
    bool GUIStyle_get_showKeyboardFocus() { return {}; }
    GUIStyleState* GUIStyle_get_normal(GUIStyle* self) { return {}; }
    GUIStyleState* GUIStyle_get_hover(GUIStyle* self) { return {}; }
    GUIStyleState* GUIStyle_get_active(GUIStyle* self) { return {}; }
    GUIStyleState* GUIStyle_get_focused(GUIStyle* self) { return {}; }
    GUIStyleState* GUIStyle_get_onNormal(GUIStyle* self) { return {}; }
    GUIStyleState* GUIStyle_get_onHover(GUIStyle* self) { return {}; }
    GUIStyleState* GUIStyle_get_onActive(GUIStyle* self) { return {}; }
    GUIStyleState* GUIStyle_get_onFocused(GUIStyle* self) { return {}; }
    RectOffset* GUIStyle_get_border(GUIStyle* self) { return {}; }
    RectOffset* GUIStyle_get_margin(GUIStyle* self) { return {}; }
    RectOffset* GUIStyle_get_padding(GUIStyle* self) { return {}; }
    RectOffset* GUIStyle_get_overflow(GUIStyle* self) { return {}; }
    void GUIStyle_set_border(GUIStyle* self, RectOffset* value) {}
    void GUIStyle_set_margin(GUIStyle* self, RectOffset* value) {}
    void GUIStyle_set_padding(GUIStyle* self, RectOffset* value) {}
    managed::String* GUIStyle_get_name(GUIStyle* self) { return {}; }
    void GUIStyle_set_name(GUIStyle* self, managed::String* value) {}
    ImagePosition GUIStyle_get_imagePosition(GUIStyle* self) { return {}; }
    void GUIStyle_set_imagePosition(GUIStyle* self, ImagePosition value) {}
    void GUIStyle_set_alignment(GUIStyle* self, int32_t anchor) {}
    bool GUIStyle_get_wordWrap(GUIStyle* self) { return {}; }
    void GUIStyle_set_wordWrap(GUIStyle* self, bool value) {}
    void GUIStyle_set_clipping(GUIStyle* self, TextClipping value) {}
    Vector2 GUIStyle_get_contentOffset(GUIStyle* self) { return {}; }
    void GUIStyle_set_contentOffset(GUIStyle* self, Vector2 value) {}
    void GUIStyle_set_Internal_clipOffset(GUIStyle* self, Vector2 value) {}
    float GUIStyle_get_fixedWidth(GUIStyle* self) { return {}; }
    void GUIStyle_set_fixedWidth(GUIStyle* self, float value) {}
    float GUIStyle_get_fixedHeight(GUIStyle* self) { return {}; }
    void GUIStyle_set_fixedHeight(GUIStyle* self, float value) {}
    bool GUIStyle_get_stretchWidth(GUIStyle* self) { return {}; }
    void GUIStyle_set_stretchWidth(GUIStyle* self, bool value) {}
    bool GUIStyle_get_stretchHeight(GUIStyle* self) { return {}; }
    void GUIStyle_set_stretchHeight(GUIStyle* self, bool value) {}
    managed::Object* GUIStyle_get_font(GUIStyle* self) { return {}; }
    void GUIStyle_set_fontSize(GUIStyle* self, int32_t value) {}
    void GUIStyle_set_fontStyle(GUIStyle* self, int32_t value) {}
    float GUIStyle_get_lineHeight(GUIStyle* self) { return {}; }
    void GUIStyle_Draw(GUIStyle* self, Rect position, GUIContent* content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus) {}
    void GUIStyle_Draw(GUIStyle* self, Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus) {}
    void GUIStyle_Draw(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID) {}
    void GUIStyle_Draw(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID, bool on) {}
    void GUIStyle_DrawCursor(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID, int32_t character) {}
    void GUIStyle_DrawWithTextSelection(GUIStyle* self, Rect position, GUIContent* content, bool isActive, bool hasKeyboardFocus, int32_t firstSelectedCharacter, int32_t lastSelectedCharacter, bool drawSelectionAsComposition) {}
    void GUIStyle_DrawWithTextSelection(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID, int32_t firstSelectedCharacter, int32_t lastSelectedCharacter, bool drawSelectionAsComposition) {}
    void GUIStyle_DrawWithTextSelection(GUIStyle* self, Rect position, GUIContent* content, int32_t controlID, int32_t firstSelectedCharacter, int32_t lastSelectedCharacter) {}
    Color GUIStyle_CursorBlinkColor() { return {}; }
    void GUIStyle_SetMouseTooltip(managed::String* tooltip, Rect screenRect) {}
    void GUIStyle_SetDefaultFont(managed::Object* font) {}
    Vector2 GUIStyle_GetCursorPixelPosition(GUIStyle* self, Rect position, GUIContent* content, int32_t cursorStringIndex) { return {}; }
    int32_t GUIStyle_GetCursorStringIndex(GUIStyle* self, Rect position, GUIContent* content, Vector2 cursorPixelPosition) { return {}; }
    Vector2 GUIStyle_CalcSize(GUIStyle* self, GUIContent* content) { return {}; }
    Vector2 GUIStyle_CalcSizeWithConstraints(GUIStyle* self, GUIContent* content, Vector2 constraints) { return {}; }
    float GUIStyle_CalcHeight(GUIStyle* self, GUIContent* content, float width) { return {}; }
    void GUIStyle_CalcMinMaxWidth(GUIStyle*, GUIContent*, float& minWidth, float& maxWidth) { minWidth = maxWidth = 0.0f; }
    GUIStyle* GUIStyle_op_Implicit(managed::String* name) { return {}; }
    managed::String* GUIStyle_ToString(GUIStyle* self) { return {}; }
    void GUIStyleState_ctor(GUIStyleState* self) {}
    GUIStyleState* GUIStyleState_New() { return {}; }
    GUIStyleState* GUIStyleState_WrapNative(GUIStyle* style, void* record) { return {}; }
    Texture2D* GUIStyleState_get_background(GUIStyleState* self) { return {}; }
    void GUIStyleState_set_background(GUIStyleState* self, Texture2D* value) {}
    void GUIStyleState_set_textColor(GUIStyleState* self, Color value) {}
    managed::Object* GUIControlStateCache_GetOrCreate(managed::Object* type, int32_t controlID) { return {}; }
    int32_t GUITargetAttribute_GetGUITargetAttrValue(managed::Object* type, managed::String* methodName) { return {}; }
}

void DeclareGUIStyleClasses(managed::Image*) {}
