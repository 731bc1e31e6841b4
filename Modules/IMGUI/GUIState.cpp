/*
 * Holds the GUI state of each display and the rules for handing out control ids, moving keyboard
 * focus and filtering events. A stack of display indices picks the current state, and all states
 * point to one shared part with the hot control and the id counter. For an event, a
 * DisplayKeyboardStateScope lends the display's keyboard data to a state, and BeginOnGUI and
 * EndOnGUI bracket the script's calls. GetControlID matches controls to the ids of earlier passes
 * and, on key presses, notes the focus neighbours that GetNextKeyboardControlID reads later.
 */
#include "Modules/IMGUI/GUIState.h"

#include "Modules/IMGUI/GUIWindow.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"

namespace
{
    // Each GUIState copies this pointer when constructed, so the shared part must outlive the
    // states: destroy them before calling FreeSharedGUIState.
    SharedGUIState* s_SharedGUIState = nullptr;
    GUIState* s_GUIStates[kGUIDisplayCount] = {};
    bool s_LoggedBadDisplayIndex = false;

    int32_t s_DisplayStack[kGUIDisplayStackSize];
    // Index of the top entry; -1 means empty, and CurrentDisplayIndex then answers display 0.
    int s_DisplayStackTop = -1;

    // The id of the window whose function is running; -1 when none is.
    int32_t GUIStateCurrentWindowID(const GUIState& state)
    {
        return state.windows != nullptr && state.windows->currentWindow != nullptr ? state.windows->currentWindow->id : -1;
    }

    // Whether the mouse lies inside the visible part of the current clip.
    bool GUIStateMouseInsideClip(const GUIState& state)
    {
        return state.clipState.GetMouseInside() != 0;
    }
}

// ---- Shared state -----------------------------------------------------------------------------------

SharedGUIState& GetSharedGUIState()
{
    if (s_SharedGUIState == nullptr)
        s_SharedGUIState = VELTO_NEW(SharedGUIState, kMemEditorGui);
    return *s_SharedGUIState;
}

void FreeSharedGUIState()
{
    VELTO_DELETE(s_SharedGUIState, kMemEditorGui);
    s_SharedGUIState = nullptr;
}

// ---- One display's state ------------------------------------------------------------------------------

GUIState::GUIState(int32_t index) : shared(&GetSharedGUIState()), displayIndex(index)
{
    currentEvent = VELTO_NEW(InputEvent, kMemEditorGui);
    currentEvent->Init(index);
}

// Windows still attached to the state are destroyed with it; the event is deleted only while the
// state owns it.
GUIState::~GUIState()
{
    DestroyDisplayWindowState(windows);
    if (ownsEvent)
        VELTO_DELETE(currentEvent, kMemEditorGui);
}

// The event is copied into whatever currentEvent points to after the managed call, so that call
// has to come first in case it installs another event through Internal_SetNativeEvent.
void GUIState::SetEvent(const InputEvent& event)
{
    (void)InvokeEventMakeMasterEventCurrent(displayIndex);
    *currentEvent = event;
}

// From here on the state only borrows the event: nothing in this class deletes it, so it must stay
// alive while it is current.
void GUIState::Internal_SetNativeEvent(InputEvent* event)
{
    if (ownsEvent)
    {
        VELTO_DELETE(currentEvent, kMemEditorGui);
        ownsEvent = false;
    }
    currentEvent = event;
}

// The list is borrowed until EndOnGUI, which must follow to bring guiDepth back down. Colours,
// enabled, changed and depth start afresh, so one script's settings do not reach the next.
void GUIState::BeginOnGUI(ControlIDList& ids)
{
    currentIDList = &ids;
    scope.color = scope.backgroundColor = scope.contentColor = ColorRGBAf(1.f, 1.f, 1.f, 1.f);
    scope.enabled = 1;
    scope.changed = 0;
    scope.depth = 1;
    ids.Reset();
    ++guiDepth;
}

// Also drops a control name that no control has claimed; otherwise it would stick to the first
// control of the next script.
void GUIState::EndOnGUI()
{
    scope.mouseTooltip.reset();
    scope.keyboardTooltip.reset();
    scope.nextControlName.reset();
    currentIDList = nullptr;
    --guiDepth;
}

