/*
 * Delivers input events and repaints to the scripts' OnGUI and to the windows of each display. The
 * player loop enters through SendQueuedEvents and RepaintDisplay, and both end in DoGUIEvent. That
 * method first runs a layout pass in which scripts reveal their depth, sorts them into a linked
 * list, and then walks the list front to back for input or back to front for painting. Whether the
 * GUI took the mouse is kept in m_EventUsedByGUI from one event to the next until a repaint clears
 * it. Initialize must run before the manager is used, and the node pool must outlive the manager.
 */
#include "Modules/IMGUI/GUIManager.h"

#include "Modules/IMGUI/GUIManagerDrawing.h"
#include "Modules/IMGUI/GUIWindow.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    enum
    {
        kGUIManagerQueuedEventsStep = 55,
        kGUIDepthNodeBlockSize = 56,
    };
    // Nodes are constructed in place inside pool blocks, so a node that grows past the block size
    // would overwrite its neighbour. Raise the block size when adding fields.
    static_assert(sizeof(GUIDepthNode) <= kGUIDepthNodeBlockSize);

    GUIManager* s_GUIManager = nullptr;
    MemoryPool* s_GUIDepthNodePool = nullptr;

    // Called both by the runtime registration and by GUIManager::Initialize, so a second call has
    // to keep the existing pool.
    void CreateGUIDepthNodePool(void*)
    {
        if (s_GUIDepthNodePool == nullptr)
            s_GUIDepthNodePool = VELTO_NEW(MemoryPool, kMemPoolAlloc, kMemPoolAlloc, "mempoolalloc", kGUIDepthNodeBlockSize, 32768, 16);
    }
    void DestroyGUIDepthNodePool(void*)
    {
        VELTO_DELETE(s_GUIDepthNodePool, kMemPoolAlloc);
        // Cleared so that a later create call builds a new pool instead of keeping a dangling
        // pointer.
        s_GUIDepthNodePool = nullptr;
    }
    RegisterRuntimeInitializeAndCleanup s_GUIDepthNodePoolRegistration(&CreateGUIDepthNodePool, &DestroyGUIDepthNodePool);

    // The domain callbacks: no OnGUI runs while the managed domain goes away and comes back.
    void BlockGUIForDomainUnload() { GetSharedGUIState().guiBlocked = true; }
    void UnblockGUIAfterDomainReload() { GetSharedGUIState().guiBlocked = false; }

    // This function and the next are stored as function pointers in each script entry, so the code
    // that walks the list reaches a script through the entry alone.
    bool GUIManagerDoGUI(MonoBehaviour& behaviour, int layoutType, int skinMode, int displayIndex)
    {
        return behaviour.DoGUI(layoutType, skinMode, displayIndex) != 0;
    }
    ControlIDList& GUIManagerScriptGUIState(MonoBehaviour& behaviour) { return behaviour.GetOrCreateGUIState(); }

    // A script whose object is gone is skipped and has not used the event.
    template<class Script>
    bool GUIManagerRunScript(const Script& script, int layoutType, int displayIndex)
    {
        // The lookup by id comes before the behaviour pointer is used, because an earlier script
        // may have destroyed this one during the same event. An id of 0 skips the check. The
        // template serves both script entries and depth nodes.
        if (script.instanceID != 0 && FindRegisteredObject(script.instanceID) == nullptr)
            return false;
        return script.doGUI(*script.behaviour, layoutType, 0, displayIndex);
    }

    // ---- The display's windows; with none (a null pointer) every step below does nothing.
    bool GUIWindowsHaveModal(const GUIState& state) { return state.windows != nullptr && state.windows->modalWindow != nullptr; }
    void GUIWindowsBegin(GUIState& state, bool clip, bool ignoreModal) { DisplayWindowState::BeginWindows(state, clip, ignoreModal); }
    void GUIWindowsEnd(GUIState& state, bool ignoreModal) { DisplayWindowState::EndWindows(state, ignoreModal); }
    void GUIWindowsRepaintModal(GUIState& state) { DisplayWindowState::RepaintModalWindow(state); }
    // The focused window's control-id list; null when no window has the focus.
    ControlIDList* GUIWindowsFocusedIDList(GUIState& state) { return state.windows != nullptr ? state.windows->GetFocusedIDList() : nullptr; }

    void GUIManagerSetMouseMoved()
    {
        // A managed method that was not found turns this into a no-op.
        ScriptingMethodPtr method = GetCoreScriptingClasses()->sendMouseEvents_SetMouseMoved;
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(method);
        ScriptingObjectPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    // Goes through the GUI state so that the index used for the per-display arrays is the one the
    // state itself reports.
    int GUIManagerDisplayOf(const InputEvent& event) { return GetGUIState(event.displayIndex).displayIndex; }

    double GUIManagerRealtime()
    {
        TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetRealtimeSinceStartup() : 0.0;
    }

    // Merges two sorted runs; a node of b goes first only when its depth is strictly smaller.
    GUIDepthNode* MergeGUIDepthRuns(GUIDepthNode* a, GUIDepthNode* b)
    {
        // A dummy head spares a special case for the first node taken.
        GUIDepthNode head{};
        GUIDepthNode* tail = &head;
        while (a != nullptr && b != nullptr)
        {
            // The reference is bound to a or b itself, so advancing it moves that run on. Equal
            // depths take from a, which keeps the sort stable: runs (0, 1) and (0, 2) merge to a's
            // 0, b's 0, 1, 2.
            GUIDepthNode*& taken = b->depth < a->depth ? b : a;
            tail->next = taken;
            tail = taken;
            taken = taken->next;
        }
        tail->next = a != nullptr ? a : b;
        return head.next;
    }

    // Sorts the count nodes from first (linked by next); rest receives the node after them.
    GUIDepthNode* SortGUIDepthRun(GUIDepthNode* first, size_t count, GUIDepthNode*& rest)
    {
        if (count <= 1)
        {
            // The node is cut from its follower so that merging sees a run that ends in null; the
            // follower is handed back first, as it would otherwise be lost.
            rest = first != nullptr ? first->next : nullptr;
            if (first != nullptr)
                first->next = nullptr;
            return first;
        }
        // Five nodes split into 2 and 3. The left half must be sorted first, since that call finds
        // where the right half begins.
        const size_t half = count / 2;
        GUIDepthNode* middle = nullptr;
        GUIDepthNode* left = SortGUIDepthRun(first, half, middle);
        GUIDepthNode* right = SortGUIDepthRun(middle, count - half, rest);
        return MergeGUIDepthRuns(left, right);
    }
}

