// The input manager's axes and buttons, its per-frame steps and its place in the player loop.
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Input/Tests/InputTestSupport.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"

// The alias gives these tests their own suite name while they use the shared fixture, whose member
// input is the manager under test.
typedef InputFixture InputManagerTest;

namespace
{
    // Reads one axis by index. GetAxis would pick the strongest axis of a name, and "Horizontal"
    // belongs to both axis 0 and axis 9.
    float AxisValue(InputManager& input, int index) { return input.GetAxes()[size_t(index)].value; }
}

TEST_F(InputManagerTest, TheClassIsThirteenInSlotOneAndStartsWithTheDefaults)
{
    EXPECT_EQ(FindTypeByPersistentID(13), TYPEOF(InputManager));
    EXPECT_STREQ(GetManagerSlotClassName(kInputManagerSlot), "InputManager");
    EXPECT_EQ(GetInputManagerPtr(), input);
    // A second manager beside the one in the slot, so its values come from creation and not from
    // the fixture.
    InputManager* fresh = CreateObjectOfType<InputManager>();
    EXPECT_EQ(fresh->GetAxes().size(), 18u) << "construction adds the default axes";
    EXPECT_TRUE(fresh->GetSimulateMouseWithTouches());
    EXPECT_FALSE(fresh->GetTextFieldInput());
    EXPECT_EQ(fresh->GetIMECompositionMode(), 0);
    DeleteEngineObject(fresh);
}

TEST_F(InputManagerTest, TheEighteenDefaultAxesInOrder)
{
    // Expected rows by index. Types are 0 for keys and buttons, 1 for mouse movement and 2 for
    // joystick axes; an empty key name stands for code 0, no key.
    const struct
    {
        const char* name;
        int32_t type;
        const char* positive;
        const char* altPositive;
    } kRows[] = {
        {"Horizontal", 0, "right", "d"}, {"Vertical", 0, "up", "w"}, {"Fire1", 0, "left ctrl", "mouse 0"},
        {"Fire2", 0, "left alt", "mouse 1"}, {"Fire3", 0, "left shift", "mouse 2"}, {"Jump", 0, "space", ""},
        {"Mouse X", 1, "", ""}, {"Mouse Y", 1, "", ""}, {"Mouse ScrollWheel", 1, "", ""},
        {"Horizontal", 2, "", ""}, {"Vertical", 2, "", ""}, {"Fire1", 0, "joystick button 0", ""},
        {"Fire2", 0, "joystick button 1", ""}, {"Fire3", 0, "joystick button 2", ""},
        {"Jump", 0, "joystick button 3", ""}, {"Submit", 0, "return", "joystick button 0"},
        {"Submit", 0, "enter", "space"}, {"Cancel", 0, "escape", "joystick button 1"},
    };
    // A reset after changes restores them.
    input->GetAxes().clear();
    // The list was emptied just before, so all 18 axes must come from this call.
    input->Reset();
    ASSERT_EQ(input->GetAxes().size(), 18u);
    for (size_t i = 0; i < 18; ++i)
    {
        const InputAxis& axis = input->GetAxes()[i];
        SCOPED_TRACE(std::to_string(i));
        EXPECT_EQ(std::string(axis.GetName().c_str()), kRows[i].name);
        EXPECT_EQ(axis.type, kRows[i].type);
        EXPECT_EQ(axis.positiveButton, StringToKeyCode(kRows[i].positive));
        EXPECT_EQ(axis.altPositiveButton, StringToKeyCode(kRows[i].altPositive));
    }
    const InputAxis& horizontal = input->GetAxes()[0];
    // Written as a number, 276 for "left", so this check does not depend on the name lookup used
    // for the rows above.
    EXPECT_EQ(horizontal.negativeButton, 276);
    EXPECT_EQ(horizontal.altNegativeButton, StringToKeyCode("a"));
    EXPECT_TRUE(horizontal.snap);
    EXPECT_EQ(horizontal.gravity, 3.0f);
    EXPECT_EQ(horizontal.sensitivity, 3.0f);
    // Index 10 is the joystick's "Vertical", which is inverted, unlike the joystick's "Horizontal"
    // at index 9.
    const InputAxis& joystickVertical = input->GetAxes()[10];
    EXPECT_TRUE(joystickVertical.invert);
    EXPECT_EQ(joystickVertical.axis, 1);
    EXPECT_EQ(joystickVertical.dead, 0.19f);
    // Axis 2 of a mouse axis is the vertical scroll, which "Mouse ScrollWheel" reads.
    EXPECT_EQ(input->GetAxes()[8].axis, 2);
    EXPECT_EQ(input->GetAxes()[5].gravity, 1000.0f);
}

