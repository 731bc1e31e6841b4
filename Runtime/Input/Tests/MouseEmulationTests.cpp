// The mouse derived from touch doubles, the input event queue and the cursor record.
#include <cfloat>
#include <vector>

#include "Runtime/Input/Cursor.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/Tests/InputTestSupport.h"

// The alias gives these tests their own suite name while they share the fixture's setup.
typedef InputFixture MouseEmulationTest;

namespace
{
    // Empties the queue, so the next call returns just the events queued since this one.
    std::vector<InputEvent> DrainQueue()
    {
        std::vector<InputEvent> events;
        InputEvent event;
        while (GetInputEventQueue()->PopEvent(event))
            events.push_back(event);
        return events;
    }
}

TEST_F(MouseEmulationTest, OneFingerDownAndUpPressesAndReleasesMouse0)
{
    s_ScreenHeight = 100;
    Touches() = {MakeTouch(0, 10, 30, kTouchBegan, 2)};
    // The argument becomes the displayIndex of the queued events, as the later call with 3 shows.
    input->EmulateMouseWithTouches(0);
    EXPECT_TRUE(input->GetKeyDown(kKeyMouse0));
    EXPECT_FALSE(input->GetKey(kKeyMouse0 + 1));
    EXPECT_EQ(input->GetMousePositionX(), 10.0f);
    // The manager keeps the touch's bottom-left origin, while the event below is flipped with the
    // screen height: 100 - 30 = 70.
    EXPECT_EQ(input->GetMousePositionY(), 30.0f);
    std::vector<InputEvent> events = DrainQueue();
    ASSERT_EQ(events.size(), 2u) << "the first position is a movement from (0, 0), then the press";
    EXPECT_EQ(events[0].type, kInputEventMouseMove);
    EXPECT_EQ(events[1].type, kInputEventMouseDown);
    EXPECT_EQ(events[1].button, 0);
    EXPECT_EQ(events[1].mousePositionX, 10.0f);
    EXPECT_EQ(events[1].mousePositionY, 70.0f) << "y counts from the top";
    EXPECT_EQ(events[1].pressure, 1.0f);
    // Taken from the touch's tapCount of 2.
    EXPECT_EQ(events[1].clickCount, 2);
    input->EndFrame();

    // Still down, not moving: nothing queued.
    Touches()[0].phase = kTouchStationary;
    input->EmulateMouseWithTouches(0);
    EXPECT_TRUE(DrainQueue().empty());
    input->EndFrame();

    Touches()[0].phase = kTouchEnded;
    input->EmulateMouseWithTouches(3);
    EXPECT_TRUE(input->GetKeyUp(kKeyMouse0));
    EXPECT_FALSE(input->GetKey(kKeyMouse0));
    events = DrainQueue();
    // Lifting the last finger queues two releases of button 0: the first at the finger's last
    // position, the second at FLT_MAX with no pressure.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, kInputEventMouseUp);
    EXPECT_EQ(events[0].button, 0);
    EXPECT_EQ(events[0].mousePositionY, 70.0f);
    EXPECT_EQ(events[0].clickCount, 1) << "no active touch: at least 1";
    EXPECT_EQ(events[0].displayIndex, 3);
    EXPECT_EQ(events[1].type, kInputEventMouseUp);
    EXPECT_EQ(events[1].button, 0);
    EXPECT_EQ(events[1].mousePositionX, FLT_MAX);
    EXPECT_EQ(events[1].mousePositionY, FLT_MAX);
    EXPECT_EQ(events[1].displayIndex, 3);
    EXPECT_EQ(events[1].pressure, 0.0f);
}

