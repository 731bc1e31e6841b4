// The GUI's event dispatch over real script behaviours: the script list a script joins when enabled
// (and the log line without the module), the target displays, the layout pass and the depth order of
// input and repaint, the keyboard control a stray click clears, the player-loop step over the input
// queue, the locked cursor, Tab navigation and what a using script stops, and OnGUI's exceptions.
#include <gtest/gtest.h>

#include <algorithm>

#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/IMGUI/Tests/GUIDispatchFixture.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

using GUICallList = std::vector<std::string>;

TEST_F(GUIDispatchTest, TheModuleIsPublishedWithItsStepAndRepaintHookAndAnEnabledScriptJoinsTheList)
{
    // Starting the module publishes its interface and sets two player-loop hooks, and SetUp has
    // already done that by this point.
    EXPECT_NE(nullptr, GetIIMGUI());
    EXPECT_EQ(&GUIManager::SendQueuedEvents, GetPlayerLoopCallbacks().steps[55]);
    EXPECT_EQ(&GUIManager::RepaintDisplay, GetPlayerLoopCallbacks().renderDisplayGUI);

    ScriptLogCapture log;
    // The mask has one bit for a display: 0x6 is binary 110, so this script belongs to displays 1
    // and 2.
    GUIDispatchPlan a{"A"};
    ::MonoBehaviour* behaviour = AddGUIScript(a, true, 0x6);
    EXPECT_EQ(1u, GetGUIManager().GetScriptCount());
    EXPECT_EQ(0x6, behaviour->GetGUITargetDisplayMask());
    EXPECT_FALSE(log.Contains("IMGUI module is stripped"));
    // Disabling takes the script off the list at once, without its object being destroyed.
    behaviour->SetEnabled(false);
    EXPECT_EQ(0u, GetGUIManager().GetScriptCount());

    // A failing or absent target attribute means display 0.
    Managed().targetAttributeThrows = true;
    // The double would answer 0x6, but it throws first, so the mask falls back to 1, the bit of
    // display 0.
    GUIDispatchPlan b{"B"};
    EXPECT_EQ(1, AddGUIScript(b, true, 0x6)->GetGUITargetDisplayMask());
    Managed().targetAttributeThrows = false;
    GUIDispatchPlan c{"C"};
    // An answer of -1 stands for a target without the attribute. It has all bits set, so used as
    // it is it would put the script on every display; the expected mask is 1.
    EXPECT_EQ(1, AddGUIScript(c, true, -1)->GetGUITargetDisplayMask());
}

TEST_F(GUIDispatchTest, TheClassTableFindsTheManagedMethodsTheModuleCalls)
{
    // Reads the copy taken in SetUp, since the live table holds the doubles, which would be
    // non-null even if the lookup of the real methods had failed.
    const IMGUIScriptingClasses& table = FilledIMGUITable();
    // Classes and methods have different pointer types; keeping them as const void* lets one loop
    // check both and name the missing entry on failure.
    const struct
    {
        const char* name;
        const void* found;
    } members[] = {
        {"Event.Internal_MakeMasterEventCurrent", table.event_Internal_MakeMasterEventCurrent},
        {"GUI.CallWindowDelegate", table.gui_CallWindowDelegate},
        {"GUISkin", table.guiSkin},
        {"GUIStyle", table.guiStyle},
        {"GUITargetAttribute.GetGUITargetAttrValue", table.guiTargetAttribute_GetGUITargetAttrValue},
        {"GUIUtility.EndGUIFromException", table.guiUtility_EndGUIFromException},
        {"GUIUtility.BeginGUI", table.guiUtility_BeginGUI},
        {"GUIUtility.EndGUI", table.guiUtility_EndGUI},
        {"GUIUtility.RemoveCapture", table.guiUtility_RemoveCapture},
        {"GUIUtility.TakeCapture", table.guiUtility_TakeCapture},
    };
    for (const auto& member : members)
        EXPECT_NE(nullptr, member.found) << member.name;
    EXPECT_EQ(table.guiStyle, GetIIMGUI()->GetGUIStyleClass());
}

