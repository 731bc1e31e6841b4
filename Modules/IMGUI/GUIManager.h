#pragma once
// The immediate-mode GUI's dispatcher. It keeps the scripts that have an OnGUI (in the order they
// were enabled), sends each frame's queued input events to them front to back (the player-loop step
// "PreUpdate/IMGUISendQueuedEvents") and repaints each display back to front after the cameras. One
// event runs the scripts without automatic layout first, then the layout pass of the others, which
// orders them by their GUI depth, then the event itself, then Tab navigation. Per display it keeps
// the last input event (repaints are built from it), the time of the last press or key and the
// keyboard state. Main thread only.
#include <cstdint>

#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Objects/Behaviour.h"

class MonoBehaviour;
class MemoryPool;

// Runs the behaviour's DoGUI (layout type, skin mode, display); true when the event came back used.
typedef bool (*GUIDoGUIFunction)(::MonoBehaviour& behaviour, int layoutType, int skinMode, int displayIndex);
// The behaviour's control-id list, made on first use.
typedef ControlIDList& (*GUIScriptGUIStateFunction)(::MonoBehaviour& behaviour);

// A script taking part in the layout pass of one event.
struct GUIScriptEntry
{
    ::MonoBehaviour* behaviour;
    int32_t instanceID;
    GUIDoGUIFunction doGUI;
    GUIScriptGUIStateFunction getScriptGUIState;
};

// A script of the depth list, ordered by its GUI depth after its layout pass.
struct GUIDepthNode
{
    GUIDepthNode* previous;
    GUIDepthNode* next;
    int32_t depth;
    int32_t instanceID;
    ::MonoBehaviour* behaviour;
    GUIDoGUIFunction doGUI;
    GUIScriptGUIStateFunction getScriptGUIState;
};

class GUIManager
{
public:
    // Installs the player-loop step and the repaint hook, makes the manager and the eight states,
    // and registers the domain callbacks that block OnGUI while the managed domain goes away.
    static void Initialize();
    static void Cleanup();

    // The player-loop step: every queued event but mouse moves goes to the GUI; the used ones leave
    // the queue.
    static void SendQueuedEvents();
    // The frame rendering's hook, once per display after the cameras: a repaint of the display.
    static void RepaintDisplay(int displayIndex);

    // Appends the script's GUI node to the script list (unlinking it first).
    void AddGUIScript(BehaviourListNode& node);
    // Dispatches one event (front to back for input, back to front for repaint); the event's type
    // comes back as the GUI left it (12 when used).
    void DoGUIEvent(InputEvent& event, bool frontToBack);

    bool GetEventUsedByGUI() const { return m_EventUsedByGUI; }
    float GetLastEventTime(int displayIndex) const;
    const InputEvent& GetLastEvent(int displayIndex) const;
    DisplayKeyboardState& GetKeyboardState(int displayIndex);
    size_t GetScriptCount() const { return m_Scripts.size(); }

    GUIManager();
    ~GUIManager();
    GUIManager(const GUIManager&) = delete;
    GUIManager& operator=(const GUIManager&) = delete;

private:
    void ClearDepthList();
    void AppendDepthNode(const GUIScriptEntry& entry, int32_t depth);

    List<::Behaviour> m_Scripts;
    bool m_EventUsedByGUI = false;
    GUIDepthNode* m_DepthFirst = nullptr;
    GUIDepthNode* m_DepthLast = nullptr;
    size_t m_DepthCount = 0;
    float m_LastEventTime[kGUIDisplayCount] = {};
    InputEvent m_LastEvents[kGUIDisplayCount];
    DisplayKeyboardState m_KeyboardStates[kGUIDisplayCount];
};

// Null outside the module's life.
GUIManager* GetGUIManagerPtr();
GUIManager& GetGUIManager();
// The realtime of the display's last press, release or key (the cursor blink counts from it); 0
// without a manager.
float GetGUIManagerLastEventTime(int displayIndex);

// Orders the list by ascending depth, stably (equal depths keep their order); answers the new first
// node and sets last.
GUIDepthNode* SortGUIDepthList(GUIDepthNode* first, size_t count, GUIDepthNode*& last);