TEST_F(InputManagerTest, HorizontalMovesAtItsSensitivityAndSnapsOnReversal)
{
    // With the sensitivity and gravity of 3, one frame moves the value by 3 * 0.1 = 0.3.
    const float dt = 0.1f;
    // One frame as the loop runs it: the axis update, then the end of the frame.
    auto runFrame = [&] {
        input->UpdateAxes(dt);
        input->EndFrame();
    };
    input->SetKeyState(StringToKeyCode("right"), true);
    for (int frame = 1; frame <= 3; ++frame)
    {
        runFrame();
        // The smoothed value climbs 0.3, 0.6, 0.9, while the raw value is 1 from the first frame
        // on.
        EXPECT_NEAR(input->GetAxis("Horizontal"), 0.3f * float(frame), 1e-5f);
        EXPECT_EQ(input->GetAxisRaw("Horizontal"), 1.0f);
    }
    // From 0.9 a single further step would reach 1.2; the extra frames show that the value stays
    // at the limit.
    for (int frame = 0; frame < 5; ++frame)
        runFrame();
    EXPECT_EQ(input->GetAxis("Horizontal"), 1.0f) << "clamped at 1";

    // Released: back toward 0 at the gravity, stopping there.
    input->SetKeyState(StringToKeyCode("right"), false);
    // One gravity step: 1 - 3 * 0.1 = 0.7.
    runFrame();
    EXPECT_NEAR(input->GetAxis("Horizontal"), 0.7f, 1e-5f);
    EXPECT_EQ(input->GetAxisRaw("Horizontal"), 0.0f);

    // Left while positive: snapped to 0 first, then moving negative.
    input->SetKeyState(StringToKeyCode("left"), true);
    // The value was 0.7. The reversal spends this frame on the snap to 0, and the step to -0.3
    // follows in the next frame, whereas the raw value turns to -1 at once.
    runFrame();
    EXPECT_EQ(input->GetAxis("Horizontal"), 0.0f);
    EXPECT_EQ(input->GetAxisRaw("Horizontal"), -1.0f);
    runFrame();
    EXPECT_NEAR(input->GetAxis("Horizontal"), -0.3f, 1e-5f);

    // Both held: the value stays, the raw value is 0.
    input->SetKeyState(StringToKeyCode("d"), true);
    // "d" is the alternative positive button and "left" is still held. The two directions cancel,
    // and gravity does not pull the value back while keys are held.
    runFrame();
    EXPECT_NEAR(input->GetAxis("Horizontal"), -0.3f, 1e-5f);
    EXPECT_EQ(input->GetAxisRaw("Horizontal"), 0.0f);

    // Nothing held: back to exactly 0.
    input->ResetInputAxes();
    // The reset released "left" and "d", so gravity acts alone. Its step of 0.3 is larger than the
    // 0.2 that remains, and the value has to stop at 0 rather than overshoot to 0.1.
    input->GetAxes()[0].value = -0.2f;
    runFrame();
    EXPECT_EQ(AxisValue(*input, 0), 0.0f);
}

