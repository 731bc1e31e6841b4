#pragma once
// VeltoEngine.GUISkin and VeltoEngine.GUISettings: a skin is a scriptable object holding a font,
// twenty built-in styles, custom styles and the text-editing settings; it keeps a case-insensitive
// table of its styles by name and makes itself the current skin of the running OnGUI. The built-in
// skin of the player ("GameSkin/GameSkin.guiskin") is an asset of this class.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace managed
{
    class Delegate;
}

namespace VeltoEngine
{
    class GUIStyle;

    class GUISettings : public managed::Object
    {
    public:
        bool m_DoubleClickSelectsWord;  // true
        bool m_TripleClickSelectsLine;  // true
        Color m_CursorColor;            // white
        float m_CursorFlashSpeed;       // -1: the platform's default
        Color m_SelectionColor;         // (0.5, 0.5, 1, 1)
    };

    // The twenty built-in styles, in the order of the skin's fields.
    enum class GUISkinStyle : int32_t
    {
        Box = 0,
        Button,
        Toggle,
        Label,
        TextField,
        TextArea,
        Window,
        HorizontalSlider,
        HorizontalSliderThumb,
        VerticalSlider,
        VerticalSliderThumb,
        HorizontalScrollbar,
        HorizontalScrollbarThumb,
        HorizontalScrollbarLeftButton,
        HorizontalScrollbarRightButton,
        VerticalScrollbar,
        VerticalScrollbarThumb,
        VerticalScrollbarUpButton,
        VerticalScrollbarDownButton,
        ScrollView,
    };
    inline constexpr int kGUISkinStyleCount = 20;
    // The fixed name of a built-in style ("box", "button", ...; the style table's key and the
    // style's name after Apply), null outside 0 to 19.
    const char* GUISkinStyleName(int index);
    // The serialized field of a built-in style ("m_box", "m_button", ...).
    const char* GUISkinStyleFieldName(int index);

    class GUISkin : public ScriptableObject
    {
    public:
        managed::Object* m_Font;                      // VeltoEngine.Font, or null
        GUIStyle* m_Styles[kGUISkinStyleCount];       // the built-in styles, by GUISkinStyle
        managed::Array* m_CustomStyles;               // GUIStyle[]
        GUISettings* m_Settings;
        managed::Object* m_StyleCache;                // Dictionary<string, GUIStyle>, null until built
    };

    managed::Class* GUISettingsClass();
    managed::Class* GUISkinClass();

    // ---- GUISettings ----
    void GUISettings_ctor(GUISettings* self);
    GUISettings* GUISettings_New();
    bool GUISettings_get_doubleClickSelectsWord(GUISettings* self);
    bool GUISettings_get_tripleClickSelectsLine(GUISettings* self);
    Color GUISettings_get_cursorColor(GUISettings* self);
    // The stored speed when it is 0 or more, else the platform's (Internal_GetCursorFlashSpeed).
    float GUISettings_get_cursorFlashSpeed(GUISettings* self);
    Color GUISettings_get_selectionColor(GUISettings* self);
    // "VeltoEngine.GUISettings::Internal_GetCursorFlashSpeed".
    float GUISettings_Internal_GetCursorFlashSpeed();

    // ---- GUISkin ----
    // The constructor: new settings, no style cache, the native object, one empty custom-style slot.
    void GUISkin_ctor(GUISkin* self);
    // ScriptableObject.CreateInstance<GUISkin>() from C++.
    GUISkin* GUISkin_New();
    // OnEnable: Apply.
    void GUISkin_OnEnable(GUISkin* self);
    // Logs when the custom styles are missing, then rebuilds the style table.
    void GUISkin_Apply(GUISkin* self);
    void GUISkin_RebuildStyleTable(GUISkin* self);

    managed::Object* GUISkin_get_font(GUISkin* self);
    void GUISkin_set_font(GUISkin* self, managed::Object* font);
    GUIStyle* GUISkin_GetBuiltinStyle(GUISkin* self, GUISkinStyle which);
    // Keeps the style and applies the skin.
    void GUISkin_SetBuiltinStyle(GUISkin* self, GUISkinStyle which, GUIStyle* style);
    GUIStyle* GUISkin_get_box(GUISkin* self);
    GUIStyle* GUISkin_get_button(GUISkin* self);
    GUIStyle* GUISkin_get_label(GUISkin* self);
    GUIStyle* GUISkin_get_horizontalScrollbar(GUISkin* self);
    GUIStyle* GUISkin_get_verticalScrollbar(GUISkin* self);
    GUIStyle* GUISkin_get_scrollView(GUISkin* self);
    managed::Array* GUISkin_get_customStyles(GUISkin* self);
    void GUISkin_set_customStyles(GUISkin* self, managed::Array* styles);
    GUISettings* GUISkin_get_settings(GUISkin* self);

    // The style of that name (case-insensitive), or null; a destroyed skin logs an error.
    GUIStyle* GUISkin_FindStyle(GUISkin* self, managed::String* name);
    // FindStyle, or a warning and the error style; never null.
    GUIStyle* GUISkin_GetStyle(GUISkin* self, managed::String* name);
    // The current skin = this one; styles without a font use its font; the skin-changed callback.
    void GUISkin_MakeCurrent(GUISkin* self);
    // An enumerator over the style table's values (built when missing).
    managed::Object* GUISkin_GetEnumerator(GUISkin* self);

    // The statics: the current skin (null before the first MakeCurrent), the error style (an empty
    // style with stretchHeight and a red normal text, made on first use), the skin-changed callback.
    GUISkin* GUISkin_get_current();
    GUIStyle* GUISkin_get_error();
    managed::Delegate* GUISkin_get_skinChanged();
    void GUISkin_set_skinChanged(managed::Delegate* callback);
    // The current skin and the error style back to none.
    void GUISkin_ClearCurrent();
}

// Declares GUISettings and GUISkin in "VeltoEngine.IMGUIModule.dll" (DeclareIMGUIModule runs it,
// after the style classes).
void DeclareGUISkinClasses(managed::Image* image);
