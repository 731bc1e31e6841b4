#include "Modules/IMGUI/GUIWindow.h"

#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
    // Inside includes the left and top edges, not the right and bottom ones.
    bool GUIWindowRectContains(const Rectf& rect, float x, float y)
    {
        return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
    }

    bool GUIWindowMouseInside(const GUIWindow& window, const InputEvent& event)
    {
        return GUIWindowRectContains(window.rect, event.mousePositionX, event.mousePositionY);
    }

    void GUIWindowTakeHandle(ScriptingGCHandle& handle, ScriptingObjectPtr object)
    {
        handle.Release();
        if (object != nullptr)
            handle.AcquireStrong(object);
    }

    // What window handling changes of the caller's state, taken before and put back after.
    struct GUIWindowSavedState
    {
        explicit GUIWindowSavedState(const GUIState& state)
            : matrix(state.GetClipState().GetMatrix()),
              color(state.scope.color),
              contentColor(state.scope.contentColor),
              backgroundColor(state.scope.backgroundColor),
              enabled(state.scope.enabled)
        {
        }
        void Restore(GUIState& state) const
        {
            state.GetClipState().SetMatrix(state.GetCurrentEvent(), matrix);
            state.scope.color = color;
            state.scope.contentColor = contentColor;
            state.scope.backgroundColor = backgroundColor;
            state.scope.enabled = enabled;
        }

        Matrix4x4f matrix;
        ColorRGBAf color, contentColor, backgroundColor;
        int32_t enabled;
    };
}

// ---- One window ---------------------------------------------------------------------------------------

GUIWindow::GUIWindow(int32_t windowID, int32_t ownerInstanceID) : id(windowID), instanceID(ownerInstanceID), ids(kMemEditorGui)
{
    matrix.SetIdentity();
}

GUIWindow::~GUIWindow() { ReleaseHandles(); }

void GUIWindow::ReleaseHandles()
{
    function.Release();
    skin.Release();
    style.Release();
}

void GUIWindow::OnGUI(GUIState& state)
{
    DisplayWindowState& windows = *state.windows;
    InputEvent& event = state.GetCurrentEvent();
    GUIClipState& clip = state.GetClipState();

    state.scope.color = color;
    state.scope.backgroundColor = backgroundColor;
    state.scope.contentColor = contentColor;
    state.scope.enabled = enabled;
    clip.SetMatrix(event, matrix);
    windows.currentWindow = this;

    const bool repaint = event.type == kGUIRepaint;
    const bool mouseInside = GUIWindowMouseInside(*this, event);
    if (repaint && mouseInside)
        state.mouseUsed = 1;

    // Keyboard focus is drawn only inside the focused window.
    const int32_t savedShowKeyboardControl = state.scope.showKeyboardControl;
    const bool focused = windows.focusedWindowID == id;
    state.scope.showKeyboardControl = savedShowKeyboardControl != 0 && focused ? 1 : 0;

    ScriptingObjectPtr managedStyle = GetScriptingGCHandleTarget(style);
    if (repaint && managedStyle != nullptr)
    {
        if (const auto* frame = static_cast<const GUIStyle*>(ScriptingObjectGetNativeRecord(managedStyle)))
            frame->Draw(state, rect, title, mouseInside, false, focused, false);
    }

    const size_t clipsBefore = clip.GetClipCount();
    Vector2f noScroll(0.0f, 0.0f);
    clip.Push(event, rect, noScroll, Vector2f(0.0f, 0.0f), false);

    // The window's contents run like an OnGUI of their own, on the window's id list.
    ControlIDList* previousList = state.currentIDList;
    state.BeginOnGUI(ids);
    ScriptingObjectPtr exception = nullptr;
    (void)InvokeGUICallWindowDelegate(GetScriptingGCHandleTarget(function), id, instanceID, GetScriptingGCHandleTarget(skin), forceRect, rect.width,
                                      rect.height, managedStyle, &exception);
    state.scope.showKeyboardControl = focused ? 1 : 0;
    if (exception != nullptr)
    {
        // GUIUtility takes back what it raised to leave the GUI early; the rest is the script's
        // fault, logged on its behalf.
        if (!InvokeGUIUtilityEndGUIFromException(exception))
            LogScriptingException(exception, instanceID, nullptr, true);
    }

    state.EndOnGUI();
    state.currentIDList = previousList;
    // A function that threw may have left clips of its own on the stack: they go with the window's.
    if (exception != nullptr)
    {
        while (clip.GetClipCount() > clipsBefore)
            clip.Pop(event);
    }
    else
        clip.Pop(event);
    windows.currentWindow = nullptr;
    state.scope.showKeyboardControl = savedShowKeyboardControl;
}

void GUIWindow::MoveWindow(GUIState& state, int32_t windowID, const Rectf& rect)
{
    GUIWindow* window = state.windows != nullptr ? state.windows->FindWindow(windowID) : nullptr;
    if (window == nullptr || window->rect == rect)
        return;
    window->rect = rect;
    window->moved = true;
}

