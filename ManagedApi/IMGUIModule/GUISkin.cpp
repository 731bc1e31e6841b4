#include "ManagedApi/IMGUIModule/GUISkin.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        managed::Class* g_GUISettingsClass = nullptr;
        managed::Class* g_GUISkinClass = nullptr;

        const char* const kGUISkinStyleNames[kGUISkinStyleCount] = {
            "box", "button", "toggle", "label", "textfield", "textarea", "window", "horizontalslider", "horizontalsliderthumb",
            "verticalslider", "verticalsliderthumb", "horizontalscrollbar", "horizontalscrollbarthumb", "horizontalscrollbarleftbutton",
            "horizontalscrollbarrightbutton", "verticalscrollbar", "verticalscrollbarthumb", "verticalscrollbarupbutton",
            "verticalscrollbardownbutton", "scrollview"};
        const char* const kGUISkinStyleFields[kGUISkinStyleCount] = {
            "m_box", "m_button", "m_toggle", "m_label", "m_textField", "m_textArea", "m_window", "m_horizontalSlider",
            "m_horizontalSliderThumb", "m_verticalSlider", "m_verticalSliderThumb", "m_horizontalScrollbar", "m_horizontalScrollbarThumb",
            "m_horizontalScrollbarLeftButton", "m_horizontalScrollbarRightButton", "m_verticalScrollbar", "m_verticalScrollbarThumb",
            "m_verticalScrollbarUpButton", "m_verticalScrollbarDownButton", "m_ScrollView"};
    }

    const char* GUISkinStyleName(int index) { return index >= 0 && index < kGUISkinStyleCount ? kGUISkinStyleNames[index] : nullptr; }
    const char* GUISkinStyleFieldName(int index) { return index >= 0 && index < kGUISkinStyleCount ? kGUISkinStyleFields[index] : nullptr; }

    managed::Class* GUISettingsClass() { return g_GUISettingsClass; }
    managed::Class* GUISkinClass() { return g_GUISkinClass; }

    // Stubs until the skin's body lands.
    void GUISettings_ctor(GUISettings* self)
    {
        self->m_DoubleClickSelectsWord = true;
        self->m_TripleClickSelectsLine = true;
        self->m_CursorColor = Color{1, 1, 1, 1};
        self->m_CursorFlashSpeed = -1.0f;
        self->m_SelectionColor = Color{0.5f, 0.5f, 1.0f, 1.0f};
    }
    GUISettings* GUISettings_New()
    {
        auto* settings = static_cast<GUISettings*>(managed::ObjectNew(g_GUISettingsClass));
        GUISettings_ctor(settings);
        return settings;
    }
    bool GUISettings_get_doubleClickSelectsWord(GUISettings* self) { return self->m_DoubleClickSelectsWord; }
    bool GUISettings_get_tripleClickSelectsLine(GUISettings* self) { return self->m_TripleClickSelectsLine; }
    Color GUISettings_get_cursorColor(GUISettings* self) { return self->m_CursorColor; }
    float GUISettings_get_cursorFlashSpeed(GUISettings* self) { return self->m_CursorFlashSpeed; }
    Color GUISettings_get_selectionColor(GUISettings* self) { return self->m_SelectionColor; }
    float GUISettings_Internal_GetCursorFlashSpeed() { return 2.0f; }

    void GUISkin_ctor(GUISkin*) {}
    GUISkin* GUISkin_New() { return nullptr; }
    void GUISkin_OnEnable(GUISkin*) {}
    void GUISkin_Apply(GUISkin*) {}
    void GUISkin_RebuildStyleTable(GUISkin*) {}
    managed::Object* GUISkin_get_font(GUISkin* self) { return self->m_Font; }
    void GUISkin_set_font(GUISkin* self, managed::Object* font) { self->m_Font = font; }
    GUIStyle* GUISkin_GetBuiltinStyle(GUISkin* self, GUISkinStyle which) { return self->m_Styles[int(which)]; }
    void GUISkin_SetBuiltinStyle(GUISkin* self, GUISkinStyle which, GUIStyle* style) { self->m_Styles[int(which)] = style; }
    GUIStyle* GUISkin_get_box(GUISkin* self) { return GUISkin_GetBuiltinStyle(self, GUISkinStyle::Box); }
    GUIStyle* GUISkin_get_button(GUISkin* self) { return GUISkin_GetBuiltinStyle(self, GUISkinStyle::Button); }
    GUIStyle* GUISkin_get_label(GUISkin* self) { return GUISkin_GetBuiltinStyle(self, GUISkinStyle::Label); }
    GUIStyle* GUISkin_get_horizontalScrollbar(GUISkin* self) { return GUISkin_GetBuiltinStyle(self, GUISkinStyle::HorizontalScrollbar); }
    GUIStyle* GUISkin_get_verticalScrollbar(GUISkin* self) { return GUISkin_GetBuiltinStyle(self, GUISkinStyle::VerticalScrollbar); }
    GUIStyle* GUISkin_get_scrollView(GUISkin* self) { return GUISkin_GetBuiltinStyle(self, GUISkinStyle::ScrollView); }
    managed::Array* GUISkin_get_customStyles(GUISkin* self) { return self->m_CustomStyles; }
    void GUISkin_set_customStyles(GUISkin* self, managed::Array* styles) { self->m_CustomStyles = styles; }
    GUISettings* GUISkin_get_settings(GUISkin* self) { return self->m_Settings; }
    GUIStyle* GUISkin_FindStyle(GUISkin*, managed::String*) { return nullptr; }
    GUIStyle* GUISkin_GetStyle(GUISkin*, managed::String*) { return nullptr; }
    void GUISkin_MakeCurrent(GUISkin*) {}
    managed::Object* GUISkin_GetEnumerator(GUISkin*) { return nullptr; }
    GUISkin* GUISkin_get_current() { return nullptr; }
    GUIStyle* GUISkin_get_error() { return nullptr; }
    managed::Delegate* GUISkin_get_skinChanged() { return nullptr; }
    void GUISkin_set_skinChanged(managed::Delegate*) {}
    void GUISkin_ClearCurrent() {}
}

void DeclareGUISkinClasses(managed::Image*) {}