// Ids stay stable because controls are matched by hint in call order. With hints 10, 20, 30
// recorded and readIndex 0, asking for 20 takes index 1 and moves readIndex to 2. Asking for 10
// then finds nothing ahead, so a new record is added at index 3 and readIndex becomes 4. Scripts
// must therefore ask for the same controls in the same order in each pass.
int32_t GUIState::GetControlID(int32_t hint, int32_t focusType, const Rectf* rect)
{
    // Outside BeginOnGUI and EndOnGUI each call gets a fresh id, with no record, focus tracking or
    // naming.
    if (currentIDList == nullptr)
        return shared->nextControlID++;
    const int32_t type = currentEvent->type;
    // Once the event is used, no record is read or added, so the read position stays where it was.
    if (type == kGUIUsed)
        return -1;
    // Focus types 1, 3 and 4 count as focusable; 0 and 2 do not.
    const bool focusable = (focusType & 1) != 0 || focusType > 2;

    // The next record of the hint from the read position on; a new record at the end otherwise.
    ControlIDList& ids = *currentIDList;
    ControlIDRecord* record = nullptr;
    for (size_t i = ids.readIndex; i < ids.records.size(); ++i)
    {
        if (ids.records[i].hint != hint)
            continue;
        ids.readIndex = uint32_t(i + 1);
        // A record with the hint but id 0 ends the search without a match, and a new record is
        // appended.
        if (ids.records[i].id != 0)
            record = &ids.records[i];
        break;
    }
    if (record == nullptr)
    {
        ControlIDRecord added;
        added.hint = hint;
        added.id = shared->nextControlID++;
        added.keyboardFocusable = focusable;
        ids.records.push_back(added);
        ids.readIndex = uint32_t(ids.records.size());
        record = &ids.records.back();
    }
    const int32_t id = record->id;

    // Gathers the data for Tab navigation during the key event. From kSearchingFocused, with
    // focusable ids 5, 6, 7 and keyboardControl 6: id 5 becomes first and previous, 6 switches to
    // kFoundFocused, 7 becomes next and switches to kFoundNext. The last control ends as 7, since
    // each focusable control overwrites it. Disabled controls are skipped.
    if (type == kGUIKeyDown && scope.enabled == 1)
    {
        if (focusable)
        {
            if (ids.tabSearchState == ControlIDList::kFoundFocused)
            {
                ids.nextKeyboardControl = id;
                ids.tabSearchState = ControlIDList::kFoundNext;
            }
            else if (ids.tabSearchState == ControlIDList::kSearchingFocused)
            {
                if (ids.firstKeyboardControl == -1)
                    ids.firstKeyboardControl = id;
                if (id == keyboardControl)
                {
                    ids.tabSearchState = ControlIDList::kFoundFocused;
                    ids.hasKeyboardFocus = true;
                }
                else
                    ids.previousKeyboardControl = id;
            }
            ids.lastKeyboardControl = id;
        }
        else if (id == keyboardControl)
        {
            // A control that cannot take Tab focus may still hold the keyboard; the next focusable
            // one then counts as its successor.
            ids.tabSearchState = ControlIDList::kFoundFocused;
            ids.hasKeyboardFocus = true;
        }
    }

    // Layout events leave the stored rectangle alone, so the record keeps the one from an earlier
    // event of another type.
    if (rect != nullptr && type != kGUILayout && type != kGUIUsed && focusable)
    {
        record->rect[0] = rect->x;
        record->rect[1] = rect->y;
        record->rect[2] = rect->width;
        record->rect[3] = rect->height;
    }

    if (scope.nextControlName != nullptr)
    {
        const int32_t windowID = GUIStateCurrentWindowID(*this);
        // An id has one name at most: its old entry goes before the new one is added. Giving an
        // existing name to another id overwrites that entry.
        for (NamedControlMap::iterator it = namedControls.begin(); it != namedControls.end(); ++it)
        {
            if (it->second.id == id)
            {
                namedControls.erase(it);
                break;
            }
        }
        namedControls[*scope.nextControlName] = NamedControlEntry{id, windowID};
        scope.nextControlName.reset();
    }
    return id;
}

// The hot control lives in the shared part, so it is one for all displays, unlike keyboardControl.
// An exception from the managed capture call is not passed on, and the id is stored regardless.
void GUIState::SetHotControl(int32_t id)
{
    ScriptingObjectPtr exception = nullptr;
    if (id != 0)
        (void)InvokeGUIUtilityTakeCapture(&exception);
    else
        (void)InvokeGUIUtilityRemoveCapture(&exception);
    shared->hotControl = id;
}

// Stores -1 as 0, so that "no control" has a single value in this field.
void GUIState::SetKeyboardControl(int32_t id)
{
    keyboardControl = id == -1 ? 0 : id;
}

// The name waits for the next GetControlID that hands out an id from a list; a call answering -1
// does not consume it.
void GUIState::SetNextControlName(const core::string& name)
{
    scope.nextControlName = std::make_unique<core::string>(name);
}