TEST_F(GUIDispatchTest, WithoutTheModuleAScriptWithOnGUIIsOnlyLogged)
{
    // SetUp has started the module, so it is stopped here before the script is added; the log line
    // is posted when a script with OnGUI is enabled and finds no module.
    IMGUIModuleCleanup();
    EXPECT_EQ(nullptr, GetIIMGUI());
    EXPECT_EQ(nullptr, GetPlayerLoopCallbacks().renderDisplayGUI);
    ScriptLogCapture log;
    GUIDispatchPlan a{"A"};
    ::MonoBehaviour* behaviour = AddGUIScript(a);
    EXPECT_EQ(1, log.Count("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n"));
    // Calling the script's GUI entry directly also does nothing: it answers 0 and OnGUI is not
    // run.
    EXPECT_EQ(0, behaviour->DoGUI(1, 0, 0));
    EXPECT_TRUE(Calls().empty());
    // Started again so that TearDown finds a running module to clean up, as it does after the
    // other tests.
    IMGUIModuleInitialize();
}

TEST_F(GUIDispatchTest, WithoutScriptsTheEventIsCopiedAndComesBackUnchanged)
{
    // Display 3 and x = 7 differ from the fixture's defaults of 0 and 20, so a state that was left
    // alone or filled for the wrong display would show.
    InputEvent event = Event(kGUIMouseDown, 3);
    event.mousePositionX = 7;
    EXPECT_EQ(kGUIMouseDown, Dispatch(event));
    EXPECT_FALSE(GetGUIManager().GetEventUsedByGUI());
    EXPECT_EQ(7.f, GetGUIState(3).GetCurrentEvent().mousePositionX);
    // One call with display 3: the master event is made current even when no script is there to
    // receive it.
    EXPECT_EQ(std::vector<int32_t>{3}, Managed().masterEventDisplays);
    EXPECT_EQ(0, CurrentDisplayIndex());  // popped again
}

TEST_F(GUIDispatchTest, AScriptRunsOnlyForTheDisplaysOfItsMask)
{
    // Mask 0x2 is bit 1, so display 1 alone runs the scripts. P has no automatic layout and gets
    // the mouse down (0) straight away. L then gets a layout call (8) followed by the mouse down,
    // although it was added first.
    GUIDispatchPlan layout{"L"};
    GUIDispatchPlan plain{"P"};
    AddGUIScript(layout, true, 0x2);
    AddGUIScript(plain, false, 0x2);
    struct Case
    {
        int32_t display;
        GUICallList calls;
    };
    const Case cases[] = {
        {0, {}},
        {1, {"P:0", "L:8", "L:0"}},
        {2, {}},
    };
    for (const Case& c : cases)
    {
        Calls().clear();
        Dispatch(Event(kGUIMouseDown, c.display));
        EXPECT_EQ(c.calls, Calls()) << "display " << c.display;
    }
}

