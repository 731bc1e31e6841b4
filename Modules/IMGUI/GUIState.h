#pragma once
// The immediate-mode GUI's state. One GUIState per display (eight) holds the event being dispatched,
// what OnGUI code sets (colours, enabled, depth, tooltips, the next control's name), the keyboard
// focus and named controls, the control-id list of the running script, the clip stack and the
// display's windows. One SharedGUIState holds what all displays share: the next unique control id,
// the hot control (the one that owns the mouse) and whether OnGUI may run at all. Between events a
// display's focus, named controls and windows live in its DisplayKeyboardState. Main thread only.
//
// The display stack says which display's state the internal calls work on: the dispatcher pushes the
// event's display around each dispatch, GetCurrentGUIState answers the state of the top entry.
#include <cstdint>
#include <map>
#include <memory>

#include "Modules/IMGUI/GUIClip.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/IMGUIModuleInterface.h"
#include "Runtime/Transform/Rectf.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/UTF16String.h"

// A display's windows (GUIWindow.h). A null pointer means the display has none.
class DisplayWindowState;

enum : int32_t
{
    kGUIDisplayCount = 8,
    kGUIDisplayStackSize = 128,
};

// Event types the GUI code tells apart (VeltoEngine.EventType).
enum GUIEventType : int32_t
{
    kGUIMouseDown = 0,
    kGUIMouseUp = 1,
    kGUIMouseMove = 2,
    kGUIMouseDrag = 3,
    kGUIKeyDown = 4,
    kGUIKeyUp = 5,
    kGUIScrollWheel = 6,
    kGUIRepaint = 7,
    kGUILayout = 8,
    kGUIDragUpdated = 9,
    kGUIDragPerform = 10,
    kGUIIgnore = 11,
    kGUIUsed = 12,
    kGUIDragExited = 15,
    kGUIContextClick = 16,
    kGUIMouseEnterWindow = 20,
    kGUIMouseLeaveWindow = 21,
};

struct SharedGUIState
{
    int32_t nextControlID = 1;
    int32_t hotControl = 0;
    // Styles draw hover states only while set; the window code clears it outside the window under
    // the mouse.
    bool allowHover = true;
    // Set while the managed domain goes away: no OnGUI runs.
    bool guiBlocked = false;
};
// Allocated on first use; freed by FreeSharedGUIState (the module's clean-up).
SharedGUIState& GetSharedGUIState();
void FreeSharedGUIState();

struct NamedControlEntry
{
    int32_t id = 0;
    int32_t windowID = -1;  // -1 outside any window
};
typedef std::map<core::string, NamedControlEntry> NamedControlMap;

// What one OnGUI sets; reset before each.
struct GUIScopeState
{
    ColorRGBAf color{1.f, 1.f, 1.f, 1.f};
    ColorRGBAf backgroundColor{1.f, 1.f, 1.f, 1.f};
    ColorRGBAf contentColor{1.f, 1.f, 1.f, 1.f};
    int32_t enabled = 1;
    int32_t changed = 0;
    int32_t depth = 1;
    // Whether keyboard focus is drawn; loaded from the display's keyboard state.
    int32_t showKeyboardControl = 1;
    // Null when none is pending or set.
    std::unique_ptr<core::string> nextControlName;
    std::unique_ptr<UTF16String> mouseTooltip;
    std::unique_ptr<UTF16String> keyboardTooltip;
};

// A display's focus, named controls and windows between events.
struct DisplayKeyboardState
{
    int32_t keyboardControl = 0;
    int32_t showKeyboardControl = 1;
    DisplayWindowState* windows = nullptr;
    NamedControlMap namedControls;
};

class GUIState
{
public:
    explicit GUIState(int32_t displayIndex);
    ~GUIState();
    GUIState(const GUIState&) = delete;
    GUIState& operator=(const GUIState&) = delete;

    // Makes the managed master event current (Event.Internal_MakeMasterEventCurrent, which points
    // the current event at its record), then copies the event into the current event.
    void SetEvent(const InputEvent& event);
    // The current event becomes the given record (the managed Event's); an event of the state's own
    // is freed first.
    void Internal_SetNativeEvent(InputEvent* event);
    InputEvent& GetCurrentEvent() { return *currentEvent; }
    const InputEvent& GetCurrentEvent() const { return *currentEvent; }