void GUIState::SetMouseTooltip(const UTF16String* text)
{
    scope.mouseTooltip = text != nullptr ? std::make_unique<UTF16String>(*text) : nullptr;
}

void GUIState::SetKeyboardTooltip(const UTF16String* text)
{
    scope.keyboardTooltip = text != nullptr ? std::make_unique<UTF16String>(*text) : nullptr;
}

void GUIState::CycleKeyboardFocus(ControlIDList* const* lists, size_t count, bool forward)
{
    SetKeyboardControl(GetNextKeyboardControlID(lists, count, forward));
}

// Reads what GetControlID gathered in the lists; 0 means no focusable control was found. The
// focused list's own neighbour is tried first, then the other lists in order. The early return for
// no lists also protects the modulo below from a zero divisor.
int32_t GetNextKeyboardControlID(ControlIDList* const* lists, size_t count, bool forward)
{
    if (count == 0)
        return 0;
    const int n = int(count);
    int focused = -1;
    for (int i = 0; i < n; ++i)
    {
        if (lists[i]->hasKeyboardFocus)
        {
            focused = i;
            break;
        }
    }
    if (forward)
    {
        if (focused >= 0 && lists[focused]->nextKeyboardControl != -1)
            return lists[focused]->nextKeyboardControl;
        // The focused list comes last, so focus can wrap round inside it: with three lists and
        // list 1 focused the order is 2, 0, 1.
        const int start = focused >= 0 ? (focused + 1) % n : 0;
        int i = start;
        do
        {
            if (lists[i]->firstKeyboardControl != -1)
                return lists[i]->firstKeyboardControl;
            i = (i + 1) % n;
        } while (i != start);
        return 0;
    }
    if (focused >= 0 && lists[focused]->previousKeyboardControl != -1)
        return lists[focused]->previousKeyboardControl;
    // Backwards from just before the focused list (from the end without one), the focused list's
    // position last.
    const int stop = focused >= 0 ? focused : 0;
    int i = focused >= 0 ? focused : n;
    do
    {
        // Adding n keeps the index from going negative: with n = 3, 0 becomes 2. With list 1
        // focused the order is 0, 2, 1; with none focused it is 2, 1, 0.
        i = (i - 1 + n) % n;
        if (lists[i]->lastKeyboardControl != -1)
            return lists[i]->lastKeyboardControl;
    } while (i != stop);
    return 0;
}

// ---- The eight states and the display stack ---------------------------------------------------------

void CreateGUIStates()
{
    // Lets a bad display index be reported once more in this new life of the states.
    s_LoggedBadDisplayIndex = false;
    for (int i = 0; i < kGUIDisplayCount; ++i)
        if (s_GUIStates[i] == nullptr)
            s_GUIStates[i] = VELTO_NEW(GUIState, kMemEditorGui, i);
}

// Also empties the display stack, so no index pushed earlier remains current when states are
// created again.
void DestroyGUIStates()
{
    for (GUIState*& state : s_GUIStates)
    {
        VELTO_DELETE(state, kMemEditorGui);
        state = nullptr;
    }
    s_DisplayStackTop = -1;
}

// Looking at the first state is enough, because the states are created and destroyed together.
bool GUIStatesExist() { return s_GUIStates[0] != nullptr; }

// The states must exist, as the table entry is dereferenced unchecked; GUIStatesExist tells.
GUIState& GetGUIState(int displayIndex)
{
    // Event.displayIndex is any integer managed code sets: outside the eight displays it must not
    // pick a state past the table.
    if (displayIndex < 0 || displayIndex >= kGUIDisplayCount)
    {
        if (!s_LoggedBadDisplayIndex)
        {
            s_LoggedBadDisplayIndex = true;
            ErrorStringFormat("GUI display index %d is outside 0 to %d; display 0 is used", displayIndex, kGUIDisplayCount - 1);
        }
        displayIndex = 0;
    }
    return *s_GUIStates[displayIndex];
}

GUIState& GetCurrentGUIState() { return GetGUIState(CurrentDisplayIndex()); }

// A refused push leaves the stack as it was, so the caller may pop only after true; otherwise it
// would remove someone else's entry.
bool PushDisplayIndex(int displayIndex)
{
    if (s_DisplayStackTop + 1 >= kGUIDisplayStackSize)
    {
        ErrorStringFormat("GUI display stack is full (%d entries): display %d not pushed", int(kGUIDisplayStackSize), displayIndex);
        return false;
    }
    s_DisplayStack[++s_DisplayStackTop] = displayIndex;
    return true;
}