TEST_F(GUIDispatchTest, InputGoesInDepthOrderAndRepaintTheOtherWay)
{
    // Equal depths keep the layout order; a lower depth comes first for input.
    GUIDispatchPlan a{"A"}, b{"B"}, c{"C"};
    AddGUIScript(a);
    AddGUIScript(b);
    AddGUIScript(c);
    // Set after the scripts were added, which works because the fixture keeps a pointer to the
    // plan. The script hands the depth over in its next OnGUI call.
    c.depth = 0;

    Dispatch(Event(kGUIMouseDown));
    // The layout pass runs in list order and picks up the depths A = 1, B = 1, C = 0. Sorting
    // gives C, A, B for the mouse down.
    EXPECT_EQ((GUICallList{"A:8", "B:8", "C:8", "C:0", "A:0", "B:0"}), Calls());
    Calls().clear();
    Dispatch(Event(kGUIRepaint));
    // Repaint walks the same sorted list from its end, B, A, C, so the script that is first to get
    // input is drawn last, on top of the others.
    EXPECT_EQ((GUICallList{"A:8", "B:8", "C:8", "B:7", "A:7", "C:7"}), Calls());
    EXPECT_FALSE(GetGUIManager().GetEventUsedByGUI());

    // Once a script uses the event the later ones do not see it; the type comes back used.
    Calls().clear();
    // C has the lower depth and still sees the mouse down; A then uses it, and B gets its layout
    // call but no event.
    a.useType = kGUIMouseDown;
    EXPECT_EQ(kGUIUsed, Dispatch(Event(kGUIMouseDown)));
    EXPECT_EQ((GUICallList{"A:8", "B:8", "C:8", "C:0", "A:0"}), Calls());
    EXPECT_TRUE(GetGUIManager().GetEventUsedByGUI());
    // The count covers the three dispatches so far, one of which ended in a used event.
    EXPECT_EQ(1, Managed().mouseMoved);
    // BeginGUI gets skin mode 0, the script's id and the layout flag; EndGUI the layout flag.
    ASSERT_FALSE(Managed().frames.empty());
    EXPECT_EQ("End(1)", Managed().frames.back());
}

TEST_F(GUIDispatchTest, AMouseDownNobodyUsesClearsTheKeyboardControl)
{
    GUIDispatchPlan a{"A"};
    AddGUIScript(a);
    struct Case
    {
        int32_t type;
        int32_t useType;
        int32_t keyboardAfter;
    };
    const Case cases[] = {
        {kGUIMouseDown, -1, 0},
        {kGUIMouseDown, kGUIMouseDown, 5},
        {kGUIMouseUp, -1, 5},
        {kGUIRepaint, -1, 5},
    };
    for (const Case& c : cases)
    {
        // Set again for each case, since a case that clears the control would make the next one
        // start from 0.
        GetGUIManager().GetKeyboardState(0).keyboardControl = 5;
        // The four cases separate the two conditions: an unused mouse down clears the control,
        // while a used one, a mouse up and a repaint leave the 5 in place.
        a.useType = c.useType;
        Dispatch(Event(c.type));
        EXPECT_EQ(c.keyboardAfter, GetGUIManager().GetKeyboardState(0).keyboardControl) << "type " << c.type << " used " << c.useType;
    }
}

TEST_F(GUIDispatchTest, TheQueuedEventsStepSkipsMouseMovesAndRemovesOnlyUsedEvents)
{
    GUIDispatchPlan a{"A"};
    a.useType = kGUIMouseDown;
    AddGUIScript(a);
    InputEventQueue& queue = *GetInputEventQueue();
    // A uses the mouse down alone. The mouse move is to be skipped without reaching OnGUI, and the
    // key down and mouse up are sent but remain unused.
    const int32_t types[] = {kGUIMouseMove, kGUIMouseDown, kGUIKeyDown, kGUIMouseUp};
    for (int32_t type : types)
        queue.PushBack(Event(type));
    // The script's default mask is display 0, so nobody receives this event; it is there to show
    // that the last event is kept for its display all the same.
    InputEvent onDisplay2 = Event(kGUIMouseDrag, 2);
    onDisplay2.mousePositionX = 99;
    queue.PushBack(onDisplay2);

    GUIManager::SendQueuedEvents();
    // A mouse move would be recorded as "A:2", so no entry may contain ":2".
    for (const std::string& call : Calls())
        EXPECT_EQ(std::string::npos, call.find(":2")) << call;
    // Five events were queued and the used mouse down is removed, which leaves four in their
    // original order. The skipped mouse move stays in the queue too.
    ASSERT_EQ(4u, queue.Count());
    EXPECT_EQ(kGUIMouseMove, queue.At(0).type);
    EXPECT_EQ(kGUIKeyDown, queue.At(1).type);
    EXPECT_EQ(kGUIMouseUp, queue.At(2).type);
    // The newest event of a display is what its repaint is built from.
    EXPECT_EQ(99.f, GetGUIManager().GetLastEvent(2).mousePositionX);
    // Display 2's drag was queued later, but last events are kept by display, so display 0 still
    // has its mouse up.
    EXPECT_EQ(kGUIMouseUp, GetGUIManager().GetLastEvent(0).type);

    Calls().clear();
    GUIManager::RepaintDisplay(2);
    EXPECT_TRUE(Calls().empty());  // display 2 is not in the script's mask
    GUIManager::RepaintDisplay(0);
    EXPECT_EQ((GUICallList{"A:8", "A:7"}), Calls());
}