TEST_F(MouseEmulationTest, TwoMovingFingersDragWithButton1)
{
    Touches() = {MakeTouch(0, 10, 10, kTouchBegan), MakeTouch(1, 30, 10, kTouchBegan)};
    input->EmulateMouseWithTouches(0);
    EXPECT_TRUE(input->GetKey(kKeyMouse0));
    EXPECT_TRUE(input->GetKey(kKeyMouse0 + 1));
    EXPECT_FALSE(input->GetKey(kKeyMouse0 + 2));
    // The mouse sits at the mean of the touches: (10 + 30) / 2 = 20.
    EXPECT_EQ(input->GetMousePositionX(), 20.0f);
    std::vector<InputEvent> events = DrainQueue();
    // events[0] is the movement away from (0, 0); the presses follow in button order.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].type, kInputEventMouseDown);
    EXPECT_EQ(events[1].button, 0);
    EXPECT_EQ(events[2].type, kInputEventMouseDown);
    EXPECT_EQ(events[2].button, 1);

    // Taken by reference so that the edits reach the list the doubles read. Both fingers rise by
    // 4, so their mean does too, from 10 to 14.
    for (Touch& touch : Touches())
    {
        touch.phase = kTouchMoved;
        touch.positionY += 4;
    }
    input->EmulateMouseWithTouches(0);
    EXPECT_EQ(input->GetMouseDeltaY(), 4.0f);
    events = DrainQueue();
    // Two held buttons still give a single drag, which carries the higher button number.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, kInputEventMouseDrag);
    EXPECT_EQ(events[0].button, 1);
    // The event's delta keeps the sign of the mouse delta, although event positions count y from
    // the top.
    EXPECT_EQ(events[0].deltaY, 4.0f);

    // One finger lifts: button 1 is released, the remaining finger drags with button 0.
    Touches()[1].phase = kTouchEnded;
    Touches()[0].positionX += 2;
    // The ended touch is still in the list here: the full count stays 2 while the count without
    // ended touches drops to 1, and that difference releases button 1.
    input->EmulateMouseWithTouches(0);
    EXPECT_TRUE(input->GetKeyUp(kKeyMouse0 + 1));
    events = DrainQueue();
    // The drag is queued ahead of the release and already names button 0; the closing event at
    // FLT_MAX comes last.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, kInputEventMouseDrag);
    EXPECT_EQ(events[0].button, 0);
    EXPECT_EQ(events[1].type, kInputEventMouseUp);
    EXPECT_EQ(events[1].button, 1);
    EXPECT_EQ(events[2].mousePositionX, FLT_MAX);
}

TEST_F(MouseEmulationTest, ACancelledTouchPutsTheMouseAtTheLargestFloat)
{
    Touches() = {MakeTouch(0, 10, 10, kTouchMoved), MakeTouch(1, 50, 50, kTouchCanceled)};
    input->EmulateMouseWithTouches(0);
    // One cancelled touch overrides the mean, which would otherwise be 30 on both axes.
    EXPECT_EQ(input->GetMousePositionX(), FLT_MAX);
    EXPECT_EQ(input->GetMousePositionY(), FLT_MAX);

    // An indirect touch adds no position but counts in the mean's divisor.
    ResetMouseEmulationState();
    Touches() = {MakeTouch(0, 10, 10, kTouchMoved), MakeTouch(1, 50, 50, kTouchMoved)};
    Touches()[1].type = kTouchIndirect;
    input->EmulateMouseWithTouches(0);
    // The indirect touch's 50 is left out of the sum but the touch is still counted: 10 / 2 = 5.
    EXPECT_EQ(input->GetMousePositionX(), 5.0f);
    EXPECT_FALSE(input->GetKey(kKeyMouse0 + 1)) << "indirect touches press no button";

    // Without touches the position stays.
    Touches().clear();
    input->SetMouseDelta(0, 0);
    input->EmulateMouseWithTouches(0);
    EXPECT_EQ(input->GetMousePositionX(), 5.0f);
}

TEST_F(MouseEmulationTest, WithoutSimulationKeysStayButEventsAreQueued)
{
    input->SetSimulateMouseWithTouches(false);
    Touches() = {MakeTouch(0, 10, 10, kTouchBegan)};
    input->EmulateMouseWithTouches(0);
    EXPECT_FALSE(input->GetKey(kKeyMouse0));
    EXPECT_EQ(input->GetMousePositionX(), 10.0f);
    // The same movement and press as with simulation on; the setting holds back the key state, not
    // the position or the queue.
    EXPECT_EQ(DrainQueue().size(), 2u);
}

TEST(InputEventQueue, PopOnAnEmptyQueueLeavesTheEventAlone)
{
    InputEventQueue queue;
    InputEvent out;
    // The event gets values that differ from a fresh one, so a failed pop that wrote to it would
    // be noticed.
    out.Init(7);
    out.type = kInputEventMouseDrag;
    EXPECT_FALSE(queue.PopEvent(out));
    EXPECT_EQ(out.type, kInputEventMouseDrag);
    EXPECT_EQ(out.displayIndex, 7);
}

