// The on-screen touch controls as script components: pointer events sent through the toolkit's
// event execution, touches and acceleration from the test world, frames stepped with set deltas.
#include <cmath>
#include <string>

#include "GameScripts/StandardAssets/Tests/StandardAssetsTestSupport.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/UI/EventSystem.h"
#include "ManagedApi/UI/InputModules.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"

namespace
{
    namespace ve = VeltoEngine;
    using ve::UI::EventTriggerType;

    // Creates controls by managed class name and reads back their positions and axes. Settings
    // that a control uses when it is enabled go between AddInactive and Enable; AddActive suits a
    // control that runs on its defaults.
    class TouchControlsTest : public StandardAssetsTest
    {
    protected:
        // A control on an inactive object, so that the test sets its fields before it is enabled.
        template <class T>
        T* AddInactive(const char* className, const char* objectName = "Control")
        {
            GameObject* object = NewGameObject(objectName, false);
            // The class is found by name in the script image with an empty namespace. T is not
            // checked against that name, so both must mean the same type for the cast below to
            // hold.
            managed::Class* klass = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", className);
            EXPECT_NE(nullptr, klass) << className;
            return static_cast<T*>(AddScript(object, klass)->GetInstance());
        }
        template <class T>
        T* AddActive(const char* className, const char* objectName = "Control")
        {
            T* control = AddInactive<T>(className, objectName);
            Enable(control);
            return control;
        }
        static void Enable(ve::MonoBehaviour* control) { NativeObjectOf(control)->SetActive(true); }
        static void MoveTo(ve::MonoBehaviour* control, ve::Vector3 position) { ve::Transform_set_position(ve::Component_get_transform(control), position); }
        static ve::Vector3 PositionOf(ve::MonoBehaviour* control) { return ve::Transform_get_position(ve::Component_get_transform(control)); }
        static float AxisValue(const char* name)
        {
            // Looks the axis up and reads the object itself, because the manager's GetAxis would
            // return the engine's value under the hardware backend and would register a missing
            // name under the touch backend. A missing axis yields NaN, which fails any later
            // comparison as well.
            VirtualAxis* axis = VirtualInputManager_FindAxis(Name(name));
            EXPECT_NE(nullptr, axis) << name;
            return axis != nullptr ? VirtualAxis_GetValue(axis) : NAN;
        }
        static ve::Touch TouchAt(float x, float y)
        {
            // Value initialisation zeroes the remaining fields, so a test states nothing but the
            // position.
            ve::Touch touch{};
            touch.m_Position = ve::Vector2{x, y};
            return touch;
        }
    };
}

TEST_F(TouchControlsTest, AxisButtonStepsOncePerEventAndButtonsShareTheirAxis)
{
    AxisButton* right = AddActive<AxisButton>("AxisButton");
    ASSERT_NE(nullptr, right->axis);
    // Written directly, not through Step, so the events act without any script pass running. The
    // handlers multiply this delta by the speed: 3 x 1/30 = 0.1.
    InputWorld().delta = 1.0f / 30.0f;
    SendPointer(right, EventTriggerType::PointerDown, {10.0f, 10.0f});
    EXPECT_NEAR(0.1f, AxisValue("Horizontal"), 1e-6f) << "a step of 3 x 1/30, not a jump to 1";
    SendPointer(right, EventTriggerType::PointerUp, {10.0f, 10.0f});
    EXPECT_NEAR(0.0f, AxisValue("Horizontal"), 1e-6f);

    // A second button of the name takes the registered axis (no duplicate error); disabling either
    // unregisters the name for both.
    AxisButton* left = AddInactive<AxisButton>("AxisButton", "Left");
    // Must precede Enable's first event; the target gives the direction, here down towards -1
    // instead of up to 1.
    left->targetValue = -1.0f;
    Enable(left);
    EXPECT_EQ(right->axis, left->axis);
    EXPECT_EQ(0, CountLogged(StandardAssets::kDuplicateAxisPrefix));
    SendPointer(left, EventTriggerType::PointerDown, {0.0f, 0.0f});
    // Read through the first button's pointer to show that both work on one axis object: from 0,
    // one step towards -1 gives -0.1.
    EXPECT_NEAR(-0.1f, VirtualAxis_GetValue(right->axis), 1e-6f);
    NativeOf(left)->SetEnabled(false);
    EXPECT_FALSE(VirtualInputManager_HasAxis(Name("Horizontal")));
}

