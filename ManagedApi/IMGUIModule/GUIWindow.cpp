#include "ManagedApi/IMGUIModule/GUIWindow.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"

namespace VeltoEngine
{
    managed::Class* GUIWindowFunctionClass() { return nullptr; }
    Rect GUI_ModalWindow(int32_t, Rect clientRect, managed::Delegate*, managed::String*, GUIStyle*) { return clientRect; }
    Rect GUI_DoModalWindow(int32_t, Rect clientRect, managed::Delegate*, GUIContent*, GUIStyle*, GUISkin*) { return clientRect; }
    void GUI_CallWindowDelegate(managed::Delegate*, int32_t, int32_t, GUISkin*, int32_t, float, float, GUIStyle*) {}
}

void DeclareGUIWindowMembers(managed::ClassBuilder<void>& gui) { (void)gui; }