// The count has to match the length of the list, or the nodes beyond it drop out of the result.
GUIDepthNode* SortGUIDepthList(GUIDepthNode* first, size_t count, GUIDepthNode*& last)
{
    GUIDepthNode* rest = nullptr;
    GUIDepthNode* sorted = SortGUIDepthRun(first, count, rest);
    GUIDepthNode* previous = nullptr;
    for (GUIDepthNode* node = sorted; node != nullptr; node = node->next)
    {
        // Sorting relinks next alone, so the backward links are rebuilt here for the repaint,
        // which walks from last to first.
        node->previous = previous;
        previous = node;
    }
    last = previous;
    return sorted;
}

GUIManager* GetGUIManagerPtr() { return s_GUIManager; }
// Needs an initialized manager; use GetGUIManagerPtr where there may be none.
GUIManager& GetGUIManager() { return *s_GUIManager; }
float GetGUIManagerLastEventTime(int displayIndex) { return s_GUIManager != nullptr ? s_GUIManager->GetLastEventTime(displayIndex) : 0.f; }

GUIManager::GUIManager()
{
    // Gives a repaint that comes before any input a defined event to copy.
    for (int i = 0; i < kGUIDisplayCount; ++i)
        m_LastEvents[i].Init(0);
}

GUIManager::~GUIManager()
{
    for (DisplayKeyboardState& keyboard : m_KeyboardStates)
        DestroyDisplayWindowState(keyboard.windows);
    // Returns the nodes to the pool, so the pool must still exist when the manager is destroyed.
    ClearDepthList();
    m_Scripts.clear();
}

void GUIManager::Initialize()
{
    // A repeated call leaves the running manager and its callbacks alone.
    if (s_GUIManager != nullptr)
        return;
    PlayerLoopCallbacks& callbacks = GetPlayerLoopCallbacks();
    callbacks.renderDisplayGUI = &GUIManager::RepaintDisplay;
    callbacks.steps[kGUIManagerQueuedEventsStep] = &GUIManager::SendQueuedEvents;
    // The manager's depth list allocates from this pool, so it has to be there before the first
    // event.
    CreateGUIDepthNodePool(nullptr);
    s_GUIManager = VELTO_NEW(GUIManager, kMemNewDelete);

    GlobalCallbacks& global = GetGlobalCallbacks();
    // The checks keep a callback from being registered twice, for instance when it is already in
    // the list from elsewhere.
    if (!global.onBeforeDomainUnload.IsRegistered(&BlockGUIForDomainUnload))
        (void)global.onBeforeDomainUnload.Register(&BlockGUIForDomainUnload);
    if (!global.onDomainReloaded.IsRegistered(&UnblockGUIAfterDomainReload))
        (void)global.onDomainReloaded.Register(&UnblockGUIAfterDomainReload);
    if (!global.onBeforeFirstSceneLoad.IsRegistered(&LoadDefaultGUISkinBeforeScenes))
        (void)global.onBeforeFirstSceneLoad.Register(&LoadDefaultGUISkinBeforeScenes);
    CreateGUIStates();
}