TEST_F(InputManagerTest, JoystickAxesUseTheDeadZoneAndTheInversion)
{
    // Joystick 1's value reaches the any-joystick row, which the default axes read.
    input->SetJoystickAxis(1, 1, 0.5f);
    input->UpdateAxes(0.1f);
    // Beyond the dead zone the rest of the range is stretched to 0..1: (0.5 - 0.19) / (1 - 0.19)
    // is about 0.383, and the inversion makes it negative.
    EXPECT_NEAR(input->GetAxis("Vertical"), -(0.5f - 0.19f) / 0.81f, 1e-6f);
    EXPECT_EQ(input->GetAxisRaw("Vertical"), -(0.5f - 0.19f) / 0.81f) << "type-2 axes answer their value";
    // The field rawValue holds the inverted input before the dead zone, which differs from what
    // GetAxisRaw answers for a joystick axis.
    EXPECT_EQ(input->GetAxes()[10].rawValue, -0.5f);
    // A second frame does not invert twice.
    input->UpdateAxes(0.1f);
    // The inversion must start from the joystick table each time. Applied to the stored result, it
    // would flip the sign every frame.
    EXPECT_NEAR(input->GetAxis("Vertical"), -(0.5f - 0.19f) / 0.81f, 1e-6f);

    // Inputs for the axis without inversion: exactly at the dead zone gives 0, beyond 1 is
    // clamped, and -0.6 gives -(0.41 / 0.81), about -0.506.
    const struct
    {
        float value;
        float expected;
    } kCases[] = {
        {0.19f, 0.0f}, {0.1f, 0.0f}, {-0.19f, 0.0f}, {1.5f, 1.0f}, {-2.0f, -1.0f},
        {-0.6f, -((0.6f - 0.19f) / 0.81f)}, {1.0f, 1.0f},
    };
    for (const auto& c : kCases)
    {
        // Uses joystick axis 0, so the 0.5 still set on axis 1 of joystick 1 plays no part.
        input->SetJoystickAxis(3, 0, c.value);
        input->UpdateAxes(0.1f);
        EXPECT_NEAR(input->GetAxes()[9].value, c.expected, 1e-6f) << c.value;
    }
    // The strongest joystick wins row 0; rows and axes outside the table are ignored.
    input->SetJoystickAxis(2, 0, 0.3f);
    // The last case above left 1.0 on joystick 3. Row 0 must fall to -0.7, so it follows the
    // current values and is no lasting maximum. Magnitude decides, and the sign is kept.
    input->SetJoystickAxis(3, 0, -0.7f);
    input->SetJoystickAxis(17, 0, 1.0f);
    // Without a range check this write would land in the next row, at joystick 2 axis 0, and turn
    // the strongest value into 1.0.
    input->SetJoystickAxis(1, 28, 1.0f);
    input->SetJoystickAxis(-1, 0, 1.0f);
    input->UpdateAxes(0.1f);
    EXPECT_EQ(input->GetJoystickAxis(0, 0), -0.7f);
    EXPECT_EQ(input->GetJoystickAxis(17, 0), 0.0f);
}

TEST_F(InputManagerTest, GetAxisAnswersTheStrongestOfTheAxesOfThatName)
{
    // The values are set directly and no update follows, since an update would compute them anew
    // from the input.
    input->GetAxes()[0].value = 0.4f;
    input->GetAxes()[9].value = -0.6f;
    EXPECT_EQ(input->GetAxis("Horizontal"), -0.6f);
    input->GetAxes()[9].value = -0.4f;
    EXPECT_EQ(input->GetAxis("Horizontal"), 0.4f) << "among equal magnitudes the first axis wins";
    // Lookup by name is case-sensitive, so this is an unknown name just like "Nothing".
    EXPECT_EQ(input->GetAxis("horizontal"), 0.0f);
    EXPECT_EQ(input->GetAxis("Nothing"), 0.0f);
    EXPECT_FALSE(input->GetButton("Nothing"));
}

TEST_F(InputManagerTest, MouseAxesFollowTheMouseAndScrollDeltas)
{
    input->SetMouseDelta(2.0f, -4.0f);
    input->SetScrollDelta(5.0f, 1.5f);
    input->UpdateAxes(0.1f);
    // Deltas are multiplied by the sensitivity of 0.1 and not by the delta time: 2 gives 0.2, and
    // the vertical scroll of 1.5 gives 0.15.
    EXPECT_NEAR(input->GetAxis("Mouse X"), 0.2f, 1e-6f);
    EXPECT_NEAR(input->GetAxis("Mouse Y"), -0.4f, 1e-6f);
    EXPECT_NEAR(input->GetAxis("Mouse ScrollWheel"), 0.15f, 1e-6f);
    EXPECT_EQ(input->GetAxisRaw("Mouse X"), 0.2f) << "type-1 axes answer their value";
    input->GetAxes()[6].axis = 3;
    // No EndFrame has run in between, so the horizontal scroll of 5 is still there and gives 5 *
    // 0.1 = 0.5.
    input->UpdateAxes(0.1f);
    EXPECT_NEAR(input->GetAxis("Mouse X"), 0.5f, 1e-6f) << "axis 3 reads the horizontal scroll";
}