TEST_F(TouchControlsTest, JoystickTruncatesAndClampsItsOffsetAndWritesBothAxes)
{
    OnScreenJoystick* stick = AddActive<OnScreenJoystick>("OnScreenJoystick");
    MoveTo(stick, {200.0f, 100.0f, 0.0f});
    // Has to follow MoveTo, because Start takes the current position as the rest position. With
    // the steps swapped, the offsets below would be measured from the wrong point.
    Step(0.0f);  // Start: the rest position
    // The offset (150.7, -20.9) truncates to (150, -20), and x is then limited to the range of
    // 100. The knob lands on (200 + 100, 100 - 20) = (300, 80), and the axes read 100/100 = 1 and
    // -20/100 = -0.2.
    SendPointer(stick, EventTriggerType::Drag, {200.0f + 150.7f, 100.0f - 20.9f});
    ve::Vector3 knob = PositionOf(stick);
    EXPECT_FLOAT_EQ(300.0f, knob.x);
    EXPECT_FLOAT_EQ(80.0f, knob.y);
    EXPECT_FLOAT_EQ(1.0f, AxisValue("Horizontal"));
    EXPECT_FLOAT_EQ(-0.2f, AxisValue("Vertical"));
    // Offsets count from the rest position and not from the knob's present place at x = 300, so
    // 200.9 is an offset of 0.9, which becomes 0.
    SendPointer(stick, EventTriggerType::Drag, {200.9f, 100.0f});
    EXPECT_FLOAT_EQ(200.0f, PositionOf(stick).x);
    EXPECT_EQ(0.0f, AxisValue("Horizontal")) << "under one unit truncates to no offset";
    // The offset (-50, 200) is limited to (-50, 100), which gives the axis values -0.5 and 1.
    SendPointer(stick, EventTriggerType::Drag, {150.0f, 300.0f});
    SendPointer(stick, EventTriggerType::PointerDown, {150.0f, 300.0f});  // changes nothing
    EXPECT_FLOAT_EQ(-0.5f, AxisValue("Horizontal"));
    EXPECT_FLOAT_EQ(1.0f, AxisValue("Vertical"));
    // The release returns the knob to the rest position and zeroes both axes, whatever position
    // the event carries.
    SendPointer(stick, EventTriggerType::PointerUp, {150.0f, 300.0f});
    knob = PositionOf(stick);
    EXPECT_FLOAT_EQ(200.0f, knob.x);
    EXPECT_FLOAT_EQ(100.0f, knob.y);
    EXPECT_EQ(0.0f, AxisValue("Horizontal"));
    EXPECT_EQ(0.0f, AxisValue("Vertical"));
    NativeOf(stick)->SetEnabled(false);
    EXPECT_FALSE(VirtualInputManager_HasAxis(Name("Horizontal")));
    EXPECT_FALSE(VirtualInputManager_HasAxis(Name("Vertical")));
}

TEST_F(TouchControlsTest, HorizontalOnlyJoystickNeverMovesVertically)
{
    OnScreenJoystick* stick = AddInactive<OnScreenJoystick>("OnScreenJoystick");
    // Set before Enable, since the control registers its axes on being enabled; the Vertical name
    // must not appear at all.
    stick->axisChoice = AxisChoice::HorizontalOnly;
    Enable(stick);
    MoveTo(stick, {50.0f, 60.0f, 0.0f});
    Step(0.0f);
    EXPECT_FALSE(VirtualInputManager_HasAxis(Name("Vertical")));
    // The offset is (30, 100). The x part gives 30/100 = 0.3, while the y part is ignored and the
    // knob keeps its height of 60.
    SendPointer(stick, EventTriggerType::Drag, {80.0f, 160.0f});
    EXPECT_FLOAT_EQ(60.0f, PositionOf(stick).y);
    EXPECT_FLOAT_EQ(0.3f, AxisValue("Horizontal"));
    EXPECT_FALSE(VirtualInputManager_HasAxis(Name("Vertical")));

    // A second control on a taken name logs the duplicate error and writes where nobody reads.
    OnScreenJoystick* other = AddActive<OnScreenJoystick>("OnScreenJoystick", "Other");
    // The default joystick also registers Vertical, but that name is still free, so there is one
    // duplicate line and it names Horizontal.
    EXPECT_EQ(1, CountLogged(std::string(StandardAssets::kDuplicateAxisPrefix) + "Horizontal"));
    // Unlike AxisButton, a joystick keeps an axis object of its own even when the name is taken.
    EXPECT_NE(other->xAxis, VirtualInputManager_FindAxis(Name("Horizontal")));
}

