#pragma once
// The modal window of VeltoEngine.GUI: the call OnGUI code makes on every event to ask for the one
// window of its display, and the entry point the native window code runs the window's contents
// through. The native side keeps the window (its rectangle, focus, ids) between events; around the
// window function the managed side selects the window's layout cache, begins the window's layout
// group, applies the window's skin and, on layout events, lays the window out.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace managed
{
    class Delegate;
    template <class T>
    class ClassBuilder;
}

namespace VeltoEngine
{
    class GUIContent;
    class GUISkin;
    class GUIStyle;

    // GUI.WindowFunction: void (int windowID).
    managed::Class* GUIWindowFunctionClass();

    // Raises ArgumentException outside OnGUI; the title is wrapped in the shared temporary content.
    Rect GUI_ModalWindow(int32_t id, Rect clientRect, managed::Delegate* func, managed::String* text, GUIStyle* style);
    // The window's rectangle after this event (the moved one when the window was moved since the
    // last call).
    Rect GUI_DoModalWindow(int32_t id, Rect clientRect, managed::Delegate* func, GUIContent* content, GUIStyle* style, GUISkin* skin);
    // Runs one window's contents (called by the native window code). An exception of func goes on
    // to the caller; the layout pass and the skin's restoring are then skipped.
    void GUI_CallWindowDelegate(managed::Delegate* func, int32_t id, int32_t instanceID, GUISkin* skin, int32_t forceRect, float width, float height,
                                GUIStyle* style);
}

// Declares GUI.WindowFunction and the window members of VeltoEngine.GUI (DeclareGUIClasses calls it).
void DeclareGUIWindowMembers(managed::ClassBuilder<void>& gui);
