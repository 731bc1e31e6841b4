// The virtual input layer: button frames, duplicate registrations, the hardware backend's reads
// and refused writes, the touch backend's registration on first use and its virtual mouse.
#include <functional>
#include <string>

#include "GameScripts/StandardAssets/Tests/StandardAssetsTestSupport.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    // Moves the frame count by hand without running script passes, so button timing depends on the
    // count alone.
    class VirtualInputTest : public StandardAssetsTest
    {
    protected:
        void UseTouch() { VirtualInputManager_SwitchInputMethod(InputMethod::TouchInput); }
        void AtFrame(int32_t frame) { InputWorld().frame = frame; }
    };

    // The managed exception's type name, a colon and its message, in the form that
    // ManagedRaisedText returns.
    const std::string kHardwareRefusal = std::string("System.Exception: ") + StandardAssets::kHardwareWriteMessage;
}

TEST_F(VirtualInputTest, ButtonReadsDownAndUpOneFrameAfterPressAndRelease)
{
    UseTouch();
    managed::String* fire = Name("Fire");
    AtFrame(10);
    // Pressed in frame 10, so down reads true in frame 11 and in no other, while the held state is
    // true at once.
    VirtualInputManager_PressButton(fire);
    EXPECT_FALSE(VirtualInputManager_GetButtonDown(fire)) << "not in the frame of the press";
    EXPECT_TRUE(VirtualInputManager_GetButton(fire));
    AtFrame(11);
    EXPECT_TRUE(VirtualInputManager_GetButtonDown(fire));
    // If this press in frame 11 were recorded, down would read true again in frame 12.
    VirtualInputManager_PressButton(fire);  // held: the first press's frame stays
    AtFrame(12);
    EXPECT_FALSE(VirtualInputManager_GetButtonDown(fire)) << "a second press fires nothing";
    EXPECT_TRUE(VirtualInputManager_GetButton(fire));
    // Released in frame 12: the held state drops at once, and up reads true in frame 13 alone.
    VirtualInputManager_ReleaseButton(fire);
    EXPECT_FALSE(VirtualInputManager_GetButton(fire));
    EXPECT_FALSE(VirtualInputManager_GetButtonUp(fire));
    AtFrame(13);
    EXPECT_TRUE(VirtualInputManager_GetButtonUp(fire));
    AtFrame(14);
    EXPECT_FALSE(VirtualInputManager_GetButtonUp(fire));

    // A release without a press still reads up in the next frame; a button never touched reads
    // neither down nor up in any frame (its frames start at -5).
    managed::String* jump = Name("Jump");
    // The name is new to the backend, so this release also creates the button. It happens in frame
    // 14, hence up in frame 15.
    VirtualInputManager_ReleaseButton(jump);
    AtFrame(15);
    EXPECT_TRUE(VirtualInputManager_GetButtonUp(jump));
    EXPECT_FALSE(VirtualInputManager_GetButtonDown(jump));
    VirtualButton* idle = VirtualButton_New(Name("Idle"));
    // Starting at -5, the edge would fall in frame -4, which no frame count reaches. A start of 0
    // would make an untouched button fire in frame 1.
    for (int32_t frame : {0, 1, 2})
    {
        AtFrame(frame);
        EXPECT_FALSE(VirtualButton_GetButtonDown(idle)) << frame;
        EXPECT_FALSE(VirtualButton_GetButtonUp(idle)) << frame;
    }
}