    // Around one OnGUI (or window function): binds the list, resets the scope state and the list's
    // reading and Tab search; EndOnGUI frees tooltips and the pending name and unbinds.
    void BeginOnGUI(ControlIDList& ids);
    void EndOnGUI();

    // The id of the next control asking with this hint; -1 during a used event. Focus types that
    // are odd or above 2 make the control keyboard-focusable. With a rectangle (not on layout) a
    // focusable control's record keeps it.
    int32_t GetControlID(int32_t hint, int32_t focusType, const Rectf* rect = nullptr);

    int32_t GetHotControl() const { return shared->hotControl; }
    // A non-zero id takes the mouse capture (managed GUIUtility.TakeCapture), 0 releases it
    // (RemoveCapture); exceptions of either are dropped.
    void SetHotControl(int32_t id);
    int32_t GetKeyboardControl() const { return keyboardControl; }
    // -1 is kept as 0.
    void SetKeyboardControl(int32_t id);

    // GUI.SetNextControlName: the next control asking for an id gets this name.
    void SetNextControlName(const core::string& name);
    // Null clears.
    void SetMouseTooltip(const UTF16String* text);
    void SetKeyboardTooltip(const UTF16String* text);

    // Moves the keyboard control to the next (forward) or previous focusable control over the
    // lists, in their order, wrapping around.
    void CycleKeyboardFocus(ControlIDList* const* lists, size_t count, bool forward);

    GUIClipState& GetClipState() { return clipState; }
    const GUIClipState& GetClipState() const { return clipState; }

    int32_t keyboardControl = 0;
    NamedControlMap namedControls;
    DisplayWindowState* windows = nullptr;
    GUIScopeState scope;
    // The running script's (or window's) list; null outside OnGUI.
    ControlIDList* currentIDList = nullptr;
    // The GUI used the mouse in the current input event.
    int32_t mouseUsed = 0;
    SharedGUIState* shared;
    GUIClipState clipState;
    InputEvent* currentEvent;
    bool ownsEvent = true;
    // Nesting of OnGUI calls (window functions add one).
    int32_t guiDepth = 0;
    float pixelsPerPoint = 1.0f;
    int32_t displayIndex;
};

// The state of the display. An index outside 0 to 7 reads display 0 (logged once).
GUIState& GetGUIState(int displayIndex);
// The state of the display on top of the display stack (display 0 when the stack is empty).
GUIState& GetCurrentGUIState();
// The module's start and clean-up make and destroy the eight states.
void CreateGUIStates();
void DestroyGUIStates();
bool GUIStatesExist();

// The display stack (128 entries). A push onto a full stack is refused with an error; a pop of the
// empty stack answers 0.
[[nodiscard]] bool PushDisplayIndex(int displayIndex);
int PopDisplayIndex();
int CurrentDisplayIndex();

// The type a control sees without an id (disabled GUI and clipped mouse events read 11, ignore),
// and for the control with this id (the hot control and the focused control see theirs).
int32_t GetEventType(const GUIState& state, const InputEvent& event);
int32_t GetEventTypeForControl(const GUIState& state, const InputEvent& event, int32_t controlID);

// The keyboard control Tab (forward) or Shift-Tab moves to over the lists; 0 when none.
int32_t GetNextKeyboardControlID(ControlIDList* const* lists, size_t count, bool forward);

// Loads the display's keyboard state into its GUI state for one dispatch and saves it back after.
class DisplayKeyboardStateScope
{
public:
    DisplayKeyboardStateScope(DisplayKeyboardState& keyboard, GUIState& state);
    ~DisplayKeyboardStateScope();
    DisplayKeyboardStateScope(const DisplayKeyboardStateScope&) = delete;
    DisplayKeyboardStateScope& operator=(const DisplayKeyboardStateScope&) = delete;

private:
    DisplayKeyboardState& m_Keyboard;
    GUIState& m_State;
    NamedControlMap m_SetAside;
    bool m_HasSetAside = false;
};
