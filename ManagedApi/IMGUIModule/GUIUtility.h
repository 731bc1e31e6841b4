#pragma once
// VeltoEngine.GUIUtility: the entry points the native GUI dispatch calls around each OnGUI
// (BeginGUI, EndGUI, EndGUIFromException, TakeCapture, RemoveCapture and the hook-forwarding
// ProcessEvent and EndContainerGUIFromException), and the control state every managed control uses:
// control ids, the hot and keyboard controls, per-control state objects, the inside-OnGUI check,
// the default skin, the mouse-used and text-field-input flags and the clipboard text.
// VeltoEngine.GUIExitException is what GUI code throws to leave the current OnGUI at once.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace managed
{
    class Delegate;
}

namespace VeltoEngine
{
    class GUISkin;

    // ---- frame entry points (called by the native dispatch) ----
    void GUIUtility_BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout);
    // Layout type 0 none, 1 layout, 2 full-screen layout. The native exit runs even when the layout
    // pass throws (the exception then goes on).
    void GUIUtility_EndGUI(int32_t layoutType);
    // Native exit; true when the exception is the GUI-exit exception, also wrapped in reflection
    // invocation wrappers.
    bool GUIUtility_EndGUIFromException(managed::Object* exception);
    bool GUIUtility_EndContainerGUIFromException(managed::Object* exception);
    bool GUIUtility_ProcessEvent(int32_t instanceID, void* nativeEventPtr);
    void GUIUtility_TakeCapture();
    void GUIUtility_RemoveCapture();
    bool GUIUtility_IsGUIExitException(managed::Object* exception);

    // ---- static state ----
    int32_t GUIUtility_get_skinMode();
    int32_t GUIUtility_get_ownerId();
    bool GUIUtility_get_guiIsExiting();
    // Marks the GUI as being left and throws VeltoEngine.GUIExitException.
    [[noreturn]] void GUIUtility_ExitGUI();
    // The public hooks (null: none). onTakeCapture and onRemoveCapture are System.Action,
    // onProcessEvent Func<int, IntPtr, bool>, onEndContainerFromException Func<Exception, bool>.
    void GUIUtility_set_onTakeCapture(managed::Delegate* hook);
    void GUIUtility_set_onRemoveCapture(managed::Delegate* hook);
    void GUIUtility_set_onProcessEvent(managed::Delegate* hook);
    void GUIUtility_set_onEndContainerFromException(managed::Delegate* hook);

    // ---- control state ----
    int32_t GUIUtility_GetControlID(int32_t hint, FocusType focus);
    int32_t GUIUtility_GetControlID(int32_t hint, FocusType focus, Rect position);
    int32_t GUIUtility_GetControlID(FocusType focus, Rect position);
    int32_t GUIUtility_get_hotControl();
    void GUIUtility_set_hotControl(int32_t value);
    int32_t GUIUtility_get_keyboardControl();
    void GUIUtility_set_keyboardControl(int32_t value);
    // The state object of exactly that type (a System.Type) stored under the control id, made with
    // the type's parameterless constructor when missing or of another type.
    managed::Object* GUIUtility_GetStateObject(managed::Object* type, int32_t controlID);
    // Raises System.ArgumentException outside OnGUI (GUI depth 0 or less).
    void GUIUtility_RequireInsideGUI();
    GUISkin* GUIUtility_GetDefaultSkin();
    void GUIUtility_set_mouseUsed(bool value);
    void GUIUtility_set_textFieldInput(bool value);
    float GUIUtility_get_pixelsPerPoint();
    int32_t GUIUtility_Internal_GetGUIDepth();
    void GUIUtility_Internal_ExitGUI();
    // The clipboard text (the shell's pasteboard, or a text the process holds). A null value stores
    // the empty text.
    managed::String* GUIUtility_get_systemCopyBuffer();
    void GUIUtility_set_systemCopyBuffer(managed::String* value);

    managed::Class* GUIExitExceptionClass();

    // Declares VeltoEngine.GUIUtility and VeltoEngine.GUIExitException in the image.
    void DeclareGUIUtilityClasses(managed::Image* image);
}