TEST_F(GUIDispatchTest, ALockedCursorPutsTheMouseFarAway)
{
    // A screen manager of a fixed size is enough here, because the test needs it for the cursor
    // lock mode.
    class LockScreen : public ScreenManager
    {
    public:
        int GetWidth() const override { return 640; }
        int GetHeight() const override { return 480; }
    };
    InitializeScreenManager(new LockScreen());
    GUIDispatchPlan a{"A"};
    AddGUIScript(a);
    Dispatch(Event(kGUIMouseDown));
    // The first dispatch shows the event's own position, so the change after the lock can be put
    // down to the lock mode.
    EXPECT_EQ(20.f, a.seenX);
    GetScreenManager().SetCursorLockMode(1);
    Dispatch(Event(kGUIMouseDown));
    // A position this far outside the screen lies in no control, so nothing reacts to a mouse that
    // is locked.
    EXPECT_EQ(-10000.f, a.seenX);
    EXPECT_EQ(-10000.f, a.seenY);
    ReleaseScreenManager();
}

namespace
{
    // Tab arrives as a key down with character 9, the ASCII tab, and bit 0 of the modifiers marks
    // shift.
    InputEvent GUIDispatchTab(bool shift)
    {
        InputEvent event;
        event.Init(0);
        event.type = kGUIKeyDown;
        event.character = 9;
        event.modifiers = shift ? 1 : 0;
        return event;
    }
}

TEST_F(GUIDispatchTest, TabAndShiftTabMoveTheFocusAcrossScriptsAndWrap)
{
    GUIDispatchPlan a{"A", {{10, 1}, {11, 2}, {12, 1}}};
    GUIDispatchPlan b{"B", {{20, 1}, {21, 1}}};
    AddGUIScript(a);
    AddGUIScript(b);
    // A layout event makes both scripts ask for their control ids, which the cases below need as
    // expected values.
    Dispatch(Event(kGUILayout));
    // Copied out, because the plans' id lists are emptied and refilled by each OnGUI call in the
    // loop. a.ids[1] is left out: its focus type 2 is passive, so Tab must not stop there.
    const int32_t a0 = a.ids[0], a2 = a.ids[2], b0 = b.ids[0], b1 = b.ids[1];
    // A reference to the live state: writing it sets where the focus starts, and after the
    // dispatch it shows where Tab moved it.
    int32_t& focus = GetGUIManager().GetKeyboardState(0).keyboardControl;

    struct Case
    {
        int32_t from;
        bool shift;
        int32_t to;
    };
    const Case cases[] = {
        {0, false, a0},   // nothing focused: the first focusable control of the first script
        {a0, false, a2},  // the passive control is skipped
        {a2, false, b0},
        {b1, false, a0},  // wraps
        {b0, true, a2},   // from the last script's first control to the previous script's last
        {a0, true, b1},   // from the first script it wraps to the last
        {0, true, b1},
    };
    for (const Case& c : cases)
    {
        // Each case sets its own start, so the cases do not depend on each other's result. Neither
        // script uses the key, which leaves it to the focus navigation.
        focus = c.from;
        Dispatch(GUIDispatchTab(c.shift));
        EXPECT_EQ(c.to, focus) << "from " << c.from << (c.shift ? " shift" : "");
    }
}