// An empty stack answers 0, which looks the same as a popped display 0.
int PopDisplayIndex()
{
    if (s_DisplayStackTop < 0)
        return 0;
    return s_DisplayStack[s_DisplayStackTop--];
}

int CurrentDisplayIndex() { return s_DisplayStackTop >= 0 ? s_DisplayStack[s_DisplayStackTop] : 0; }

// ---- Event-type filters -------------------------------------------------------------------------------

int32_t GetEventType(const GUIState& state, const InputEvent& event)
{
    const int32_t type = event.type;
    // For enabled controls, a mouse outside the clip hides only the five types listed; a mouse
    // drag or key press still comes through.
    if (state.scope.enabled != 0)
    {
        if (GUIStateMouseInsideClip(state))
            return type;
        switch (type)
        {
            case kGUIMouseDown:
            case kGUIMouseUp:
            case kGUIDragUpdated:
            case kGUIDragPerform:
            case kGUIContextClick:
                return kGUIIgnore;
            default:
                return type;
        }
    }
    // A disabled control still lays out and repaints, but input reaches it as kGUIIgnore.
    switch (type)
    {
        case kGUIRepaint:
        case kGUILayout:
        case kGUIUsed:
            return type;
        default:
            return kGUIIgnore;
    }
}

// While a control is hot it keeps getting the mouse outside its clip. With hotControl 7 and a
// kGUIMouseUp outside the clip, control 7 sees the release and control 8 sees kGUIIgnore. Without
// a hot control the plain filter applies.
int32_t GetEventTypeForControl(const GUIState& state, const InputEvent& event, int32_t controlID)
{
    if (state.shared->hotControl == 0)
        return GetEventType(state, event);
    const int32_t type = event.type;
    if (type > kGUIMouseLeaveWindow)
        return type;
    switch (type)
    {
        case kGUIMouseDown:
        case kGUIMouseUp:
        case kGUIMouseMove:
        case kGUIMouseDrag:
        case kGUIMouseEnterWindow:
        case kGUIMouseLeaveWindow:
            if (state.scope.enabled == 0)
                return kGUIIgnore;
            return GUIStateMouseInsideClip(state) || controlID == state.shared->hotControl ? type : int32_t(kGUIIgnore);
        case kGUIKeyDown:
        case kGUIKeyUp:
        case kGUIScrollWheel:
            if (state.scope.enabled == 0)
                return kGUIIgnore;
            // Keys and scrolling also reach the control with keyboard focus, wherever the mouse
            // is.
            return GUIStateMouseInsideClip(state) || controlID == state.shared->hotControl || controlID == state.keyboardControl
                       ? type
                       : int32_t(kGUIIgnore);
        // Types not listed, such as repaint and layout, pass unchanged even when the GUI is
        // disabled.
        default:
            return type;
    }
}

// ---- The keyboard state's scope -----------------------------------------------------------------------

DisplayKeyboardStateScope::DisplayKeyboardStateScope(DisplayKeyboardState& keyboard, GUIState& state) : m_Keyboard(keyboard), m_State(state)
{
    // Names already in the state, as when an outer scope is still open, are put aside here and
    // come back in the destructor.
    if (!state.namedControls.empty())
    {
        m_SetAside.swap(state.namedControls);
        m_HasSetAside = true;
    }
    state.keyboardControl = keyboard.keyboardControl == -1 ? 0 : keyboard.keyboardControl;
    state.namedControls = keyboard.namedControls;
    // The window state is moved, not copied: the GUIState destructor destroys its windows, so only
    // one side may hold the pointer at a time.
    state.windows = keyboard.windows;
    keyboard.windows = nullptr;
    state.scope.showKeyboardControl = keyboard.showKeyboardControl;
    state.pixelsPerPoint = 1.0f;
}

DisplayKeyboardStateScope::~DisplayKeyboardStateScope()
{
    // Writes back what the event changed, so the display's next event starts from it. The keyboard
    // state and the GUI state must both outlive this scope.
    m_Keyboard.keyboardControl = m_State.keyboardControl;
    m_Keyboard.namedControls = m_State.namedControls;
    m_State.namedControls.clear();
    m_Keyboard.windows = m_State.windows;
    m_State.windows = nullptr;
    m_Keyboard.showKeyboardControl = m_State.scope.showKeyboardControl;
    // The managed objects the windows held for this event go; the next window call takes them again.
    if (m_Keyboard.windows != nullptr)
        m_Keyboard.windows->ReleaseHandles();
    if (m_HasSetAside)
        m_State.namedControls = m_SetAside;
}