Rectf GUIWindow::GetWindowRect(const GUIState& state, int32_t windowID)
{
    const GUIWindow* window = state.windows != nullptr ? state.windows->FindWindow(windowID) : nullptr;
    return window != nullptr ? window->rect : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

// ---- The display's windows ----------------------------------------------------------------------------

DisplayWindowState::~DisplayWindowState()
{
    VELTO_DELETE(modalWindow, kMemEditorGui);
    modalWindow = nullptr;
}

void DestroyDisplayWindowState(DisplayWindowState*& windows)
{
    VELTO_DELETE(windows, kMemEditorGui);
    windows = nullptr;
}

GUIWindow* DisplayWindowState::FindWindow(int32_t windowID) const
{
    return modalWindow != nullptr && modalWindow->id == windowID ? modalWindow : nullptr;
}

ControlIDList* DisplayWindowState::GetFocusedIDList() const
{
    if (focusedWindowID == -1)
        return nullptr;
    GUIWindow* window = FindWindow(focusedWindowID);
    return window != nullptr ? &window->ids : nullptr;
}

void DisplayWindowState::ReleaseHandles()
{
    if (modalWindow != nullptr)
        modalWindow->ReleaseHandles();
}

Rectf DisplayWindowState::DoWindow(GUIState& state, int32_t windowID, int32_t instanceID, const Rectf& clientRect, ScriptingObjectPtr function,
                                   const GUIContent& title, ScriptingObjectPtr style, ScriptingObjectPtr skin, int32_t flags)
{
    if (state.windows == nullptr)
        state.windows = VELTO_NEW(DisplayWindowState, kMemEditorGui);
    DisplayWindowState& windows = *state.windows;
    if (windows.currentWindow != nullptr)
    {
        ErrorString("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path.");
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    }

    GUIWindow* window = windows.FindWindow(windowID);
    if (window == nullptr)
    {
        if (windows.modalWindow != nullptr)
        {
            ErrorString("You cannot show two modal windows at once");
            return clientRect;
        }
        window = VELTO_NEW(GUIWindow, kMemEditorGui, windowID, instanceID);
        windows.modalWindow = window;
    }

    if (window->moved)
        window->moved = false;
    else
        window->rect = clientRect;

    window->title.text = title.text;
    window->title.tooltip = title.tooltip;
    window->title.image = title.image;
    GUIWindowTakeHandle(window->style, style);
    GUIWindowTakeHandle(window->function, function);
    GUIWindowTakeHandle(window->skin, skin);
    window->used = true;
    window->enabled = state.scope.enabled;
    window->color = state.scope.color;
    window->backgroundColor = state.scope.backgroundColor;
    window->contentColor = state.scope.contentColor;
    window->matrix = state.GetClipState().GetMatrix();
    window->forceRect = uint8_t(flags & 0xFF);
    return window->rect;
}

GUIWindow* DisplayWindowState::SelectWindow(GUIState& state, bool allowModal)
{
    // The modal window is the display's only window: while it is not shown no window is under the
    // mouse or holds the focus.
    const bool shown = IsModalShown(allowModal);
    GUIWindow* modal = shown ? modalWindow : nullptr;
    switch (state.GetCurrentEvent().type)
    {
        case kGUIMouseDown:
            focusedWindowID = -1;
            if (modal != nullptr)
            {
                modal->order = -1;
                focusedWindowID = modal->id;
            }
            return modal;
        case kGUIRepaint:
            state.shared->allowHover = !shown;
            return nullptr;
        case kGUILayout:
            if (modal != nullptr)
                modal->used = false;
            return nullptr;
        default:
            return modal;
    }
}

void DisplayWindowState::BeginWindows(GUIState& state, bool clip, bool allowModal)
{
    DisplayWindowState* windows = state.windows;
    if (windows == nullptr)
        return;
    const GUIWindowSavedState saved(state);
    InputEvent& event = state.GetCurrentEvent();
    if (clip)
        state.GetClipState().BeginOnGUI(event);

    GUIWindow* window = windows->SelectWindow(state, allowModal);
    if (window != nullptr && window->function.HasTarget())
        window->OnGUI(state);

    // Below a shown modal window no script sees presses or the wheel, nor the mouse moving,
    // dragging or being released unless a control holds it.
    if (windows->IsModalShown(allowModal))
    {
        const int32_t type = event.type;
        const bool mouse = type == kGUIMouseUp || type == kGUIMouseMove || type == kGUIMouseDrag;
        if (type == kGUIMouseDown || type == kGUIScrollWheel || (mouse && state.GetHotControl() == 0))
            event.type = kGUIIgnore;
    }

    saved.Restore(state);
    if (clip)
        state.GetClipState().EndOnGUI(event);
}

void DisplayWindowState::EndWindows(GUIState& state, bool allowModal)
{
    DisplayWindowState* windows = state.windows;
    if (windows == nullptr)
        return;
    const GUIWindowSavedState saved(state);
    const int32_t type = state.GetCurrentEvent().type;
    if (type == kGUIRepaint)
        state.shared->allowHover = !windows->IsModalShown(allowModal);
    else if (type == kGUILayout)
    {
        windows->focusedWindowID = -1;
        if (windows->IsModalShown(allowModal))
        {
            GUIWindow* modal = windows->modalWindow;
            if (!modal->used)
            {
                VELTO_DELETE(modal, kMemEditorGui);
                windows->modalWindow = nullptr;
            }
            else if (modal->function.HasTarget())
                modal->OnGUI(state);
        }
    }
    saved.Restore(state);
    if (type != kGUILayout && !windows->IsModalShown(allowModal))
        windows->ReleaseHandles();
}

void DisplayWindowState::RepaintModalWindow(GUIState& state)
{
    DisplayWindowState* windows = state.windows;
    if (windows == nullptr)
        return;
    const int32_t type = state.GetCurrentEvent().type;
    if (type == kGUIRepaint)
    {
        state.shared->allowHover = true;
        if (GUIWindow* modal = windows->modalWindow)
        {
            const GUIWindowSavedState saved(state);
            if (modal->function.HasTarget())
                modal->OnGUI(state);
            saved.Restore(state);
        }
    }
    if (windows->modalWindow == nullptr || type != kGUILayout)
        windows->ReleaseHandles();
}
