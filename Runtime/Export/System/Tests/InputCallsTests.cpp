/*
 * Drives the input, cursor and display calls against a fresh input manager and small shell
 * functions. The fixture puts the manager in its slot and installs touch functions that read a
 * global list, so a test sets keys, axes or touches on one side and reads them through the calls
 * on the other. Errors arrive as managed exceptions, which a helper turns into "Class: message"
 * text for comparison. The shell test works without the fixture and compares results before and
 * after shell functions are installed. The last test repeats some of the checks through the
 * managed members.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/InputApi.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/Export/System/InputCalls.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/InputServices.h"
#include "Runtime/Input/Touch.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/CoreString.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    // Gives "" when nothing is raised, so comparing with "" is the check for an accepted argument.
    // Just managed::Raised is caught; a C++ exception of another type passes on to the caller.
    std::string InputCallRaised(const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const managed::Raised& raised)
        {
            managed::Object* exception = raised.GetException();
            char* message = managed::StringToUtf8(managed::ExceptionGetMessage(exception));
            std::string text = std::string(managed::ClassGetName(exception->GetClass())) + ": " + message;
            managed::FreeText(message);
            return text;
        }
        return "";
    }

    std::vector<Touch> g_InputCallTouches;
    bool g_InputCallTouchCopyFails = false;
    uint32_t InputCallTouchCount() { return (uint32_t)g_InputCallTouches.size(); }
    bool InputCallGetTouch(uint32_t index, Touch& out)
    {
        // Two ways to fail: an index past the list, or the flag, which lets a test refuse a touch
        // that the count says is there. On failure out is left as it was.
        if (g_InputCallTouchCopyFails || index >= g_InputCallTouches.size())
            return false;
        out = g_InputCallTouches[index];
        return true;
    }

    class InputCallsTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            saved = GetInputServices();
            InputServices services;
            services.getTouchCount = &InputCallTouchCount;
            services.getTouch = &InputCallGetTouch;
            InstallInputServices(services);
            g_InputCallTouches.clear();
            g_InputCallTouchCopyFails = false;
            input = CreateObjectOfType<InputManager>();
            input->Reset();
            SetManagerInSlot(kInputManagerSlot, input);
        }
        void TearDown() override
        {
            // The slot is emptied before the manager is deleted, so that a lookup through it
            // cannot find a freed object.
            SetManagerInSlot(kInputManagerSlot, nullptr);
            DeleteEngineObject(input);
            InstallInputServices(saved);
        }

        InputServices saved;
        InputManager* input = nullptr;
    };
}

TEST_F(InputCallsTest, KeyCodesAndMouseButtonsAreChecked)
{
    // Key codes 0 and 669 are accepted, while 670 and -1 raise. For mouse buttons 6 is still
    // accepted and 7 is refused.
    EXPECT_FALSE(InputCall_GetKeyInt(0));
    EXPECT_EQ("", InputCallRaised([] { (void)InputCall_GetKeyInt(669); }));
    for (int32_t bad : { 670, -1 })
    {
        EXPECT_EQ("ArgumentException: Invalid KeyCode enum.", InputCallRaised([&] { (void)InputCall_GetKeyInt(bad); })) << bad;
        EXPECT_EQ("ArgumentException: Invalid KeyCode enum.", InputCallRaised([&] { (void)InputCall_GetKeyDownInt(bad); })) << bad;
        EXPECT_EQ("ArgumentException: Invalid KeyCode enum.", InputCallRaised([&] { (void)InputCall_GetKeyUpInt(bad); })) << bad;
    }
    for (int32_t bad : { 7, -1 })
        EXPECT_EQ("ArgumentException: Invalid mouse button index.", InputCallRaised([&] { (void)InputCall_GetMouseButton(bad); })) << bad;

    // Down and up within one frame: held for that frame, and both edges seen.
    input->SetKeyState(97, true);
    input->SetKeyState(97, false);
    EXPECT_TRUE(InputCall_GetKeyInt(97));
    EXPECT_TRUE(InputCall_GetKeyDownInt(97));
    EXPECT_TRUE(InputCall_GetKeyUpInt(97));
    // Key 97 was released before the frame ended but counts as held until EndFrame, so a short
    // press is not lost to a script that looks once a frame.
    input->EndFrame();
    EXPECT_FALSE(InputCall_GetKeyInt(97));

    // Mouse buttons are stored as key codes from 323, so button 6 is key 329. Button 0, key 323,
    // stays up.
    input->SetKeyState(323 + 6, true);
    EXPECT_TRUE(InputCall_GetMouseButton(6));
    EXPECT_TRUE(InputCall_GetMouseButtonDown(6));
    EXPECT_FALSE(InputCall_GetMouseButtonUp(6));
    EXPECT_FALSE(InputCall_GetMouseButton(0));
}

TEST_F(InputCallsTest, AxesButtonsMouseAndComposition)
{
    dynamic_array<InputAxis>& axes = input->GetAxes();
    axes.clear();
    InputAxis a, b;
    a.SetName("Steer");
    a.value = 0.25f;
    a.positiveButton = 100;
    b.SetName("Steer");
    b.value = -0.75f;
    axes.push_back(a);
    axes.push_back(b);
    ScriptingStringPtr steer = ScriptingStringNew("Steer");
    ScriptingStringPtr missing = ScriptingStringNew("Nothing");
    // Two axes share the name and the call gives -0.75, not the sum of -0.5 or the first axis's
    // 0.25. An unknown name reads as 0 and raises nothing.
    EXPECT_EQ(-0.75f, InputCall_GetAxis(&steer));
    EXPECT_EQ(0.0f, InputCall_GetAxis(&missing));
    EXPECT_FALSE(InputCall_GetButton(&missing));
    // Key 100 was set as the button of the first Steer axis, yet the value above came from the
    // second: the button check is not bound to the axis that gave the value.
    input->SetKeyState(100, true);
    EXPECT_TRUE(InputCall_GetButton(&steer));
    EXPECT_TRUE(InputCall_GetButtonDown(&steer));

    input->SetMousePosition(3.0f, 4.0f);
    input->SetScrollDelta(1.0f, -2.0f);
    Vector3f mouse;
    Vector2f scroll;
    InputCall_GetMousePosition(&mouse);
    InputCall_GetMouseScrollDelta(&scroll);
    EXPECT_EQ(3.0f, mouse.x);
    EXPECT_EQ(4.0f, mouse.y);
    EXPECT_EQ(0.0f, mouse.z);
    EXPECT_EQ(-2.0f, scroll.y);
    EXPECT_FALSE(InputCall_GetMousePresent());
    EXPECT_TRUE(InputCall_GetTouchSupported());

    InputCall_SetIMECompositionMode(2);
    EXPECT_EQ(2, InputCall_GetIMECompositionMode());
    input->SetCompositionString("kana");
    EXPECT_EQ("kana", std::string(ScriptingStringToCoreString(InputCall_GetCompositionString()).c_str()));
    const Vector2f cursor(5.0f, 6.0f);
    InputCall_SetCompositionCursorPos(&cursor);
    Vector2f back;
    InputCall_GetCompositionCursorPos(&back);
    EXPECT_EQ(6.0f, back.y);

    // Started at 9 so that the zeros below prove that the call writes both outputs.
    int32_t rx = 9, ry = 9;
    EXPECT_EQ(0, DisplayCall_RelativeMouseAtImpl(100, 200, &rx, &ry));
    EXPECT_EQ(0, rx);
    EXPECT_EQ(0, ry);
}

TEST_F(InputCallsTest, TouchesComeFromTheShellWithBoundsChecked)
{
    Touch t;
    t.fingerId = 4;
    t.positionX = 10.0f;
    g_InputCallTouches.push_back(t);
    EXPECT_EQ(1, InputCall_GetTouchCount());
    Touch out;
    InputCall_GetTouch(0, &out);
    EXPECT_EQ(4, out.fingerId);
    EXPECT_EQ(10.0f, out.positionX);
    for (int32_t bad : { 1, -1 })
        EXPECT_EQ("ArgumentException: Index out of bounds.", InputCallRaised([&] { InputCall_GetTouch(bad, &out); })) << bad;
    // Index 0 still passes the bounds check, but now the shell's copy fails, which raises a
    // different error from a bad index.
    g_InputCallTouchCopyFails = true;
    // VeltoException when the core module is loaded; this executable does not load it, so the
    // runtime falls back to System.Exception.
    const std::string raised = InputCallRaised([&] { InputCall_GetTouch(0, &out); });
    EXPECT_TRUE(raised == "VeltoException: Internal error." || raised == "Exception: Internal error.") << raised;
}

namespace
{
    std::vector<int32_t> g_ShellCursorRequests;
    void ShellAcceleration(float* xyz)
    {
        xyz[0] = 0.5f;
        xyz[1] = -1.0f;
        xyz[2] = 0.25f;
    }
    int32_t ShellOrientation() { return 3; }
    void ShellSetCursorLock(int32_t mode) { g_ShellCursorRequests.push_back(mode); }
    bool ShellSystemSize(void*, int32_t* width, int32_t* height)
    {
        *width = 2048;
        *height = 1536;
        return true;
    }
}

TEST(InputShellCalls, SensorsCursorAndDisplaysThroughTheShell)
{
    // Without a shell: zero readings, the lock mode kept by the calls, no display size written.
    Vector3f acceleration(9.0f, 9.0f, 9.0f);
    // The 9s must be overwritten with zeros: without a shell function the vector is still written,
    // unlike the display size, which stays at -1.
    InputCall_GetAcceleration(&acceleration);
    EXPECT_EQ(0.0f, acceleration.x);
    EXPECT_EQ(0, InputCall_GetDeviceOrientation());
    CursorCall_SetLockState(1);
    EXPECT_EQ(1, CursorCall_GetLockState());
    int32_t width = -1, height = -1;
    // The address of this local serves as a display handle; here it need only be non-null, as
    // ShellSystemSize ignores it.
    int display = 0;
    DisplayCall_GetSystemExtImpl(&display, &width, &height);
    EXPECT_EQ(-1, width);

    ExportSystemServices services = GetExportSystemServices();
    services.getAcceleration = &ShellAcceleration;
    services.getDeviceOrientation = &ShellOrientation;
    services.setCursorLockState = &ShellSetCursorLock;
    services.getDisplaySystemSize = &ShellSystemSize;
    ScopedServices<ExportSystemServices, GetExportSystemServices, InstallExportSystemServices> scope(services);
    g_ShellCursorRequests.clear();
    InputCall_GetAcceleration(&acceleration);
    EXPECT_EQ(-1.0f, acceleration.y);
    EXPECT_EQ(3, InputCall_GetDeviceOrientation());
    CursorCall_SetLockState(2);
    EXPECT_EQ(std::vector<int32_t>{ 2 }, g_ShellCursorRequests);
    // A null handle leaves the sizes alone even though the shell could answer.
    DisplayCall_GetSystemExtImpl(nullptr, &width, &height);
    EXPECT_EQ(-1, width);
    DisplayCall_GetSystemExtImpl(&display, &width, &height);
    EXPECT_EQ(2048, width);
    EXPECT_EQ(1536, height);
    DisplayCall_GetRenderingExtImpl(&display, &width, &height);
    EXPECT_EQ(2048, width);
    // The lock mode is kept outside the test, so 0 is set to stop the 2 from carrying over.
    CursorCall_SetLockState(0);
}

// Scripts read the same through the managed Input members.
TEST_F(InputCallsTest, ScriptsReadKeysMouseButtonsTouchesAndAxesThroughTheManagedMembers)
{
    namespace ve = VeltoEngine;
    RegisterInputCalls();
    EXPECT_FALSE(ve::Input_GetKey(0));
    EXPECT_EQ("ArgumentException: Invalid KeyCode enum.", InputCallRaised([] { (void)ve::Input_GetKey(670); }));
    for (int32_t bad : {7, -1})
        EXPECT_EQ("ArgumentException: Invalid mouse button index.", InputCallRaised([&] { (void)ve::Input_GetMouseButton(bad); })) << bad;
    EXPECT_EQ(0.0f, ve::Input_GetAxis(managed::StringNew("Nothing")));

    // No finger: a new empty array each time.
    managed::Array* none = ve::Input_get_touches();
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0u, none->Length());
    EXPECT_NE(none, ve::Input_get_touches());
    Touch finger{};
    finger.positionX = 5.0f;
    g_InputCallTouches.push_back(finger);
    // With one touch the count is 1, which as an index is one past the end.
    EXPECT_EQ("ArgumentException: Index out of bounds.", InputCallRaised([] { (void)ve::Input_GetTouch(ve::Input_get_touchCount()); }));
    managed::Array* one = ve::Input_get_touches();
    ASSERT_EQ(1u, one->Length());
    // The native touch's positionX has to arrive in the managed element's m_Position.x, so a
    // change to either struct must keep the two matched.
    EXPECT_EQ(5.0f, one->Elements<ve::Touch>()[0].m_Position.x);
}
