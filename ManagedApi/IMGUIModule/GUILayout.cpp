#include "ManagedApi/IMGUIModule/GUILayout.h"

#include "ManagedApi/IMGUIModule/GUILayoutEntry.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        managed::Class* g_GUILayoutClass = nullptr;
    }

    GUILayoutOption* GUILayout_Width(float width) { return GUILayoutOption_NewFloat(GUILayoutOptionType::fixedWidth, width); }
    GUILayoutOption* GUILayout_Height(float height) { return GUILayoutOption_NewFloat(GUILayoutOptionType::fixedHeight, height); }
    GUILayoutOption* GUILayout_MinWidth(float minWidth) { return GUILayoutOption_NewFloat(GUILayoutOptionType::minWidth, minWidth); }
    GUILayoutOption* GUILayout_MaxWidth(float maxWidth) { return GUILayoutOption_NewFloat(GUILayoutOptionType::maxWidth, maxWidth); }
    GUILayoutOption* GUILayout_MinHeight(float minHeight) { return GUILayoutOption_NewFloat(GUILayoutOptionType::minHeight, minHeight); }
    GUILayoutOption* GUILayout_ExpandWidth(bool expand) { return GUILayoutOption_NewInt(GUILayoutOptionType::stretchWidth, expand ? 1 : 0); }
    GUILayoutOption* GUILayout_ExpandHeight(bool expand) { return GUILayoutOption_NewInt(GUILayoutOptionType::stretchHeight, expand ? 1 : 0); }

    void GUILayout_Label(managed::String*, managed::Array*) {}
    void GUILayout_Label(GUIContent*, managed::Array*) {}
    void GUILayout_Label(managed::String*, GUIStyle*, managed::Array*) {}
    void GUILayout_DoLabel(GUIContent*, GUIStyle*, managed::Array*) {}
    void GUILayout_Box(Texture*, managed::Array*) {}
    void GUILayout_Box(managed::String*, GUIStyle*, managed::Array*) {}
    void GUILayout_Box(GUIContent*, GUIStyle*, managed::Array*) {}
    void GUILayout_DoBox(GUIContent*, GUIStyle*, managed::Array*) {}
    bool GUILayout_Button(managed::String*, managed::Array*) { return false; }
    bool GUILayout_Button(managed::String*, GUIStyle*, managed::Array*) { return false; }
    bool GUILayout_Button(GUIContent*, GUIStyle*, managed::Array*) { return false; }
    bool GUILayout_DoButton(GUIContent*, GUIStyle*, managed::Array*) { return false; }
    managed::String* GUILayout_TextField(managed::String* text, GUIStyle*, managed::Array*) { return text; }
    managed::String* GUILayout_TextArea(managed::String* text, GUIStyle*, managed::Array*) { return text; }
    managed::String* GUILayout_DoTextField(managed::String* text, int32_t, bool, GUIStyle*, managed::Array*) { return text; }
    float GUILayout_HorizontalSlider(float value, float, float, GUIStyle*, GUIStyle*, managed::Array*) { return value; }
    float GUILayout_DoHorizontalSlider(float value, float, float, GUIStyle*, GUIStyle*, managed::Array*) { return value; }
    int32_t GUILayout_ToolbarTexts(int32_t selected, managed::Array*, GUIStyle*, managed::Array*) { return selected; }
    int32_t GUILayout_Toolbar(int32_t selected, managed::Array*, GUIStyle*, managed::Array*) { return selected; }
    int32_t GUILayout_Toolbar(int32_t selected, managed::Array*, GUIStyle*, ButtonSizing, managed::Array*) { return selected; }
    void GUILayout_Space(float) {}
    void GUILayout_FlexibleSpace() {}
    void GUILayout_BeginHorizontal(managed::Array*) {}
    void GUILayout_BeginHorizontal(GUIStyle*, managed::Array*) {}
    void GUILayout_BeginHorizontal(GUIContent*, GUIStyle*, managed::Array*) {}
    void GUILayout_EndHorizontal() {}
    void GUILayout_BeginVertical(managed::Array*) {}
    void GUILayout_BeginVertical(GUIContent*, GUIStyle*, managed::Array*) {}
    void GUILayout_EndVertical() {}
    void GUILayout_BeginArea(Rect) {}
    void GUILayout_BeginArea(Rect, GUIStyle*) {}
    void GUILayout_BeginArea(Rect, GUIContent*, GUIStyle*) {}
    void GUILayout_EndArea() {}
    Vector2 GUILayout_BeginScrollView(Vector2 scrollPosition, managed::Array*) { return scrollPosition; }
    Vector2 GUILayout_BeginScrollView(Vector2 scrollPosition, bool, bool, GUIStyle*, GUIStyle*, GUIStyle*, managed::Array*) { return scrollPosition; }
    void GUILayout_EndScrollView() {}
    void GUILayout_EndScrollView(bool) {}

    managed::Class* GUILayoutClass() { return g_GUILayoutClass; }
}

void DeclareGUILayoutClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    auto layout = DeclareDerivedClass(image, "VeltoEngine", "GUILayout", GetCoreClass("System", "Object"), kClassPublic);
    g_GUILayoutClass = layout.Get();
    Class* optionClass = GUILayoutOptionClass();
    layout.Method<+[](float v) -> managed::Object* { return GUILayout_Width(v); }>("Width").Returns(optionClass);
    layout.Method<+[](float v) -> managed::Object* { return GUILayout_Height(v); }>("Height").Returns(optionClass);
    layout.Method<+[](float v) -> managed::Object* { return GUILayout_MinWidth(v); }>("MinWidth").Returns(optionClass);
    layout.Method<+[](float v) -> managed::Object* { return GUILayout_MaxWidth(v); }>("MaxWidth").Returns(optionClass);
    layout.Method<+[](float v) -> managed::Object* { return GUILayout_MinHeight(v); }>("MinHeight").Returns(optionClass);
    layout.Method<+[](bool v) -> managed::Object* { return GUILayout_ExpandWidth(v); }>("ExpandWidth").Returns(optionClass);
    layout.Method<+[](bool v) -> managed::Object* { return GUILayout_ExpandHeight(v); }>("ExpandHeight").Returns(optionClass);
}
