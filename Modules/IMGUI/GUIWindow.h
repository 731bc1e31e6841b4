#pragma once
// The modal window of a display: the one window OnGUI code asks for on every event, shown above
// all other immediate-mode GUI and given the input first. The display's DisplayWindowState keeps
// the window between events (in the display's keyboard state); the dispatcher runs the window's
// function through the managed GUI.CallWindowDelegate at the right moments of each event, blocks
// presses from the scripts below while the window is shown, and drops the window when a frame's
// layout pass no longer asks for it. Main thread only.
#include <cstdint>

#include "Modules/IMGUI/GUIStyle.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/IMGUIModuleInterface.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Transform/Rectf.h"

class GUIState;

enum : int32_t
{
    // DoWindow's flags: the low byte is the forceRect value handed to the window function.
    kGUIWindowForceRect = 1,
    kGUIWindowModal = 256,
};

class GUIWindow
{
public:
    GUIWindow(int32_t windowID, int32_t ownerInstanceID);
    ~GUIWindow();
    GUIWindow(const GUIWindow&) = delete;
    GUIWindow& operator=(const GUIWindow&) = delete;

    // Runs the window's function for the current event: the frame on repaint, the window's clip,
    // its own control-id list, one more GUI depth. An exception is offered to
    // GUIUtility.EndGUIFromException and logged when that does not take it; the state is put back
    // in any case.
    void OnGUI(GUIState& state);
    // Lets go of the window function, skin and style (the next window call takes them again).
    void ReleaseHandles();

    // GUILayoutUtility.Internal_MoveWindow: a rectangle other than the window's own becomes its
    // rectangle until the next window call, which then answers it.
    static void MoveWindow(GUIState& state, int32_t windowID, const Rectf& rect);
    // GUILayoutUtility.Internal_GetWindowRect: (0, 0, 0, 0) for an id without a window.
    static Rectf GetWindowRect(const GUIState& state, int32_t windowID);

    int32_t id;
    int32_t instanceID;
    ControlIDList ids;
    Rectf rect;
    int32_t order = -1;
    GUIContent title;
    bool used = false;   // asked for during this frame's layout pass
    bool moved = false;  // moved since the last window call
    uint8_t forceRect = 0;
    ScriptingGCHandle function;
    ScriptingGCHandle skin;
    ScriptingGCHandle style;
    ColorRGBAf color{1.f, 1.f, 1.f, 1.f};
    ColorRGBAf backgroundColor{1.f, 1.f, 1.f, 1.f};
    ColorRGBAf contentColor{1.f, 1.f, 1.f, 1.f};
    int32_t enabled = 1;
    Matrix4x4f matrix;
};

class DisplayWindowState
{
public:
    DisplayWindowState() = default;
    ~DisplayWindowState();
    DisplayWindowState(const DisplayWindowState&) = delete;
    DisplayWindowState& operator=(const DisplayWindowState&) = delete;

    // GUI.INTERNAL_CALL_Internal_DoModalWindow (flags 257): makes or refreshes the window and
    // answers its rectangle. Inside a window function it logs and answers (0, 0, 0, 0); a second
    // modal window with another id logs and answers the client rectangle.
    static Rectf DoWindow(GUIState& state, int32_t windowID, int32_t instanceID, const Rectf& clientRect, ScriptingObjectPtr function,
                          const GUIContent& title, ScriptingObjectPtr style, ScriptingObjectPtr skin, int32_t flags);

    // Around the dispatch of one event (allowModal: no modal window was shown when it began). Begin
    // hands the event to the window it is meant for and, while the modal window is shown, turns
    // presses and wheel events (and mouse moves, drags and releases with no control hot) into
    // ignore events for the scripts below; End closes the frame's layout pass (dropping a window
    // no longer asked for) and lays the window out. Without window state both do nothing.
    static void BeginWindows(GUIState& state, bool clip, bool allowModal);
    static void EndWindows(GUIState& state, bool allowModal);
    // Paints the modal window over everything (repaint).
    static void RepaintModalWindow(GUIState& state);

    // The window the current event goes to, or null.
    GUIWindow* SelectWindow(GUIState& state, bool allowModal);
    GUIWindow* FindWindow(int32_t windowID) const;
    // The focused window's control-id list, or null when no window has the focus.
    ControlIDList* GetFocusedIDList() const;
    bool IsModalShown(bool allowModal) const { return !allowModal && modalWindow != nullptr; }
    void ReleaseHandles();

    int32_t focusedWindowID = -1;
    GUIWindow* currentWindow = nullptr;
    GUIWindow* modalWindow = nullptr;
};

// The module's clean-up: frees a display's window state (null does nothing) and clears the pointer.
void DestroyDisplayWindowState(DisplayWindowState*& windows);