TEST_F(TouchControlsTest, TouchPadWritesAUnitDirectionWithGainsFromItsCentre)
{
    TouchPadControl* pad = AddInactive<TouchPadControl>("TouchPadControl");
    pad->xGain = 2.0f;
    Enable(pad);
    Step(0.0f);  // Start: the pad's own position (the origin) is the centre
    // Assigning the whole list makes this touch entry 0, which pointer id 0 in the event below
    // refers to.
    InputWorld().touches = {TouchAt(10.0f, 10.0f)};
    SendPointer(pad, EventTriggerType::PointerDown, {10.0f, 10.0f}, 0);
    Step(0.0f);
    // The offset (10, 10) weighted by the gains 2 and 1 has the ratio 2:1; scaled to length 1 it
    // is (2, 1) / 2.236 = (0.894, 0.447).
    EXPECT_NEAR(0.894f, AxisValue("Horizontal"), 1e-3f) << "the gains turn the direction; the length stays 1";
    EXPECT_NEAR(0.447f, AxisValue("Vertical"), 1e-3f);
    // The touch moves without a new pointer event: while a pointer is tracked, the pad reads its
    // position from the list in each frame. (10, 0) scales to (1, 0).
    InputWorld().touches = {TouchAt(10.0f, 0.0f)};
    Step(0.0f);
    EXPECT_FLOAT_EQ(1.0f, AxisValue("Horizontal"));
    EXPECT_FLOAT_EQ(0.0f, AxisValue("Vertical"));
    SendPointer(pad, EventTriggerType::PointerUp, {10.0f, 0.0f}, 0);
    // -1 marks that no pointer is tracked.
    EXPECT_EQ(-1, pad->trackedPointer);
    EXPECT_EQ(0.0f, AxisValue("Horizontal"));

    // The mouse's pointer ids are negative and never index the touch list.
    SendPointer(pad, EventTriggerType::PointerDown, {10.0f, 10.0f}, -1);
    Step(0.0f);
    EXPECT_EQ(0.0f, AxisValue("Horizontal"));
}

TEST_F(TouchControlsTest, SwipePadStartsEachDragFromThePreviousDragsEnd)
{
    TouchPadControl* pad = AddInactive<TouchPadControl>("TouchPadControl");
    // In this style the direction runs from the previous position to the current one, not from the
    // pad's centre.
    pad->padStyle = TouchPadStyle::Swipe;
    Enable(pad);
    Step(0.0f);
    InputWorld().touches = {TouchAt(3.0f, 4.0f)};
    SendPointer(pad, EventTriggerType::PointerDown, {3.0f, 4.0f}, 0);
    Step(0.0f);
    // (3, 4) has length 5, so the direction is (3/5, 4/5) = (0.6, 0.8).
    EXPECT_NEAR(0.6f, AxisValue("Horizontal"), 1e-6f) << "from (0, 0) before any drag";
    EXPECT_NEAR(0.8f, AxisValue("Vertical"), 1e-6f);
    Step(0.0f);  // the touch stays: no movement since the last frame
    EXPECT_EQ(0.0f, AxisValue("Horizontal"));
    EXPECT_EQ(0.0f, AxisValue("Vertical"));
    SendPointer(pad, EventTriggerType::PointerUp, {3.0f, 4.0f}, 0);

    InputWorld().touches = {TouchAt(3.0f, 10.0f)};
    // The press at (50, 50) deliberately differs from the touch at (3, 10). Measured from the last
    // end (3, 4) the movement is (0, 6), direction (0, 1); measured from the press it would be
    // (-47, -40), with both axes negative.
    SendPointer(pad, EventTriggerType::PointerDown, {50.0f, 50.0f}, 0);
    Step(0.0f);
    EXPECT_NEAR(0.0f, AxisValue("Horizontal"), 1e-6f) << "from the last drag's end (3, 4), not the press";
    EXPECT_NEAR(1.0f, AxisValue("Vertical"), 1e-6f);
}