TEST_F(InputManagerTest, AKeyPressedAndReleasedWithinOneFrameCountsForThatFrame)
{
    const int32_t space = StringToKeyCode("space");
    input->SetKeyState(space, true);
    // The key is no longer held after this, but its down and up marks stay until EndFrame. That
    // keeps a tap shorter than a frame visible to the queries.
    input->SetKeyState(space, false);
    EXPECT_TRUE(input->GetButton("Jump"));
    EXPECT_TRUE(input->GetButtonDown("Jump"));
    EXPECT_TRUE(input->GetButtonUp("Jump"));
    EXPECT_TRUE(input->GetButtonDown("Submit")) << "the second Submit row has space as its alternative";

    // With both marks cleared and the key not held, all three queries turn false.
    input->EndFrame();
    EXPECT_FALSE(input->GetButton("Jump"));
    EXPECT_FALSE(input->GetButtonDown("Jump"));
    EXPECT_FALSE(input->GetButtonUp("Jump"));

    // Held over frames: down only in the first frame; a repeated down is not a new press.
    input->SetKeyState(space, true);
    input->EndFrame();
    // The key is already held, so this repeated change must not set the down mark again.
    input->SetKeyState(space, true);
    EXPECT_TRUE(input->GetButton("Jump"));
    EXPECT_FALSE(input->GetButtonDown("Jump"));
    // Button queries look at axes of every type, down and up at key axes only.
    input->GetAxes()[5].type = kAxisMouseMovement;
    // Both "Jump" axes, 5 and 14, change type, so no key axis of that name is left.
    input->GetAxes()[14].type = kAxisMouseMovement;
    // The release does set the up mark for space; the query below is false because of the axis
    // types.
    input->SetKeyState(space, false);
    EXPECT_FALSE(input->GetButtonUp("Jump"));
}

TEST_F(InputManagerTest, KeyCodesOutsideTheTableAreIgnored)
{
    // Just below the table, the first code behind it, and one far outside.
    for (int32_t code : {-1, 670, 100000})
    {
        input->SetKeyState(code, true);
        EXPECT_FALSE(input->GetKey(code));
        EXPECT_FALSE(input->GetKeyDown(code));
    }
    // An axis can carry any number as its button, for instance from edited data, so the query
    // itself has to check the range.
    input->GetAxes()[5].positiveButton = 5000;
    EXPECT_FALSE(input->GetButton("Jump"));
    input->SetKeyState(669, true);
    // Codes 668 and 669 share a word of the key set, so this also shows that one key sets a single
    // bit.
    EXPECT_TRUE(input->GetKeyDown(669));
    EXPECT_FALSE(input->GetKeyDown(668));
}

TEST_F(InputManagerTest, EndFrameKeepsHeldKeysAndPositionWhileResetClearsThemToo)
{
    input->SetKeyState(StringToKeyCode("a"), true);
    input->SetMousePosition(10.0f, 20.0f);
    input->SetMouseDelta(1.0f, 1.0f);
    input->SetScrollDelta(1.0f, 1.0f);
    input->AppendInputString("ab");
    input->SetJoystickAxis(1, 0, 0.5f);
    // Clears what belongs to one frame: the down mark, the deltas and the typed text.
    input->EndFrame();
    EXPECT_TRUE(input->GetKey(StringToKeyCode("a")));
    EXPECT_FALSE(input->GetKeyDown(StringToKeyCode("a")));
    EXPECT_EQ(input->GetMouseDeltaX(), 0.0f);
    EXPECT_EQ(input->GetScrollDeltaY(), 0.0f);
    EXPECT_TRUE(input->GetInputString().empty());
    EXPECT_EQ(input->GetMousePositionX(), 10.0f);

    input->UpdateAxes(0.1f);
    // Makes sure there is a value to clear; the zero checks after the reset would otherwise prove
    // nothing.
    ASSERT_NE(input->GetAxis("Horizontal"), 0.0f);
    input->CheckConsistency();
    EXPECT_FALSE(input->GetKey(StringToKeyCode("a")));
    EXPECT_EQ(input->GetAxis("Horizontal"), 0.0f);
    EXPECT_EQ(input->GetAxisRaw("Horizontal"), 0.0f);
    EXPECT_EQ(input->GetJoystickAxis(1, 0), 0.0f);
    // The mouse position survives this reset too.
    EXPECT_EQ(input->GetMousePositionY(), 20.0f);
}

