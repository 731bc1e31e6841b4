// The per-display GUI state: control ids that stay with their controls from event to event, the
// keyboard control, named controls, the hot control's capture calls, the event-type filters controls
// see, the keyboard state a dispatch loads and saves, and the refusals of a display index outside the
// eight displays and of a full display stack.
#include <gtest/gtest.h>

#include "Modules/IMGUI/Tests/GUIDispatchFixture.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // One OnGUI's worth of control ids for the hints, on an event of the type.
    std::vector<int32_t> GUIStateAskIDs(GUIState& state, ControlIDList& list, int32_t type, std::initializer_list<int32_t> hints)
    {
        state.GetCurrentEvent().type = type;
        state.BeginOnGUI(list);
        std::vector<int32_t> ids;
        for (int32_t hint : hints)
            ids.push_back(state.GetControlID(hint, 2));
        state.EndOnGUI();
        return ids;
    }
}

TEST_F(GUIDispatchTest, ControlIDsStayWithTheirControlsFromEventToEvent)
{
    GUIState& state = GetGUIState(0);
    ControlIDList list(kMemDynamicArray);
    const std::vector<int32_t> first = GUIStateAskIDs(state, list, kGUILayout, {7, 7, 9});
    EXPECT_NE(first[0], first[1]);  // equal hints, two controls
    EXPECT_EQ(first, GUIStateAskIDs(state, list, kGUIMouseDown, {7, 7, 9}));
    // A control skipped on one event keeps its record: asking 7 then 9 reads past the second 7.
    EXPECT_EQ((std::vector<int32_t>{first[0], first[2]}), GUIStateAskIDs(state, list, kGUIRepaint, {7, 9}));
    EXPECT_EQ(first, GUIStateAskIDs(state, list, kGUILayout, {7, 7, 9}));
    EXPECT_EQ(3u, list.records.size());
    // A used event hands out -1 and adds nothing; outside OnGUI every id is new.
    EXPECT_EQ((std::vector<int32_t>{-1, -1}), GUIStateAskIDs(state, list, kGUIUsed, {7, 5}));
    EXPECT_EQ(3u, list.records.size());
    const int32_t loose = state.GetControlID(7, 2);
    EXPECT_EQ(loose + 1, state.GetControlID(7, 2));
}

TEST_F(GUIDispatchTest, TheKeyboardControlNamedControlsAndTheHotControl)
{
    GUIState& state = GetGUIState(0);
    state.SetKeyboardControl(-1);
    EXPECT_EQ(0, state.GetKeyboardControl());
    GetGUIManager().GetKeyboardState(1).keyboardControl = -1;
    {
        DisplayKeyboardStateScope scope(GetGUIManager().GetKeyboardState(1), GetGUIState(1));
        EXPECT_EQ(0, GetGUIState(1).GetKeyboardControl());
    }

    // A pending name goes to the next control, outside any window; a name moves with its control.
    ControlIDList list(kMemDynamicArray);
    state.GetCurrentEvent().type = kGUIRepaint;
    state.BeginOnGUI(list);
    state.SetNextControlName("first");
    const int32_t id = state.GetControlID(3, 1);
    state.EndOnGUI();
    ASSERT_EQ(1u, state.namedControls.count("first"));
    EXPECT_EQ(id, state.namedControls["first"].id);
    EXPECT_EQ(-1, state.namedControls["first"].windowID);
    state.BeginOnGUI(list);
    state.SetNextControlName("renamed");
    EXPECT_EQ(id, state.GetControlID(3, 1));
    state.EndOnGUI();
    EXPECT_EQ(0u, state.namedControls.count("first"));
    EXPECT_EQ(id, state.namedControls["renamed"].id);

    state.SetHotControl(id);
    EXPECT_EQ(id, GetGUIState(5).GetHotControl());  // shared by all displays
    state.SetHotControl(0);
    EXPECT_EQ(1, Managed().takeCaptures);
    EXPECT_EQ(1, Managed().removeCaptures);
}