TEST_F(TouchControlsTest, TiltMapsRollWithinTheMaximumToMinusOneToOne)
{
    TiltControl* tilt = AddInactive<TiltControl>("TiltControl");
    // Named before Enable, because the axis is registered under this name when the control is
    // enabled.
    tilt->output->axisName = Name("Tilt");
    tilt->offsetDegrees = 0.0f;
    Enable(tilt);
    constexpr double kRadians = 3.14159265358979323846 / 180.0;
    struct Case
    {
        double degrees;
        float expected;
    };
    // The maximum is 25 degrees, so 12.5 reads 12.5/25 = 0.5, and 40 stays at 1 instead of growing
    // to 1.6.
    for (const Case& c : {Case{0.0, 0.0f}, Case{12.5, 0.5f}, Case{-12.5, -0.5f}, Case{25.0, 1.0f}, Case{40.0, 1.0f}})
    {
        // Builds a unit vector at the given angle: 0 degrees is straight down, (0, -1), and a
        // positive angle moves it towards +x. The angle can be recovered from x and -y.
        InputWorld().acceleration = {float(std::sin(c.degrees * kRadians)), float(-std::cos(c.degrees * kRadians)), 0.0f};
        Step(1.0f / 60.0f);
        EXPECT_NEAR(c.expected, AxisValue("Tilt"), 1e-4f) << c.degrees;
    }
    // No acceleration reads as level, whatever the offset.
    tilt->offsetDegrees = 10.0f;
    InputWorld().acceleration = {0.0f, 0.0f, 0.0f};
    Step(0.0f);
    EXPECT_EQ(0.0f, AxisValue("Tilt"));

    // To the virtual mouse: the value times the screen width.
    TiltControl* toMouse = AddInactive<TiltControl>("TiltControl", "MouseTilt");
    toMouse->output->kind = TiltOutputKind::ToMouseY;
    Enable(toMouse);
    // The mouse position comes from the virtual mouse under the touch backend alone; the hardware
    // backend would return the engine's mouse.
    VirtualInputManager_SwitchInputMethod(InputMethod::TouchInput);
    InputWorld().acceleration = {float(std::sin(12.5 * kRadians)), float(-std::cos(12.5 * kRadians)), 0.0f};
    Step(0.0f);
    // 12.5 of 25 degrees is 0.5, and 0.5 x 800 = 400. The offset of 10 set above belongs to the
    // first control and does not enter here.
    EXPECT_NEAR(400.0f, VirtualInputManager_GetMousePosition().y, 0.05f);
    // Tilt was registered while the hardware backend was active, and registrations belong to their
    // backend. Without switching back, the last check would search the touch backend and prove
    // nothing.
    VirtualInputManager_SwitchInputMethod(InputMethod::HardwareInput);
    NativeOf(tilt)->SetEnabled(false);
    EXPECT_FALSE(VirtualInputManager_HasAxis(Name("Tilt")));
}