TEST(InputEventQueue, EventsKeepTheirOrderAcrossBlocksAndClearKeepsAtMostTwoBlocks)
{
    InputEventQueue queue;
    InputEvent event;
    for (int i = 0; i < 200; ++i)
    {
        event.Init(i % 3);
        event.clickCount = i;
        // One event object is reused for every push, so the null on odd turns must remove the name
        // set the turn before, and the queue must hold copies.
        event.SetCommandName(i % 2 == 0 ? "Copy" : nullptr);
        queue.PushBack(event);
    }
    EXPECT_EQ(queue.Count(), 200u);
    // With equal blocks filled in turn, 4 blocks for 200 events means 50 to 66 in each, so index
    // 130 lies beyond the first block.
    EXPECT_EQ(queue.GetBlockCount(), 4u);
    EXPECT_EQ(queue.At(130).clickCount, 130);
    EXPECT_STREQ(queue.At(130).commandName, "Copy");
    ASSERT_NE(queue.FindLastForDisplay(2), nullptr);
    // Displays repeat 0, 1, 2: events 199 and 198 belong to displays 1 and 0, which makes 197 the
    // last one for display 2.
    EXPECT_EQ(queue.FindLastForDisplay(2)->clickCount, 197);
    EXPECT_EQ(queue.FindLastForDisplay(5), nullptr);

    // Erasing closes the gap across block borders: index 1 now holds event 2 and the last index,
    // 198, holds event 199.
    queue.Erase(1);
    EXPECT_EQ(queue.Count(), 199u);
    EXPECT_EQ(queue.At(1).clickCount, 2);
    EXPECT_EQ(queue.At(198).clickCount, 199);
    InputEvent out;
    for (int expected : {0, 2, 3})
    {
        ASSERT_TRUE(queue.PopEvent(out));
        EXPECT_EQ(out.clickCount, expected);
    }
    // Event 3 has no name, while event 2 left "Copy" in the same object, so popping must clear the
    // old name as well.
    EXPECT_STREQ(out.commandName, nullptr);

    queue.Clear();
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_EQ(queue.GetBlockCount(), 2u);
    // Refills the queue after three pops and a Clear, to show that neither the old read position
    // nor old events in the kept blocks come through.
    for (int i = 0; i < 100; ++i)
    {
        event.clickCount = 1000 + i;
        queue.PushBack(event);
    }
    EXPECT_EQ(queue.At(0).clickCount, 1000);
    EXPECT_EQ(queue.At(99).clickCount, 1099);
    ASSERT_TRUE(queue.PopEvent(out));
    EXPECT_EQ(out.clickCount, 1000);
}

TEST(InputEventQueue, CopiesOwnTheirCommandName)
{
    InputEvent a;
    a.Init(0);
    a.SetCommandName("Paste");
    InputEvent b(a);
    a.SetCommandName("Cut");
    EXPECT_STREQ(b.commandName, "Paste");
    b = a;
    EXPECT_STREQ(b.commandName, "Cut");
    // Compares addresses, not text: equal names must still lie in separate buffers.
    EXPECT_NE(b.commandName, a.commandName);
    const InputEvent& self = b;
    // Self-assignment must keep the name; an operator that released its own buffer before copying
    // would lose "Cut".
    b = self;
    EXPECT_STREQ(b.commandName, "Cut");
    // Init on an event that holds a name drops it and resets the type.
    b.Init(2);
    EXPECT_EQ(b.commandName, nullptr);
    EXPECT_EQ(b.type, kInputEventIgnore);
    EXPECT_EQ(b.displayIndex, 2);
}

TEST(Cursor, TheDefaultCursorIsRequestedAndMadeCurrent)
{
    // The record is the process's: an earlier run of this test leaves its cursor in it.
    const CursorState before = GetCursorState() != nullptr ? *GetCursorState() : CursorState();
    SetDefaultCursor(0, 1.0f, 2.0f);
    // Even a call without a texture has to leave a record behind. The comparisons below work
    // because before is a copy; a pointer would compare the record with itself.
    ASSERT_NE(GetCursorState(), nullptr);
    EXPECT_EQ(GetCursorState()->current.textureInstanceID, before.current.textureInstanceID) << "without a texture nothing changes";
    EXPECT_EQ(GetCursorState()->current.hotSpotX, before.current.hotSpotX);
    EXPECT_EQ(GetCursorState()->requested.textureInstanceID, before.requested.textureInstanceID);
    EXPECT_EQ(GetCursorState()->changed, before.changed);
    SetDefaultCursor(-42, 3.0f, 4.0f);
    const CursorState& cursor = *GetCursorState();
    EXPECT_EQ(cursor.requested.textureInstanceID, -42);
    // The request becomes current within the same call, with no further step between.
    EXPECT_EQ(cursor.current.textureInstanceID, -42);
    EXPECT_EQ(cursor.current.mode, 0);
    EXPECT_EQ(cursor.current.hotSpotX, 3.0f);
    EXPECT_EQ(cursor.current.hotSpotY, 4.0f);
    EXPECT_TRUE(cursor.changed);
}
