#include "ManagedApi/IMGUIModule/GUITextField.h"

#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/TextEditor.h"

namespace VeltoEngine
{
    managed::String* GUI_TextField(Rect, managed::String* text, GUIStyle*) { return text; }
    void GUI_DoTextField(Rect, int32_t, GUIContent*, bool, int32_t, GUIStyle*, managed::String*, char16_t) {}
    managed::String* GUI_MaskedText(managed::String* text, char16_t) { return text; }
    managed::String* GUI_CutTextToMaxLength(managed::String* text, int32_t) { return text; }
    void GUI_HandleTouchTextFieldEvent(Rect, int32_t, GUIContent*, bool, int32_t, GUIStyle*, managed::String*, char16_t, TextEditor*) {}
    void GUI_HandleDesktopTextFieldEvent(Rect, int32_t, GUIContent*, bool, int32_t, GUIStyle*, TextEditor*) {}
}

void DeclareGUITextFieldMembers(managed::ClassBuilder<void>&) {}