TEST_F(GUIDispatchTest, TheTypeAControlSeesFiltersByEnabledHotFocusAndTheClip)
{
    GUIState& state = GetGUIState(0);
    const int32_t control = 4, other = 8;
    struct Case
    {
        int32_t type;
        bool enabled;
        int32_t hot;
        int32_t focused;
        bool inside;
        int32_t seen;       // GetEventTypeForControl of the control
    };
    const Case cases[] = {
        // No hot control: the type without an id.
        {kGUIMouseDown, true, 0, 0, true, kGUIMouseDown},
        {kGUIMouseDown, true, 0, 0, false, kGUIIgnore},
        {kGUIContextClick, true, 0, 0, false, kGUIIgnore},
        {kGUIKeyDown, true, 0, 0, false, kGUIKeyDown},
        {kGUIMouseDown, false, 0, 0, true, kGUIIgnore},
        {kGUIDragUpdated, false, 0, 0, true, kGUIIgnore},
        {kGUIRepaint, false, 0, 0, false, kGUIRepaint},
        {kGUILayout, false, 0, 0, false, kGUILayout},
        {kGUIUsed, false, 0, 0, false, kGUIUsed},
        // A hot control: mouse types reach it outside the clip, others only inside.
        {kGUIMouseDrag, true, control, 0, false, kGUIMouseDrag},
        {kGUIMouseDrag, true, other, 0, false, kGUIIgnore},
        {kGUIMouseUp, true, other, 0, true, kGUIMouseUp},
        {kGUIMouseUp, false, control, 0, true, kGUIIgnore},
        // Keys and the wheel also reach the focused control.
        {kGUIKeyDown, true, other, control, false, kGUIKeyDown},
        {kGUIScrollWheel, true, other, 0, false, kGUIIgnore},
        {kGUIKeyUp, false, other, control, true, kGUIIgnore},
        {kGUIRepaint, false, other, 0, false, kGUIRepaint},
        {30, false, other, 0, false, 30},
    };
    for (const Case& c : cases)
    {
        InputEvent& event = state.GetCurrentEvent();
        event.Init(0);
        event.type = c.type;
        event.mousePositionX = c.inside ? 50.f : 500.f;
        event.mousePositionY = 50.f;
        state.clipState.BeginOnGUI(event);
        Vector2f scroll(0, 0);
        state.clipState.Push(event, Rectf(0, 0, 100, 100), scroll, Vector2f(0, 0), false);
        state.scope.enabled = c.enabled ? 1 : 0;
        state.shared->hotControl = c.hot;
        state.keyboardControl = c.focused;
        EXPECT_EQ(c.seen, GetEventTypeForControl(state, event, control))
            << "type " << c.type << (c.enabled ? " enabled" : " disabled") << " hot " << c.hot << " focused " << c.focused
            << (c.inside ? " inside" : " outside");
        state.clipState.Pop(event);
        state.clipState.EndOnGUI(event);
    }
    state.scope.enabled = 1;
    state.shared->hotControl = 0;
    state.keyboardControl = 0;
}

TEST_F(GUIDispatchTest, ADisplayIndexOutsideTheEightDisplaysReadsDisplayZeroAndIsLoggedOnce)
{
    std::vector<LogEntryRecord> entries;
    {
        GUIDispatchLogCapture log(entries);
        EXPECT_EQ(&GetGUIState(0), &GetGUIState(8));
        EXPECT_EQ(&GetGUIState(0), &GetGUIState(-1));
        EXPECT_EQ(&GetGUIState(0), &GetGUIState(1 << 30));
        InputEvent event = Event(kGUIMouseDown, 12);
        event.mousePositionX = 3;
        EXPECT_EQ(kGUIMouseDown, Dispatch(event));
        EXPECT_EQ(3.f, GetGUIState(0).GetCurrentEvent().mousePositionX);
    }
    EXPECT_EQ(1u, entries.size());
    EXPECT_EQ(&GetGUIState(7), &GetGUIState(7));
    EXPECT_NE(&GetGUIState(0), &GetGUIState(7));
}

TEST_F(GUIDispatchTest, TheDisplayStackRefusesThe129thEntry)
{
    std::vector<LogEntryRecord> entries;
    {
        GUIDispatchLogCapture log(entries);
        for (int i = 0; i < kGUIDisplayStackSize; ++i)
            ASSERT_TRUE(PushDisplayIndex(i % kGUIDisplayCount));
        EXPECT_FALSE(PushDisplayIndex(3));
        // A dispatch cannot push its display either: it is refused, the event untouched.
        GUIDispatchPlan a{"A"};
        AddGUIScript(a);
        EXPECT_EQ(kGUIMouseDown, Dispatch(Event(kGUIMouseDown)));
        EXPECT_TRUE(Calls().empty());
    }
    EXPECT_EQ(int((kGUIDisplayStackSize - 1) % kGUIDisplayCount), CurrentDisplayIndex());
    for (int i = 0; i < kGUIDisplayStackSize; ++i)
        (void)PopDisplayIndex();
    EXPECT_EQ(0, CurrentDisplayIndex());
    EXPECT_EQ(0, PopDisplayIndex());  // the empty stack stays empty
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(kLogModeError, entries[0].mode & kLogModeError);
}

TEST_F(GUIDispatchTest, TheKeyboardStateIsLoadedForADispatchAndSavedAfter)
{
    DisplayKeyboardState& keyboard = GetGUIManager().GetKeyboardState(2);
    GUIState& state = GetGUIState(2);
    keyboard.keyboardControl = 6;
    keyboard.showKeyboardControl = 0;
    keyboard.namedControls["kept"] = NamedControlEntry{6, -1};
    state.namedControls["outside"] = NamedControlEntry{1, -1};
    state.pixelsPerPoint = 2.f;
    {
        DisplayKeyboardStateScope scope(keyboard, state);
        EXPECT_EQ(6, state.keyboardControl);
        EXPECT_EQ(0, state.scope.showKeyboardControl);
        EXPECT_EQ(1u, state.namedControls.count("kept"));
        EXPECT_EQ(0u, state.namedControls.count("outside"));
        EXPECT_EQ(1.f, state.pixelsPerPoint);
        state.keyboardControl = 9;
        state.namedControls["added"] = NamedControlEntry{9, -1};
    }
    EXPECT_EQ(9, keyboard.keyboardControl);
    EXPECT_EQ(1u, keyboard.namedControls.count("added"));
    EXPECT_EQ(1u, state.namedControls.size());
    EXPECT_EQ(1u, state.namedControls.count("outside"));
}