TEST_F(InputManagerTest, QuitAndStopRequestsAreSetAndClearedTogether)
{
    // Neither request is set at the start, and one call changes both, so each getter is checked
    // after every step.
    EXPECT_FALSE(input->IsQuitRequested());
    EXPECT_FALSE(input->IsStopRequested());
    input->RequestQuitAndStop();
    EXPECT_TRUE(input->IsQuitRequested());
    EXPECT_TRUE(input->IsStopRequested());
    input->CancelQuitAndStop();
    EXPECT_FALSE(input->IsQuitRequested());
    EXPECT_FALSE(input->IsStopRequested());
}

namespace
{
    // Counts the runs of a step that belongs to another layer, to show whether the input wiring
    // leaves that step alone.
    int s_OtherOwnerRuns = 0;
    void OtherOwnerStep() { ++s_OtherOwnerRuns; }
    // Runs one installed step directly, without a whole player loop frame. The step must have a
    // function installed.
    void RunLoopService(PlayerLoopService service) { GetPlayerLoopServices().steps[int(service)].run(); }
}

TEST_F(InputManagerTest, TheLayerWiringOwnsTheInputStepsAndLeavesTheOthers)
{
    // A copy, because the installed record is shared by the whole process; it is put back at the
    // end of the test.
    const PlayerLoopServices saved = GetPlayerLoopServices();
    PlayerLoopServices previous;
    // RenderFrame is not an input step, so it can stand for a service that was installed before
    // the input layer.
    ASSERT_TRUE(RegisterPlayerLoopService(previous, PlayerLoopService::RenderFrame, "VeltoOther", &OtherOwnerStep));
    InstallPlayerLoopServices(previous);
    InstallInputLayer();
    InstallInputLayer();  // a second wiring keeps the same owner
    const PlayerLoopServices& services = GetPlayerLoopServices();
    for (PlayerLoopService service : {PlayerLoopService::UpdateInputManager, PlayerLoopService::InputEndFrame,
                                      PlayerLoopService::ResetInputAxes, PlayerLoopService::ClearInputEvents})
        EXPECT_STREQ(services.steps[int(service)].owner, "VeltoInput") << GetPlayerLoopServiceName(service);
    ASSERT_NE(services.getTextFieldInput, nullptr);
    s_OtherOwnerRuns = 0;
    // The step registered before the wiring must still reach its own function.
    RunLoopService(PlayerLoopService::RenderFrame);
    EXPECT_EQ(s_OtherOwnerRuns, 1);

    input->SetTextFieldInput(true);
    EXPECT_TRUE(services.getTextFieldInput());

    // The axis update reads the time manager's delta time: none here, so keys do not move axes.
    input->SetKeyState(StringToKeyCode("space"), true);
    input->SetMouseDelta(3.0f, 0.0f);
    RunLoopService(PlayerLoopService::UpdateInputManager);
    // The mouse axis moves without a delta time: 3 * 0.1 = 0.3.
    EXPECT_NEAR(input->GetAxis("Mouse X"), 0.3f, 1e-6f);
    RunLoopService(PlayerLoopService::InputEndFrame);
    // The end of the frame drops the down mark but not the held key; the axis reset further down
    // releases the key as well.
    EXPECT_FALSE(input->GetKeyDown(StringToKeyCode("space")));
    EXPECT_TRUE(input->GetKey(StringToKeyCode("space")));
    RunLoopService(PlayerLoopService::ResetInputAxes);
    EXPECT_FALSE(input->GetKey(StringToKeyCode("space")));

    InputEvent event;
    event.Init(0);
    GetInputEventQueue()->PushBack(event);
    RunLoopService(PlayerLoopService::ClearInputEvents);
    EXPECT_EQ(GetInputEventQueue()->Count(), 0u);
    // Still 1 from the direct call above, although four input steps have run since.
    EXPECT_EQ(s_OtherOwnerRuns, 1) << "the input steps run only the input layer's functions";

    // Without a manager the steps do nothing.
    SetManagerInSlot(kInputManagerSlot, nullptr);
    // The slot is empty now, so each step has to look the manager up when it runs and cope with
    // finding none.
    RunLoopService(PlayerLoopService::UpdateInputManager);
    EXPECT_FALSE(services.getTextFieldInput());
    // The fixture's manager goes back into its slot, and the saved services are installed again
    // for the tests that follow.
    SetManagerInSlot(kInputManagerSlot, input);
    InstallPlayerLoopServices(saved);
}

