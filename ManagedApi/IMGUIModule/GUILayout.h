#pragma once
// VeltoEngine.GUILayout, the static class through which OnGUI code places controls without
// rectangles, in "VeltoEngine.IMGUIModule.dll". Each control asks the layout driver
// (GUILayoutUtility) for its rectangle and runs the matching GUI control there; in the layout event
// the rectangle is the placeholder, so what the control does then leaves no trace on the layout.
// The groups open and close rows, columns, free areas and scroll views on the driver's stack, and
// the option makers build the sizing requests of the layout tree.
//
// Every `options` argument is a GUILayoutOption[] or null. Texts and images are wrapped in the shared
// temporary contents, so a control's content is good only until the next wrapping call.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/IMGUIModule/GUIToolbar.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    class GUIContent;
    class GUILayoutOption;
    class GUIStyle;
    class Texture;

    // ---- option makers ----
    GUILayoutOption* GUILayout_Width(float width);
    GUILayoutOption* GUILayout_Height(float height);
    GUILayoutOption* GUILayout_MinWidth(float minWidth);
    GUILayoutOption* GUILayout_MaxWidth(float maxWidth);
    GUILayoutOption* GUILayout_MinHeight(float minHeight);
    GUILayoutOption* GUILayout_ExpandWidth(bool expand);
    GUILayoutOption* GUILayout_ExpandHeight(bool expand);

    // ---- labels, boxes, buttons ----
    void GUILayout_Label(managed::String* text, managed::Array* options);
    void GUILayout_Label(GUIContent* content, managed::Array* options);
    void GUILayout_Label(managed::String* text, GUIStyle* style, managed::Array* options);
    void GUILayout_DoLabel(GUIContent* content, GUIStyle* style, managed::Array* options);
    void GUILayout_Box(Texture* image, managed::Array* options);
    void GUILayout_Box(managed::String* text, GUIStyle* style, managed::Array* options);
    void GUILayout_Box(GUIContent* content, GUIStyle* style, managed::Array* options);
    void GUILayout_DoBox(GUIContent* content, GUIStyle* style, managed::Array* options);
    bool GUILayout_Button(managed::String* text, managed::Array* options);
    bool GUILayout_Button(managed::String* text, GUIStyle* style, managed::Array* options);
    bool GUILayout_Button(GUIContent* content, GUIStyle* style, managed::Array* options);
    bool GUILayout_DoButton(GUIContent* content, GUIStyle* style, managed::Array* options);

    // ---- text fields (the edited text is returned) ----
    managed::String* GUILayout_TextField(managed::String* text, GUIStyle* style, managed::Array* options);
    managed::String* GUILayout_TextArea(managed::String* text, GUIStyle* style, managed::Array* options);
    managed::String* GUILayout_DoTextField(managed::String* text, int32_t maxLength, bool multiline, GUIStyle* style, managed::Array* options);

    // ---- slider ----
    float GUILayout_HorizontalSlider(float value, float leftValue, float rightValue, GUIStyle* slider, GUIStyle* thumb, managed::Array* options);
    float GUILayout_DoHorizontalSlider(float value, float leftValue, float rightValue, GUIStyle* slider, GUIStyle* thumb, managed::Array* options);

    // ---- toolbar (the newly selected index is returned) ----
    // texts: a string[]; contents: a GUIContent[].
    int32_t GUILayout_ToolbarTexts(int32_t selected, managed::Array* texts, GUIStyle* style, managed::Array* options);
    int32_t GUILayout_Toolbar(int32_t selected, managed::Array* contents, GUIStyle* style, managed::Array* options);
    int32_t GUILayout_Toolbar(int32_t selected, managed::Array* contents, GUIStyle* style, ButtonSizing sizing, managed::Array* options);

    // ---- spacing ----
    void GUILayout_Space(float pixels);
    void GUILayout_FlexibleSpace();

    // ---- groups ----
    void GUILayout_BeginHorizontal(managed::Array* options);
    void GUILayout_BeginHorizontal(GUIStyle* style, managed::Array* options);
    void GUILayout_BeginHorizontal(GUIContent* content, GUIStyle* style, managed::Array* options);
    void GUILayout_EndHorizontal();
    void GUILayout_BeginVertical(managed::Array* options);
    void GUILayout_BeginVertical(GUIContent* content, GUIStyle* style, managed::Array* options);
    void GUILayout_EndVertical();
    void GUILayout_BeginArea(Rect screenRect);
    void GUILayout_BeginArea(Rect screenRect, GUIStyle* style);
    void GUILayout_BeginArea(Rect screenRect, GUIContent* content, GUIStyle* style);
    void GUILayout_EndArea();
    Vector2 GUILayout_BeginScrollView(Vector2 scrollPosition, managed::Array* options);
    Vector2 GUILayout_BeginScrollView(Vector2 scrollPosition, bool alwaysShowHorizontal, bool alwaysShowVertical, GUIStyle* horizontalScrollbar,
                                      GUIStyle* verticalScrollbar, GUIStyle* background, managed::Array* options);
    void GUILayout_EndScrollView();
    void GUILayout_EndScrollView(bool handleScrollWheel);

    managed::Class* GUILayoutClass();
}

// Declares VeltoEngine.GUILayout (DeclareIMGUIModule calls it after DeclareGUILayoutUtilityClasses).
void DeclareGUILayoutClasses(managed::Image* image);