void GUIManager::Cleanup()
{
    if (s_GUIManager == nullptr)
        return;
    // The GUI states go while the manager still exists, the reverse of the order in which
    // Initialize created them.
    DestroyGUIStates();
    VELTO_DELETE(s_GUIManager, kMemNewDelete);
    s_GUIManager = nullptr;
    GlobalCallbacks& global = GetGlobalCallbacks();
    global.onBeforeDomainUnload.Unregister(&BlockGUIForDomainUnload);
    global.onDomainReloaded.Unregister(&UnblockGUIAfterDomainReload);
    global.onBeforeFirstSceneLoad.Unregister(&LoadDefaultGUISkinBeforeScenes);
    FreeSharedGUIState();
    PlayerLoopCallbacks& callbacks = GetPlayerLoopCallbacks();
    // The player loop slots are emptied when they still hold this class's functions; a handler
    // that someone else installed is left in place.
    if (callbacks.renderDisplayGUI == &GUIManager::RepaintDisplay)
        callbacks.renderDisplayGUI = nullptr;
    if (callbacks.steps[kGUIManagerQueuedEventsStep] == &GUIManager::SendQueuedEvents)
        callbacks.steps[kGUIManagerQueuedEventsStep] = nullptr;
}

float GUIManager::GetLastEventTime(int displayIndex) const { return m_LastEventTime[GetGUIState(displayIndex).displayIndex]; }
const InputEvent& GUIManager::GetLastEvent(int displayIndex) const { return m_LastEvents[GetGUIState(displayIndex).displayIndex]; }
DisplayKeyboardState& GUIManager::GetKeyboardState(int displayIndex) { return m_KeyboardStates[GetGUIState(displayIndex).displayIndex]; }

// The order of adding matters: scripts without layout take events in it, and scripts of equal
// depth keep it through the sort.
void GUIManager::AddGUIScript(BehaviourListNode& node)
{
    m_Scripts.push_back(node);
}

void GUIManager::SendQueuedEvents()
{
    GUIManager* manager = s_GUIManager;
    InputEventQueue* queue = GetInputEventQueue();
    if (manager == nullptr || queue == nullptr)
        return;
    // Recorded before any event is handled, mouse moves included, so the next repaint has the
    // newest mouse position even though moves are not sent to scripts below.
    for (int display = 0; display < kGUIDisplayCount; ++display)
        if (const InputEvent* newest = queue->FindLastForDisplay(display))
            manager->m_LastEvents[display] = *newest;

    dynamic_array<size_t> used(kMemTempAlloc);
    for (size_t position = 0; position < queue->Count(); ++position)
    {
        // Works on a copy, so the queue's own entry keeps its original values whatever the scripts
        // do to this one.
        InputEvent event = queue->At(position);
        if (event.type == kGUIMouseMove)
            continue;
        // Mouse presses, releases and key presses alone refresh the last event time.
        if (event.type == kGUIMouseDown || event.type == kGUIMouseUp || event.type == kGUIKeyDown)
            manager->m_LastEventTime[GUIManagerDisplayOf(event)] = float(GUIManagerRealtime());
        manager->DoGUIEvent(event, true);
        // DoGUIEvent writes the final type back into the copy, which is how an event taken by a
        // script is recognized here.
        if (event.type == kGUIUsed)
            used.push_back(position);
    }
    // Erased from the back so that the remaining positions stay valid. With 1 and 3 used, removing
    // 1 first would move the entry at 3 to 2.
    for (size_t i = used.size(); i-- > 0;)
        queue->Erase(used[i]);
}

void GUIManager::RepaintDisplay(int displayIndex)
{
    GUIManager* manager = s_GUIManager;
    if (manager == nullptr)
        return;
    // Switched off before the scripts run, so the flag stays off unless something turns it on
    // again during this repaint.
    if (InputManager* input = GetInputManagerPtr())
        input->SetTextFieldInput(false);
    const int display = GetGUIState(displayIndex).displayIndex;
    // The last input event supplies the mouse position and modifiers; its type and display are
    // replaced below.
    InputEvent event = manager->m_LastEvents[display];
    event.type = kGUIRepaint;
    event.displayIndex = display;
    manager->DoGUIEvent(event, false);
}