namespace
{
    // What the behaviours' update saw in one frame: the press of "Jump" and the mouse axis.
    struct FrameObservation
    {
        bool jumpDown = false;
        float mouseX = 0;
    };
    // Shared through a function because the update step is a plain function pointer and cannot
    // capture the test's variables.
    std::vector<FrameObservation>& Observations()
    {
        static std::vector<FrameObservation> observations;
        return observations;
    }
    // The behaviours' update of the frame: what scripts would see, then a text field takes focus.
    void ObserveBehaviourUpdate()
    {
        InputManager& input = GetInputManager();
        // Recorded before the focus changes, so the entry shows the input as the loop prepared it
        // for this frame.
        Observations().push_back({input.GetButtonDown("Jump"), input.GetAxis("Mouse X")});
        input.SetTextFieldInput(true);
        InputEvent event;
        event.Init(0);
        // Leaves an event in the queue for the loop to clear before the frame ends.
        GetInputEventQueue()->PushBack(event);
    }
}

TEST_F(InputManagerTest, APlayerLoopFrameRunsTheInputSteps)
{
    // The loop's callbacks and services are both global, so both are saved before the test
    // replaces them.
    const PlayerLoopCallbacks savedCallbacks = GetPlayerLoopCallbacks();
    const PlayerLoopServices savedServices = GetPlayerLoopServices();
    PlayerLoopServices services;
    services.steps[int(PlayerLoopService::RunBehaviourUpdate)] = {"test double", &ObserveBehaviourUpdate};
    // This record goes in before the input layer, which adds its steps to the installed services.
    // Installed afterwards, it would replace those steps.
    InstallPlayerLoopServices(services);
    InstallPlayerLoopLayer();
    InstallInputLayer();
    // The list is static and would keep entries from an earlier run of this test in the same
    // process.
    Observations().clear();

    const int32_t space = StringToKeyCode("space");
    input->SetKeyState(space, true);
    input->SetMouseDelta(3.0f, 0.0f);
    // One whole frame: the axis update, the observed behaviour update, then the clearing of events
    // and of the per-frame input.
    PlayerLoop();
    // Stops the test if the update did not run exactly once, as the lines below read the first
    // entry.
    ASSERT_EQ(Observations().size(), 1u);
    EXPECT_TRUE(Observations()[0].jumpDown);
    EXPECT_NEAR(Observations()[0].mouseX, 0.3f, 1e-6f) << "the axes were updated before the behaviours";
    EXPECT_EQ(GetInputEventQueue()->Count(), 0u) << "GUIClearEvents";
    EXPECT_EQ(input->GetMouseDeltaX(), 0.0f) << "InputEndFrame";
    EXPECT_FALSE(input->GetKey(space)) << "the text field took focus during the frame: the input was reset";

    // Focused from the frame's start: held keys stay.
    input->SetKeyState(space, true);
    // The text field still has focus from the first frame. The second frame sees no change from
    // unfocused to focused, so the held key is not reset, and the normal end of the frame clears
    // its down mark.
    PlayerLoop();
    EXPECT_TRUE(input->GetKey(space));
    EXPECT_FALSE(input->GetKeyDown(space));

    // The getter returns a reference to the global callbacks, so assigning through it restores
    // them in place.
    GetPlayerLoopCallbacks() = savedCallbacks;
    InstallPlayerLoopServices(savedServices);
    ReleasePlayerLoopBuffers();
}