TEST_F(TouchControlsTest, ScrollValueAndRelayWriteThroughTheActiveBackend)
{
    // Both controls stay inactive throughout: the handlers are called directly and no frame is
    // needed.
    ScrollbarAxis* scroll = AddInactive<ScrollbarAxis>("ScrollbarAxis");
    scroll->axisName = Name("Zoom");
    ButtonRelay* relay = AddInactive<ButtonRelay>("ButtonRelay", "Relay");
    relay->buttonName = Name("Fire");
    // The hardware backend is active after SetUp, and it answers a write with a managed exception.
    EXPECT_EQ(std::string("System.Exception: ") + StandardAssets::kHardwareWriteMessage,
              ManagedRaisedText([&] { ScrollbarAxis_OnScrollValue(scroll, 0.5f); }));

    VirtualInputManager_SwitchInputMethod(InputMethod::TouchInput);
    // The scrollbar's 0 to 1 is stretched to -1 to 1 as value x 2 - 1, so the middle, 0.5, reads
    // 0.
    for (auto [value, expected] : {std::pair{0.0f, -1.0f}, std::pair{0.5f, 0.0f}, std::pair{1.0f, 1.0f}})
    {
        ScrollbarAxis_OnScrollValue(scroll, value);
        EXPECT_EQ(expected, VirtualInputManager_GetAxis(Name("Zoom"))) << value;
    }
    ButtonRelay_OnPressed(relay);
    // A press reads as down in the frame after it, so the count moves on by hand here.
    ++InputWorld().frame;
    EXPECT_TRUE(VirtualInputManager_GetButtonDown(Name("Fire")));
    // The relay writes an axis under its button's name; the axis Fire exists beside the button
    // Fire.
    ButtonRelay_OnAxisNegative(relay);
    EXPECT_EQ(-1.0f, VirtualInputManager_GetAxis(Name("Fire")));
    ButtonRelay_OnAxisPositive(relay);
    EXPECT_EQ(1.0f, VirtualInputManager_GetAxis(Name("Fire")));
}

TEST_F(TouchControlsTest, RootHidesItsChildrenAndAddsAnEventSystemOnlyWhenMissing)
{
    for (bool sceneHasOne : {true, false})
    {
        SCOPED_TRACE(sceneHasOne ? "scene with an event system" : "scene without");
        // The event system must exist before the root's Start runs, since that is where the root
        // looks for one.
        if (sceneHasOne)
            (void)SceneEventSystem();
        // Starts inactive so that the children can be attached before the root's script is
        // enabled. The grandchild starts inactive too, which would reveal an EnableControls that
        // reached below the direct children.
        GameObject* rootObject = NewGameObject("Controls", false);
        GameObject* child = NewGameObject("Stick");
        GameObject* grandchild = NewGameObject("Knob", false);
        ASSERT_TRUE(SetParent(*static_cast<Transform*>(child->GetTransformComponent()), static_cast<Transform*>(rootObject->GetTransformComponent()), kWorldPositionStays));
        ASSERT_TRUE(SetParent(*static_cast<Transform*>(grandchild->GetTransformComponent()), static_cast<Transform*>(child->GetTransformComponent()), kWorldPositionStays));
        managed::Class* rootClass = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", "TouchControlsRoot");
        auto* root = static_cast<TouchControlsRoot*>(AddScript(rootObject, rootClass)->GetInstance());
        rootObject->SetActive(true);
        EXPECT_FALSE(child->IsActive()) << "its direct children go inactive";
        TouchControlsRoot_EnableControls(root, true);
        EXPECT_TRUE(child->IsActive());
        EXPECT_FALSE(grandchild->IsActive()) << "grandchildren keep their own flags";
        Step(0.0f);  // Start

        managed::Array* systems = ve::Object_FindObjectsOfType(managed::ClassGetSystemType(managed::ClassOf<ve::UI::EventSystem>()));
        ASSERT_NE(nullptr, systems);
        // One in both rounds: either the scene's own with nothing added to it, or the one the root
        // made.
        ASSERT_EQ(1u, systems->Length());
        auto* system = systems->Elements<ve::UI::EventSystem*>()[0];
        // This branch must not call SceneEventSystem(), which would create a second event system
        // in the scene.
        if (!sceneHasOne)
        {
            EXPECT_EQ(StandardAssets::kEventSystemObjectName, Text(ve::Object_get_name(ve::Component_get_gameObject(system))));
            EXPECT_NE(nullptr, ve::Component_GetComponent<ve::UI::StandaloneInputModule>(system));
        }
        else
            EXPECT_EQ(SceneEventSystem(), system);
        // The next round starts from an empty scene.
        TearDown();
        // Also runs after the last round, so that the test framework's own TearDown finds a
        // fixture that is set up.
        SetUp();
    }
}