TEST_F(GUIDispatchTest, AScriptWithoutLayoutThatUsesTheEventStopsTheOthersAndTab)
{
    GUIDispatchPlan plain{"P"};
    GUIDispatchPlan later{"Q"};
    GUIDispatchPlan layout{"L", {{10, 1}}};
    AddGUIScript(plain, false);
    AddGUIScript(later, false);
    AddGUIScript(layout);
    plain.useType = kGUIKeyDown;
    EXPECT_EQ(kGUIUsed, Dispatch(GUIDispatchTab(false)));
    // P runs before the layout scripts and uses the key down (4). Q is skipped, and L still gets
    // its layout call (8) but not the key.
    EXPECT_EQ((GUICallList{"P:4", "L:8"}), Calls());
    // The Tab was used up by P, so the focus does not move, although L has a focusable control.
    EXPECT_EQ(0, GetGUIManager().GetKeyboardState(0).keyboardControl);

    Calls().clear();
    // With nobody using the key, the same Tab reaches all three scripts and then moves the focus
    // from nothing to L's one control.
    plain.useType = -1;
    Dispatch(GUIDispatchTab(false));
    EXPECT_EQ((GUICallList{"P:4", "Q:4", "L:8", "L:4"}), Calls());
    EXPECT_EQ(layout.ids[0], GetGUIManager().GetKeyboardState(0).keyboardControl);
}

TEST_F(GUIDispatchTest, AnExceptionTheGUITakesBackIsNotLoggedAnyOtherIsAndTheStateIsResetEitherWay)
{
    GUIDispatchPlan exits{"X"};
    exits.raise = GUIDispatchPlan::kThrowExitGUI;
    exits.pushClipBeforeThrow = true;
    // OnGUI marks the event used before it throws, so this script leaves both a used event and an
    // exception, and the use has to survive.
    exits.useType = kGUIMouseDown;
    GUIDispatchPlan fails{"F"};
    fails.raise = GUIDispatchPlan::kThrowScriptError;
    // Both throwing scripts leave a clip pushed, so the reset is checked for a taken-back
    // exception and for a logged one.
    fails.pushClipBeforeThrow = true;
    GUIDispatchPlan after{"A"};
    ::MonoBehaviour* exitsScript = AddGUIScript(exits, false);
    ::MonoBehaviour* failsScript = AddGUIScript(fails, false);
    AddGUIScript(after, false);

    struct Case
    {
        ::MonoBehaviour* enabled;
        bool logged;
        int32_t type;  // a taken-back exit keeps the use; a failing script has not used the event
        GUICallList calls;
    };
    // In the first case the list is X, A, and X uses the event, so A is not called. In the second
    // X is disabled, A gets the unused event and then F fails.
    const Case cases[] = {
        {exitsScript, false, kGUIUsed, {"X:0"}},
        {failsScript, true, kGUIMouseDown, {"A:0", "F:0"}},  // enabled again: F joins the list's end
    };
    for (const Case& c : cases)
    {
        exitsScript->SetEnabled(c.enabled == exitsScript);
        failsScript->SetEnabled(c.enabled == failsScript);
        Calls().clear();
        Managed().frames.clear();
        std::vector<LogEntryRecord> entries;
        {
            // The capture lives for the dispatch alone, so the usual log handler is back before
            // the results are checked.
            GUIDispatchLogCapture log(entries);
            EXPECT_EQ(c.type, Dispatch(Event(kGUIMouseDown)));
        }
        EXPECT_EQ(c.calls, Calls());
        bool logged = false;
        // Searches by message text, as other entries may be posted during the dispatch. A matching
        // entry has to carry the id of the script that threw.
        for (const LogEntryRecord& entry : entries)
            if (entry.message.find("the script's OnGUI failed") != std::string::npos)
            {
                logged = true;
                EXPECT_EQ(c.enabled->GetInstanceID(), entry.instanceID);
            }
        EXPECT_EQ(c.logged, logged);
        // Clip stack, depth and id list are back to their empty values, so nothing a failing
        // script left behind reaches the next one.
        EXPECT_EQ(0u, GetGUIState(0).clipState.GetClipCount());
        EXPECT_EQ(0, GetGUIState(0).guiDepth);
        EXPECT_EQ(nullptr, GetGUIState(0).currentIDList);
        // Frames are cleared for each case and one script throws in it, so the exception is
        // offered to EndGUIFromException once, whether or not it is taken back.
        EXPECT_EQ(1, std::count(Managed().frames.begin(), Managed().frames.end(), "FromException"));
    }
}

