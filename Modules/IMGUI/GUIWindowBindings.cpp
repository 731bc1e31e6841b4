// The internal calls of the modal window: GUI's window call and GUILayoutUtility's two window
// rectangle calls, on the current display's GUI state. The window's title becomes the shared native
// content first (a null content logs as every content argument does).
#include <cstdint>

#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/GUIWindow.h"
#include "Runtime/Export/ScriptingBindings.h"

namespace
{
    void GUI_Internal_DoModalWindow(int32_t id, int32_t instanceID, const void* clientRect, ScriptingObjectPtr function, ScriptingObjectPtr title,
                                    ScriptingObjectPtr style, ScriptingObjectPtr skin, void* outRect)
    {
        GUIState& state = GetCurrentGUIState();
        const Rectf client = ValueIn<Rectf>(clientRect);
        const GUIContent& content = GetGUIContentFromManaged(title);
        ValueOut<Rectf>(outRect) = DisplayWindowState::DoWindow(state, id, instanceID, client, function, content, style, skin,
                                                                kGUIWindowModal | kGUIWindowForceRect);
    }
    void GUILayoutUtility_Internal_GetWindowRect(int32_t id, void* outRect) { ValueOut<Rectf>(outRect) = GUIWindow::GetWindowRect(GetCurrentGUIState(), id); }
    void GUILayoutUtility_Internal_MoveWindow(int32_t id, const void* rect) { GUIWindow::MoveWindow(GetCurrentGUIState(), id, ValueIn<Rectf>(rect)); }

    // One registration function a call, run from the export layer's list.
#define VELTO_GUIWINDOW_CALL(name, function) \
    void Register_##function() { RegisterInternalCallFunction(name, &function); } \
    InternalCallRegistration s_Register_##function(&Register_##function);

    VELTO_GUIWINDOW_CALL("VeltoEngine.GUI::INTERNAL_CALL_Internal_DoModalWindow", GUI_Internal_DoModalWindow)
    VELTO_GUIWINDOW_CALL("VeltoEngine.GUILayoutUtility::INTERNAL_CALL_Internal_GetWindowRect", GUILayoutUtility_Internal_GetWindowRect)
    VELTO_GUIWINDOW_CALL("VeltoEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow", GUILayoutUtility_Internal_MoveWindow)
#undef VELTO_GUIWINDOW_CALL
}