void GUIManager::ClearDepthList()
{
    for (GUIDepthNode* node = m_DepthFirst; node != nullptr;)
    {
        // Read before the block goes back to the pool, after which the node must not be touched.
        GUIDepthNode* next = node->next;
        s_GUIDepthNodePool->Deallocate(node);
        node = next;
    }
    m_DepthFirst = m_DepthLast = nullptr;
    m_DepthCount = 0;
}

void GUIManager::AppendDepthNode(const GUIScriptEntry& entry, int32_t depth)
{
    void* block = s_GUIDepthNodePool->Allocate();
    // When the pool has no block, the script is left out of the passes that follow the layout for
    // this event.
    if (block == nullptr)
        return;
    // The node copies the entry's fields, because it stays in the list until the next event clears
    // it, while the entries array ends with the current one.
    GUIDepthNode* node = new (block) GUIDepthNode{m_DepthLast, nullptr, depth, entry.instanceID, entry.behaviour, entry.doGUI, entry.getScriptGUIState};
    if (m_DepthLast != nullptr)
        m_DepthLast->next = node;
    else
        m_DepthFirst = node;
    m_DepthLast = node;
    ++m_DepthCount;
}

void GUIManager::DoGUIEvent(InputEvent& event, bool frontToBack)
{
    GUIState& state = GetGUIState(event.displayIndex);
    const int display = state.displayIndex;
    state.SetEvent(event);
    // A display that cannot be pushed gets no event, and nothing has to be popped. Past this point
    // the push must be matched by the pop at the end.
    if (!PushDisplayIndex(display))
        return;
    {
        // The enclosing block ends this scope before the display index is popped, so the keyboard
        // state is handed back while its display is still current.
        DisplayKeyboardStateScope keyboard(m_KeyboardStates[display], state);
        InputEvent& current = state.GetCurrentEvent();
        if (m_Scripts.empty())
            m_EventUsedByGUI = false;
        else
        {
            // In lock mode 1 the mouse is placed at (-10000, -10000), away from controls at
            // ordinary positions.
            if (ScreenManager* screen = GetScreenManagerPtr(); screen != nullptr && screen->GetCursorLockMode() == 1)
            {
                current.mousePositionX = -10000.f;
                current.mousePositionY = -10000.f;
            }
            // Worked out before any script runs, because a script that uses the event changes its
            // type. Character 9 is the tab; the lowest modifier bit turns the direction round.
            int tabDirection = 0;
            if (current.type == kGUIKeyDown && (current.character == 9 || current.character == 25))
                tabDirection = (current.modifiers & 1) != 0 ? -1 : 1;

            // Scripts without automatic layout take the event at once, in list order; those with
            // it wait for the layout pass.
            dynamic_array<GUIScriptEntry> entries(kMemTempAlloc);
            (void)entries.reserve(m_Scripts.size());
            // Display 3 tests bit value 8. The remainder keeps the shift below 32, where it would
            // be undefined, so display 33 shares a bit with display 1.
            const uint32_t displayBit = 1u << (uint32_t(display) % 32u);
            bool used = false;
            {
                // A script can add or remove GUI scripts while it runs, so the walk uses an
                // iterator made for a changing list.
                SafeIterator<Behaviour> scripts(m_Scripts);
                while (Behaviour* owner = scripts.Next())
                {
                    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(*owner);
                    if ((uint32_t(behaviour.GetGUITargetDisplayMask()) & displayBit) == 0)
                        continue;
                    GUIScriptEntry entry{&behaviour, behaviour.GetInstanceID(), &GUIManagerDoGUI, &GUIManagerScriptGUIState};
                    if (behaviour.GetUseGUILayout())
                        entries.push_back(entry);
                    else if (!used)
                        used = GUIManagerRunScript(entry, 0, display);
                }
            }

            // Read once, so the passes below agree on it even if a script opens or closes a modal
            // window meanwhile.
            const bool modal = GUIWindowsHaveModal(state);
            // Also needed when no script has layout: the old nodes would otherwise be walked again
            // for this event.
            ClearDepthList();

            if (!entries.empty())
            {
                // The event is shown to scripts as a layout event and gets its real type back
                // after the pass.
                const int32_t savedType = current.type;
                current.type = kGUILayout;
                GUIWindowsBegin(state, true, !modal);
                for (const GUIScriptEntry& entry : entries)
                {
                    if (entry.instanceID != 0 && FindRegisteredObject(entry.instanceID) == nullptr)
                        continue;
                    (void)entry.doGUI(*entry.behaviour, 1, 0, display);
                    // Taken after the script's layout call, since the script sets its depth while
                    // it runs.
                    AppendDepthNode(entry, state.scope.depth);
                }
                // The windows get a fresh clip state of their own, with an empty stack, an
                // identity matrix and absolute mouse coordinates.
                state.clipState.BeginOnGUI(current);
                GUIWindowsEnd(state, !modal);
                state.clipState.EndOnGUI(current);
                // Smallest depth first, which is the front. The last pointer is refreshed too, as
                // the repaint starts there.
                m_DepthFirst = SortGUIDepthList(m_DepthFirst, m_DepthCount, m_DepthLast);
                current.type = savedType;
            }

            if (frontToBack)
            {
                // Kept because a script that uses the event overwrites its type, while the checks
                // after the loop need the original one.
                const int32_t type = current.type;
                state.mouseUsed = m_EventUsedByGUI ? 1 : 0;
                // When a script without layout has used the event, neither the depth list nor the
                // windows receive it.
                if (!used)
                {
                    bool windowsDone = false;
                    size_t position = 1;
                    for (GUIDepthNode* node = m_DepthFirst; node != nullptr && !used; node = node->next, ++position)
                    {
                        // The windows take the event at the first script of depth 1 or more, at
                        // the last script if there is none, or at once when one is modal. With
                        // depths -1, 0 and 2, the first two scripts come before the windows, and
                        // windows and the third script share the last step.
                        const bool windowsNow = !windowsDone && (modal || position == m_DepthCount || node->depth >= 1);
                        if (windowsNow)
                        {
                            GUIWindowsBegin(state, true, !modal);
                            windowsDone = true;
                        }
                        used = GUIManagerRunScript(*node, 1, display);
                        if (windowsNow)
                            GUIWindowsEnd(state, !modal);
                    }
                }
                // A press that nothing used clears the keyboard focus.
                if (type == kGUIMouseDown && !used)
                    state.SetKeyboardControl(0);
                // Presses and releases add to the flag; other events leave it as it was, so a used
                // press still counts when a key event follows.
                if (type == kGUIMouseDown || type == kGUIMouseUp)
                    state.mouseUsed = (state.mouseUsed != 0 || used) ? 1 : 0;
            }
            else
            {
                // A repaint starts the record of mouse use afresh.
                state.mouseUsed = 0;
                m_EventUsedByGUI = false;
                GUIWindowsBegin(state, true, !modal);
                bool windowsDrawn = false;
                size_t position = 1;
                for (GUIDepthNode* node = m_DepthLast; node != nullptr; node = node->previous, ++position)
                {
                    (void)GUIManagerRunScript(*node, 1, display);
                    // Scripts of depth 1 or more paint below the windows, the others above them.
                    if (!windowsDrawn && (position == m_DepthCount || node->previous->depth < 1))
                    {
                        // With sorted depths 0, 1 and 3, the scripts of 3 and 1 paint, then the
                        // windows, then the script of 0. The position test comes first in the
                        // condition because the front node has no previous node to read.
                        state.clipState.BeginOnGUI(current);
                        GUIWindowsEnd(state, !modal);
                        state.clipState.EndOnGUI(current);
                        windowsDrawn = true;
                    }
                }
                // A modal window is painted after the scripts and other windows, so it covers
                // them.
                if (modal)
                {
                    state.clipState.BeginOnGUI(current);
                    GUIWindowsRepaintModal(state);
                    state.clipState.EndOnGUI(current);
                }
            }

            // Tab moves the focus when no script has used the key itself. A repaint does not get
            // here, as its direction stays 0.
            if (tabDirection != 0 && !used && m_DepthCount != 0)
            {
                dynamic_array<ControlIDList*> lists(kMemTempAlloc);
                // A focused window keeps the cycling within its own controls; without one, the
                // controls of the living scripts are joined from front to back.
                if (ControlIDList* focused = GUIWindowsFocusedIDList(state))
                    lists.push_back(focused);
                else
                    for (GUIDepthNode* node = m_DepthFirst; node != nullptr; node = node->next)
                        if (node->instanceID == 0 || FindRegisteredObject(node->instanceID) != nullptr)
                            lists.push_back(&node->getScriptGUIState(*node->behaviour));
                state.CycleKeyboardFocus(lists.data(), lists.size(), tabDirection == 1);
            }

            // Carried into the next input event, which starts from this value.
            m_EventUsedByGUI = state.mouseUsed != 0;
            if (m_EventUsedByGUI)
                GUIManagerSetMouseMoved();
        }
        // Hands the type back to the caller, which is how SendQueuedEvents learns that the event
        // was used.
        event.type = state.GetCurrentEvent().type;
    }
    (void)PopDisplayIndex();
}