TEST_F(VirtualInputTest, SecondRegistrationOfANameLogsOnceAndTheFirstStays)
{
    // Needed because GetAxis below must read the registered axes; the hardware backend would ask
    // the engine instead.
    UseTouch();
    VirtualAxis* first = VirtualAxis_New(Name("Steer"));
    VirtualAxis* second = VirtualAxis_New(Name("Steer"));
    VirtualInputManager_RegisterAxis(first);
    VirtualInputManager_RegisterAxis(second);
    const std::string axisMessage = std::string(StandardAssets::kDuplicateAxisPrefix) + "Steer" + StandardAssets::kDuplicateAxisSuffix;
    // Matching the type prefix along with the whole message checks both at once; the size check
    // below rules out any further line.
    EXPECT_EQ(1, CountLogged("0 " + axisMessage)) << "one error-type line";
    EXPECT_EQ(1, int(InputWorld().logged.size()));
    EXPECT_EQ(first, VirtualInputManager_FindAxis(Name("Steer")));
    // The rejected object still works on its own, but the name leads to the first one, which stays
    // at 0.
    VirtualAxis_SetValue(second, 0.7f);
    EXPECT_EQ(0.0f, VirtualInputManager_GetAxis(Name("Steer"))) << "writes through the second object reach nobody";
    VirtualAxis_SetValue(first, 0.3f);
    EXPECT_FLOAT_EQ(0.3f, VirtualInputManager_GetAxis(Name("Steer")));

    VirtualInputManager_RegisterButton(VirtualButton_New(Name("Fire")));
    VirtualInputManager_RegisterButton(VirtualButton_New(Name("Fire")));
    EXPECT_EQ(1, CountLogged(std::string(StandardAssets::kDuplicateButtonPrefix) + "Fire" + StandardAssets::kDuplicateButtonSuffix));

    // Unregistering: a missing name is ignored, a null axis name names the parameter.
    VirtualInputManager_UnregisterAxis(Name("Nobody"));
    // Works through the axis object, which removes its own name from the manager.
    VirtualAxis_Unregister(first);
    EXPECT_FALSE(VirtualInputManager_HasAxis(Name("Steer")));
    // The type name is exactly 28 characters long; cutting there leaves out the message that
    // follows it.
    EXPECT_EQ("System.ArgumentNullException", ManagedRaisedText([] { VirtualInputManager_UnregisterAxis(nullptr); }).substr(0, 28));
    try
    {
        // Raised a second time to reach the exception object, since ManagedRaisedText returns just
        // its text. ArgumentNullException derives from ArgumentException, which is why the cast
        // below can read the parameter name.
        VirtualInputManager_UnregisterAxis(nullptr);
    }
    catch (const managed::Raised& raised)
    {
        EXPECT_EQ("name", Text(static_cast<managed::ArgumentException*>(raised.GetException())->m_ParamName));
    }
}