TEST_F(GUIDispatchTest, NoOnGUIRunsWhileTheDomainGoesAway)
{
    GUIDispatchPlan a{"A"};
    AddGUIScript(a);
    // The script stays enabled and on the list; the callback alone has to stop the dispatch from
    // running managed code.
    GetGlobalCallbacks().onBeforeDomainUnload.Invoke();
    Dispatch(Event(kGUIMouseDown));
    EXPECT_TRUE(Calls().empty());
    // After the reload the same script runs again without being enabled anew: first its layout
    // call, then the mouse down.
    GetGlobalCallbacks().onDomainReloaded.Invoke();
    Dispatch(Event(kGUIMouseDown));
    EXPECT_EQ((GUICallList{"A:8", "A:0"}), Calls());
}

TEST(GUIDepthListTest, SortingIsByAscendingDepthAndKeepsTheOrderOfEqualDepths)
{
    struct Case
    {
        std::vector<int32_t> depths;
        std::vector<int32_t> order;  // the input positions, sorted
    };
    // In the third case depth 0 is at positions 3 and 6, depth 1 at 1 and 4, and depth 3 at 0, 2
    // and 5. Listing the groups by depth gives 3, 6, 1, 4, 0, 2, 5, with each group in its input
    // order.
    const Case cases[] = {
        {{}, {}},
        {{5}, {0}},
        {{3, 1, 3, 0, 1, 3, 0}, {3, 6, 1, 4, 0, 2, 5}},
        {{1, 1, 1, 1}, {0, 1, 2, 3}},
        {{-2, 4, -2, 9, 4}, {0, 2, 1, 4, 3}},
    };
    for (const Case& c : cases)
    {
        // Sized before the links are made, because the nodes point at each other inside the vector
        // and growing it would break the pointers.
        std::vector<GUIDepthNode> nodes(c.depths.size());
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            // Links the nodes in input order, with null at both ends, and stores the position as
            // instanceID so the result can be read as a list of positions.
            nodes[i] = GUIDepthNode{i > 0 ? &nodes[i - 1] : nullptr, i + 1 < nodes.size() ? &nodes[i + 1] : nullptr, c.depths[i],
                                    int32_t(i), nullptr, nullptr, nullptr};
        }
        GUIDepthNode* last = nullptr;
        // An empty list is passed as a null head with length 0, and both ends must then come back
        // null.
        GUIDepthNode* first = SortGUIDepthList(nodes.empty() ? nullptr : &nodes[0], nodes.size(), last);
        std::vector<int32_t> forward, backward;
        for (GUIDepthNode* node = first; node != nullptr; node = node->next)
            forward.push_back(node->instanceID);
        // The walk from the end follows the previous links and inserts at the front, so it can be
        // compared with the same order. A sort that relinked next alone would fail here.
        for (GUIDepthNode* node = last; node != nullptr; node = node->previous)
            backward.insert(backward.begin(), node->instanceID);
        EXPECT_EQ(c.order, forward);
        EXPECT_EQ(c.order, backward);
    }
}