TEST_F(VirtualInputTest, HardwareBackendReadsTheEngineAndRefusesEveryWrite)
{
    // The smoothed and raw values differ so that a mix-up of the two reads would show.
    InputWorld().axes = {{"Horizontal", 0.25f}};
    InputWorld().rawAxes = {{"Horizontal", 1.0f}};
    InputWorld().heldButtons = {"Fire"};
    InputWorld().downButtons = {"Fire"};
    InputWorld().upButtons = {"Jump"};
    InputWorld().mouse = {10.0f, 20.0f, 0.0f};

    // A virtual axis of the name is never consulted.
    VirtualAxis* virtualHorizontal = VirtualAxis_New(Name("Horizontal"));
    VirtualInputManager_RegisterAxis(virtualHorizontal);
    // Written on the axis object itself, because the same write through the manager would be
    // refused. The value -1 is checked again after the refused writes.
    VirtualAxis_SetValue(virtualHorizontal, -1.0f);
    EXPECT_EQ(0.25f, VirtualInputManager_GetAxis(Name("Horizontal")));
    EXPECT_EQ(1.0f, VirtualInputManager_GetAxisRaw(Name("Horizontal")));
    EXPECT_EQ(0.0f, VirtualInputManager_GetAxis(Name("OnlyVirtual")));
    EXPECT_TRUE(VirtualInputManager_GetButton(Name("Fire")));
    EXPECT_TRUE(VirtualInputManager_GetButtonDown(Name("Fire")));
    EXPECT_FALSE(VirtualInputManager_GetButtonUp(Name("Fire")));
    EXPECT_TRUE(VirtualInputManager_GetButtonUp(Name("Jump")));
    // Unlike the axis and button writes, this one is accepted under the hardware backend, yet the
    // reported position stays the engine's.
    VirtualInputManager_SetVirtualMouseX(5.0f);
    const VeltoEngine::Vector3 mouse = VirtualInputManager_GetMousePosition();
    EXPECT_EQ(10.0f, mouse.x);
    EXPECT_EQ(20.0f, mouse.y);
    EXPECT_EQ(5.0f, VirtualInputManager_HardwareBackend()->virtualMouse.x) << "kept, never read";

    managed::String* name = Name("Horizontal");
    // The lambdas hold name by reference and run in the loop below, so it must remain alive until
    // then.
    const std::function<void()> writes[] = {
        [&] { VirtualInputManager_SetAxis(name, 0.5f); },  [&] { VirtualInputManager_SetAxisMax(name); },
        [&] { VirtualInputManager_SetAxisMin(name); },     [&] { VirtualInputManager_SetAxisCentre(name); },
        [&] { VirtualInputManager_PressButton(name); },    [&] { VirtualInputManager_ReleaseButton(name); },
    };
    for (const auto& write : writes)
        EXPECT_EQ(kHardwareRefusal, ManagedRaisedText(write));
    // Horizontal is the name the refused writes aimed at. Had they gone through, SetAxisCentre as
    // the last axis write would have left 0 here.
    EXPECT_EQ(-1.0f, VirtualAxis_GetValue(virtualHorizontal)) << "no state changed";

    // An input method other than 0 and 1 changes nothing: writes are still refused.
    VirtualInputManager_SwitchInputMethod(InputMethod(2));
    // The cast brings both pointers to the backend base type so that they can be compared.
    EXPECT_EQ(static_cast<InputBackend*>(VirtualInputManager_HardwareBackend()), VirtualInputManager_ActiveBackend());
    EXPECT_EQ(kHardwareRefusal, ManagedRaisedText([&] { VirtualInputManager_SetAxis(name, 1.0f); }));

    // The same refusal through the managed class, as a scene script meets it.
    managed::Class* manager = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", "VirtualInputManager");
    ASSERT_NE(nullptr, manager);
    // Found by name and parameter count, here 1.
    managed::Method* setAxisMax = managed::ClassGetMethodFromName(manager, "SetAxisMax", 1);
    ASSERT_NE(nullptr, setAxisMax);
    // A reference-type argument is passed as the object pointer itself, and the null instance in
    // the call marks a static method.
    void* arguments[] = {name};
    // Filled by the invocation, so the managed exception arrives as an object here and does not
    // propagate as a C++ exception.
    managed::Object* exception = nullptr;
    (void)managed::RuntimeInvoke(setAxisMax, nullptr, arguments, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ(StandardAssets::kHardwareWriteMessage, Text(managed::ExceptionGetMessage(exception)));
}

TEST_F(VirtualInputTest, TouchBackendRegistersUnknownNamesAndKeepsItsOwnMouse)
{
    // Made while the hardware backend is active, so it must vanish after the switch and be found
    // again after switching back at the end.
    VirtualInputManager_RegisterAxis(VirtualAxis_New(Name("HardwareOnly")));
    UseTouch();
    EXPECT_FALSE(VirtualInputManager_HasAxis(Name("HardwareOnly"))) << "registrations stay in their backend";
    EXPECT_FALSE(VirtualInputManager_HasAxis(Name("Throttle")));
    // The read itself registers the missing name, which is why HasAxis is false before it and true
    // after it. The button below behaves the same way.
    EXPECT_EQ(0.0f, VirtualInputManager_GetAxis(Name("Throttle")));
    EXPECT_TRUE(VirtualInputManager_HasAxis(Name("Throttle")));
    EXPECT_FALSE(VirtualInputManager_GetButton(Name("Boost")));
    EXPECT_TRUE(VirtualInputManager_HasButton(Name("Boost")));

    // Writes create what is missing; the raw read is the same value.
    VirtualInputManager_SetAxisMin(Name("Pitch"));
    EXPECT_EQ(-1.0f, VirtualInputManager_GetAxisRaw(Name("Pitch")));
    VirtualInputManager_SetAxisMax(Name("Pitch"));
    EXPECT_EQ(1.0f, VirtualInputManager_GetAxis(Name("Pitch")));
    VirtualInputManager_SetAxis(Name("Pitch"), 3.5f);
    EXPECT_EQ(3.5f, VirtualInputManager_GetAxis(Name("Pitch"))) << "no clamping";
    VirtualInputManager_SetAxisCentre(Name("Pitch"));
    EXPECT_EQ(0.0f, VirtualInputManager_GetAxis(Name("Pitch")));

    // The engine's mouse is set far from the virtual values, so any coordinate taken from it would
    // show up as 100.
    InputWorld().mouse = {100.0f, 100.0f, 100.0f};
    VirtualInputManager_SetVirtualMouseZ(3.0f);
    VirtualInputManager_SetVirtualMouseX(5.0f);
    VirtualInputManager_SetVirtualMouseY(7.0f);
    const VeltoEngine::Vector3 mouse = VirtualInputManager_GetMousePosition();
    EXPECT_EQ(5.0f, mouse.x);
    EXPECT_EQ(7.0f, mouse.y);
    EXPECT_EQ(3.0f, mouse.z);

    // Each backend keeps its own names: the early registration is back, and Throttle stays behind
    // in the touch backend.
    VirtualInputManager_SwitchInputMethod(InputMethod::HardwareInput);
    EXPECT_TRUE(VirtualInputManager_HasAxis(Name("HardwareOnly")));
    EXPECT_FALSE(VirtualInputManager_HasAxis(Name("Throttle")));
}
